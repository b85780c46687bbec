// libFuzzer target of the DICOM data set: the input is written to a file
// of this process (DCMTK reads files by name), loaded partly and then whole,
// its metadata table written, its frames placed, and a few small frames
// decoded - as the thumbnailer and the slide reader do. Errors of the
// qixException family are the expected outcome of most inputs; anything
// else (a crash, a sanitizer report, another exception) is a finding.
#include "formats/dicom/qixDicomDataSet.h"
#include "formats/dicom/qixDicomFrames.h"
#include "formats/dicom/qixDicomMetadata.h"
#include "foundation/qixException.h"
#include "image/qixDicomLevelImage.h"
#include "image/qixRawBufferImage.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxInput = 1 << 20;
constexpr std::int64_t kMaxDecodedPixels = 512 * 512;

const std::string& InputPath()
{
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("qix-dicom-fuzz-" + std::to_string(::getpid()) + ".dcm")).string();
  return path;
}

void Exercise(const std::string& path)
{
  qixDicomDataSet set(path, false);
  qixRawBufferImage metadata;
  try {
    WriteDicomMetadata(metadata, {&set, &set, nullptr, "fuzz"});
  } catch (const qixException&) {
  }
  set.EnsureFullyLoaded();
  const qixSize frame = set.GetFrameSize();
  qixDicomFrameMap frames;
  CreateDicomFrames(set, DicomTileCounts(set.GetTotalPixelMatrixSize(), frame), frames);
  if (static_cast<std::int64_t>(frame.width) * frame.height > kMaxDecodedPixels)
    return;
  for (int k = 1; k <= 4; ++k) {
    try {
      qixRawBufferImage pixels;
      set.GetFrameImage(k)->ConvertTo(pixels, qixEmptyOptions);
    } catch (const qixException&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > kMaxInput)
    return 0;
  {
    std::ofstream out(InputPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    Exercise(InputPath());
  } catch (const qixException&) {
  }
  std::error_code error;
  std::filesystem::remove(InputPath(), error);
  return 0;
}
