/*
 * Turns the chunk map of one frame file into nested images: a tiled image per pyramid level, a
 * pyramid per focal plane and a z-stack for one channel. The z-stack constructor makes a pyramid
 * for each plane, and each pyramid calls CreateVsiLevelImage for its levels. Levels and planes
 * without content are dropped on the way up, and a z-stack left without planes throws. Later pixel
 * requests go to the plane nearest the wanted height, or to the extended-focus path when the
 * height is a focus code.
 */
#include "formats/vsi/qixVsiImages.h"

#include "formats/vsi/qixVsiMaskedImage.h"
#include "formats/vsi/qixVsiTiles.h"
#include "foundation/qixException.h"
#include "image/qixColorConversion.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixWritableImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

const qixString kTiledClassName = "qixVsiTiledImage";
const qixString kPyramidClassName = "qixVsiPyramidImage";
const qixString kZStackClassName = "qixVsiZStackImage";

// The most grid places one level may have (a pointer each).
constexpr std::int64_t kMaxGridPlaces = std::int64_t{1} << 24;

// The integer nearest to v, halves away from zero, refused beyond 32 bits.
std::int64_t Near(double v)
{
  // The cast below cuts towards zero, so half a unit is added away from zero first: 2.5 becomes
  // 3.0 and gives 3, -2.5 becomes -3.0 and gives -3.
  const double r = v > 0.0 ? v + 0.5 : v - 0.5;
  // Written as a negated comparison so that NaN, which fails every comparison, is refused too. The
  // limit lies just below 2^53, up to which a double holds every integer exactly.
  if (!(std::fabs(r) < 9.0e15))
    ThrowVsiError("VSI stack geometry out of range");
  return static_cast<std::int64_t>(r);
}

std::int32_t Checked32(std::int64_t v, const char* what)
{
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    ThrowVsiError(FormatString("VSI %s out of range (%lld)", what, static_cast<long long>(v)));
  return static_cast<std::int32_t>(v);
}

bool HasMaskedTile(const qixTiledImage& level)
{
  // Empty grid places give a null cast and are passed over. A masked wrapper alone is not enough:
  // it must also have a mask tile.
  for (const auto& row : level.GetTiles())
    for (const auto& tile : row)
      if (const auto* masked = dynamic_cast<const qixVsiMaskedImage*>(tile.get()); masked && masked->GetMaskTile())
        return true;
  return false;
}

// The channel's entry of a channel dimension when it has the fluorescence
// code 2 (a channel beyond the dimension's entries has none).
const qixVsiDimensionEntry* FluorescenceEntry(const qixVsiDimension& dimension, std::int32_t channel)
{
  // Dimensions of another kind give null, so callers can simply loop over all dimensions. The
  // pointer returned points into the dimension's own values and is valid only as long as they are.
  if (dimension.kind != 4 || channel < 0 || static_cast<std::size_t>(channel) >= dimension.values.size())
    return nullptr;
  const qixVsiDimensionEntry& entry = dimension.values[static_cast<std::size_t>(channel)];
  return entry.code == 2 ? &entry : nullptr;
}

}  // namespace

// ---- qixVsiTiledImage ----

qixVsiTiledImage::qixVsiTiledImage(std::shared_ptr<qixFile> file, std::vector<std::shared_ptr<qixFileImage>> templates)
    : m_file(std::move(file)), m_templates(std::move(templates))
{
}

qixVsiTiledImage::~qixVsiTiledImage()
{
  // The tiles go before the templates and the file they point at.
  ClearTiles();
}

const qixString& qixVsiTiledImage::GetClassName() const
{
  return kTiledClassName;
}

qixVariant qixVsiTiledImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  // The first tile present in row order answers for the level. Without tiles the result is null,
  // and the base class is not asked.
  if (key == qixImageKeys::BackgroundColor) {
    for (const auto& row : GetTiles())
      for (const auto& tile : row)
        if (tile)
          return tile->GetMetadata(key, options);
    return qixVariant();
  }
  return qixTiledImage::GetMetadata(key, options);
}

// Returns null when the plane, channel and level have no chunk. The template slot is both input
// and output: it brings in the template of an earlier level and leaves with the one used last.
std::unique_ptr<qixVsiTiledImage> CreateVsiLevelImage(const qixVsiFrameFile& frameFile, const qixRect& frame,
                                                      float wavelength, std::int32_t channel, std::int32_t z,
                                                      std::int32_t level, std::int32_t bits,
                                                      std::shared_ptr<qixFileImage>& templateSlot)
{
  // The grid is sized by the highest indices present, not by the number of chunks: chunks in
  // columns 0 and 5 alone give six columns, four of them empty.
  std::int64_t columns = 0, rows = 0;
  for (const auto& [key, chunk] : frameFile.GetChunks()) {
    if (key.channel != channel || key.z != z || key.level != level)
      continue;
    columns = std::max<std::int64_t>(columns, std::int64_t{key.column} + 1);
    rows = std::max<std::int64_t>(rows, std::int64_t{key.row} + 1);
  }
  if (columns == 0 || rows == 0)
    return nullptr;
  // Both factors are at most 2^31, so the product fits in 64 bits. The check comes before the grid
  // is allocated, as a single chunk with high indices would be enough to ask for a huge one.
  if (columns * rows > kMaxGridPlaces)
    ThrowVsiError(FormatString("Tile grid of %lld x %lld tiles is too large", static_cast<long long>(columns),
                               static_cast<long long>(rows)));
  // The edges are widened before the subtraction so that it cannot overflow 32 bits. Each level
  // halves the size, rounding down: 1001 pixels at level 3 give 125.
  const std::int64_t width = (std::int64_t{frame.right} - frame.left) >> level;
  const std::int64_t height = (std::int64_t{frame.bottom} - frame.top) >> level;
  // A frame too small for this level has no pixels there.
  if ((width < 1 || height < 1) && (width != 0 || height != 0))
    return nullptr;

  const qixVsiEtsHeader& ets = frameFile.GetEtsHeader();
  const qixSize tileSize{Checked32(ets.tileWidth, "tile width"), Checked32(ets.tileHeight, "tile height")};
  const std::shared_ptr<qixVsiTransparencyMask>& mask = frameFile.GetMask();
  std::vector<std::shared_ptr<qixFileImage>> templates;
  qixTiledImage::TileRows grid(static_cast<std::size_t>(rows));
  for (std::int64_t r = 0; r < rows; ++r) {
    grid[static_cast<std::size_t>(r)].resize(static_cast<std::size_t>(columns));
    for (std::int64_t c = 0; c < columns; ++c) {
      // The values follow the member order of the key, with the plane before the channel, unlike
      // this function's parameters. Swapping them would still compile but find the wrong chunks.
      const qixVsiChunkKey key{static_cast<std::int32_t>(c), static_cast<std::int32_t>(r), z, channel, level};
      const auto it = frameFile.GetChunks().find(key);
      // A missing chunk is no error; its place in the grid stays null, and code that walks the
      // tiles must allow for that.
      if (it == frameFile.GetChunks().end())
        continue;
      std::unique_ptr<qixLightweightImage> tile =
          CreateVsiChunkTile(it->second, ets, frameFile.GetFile(), bits, tileSize, templateSlot,
                             frameFile.GetTileCache());
      // The slot may hold another template after a tile was made, so each change is recorded. The
      // level image shares ownership of the recorded templates and thereby keeps them alive for
      // its tiles.
      if (templates.empty() || templates.back() != templateSlot)
        templates.push_back(templateSlot);
      // With a mask present each tile is wrapped, whether or not a mask tile exists at its place;
      // HasMaskedTile tells the two cases apart later.
      if (mask && mask->IsPresent())
        tile = std::make_unique<qixVsiMaskedImage>(std::move(tile), mask, mask->FindTile(level, key.column, key.row));
      grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = std::move(tile);
    }
  }
  if (templateSlot)
    templateSlot->SetWavelength(wavelength);
  auto image = std::make_unique<qixVsiTiledImage>(frameFile.GetFile(), std::move(templates));
  image->SetSourceName(frameFile.GetPath());
  image->SetTiles(std::move(grid), {static_cast<std::int32_t>(std::max<std::int64_t>(width, 0)),
                                    static_cast<std::int32_t>(std::max<std::int64_t>(height, 0))});
  return image;
}

// ---- qixVsiPyramidImage ----

qixVsiPyramidImage::qixVsiPyramidImage(const qixVsiFrameFile& frameFile, const qixVsiStackProperties& properties,
                                       const qixRect& frame, std::int32_t bits, bool maskedOnly, float wavelength,
                                       std::int32_t channel, std::int32_t z)
{
  // Starts empty for each pyramid and is passed through all its levels, so that a later level can
  // go on with the template of an earlier one.
  std::shared_ptr<qixFileImage> templateSlot;
  Levels levels;
  for (std::int32_t level = 0; level < frameFile.GetLevelCount(); ++level) {
    std::unique_ptr<qixVsiTiledImage> image =
        CreateVsiLevelImage(frameFile, frame, wavelength, channel, z, level, bits, templateSlot);
    // A level left out does not end the loop, so positions in the level list may differ from the
    // level numbers in the file.
    if (!image || (maskedOnly && !HasMaskedTile(*image)))
      continue;
    levels.push_back(std::move(image));
  }
  // Leaves an object without levels, size or bounds. The z-stack constructor tests HasLevels and
  // drops it.
  if (levels.empty())
    return;
  // Read before the levels are moved away. The first level kept sets the size from which the
  // physical bounds are worked out.
  const qixSize size = levels.front()->GetRawPixelDimensions();
  SetLevels(std::move(levels), true);
  // The pixel size is rounded to whole units before it is multiplied. A scaled pixel size of 345.4
  // becomes 345, so 1000 pixels span 345000 units, not 345400.
  const double f = properties.GetUnitFactor();
  const std::int64_t px = Near(f * properties.pixelSize.first);
  const std::int64_t py = Near(f * properties.pixelSize.second);
  const std::int64_t ox = Near(f * properties.origin.first);
  const std::int64_t oy = Near(f * properties.origin.second);
  SetPhysicalBounds({Checked32(ox, "origin"), Checked32(oy, "origin"), Checked32(ox + px * size.width, "bounds"),
                     Checked32(oy + py * size.height, "bounds")});
  SetWavelength(wavelength);
}

qixVsiPyramidImage::~qixVsiPyramidImage() = default;

const qixString& qixVsiPyramidImage::GetClassName() const
{
  return kPyramidClassName;
}

qixVariant qixVsiPyramidImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  // The last level in the list answers; a pyramid without levels falls through to the base class.
  if (key == qixImageKeys::BackgroundColor && HasLevels())
    return GetLevels().back()->GetMetadata(key, options);
  return qixPyramidImage::GetMetadata(key, options);
}

// ---- qixVsiZStackImage ----

qixVsiZStackImage::qixVsiZStackImage(const qixVsiFrameFile& frameFile, const qixVsiDimensions& dimensions,
                                     const qixVsiStackProperties& properties, const qixRect& frame,
                                     std::int32_t bits, std::int32_t spacing, bool maskedOnly, std::int32_t channel)
    : m_spacing(spacing)
{
  using namespace qixImageKeys;
  // Stays 0 when the channel has no fluorescence entry. It is needed before the planes are made,
  // as each pyramid takes it in its constructor.
  float wavelength = 0.0f;
  for (const qixVsiDimension& dimension : dimensions) {
    if (const qixVsiDimensionEntry* entry = FluorescenceEntry(dimension, channel)) {
      wavelength = static_cast<float>(entry->value);
      break;
    }
  }
  const std::int32_t n = frameFile.GetZCount();
  // Puts plane n / 2 at height 0. With a spacing of 1000, five planes run from -2000 to 2000, and
  // four run from -2000 to 1000.
  const std::int64_t first = -static_cast<std::int64_t>(n / 2) * spacing;
  for (std::int32_t i = 0; i < n; ++i) {
    auto layer = std::make_unique<qixVsiPyramidImage>(frameFile, properties, frame, bits, maskedOnly, wavelength,
                                                      channel, i);
    // The heights come from the plane index, so a skipped plane leaves a gap and does not shift
    // the others.
    if (!layer->HasLevels())
      continue;
    const std::int32_t z = Checked32(std::int64_t{i} * spacing + first, "plane position");
    // FindNearestLayer reads this key back to choose a plane, so it must match the height given to
    // AddLayer.
    layer->SetMetadata(PhysicalZ, qixVariant(z));
    m_layerImages.push_back(std::move(layer));
    AddLayer(z);
  }
  // From here on at least one plane exists, which the use of front() below relies on.
  if (m_layerImages.empty())
    ThrowVsiError("No z-layers");

  // The first value group wins if it was read, then the second; with neither, no Lens is stored.
  const qixVsiValueGroup* group = properties.first.volume.IsRead()    ? &properties.first
                                  : properties.second.volume.IsRead() ? &properties.second
                                                                      : nullptr;
  if (group) {
    const double objective = group->hasReal ? group->real : 0.0;
    if (objective != 0.0 || std::isnan(objective))
      SetMetadata(Lens, qixVariant(objective));
  }
  // A stack gamma of 2 gives a default of about 0.9, and a gamma of 1 gives about 1.8.
  SetMetadata(DefaultGamma, qixVariant(static_cast<double>(1.8f) / properties.gamma));
  // The default for a channel without a fluorescence entry; the loop below replaces it with 1 when
  // it finds one.
  SetMetadata(IlluminationMode, qixVariant(0));
  for (const qixVsiDimension& dimension : dimensions) {
    if (const qixVsiDimensionEntry* entry = FluorescenceEntry(dimension, channel)) {
      SetMetadata(IlluminationMode, qixVariant(1));
      SetMetadata(WaveLength, qixVariant(entry->value));
      SetMetadata(FilterSetName, qixVariant(entry->name));
    }
  }
  SetWavelength(wavelength);
  // The first plane kept gives the size and the bounds of the whole stack; all planes are built
  // from the same frame and stack properties.
  const qixVsiPyramidImage& front = *m_layerImages.front();
  const qixSize size = front.GetRawPixelDimensions();
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;
  SetPhysicalBounds(front.GetPhysicalBounds());
  m_initialised = true;
}

qixVsiZStackImage::~qixVsiZStackImage() = default;

void qixVsiZStackImage::CheckLayers() const
{
  if (m_layerImages.empty())
    ThrowVsiError("No z-layers present");
}

qixVsiPyramidImage& qixVsiZStackImage::FindNearestLayer(std::int32_t z) const
{
  CheckLayers();
  qixVsiPyramidImage* best = nullptr;
  std::int64_t bestDistance = 0;
  for (const auto& layer : m_layerImages) {
    const std::int64_t distance =
        std::llabs(static_cast<std::int64_t>(layer->GetMetadata(qixImageKeys::PhysicalZ).GetInt()) - z);
    // The strict comparison keeps the earlier plane on a tie: with planes at -1000 and 0, a
    // request for -500 gets the one at -1000.
    if (!best || distance < bestDistance) {
      best = layer.get();
      bestDistance = distance;
    }
  }
  return *best;
}

std::int32_t qixVsiZStackImage::GetNoChannels() const
{
  // The first plane speaks for the whole stack here and in the pixel format queries below; the
  // check before it turns an empty stack into an error.
  CheckLayers();
  return m_layerImages.front()->GetNoChannels();
}

std::uint64_t qixVsiZStackImage::GetDataSize() const
{
  std::uint64_t total = 0;
  for (const auto& layer : m_layerImages)
    total += layer->GetDataSize();
  return total;
}

const qixString& qixVsiZStackImage::GetClassName() const
{
  return kZStackClassName;
}

qixPixelFormatRanges qixVsiZStackImage::GetCompatiblePixelFormats() const
{
  CheckLayers();
  return m_layerImages.front()->GetCompatiblePixelFormats();
}

qixPixelFormat qixVsiZStackImage::GetPixelFormat() const
{
  CheckLayers();
  return m_layerImages.front()->GetPixelFormat();
}

std::int32_t qixVsiZStackImage::GetBitsPerChannel() const
{
  CheckLayers();
  return m_layerImages.front()->GetBitsPerChannel();
}

void qixVsiZStackImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                          const qixRect& destinationRect, const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", true);
  const std::int32_t z = GetPhysicalZ(options);
  // Values below the limit are focus codes, not heights, so they must be sorted out before a
  // nearest plane is looked up.
  if (z < qixFocusCodeLimit) {
    ScaleExtendedFocus(destination, sourceRect, destinationRect, options);
    return;
  }
  FindNearestLayer(z).ScaleFromROIToROI(destination, sourceRect, destinationRect, options);
}

void qixVsiZStackImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", true);
  const qixRect bounds = GetBounds();
  auto conversion = destination.CreateColorConversion(GetCompatiblePixelFormats(), bounds,
                                                      GetColorProfile(qixEmptyOptions),
                                                      {m_pixelWidth, m_pixelHeight}, options);
  // Source and destination rectangles are the same, so the pixels are drawn unscaled into the
  // conversion's image, which is released only afterwards.
  ScaleFromROIToROI(conversion->GetImage(), bounds, bounds, options);
  conversion->Release();
}

qixVariant qixVsiZStackImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  // Taken from the plane nearest height 0, normally the middle one, without looking at the stack's
  // own metadata. It throws when there are no planes.
  if (key == qixImageKeys::BackgroundColor)
    return FindNearestLayer(0).GetMetadata(key, options);
  qixVariant value = qixImage::GetMetadata(key, options);
  // The stack's own values come first; the first plane only fills in keys the stack lacks.
  if (value.IsNull() && !m_layerImages.empty())
    value = m_layerImages.front()->GetMetadata(key, options);
  return value;
}

void qixVsiZStackImage::Close()
{
  qixZStackImageBase::Close();
}

void qixVsiZStackImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  // Maps the whole image onto the whole destination. As it goes through ScaleFromROIToROI, the
  // plane or focus code in the options applies here as well.
  ScaleFromROIToROI(destination, GetBounds(), destination.GetBounds(), options);
}
