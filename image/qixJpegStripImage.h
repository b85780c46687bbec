#pragma once
// JPEG strips and tiles of TIFF-family files (TIFF compression 7).
//
// A JPEG directory usually keeps its quantisation and Huffman tables once,
// in the JPEGTables tag (an abbreviated tables-only stream: SOI,
// table segments, EOI), and each strip or tile as an abbreviated image
// stream without them. qixJpegTables holds those tables, checked once, and
// shared by every strip image of the directory (shared ownership, so a
// strip never outlives its tables). qixJpegStripImage decodes one strip or
// tile through the in-house JPEG library (codecs/jpeg/JpegLibrary.h): the
// strip's bytes are joined to the tables into one complete stream (the
// tables' segments, then the strip after its SOI) and decoded from memory,
// at 1/2, 1/4 or 1/8 scale when a small destination allows.
//
// Colour: the creator gives the stream's colour code (JpegLibrary's codes:
// 1 RGB, 3 YCbCr, 4 grey; 255 lets the stream decide), since TIFF streams
// carry no JFIF or Adobe marker to tell RGB from YCbCr. Samples are 8 bits,
// one or three channels.
//
// Failures: qixImageException 1037 for tables that are not a table stream
// ("invalid JPEG tables: ..."), a strip without SOI, a stream beyond
// qixLimits, or a frame smaller than the image; 1025 "<class>::<step>
// generated a '<library text>' error" for library failures; the file's
// errors. Nothing decoded is kept.
//
// Threads: tables are immutable once made; a strip image's conversions each
// read and decode on their own, so several threads may draw one image.
#include "files/qixFile.h"
#include "foundation/qixBuffer.h"
#include "image/qixFileImage.h"

#include <array>
#include <memory>
#include <vector>

class qixJpegTables final {
 public:
  // Checks the stream: SOI, then only DQT, DHT, DRI, DAC, APPn and COM
  // segments, then EOI (or the end of the data). Throws 1037 otherwise.
  explicit qixJpegTables(const std::vector<std::uint8_t>& stream);

  // The whole header of bare scan data, through its SOS segment (made by a
  // reader from tables kept elsewhere, as old-style JPEG in TIFF keeps
  // them): every strip is then entropy-coded data only, without SOI or EOI.
  struct HeaderOfBareScans {};
  qixJpegTables(HeaderOfBareScans, std::vector<std::uint8_t> segments)
      : m_segments(std::move(segments)), m_bareScans(true)
  {
  }

  // The table segments (without SOI and EOI).
  const std::vector<std::uint8_t>& GetSegments() const { return m_segments; }
  bool HoldsBareScans() const { return m_bareScans; }

  // YCbCr samples coded in a range other than the full one (the TIFF
  // ReferenceBlackWhite: black and white of Y, Cb and Cr): strips are then
  // decoded as samples and converted to RGB through these codes.
  void SetYccReference(const std::array<double, 6>& reference)
  {
    m_reference = reference;
    m_hasReference = true;
  }
  bool HasYccReference() const { return m_hasReference; }
  const std::array<double, 6>& GetYccReference() const { return m_reference; }

 private:
  std::vector<std::uint8_t> m_segments;
  bool m_bareScans = false;
  bool m_hasReference = false;
  std::array<double, 6> m_reference{};
};

using qixJpegTablesPtr = std::shared_ptr<const qixJpegTables>;

class qixJpegStripImage final : public qixFileImage {
 public:
  // Takes the file (the strip's bytes; destroyed when this throws). size is
  // the strip's or tile's pixel size; channels 1 or 3; tables may be null
  // (complete streams). Throws 1028 for other channel counts, 1037 for a
  // size beyond qixLimits.
  qixJpegStripImage(std::unique_ptr<qixFile> file, const qixSize& size, std::int32_t channels,
                    std::int32_t colourCode, qixJpegTablesPtr tables);
  ~qixJpegStripImage() override;

  std::int32_t GetColourCode() const { return m_colourCode; }
  const qixJpegTablesPtr& GetTables() const { return m_tables; }

  std::int32_t GetNoChannels() const override { return m_channels; }
  const qixString& GetClassName() const override;
  qixString GetFormatName() const override { return "JPEG Image"; }
  // Colour streams: red-first and blue-first 8-bit colour; grey streams
  // grey first, then both colour orders. Any row alignment.
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  // Checked: 8 bits, the channels, bytes, no row alignment, red first or
  // grey.
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override { return 8; }
  // The whole strip; the destination takes the physical bounds and
  // wavelength.
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // The clipped source rectangle decoded at the coarsest scale that keeps
  // at least the destination's resolution, then scaled; one-channel data
  // into colour destinations are coloured when the options ask for a
  // pseudo-colour.
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // The source rectangle (clipped to the strip; its left and top multiples
  // of the factor, 1, 2, 4 or 8) decoded at 1/factor scale, drawn as
  // ScaleFromROIToROI draws, into the destination from the point at on:
  // the rectangle's size divided by the factor and rounded up. Code 8 for
  // another factor or a rectangle that leaves the destination.
  void DrawReduced(qixWritableImage& destination, const qixRect& source, const qixPoint& at, int factor,
                   const qixImageOptions& options);
  // "JPEG" for qixImage.CompressionType; otherwise the base's answer.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;

 private:
  // The complete stream of the strip: tables joined to its bytes.
  std::vector<std::uint8_t> ReadStream() const;
  // Decodes the rectangle roi of the stream at 1/factor scale into the
  // rectangle at of the image (of the roi's size).
  void Decode(qixRawBufferImage& image, const qixRect& at, int factor, const qixRect& roi) const;
  // Source (clipped) decoded at 1/factor and drawn into target, resized
  // when the sizes differ.
  void Draw(qixWritableImage& destination, const qixRect& source, const qixRect& target, int factor,
            const qixImageOptions& options);

  std::int32_t m_channels;
  std::int32_t m_colourCode;
  qixJpegTablesPtr m_tables;
};

// One strip's complete stream and what the strip image knows of it.
struct qixJpegStripStream {
  std::vector<std::uint8_t> bytes;
  std::int32_t colourCode;  // the directory's colour code
  std::int32_t channels;    // the strip's component count
  qixSize size;             // the strip's pixels; a smaller stream is refused
};

// Decodes the rectangle roi (in pixels reduced by the factor: 1, 2, 4 or 8)
// of the stream into the rectangle at of the image (of the roi's size).
// The JPEG codec defines it (codecs/qixJpegStripDecoder.cpp, the layer
// above). Throws qixImageException 1025 for the decoder's errors, 1037 for a
// stream smaller than its strip.
void DecodeJpegStrip(qixJpegStripStream stream, qixRawBufferImage& image, const qixRect& at, int factor,
                     const qixRect& roi);
