#pragma once
// Header of a baseline JPEG stream as the random-access decoder needs it:
// the quantisation and Huffman tables in the form the coding primitives
// take, the frame components, the MCU geometry, the restart interval and the
// offset at which the entropy-coded data begins. qixJpegHeaderParser fills a
// header from the bytes in front of the scan data; qixJpegHeaderWriter
// starts a new baseline stream (no DRI, no EOI) for re-encoded blocks.
//
// Only baseline (SOF0), 8-bit, one- or three-component frames with sampling
// factors of 1 or 2 are accepted. Every parser fault throws
// qixImageException code 1025 with a fixed English text; the writer throws
// code 8 for a table that the header does not hold.
//
// Thread-safety: a parsed header is read-only and may be shared by many
// decoders on many threads; parsing and writing are single-threaded.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "codecs/jpeg/primitives/JpegHuffman.h"
#include "foundation/qixBuffer.h"

// One Huffman table as a DHT segment holds it, with its decoding form.
class qixHuffmanTable final {
 public:
  std::uint8_t counts[16] = {};
  std::uint8_t values[256] = {};

  // Builds the decoding form from counts and values; nothing when built.
  // Throws qixImageException 1025 when the counts do not form a code.
  void BuildDecoder();
  // Null until BuildDecoder succeeded.
  const qixjpeg::prim::HuffmanDecodeTable* GetDecoder() const { return m_decoder.get(); }
  // Forgets the decoding form (the table was defined again).
  void ResetDecoder() { m_decoder.reset(); }
  int GetValueCount() const;

 private:
  std::unique_ptr<qixjpeg::prim::HuffmanDecodeTable> m_decoder;
};

// One quantisation table: the DQT values (zig-zag order) and the natural-order
// step tables of the decoder and the encoder.
struct qixJpegQuantTable {
  std::uint8_t raw[64] = {};
  std::uint16_t forward[64] = {};
  std::uint16_t inverse[64] = {};

  qixJpegQuantTable() = default;
  explicit qixJpegQuantTable(const std::uint8_t rawZigZag[64]);
};

// One frame component, in SOF order. Scan entries are matched to components
// by position; the SOF identifier is not kept.
struct qixJpegComponent {
  std::uint8_t hSampling = 1;
  std::uint8_t vSampling = 1;
  const qixJpegQuantTable* quant = nullptr;  // points into the header's map
  std::shared_ptr<qixHuffmanTable> acTable;
  std::shared_ptr<qixHuffmanTable> dcTable;
};

struct qixJpegHeader {
  std::uint32_t width = 0;   // may be preset by the owner before parsing
  std::uint32_t height = 0;  // may be preset
  std::map<int, std::shared_ptr<qixHuffmanTable>> acTables;
  std::map<int, std::shared_ptr<qixHuffmanTable>> dcTables;
  std::map<int, qixJpegQuantTable> quantTables;
  std::vector<qixJpegComponent> components;
  std::uint32_t restartInterval = 0;  // MCUs; 0 without DRI
  int mcuWidth = 0;
  int mcuHeight = 0;
  std::uint32_t mcusPerRow = 0;
  std::uint32_t mcuRows = 0;
  std::uint32_t scanDataOffset = 0;  // from the start of the parsed bytes

  // Tables, components and geometry cleared; width and height kept.
  void ClearParsed();
};

// Fills a header from the bytes in front of the scan data. One parse per
// object. The header is first emptied (its width and height kept as the
// owner's preset), so a parse after a failed one starts afresh.
class qixJpegHeaderParser final {
 public:
  qixJpegHeaderParser(const qixBuffer& bytes, qixJpegHeader& header) : m_bytes(bytes), m_header(header) {}
  void Parse();

 private:
  std::uint8_t ReadByte();
  std::uint16_t ReadWord();
  // Moves past the length field; returns the payload length and sets `end`.
  int ReadSegmentLength(std::uint32_t& end);
  void ReadDri();
  void ReadDqt();
  void ReadDht();
  void ReadSof();
  void ReadSos();

  const qixBuffer& m_bytes;
  qixJpegHeader& m_header;
  std::uint32_t m_pos = 0;
  bool m_sawSos = false;
  bool m_sawSof = false;
};

// Starts a baseline stream: SOI, APP0 (JFIF 1.01), COM, DQT, DHT, SOF0, SOS.
class qixJpegHeaderWriter final {
 public:
  // The tables written to DHT: the header's own (by default), or those given
  // (for instance the ones an encoder actually used), as
  // {DC luminance, AC luminance, DC chrominance, AC chrominance}; each
  // component then names table 0 (first component) or 1 (others).
  struct UsedTables {
    const qixjpeg::prim::HuffmanSpec* specs[4] = {};
  };
  // Leaves the header bytes in GetBuffer(), cut to their length.
  void Write(const qixJpegHeader& header, std::uint32_t width, std::uint32_t height, bool singleChannel,
             const UsedTables* used = nullptr);
  qixBuffer& GetBuffer() { return m_buffer; }

 private:
  void Put(std::uint8_t b);
  void PutWord(std::uint16_t w);

  qixBuffer m_buffer;
  std::uint32_t m_pos = 0;
  std::uint8_t m_components = 0;
};
