// libFuzzer target of the VSI reader: property volumes of a .vsi file and
// the SIS/ETS headers and chunk table of its frame files. An input that
// starts with a TIFF header is a whole .vsi file; one that starts with
// "SIS" is a frame file, read for a stack of one plane dimension; any other
// is a 4-byte length, that many bytes of .vsi file, then the frame file of
// its stack 1. The files are written to a folder of the process so that
// the reader finds the frame file beside the .vsi file, as it does on disk.
// qixException errors are the expected outcome of most inputs.
#include "formats/vsi/qixVsiFrameFile.h"
#include "formats/vsi/qixVsiImage.h"
#include "formats/vsi/qixVsiImages.h"
#include "foundation/qixException.h"
#include "image/qixRawBufferImage.h"
#include "tests/fuzz/FuzzFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

constexpr std::size_t kMaxInput = 1 << 20;

const std::filesystem::path& Folder()
{
  static const std::filesystem::path folder = [] {
    const std::filesystem::path& p = qixfuzz::ProcessFolder("qix-vsi-fuzz-");
    std::filesystem::create_directories(p / "_fuzz_" / "stack1");
    return p;
  }();
  return folder;
}

void Write(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void Draw(qixImage& image)
{
  qixRawBufferImage small(32, 32, qixPixelFormatDefault);
  image.ScaleFromROIToROI(small, image.GetBounds(), small.GetBounds(), qixEmptyOptions);
}

void FuzzSlide(const std::uint8_t* vsi, std::size_t vsiSize, const std::uint8_t* ets, std::size_t etsSize)
{
  const std::filesystem::path name = Folder() / "fuzz.vsi";
  const std::filesystem::path frames = Folder() / "_fuzz_" / "stack1" / "frame_t.ets";
  Write(name, vsi, vsiSize);
  std::filesystem::remove(frames);
  if (ets)
    Write(frames, ets, etsSize);
  qixVsiImage image(std::make_unique<qixLocalFile>(qixFilename(name.string())));
  Draw(image);
}

void FuzzFrameFile(const std::uint8_t* data, std::size_t size)
{
  Write(Folder() / "_fuzz_" / "stack1" / "frame_t.ets", data, size);
  qixVsiFrameFile frames(std::make_shared<qixVsiTransparencyMask>());
  const qixVsiDimensions dimensions = {{1, 2, {}}, {4, 2, {}}};
  frames.Open(qixFilename((Folder() / "fuzz.vsi").string()), 1, dimensions, {0, 0, 4096, 4096});
  qixVsiStackProperties properties;
  for (std::int32_t c = 0; c < frames.GetChannelCount() && c < 4; ++c) {
    qixVsiZStackImage image(frames, dimensions, properties, {0, 0, 4096, 4096}, 8, 1000, false, c);
    Draw(image);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > kMaxInput || size < 4)
    return 0;
  try {
    if (std::memcmp(data, "II*", 4) == 0)
      FuzzSlide(data, size, nullptr, 0);
    else if (std::memcmp(data, "SIS", 3) == 0)
      FuzzFrameFile(data, size);
    else {
      std::uint32_t split = 0;
      std::memcpy(&split, data, 4);
      if (split <= size - 4)
        FuzzSlide(data + 4, split, data + 4 + split, size - 4 - split);
    }
  } catch (const qixException&) {
  }
  return 0;
}
