/*
 * Turns the marker segments in front of a JPEG's scan data into a qixJpegHeader, and writes such a
 * header back as the start of a new stream. Parse walks the markers with one shared read position
 * and hands the segments it needs to the Read methods, which fill table maps keyed by ident.
 * ReadSof then points the components at their quantisation tables, and ReadSos links their Huffman
 * tables and ends the walk, so tables must come before the segment that names them. The writer
 * goes the other way: it finds each table's ident by pointer identity, so components must refer to
 * entries of the header passed in.
 */
#include "codecs/qixJpegHeader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codecs/jpeg/primitives/JpegTables.h"
#include "foundation/qixException.h"

namespace prim = qixjpeg::prim;

namespace {

[[noreturn]] void FailHeader(const char* text) { throw qixImageException(1025, text); }

// Marker codes without a length field: TEM, RSTn, SOI, EOI.
bool IsStandalone(std::uint8_t code) { return code == 0x01 || (code >= 0xD0 && code <= 0xD9); }

}  // namespace

// counts[i] is the number of codes of i + 1 bits, so the sum is how many entries of values are in
// use.
int qixHuffmanTable::GetValueCount() const
{
  int sum = 0;
  for (std::uint8_t c : counts) sum += c;
  return sum;
}

// An existing decoder is kept even if counts or values changed since, so ResetDecoder must come
// first after a redefinition. The table is built in a local and moved in on success; a failed
// build leaves GetDecoder null.
void qixHuffmanTable::BuildDecoder()
{
  if (m_decoder) return;
  auto table = std::make_unique<prim::HuffmanDecodeTable>();
  const prim::Status status = prim::BuildHuffmanDecodeTable(counts, values, GetValueCount(), *table);
  if (status != prim::Status::Ok) FailHeader(prim::StatusText(status));
  m_decoder = std::move(table);
}

// The caller must supply 64 readable bytes; ReadDqt checks this first. The raw zig-zag values are
// kept because the writer puts them into DQT unchanged.
qixJpegQuantTable::qixJpegQuantTable(const std::uint8_t rawZigZag[64])
{
  std::memcpy(raw, rawZigZag, 64);
  // Both initialisers accept every 8-bit table.
  prim::QuantInvTableInit(raw, inverse);
  prim::QuantFwdTableInit(raw, forward);
}

// Width and height stay because ReadSof falls back on them when the frame declares 0. The restart
// interval must be reset here, since a stream without DRI would otherwise inherit the previous
// one.
void qixJpegHeader::ClearParsed()
{
  acTables.clear();
  dcTables.clear();
  quantTables.clear();
  components.clear();
  restartInterval = 0;
  mcuWidth = mcuHeight = 0;
  mcusPerRow = mcuRows = 0;
  scanDataOffset = 0;
}

std::uint8_t qixJpegHeaderParser::ReadByte()
{
  if (m_pos >= m_bytes.GetSize()) FailHeader("reached end of header while reading byte");
  return m_bytes.GetData()[m_pos++];
}

std::uint16_t qixJpegHeaderParser::ReadWord()
{
  // The size test comes first because the subtraction is compared with an unsigned position: for a
  // buffer of 1 byte, size - 2 would become a huge limit and let the read through.
  if (m_bytes.GetSize() < 2 || m_pos > m_bytes.GetSize() - 2) FailHeader("reached end of header while reading word");
  const std::uint8_t* p = m_bytes.GetData() + m_pos;
  m_pos += 2;
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// The length field counts its own two bytes. A field at position 100 holding 67 gives end = 167
// and a payload of 65. A field of 0 or 1 gives a negative payload, so callers that need content
// test the result.
int qixJpegHeaderParser::ReadSegmentLength(std::uint32_t& end)
{
  if (m_bytes.GetSize() < 2 || m_pos > m_bytes.GetSize() - 2) FailHeader("no tag length");
  const std::uint32_t lengthPos = m_pos;
  const std::uint32_t length = ReadWord();
  // Summed in 64 bits so that it cannot wrap. It also keeps end inside the buffer, which the table
  // readers rely on when they copy straight from the data.
  if (std::uint64_t{lengthPos} + length > m_bytes.GetSize()) FailHeader("header too short for tag length");
  end = lengthPos + length;
  return static_cast<int>(length) - 2;
}

void qixJpegHeaderParser::Parse()
{
  m_header.ClearParsed();
  const std::uint8_t* b = m_bytes.GetData();
  const std::uint32_t size = m_bytes.GetSize();
  if (size < 3 || b[0] != 0xFF || b[1] != 0xD8 || b[2] != 0xFF) FailHeader("does not appear to be a JPEG image");
  // Position 2 is the 0xFF just tested, the start of the first marker after SOI.
  m_pos = 2;
  while (!m_sawSos && size >= 2 && m_pos < size - 2) {
    // Bytes between segments that are not 0xFF are stepped over one at a time until a marker
    // prefix turns up.
    if (ReadByte() != 0xFF) continue;
    const std::uint8_t code = ReadByte();
    switch (code) {
      case 0xC0: ReadSof(); break;
      case 0xC4: ReadDht(); break;
      case 0xDB: ReadDqt(); break;
      case 0xDA: ReadSos(); break;
      case 0xDD: ReadDri(); break;
      default:
        if (code == 0x00 || code == 0xFF) {
          // A stuffed byte, or fill before a marker: look at it again.
          if (code == 0xFF) --m_pos;
        } else if (code >= 0xC1 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
          FailHeader("only baseline JPEGs supported");
        } else if (!IsStandalone(code)) {
          // Skip a segment by its length, so that the tables of an embedded
          // thumbnail are never taken for the stream's own.
          std::uint32_t end = 0;
          ReadSegmentLength(end);
          m_pos = end;
        }
        break;
    }
  }
  // ReadSof sets both counts to at least 1, so zeros here mean that no frame segment was read.
  if (m_header.mcusPerRow == 0 && m_header.mcuRows == 0) FailHeader("invalid dimensions or missing frame segment");
  if (!m_sawSos) FailHeader("missing SOS segment");
}

void qixJpegHeaderParser::ReadDri()
{
  std::uint32_t end = 0;
  if (ReadSegmentLength(end) != 2) FailHeader("DRI must be 4 bytes");
  m_header.restartInterval = ReadWord();
}

void qixJpegHeaderParser::ReadDqt()
{
  std::uint32_t end = 0;
  const int payload = ReadSegmentLength(end);
  // An 8-bit table takes 65 bytes (ident and 64 values), so a payload of 64 or less cannot hold
  // one.
  if (payload <= 64 || payload > 516) FailHeader("quantisation table length");
  while (m_pos < end) {
    const std::uint8_t pqTq = ReadByte();
    if ((pqTq & 0x0F) > 3) FailHeader("invalid quantisation table ident");
    // The high four bits give the precision; a value above 15 means they are not zero.
    if (pqTq > 15) FailHeader("16-bit quantisation tables are unsupported");
    if (end - m_pos < 64) FailHeader("DQT end while reading values");
    m_header.quantTables[pqTq & 0x0F] = qixJpegQuantTable(m_bytes.GetData() + m_pos);
    m_pos += 64;
  }
  // Components keep pointers into the map; a redefinition after the SOF
  // replaces the value in place, so those pointers stay valid.
}

void qixJpegHeaderParser::ReadDht()
{
  std::uint32_t end = 0;
  const int payload = ReadSegmentLength(end);
  if (payload > 1092) FailHeader("Huffman table length");
  while (m_pos < end) {
    const std::uint8_t tcTh = ReadByte();
    // The high half is the class and the low half the ident: 0x11 is AC table 1, 0x01 is DC table
    // 1.
    const int tc = tcTh >> 4;
    const int th = tcTh & 0x0F;
    if (tc > 1) FailHeader("invalid Huffman table type");
    if (th > 3) FailHeader("invalid Huffman table ident");
    auto& map = tc == 0 ? m_header.dcTables : m_header.acTables;
    auto& slot = map[th];
    if (!slot) slot = std::make_shared<qixHuffmanTable>();
    if (end - m_pos < 16) FailHeader("DHT end while reading bits");
    int sum = 0;
    for (int i = 0; i < 16; ++i) {
      slot->counts[i] = ReadByte();
      sum += slot->counts[i];
    }
    if (sum > 255) FailHeader("Huffman table sum > 255");
    if (static_cast<int>(end - m_pos) < sum) FailHeader("DHT end while reading values");
    // The slot may hold an earlier, longer definition, whose leftover values must not stay behind
    // the new ones.
    std::memset(slot->values, 0, sizeof slot->values);
    std::memcpy(slot->values, m_bytes.GetData() + m_pos, static_cast<std::size_t>(sum));
    m_pos += static_cast<std::uint32_t>(sum);
    // Without the reset, BuildDecoder would return at once and keep the decoder of the earlier
    // definition.
    slot->ResetDecoder();
    slot->BuildDecoder();
  }
}

void qixJpegHeaderParser::ReadSof()
{
  std::uint32_t end = 0;
  if (ReadSegmentLength(end) < 1) FailHeader("invalid SOF");
  if (ReadByte() != 8) FailHeader("only 8 bits per channel JPEGs supported");
  const std::uint16_t height = ReadWord();
  // A zero dimension leaves the owner's preset in place; with no preset either, the check below
  // fails.
  if (height != 0) m_header.height = height;
  const std::uint16_t width = ReadWord();
  if (width != 0) m_header.width = width;
  if (m_header.width == 0 || m_header.height == 0) FailHeader("invalid size");
  const int count = ReadByte();
  if (count != 1 && count != 3) FailHeader("only single or three channel JPEGs supported");
  m_header.components.clear();
  int hMax = 1;
  int vMax = 1;
  for (int i = 0; i < count; ++i) {
    ReadByte();
    const std::uint8_t sampling = ReadByte();
    const std::uint8_t tq = ReadByte();
    if (tq > 3) FailHeader("invalid quantisation table");
    auto it = m_header.quantTables.find(tq);
    // The component stores the address of the map entry, so the DQT has to precede the frame.
    if (it == m_header.quantTables.end()) FailHeader("missing quantisation table");
    const int h = sampling >> 4;
    const int v = sampling & 0x0F;
    if (h == 0 || h > 2 || v == 0 || v > 2) FailHeader("invalid sub-sampling");
    qixJpegComponent c;
    // A single-component scan codes one block per MCU whatever the frame
    // declares, so such a frame is handled as 1x1.
    c.hSampling = static_cast<std::uint8_t>(count == 1 ? 1 : h);
    c.vSampling = static_cast<std::uint8_t>(count == 1 ? 1 : v);
    c.quant = &it->second;
    hMax = std::max<int>(hMax, c.hSampling);
    vMax = std::max<int>(vMax, c.vSampling);
    m_header.components.push_back(c);
  }
  m_header.mcuWidth = 8 * hMax;
  m_header.mcuHeight = 8 * vMax;
  // Partial MCUs at the edge count as whole ones: with 2x2 sampling the MCU is 16 wide, and a
  // width of 1000 gives 62.5, hence 63 per row. Dividing a 16-bit size by 8 or 16 is exact in
  // float.
  m_header.mcusPerRow = static_cast<std::uint32_t>(
      std::ceil(static_cast<float>(m_header.width) / static_cast<float>(m_header.mcuWidth)));
  m_header.mcuRows = static_cast<std::uint32_t>(
      std::ceil(static_cast<float>(m_header.height) / static_cast<float>(m_header.mcuHeight)));
  m_sawSof = true;
}

void qixJpegHeaderParser::ReadSos()
{
  std::uint32_t end = 0;
  if (ReadSegmentLength(end) <= 0) FailHeader("invalid SOS");
  const std::size_t count = ReadByte();
  // Entries are matched to frame components by position: more entries than
  // components, or a scan before any frame, names components that do not exist.
  if (!m_sawSof || count == 0 || count > m_header.components.size()) FailHeader("invalid SOS");
  for (std::size_t i = 0; i < count; ++i) {
    ReadByte();
    const std::uint8_t tdTa = ReadByte();
    const int td = tdTa >> 4;
    const int ta = tdTa & 0x0F;
    if (ta > 3 || td > 3) FailHeader("invalid quantisation table specified");
    auto dc = m_header.dcTables.find(td);
    auto ac = m_header.acTables.find(ta);
    if (dc == m_header.dcTables.end() || ac == m_header.acTables.end()) FailHeader("missing Huffman table");
    m_header.components[i].dcTable = dc->second;
    m_header.components[i].acTable = ac->second;
  }
  // The three closing bytes of the scan header (spectral range and approximation) are skipped
  // unchecked; the entropy-coded data starts right after them, which is the offset stored next.
  ReadByte();
  ReadByte();
  ReadByte();
  m_header.scanDataOffset = m_pos;
  m_sawSos = true;
}

void qixJpegHeaderWriter::Put(std::uint8_t b) { *m_buffer.GetPointer(m_pos++) = b; }

// High byte first, as JPEG stores words, so a marker can be written as one word: 0xFFDB becomes FF
// DB.
void qixJpegHeaderWriter::PutWord(std::uint16_t w)
{
  Put(static_cast<std::uint8_t>(w >> 8));
  Put(static_cast<std::uint8_t>(w & 0xFF));
}

namespace {

// For Huffman tables this compares shared pointers, not contents, so an equal table held elsewhere
// does not match.
template <typename Map, typename Value>
int FindIdent(const Map& map, const Value& value, const char* missing)
{
  for (const auto& [id, entry] : map) {
    if (entry == value) return id;
  }
  throw qixImageException(8, missing);
}

// Matches by address. In a plain copy of a header the components still point into the source's
// map, and the lookup fails with code 8.
int QuantIdent(const qixJpegHeader& header, const qixJpegQuantTable* quant)
{
  for (const auto& [id, table] : header.quantTables) {
    if (&table == quant) return id;
  }
  throw qixImageException(8, "missing quantisation table");
}

}  // namespace

// With singleChannel, just the first component of a colour header is described, with its own
// tables and 1x1 sampling. The segment lengths are computed before their contents, so a change to
// what is written must change the length too.
void qixJpegHeaderWriter::Write(const qixJpegHeader& header, std::uint32_t width, std::uint32_t height,
                                bool singleChannel, const UsedTables* used)
{
  m_buffer.Allocate(1024, "JPEG Header");
  m_pos = 0;
  m_components = static_cast<std::uint8_t>(singleChannel ? 1 : header.components.size());
  const int n = m_components;
  PutWord(0xFFD8);
  PutWord(0xFFE0);
  PutWord(16);
  for (char c : {'J', 'F', 'I', 'F', '\0'}) Put(static_cast<std::uint8_t>(c));
  Put(1);
  Put(1);
  Put(0);
  PutWord(1);
  PutWord(1);
  Put(0);
  Put(0);
  static const char kComment[] = "Veltrane JPEG Library, version [2.0.18.50]";
  PutWord(0xFFFE);
  // The terminating zero is written as well: two length bytes, the text and the zero.
  PutWord(static_cast<std::uint16_t>(sizeof kComment - 1 + 3));
  for (char c : kComment) Put(static_cast<std::uint8_t>(c));
  for (const auto& [id, table] : header.quantTables) {
    if (n == 1 && &table != header.components.at(0).quant) continue;
    PutWord(0xFFDB);
    // Two length bytes, one ident byte and 64 values; the ident's zero high half marks 8-bit
    // values.
    PutWord(67);
    Put(static_cast<std::uint8_t>(id));
    for (std::uint8_t v : table.raw) Put(v);
  }
  // DHT: the tables the entropy-coded data will be written with.
  struct Entry {
    std::uint8_t classIdent;
    const std::uint8_t* counts;
    const std::uint8_t* values;
    int count;
  };
  std::vector<Entry> tables;
  if (used) {
    const int kinds = n == 1 ? 1 : 2;
    for (int k = 0; k < kinds; ++k) {
      // specs alternates DC and AC, so the AC table of kind k is at 2k + 1 and its DC table at 2k.
      const prim::HuffmanSpec* ac = used->specs[k * 2 + 1];
      tables.push_back({static_cast<std::uint8_t>(0x10 | k), ac->counts, ac->values, ac->valueCount});
    }
    for (int k = 0; k < kinds; ++k) {
      const prim::HuffmanSpec* dc = used->specs[k * 2];
      tables.push_back({static_cast<std::uint8_t>(k), dc->counts, dc->values, dc->valueCount});
    }
  } else {
    for (const auto* map : {&header.acTables, &header.dcTables}) {
      const std::uint8_t cls = map == &header.acTables ? 0x10 : 0x00;
      for (const auto& [id, table] : *map) {
        if (n == 1) {
          const auto& first = cls ? header.components.at(0).acTable : header.components.at(0).dcTable;
          if (table != first) continue;
        }
        tables.push_back({static_cast<std::uint8_t>(cls | id), table->counts, table->values, table->GetValueCount()});
      }
    }
  }
  // One segment carries every table, each costing 17 bytes plus its values: two tables of 12 and
  // 162 values give 2 + 29 + 179 = 210.
  int length = 2;
  for (const Entry& e : tables) length += 17 + e.count;
  PutWord(0xFFC4);
  PutWord(static_cast<std::uint16_t>(length));
  for (const Entry& e : tables) {
    Put(e.classIdent);
    for (int i = 0; i < 16; ++i) Put(e.counts[i]);
    for (int i = 0; i < e.count; ++i) Put(e.values[i]);
  }
  PutWord(0xFFC0);
  PutWord(static_cast<std::uint16_t>(8 + 3 * n));
  Put(8);
  PutWord(static_cast<std::uint16_t>(height));
  PutWord(static_cast<std::uint16_t>(width));
  Put(static_cast<std::uint8_t>(n));
  for (int i = 0; i < n; ++i) {
    const qixJpegComponent& c = header.components.at(static_cast<std::size_t>(i));
    // Idents are numbered from 1 here and again in the scan entries; the two must agree for a
    // decoder to pair them.
    Put(static_cast<std::uint8_t>(i + 1));
    Put(n == 1 ? 0x11 : static_cast<std::uint8_t>((c.hSampling << 4) | c.vSampling));
    Put(static_cast<std::uint8_t>(QuantIdent(header, c.quant)));
  }
  PutWord(0xFFDA);
  PutWord(static_cast<std::uint16_t>(6 + 2 * n));
  Put(static_cast<std::uint8_t>(n));
  for (int i = 0; i < n; ++i) {
    const qixJpegComponent& c = header.components.at(static_cast<std::size_t>(i));
    Put(static_cast<std::uint8_t>(i + 1));
    int dc = 0;
    int ac = 0;
    if (used) {
      // Must agree with the idents given to the used tables in DHT: 0 for the first component, 1
      // for the others, so the byte below becomes 0x00 or 0x11.
      dc = ac = i == 0 ? 0 : 1;
    } else {
      dc = FindIdent(header.dcTables, c.dcTable, "missing Huffman table");
      ac = FindIdent(header.acTables, c.acTable, "missing Huffman table");
    }
    Put(static_cast<std::uint8_t>((dc << 4) | ac));
  }
  // A baseline scan covers coefficients 0 to 63 in one pass, without successive approximation.
  Put(0);
  Put(63);
  Put(0);
  m_buffer.Resize(m_pos);
}
