// GTK's own file dialog (GTK_USE_PORTAL=0) on a real X server, driven as a
// user would with xdotool: what the dialog receives is read back from the
// chooser, what the user types comes back as the path.
#include "files/qixFileChooserWin32.h"
#include "foundation/qixLogger.h"
#include "platform/dialogs/gtk/GtkDialogs.h"
#include "tests/common/TestData.h"
#include "tests/viewer/support/ProcessSupport.h"

#include <gtk/gtk.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace dlg = platform::dialogs;
using testing::ElementsAre;

namespace {

using qixtest::Shell;

// What the shown dialog held.
struct Seen {
  std::string title;
  std::string name;
  std::vector<std::string> filters;
  std::string selected;
};

class GtkFileDialog : public testing::Test {
 protected:
  void SetUp() override
  {
    if (std::getenv("DISPLAY") == nullptr)
      GTEST_SKIP() << "no X display";
    if (Shell("command -v xdotool").empty())
      GTEST_SKIP() << "xdotool is not installed";
    ::setenv("GTK_USE_PORTAL", "0", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    folder = qixtest::TempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    dlg::InstallGtkDialogs();
    dlg::SetGtkShownHook([this](void* pointer) {
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(pointer);
      seen.title = gtk_native_dialog_get_title(GTK_NATIVE_DIALOG(chooser));
      if (gchar* name = gtk_file_chooser_get_current_name(chooser)) {
        seen.name = name;
        g_free(name);
      }
      GSList* filters = gtk_file_chooser_list_filters(chooser);
      for (GSList* it = filters; it; it = it->next)
        seen.filters.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(it->data)));
      g_slist_free(filters);
      if (GtkFileFilter* selected = gtk_file_chooser_get_filter(chooser))
        seen.selected = gtk_file_filter_get_name(selected);
    });
  }
  void TearDown() override
  {
    dlg::SetGtkShownHook({});
    dlg::SetBackend({});
  }

  // Waits for the dialog of that title, focuses it and runs the xdotool
  // commands one after the other, on a thread of its own.
  std::thread Drive(const std::string& title, std::vector<std::string> commands)
  {
    return std::thread([title, commands] {
      Shell("xdotool search --sync --onlyvisible --name '" + title + "' windowfocus --sync sleep 1");
      for (const std::string& command : commands)
        Shell("xdotool " + command);
    });
  }

  dlg::Request SaveRequest(const std::string& title)
  {
    dlg::Request r;
    r.title = title;
    r.initialFolder = folder.string();
    r.defaultName = "proposed.txt";
    r.defaultExtension = "txt";
    r.filters = {{"Text (*.txt)", {"txt"}, "*.txt"}, {"Values (*.csv)", {"csv"}, "*.csv"}};
    r.filterIndex = 2;
    r.confirmOverwrite = true;
    return r;
  }

  std::filesystem::path folder;
  Seen seen;
};

TEST_F(GtkFileDialog, SaveShowsTheRequestAndReturnsTheTypedName)
{
  const std::string title = "Save values " + std::to_string(::getpid());
  std::thread user = Drive(title, {"key --clearmodifiers ctrl+a", "type --delay 40 typed", "key Return"});
  const dlg::Answer answer = dlg::SaveFile(SaveRequest(title));
  user.join();

  EXPECT_EQ(seen.title, title);
  EXPECT_EQ(seen.name, "proposed.txt");
  EXPECT_THAT(seen.filters, ElementsAre("Text (*.txt)", "Values (*.csv)"));
  EXPECT_EQ(seen.selected, "Values (*.csv)");
  // Typed without an extension: the selected filter's is appended.
  EXPECT_THAT(answer.paths, ElementsAre((folder / "typed.csv").string()));
  EXPECT_EQ(answer.unavailable, "");
  EXPECT_FALSE(std::filesystem::exists(folder / "typed.csv"));  // the dialog writes nothing
}

TEST_F(GtkFileDialog, ANameWhoseLastDotStartsNoFileTypeGetsTheFiltersExtension)
{
  // The viewer proposes names ending in a time stamp ("16.40.58"); a type
  // of another filter, or one the system knows, is the user's choice.
  const struct {
    std::string typed, returned;
  } cases[] = {
      {"counts 16.40.58", "counts 16.40.58.csv"},
      {"notes.TXT", "notes.TXT"},
      {"picture.png", "picture.png"},
  };
  for (const auto& c : cases) {
    const std::string title = "Save typed " + std::to_string(::getpid());
    std::thread user =
        Drive(title, {"key --clearmodifiers ctrl+a", "type --delay 40 '" + c.typed + "'", "key Return"});
    const dlg::Answer answer = dlg::SaveFile(SaveRequest(title));
    user.join();
    EXPECT_THAT(answer.paths, ElementsAre((folder / c.returned).string())) << c.typed;
  }
}

TEST_F(GtkFileDialog, AnAppendedExtensionNamingAnExistingFileIsConfirmedFirst)
{
  std::ofstream(folder / "typed.csv") << "kept";
  const std::string title = "Save again " + std::to_string(::getpid());
  // Typed without extension; the dialog opens again proposing "typed.csv",
  // whose Return brings GTK's question. Escape declines it, leaving the
  // dialog, and a second Escape cancels: without the question the name
  // would have come back.
  std::thread user = Drive(title, {"key --clearmodifiers ctrl+a", "type --delay 40 typed", "key Return", "sleep 2",
                                   "search --sync --onlyvisible --name '" + title + "' windowfocus --sync sleep 1",
                                   "key Return", "sleep 1", "key Escape", "sleep 1",
                                   "search --sync --onlyvisible --name '" + title + "' windowfocus --sync sleep 1",
                                   "key Escape"});
  const dlg::Answer answer = dlg::SaveFile(SaveRequest(title));
  user.join();
  EXPECT_EQ(seen.name, "typed.csv");  // the second dialog's proposal
  EXPECT_TRUE(answer.paths.empty());
}

TEST_F(GtkFileDialog, EscapeCancels)
{
  const std::string title = "Open slide " + std::to_string(::getpid());
  std::thread user = Drive(title, {"key Escape"});
  dlg::Request r;
  r.title = title;
  r.initialFolder = folder.string();
  r.filters = {{"All Files", {}, "*.*"}};
  const dlg::Answer answer = dlg::OpenFile(r);
  user.join();
  EXPECT_EQ(seen.title, title);
  EXPECT_TRUE(answer.paths.empty());
}

TEST(GtkFileDialogNoDisplay, AnswersEmptyAndLogsOnce)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("GTK_USE_PORTAL", "0", 1);
        dlg::InstallGtkDialogs();
        const std::filesystem::path log(GetLogFilePath().c_str());
        LogMessage("no-display test starts");
        const auto start = std::filesystem::file_size(log);
        qixFileChooserWin32 chooser("Open", qixFilename("/tmp"));
        const bool empty = chooser.ShowOpen().empty() && chooser.ShowSave().empty();
        std::ifstream in(log, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(start));
        const std::string tail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t count = 0;
        for (auto at = tail.find("File dialog not shown"); at != std::string::npos;
             at = tail.find("File dialog not shown", at + 1))
          ++count;
        std::exit(empty && count == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
