/*
 * Presents a list of resolution levels as one image of level 0's size. Drawing clips the request,
 * derives a scale, picks a level, maps the source rectangle into that level's pixels and lets the
 * level draw straight into the destination. Resize and ConvertTo both go through that path.
 * SetLevels must have installed the levels first; they supply most formats and metadata, and after
 * Close operations that need a level are refused.
 */
#include "image/qixPyramidImage.h"

#include "foundation/qixException.h"
#include "foundation/qixRounding.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixRegionRequest.h"

#include <algorithm>
#include <cmath>

namespace {

const qixString kPyramidImageClassName = "qixPyramidImage";

}  // namespace

qixPyramidImage::qixPyramidImage() = default;

qixPyramidImage::qixPyramidImage(Levels levels)
{
  // The returned list is ignored, as it is empty when open is true.
  SetLevels(std::move(levels), true);
}

qixPyramidImage::~qixPyramidImage()
{
  m_levels.clear();
}

const qixString& qixPyramidImage::GetClassName() const
{
  return kPyramidImageClassName;
}

qixPyramidImage::Levels qixPyramidImage::SetLevels(Levels levels, bool open)
{
  const qixString refusal = kPyramidImageClassName + "::SetLevels";
  if (levels.empty())
    throw qixImageException(8, refusal);
  // This loop finishes before the first level is dereferenced below, so a null anywhere in the
  // list is refused without touching a level.
  for (const auto& level : levels) {
    if (!level)
      throw qixImageException(8, refusal);
  }
  const qixRect bounds = levels.front()->GetPhysicalBounds();
  for (const auto& level : levels) {
    const qixSize size = level->GetRawPixelDimensions();
    // Also protects the ratios further down, which divide by the second level's height and width.
    if (size.width < 1 || size.height < 1)
      throw qixImageException(8, refusal);
  }
  const qixSize full = levels.front()->GetRawPixelDimensions();

  // Stays empty when open is set, because Close has then deleted the old levels; otherwise it
  // carries them out to the caller. Either way m_levels is given up before the new list moves in.
  Levels old;
  if (open)
    Close();
  else
    old = std::move(m_levels);
  m_levels = std::move(levels);
  SetPhysicalBounds(bounds);
  m_pixelWidth = full.width;
  m_pixelHeight = full.height;
  if (m_levels.size() >= 2) {
    const qixSize second = m_levels[1]->GetRawPixelDimensions();
    // With level 0 at 6001 x 4000 and level 1 at 1500 x 1000, both ratios round to 4 and 4 is
    // stored. The mean is an integer division, so ratios 2 and 3 store 2.
    const std::int64_t rh = qixRounding::RoundToInt(static_cast<double>(full.height) / second.height);
    const std::int64_t rw = qixRounding::RoundToInt(static_cast<double>(full.width) / second.width);
    SetMetadata(qixImageKeys::PyramidRatio, qixVariant(static_cast<std::int32_t>((rh + rw) / 2)));
  }
  if (open)
    m_initialised = true;
  return old;
}

std::vector<const qixImage*> qixPyramidImage::GetLevelImages() const
{
  return LevelPointers(m_levels);
}

qixImage* qixPyramidImage::FindLevel(float scale) const
{
  // The leading :: selects the free function; without it the name would resolve to this member.
  // Level 0's stored size is the reference for the scale.
  return ::FindLevel(m_levels, {m_pixelWidth, m_pixelHeight}, scale);
}

qixImage& qixPyramidImage::RequireLevel(const char* operation) const
{
  if (m_levels.empty())
    throw qixImageException(1029, kPyramidImageClassName + "::" + operation);
  return *m_levels.front();
}

std::int32_t qixPyramidImage::GetNoChannels() const
{
  return m_levels.empty() ? 3 : m_levels.front()->GetNoChannels();
}

std::uint64_t qixPyramidImage::GetDataSize() const
{
  std::uint64_t sum = 0;
  for (const auto& level : m_levels)
    sum += level->GetDataSize();
  return sum;
}

qixPixelFormatRanges qixPyramidImage::GetCompatiblePixelFormats() const
{
  // Two checks, because Close leaves the initialised flag set: a closed pyramid can pass this one
  // and is then refused by RequireLevel.
  CheckOperation("GetCompatiblePixelFormats", true);
  return RequireLevel("GetCompatiblePixelFormats").GetCompatiblePixelFormats();
}

qixPixelFormat qixPyramidImage::GetPixelFormat() const
{
  return m_levels.empty() ? qixPixelFormatDefault : m_levels.front()->GetPixelFormat();
}

std::int32_t qixPyramidImage::GetBitsPerChannel() const
{
  // Starting at 8 sets the floor, which is also the answer without levels.
  std::int32_t bits = 8;
  for (const auto& level : m_levels)
    bits = std::max(bits, level->GetBitsPerChannel());
  return bits;
}

void qixPyramidImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                        const qixRect& destinationRect, const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
  qixRect source;
  qixRect target;
  if (!ClipRegionRequest(sourceRect, GetBounds(), destinationRect, destination.GetBounds(), source, target))
    return;
  // The larger factor decides, so the level has enough detail on both axes: a source 4000 wide and
  // 2000 high drawn into 400 x 400 gives max(0.2, 0.1) = 0.2.
  const float scale = std::max(static_cast<float>(target.bottom - target.top) / static_cast<float>(source.bottom - source.top),
                               static_cast<float>(target.right - target.left) / static_cast<float>(source.right - source.left));
  // Called for its exception only: FindLevel returns null without levels, and the next line
  // dereferences its result.
  RequireLevel("ScaleFromROIToROI");
  qixImage& level = *FindLevel(scale);
  // Each axis by the level's real size: converters round level sizes down,
  // and a whole-number ratio would leave the last row or column undrawn.
  const qixRect mapped = MapRectToLevel(source, {m_pixelWidth, m_pixelHeight}, level.GetRawPixelDimensions());
  level.ScaleFromROIToROI(destination, mapped, target, options);
}

void qixPyramidImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("Resize", destination.IsInitialised());
  ScaleFromROIToROI(destination, GetBounds(), destination.GetBounds(), options);
}

void qixPyramidImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", true);
  // The temporary has level 0's full size, so memory grows with the whole slide and not with the
  // destination. The caller's options act on the rendering; the copy gets empty ones.
  qixRawBufferImage whole(GetRawPixelDimensions(), qixPixelFormatEmpty);
  ScaleFromROIToROI(whole, GetBounds(), whole.GetBounds(), options);
  destination.CopyFromImage(whole, whole.GetBounds(), qixEmptyOptions);
}

qixVariant qixPyramidImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  if (key == qixImageKeys::BackgroundColor) {
    // Scale 0 asks for the smallest level. A pyramid without levels yields an unset variant.
    qixImage* smallest = FindLevel(0.0f);
    return smallest ? smallest->GetMetadata(key, options) : qixVariant();
  }
  if (key == qixImageKeys::UncompressedDataSize) {
    // The pyramid's own value is not consulted for this key, and the levels are asked with empty
    // options. Without levels the sum is a set value of 0, not an unset variant.
    std::int64_t sum = 0;
    for (const auto& level : m_levels)
      sum += level->GetMetadata(key, qixEmptyOptions).GetInt64();
    return qixVariant(sum);
  }
  qixVariant own = qixImage::GetMetadata(key, options);
  if (own.IsSet() || m_levels.empty())
    return own;
  return m_levels.front()->GetMetadata(key, options);
}

void qixPyramidImage::SetWavelength(float nanometres)
{
  qixImage::SetWavelength(nanometres);
  // Passed on so that a level asked directly reports the same wavelength as the pyramid.
  for (const auto& level : m_levels)
    level->SetWavelength(nanometres);
}

void qixPyramidImage::Close()
{
  // The base class's Close is not called, which is why size and flag outlive the levels; SetLevels
  // writes them anew.
  m_levels.clear();
}
