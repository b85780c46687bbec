#pragma once
// JPEG images over the in-house JPEG library (codecs/jpeg/JpegLibrary.h):
//
//   qixJpegImage        the abstract base: the JPEG parameters of one
//                       stream, the one-time header read whose library state
//                       every later decode starts from, whole-image and
//                       rectangle decodes (at 1/2, 1/4 or 1/8 scale when the
//                       destination is small), and encoding other images.
//   qixJpegBufferImage  a stream in the image's own buffer (server tiles,
//                       DICOM frames, thumbnails, exported tiles);
//                       codecs/qixJpegBufferImage.h.
//   qixJpegFileImage    the "JPEG Image" file format (jpg, jpeg), also a
//                       stream in a byte range of a larger file;
//                       codecs/qixJpegFileImage.h.
//
// Pixels are 8 bits per channel, one channel (grey) or three (RGB or BGR).
//
// Errors: a negative library status throws qixImageException 1025 "<class>::
// <operation> generated a '<status text>' error" (operations
// "DecodeJpeg(vjlRead)", "EncodeJpeg(vjlWrite)", "ConvertFrom(vjlInit)",
// "ConvertFrom(vjlFree)"); an unknown access mode 8 "<class>::GetVjlIOType";
// operations on a closed image 1029 (CheckOperation). A failed header read
// leaves the header unread, and the next operation tries again.
//
// Threads: after the image is open, any number of threads may decode it at
// once (ConvertTo, ScaleFromROIToROI, the pixel-format queries). The header
// is read once under the image's header lock (double-checked); each decode
// works on its own library record and shares, read-only, the cached table
// set and frame components, and the MCU-row table that the library fills
// through its claim-and-publish protocol. Opening, encoding into, Close
// and SetRowOffsets while decodes run are not allowed.
#include "codecs/jpeg/JpegLibrary.h"
#include "codecs/qixJpegTables.h"
#include "foundation/qixBuffer.h"
#include "foundation/qixCriticalSection.h"
#include "image/qixWritableImage.h"

#include <atomic>
#include <memory>
#include <vector>

class qixJpegTileCache;

// Construction record of a JPEG image made by a reader.
struct qixJpegParameters {
  qixSize pixelSize;                     // 0 x 0: read the size from the stream
  const JpegTableSet* tables = nullptr;  // shared tables of abbreviated streams; borrowed
  int colorCode = 255;                   // library colour code; 255: not yet known
  int samplingCode = 0;                  // library sampling code (file images only)
  bool skipPositionPass = false;         // the creator supplies the MCU-row positions (file images only)
};

class qixJpegImage : public virtual qixWritableImage {
 public:
  // Access modes of GetVjlIOType.
  enum Mode : int {
    ModeHeader = 0,   // header parameters only
    ModeFull = 1,     // full size
    ModeHalf = 2,     // 1/2
    ModeQuarter = 4,  // 1/4
    ModeEighth = 8,   // 1/8
  };

  ~qixJpegImage() override;

  // ---- Operations of the stream's home (buffer or file) ----
  // The library I/O type of an access mode; other modes throw 8.
  virtual int GetVjlIOType(int mode) const = 0;
  // Writes the record's image into the stream (vjlWrite); throws as above.
  virtual void EncodeJpeg(JPEG_PROPERTIES& rec) = 0;
  // Reads the stream into the record (vjlRead of the mode); throws as above.
  virtual void DecodeJpeg(JPEG_PROPERTIES& rec, int mode) = 0;
  // True when the creator supplies the MCU-row positions (SetRowOffsets)
  // and the header read leaves out its position pass.
  virtual bool SkipsPositionPass() const { return false; }

  // ---- qixImage ----
  // 0 when not open; else 1 for grey streams, 3 otherwise (reads the
  // header when the colour is not yet known).
  std::int32_t GetNoChannels() const override;
  // 8 bits, packing 1, row alignment 0, the channel order of the colour
  // code (4 for YCbCr and unknown). Reads the header first.
  qixPixelFormat GetPixelFormat() const override;
  // Grey, RGB and BGR, 8 bits, byte-aligned, any row alignment.
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  std::int32_t GetBitsPerChannel() const override { return 8; }
  // Decodes the whole image into the destination.
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // Decodes the source rectangle at full, 1/2, 1/4 or 1/8 scale (the
  // largest reduction that keeps at least as many pixels as the
  // destination rectangle), straight into the destination when the
  // reduced size matches it, else through a temporary that is resized.
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // qixImage.CompressionType answers "JPEG".
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  // Releases the cached header state, then qixImage::Close.
  void Close() override;

  // ---- qixWritableImage ----
  using qixWritableImage::CopyFromImage;
  // Encodes the source (options "restartinterval", MCUs, and "jif", true
  // for no JFIF segment) with this image's quality and sampling; a colour
  // source into a grey image (colour code 4) gives a one-channel stream.
  void CopyFromImage(qixImage& source, const qixRect& rect, const qixImageOptions& options) override;

  // ---- MCU-row positions ----
  // Checked "GetNoMCURows": the frame's MCU rows once the header is read,
  // 0 before.
  int GetNoMCURows();
  // Checked "SetRowOffsets"; reads the header. Row j starts at the signed
  // 32-bit little-endian value at byte 4j of the buffer (stream position,
  // DC predictors 0), or is unknown when the buffer is shorter. Replaces
  // the row table; call it before decoding.
  void SetRowOffsets(const qixBuffer& offsets);

  // ---- JPEG parameters ----
  int GetQuality() const { return m_quality; }
  // 0 means the default, 80.
  void SetQuality(int quality) { m_quality = quality; }
  int GetSamplingCode() const { return m_samplingCode; }
  // Library sampling code of encodes (0 4:4:4, 1 4:2:0, 2 4:2:2).
  void SetSamplingCode(int code) { m_samplingCode = code; }
  int GetColorCode() const { return m_colorCode.load(std::memory_order_acquire); }
  void SetColorCode(int code) { m_colorCode.store(code, std::memory_order_release); }
  const JpegTableSet* GetTableSet() const { return m_tables; }
  bool IsTableSetBorrowed() const { return m_tablesBorrowed; }
  bool IsHeaderRead() const { return m_headerRead.load(std::memory_order_acquire); }

  // Status check: negative statuses throw 1025 (see the top).
  void CheckStatus(const char* operation, int status) const;

 protected:
  qixJpegImage();

  // Quality 80, sampling 0, colour 255, no table set, header unread (the
  // cached state must have been released), then qixImage::Reset.
  void ResetParameters();
  // A borrowed table set (or none).
  void SetBorrowedTables(const JpegTableSet* tables);
  // Reads the header unless it has been read (under the header lock).
  // The header read only fills caches, so the const queries call it too.
  void ReadHeaderOnce();
  // A fresh record for a decode of pixels, with the cached header state
  // put in. The caller passes it to ReleaseRecord, also on failure.
  void PrepareDecode(JPEG_PROPERTIES& rec);
  // Takes the shared blocks back out of a decode record (keeping a row
  // table the library made when the image had none), then vjlFree.
  void ReleaseRecord(JPEG_PROPERTIES& rec);
  // Frees the cached header state and the owned table set; the header is
  // unread again. Not while decodes run.
  void ReleaseHeaderState();
  // The stream of another JPEG image could be copied as it is: it needs no
  // shared tables of its creator.
  static bool IsStandaloneStream(const qixJpegImage& image) { return !image.m_tablesBorrowed; }

 private:
  // The cached header state: the frame (owning its component array), the
  // first scan with its table slots, the MCU-row table and the coefficient
  // count of multi-scan streams.
  struct Header {
    vjl::FrameHeader frame;
    bool frameCached = false;
    bool scanCached = false;
    vjl::ScanState scan;
    int scanSlots[4][6] = {{-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1},
                           {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1}};
    std::int64_t coefficientCount = 0;
    int mcuRows = 0;
  };

  void ReadHeader();
  // After the header's parameter read: refuses (1037) a frame past the tile
  // limit with fewer data bytes than an eighth of its luma blocks.
  void CheckFrameAgainstData(const JPEG_PROPERTIES& rec) const;
  void TakeRowTable(vjl::RowOffsetTable* table);
  vjl::RowOffsetTable* RowTable() const { return m_rows.load(std::memory_order_acquire); }

  int m_quality = 80;
  int m_samplingCode = 0;
  std::atomic<int> m_colorCode{255};
  const JpegTableSet* m_tables = nullptr;
  bool m_tablesBorrowed = false;
  std::unique_ptr<JpegTableSet> m_ownedTables;

  qixCriticalSection m_headerLock;
  std::atomic<bool> m_headerRead{false};
  Header m_header;
  std::atomic<vjl::RowOffsetTable*> m_rows{nullptr};
  // Row tables replaced while decodes may still hold them; freed with the
  // header state. Guarded by the header lock.
  std::vector<vjl::RowOffsetTable*> m_retiredRows;
};
