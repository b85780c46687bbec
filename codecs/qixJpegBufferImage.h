#pragma once
// qixJpegBufferImage: a JPEG stream held in the image's own buffer, the
// form in which server tiles, DICOM frames, thumbnails and exported tiles
// travel. See codecs/qixJpegImage.h for decoding, encoding, errors and
// threads.
//
// Copying between JPEG images never decodes: a JPEG buffer or file image
// copied in (CopyFromImage) or out (ConvertTo into a JPEG buffer image)
// moves the stream's bytes, unless the stream is abbreviated (it needs the
// shared tables of its creator), in which case it is decoded and encoded
// into a complete stream.
#include "codecs/qixJpegImage.h"
#include "image/qixRawImage.h"

class qixJpegBufferImage final : public qixJpegImage, public qixBufferImage {
 public:
  // Empty (not open), default parameters.
  qixJpegBufferImage();
  // A copy of the stream ("JPEG Buffer Clone"). With a pixel size of 0 x 0
  // the header is read at once (its errors pass on); otherwise nothing is
  // read until first use. The colour code and the table set (borrowed)
  // come from the parameters. Throws qixException 2 when the copy cannot
  // be allocated.
  qixJpegBufferImage(const qixBuffer& stream, const qixJpegParameters& parameters);
  // Takes the stream's block over (the buffer is left empty); otherwise as
  // above.
  qixJpegBufferImage(qixBuffer&& stream, const qixJpegParameters& parameters);
  ~qixJpegBufferImage() override;

  // qixJpegImage
  // Modes 0, 1, 2, 4, 8 give the memory types 1, 3, 15, 17, 19.
  int GetVjlIOType(int mode) const override;
  // Into a new buffer "JPEG buffer" of max(width x height x 3, 8192)
  // bytes, shrunk to the stream; a stream that does not fit (noise at high
  // quality) is written again into a buffer of the largest size a stream
  // of the image can take.
  void EncodeJpeg(JPEG_PROPERTIES& rec) override;
  void DecodeJpeg(JPEG_PROPERTIES& rec, int mode) override;

  // qixImage
  std::uint64_t GetDataSize() const override { return m_buffer.GetSize(); }
  const qixString& GetClassName() const override;
  // A JPEG buffer destination receives a copy of the stream; an image
  // without a stream but with a size gives a black 8-bit BGR image of
  // that size; otherwise the stream is decoded.
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // Frees the stream, then qixJpegImage::Close. Quality, colour and
  // sampling codes and the stored size stay.
  void Close() override;

  // Replaces the stream by the given one (taken over, left empty), as a new
  // image made from it would be; header errors pass on.
  void TakeStream(qixBuffer&& stream, const qixJpegParameters& parameters);

  // qixWritableImage
  using qixJpegImage::CopyFromImage;
  // A JPEG buffer or file source's stream is copied in (its header is
  // checked first); any other source is encoded.
  void CopyFromImage(qixImage& source, const qixRect& rect, const qixImageOptions& options) override;

 private:
  void SetUp(const qixJpegParameters& parameters);
  // Takes the stream as this image's, checks and reads its header, and
  // takes bounds, wavelength and profile from the source.
  void AdoptStream(qixBuffer&& stream, qixJpegImage& source);
};
