#pragma once
// qixJpegFileImage: the "JPEG Image" file format (extensions jpg and
// jpeg), and a JPEG stream in a byte range of a larger file (a
// qixFileRegion). The JPEG library opens, positions and reads or writes
// the file by its path itself, so only local files decode; a region's
// stream starts at the region's offset. See codecs/qixJpegImage.h for
// decoding, encoding, errors and threads.
//
// Made for reading, the image is open at once (its header read then when
// the parameters give no size). Made for writing (SaveJpeg), it stays
// closed until an image is copied in: encoded into the file with quality
// 80, or, when the source is another JPEG file image with a complete
// stream, copied byte for byte.
#include "codecs/qixJpegImage.h"
#include "image/qixFileImage.h"

#include <memory>

class qixJpegTileCache;

class qixJpegFileImage final : public qixFileImage, public qixJpegImage {
 public:
  // Takes the file (destroyed once, also when the constructor throws).
  // For reading, size, colour and sampling codes, the skip flag and the
  // table set (borrowed) come from the parameters; a size of 0 x 0 reads
  // the header at once, whose errors pass on.
  qixJpegFileImage(std::unique_ptr<qixFile> file, bool forReading,
                   const qixJpegParameters& parameters = qixJpegParameters{});
  ~qixJpegFileImage() override;

  // qixJpegImage
  // Modes 0, 1, 2, 4, 8 give the file types 0, 2, 14, 16, 18.
  int GetVjlIOType(int mode) const override;
  // Writes the file by its path; refused (8) for a file region or a file
  // that is not local, which the library would replace whole.
  void EncodeJpeg(JPEG_PROPERTIES& rec) override;
  void DecodeJpeg(JPEG_PROPERTIES& rec, int mode) override;
  bool SkipsPositionPass() const override { return m_skipPositionPass; }

  // qixFileImage
  qixString GetFormatName() const override { return "JPEG Image"; }

  // qixImage
  const qixString& GetClassName() const override;
  // A JPEG file destination receives this image through its
  // CopyFromImage (the file's bytes), and so does a JPEG buffer image
  // (the stream); any other destination is decoded into.
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // Releases the header state and the file, then resets every parameter
  // (the stored size stays).
  void Close() override;

  // qixWritableImage
  using qixJpegImage::CopyFromImage;
  // A JPEG file source with a complete stream is copied into this image's
  // file byte for byte (nothing when both are the same file); any other
  // source is encoded into the file.
  void CopyFromImage(qixImage& source, const qixRect& rect, const qixImageOptions& options) override;

  // The stream's bytes (the whole file or the range) in a new buffer named
  // label. Throws the file's errors, and 8 for a stream beyond the
  // library's 2 GiB memory streams.
  qixBuffer ReadStream(const qixString& label) const;

  // The MRXS reader's tile cache (not owned, never used by this image);
  // null after construction and Close.
  qixJpegTileCache* GetTileCache() const { return m_tileCache; }
  void SetTileCache(qixJpegTileCache* cache) { m_tileCache = cache; }

 private:
  // The stream's byte count (the range's, or the file's).
  std::int64_t StreamSize() const;
  void CopyStreamFrom(qixJpegFileImage& source);

  qixWideString m_path;  // for writing
  bool m_skipPositionPass = false;
  qixJpegTileCache* m_tileCache = nullptr;
};

// The format registry's reader: a file image for reading with default
// parameters.
std::unique_ptr<qixFileImage> CreateJpegFileImage(std::unique_ptr<qixFile> file, const qixImageOptions& options);
// The writer of SaveJpeg: a file image for writing.
std::unique_ptr<qixWritableImage> CreateJpegFileWriter(std::unique_ptr<qixFile> file);
