// A tab joining a conference on the loopback slide server, and the rules
// of a conference pane: slide-server objects only, the conference kept in
// its pane when what it shows changes, and no drop zones.
#include "viewer/gui/qixvTab.h"

#include "tests/viewer/documents/PaneTestSupport.h"
#include "tests/viewer/support/ServeDouble.h"
#include "viewer/documents/qixvConferenceDocument.h"
#include "viewer/documents/qixvLoaderDocument.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/documents/qixvConferenceClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>

namespace {

using panetest::TestDocument;

// Records what the tab tells its view instead of showing it. The stored document pointers are not
// owned and may outlive their documents, so tests compare them but do not follow them.
class ConferenceView final : public qixvTabView {
 public:
  void ShowMessage(const qixString& kind, const qixString& text) override { messages.push_back(kind + ":" + text); }
  void ShowError(const qixString& kind, const qixException& e) override
  {
    messages.push_back(kind + ":" + e.GetMessage());
  }
  void ScheduleUrl(const qixString&) override {}
  void NotifyDocument(std::int32_t kind, qixvDocument* document) override
  {
    if (kind == 0) opened.push_back(document);
  }
  void SetApplicationDocument(qixvDocument* document) override { current = document; }
  void SetWindowsDocument(qixvDocument* document) override
  {
    windowsDocument = document;
    // The slide is looked up at the moment of the call, because the conference document stays the
    // same while the slide inside it changes; the document pointer alone would not show that.
    windowsImages.push_back(document != nullptr ? document->GetImageDocument() : nullptr);
  }
  qixvDocument* GetWindowsDocument() override { return windowsDocument; }
  void DocumentRemoved(qixvDocument* document) override
  {
    removed.push_back(document);
    // Runs inside the notification, so a test can look at the state of the document at exactly
    // that moment.
    if (onRemoved) onRemoved(document);
  }

  std::vector<std::string> messages;
  qixvDocument* windowsDocument = nullptr;
  // The slide behind the document each time the windows were told.
  std::vector<qixvDocument*> windowsImages;
  std::vector<qixvDocument*> opened;
  qixvDocument* current = nullptr;
  std::vector<qixvDocument*> removed;
  std::function<void(qixvDocument*)> onRemoved;
};

// Joins a tab to a recording view and to a real connection that talks to a double. Documents note
// their destruction in the journal, so tests can tell whether a document was deleted, and when,
// without touching it.
class ConferenceTab : public servetest::ServeTest {
 protected:
  void SetUp() override
  {
    // Done here and not in a constructor, because a fatal assertion needs a void function.
    ASSERT_NE(ui.context, nullptr);
    tab = std::make_unique<qixvTab>(ui.context, services, resources, logos, view);
  }
  // The tab goes first, while the view, the journal and the connection it may still use exist.
  void TearDown() override { tab.reset(); }

  // The conference connection of a core connection to a fresh double.
  qixServeStandardConnection& Connect(const std::string& scenario, std::int32_t timeoutMs = 15000)
  {
    // The double must be started first, since Server() then supplies its port for the URL.
    // Assigning core destroys the previous core connection, so a reference from an earlier call
    // must not be used after this.
    Start(scenario);
    core = std::make_unique<qixServeCoreConnection>(&m_listener, qixUrl(Server().Url("/slides/connect/view")),
                                                    servetest::TestSettings(false, timeoutMs));
    return core->GetConferenceConnection();
  }
  TestDocument* Put(std::int32_t pane, const std::string& name)
  {
    auto document = std::make_unique<TestDocument>(tab.get(), &journal, name);
    // Taken before ownership moves to the tab. The pointer is good only while the document stays
    // in its pane.
    TestDocument* raw = document.get();
    tab->SetPaneDocument(pane, false, false, std::move(document), false);
    return raw;
  }
  bool Destroyed(const std::string& name) const
  {
    // The journal keeps entries until it is cleared, so a test that reuses a name has to clear it
    // first.
    return std::find(journal.begin(), journal.end(), name + ":destroyed") != journal.end();
  }
  qixvConferenceDocument* Join(const qixString& objectId = "o-1")
  {
    // Uses a scenario without items, under which the double admits the user to "c-1". Callers
    // check the result for null before they use it.
    tab->OpenConference(Connect(""), "c-1", objectId);
    return qixvConferenceDocument::From(tab->GetDocument(0));
  }

  // Members are destroyed in reverse order, so the journal, the view and the UI context have to
  // stay declared above the tab, whose documents write to the journal as they are deleted.
  panetest::ResourceScope resourceFolder;
  panetest::UiScope ui;
  panetest::TestServices services;
  qixvRenderingResources resources;
  qixvLogos logos;
  ConferenceView view;
  std::vector<std::string> journal;
  std::unique_ptr<qixServeCoreConnection> core;
  std::unique_ptr<qixvTab> tab;
};

TEST_F(ConferenceTab, AnAdmittedUserGetsAOnePaneConferenceTab)
{
  // Starts with two occupied panes, so that the change to one pane and the deletion of both
  // documents can be seen.
  tab->SetLayout(21);
  Put(0, "A");
  Put(1, "B");
  qixServeStandardConnection& connection = Connect("conference=c-1/c-9");
  tab->OpenConference(connection, "c-9", "o-42");

  const std::vector<servetest::LoggedRequest> asked = Server().Requests("validateconferenceuser");
  // Exactly one question to the server: joining neither skips the check nor repeats it.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].path, "/slides/conference/api/validateconferenceuser");
  EXPECT_EQ(asked[0].QueryValue("conferenceid"), "c-9");

  EXPECT_EQ(tab->GetLayout(), 11);
  EXPECT_TRUE(Destroyed("A"));
  EXPECT_TRUE(Destroyed("B"));
  auto* conference = qixvConferenceDocument::From(tab->GetDocument(0));
  ASSERT_NE(conference, nullptr);
  EXPECT_EQ(conference->GetConnection(), &connection);
  EXPECT_EQ(conference->GetConferenceId(), "c-9");
  EXPECT_EQ(conference->GetImageObjectId(), "o-42");
  // Joining leaves one layout change pending, and taking it clears it; later tests take it first
  // so that they see only their own.
  EXPECT_TRUE(conference->TakeLayoutChange());
  ASSERT_NE(conference->GetWrappedDocument(), nullptr);
  // No slide has arrived yet, so the wrapped document is an empty one, yet the conference itself
  // does not count as empty.
  EXPECT_TRUE(conference->GetWrappedDocument()->IsEmpty());
  EXPECT_FALSE(conference->IsEmpty());
  EXPECT_EQ(conference->GetTitle(), "Tumour board") << "the conference's own name";
  ASSERT_NE(conference->GetClient(), nullptr);
  EXPECT_EQ(conference->GetClient()->conferenceId, "c-9");
  EXPECT_EQ(tab->GetActivePane(), 0);
  EXPECT_EQ(view.current, conference);
  EXPECT_EQ(view.opened.back(), conference);
}

TEST_F(ConferenceTab, RefusalsAndFailedExchangesLeaveTheTabAsItWas)
{
  struct Case {
    std::string scenario;
    std::int32_t timeoutMs;
    int code;
  };
  // Each case fails at a different point: a well-formed refusal, a reply that cannot be parsed, an
  // error sent by the server, and a reply that stops after its headers. Only the last one has to
  // wait for its time-out, so it gets 1 s instead of 15 s.
  const Case cases[] = {
      {"conference=c-2", 15000, 2055},                      // "<no/>"
      {"badxml:validateconferenceuser", 15000, kXmlErrorCode},  // no XML at all
      {"qixerror:validateconferenceuser", 15000, 5000},    // the server's error
      {"stall:validateconferenceuser", 1000, 14341},       // headers, then nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    tab->SetLayout(21);
    TestDocument* a = Put(0, "A");
    TestDocument* b = Put(1, "B");
    // Pane 1 is made active so that a reset to pane 0 would be noticed.
    tab->SetActivePane(1);
    // From the second round on, setting up the panes deletes the documents of the round before,
    // which have the same names. Clearing the journal after that leaves only what OpenConference
    // itself destroys.
    journal.clear();
    qixServeStandardConnection& connection = Connect(c.scenario, c.timeoutMs);
    // The connection is made outside the catching call, so only an exception from OpenConference
    // can satisfy the case.
    const servetest::Caught caught = servetest::CatchQix([&] { tab->OpenConference(connection, "c-1", "o-1"); });
    EXPECT_EQ(caught.code, c.code) << caught.description;
    EXPECT_EQ(tab->GetLayout(), 21);
    // Compares pointers, so that a new document with the same content would not pass for the old
    // one.
    EXPECT_EQ(tab->GetDocument(0), a);
    EXPECT_EQ(tab->GetDocument(1), b);
    EXPECT_EQ(tab->GetActivePane(), 1);
    EXPECT_FALSE(Destroyed("A"));
    EXPECT_FALSE(Destroyed("B"));
  }
}

TEST_F(ConferenceTab, AConferencePaneTakesOneSlideServerObjectOnly)
{
  qixvConferenceDocument* conference = Join();
  ASSERT_NE(conference, nullptr);
  // Takes the change left by joining, so that the first case reports only its own.
  conference->TakeLayoutChange();
  struct Case {
    qixString path;
    std::int32_t outcome;
    qixString objectId;  // the conference's image afterwards
  };
  // The order matters, because the object id carries over. The second case sets "o-8", and the
  // four refusals after it must leave that in place. They cover a missing id, two ids joined by a
  // bar, an empty id and a file path.
  const Case cases[] = {
      {"http://127.0.0.1:1/serve/view?objectid=o-7&conferenceid=c-1", 1, "o-7"},
      {"?view?conferenceid=c-1&objectid=o-8", 1, "o-8"},
      {"http://127.0.0.1:1/serve/view?conferenceid=c-1", 2, "o-8"},
      {"http://127.0.0.1:1/serve/view?objectid=o-1|o-2", 2, "o-8"},
      {"http://127.0.0.1:1/serve/view?objectid=", 2, "o-8"},
      {"/nowhere/slide.svs", 2, "o-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    view.messages.clear();
    std::int32_t outcome = 0;
    // The call returns true for refusals as well; the outcome tells them apart, 1 for an object
    // taken over and 2 for one refused.
    EXPECT_TRUE(tab->OpenImageInPane(c.path, &outcome, -1));
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(tab->GetDocument(0), conference);
    // Accepting an object changes only the id at this point; the wrapped document stays empty in
    // every case.
    EXPECT_TRUE(conference->GetWrappedDocument()->IsEmpty());
    EXPECT_EQ(conference->GetImageObjectId(), c.objectId);
    // Only an accepted object may leave a layout change behind. Taking it here also clears it for
    // the next case.
    EXPECT_EQ(conference->TakeLayoutChange(), c.outcome == 1);
    const std::vector<std::string> refused{"warning:[CannotOpenThisImageInThisConference]"};
    EXPECT_EQ(view.messages, c.outcome == 1 ? std::vector<std::string>{} : refused);
  }
}

TEST_F(ConferenceTab, TheConferenceKeepsItsPaneWhenWhatItShowsChanges)
{
  qixvConferenceDocument* conference = Join();
  ASSERT_NE(conference, nullptr);
  auto shown = std::make_unique<TestDocument>(tab.get(), &journal, "S");
  TestDocument* slide = shown.get();
  // Replacing the document of pane 0 reaches through to the wrapped document, so the pane still
  // holds the conference afterwards.
  tab->ReplaceDocument(0, std::move(shown), true);
  EXPECT_EQ(tab->GetDocument(0), conference);
  EXPECT_EQ(conference->GetWrappedDocument(), slide);
  EXPECT_EQ(view.opened.back(), slide);

  tab->ShowPaneError(0, {"[CantOpen|x]", true});
  EXPECT_EQ(tab->GetDocument(0), conference);
  // The error deletes the slide and puts an empty document in its place, so the wrapped document
  // is not null even after a failure.
  EXPECT_TRUE(Destroyed("S"));
  ASSERT_NE(conference->GetWrappedDocument(), nullptr);
  EXPECT_TRUE(conference->GetWrappedDocument()->IsEmpty());
  EXPECT_EQ(view.messages.back(), "warning:[CantOpen|x]");
}

// The windows (annotation list, count tracker) are told again when the
// slide inside the conference changes, so that they show it.
TEST_F(ConferenceTab, TheWindowsFollowTheSlideShownInsideTheConference)
{
  qixvConferenceDocument* conference = Join();
  ASSERT_NE(conference, nullptr);
  panetest::RecordingDevice device;
  tab->UpdateActiveDocument(device);
  EXPECT_EQ(view.windowsDocument, conference);
  ASSERT_FALSE(view.windowsImages.empty());
  EXPECT_EQ(view.windowsImages.back(), nullptr);

  auto shown = std::make_unique<TestDocument>(tab.get(), &journal, "S");
  // Makes the document count as a slide, so that the view receives it as the image behind the
  // conference.
  shown->isImage = true;
  TestDocument* slide = shown.get();
  tab->ReplaceDocument(0, std::move(shown), true);
  tab->UpdateActiveDocument(device);
  EXPECT_EQ(view.windowsDocument, conference);
  EXPECT_EQ(view.windowsImages.back(), slide);
  // The count is kept so that a further update without any change can be shown to send nothing.
  const std::size_t told = view.windowsImages.size();
  tab->UpdateActiveDocument(device);
  EXPECT_EQ(view.windowsImages.size(), told) << "told again without a change";
}

// The export and report dialogs and the review settings borrow the slide
// shown: when the conference lets a slide go (the next one handed over, a
// failed load, the conference switching to another image), the view hears
// of it as of a removed document while it still exists.
TEST_F(ConferenceTab, EverySlideTheConferenceLetsGoIsAnnouncedBeforeItIsDeleted)
{
  qixvConferenceDocument* conference = Join();
  ASSERT_NE(conference, nullptr);
  std::vector<std::string> destroyedWhenTold;
  view.onRemoved = [&](qixvDocument* document) {
    // The cast leaves out the conference's empty documents, which are not test documents. Reading
    // the title needs a living object, and the journal shows whether its destructor has already
    // run.
    if (auto* test = dynamic_cast<TestDocument*>(document))
      destroyedWhenTold.push_back(test->GetTitle() + (Destroyed(test->GetTitle()) ? ":gone" : ":there"));
  };
  // Unlike the fixture's Put, this goes through ReplaceDocument, so the document lands inside the
  // conference and does not take its place in the pane.
  auto put = [&](const std::string& name) {
    auto shown = std::make_unique<TestDocument>(tab.get(), &journal, name);
    shown->isImage = true;
    TestDocument* raw = shown.get();
    tab->ReplaceDocument(0, std::move(shown), true);
    return raw;
  };
  qixvDocument* empty = conference->GetWrappedDocument();
  // Drops whatever joining itself announced.
  view.removed.clear();
  TestDocument* s = put("S");
  TestDocument* t = put("T");
  tab->ShowPaneError(0, {"[CantOpen|x]", true});
  EXPECT_TRUE(Destroyed("T"));
  // The empty document goes when S arrives, S goes when T arrives, and T goes with the error. S
  // and T are deleted by now, so their pointers serve only for comparison.
  EXPECT_EQ(view.removed, (std::vector<qixvDocument*>{empty, s, t}));
  TestDocument* u = put("U");
  // The conference shows another image: its loader takes the slide's place.
  view.removed.clear();
  {
    // The image id is changed under the client's lock, which ends with this block and is not held
    // during Render.
    const std::lock_guard<std::recursive_mutex> guard(conference->GetClient()->streamLock);
    conference->GetClient()->imageObjectId = "o-2";
  }
  panetest::RecordingDevice device({64, 64});
  // Rendering is where the conference notices the new id and lets the old slide go.
  conference->Render(device, nullptr);
  EXPECT_TRUE(Destroyed("U"));
  EXPECT_EQ(view.removed, (std::vector<qixvDocument*>{u}));
  EXPECT_EQ(destroyedWhenTold, (std::vector<std::string>{"S:there", "T:there", "U:there"}));
  EXPECT_EQ(tab->GetDocument(0), conference);
}

// Dragging an element over the panes: browser files ("file:" in any case)
// show the zones the layout offers, other elements and conference tabs none.
TEST_F(ConferenceTab, DropZonesFollowTheDragAndStayHiddenOverAConference)
{
  panetest::RecordingDevice device({64, 64});
  // Performs one whole drag of an element with the given id and returns how many drop zones were
  // visible during it.
  auto shownWhileDragging = [&](const std::string& id) {
    Rocket::Core::ElementDocument* source = ui.context->LoadDocumentFromMemory(
        "<rml><head><style>div { display: block; position: absolute; left: 700px; top: 500px; width: 50px;"
        " height: 50px; drag: drag-drop; }</style></head><body><div id='" +
        Rocket::Core::String(id.c_str()) + "'/></body></rml>");
    EXPECT_NE(source, nullptr);
    source->Show(Rocket::Core::ElementDocument::NONE);
    ui.context->Update();
    // The element covers 700 to 750 across and 500 to 550 down, so a pointer at 710, 510 is on it.
    ui.context->ProcessMouseMove(710, 510, 0);
    ui.context->ProcessMouseButtonDown(0, 0);
    EXPECT_NE(ui.context->GetDragElement(), nullptr);
    // The zones are brought up to date in this call, so they are counted only after it.
    tab->AfterPane(device, 0);
    int shown = 0;
    for (Rocket::Core::ElementDocument* zone : tab->GetDropZones()) shown += zone != nullptr && zone->IsVisible();
    // Releasing the button and running AfterPane again ends the drag, so the next call starts
    // without one.
    ui.context->ProcessMouseButtonUp(0, 0);
    tab->AfterPane(device, 0);
    ui.context->UnloadDocument(source);
    // Loading a document hands the caller a reference of its own, which must be released in
    // addition to the unloading.
    source->RemoveReference();
    return shown;
  };
  tab->SetLayout(21);
  // The expected number comes from the layout's own rule, counting the entries that are not zero,
  // so the test need not repeat it.
  const qixvDropRule& rule = tab->GetDropRules().at(21);
  const auto offered = static_cast<int>(
      std::count_if(rule.layout.begin(), rule.layout.end(), [](std::int32_t l) { return l != 0; }));
  // With nothing offered, the comparisons below would pass even if no zone ever appeared.
  ASSERT_GT(offered, 0);
  EXPECT_EQ(shownWhileDragging("FILE:/nowhere/a.svs"), offered);
  EXPECT_EQ(shownWhileDragging("file:/nowhere/a.svs"), offered);
  EXPECT_EQ(shownWhileDragging("favourite-3"), 0);
  // Joining comes last because it replaces the layout. The same file id that showed zones before
  // must now show none.
  ASSERT_NE(Join(), nullptr);
  EXPECT_EQ(shownWhileDragging("file:/nowhere/a.svs"), 0);
}

}  // namespace
