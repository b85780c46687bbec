#include "formats/tiff/qixTiffImage.h"

#include "formats/tiff/qixTiffReader.h"
#include "formats/tiff/qixTiffWriter.h"
#include "foundation/qixException.h"

namespace {

const qixString kClassName = "qixTiffImage";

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
  m_inner = reader.CreateImage(block, true);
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
  return kClassName;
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
    throw qixImageException(1029, kClassName + "::ConvertFrom");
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
