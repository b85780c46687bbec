/*
 * Turns part of a JPEG scan into pixels, or into a newly coded scan. SetScale or SetPassthrough
 * comes first, because it fixes the MCU size that SetRegion divides by; SetDestination follows
 * when pixels are wanted, and DecodeRows then does the work. DecodeRows Huffman-decodes an MCU's
 * blocks into one coefficient area, the block decoders and transform groups fill the sample planes
 * from it, and ConvertMcu makes pixels of the planes. In pass-through the coefficients go to the
 * re-encoder instead. The index classes at the end map interval numbers to byte offsets.
 */
#include "codecs/qixIndexedJpegDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codecs/jpeg/primitives/JpegColour.h"
#include "codecs/jpeg/primitives/JpegDct.h"
#include "codecs/jpeg/primitives/JpegTables.h"
#include "foundation/qixException.h"
#include "foundation/qixRounding.h"
#include "foundation/qixString.h"

namespace prim = qixjpeg::prim;

namespace {

constexpr int kMaxBlocksPerMcu = 10;

[[noreturn]] void Fail(const char* text) { throw qixImageException(1025, text); }

std::uint8_t Clamp8(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

// One block of an MCU: dequantises and transforms its coefficients into the
// sample area, re-encodes them, or drops them.
class qixBlockDecoder {
 public:
  // Transform: the full inverse DCT into 8-bit samples (scale 1).
  // Reduce: the codec's reduced transform of a square box (the averages
  // straight from the coefficients, the DC term alone at 1/8) into 8-bit
  // samples. ReduceBox: a box that is not square (the chroma of 4:2:2
  // frames), the full transform averaged, into 8-bit samples. The decoder
  // runs Transform and Reduce for all of an MCU's blocks at once
  // (TransformGroup); Decode does it for one block.
  enum class Kind { Transform, Reduce, ReduceBox, Passthrough, Null };
  // Null by default. A Null block is still Huffman-decoded by DecodeRows, since the bits after it
  // can't be found otherwise; just its coefficients go unused.
  Kind kind = Kind::Null;
  int component = 0;
  const qixJpegQuantTable* quant = nullptr;
  const prim::HuffmanDecodeTable* dcTable = nullptr;
  const prim::HuffmanDecodeTable* acTable = nullptr;
  // Borrowed pointer into the decoder's m_coef, 64 values per block, so that vector must not be
  // resized while block decoders exist.
  std::int16_t* coef = nullptr;
  std::uint8_t* out8 = nullptr;  // Transform, Reduce, ReduceBox
  // Bytes from one sample row to the next in out8: the width of the component's plane, not of the
  // block.
  int step = 8;
  // Source samples averaged into one output sample. The block yields 8 / boxW by 8 / boxH samples.
  int boxW = 1;
  int boxH = 1;
  // The block's row within its component's MCU part, and rows of the
  // component's samples that lie inside the image; validRows (8, or fewer
  // for a block cut by the image's bottom edge) is set for each MCU row.
  int blockRow = 0;
  int vSampling = 1;
  std::int64_t sampleRows = 0;
  int validRows = 8;
  qixJpegReencoder* reencoder = nullptr;

  // For 20 sample rows and vSampling 1, MCU row 2 starts at sample row 16 and leaves 4 valid rows.
  // A block wholly below the image has no last row to repeat, so it counts as 8.
  void SetMcuRow(int row)
  {
    const std::int64_t first = (std::int64_t{row} * vSampling + blockRow) * 8;
    const std::int64_t valid = sampleRows - first;
    validRows = valid >= 8 || valid <= 0 ? 8 : static_cast<int>(valid);
  }

  void Decode()
  {
    switch (kind) {
      case Kind::Null:
        return;
      case Kind::Passthrough:
        reencoder->Encode(coef);
        return;
      case Kind::Reduce:
        // Rows from validRows on repeat the last row inside the image.
        prim::InverseDctReduce8u(coef, quant->inverse, 8 / boxW, validRows, out8, step);
        return;
      case Kind::ReduceBox: {
        prim::Dequantize8x8(coef, quant->inverse);
        alignas(32) std::int16_t avg[64];
        const prim::Status status =
            prim::InverseDctBoxAverage(coef, avg, 8, boxW, boxH, prim::BoxRounding::Up, validRows);
        // Fail throws, so no samples are stored from a failed transform.
        if (status != prim::Status::Ok) Fail(prim::StatusText(status));
        // The averages lie 8 apart in avg but step apart in the plane. They are centred on zero,
        // so 128 is added before the clamp. A 1 x 2 box gives 4 rows of 8 samples.
        for (int y = 0; y < 8 / boxH; ++y)
          for (int x = 0; x < 8 / boxW; ++x) out8[y * step + x] = Clamp8(avg[y * 8 + x] + 128);
        return;
      }
      case Kind::Transform:
        prim::InverseDct8x8To8u(coef, quant->inverse, out8, step);
        return;
    }
  }
};

// The order is fixed by Encode, which takes tables 0 and 1 for the first component and 2 and 3 for
// the others.
const prim::HuffmanSpec* const* qixJpegReencoder::StandardSpecs()
{
  static const prim::HuffmanSpec* const kSpecs[4] = {&prim::kStdDcLuminance, &prim::kStdAcLuminance,
                                                     &prim::kStdDcChrominance, &prim::kStdAcChrominance};
  return kSpecs;
}

// Builds the encode tables once; the buffer starts at 64 KiB and grows in Encode.
qixJpegReencoder::qixJpegReencoder(int channels, int lumaBlocks)
    : m_channels(channels), m_lumaBlocks(channels >= 2 ? lumaBlocks : 0)
{
  for (int i = 0; i < 4; ++i) {
    const prim::Status status = prim::BuildHuffmanEncodeTable(*StandardSpecs()[i], m_tables[i]);
    if (status != prim::Status::Ok) Fail(prim::StatusText(status));
  }
  m_buffer.Allocate(65536, "Huffman encoder buffer");
}

// Blocks must arrive in scan order with none left out, because the component is worked out from
// the running block count and picks both the tables and the DC predictor.
void qixJpegReencoder::Encode(const std::int16_t coef[64])
{
  int component = 0;
  if (m_channels > 1) {
    // With 3 channels and 4 luminance blocks the cycle is 6 long: positions 0 to 3 give component
    // 0, position 4 gives 1 and position 5 gives 2.
    component = std::max<int>(
        0, static_cast<int>(m_blocks % (m_channels + m_lumaBlocks - 1)) - m_lumaBlocks + 1);
  }
  const prim::HuffmanEncodeTable& dc = m_tables[component == 0 ? 0 : 2];
  const prim::HuffmanEncodeTable& ac = m_tables[component == 0 ? 1 : 3];
  for (;;) {
    // The output view is rebuilt on each try, since Resize may move the buffer. m_pos advances
    // only after a success, so a retry starts at the same place.
    prim::HuffmanOutput out{m_buffer.GetData(), m_buffer.GetSize(), m_pos};
    const prim::Status status = prim::EncodeBlock(out, m_state, dc, ac, m_dc[component], coef);
    if (status == prim::Status::Ok) {
      m_pos = static_cast<std::uint32_t>(out.pos);
      break;
    }
    // Nothing was written: grow the buffer and code the block again.
    if (status != prim::Status::OutputFull) Fail(prim::StatusText(status));
    m_buffer.Resize(std::uint64_t{m_buffer.GetSize()} * 2);
  }
  ++m_blocks;
}

// To be called once, after the last block. The result is the re-encoder's own buffer, so it must
// be used or copied while the re-encoder lives.
qixBuffer& qixJpegReencoder::Finish()
{
  // Leaves room for the flushed bits and the two marker bytes, which are stored below without a
  // further check.
  if (m_buffer.GetSize() - m_pos < 16) m_buffer.Resize(std::uint64_t{m_buffer.GetSize()} + 16);
  prim::HuffmanOutput out{m_buffer.GetData(), m_buffer.GetSize(), m_pos};
  const prim::Status status = prim::FlushHuffmanEncoder(out, m_state);
  if (status != prim::Status::Ok) Fail(prim::StatusText(status));
  m_pos = static_cast<std::uint32_t>(out.pos);
  // The flush has to come first: pending bits belong before the end marker.
  m_buffer.GetData()[m_pos++] = 0xFF;
  m_buffer.GetData()[m_pos++] = 0xD9;
  m_buffer.Resize(m_pos);
  return m_buffer;
}

// The header and the file are held by reference and must outlive the decoder.
qixJpegDecoder::qixJpegDecoder(const qixJpegHeader& header, qixFile& file)
    : m_header(header), m_accessor(file.OpenRead()), m_file(file)
{
}

qixJpegDecoder::~qixJpegDecoder() = default;

void qixJpegDecoder::CheckStatus(prim::Status status) const
{
  if (status == prim::Status::Ok) return;
  throw qixImageException(1025, FormatString("%s - %s", prim::StatusText(status),
                                             m_file.GetFilename().c_str()));
}

// Sets the MCU's output size: a 16-pixel MCU at scale 8 becomes 2 pixels wide. The block decoders
// are rebuilt, so SetRegion has to follow.
void qixJpegDecoder::SetScale(int scale, int channels)
{
  if (scale != 1 && scale != 2 && scale != 4 && scale != 8) Fail("invalid scale");
  m_scale = scale;
  m_mcuW = qixRounding::RoundToInt32(static_cast<double>(m_header.mcuWidth) / scale);
  m_mcuH = qixRounding::RoundToInt32(static_cast<double>(m_header.mcuHeight) / scale);
  CreateBlockDecoders(channels);
}

void qixJpegDecoder::SetPassthrough(qixJpegReencoder& reencoder, int channels)
{
  // A subsampled first component has its blocks interleaved MCU by MCU, while a scan of one
  // component runs in plain rows. The re-encoder keeps the order it is given, so such a frame is
  // refused.
  if (channels == 1 && m_header.components.size() > 1 &&
      (m_header.components[0].hSampling != 1 || m_header.components[0].vSampling != 1)) {
    Fail("pass-through into one channel needs an unsampled first component");
  }
  // -1 marks pass-through for CreateBlockDecoders and DecodeRows; SetRegion treats it as full
  // scale.
  m_scale = -1;
  m_mcuW = m_header.mcuWidth;
  m_mcuH = m_header.mcuHeight;
  m_reencoder = &reencoder;
  CreateBlockDecoders(channels);
}

// Checks the frame, sizes the work areas, then creates one block decoder per block of an MCU. The
// areas get their final size before pointers into them are handed out.
void qixJpegDecoder::CreateBlockDecoders(int channels)
{
  const auto& comps = m_header.components;
  if (comps.empty()) Fail("missing frame segment");
  int hMax = 1;
  int vMax = 1;
  int total = 0;
  for (const qixJpegComponent& c : comps) {
    hMax = std::max<int>(hMax, c.hSampling);
    vMax = std::max<int>(vMax, c.vSampling);
    total += c.hSampling * c.vSampling;
    // Checked for all components, even those to be dropped, because DecodeRows decodes their
    // blocks too.
    if (!c.dcTable || !c.acTable || !c.dcTable->GetDecoder() || !c.acTable->GetDecoder() || !c.quant) {
      Fail("missing Huffman table");
    }
  }
  if (total > kMaxBlocksPerMcu) Fail("too many blocks per MCU");
  const bool colourOut = channels >= 3 && comps.size() == 3;
  if (m_scale == 1) {
    // Whole-block conversion knows the luminance layouts 1x1, 2x1 and 2x2
    // with unsampled chroma.
    const bool lumaFull = comps[0].hSampling == hMax && comps[0].vSampling == vMax;
    bool chromaPlain = true;
    for (std::size_t j = 1; j < comps.size(); ++j) chromaPlain &= comps[j].hSampling == 1 && comps[j].vSampling == 1;
    // ConvertMcu tells the layouts apart by block count, and 1x2 luminance has four blocks just as
    // 2x1 has, so 1x2 colour is refused here.
    if (!lumaFull || (colourOut && (!chromaPlain || (hMax == 1 && vMax == 2)))) Fail("unsupported sub-sampling");
  }
  m_blocks.clear();
  m_coef.assign(static_cast<std::size_t>(total) * 64, 0);
  // One plane of samples per component: at scale 1 its blocks side by
  // side (8H x 8V), at the reduced scales the reduced MCU's size.
  const std::size_t plane = static_cast<std::size_t>(m_mcuW) * static_cast<std::size_t>(m_mcuH);
  m_planeOffset.assign(comps.size(), 0);
  std::size_t planesSize = 0;
  for (std::size_t j = 0; j < comps.size(); ++j) {
    m_planeOffset[j] = planesSize;
    // For 4:2:0 at scale 1 the planes take 256 + 64 + 64 bytes. At scale 2 the MCU is 8 x 8 and
    // all three planes take 64, as chroma then already has pixel resolution.
    planesSize += m_scale == 1 ? std::size_t{64} * comps[j].hSampling * comps[j].vSampling : plane;
  }
  m_planes.assign(planesSize, 0);
  // Three bytes per pixel, which also covers a grey destination.
  m_mcuPixels.assign(plane * 3, 0);
  m_groups.clear();
  int number = 0;
  for (std::size_t j = 0; j < comps.size(); ++j) {
    const qixJpegComponent& c = comps[j];
    // number runs on across the components, so m_blocks and m_coef follow the order in which the
    // scan stores the blocks. DecodeRows relies on that order.
    for (int k = 0; k < c.hSampling * c.vSampling; ++k, ++number) {
      auto b = std::make_unique<qixBlockDecoder>();
      b->component = static_cast<int>(j);
      b->quant = c.quant;
      b->dcTable = c.dcTable->GetDecoder();
      b->acTable = c.acTable->GetDecoder();
      b->coef = m_coef.data() + static_cast<std::size_t>(number) * 64;
      b->blockRow = k / c.hSampling;
      b->vSampling = c.vSampling;
      // Rounded up: at height 21 a chroma component with half the rows has (21 + 1) / 2 = 11.
      b->sampleRows = (std::int64_t{m_header.height} * c.vSampling + vMax - 1) / vMax;
      if (static_cast<int>(j) >= channels) {
        b->kind = qixBlockDecoder::Kind::Null;
      } else if (m_scale == -1) {
        b->kind = qixBlockDecoder::Kind::Passthrough;
        b->reencoder = m_reencoder;
      } else if (m_scale == 1) {
        b->kind = qixBlockDecoder::Kind::Transform;
        b->step = 8 * c.hSampling;
        // In a 2x2 component step is 16, so block 3 starts at 1 * 8 * 16 + 8 = 136.
        b->out8 = m_planes.data() + m_planeOffset[j] + static_cast<std::size_t>(k / c.hSampling) * 8 * b->step +
                  static_cast<std::size_t>(k % c.hSampling) * 8;
      } else {
        // Each block's samples are averaged down to pixel resolution over a
        // box as wide as the scale divided by the component's subsampling.
        b->boxW = m_scale * c.hSampling / hMax;
        b->boxH = m_scale * c.vSampling / vMax;
        const auto isBox = [](int v) { return v == 1 || v == 2 || v == 4 || v == 8; };
        // Also catches a quotient cut to 0, such as scale 2 for a component with a quarter of the
        // columns.
        if (!isBox(b->boxW) || !isBox(b->boxH)) Fail("unsupported sub-sampling");
        b->kind = b->boxW == b->boxH ? qixBlockDecoder::Kind::Reduce : qixBlockDecoder::Kind::ReduceBox;
        b->step = m_mcuW;
        const int ox = (k % c.hSampling) * (8 / b->boxW);
        const int oy = (k / c.hSampling) * (8 / b->boxH);
        b->out8 = m_planes.data() + m_planeOffset[j] + static_cast<std::size_t>(oy) * static_cast<std::size_t>(m_mcuW) +
                  static_cast<std::size_t>(ox);
      }
      if (b->kind == qixBlockDecoder::Kind::Transform || b->kind == qixBlockDecoder::Kind::Reduce) {
        // Transform keeps boxW at 1, so scale 1 has one group of size 8. In 4:2:0 at scale 2 the
        // four luminance blocks form a group of size 4 and the two chroma blocks one of size 8.
        const int size = 8 / b->boxW;
        auto group = std::find_if(m_groups.begin(), m_groups.end(),
                                  [size](const TransformGroup& g) { return g.size == size; });
        if (group == m_groups.end()) {
          m_groups.emplace_back();
          group = m_groups.end() - 1;
          group->size = size;
        }
        // The vectors of a group run in parallel, one entry per block, and have to grow together.
        group->blocks.push_back(b.get());
        group->coef.push_back(b->coef);
        group->quant.push_back(c.quant->inverse);
        group->dst.push_back(b->out8);
        group->step.push_back(b->step);
        group->validRows.push_back(8);
      }
      // Moving the unique_ptr leaves the block where it is, so the group's raw pointer stays good
      // for as long as m_blocks holds it.
      m_blocks.push_back(std::move(b));
    }
  }
  m_channels = channels;
}

// Scales the rectangle and finds the MCUs it touches. With x from 100 to 300, scale 4 and 4-pixel
// reduced MCUs, the scaled range is 25 to 75 and the columns are 6 to 18.
void qixJpegDecoder::SetRegion(int x0, int y0, int x1, int y1)
{
  const double s = m_scale > 0 ? m_scale : 1;
  m_sx0 = qixRounding::RoundToInt32(x0 / s);
  m_sy0 = qixRounding::RoundToInt32(y0 / s);
  m_sx1 = qixRounding::RoundToInt32(x1 / s);
  m_sy1 = qixRounding::RoundToInt32(y1 / s);
  // A narrow rectangle can round to nothing: 8 to 9 at scale 8 gives 1 to 1. At least one pixel is
  // kept.
  if (m_sx1 <= m_sx0) m_sx1 = m_sx0 + 1;
  if (m_sy1 <= m_sy0) m_sy1 = m_sy0 + 1;
  m_firstCol = static_cast<int>(std::floor(static_cast<float>(m_sx0) / static_cast<float>(m_mcuW)));
  m_firstRow = static_cast<int>(std::floor(static_cast<float>(m_sy0) / static_cast<float>(m_mcuH)));
  // The right edge is exclusive, so the last column is that of pixel m_sx1 - 1.
  m_lastCol = static_cast<int>(std::floor(static_cast<float>(m_sx1 - 1) / static_cast<float>(m_mcuW)));
  m_lastRow = static_cast<int>(std::floor(static_cast<float>(m_sy1 - 1) / static_cast<float>(m_mcuH)));
  if (m_firstCol < 0 || m_firstRow < 0 || m_lastCol >= static_cast<int>(m_header.mcusPerRow) ||
      m_lastRow >= static_cast<int>(m_header.mcuRows)) {
    Fail("region outside the image");
  }
}

void qixJpegDecoder::SetDestination(std::uint8_t* origin, std::ptrdiff_t stride, int colourModel)
{
  m_origin = origin;
  m_stride = stride;
  m_colourModel = colourModel;
}

// Clears the bit reader as well as the predictors, for use when decoding starts on newly read
// bytes.
void qixJpegDecoder::ResetEntropy()
{
  m_dc[0] = m_dc[1] = m_dc[2] = 0;
  prim::ResetHuffmanDecodeState(m_state);
}

// Writes a full MCU of m_mcuW by m_mcuH pixels without clipping; DecodeRows passes the MCU buffer
// when part of it falls outside the region.
void qixJpegDecoder::ConvertMcu(std::uint8_t* dst, std::ptrdiff_t stride)
{
  const int w = m_mcuW;
  const int h = m_mcuH;
  const bool bgr = m_colourModel == kJpegDestBgr;
  const bool greyDest = m_colourModel == kJpegDestGrey;
  const bool colourSource = m_header.components.size() == 3 && m_channels >= 3;
  if (greyDest || !colourSource) {
    // One component: written to every channel of the destination.
    const int bpp = greyDest ? 1 : 3;
    // Its plane is as wide as the MCU (at scale 1 the first component is
    // never subsampled) and holds level-shifted bytes.
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = dst + y * stride;
      const std::uint8_t* src = m_planes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
      if (bpp == 1) {
        std::memcpy(row, src, static_cast<std::size_t>(w));
      } else {
        for (int x = 0; x < w; ++x) row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = src[x];
      }
    }
    return;
  }
  const prim::RgbOrder order = bgr ? prim::RgbOrder::Bgr : prim::RgbOrder::Rgb;
  const std::uint8_t* yp = m_planes.data();
  const std::uint8_t* cbp = yp + m_planeOffset[1];
  const std::uint8_t* crp = yp + m_planeOffset[2];
  if (m_scale == 1) {
    // The chroma planes are smaller than luminance for 4 or 6 blocks, and the chosen primitive
    // spreads them over the MCU.
    const std::size_t blocks = m_blocks.size();
    if (blocks == 3) {
      prim::McuPlanes444ToRgb(yp, cbp, crp, dst, stride, order);
    } else if (blocks == 4) {
      prim::McuPlanes422ToRgb(yp, cbp, crp, dst, stride, order);
    } else {
      prim::McuPlanes420ToRgb(yp, cbp, crp, dst, stride, order);
    }
    return;
  }
  // Reduced planes, every component at the MCU's reduced size: the whole
  // MCU in one conversion when its rows are contiguous in the destination,
  // else row by row.
  if (stride == static_cast<std::ptrdiff_t>(w) * 3) {
    prim::YccRow8ToRgb(yp, cbp, crp, dst, w * h, order);
    return;
  }
  for (int y = 0; y < h; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    prim::YccRow8ToRgb(yp + at, cbp + at, crp + at, dst + y * stride, w, order);
  }
}

// Walks the MCU rows of the region. Decoding can begin only at an interval's start, so MCUs left
// of the region are decoded for their effect on bit position and predictors, then dropped.
void qixIndexedJpegDecoder::DecodeRows()
{
  if (m_blocks.empty()) Fail("no block decoders");
  const int n = m_index.GetRestartInterval(m_header.restartInterval);
  if (n <= 0) Fail("invalid restart interval");
  // Markers stand at the stream's own restart boundaries; an index may group
  // several intervals into one (a whole-stream index groups them all).
  const std::int64_t markerEvery = m_header.restartInterval;
  const std::int64_t perRow = m_header.mcusPerRow;
  const int bpp = m_colourModel == kJpegDestGrey ? 1 : 3;
  const int mw = m_mcuW;
  const int mh = m_mcuH;
  // Pixel bounds inside the first and last MCU column. With 16-pixel MCUs and a region from 20 to
  // 70, the columns are 1 to 4, left is 4 and right is 70 - 80 + 16 = 6.
  const int left = m_sx0 - m_firstCol * mw;
  const int right = m_sx1 - (m_lastCol + 1) * mw + mw;
  std::int64_t bufferEnd = -1;
  std::int64_t previousLast = -1;
  std::int64_t bufferFirst = -1;  // the MCU at the start of the bytes read
  // Owns the bytes that in points to, so both live across rows.
  qixBuffer row;
  prim::HuffmanInput in;
  std::uint8_t* origin = m_origin;
  for (int r = m_firstRow; r <= m_lastRow; ++r) {
    const std::int64_t e = r * perRow + m_firstCol;
    const std::int64_t d = r * perRow + m_lastCol;
    const std::int64_t start = m_index.GetOffset(static_cast<int>(e / n));
    // Rounds up to the interval after the one holding d. With n = 50, e = 210 and d = 260, offsets
    // 4 and 6 bound the bytes, and decoding starts at MCU 200.
    const std::int64_t end = m_index.GetOffset(static_cast<int>((d + 1 + n - 1) / n));
    std::int64_t first = 0;
    // The bytes in memory already reach far enough, so decoding goes on after the previous row's
    // last MCU with state and predictors kept. A whole-stream index is thus read once.
    if (end == bufferEnd && previousLast >= 0 && previousLast < e) {
      first = previousLast + 1;
    } else {
      if (end <= start || end - start > 0x7FFFFFFF) Fail("invalid restart index offsets");
      m_accessor.SeekChecked(start);
      row.Allocate(static_cast<std::uint64_t>(end - start), "MCU row");
      m_accessor.Read(row.GetData(), row.GetSize(), "MCU row");
      in = prim::HuffmanInput{row.GetData(), row.GetSize(), 0};
      first = e - (e % n);
      // The first MCU must stand at a restart boundary of the stream, as the predictors are about
      // to be set to zero.
      if (markerEvery > 0 && first % markerEvery != 0) Fail("invalid restart interval");
      bufferFirst = first;
      ResetEntropy();
    }
    bufferEnd = end;
    previousLast = d;
    // Just the last MCU row can have short blocks, but the groups hold copies of validRows, so
    // both are refreshed per row.
    for (auto& b : m_blocks) b->SetMcuRow(r);
    for (TransformGroup& g : m_groups) {
      for (std::size_t k = 0; k < g.blocks.size(); ++k) g.validRows[k] = g.blocks[k]->validRows;
    }
    const int top = r == m_firstRow ? m_sy0 - m_firstRow * mh : 0;
    const int bottom = r == m_lastRow ? m_sy1 - (m_lastRow + 1) * mh + mh : mh;
    for (std::int64_t i = first; i <= d; ++i) {
      // The first MCU in the buffer is exempt: interval offsets point past the marker, so its
      // marker was not read.
      if (i != bufferFirst && markerEvery > 0 && i % markerEvery == 0) {
        int code = 0;
        const prim::Status status = prim::ConsumeRestartMarker(in, m_state, code);
        if (status != prim::Status::Ok || code < 0xD0 || code > 0xD7) Fail("missing restart marker");
        m_dc[0] = m_dc[1] = m_dc[2] = 0;
      }
      for (auto& b : m_blocks) {
        const prim::Status status =
            prim::DecodeBlock(in, m_state, *b->dcTable, *b->acTable, m_dc[b->component], b->coef);
        if (status != prim::Status::Ok) Fail(prim::StatusText(status));
        const bool grouped = b->kind == qixBlockDecoder::Kind::Transform || b->kind == qixBlockDecoder::Kind::Reduce;
        // Grouped blocks wait until the whole MCU is decoded. The rest run now, which gives the
        // re-encoder its blocks in scan order.
        if (i >= e && !grouped) b->Decode();
      }
      if (i >= e) {
        // The transformed blocks group by group, so that they can be
        // transformed two at a time.
        for (const TransformGroup& g : m_groups) {
          prim::InverseDctReduce8uBlocks(static_cast<int>(g.coef.size()), g.coef.data(), g.quant.data(), g.size,
                                         g.validRows.data(), g.dst.data(), g.step.data());
        }
      }
      if (i < e || m_scale == -1) continue;
      const int cl = i == e ? left : 0;
      const int cr = i == d ? right : mw;
      // For a cut MCU this may lie before the first writable pixel, so only the clipped part below
      // is copied.
      std::uint8_t* at = origin + (i - e) * mw * bpp;
      // Reduced colour MCUs are converted whole into the MCU pixel buffer
      // (their short rows alone would leave the vector conversion idle)
      // and copied out.
      const bool throughBuffer = m_scale > 1 && bpp == 3;
      if (cr - cl == mw && bottom - top == mh && !throughBuffer) {
        ConvertMcu(at, m_stride);
      } else {
        ConvertMcu(m_mcuPixels.data(), static_cast<std::ptrdiff_t>(mw) * bpp);
        for (int y = top; y < bottom; ++y) {
          std::memcpy(at + y * m_stride + cl * bpp, m_mcuPixels.data() + (y * mw + cl) * bpp,
                      static_cast<std::size_t>((cr - cl) * bpp));
        }
      }
    }
    origin += mh * m_stride;
  }
}

// Numbers past the list give the stream's end, which closes the last interval.
std::int64_t qixListedJpegIndex::GetOffset(int interval)
{
  if (interval < 0) Fail("invalid restart interval number");
  return static_cast<std::size_t>(interval) < m_offsets.size() ? m_offsets[static_cast<std::size_t>(interval)] : m_end;
}

// Without a restart interval the listed offsets can't be matched to MCU numbers.
int qixListedJpegIndex::GetRestartInterval(std::uint32_t headerInterval)
{
  if (headerInterval == 0) Fail("invalid restart interval");
  return static_cast<int>(headerInterval);
}

std::int64_t qixWholeJpegIndex::GetOffset(int interval)
{
  return interval == 0 ? m_scanDataOffset : m_streamEnd;
}

// With the whole image as one interval, DecodeRows asks for offsets 0 and 1 only: the scan's start
// and the stream's end.
int qixWholeJpegIndex::GetRestartInterval(std::uint32_t /*headerInterval*/) { return m_mcuCount; }

std::vector<std::int64_t> ScanRestartOffsets(const std::uint8_t* stream, std::size_t size, std::uint32_t scanDataOffset)
{
  std::vector<std::int64_t> offsets;
  // An empty result means that no scan data lies inside the stream.
  if (scanDataOffset >= size) return offsets;
  offsets.push_back(scanDataOffset);
  for (std::size_t i = scanDataOffset; i + 1 < size; ++i) {
    if (stream[i] != 0xFF) continue;
    const std::uint8_t code = stream[i + 1];
    // FF 00 is a data byte FF with its stuffing. After FF FF the scan moves one byte, since the
    // second FF may itself begin a marker.
    if (code == 0x00 || code == 0xFF) continue;
    if (code < 0xD0 || code > 0xD7) break;
    offsets.push_back(static_cast<std::int64_t>(i + 2));
    // Together with the loop's own step this passes both marker bytes.
    ++i;
  }
  return offsets;
}
