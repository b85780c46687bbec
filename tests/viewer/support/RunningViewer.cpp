/*
 * Drives the QIXView2 program as a child process: it forks and executes the binary beside the test
 * program, sends input through xdotool, and turns ImageMagick captures into pictures a test can
 * compare with stored ones. A start puts the child's process id in m_pid, and Running() or the
 * waits later reap it, keep the exit status in m_status and set m_pid back to -1. WaitForWindow()
 * or UseWindow() has to fill m_window before pointer, key or capture calls, since those address
 * that window. Tools run through the shell, and most waiting polls through WaitUntil, so results
 * are returned as last seen and the caller checks them.
 */
#include "tests/common/TestData.h"
#include "tests/viewer/support/RunningViewer.h"

#include "image/qixImageFormatRegistry.h"
#include "image/qixRawBufferImage.h"
#include "tests/common/PictureTolerance.h"
#include "tests/viewer/support/ProcessSupport.h"
#include "viewer/app/qixvTopLevelWindow.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace qixtest {

namespace fs = std::filesystem;

namespace {

fs::path ProgramFolder()
{
  // The link names the running test binary itself, so the folder is found whatever the current
  // directory is.
  return fs::read_symlink("/proc/self/exe").parent_path();
}

// Cuts line ends and blanks from the end only; leading blanks stay.
std::string Trimmed(std::string text)
{
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r'))
    text.pop_back();
  return text;
}

// Makes one shell word of the text. Within single quotes only the quote itself is special, so it
// is written as close, escaped quote, reopen: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text)
{
  std::string out = "'";
  for (const char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string ReadText(const fs::path& file)
{
  return qixtest::ReadFileText(file);
}

// Runs the command and waits for it (xdotool returns when the events are
// sent); its exit status.
int Run(const std::string& command)
{
  // The value is what std::system returns, a wait status: on Linux an exit with 1 arrives as 256.
  // Callers therefore only ask whether it is 0.
  return std::system((command + " >/dev/null 2>&1").c_str());
}

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds deadline)
{
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    // The condition comes before the clock, so it is tried at least once even with a deadline of
    // zero. The deadline is looked at between tries only: a condition that takes long itself, such
    // as a capture, can overrun it.
    if (condition())
      return true;
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// --- Pictures ---------------------------------------------------------------

Picture Picture::Crop(int x, int y, int w, int h) const
{
  const int left = std::clamp(x, 0, width), top = std::clamp(y, 0, height);
  // The right edge counts from the x asked for, not from the clamped left. In a picture 100 wide,
  // x = -10 with w = 30 gives left 0 and right 20, so 20 columns remain; x = 90 with w = 30 gives
  // 10. MatchesStoredPicture relies on this shrinking to notice a rectangle that sticks out.
  const int right = std::clamp(x + w, left, width), bottom = std::clamp(y + h, top, height);
  Picture part;
  part.width = right - left;
  part.height = bottom - top;
  if (part.Empty())
    return Picture{};
  for (int row = top; row < bottom; ++row)
    part.rgb.insert(part.rgb.end(), At(left, row), At(left, row) + static_cast<std::size_t>(part.width) * 3);
  return part;
}

long Picture::CountDifferent(const Picture& other, int levels) const
{
  // Different sizes give the larger of the two areas. An empty picture against a real one thus
  // counts as wholly different, which CaptureAtRest needs after a failed capture.
  if (other.width != width || other.height != height)
    return static_cast<long>(std::max(width * height, other.width * other.height));
  long count = 0;
  for (std::size_t i = 0; i < rgb.size(); i += 3)
    for (std::size_t c = 0; c < 3; ++c)
      if (std::abs(static_cast<int>(rgb[i + c]) - static_cast<int>(other.rgb[i + c])) > levels) {
        ++count;
        // One channel is enough: without the break a pixel that differs in red and blue would
        // count twice. A difference equal to levels still passes, so with levels 2 the values 10
        // and 12 match and 10 and 13 do not.
        break;
      }
  return count;
}

Picture ReadPicture(const fs::path& file)
{
  Picture picture;
  std::unique_ptr<qixFileImage> image = OpenImage(file.string(), OpenImageQuiet);
  if (!image)
    return picture;
  const qixSize size = image->GetRawPixelDimensions();
  qixRawBufferImage pixels(size.width, size.height, qixPixelFormatRGB8);
  // Source and target rectangles are both the whole image, so this converts the pixels to RGB8
  // without resizing them.
  image->ScaleFromROIToROI(pixels, {0, 0, size.width, size.height}, {0, 0, size.width, size.height},
                           qixEmptyOptions);
  picture.width = size.width;
  picture.height = size.height;
  for (int y = 0; y < size.height; ++y) {
    // Rows are fetched one by one through GetPixelAddress, so nothing here assumes that the
    // buffer's rows lie directly behind each other; Picture's own rows do, as At() requires.
    const std::uint8_t* row = pixels.GetPixelAddress({0, y}, false);
    picture.rgb.insert(picture.rgb.end(), row, row + static_cast<std::size_t>(size.width) * 3);
  }
  return picture;
}

bool WritePicture(const Picture& picture, const fs::path& pngFile)
{
  if (picture.Empty())
    return false;
  qixRawBufferImage pixels(picture.width, picture.height, qixPixelFormatRGB8);
  for (int y = 0; y < picture.height; ++y)
    std::copy_n(picture.At(0, y), static_cast<std::size_t>(picture.width) * 3, pixels.GetPixelAddress({0, y}, true));
  try {
    // An exception from the encoder becomes a plain false, so a picture that cannot be written
    // does not end the test program.
    pixels.SavePng(pngFile.string(), qixEmptyOptions);
  } catch (...) {
    return false;
  }
  return fs::exists(pngFile);
}

testing::AssertionResult MatchesStoredPicture(const Picture& picture, PictureRect rect, const fs::path& stored)
{
  const Picture part = picture.Crop(rect.x, rect.y, rect.width, rect.height);
  // Crop has cut off whatever lies outside, so a smaller part means the rectangle did not fit.
  // This stands before the writing branch so that a cut-off picture is not stored as the expected
  // one.
  if (part.width != rect.width || part.height != rect.height)
    return testing::AssertionFailure() << "the rectangle " << rect.width << " x " << rect.height << " at "
                                       << rect.x << "," << rect.y << " is not inside the " << picture.width
                                       << " x " << picture.height << " capture";
  const char* write = std::getenv("QIX_WRITE_PICTURES");
  // A set but empty variable counts as not set. In writing mode nothing is compared: the test
  // passes once the file is written.
  if (write != nullptr && *write != '\0') {
    fs::create_directories(stored.parent_path());
    if (!WritePicture(part, stored))
      return testing::AssertionFailure() << "could not write " << stored;
    return testing::AssertionSuccess() << "wrote " << stored;
  }
  const Picture expected = ReadPicture(stored);
  if (expected.Empty())
    return testing::AssertionFailure() << "no stored picture " << stored
                                       << " (QIX_WRITE_PICTURES=1 makes it from this run)";
  const fs::path drawn = TestOutputFolder().parent_path() / ("drawn-" + stored.filename().string());
  // The sizes must agree before ComparePictures runs, because its two callbacks index both
  // pictures with the same x and y.
  if (expected.width != part.width || expected.height != part.height) {
    WritePicture(part, drawn);
    return testing::AssertionFailure() << stored << " is " << expected.width << " x " << expected.height
                                       << ", the rectangle " << part.width << " x " << part.height << "; drawn: "
                                       << drawn;
  }
  const PictureDifference d = ComparePictures(
      part.width, part.height, [&](int x, int y, int c) { return part.At(x, y)[c]; },
      [&](int x, int y, int c) { return expected.At(x, y)[c]; });
  if (d.Within())
    return testing::AssertionSuccess();
  WritePicture(part, drawn);
  return testing::AssertionFailure() << d.different << " of " << d.pixels << " pixels differ from " << stored
                                     << " (mean difference " << d.mean << "); drawn: " << drawn;
}

fs::path StoredPicture(const std::string& name)
{
  // The path leads into the source tree, not the build's output, so writing mode renews the very
  // file that later runs compare with.
  return fs::path(QIX_TEST_SOURCE_DIR) / "tests" / "viewer" / "app" / "pictures" / name;
}

fs::path TestOutputFolder()
{
  // Outside a running test gtest has no current test, and the folder is then called "none".
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "none";
  return ProgramFolder() / "testoutput" / "viewer_app_tests" / name;
}

// --- The running program ----------------------------------------------------

RunningViewer::RunningViewer(fs::path folder) : m_folder(std::move(folder))
{
  for (const char* sub : {"home", "config", "log", "tmp"}) {
    fs::create_directories(m_folder / sub);
    // Replaces the permissions, whatever the umask or an earlier run left, with access for the
    // owner alone.
    fs::permissions(m_folder / sub, fs::perms::owner_all, fs::perm_options::replace);
  }
  // The hand-over's socket lives in the runtime folder: its path must stay
  // within the 108 bytes of a socket address, so the folder is a short one
  // of its own under /tmp.
  char pattern[] = "/tmp/qixv-rt-XXXXXX";
  // mkdtemp writes the name it chose over the X's, which is why pattern is an array of its own and
  // not a string literal. On failure m_runtime stays empty.
  if (::mkdtemp(pattern) != nullptr)
    m_runtime = pattern;
  else
    ADD_FAILURE() << "no runtime folder under /tmp";
}

RunningViewer::~RunningViewer()
{
  // The program is ended before its runtime folder goes, as its socket lives there. Running() also
  // reaps a child that has already ended, so no signal is sent to a process id that is no longer
  // ours.
  if (m_pid > 0 && Running())
    Terminate(30);
  std::error_code ignored;
  if (!m_runtime.empty())
    fs::remove_all(m_runtime, ignored);
}

std::string RunningViewer::Missing()
{
  std::string missing;
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0')
    missing += " a display (run under xvfb-run)";
  // The shell's "command -v" prints where a tool is found and nothing when it is absent, so empty
  // text means missing.
  for (const char* tool : {"xdotool", "xwininfo", "import"})
    if (Shell(std::string("command -v ") + tool).empty())
      missing += std::string(" ") + tool;
  return missing;
}

pid_t StartViewerProcess(const std::vector<std::string>& arguments,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         const fs::path& output, const std::optional<ProcessUser>& user)
{
  const std::string program = (ProgramFolder() / "QIXView2").string();
  if (!fs::exists(program)) {
    ADD_FAILURE() << program << " is not built";
    return -1;
  }
  // Everything the child needs is made before the fork: a test program may
  // have threads of its own (an opened slide's), and a child that allocates
  // before exec can wait for good on a lock one of them held.
  std::vector<std::string> variables;
  // Copies the test's own environment except for the names about to be changed; two entries of one
  // name would leave it open which of them the program sees.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    const bool replaced = std::any_of(environment.begin(), environment.end(),
                                      [&name](const auto& change) { return change.first == name; });
    if (!replaced) variables.push_back(entry);
  }
  // The last change of a name holds; an empty value removes it.
  for (auto change = environment.rbegin(); change != environment.rend(); ++change) {
    // Looks only at changes that come after this one. With DISPLAY=:1 and then DISPLAY=:2, the
    // walk from the back keeps :2 and drops :1. If the last change is empty, the name is left out
    // altogether, even though an earlier change gave it a value.
    const bool later = std::any_of(environment.rbegin(), change,
                                   [&change](const auto& other) { return other.first == change->first; });
    if (!later && !change->second.empty()) variables.push_back(change->first + "=" + change->second);
  }
  // envp and argv hold bare pointers into variables, program and arguments. None of these may be
  // changed or destroyed between here and the exec, or the pointers would dangle.
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string outputPath = output.string();
  const pid_t child = fork();
  if (child == 0) {
    if (!outputPath.empty()) {
      // O_APPEND keeps what earlier starts wrote: a second Start() in the same folder adds to
      // output.txt, and Output() returns the text of both.
      const int fd = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
      }
    }
    // Groups first: a process that is no longer the superuser may not
    // change them.
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0))
      _exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    // _exit and not exit: the child must not flush copies of the parent's buffered output or run
    // its exit handlers. Status 127 tells that the program could not be executed, 126 above that
    // the user or group could not be changed.
    _exit(127);
  }
  // In the parent this is the child's id, or -1 when fork failed. A failed exec is not visible
  // here; it shows later as exit status 127.
  return child;
}

pid_t RunningViewer::Launch(const std::vector<std::string>& arguments, const fs::path& output) const
{
  std::vector<std::pair<std::string, std::string>> environment{{"HOME", (m_folder / "home").string()},
                                                               {"QIX_CONFIG_DIR", (m_folder / "config").string()},
                                                               {"XDG_RUNTIME_DIR", m_runtime.string()},
                                                               {"QIX_LOG_DIR", (m_folder / "log").string()},
                                                               {"TMPDIR", TempFolder().string()},
                                                               {"XDG_STATE_HOME", ""},
                                                               {"XDG_CONFIG_HOME", ""},
                                                               {"XDG_DATA_HOME", (m_folder / "home" / ".local" / "share").string()}};
  // For another user the inherited USER and LOGNAME would still name the one who runs the test, so
  // they are removed.
  if (m_user) {
    environment.emplace_back("XAUTHORITY", m_xauthority);
    environment.emplace_back("USER", "");
    environment.emplace_back("LOGNAME", "");
  }
  // The caller's variables go last because StartViewerProcess lets the last change of a name hold:
  // SetEnvironment can thus override any of the settings above, HOME included.
  environment.insert(environment.end(), m_environment.begin(), m_environment.end());
  return StartViewerProcess(arguments, environment, output, m_user);
}

bool RunningViewer::RunAs(const std::string& user)
{
  if (::geteuid() != 0) {
    ADD_FAILURE() << "only the superuser runs the program as " << user;
    return false;
  }
  const passwd* entry = ::getpwnam(user.c_str());
  if (entry == nullptr) {
    ADD_FAILURE() << "no user " << user;
    return false;
  }
  // getpwnam returns storage that a later lookup may overwrite, so the two ids are copied at once.
  const ProcessUser ids{entry->pw_uid, entry->pw_gid};
  // chown changes the folder itself and not what is in it: files left there by an earlier start
  // keep their owner.
  for (const fs::path& folder : {m_folder / "home", m_folder / "config", m_folder / "log", TempFolder(), m_runtime})
    if (::chown(folder.c_str(), ids.uid, ids.gid) != 0) {
      ADD_FAILURE() << "chown " << folder << ": " << std::strerror(errno);
      return false;
    }
  // The display's key, when the server asks for one, in a file the user
  // may read; a server without keys takes local clients as they come.
  m_xauthority.clear();
  const char* source = std::getenv("XAUTHORITY");
  const char* display = std::getenv("DISPLAY");
  if (source != nullptr && *source != '\0' && fs::exists(source) && display != nullptr) {
    const fs::path copy = m_folder / "home" / ".Xauthority";
    // Only the key of this one display is taken over, not the whole key file. The copy is made by
    // the superuser, so it has to be given to the user afterwards.
    if (Run("xauth -f " + Quoted(source) + " extract - " + Quoted(display) + " | xauth -f " +
            Quoted(copy.string()) + " merge -") != 0 ||
        ::chown(copy.c_str(), ids.uid, ids.gid) != 0) {
      ADD_FAILURE() << "the display's key could not be handed to " << user;
      return false;
    }
    m_xauthority = copy.string();
  }
  // Set last, so that after a failed step later starts do not switch to the user.
  m_user = ids;
  return true;
}

bool RunningViewer::Start(const std::vector<std::string>& arguments)
{
  m_window.clear();
  m_status = -1;
  // m_pid is replaced without a look at its old value: a program started before must have ended
  // first, or this object can no longer wait for it or stop it. True means that the fork worked,
  // not that a window is up; WaitForWindow tells that.
  m_pid = Launch(arguments, m_folder / "output.txt");
  return m_pid > 0;
}

int RunningViewer::HandOver(const std::vector<std::string>& arguments, int seconds)
{
  // The second process has an output file and a process id of its own, so m_pid and output.txt
  // stay those of the first.
  const pid_t second = Launch(arguments, m_folder / "handover.txt");
  return second > 0 ? WaitForChild(second, seconds) : -1;
}

bool RunningViewer::Running()
{
  if (m_pid <= 0)
    return false;
  int status = 0;
  // Asks without blocking; 0 means the child still runs. Once waitpid has returned the id, the
  // child is reaped and its status cannot be had again, so it is kept in m_status, with -1 for an
  // end by a signal.
  const pid_t done = waitpid(m_pid, &status, WNOHANG);
  if (done == 0)
    return true;
  if (done == m_pid)
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  m_pid = -1;
  return false;
}

int RunningViewer::WaitForExit(int seconds)
{
  // The child was reaped earlier, by Running() for instance: the kept status is returned, so
  // calling this twice does no harm.
  if (m_pid <= 0)
    return m_status;
  m_status = WaitForChild(m_pid, seconds);
  m_pid = -1;
  return m_status;
}

int RunningViewer::Stop(int seconds)
{
  if (!Running())
    return m_status;
  const bool handed = HandOver({"-exit"}, seconds) == 0;
  // An accepted hand-over does not yet mean an ended program, hence the second wait. With the
  // hand-over, this wait and WaitForExit each given the full time, a call with 120 seconds can
  // take about 360.
  if (!handed || !WaitUntil([this] { return !Running(); }, std::chrono::seconds(seconds))) {
    ADD_FAILURE() << "\"-exit\" handed over did not end the program; sending SIGTERM";
    if (Running())
      kill(m_pid, SIGTERM);
  }
  return WaitForExit(seconds);
}

int RunningViewer::Terminate(int seconds)
{
  if (!Running())
    return m_status;
  kill(m_pid, SIGTERM);
  return WaitForExit(seconds);
}

std::vector<std::string> RunningViewer::Windows() const
{
  if (m_pid <= 0)
    return {};
  // The program's top-level windows: its process and the viewer's window
  // class (not the splash).
  const auto ids = [](const std::string& command) {
    std::vector<std::string> out;
    std::istringstream found(Shell(command));
    // Each id passes through a number and back, so that ids from both tools compare as equal text.
    for (std::string line; std::getline(found, line);)
      if (!Trimmed(line).empty())
        out.push_back(std::to_string(std::stoul(Trimmed(line))));
    return out;
  };
  const std::vector<std::string> byClass =
      ids("xdotool search --onlyvisible --classname " + Quoted("^" + ViewerWindowClassName(false) + "$"));
  std::vector<std::string> ours;
  for (const std::string& id : ids("xdotool search --onlyvisible --pid " + std::to_string(m_pid)))
    if (std::find(byClass.begin(), byClass.end(), id) != byClass.end())
      ours.push_back(id);
  // The root's children as xwininfo lists them: the front one first.
  std::vector<std::string> stacked;
  std::istringstream tree(Shell("xwininfo -root -children"));
  for (std::string line; std::getline(tree, line);) {
    const std::size_t at = line.find("0x");
    // Lines for child windows begin with blanks and then the id; the line that names the root
    // window has words before its 0x and is skipped. Since only direct children of the root are
    // listed, this relies on there being no window manager that puts windows inside frames.
    if (at == std::string::npos || line.find_first_not_of(' ') != at)
      continue;
    // xwininfo prints hexadecimal and xdotool decimal: 0x1c00007 becomes 29360135.
    const std::string id = std::to_string(std::stoul(line.substr(at), nullptr, 16));
    // Inserting at the front turns the order round, so the frontmost window ends up last, where
    // WaitForWindow takes it with back().
    if (std::find(ours.begin(), ours.end(), id) != ours.end())
      stacked.insert(stacked.begin(), id);
  }
  return stacked;
}

std::string RunningViewer::WaitForWindow(std::size_t count, int seconds)
{
  std::vector<std::string> windows;
  WaitUntil(
      [&] {
        windows = Windows();
        return windows.size() >= count;
      },
      std::chrono::seconds(seconds));
  // After a timeout m_window is empty, not the window used before, and Capture() then returns an
  // empty picture at once.
  m_window = windows.size() >= count ? windows.back() : std::string();
  if (m_window.empty())
    ADD_FAILURE() << "QIXView2 (process " << m_pid << ") shows " << windows.size() << " of " << count
                  << " windows; the screen's windows:\n"
                  << Shell("xwininfo -root -children") << "its process's:\n"
                  << Shell("xdotool search --pid " + std::to_string(m_pid));
  return m_window;
}

PictureRect RunningViewer::Geometry() const
{
  PictureRect rect;
  std::istringstream shell(Shell("xdotool getwindowgeometry --shell " + m_window));
  for (std::string line; std::getline(shell, line);) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    // Keys other than these four, such as WINDOW, are passed over. X and Y are positions on the
    // screen, which lets Key() compare them with the pointer's.
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") rect.x = value;
    if (key == "Y") rect.y = value;
    if (key == "WIDTH") rect.width = value;
    if (key == "HEIGHT") rect.height = value;
  }
  return rect;
}

void RunningViewer::PointAt(int x, int y)
{
  // A pointer already there would send no motion: it comes from one pixel
  // beside.
  const std::string move = "xdotool mousemove --window " + m_window + " ";
  // At the left edge the step comes from the right: x = 0 goes by way of 1, as -1 would lie
  // outside the window.
  Run(move + std::to_string(x > 0 ? x - 1 : x + 1) + " " + std::to_string(y));
  Run(move + std::to_string(x) + " " + std::to_string(y));
}

void RunningViewer::Key(const std::string& keys)
{
  // The pointer over the window, and the window given the keyboard focus
  // (a focus that follows the pointer is not taken as the window's by the
  // toolkit); the keys then go to it as a user's keys do.
  const PictureRect at = Geometry();
  int px = -1, py = -1;
  std::istringstream lines(Shell("xdotool getmouselocation --shell"));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("X=", 0) == 0) px = std::atoi(line.c_str() + 2);
    if (line.rfind("Y=", 0) == 0) py = std::atoi(line.c_str() + 2);
  }
  // The right and bottom edges are exclusive: a window at 100 that is 200 wide holds 100 to 299. A
  // position that could not be read stays -1 and counts as outside for a window on the screen.
  // PointAt takes window coordinates, so the middle is half the size without the window's
  // position.
  if (px < at.x || py < at.y || px >= at.x + at.width || py >= at.y + at.height)
    PointAt(at.width / 2, at.height / 2);
  // The key command names no window, so the keys go to whichever has the focus; both commands
  // share one call to keep them together. keys is not quoted, so "Tab Return" sends two keys.
  Run("xdotool windowfocus " + m_window + " key --delay 30 " + keys);
}

void RunningViewer::Click(int x, int y, int button)
{
  PointAt(x, y);
  Run("xdotool click " + std::to_string(button));
}

void RunningViewer::DoubleClick(int x, int y, int button)
{
  PointAt(x, y);
  // Both clicks come from one xdotool call, so the 80 ms between them do not grow by the time a
  // second process takes to start.
  Run("xdotool click --repeat 2 --delay 80 " + std::to_string(button));
}

void RunningViewer::Drag(int fromX, int fromY, int toX, int toY, int steps, int button)
{
  PointAt(fromX, fromY);
  Run("xdotool mousedown " + std::to_string(button));
  // Zero or negative steps become one, which also keeps the division below from dividing by zero.
  // Multiplying before dividing makes the last step land exactly on the target: 400 to 600 in 10
  // steps goes 420, 440 and so on to 600.
  steps = std::max(steps, 1);
  for (int i = 1; i <= steps; ++i)
    Run("xdotool mousemove --window " + m_window + " " + std::to_string(fromX + (toX - fromX) * i / steps) + " " +
        std::to_string(fromY + (toY - fromY) * i / steps));
  Run("xdotool mouseup " + std::to_string(button));
}

void RunningViewer::ButtonDown(int button) { Run("xdotool mousedown " + std::to_string(button)); }

void RunningViewer::ButtonUp(int button) { Run("xdotool mouseup " + std::to_string(button)); }

Picture RunningViewer::Capture()
{
  // Captures come at least 300 ms apart: callers take two equal captures
  // for a view at rest, and an animation can hold one picture for a few
  // frames. (Waiting costs no processor time; PNG captures took as long.)
  constexpr auto kCaptureSpacing = std::chrono::milliseconds(300);
  // The spacing runs from the start of one capture to the start of the next, so an import that
  // took 400 ms adds no wait. Before the first capture m_lastCapture is the clock's zero point.
  const auto since = std::chrono::steady_clock::now() - m_lastCapture;
  if (since < kCaptureSpacing) std::this_thread::sleep_for(kCaptureSpacing - since);
  m_lastCapture = std::chrono::steady_clock::now();
  // An uncompressed bitmap: tests capture hundreds of frames, and deflating
  // and inflating them as PNG cost more than the viewer's own work.
  const fs::path file = m_folder / ("capture-" + std::to_string(++m_captures) + ".bmp");
  // A capture that the X server never answers (seen under load) fails after a
  // minute, so the caller's own deadline and retries decide, not ctest's.
  if (m_window.empty() ||
      Run("timeout -k 5 60 import -window " + m_window + " -type TrueColor bmp3:" + Quoted(file.string())) != 0)
    return Picture{};
  Picture picture = ReadPicture(file);
  // Only the latest capture stays for a look after a failure (a 1680 x 1050
  // bitmap is 5 MB).
  std::error_code ignored;
  fs::remove(m_folder / ("capture-" + std::to_string(m_captures - 1) + ".bmp"), ignored);
  return picture;
}

Picture RunningViewer::CaptureUntil(const std::function<bool(const Picture&)>& condition, int seconds)
{
  Picture last;
  WaitUntil(
      [&] {
        last = Capture();
        // The condition never sees an empty picture, so it may index pixels freely. When the
        // deadline passes, the last capture is returned all the same, and the caller has to test
        // it again.
        return !last.Empty() && condition(last);
      },
      std::chrono::seconds(seconds));
  return last;
}

Picture RunningViewer::CaptureAtRest(int seconds)
{
  Picture shot = Capture();
  WaitUntil(
      [&] {
        const Picture next = Capture();
        // A failed capture cannot count as rest: it is empty itself, and the next good one differs
        // from it in size. It thus takes two good captures in a row. After the deadline the last
        // picture comes back although it may still be changing.
        const bool same = !next.Empty() && next.CountDifferent(shot) == 0;
        shot = next;
        return same;
      },
      std::chrono::seconds(seconds));
  return shot;
}

Picture RunningViewer::KeyUntil(const std::string& keys, const std::function<bool(const Picture&)>& condition,
                                int attempts, int seconds)
{
  Picture shot;
  // shot is empty at first, so the keys are pressed at least once when attempts is above 0. What
  // decides on another press is the capture at rest, not the one CaptureUntil saw, since that may
  // have caught a passing state.
  for (int attempt = 0; attempt < attempts && !(!shot.Empty() && condition(shot)); ++attempt) {
    Key(keys);
    CaptureUntil(condition, seconds);
    shot = CaptureAtRest();
  }
  return shot;
}

std::string RunningViewer::Log() const
{
  return ReadText(m_folder / "log" / "QIXView2.log");
}

std::string RunningViewer::Output() const
{
  return ReadText(m_folder / "output.txt");
}

bool RunningViewer::WaitForLog(const std::string& text, int seconds)
{
  // Searches both files from their beginning on each poll, so text written before the call counts
  // too, including what an earlier start left in output.txt.
  return WaitUntil([&] { return Log().find(text) != std::string::npos || Output().find(text) != std::string::npos; },
                   std::chrono::seconds(seconds));
}

}  // namespace qixtest
