/*
 * Probes the processor once and holds one process-wide kernel level, which starts at that result
 * and which later calls read or replace atomically.
 */
#include "codecs/jpeg/primitives/JpegKernels.h"

#include <algorithm>
#include <atomic>

namespace qixjpeg::prim {

namespace {

KernelLevel Detect()
{
#if defined(__x86_64__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? KernelLevel::Avx2 : KernelLevel::Sse2;
#else
  return KernelLevel::Portable;
#endif
}

std::atomic<int>& Level()
{
  static std::atomic<int> level{static_cast<int>(SupportedKernelLevel())};
  return level;
}

}  // namespace

KernelLevel SupportedKernelLevel()
{
  static const KernelLevel supported = Detect();
  return supported;
}

KernelLevel ActiveKernelLevel() { return static_cast<KernelLevel>(Level().load(std::memory_order_relaxed)); }

void SetKernelLevel(KernelLevel level)
{
  // Enumerators ascend with capability, so the smaller number wins: Avx2 (2) requested where Sse2
  // (1) is supported stores 1.
  const int capped = std::min(static_cast<int>(level), static_cast<int>(SupportedKernelLevel()));
  Level().store(capped, std::memory_order_relaxed);
}

}  // namespace qixjpeg::prim
