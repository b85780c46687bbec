/*
 * Runs the save, open and folder dialogs of a top-level window against scripted answers, so no
 * real dialog appears. A test queues an answer or a cancel, calls the window, then inspects the
 * request the window built and what it left in the settings. The chosen file type is stored under
 * "export" by the title key, brackets included, and feeds later proposals. The app's log shows its
 * windows being hidden before a dialog and shown again after it.
 */
#include "foundation/qixLanguageManager.h"
#include "image/qixImageFormatRegistry.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "viewer/app/qixvTopLevelWindow.h"

#include "tests/viewer/app_unit/WindowTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dlg = platform::dialogs;
namespace win = platform::window;
using testing::ElementsAre;

namespace {

class TranslatingApp final : public qixvtest::StandInApp {
 public:
  using StandInApp::StandInApp;
  qixLanguageManager* GetLanguage() override { return &language; }
  qixLanguageManager language{"english", qixFilename(qixtest::TempDir("dialog-languages").c_str())};
};

class WindowDialogs : public qixvtest::SettingsTest {
 protected:
  void SetUp() override
  {
    qixvtest::SettingsTest::SetUp();
    system.SetDisplays({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}});
    // Setting the displays leaves an event in the queue. It is removed so that the folder test,
    // which checks the queue's exact contents, finds only events it pushed itself.
    system.DropEvents(win::EventType::DisplaysChanged);
    app = std::make_unique<TranslatingApp>(*settings, system);
    app->language.SetTerm("ExportImage", "Export image");
    window = std::make_unique<qixvWin32Window>(*app, view);
    scripted.Install();
  }
  void TearDown() override
  {
    window.reset();
    app.reset();
    qixvtest::SettingsTest::TearDown();
  }
  // The "(none)" default tells a setting that was never written from one written as an empty
  // string.
  qixString Remembered(const char* titleKey)
  {
    return settings->GetSettingByName("export", titleKey, qixVariant(qixString("(none)"))).GetString();
  }
  static std::vector<std::string> FilterNames(const dlg::Request& request)
  {
    std::vector<std::string> names;
    for (const dlg::Filter& f : request.filters)
      names.push_back(f.name);
    return names;
  }
  // The app's calls since the last look.
  std::vector<std::string> AppCalls() { return std::exchange(app->calls, {}); }

  win::FakeWindowSystem system;
  qixvtest::RecordingView view;
  std::unique_ptr<TranslatingApp> app;
  std::unique_ptr<qixvWin32Window> window;
  dlg::ScriptedDialogs scripted;
};

TEST_F(WindowDialogs, ImageSavedAsPngIsRememberedAndProposedNextTime)
{
  // Png is not among the three filters offered below. The remembered type therefore comes from the
  // extension of the chosen path, not from the filter that was selected.
  scripted.QueueAnswer({"/tmp/out/shot.png"});
  EXPECT_EQ(window->SaveFileDialog(0, "[ExportImage]", "shot", ""), "/tmp/out/shot.png");
  dlg::Request first = *scripted.LastRequest();
  EXPECT_EQ(first.kind, dlg::Kind::Save);
  EXPECT_EQ(first.title, "Export image");
  EXPECT_EQ(first.defaultName, "shot");
  EXPECT_EQ(first.defaultExtension, "jpg");  // the kind's own
  EXPECT_THAT(FilterNames(first), ElementsAre("JPEG Image (*.jpg,*.jpeg)", "Tagged Image File Format (*.tif,*.tiff)",
                                              "Windows Bitmap (*.bmp)"));
  // Filter indices count from 1, so this is the first filter.
  EXPECT_EQ(first.filterIndex, 1);
  EXPECT_TRUE(first.confirmOverwrite);
  EXPECT_EQ(Remembered("[ExportImage]"), "png");
  EXPECT_THAT(AppCalls(), ElementsAre("ShowAllWindows 0", "ShowAllWindows 1"));

  // A cancel returns an empty path and must leave the remembered type alone. The type does change
  // the proposed extension, but as no filter matches it, the index stays at the first one.
  scripted.QueueCancel();
  EXPECT_EQ(window->SaveFileDialog(0, "[ExportImage]", "", ""), "");
  EXPECT_EQ(scripted.LastRequest()->defaultExtension, "png");  // not "jpg"
  EXPECT_EQ(scripted.LastRequest()->filterIndex, 1);
  EXPECT_EQ(Remembered("[ExportImage]"), "png");
}

TEST_F(WindowDialogs, GivenExtensionWinsAndOnlyAnotherChosenTypeIsRemembered)
{
  // Seeds a remembered type that differs from the extension passed in, so the loop can show which
  // of the two is proposed.
  settings->SetSettingByName("export", "[ExportCounts]", qixVariant(qixString("txt")), 0);
  struct Case {
    const char* chosen;
    const char* remembered;
  };
  // The cases share one setting, so their order matters. Choosing csv repeats the extension given
  // by the caller, a cancel has no path, and a bare name has no extension: all three leave "txt".
  // Only "/d/counts.tsv" names a different type and overwrites it, which is why it comes last.
  for (const Case& c : {Case{"/d/counts.csv", "txt"}, Case{"", "txt"}, Case{"/d/counts", "txt"},
                        Case{"/d/counts.tsv", "tsv"}}) {
    SCOPED_TRACE(c.chosen);
    if (*c.chosen)
      scripted.QueueAnswer({c.chosen});
    else
      scripted.QueueCancel();
    EXPECT_EQ(window->SaveFileDialog(1, "[ExportCounts]", "counts", "csv"), c.chosen);
    EXPECT_EQ(scripted.LastRequest()->defaultExtension, "csv");
    EXPECT_THAT(FilterNames(*scripted.LastRequest()), ElementsAre("Comma Separated Values (*.csv)"));
    EXPECT_EQ(scripted.LastRequest()->title, "ExportCounts");  // no term: the bare key
    EXPECT_EQ(Remembered("[ExportCounts]"), c.remembered);
  }
}

TEST_F(WindowDialogs, EachSaveKindHasItsFiltersAndDefaultExtension)
{
  struct Case {
    int kind;
    std::vector<std::string> filters;
    const char* extension;
  };
  // The first row of the kinds, 0, is covered by the image test above. Kinds outside the known
  // range, here 5 and -1, still open a dialog, with no filters and no default extension.
  const Case cases[] = {
      {1, {"Comma Separated Values (*.csv)"}, "csv"},
      {2, {"Ostrel Digital Pathology Annotations (*.qixa)"}, "qixa"},
      {3, {"QIX.view Recording (*.qixvr)"}, "qixvr"},
      {4, {"PDF (*.pdf)"}, "pdf"},
      {5, {}, ""},
      {-1, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // No answer is queued, which counts as a cancel. Each kind has its own title key, so a type
    // remembered for one could not change the default of another.
    EXPECT_EQ(window->SaveFileDialog(c.kind, FormatString("[Kind%d]", c.kind), "", ""), "");
    EXPECT_EQ(FilterNames(*scripted.LastRequest()), c.filters);
    EXPECT_EQ(scripted.LastRequest()->defaultExtension, c.extension);
  }
}

TEST_F(WindowDialogs, OpenListsAllSlidesFirstWithSharedExtensionsOnce)
{
  // Both formats list "tif". The combined filter keeps the order of first appearance and names it
  // once: svs, tif, ndpi. The separate filters still show their full lists.
  const std::vector<qixImageFormatListing> formats = {
      {"Scanner A", {"svs", "tif"}},
      {"Scanner B", {"tif", "ndpi"}},
  };
  // Starts from another cursor so that the return to type 0, the arrow, can be seen after the
  // dialog.
  window->SetCursor(3);
  scripted.QueueAnswer({"/slides/a.svs"});
  EXPECT_EQ(window->OpenFileDialog("[OpenSlide]", formats), "/slides/a.svs");
  const dlg::Request r = *scripted.LastRequest();
  EXPECT_EQ(r.kind, dlg::Kind::OpenFile);
  EXPECT_THAT(FilterNames(r),
              ElementsAre("All Slides (*.svs,*.tif,*.ndpi)", "Scanner A (*.svs,*.tif)", "Scanner B (*.tif,*.ndpi)"));
  // The label joins the extensions with commas, the pattern with semicolons.
  EXPECT_EQ(r.filters[0].pattern, "*.svs;*.tif;*.ndpi");
  EXPECT_EQ(r.filterIndex, 1);
  EXPECT_EQ(r.initialFolder, "");
  EXPECT_EQ(window->GetCursorType(), 0);
  EXPECT_EQ(system.CurrentCursor(), win::Cursor::Arrow);
  EXPECT_THAT(AppCalls(), ElementsAre("ShowAllWindows 0", "ShowAllWindows 1"));

  EXPECT_EQ(window->OpenFileDialog("[OpenSlide]", formats), "");  // cancelled
}

// What reached the window while the dialog stood was meant for the dialog:
// the clicks, the moves and the keys typed (which would otherwise run as
// the viewer's shortcuts once it closed) go; a key's release stays.
TEST_F(WindowDialogs, FolderStartsInTheGivenFolderAndQueuedClicksAndKeysAreDropped)
{
  const win::EventType queued[] = {win::EventType::MouseMove, win::EventType::ButtonDown, win::EventType::KeyDown,
                                   win::EventType::TextInput, win::EventType::TextEditing, win::EventType::KeyUp};
  // The events are queued before the call because the scripted dialog answers at once. Five of the
  // six types must be gone afterwards.
  for (const win::EventType type : queued) {
    win::Event event;
    event.type = type;
    system.Push(event);
  }
  scripted.QueueAnswer({"/data/slides/sub"});
  EXPECT_EQ(window->FolderDialog("[ChooseFolder]", "/data/slides"), "/data/slides/sub");
  EXPECT_EQ(scripted.LastRequest()->kind, dlg::Kind::Folder);
  EXPECT_EQ(scripted.LastRequest()->initialFolder, "/data/slides");
  EXPECT_EQ(scripted.LastRequest()->title, "ChooseFolder");
  win::Event left;
  // The surviving key release is taken first. The second poll then proves that nothing else was
  // left.
  ASSERT_TRUE(system.PollEvent(left));
  EXPECT_EQ(left.type, win::EventType::KeyUp);
  EXPECT_FALSE(system.PollEvent(left));

  EXPECT_EQ(window->FolderDialog("[ChooseFolder]", "/data/slides"), "");  // cancelled
  // A folder has no file type to remember. The default passed is a null variant, so null means
  // that the key was never written.
  EXPECT_THAT(settings->GetSettingByName("export", "[ChooseFolder]", qixVariant()).IsNull(), true);
}

}  // namespace
