// Huffman tables (both forms' builders share the code assignment of
// Annex C) and the block decoders of JpegHuffman.h.
#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "codecs/jpeg/primitives/JpegHuffman.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qixjpeg::prim {

namespace {

// Code assignment of T.81 Annex C: codes[i] and sizes[i] for the i-th
// symbol. False when the counts overfill some code length.
bool AssignCodes(const std::uint8_t counts[16], int total, std::uint16_t* codes,
                 std::uint8_t* sizes)
{
  int k = 0;
  std::uint32_t code = 0;
  for (int len = 1; len <= 16; ++len) {
    for (int i = 0; i < counts[len - 1]; ++i) {
      codes[k] = static_cast<std::uint16_t>(code);
      sizes[k] = static_cast<std::uint8_t>(len);
      ++k;
      ++code;
    }
    if (code > (1u << len))
      return false;
    code <<= 1;
  }
  return k == total;
}

Status CheckCounts(const std::uint8_t* counts, const std::uint8_t* values, int valueCount)
{
  if (!counts || valueCount < 0 || valueCount > 256 || (valueCount > 0 && !values))
    return Status::BadArgument;
  int total = 0;
  for (int i = 0; i < 16; ++i)
    total += counts[i];
  if (total > 256 || total > valueCount)
    return Status::BadHuffmanTable;
  return Status::Ok;
}

int CountTotal(const std::uint8_t counts[16])
{
  int total = 0;
  for (int i = 0; i < 16; ++i)
    total += counts[i];
  return total;
}

// The decoder's view of one call: window, bit buffer and the count of zero
// bits appended past the end of the real data. Written back by Finish.
class BitReader final {
 public:
  BitReader(HuffmanInput& in, HuffmanDecodeState& state)
      : in_(in), state_(state), data_(in.bytes), size_(in.bytes ? in.size : 0),
        pos_(std::min(in.pos, size_)), buf_(state.bitBuffer), bits_(state.bitCount),
        marker_(state.marker)
  {
    if (bits_ < 0 || bits_ > 64) {  // a state that no decoder left; start clean
      buf_ = 0;
      bits_ = 0;
    }
    // Bits below the valid ones must be clear for the next bytes to be ORed in.
    buf_ = bits_ == 0 ? 0 : buf_ & (~std::uint64_t{0} << (64 - bits_));
  }

  // Makes sure that at least n (<= 57) bits are buffered.
  void Need(int n)
  {
    if (bits_ < n)
      Fill();
  }

  int Bits() const { return bits_; }

  std::uint32_t Peek(int n) const { return static_cast<std::uint32_t>(buf_ >> (64 - n)); }

  void Consume(int n)
  {
    buf_ <<= n;
    bits_ -= n;
  }

  std::uint32_t GetBits(int n)
  {
    const std::uint32_t v = Peek(n);
    Consume(n);
    return v;
  }

  // n (1..15) bits as a signed value (T.81 F.2.2.1 EXTEND).
  int ReceiveExtend(int n)
  {
    const int v = static_cast<int>(GetBits(n));
    return v < (1 << (n - 1)) ? v - (1 << n) + 1 : v;
  }

  // One symbol; needs 16 buffered bits. A bit pattern that is no code gives
  // symbol 0 and sets dataError.
  int DecodeSymbol(const HuffmanDecodeTable& t, bool& dataError)
  {
    const std::uint16_t e = t.lookup[Peek(kHuffmanLookupBits)];
    if (e != 0) {
      Consume(e >> 8);
      return e & 0xFF;
    }
    for (int len = kHuffmanLookupBits + 1; len <= 16; ++len) {
      const std::int32_t code = static_cast<std::int32_t>(Peek(len));
      if (code <= t.maxCode[len]) {
        Consume(len);
        return t.values[(code + t.valueOffset[len]) & 0xFF];
      }
    }
    Consume(16);
    dataError = true;
    return 0;
  }

  // Ends one block inside a multi-block call exactly as Finish followed by
  // a fresh reader would: the padding is dropped from the bit count (or,
  // when it ate into the count, the buffer emptied and the block counted
  // as truncated).
  Status EndBlock(bool dataError)
  {
    bool truncated = false;
    if (bits_ >= padBits_) {
      bits_ -= padBits_;
    } else {
      truncated = true;
      bits_ = 0;
      buf_ = 0;
    }
    padBits_ = 0;
    exhausted_ = false;
    if (dataError)
      return Status::DataError;
    return truncated ? Status::TruncatedData : Status::Ok;
  }

  Status Finish(bool dataError)
  {
    bool truncated = false;
    if (bits_ >= padBits_) {
      bits_ -= padBits_;  // the padding is the zero tail of the buffer
    } else {
      truncated = true;
      bits_ = 0;
      buf_ = 0;
    }
    state_.bitBuffer = buf_;
    state_.bitCount = bits_;
    state_.marker = marker_;
    in_.pos = pos_;
    if (dataError)
      return Status::DataError;
    return truncated ? Status::TruncatedData : Status::Ok;
  }

 private:
  // True when one of the 8 bytes of w is 0xFF.
  static bool HasFF(std::uint64_t w)
  {
    const std::uint64_t x = ~w;
    return ((x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL) != 0;
  }

  void Fill()
  {
    // Fast path: the next 8 bytes hold no 0xFF (no stuffing, no marker),
    // so as many whole bytes as fit go in at once.
    if (marker_ == 0 && !exhausted_ && size_ - pos_ >= 8 && pos_ <= size_) {
      std::uint64_t w;
      std::memcpy(&w, data_ + pos_, sizeof w);
      if constexpr (std::endian::native == std::endian::little)
        w = __builtin_bswap64(w);
      if (!HasFF(w)) {
        const int n = (64 - bits_) >> 3;  // whole bytes that fit
        if (n < 8)
          w &= ~std::uint64_t{0} << (64 - 8 * n);
        buf_ |= w >> bits_;
        bits_ += 8 * n;
        pos_ += static_cast<std::size_t>(n);
        return;
      }
    }
    while (bits_ <= 56) {
      if (marker_ != 0 || pos_ >= size_ || exhausted_) {
        bits_ += 8;  // zeros: the buffer's tail is already clear
        padBits_ += 8;
        continue;
      }
      const std::uint8_t b = data_[pos_];
      if (b == 0xFF) {
        if (pos_ + 1 >= size_) {
          exhausted_ = true;
          continue;
        }
        const std::uint8_t next = data_[pos_ + 1];
        if (next == 0xFF) {  // fill byte
          ++pos_;
          continue;
        }
        pos_ += 2;
        if (next != 0x00) {
          marker_ = next;
          continue;
        }
      } else {
        ++pos_;
      }
      buf_ |= std::uint64_t{b} << (56 - bits_);
      bits_ += 8;
    }
  }

  HuffmanInput& in_;
  HuffmanDecodeState& state_;
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_;
  std::uint64_t buf_;
  int bits_;
  int marker_;
  int padBits_ = 0;
  bool exhausted_ = false;
};

// Zeroes 64 coefficients with plain vector stores (a memset of this size
// becomes a string instruction that is slow to start on some processors).
inline void ClearBlock(std::int16_t* coef)
{
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  auto* p = reinterpret_cast<__m128i*>(coef);
  _mm_storeu_si128(p + 0, zero);
  _mm_storeu_si128(p + 1, zero);
  _mm_storeu_si128(p + 2, zero);
  _mm_storeu_si128(p + 3, zero);
  _mm_storeu_si128(p + 4, zero);
  _mm_storeu_si128(p + 5, zero);
  _mm_storeu_si128(p + 6, zero);
  _mm_storeu_si128(p + 7, zero);
#else
  std::memset(coef, 0, 64 * sizeof(std::int16_t));
#endif
}

// The zigzag order (kZigZagToNatural) held in this file, so that the block
// loop addresses it directly instead of loading its address from the
// position-independent build's table of addresses for every coefficient.
constexpr std::uint8_t kNatural[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

bool BandValid(int ss, int se, int al) { return ss >= 1 && ss <= se && se <= 63 && al >= 0 && al <= 13; }

}  // namespace

Status BuildHuffmanDecodeTable(const std::uint8_t counts[16], const std::uint8_t* values,
                               int valueCount, HuffmanDecodeTable& out, bool withAcShortcut)
{
  if (const Status s = CheckCounts(counts, values, valueCount); s != Status::Ok)
    return s;
  const int total = CountTotal(counts);
  std::uint16_t codes[256];
  std::uint8_t sizes[256];
  if (!AssignCodes(counts, total, codes, sizes))
    return Status::BadHuffmanTable;

  std::fill(std::begin(out.values), std::end(out.values), std::uint8_t{0});
  std::copy(values, values + total, out.values);
  int k = 0;
  for (int len = 1; len <= 16; ++len) {
    if (counts[len - 1] == 0) {
      out.maxCode[len] = -1;
      out.valueOffset[len] = 0;
      continue;
    }
    out.valueOffset[len] = k - codes[k];
    k += counts[len - 1];
    out.maxCode[len] = codes[k - 1];
  }
  out.maxCode[0] = -1;
  out.valueOffset[0] = 0;
  out.maxCode[17] = 0x7FFFFFFF;

  std::fill(std::begin(out.lookup), std::end(out.lookup), std::uint16_t{0});
  for (int i = 0; i < total; ++i) {
    if (sizes[i] > kHuffmanLookupBits)
      continue;
    const int shift = kHuffmanLookupBits - sizes[i];
    const int first = codes[i] << shift;
    for (int p = 0; p < (1 << shift); ++p)
      out.lookup[first + p] = static_cast<std::uint16_t>((sizes[i] << 8) | values[i]);
  }

  // The AC shortcut: for every code of at most kHuffmanAcLookupBits bits
  // and every value of its extra bits that fits after it.
  constexpr int kAcBits = kHuffmanAcLookupBits;
  if (!withAcShortcut)
    return Status::Ok;
  std::fill(std::begin(out.acLookup), std::end(out.acLookup), std::int32_t{0});
  for (int i = 0; i < total; ++i) {
    const int len = sizes[i];
    const int run = (values[i] >> 4) & 15;
    const int size = values[i] & 15;
    if (len + size > kAcBits)
      continue;
    const int shift = kAcBits - len;
    const int first = codes[i] << shift;
    for (int p = 0; p < (1 << shift); ++p) {
      int v = 0;
      if (size != 0) {
        v = (p >> (shift - size)) & ((1 << size) - 1);
        if (v < (1 << (size - 1)))
          v = v - (1 << size) + 1;
      }
      out.acLookup[first + p] = v * 65536 + (run << 12) + (size << 8) + len + size;
    }
  }
  return Status::Ok;
}

Status BuildHuffmanDecodeTable(const HuffmanSpec& spec, HuffmanDecodeTable& out)
{
  return BuildHuffmanDecodeTable(spec.counts, spec.values, spec.valueCount, out);
}

// The codes of each prefix parsed as the DC-only block loop takes them one
// by one through the shortcut.
void BuildHuffmanSkipTable(const HuffmanDecodeTable& acTable, HuffmanSkipTable& out)
{
  constexpr int kBits = kHuffmanAcSkipBits;
  constexpr int kShortcut = kHuffmanAcLookupBits;
  static_assert(kBits >= kShortcut && kBits <= 16);
  for (int p = 0; p < (1 << kBits); ++p) {
    int total = 0;  // bits of the codes taken
    int start = 0;  // where the last one starts
    int advance = 0;
    bool eob = false;
    std::uint32_t firstCode = 0;  // the first code's bits, run and size
    while (!eob) {
      // The shortcut's prefix at `total`, zeros past the known bits: its
      // entry stands for a code that the known bits hold whole.
      const int window = (p << total) & ((1 << kBits) - 1);
      const std::int32_t e = acTable.acLookup[window >> (kBits - kShortcut)];
      const int bits = e & 0xFF;
      if (e == 0 || bits > kBits - total)
        break;
      const int run = (e >> 12) & 15;
      const int size = (e >> 8) & 15;
      const int step = size ? run + 1 : run == 15 ? 16 : 0;
      if (advance + step > 62)  // the position would reach 64 from some start
        break;
      eob = size == 0 && run != 15;
      if (total == 0)
        firstCode = (std::uint32_t(size) << 26) | (std::uint32_t(run) << 22) | (std::uint32_t(bits) << 18);
      start = total;
      total += bits;
      advance += step;
    }
    out.entries[p] = total == 0 ? 0
                               : firstCode | (std::uint32_t{eob} << 17) | (std::uint32_t(advance) << 11) |
                                     (std::uint32_t(start + kShortcut) << 6) | std::uint32_t(total);
  }
}

namespace {

// One baseline block from the reader (the body of DecodeBlock).
[[gnu::always_inline]] inline void DecodeOneBlock(BitReader& br, const HuffmanDecodeTable& dcTable, const HuffmanDecodeTable& acTable,
                           std::int16_t& dcPredictor, std::int16_t* coef, bool& dataError)
{
  ClearBlock(coef);
  br.Need(32);
  int s = br.DecodeSymbol(dcTable, dataError);
  if (s > 15) {
    dataError = true;
    s = 0;
  }
  const int diff = s ? br.ReceiveExtend(s) : 0;
  dcPredictor = static_cast<std::int16_t>(dcPredictor + diff);
  coef[0] = dcPredictor;

  for (int k = 1; k < 64;) {
    br.Need(kHuffmanAcLookupBits);  // the shortcut's prefix; more below when needed
    int run;
    int size;
    int value = 0;
    const std::int32_t e = acTable.acLookup[br.Peek(kHuffmanAcLookupBits)];
    if (e != 0) {
      br.Consume(e & 0xFF);
      run = (e >> 12) & 15;
      size = (e >> 8) & 15;
      value = e >> 16;
    } else {
      br.Need(32);
      const int sym = br.DecodeSymbol(acTable, dataError);
      run = sym >> 4;
      size = sym & 15;
      if (size)
        value = br.ReceiveExtend(size);
    }
    if (size) {
      k += run;
      if (k > 63) {
        dataError = true;
        break;
      }
      coef[kNatural[k]] = static_cast<std::int16_t>(value);
      ++k;
    } else if (run == 15) {
      k += 16;
    } else {
      break;
    }
  }
}

// One baseline block of which only the DC coefficient is wanted: the AC
// codes are read for their lengths and runs (with the same checks as
// DecodeOneBlock), their values neither formed nor stored, and nothing but
// coef[0] is written.
[[gnu::always_inline]] inline void DecodeOneBlockDcOnly(BitReader& br, const HuffmanDecodeTable& dcTable,
                                                        const HuffmanDecodeTable& acTable, const HuffmanSkipTable* skip,
                                                        std::int16_t& dcPredictor, std::int16_t* coef, bool& dataError)
{
  br.Need(32);
  int s = br.DecodeSymbol(dcTable, dataError);
  if (s > 15) {
    dataError = true;
    s = 0;
  }
  const int diff = s ? br.ReceiveExtend(s) : 0;
  dcPredictor = static_cast<std::int16_t>(dcPredictor + diff);
  coef[0] = dcPredictor;

  for (int k = 1; k < 64;) {
    br.Need(kHuffmanAcLookupBits);  // the shortcut's prefix; more below when needed
    // Several codes at once where the one-by-one loop would take them
    // through the shortcut without a top-up between them, none reaching
    // position 64 (see HuffmanSkipTable): the same bits, checks and positions.
    int run;
    int size;
    bool shortcut;
    if (skip) {
      const std::uint32_t g = skip->entries[br.Peek(kHuffmanAcSkipBits)];
      if (g != 0 && br.Bits() >= static_cast<int>((g >> 6) & 31) && k + static_cast<int>((g >> 11) & 63) <= 63) {
        br.Consume(static_cast<int>(g & 63));
        k += static_cast<int>((g >> 11) & 63);
        if ((g >> 17) & 1)
          break;
        continue;
      }
      // Its first code alone, as the shortcut gives it (none when g is 0),
      // without a second look-up.
      shortcut = g != 0;
      br.Consume(static_cast<int>((g >> 18) & 15));
      run = static_cast<int>((g >> 22) & 15);
      size = static_cast<int>((g >> 26) & 15);
    } else {
      const std::int32_t e = acTable.acLookup[br.Peek(kHuffmanAcLookupBits)];
      shortcut = e != 0;
      br.Consume(e & 0xFF);
      run = (e >> 12) & 15;
      size = (e >> 8) & 15;
    }
    if (!shortcut) {
      br.Need(32);
      const int sym = br.DecodeSymbol(acTable, dataError);
      run = sym >> 4;
      size = sym & 15;
      if (size)
        br.Consume(size);
    }
    if (size) {
      k += run + 1;
      if (k > 64) {
        dataError = true;
        break;
      }
    } else if (run == 15) {
      k += 16;
    } else {
      break;
    }
  }
}

}  // namespace

Status DecodeBlock(HuffmanInput& in, HuffmanDecodeState& state, const HuffmanDecodeTable& dcTable,
                   const HuffmanDecodeTable& acTable, std::int16_t& dcPredictor,
                   std::int16_t coef[64])
{
  if (!coef)
    return Status::BadArgument;
  BitReader br(in, state);
  bool dataError = false;
  DecodeOneBlock(br, dcTable, acTable, dcPredictor, coef, dataError);
  return br.Finish(dataError);
}

namespace {

// The loops of DecodeBlocks, each in a function of its own: without
// DC-only blocks (every full-size decode), with DC-only blocks alone (units
// passed over, whole units of fully reduced components) and with both
// kinds. A choice per block between two inlined bodies cost the full-size
// decode registers and code layout in its hottest loop, so it is made only
// where a unit mixes the two.
enum class BlockKinds { Full, DcOnly, Mixed };

// One block of the kind the loop gives it, ended as DecodeBlocks ends it:
// by EndBlock, or by Finish for the last block (true then).
template <bool kDcOnly>
[[gnu::always_inline]] inline bool DecodeAndEnd(BitReader& br, int b, int count,
                                                const HuffmanDecodeTable* const* dcTables,
                                                const HuffmanDecodeTable* const* acTables,
                                                std::int16_t* const* dcPredictors, std::int16_t* coef,
                                                const HuffmanSkipTable* const* skipTables, Status& first)
{
  bool dataError = false;
  if (kDcOnly)
    DecodeOneBlockDcOnly(br, *dcTables[b], *acTables[b], skipTables ? skipTables[b] : nullptr, *dcPredictors[b],
                         coef + 64 * b, dataError);
  else
    DecodeOneBlock(br, *dcTables[b], *acTables[b], *dcPredictors[b], coef + 64 * b, dataError);
  const bool last = b + 1 == count;
  const Status s = last ? br.Finish(dataError) : br.EndBlock(dataError);
  if (first == Status::Ok)
    first = s;
  return last;
}

template <BlockKinds kKinds>
[[gnu::noinline]] Status DecodeBlocksOf(HuffmanInput& in, HuffmanDecodeState& state, int count,
                                        const HuffmanDecodeTable* const* dcTables,
                                        const HuffmanDecodeTable* const* acTables,
                                        std::int16_t* const* dcPredictors, std::int16_t* coef,
                                        std::uint32_t dcOnlyMask, const HuffmanSkipTable* const* skipTables)
{
  BitReader br(in, state);
  Status first = Status::Ok;
  if constexpr (kKinds == BlockKinds::Mixed) {
    // Runs of DC-only blocks and of full ones in turn (a subsampled
    // frame's luma, then its chroma), each run in a loop with one body.
    // The bits from count on are clear: the last run is a full one or
    // ends at the last block.
    for (int b = 0;;) {
      for (; (dcOnlyMask >> b) & 1; ++b)
        if (DecodeAndEnd<true>(br, b, count, dcTables, acTables, dcPredictors, coef, skipTables, first))
          return first;
      for (; !((dcOnlyMask >> b) & 1); ++b)
        if (DecodeAndEnd<false>(br, b, count, dcTables, acTables, dcPredictors, coef, skipTables, first))
          return first;
    }
  } else {
    for (int b = 0;; ++b)
      if (DecodeAndEnd<kKinds == BlockKinds::DcOnly>(br, b, count, dcTables, acTables, dcPredictors, coef, skipTables, first))
        return first;
  }
}

}  // namespace

Status DecodeBlocks(HuffmanInput& in, HuffmanDecodeState& state, int count,
                    const HuffmanDecodeTable* const* dcTables, const HuffmanDecodeTable* const* acTables,
                    std::int16_t* const* dcPredictors, std::int16_t* coef, std::uint32_t dcOnlyMask,
                    const HuffmanSkipTable* const* skipTables)
{
  if (!coef || count < 0 || !dcTables || !acTables || !dcPredictors)
    return Status::BadArgument;
  if (count == 0)
    return Status::Ok;
  // Bits from `count` on name no block.
  const std::uint32_t all = count >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << count) - 1;
  dcOnlyMask &= all;
  if (dcOnlyMask == 0)
    return DecodeBlocksOf<BlockKinds::Full>(in, state, count, dcTables, acTables, dcPredictors, coef, 0, nullptr);
  if (dcOnlyMask == all)
    return DecodeBlocksOf<BlockKinds::DcOnly>(in, state, count, dcTables, acTables, dcPredictors, coef, all, skipTables);
  return DecodeBlocksOf<BlockKinds::Mixed>(in, state, count, dcTables, acTables, dcPredictors, coef, dcOnlyMask, skipTables);
}

Status DecodeDcFirst(HuffmanInput& in, HuffmanDecodeState& state, const HuffmanDecodeTable& dcTable,
                     std::int16_t& dcPredictor, int al, std::int16_t coef[64])
{
  if (!coef || al < 0 || al > 13)
    return Status::BadArgument;
  BitReader br(in, state);
  bool dataError = false;
  br.Need(32);
  int s = br.DecodeSymbol(dcTable, dataError);
  if (s > 15) {
    dataError = true;
    s = 0;
  }
  const int diff = s ? br.ReceiveExtend(s) : 0;
  dcPredictor = static_cast<std::int16_t>(dcPredictor + diff);
  coef[0] = static_cast<std::int16_t>(dcPredictor * (1 << al));
  return br.Finish(dataError);
}

Status DecodeDcRefine(HuffmanInput& in, HuffmanDecodeState& state, int al, std::int16_t coef[64])
{
  if (!coef || al < 0 || al > 13)
    return Status::BadArgument;
  BitReader br(in, state);
  br.Need(1);
  if (br.GetBits(1))
    coef[0] = static_cast<std::int16_t>(coef[0] | (1 << al));
  return br.Finish(false);
}

Status DecodeAcFirst(HuffmanInput& in, HuffmanDecodeState& state, const HuffmanDecodeTable& acTable,
                     int ss, int se, int al, std::int16_t coef[64])
{
  if (!coef || !BandValid(ss, se, al))
    return Status::BadArgument;
  if (state.eobRun > 0) {
    --state.eobRun;
    return Status::Ok;
  }
  BitReader br(in, state);
  bool dataError = false;
  for (int k = ss; k <= se; ++k) {
    br.Need(32);
    const int sym = br.DecodeSymbol(acTable, dataError);
    const int run = sym >> 4;
    const int size = sym & 15;
    if (size) {
      k += run;
      const int v = br.ReceiveExtend(size);
      if (k > se) {
        dataError = true;
        break;
      }
      coef[kZigZagToNatural[k]] = static_cast<std::int16_t>(v * (1 << al));
    } else if (run == 15) {
      k += 15;
    } else {
      int eobRun = (1 << run) - 1;
      if (run)
        eobRun += static_cast<int>(br.GetBits(run));
      state.eobRun = eobRun;
      break;
    }
  }
  return br.Finish(dataError);
}

Status DecodeAcRefine(HuffmanInput& in, HuffmanDecodeState& state, const HuffmanDecodeTable& acTable,
                      int ss, int se, int al, std::int16_t coef[64])
{
  if (!coef || !BandValid(ss, se, al))
    return Status::BadArgument;
  const int p1 = 1 << al;
  const int m1 = -p1;
  int eobRun = state.eobRun;
  BitReader br(in, state);
  bool dataError = false;
  int k = ss;

  // Adds the next correction bit to an already non-zero coefficient.
  auto refine = [&](std::int16_t& c) {
    br.Need(1);
    if (br.GetBits(1) && (c & p1) == 0)
      c = static_cast<std::int16_t>(c >= 0 ? c + p1 : c + m1);
  };

  if (eobRun == 0) {
    for (; k <= se; ++k) {
      br.Need(32);
      const int sym = br.DecodeSymbol(acTable, dataError);
      int run = sym >> 4;
      const int size = sym & 15;
      int value = 0;
      if (size) {
        if (size != 1)
          dataError = true;
        value = br.GetBits(1) ? p1 : m1;
      } else if (run != 15) {
        eobRun = 1 << run;
        if (run)
          eobRun += static_cast<int>(br.GetBits(run));
        break;
      }
      // Skip `run` zero coefficients (refining the non-zero ones passed),
      // stopping on the zero that receives the new value.
      for (; k <= se; ++k) {
        std::int16_t& c = coef[kZigZagToNatural[k]];
        if (c != 0) {
          refine(c);
        } else {
          if (--run < 0)
            break;
        }
      }
      if (value != 0) {
        if (k > se) {
          dataError = true;
          break;
        }
        coef[kZigZagToNatural[k]] = static_cast<std::int16_t>(value);
      }
    }
  }
  if (eobRun > 0) {
    for (; k <= se; ++k) {
      std::int16_t& c = coef[kZigZagToNatural[k]];
      if (c != 0)
        refine(c);
    }
    --eobRun;
  }
  const Status st = br.Finish(dataError);
  state.eobRun = eobRun;
  return st;
}

Status ConsumeRestartMarker(HuffmanInput& in, HuffmanDecodeState& state, int& markerCode)
{
  markerCode = 0;
  if (state.marker != 0) {
    markerCode = state.marker;
    ResetHuffmanDecodeState(state);
    return Status::Ok;
  }
  const std::size_t size = in.bytes ? in.size : 0;
  std::size_t pos = std::min(in.pos, size);
  while (pos + 1 < size) {
    if (in.bytes[pos] == 0xFF && in.bytes[pos + 1] != 0x00 && in.bytes[pos + 1] != 0xFF) {
      markerCode = in.bytes[pos + 1];
      in.pos = pos + 2;
      ResetHuffmanDecodeState(state);
      return Status::Ok;
    }
    ++pos;
  }
  in.pos = size;
  ResetHuffmanDecodeState(state);
  return Status::TruncatedData;
}

}  // namespace qixjpeg::prim
