/*
 * Holds a small JPEG reader and a baseline RGB encoder built on the primitives, plus PNM file
 * input and output. Decoding walks the marker segments, stores tables and frame layout, and
 * collects the coefficients of every scan in per-component block grids; pixels are made only once
 * the end-of-image marker is reached. That delay lets progressive scans refine the same blocks.
 * Encoding goes straight from pixels to entropy-coded MCUs, one at a time. Both sides must agree
 * on block order, restart numbering and the resetting of DC predictions.
 */
#include "tests/codecs/JpegTestCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "codecs/jpeg/primitives/JpegColour.h"
#include "codecs/jpeg/primitives/JpegDct.h"
#include "codecs/jpeg/primitives/JpegHuffman.h"
#include "codecs/jpeg/primitives/JpegTables.h"

namespace qixtest::jpeg {

namespace {

using namespace qixjpeg::prim;

// Coefficients and table choices of one frame component. The coefficients last for the whole
// stream, while the DC prediction is valid only within one scan or restart interval.
struct Component {
  int id = 0, h = 1, v = 1, tq = 0;
  int bw = 0, bh = 0;  // block grid, padded to whole MCUs
  int dcSel = 0, acSel = 0;
  std::int16_t pred = 0;
  std::vector<std::int16_t> coef;
  // Blocks lie in raster order, 64 values each: with bw = 10, block (3, 2) starts at 23 * 64 =
  // 1472.
  std::int16_t* Block(int bx, int by) { return &coef[(static_cast<std::size_t>(by) * bw + bx) * 64]; }
};

// Keeps references to the stream and the result, so both must outlive the reader. Serves one
// stream: position, tables and frame layout are never reset.
class Reader final {
 public:
  Reader(const std::vector<std::uint8_t>& s, DecodeResult& r) : s_(s), r_(r) {}

  bool Run()
  {
    if (s_.size() < 4 || s_[0] != 0xFF || s_[1] != 0xD8)
      return Fail("no SOI");
    pos_ = 2;
    int pending = 0;
    for (;;) {
      // A marker met by the entropy decoder is handled first, without a search. The position must
      // then already lie behind its two bytes, because the segment length is read next.
      int marker = pending;
      pending = 0;
      if (!marker) {
        // Skips to 0xFF followed by a real marker code. 0xFF 0x00 is a stuffed data byte and 0xFF
        // 0xFF is fill, so in a run of fill bytes the last 0xFF counts.
        while (pos_ + 1 < s_.size() &&
               !(s_[pos_] == 0xFF && s_[pos_ + 1] != 0 && s_[pos_ + 1] != 0xFF))
          ++pos_;
        if (pos_ + 1 >= s_.size())
          return Fail("no EOI");
        marker = s_[pos_ + 1];
        pos_ += 2;
      }
      if (marker == 0xD9)
        break;
      // Restart markers carry no length field; reading one would take data bytes for a size.
      if (marker >= 0xD0 && marker <= 0xD7)
        continue;
      if (pos_ + 2 > s_.size())
        return Fail("truncated segment");
      // The length includes its own two bytes: 67 means 65 more bytes of payload.
      const std::size_t len = Word();
      if (len < 2 || pos_ + len - 2 > s_.size())
        return Fail("bad segment length");
      const std::size_t end = pos_ + len - 2;
      bool ok = true;
      switch (marker) {
        case 0xDB: ok = Dqt(end); break;
        case 0xC4: ok = Dht(end); break;
        case 0xC0: case 0xC1: case 0xC2: ok = Sof(marker); break;
        // Stays in force for later scans until another such segment replaces it; 0 turns restarts
        // off.
        case 0xDD: restart_ = Word(); break;
        case 0xDA: ok = Sos(end, pending); break;
        default:
          // The remaining codes of this range, 0xC4 and the three accepted frames being handled
          // above, are rejected. Other segments, such as application data and comments, are
          // skipped by their length.
          if (marker >= 0xC3 && marker <= 0xCF)
            return Fail("unsupported frame");
          break;
      }
      if (!ok)
        return false;
      // Continues at the declared end whatever the handler consumed. A scan has moved the position
      // past its entropy-coded data itself, so going back to the end of its header would be wrong.
      if (marker != 0xDA)
        pos_ = end;
    }
    return Output();
  }

 private:
  bool Fail(const std::string& m)
  {
    r_.error = m;
    return false;
  }
  int Byte() { return s_[pos_++]; }
  int Word()
  {
    const int v = (s_[pos_] << 8) | s_[pos_ + 1];
    pos_ += 2;
    return v;
  }

  // One segment may hold several tables, each led by a byte with precision in the high and id in
  // the low four bits. Only 8-bit tables are copied to the result; 16-bit ones serve decoding
  // alone.
  bool Dqt(std::size_t end)
  {
    while (pos_ < end) {
      const int pq = Byte();
      const int id = pq & 15;
      if (id > 3)
        return Fail("DQT id");
      if (pq >> 4) {
        std::uint16_t raw[64];
        for (auto& v : raw)
          v = static_cast<std::uint16_t>(Word());
        QuantInvTableInit16(raw, quant_[id]);
      } else {
        r_.dqt[id].assign(s_.begin() + static_cast<std::ptrdiff_t>(pos_), s_.begin() + static_cast<std::ptrdiff_t>(pos_ + 64));
        QuantInvTableInit(&s_[pos_], quant_[id]);
        pos_ += 64;
      }
    }
    return true;
  }

  // Each table needs a class and id byte plus 16 counts, hence the 17. The number of values is the
  // sum of the counts, checked against the segment before they are used. Class 1, id 1 goes to
  // slot 5 of the result.
  bool Dht(std::size_t end)
  {
    while (pos_ + 17 <= end) {
      const int tc = Byte();
      const int cls = tc >> 4, id = tc & 15;
      if (cls > 1 || id > 3)
        return Fail("DHT id");
      std::uint8_t counts[16];
      int total = 0;
      for (auto& c : counts) {
        c = static_cast<std::uint8_t>(Byte());
        total += c;
      }
      if (pos_ + total > end)
        return Fail("DHT values");
      const std::uint8_t* values = &s_[pos_];
      r_.dhtCounts[cls * 4 + id].assign(counts, counts + 16);
      r_.dhtValues[cls * 4 + id].assign(values, values + total);
      if (BuildHuffmanDecodeTable(counts, values, total, cls ? ac_[id] : dc_[id]) != Status::Ok)
        return Fail("DHT table");
      pos_ += total;
    }
    return true;
  }

  bool Sof(int marker)
  {
    progressive_ = marker == 0xC2;
    if (Byte() != 8)
      return Fail("precision");
    height_ = Word();
    width_ = Word();
    const int n = Byte();
    if (n != 1 && n != 3)
      return Fail("component count");
    comps_.resize(n);
    for (Component& c : comps_) {
      c.id = Byte();
      const int hv = Byte();
      c.h = hv >> 4;
      c.v = hv & 15;
      c.tq = Byte() & 3;
      if (c.h < 1 || c.h > 2 || c.v < 1 || c.v > 2)
        return Fail("sampling");
      hmax_ = std::max(hmax_, c.h);
      vmax_ = std::max(vmax_, c.v);
    }
    // Rounds up to whole MCUs: width 77 with a largest factor of 2 gives (77 + 15) / 16 = 5, so
    // that component is 10 blocks wide. A second loop is needed because the largest factors are
    // known only after all components are read.
    mcusX_ = (width_ + 8 * hmax_ - 1) / (8 * hmax_);
    mcusY_ = (height_ + 8 * vmax_ - 1) / (8 * vmax_);
    for (Component& c : comps_) {
      c.bw = mcusX_ * c.h;
      c.bh = mcusY_ * c.v;
      // Zeroed because progressive scans build values up in steps, and coefficients that no scan
      // codes must count as 0.
      c.coef.assign(static_cast<std::size_t>(c.bw) * c.bh * 64, 0);
    }
    return true;
  }

  bool Sos(std::size_t end, int& pending)
  {
    const int ns = Byte();
    std::vector<Component*> scan;
    for (int i = 0; i < ns; ++i) {
      const int id = Byte();
      const int sel = Byte();
      auto it = std::find_if(comps_.begin(), comps_.end(), [&](const Component& c) { return c.id == id; });
      if (it == comps_.end())
        return Fail("scan component");
      it->dcSel = (sel >> 4) & 3;
      it->acSel = sel & 3;
      // The pointer stays valid during the scan, as the component list is resized only by a frame
      // header.
      scan.push_back(&*it);
    }
    const int ss = Byte(), se = Byte(), a = Byte();
    pos_ = end;
    ++r_.scans;
    return DecodeScan(scan, ss, se, a >> 4, a & 15, pending);
  }

  // Sequential streams decode a whole block at once. In progressive ones a band start of 0 selects
  // DC, anything else AC, and a previous bit position of 0 marks the first pass; otherwise the
  // pass refines values already stored in the block.
  Status DecodeOne(HuffmanInput& in, HuffmanDecodeState& st, Component& c, std::int16_t* blk, int ss,
                   int se, int ah, int al)
  {
    if (!progressive_)
      return DecodeBlock(in, st, dc_[c.dcSel], ac_[c.acSel], c.pred, blk);
    if (ss == 0)
      return ah == 0 ? DecodeDcFirst(in, st, dc_[c.dcSel], c.pred, al, blk) : DecodeDcRefine(in, st, al, blk);
    return ah == 0 ? DecodeAcFirst(in, st, ac_[c.acSel], ss, se, al, blk)
                   : DecodeAcRefine(in, st, ac_[c.acSel], ss, se, al, blk);
  }

  bool DecodeScan(const std::vector<Component*>& scan, int ss, int se, int ah, int al, int& pending)
  {
    HuffmanInput in{s_.data(), s_.size(), pos_};
    HuffmanDecodeState st;
    for (Component* c : scan)
      c->pred = 0;
    const bool single = scan.size() == 1;
    int unitsX = mcusX_, unitsY = mcusY_;
    if (single) {
      // A scan with one component isn't interleaved: its unit is one block, and blocks that only
      // pad the last MCU aren't coded. Width 70 with factors 2 of 2 gives 9 blocks, while the
      // stored grid has 10; using the grid width would shift every row after the first.
      const Component& c = *scan[0];
      unitsX = ((width_ * c.h + hmax_ - 1) / hmax_ + 7) / 8;
      unitsY = ((height_ * c.v + vmax_ - 1) / vmax_ + 7) / 8;
    }
    const int units = unitsX * unitsY;
    for (int u = 0; u < units; ++u) {
      // Checked before a unit, not after it, so no marker is expected behind the last one.
      if (restart_ && u > 0 && u % restart_ == 0) {
        int m = 0;
        if (ConsumeRestartMarker(in, st, m) != Status::Ok || m < 0xD0 || m > 0xD7)
          return Fail("missing restart marker");
        // Marker numbers cycle through 0 to 7: with an interval of 2, unit 2 expects 0xD0, unit 16
        // expects 0xD7 and unit 18 expects 0xD0 again.
        if (m != 0xD0 + (u / restart_ - 1) % 8)
          return Fail("restart marker out of sequence");
        ++r_.restartMarkers;
        for (Component* c : scan)
          c->pred = 0;
      }
      const int ux = u % unitsX, uy = u / unitsX;
      for (Component* c : scan) {
        const int nh = single ? 1 : c->h, nv = single ? 1 : c->v;
        for (int by = 0; by < nv; ++by)
          for (int bx = 0; bx < nh; ++bx) {
            std::int16_t* blk = c->Block(ux * nh + bx, uy * nv + by);
            const Status s = DecodeOne(in, st, *c, blk, ss, se, ah, al);
            if (s != Status::Ok)
              return Fail(std::string("block decode: ") + StatusText(s));
          }
      }
    }
    // Hands a marker that the decoder has already taken to the main loop, which would otherwise
    // search past it.
    if (st.marker)
      pending = st.marker;
    pos_ = in.pos;
    return true;
  }

  bool Output()
  {
    Image& img = r_.image;
    img.width = width_;
    img.height = height_;
    img.channels = comps_.size() == 1 ? 1 : 3;
    img.pixels.assign(static_cast<std::size_t>(width_) * height_ * img.channels, 0);
    if (comps_.size() == 1) {
      Component& c = comps_[0];
      const int pw = c.bw * 8;
      // The plane covers whole blocks, so the transform needs no edge cases; the copy below crops
      // it to the image size.
      std::vector<std::uint8_t> plane(static_cast<std::size_t>(pw) * c.bh * 8);
      for (int by = 0; by < c.bh; ++by)
        for (int bx = 0; bx < c.bw; ++bx)
          InverseDct8x8To8u(c.Block(bx, by), quant_[c.tq], &plane[(by * 8) * pw + bx * 8], pw);
      for (int y = 0; y < height_; ++y)
        std::memcpy(&img.pixels[static_cast<std::size_t>(y) * width_], &plane[y * pw], width_);
      return r_.ok = true;
    }
    // The converters below cover luma 1x1, 2x1 and 2x2 with chroma 1x1. This check also guarantees
    // that a largest horizontal factor of 1 means 4:4:4.
    if (comps_[1].h != 1 || comps_[1].v != 1 || comps_[2].h != 1 || comps_[2].v != 1 ||
        (comps_[0].h == 1 && comps_[0].v == 2))
      return Fail("sampling the test reader does not convert");
    const int mw = 8 * hmax_, mh = 8 * vmax_;
    // Six blocks are the largest MCU, 4:2:0: four luma and two chroma.
    std::int16_t mcu[6 * 64];
    std::vector<std::uint8_t> px(static_cast<std::size_t>(mw) * mh * 3);
    for (int my = 0; my < mcusY_; ++my)
      for (int mx = 0; mx < mcusX_; ++mx) {
        int k = 0;
        for (Component& c : comps_)
          for (int by = 0; by < c.v; ++by)
            for (int bx = 0; bx < c.h; ++bx, ++k) {
              std::int16_t* dst = mcu + k * 64;
              // Works on a copy, gathered in the converters' order: luma blocks by row, then one
              // block of each chroma component.
              std::memcpy(dst, c.Block(mx * c.h + bx, my * c.v + by), 64 * sizeof(std::int16_t));
              Dequantize8x8(dst, quant_[c.tq]);
              InverseDct8x8(dst, dst);
            }
        if (hmax_ == 1)
          McuYcc444ToRgb(mcu, px.data(), mw * 3, RgbOrder::Rgb);
        else if (vmax_ == 1)
          McuYcc422ToRgb(mcu, px.data(), mw * 3, RgbOrder::Rgb);
        else
          McuYcc420ToRgb(mcu, px.data(), mw * 3, RgbOrder::Rgb);
        const int x0 = mx * mw, y0 = my * mh;
        // Crops MCUs at the right and bottom edges: for width 77 the last one starts at 64 and
        // supplies 13 of its 16 columns.
        const int vw = std::min(mw, width_ - x0), vh = std::min(mh, height_ - y0);
        for (int y = 0; y < vh; ++y)
          std::memcpy(&img.pixels[(static_cast<std::size_t>(y0 + y) * width_ + x0) * 3], &px[y * mw * 3], vw * 3);
      }
    return r_.ok = true;
  }

  const std::vector<std::uint8_t>& s_;
  DecodeResult& r_;
  std::size_t pos_ = 0;
  std::uint16_t quant_[4][64] = {};
  HuffmanDecodeTable dc_[4] = {}, ac_[4] = {};
  std::vector<Component> comps_;
  bool progressive_ = false;
  int width_ = 0, height_ = 0, hmax_ = 1, vmax_ = 1, mcusX_ = 0, mcusY_ = 0, restart_ = 0;
};

void PutWord(std::vector<std::uint8_t>& o, int v)
{
  o.push_back(static_cast<std::uint8_t>(v >> 8));
  o.push_back(static_cast<std::uint8_t>(v));
}

// The length field covers itself, the class and id byte, 16 counts and the values: 12 values give
// 31. The class goes in the high four bits of classId, so 0x11 is AC table 1.
void PutDht(std::vector<std::uint8_t>& o, int classId, const HuffmanSpec& spec)
{
  o.push_back(0xFF);
  o.push_back(0xC4);
  PutWord(o, 2 + 17 + spec.valueCount);
  o.push_back(static_cast<std::uint8_t>(classId));
  o.insert(o.end(), spec.counts, spec.counts + 16);
  o.insert(o.end(), spec.values, spec.values + spec.valueCount);
}

}  // namespace

DecodeResult Decode(const std::vector<std::uint8_t>& stream)
{
  DecodeResult r;
  // The returned flag can be dropped, as the result itself carries success or the error text.
  Reader(stream, r).Run();
  return r;
}

// Writes a three-component baseline stream with the standard Huffman tables; an empty vector means
// a block could not be encoded. Pixels must be packed RGB, and quality at least 1 because it is a
// divisor. An interval of 0 writes no restart markers.
std::vector<std::uint8_t> EncodeRgb(const Image& rgb, int quality, int sampling, int restartInterval)
{
  const int h0 = sampling == 1 ? 1 : 2, v0 = sampling == 3 ? 2 : 1;
  std::uint8_t raw[2][64];
  const std::uint8_t* base[2] = {kStdLuminanceQuantZigZag, kStdChrominanceQuantZigZag};
  // Quality 75 gives 50 percent, so a base entry of 16 becomes (16 * 50 + 50) / 100 = 8. The clamp
  // keeps every entry a nonzero byte.
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  std::uint16_t fwd[2][64];
  for (int t = 0; t < 2; ++t) {
    for (int i = 0; i < 64; ++i)
      raw[t][i] = static_cast<std::uint8_t>(std::clamp((base[t][i] * scale + 50) / 100, 1, 255));
    QuantFwdTableInit(raw[t], fwd[t]);
  }
  std::vector<std::uint8_t> o = {0xFF, 0xD8};
  for (int t = 0; t < 2; ++t) {
    o.insert(o.end(), {0xFF, 0xDB, 0, 67, static_cast<std::uint8_t>(t)});
    o.insert(o.end(), raw[t], raw[t] + 64);
  }
  o.insert(o.end(), {0xFF, 0xC0, 0, 17, 8});
  PutWord(o, rgb.height);
  PutWord(o, rgb.width);
  // Component 1 uses quantisation table 0, components 2 and 3 share table 1. For 4:2:0 the luma
  // factor byte is 2 * 16 + 2 = 0x22.
  o.insert(o.end(), {3, 1, static_cast<std::uint8_t>(h0 * 16 + v0), 0, 2, 0x11, 1, 3, 0x11, 1});
  PutDht(o, 0x00, kStdDcLuminance);
  PutDht(o, 0x10, kStdAcLuminance);
  PutDht(o, 0x01, kStdDcChrominance);
  PutDht(o, 0x11, kStdAcChrominance);
  if (restartInterval) {
    o.insert(o.end(), {0xFF, 0xDD, 0, 4});
    PutWord(o, restartInterval);
  }
  o.insert(o.end(), {0xFF, 0xDA, 0, 12, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});

  HuffmanEncodeTable dc[2], ac[2];
  BuildHuffmanEncodeTable(kStdDcLuminance, dc[0]);
  BuildHuffmanEncodeTable(kStdAcLuminance, ac[0]);
  BuildHuffmanEncodeTable(kStdDcChrominance, dc[1]);
  BuildHuffmanEncodeTable(kStdAcChrominance, ac[1]);
  const int mw = 8 * h0, mh = 8 * v0;
  const int mcusX = (rgb.width + mw - 1) / mw, mcusY = (rgb.height + mh - 1) / mh;
  const int luma = h0 * v0;
  // Sized in advance because the encoder writes through a raw pointer with a fixed capacity;
  // growing the vector later would leave that pointer dangling.
  std::vector<std::uint8_t> data(static_cast<std::size_t>(mcusX) * mcusY * (luma + 2) * kMaxEncodedBlockBytes + 64);
  HuffmanOutput out{data.data(), data.size(), 0};
  HuffmanEncodeState st;
  std::int16_t pred[3] = {};
  std::uint8_t area[16 * 16 * 3];
  std::int16_t blocks[6 * 64];
  int count = 0;
  for (int my = 0; my < mcusY; ++my)
    for (int mx = 0; mx < mcusX; ++mx) {
      const int x0 = mx * mw, y0 = my * mh;
      // Only real pixels are offered: for width 53 and 16-pixel MCUs the last column of MCUs has
      // 5. The converters read a full MCU, so the area must be filled to mw x mh.
      GatherEdgeReplicated(&rgb.pixels[(static_cast<std::size_t>(y0) * rgb.width + x0) * 3], rgb.width * 3,
                           std::min(mw, rgb.width - x0), std::min(mh, rgb.height - y0), 3, area, mw, mh);
      if (sampling == 1)
        McuRgbToYcc444(area, mw * 3, RgbOrder::Rgb, blocks);
      else if (sampling == 2)
        McuRgbToYcc422(area, mw * 3, RgbOrder::Rgb, blocks);
      else
        McuRgbToYcc420(area, mw * 3, RgbOrder::Rgb, blocks);
      for (int b = 0; b < luma + 2; ++b) {
        // For 4:2:0, blocks 0 to 3 are luma, 4 is component 1 and 5 is component 2. Each has its
        // own DC prediction, but the chroma pair shares tables.
        const int c = b < luma ? 0 : b - luma + 1;
        const int t = c == 0 ? 0 : 1;
        ForwardDctQuantize8x8(blocks + b * 64, blocks + b * 64, fwd[t]);
        if (EncodeBlock(out, st, dc[t], ac[t], pred[c], blocks + b * 64) != Status::Ok)
          return {};
      }
      ++count;
      // The last MCU gets no marker, matching the check in DecodeScan.
      if (restartInterval && count % restartInterval == 0 && count < mcusX * mcusY) {
        // Pending bits must be written out first, since a marker starts on a byte boundary. The
        // predictions restart from zero because the decoder resets its own at each marker.
        FlushHuffmanEncoder(out, st);
        data[out.pos++] = 0xFF;
        data[out.pos++] = static_cast<std::uint8_t>(0xD0 + (count / restartInterval - 1) % 8);
        pred[0] = pred[1] = pred[2] = 0;
      }
    }
  FlushHuffmanEncoder(out, st);
  o.insert(o.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(out.pos));
  o.insert(o.end(), {0xFF, 0xD9});
  return o;
}

// Any channel count other than 1 is labelled P6, so such an image must have 3. A file that can't
// be opened gives false.
bool WritePnm(const std::string& path, const Image& image)
{
  std::ofstream f(path, std::ios::binary);
  f << (image.channels == 1 ? "P5" : "P6") << "\n" << image.width << " " << image.height << "\n255\n";
  f.write(reinterpret_cast<const char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
  return static_cast<bool>(f);
}

// Accepts binary grey or RGB with a maximum of 255. Header comments aren't understood and make it
// fail. The image may be partly changed when false is returned.
bool ReadPnm(const std::string& path, Image& image)
{
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  f >> magic >> image.width >> image.height >> maxval;
  // Takes the single whitespace byte after the maximum value; left there, it would become the
  // first pixel byte and shift all the others.
  f.get();
  if (!f || maxval != 255 || (magic != "P5" && magic != "P6"))
    return false;
  image.channels = magic == "P5" ? 1 : 3;
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * image.channels);
  f.read(reinterpret_cast<char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
  // A file with too few pixel bytes sets the fail state, so a short read returns false.
  return static_cast<bool>(f);
}

}  // namespace qixtest::jpeg
