/*
 * Keeps the encoded bytes and lets the base class do the parsing and decoding, handing it a
 * separate qixUicBuffer for the header and for each conversion.
 */
#include "formats/dicom/qixJpeg2000BufferImage.h"

#include "codecs/jpeg2000/qixUicBuffer.h"
#include "image/qixWritableImage.h"

namespace {

const qixString kJpeg2000BufferImageClassName = "qixJpeg2000BufferImage";

}  // namespace

qixJpeg2000BufferImage::qixJpeg2000BufferImage(qixBuffer stream, const qixSize& size, std::int32_t compression)
    : m_stream(std::move(stream))
{
  m_compression = compression;
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;
  qixUicBuffer header{qixBuffer(m_stream)};
  ReadHeader(header, 0);
  m_initialised = true;
}

std::uint64_t qixJpeg2000BufferImage::GetDataSize() const
{
  CheckOperation("GetDataSize", true);
  return m_stream.GetSize();
}

const qixString& qixJpeg2000BufferImage::GetClassName() const
{
  return kJpeg2000BufferImageClassName;
}

void qixJpeg2000BufferImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", true);
  qixBuffer copy;
  copy.CopyFrom(m_stream);
  qixUicBuffer input(std::move(copy));
  Decode(input, destination, options);
  // Not reached when Decode throws. The code stream itself supplies neither value here: both come
  // from this image, so set them on it before converting.
  destination.SetPhysicalBounds(GetPhysicalBounds());
  destination.SetWavelength(GetWavelength());
}
