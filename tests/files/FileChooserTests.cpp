/*
 * Drives the file chooser without showing a window: a scripted backend stands in for the platform
 * dialogs, records each request and plays back queued answers. A test configures the chooser,
 * queues an answer if it wants one, shows a dialog and then inspects the returned names or the
 * last request. The filter index is also read straight from the chooser, with no dialog shown. The
 * last tests leave the dialogs aside and follow the reference count of the event listener, also
 * across threads.
 */
#include "files/qixFileChooserEventsWin32.h"
#include "files/qixFileChooserWin32.h"
#include "foundation/qixLogger.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "tests/files/FilesTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

namespace dlg = platform::dialogs;
using testing::ElementsAre;
using testing::IsEmpty;

// Installed before each test body, the script answers with nothing when no reply is queued, which
// the chooser treats like a cancelled dialog.
class FileChooser : public testing::Test {
 protected:
  void SetUp() override { scripted.Install(); }
  dlg::ScriptedDialogs scripted;
};

std::vector<std::string> Names(const dlg::Request& request)
{
  std::vector<std::string> names;
  for (const dlg::Filter& f : request.filters)
    names.push_back(f.name);
  return names;
}

// The expected index is a position counted from 1 in name order, not in the order the filters were
// added.
struct IndexCase {
  const char* name;
  std::vector<std::pair<qixString, std::vector<qixString>>> filters;  // in the order added
  qixString defaultExtension;                                          // set after the filters
  int expected;
};

class FilterIndex : public testing::TestWithParam<IndexCase> {};

TEST_P(FilterIndex, LastFilterInNameOrderHoldingTheDefaultExtensionWins)
{
  const IndexCase& c = GetParam();
  qixFileChooserWin32 chooser("Save", qixFilename(), "", "");
  for (const auto& [name, extensions] : c.filters)
    chooser.AddFilter(name, extensions);
  chooser.SetDefaultExtension(c.defaultExtension);
  EXPECT_EQ(chooser.GetFilterIndex(), c.expected);
}

// With B, A and C added, the order is A, B, C; A and B both hold tif and the later gives 2. An
// upper-case TIF does not match tif, and an empty default matches nothing, not even the filter
// whose extension is empty, so both fall back to 1.
INSTANTIATE_TEST_SUITE_P(
    Table, FilterIndex,
    testing::Values(IndexCase{"TiffAfterJpegByName", {{"TIFF", {"tif", "tiff"}}, {"JPEG", {"jpg"}}}, "tif", 2},
                    IndexCase{"LaterOfTwoHolders", {{"B", {"tif"}}, {"A", {"tif"}}, {"C", {"jpg"}}}, "tif", 2},
                    IndexCase{"ExactCaseOnly", {{"A", {"jpg"}}, {"B", {"TIF"}}}, "tif", 1},
                    IndexCase{"NoMatchKeepsOne", {{"A", {"jpg"}}, {"B", {"png"}}}, "bmp", 1},
                    IndexCase{"EmptyDefaultKeepsOne", {{"A", {"jpg"}}, {"B", {""}}}, "", 1},
                    // UTF-16 code units: "Z" before "a"; U+1F600 (surrogates from 0xD83D)
                    // before U+FF21, the reverse of their UTF-8 byte order.
                    IndexCase{"CodeUnitOrder", {{"a", {"z"}}, {"Z", {"q"}}}, "q", 1},
                    IndexCase{"SurrogatesBeforeHighBmp",
                              {{"\xef\xbc\xa1", {"x"}}, {"\xf0\x9f\x98\x80", {"y"}}}, "x", 2}),
    [](const testing::TestParamInfo<IndexCase>& info) { return info.param.name; });

TEST(FileChooserIndex, AddingAFilterAfterTheDefaultExtensionRecomputesTheIndex)
{
  qixFileChooserWin32 chooser("Save", qixFilename(), "", "tif");
  chooser.AddFilter("JPEG", {"jpg"});
  // No filter holds tif yet, so the index rests at its fallback.
  EXPECT_EQ(chooser.GetFilterIndex(), 1);
  chooser.AddFilter("TIFF", {"tif"});
  EXPECT_EQ(chooser.GetFilterIndex(), 2);
  chooser.AddFilter("Bitmap", {"bmp"});  // shifts TIFF to 3
  EXPECT_EQ(chooser.GetFilterIndex(), 3);
}

TEST_F(FileChooser, FiltersGoToTheDialogInNameOrderWithPatternsAndIndex)
{
  // Given a number in third place, the constructor takes it as the parent window; the string form
  // takes a default name and extension there.
  qixFileChooserWin32 chooser("Export", qixFilename("/home/u/slides"), 0x1234);
  chooser.AddFilter("TIFF", {"tif", "tiff"});
  chooser.AddFilter("JPEG", {"jpg"});
  chooser.AddFilter("Images", {"jpg"});
  chooser.AddFilter("Images", {"png"});  // appended to the same filter
  chooser.SetDefaultExtension("tif");
  scripted.QueueAnswer({"/home/u/slides/a.tif"});
  EXPECT_EQ(chooser.ShowOpen(), "/home/u/slides/a.tif");

  const dlg::Request r = *scripted.LastRequest();
  EXPECT_EQ(r.kind, dlg::Kind::OpenFile);
  EXPECT_EQ(r.title, "Export");
  EXPECT_EQ(r.initialFolder, "/home/u/slides");
  EXPECT_EQ(r.parent, 0x1234u);
  EXPECT_FALSE(r.confirmOverwrite);
  // The shown names list the patterns with commas, while the pattern field joins them with
  // semicolons.
  EXPECT_THAT(Names(r), ElementsAre("Images (*.jpg,*.png)", "JPEG (*.jpg)", "TIFF (*.tif,*.tiff)"));
  EXPECT_EQ(r.filters[0].pattern, "*.jpg;*.png");
  EXPECT_THAT(r.filters[0].extensions, ElementsAre("jpg", "png"));
  EXPECT_EQ(r.filters[2].pattern, "*.tif;*.tiff");
  // Images, JPEG, TIFF: the filter holding tif is third.
  EXPECT_EQ(r.filterIndex, 3);
  EXPECT_EQ(r.defaultExtension, "tif");
}

TEST_F(FileChooser, OpenWithoutFiltersOffersAllFilesButSaveDoesNot)
{
  qixFileChooserWin32 open("Open", qixFilename());
  open.ShowOpenFiles();
  ASSERT_EQ(scripted.LastRequest()->filters.size(), 1u);
  EXPECT_EQ(scripted.LastRequest()->filters[0].name, "All Files");
  EXPECT_EQ(scripted.LastRequest()->filters[0].pattern, "*.*");
  EXPECT_EQ(scripted.LastRequest()->kind, dlg::Kind::OpenFiles);

  qixFileChooserWin32 save("Save", qixFilename(), "name", "");
  save.ShowSave();
  EXPECT_THAT(scripted.LastRequest()->filters, IsEmpty());
}

TEST_F(FileChooser, CancelledDialogsAnswerNothing)
{
  qixFileChooserWin32 chooser("Open", qixFilename("/tmp"));
  chooser.AddFilter("JPEG", {"jpg"});
  // Each of the four calls reaches the dialog layer and comes back empty without raising; the call
  // count confirms that none was skipped.
  EXPECT_EQ(chooser.OpenFile(), "");
  EXPECT_THAT(chooser.OpenFiles(), IsEmpty());
  EXPECT_EQ(chooser.ChooseFolder(), "");
  EXPECT_EQ(chooser.SaveFile(), "");
  EXPECT_EQ(scripted.Calls(), 4u);
}

TEST_F(FileChooser, SeveralFilesAndFoldersComeBackAsTheFileSystemsBytes)
{
  qixFileChooserWin32 chooser("Open", qixFilename("/data"));
  // The bytes must come back unchanged: converted to UTF-8, the name would no longer match the
  // file on disk.
  scripted.QueueAnswer({"/data/a.svs", "/data/\xe9t\xe9.svs"});  // Latin-1 name, not UTF-8
  EXPECT_THAT(chooser.ShowOpenFiles(), ElementsAre("/data/a.svs", "/data/\xe9t\xe9.svs"));
  scripted.QueueAnswer({"/data/sub"});
  EXPECT_EQ(chooser.ShowFolder(), "/data/sub");
  EXPECT_EQ(scripted.LastRequest()->kind, dlg::Kind::Folder);
  EXPECT_EQ(scripted.LastRequest()->initialFolder, "/data");
}

TEST_F(FileChooser, SaveAsksBeforeOverwritingAndStartsInTheNamesFolder)
{
  // The name brings its own folder, which replaces the folder argument and leaves report as the
  // default name.
  qixFileChooserWin32 chooser("Save report", qixFilename("/ignored"), "/home/u/out/report", "pdf", 7);
  chooser.AddFilter("PDF", {"pdf"});
  scripted.QueueAnswer({"/home/u/out/report.pdf"});
  EXPECT_EQ(chooser.ShowSave(), "/home/u/out/report.pdf");
  const dlg::Request r = *scripted.LastRequest();
  EXPECT_EQ(r.kind, dlg::Kind::Save);
  EXPECT_TRUE(r.confirmOverwrite);
  EXPECT_EQ(r.initialFolder, "/home/u/out");
  EXPECT_EQ(r.defaultName, "report");
  EXPECT_EQ(r.defaultExtension, "pdf");
  EXPECT_THAT(Names(r), ElementsAre("PDF (*.pdf)"));
  EXPECT_EQ(r.filterIndex, 1);

  qixFileChooserWin32 plain("Save", qixFilename("/ignored"), "name.csv", "csv");
  plain.ShowSave();
  EXPECT_EQ(scripted.LastRequest()->defaultName, "name.csv");
  // A bare name gives no start folder; the folder argument is not used as a substitute.
  EXPECT_EQ(scripted.LastRequest()->initialFolder, "");
}

TEST_F(FileChooser, TypeChangeStoresTheReportedWindowUntilTheDialogCloses)
{
  qixFileChooserWin32 chooser("Open", qixFilename());
  std::uint64_t seenDuring = 0;
  // A backend that reports a type change and reads the chooser meanwhile.
  dlg::SetBackend([&](const dlg::Request& request) {
    // This runs inside ShowOpen, so the window reported here is readable only until that call
    // returns, when it goes back to 0.
    request.onTypeChange(0x5500);
    seenDuring = chooser.GetDialogWindow();
    return dlg::Answer{{"/x"}, {}};
  });
  EXPECT_EQ(chooser.ShowOpen(), "/x");
  EXPECT_EQ(seenDuring, 0x5500u);
  EXPECT_EQ(chooser.GetDialogWindow(), 0u);
  // The backend refers to locals of this test and has to be removed before they go out of scope.
  dlg::SetBackend({});
}

TEST_F(FileChooser, ADialogThatCannotBeShownIsLoggedOnce)
{
  // The log file outlives the run: the reason must be new to it.
  const qixString reason = FormatString(
      "no display for this test (%d, %lld)", static_cast<int>(getpid()),
      static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count()));
  scripted.QueueUnavailable(reason);
  // The same reason twice, met by an open and a save dialog, so the single log entry shows that
  // repeats are dropped across kinds.
  scripted.QueueUnavailable(reason);
  qixFileChooserWin32 chooser("Open", qixFilename());
  EXPECT_EQ(chooser.ShowOpen(), "");
  EXPECT_EQ(chooser.ShowSave(), "");
  const std::string log = qixtest::ReadBytes(std::filesystem::path(GetLogFilePath().c_str()));
  std::size_t count = 0;
  for (std::size_t at = log.find(reason); at != std::string::npos; at = log.find(reason, at + 1))
    ++count;
  EXPECT_EQ(count, 1u);
  EXPECT_THAT(log, testing::HasSubstr("File dialog not shown: " + reason));
}

// Counts deletions; the listener is deleted by its last Release.
class CountedEvents final : public qixFileChooserEventsWin32 {
 public:
  // The counter is held by reference and must outlive the listener, whose destructor still writes
  // to it.
  CountedEvents(std::atomic<int>& deletions) : qixFileChooserEventsWin32(nullptr), m_deletions(deletions) {}

 protected:
  // Protected, so a test cannot delete the listener directly and has to go through Release.
  ~CountedEvents() override { ++m_deletions; }

 private:
  std::atomic<int>& m_deletions;
};

TEST(FileChooserEvents, CountReachesZeroExactlyOnceAcrossThreads)
{
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> deletions{0};
    auto* events = new CountedEvents(deletions);
    constexpr int kThreads = 4;
    // Every thread's reference is taken before any thread starts. Together with the one from
    // creation that makes five; the threads give back four, and the last Release here must return
    // 0.
    for (int i = 0; i < kThreads; ++i)
      events->AddRef();
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([events] {
        for (int n = 0; n < 1000; ++n) {
          events->AddRef();
          events->Release();
        }
        events->Release();
      });
    }
    for (auto& t : threads)
      t.join();
    EXPECT_EQ(deletions.load(), 0);
    EXPECT_EQ(events->Release(), 0u);
    EXPECT_EQ(deletions.load(), 1);
  }
}

TEST(FileChooserEvents, QueryInterfaceAnswersItsTwoIdentifiersOnly)
{
  std::atomic<int> deletions{0};
  auto* events = new CountedEvents(deletions);
  void* out = nullptr;
  EXPECT_EQ(events->QueryInterface(kIidUnknown, &out), kResultOk);
  EXPECT_EQ(out, static_cast<void*>(events));
  EXPECT_EQ(events->QueryInterface(kIidFileDialogEvents, &out), kResultOk);
  EXPECT_EQ(out, static_cast<void*>(events));
  const qixInterfaceId other = {0x00000001, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};  // IClassFactory
  // Filled beforehand, so the null found afterwards proves that a refused query clears the
  // pointer.
  out = events;
  EXPECT_EQ(events->QueryInterface(other, &out), kResultNoInterface);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(events->OnFileOk(), kResultOk);
  EXPECT_EQ(events->OnOverwrite(), kResultOk);
  EXPECT_EQ(events->OnTypeChange(9), kResultOk);  // no chooser: nothing to tell
  EXPECT_EQ(events->Release(), 2u);               // two answered queries hold references
  EXPECT_EQ(events->Release(), 1u);
  EXPECT_EQ(deletions.load(), 0);
  EXPECT_EQ(events->Release(), 0u);
  EXPECT_EQ(deletions.load(), 1);
}

}  // namespace
