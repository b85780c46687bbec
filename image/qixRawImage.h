#pragma once
// The capabilities of images that hold uncompressed pixels: qixRawImage
// keeps the pixel format, qixBufferImage the pixel buffer. Both derive
// virtually from qixImage; qixRawBufferImage combines them.
#include "foundation/qixBuffer.h"
#include "image/qixPixelFormat.h"
#include "image/qixWritableImage.h"

// The size and rectangle forms of the pixel-operation interfaces.
struct qixIppSize {
  int width = 0;
  int height = 0;
};

struct qixIppRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class qixRawImage : public virtual qixWritableImage {
 public:
  // Checked with "GetPixelFormat" / "GetBitsPerChannel".
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override;
  // Checked with "GetPadBytes": qixPixelFormat::GetPadBytes of the width.
  int GetPadBytes() const;
  // Checked with "GetIPPImageSize": {width, height}.
  qixIppSize GetIPPImageSize() const;
  // Checked with "GetIPPFullRoi": {0, 0, width, height}.
  qixIppRect GetIPPFullRoi() const;

  // ValidatePixelFormat of the stored format: qixImageException 8 "invalid
  // pixel format" unless channels and colour model agree.
  void CheckPixelFormat() const { ValidatePixelFormat(m_format); }
  // Unchecked: the stored format and its channel count.
  const qixPixelFormat& GetStoredPixelFormat() const { return m_format; }
  void SetPixelFormat(const qixPixelFormat& format) { m_format = format; }

 protected:
  qixPixelFormat m_format;
};

class qixBufferImage : public virtual qixImage {
 public:
  // Checked with "GetBuffer": the image's own buffer (not a copy).
  qixBuffer& GetBuffer();
  const qixBuffer& GetBuffer() const;

 protected:
  qixBuffer m_buffer;
};
