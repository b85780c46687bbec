// Baseline Huffman encoder of JpegHuffman.h.
#include <algorithm>
#include <iterator>
#include <bit>
#include <cstring>

#include "codecs/jpeg/primitives/JpegHuffman.h"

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

// Writes a symbol's code, false when the table has none.
bool PutSymbol(BitWriter& w, const HuffmanEncodeTable& t, int symbol)
{
  if (t.length[symbol] == 0)
    return false;
  w.Put(t.code[symbol], t.length[symbol]);
  return true;
}

// The value bits of v in its category: v itself, or v - 1 in two's
// complement for negative values.
void PutValue(BitWriter& w, int v, int size)
{
  w.Put(static_cast<std::uint32_t>(v < 0 ? v - 1 : v), size);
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

Status EncodeBlock(HuffmanOutput& out, HuffmanEncodeState& state, const HuffmanEncodeTable& dcTable,
                   const HuffmanEncodeTable& acTable, std::int16_t& dcPredictor,
                   const std::int16_t coef[64])
{
  if (!coef)
    return Status::BadArgument;
  BitWriter w(state);

  const int diff = coef[0] - dcPredictor;
  const int dcSize = Category(diff);
  if (dcSize > 15 || !PutSymbol(w, dcTable, dcSize))
    return Status::MissingCode;
  if (dcSize)
    PutValue(w, diff, dcSize);

  int run = 0;
  for (int k = 1; k < 64; ++k) {
    const int v = coef[kZigZagToNatural[k]];
    if (v == 0) {
      ++run;
      continue;
    }
    for (; run > 15; run -= 16)
      if (!PutSymbol(w, acTable, 0xF0))
        return Status::MissingCode;
    const int size = Category(v);
    if (size > 15 || !PutSymbol(w, acTable, (run << 4) | size))
      return Status::MissingCode;
    PutValue(w, v, size);
    run = 0;
  }
  if (run > 0 && !PutSymbol(w, acTable, 0x00))
    return Status::MissingCode;

  const Status st = w.Commit(out, state);
  if (st == Status::Ok)
    dcPredictor = coef[0];
  return st;
}

Status FlushHuffmanEncoder(HuffmanOutput& out, HuffmanEncodeState& state)
{
  BitWriter w(state);
  w.PadToByte();
  return w.Commit(out, state);
}

}  // namespace qixjpeg::prim
