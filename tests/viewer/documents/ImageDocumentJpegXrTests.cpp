// A JPEG XR slide whose decoder process stops answering (stopped by a
// signal, as a stream that makes jxrlib loop leaves it): where the viewer
// waits for it, and that the frames on the main thread do not.
#include "ImageDocumentTestSupport.h"

#include "codecs/jpegxr/qixJpegXrFileImage.h"
#include "codecs/jpegxr/qixJxrDecoderProcess.h"
#include "files/qixFile.h"
#include "foundation/qixException.h"
#include "tests/common/TestData.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace imagedoctest {
namespace jxrstall {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A 24-bit BMP of w x h pixels with a pattern, encoded into `jxr` by
// jxrlib's encoder, lossy so that the stream stays small (a request of a
// few tens of KB is taken whole even by a stopped process, whose stall then
// comes where a stream that makes jxrlib loop stalls: after the request);
// false when the encoder is missing or fails.
bool MakeJxr(const fs::path& folder, const fs::path& jxr, int w, int h)
{
  const int row = (w * 3 + 3) / 4 * 4;
  const int size = 54 + row * h;
  std::vector<char> b(static_cast<std::size_t>(size), 0);
  auto put32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(at + i)] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<std::uint32_t>(size));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  b[26] = 1;
  b[28] = 24;
  put32(34, static_cast<std::uint32_t>(row * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        b[static_cast<std::size_t>(54 + y * row + x * 3 + c)] = static_cast<char>(((x >> 3) * (c + 1) + (y >> 2)) & 0xFF);
  const fs::path bmp = folder / "in.bmp";
  std::ofstream(bmp, std::ios::binary).write(b.data(), size);
  const std::string command = "JxrEncApp -i '" + bmp.string() + "' -o '" + jxr.string() + "' -q 60 >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 && fs::exists(jxr);
}

// Stops (SIGSTOP) this program's decoder processes, all idle between
// requests when called; returns their ids.
std::vector<pid_t> StopIdleDecoderProcesses()
{
  std::vector<pid_t> stopped;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(qixjxrdecode)") == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent != getpid()) continue;
    const auto pid = static_cast<pid_t>(std::stol(name));
    if (kill(pid, SIGSTOP) == 0) stopped.push_back(pid);
  }
  return stopped;
}

void Resume(const std::vector<pid_t>& stopped)
{
  for (const pid_t pid : stopped) kill(pid, SIGCONT);  // those no request took (and killed)
}

class JpegXrDocumentTest : public ImageDocumentTest {
 protected:
  void SetUp() override
  {
    ImageDocumentTest::SetUp();
    if (qixJxrDecoderProcess::FindProgram().empty()) GTEST_SKIP() << "no JPEG XR decoder program";
    folder = fs::temp_directory_path() /
             ("qix-jxrdoc-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
    // A stream of its own per test (the decoder remembers failed streams).
    const fs::path made = folder / "made.jxr";
    if (!MakeJxr(folder, made, 1200, 800)) GTEST_SKIP() << "JxrEncApp is not installed";
    std::ifstream in(made, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string tag = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    bytes.insert(bytes.end(), tag.begin(), tag.end());
    slide = folder / "slide.jxr";
    std::ofstream(slide, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  void TearDown() override
  {
    ImageDocumentTest::TearDown();
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
  std::unique_ptr<qixImage> OpenSlide()
  {
    return CreateJpegXrFileImage(std::make_unique<qixLocalFile>(qixFilename(slide.string())), qixEmptyOptions);
  }

  fs::path folder;
  fs::path slide;
};

// A further device's loader is made in that device's first frame, on the
// main thread. Its root tile used to be decoded there: with the decoder
// process stalled, that frame waited for the decoder's time limit (10.8 s
// with two stopped processes). Now the workers decode it: frames go on
// being drawn while the decode is pending, and the tile that failed is
// drawn as missing (the background), its error on the message line, and
// its stream is not decoded again.
TEST_F(JpegXrDocumentTest, AStalledDecodeNeverHoldsTheFrame)
{
  panetest::RecordingDevice other{{200, 200}};
  auto document = Make(OpenSlide());
  ASSERT_TRUE(Settle(*document));
  container->messages.clear();
  const std::vector<pid_t> stopped = StopIdleDecoderProcesses();
  ASSERT_FALSE(stopped.empty());

  // Frames on the new device until the root's failure is shown (at most a
  // minute: each stopped process is given up after its time limit).
  const auto start = Clock::now();
  auto longest = Clock::duration::zero();
  int frames = 0;
  int framesBeforeFailure = 0;
  while (Clock::now() - start < std::chrono::seconds(60)) {
    const auto t = Clock::now();
    ASSERT_EQ(document->Render(other, nullptr), 0);
    document->RequestTiles(other);
    longest = std::max(longest, Clock::now() - t);
    ++frames;
    if (!container->messages.empty()) break;
    framesBeforeFailure = frames;
    SleepMs(5);
  }
  Resume(stopped);
  ASSERT_FALSE(container->messages.empty()) << "the stalled root never failed";
  EXPECT_EQ(container->messages[0].rfind("error:[ErrorLoadingTile|", 0), 0u) << container->messages[0];
  EXPECT_NE(container->messages[0].find(slide.string()), qixString::npos) << container->messages[0];
  EXPECT_LT(longest, std::chrono::seconds(2)) << "a frame waited for the decoder";
  EXPECT_GE(framesBeforeFailure, 10) << "frames stopped while the decode was pending";

  // The failed root stays missing, and the frames that follow (whose
  // loader tries the tile again after a pause) do not send the stream to a
  // decoder process again.
  const std::int64_t requests = qixJxrDecoderProcess::GetRequestCount();
  for (const auto again = Clock::now(); Clock::now() - again < std::chrono::milliseconds(1500);) {
    ASSERT_EQ(document->Render(other, nullptr), 0);
    document->RequestTiles(other);
    SleepMs(5);
  }
  EXPECT_EQ(qixJxrDecoderProcess::GetRequestCount(), requests);
  qixvTileLoader& loader = document->Frame().GetTileLoader(other);
  ASSERT_NE(loader.GetRoot(), nullptr);
  EXPECT_EQ(loader.GetRoot()->textureEntry, nullptr);
  ASSERT_EQ(document->Render(other, nullptr), 0);
  // The 3:2 slide fitted into the square pane leaves its top edge empty.
  const auto picture = other.inner.ReadBack({});
  const std::uint8_t* centre = picture->GetPixelAddress({100, 100}, true);
  const std::uint8_t* edge = picture->GetPixelAddress({100, 2}, true);
  EXPECT_TRUE(centre[0] == edge[0] && centre[1] == edge[1] && centre[2] == edge[2]) << "the slide was drawn";
  document->RequestStop();
}

}  // namespace
}  // namespace jxrstall
}  // namespace imagedoctest
