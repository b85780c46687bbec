#include "image/qixRawImage.h"

qixPixelFormat qixRawImage::GetPixelFormat() const
{
  CheckOperation("GetPixelFormat", true);
  return m_format;
}

std::int32_t qixRawImage::GetBitsPerChannel() const
{
  CheckOperation("GetBitsPerChannel", true);
  return m_format.bits;
}

int qixRawImage::GetPadBytes() const
{
  CheckOperation("GetPadBytes", true);
  return m_format.GetPadBytes(m_pixelWidth);
}

qixIppSize qixRawImage::GetIPPImageSize() const
{
  CheckOperation("GetIPPImageSize", true);
  return {m_pixelWidth, m_pixelHeight};
}

qixIppRect qixRawImage::GetIPPFullRoi() const
{
  CheckOperation("GetIPPFullRoi", true);
  return {0, 0, m_pixelWidth, m_pixelHeight};
}

qixBuffer& qixBufferImage::GetBuffer()
{
  CheckOperation("GetBuffer", true);
  return m_buffer;
}

const qixBuffer& qixBufferImage::GetBuffer() const
{
  CheckOperation("GetBuffer", true);
  return m_buffer;
}
