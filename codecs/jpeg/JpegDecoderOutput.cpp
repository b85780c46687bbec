// MCU output: inverse DCT (or the reduced transforms), level shift,
// upsampling by replication, colour conversion and channel order, clipped
// to the image or the region of interest.
//
// Every MCU's blocks first become 8-bit sample planes, one per component
// (level-shifted and clamped, as every writer stores them). The common
// full-scale cases then go through one MCU kernel straight into the output;
// everything else through the generic writer, which places each plane's
// samples into its channel and converts the visible pixels in place.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "codecs/jpeg/JpegDecoderInternal.h"
#include "codecs/jpeg/primitives/JpegColour.h"
#include "codecs/jpeg/primitives/JpegDct.h"

namespace vjl::detail {

namespace {

namespace prim = qixjpeg::prim;

// The visible part of one MCU: columns x0..x1 and rows y0..y1 (exclusive)
// in MCU pixels, and the output address of MCU pixel (x0, y0).
struct Clip {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  std::uint8_t* dst = nullptr;
};

// False when nothing of the MCU is visible.
bool ClipMcu(const JPEG_PROPERTIES& rec, int width, int height, int column, int row, Clip& c)
{
  const WorkingFields& w = rec.work;
  const std::int64_t x = std::int64_t{width} * column;
  const std::int64_t y = std::int64_t{height} * row;
  const Rect& r = w.roi;
  std::int64_t x0 = 0, y0 = 0, x1, y1, outX, outY;
  if (r.IsZero()) {
    x1 = std::min<std::int64_t>(width, w.imageWidth - x);
    y1 = std::min<std::int64_t>(height, w.imageHeight - y);
    outX = x;
    outY = y;
  } else {
    if (x >= r.right || y >= r.bottom || x + width <= r.left || y + height <= r.top)
      return false;
    x0 = std::max<std::int64_t>(r.left - x, 0);
    y0 = std::max<std::int64_t>(r.top - y, 0);
    x1 = std::min<std::int64_t>({width, r.right - x, std::int64_t{w.imageWidth} + r.left - x});
    y1 = std::min<std::int64_t>({height, r.bottom - y, std::int64_t{w.imageHeight} + r.top - y});
    outX = x + x0 - r.left;
    outY = y + y0 - r.top;
  }
  if (x1 <= x0 || y1 <= y0)
    return false;
  c.x0 = static_cast<int>(x0);
  c.y0 = static_cast<int>(y0);
  c.x1 = static_cast<int>(x1);
  c.y1 = static_cast<int>(y1);
  c.dst = w.imageBytes + outY * w.imageLineBytes + outX * w.imageChannels;
  return true;
}

struct Planes {
  std::uint8_t* data[4] = {};
  int stride[4] = {};
  int width[4] = {};
  int height[4] = {};
};

// Pixels of the largest MCU (sampling 4 x 4).
constexpr int kMaxMcuPixels = 32 * 32;

// Storage for the planes of one MCU: at most 10 blocks of 64 samples.
struct alignas(32) PlaneStore {
  std::uint8_t bytes[kMaxMcuBlocks * 64];
};

// The planes of one MCU at full scale: the blocks' places in the store,
// appended to quant, dst and step from index n on (n advances).
void LayFullPlanes(const McuLayout& L, PlaneStore& store, Planes& p, const std::uint16_t** quant,
                   std::uint8_t** dst, std::ptrdiff_t* step, int& n)
{
  int offset = 0;
  for (int j = 0; j < L.count; ++j) {
    const ComponentLayout& c = L.comp[j];
    const int stride = 8 * c.blocksH;
    p.data[j] = store.bytes + offset;
    p.stride[j] = p.width[j] = stride;
    p.height[j] = 8 * c.blocksV;
    offset += stride * p.height[j];
    for (int b = 0; b < c.blocksH * c.blocksV; ++b, ++n) {
      const int bx = b % c.blocksH;
      const int by = b / c.blocksH;
      quant[n] = c.quant;
      dst[n] = p.data[j] + by * 8 * stride + bx * 8;
      step[n] = stride;
    }
  }
}

void BuildFullPlanes(const McuLayout& L, const std::int16_t* const* blocks, PlaneStore& store, Planes& p)
{
  // All the MCU's blocks in one call, so that they can be transformed
  // two at a time.
  const std::uint16_t* quant[kMaxMcuBlocks];
  std::uint8_t* dst[kMaxMcuBlocks];
  std::ptrdiff_t step[kMaxMcuBlocks];
  int n = 0;
  LayFullPlanes(L, store, p, quant, dst, step, n);
  prim::InverseDct8x8To8uBlocks(n, blocks, quant, dst, step);
}

// Rows of a block inside the image: fewer than 8 only for the last block
// row of a component whose height is not a multiple of 8.
int ValidRows(const ComponentLayout& c, int row, int by)
{
  const std::int64_t first = (std::int64_t{row} * c.blocksV + by) * 8;
  const std::int64_t valid = c.sampleRows - first;
  return valid >= 8 || valid <= 0 ? 8 : static_cast<int>(valid);
}

void BuildReducedPlanes(const McuLayout& L, const std::int16_t* const* blocks, int row, PlaneStore& store, Planes& p)
{
  int offset = 0;
  for (int j = 0; j < L.count; ++j) {
    const ComponentLayout& c = L.comp[j];
    const int size = std::min(8, (8 / L.divisor) * (c.lessReduced ? 2 : 1));
    const int stride = size * c.blocksH;
    p.data[j] = store.bytes + offset;
    p.stride[j] = p.width[j] = stride;
    p.height[j] = size * c.blocksV;
    offset += stride * p.height[j];
    // The component's blocks in one call, so that they can be reduced two
    // at a time.
    const std::uint16_t* quant[kMaxMcuBlocks];
    int valid[kMaxMcuBlocks];
    std::uint8_t* dst[kMaxMcuBlocks];
    std::ptrdiff_t step[kMaxMcuBlocks];
    const int count = c.blocksH * c.blocksV;
    for (int b = 0; b < count; ++b) {
      const int bx = b % c.blocksH;
      const int by = b / c.blocksH;
      quant[b] = c.quant;
      valid[b] = ValidRows(c, row, by);
      dst[b] = p.data[j] + by * size * stride + bx * size;
      step[b] = stride;
    }
    prim::InverseDctReduce8uBlocks(count, blocks + c.firstBlock, quant, size, valid, dst, step);
  }
}

void CopyVisible(const JPEG_PROPERTIES& rec, const std::uint8_t* work, int workStep, const Clip& c)
{
  const int ch = rec.work.imageChannels;
  const std::size_t bytes = static_cast<std::size_t>(c.x1 - c.x0) * ch;
  for (int y = c.y0; y < c.y1; ++y)
    std::memcpy(c.dst + std::int64_t{y - c.y0} * rec.work.imageLineBytes, work + y * workStep + c.x0 * ch, bytes);
}

bool FullyVisible(const Clip& c, int width, int height)
{
  return c.x0 == 0 && c.y0 == 0 && c.x1 == width && c.y1 == height;
}

template <int kBytes>
void CopyRows(std::uint8_t* dst, std::int64_t line, const std::uint8_t* work, int rows)
{
  for (int y = 0; y < rows; ++y)
    std::memcpy(dst + y * line, work + y * kBytes, kBytes);
}

// CopyVisible of a reduced colour MCU of width x height pixels, rows of
// width * 3 bytes in work: a whole MCU's rows copied with fixed sizes (the
// rows are short; a call per row for them was a good part of the MCU's
// time).
void CopyColourMcu(const JPEG_PROPERTIES& rec, const std::uint8_t* work, int width, int height, const Clip& c)
{
  if (rec.work.imageChannels == 3 && FullyVisible(c, width, height)) {
    const std::int64_t line = rec.work.imageLineBytes;
    switch (width) {
      case 8:
        CopyRows<24>(c.dst, line, work, height);
        return;
      case 4:
        CopyRows<12>(c.dst, line, work, height);
        return;
      case 2:
        CopyRows<6>(c.dst, line, work, height);
        return;
      case 1:
        CopyRows<3>(c.dst, line, work, height);
        return;
      default:
        break;
    }
  }
  CopyVisible(rec, work, width * 3, c);
}

// Pixels of the visible rectangle, converted in place: YCbCr to RGB or BGR
// (3 channels), YCCK to CMYK (4 channels); Adobe ink inverted.
void ConvertRows(const JPEG_PROPERTIES& rec, std::uint8_t* dst, int width, int height, bool convert)
{
  const WorkingFields& w = rec.work;
  const bool invert = InvertsInk(rec);
  const prim::RgbOrder order = w.imageColor == kColorBgr ? prim::RgbOrder::Bgr : prim::RgbOrder::Rgb;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = dst + std::int64_t{y} * w.imageLineBytes;
    if (convert && (w.imageChannels == 3 || w.imageChannels == 4))
      prim::YccToRgbInPlace(p, width, w.imageChannels, order);
    if (invert)
      for (int i = 0; i < width * 4; ++i)
        p[i] = static_cast<std::uint8_t>(255 - p[i]);
  }
}

// Each plane into its channel, replicated to the MCU's size; the channel
// order reversed for a BGR image of an RGB stream; a grey stream fills
// all three channels of a colour image. Then conversion in place.
void WriteGeneric(const JPEG_PROPERTIES& rec, const McuLayout& L, const Planes& p, const Clip& c, int outW, int outH)
{
  const WorkingFields& w = rec.work;
  const int channels = w.imageChannels;
  const std::int64_t line = w.imageLineBytes;
  const bool convert = w.convertColor && !L.componentPlanes;
  const int width = c.x1 - c.x0;

  bool sameSize = L.count == 3;
  for (int j = 0; j < L.count && sameSize; ++j)
    sameSize = p.width[j] == outW && p.height[j] == outH;
  if (convert && sameSize && channels == 3 && w.jpegColor == kColorYcc) {
    const prim::RgbOrder order = w.imageColor == kColorBgr ? prim::RgbOrder::Bgr : prim::RgbOrder::Rgb;
    if (p.stride[0] == outW && p.stride[1] == outW && p.stride[2] == outW && outW * outH <= kMaxMcuPixels) {
      // The planes are contiguous: the whole MCU in one conversion (the
      // short rows of reduced MCUs alone would leave the vector kernel
      // idle), then the visible rows copied out.
      alignas(32) std::uint8_t work[kMaxMcuPixels * 3];
      if (outW * outH <= 16)
        prim::YccPixels16ToRgb(p.data[0], p.data[1], p.data[2], work, outW * outH, order);  // the store has room
      else
        prim::YccRow8ToRgb(p.data[0], p.data[1], p.data[2], work, outW * outH, order);
      CopyVisible(rec, work, outW * 3, c);
      return;
    }
    for (int y = c.y0; y < c.y1; ++y)
      prim::YccRow8ToRgb(p.data[0] + y * p.stride[0] + c.x0, p.data[1] + y * p.stride[1] + c.x0,
                         p.data[2] + y * p.stride[2] + c.x0, c.dst + (y - c.y0) * line, width, order);
    return;
  }

  const bool greyToColour = w.jpegColor == kColorGrey && channels >= 3;
  const bool reverse = w.imageColor == kColorBgr && w.jpegColor == kColorRgb;
  if (channels == 1 && L.count == 1 && L.comp[0].frameIndex == 0 && !reverse && p.width[0] == outW &&
      p.height[0] == outH) {
    // The first component alone into a one-channel image (which neither
    // conversion nor ink inversion touches): row copies.
    const std::size_t bytes = static_cast<std::size_t>(width);
    for (int y = c.y0; y < c.y1; ++y)
      std::memcpy(c.dst + (y - c.y0) * line, p.data[0] + y * p.stride[0] + c.x0, bytes);
    return;
  }
  for (int j = 0; j < L.count; ++j) {
    const int index = L.comp[j].frameIndex;
    const int channel = reverse && index < 3 ? 2 - index : index;
    if (channel >= channels && !greyToColour)
      continue;
    const int fx = std::max(1, outW / p.width[j]);
    const int fy = std::max(1, outH / p.height[j]);
    for (int y = c.y0; y < c.y1; ++y) {
      const std::uint8_t* src = p.data[j] + (y / fy) * p.stride[j];
      std::uint8_t* d = c.dst + (y - c.y0) * line;
      if (greyToColour) {
        for (int x = c.x0; x < c.x1; ++x, d += channels)
          d[0] = d[1] = d[2] = src[x / fx];
      } else if (fx == 1) {
        for (int x = c.x0; x < c.x1; ++x, d += channels)
          d[channel] = src[x];
      } else {
        for (int x = c.x0; x < c.x1; ++x, d += channels)
          d[channel] = src[x / fx];
      }
    }
  }
  if ((convert || InvertsInk(rec)) && !L.componentPlanes)
    ConvertRows(rec, c.dst, width, c.y1 - c.y0, convert);
}

void WriteGrey(const JPEG_PROPERTIES& rec, const McuLayout& L, const std::int16_t* const* blocks, const Clip& c)
{
  if (FullyVisible(c, 8, 8)) {
    prim::InverseDct8x8To8u(blocks[0], L.comp[0].quant, c.dst, rec.work.imageLineBytes);
    return;
  }
  alignas(32) std::uint8_t work[64];
  prim::InverseDct8x8To8u(blocks[0], L.comp[0].quant, work, 8);
  CopyVisible(rec, work, 8, c);
}

using PlanesKernel = void (*)(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::uint8_t*,
                              std::ptrdiff_t, prim::RgbOrder);

void WriteColourMcu(const JPEG_PROPERTIES& rec, const McuLayout& L, const std::int16_t* const* blocks,
                    const Clip& c, PlanesKernel kernel, prim::RgbOrder order)
{
  PlaneStore store;
  Planes p;
  BuildFullPlanes(L, blocks, store, p);
  const int w = L.unitWidth;
  const int h = L.unitHeight;
  if (FullyVisible(c, w, h)) {
    kernel(p.data[0], p.data[1], p.data[2], c.dst, rec.work.imageLineBytes, order);
    return;
  }
  alignas(32) std::uint8_t work[16 * 16 * 3];
  kernel(p.data[0], p.data[1], p.data[2], work, w * 3, order);
  CopyVisible(rec, work, w * 3, c);
}

}  // namespace

bool InvertsInk(const JPEG_PROPERTIES& rec)
{
  return rec.adobeSeen && rec.work.imageColor == kColorCmyk && rec.work.imageChannels == 4 &&
         (rec.work.jpegColor == kColorCmyk || rec.work.jpegColor == kColorYcck);
}

int ChooseOutputRoutine(const JPEG_PROPERTIES& rec)
{
  const WorkingFields& w = rec.work;
  const FrameHeader& f = rec.frame;
  if (!ReadCombinationValid(w.jpegColor, f.componentCount, w.imageColor, w.imageChannels))
    return kRoutineNone;
  if (w.nonInterleaved)
    return kRoutineGeneric;
  const FrameComponent* fc = f.components;
  if (w.convertColor && f.componentCount == 3 && w.imageChannels == 3 && w.jpegColor == kColorYcc &&
      fc[1].h == 1 && fc[1].v == 1 && fc[2].h == 1 && fc[2].v == 1) {
    const bool bgr = w.imageColor == kColorBgr;
    if (fc[0].h == 1 && fc[0].v == 1)
      return bgr ? kRoutine444ToBgr : kRoutine444ToRgb;
    if (fc[0].h == 2 && fc[0].v == 1)
      return bgr ? kRoutine422ToBgr : kRoutine422ToRgb;
    if (fc[0].h == 2 && fc[0].v == 2)
      return bgr ? kRoutine420ToBgr : kRoutine420ToRgb;
  }
  if (!w.convertColor && f.componentCount == 1 && fc[0].h == 1 && fc[0].v == 1 && w.imageChannels == 1)
    return kRoutineGreyToGrey;
  return kRoutineGeneric;
}

namespace {

// InverseDctReduce8uBlocks, with whole blocks at one eighth taken from
// their DC terms here (their AC terms may be unwritten: see DecodeUnit).
void ReduceBlocks(int count, const std::int16_t* const* blocks, const std::uint16_t* const* quant, int size,
                  const int* valid, std::uint8_t* const* dst, const std::ptrdiff_t* step)
{
  if (size == 1 && std::all_of(valid, valid + count, [](int v) { return v == 8; })) {
    for (int b = 0; b < count; ++b)
      dst[b][0] = prim::DcOnlyValue8u(blocks[b][0], quant[b]);
    return;
  }
  prim::InverseDctReduce8uBlocks(count, blocks, quant, size, valid, dst, step);
}

}  // namespace

void OutputMcu(JPEG_PROPERTIES& rec, const McuLayout& L, const std::int16_t* const* blocks, int column, int row)
{
  // The divisor is 1, 2, 4 or 8: shifts, not divisions, for every MCU.
  const int scaleShift = std::countr_zero(static_cast<unsigned>(L.divisor));
  const int outW = L.unitWidth >> scaleShift;
  const int outH = L.unitHeight >> scaleShift;
  Clip c;
  if (!ClipMcu(rec, outW, outH, column, row, c))
    return;
  if (L.divisor == 1 && !L.componentPlanes) {
    switch (L.routine) {
      case kRoutineGreyToGrey:
        WriteGrey(rec, L, blocks, c);
        return;
      case kRoutine444ToRgb:
      case kRoutine444ToBgr:
        WriteColourMcu(rec, L, blocks, c, prim::McuPlanes444ToRgb,
                       L.routine == kRoutine444ToBgr ? prim::RgbOrder::Bgr : prim::RgbOrder::Rgb);
        return;
      case kRoutine422ToRgb:
      case kRoutine422ToBgr:
        WriteColourMcu(rec, L, blocks, c, prim::McuPlanes422ToRgb,
                       L.routine == kRoutine422ToBgr ? prim::RgbOrder::Bgr : prim::RgbOrder::Rgb);
        return;
      case kRoutine420ToRgb:
      case kRoutine420ToBgr:
        WriteColourMcu(rec, L, blocks, c, prim::McuPlanes420ToRgb,
                       L.routine == kRoutine420ToBgr ? prim::RgbOrder::Bgr : prim::RgbOrder::Rgb);
        return;
      default:
        break;
    }
  }
  if (L.divisor > 1 && L.routine == kRoutineGreyToGrey && !L.componentPlanes) {
    // One reduced block straight into the image, as at full scale.
    const int size = 8 >> scaleShift;
    const int valid = ValidRows(L.comp[0], row, 0);
    if (size == 1 && valid == 8) {
      c.dst[0] = prim::DcOnlyValue8u(blocks[0][0], L.comp[0].quant);  // visible: ClipMcu said so
      return;
    }
    if (FullyVisible(c, outW, outH)) {
      prim::InverseDctReduce8u(blocks[0], L.comp[0].quant, size, valid, c.dst, rec.work.imageLineBytes);
      return;
    }
    alignas(32) std::uint8_t work[64];
    prim::InverseDctReduce8u(blocks[0], L.comp[0].quant, size, valid, work, size);
    CopyVisible(rec, work, size, c);
    return;
  }
  if (L.divisor > 1 && (L.routine == kRoutine444ToRgb || L.routine == kRoutine444ToBgr) && !L.componentPlanes) {
    // Three reduced blocks of at most 4 x 4 samples, converted in one
    // step and copied out.
    const int size = 8 >> scaleShift;
    alignas(16) std::uint8_t planes[3][16] = {};
    const std::uint16_t* quant[3];
    int valid[3];
    std::uint8_t* dst[3];
    std::ptrdiff_t step[3];
    for (int j = 0; j < 3; ++j) {
      quant[j] = L.comp[j].quant;
      valid[j] = ValidRows(L.comp[j], row, 0);
      dst[j] = planes[j];
      step[j] = size;
    }
    ReduceBlocks(3, blocks, quant, size, valid, dst, step);
    alignas(16) std::uint8_t work[48];
    prim::YccPixels16ToRgb(planes[0], planes[1], planes[2], work, size * size,
                           L.routine == kRoutine444ToBgr ? prim::RgbOrder::Bgr : prim::RgbOrder::Rgb);
    CopyColourMcu(rec, work, size, size, c);
    return;
  }
  if (L.divisor > 1 && (L.routine == kRoutine420ToRgb || L.routine == kRoutine420ToBgr) && !L.componentPlanes) {
    // Four reduced luma blocks and the chroma blocks reduced one step less
    // give three planes of the MCU's reduced size (at most 8 x 8),
    // converted in one step and copied out.
    const int size = 8 >> scaleShift;
    const int side = 2 * size;
    // Every sample of the planes is written below; the conversion of the
    // 2 x 2 pixels of an eighth reads 16 bytes of each.
    alignas(32) std::uint8_t planes[3][64];
    if (side * side < 16)
      for (std::uint8_t* plane : planes)
        std::memset(plane, 0, 16);  // 16-byte stores; the whole store went by a slow string instruction
    const std::uint16_t* quant[4];
    int valid[4];
    std::uint8_t* dst[4];
    std::ptrdiff_t step[4];
    // Blocks of MCU rows above the last are whole.
    const bool wholeRow = row + 1 < rec.work.mcuRows;
    if (size == 1 && wholeRow) {
      for (int b = 0; b < 4; ++b)
        planes[0][(b / 2) * side + b % 2] = prim::DcOnlyValue8u(blocks[b][0], L.comp[0].quant);
    } else {
      for (int b = 0; b < 4; ++b) {
        quant[b] = L.comp[0].quant;
        valid[b] = wholeRow ? 8 : ValidRows(L.comp[0], row, b / 2);
        dst[b] = planes[0] + (b / 2) * size * side + (b % 2) * size;
        step[b] = side;
      }
      ReduceBlocks(4, blocks, quant, size, valid, dst, step);
    }
    for (int j = 1; j < 3; ++j) {
      quant[j - 1] = L.comp[j].quant;
      valid[j - 1] = wholeRow ? 8 : ValidRows(L.comp[j], row, 0);
      dst[j - 1] = planes[j];
      step[j - 1] = side;
    }
    prim::InverseDctReduce8uBlocks(2, blocks + 4, quant, side, valid, dst, step);
    const prim::RgbOrder order = L.routine == kRoutine420ToBgr ? prim::RgbOrder::Bgr : prim::RgbOrder::Rgb;
    alignas(32) std::uint8_t work[64 * 3];
    if (side * side <= 16)
      prim::YccPixels16ToRgb(planes[0], planes[1], planes[2], work, side * side, order);
    else
      prim::YccRow8ToRgb(planes[0], planes[1], planes[2], work, side * side, order);
    CopyColourMcu(rec, work, side, side, c);
    return;
  }
  PlaneStore store;
  Planes p;
  if (L.divisor == 1)
    BuildFullPlanes(L, blocks, store, p);
  else
    BuildReducedPlanes(L, blocks, row, store, p);
  WriteGeneric(rec, L, p, c, outW, outH);
}

bool PrepareReducedRows(const JPEG_PROPERTIES& rec, const McuLayout& L, int cols, ReducedRowPlanes& planes)
{
  const bool is420 = (L.routine == kRoutine420ToRgb || L.routine == kRoutine420ToBgr) && L.blockCount == 6;
  const bool is444 = (L.routine == kRoutine444ToRgb || L.routine == kRoutine444ToBgr) && L.blockCount == 3;
  if (L.divisor < 2 || L.divisor > 8 || L.componentPlanes || !rec.work.roi.IsZero() || !(is420 || is444) || cols <= 0)
    return false;
  planes.side = (is420 ? 2 : 1) * (8 / L.divisor);
  planes.width = cols * planes.side;
  planes.placed = 0;
  planes.bytes.reset(new (std::nothrow) std::uint8_t[std::size_t{3} * planes.width * planes.side]);
  return planes.bytes != nullptr;
}

void PlaceReducedMcu(const McuLayout& L, const std::int16_t* const* blocks, ReducedRowPlanes& planes)
{
  // As OutputMcu reduces the blocks of a 4:2:0 or 4:4:4 MCU above the
  // last row (whole blocks), into the planes at the MCU's place.
  const int side = planes.side;
  const std::ptrdiff_t width = planes.width;
  std::uint8_t* y = planes.bytes.get() + planes.placed * side;
  std::uint8_t* cb = y + width * side;
  std::uint8_t* cr = cb + width * side;
  const std::uint16_t* quant[4];
  int valid[4] = {8, 8, 8, 8};
  std::uint8_t* dst[4];
  std::ptrdiff_t step[4] = {width, width, width, width};
  ++planes.placed;
  if (L.blockCount == 3) {
    for (int j = 0; j < 3; ++j)
      quant[j] = L.comp[j].quant;
    dst[0] = y;
    dst[1] = cb;
    dst[2] = cr;
    ReduceBlocks(3, blocks, quant, side, valid, dst, step);
    return;
  }
  const int size = side / 2;
  if (size == 1) {
    for (int b = 0; b < 4; ++b)
      y[(b / 2) * width + b % 2] = prim::DcOnlyValue8u(blocks[b][0], L.comp[0].quant);
  } else {
    for (int b = 0; b < 4; ++b) {
      quant[b] = L.comp[0].quant;
      dst[b] = y + (b / 2) * size * width + (b % 2) * size;
    }
    ReduceBlocks(4, blocks, quant, size, valid, dst, step);
  }
  quant[0] = L.comp[1].quant;
  quant[1] = L.comp[2].quant;
  dst[0] = cb;
  dst[1] = cr;
  prim::InverseDctReduce8uBlocks(2, blocks + 4, quant, side, valid, dst, step);
}

void FlushReducedRow(JPEG_PROPERTIES& rec, const McuLayout& L, int row, ReducedRowPlanes& planes)
{
  const WorkingFields& w = rec.work;
  const int side = planes.side;
  const std::int64_t top = std::int64_t{row} * side;
  const int count = static_cast<int>(std::min<std::int64_t>(std::int64_t{planes.placed} * side, w.imageWidth));
  const int rows = static_cast<int>(std::min<std::int64_t>(side, w.imageHeight - top));
  planes.placed = 0;
  if (count <= 0 || rows <= 0)
    return;
  const prim::RgbOrder order =
      L.routine == kRoutine420ToBgr || L.routine == kRoutine444ToBgr ? prim::RgbOrder::Bgr : prim::RgbOrder::Rgb;
  const std::size_t plane = static_cast<std::size_t>(planes.width) * side;
  const std::uint8_t* y = planes.bytes.get();
  for (int r = 0; r < rows; ++r) {
    const std::size_t at = static_cast<std::size_t>(r) * planes.width;
    prim::YccRow8ToRgb(y + at, y + plane + at, y + 2 * plane + at, w.imageBytes + (top + r) * w.imageLineBytes, count,
                       order);
  }
}

bool PairsUnits(const McuLayout& L)
{
  if (L.componentPlanes)
    return false;
  // Grey blocks reduced to 4 x 4 or 2 x 2 go in pairs as well.
  if (L.divisor == 2 || L.divisor == 4)
    return L.routine == kRoutineGreyToGrey && L.blockCount == 1;
  if (L.divisor != 1)
    return false;
  // MCUs of an odd number of blocks: one of them would go alone.
  return (L.routine == kRoutineGreyToGrey && L.blockCount == 1) ||
         ((L.routine == kRoutine444ToRgb || L.routine == kRoutine444ToBgr) && L.blockCount == 3);
}

void OutputMcuPair(JPEG_PROPERTIES& rec, const McuLayout& L, const std::int16_t* const* first,
                   const std::int16_t* const* second, int column, int row)
{
  Clip a, b;
  if (L.divisor > 1) {
    // Reduced grey blocks: both into the image at once when both are
    // wholly visible.
    const int size = 8 / L.divisor;
    if (PairsUnits(L) && ClipMcu(rec, size, size, column, row, a) && FullyVisible(a, size, size) &&
        ClipMcu(rec, size, size, column + 1, row, b) && FullyVisible(b, size, size)) {
      const std::int16_t* coef[2] = {first[0], second[0]};
      const std::uint16_t* quant[2] = {L.comp[0].quant, L.comp[0].quant};
      const int valid[2] = {ValidRows(L.comp[0], row, 0), ValidRows(L.comp[0], row, 0)};
      std::uint8_t* dst[2] = {a.dst, b.dst};
      const std::ptrdiff_t step[2] = {rec.work.imageLineBytes, rec.work.imageLineBytes};
      prim::InverseDctReduce8uBlocks(2, coef, quant, size, valid, dst, step);
      return;
    }
    OutputMcu(rec, L, first, column, row);
    OutputMcu(rec, L, second, column + 1, row);
    return;
  }
  if (PairsUnits(L) && L.routine == kRoutineGreyToGrey && ClipMcu(rec, 8, 8, column, row, a) && FullyVisible(a, 8, 8) &&
      ClipMcu(rec, 8, 8, column + 1, row, b) && FullyVisible(b, 8, 8)) {
    const std::int16_t* coef[2] = {first[0], second[0]};
    const std::uint16_t* quant[2] = {L.comp[0].quant, L.comp[0].quant};
    std::uint8_t* dst[2] = {a.dst, b.dst};
    const std::ptrdiff_t step[2] = {rec.work.imageLineBytes, rec.work.imageLineBytes};
    prim::InverseDct8x8To8uBlocks(2, coef, quant, dst, step);
    return;
  }
  if (PairsUnits(L) && L.routine != kRoutineGreyToGrey && ClipMcu(rec, 8, 8, column, row, a) &&
      FullyVisible(a, 8, 8) && ClipMcu(rec, 8, 8, column + 1, row, b) && FullyVisible(b, 8, 8)) {
    // Both MCUs' six blocks in one call: three pairs.
    PlaneStore store[2];
    Planes p[2];
    const std::uint16_t* quant[6];
    std::uint8_t* dst[6];
    std::ptrdiff_t step[6];
    const std::int16_t* coef[6] = {first[0], first[1], first[2], second[0], second[1], second[2]};
    int n = 0;
    LayFullPlanes(L, store[0], p[0], quant, dst, step, n);
    LayFullPlanes(L, store[1], p[1], quant, dst, step, n);
    prim::InverseDct8x8To8uBlocks(n, coef, quant, dst, step);
    const prim::RgbOrder order = L.routine == kRoutine444ToBgr ? prim::RgbOrder::Bgr : prim::RgbOrder::Rgb;
    prim::McuPlanes444ToRgb(p[0].data[0], p[0].data[1], p[0].data[2], a.dst, rec.work.imageLineBytes, order);
    prim::McuPlanes444ToRgb(p[1].data[0], p[1].data[1], p[1].data[2], b.dst, rec.work.imageLineBytes, order);
    return;
  }
  OutputMcu(rec, L, first, column, row);
  OutputMcu(rec, L, second, column + 1, row);
}

void ConvertOutputColors(JPEG_PROPERTIES& rec)
{
  const WorkingFields& w = rec.work;
  const Rect& r = w.roi;
  int width = r.right - r.left;
  if (width == 0)
    width = w.imageWidth;
  int height = r.bottom - r.top;
  if (r.top == r.bottom)
    height = w.imageHeight;
  width = std::clamp(width, 0, w.imageWidth);
  height = std::clamp(height, 0, w.imageHeight);
  if (width > 0 && height > 0)
    ConvertRows(rec, w.imageBytes, width, height, w.convertColor != 0);
}

}  // namespace vjl::detail
