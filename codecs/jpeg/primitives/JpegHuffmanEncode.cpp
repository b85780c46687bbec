// Baseline Huffman encoder of JpegHuffman.h.
#include <algorithm>
#include <iterator>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "codecs/jpeg/primitives/JpegHuffman.h"
#include "codecs/jpeg/primitives/JpegKernels.h"

namespace qixjpeg::prim {

namespace {

// Collects the coded bytes of one call in a local buffer, so that nothing
// reaches the caller's output unless the whole block fits.
class BitWriter final {
 public:
  explicit BitWriter(const HuffmanEncodeState& state) : acc_(state.bitBuffer), bits_(state.bitCount)
  {
    if (bits_ < 0 || bits_ > 7) {  // a state that no encoder left; start clean
      acc_ = 0;
      bits_ = 0;
    }
    acc_ &= (std::uint64_t{1} << bits_) - 1;
  }

  // Appends the low n (0..32) bits of v.
  void Put(std::uint32_t v, int n)
  {
    acc_ = (acc_ << n) | (v & ((std::uint64_t{1} << n) - 1));
    bits_ += n;
    while (bits_ >= 8) {
      const std::uint8_t b = static_cast<std::uint8_t>(acc_ >> (bits_ - 8));
      bytes_[count_++] = b;
      if (b == 0xFF)
        bytes_[count_++] = 0x00;
      bits_ -= 8;
    }
    acc_ &= (std::uint64_t{1} << bits_) - 1;
  }

  // Pads the pending bits with ones to a whole byte.
  void PadToByte()
  {
    if (bits_ > 0)
      Put(0x7F, 8 - bits_);
  }

  Status Commit(HuffmanOutput& out, HuffmanEncodeState& state) const
  {
    const std::size_t size = out.bytes ? out.size : 0;
    if (out.pos > size || size - out.pos < count_)
      return Status::OutputFull;
    if (count_ > 0)
      std::memcpy(out.bytes + out.pos, bytes_, count_);
    out.pos += count_;
    state.bitBuffer = acc_;
    state.bitCount = bits_;
    return Status::Ok;
  }

 private:
  std::uint64_t acc_;
  int bits_;
  std::size_t count_ = 0;
  std::uint8_t bytes_[kMaxEncodedBlockBytes];
};

// Magnitude category of v (T.81 F.1.2.1.1): bits needed for |v|.
int Category(int v) { return std::bit_width(static_cast<unsigned>(v < 0 ? -v : v)); }

// The encoder's fast writer: up to 63 bits collected in a word and
// written 32 at a time (with 0xFF stuffing, byte by byte only where a byte
// is 0xFF) to a destination with room for any block.
class FastBitWriter final {
 public:
  FastBitWriter(const HuffmanEncodeState& state, std::uint8_t* dst)
      : acc_(state.bitBuffer), bits_(state.bitCount), start_(dst), p_(dst)
  {
    if (bits_ < 0 || bits_ > 7) {
      acc_ = 0;
      bits_ = 0;
    }
    acc_ &= (std::uint64_t{1} << bits_) - 1;
  }

  // Appends n (0..32) bits; v holds no bits above them.
  void Put(std::uint64_t v, int n)
  {
    acc_ = (acc_ << n) | v;
    bits_ += n;
    if (bits_ >= 32)
      Emit32();
  }

  // Writes the whole bytes, keeping fewer than 8 bits.
  void FinishBytes()
  {
    while (bits_ >= 8) {
      bits_ -= 8;
      PutByte(static_cast<std::uint8_t>(acc_ >> bits_));
    }
    acc_ &= (std::uint64_t{1} << bits_) - 1;
  }

  std::size_t Count() const { return static_cast<std::size_t>(p_ - start_); }
  HuffmanEncodeState State() const { return {acc_, bits_}; }

 private:
  void PutByte(std::uint8_t b)
  {
    *p_++ = b;
    if (b == 0xFF)
      *p_++ = 0x00;
  }

  void Emit32()
  {
    bits_ -= 32;
    const std::uint32_t w = static_cast<std::uint32_t>(acc_ >> bits_);
    const std::uint32_t inverse = ~w;
    if (((inverse - 0x01010101u) & ~inverse & 0x80808080u) != 0) {  // some byte is 0xFF
      PutByte(static_cast<std::uint8_t>(w >> 24));
      PutByte(static_cast<std::uint8_t>(w >> 16));
      PutByte(static_cast<std::uint8_t>(w >> 8));
      PutByte(static_cast<std::uint8_t>(w));
    } else {
      const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w >> 16),
                                     static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)};
      std::memcpy(p_, bytes, 4);
      p_ += 4;
    }
    acc_ &= (std::uint64_t{1} << bits_) - 1;
  }

  std::uint64_t acc_;
  int bits_;
  std::uint8_t* start_;
  std::uint8_t* p_;
};

// Bit n set where coef[n] (natural order) is not 0.
std::uint64_t NaturalNonZeroMask(const std::int16_t* coef)
{
  std::uint64_t mask = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 4; ++i) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 16 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 16 * i + 8));
    const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
    const std::uint32_t nonZero = ~static_cast<std::uint32_t>(_mm_movemask_epi8(zeros)) & 0xFFFFu;
    mask |= static_cast<std::uint64_t>(nonZero) << (16 * i);
  }
#else
  for (int i = 0; i < 64; ++i)
    mask |= static_cast<std::uint64_t>(coef[i] != 0) << i;
#endif
  return mask;
}

// bits[i][b]: the zig-zag bits of the stored positions 8i..8i+7 whose
// bits are set in b; index[k]: the stored position of the k-th coefficient
// in zig-zag order. Blocks are stored in natural order, or transposed
// (position u * 8 + v holding natural index v * 8 + u).
struct ZigZagBitTables {
  std::uint64_t bits[8][256];
  std::uint8_t index[64];
  constexpr explicit ZigZagBitTables(bool transposed) : bits(), index()
  {
    constexpr std::uint8_t naturalToZigZag[64] = {
        0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42, 3,  8,  12, 17, 25, 30,
        41, 43, 9,  11, 18, 24, 31, 40, 44, 53, 10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38,
        46, 51, 55, 60, 21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63};
    for (int stored = 0; stored < 64; ++stored) {
      const int natural = transposed ? (stored % 8) * 8 + stored / 8 : stored;
      index[naturalToZigZag[natural]] = static_cast<std::uint8_t>(stored);
    }
    for (int i = 0; i < 8; ++i)
      for (int b = 0; b < 256; ++b)
        for (int j = 0; j < 8; ++j)
          if (b & (1 << j)) {
            const int stored = 8 * i + j;
            const int natural = transposed ? (stored % 8) * 8 + stored / 8 : stored;
            bits[i][b] |= std::uint64_t{1} << naturalToZigZag[natural];
          }
  }
};

constexpr ZigZagBitTables kZigZagBits(false);
constexpr ZigZagBitTables kZigZagBitsTransposed(true);

// Bit k set where the k-th coefficient in zig-zag order is not 0.
std::uint64_t ZigZagNonZeroMask(const std::int16_t* coef, const ZigZagBitTables& tables)
{
  const std::uint64_t natural = NaturalNonZeroMask(coef);
  std::uint64_t zigzag = 0;
  for (int i = 0; i < 8; ++i)
    zigzag |= tables.bits[i][(natural >> (8 * i)) & 0xFF];
  return zigzag;
}

// A symbol's code followed by the value bits of v in its category.
std::uint64_t CodeAndValue(const HuffmanEncodeTable& t, int symbol, int v, int size)
{
  const std::uint32_t bits = static_cast<std::uint32_t>(v < 0 ? v - 1 : v) & ((1u << size) - 1);
  return (static_cast<std::uint64_t>(t.code[symbol]) << size) | bits;
}

}  // namespace

Status BuildHuffmanEncodeTable(const std::uint8_t counts[16], const std::uint8_t* values,
                               int valueCount, HuffmanEncodeTable& out)
{
  if (!counts || valueCount < 0 || valueCount > 256 || (valueCount > 0 && !values))
    return Status::BadArgument;
  std::fill(std::begin(out.code), std::end(out.code), std::uint16_t{0});
  std::fill(std::begin(out.length), std::end(out.length), std::uint8_t{0});
  int total = 0;
  for (int i = 0; i < 16; ++i)
    total += counts[i];
  if (total > 256 || total > valueCount)
    return Status::BadHuffmanTable;
  std::uint32_t code = 0;
  int k = 0;
  for (int len = 1; len <= 16; ++len) {
    for (int i = 0; i < counts[len - 1]; ++i, ++k, ++code) {
      out.code[values[k]] = static_cast<std::uint16_t>(code);
      out.length[values[k]] = static_cast<std::uint8_t>(len);
    }
    if (code > (1u << len))
      return Status::BadHuffmanTable;
    code <<= 1;
  }
  return Status::Ok;
}

Status BuildHuffmanEncodeTable(const HuffmanSpec& spec, HuffmanEncodeTable& out)
{
  return BuildHuffmanEncodeTable(spec.counts, spec.values, spec.valueCount, out);
}

namespace {

Status EncodeStoredBlock(HuffmanOutput& out, HuffmanEncodeState& state, const HuffmanEncodeTable& dcTable,
                         const HuffmanEncodeTable& acTable, std::int16_t& dcPredictor, const std::int16_t* coef,
                         const ZigZagBitTables& order)
{
  if (!coef)
    return Status::BadArgument;
  const std::size_t size = out.bytes ? out.size : 0;
  if (out.pos > size)
    return Status::OutputFull;
  const std::size_t room = size - out.pos;
  const bool direct = room >= kMaxEncodedBlockBytes;
  std::uint8_t local[kMaxEncodedBlockBytes];
  FastBitWriter w(state, direct ? out.bytes + out.pos : local);

  const int diff = coef[0] - dcPredictor;
  const int dcSize = Category(diff);
  if (dcSize > 15 || dcTable.length[dcSize] == 0)
    return Status::MissingCode;
  w.Put(CodeAndValue(dcTable, dcSize, diff, dcSize), dcTable.length[dcSize] + dcSize);

  // Only the non-zero coefficients are visited, in zig-zag order.
  std::uint64_t mask = ZigZagNonZeroMask(coef, order) & ~std::uint64_t{1};
  int last = 0;
  while (mask != 0) {
    const int k = std::countr_zero(mask);
    mask &= mask - 1;
    int run = k - last - 1;
    for (; run > 15; run -= 16) {
      if (acTable.length[0xF0] == 0)
        return Status::MissingCode;
      w.Put(acTable.code[0xF0], acTable.length[0xF0]);
    }
    const int v = coef[order.index[k]];
    const int vSize = Category(v);
    const int symbol = (run << 4) | vSize;
    if (vSize > 15 || acTable.length[symbol] == 0)
      return Status::MissingCode;
    w.Put(CodeAndValue(acTable, symbol, v, vSize), acTable.length[symbol] + vSize);
    last = k;
  }
  if (last != 63) {
    if (acTable.length[0x00] == 0)
      return Status::MissingCode;
    w.Put(acTable.code[0x00], acTable.length[0x00]);
  }
  w.FinishBytes();
  const std::size_t count = w.Count();
  if (!direct) {
    if (count > room)
      return Status::OutputFull;
    if (count > 0)
      std::memcpy(out.bytes + out.pos, local, count);
  }
  out.pos += count;
  state = w.State();
  dcPredictor = coef[0];
  return Status::Ok;
}

#if defined(__x86_64__)

// The coder of processors with AVX2, BMI2 and LZCNT (compiled for them
// function by function). The same stream as EncodeStoredBlock, with fewer
// steps a symbol: a 64-bit word filled completely before its 8 bytes go
// out together (one rarely taken branch a symbol), a symbol's code and
// value bits joined before they enter the word, categories by counting
// leading zeros, and the block's whole bytes written in one store.
#define QIX_HUFFMAN_FAST __attribute__((target("avx2,bmi,bmi2,lzcnt")))

class WordBitWriter final {
 public:
  QIX_HUFFMAN_FAST WordBitWriter(const HuffmanEncodeState& state, std::uint8_t* dst) : p_(dst)
  {
    const int bits = state.bitCount >= 0 && state.bitCount <= 7 ? state.bitCount : 0;
    acc_ = _bzhi_u64(state.bitBuffer, static_cast<unsigned>(bits));
    free_ = 64 - bits;
  }

  // Appends n (1..32) bits; v holds no bits above them.
  QIX_HUFFMAN_FAST void Put(std::uint64_t v, int n)
  {
    free_ -= n;
    if (free_ >= 0) [[likely]] {
      acc_ = (acc_ << n) | v;
      return;
    }
    // The word fills up: its free bits take the top of v, the rest of v
    // starts the next word (its bits above them leave by the next shifts).
    const int over = -free_;
    const std::uint64_t full = (acc_ << (n - over)) | (v >> over);
    Emit64(full);
    acc_ = v;
    free_ += 64;
  }

  // Writes the whole bytes of the pending bits and gives the state of the
  // rest (fewer than 8 bits).
  QIX_HUFFMAN_FAST HuffmanEncodeState Finish()
  {
    const int pending = 64 - free_;
    const int whole = pending >> 3;
    const int rest = pending & 7;
    if (whole > 0) {
      const std::uint64_t top = acc_ << free_;  // pending bits at the top; free_ < 64 here
      if (HasFF(top >> (64 - 8 * whole) << (64 - 8 * whole))) {
        for (int i = 0; i < whole; ++i)
          PutByte(static_cast<std::uint8_t>(top >> (56 - 8 * i)));
      } else {
        const std::uint64_t be = __builtin_bswap64(top);
        std::memcpy(p_, &be, 8);
        p_ += whole;
      }
    }
    return {_bzhi_u64(acc_, static_cast<unsigned>(rest)), rest};
  }

  std::uint8_t* End() const { return p_; }

 private:
  // Whether some byte of w is 0xFF.
  static QIX_HUFFMAN_FAST bool HasFF(std::uint64_t w)
  {
    const std::uint64_t inverse = ~w;
    return ((inverse - 0x0101010101010101ull) & ~inverse & 0x8080808080808080ull) != 0;
  }

  QIX_HUFFMAN_FAST void PutByte(std::uint8_t b)
  {
    *p_++ = b;
    if (b == 0xFF)
      *p_++ = 0x00;
  }

  QIX_HUFFMAN_FAST void Emit64(std::uint64_t w)
  {
    if (HasFF(w)) [[unlikely]] {
      for (int i = 56; i >= 0; i -= 8)
        PutByte(static_cast<std::uint8_t>(w >> i));
      return;
    }
    const std::uint64_t be = __builtin_bswap64(w);
    std::memcpy(p_, &be, 8);
    p_ += 8;
  }

  std::uint64_t acc_;
  int free_;  // bits of acc_ not yet holding pending bits (1..64 between calls)
  std::uint8_t* p_;
};

// Bit n set where coef[n] (stored order) is not 0.
QIX_HUFFMAN_FAST std::uint64_t StoredNonZeroMaskAvx2(const std::int16_t* coef)
{
  const __m256i zero = _mm256_setzero_si256();
  const __m256i* c = reinterpret_cast<const __m256i*>(coef);
  const __m256i z01 = _mm256_packs_epi16(_mm256_cmpeq_epi16(_mm256_loadu_si256(c), zero),
                                         _mm256_cmpeq_epi16(_mm256_loadu_si256(c + 1), zero));
  const __m256i z23 = _mm256_packs_epi16(_mm256_cmpeq_epi16(_mm256_loadu_si256(c + 2), zero),
                                         _mm256_cmpeq_epi16(_mm256_loadu_si256(c + 3), zero));
  const std::uint32_t lo = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_permute4x64_epi64(z01, 0xD8)));
  const std::uint32_t hi = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_permute4x64_epi64(z23, 0xD8)));
  return ~((static_cast<std::uint64_t>(hi) << 32) | lo);
}

// Magnitude category of v (0 for 0), and v's bits in its category.
QIX_HUFFMAN_FAST inline int CategoryFast(int v)
{
  const unsigned magnitude = static_cast<unsigned>(v < 0 ? -v : v);
  return 32 - static_cast<int>(_lzcnt_u32(magnitude));
}

QIX_HUFFMAN_FAST inline std::uint64_t ValueBits(int v, int size)
{
  return _bzhi_u32(static_cast<std::uint32_t>(v + (v >> 31)), static_cast<unsigned>(size));
}

QIX_HUFFMAN_FAST Status EncodeStoredBlockFast(HuffmanOutput& out, HuffmanEncodeState& state,
                                              const HuffmanEncodeTable& dcTable, const HuffmanEncodeTable& acTable,
                                              std::int16_t& dcPredictor, const std::int16_t* coef,
                                              const ZigZagBitTables& order)
{
  if (!coef)
    return Status::BadArgument;
  const std::size_t size = out.bytes ? out.size : 0;
  if (out.pos > size)
    return Status::OutputFull;
  const std::size_t room = size - out.pos;
  const bool direct = room >= kMaxEncodedBlockBytes;
  std::uint8_t local[kMaxEncodedBlockBytes];
  std::uint8_t* const start = direct ? out.bytes + out.pos : local;
  WordBitWriter w(state, start);

  const int diff = coef[0] - dcPredictor;
  const int dcSize = CategoryFast(diff);
  if (dcSize > 15 || dcTable.length[dcSize] == 0)
    return Status::MissingCode;
  w.Put((static_cast<std::uint64_t>(dcTable.code[dcSize]) << dcSize) | ValueBits(diff, dcSize),
        dcTable.length[dcSize] + dcSize);

  const std::uint64_t stored = StoredNonZeroMaskAvx2(coef);
  std::uint64_t mask = 0;
  for (int i = 0; i < 8; ++i)
    mask |= order.bits[i][(stored >> (8 * i)) & 0xFF];
  mask &= ~std::uint64_t{1};
  int last = 0;
  while (mask != 0) {
    const int k = static_cast<int>(_tzcnt_u64(mask));
    mask = _blsr_u64(mask);
    int run = k - last - 1;
    last = k;
    if (run > 15) [[unlikely]] {
      const int zrl = acTable.length[0xF0];
      if (zrl == 0)
        return Status::MissingCode;
      for (; run > 15; run -= 16)
        w.Put(acTable.code[0xF0], zrl);
    }
    const int v = coef[order.index[k]];
    const int vSize = CategoryFast(v);
    const int symbol = (run << 4) | vSize;
    const int length = acTable.length[symbol & 0xFF];
    if ((vSize > 15) | (length == 0)) [[unlikely]]
      return Status::MissingCode;
    w.Put((static_cast<std::uint64_t>(acTable.code[symbol]) << vSize) | ValueBits(v, vSize), length + vSize);
  }
  if (last != 63) {
    if (acTable.length[0x00] == 0)
      return Status::MissingCode;
    w.Put(acTable.code[0x00], acTable.length[0x00]);
  }
  const HuffmanEncodeState next = w.Finish();
  const std::size_t count = static_cast<std::size_t>(w.End() - start);
  if (!direct) {
    if (count > room)
      return Status::OutputFull;
    if (count > 0)
      std::memcpy(out.bytes + out.pos, local, count);
  }
  out.pos += count;
  state = next;
  dcPredictor = coef[0];
  return Status::Ok;
}

// BMI1, BMI2 and LZCNT besides AVX2, read from CPUID (leaf 7 and the
// extended leaf 0x80000001).
bool FastCoderSupported()
{
  static const bool supported = [] {
    if (SupportedKernelLevel() < KernelLevel::Avx2)
      return false;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
      return false;
    const bool bmi = (b >> 3) & 1u;
    const bool bmi2 = (b >> 8) & 1u;
    if (!__get_cpuid(0x80000001u, &a, &b, &c, &d))
      return false;
    const bool lzcnt = (c >> 5) & 1u;
    return bmi && bmi2 && lzcnt;
  }();
  return supported;
}

#endif  // __x86_64__

Status EncodeStored(HuffmanOutput& out, HuffmanEncodeState& state, const HuffmanEncodeTable& dcTable,
                    const HuffmanEncodeTable& acTable, std::int16_t& dcPredictor, const std::int16_t* coef,
                    const ZigZagBitTables& order)
{
#if defined(__x86_64__)
  if (ActiveKernelLevel() >= KernelLevel::Avx2 && FastCoderSupported())
    return EncodeStoredBlockFast(out, state, dcTable, acTable, dcPredictor, coef, order);
#endif
  return EncodeStoredBlock(out, state, dcTable, acTable, dcPredictor, coef, order);
}

}  // namespace

Status EncodeBlock(HuffmanOutput& out, HuffmanEncodeState& state, const HuffmanEncodeTable& dcTable,
                   const HuffmanEncodeTable& acTable, std::int16_t& dcPredictor, const std::int16_t coef[64])
{
  return EncodeStored(out, state, dcTable, acTable, dcPredictor, coef, kZigZagBits);
}

Status EncodeBlockTransposed(HuffmanOutput& out, HuffmanEncodeState& state, const HuffmanEncodeTable& dcTable,
                             const HuffmanEncodeTable& acTable, std::int16_t& dcPredictor, const std::int16_t coef[64])
{
  return EncodeStored(out, state, dcTable, acTable, dcPredictor, coef, kZigZagBitsTransposed);
}

Status FlushHuffmanEncoder(HuffmanOutput& out, HuffmanEncodeState& state)
{
  BitWriter w(state);
  w.PadToByte();
  return w.Commit(out, state);
}

}  // namespace qixjpeg::prim
