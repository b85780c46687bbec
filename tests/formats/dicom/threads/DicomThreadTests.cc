// Frames of one DICOM data set decoded from eight threads at once, the
// data set starting partly loaded so that the upgrade to a whole load races
// too. Built as its own program (dicom_thread_tests, labels unit and tsan)
// so that the ThreadSanitizer preset runs it without the other format
// tests; the extension keeps it out of formats_tests.
#include "files/qixFile.h"
#include "formats/dicom/qixDicomDataSet.h"
#include "formats/dicom/qixDicomFileImage.h"
#include "foundation/qixException.h"
#include "tests/formats/dicom/DicomTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

tifftest::Bytes Decode(qixDicomDataSet& set, int k)
{
  return tifftest::Pixels(*set.GetFrameImage(k), 8, 3);
}

}  // namespace

TEST(DicomThreads, EightThreadsDecodeFramesOfOneDataSet)
{
  for (const char* rel : {dicomtest::kJpeg, dicomtest::kJpeg2000}) {
    SCOPED_TRACE(rel);
    const auto path = dicomtest::Sample(rel);
    if (qixtest::TestDataDir().empty() || !std::filesystem::exists(path))
      GTEST_SKIP() << "sample file absent: " << rel;
    std::vector<tifftest::Bytes> want;
    {
      qixDicomDataSet reference(path.string(), true);
      for (int k = 1; k <= 12; ++k)
        want.push_back(Decode(reference, k));
    }
    qixDicomDataSet set(path.string(), false);
    std::atomic<int> mismatches{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 12; ++i) {
          const int k = (t * 5 + i) % 12 + 1;
          try {
            if (Decode(set, k) != want[static_cast<std::size_t>(k) - 1])
              ++mismatches;
            set.ReadValue({0x0028, 0x0030}, true, true, true);
          } catch (const qixException& e) {
            ADD_FAILURE() << e.GetMessage();
            ++failures;
          }
        }
      });
    }
    for (std::thread& thread : threads)
      thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(set.IsFullyLoaded());
  }
}

// A slide's level whose frames are made when first drawn, drawn whole by
// eight threads at once from a fresh opening: every thread gets the
// pixels of a single-threaded draw.
TEST(DicomThreads, EightThreadsDrawALevelWhoseFramesAreMadeOnDemand)
{
  const auto sample = dicomtest::Sample(dicomtest::kJpeg);
  if (qixtest::TestDataDir().empty() || !std::filesystem::exists(sample))
    GTEST_SKIP() << "sample file absent: " << dicomtest::kJpeg;
  const auto dir = qixtest::TempDir("dicom-threads-lazy");
  const auto path = dir / "slide.dcm";
  std::filesystem::copy_file(sample, path);
  const auto open = [&] {
    return CreateDicomFileImage(std::make_unique<qixLocalFile>(qixFilename(path.string())), qixEmptyOptions);
  };
  const auto draw = [](qixImage& slide) { return tifftest::Pixels(slide, 8, 3); };
  const tifftest::Bytes want = draw(*open());
  const std::unique_ptr<qixFileImage> slide = open();
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      try {
        if (draw(*slide) != want)
          ++mismatches;
      } catch (const qixException& e) {
        ADD_FAILURE() << e.GetMessage();
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}
