#include "formats/tiff/qixTiffImage.h"

#include "formats/tiff/qixTiffReader.h"
#include "formats/tiff/qixTiffWriter.h"
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "image/qixPyramidImage.h"

#include <cstdlib>

namespace {

const qixString kTiffImageClassName = "qixTiffImage";

// Whether a directory of the main chain is a reduced copy of the first
// image: NewSubfileType says "reduced" (and not "mask"), the pixels are of
// the same kind, both sides are smaller than the previous level's, and the
// two sides are reduced alike to within a pixel (a thumbnail of another
// shape is not a level).
bool IsReducedLevel(qixTiffReader& reader, const qixTiffTagBlock& block, const qixImage& level, const qixImage& first,
                    const qixSize& previous)
{
  if (!block.Find(qixTiffTag::NewSubfileType))
    return false;
  const std::int64_t kind = reader.GetTagValue(block, qixTiffTag::NewSubfileType).GetInt64();
  if ((kind & 1) == 0 || (kind & 4) != 0)
    return false;
  const qixSize full = first.GetRawPixelDimensions();
  const qixSize size = level.GetRawPixelDimensions();
  if (size.width >= previous.width || size.height >= previous.height || size.width < 1 || size.height < 1)
    return false;
  if (level.GetNoChannels() != first.GetNoChannels() || level.GetBitsPerChannel() != first.GetBitsPerChannel())
    return false;
  const std::int64_t skew = static_cast<std::int64_t>(size.height) * full.width -
                            static_cast<std::int64_t>(size.width) * full.height;
  return std::llabs(skew) <= static_cast<std::int64_t>(full.width) + full.height;
}

// The first image with the reduced images that follow it in the main chain
// (libvips' pyramid layout, GeoTIFF overviews) as its pyramid levels, as
// SubIFD levels are used. The walk stops at the first directory that is not
// such a level; an image with SubIFD levels keeps those.
std::unique_ptr<qixImage> WithChainLevels(qixTiffReader& reader, std::int64_t next, std::unique_ptr<qixImage> first)
{
  if (next == 0 || dynamic_cast<qixPyramidImage*>(first.get()) != nullptr)
    return first;
  qixPyramidImage::Levels levels;
  qixSize previous = first->GetRawPixelDimensions();
  try {
    while (next != 0) {
      qixTiffTagBlock block;
      reader.ReadDirectory(next, block, true);
      if (block.Find(qixTiffTag::SubIFDs))
        break;
      std::unique_ptr<qixImage> level = reader.CreateImage(block, false);
      if (!level || !IsReducedLevel(reader, block, *level, *first, previous))
        break;
      previous = level->GetRawPixelDimensions();
      levels.push_back(std::move(level));
    }
  } catch (const qixException& e) {
    // The first image stands on its own; a damaged later directory only
    // ends the levels there.
    LogFormat("Reduced images of TIFF file '%s' end at a damaged directory: %s", reader.GetFilenameText().c_str(),
              e.GetMessage().c_str());
  }
  if (levels.empty())
    return first;
  levels.insert(levels.begin(), std::move(first));
  return std::make_unique<qixPyramidImage>(std::move(levels));
}

}  // namespace

qixTiffImage::qixTiffImage(std::unique_ptr<qixFile> file, bool read)
{
  SetFile(std::move(file));
  if (!read)
    return;
  qixTiffReader reader(GetFile());
  SetDataSize(static_cast<std::uint64_t>(reader.GetFileSize()));
  std::int64_t offset = reader.GetFirstIfdOffset();
  qixTiffTagBlock& block = reader.GetTagBlock();
  reader.ReadDirectory(offset, block, true);
  m_inner = WithChainLevels(reader, offset, reader.CreateImage(block, true));
  const qixSize size = m_inner->GetRawPixelDimensions();
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;
  // The resolution tags give the file its physical size.
  SetPhysicalBounds(m_inner->GetPhysicalBounds());
  m_initialised = true;
}

qixTiffImage::~qixTiffImage()
{
  m_inner.reset();
}

qixImage& qixTiffImage::Inner(const char* operation) const
{
  CheckOperation(operation, m_inner != nullptr);
  return *m_inner;
}

std::int32_t qixTiffImage::GetNoChannels() const
{
  return Inner("GetNoChannels").GetNoChannels();
}

const qixString& qixTiffImage::GetClassName() const
{
  return kTiffImageClassName;
}

qixString qixTiffImage::GetFormatName() const
{
  return "Tagged Image File Format";
}

qixPixelFormatRanges qixTiffImage::GetCompatiblePixelFormats() const
{
  return Inner("GetCompatiblePixelFormats").GetCompatiblePixelFormats();
}

qixPixelFormat qixTiffImage::GetPixelFormat() const
{
  return Inner("GetPixelFormat").GetPixelFormat();
}

std::int32_t qixTiffImage::GetBitsPerChannel() const
{
  return Inner("GetBitsPerChannel").GetBitsPerChannel();
}

void qixTiffImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  Inner("ConvertTo").ConvertTo(destination, options);
}

void qixTiffImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                     const qixRect& destinationRect, const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
  Inner("ScaleFromROIToROI").ScaleFromROIToROI(destination, sourceRect, destinationRect, options);
}

qixVariant qixTiffImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  qixImage& inner = Inner("GetMetadata");
  const auto own = m_metadata.find(key.GetFullName());
  if (own != m_metadata.end())
    return own->second;
  return inner.GetMetadata(key, options);
}

void qixTiffImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("Resize", destination.IsInitialised());
  Inner("Resize").Resize(destination, options);
}

void qixTiffImage::Close()
{
  m_inner.reset();
  qixFileImage::Close();
}

void qixTiffImage::CopyFromImage(qixImage& source, const qixRect&, const qixImageOptions& options)
{
  if (!GetFile())
    throw qixImageException(1029, kTiffImageClassName + "::ConvertFrom");
  // The pixels read before belong to the old content of the file.
  m_inner.reset();
  m_initialised = false;
  qixFileAccessor accessor = GetFile()->OpenWrite();
  const qixSize size = WriteTiffFile(accessor, source, options);
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;
  SetPhysicalBounds(source.GetPhysicalBounds());
  SetWavelength(source.GetWavelength(qixEmptyOptions));
  m_initialised = true;
}

std::unique_ptr<qixFileImage> CreateTiffImage(std::unique_ptr<qixFile> file, const qixImageOptions&)
{
  return std::make_unique<qixTiffImage>(std::move(file), true);
}

std::unique_ptr<qixWritableImage> CreateTiffWriter(std::unique_ptr<qixFile> file)
{
  return std::make_unique<qixTiffImage>(std::move(file), false);
}
