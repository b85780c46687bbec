// Two viewer processes under a display (xvfb-run): a second start hands
// its command line to the running instance and exits; a start while the
// first has no socket yet runs on its own; a start without a display fails.
// Each test has its own settings, log and runtime folders.
#include "platform/registry/Registry.h"
#include "viewer/app/qixvApp.h"
#include "viewer/app/qixvSettingsManager.h"
#include "viewer/gui/qixvSettingsRead.h"
#include "tests/viewer/support/ProcessSupport.h"
#include "tests/viewer/support/RunningViewer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Starts real viewer processes that share one set of folders per test. The shared runtime folder
// is how a second start finds the first, and the shared log holds the lines of both sides.
class ViewerInstance : public testing::Test {
 protected:
  void SetUp() override
  {
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as none. After a skip folder stays empty and TearDown removes
    // nothing.
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display (run under xvfb-run)";
    // mkdtemp writes the final name over the X characters, so this must be a writable array. A
    // short path also matters for instance.sock, as a Unix socket address holds only about a
    // hundred characters.
    char pattern[] = "/tmp/qixv-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    fs::create_directories(folder / "rt");
    fs::permissions(folder / "rt", fs::perms::owner_all);
    // Has to match the folder the viewer itself makes for its version; WaitForListener looks for
    // the socket there.
    instanceFolder = folder / "rt" / ("QIX.view" + qixvProductVersion().ToString());
  }
  void TearDown() override
  {
    if (!folder.empty()) fs::remove_all(folder);
  }

  pid_t Start(const std::vector<std::string>& arguments, bool withDisplay = true)
  {
    std::vector<std::pair<std::string, std::string>> environment = {
        {"QIX_CONFIG_DIR", (folder / "config").string()},
        {"QIX_LOG_DIR", (folder / "log").string()},
        {"XDG_RUNTIME_DIR", (folder / "rt").string()}};
    if (!withDisplay) {
      // An empty DISPLAY alone could let SDL choose another video driver; naming x11 makes the
      // start depend on the X display.
      environment.emplace_back("DISPLAY", "");
      environment.emplace_back("SDL_VIDEODRIVER", "x11");
    }
    return qixtest::StartViewerProcess(arguments, environment);
  }

  // The exit status, or -1 after the time limit (the process is killed).
  static int Wait(pid_t child, int seconds)
  {
    // -2 stands for a process that never started, apart from -1 for the time limit. Neither can
    // pass for an expected exit status.
    if (child < 0) return -2;
    return qixtest::WaitForChild(child, seconds);
  }

  // Waits until the first instance listens; false after the time limit.
  bool WaitForListener(pid_t first)
  {
    // 6000 rounds of 20 ms wait up to 120 seconds.
    for (int i = 0; i < 6000; ++i) {
      if (fs::exists(instanceFolder / "instance.sock")) return true;
      // With WNOHANG the result is 0 while the child runs. Anything else means that it has ended
      // or cannot be waited for, so waiting on is pointless.
      if (waitpid(first, nullptr, WNOHANG) != 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Gives an empty string if no log has been written.
  std::string Log()
  {
    std::ifstream in(folder / "log" / "QIXView2.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Reads the count from the viewer's stored settings inside the test process, or -1 if there is
  // none. The inner block destroys the settings manager before the store folder is set back.
  int StoredWindowCount()
  {
    platform::registry::SetStoreFolder(folder / "config" / "registry");
    int n = -1;
    {
      qixvSettingsManager settings;
      n = qixvReadSettingInt(settings, "display", "nowindows", -1);
    }
    platform::registry::SetStoreFolder({});
    return n;
  }

  fs::path folder;
  fs::path instanceFolder;
};

TEST_F(ViewerInstance, ASecondStartHandsItsCommandLineOverAndExits)
{
  const pid_t first = Start({"Mandelbrot"});
  ASSERT_TRUE(WaitForListener(first)) << Log();
  // The second process ends after the hand-over, while "-exit" is carried out by the first, whose
  // end is awaited next.
  EXPECT_EQ(Wait(Start({"-wait", "1", "-password", "secret123", "-exit"}), 60), 0);
  EXPECT_EQ(Wait(first, 120), 0);
  const std::string log = Log();
  EXPECT_NE(log.find("Telling previous instance to open '-wait 1 -password *** -exit'"), std::string::npos) << log;
  EXPECT_NE(log.find("Another start handed over '-wait 1 -password *** -exit'"), std::string::npos) << log;
  EXPECT_NE(log.find("Exiting, leaving previous instance."), std::string::npos) << log;
  // The password must not appear anywhere in the log, from either process.
  EXPECT_EQ(log.find("secret123"), std::string::npos) << log;
}

// A file manager's second start with three files: each is handed over
// and opened on its own.
TEST_F(ViewerInstance, ASecondStartWithThreeFilesHandsOverEachOnItsOwn)
{
  const pid_t first = Start({"Mandelbrot"});
  ASSERT_TRUE(WaitForListener(first)) << Log();
  std::vector<std::string> files;
  for (const char* name : {"a.svs", "b c.svs", "d.svs"}) {
    files.push_back((folder / name).string());
    // The content is no slide on purpose: the test checks only that each file is scheduled, not
    // that it opens.
    std::ofstream(files.back()) << "not a slide";
  }
  EXPECT_EQ(Wait(Start(files), 60), 0);
  EXPECT_EQ(Wait(Start({"-exit"}), 60), 0);
  EXPECT_EQ(Wait(first, 120), 0);
  const std::string log = Log();
  // Only the name with a space is put in quotes; without them "b c.svs" would fall apart into two
  // arguments.
  EXPECT_NE(log.find("Another start handed over '-open " + files[0] + " -open \"" + files[1] + "\" -open " + files[2] +
                     "'"),
            std::string::npos)
      << log;
  for (const std::string& file : files)
    EXPECT_NE(log.find("Scheduling URL '" + file + "' for opening"), std::string::npos) << file << "\n" << log;
}

TEST_F(ViewerInstance, AnEmptyHandOverOpensOneMoreWindow)
{
  const pid_t first = Start({"Mandelbrot"});
  ASSERT_TRUE(WaitForListener(first)) << Log();
  EXPECT_EQ(Wait(Start({}), 60), 0);
  // Read while the first instance is still running, so the new count must be stored as the window
  // opens and not just at exit.
  EXPECT_EQ(StoredWindowCount(), 2);
  EXPECT_EQ(Wait(Start({"-exit"}), 60), 0);
  EXPECT_EQ(Wait(first, 120), 0);
  // Closing all windows leaves the count as it was.
  EXPECT_EQ(StoredWindowCount(), 2);
}

TEST_F(ViewerInstance, AStartWhileTheFirstHasNoSocketRunsOnItsOwn)
{
  fs::create_directories(instanceFolder);
  fs::permissions(instanceFolder, fs::perms::owner_all);
  const int lock = ::open((instanceFolder / "instance.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(lock, 0);
  // The test holds the lock as a first instance would, but no socket is ever made. The lock has to
  // stay held until the started viewer has ended.
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(Wait(Start({"-exit"}), 120), 0);
  ::close(lock);
  EXPECT_NE(Log().find("A previous instance seems to already exists but couldn't find its main window, possibly it's "
                       "crashed, we'll continue as if it's not there..."),
            std::string::npos)
      << Log();
}

TEST_F(ViewerInstance, AStartWithoutADisplayFails)
{
  // Exactly 1 is expected: the viewer must report the failure itself, not hang until the time
  // limit gives -1.
  EXPECT_EQ(Wait(Start({"-exit"}, false), 60), 1);
  EXPECT_NE(Log().find("Something Went Wrong!"), std::string::npos) << Log();
}

}  // namespace
