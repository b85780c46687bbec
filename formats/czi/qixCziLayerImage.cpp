/*
 * Builds the image tree for one focal plane from its directory entries, then answers size, format,
 * background and metadata queries from that tree. All building happens in the layer's constructor:
 * per scene it derives the mask, has BuildChannel make one pyramid per channel, and places the
 * finished scene image at its own physical bounds. Tile geometry takes one route throughout:
 * TilePixels checks an entry and gives full-resolution pixels, and ToNanometres turns those into
 * the placement. The channel records must be in m_channels before the first tile is made, because
 * the tiles keep pointers to them.
 */
#include "formats/czi/qixCziLayerImage.h"

#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "formats/czi/qixCziBackground.h"
#include "formats/czi/qixCziSceneImage.h"
#include "formats/czi/qixCziSubBlockImage.h"
#include "formats/czi/qixRowIntervalMask.h"
#include "image/qixMetadataKeys.h"
#include "image/qixPyramidImage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const qixString kCziLayerImageClassName = "qixCziLayerImage";

// No rectangle counts as empty here, so callers start from the first tile's rectangle; a default
// one would itself enter the union.
qixRect Union(const qixRect& a, const qixRect& b)
{
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// The tile's rectangle in full-resolution pixels, checked.
qixRect TilePixels(const CziDirectoryEntry& entry)
{
  // Held in 64 bits so that adding a size to a 32-bit start cannot wrap before the limit test: x =
  // 2147483000 with w = 1000 gives 2147484000, above 2147483647, and is refused. Negative starts
  // pass.
  const std::int64_t x = entry.GetStart('X');
  const std::int64_t y = entry.GetStart('Y');
  const std::int64_t w = entry.GetSize('X');
  const std::int64_t h = entry.GetSize('Y');
  const std::int64_t sw = entry.GetStoredSize('X');
  const std::int64_t sh = entry.GetStoredSize('Y');
  if (w < 1 || h < 1 || sw < 1 || sh < 1 || sw > qixLimits::kMaxImageDimension ||
      sh > qixLimits::kMaxImageDimension || x + w > std::numeric_limits<std::int32_t>::max() ||
      y + h > std::numeric_limits<std::int32_t>::max())
    throw qixImageException(1037,
                            FormatString("CZI sub-block at %lld has an unusable size: %lld x %lld at (%lld, %lld), "
                                         "stored %lld x %lld",
                                         static_cast<long long>(entry.GetFilePosition()), static_cast<long long>(w),
                                         static_cast<long long>(h), static_cast<long long>(x),
                                         static_cast<long long>(y), static_cast<long long>(sw),
                                         static_cast<long long>(sh)));
  return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(x + w),
          static_cast<std::int32_t>(y + h)};
}

// The products are formed in 64 bits and narrowed only after the range test. At 250 nm per pixel a
// right edge of 8589934 gives 2147483500 and fits, while 8589935 gives 2147483750 and throws.
qixRect ToNanometres(const qixRect& pixels, std::int64_t px, std::int64_t py)
{
  const std::int64_t values[4] = {pixels.left * px, pixels.top * py, pixels.right * px, pixels.bottom * py};
  for (const std::int64_t v : values) {
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
      throw qixImageException(1037, FormatString("CZI tile (%d, %d, %d, %d) lies beyond the nanometre range at "
                                                 "%lld x %lld nm per pixel",
                                                 pixels.left, pixels.top, pixels.right, pixels.bottom,
                                                 static_cast<long long>(px), static_cast<long long>(py)));
  }
  return {static_cast<std::int32_t>(values[0]), static_cast<std::int32_t>(values[1]),
          static_cast<std::int32_t>(values[2]), static_cast<std::int32_t>(values[3])};
}

// The lower clamp keeps a very small extent from vanishing at a coarse scale: 1 / 4 = 0.25 rounds
// to 0 and becomes 1 pixel.
std::int32_t RoundedDivision(std::int64_t value, double divisor)
{
  const double result = std::round(static_cast<double>(value) / divisor);
  return static_cast<std::int32_t>(std::clamp(result, 1.0, static_cast<double>(qixLimits::kMaxImageDimension)));
}

// Needs at least one channel, since it dereferences begin(); the constructor skips empty channel
// maps for that reason. The scale is looked up as exactly 1.0f, so a nearby scale does not count
// as full resolution.
qixRowIntervalMask BuildMask(const CziChannelMap& channels)
{
  const CziScaleMap& scales = channels.begin()->second;
  const auto full = scales.find(1.0f);
  if (full == scales.end())
    return {};
  // The mask takes its bounds at construction, so the tiles are walked twice: once for the union,
  // once to add each rectangle. Compact runs after the last rectangle is in.
  bool any = false;
  qixRect bounds;
  for (const auto& [m, entries] : full->second) {
    for (const CziDirectoryEntry& entry : entries) {
      const qixRect r = TilePixels(entry);
      bounds = any ? Union(bounds, r) : r;
      any = true;
    }
  }
  qixRowIntervalMask mask(bounds);
  for (const auto& [m, entries] : full->second) {
    for (const CziDirectoryEntry& entry : entries)
      mask.AddRectangle(TilePixels(entry));
  }
  mask.Compact();
  return mask;
}

}  // namespace

qixCziLevelImage::qixCziLevelImage(Placements placements, const qixSize& pixelDimensions)
{
  SetPlacements(std::move(placements), pixelDimensions);
}

// Colour and flag change together under the image's lock, so a thread holding that lock never
// finds the flag set beside the old colour.
void qixCziLevelImage::PresetBackground(const qixColor& colour)
{
  qixScopedLock lock(m_lock);
  m_backgroundColor = colour;
  m_backgroundKnown = true;
}

qixCziLayerImage::qixCziLayerImage(const CziSceneMap& scenes, qixFile* file, const Settings& settings,
                                   const std::vector<CziChannelInfo>& channels,
                                   std::vector<qixCziLevelImage*>& levels)
    : m_channels(channels)
{
  Placements scenePlacements;
  for (const auto& [s, channelMap] : scenes) {
    if (channelMap.empty())
      continue;
    // The mask comes from the first channel alone but is handed to the scene image together with
    // the pyramids of all its channels.
    const qixRowIntervalMask mask = BuildMask(channelMap);
    qixMultiSpectralImage::SubImages pyramids;
    qixRect firstPixels;
    for (const auto& [c, scales] : channelMap) {
      qixRect pixelBounds;
      pyramids.push_back(BuildChannel(scales, file, settings, levels, pixelBounds));
      if (pyramids.size() == 1)
        firstPixels = pixelBounds;
    }
    // The mask's bounds span the scale 1 tiles only, while firstPixels spans the first channel's
    // tiles at every scale. The offset is the gap between the two origins: a mask starting at x =
    // 100 in a channel starting at x = 96 gets 4.
    const qixPoint maskOffset{mask.GetBounds().left - firstPixels.left, mask.GetBounds().top - firstPixels.top};
    auto scene = std::make_unique<qixCziSceneImage>(std::move(pyramids), mask, maskOffset);
    scene->SetMetadata(qixImageKeys::PhysicalZ, qixVariant(settings.z));
    scene->SetMetadata(qixImageKeys::DefaultGamma, qixVariant(settings.defaultGamma));
    // Read before the push, because the braces are evaluated left to right and scene would already
    // have been moved from.
    const qixRect bounds = scene->GetPhysicalBounds();
    scenePlacements.push_back({std::move(scene), bounds});
  }
  SetPlacements(std::move(scenePlacements), {0, 0});
}

// Works in two passes: the first finds the channel's extent over every scale, the second builds
// one level per scale against it. The extent also goes back through pixelBounds for the mask
// offset. scales must not be empty, as rbegin() is dereferenced.
std::unique_ptr<qixImage> qixCziLayerImage::BuildChannel(const CziScaleMap& scales, qixFile* file,
                                                         const Settings& settings,
                                                         std::vector<qixCziLevelImage*>& levels,
                                                         qixRect& pixelBounds)
{
  const std::int64_t px = settings.pixelWidthNm;
  const std::int64_t py = settings.pixelHeightNm;
  // The channel's extent in full-resolution pixels, over every scale.
  bool any = false;
  for (const auto& [zoom, mosaics] : scales) {
    for (const auto& [m, entries] : mosaics) {
      for (const CziDirectoryEntry& entry : entries) {
        const qixRect r = TilePixels(entry);
        pixelBounds = any ? Union(pixelBounds, r) : r;
        any = true;
      }
    }
  }
  const qixRect physical = ToNanometres(pixelBounds, px, py);
  const std::int64_t fullWidth = static_cast<std::int64_t>(pixelBounds.right) - pixelBounds.left;
  const std::int64_t fullHeight = static_cast<std::int64_t>(pixelBounds.bottom) - pixelBounds.top;
  // Level sizes are derived from the coarsest level so that they stay in step with each other. A
  // width of 1003 with coarsest scale 4 gives round(250.75) = 251, hence a full width of 1004, and
  // levels of 1004, 502 and 251 at scales 1, 2 and 4.
  const float coarsestZoom = scales.rbegin()->first;
  const qixPoint coarsest{RoundedDivision(fullWidth, coarsestZoom), RoundedDivision(fullHeight, coarsestZoom)};
  const qixPoint full = ScalePointRounded(coarsest, coarsestZoom);

  qixPyramidImage::Levels pyramidLevels;
  for (const auto& [zoom, mosaics] : scales) {
    Placements placements;
    for (const auto& [m, entries] : mosaics) {
      for (const CziDirectoryEntry& entry : entries) {
        // The start of C is the index into m_channels; with three records, C = 3 falls back to
        // m_defaultChannel. Both are members, so the pointer stays valid as long as the layer
        // does.
        const std::int32_t c = entry.GetStart('C');
        const CziChannelInfo* channel =
            c >= 0 && static_cast<std::size_t>(c) < m_channels.size() ? &m_channels[static_cast<std::size_t>(c)]
                                                                       : &m_defaultChannel;
        // The stored size plays no part in placement. A tile at x = 4096, 2048 wide but stored as
        // 1024, covers 1024000 to 1536000 nm at 250 nm per pixel.
        const qixRect rectangle = ToNanometres(TilePixels(entry), px, py);
        placements.push_back(
            {std::make_unique<qixCziSubBlockImage>(file, entry, channel, settings.fileBits, rectangle), rectangle});
      }
    }
    const qixSize size{RoundedDivision(full.x, zoom), RoundedDivision(full.y, zoom)};
    auto level = std::make_unique<qixCziLevelImage>(std::move(placements), size);
    // Set to the channel's extent even when this scale's tiles cover less of it, so that all
    // levels of the pyramid describe the same area.
    level->SetPhysicalBounds(physical);
    // The raw pointer has to be taken before the next line moves the level into the pyramid.
    levels.push_back(level.get());
    pyramidLevels.push_back(std::move(level));
  }
  return std::make_unique<qixPyramidImage>(std::move(pyramidLevels));
}

qixCziLayerImage::~qixCziLayerImage() = default;

const qixString& qixCziLayerImage::GetClassName() const
{
  return kCziLayerImageClassName;
}

std::uint64_t qixCziLayerImage::GetDataSize() const
{
  std::uint64_t sum = 0;
  for (const Placement& placement : GetPlacements())
    sum += placement.image->GetDataSize();
  return sum;
}

// The first scene answers for the whole layer, and later scenes are not consulted. The emptiness
// test must come first, since front() on an empty list is undefined.
qixPixelFormat qixCziLayerImage::GetPixelFormat() const
{
  return GetPlacements().empty() ? qixPixelFormatDefault : GetPlacements().front().image->GetPixelFormat();
}

std::int32_t qixCziLayerImage::GetBitsPerChannel() const
{
  return GetPlacements().empty() ? 8 : GetPlacements().front().image->GetBitsPerChannel();
}

qixVariant qixCziLayerImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  using namespace qixImageKeys;
  if (key == BackgroundColor) {
    // The calculation uses the options of the call that triggers it.
    return CachedCziBackground(m_lock, m_backgroundKnown, m_backgroundColor,
                               [&] { return CalculateBackground(options); });
  }
  if (key == NoSubImages) {
    // The layer's illumination is that of its tiles (the sparse base's
    // answer), or one set on the layer itself.
    if (GetPlacements().empty()) return qixVariant();
    // The base versions are named explicitly, so these lookups do not come back through this
    // override.
    qixVariant mode = qixSparseImage::GetMetadata(IlluminationMode, options);
    if (mode.IsNull()) mode = qixImage::GetMetadata(IlluminationMode, options);
    if (mode.IsNull() || mode.GetInt() == 0)
      return qixVariant();
    return GetPlacements().front().image->GetMetadata(NoSubImages, options);
  }
  // A value found by the mosaic hides one stored on the layer itself under the same key.
  const qixVariant value = qixSparseImage::GetMetadata(key, options);
  return value.IsNull() ? qixImage::GetMetadata(key, options) : value;
}

qixColor qixCziLayerImage::CalculateBackground(const qixImageOptions& options)
{
  CheckOperation("CalculateBackground", true);
  const Placements& scenes = GetPlacements();
  if (scenes.empty())
    return qixColor(0, 8);
  std::uint64_t red = 0, green = 0, blue = 0;
  for (const Placement& scene : scenes) {
    // Asking through GetMetadata lets a scene answer in its own way. Red is the lowest byte:
    // 0x00F0E6DC adds 220 to red, 230 to green and 240 to blue.
    const std::uint32_t packed = scene.image->GetMetadata(qixImageKeys::BackgroundColor, options).GetDWord();
    red += packed & 0xFF;
    green += (packed >> 8) & 0xFF;
    blue += (packed >> 16) & 0xFF;
  }
  const std::uint64_t n = scenes.size();
  // Scenes weigh the same whatever their area. Reds of 250 and 251 sum to 501 and give 250.
  return qixColor(static_cast<int>(red / n), static_cast<int>(green / n), static_cast<int>(blue / n), 8);
}
