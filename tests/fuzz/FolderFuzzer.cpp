// libFuzzer target of slides made of several files in one folder: the input
// stands for the files (FuzzFolder.h), which are written to a folder of this
// process; the first is opened through the registry's own open path, then
// drawn small with its metadata and associated images read (FuzzSlide.h).
// Built twice:
//   image sets (default): a ".qixis" set (INI text naming its members)
//     followed by up to four member files;
//   QIX_FUZZ_DICOM_SERIES: up to four DICOM files, the first opened, which
//     gathers the series from its folder.
// Errors of the qixException family are the expected outcome of most
// inputs; anything else is a finding.
#include "files/qixFile.h"
#include "image/qixImageFormatRegistry.h"
#include "tests/fuzz/FuzzFolder.h"
#include "tests/fuzz/FuzzSlide.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxInput = 1 << 20;

#ifdef QIX_FUZZ_DICOM_SERIES
const char* const kTag = "dicom-series";
const std::vector<std::string> kNames = {"0.dcm", "1.dcm", "2.dcm", "3.dcm"};
#else
const char* const kTag = "imageset";
const std::vector<std::string> kNames = {"set.qixis", "0.png", "1.bmp", "2.tif", "3.j2k"};
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > kMaxInput)
    return 0;
#ifdef QIX_FUZZ_DICOM_SERIES
  // The DICOM row of the registry is off until a program turns it on.
  static const bool enabled = [] {
    EnableImageFormat("dcm");
    return true;
  }();
  (void)enabled;
#endif
  static qixfuzz::FuzzFolder folder(kTag);
  const std::filesystem::path first = folder.Write(data, size, kNames);
  qixfuzz::OpenAndReadSlide(std::make_unique<qixLocalFile>(qixFilename(first.string().c_str())));
  return 0;
}
