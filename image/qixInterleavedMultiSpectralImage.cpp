/*
 * Draws an image whose samples are separate filter-set channels as one colour picture.
 * SetSourceImage takes over the source and the filter sets and has to come before drawing. A draw
 * lets the source scale itself into a three-channel working buffer, then replaces the samples of
 * each pixel, in place, by the sum of the tinted channels. Pixel format and size questions are
 * answered from the source, while filter names, exposures and the sub-image count come from the
 * filter sets.
 */
#include "image/qixInterleavedMultiSpectralImage.h"

#include "foundation/qixException.h"
#include "image/qixColorConversion.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixRawPixels.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const qixString kInterleavedMultiSpectralImageClassName = "qixInterleavedMultiSpectralImage";

using Table = std::array<std::uint8_t, 256>;

// Maps a sample through the window low .. high, then gamma, then weight, and cuts off the
// fraction. With window 50 .. 150, weight 1 and gamma 1, sample 100 lands at 127.5 and is stored
// as 127; gamma 2 lifts it to 180.
Table MakeTable(float weight, float gamma, std::int32_t low, std::int32_t high)
{
  Table table{};
  const float range = static_cast<float>(high) - static_cast<float>(low);
  for (int j = 0; j < 256; ++j) {
    // An empty window would divide by zero, so it becomes a step: with low and high both 100,
    // sample 99 gives 0 and sample 100 gives 255. A high below low inverts the channel.
    float x = range == 0.0f ? (j >= low ? 255.0f : 0.0f) : (static_cast<float>(j - low) / range) * 255.0f;
    x = std::min(x, 255.0f);
    // Samples below the window are negative here and are raised to 0 first, since a negative base
    // with a fractional exponent gives NaN.
    const float y = std::pow(std::max(x, 0.0f) / 255.0f, 1.0f / gamma);
    const float z = std::min(y * weight * 255.0f, 255.0f);
    const float entry = std::max(z, 0.0f);  // NaN (gamma 0 at 0) gives 0
    // std::min and std::max pass a NaN first argument through, so this comparison is what turns it
    // into 0; converting NaN to an integer is undefined.
    table[static_cast<std::size_t>(j)] = entry >= 0.0f ? static_cast<std::uint8_t>(entry) : 0;
  }
  return table;
}

// The table index of a colour share of a sample: the product rounded half
// away from zero, kept inside the table for colours beyond 0 .. 1.
std::size_t Share(float colour, unsigned sample)
{
  // Colour 0.5 of sample 255 is 127.5 and gives index 128; colour 1.2 gives 306, held at 255.
  const long index = std::lround(colour * static_cast<float>(sample));
  return static_cast<std::size_t>(std::clamp(index, 0L, 255L));
}

}  // namespace

qixInterleavedMultiSpectralImage::~qixInterleavedMultiSpectralImage()
{
  m_source.reset();
}

void qixInterleavedMultiSpectralImage::Close()
{
  m_source.reset();
  qixImage::Close();
}

// The old source is closed before the new one is checked, so a failed call leaves the image
// without a source. The new one is moved only after both checks, so on those failures the caller
// still owns it.
void qixInterleavedMultiSpectralImage::SetSourceImage(std::unique_ptr<qixImage>&& source,
                                                      const std::vector<qixFilterSet>& filterSets)
{
  Close();
  if (!source)
    throw qixException(8, kInterleavedMultiSpectralImageClassName + "::SetSourceImage");
  const std::int32_t channels = source->GetNoChannels();
  // Fewer filter sets than channels is allowed: with three channels and two sets, the third
  // channel adds nothing to the picture.
  if (channels < static_cast<std::int32_t>(filterSets.size()))
    throw qixException(8, FormatString("The number of wavelengths provided (%d) is greater than the number of image "
                                       "channels (%d)",
                                       static_cast<int>(filterSets.size()), channels));
  m_filterSets = filterSets;
  m_source = std::move(source);
  const qixSize size = m_source->GetRawPixelDimensions();
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;
  m_physicalBounds = m_source->GetPhysicalBounds();
  // Counts the filter sets, not the source's channels; GetMetadata reads this value back from the
  // base class.
  SetMetadata(qixImageKeys::NoSubImages, qixVariant(static_cast<std::int32_t>(m_filterSets.size())));
  m_initialised = true;
}

std::int32_t qixInterleavedMultiSpectralImage::GetNoChannels() const
{
  CheckOperation("GetNoChannels", m_source != nullptr);
  return m_source->GetNoChannels();
}

qixPixelFormat qixInterleavedMultiSpectralImage::GetPixelFormat() const
{
  CheckOperation("GetPixelFormat", m_source != nullptr);
  return m_source->GetPixelFormat();
}

std::int32_t qixInterleavedMultiSpectralImage::GetBitsPerChannel() const
{
  CheckOperation("GetBitsPerChannel", m_source != nullptr);
  return m_source->GetBitsPerChannel();
}

std::uint64_t qixInterleavedMultiSpectralImage::GetDataSize() const
{
  return m_source ? m_source->GetDataSize() : 0;
}

qixPixelFormatRanges qixInterleavedMultiSpectralImage::GetCompatiblePixelFormats() const
{
  return m_source ? m_source->GetCompatiblePixelFormats() : qixPixelFormatRanges();
}

const qixString& qixInterleavedMultiSpectralImage::GetClassName() const
{
  return kInterleavedMultiSpectralImageClassName;
}

void qixInterleavedMultiSpectralImage::ConvertTo(qixWritableImage&, const qixImageOptions&) {}

void qixInterleavedMultiSpectralImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                                         const qixRect& destinationRect,
                                                         const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", m_source != nullptr);
  // The mix writes three samples per pixel: the working image is always a
  // colour image, whatever the destination (a grey destination receives the
  // converted result).
  qixPixelFormatRanges colour;
  for (const qixPixelFormatRange& range : GetCompatiblePixelFormats()) {
    if (range.max.channels == 3)
      colour.push_back(range);
  }
  if (colour.empty())
    colour.push_back(qixPixelFormatRange::Single(qixPixelFormatDefault));
  auto context = destination.CreateColorConversion(colour, destinationRect, GetColorProfile(qixEmptyOptions),
                                                   qixSize{}, qixEmptyOptions);
  qixRawBufferImage& working = context->GetImage();
  // The source writes its raw channel samples as if they were colours. They must be mixed before
  // the context is released, so that the destination receives the mixed picture.
  m_source->ScaleFromROIToROI(working, sourceRect, destinationRect, options);
  // Only the drawn rectangle is mixed: pixels around it may have been mixed
  // by earlier draws into the same destination.
  MixChannels(working, destinationRect, options);
  context->Release();
}

// Channel k of the source is read from the k-th colour sample of a pixel and tinted with filter
// set k. Hence the limits: one byte per sample to index the 256-entry tables, and three sets at
// most, as a pixel holds three samples.
void qixInterleavedMultiSpectralImage::MixChannels(qixRawBufferImage& image, const qixRect& rect,
                                                   const qixImageOptions& options) const
{
  const qixPixelFormat& format = image.GetStoredPixelFormat();
  if (format.GetBytesPerChannel() != 1)
    throw qixImageException(1028, FormatString("Unsupported bit-depth (%d)", format.bits));
  if (m_filterSets.size() > 3)
    throw qixImageException(
        1028, FormatString("Unsupported number of filter sets (%d)", static_cast<int>(m_filterSets.size())));
  if (format.channels != 3)
    throw qixImageException(1028, FormatString("Unsupported number of channels (%d)", format.channels));

  std::vector<Table> tables;
  // Options carry the set's number from 0, such as "subimage0" for the weight and "subimagegamma0"
  // for the gamma of the first set. A weight of 0 switches a channel off, as its whole table
  // becomes 0.
  for (std::size_t k = 0; k < m_filterSets.size(); ++k) {
    const int n = static_cast<int>(k);
    const auto option = [&](const char* name) { return options.Get(FormatString("%s%d", name, n)); };
    const qixVariant weight = option("subimage");
    const qixVariant gamma = option("subimagegamma");
    const qixVariant low = option("subimagelutmin");
    const qixVariant high = option("subimagelutmax");
    tables.push_back(MakeTable(weight.IsSet() ? weight.GetFloat() : 1.0f, gamma.IsSet() ? gamma.GetFloat() : 1.0f,
                               low.IsSet() ? low.GetInt() : 0, high.IsSet() ? high.GetInt() : 255));
  }

  // Clipped to the buffer, because the loop below writes through raw pointers. A rectangle wholly
  // outside becomes empty and ends the call.
  qixRect area = rect;
  const qixRect bounds = image.GetBounds();
  area.left = std::max(area.left, bounds.left);
  area.top = std::max(area.top, bounds.top);
  area.right = std::min(area.right, bounds.right);
  area.bottom = std::min(area.bottom, bounds.bottom);
  if (qixRawPixels::IsEmpty(area))
    return;
  // Any model other than RGB is taken as blue first; green is in the middle either way.
  const bool rgb = format.colourModel == qixPixelFormat::ModelRGB;
  const int redAt = rgb ? 0 : 2;
  const int blueAt = rgb ? 2 : 0;
  for (std::int32_t y = area.top; y < area.bottom; ++y) {
    std::uint8_t* pixel = image.GetPixelAddress({area.left, y}, true);
    for (std::int32_t x = area.left; x < area.right; ++x, pixel += 3) {
      unsigned samples[3];
      // Copied out in red, green, blue order before the pixel is overwritten, since each result
      // colour may need all three old samples.
      for (int k = 0; k < 3; ++k)
        samples[k] = pixel[rgb ? k : 2 - k];
      unsigned red = 0;
      unsigned green = 0;
      unsigned blue = 0;
      for (std::size_t k = 0; k < tables.size(); ++k) {
        const qixFilterSet& set = m_filterSets[k];
        const Table& table = tables[k];
        // The tint comes before the table, so the window sees the tinted share: for sample 100
        // with "subimagelutmin" 60, red 1 looks up 100 and shows, while green 0.5 looks up 50 and
        // gives 0. Sums stop at 255: entries 200 and 100 give 255, not a wrapped 44. A colour of 0
        // still adds entry 0, which is above 0 if the window starts far enough below 0.
        red = std::min(255u, red + table[Share(set.red, samples[k])]);
        green = std::min(255u, green + table[Share(set.green, samples[k])]);
        blue = std::min(255u, blue + table[Share(set.blue, samples[k])]);
      }
      pixel[redAt] = static_cast<std::uint8_t>(red);
      pixel[1] = static_cast<std::uint8_t>(green);
      pixel[blueAt] = static_cast<std::uint8_t>(blue);
    }
  }
}

qixVariant qixInterleavedMultiSpectralImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions&)
{
  const qixVariant subImage = key.GetAttribute("SubImage");
  if (subImage.IsSet()) {
    const std::int64_t index = subImage.GetInt64();
    // With three filter sets, 0 to 2 are valid; an index outside gives an unset variant rather
    // than an error.
    if (index < 0 || index >= static_cast<std::int64_t>(m_filterSets.size()))
      return qixVariant();
    return qixVariant(m_filterSets[static_cast<std::size_t>(index)].name);
  }
  if (key == qixImageKeys::FilterSetName || key == qixImageKeys::Exposure) {
    std::vector<qixString> texts;
    for (const qixFilterSet& set : m_filterSets)
      texts.push_back(key == qixImageKeys::Exposure ? FormatString("%d", set.exposureTime) : set.name);
    return JoinMetadataTexts(texts);
  }
  // Answered before the source is asked, since the source's own count would not describe these
  // filter sets.
  if (key == qixImageKeys::NoSubImages)
    return qixImage::GetMetadata(key, qixEmptyOptions);
  return m_source ? m_source->GetMetadata(key, qixEmptyOptions) : qixVariant();
}
