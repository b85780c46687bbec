// 512 x 512 regions of a server slide: the image's path (request with the
// session rules, JPEG reply checked and decoded into the destination) beside
// the least a client can do (the same URL fetched with libcurl alone, the
// reply decoded with TurboJPEG). The loopback double of the server tests
// renders each region; both paths pay for that alike. The ratio counter of
// BM_ServeRegionRatio is the image's time over the bare time (goal: at most
// 1.3).
#include "files/qixUrl.h"
#include "foundation/qixException.h"
#include "image/qixRawBufferImage.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/server/qixServeImage.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Whichever benchmark runs first calls TheSetup, which starts the Python child through TheDouble,
// learns its port from the child's standard output and opens the image on that port. The setup is
// kept for the process, so later benchmarks reuse the same child, connection and region URL.
// ImageRegion and Direct::Fetch then get the same square of the slide by the two paths, timed
// separately by two benchmarks and alternately by the third. If the setup fails, the benchmark is
// marked as skipped and returns before its loop.
extern char** environ;

namespace {

constexpr int kSide = 512;

// The double as a child process for the whole program.
class Double {
 public:
  // Blocks until the child has printed its first line or given up. On any failure m_port stays 0,
  // which TheSetup takes as "not started".
  Double()
  {
    m_dir = std::filesystem::temp_directory_path() / ("serve-region-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_dir);
    std::vector<std::string> args = {"/usr/bin/python3", QIX_SERVE_DOUBLE, "--log", (m_dir / "requests.log").string()};
    // posix_spawn wants mutable char pointers ending in a null, so argv points into the strings of
    // args; args must not change until the spawn is done.
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // posix_spawn returns an error number instead of setting a pid to test. Resetting m_pid to -1
    // keeps the read loop and the destructor from acting on a process that does not exist.
    if (::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
      m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string line;
    pollfd poller{fds[0], POLLIN, 0};
    // The line may arrive in pieces, so reads are appended until a newline. The 20 seconds apply
    // to each poll, not to the whole wait; end of file or a read error also ends it.
    while (m_pid > 0 && line.find('\n') == std::string::npos && ::poll(&poller, 1, 20000) > 0) {
      char buffer[64];
      const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
      if (got <= 0)
        break;
      line.append(buffer, static_cast<size_t>(got));
    }
    ::close(fds[0]);
    // For example "PORT 8123\n" gives 8123: substr(5) drops the prefix and stoi stops at the
    // newline.
    if (line.rfind("PORT ", 0) == 0)
      m_port = std::stoi(line.substr(5));
  }
  ~Double()
  {
    // Only a real pid may be signalled, since kill with -1 addresses every process the user may
    // signal. The child is reaped before its log folder is removed.
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      int status = 0;
      ::waitpid(m_pid, &status, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }
  int Port() const { return m_port; }

 private:
  std::filesystem::path m_dir;
  pid_t m_pid = -1;
  int m_port = 0;
};

Double& TheDouble()
{
  static Double server;
  return server;
}

struct Setup {
  std::shared_ptr<qixServeCoreConnection> core;
  std::unique_ptr<qixImage> image;
  std::string regionUrl;
};

Setup* TheSetup(benchmark::State& state)
{
  // Stays null after a failure, so the next benchmark tries again, though with the same child, as
  // TheDouble is constructed only once.
  static std::unique_ptr<Setup> setup;
  if (setup)
    return setup.get();
  const int port = TheDouble().Port();
  if (port == 0) {
    state.SkipWithError("the serve double did not start (python3-pil needed)");
    return nullptr;
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  try {
    auto made = std::make_unique<Setup>();
    made->core = std::make_shared<qixServeCoreConnection>(nullptr, qixUrl(base + "/slides/connect/view"),
                                                         qixInternetConnectionSettings(false, qixString(), 15000));
    made->image = OpenServeImage(made->core, qixUrl(base + "/slides/connect/view?objectid=5&auth=tok"), false);
    // Here x and y name the region's centre: ImageRegion's square starts at 1000, and 1000 + 512 /
    // 2 = 1256. Change kSide or that origin and this URL must follow, or the two paths fetch
    // different pixels.
    made->regionUrl = base + "/imageserver/getregion?objectid=5&auth=tok&width=512&height=512&x=1256&y=1256"
                             "&sourcewidth=512&sourceheight=512";
    // Published only once all three members are filled, so an exception leaves no half-made setup
    // behind.
    setup = std::move(made);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return nullptr;
  }
  return setup.get();
}

void ImageRegion(Setup& setup, qixRawBufferImage& destination)
{
  // Source and destination are both 512 x 512, so no resampling is asked for.
  setup.image->ScaleFromROIToROI(destination, {1000, 1000, 1000 + kSide, 1000 + kSide}, {0, 0, kSide, kSide},
                                 qixEmptyOptions);
}

// libcurl's write callback, called once per chunk of the reply. Returning anything but the full
// byte count would make the transfer fail.
size_t Collect(char* data, size_t size, size_t count, void* target)
{
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// The bare path: one libcurl handle kept alive, TurboJPEG into RGB.
struct Direct {
  CURL* curl = curl_easy_init();
  tjhandle decoder = tjInitDecompress();
  std::string body;
  std::vector<unsigned char> pixels = std::vector<unsigned char>(kSide * kSide * 3);
  ~Direct()
  {
    tjDestroy(decoder);
    curl_easy_cleanup(curl);
  }
  // Returns false if the transfer or the decoding fails. An HTTP error status alone still counts
  // as CURLE_OK, so an error page is noticed when it does not decode as a JPEG.
  bool Fetch(const std::string& url)
  {
    // The callback only appends, so the last reply must go first; clear typically keeps the
    // capacity for the next one.
    body.clear();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(curl) != CURLE_OK)
      return false;
    return tjDecompress2(decoder, reinterpret_cast<const unsigned char*>(body.data()),
                         static_cast<unsigned long>(body.size()), pixels.data(), kSide, 0, kSide, TJPF_RGB,
                         TJFLAG_ACCURATEDCT) == 0;
  }
};

void BM_ServeRegionImage(benchmark::State& state)
{
  Setup* setup = TheSetup(state);
  if (!setup)
    return;
  qixRawBufferImage destination(kSide, kSide, qixPixelFormatRGB8);
  for (auto _ : state)
    ImageRegion(*setup, destination);
  state.SetItemsProcessed(state.iterations());
}
// Real time, because the rendering happens in the child process and the wait for it would not show
// in this process's CPU time.
BENCHMARK(BM_ServeRegionImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ServeRegionCurlTurboJpeg(benchmark::State& state)
{
  Setup* setup = TheSetup(state);
  if (!setup)
    return;
  Direct direct;
  for (auto _ : state)
    if (!direct.Fetch(setup->regionUrl)) {
      state.SkipWithError("the bare fetch failed");
      break;
    }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ServeRegionCurlTurboJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both paths in turn, so that the double's load is the same for each; the
// counters give their mean times and the ratio.
void BM_ServeRegionRatio(benchmark::State& state)
{
  Setup* setup = TheSetup(state);
  if (!setup)
    return;
  qixRawBufferImage destination(kSide, kSide, qixPixelFormatRGB8);
  Direct direct;
  using Clock = std::chrono::steady_clock;
  Clock::duration imageTime{};
  Clock::duration directTime{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    ImageRegion(*setup, destination);
    const Clock::time_point middle = Clock::now();
    if (!direct.Fetch(setup->regionUrl)) {
      state.SkipWithError("the bare fetch failed");
      break;
    }
    // Both sums grow only after a successful fetch, so a failed round adds to neither.
    imageTime += middle - start;
    directTime += Clock::now() - middle;
  }
  // At least 1, so the means never divide by zero.
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  const double imageMs = std::chrono::duration<double, std::milli>(imageTime).count() / n;
  const double directMs = std::chrono::duration<double, std::milli>(directTime).count() / n;
  state.counters["image_ms"] = imageMs;
  state.counters["bare_ms"] = directMs;
  // With 13 ms for the image and 10 ms bare this gives 1.3; 0 means no bare time was measured.
  state.counters["ratio"] = directMs > 0 ? imageMs / directMs : 0.0;
}
BENCHMARK(BM_ServeRegionRatio)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
