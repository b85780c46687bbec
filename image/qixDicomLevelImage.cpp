/*
 * Turns the values collected for one pyramid level into a single z-stack. BuildDicomLevelImage
 * first takes the tile grid from DicomTileCounts, which rejects bad sizes before a layer exists,
 * and the bounds from DicomLevelBounds. It then builds one layer per focal plane and gives the
 * stack the same bounds as its layers. The level comes in by value and is emptied on the way:
 * frames and frame makers move into the layers.
 */
#include "image/qixDicomLevelImage.h"

#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "foundation/qixRounding.h"
#include "image/qixColorProfile.h"
#include "image/qixMetadataKeys.h"
#include "image/qixSparseImage.h"
#include "image/qixTiledImage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool ValidSize(const qixSize& size)
{
  return size.width >= 1 && size.height >= 1 && size.width <= qixLimits::kMaxImageDimension &&
         size.height <= qixLimits::kMaxImageDimension;
}

}  // namespace

qixSize DicomTileCounts(const qixSize& matrixSize, const qixSize& frameSize)
{
  if (!ValidSize(matrixSize) || !ValidSize(frameSize))
    throw qixImageException(1037, "Invalid DICOM level size");
  const float across = static_cast<float>(matrixSize.width) / static_cast<float>(frameSize.width);
  const float down = static_cast<float>(matrixSize.height) / static_cast<float>(frameSize.height);
  // A partly filled last column or row still needs its own tile: 1000 pixels over frames of 256
  // give 3.906, so 4 tiles.
  return {static_cast<std::int32_t>(std::ceil(across)), static_cast<std::int32_t>(std::ceil(down))};
}

qixRect DicomLevelBounds(const qixDicomLevel& level)
{
  const qixPoint& o = level.originOffset;
  // The exchange comes before the signs, so negateX acts on the resulting x: origin (10, 20) with
  // exchangeAxes and negateX gives x = -20, y = 10. The 64-bit values keep the negation and the
  // sums below from overflowing before the clamp.
  std::int64_t x = level.exchangeAxes ? o.y : o.x;
  std::int64_t y = level.exchangeAxes ? o.x : o.y;
  if (level.negateX)
    x = -x;
  if (level.negateY)
    y = -y;
  return {qixRounding::ClampToInt32(x), qixRounding::ClampToInt32(y), qixRounding::ClampToInt32(x + level.volumeSize.width), qixRounding::ClampToInt32(y + level.volumeSize.height)};
}

std::unique_ptr<qixZStackImage> BuildDicomLevelImage(qixDicomLevel level)
{
  const qixSize counts = DicomTileCounts(level.matrixSize, level.frameSize);
  const qixRect bounds = DicomLevelBounds(level);
  const std::int64_t spacing = level.sliceSpacing.value_or(1);
  const bool lazy = level.tiledFull && !level.lazyPlanes.empty();
  const auto planeCount = static_cast<std::int64_t>(lazy ? level.lazyPlanes.size() : level.planes.size());
  qixZStackImage::Layers layers;
  const auto place = [&](std::unique_ptr<qixImage> layer, std::int64_t z) {
    layer->SetMetadata(qixImageKeys::PhysicalZ, qixVariant(qixRounding::ClampToInt32(z)));
    layer->SetPhysicalBounds(bounds);
    layers.push_back(std::move(layer));
  };
  // The lazy flag lets only one of the two plane loops do any work.
  for (auto& [key, plane] : level.lazyPlanes) {
    if (!lazy)
      break;
    if (plane.frames == 0)
      throw qixImageException(1037, "No frames in pyramid level");
    // Multiplied in 64 bits, since the product of two tile counts can exceed 32 bits.
    if (static_cast<std::int64_t>(plane.frames) != static_cast<std::int64_t>(counts.width) * counts.height)
      throw qixImageException(1037, "Number of tiles mismatch");
    auto tiled = std::make_unique<qixTiledImage>();
    const auto across = static_cast<std::size_t>(counts.width);
    // The maker moves into the callback because tiles are asked for after this function's level is
    // gone. Places count row by row: with 4 tiles across, row 2, column 1 is place 9.
    tiled->SetTileMaker(across, static_cast<std::size_t>(counts.height), level.frameSize, level.matrixSize,
                        [make = std::move(plane.make), across](std::size_t row, std::size_t column) {
                          return std::unique_ptr<qixLightweightImage>(make(row * across + column));
                        });
    // The integer half of the plane count shifts the keys: with 5 planes and a spacing of 500, key
    // 2 lies at 0 and key 4 at 1000.
    place(std::move(tiled), (key - planeCount / 2) * spacing);
  }
  for (auto& [key, frames] : level.planes) {
    if (lazy)
      break;
    std::unique_ptr<qixImage> layer;
    std::int64_t z = key;
    if (level.tiledFull) {
      if (frames.empty())
        throw qixImageException(1037, "No frames in pyramid level");
      if (static_cast<std::int64_t>(frames.size()) != static_cast<std::int64_t>(counts.width) * counts.height)
        throw qixImageException(1037, "Number of tiles mismatch");
      qixTiledImage::TileRows rows(static_cast<std::size_t>(counts.height));
      auto frame = frames.begin();
      for (auto& row : rows) {
        // The count check above keeps this iterator from running past the last frame.
        for (std::int32_t j = 0; j < counts.width; ++j, ++frame)
          row.push_back(std::move(*frame));
      }
      auto tiled = std::make_unique<qixTiledImage>();
      tiled->SetTiles(std::move(rows), level.matrixSize);
      layer = std::move(tiled);
      z = (key - planeCount / 2) * spacing;
    } else {
      layer = std::make_unique<qixSparseImage>(std::move(frames), level.matrixSize);
    }
    place(std::move(layer), z);
  }
  auto stack = std::make_unique<qixZStackImage>(std::move(layers));
  stack->SetPhysicalBounds(bounds);
  if (level.profile) {
    stack->SetColorProfile(level.profile);
    stack->SetMetadata(qixImageKeys::ColorProfileSource, qixVariant(level.profile->GetSourceKind()));
    stack->SetMetadata(qixImageKeys::ColorProfileSourceDetails, qixVariant(level.profile->GetSourceDetails(), true));
  }
  return stack;
}
