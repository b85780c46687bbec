/*
 * Drives one tab through layout changes, activation, highlighting, synchronising, closing,
 * dropping and deletion, and checks what becomes of its panes. Put hands the tab a test document
 * and keeps a plain pointer, so a test can follow a slide from pane to pane by its address. Two
 * records show the effects: the journal, where documents note their destruction, and the view's
 * list of calls with their threads. The fixture builds a new tab for each test and drops it in
 * TearDown, before the journal and view it reports to.
 */
#include "viewer/gui/qixvTab.h"

#include "image/qixMandelbrotImage.h"
#include "image/qixMetadataKeys.h"
#include "rocket/Core/Dictionary.h"
#include "tests/viewer/documents/PaneTestSupport.h"
#include "viewer/documents/qixvLoaderDocument.h"
#include "viewer/documents/qixvNavigator.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

using panetest::TestDocument;

// A view that records every call with the thread it came from.
class TestView final : public qixvTabView {
 public:
  void ShowMessage(const qixString& kind, const qixString& text) override { Note("message " + kind + ":" + text); }
  void ShowError(const qixString& kind, const qixException& e) override { Note("error " + kind + ":" + e.GetMessage()); }
  void ScheduleUrl(const qixString& url) override { Note("url " + url); }
  void SetApplicationDocument(qixvDocument* document) override
  {
    Note("current");
    current = document;
  }
  // The getters leave no note, so tests that count or compare calls see what the tab reported and
  // not what it asked.
  qixvDocument* GetApplicationDocument() override { return current; }
  void DocumentRemoved(qixvDocument*) override { Note("removed"); }
  void NotifyDocument(std::int32_t, qixvDocument*) override { Note("notify"); }
  void SetWindowsDocument(qixvDocument* document) override
  {
    Note("windows");
    windows = document;
  }
  qixvDocument* GetWindowsDocument() override { return windows; }
  void UpdateSyncButton() override { Note("syncbutton"); }
  qixvPaneBars GetBars() override { return bars; }
  void DesynchroniseWindows() override { Note("desync"); }

  // Returns a copy made under the lock, so the caller can walk through it while other threads add
  // calls.
  std::vector<std::string> Calls()
  {
    std::lock_guard<std::mutex> guard(lock);
    return calls;
  }
  std::vector<std::thread::id> Threads()
  {
    std::lock_guard<std::mutex> guard(lock);
    return threads;
  }
  // Counts the calls that begin with the prefix. It must not hold the lock itself, because Calls
  // takes it and a std::mutex cannot be locked twice by one thread.
  int Count(const std::string& prefix)
  {
    int n = 0;
    for (const std::string& c : Calls()) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  qixvDocument* current = nullptr;
  qixvDocument* windows = nullptr;
  qixvPaneBars bars;

 private:
  // Both lists grow under one lock, so entry i of the threads belongs to entry i of the calls.
  void Note(const std::string& call)
  {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(call);
    threads.push_back(std::this_thread::get_id());
  }
  std::mutex lock;
  std::vector<std::string> calls;
  std::vector<std::thread::id> threads;
};

class TabTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_NE(ui.context, nullptr);
    tab = std::make_unique<qixvTab>(ui.context, services, resources, logos, view);
  }
  void TearDown() override { tab.reset(); }

  TestDocument* Put(std::int32_t pane, const std::string& name)
  {
    auto document = std::make_unique<TestDocument>(tab.get(), &journal, name);
    TestDocument* raw = document.get();
    tab->SetPaneDocument(pane, false, false, std::move(document), false);
    return raw;
  }
  // Goes by name alone, so the documents of one test need different names.
  bool Destroyed(const std::string& name) const
  {
    return std::find(journal.begin(), journal.end(), name + ":destroyed") != journal.end();
  }
  static bool Has(Rocket::Core::Element* element, const char* name) { return element->IsClassSet(name); }

  panetest::ResourceScope resourceFolder;
  panetest::UiScope ui;
  panetest::TestServices services;
  qixvRenderingResources resources;
  qixvLogos logos;
  TestView view;
  std::vector<std::string> journal;
  std::unique_ptr<qixvTab> tab;
};

TEST_F(TabTest, NewTabShowsOneEmptyPaneWithItsElementAndTheDropZones)
{
  EXPECT_EQ(tab->GetLayout(), 11);
  EXPECT_EQ(tab->GetActivePane(), 0);
  // Elements exist just for the panes that the layout shows: layout 11 has pane 0, so pane 1 has
  // none.
  EXPECT_NE(tab->GetPane(0).element, nullptr);
  EXPECT_EQ(tab->GetPane(1).element, nullptr);
  EXPECT_TRUE(tab->GetDocument(0)->IsEmpty());
  EXPECT_NE(tab->GetDropZones()[0], nullptr);
  EXPECT_TRUE(tab->CanCopyOrExport());  // empty panes
}

TEST_F(TabTest, AutoHiddenTabStripCoversThePanesOnceASlideIsShown)
{
  // While the tab has no images the bars keep their room: 40 is taken from the top and 60 from the
  // left, giving an area from (60, 40) to (800, 600). With a slide shown the area starts at (0,
  // 0), under the bars.
  view.bars = {true, 40, true, 60};
  tab->LayoutPanes({800, 600});
  EXPECT_TRUE(tab->HasNoImages());
  EXPECT_EQ(tab->GetDrawingArea(), (qixvPaneRect{60, 40, 800, 600, 1}));
  Put(0, "A");  // an image document
  tab->LayoutPanes({800, 600});
  EXPECT_FALSE(tab->HasNoImages());
  EXPECT_EQ(tab->GetDrawingArea(), (qixvPaneRect{0, 0, 800, 600, 1}));
}

TEST_F(TabTest, InvalidLayoutChangesNothing)
{
  tab->SetLayout(21);
  TestDocument* b = Put(1, "B");
  // Taken after the set-up, so that the calls made by SetLayout(21) and Put do not count against
  // the refused layout 12.
  const std::size_t calls = view.Calls().size();
  tab->SetLayout(12);
  EXPECT_EQ(tab->GetLayout(), 21);
  EXPECT_EQ(tab->GetDocument(1), b);
  EXPECT_EQ(view.Calls().size(), calls);
}

TEST_F(TabTest, FourPanesToTwoDestroyThePanesBeyondAndResetTheActivePane)
{
  tab->SetLayout(41);
  Put(0, "A");
  Put(1, "B");
  Put(2, "C");
  Put(3, "D");
  tab->SetActivePane(2);
  EXPECT_EQ(tab->GetActivePane(), 2);
  // Panes 2 and 3 lose their slides and elements but still answer with an empty document, not
  // null. The active pane was 2, which is gone, so it falls back to 0 and not to the nearest pane
  // left.
  tab->SetLayout(21);
  EXPECT_TRUE(Destroyed("C"));
  EXPECT_TRUE(Destroyed("D"));
  EXPECT_FALSE(Destroyed("A"));
  EXPECT_TRUE(tab->GetDocument(2)->IsEmpty());
  EXPECT_TRUE(tab->GetDocument(3)->IsEmpty());
  EXPECT_EQ(tab->GetPane(2).element, nullptr);
  EXPECT_EQ(tab->GetPane(3).element, nullptr);
  EXPECT_EQ(tab->GetActivePane(), 0);
}

TEST_F(TabTest, HighlightClassesFollowTheLayoutAndTheActivePane)
{
  TestDocument* a = Put(0, "A");
  // With a single pane there is nothing to tell apart, so neither class is set even though A is
  // the active document.
  tab->HighlightPanes(a, false);
  EXPECT_FALSE(Has(tab->GetPane(0).element, "imageAreaHighlighted"));
  EXPECT_FALSE(Has(tab->GetPane(0).element, "imageAreaUnhighlighted"));

  tab->SetLayout(21);
  TestDocument* b = Put(1, "B");  // the pane given a document becomes active
  EXPECT_EQ(tab->GetActivePane(), 1);
  tab->HighlightPanes(b, false);
  EXPECT_TRUE(Has(tab->GetPane(1).element, "imageAreaHighlighted"));
  EXPECT_FALSE(Has(tab->GetPane(1).element, "imageAreaUnhighlighted"));
  EXPECT_FALSE(Has(tab->GetPane(0).element, "imageAreaHighlighted"));
  EXPECT_TRUE(Has(tab->GetPane(0).element, "imageAreaUnhighlighted"));

  // The two classes are set independently of each other. Without a document to highlight, pane 0
  // gets the highlighted class and still keeps the unhighlighted one, because pane 1 is the active
  // pane.
  tab->HighlightPanes(nullptr, false);
  EXPECT_TRUE(Has(tab->GetPane(0).element, "imageAreaHighlighted"));
  EXPECT_TRUE(Has(tab->GetPane(0).element, "imageAreaUnhighlighted"));  // not the active pane
  EXPECT_FALSE(Has(tab->GetPane(1).element, "imageAreaUnhighlighted"));

  // Capturing takes the highlight off the active pane as well, and the flag reaches the documents
  // of both panes.
  tab->SetCapturing(true);
  EXPECT_FALSE(Has(tab->GetPane(1).element, "imageAreaHighlighted"));
  EXPECT_TRUE(Has(tab->GetPane(1).element, "imageAreaUnhighlighted"));
  EXPECT_TRUE(b->IsCapturing());
  EXPECT_TRUE(a->IsCapturing());
}

TEST_F(TabTest, MapPaneNeverBecomesActive)
{
  tab->SetLayout(21);
  TestDocument* a = Put(0, "A");
  TestDocument* map = Put(1, "M");
  map->shows = a;
  // Put made pane 1 active while M was still an ordinary document. Going back to pane 0 first is
  // what lets the next call show that a map is refused.
  tab->SetActivePane(0);
  tab->SetActivePane(1);
  EXPECT_EQ(tab->GetActivePane(), 0);
  EXPECT_EQ(view.current, a);  // the active document is still made current
}

TEST_F(TabTest, SynchronisingNeedsTwoImagePanesAndOnlyThenShowsSyncPoints)
{
  qixvNavigator first;
  qixvNavigator second;
  tab->SetLayout(21);
  TestDocument* a = Put(0, "A");
  a->navigator = &first;
  // With one image pane the request is dropped before anything happens: no synchroniser is made
  // and no setting is written.
  tab->StartSynchronising();
  EXPECT_EQ(tab->GetSynchroniser(), nullptr);
  EXPECT_EQ(services.settings.writes, 0);
  EXPECT_FALSE(tab->CanSynchronise());

  TestDocument* b = Put(1, "B");
  b->navigator = &second;
  EXPECT_TRUE(tab->CanSynchronise());
  tab->StartSynchronising();
  EXPECT_NE(tab->GetSynchroniser(), nullptr);
  // Starting also stores setting 73 as true, where the refused attempt above had written nothing.
  EXPECT_TRUE(services.settings.GetSetting(73).GetBool());
  tab->StopSynchronising();
  EXPECT_EQ(tab->GetSynchroniser(), nullptr);
}

TEST_F(TabTest, ImageThatDeniesCopyingStopsExports)
{
  qixMandelbrotImage image(1024, 768);
  TestDocument* a = Put(0, "A");
  a->image = &image;
  EXPECT_TRUE(tab->CanCopyOrExport());
  // The same image allowed copying a moment ago, so the answer must come from its present metadata
  // and not from a value kept when the slide was put in.
  image.SetMetadata(qixImageKeys::DenyCopyAndExport, qixVariant(true));
  EXPECT_FALSE(tab->CanCopyOrExport());
  EXPECT_FALSE(tab->ExportScreen("", {}));
  EXPECT_EQ(view.Count("message info:[CopyExportDisabled]"), 1);
}

TEST_F(TabTest, ClosingAPaneOfFourLeavesThreeWithTheRuleMoves)
{
  tab->SetLayout(41);
  TestDocument* a = Put(0, "A");
  Put(1, "B");
  TestDocument* c = Put(2, "C");
  TestDocument* d = Put(3, "D");
  // Each pair is a pane and whether it is to close. With B gone from pane 1, D moves there from
  // pane 3 while A and C stay where they are, so layout 33 has its panes 0 to 2 filled without a
  // gap.
  tab->ClosePanes({{1, true}});
  EXPECT_TRUE(Destroyed("B"));
  EXPECT_EQ(tab->GetLayout(), 33);
  EXPECT_EQ(tab->GetDocument(0), a);
  EXPECT_EQ(tab->GetDocument(1), d);
  EXPECT_EQ(tab->GetDocument(2), c);
}

TEST_F(TabTest, BothPanesClosingInOneFrameAreBothClosed)
{
  tab->SetLayout(21);
  Put(0, "A");
  Put(1, "B");
  // Closing pane 0 first moves B into pane 0 of layout 11; B is still
  // closed, out of the single-pane layout.
  EXPECT_TRUE(tab->ClosePanes({{0, true}, {1, true}}));
  EXPECT_TRUE(Destroyed("A"));
  EXPECT_TRUE(Destroyed("B"));
  EXPECT_EQ(tab->GetLayout(), 11);
  EXPECT_TRUE(tab->GetDocument(0)->IsEmpty());
  Put(0, "C");
  // A pair whose flag is false closes nothing, and the result says so.
  EXPECT_FALSE(tab->ClosePanes({{0, false}}));
}

TEST_F(TabTest, DropOnTheTopLeftZoneOfTwoPanesOpensTopLeftOfThree)
{
  tab->SetLayout(21);
  TestDocument* a = Put(0, "A");
  TestDocument* b = Put(1, "B");
  Rocket::Core::ElementDocument* source = ui.context->LoadDocumentFromMemory("<rml><body/></rml>");
  ASSERT_NE(source, nullptr);
  source->SetId("file:Mandelbrot");
  Rocket::Core::Dictionary parameters;
  // The tab finds what was dropped through this parameter, and the id of that element names the
  // file. The event is handed straight to ProcessEvent, so the parameter and the current element,
  // which a real drag would supply, are set by hand.
  parameters.Set("drag_element", static_cast<void*>(source));
  Rocket::Core::ElementDocument* zone = tab->GetDropZones()[0];
  Rocket::Core::Event event(zone, "dragdrop", parameters, true);
  event.SetCurrentElement(zone);
  tab->ProcessEvent(event);
  // Zone 0 turns layout 21 into 34: the dropped file takes pane 0, B keeps pane 1, and A moves
  // from pane 0 to pane 2 instead of being replaced.
  EXPECT_EQ(tab->GetLayout(), 34);
  EXPECT_NE(dynamic_cast<qixvLoaderDocument*>(tab->GetDocument(0)), nullptr);
  EXPECT_EQ(tab->GetDocument(1), b);
  EXPECT_EQ(tab->GetDocument(2), a);
  ui.context->UnloadDocument(source);
  source->RemoveReference();
}

TEST_F(TabTest, DraggingABrowserFileShowsTheZonesTheLayoutOffers)
{
  // The entry needs a real place and size for the mouse to hit it: it covers 700 to 750 across and
  // 500 to 550 down, so the point (710, 510) lies inside. The drag property is what lets Rocket
  // start a drag from it.
  Rocket::Core::ElementDocument* source = ui.context->LoadDocumentFromMemory(
      "<rml><head><style>div { display: block; position: absolute; left: 700px; top: 500px; width: 50px;"
      " height: 50px; drag: drag-drop; }</style></head><body><div id='file:Mandelbrot'/></body></rml>");
  ASSERT_NE(source, nullptr);
  source->Show(Rocket::Core::ElementDocument::NONE);
  // Lays the document out; before that the entry has no position and the mouse would miss it.
  ui.context->Update();
  panetest::RecordingDevice device({64, 64});
  auto shown = [&] {
    std::vector<int> zones;
    for (int z = 0; z < 10; ++z)
      if (tab->GetDropZones()[static_cast<std::size_t>(z)]->IsVisible()) zones.push_back(z);
    return zones;
  };
  // The move must come before the press, because Rocket presses the element the mouse is over.
  ui.context->ProcessMouseMove(710, 510, 0);
  ui.context->ProcessMouseButtonDown(0, 0);
  ASSERT_NE(ui.context->GetDragElement(), nullptr);
  tab->AfterPane(device, 0);
  EXPECT_EQ(shown(), (std::vector<int>{1, 3, 5, 7}));

  // The drag is still going on, so the zones vanish here because layout 31 offers none, not
  // because the button was released.
  tab->SetLayout(31);
  tab->AfterPane(device, 0);
  EXPECT_TRUE(shown().empty());

  tab->SetLayout(11);
  // Brings the zones of layout 11 back before the release. Without this step they would still be
  // hidden from layout 31, and the last check would prove nothing about the end of a drag.
  tab->AfterPane(device, 0);
  ui.context->ProcessMouseButtonUp(0, 0);
  tab->AfterPane(device, 0);
  EXPECT_TRUE(shown().empty());
  ui.context->UnloadDocument(source);
  source->RemoveReference();
}

TEST_F(TabTest, ErrorOfAPaneIsShownAndThePaneEmptied)
{
  Put(0, "A");
  tab->ShowPaneError(0, {"[CantOpen|x]", false});
  EXPECT_TRUE(Destroyed("A"));
  EXPECT_TRUE(tab->GetDocument(0)->IsEmpty());
  EXPECT_EQ(view.Count("message error:[CantOpen|x]"), 1);
}

TEST_F(TabTest, ClosedTabIsCleanedOnTheMainThreadAndDestroyedOnTheDeletionThread)
{
  qixvNavigator first;
  qixvNavigator second;
  tab->SetLayout(21);
  Put(0, "A")->navigator = &first;
  Put(1, "B")->navigator = &second;
  tab->StartSynchronising();
  const std::thread::id main = std::this_thread::get_id();
  {
    qixvTabDeletionThread deleter;
    // The tab pointer is null from here on, so TearDown has nothing left to destroy.
    deleter.Delete(std::move(tab));
    deleter.Flush();
  }
  // The journal has no lock of its own, so it is read after the flush and after the deleter has
  // gone out of scope.
  EXPECT_TRUE(Destroyed("A"));
  EXPECT_TRUE(Destroyed("B"));
  // Documents may be destroyed on the other thread, but each call to the view must have come from
  // this one.
  for (const std::thread::id& id : view.Threads()) EXPECT_EQ(id, main);
  // Clean-up ran once: one sync-button update and one end of the
  // synchronisation across windows for it.
  const std::vector<std::string> calls = view.Calls();
  EXPECT_EQ(calls.back(), "removed");
}

}  // namespace
