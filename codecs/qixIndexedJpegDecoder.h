#pragma once
// Decoding of a rectangle of one large baseline JPEG stream without reading
// the whole stream: the MCU rows that the rectangle touches are read one at
// a time, each from the restart intervals that hold its MCUs (their offsets
// come from a qixJpegIndex), and every block goes to a block decoder that
// transforms it at 1, 1/2, 1/4 or 1/8 scale, re-encodes it unchanged
// (pass-through) or drops it.
//
// A decoder serves one request on one thread; several decoders may share a
// header and an index read-only. Faults throw qixImageException 1025 (bad
// data, unsupported frame); pixels already written stay written.
#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/jpeg/primitives/JpegHuffman.h"
#include "codecs/qixJpegHeader.h"
#include "files/qixFile.h"
#include "foundation/qixBuffer.h"

// The restart intervals of one stream.
class qixJpegIndex {
 public:
  virtual ~qixJpegIndex() = default;
  // Offset, from the first byte of the stream, of the first entropy-coded
  // byte of the interval; a number at or past the last interval gives the
  // end of the stream.
  virtual std::int64_t GetOffset(int interval) = 0;
  // MCUs per interval, given the header's restart interval.
  virtual int GetRestartInterval(std::uint32_t headerInterval) = 0;
};

// The pass-through state: blocks re-encoded with the standard Huffman tables
// of ITU-T T.81 Annex K into a growing buffer.
class qixJpegReencoder final {
 public:
  // channels: 1 or 3; lumaBlocks: luminance blocks per MCU (ignored for 1).
  qixJpegReencoder(int channels, int lumaBlocks);
  void Encode(const std::int16_t coef[64]);
  // Pads the last byte, appends EOI and gives the coded bytes.
  qixBuffer& Finish();
  // The tables written: {DC lum, AC lum, DC chrom, AC chrom}.
  static const qixjpeg::prim::HuffmanSpec* const* StandardSpecs();

 private:
  qixjpeg::prim::HuffmanEncodeState m_state;
  qixjpeg::prim::HuffmanEncodeTable m_tables[4];
  int m_channels;
  int m_lumaBlocks;
  qixBuffer m_buffer;
  std::uint32_t m_pos = 0;
  std::int64_t m_blocks = 0;
  std::int16_t m_dc[3] = {};
};

class qixBlockDecoder;

// Colour models of the destination.
enum : int { kJpegDestBgr = 2, kJpegDestGrey = 3, kJpegDestRgb = 1 };

class qixJpegDecoder {
 public:
  qixJpegDecoder(const qixJpegHeader& header, qixFile& file);
  virtual ~qixJpegDecoder();
  qixJpegDecoder(const qixJpegDecoder&) = delete;
  qixJpegDecoder& operator=(const qixJpegDecoder&) = delete;

  // Scale 1, 2, 4 or 8; channels of the destination (1 or 3). Throws 1025
  // for a frame that this decoder cannot reduce.
  void SetScale(int scale, int channels);
  // Pass-through of the first `channels` components into the re-encoder.
  void SetPassthrough(qixJpegReencoder& reencoder, int channels);
  // Source rectangle in full-scale pixels (right and bottom exclusive).
  void SetRegion(int x0, int y0, int x1, int y1);
  // origin: where the MCU rectangle's top-left pixel falls (may lie before
  // the first written pixel); stride in bytes; colour model kJpegDest*.
  void SetDestination(std::uint8_t* origin, std::ptrdiff_t stride, int colourModel);

  virtual void DecodeRows() = 0;

  // Geometry after SetRegion.
  int GetScaledMcuWidth() const { return m_mcuW; }
  int GetScaledMcuHeight() const { return m_mcuH; }
  // The MCU rectangle's origin and the scaled source rectangle.
  int GetMcuRectX() const { return m_firstCol * m_mcuW; }
  int GetMcuRectY() const { return m_firstRow * m_mcuH; }
  int GetScaledX0() const { return m_sx0; }
  int GetScaledY0() const { return m_sy0; }
  int GetScaledX1() const { return m_sx1; }
  int GetScaledY1() const { return m_sy1; }

 protected:
  void CreateBlockDecoders(int channels);
  void ResetEntropy();
  void ConvertMcu(std::uint8_t* dst, std::ptrdiff_t stride);
  void CheckStatus(qixjpeg::prim::Status status) const;

  const qixJpegHeader& m_header;
  qixFileAccessor m_accessor;
  qixFile& m_file;
  std::vector<std::unique_ptr<qixBlockDecoder>> m_blocks;
  std::vector<int> m_blockComponent;
  std::int16_t m_dc[3] = {};
  qixjpeg::prim::HuffmanDecodeState m_state;
  int m_scale = 1;
  int m_channels = 3;
  int m_colourModel = kJpegDestRgb;
  int m_mcuW = 0;
  int m_mcuH = 0;
  int m_sx0 = 0, m_sy0 = 0, m_sx1 = 0, m_sy1 = 0;
  int m_firstCol = 0, m_lastCol = 0, m_firstRow = 0, m_lastRow = 0;
  std::uint8_t* m_origin = nullptr;
  std::ptrdiff_t m_stride = 0;
  qixJpegReencoder* m_reencoder = nullptr;
  // Work area: coefficient blocks, the sample planes, the MCU pixel buffer.
  std::vector<std::int16_t> m_coef;
  // Samples as level-shifted bytes, one plane per component (at scale 1 its
  // blocks side by side), starting at m_planeOffset.
  std::vector<std::uint8_t> m_planes;
  std::vector<std::size_t> m_planeOffset;
  std::vector<std::uint8_t> m_mcuPixels;
  // The blocks of an MCU that are transformed (scale 1) or reduced over
  // square boxes, grouped by output size, with their tables, places and
  // rows inside the image: each group is transformed in one call after the
  // MCU's blocks are decoded.
  struct TransformGroup {
    int size = 8;
    std::vector<qixBlockDecoder*> blocks;
    std::vector<const std::int16_t*> coef;
    std::vector<const std::uint16_t*> quant;
    std::vector<std::uint8_t*> dst;
    std::vector<std::ptrdiff_t> step;
    std::vector<int> validRows;
  };
  std::vector<TransformGroup> m_groups;
};

class qixIndexedJpegDecoder final : public qixJpegDecoder {
 public:
  qixIndexedJpegDecoder(const qixJpegHeader& header, qixJpegIndex& index, qixFile& file)
      : qixJpegDecoder(header, file), m_index(index) {}
  void DecodeRows() override;

 private:
  qixJpegIndex& m_index;
};

// An index that lists its offsets; used for streams whose restart markers
// were found by scanning (ScanRestartOffsets) rather than read from a file.
class qixListedJpegIndex final : public qixJpegIndex {
 public:
  qixListedJpegIndex(std::vector<std::int64_t> offsets, std::int64_t streamEnd)
      : m_offsets(std::move(offsets)), m_end(streamEnd) {}
  std::int64_t GetOffset(int interval) override;
  int GetRestartInterval(std::uint32_t headerInterval) override;
  std::size_t GetCount() const { return m_offsets.size(); }

 private:
  std::vector<std::int64_t> m_offsets;
  std::int64_t m_end;
};

// The whole stream as one interval: for streams without an index.
class qixWholeJpegIndex final : public qixJpegIndex {
 public:
  qixWholeJpegIndex(std::uint32_t scanDataOffset, std::uint32_t streamEnd, int mcuCount)
      : m_scanDataOffset(scanDataOffset), m_streamEnd(streamEnd), m_mcuCount(mcuCount) {}
  std::int64_t GetOffset(int interval) override;
  int GetRestartInterval(std::uint32_t headerInterval) override;

 private:
  std::uint32_t m_scanDataOffset;
  std::uint32_t m_streamEnd;
  int m_mcuCount;
};

// The offset of the first entropy-coded byte of every restart interval of a
// scan that starts at scanDataOffset: that offset, then the byte after each
// RSTn marker, up to the first other marker (EOI).
std::vector<std::int64_t> ScanRestartOffsets(const std::uint8_t* stream, std::size_t size,
                                             std::uint32_t scanDataOffset);
