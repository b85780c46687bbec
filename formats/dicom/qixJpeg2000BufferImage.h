#pragma once
// qixJpeg2000BufferImage: a JPEG 2000 code stream held in memory (a DICOM
// frame), decoded on demand by qixJpeg2000Image. The image owns the stream
// and never changes it: every conversion decodes a fresh copy, so one image
// may be converted again, and from several threads at once.
//
// Failures: the decoder's "Failed to read JPEG 2000 header" (at
// construction) and "Failed to read JPEG 2000 data" (1037); operations on a
// closed image are refused with 1029.
#include "codecs/jpeg2000/qixJpeg2000Image.h"
#include "foundation/qixBuffer.h"

class qixJpeg2000BufferImage final : public qixJpeg2000Image {
 public:
  // Takes the stream. size {0, 0}: the stream's own size. compression: the
  // colour code of qixJpeg2000Image (33005 RGB, 33003 YCbCr). Reads the
  // header of a copy and marks the image open; throws the header errors.
  qixJpeg2000BufferImage(qixBuffer stream, const qixSize& size, std::int32_t compression);

  const qixBuffer& GetStream() const { return m_stream; }

  // Checked; the size of the code stream.
  std::uint64_t GetDataSize() const override;
  const qixString& GetClassName() const override;
  // Checked; decodes a copy of the stream into the destination, which takes
  // this image's physical bounds and wavelength.
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;

 private:
  qixBuffer m_stream;
};
