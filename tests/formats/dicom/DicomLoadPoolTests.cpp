// The threads of a series load: never more than the pool's size, and none
// left running when a file fails.
#include "formats/dicom/qixDicomSeries.h"
#include "foundation/qixException.h"
#include "tests/formats/dicom/DicomTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

std::size_t ThreadsOfProcess()
{
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

// The largest thread count of the process seen while fn runs.
std::size_t PeakThreads(const std::function<void()>& fn)
{
  std::atomic<bool> done{false};
  std::atomic<std::size_t> peak{0};
  std::thread watcher([&] {
    while (!done.load()) {
      peak = std::max(peak.load(), ThreadsOfProcess());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  try {
    fn();
  } catch (...) {
    done = true;
    watcher.join();
    throw;
  }
  done = true;
  watcher.join();
  return peak.load();
}

}  // namespace

TEST(DicomLoadPool, BoundedThreadsAndNoneLeftAfterAFailure)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  const auto dir = qixtest::TempDir("dicom-pool");
  std::vector<qixFilename> names;
  for (int i = 0; i < 200; ++i) {
    const auto link = dir / ("c" + std::to_string(i) + ".dcm");
    std::filesystem::create_symlink(testdata_path, link);
    names.emplace_back(link.string());
  }
  const std::size_t before = ThreadsOfProcess();
  qixDicomSeries series;
  const std::size_t peak = PeakThreads([&] { series.Load(nullptr, names, false, true); });
  // The watcher itself is one more thread.
  EXPECT_LE(peak, before + 1 + DicomLoadPoolSize(names.size()));
  EXPECT_EQ(series.GetFiles().size(), 1u);  // one SOP instance, linked 200 times

  tifftest::WriteFile(dir / "broken.dcm", tifftest::Bytes(64, 'x'));
  names.insert(names.begin() + 100, qixFilename((dir / "broken.dcm").string()));
  qixDicomSeries failing;
  EXPECT_NE(tifftest::Thrown([&] { failing.Load(nullptr, names, false, true); }).first, -1);
  EXPECT_EQ(ThreadsOfProcess(), before);
}
