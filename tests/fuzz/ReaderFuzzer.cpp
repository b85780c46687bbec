// libFuzzer target of one reader of the format registry, chosen by the
// extension the target is built with (QIX_FUZZ_EXTENSION): the input is a
// file of that format held in memory. It goes through the registry's own
// open path, as a slide named by the user does, then the image is drawn
// small (the coarsest level), its metadata and associated images are read.
// Errors of the qixException family are the expected outcome of most
// inputs; anything else (a crash, a sanitizer report, another exception) is
// a finding.
#include "tests/fuzz/FuzzFile.h"
#include "tests/fuzz/FuzzSlide.h"

#include <cstddef>
#include <cstdint>
#include <memory>

#ifndef QIX_FUZZ_EXTENSION
#error "QIX_FUZZ_EXTENSION names the extension of the reader under test"
#endif

namespace {

constexpr std::size_t kMaxInput = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > kMaxInput)
    return 0;
  qixfuzz::OpenAndReadSlide(std::make_unique<qixfuzz::FuzzFile>(data, size, "fuzz." QIX_FUZZ_EXTENSION));
  return 0;
}
