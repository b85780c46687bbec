/*
 * Serves pixels that lie uncompressed in a file by reading the sampled rows on request and copying
 * them into a raw image handed out by the destination's conversion context. Init checks the
 * geometry, takes the file and opens the image. ConvertTo and Resize both end in
 * ScaleFromROIToROI, where the seeking, sample mapping and channel copying happen. Byte order and
 * sample mapping are state that those reads depend on; they have to be set after Init, because
 * Init starts with Close, which puts both back to their defaults.
 */
#include "image/qixUncompressedFileImage.h"

#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "image/qixColorConversion.h"
#include "image/qixRawBufferImage.h"
#include "image/qixRegionRequest.h"

#include <climits>
#include <utility>
#include <cstring>
#include <vector>

namespace {

// Where each destination channel takes its sample: start and step in samples.
struct ChannelMap {
  int start;
  int step;
};

// Destination channel c takes source sample start + c * step. {2, -1} yields samples 2, 1, 0 and
// so exchanges red and blue, {0, 0} repeats a single grey sample, and {0, 1} copies in order. The
// one-channel destination is tested first, so it takes sample 0 whatever the source holds.
ChannelMap MapChannels(const qixPixelFormat& source, const qixPixelFormat& destination)
{
  if (destination.colourModel == source.colourModel || destination.channels == 1)
    return {0, 1};
  if (source.channels == 1)
    return {0, 0};
  return {2, -1};
}

}  // namespace

qixUncompressedFileImage::qixUncompressedFileImage() = default;

qixUncompressedFileImage::~qixUncompressedFileImage()
{
  // The region reads from the owned file: let it go first.
  SetFile(nullptr);
  m_ownFile.reset();
}

void qixUncompressedFileImage::Init(std::unique_ptr<qixFile> file, const qixSize& sizeIn, const qixPixelFormat& format)
{
  // Closing before the checks means that a refused size or format leaves the image closed instead
  // of showing the previous file.
  Close();
  // A height of 0 (or one that cannot be negated) describes no rows at all;
  // it is refused like a width of 0.
  if (sizeIn.width <= 0 || sizeIn.height == 0 || sizeIn.height == INT_MIN)
    throw qixImageException(8, GetClassName() + "::Init");
  const qixSize size{sizeIn.width, sizeIn.height < 0 ? -sizeIn.height : sizeIn.height};
  if (size.width > qixLimits::kMaxImageDimension || size.height > qixLimits::kMaxImageDimension)
    throw qixImageException(8, FormatString("%s::Init: %d x %d pixels exceed the image size limit",
                                            GetClassName().c_str(), size.width, size.height));
  ValidatePixelFormat(format);
  SetFile(std::move(file));
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;
  m_format = format;
  // The sign has to come from sizeIn, since size already holds the positive height: -480 gives 480
  // rows and a set mark.
  m_bottomUp = sizeIn.height < 0;
  SetDataSize(static_cast<std::uint64_t>(format.GetRowStep(size.width) * size.height));
  m_initialised = true;
}

qixPixelFormatRanges qixUncompressedFileImage::GetCompatiblePixelFormats() const
{
  // Both ends of a range share bits and packing and differ just in row alignment, 0 to INT_MAX.
  // Sample depth therefore stays the same and the copy loop can move whole samples.
  const auto range = [this](std::int32_t channels, std::int32_t model) {
    return qixPixelFormatRange{{m_format.bits, channels, m_format.packing, 0, model},
                               {m_format.bits, channels, m_format.packing, INT_MAX, model}};
  };
  // Grey leads for one-channel images, so that an empty destination takes
  // their own layout instead of three times the memory.
  if (m_format.channels == 1)
    return {range(1, qixPixelFormat::ModelGrey), range(3, qixPixelFormat::ModelBGR),
            range(3, qixPixelFormat::ModelRGB)};
  return {range(3, qixPixelFormat::ModelBGR), range(3, qixPixelFormat::ModelRGB)};
}

void qixUncompressedFileImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", true);
  const qixRect bounds{0, 0, m_pixelWidth, m_pixelHeight};
  // Passing this image's own dimensions makes the working image as large as the source, whatever
  // the destination's present size. That is why bounds can serve below as both source and target
  // rectangle.
  auto context = destination.CreateColorConversion(GetCompatiblePixelFormats(), bounds, GetColorProfile(options),
                                                   GetRawPixelDimensions(), options);
  // The context applies the profile: the sampling itself must not.
  qixImageOptions inner = options;
  inner["usecolorprofile"] = false;
  ScaleFromROIToROI(context->GetImage(), bounds, bounds, inner);
  context->Release();
}

void qixUncompressedFileImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                        const qixRect& destinationRect, const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
  qixRect source;
  qixRect target;
  // With nothing left after clipping, the call ends before a context is created or the file is
  // opened.
  if (!ClipRegionRequest(sourceRect, GetBounds(), destinationRect, destination.GetBounds(), source, target))
    return;

  // The empty size selects the destination's own dimensions, so target coordinates address the
  // working image directly.
  auto context = destination.CreateColorConversion(GetCompatiblePixelFormats(), target, GetColorProfile(options),
                                                   qixSize{}, options);
  qixRawBufferImage& image = context->GetImage();
  const qixPixelFormat& out = image.GetStoredPixelFormat();
  if (out.channels != 1 && out.channels != 3)
    throw qixImageException(8, "invalid pixel format");

  // Extra samples count here but not in the output pixel: three 8-bit channels plus one extra
  // sample advance 4 bytes in the file row and 3 in the output, which drops the fourth.
  const int pixelBytes = GetStoredFormat().GetBytesPerPixelExact();
  const int sampleBytes = m_format.bits > 8 ? 2 : 1;
  const int outPixelBytes = out.GetBytesPerPixelExact();
  const ChannelMap map = MapChannels(m_format, out);
  const std::int32_t sourceWidth = source.right - source.left;
  const std::int32_t sourceHeight = source.bottom - source.top;
  const std::int32_t targetWidth = target.right - target.left;
  const std::int32_t targetHeight = target.bottom - target.top;
  // Source pixels per target pixel. 100 source columns on 40 target columns give 2.5, so target
  // column 3 reads source column 7, counted from source.left, where the row buffer begins.
  const float sx = static_cast<float>(sourceWidth) / static_cast<float>(targetWidth);
  const float sy = static_cast<float>(sourceHeight) / static_cast<float>(targetHeight);
  const std::int64_t rowStep = GetFileRowStep();
  // The row buffer stays in the file's byte order, which MapSamples is told about; big-endian
  // words are swapped after they reach the output.
  const bool swapSamples = sampleBytes == 2 && !m_littleEndian;

  qixFileAccessor accessor = GetFile()->OpenRead(m_bottomUp ? 0 : FileRandomAccess);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(pixelBytes) * sourceWidth);
  // Remembers which row the buffer holds, so that enlarging does not read a row again: at sy = 0.5
  // target rows 0 and 1 share source row 0. The start value -1 forces the first read.
  std::int64_t loadedRow = -1;
  for (std::int32_t i = 0; i < targetHeight; ++i) {
    const std::int64_t n = source.top + static_cast<std::int64_t>(static_cast<float>(i) * sy);
    if (n != loadedRow) {
      // Row n counts from the top of the picture. In a bottom-up file of 100 rows, row 0 is stored
      // as row 99.
      const std::int64_t stored = m_bottomUp ? m_pixelHeight - 1 - n : n;
      accessor.Seek(stored * rowStep + static_cast<std::int64_t>(pixelBytes) * source.left);
      accessor.Read(row.data(), static_cast<std::uint32_t>(row.size()), "row buffer");
      MapSamples(row.data(), row.size() / static_cast<std::size_t>(sampleBytes), sampleBytes, m_littleEndian,
                 m_sampleMapping);
      loadedRow = n;
    }
    std::uint8_t* to = image.GetPixelAddress({target.left, target.top + i}, true);
    for (std::int32_t j = 0; j < targetWidth; ++j, to += outPixelBytes) {
      const std::int64_t column = static_cast<std::int64_t>(static_cast<float>(j) * sx);
      const std::uint8_t* from = row.data() + column * pixelBytes;
      for (int c = 0; c < out.channels; ++c)
        std::memcpy(to + c * sampleBytes, from + (map.start + c * map.step) * sampleBytes, sampleBytes);
      if (swapSamples)
        for (int c = 0; c < out.channels; ++c)
          std::swap(to[2 * c], to[2 * c + 1]);
    }
  }

  qixColor colour;
  // Runs after sampling, when the grey value already stands in all three channels, and before
  // Release passes the pixels on.
  if (m_format.channels == 1 && out.channels == 3 && GetPseudoColor(*this, options, colour))
    qixRawBufferImage::PaintPseudoColor(image, colour, GetWavelength(options), target);
  context->Release();
}

void qixUncompressedFileImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  // Needs an initialised destination, unlike ConvertTo, because the destination's bounds determine
  // the scale.
  CheckOperation("Resize", destination.IsInitialised());
  ScaleFromROIToROI(destination, GetBounds(), destination.GetBounds(), options);
}

// The base class closes before m_ownFile goes, since its region may still read from that file.
// Init calls this too, so a derived class that keeps its file in m_ownFile must hand it over after
// Init, or it is destroyed there.
void qixUncompressedFileImage::Close()
{
  m_bottomUp = false;
  m_littleEndian = true;
  m_sampleMapping = {};
  qixFileImage::Close();
  m_ownFile.reset();
  Reset();
}

void qixUncompressedFileImage::CopyFromImage(qixImage&, const qixRect&, const qixImageOptions&)
{
  throw qixImageException(1029, GetClassName() + "::ConvertFrom");
}
