#pragma once
// The built QIXView2 run as a user runs it, under the display of xvfb-run:
// started with a command line in a home of its own, driven with xdotool
// (pointer, keys, clicks, drags in window coordinates), captured with
// ImageMagick's import and stopped again.
//
//   qixtest::RunningViewer viewer(folder);          // home, settings, runtime, log
//   ASSERT_TRUE(viewer.Start({slide.string()}));
//   ASSERT_FALSE(viewer.WaitForWindow().empty());    // the front window
//   viewer.Key("ctrl+t");
//   viewer.Drag(400, 300, 600, 420);
//   qixtest::Picture shot = viewer.Capture();
//   EXPECT_TRUE(qixtest::MatchesStoredPicture(shot, {0, 0, shot.width, 40}, StoredPicture("strip.png")));
//   EXPECT_EQ(viewer.Stop(), 0);                     // "-exit" handed over
//
// Xvfb has no window manager: every key and click first moves the pointer
// over the window, and keys give the window the keyboard focus. Waiting is
// always for an event (WaitUntil) with a generous deadline, never a fixed
// pause. Tests skip unless RunningViewer::Missing() is empty.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qixtest {

// Polls the condition until it holds or the deadline passes; whether it held.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds deadline = std::chrono::seconds(60));

// An 8-bit RGB picture, red first, rows top down.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;

  bool Empty() const { return width <= 0 || height <= 0; }
  const std::uint8_t* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
  // The part inside the picture of the rectangle at (x, y), w x h.
  Picture Crop(int x, int y, int w, int h) const;
  // How many pixels differ from the other picture of the same size by more
  // than `levels` in a channel (every pixel when the sizes differ).
  long CountDifferent(const Picture& other, int levels = 0) const;
};

// Any file the image library reads; empty when it cannot be read.
Picture ReadPicture(const std::filesystem::path& file);
bool WritePicture(const Picture& picture, const std::filesystem::path& pngFile);

struct PictureRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The rectangle of the picture against the stored picture, by the GUI tests'
// tolerance (tests/common/PictureTolerance.h). With QIX_WRITE_PICTURES set
// in the environment the rectangle is stored instead (to make or renew the
// stored picture, looked at before it is committed). On a mismatch the
// rectangle is written beside the test's output for a look.
testing::AssertionResult MatchesStoredPicture(const Picture& picture, PictureRect rect,
                                              const std::filesystem::path& stored);

// The user and group ids a program runs with.
struct ProcessUser {
  uid_t uid = 0;
  gid_t gid = 0;
};

// Starts the built QIXView2 (beside the test program) with the arguments
// and the environment variables set (an empty value removes one); its
// standard output and errors go to the file when one is given. With a user
// (the test running as the superuser) the program runs as that user, with
// its group and no supplementary groups; the output file is opened before.
// The child's process id, or -1 (and a test failure) when the program is
// not built.
pid_t StartViewerProcess(const std::vector<std::string>& arguments,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         const std::filesystem::path& output = {},
                         const std::optional<ProcessUser>& user = std::nullopt);

// A stored picture of the viewer's program tests (tests/viewer/app/pictures/).
std::filesystem::path StoredPicture(const std::string& name);

// The folder testoutput/viewer_app_tests/<test's name> beside the test
// program, emptied; what a test leaves there stays to be looked at.
std::filesystem::path TestOutputFolder();

class RunningViewer {
 public:
  // Makes home/, config/ and log/ under the folder: HOME, QIX_CONFIG_DIR
  // and QIX_LOG_DIR of every start; XDG_RUNTIME_DIR is a short folder of
  // its own under /tmp, removed with the object.
  explicit RunningViewer(std::filesystem::path folder);
  // Ends a program still running (SIGTERM, then SIGKILL).
  ~RunningViewer();
  RunningViewer(const RunningViewer&) = delete;
  RunningViewer& operator=(const RunningViewer&) = delete;

  // The names of the tools that are not installed (xdotool, xwininfo,
  // import, a display); empty when the viewer can be driven.
  static std::string Missing();

  // Every later start runs the program as the named user (the test must
  // run as the superuser): home/, config/, log/ and the runtime folder
  // become the user's, and the display's key of XAUTHORITY, if any, is
  // copied into a file of the user's. False (with the reason added as a
  // test failure) when the user is unknown or a step fails.
  bool RunAs(const std::string& user);

  // A variable of every later start's environment (an empty value removes
  // it), e.g. DISPLAY for an X server of the test's own.
  void SetEnvironment(const std::string& name, const std::string& value) { m_environment.emplace_back(name, value); }

  // Starts QIXView2 (beside the test program) with the arguments; its
  // standard output and errors go to output.txt in the folder.
  bool Start(const std::vector<std::string>& arguments);
  // A second start with the arguments while the first runs: it hands them
  // over and ends. Its exit status, or -1 after the deadline.
  int HandOver(const std::vector<std::string>& arguments, int seconds = 120);
  // Hands over "-exit" and waits for the first start to end; SIGTERM when
  // the hand-over fails. The exit status, or -1 when it had to be killed.
  int Stop(int seconds = 120);
  // Sends SIGTERM (the session's end) and waits; the exit status or -1.
  int Terminate(int seconds = 120);
  // Waits for the program to end by itself; its exit status or -1.
  int WaitForExit(int seconds = 120);
  bool Running();
  pid_t Pid() const { return m_pid; }

  // The program's visible windows in stacking order, the front one last.
  std::vector<std::string> Windows() const;
  // Waits until the program shows at least `count` windows and takes the
  // front one as the window all input and captures go to; empty after the
  // deadline.
  std::string WaitForWindow(std::size_t count = 1, int seconds = 60);
  void UseWindow(const std::string& window) { m_window = window; }
  const std::string& Window() const { return m_window; }
  // The window's size (xdotool getwindowgeometry); 0 x 0 when unknown.
  PictureRect Geometry() const;

  // Input in window coordinates. Keys are xdotool's key names
  // ("ctrl+t", "Escape", "ctrl+Tab").
  void PointAt(int x, int y);
  void Key(const std::string& keys);
  void Click(int x, int y, int button = 1);
  void DoubleClick(int x, int y, int button = 1);
  void Drag(int fromX, int fromY, int toX, int toY, int steps = 10, int button = 1);
  // A button pressed or let go where the pointer is (a drag held still in
  // between: ButtonDown, PointAt..., a capture, ButtonUp).
  void ButtonDown(int button = 1);
  void ButtonUp(int button = 1);

  // The window as it stands on the screen (empty when import failed).
  Picture Capture();
  // Captures until the condition holds on a capture; the last capture.
  Picture CaptureUntil(const std::function<bool(const Picture&)>& condition, int seconds = 60);
  // Captures until two captures in a row are the same (the picture has come
  // to rest); the last capture.
  Picture CaptureAtRest(int seconds = 60);
  // Presses the keys until a capture that has come to rest shows the
  // condition: on a loaded machine a key can be lost, or come so late that
  // a second press of a toggle closes again what the first opened. The
  // last capture.
  Picture KeyUntil(const std::string& keys, const std::function<bool(const Picture&)>& condition, int attempts = 3,
                   int seconds = 30);

  // The program's log file and its standard output and errors, as written.
  std::string Log() const;
  std::string Output() const;
  bool WaitForLog(const std::string& text, int seconds = 60);

  const std::filesystem::path& Folder() const { return m_folder; }
  // The program's XDG_RUNTIME_DIR (its hand-over socket lives below it).
  const std::filesystem::path& RuntimeFolder() const { return m_runtime; }
  std::filesystem::path ConfigFolder() const { return m_folder / "config"; }
  // The program's temporary folder (its TMPDIR), a folder of this run's.
  std::filesystem::path TempFolder() const { return m_folder / "tmp"; }

 private:
  pid_t Launch(const std::vector<std::string>& arguments, const std::filesystem::path& output) const;

  std::filesystem::path m_folder;
  std::filesystem::path m_runtime;
  pid_t m_pid = -1;
  int m_status = -1;
  std::string m_window;
  int m_captures = 0;
  std::chrono::steady_clock::time_point m_lastCapture{};
  std::optional<ProcessUser> m_user;
  std::string m_xauthority;
  std::vector<std::pair<std::string, std::string>> m_environment;
};

}  // namespace qixtest
