#include "tests/viewer/support/RandomWalk.h"

#include "tests/viewer/support/ProcessSupport.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

namespace qixtest {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Actions per xdotool call: each batch ends with the checks.
constexpr int kBatch = 10;

// The browser's stored place and its parts (browse.rcss): the toolbar's
// 30 dp buttons from 15 dp in, the layout menu below its seventh button,
// the large-icon tiles (148 dp apart) below the toolbar.
constexpr int kBrowserLeft = 60, kBrowserTop = 50;
constexpr int kBrowserButtonsX = kBrowserLeft + 15, kBrowserButtonsY = kBrowserTop + 3 + 22 + 16;
constexpr int kBrowserTileX = kBrowserLeft + 10 + 70, kBrowserTileY = kBrowserTop + 3 + 22 + 32 + 10 + 60;
constexpr int kBrowserMenuX = kBrowserLeft + 230, kBrowserMenuY = kBrowserButtonsY + 30;

// The keys of the windows (browser, image controls, slide image, ...) and
// the tabs, and the view's keys (zoom, pan, rotation, focus, history,
// toggles, copy, export, paste, review, sub-regions, close). Alt+F4 closes
// the window: drawn only while the program has more than one (the last
// would end the walk).
const char* const kKeys[] = {
    "o", "i", "shift+s", "ctrl+s", "alt+s", "s", "p", "g", "f", "x", "l", "shift+t", "ctrl+t", "ctrl+shift+Tab",
    "ctrl+Tab", "h", "F1", "F2", "ctrl+r", "ctrl+b", "b", "e", "c", "ctrl+w", "ctrl+F4", "ctrl+1", "ctrl+2",
    "ctrl+3", "ctrl+4", "ctrl+5", "space", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "KP_1", "KP_5", "a",
    "ctrl+c", "ctrl+e", "alt+e", "alt+f", "ctrl+shift+f", "ctrl+g", "m", "alt+m", "q", "r", "t", "ctrl+v", "v",
    "shift+v", "w", "backslash", "equal", "minus", "plus", "KP_Add", "KP_Subtract", "bracketleft", "bracketright",
    "BackSpace", "ctrl+BackSpace", "Tab", "shift+Tab", "Escape", "Return", "KP_Enter", "Prior", "Next", "Left",
    "Right", "Up", "Down", "shift+Left", "shift+Down", "ctrl+Left", "alt+Right", "Home", "End", "Delete", "Print",
    "F5", "ctrl+a", "ctrl+z", "Menu", "ctrl_L", "alt_L", "shift+plus", "k", "n", "u", "y", "z", "j", "d"};

std::string Num(int v) { return std::to_string(v); }

// A capture that shows what `shows` looks for and has not changed for
// `still`: the program has drawn it and is done drawing.
std::function<bool(const Picture&)> Settled(std::function<bool(const Picture&)> shows,
                                            std::chrono::milliseconds still = std::chrono::milliseconds(0))
{
  struct Last {
    Picture picture;
    Clock::time_point since;
  };
  return [shows = std::move(shows), still, last = std::make_shared<Last>()](const Picture& p) {
    const Clock::time_point now = Clock::now();
    const bool same = !last->picture.Empty() && p.CountDifferent(last->picture) == 0;
    if (!same) {
      last->picture = p;
      last->since = now;
    }
    return same && now - last->since >= still && shows(p);
  };
}

}  // namespace

RandomWalk::RandomWalk(RunningViewer& viewer, std::uint64_t seed, fs::path slides)
    : m_viewer(viewer), m_state(seed), m_slides(std::move(slides))
{
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(m_slides, ignored)) m_slideNames.push_back(entry.path().filename());
  std::sort(m_slideNames.begin(), m_slideNames.end());
}

int RandomWalk::HangSeconds()
{
  const char* text = std::getenv("QIX_WALK_HANG_SECONDS");
  const int seconds = text != nullptr ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 10;
}

// splitmix64: the same sequence on every machine and library.
std::uint64_t RandomWalk::Next()
{
  std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

RandomWalk::Step RandomWalk::Draw(const std::string& window, int width, int height)
{
  const auto at = [&](int x, int y) {
    return "mousemove --window " + window + " " + Num(std::clamp(x, 1, width - 2)) + " " +
           Num(std::clamp(y, 1, height - 2)) + " ";
  };
  const int kind = Below(100);
  Step s;
  if (kind < 34) {
    const int count = static_cast<int>(std::size(kKeys));
    const std::string key = kKeys[Below(count)];
    s.name = "key " + key;
    s.xdotool = "windowfocus " + window + " key --delay 15 " + key;
  } else if (kind < 44) {
    const int button = Below(4) == 0 ? 3 : 1;
    const int x = Below(width), y = Below(height);
    s.name = "click " + Num(button) + " at " + Num(x) + "," + Num(y);
    s.xdotool = at(x, y) + "click " + Num(button);
  } else if (kind < 48) {
    const int x = Below(width), y = Below(height);
    s.name = "double-click at " + Num(x) + "," + Num(y);
    s.xdotool = at(x, y) + "click --repeat 2 --delay 60 1";
  } else if (kind < 55) {
    const int button = Below(3) == 0 ? 3 : 1;
    const int x0 = Below(width), y0 = Below(height), x1 = Below(width), y1 = Below(height);
    s.name = "drag " + Num(button) + " " + Num(x0) + "," + Num(y0) + " to " + Num(x1) + "," + Num(y1);
    s.xdotool = at(x0, y0) + "mousedown " + Num(button) + " ";
    for (int i = 1; i <= 4; ++i) s.xdotool += at(x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4);
    s.xdotool += "mouseup " + Num(button);
  } else if (kind < 61) {
    const int button = Below(2) == 0 ? 4 : 5, turns = 1 + Below(4);
    const int x = Below(width), y = Below(height);
    s.name = std::string("wheel ") + (button == 4 ? "up" : "down") + " x" + Num(turns) + " at " + Num(x) + "," + Num(y);
    s.xdotool = at(x, y) + "click --repeat " + Num(turns) + " --delay 30 " + Num(button);
  } else if (kind < 63) {
    const int x = Below(width), y = Below(height);
    s.name = "move to " + Num(x) + "," + Num(y);
    s.xdotool = at(x, y);
  } else if (kind < 68) {
    // The tab strip: tabs, their close buttons, the new-tab and menu buttons.
    const int button = Below(4) == 0 ? 3 : 1;
    const int x = Below(width), y = 4 + Below(32);
    s.name = "tab strip click " + Num(button) + " at " + Num(x) + "," + Num(y);
    s.xdotool = at(x, 2) + at(x, y) + "click " + Num(button);
  } else if (kind < 71) {
    const int x = 4 + Below(40), y = 40 + Below(std::max(1, height - 40));
    s.name = "toolbar click at " + Num(x) + "," + Num(y);
    s.xdotool = at(x, y) + "click 1";
  } else if (kind < 78) {
    const int button = Below(10);
    s.name = "browser button " + Num(button);
    s.xdotool = at(kBrowserButtonsX + 30 * button, kBrowserButtonsY) + "click 1";
  } else if (kind < 82) {
    // A design of the browser's list: its layout button, then an item of
    // the menu it opens.
    const int item = Below(6);
    s.name = "browser design " + Num(item);
    s.xdotool = at(kBrowserButtonsX + 30 * 6, kBrowserButtonsY) + "click 1 sleep 0.3 " +
                at(kBrowserMenuX - 20 + Below(40), kBrowserMenuY + 32 * item) + "click 1";
  } else if (kind < 85) {
    const int item = Below(6);
    s.name = "browser menu item " + Num(item);
    s.xdotool = at(kBrowserMenuX - 40 + Below(80), kBrowserMenuY + 32 * item) + "click 1";
  } else if (kind < 89) {
    const int tile = Below(5);
    s.name = "browser tile " + Num(tile);
    s.xdotool = at(kBrowserTileX + 148 * tile, kBrowserTileY) + "click --repeat 2 --delay 60 1";
  } else if (kind < 93) {
    const int x = kBrowserLeft + Below(760), y = kBrowserTop + Below(560);
    s.name = "browser click at " + Num(x) + "," + Num(y);
    s.xdotool = at(x, y) + "click 1";
  } else if (kind < 96) {
    // A context menu and a click into it.
    const int x = Below(width), y = Below(height);
    const int dx = Below(160), dy = Below(260);
    s.name = "menu at " + Num(x) + "," + Num(y) + " item +" + Num(dx) + ",+" + Num(dy);
    s.xdotool = at(x, y) + "click 3 sleep 0.2 " + at(x + dx, y + dy) + "click 1";
  } else if (kind < 97) {
    s.name = "check that a shape's menu opens";
    s.shapeCheck = true;
  } else if (kind < 98) {
    s.name = "hand over the slide folder";
    s.handOver = m_slides.string();
  } else {
    s.name = "hand over the built-in slide";
    s.handOver = "Mandelbrot";
  }
  return s;
}

int RandomWalk::Probe(const std::string& message, int seconds)
{
  // The socket the program listens on for later starts.
  fs::path socket;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(m_viewer.RuntimeFolder(), ignored))
    if (fs::exists(entry.path() / "instance.sock", ignored)) socket = entry.path() / "instance.sock";
  if (socket.empty()) return -1;
  // Non-blocking: a program that takes no connections (its queue full)
  // must not hold the walk in connect().
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
  int answer = -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const auto size = static_cast<std::uint32_t>(message.size());
    std::string record{static_cast<char>(size & 0xFF), static_cast<char>((size >> 8) & 0xFF),
                       static_cast<char>((size >> 16) & 0xFF), static_cast<char>((size >> 24) & 0xFF)};
    record += message;
    if (::send(fd, record.data(), record.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(record.size())) {
      pollfd p{fd, POLLIN, 0};
      char byte = 0;
      if (::poll(&p, 1, seconds * 1000) == 1 && ::recv(fd, &byte, 1, 0) == 1) answer = byte;
    }
  }
  ::close(fd);
  return answer;
}

std::string RandomWalk::Check(const std::string& when)
{
  const std::string output = m_viewer.Output();
  for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer", "terminate called",
                             "Assertion `", "Aborted"})
    if (output.find(report) != std::string::npos)
      return "sanitizer report or abort " + when + ":\n" + output;
  if (!m_viewer.Running())
    return "the viewer ended " + when + " (status " + std::to_string(m_viewer.WaitForExit(1)) + "):\n" + output;
  return {};
}

bool RandomWalk::AnswerDialogs(std::ostream& log)
{
  bool any = false;
  // The program's windows that are not its view windows: GTK's file
  // dialogs (and their message boxes), cancelled with Escape.
  const std::vector<std::string> views = m_viewer.Windows();
  std::istringstream found(Shell("xdotool search --onlyvisible --pid " + std::to_string(m_viewer.Pid())));
  for (std::string id; std::getline(found, id);) {
    if (id.empty() || std::find(views.begin(), views.end(), id) != views.end()) continue;
    log << "  (escaping the program's window " << id << ": "
        << Shell("xdotool getwindowname " + id + " | head -c 80") << ")\n";
    Shell("timeout 10 xdotool windowfocus " + id + " key Escape");
    any = true;
  }
  return any;
}

void RandomWalk::Then(const std::string& name, const std::string& xdotool, const std::string& handOver)
{
  m_script.push_back({name, xdotool, handOver});
}

void RandomWalk::ThenCheckShapeMenu()
{
  Step s;
  s.name = "check that a shape's menu opens";
  s.shapeCheck = true;
  s.scripted = true;
  m_script.push_back(s);
}

std::string RandomWalk::StartAgainIfEnded(std::ostream& log, int hang)
{
  // A user's action may end the program ("Exit" of the window menu,
  // Alt+F4 on the last window): the user starts it again.
  if (m_viewer.Running()) return {};
  if (std::string failure = Check("after action " + std::to_string(m_done)); failure.find("the viewer ended") != 0)
    return failure;
  const int status = m_viewer.WaitForExit(1);
  if (status != 0)
    return "the viewer ended with status " + std::to_string(status) + " after action " + std::to_string(m_done) +
           ":\n" + m_viewer.Output();
  log << "  (the program ended after action " << m_done << "; started again)\n";
  m_width = 0;
  if (!m_viewer.Start({"Mandelbrot"}) || m_viewer.WaitForWindow().empty())
    return "the viewer did not start again after action " + std::to_string(m_done);
  if (Probe(m_slides.string(), hang) != 1) log << "  (the hand-over was not queued)\n";
  return {};
}

std::string RandomWalk::ShapeMenuCheck(std::ostream& log, int hang, bool scripted)
{
  // A busy machine may leave the program a moment without drawing, which
  // looks like rest: a scripted check waits for what it looks for, then
  // for its rest.
  const auto captureShowing = [&](std::function<bool(const Picture&)> shows) {
    return scripted ? m_viewer.CaptureUntil(Settled(std::move(shows)), 30) : m_viewer.CaptureAtRest(10);
  };
  const auto skip = [&](const char* why) {
    log << "  (shape menu check skipped: " << why << ")\n";
    return std::string();
  };
  const auto sample = std::find(m_slideNames.begin(), m_slideNames.end(), "CMU-1-Small-Region.svs");
  const std::vector<std::string> windows = m_viewer.Windows();
  if (sample == m_slideNames.end() || windows.size() != 1) return skip("no sample slide or not one window");
  m_viewer.UseWindow(windows.back());
  if (Probe((m_slides / *sample).string(), hang) != 1) return skip("the slide was not handed over");
  // The slide drawn in full: unchanged for a while, as its last tiles may
  // come late on a busy machine.
  const Picture before = scripted ? m_viewer.CaptureUntil(Settled([](const Picture&) { return true; },
                                                                  std::chrono::milliseconds(1500)),
                                                          30)
                                  : m_viewer.CaptureAtRest(10);
  // The toolbar's rectangle, dragged low in the middle, below where the
  // browser and most windows stand and left of the overview map; the
  // details window it may open takes Return.
  const std::string w = m_viewer.Window();
  const auto at = [&](int x, int y) { return "mousemove --window " + w + " " + Num(x) + " " + Num(y) + " "; };
  constexpr int kLeft = 640, kTop = 650, kRight = 780, kBottom = 720;
  std::string drag = at(17, 186) + "click 1 sleep 0.3 " + at(kLeft, kTop) + "mousedown 1 ";
  for (int i = 1; i <= 6; ++i) drag += at(kLeft + (kRight - kLeft) * i / 6, kTop + (kBottom - kTop) * i / 6);
  Shell("timeout 60 xdotool " + drag + "mouseup 1 sleep 0.5 windowfocus " + w + " key Return");
  if (before.Empty() || before.width < kRight + 20 || before.height < kBottom + 20) return skip("no capture");
  const auto differsIn = [&](const Picture& p, int x, int y) {
    const std::uint8_t* a = before.At(x, y);
    const std::uint8_t* b = p.At(x, y);
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60;
  };
  // The outline: the left and top edges changed, the inside and outside
  // not (a pan would have moved all of them).
  const int middleY = (kTop + kBottom) / 2;
  const auto outlineEdge = [&](const Picture& p) {
    if (p.Empty() || p.width != before.width || p.height != before.height) return -1;
    const auto differs = [&](int x, int y) { return differsIn(p, x, y); };
    int edgeX = -1;
    for (int x = kLeft - 3; x <= kLeft + 3 && edgeX < 0; ++x)
      if (differs(x, middleY)) edgeX = x;
    bool top = false;
    for (int y = kTop - 3; y <= kTop + 3; ++y) top = top || differs((kLeft + kRight) / 2, y);
    const bool still = !differs((kLeft + kRight) / 2, middleY) && !differs(kLeft - 20, middleY) &&
                       !differs((kLeft + kRight) / 2, kTop - 20);
    return top && still ? edgeX : -1;
  };
  const Picture drawn = captureShowing([&](const Picture& p) { return outlineEdge(p) >= 0; });
  const int edgeX = outlineEdge(drawn);
  if (edgeX < 0) {
    // What stood in the way, for a look.
    WritePicture(drawn, m_viewer.Folder() / ("shape-menu-" + std::to_string(m_done) + "-skipped.png"));
    return skip("no rectangle drawn where it was dragged");
  }
  // The annotation menu's far items, beyond where a two-item menu ends, in
  // whichever way it opens from the point.
  const int menuX = edgeX + 5, menuW = 130, menuH = 150;
  std::vector<int> menuYs;
  for (const int y : {middleY + 120, middleY - 120 - menuH})
    if (y >= 0 && y + menuH <= drawn.height && menuX + menuW <= drawn.width) menuYs.push_back(y);
  if (menuYs.empty()) return skip("no room for the menu");
  const auto changedFrom = [&](const Picture& p, const Picture& reference) {
    for (const int y : menuYs)
      if (p.Crop(menuX, y, menuW, menuH).CountDifferent(reference.Crop(menuX, y, menuW, menuH), 40) > 300) return true;
    return false;
  };
  // A second tab of the slide, a ruler half drawn there with the toolbar,
  // and that tab left for the first or closed.
  if (Probe((m_slides / *sample).string(), hang) != 1) return skip("the second tab was not handed over");
  m_viewer.CaptureAtRest(10);
  // By the step's number, so that a replay takes the same way.
  const bool close = m_done % 2 == 0;
  log << "  (a ruler half drawn in a second tab, which is " << (close ? "closed" : "left") << ")\n";
  Shell("timeout 60 xdotool " + at(17, 218) + "click 1 sleep 0.3 " + at(900, 680) + "click 1 sleep 0.3 " +
        at(1000, 720) + "sleep 0.3 windowfocus " + w + " key " + (close ? "ctrl+w" : "ctrl+shift+Tab"));
  // The first tab as the rectangle left it (the tab beside the second one
  // may be another, and a window may cover the menu's place in both).
  const int boxX = kLeft - 20, boxY = kTop - 20, boxW = kRight - kLeft + 40, boxH = kBottom - kTop + 40;
  const auto asDrawn = [&](const Picture& p) {
    return !p.Empty() && p.width == drawn.width && p.height == drawn.height &&
           p.Crop(boxX, boxY, boxW, boxH).CountDifferent(drawn.Crop(boxX, boxY, boxW, boxH), 40) <= boxW * boxH / 20 &&
           !changedFrom(p, drawn);
  };
  const Picture back = captureShowing(asDrawn);
  if (!asDrawn(back)) return skip("the first tab did not come back as it was");
  Shell("timeout 60 xdotool " + at(edgeX, middleY) + "click 3");
  // Its items' words differ from what was there, even on a white slide.
  const auto menuShown = [&](const Picture& p) { return changedFrom(p, back); };
  const Picture menu = m_viewer.CaptureUntil(menuShown, 10);
  if (!menuShown(menu)) {
    const fs::path picture = m_viewer.Folder() / ("shape-menu-" + std::to_string(m_done) + ".png");
    WritePicture(menu, picture);
    return "a right click on a shape's outline opened no annotation menu after action " + std::to_string(m_done) +
           " (" + picture.string() + ")";
  }
  // The menu closes at a click beside it.
  Shell("timeout 60 xdotool " + at(kRight + 150, kBottom) + "click 1");
  return {};
}

std::string RandomWalk::Run(int actions, std::ostream& log)
{
  log << "random walk: seed " << m_state << ", " << actions << " actions, slides in " << m_slides << "\n";
  const int hang = HangSeconds();
  while (m_done < actions) {
    if (std::string failure = StartAgainIfEnded(log, hang); !failure.empty()) return failure;
    const std::vector<std::string> windows = m_viewer.Windows();
    if (windows.empty()) {
      if (std::string failure = Check("with no window"); !failure.empty()) return failure;
      return "the viewer shows no window after " + std::to_string(m_done) + " actions";
    }
    // Every window of the program has the front one's size (no window
    // manager moves or sizes them).
    if (m_width == 0) {
      m_viewer.UseWindow(windows.back());
      const PictureRect size = m_viewer.Geometry();
      m_width = size.width > 100 ? size.width : 1280;
      m_height = size.height > 100 ? size.height : 800;
    }
    const int width = m_width, height = m_height;
    std::string chain;
    bool closed = false;
    const int batch = std::min(kBatch, actions - m_done);
    std::vector<Step> steps;
    for (int i = 0; i < batch; ++i) {
      if (!m_script.empty()) {
        Step s = m_script.front();
        m_script.erase(m_script.begin());
        for (std::size_t at = s.xdotool.find("WINDOW"); at != std::string::npos; at = s.xdotool.find("WINDOW"))
          s.xdotool.replace(at, 6, windows.back());
        steps.push_back(s);
        continue;
      }
      const std::string& window = windows[static_cast<std::size_t>(Below(static_cast<int>(windows.size())))];
      Step s = Draw(window, width, height);
      if (s.name == "key alt+F4") s.name.clear();
      if (!closed && windows.size() > 1 && Below(40) == 0) {
        s = Step{"key alt+F4 (" + window + ")", "windowfocus " + window + " key alt+F4", ""};
        closed = true;
      }
      if (s.name.empty()) continue;
      steps.push_back(s);
    }
    for (const Step& s : steps) {
      log << "  " << ++m_done << ": " << s.name << "\n";
      if (s.shapeCheck) {
        if (!chain.empty()) Shell("timeout 60 xdotool " + chain);
        chain.clear();
        if (std::string failure = ShapeMenuCheck(log, hang, s.scripted); !failure.empty()) return failure;
      } else if (!s.handOver.empty()) {
        if (!chain.empty()) Shell("timeout 60 xdotool " + chain);
        chain.clear();
        if (Probe(s.handOver, hang) != 1) log << "  (the hand-over was not queued)\n";
      } else {
        chain += s.xdotool + " ";
      }
    }
    if (!chain.empty()) Shell("timeout 60 xdotool " + chain);
    log.flush();
    // The main loop answers once it has taken the batch's events; a file
    // dialog holds the loop until it is answered.
    auto deadline = Clock::now() + std::chrono::seconds(hang);
    int answer = -1;
    bool ended = false;
    const auto since = Clock::now();
    for (int attempt = 0; attempt < 600 && answer != 1; ++attempt) {
      // A file dialog holds the loop until it is answered: the time runs
      // from its answer.
      if (attempt > 0 && AnswerDialogs(log)) deadline = Clock::now() + std::chrono::seconds(hang);
      if (std::string failure = Check("after action " + std::to_string(m_done)); !failure.empty()) {
        if (failure.find("the viewer ended") != 0) return failure;
        ended = true;
        break;
      }
      answer = Probe(" ", 1);
      if (answer != 1 && Clock::now() > deadline) break;
      if (answer != 1) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (ended) continue;
    // An answer that came only after the hang time is a hang as well.
    if (answer == 1 && Clock::now() > deadline + std::chrono::seconds(1)) {
      const auto took = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - since).count();
      return "the viewer took " + std::to_string(took) + " s to answer a hand-over after action " +
             std::to_string(m_done) + " (a hang)";
    }
    if (answer != 1) {
      if (std::string failure = Check("after action " + std::to_string(m_done)); !failure.empty()) return failure;
      return "the viewer did not answer a hand-over within " + std::to_string(hang) + " s after action " +
             std::to_string(m_done) + " (a hang)";
    }
  }
  // At the end the program still takes command words. The walk's last
  // action may have ended it cleanly ("Exit", Alt+F4 on the last window),
  // even while the batch's check still found it answering: the user then
  // starts it again, as on the way, and asks once more.
  const fs::path shot = m_viewer.TempFolder() / "walk-end.png";
  std::error_code ignored;
  for (int attempt = 0;; ++attempt) {
    if (std::string failure = StartAgainIfEnded(log, hang); !failure.empty()) return failure;
    AnswerDialogs(log);
    fs::remove(shot, ignored);
    const bool taken = Probe("-exportscreen " + shot.string(), hang) == 1;
    const auto written = [&] { return fs::exists(shot) && fs::file_size(shot, ignored) > 0; };
    if (taken && WaitUntil([&] { return written() || !m_viewer.Running(); }, std::chrono::seconds(60)) && written())
      break;
    const bool ending = WaitUntil([&] { return !m_viewer.Running(); }, std::chrono::seconds(hang));
    if (attempt > 0 || !ending)
      return taken ? "the viewer did not export its screen at the end"
                   : "the viewer did not take \"-exportscreen\" at the end";
  }
  return Check("at the end");
}

}  // namespace qixtest
