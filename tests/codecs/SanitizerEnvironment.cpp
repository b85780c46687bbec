// Under ThreadSanitizer, OpenCV's worker threads stay off for this test
// program: its thread pool lives in an uninstrumented library whose own
// synchronisation the sanitizer cannot see, and resizes then run on the
// calling thread, which is where the threads of these tests are checked.
#include <gtest/gtest.h>

#include "platform/pixelops/PixelOps.h"

#if defined(__SANITIZE_THREAD__)
namespace {

class SequentialPixelOps final : public testing::Environment {
 public:
  void SetUp() override { platform::pixelops::SetWorkerThreads(1); }
};

[[maybe_unused]] testing::Environment* const kSequentialPixelOps =
    testing::AddGlobalTestEnvironment(new SequentialPixelOps);

}  // namespace
#endif
