// A JPEG XR slide whose decoder process stops answering (stopped by a
// signal, as a stream that makes jxrlib loop leaves it): the frames on the
// main thread do not wait for it.
#include "ImageDocumentTestSupport.h"
#include "JpegXrStallSupport.h"

#include "codecs/jpegxr/qixJpegXrFileImage.h"
#include "codecs/jpegxr/qixJxrDecoderProcess.h"
#include "files/qixFile.h"
#include "foundation/qixException.h"
#include "viewer/settings/qixvRenderSettings.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace imagedoctest {
namespace jxrstall {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using jxrstalltest::Resume;
using jxrstalltest::StopIdleDecoderProcesses;

class JpegXrDocumentTest : public ImageDocumentTest {
 protected:
  void SetUp() override
  {
    ImageDocumentTest::SetUp();
    // Two tile workers, which the stall below is made for: it stops the
    // decoder processes that are idle, and with more workers one busy with
    // another tile at that moment goes on and draws the slide.
    services.settings.SetSetting(qixvRenderSettings::kConcurrentThreads, qixVariant(2));
    if (qixJxrDecoderProcess::FindProgram().empty()) GTEST_SKIP() << "no JPEG XR decoder program";
    folder = fs::temp_directory_path() /
             ("qix-jxrdoc-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
    slide = jxrstalltest::MakeOwnJxr(folder, 1200, 800);
    if (slide.empty()) GTEST_SKIP() << "JxrEncApp is not installed";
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
// process stalled, that frame waited for the decoder's time limit (5 s).
// Now the workers decode it: frames go on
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
