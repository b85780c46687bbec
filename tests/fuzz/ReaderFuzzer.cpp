// libFuzzer target of one reader of the format registry, chosen by the
// extension the target is built with (QIX_FUZZ_EXTENSION): the input is a
// file of that format held in memory. It goes through the registry's own
// open path, as a slide named by the user does, then the image is drawn
// small (the coarsest level), its metadata and associated images are read.
// Errors of the qixException family are the expected outcome of most
// inputs; anything else (a crash, a sanitizer report, another exception) is
// a finding.
#include "files/qixFile.h"
#include "tests/fuzz/FuzzFile.h"
#include "tests/fuzz/FuzzSlide.h"

#include <cstddef>
#include <cstdint>
#include <memory>

#ifdef QIX_FUZZ_ON_DISK
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#endif

#ifndef QIX_FUZZ_EXTENSION
#error "QIX_FUZZ_EXTENSION names the extension of the reader under test"
#endif

namespace {

constexpr std::size_t kMaxInput = 1 << 20;

#ifdef QIX_FUZZ_ON_DISK
// A reader that decodes from its file's path rather than through qixFile
// gets the input written to a file of this process, removed at exit.
struct DiskInput {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("qix-fuzz-" + std::to_string(getpid()) + "." QIX_FUZZ_EXTENSION);
  ~DiskInput()
  {
    std::error_code error;
    std::filesystem::remove(path, error);
  }
};

std::unique_ptr<qixFile> MakeFile(const std::uint8_t* data, std::size_t size)
{
  static const DiskInput input;
  std::ofstream(input.path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return std::make_unique<qixPosixFile>(qixFilename(input.path.string().c_str()));
}
#else
std::unique_ptr<qixFile> MakeFile(const std::uint8_t* data, std::size_t size)
{
  return std::make_unique<qixfuzz::FuzzFile>(data, size, "fuzz." QIX_FUZZ_EXTENSION);
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > kMaxInput)
    return 0;
  qixfuzz::OpenAndReadSlide(MakeFile(data, size));
  return 0;
}
