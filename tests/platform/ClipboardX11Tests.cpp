// Images on the X clipboard, against a real X server (an Xvfb the tests
// start) with xclip as the other program; the text still through SDL2.
// Skipped when Xvfb or xclip is not installed.
#include "platform/clipboard/Clipboard.h"
#include "tests/common/OwnXvfb.h"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace clip = platform::clipboard;

namespace {

using Bytes = std::vector<std::uint8_t>;

bool HaveTool(const std::string& name)
{
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

platform::PixelImage Noise(int width, int height, int channels, std::uint32_t seed)
{
  platform::PixelImage image{width, height, channels, {}};
  image.pixels.resize(static_cast<std::size_t>(width) * height * channels);
  for (auto& p : image.pixels) {
    seed = seed * 1664525u + 1013904223u;
    p = static_cast<std::uint8_t>(seed >> 24);
  }
  return image;
}

// Decoded here with libpng's own reader, apart from the layer's.
platform::PixelImage ReadPng(const Bytes& bytes)
{
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  platform::PixelImage image;
  if (bytes.empty() || !png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return image;
  png.format = PNG_FORMAT_RGB;
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) return {};
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.channels = 3;
  return image;
}

Bytes WritePng(const platform::PixelImage& image)
{
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = image.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  png_image_write_get_memory_size(png, size, 0, image.pixels.data(), 0, nullptr);
  Bytes out(size);
  png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& display)
{
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
  env.push_back("DISPLAY=" + display);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Quiet: xclip tells of every request it serves.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed != 0 ? -1 : pid;
}

void Stop(pid_t pid)
{
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// Standard output of a shell command run on the display, and its status.
struct Output {
  Bytes bytes;
  int status = -1;
};

Output Capture(const std::string& command, const std::string& display)
{
  Output out;
  FILE* pipe = popen(("DISPLAY=" + display + " " + command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  std::uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.bytes.insert(out.bytes.end(), buffer, buffer + n);
  out.status = pclose(pipe);
  return out;
}

std::string Text(const Bytes& bytes)
{
  return std::string(bytes.begin(), bytes.end());
}

// Other programs on the display answer when the machine lets them: a busy
// one may take seconds. Polls until `done` holds or a generous deadline.
template <class Done>
bool WaitFor(Done done)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return true;
}

// Where an Xvfb of the tests writes its errors.
std::filesystem::path ServerLog()
{
  return std::filesystem::temp_directory_path() / ("qix-clip-xvfb-" + std::to_string(getpid()) + ".log");
}

class ClipboardX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    if (!HaveTool("Xvfb") || !HaveTool("xclip")) return;
    server_ = std::make_unique<qixtest::OwnXvfb>("320x240x24", ServerLog());
    display_ = server_->Display();
  }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override
  {
    if (!server_ || !server_->Running()) GTEST_SKIP() << "Xvfb or xclip is not installed";
    Start({});
  }
  void TearDown() override
  {
    for (pid_t pid : peers_) Stop(pid);
    clip::StopX11Images();
    clip::SetTextBackend({});
    clip::Clear();
  }

  void Start(clip::X11ImageOptions options)
  {
    options.display = display_;
    // The peer is xclip, which a busy machine may leave waiting.
    options.reply_timeout = std::chrono::seconds(30);
    if (!options.image_fits)
      options.image_fits = [](std::int64_t w, std::int64_t h, int c) { return w * h * c <= (std::int64_t{1} << 30); };
    ASSERT_TRUE(clip::StartX11Images(options));
  }

  Output Xclip(const std::string& arguments) { return Capture("xclip -selection clipboard " + arguments, display_); }

  // The window that holds the CLIPBOARD selection, or None.
  static Window Owner()
  {
    Display* display = XOpenDisplay(display_.c_str());
    if (display == nullptr) return None;
    const Window owner = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
    XCloseDisplay(display);
    return owner;
  }

  // Puts a file on the clipboard with xclip, which holds it until the next
  // Put or the end of the test.
  void Put(const Bytes& bytes, const std::string& target)
  {
    for (pid_t pid : peers_) Stop(pid);
    peers_.clear();
    const Window before = Owner();
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("qix-clip-" + std::to_string(getpid())))
                                 .string();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    peers_.push_back(Spawn({"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", file}, display_));
    // Ready once xclip holds the selection (asked before, the previous
    // owner would answer, or never: SDL2 answers only while pumped) and
    // answers for the target.
    const bool ready = WaitFor([&] {
      const Window owner = Owner();
      return owner != None && owner != before;
    }) && WaitFor([&] { return Text(Xclip("-t TARGETS -o").bytes).find(target) != std::string::npos; });
    std::filesystem::remove(file);
    if (!ready) ADD_FAILURE() << "xclip never offered " << target;
  }

  static inline std::unique_ptr<qixtest::OwnXvfb> server_;
  static inline std::string display_;
  std::vector<pid_t> peers_;
};

TEST_F(ClipboardX11, AnImageIsReadBackByAnotherProgram)
{
  for (const auto& [width, height] : {std::pair{64, 64}, std::pair{4000, 3000}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const platform::PixelImage image = Noise(width, height, 3, 7u + static_cast<unsigned>(width));
    ASSERT_TRUE(clip::SetImage(image));
    const platform::PixelImage back = ReadPng(Xclip("-t image/png -o").bytes);
    EXPECT_EQ(back.width, width);
    EXPECT_EQ(back.height, height);
    EXPECT_TRUE(back.pixels == image.pixels);
    // Our own read takes the stored image, without the server.
    EXPECT_TRUE(clip::GetImage().value_or(platform::PixelImage{}).pixels == image.pixels);
    EXPECT_EQ(clip::ImageTransfersInProgress(), 0);
  }
}

TEST_F(ClipboardX11, OffersItsTargetsAndRefusesOthers)
{
  const platform::PixelImage image = Noise(5, 3, 3, 1);
  ASSERT_TRUE(clip::SetImage(image));
  const std::string targets = Text(Xclip("-t TARGETS -o").bytes);
  EXPECT_NE(targets.find("TARGETS"), std::string::npos);
  EXPECT_NE(targets.find("image/png"), std::string::npos);
  EXPECT_NE(targets.find("image/bmp"), std::string::npos);
  // A bottom-up 24-bit BMP file: the first stored row is the image's last.
  const Bytes bmp = Xclip("-t image/bmp -o").bytes;
  ASSERT_EQ(bmp.size(), 54u + 3 * 16u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[18], 5);
  EXPECT_EQ(bmp[22], 3);
  EXPECT_EQ(bmp[28], 24);
  const std::uint8_t* last_row = image.pixels.data() + 2 * 5 * 3;
  EXPECT_EQ(bmp[54], last_row[2]);
  EXPECT_EQ(bmp[55], last_row[1]);
  EXPECT_EQ(bmp[56], last_row[0]);
  for (const char* target : {"UTF8_STRING", "STRING", "image/jpeg"}) {
    const Output refused = Xclip(std::string("-t ") + target + " -o");
    EXPECT_TRUE(refused.bytes.empty()) << target;
    EXPECT_NE(refused.status, 0) << target;
  }
}

// A requestor that asks for the image, is told it comes in pieces, and
// then never takes one.
class StalledRequestor {
 public:
  explicit StalledRequestor(const std::string& display) : display_(XOpenDisplay(display.c_str()))
  {
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(display_, "STALLED", False);
    XConvertSelection(display_, XInternAtom(display_, "CLIPBOARD", False), XInternAtom(display_, "image/png", False),
                      property, window_, CurrentTime);
    XEvent event;
    do XNextEvent(display_, &event);
    while (event.type != SelectionNotify);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display_, window_, property, 0, 16, True, AnyPropertyType, &type, &format, &items, &after,
                       &data);
    if (data != nullptr) XFree(data);
    incremental_ = type == XInternAtom(display_, "INCR", False);
    XSync(display_, False);
  }
  ~StalledRequestor()
  {
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  bool Incremental() const { return incremental_; }

 private:
  Display* display_;
  Window window_;
  bool incremental_ = false;
};

TEST_F(ClipboardX11, AStalledReaderIsDroppedWithoutHoldingUpOthers)
{
  clip::StopX11Images();
  clip::X11ImageOptions options;
  options.stall_timeout = std::chrono::milliseconds(1500);
  Start(options);
  const platform::PixelImage image = Noise(600, 500, 3, 3);
  ASSERT_TRUE(clip::SetImage(image));
  auto dropped = [] { return WaitFor([] { return clip::ImageTransfersInProgress() == 0; }); };
  {
    StalledRequestor stalled(display_);
    ASSERT_TRUE(stalled.Incremental());
    EXPECT_EQ(clip::ImageTransfersInProgress(), 1);
    // Another program is served meanwhile.
    EXPECT_TRUE(ReadPng(Xclip("-t image/png -o").bytes).pixels == image.pixels);
    EXPECT_TRUE(dropped());
  }
  {
    // A reader that goes away in the middle: its window is gone when its
    // transfer is dropped, and the error that brings is ignored.
    StalledRequestor vanishing(display_);
    ASSERT_TRUE(vanishing.Incremental());
  }
  EXPECT_TRUE(dropped());
  // Still the owner, still serving.
  EXPECT_TRUE(ReadPng(Xclip("-t image/png -o").bytes).pixels == image.pixels);
}

TEST_F(ClipboardX11, ReadsAPngThatAnotherProgramOffers)
{
  EXPECT_FALSE(clip::GetImage());  // no owner
  // Small, with transparency; and large enough to come in pieces.
  platform::PixelImage rgba = Noise(40, 30, 4, 11);
  Put(WritePng(rgba), "image/png");
  std::optional<platform::PixelImage> got = clip::GetImage();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->channels, 4);
  EXPECT_TRUE(got->pixels == rgba.pixels);

  const platform::PixelImage large = Noise(1500, 1500, 3, 5);
  Put(WritePng(large), "image/png");
  got = clip::GetImage();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->width, 1500);
  EXPECT_TRUE(got->pixels == large.pixels);

  // Text only: no image.
  Put(Bytes{'h', 'i'}, "UTF8_STRING");
  EXPECT_FALSE(clip::GetImage());
}

TEST_F(ClipboardX11, AnImageFromAnotherProgramIsBounded)
{
  const Bytes fits = WritePng(Noise(100, 100, 3, 2));  // about 30 kB of noise
  Bytes corrupt = fits;
  corrupt.resize(corrupt.size() / 2);
  Bytes huge = WritePng(Noise(8, 8, 3, 2));
  huge[16] = 0x7F;  // width in the header: about 2 thousand million
  struct Case {
    const char* name;
    const Bytes& png;
    std::size_t max_encoded;
    bool read;
  };
  const Case cases[] = {
      {"within-limits", fits, 64 << 10, true},
      {"file-too-large", fits, 16 << 10, false},
      {"truncated", corrupt, 64 << 10, false},
      {"header-past-limits", huge, 64 << 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clip::StopX11Images();
    clip::X11ImageOptions options;
    options.image_fits = [](std::int64_t w, std::int64_t h, int) { return w <= 100 && h <= 100; };
    options.max_encoded_bytes = c.max_encoded;
    Start(options);
    Put(c.png, "image/png");
    EXPECT_EQ(clip::GetImage().has_value(), c.read);
  }
}

// The text goes through SDL2's clipboard on the same server; images and
// text replace each other.
TEST_F(ClipboardX11, TextStillGoesThroughSdl)
{
  setenv("DISPLAY", display_.c_str(), 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  clip::TextBackend backend;
  backend.set = [](const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; };
  backend.get = []() -> std::optional<std::string> {
    if (!SDL_HasClipboardText()) return std::nullopt;
    char* text = SDL_GetClipboardText();
    std::string copy(text != nullptr ? text : "");
    SDL_free(text);
    return copy;
  };
  clip::SetTextBackend(backend);
  // SDL2 answers other programs while its events are pumped. Its claim on
  // the selection reaches the server with the next pump, so a read that
  // comes first finds no owner and is asked again.
  auto read_text = [this] {
    std::string text;
    WaitFor([&] {
      auto reply = std::async(std::launch::async, [this] { return Text(Xclip("-o").bytes); });
      while (reply.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) SDL_PumpEvents();
      text = reply.get();
      return !text.empty();
    });
    return text;
  };

  ASSERT_TRUE(clip::SetText("caf\xC3\xA9 one"));
  EXPECT_EQ(read_text(), "caf\xC3\xA9 one");

  ASSERT_TRUE(clip::SetImage(Noise(4, 4, 3, 9)));
  EXPECT_FALSE(clip::GetText());
  EXPECT_EQ(ReadPng(Xclip("-t image/png -o").bytes).width, 4);

  ASSERT_TRUE(clip::SetText("two"));
  EXPECT_EQ(read_text(), "two");
  {
    // The text's owner is SDL in this process: it refuses the image only
    // while its events are pumped (else the read waits out its time-out).
    auto image = std::async(std::launch::async, [] { return clip::GetImage(); });
    while (image.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) SDL_PumpEvents();
    EXPECT_FALSE(image.get());
  }

  Put(Bytes{'t', 'h', 'r', 'e', 'e'}, "UTF8_STRING");
  // SDL2 gives up on a slow owner after a second; xclip may be slower.
  std::optional<std::string> three;
  WaitFor([&] { return (three = clip::GetText()).has_value() && !three->empty(); });
  EXPECT_EQ(three.value_or(""), "three");

  clip::SetTextBackend({});
  SDL_Quit();
}

// The X server going away under the selection's thread: the process goes
// on (Xlib's own answer is exit() on that thread, under the others), the
// calls answer at once without the server, and the layer stops.
TEST(ClipboardX11Loss, TheServerGoingAwayStopsTheSelectionNotTheProcess)
{
  if (!HaveTool("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  qixtest::OwnXvfb server("320x240x24", ServerLog());
  ASSERT_TRUE(server.Running()) << "Xvfb did not start";
  clip::X11ImageOptions options;
  options.display = server.Display();
  options.image_fits = [](std::int64_t, std::int64_t, int) { return true; };
  ASSERT_TRUE(clip::StartX11Images(options));
  ASSERT_TRUE(clip::SetImage(Noise(8, 8, 3, 1)));
  server.Stop();
  // On a thread of its own, so that a call that waits for good fails the
  // test instead of holding it.
  struct After {
    bool set = true, read = true;
  };
  auto answer = std::make_shared<std::promise<After>>();
  std::future<After> after = answer->get_future();
  std::thread([answer] {
    After a;
    a.set = clip::SetImage(Noise(8, 8, 3, 2));
    a.read = clip::GetImage().has_value();
    clip::StopX11Images();
    answer->set_value(a);
  }).detach();
  ASSERT_EQ(after.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "the clipboard waits for a server that went away";
  const After a = after.get();
  EXPECT_FALSE(a.set) << "an image offered on a display that went away";
  EXPECT_FALSE(a.read);
  // Back to the store.
  EXPECT_TRUE(clip::SetImage(Noise(8, 8, 3, 3)));
  EXPECT_TRUE(clip::GetImage().has_value());
  clip::Clear();
}

}  // namespace
