// libFuzzer target of the TIFF family: the input is a TIFF file held in
// memory. It is opened as a TIFF image and drawn small, and its directory
// chain is walked with every directory made into an image. Errors of the
// qixException family are the expected outcome of most inputs; anything
// else (a crash, a sanitizer report, another exception) is a finding.
#include "formats/tiff/qixTiffImage.h"
#include "formats/tiff/qixTiffLayout.h"
#include "formats/tiff/qixTiffReader.h"
#include "foundation/qixException.h"
#include "tests/fuzz/FuzzFile.h"
#include "image/qixRawBufferImage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

using qixfuzz::FuzzFile;

constexpr std::size_t kMaxInput = 1 << 20;
// Strips and tiles are decoded whole; larger ones are not drawn.
constexpr std::int64_t kMaxDrawnTileBytes = 4 << 20;

bool SmallEnough(qixTiffReader& reader, const qixTiffTagBlock& block)
{
  const std::optional<qixTiffLayout> layout = ReadTiffLayout(reader, block, false);
  return layout && std::int64_t{layout->tileSize.width} * layout->tileSize.height * 6 <= kMaxDrawnTileBytes;
}

void Draw(qixImage& image)
{
  qixRawBufferImage small(32, 32, qixPixelFormatDefault);
  image.ScaleFromROIToROI(small, image.GetBounds(), small.GetBounds(), qixEmptyOptions);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > kMaxInput)
    return 0;
  try {
    FuzzFile file(data, size);
    qixTiffReader reader(&file);
    std::int64_t offset = reader.GetFirstIfdOffset();
    bool more = true;
    for (int page = 0; more && page < 64; ++page) {
      qixTiffTagBlock block;
      more = reader.ReadDirectory(offset, block);
      if (!SmallEnough(reader, block))
        continue;
      if (std::unique_ptr<qixImage> image = reader.CreateImage(block, false))
        Draw(*image);
    }
  } catch (const qixException&) {
  }
  try {
    auto file = std::make_unique<FuzzFile>(data, size);
    {
      qixTiffReader probe(file.get());
      std::int64_t offset = probe.GetFirstIfdOffset();
      qixTiffTagBlock block;
      probe.ReadDirectory(offset, block);
      if (!SmallEnough(probe, block))
        return 0;
    }
    qixTiffImage image(std::move(file), true);
    Draw(image);
  } catch (const qixException&) {
  }
  return 0;
}
