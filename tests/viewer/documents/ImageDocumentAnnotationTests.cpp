// The image document's annotation list: adding and replacing, storing
// through the slide's side-car file (and what happens when that fails),
// deleting one, several or all after the question, picking, lifting for
// the tools, pasting, visiting; the per-frame case-view frames and the
// tooltip.
#include "ImageDocumentAnnotationTestSupport.h"

#include "annotations/qixFreehandAnnotation.h"
#include "image/qixCaseViewImage.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "viewer/annotations/qixvAnnotationTag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <unistd.h>

namespace annotationtest {
namespace {

// Circles are stored one after another and then replaced through both routes: AddAnnotation, which
// writes to the side-car file, and AddStoredAnnotation, which does not.
TEST_F(AnnotationDocumentTest, AddNumbersStoresAndReplacesByIdentifierInPlace)
{
  if (SampleAbsent()) GTEST_SKIP() << "sample slide absent";
  const fs::path slide = CopySample("annot-add", "slide.tiff");
  auto document = Open(slide);
  RecordingListener listener;
  document->Annotations().AddAnnotationEventListener(&listener);
  const qixAnnotationTransform t = document->Annotations().GetAnnotationTransform();

  document->Annotations().AddAnnotation(Circle(t, "a", {0, 0}, 10), false, false);
  document->Annotations().AddAnnotation(Circle(t, "b", {50, 0}, 10), false, false);
  auto numbered = Circle(t, "c", {-50, 0}, 10);
  // A serial number set beforehand is kept, so the third state has 7 and not the next free 3.
  numbered->SetSerialNumber(7);
  document->Annotations().AddAnnotation(std::move(numbered), false, false);
  // This refers to the live list, so the size check at the end sees all later changes.
  const auto& list = document->Annotations().GetAnnotations();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->GetSerialNumber(), 1);
  EXPECT_EQ(list[1]->GetSerialNumber(), 2);
  EXPECT_EQ(list[2]->GetSerialNumber(), 7);
  // The identifier comes from storing: the second state written to the file gets "2". The
  // replacement below relies on it.
  EXPECT_EQ(list[1]->GetIdentifier(), "2");

  // An edited copy handed back by the tools replaces the listed one where
  // it stands and is stored under the same identifier.
  listener.journal.clear();
  auto edited = Circle(t, "b2", {60, 0}, 12);
  // The identifier alone ties the copy to the listed state; title, centre and radius all differ.
  edited->SetIdentifier("2");
  document->Annotations().AddAnnotation(std::move(edited), false, false);
  EXPECT_EQ(Titles(*document), (std::vector<std::string>{"a", "b2", "c"}));
  // A replacement is reported as two events: the old state leaves temporarily, then the new one is
  // announced as changed.
  EXPECT_EQ(listener.journal, (std::vector<std::string>{"lifted b", "changed b2"}));
  std::string file = ReadText(SideCar(slide));
  // Still three entries: the edit overwrote the entry with identifier 2 and did not append a
  // fourth.
  EXPECT_EQ(Count(file, "<qixviewstate"), 3u);
  EXPECT_NE(file.find("b2"), std::string::npos);
  EXPECT_TRUE(XmlLintAccepts(SideCar(slide)));

  // Storage's own copy (a conference's) replaces it but is not written.
  auto fromStore = Circle(t, "b3", {60, 0}, 12);
  fromStore->SetIdentifier("2");
  document->Annotations().AddStoredAnnotation(std::move(fromStore));
  EXPECT_EQ(Titles(*document), (std::vector<std::string>{"a", "b3", "c"}));
  // The file still holds b2 while the list shows b3, which proves that this route leaves storage
  // alone.
  EXPECT_EQ(ReadText(SideCar(slide)), file);

  // A state without a viewer annotation never enters the list.
  document->Annotations().AddAnnotation(std::make_unique<qixvState>(qixPointF{0, 0}, 1.0f, t, nullptr), false, false);
  EXPECT_EQ(list.size(), 3u);
  // Neither the stores nor the refused state produced a message.
  EXPECT_TRUE(container->messages.empty());
}

// Follows annotations through a store that fails, works, fails and works again. Until a save
// succeeds they carry local identifiers, and a later successful save or closing the document
// writes them.
TEST_F(AnnotationDocumentTest, AFailedStoreWarnsOnceAndNothingIsLostOnceTheStoreWorksAgain)
{
  if (SampleAbsent()) GTEST_SKIP() << "sample slide absent";
  struct Case {
    const char* what;
    bool readOnlyFolder;  // else the side-car's name is taken by a folder
  };
  for (const Case& c : {Case{"side-car name taken", false}, Case{"read-only folder", true}}) {
    SCOPED_TRACE(c.what);
    // Each case gets its own folder, so files left by the first cannot affect the second.
    const fs::path slide = CopySample(c.readOnlyFolder ? "annot-ro" : "annot-taken", "slide.tiff");
    const fs::path folder = slide.parent_path();
    // The folder's permissions, or a folder in the side-car file's place
    // (the file itself set aside meanwhile).
    const fs::path aside = folder / "aside";
    // Makes the next store fail. In the folder case an existing side-car file has to be renamed
    // first, because a directory cannot be created under a name that is in use.
    auto block = [&] {
      if (c.readOnlyFolder) {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        return;
      }
      // On the first call there is no side-car file yet; on the second there is one holding a and
      // b, which must survive the blockage.
      if (fs::exists(SideCar(slide))) fs::rename(SideCar(slide), aside);
      fs::create_directory(SideCar(slide));
    };
    // Undoes block in reverse order: the empty directory has to go before the file can take its
    // name back.
    auto unblock = [&] {
      if (c.readOnlyFolder) {
        fs::permissions(folder, fs::perms::owner_all);
        return;
      }
      fs::remove(SideCar(slide));
      if (fs::exists(aside)) fs::rename(aside, SideCar(slide));
    };
    // Tries out whether removing the write permission has any effect for the current user.
    // Permissions are restored before the case is skipped, so the folder can still be cleaned up.
    if (c.readOnlyFolder && ::access(folder.c_str(), W_OK) == 0) {
      block();
      const bool writable = ::access(folder.c_str(), W_OK) == 0;
      unblock();
      if (writable) continue;  // the superuser writes anyway
    }
    // The container serves both cases, so the warnings of the first must not count in the second.
    container->messages.clear();
    // Opened before the blockage, so the failures below come from storing and not from loading.
    auto document = Open(slide);
    const qixAnnotationTransform t = document->Annotations().GetAnnotationTransform();
    block();
    document->Annotations().AddAnnotation(Circle(t, "a", {0, 0}, 10), false, false);
    // New states go to the end of the list. The list owns them through pointers, so this address
    // stays valid when b is added later.
    qixvState* a = document->Annotations().GetAnnotations().back().get();
    // A state that could not be stored gets a random-looking identifier of 8-4-4-4-12 lower-case
    // hex digits instead of the file's running number.
    EXPECT_TRUE(std::regex_match(a->GetIdentifier(),
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << a->GetIdentifier();
    EXPECT_TRUE(a->HasLocalIdentifier());
    EXPECT_EQ(container->Warnings(), 1u);
    // The failure for this annotation has been reported already, so the count stays at 1.
    document->Annotations().SaveAnnotation(a);  // fails again: silent
    EXPECT_EQ(container->Warnings(), 1u);
    document->Annotations().AddAnnotation(Circle(t, "b", {50, 0}, 10), false, false);
    // The second warning belongs to b: each new annotation that cannot be stored is reported once.
    EXPECT_EQ(container->Warnings(), 2u);

    // The next save that works stores both as new.
    unblock();
    // Only a is passed, yet b is written too. Both trade their local identifiers for file numbers
    // in list order, 1 and 2.
    document->Annotations().SaveAnnotation(a);
    EXPECT_EQ(a->GetIdentifier(), "1");
    EXPECT_FALSE(a->HasLocalIdentifier());
    EXPECT_EQ(document->Annotations().GetAnnotations().back()->GetIdentifier(), "2");

    // One more that fails, then the document closes once the store works.
    block();
    document->Annotations().AddAnnotation(Circle(t, "c", {-50, 0}, 10), false, false);
    unblock();
    // Destroying the document makes the last attempt to store what is still pending, here c, with
    // no explicit save.
    document.reset();
    EXPECT_TRUE(XmlLintAccepts(SideCar(slide)));
    auto reopened = Open(slide);
    // Reading the file afresh shows that all three reached it, in their original order.
    EXPECT_EQ(Titles(*reopened), (std::vector<std::string>{"a", "b", "c"}));
  }
}

// A side-car file that cannot be parsed must survive everything the document does, since it may
// hold annotations that can still be rescued by hand.
TEST_F(AnnotationDocumentTest, ABrokenSideCarIsReportedWithTheFirstFrameAndNeverOverwritten)
{
  if (SampleAbsent()) GTEST_SKIP() << "sample slide absent";
  const fs::path slide = CopySample("annot-broken", "slide.tiff");
  // The text stops inside the title element, so none of the open elements is closed.
  const std::string broken = "<?xml version=\"1.0\"?>\n<annotations>\n\t<qixviewstate id=\"1\">\n\t\t<title>kept";
  // The temporary stream is closed at the end of the statement, so the whole text is on disk
  // before the slide is opened.
  std::ofstream(SideCar(slide), std::ios::binary) << broken;
  container->messages.clear();
  auto document = Open(slide);
  // The half-read state titled "kept" is not shown.
  EXPECT_TRUE(document->Annotations().GetAnnotations().empty());
  // Built on the loader thread: the warning waits for the first frame, and
  // comes once.
  EXPECT_EQ(container->Warnings(), 0u);
  // Two frames, to show that the first reports the problem and the second does not repeat it.
  document->Update(device);
  document->Update(device);
  ASSERT_EQ(container->Warnings(), 1u);
  // The message names the side-car file, so the user can find it.
  EXPECT_NE(container->messages.back().find(SideCar(slide).string()), std::string::npos) << container->messages.back();
  // A new annotation is not stored over it, and closing leaves it as it was.
  const qixAnnotationTransform t = document->Annotations().GetAnnotationTransform();
  document->Annotations().AddAnnotation(Circle(t, "a", {0, 0}, 10), false, false);
  // The new annotation's store is refused, which gives a second warning of its own.
  EXPECT_EQ(container->Warnings(), 2u);
  document.reset();
  // The exact comparison covers the refused store as well as the closing of the document, where
  // pending states would otherwise be written.
  EXPECT_EQ(ReadText(SideCar(slide)), broken);
}

// One state that cannot be read (a coordinate of -1e309) costs only itself:
// the others are shown, the warning with the first frame names it, and it
// stays in the file when new annotations are stored.
TEST_F(AnnotationDocumentTest, AnUnreadableStateCostsOnlyItselfAndIsNamed)
{
  if (SampleAbsent()) GTEST_SKIP() << "sample slide absent";
  const fs::path slide = CopySample("annot-one-bad", "slide.tiff");
  // The x coordinate is passed as text, so that a number no double can hold can be put into the
  // file.
  const auto state = [](int id, const std::string& title, const std::string& x) {
    return "<qixviewstate id=\"" + std::to_string(id) + "\"><title>" + title +
           "</title><coordformat>pixels</coordformat><scale>1</scale><x>" + x +
           "</x><y>0</y><annotation type=\"circle\" color=\"#ff0000\"><x>1</x><y>1</y><radius>5</radius>"
           "<measuretype>3</measuretype></annotation></qixviewstate>";
  };
  std::ofstream(SideCar(slide), std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<annotations>" + state(1, "first", "5") +
             state(2, "second", "-1e309") + state(3, "third", "7") + "</annotations>\n";
  container->messages.clear();
  auto document = Open(slide);
  // The bad entry leaves no gap: the third state follows the first directly.
  EXPECT_EQ(Titles(*document), (std::vector<std::string>{"first", "third"}));
  document->Update(device);
  document->Update(device);
  // One warning after two frames: the unreadable state is reported once, like a broken file.
  ASSERT_EQ(container->Warnings(), 1u);
  // The message gives the position in the file, the identifier, the title and the offending text,
  // enough to find the entry.
  EXPECT_NE(container->messages.back().find("shape 2 (id \"2\", \"second\"): -1e309"), std::string::npos)
      << container->messages.back();
  const qixAnnotationTransform t = document->Annotations().GetAnnotationTransform();
  document->Annotations().AddAnnotation(Circle(t, "new", {0, 0}, 10), false, false);
  // Unlike with a file that cannot be parsed at all, storing still works here, so no further
  // warning comes.
  EXPECT_EQ(container->Warnings(), 1u) << container->messages.back();
  document.reset();
  const std::string file = ReadText(SideCar(slide));
  // The entry is kept with its original text, not with a rounded or replaced number.
  EXPECT_NE(file.find("<x>-1e309</x>"), std::string::npos) << file;
  EXPECT_NE(file.find("new"), std::string::npos) << file;
}

// Checks who takes over a newly drawn annotation: the details window if there is one, otherwise
// the store, followed by a notice to the tools if a drawing tool is active.
TEST_F(AnnotationDocumentTest, NewAnnotationsGoToTheDetailsWindowWhenThereIsOne)
{
  struct Case {
    const char* what;
    bool window;
    std::int32_t tool;
    bool opened;
    std::vector<std::string> journal;
  };
  const Case cases[] = {
      {"details window", true, 1, true, {}},
      {"no window, drawing tool", false, 1, false, {"Complete"}},
      {"no window, other tool", false, 6, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<qixvState*> opened;
    // The parts outlive the loop body while the callback refers to its local vector, so the
    // previous case's callback is removed first.
    parts->openAnnotationDetails = nullptr;
    if (c.window) parts->openAnnotationDetails = [&](qixvImageDocument&, qixvState* s, bool) { opened.push_back(s); };
    host.toolId = c.tool;
    // The host is shared by the cases, so its journal has to start empty for each.
    host.journal.clear();
    auto document = Make(imagedoctest::SmallSlide());
    // Both flags are true here, while the storing tests pass false for both and reach the store
    // directly.
    document->Annotations().AddAnnotation(Circle(document->Annotations().GetAnnotationTransform(), "a", {0, 0}, 10), true, true);
    ASSERT_EQ(document->Annotations().GetAnnotations().size(), 1u);
    EXPECT_EQ(opened.size(), c.opened ? 1u : 0u);
    // Stored (here: refused by the built-in slide, so a local identifier)
    // only without the window.
    EXPECT_EQ(document->Annotations().GetAnnotations()[0]->GetIdentifier().empty(), c.opened);
    // Completion is reported only without a window and with the drawing tool; with the window the
    // tools hear nothing at this point.
    EXPECT_EQ(host.journal, c.journal);
  }
}

// Deletes in three ways: from list and file, from the file only, and from the list while the file
// cannot be written.
TEST_F(AnnotationDocumentTest, DeleteRemovesTheStoredCopyAndWarnsWhenThatFails)
{
  if (SampleAbsent()) GTEST_SKIP() << "sample slide absent";
  const fs::path slide = CopySample("annot-delete", "slide.tiff");
  auto document = Open(slide);
  RecordingListener listener;
  document->Annotations().AddAnnotationEventListener(&listener);
  const qixAnnotationTransform t = document->Annotations().GetAnnotationTransform();
  // The circles lie on top of each other, because only their titles and stored entries matter
  // here.
  for (const char* title : {"a", "b", "c"}) document->Annotations().AddAnnotation(Circle(t, title, {0, 0}, 10), false, false);
  auto& list = document->Annotations().GetAnnotations();

  listener.journal.clear();
  document->Annotations().DeleteAnnotation(list[1].get(), false);
  // The event is a real deletion, not the temporary removal that a replacement or a move reports.
  EXPECT_EQ(listener.journal, (std::vector<std::string>{"deleted b"}));
  EXPECT_EQ(Titles(*document), (std::vector<std::string>{"a", "c"}));
  // Keep state: the caller's object stays listed, only the stored copy goes.
  document->Annotations().DeleteAnnotation(list[0].get(), true);
  EXPECT_EQ(list.size(), 2u);
  // Of the three entries only c remains: b was deleted outright and a lost its stored copy while
  // staying listed.
  EXPECT_EQ(Count(ReadText(SideCar(slide)), "<qixviewstate"), 1u);

  fs::remove(SideCar(slide));
  // A directory under the side-car's name makes the next write fail, even for a user whom
  // permissions do not stop.
  fs::create_directory(SideCar(slide));
  // With b gone, index 1 is now c.
  document->Annotations().DeleteAnnotation(list[1].get(), false);
  EXPECT_EQ(container->Warnings(), 1u);
  // The state leaves the list although its stored copy could not be removed; the warning is the
  // only sign of the failure.
  EXPECT_EQ(Titles(*document), (std::vector<std::string>{"a"}));
}

// The question goes out through a callback and its answer may arrive at any later time, so the
// test keeps the reply function and calls it itself.
TEST_F(AnnotationDocumentTest, DeleteAllAsksAndKeepsCountMarksWhenAsked)
{
  struct Case {
    const char* what;
    bool counts;
    const char* button;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"yes", false, "yes", {}},
      {"no", false, "no", {"a", "b"}},
      {"all with counts", true, "annotationdeleteallinccounters", {}},
      {"all but counts", true, "annotationdeleteallexccounters", {"n1", "n2"}},
      {"cancel", true, "cancel", {"a", "n1", "b", "n2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> asked;
    // Declared outside the document's lifetime, so the reply can still be called once the document
    // is destroyed.
    std::function<void(const qixString&, const qixString&)> answer;
    parts->showMessageBox = [&](const qixString& title, const qixString& kind, const qixString& message,
                                const std::vector<qixString>& buttons, auto reply) {
      // Everything shown is flattened into one list: title, kind, message, then the buttons in
      // order. A single comparison then covers the whole question.
      asked = {title, kind, message};
      asked.insert(asked.end(), buttons.begin(), buttons.end());
      answer = reply;
    };
    // A tool other than 0 is set, so that a return to tool 0 after deleting can be noticed.
    host.toolId = 2;
    auto document = Make(imagedoctest::SmallSlide());
    const qixAnnotationTransform t = document->Annotations().GetAnnotationTransform();
    int id = 0;
    for (const char* title : {"a", "n1", "b", "n2"}) {
      // Without count marks just a and b are added, which is why 2 and not 4 is the full count
      // further down.
      if (!c.counts && title[0] == 'n') continue;
      auto state = title[0] == 'n' ? CountMark(t, title, {0, 0}) : Circle(t, title, {0, 0}, 10);
      // Distinct identifiers keep one state from replacing another, since the list replaces by
      // identifier.
      state->SetIdentifier(std::to_string(++id));
      document->Annotations().AddStoredAnnotation(std::move(state));
    }
    EXPECT_EQ(document->Annotations().HasCountMarks(), c.counts);
    document->Annotations().ConfirmDeleteAllAnnotations();
    // With count marks present the question has its own message and three buttons instead of yes
    // and no.
    const std::vector<std::string> expected =
        c.counts ? std::vector<std::string>{"[AnnotateDeleteAll]", "info", "[DeleteAllAnnotationsConfirmKorvel]",
                                            "AnnotationDeleteAllIncCounters", "AnnotationDeleteAllExcCounters",
                                            "Cancel"}
                 : std::vector<std::string>{"[AnnotateDeleteAll]", "info", "[DeleteAllAnnotationsConfirm]", "Yes",
                                            "No"};
    EXPECT_EQ(asked, expected);
    // Stops here if no question was asked, because calling an empty function would throw.
    ASSERT_TRUE(answer);
    // Buttons are offered with capitals but the answer comes in lower case: "Yes" is answered as
    // "yes".
    answer("[AnnotateDeleteAll]", c.button);
    EXPECT_EQ(Titles(*document), c.left);
    // Fewer states than were added means that something was deleted. Sparing the count marks
    // leaves 2 of 4, so that case also returns to tool 0.
    const bool deleted = c.left.size() < (c.counts ? 4u : 2u);
    EXPECT_EQ(host.toolId, deleted ? 0 : 2);
    // An answer that comes after the document is gone changes nothing.
    document.reset();
    answer("[AnnotateDeleteAll]", "yes");
  }
  // Without a message box nothing is deleted unasked.
  parts->showMessageBox = nullptr;
  auto document = Make(imagedoctest::SmallSlide());
  document->Annotations().AddStoredAnnotation(Circle(document->Annotations().GetAnnotationTransform(), "a", {0, 0}, 10));
  document->Annotations().ConfirmDeleteAllAnnotations();
  EXPECT_EQ(document->Annotations().GetAnnotations().size(), 1u);
}

// Later states lie above earlier ones, and a circle is hit on its outline, not inside it.
TEST_F(AnnotationDocumentTest, PickFindsTheTopmostShownState)
{
  auto document = Make(imagedoctest::SmallSlide());
  // Fixes scale 1 with the image origin in the middle of the view, so the pane points below are
  // the image points plus (200, 150).
  document->MoveTo(qixPosition(0.0f, 0.0f, 1.0f), 0);
  const qixAnnotationTransform t = document->Annotations().GetAnnotationTransform();
  document->Annotations().AddStoredAnnotation(Circle(t, "under", {0, 0}, 50));
  document->Annotations().AddStoredAnnotation(Circle(t, "over", {10, 0}, 50));
  auto& list = document->Annotations().GetAnnotations();
  // Both circles have radius 50 and their centres are 10 apart, so they cross at x = 5 and y =
  // sqrt(2500 - 25), about 49.75.
  const qixPointF rim{5, 49.75f};  // where the outlines cross
  ASSERT_EQ(document->GetViewPosition().scale, 1.0f);
  EXPECT_EQ(document->Annotations().GetAnnotationAt(rim, {205, 200}), list[1].get());
  document->Annotations().SetAnnotationHidden(list[1].get(), true);
  // Hiding the upper circle lets the pick fall through to the one below at the same point.
  EXPECT_EQ(document->Annotations().GetAnnotationAt(rim, {205, 200}), list[0].get());
  // The centre of the lower circle lies far from its outline, so nothing is picked.
  EXPECT_EQ(document->Annotations().GetAnnotationAt({0, 0}, {200, 150}), nullptr);
  // What the pointer tool holds comes first.
  qixvState* held = list[1].get();
  host.pointerState = held;
  // The held state is returned although it is hidden and the point touches no outline.
  EXPECT_EQ(document->Annotations().GetAnnotationAt({0, 0}, {200, 150}), held);
  // Annotations switched off: nothing.
  services.settings.SetSetting(qixvImageDocument::kAnnotationsShown, qixVariant(false));
  // The pointer tool still holds a state at this point, so the switch outranks even that.
  EXPECT_EQ(document->Annotations().GetAnnotationAt(rim, {205, 200}), nullptr);
}

// The pane's GUI document with the image area 10.5 and 20 pixels in, and a
// window beside it.
TEST_F(AnnotationDocumentTest, MousePositionsAreImageAreaPixelsAndWindowsHideTheAnnotations)
{
  panetest::UiScope ui;
  Rocket::Core::ElementDocument* pane = ui.context->LoadDocumentFromMemory(
      "<rml><head><style>body{display:block;position:absolute;left:0px;top:0px;width:800px;height:600px;"
      "margin:0px;padding:0px;} #imagearea{display:block;position:absolute;left:10.5px;top:20px;width:400px;"
      "height:300px;}</style></head><body><div id='imagearea'/></body></rml>");
  Rocket::Core::ElementDocument* window = ui.context->LoadDocumentFromMemory(
      "<rml><head><style>body{display:block;position:absolute;left:600px;top:0px;width:100px;height:100px;}"
      "</style></head><body/></rml>");
  ASSERT_NE(pane, nullptr);
  ASSERT_NE(window, nullptr);
  pane->Show();
  window->Show();
  // The layout has to be computed before the image area's offset can be read.
  ui.context->Update();
  Rocket::Core::Element* area = pane->GetElementById("imagearea");
  auto document = Make(imagedoctest::SmallSlide());
  // Rendering into the element tells the document where its image area lies; mouse positions are
  // taken relative to it.
  document->Render(device, area);
  document->MoveTo(qixPosition(0.0f, 0.0f, 1.0f), 0);

  Rocket::Core::Dictionary at;
  at.Set("mouse_x", 100);
  at.Set("mouse_y", 50);
  Rocket::Core::Event event(area, "mousemove", at, false);
  // 100 - 10.5 = 89.5 is cut to 89, and 50 - 20 = 30.
  EXPECT_EQ(document->Input().GetMousePosition(event), (qixPoint{89, 30}));
  Rocket::Core::Event bare(area, "mousemove", Rocket::Core::Dictionary(), false);
  // Missing coordinates count as 0. The result -10.5 becomes -10, so the fraction is cut towards
  // zero and not rounded down to -11.
  EXPECT_EQ(document->Input().GetMousePosition(bare), (qixPoint{-10, -20}));

  document->Annotations().AddStoredAnnotation(Circle(document->Annotations().GetAnnotationTransform(), "a", {0, 0}, 50));
  const qixvState* circle = document->Annotations().GetAnnotations()[0].get();
  ui.context->ProcessMouseMove(100, 100, 0);  // over the image area
  // The point (50, 0) lies on the outline of the circle with radius 50.
  EXPECT_EQ(document->Annotations().GetAnnotationAt({50, 0}, {250, 150}), circle);
  ui.context->ProcessMouseMove(650, 50, 0);  // over the window
  // The same arguments now find nothing: what the GUI reports under the pointer decides, not the
  // points passed in.
  EXPECT_EQ(document->Annotations().GetAnnotationAt({50, 0}, {250, 150}), nullptr);
  // The document was rendered into an element of the pane, so it goes before the pane is unloaded.
  document.reset();
  for (Rocket::Core::ElementDocument* loaded : {pane, window}) {
    ui.context->UnloadDocument(loaded);
    // Loading a document gives the caller a reference of its own, which unloading does not
    // release.
    loaded->RemoveReference();
  }
}

// A title tag under the pointer picks its state, whatever shape lies under
// the image point; the tag of a hidden state picks nothing.
TEST_F(AnnotationDocumentTest, ATitleTagUnderThePointerPicksItsState)
{
  panetest::UiScope ui;
  Rocket::Core::ElementDocument* pane = ui.context->LoadDocumentFromMemory(
      "<rml><head><style>body{display:block;position:absolute;left:0px;top:0px;width:800px;height:600px;"
      "margin:0px;padding:0px;} #imagearea{display:block;position:absolute;left:0px;top:0px;width:400px;"
      "height:300px;} .annotationTag{position:absolute;height:16px;padding-right:30px;}"
      " #tagtext{display:block;width:20px;height:16px;}</style></head><body><div id='imagearea'/></body></rml>");
  ASSERT_NE(pane, nullptr);
  pane->Show();
  ui.context->Update();
  auto document = Make(imagedoctest::SmallSlide());
  document->Render(device, pane->GetElementById("imagearea"));
  document->MoveTo(qixPosition(0.0f, 0.0f, 1.0f), 0);
  const qixAnnotationTransform t = document->Annotations().GetAnnotationTransform();
  // This circle lies far from the tested point, so it can be picked only through its tag.
  document->Annotations().AddStoredAnnotation(Circle(t, "tagged", {-150, -100}, 10));
  document->Annotations().AddStoredAnnotation(Circle(t, "over", {0, 0}, 50));
  qixvState* tagged = document->Annotations().GetAnnotations()[0].get();
  const qixvState* over = document->Annotations().GetAnnotations()[1].get();
  // The tag is used for a state that shows its title.
  tagged->SetShowTitle(true);
  qixvAnnotationTag* tag = tagged->GetTag(pane);
  // A fatal check would leave the test here and skip the unloading at the end, so the pointer is
  // tested once more before use.
  EXPECT_NE(tag, nullptr);
  if (tag != nullptr) tag->Place(300, 200, 0);  // 302 to 354 across, 202 to 218 down
  // Lets the GUI take in the tag's new place before the pointer is tested against it.
  ui.context->Update();
  const qixPointF rim{0, 50};  // on the outline of "over"

  struct Case {
    const char* where;
    int x;
    int y;
    const qixvState* picked;
  };
  // The tag consists of a 20-pixel text and padding to its right. The points at 310 and 345 check
  // that both parts count as the tag.
  for (const Case& c : {Case{"beside the tag", 100, 100, over}, Case{"its text", 310, 210, tagged},
                        Case{"its padding", 345, 210, tagged}}) {
    SCOPED_TRACE(c.where);
    ui.context->ProcessMouseMove(c.x, c.y, 0);
    // The image and pane points are the same in all cases; only the GUI's pointer position changes
    // the result.
    EXPECT_EQ(document->Annotations().GetAnnotationAt(rim, {200, 200}), c.picked);
  }
  document->Annotations().SetAnnotationHidden(tagged, true);
  // The pointer still rests on the tag from the last case, and the circle "over" is not picked
  // through it either.
  EXPECT_EQ(document->Annotations().GetAnnotationAt(rim, {200, 200}), nullptr);

  // Destroyed before the pane, since the document and the tag both use elements of it.
  document.reset();
  ui.context->UnloadDocument(pane);
  pane->RemoveReference();
}

// Moving hands the listed object itself to the tools, either brought to the pointer first or left
// where it is.
TEST_F(AnnotationDocumentTest, MoveLiftsTheStateOutForTheTools)
{
  struct Case {
    bool toMouse;
    std::vector<std::string> journal;
  };
  // The order matters: to bring the state to the mouse, the pointer move is sent before the edit
  // begins; otherwise it follows the start.
  for (const Case& c : {Case{true, {"Move 300,150", "Begin moving"}}, Case{false, {"Begin moving", "Move 300,150"}}}) {
    SCOPED_TRACE(c.toMouse);
    host.journal.clear();
    // Pane point (300, 150) is image point (100, 0) at scale 1, which is the centre expected when
    // moving to the mouse.
    host.records.lastPanePoint = {300, 150};
    auto document = Make(imagedoctest::SmallSlide());
    document->MoveTo(qixPosition(0.0f, 0.0f, 1.0f), 0);
    RecordingListener listener;
    document->Annotations().AddAnnotationEventListener(&listener);
    document->Annotations().AddStoredAnnotation(Circle(document->Annotations().GetAnnotationTransform(), "a", {-40, 30}, 10));
    qixvState* state = document->Annotations().GetAnnotations()[0].get();
    // Drops what adding the state recorded, leaving the events of the move alone.
    listener.journal.clear();
    document->Annotations().MoveAnnotation(state, c.toMouse);
    EXPECT_TRUE(document->Annotations().GetAnnotations().empty());
    // Equal addresses show that ownership moved and no copy was made, so the pointer taken from
    // the list remains usable.
    ASSERT_EQ(host.edited.get(), state);
    EXPECT_EQ(host.journal, c.journal);
    EXPECT_EQ(listener.journal, (std::vector<std::string>{"lifted a"}));
    const qixPointF centre = state->GetAnnotation()->GetCentre();
    // Without the jump to the mouse the centre stays at (-40, 30), where it was added.
    const qixPointF expected = c.toMouse ? qixPointF{100, 0} : qixPointF{-40, 30};
    EXPECT_NEAR(centre.x, expected.x, 1.0f);
    EXPECT_NEAR(centre.y, expected.y, 1.0f);
    // Releases the lifted state, so the next case starts without one being edited.
    host.edited.reset();
  }
  // Without tools to carry it the state stays where it is.
  container->toolManager = nullptr;
  auto document = Make(imagedoctest::SmallSlide());
  document->Annotations().AddStoredAnnotation(Circle(document->Annotations().GetAnnotationTransform(), "a", {0, 0}, 10));
  document->Annotations().MoveAnnotation(document->Annotations().GetAnnotations()[0].get(), true);
  EXPECT_EQ(document->Annotations().GetAnnotations().size(), 1u);
}

// A straight two-vertex line from the origin to (100, 0), as XML.
qixString LineXml(const qixAnnotationTransform& t, float angle)
{
  qixFreehandAnnotation line(t, 0, false);
  line.SetVertices({{0, 0}, {100, 0}});
  qixvState state(qixPointF{0, 0}, 1.0f, t, WrapAnnotation(line));
  // An identifier is set so that the paste test can show that it is dropped.
  state.SetIdentifier("5");
  state.SetTitle("pasted");
  return state.ToXml(angle);
}

// Pasting turns the shape by the difference between the saved and the current view angle, centres
// it under the pointer and gives it to the tools instead of listing it.
TEST_F(AnnotationDocumentTest, PasteRotatesIntoTheViewAndHandsTheStateToTheTools)
{
  struct Case {
    const char* what;
    float savedAngle;
    float viewAngle;
    float turned;  // degrees, magnitude
  };
  // The first case saves and views at 90 degrees, so nothing turns. The second saves at 0 and
  // views at 30, so the line turns by 30.
  const Case cases[] = {{"same angle", 90, 90, 0}, {"saved without angle into 30", 0, 30, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto document = Make(imagedoctest::SmallSlide());
    document->MoveTo(qixPosition(0.0f, 0.0f, 1.0f, c.viewAngle), 0);
    // Switched off beforehand to show that pasting switches the annotations on again.
    services.settings.SetSetting(qixvImageDocument::kAnnotationsShown, qixVariant(false));
    host.pointerKnown = true;
    host.pointerImage = {40, 20};
    const qixString xml = LineXml(document->Annotations().GetAnnotationTransform(), c.savedAngle);
    // A zero angle is left out of the XML, so the second case also covers text without the
    // element.
    ASSERT_EQ(xml.find("<angle>") != qixString::npos, c.savedAngle != 0);
    document->Annotations().PasteAnnotation(xml);
    ASSERT_NE(host.edited, nullptr);
    EXPECT_TRUE(document->Annotations().GetAnnotations().empty());
    // The identifier 5 is gone, so storing the pasted state cannot replace the one it was copied
    // from.
    EXPECT_TRUE(host.edited->GetIdentifier().empty());
    EXPECT_EQ(host.edited->GetTitle(), "pasted");
    EXPECT_TRUE(document->Annotations().AreAnnotationsShown());
    const auto points = host.edited->GetAnnotation()->GetPolygon().GetPoints();
    ASSERT_EQ(points.size(), 2u);
    // The line was drawn along the x axis, so its direction now is the angle it was turned by. The
    // sign is dropped in the check below.
    const double turned = std::atan2(points[1].y - points[0].y, points[1].x - points[0].x) * 180.0 / M_PI;
    EXPECT_NEAR(std::fabs(turned), c.turned, 0.01);
    const qixPointF centre = host.edited->GetAnnotation()->GetCentre();
    // The line's centre moved from (50, 0) to the pointer at (40, 20).
    EXPECT_NEAR(centre.x, 40.0f, 0.01f);
    EXPECT_NEAR(centre.y, 20.0f, 0.01f);
    // The checks below expect no edit, so the last pasted state has to go first.
    host.edited.reset();
  }

  // Text that is no state, too deep or malformed: nothing begins; the
  // parse errors reach the caller.
  auto document = Make(imagedoctest::SmallSlide());
  // Well-formed XML without a state is ignored quietly, unlike the two texts below, which throw.
  document->Annotations().PasteAnnotation("<annotations><other/></annotations>");
  EXPECT_EQ(host.edited, nullptr);
  std::string deep;
  // A thousand nested levels test the depth limit; the text also closes none of them.
  for (int i = 0; i < 1000; ++i) deep += "<qixviewstate>";
  EXPECT_THROW(document->Annotations().PasteAnnotation(deep), qixException);
  // The title element is closed by the wrong tag.
  EXPECT_THROW(document->Annotations().PasteAnnotation("<qixviewstate><title>x</qixviewstate>"), qixException);
  EXPECT_EQ(host.edited, nullptr);
  EXPECT_TRUE(document->Annotations().GetAnnotations().empty());
}

TEST_F(AnnotationDocumentTest, GoToMovesTheViewToTheSavedView)
{
  auto document = Make(imagedoctest::SmallSlide());
  document->MoveTo(qixPosition(0.0f, 0.0f, 1.0f), 0);
  auto state = Circle(document->Annotations().GetAnnotationTransform(), "a", {0, 0}, 10);
  // The saved view differs from the shape's own centre at the origin, so the test can tell which
  // of the two the document goes to.
  state->SetCentre({300, -200});
  state->SetScale(2.0f);
  document->Annotations().GoToAnnotation(state.get());
  // The view glides to its target in steps, so the navigator is ticked by hand until it has
  // arrived; the tolerances below allow for a small remainder.
  for (int i = 0; i < 40; ++i) document->GetNavigator().Tick(false);
  const qixPosition& at = document->GetViewPosition();
  EXPECT_NEAR(at.x, 300.0f, 0.5f);
  EXPECT_NEAR(at.y, -200.0f, 0.5f);
  EXPECT_NEAR(at.scale, 2.0f, 1e-3f);
}

// Titles, owners and details are free text placed into markup, so their angle brackets must arrive
// escaped and only the tooltip's own tags stay live.
TEST_F(AnnotationDocumentTest, TooltipMarkupEscapesOutsideText)
{
  auto document = Make(imagedoctest::SmallSlide());
  const qixAnnotationTransform t = document->Annotations().GetAnnotationTransform();
  auto state = Circle(t, "", {0, 0}, 10);
  // A state without a title is headed by this key in square brackets.
  const qixString key = state->GetAnnotation()->GetDisplayNameKey();
  const qixString head = "<div class='annotationicon' /><span class='annotationtitle' id='tagtextpadded'>";

  // With no title, details, owner or histogram there is nothing to show, so there is no markup at
  // all, not even the icon.
  EXPECT_EQ(document->GetTooltip(state.get()).markup, "");
  state->SetShowHistogram(true);
  EXPECT_EQ(document->GetTooltip(state.get()).markup, head + "[" + key + "]</span><div class='clear'/>");
  state->SetShowHistogram(false);

  state->SetTitle("T<1>");
  // The carriage return and line feed together become one line break.
  state->SetDetails("a<b\r\nc");
  // Of the owner's data only the second text appears in the tooltip; "id" does not.
  state->SetOwner("id", "<i>x</i>", "", "");
  EXPECT_EQ(document->GetTooltip(state.get()).markup,
            head + "T&lt;1&gt;</span><div class='clear'/><div class='tooltipDivider'/>"
                   "<span class='annotationownertext'>&lt;i&gt;x&lt;/i&gt;</span><div class='clear' />"
                   "<div class='tooltipDivider'/><span class='tooltipDesc'>a&lt;b<br/>c</span>");
  // The state being edited shows none.
  host.editedBorrowed = state.get();
  // The state has a title and details by now, so only its being edited explains the empty result.
  EXPECT_EQ(document->GetTooltip(state.get()).markup, "");
  host.editedBorrowed = nullptr;

  // Without a state: the one under the pointer of this document.
  document->MoveTo(qixPosition(0.0f, 0.0f, 1.0f), 0);
  document->Annotations().AddStoredAnnotation(Circle(t, "under", {0, 0}, 50));
  host.current = document.get();
  host.pointerKnown = true;
  // A point on the outline of the circle with radius 50, given below as the matching pane point
  // (250, 150).
  host.pointerImage = {50, 0};
  host.pointerPane = {250, 150};
  EXPECT_NE(document->GetTooltip(nullptr).markup.find("under"), qixString::npos);
  host.current = nullptr;
  // The pointer position is still known, but it no longer belongs to this document.
  EXPECT_EQ(document->GetTooltip(nullptr).markup, "");
}

// Frames are built during Update and kept until the scale changes, because their inset from the
// slide's edge depends on the scale.
TEST_F(AnnotationDocumentTest, CaseViewFramesAlternateColoursByRowAndFollowTheScale)
{
  // Turns a packed table entry into the colour type the annotations return, so the two can be
  // compared.
  auto hex = [](std::uint32_t packed) { return qixColor(packed); };
  const std::uint32_t* c = qixvImageDocument::kSubImageFrameColours;
  struct Case {
    std::size_t slides;
    std::vector<std::uint32_t> colours;
  };
  // With five slides the third and fourth share a colour and the fifth takes the next one; with
  // two slides each has its own.
  const Case cases[] = {{5, {c[0], c[1], c[2], c[2], c[3]}}, {2, {c[0], c[1]}}};
  // Red sits in the lowest byte of the packed value, blue in the third.
  EXPECT_EQ(c[0], 0x00FFCB87u);  // #87CBFF
  for (const Case& k : cases) {
    SCOPED_TRACE(k.slides);
    qixSparseImage::Images slides;
    for (std::size_t i = 0; i < k.slides; ++i) slides.push_back(std::make_unique<qixMandelbrotImage>(256, 256));
    auto document = Make(std::make_unique<qixCaseViewImage>(std::move(slides)));
    document->MoveTo(qixPosition(0.0f, 0.0f, 1.0f), 0);
    document->Update(device);
    // A reference to the document's own list, so the checks after each later Update see its
    // current content.
    const auto& frames = document->GetSubImageFrames();
    ASSERT_EQ(frames.size(), k.slides);
    for (std::size_t i = 0; i < k.slides; ++i)
      EXPECT_EQ(frames[i]->GetAnnotation()->GetColour(), hex(k.colours[i])) << i;
    // The frame lies one pixel (scale 1 + 0.75, truncated) inside the slide.
    const std::vector<qixRect> regions = document->GetImage(false)->GetSubRegions();
    const qixSize size = document->GetImage(false)->GetRawPixelDimensions();
    const qixRect b = frames[0]->GetAnnotation()->GetBoundingRect();
    // Regions are measured from the image's corner but annotations from its centre, so half the
    // width is subtracted before the inset of 1 is added.
    EXPECT_EQ(b.left, regions[0].left - static_cast<std::int32_t>(std::lround(size.width * 0.5)) + 1);
    // The address serves as a mark: as long as it is unchanged, the frames were not rebuilt.
    const qixvState* first = frames[0].get();
    document->Update(device);  // same scale: kept
    EXPECT_EQ(frames.size(), k.slides);
    EXPECT_EQ(frames[0].get(), first);
    document->MoveTo(qixPosition(60.0f, -40.0f, 1.0f), 0);
    document->Update(device);  // panned: kept
    EXPECT_EQ(frames.size(), k.slides);
    // Panning changes the position but not the scale, so the same objects remain.
    EXPECT_EQ(frames[0].get(), first);
    document->MoveTo(qixPosition(0.0f, 0.0f, 2.0f), 0);
    document->Update(device);  // zoomed: rebuilt
    ASSERT_EQ(frames.size(), k.slides);
    // At scale 2 the inset is 2 + 0.75, cut to 2, so the left edge lies one pixel further in than
    // before.
    EXPECT_EQ(frames[0]->GetAnnotation()->GetBoundingRect().left,
              regions[0].left - static_cast<std::int32_t>(std::lround(size.width * 0.5)) + 2);
  }
  // A plain slide builds none.
  auto plain = Make(imagedoctest::SmallSlide());
  plain->Update(device);
  EXPECT_TRUE(plain->GetSubImageFrames().empty());
}

}  // namespace
}  // namespace annotationtest
