// Entropy decoding of one scan: whole image or region, one pass or
// multi-scan (progressive); restart intervals; the table of MCU-row starts
// that lets region decodes begin near their first row.
//
// Units: an interleaved scan is decoded MCU by MCU (the frame's MCU grid);
// a scan of one component block by block over that component's block grid.
#include <algorithm>
#include <cstring>
#include <memory>

#include "codecs/jpeg/JpegDecoderInternal.h"

namespace vjl::detail {

namespace {

namespace prim = qixjpeg::prim;

int CeilDivToInt(std::int64_t a, std::int64_t b) { return static_cast<int>((a + b - 1) / b); }

// 4:2:0-like frames: every component has H = V (1 or 2) and some are
// subsampled, so that a 1x1 component reduced one step less meets the luma
// resolution and needs no replication.
bool UniformSampling(const FrameHeader& f)
{
  bool subsampled = false;
  for (int i = 0; i < f.componentCount; ++i) {
    const FrameComponent& c = f.components[i];
    if (c.h != c.v || c.h > 2)
      return false;
    subsampled = subsampled || c.h != f.maxH || c.v != f.maxV;
  }
  return subsampled;
}

// Output layout of the frame components `indices` (ascending); `single`:
// one block per MCU (a scan of one component).
void BuildLayout(const JPEG_PROPERTIES& rec, const int* indices, int count, bool single, McuLayout& L)
{
  const FrameHeader& f = rec.frame;
  const bool uniform = UniformSampling(f);
  L.count = count;
  L.divisor = ScaleDivisor(rec.work.ioType);
  L.routine = rec.stream.aux->outputRoutine;
  L.componentPlanes = rec.work.nonInterleaved;
  int first = 0;
  for (int j = 0; j < count; ++j) {
    const FrameComponent& fc = f.components[indices[j]];
    ComponentLayout& c = L.comp[j];
    c.frameIndex = indices[j];
    c.blocksH = single ? 1 : fc.h;
    c.blocksV = single ? 1 : fc.v;
    c.firstBlock = first;
    first += c.blocksH * c.blocksV;
    c.sampleRows = CeilDivToInt(std::int64_t{rec.work.jpegHeight} * fc.v, f.maxV);
    c.lessReduced = uniform && fc.h == 1 && fc.v == 1 ? 1 : 0;
    c.quant = rec.quantTables[fc.quantId & 3].values;
  }
  L.blockCount = first;
  const FrameComponent& only = f.components[indices[0]];
  L.unitWidth = single ? 8 * f.maxH / only.h : 8 * f.maxH;
  L.unitHeight = single ? 8 * f.maxV / only.v : 8 * f.maxV;
}

// How a one-pass scan is decoded and output.
struct ScanPlan {
  int cols = 0;  // units across and down
  int rows = 0;
  int blocksPerUnit = 0;
  int blockComponent[kMaxMcuBlocks] = {};  // scan component of each decoded block
  McuLayout layout;
  const std::int16_t* blockPtrs[kMaxMcuBlocks] = {};  // layout order, into mcuBuffer
  // Per decoded block: its tables and its component's DC predictor.
  const prim::HuffmanDecodeTable* dcTables[kMaxMcuBlocks] = {};
  const prim::HuffmanDecodeTable* acTables[kMaxMcuBlocks] = {};
  std::int16_t* predictors[kMaxMcuBlocks] = {};
  // Per decoded block: the skip table of its AC table, where blocks may be
  // decoded for their DC term alone (null: none, or none to be had).
  const prim::HuffmanSkipTable* skipTables[kMaxMcuBlocks] = {};
  // Blocks whose output needs the DC coefficient alone (one eighth of the
  // size, reduced fully, all 8 rows inside the image): bit b for decoded
  // block b, in a unit whose blocks are all whole (fullRowMask) and in one
  // of the last unit row (lastRowMask).
  std::uint32_t fullRowMask = 0;
  std::uint32_t lastRowMask = 0;
  // Every block of a unit: a unit that is decoded and discarded.
  std::uint32_t allBlocks = 0;
  // The whole stream is in memory (no window slides over a file).
  bool wholeInput = false;

  std::uint32_t DcOnlyMask(int row) const { return row + 1 < rows ? fullRowMask : lastRowMask; }
};

void PlanOnePass(const JPEG_PROPERTIES& rec, ScanState& scan, ScanPlan& p)
{
  const FrameHeader& f = rec.frame;
  const WorkingFields& w = rec.work;
  const int ns = scan.componentCount;
  const bool single = ns == 1;
  int scanFirst[4] = {};
  if (single) {
    const FrameComponent& fc = f.components[scan.components[0].frameIndex];
    p.cols = CeilDivToInt(std::int64_t{w.jpegWidth} * fc.h, 8 * f.maxH);
    p.rows = CeilDivToInt(std::int64_t{w.jpegHeight} * fc.v, 8 * f.maxV);
    p.blocksPerUnit = 1;
  } else {
    p.cols = w.mcusPerRow;
    p.rows = w.mcuRows;
    for (int s = 0; s < ns; ++s) {
      scanFirst[s] = p.blocksPerUnit;
      for (int k = 0; k < scan.components[s].h * scan.components[s].v; ++k)
        p.blockComponent[p.blocksPerUnit++] = s;
    }
  }
  int indices[4] = {};
  for (int s = 0; s < ns && s < 4; ++s) {
    // Insertion into ascending order (at most four entries).
    int k = s;
    for (; k > 0 && indices[k - 1] > scan.components[s].frameIndex; --k)
      indices[k] = indices[k - 1];
    indices[k] = scan.components[s].frameIndex;
  }
  BuildLayout(rec, indices, ns, single, p.layout);
  for (int j = 0; j < ns; ++j) {
    int s = 0;
    while (scan.components[s].frameIndex != p.layout.comp[j].frameIndex)
      ++s;
    const int blocks = p.layout.comp[j].blocksH * p.layout.comp[j].blocksV;
    for (int k = 0; k < blocks; ++k)
      p.blockPtrs[p.layout.comp[j].firstBlock + k] = rec.mcuBuffer + (scanFirst[s] + k) * 64;
  }
  for (int b = 0; b < p.blocksPerUnit; ++b) {
    const int c = p.blockComponent[b];
    const ScanComponent& sc = scan.components[c];
    p.dcTables[b] = &sc.dcTable->coding->decode;
    p.acTables[b] = &sc.acTable->coding->decode;
    p.predictors[b] = &scan.dcPredictors[c];
  }
  p.allBlocks = (std::uint32_t{1} << p.blocksPerUnit) - 1;
  p.wholeInput = !(rec.stream.file.IsOpen() && IsFileType(w.ioType));
  if (p.layout.divisor != 8)
    return;
  // Decoded block b is block k of its component in the MCU (row k / H),
  // as the layout numbers them; the layout's test of whole rows
  // (ValidRows in the output) decides which blocks need more than DC.
  for (int b = 0; b < p.blocksPerUnit; ++b) {
    const int c = p.blockComponent[b];
    int j = 0;
    while (p.layout.comp[j].frameIndex != scan.components[c].frameIndex)
      ++j;
    const ComponentLayout& lc = p.layout.comp[j];
    if (lc.lessReduced)
      continue;
    int k = b;
    while (k > 0 && p.blockComponent[k - 1] == c)
      --k;
    const int by = (b - k) / lc.blocksH;
    p.fullRowMask |= std::uint32_t{1} << b;
    const std::int64_t valid = lc.sampleRows - (std::int64_t{p.rows - 1} * lc.blocksV + by) * 8;
    if (valid >= 8 || valid <= 0)
      p.lastRowMask |= std::uint32_t{1} << b;
  }
}

// The skip tables of the AC tables met lately on this thread. Building one
// costs about what it saves on 3,000 blocks, as much as decoding a small
// tile at one eighth; the tiles of one slide mostly share a few tables,
// but some writers give every tile tables of its own. So a table gets its
// skip table when it is met a second time, or at once for a scan of many
// blocks. A table is known by what determines its codes and symbols.
class SkipTableCache final {
 public:
  // The skip table of `t`, kept at least until the next plan (`plan`
  // numbers the calls of one plan, which asks for at most four tables);
  // null when it is not worth building yet.
  const prim::HuffmanSkipTable* Get(const prim::HuffmanDecodeTable& t, std::uint64_t plan, bool buildAtOnce)
  {
    for (Entry& e : entries_)
      if (e.plan != 0 && Same(e.key, t)) {
        e.plan = plan;
        return &e.skip;
      }
    if (!buildAtOnce && !Seen(t))
      return nullptr;
    int k = next_;
    while (entries_[k].plan == plan)  // one of this plan's: more slots than a plan asks for
      k = (k + 1) % kEntries;
    next_ = (k + 1) % kEntries;
    Entry& e = entries_[k];
    e.key.Set(t);
    prim::BuildHuffmanSkipTable(t, e.skip);
    e.plan = plan;
    return &e.skip;
  }

  std::uint64_t NextPlan() { return ++plans_; }

 private:
  struct Key {
    std::int32_t maxCode[18];
    std::int32_t valueOffset[17];
    std::uint8_t values[256];

    void Set(const prim::HuffmanDecodeTable& t)
    {
      std::memcpy(maxCode, t.maxCode, sizeof maxCode);
      std::memcpy(valueOffset, t.valueOffset, sizeof valueOffset);
      std::memcpy(values, t.values, sizeof values);
    }
  };

  static bool Same(const Key& k, const prim::HuffmanDecodeTable& t)
  {
    return std::memcmp(k.maxCode, t.maxCode, sizeof k.maxCode) == 0 &&
           std::memcmp(k.valueOffset, t.valueOffset, sizeof k.valueOffset) == 0 &&
           std::memcmp(k.values, t.values, sizeof k.values) == 0;
  }

  // Whether `t` was met lately without its skip table; noted if not.
  bool Seen(const prim::HuffmanDecodeTable& t)
  {
    for (int i = 0; i < seenCount_; ++i)
      if (Same(seen_[i], t))
        return true;
    seen_[nextSeen_].Set(t);
    nextSeen_ = (nextSeen_ + 1) % kSeen;
    seenCount_ = std::min(seenCount_ + 1, kSeen);
    return false;
  }

  static constexpr int kEntries = 8;
  static constexpr int kSeen = 8;
  struct Entry {
    std::uint64_t plan = 0;  // 0: empty
    Key key;
    prim::HuffmanSkipTable skip;
  };

  Entry entries_[kEntries];
  int next_ = 0;
  Key seen_[kSeen];
  int seenCount_ = 0;
  int nextSeen_ = 0;
  std::uint64_t plans_ = 0;
};

// Skip tables for the plan's blocks; none when the thread's cache cannot
// be had (the blocks then decode without them, to the same results).
void PlanSkipTables(ScanPlan& p)
{
  thread_local std::unique_ptr<SkipTableCache> cache;
  if (!cache)
    cache.reset(new (std::nothrow) SkipTableCache);
  if (!cache)
    return;
  const std::uint64_t plan = cache->NextPlan();
  const bool many = std::int64_t{p.cols} * p.rows * p.blocksPerUnit >= 8192;
  for (int b = 0; b < p.blocksPerUnit; ++b)
    p.skipTables[b] = b > 0 && p.acTables[b] == p.acTables[b - 1] ? p.skipTables[b - 1]
                                                                  : cache->Get(*p.acTables[b], plan, many);
}

// DecodeUnit's way near the end of a stream that is wholly in memory,
// where a refill only fails a block that would start at its very end: the
// unit in one call, taken back (coder state and predictors; every block is
// written again) when the input ran out in it. True when the unit stands.
[[gnu::noinline]] bool DecodeUnitNearEnd(JPEG_PROPERTIES& rec, const ScanPlan& p, std::uint32_t dcOnly,
                                         std::int16_t* coef)
{
  ByteStream& s = rec.stream;
  prim::HuffmanDecodeState& coder = s.aux->coder.decode;
  const prim::HuffmanDecodeState saved = coder;
  std::int16_t predictors[kMaxMcuBlocks];
  for (int b = 0; b < p.blocksPerUnit; ++b)
    predictors[b] = *p.predictors[b];
  prim::HuffmanInput in{s.start, static_cast<std::size_t>(s.end - s.start),
                        static_cast<std::size_t>(s.cursor - s.start)};
  prim::DecodeBlocks(in, coder, p.blocksPerUnit, p.dcTables, p.acTables, p.predictors, coef, dcOnly, p.skipTables);
  if (in.pos < in.size) {
    s.cursor = s.start + in.pos;
    return true;
  }
  coder = saved;
  for (int b = 0; b < p.blocksPerUnit; ++b)
    *p.predictors[b] = predictors[b];
  return false;
}

// Decodes the blocks of one unit into mcuBuffer (quantised coefficients);
// blocks in dcOnly get their DC coefficient alone (see DecodeBlocks). Fails
// only when the input is exhausted.
int DecodeUnit(JPEG_PROPERTIES& rec, const ScanPlan& p, std::uint32_t dcOnly, std::int16_t* coef)
{
  ByteStream& s = rec.stream;
  prim::HuffmanDecodeState& coder = s.aux->coder.decode;
  if (s.end - s.cursor >= std::int64_t{kInputReserve} * p.blocksPerUnit) {
    // Room for the whole unit: its blocks in one call.
    prim::HuffmanInput in{s.start, static_cast<std::size_t>(s.end - s.start),
                          static_cast<std::size_t>(s.cursor - s.start)};
    prim::DecodeBlocks(in, coder, p.blocksPerUnit, p.dcTables, p.acTables, p.predictors, coef, dcOnly, p.skipTables);
    s.cursor = s.start + in.pos;
    return kOk;
  }
  if (p.wholeInput && s.cursor < s.end && DecodeUnitNearEnd(rec, p, dcOnly, coef))
    return kOk;
  // Near the end of the window: as many blocks in one call as the bytes
  // left have room for (at least one, after a refill when fewer than a
  // block's worst case are left), which decodes exactly as one call per
  // block would, with a refill before each block that is short of room.
  for (int b = 0; b < p.blocksPerUnit;) {
    if (s.end - s.cursor < kInputReserve) {
      if (const int st = RefillInput(rec); st != kOk)
        return st;
    }
    const int room = static_cast<int>(std::min<std::int64_t>((s.end - s.cursor) / kInputReserve, p.blocksPerUnit - b));
    const int n = std::max(room, 1);
    prim::HuffmanInput in{s.start, static_cast<std::size_t>(s.end - s.start),
                          static_cast<std::size_t>(s.cursor - s.start)};
    prim::DecodeBlocks(in, coder, n, p.dcTables + b, p.acTables + b, p.predictors + b, coef + b * 64, dcOnly >> b,
                       p.skipTables + b);
    s.cursor = s.start + in.pos;
    b += n;
  }
  return kOk;
}

// After every unit: at the end of each restart interval (but the last),
// the predictors and the decoder state are reset and the restart marker
// is taken. A marker other than RSTn stays pending: the rest of the scan
// decodes as zeros and the marker loop meets it. Fails only when no
// marker is left in the input.
int CheckRestart(JPEG_PROPERTIES& rec, ScanState& scan, int cols, int rows, int col, int row)
{
  const int interval = scan.restartInterval;
  if (interval <= 0)
    return kOk;
  const std::int64_t index = std::int64_t{row} * cols + col + 1;
  if (index % interval != 0 || index >= std::int64_t{cols} * rows)
    return kOk;
  std::fill(std::begin(scan.dcPredictors), std::end(scan.dcPredictors), std::int16_t{0});
  prim::HuffmanDecodeState& coder = rec.stream.aux->coder.decode;
  int marker = coder.marker;
  prim::ResetHuffmanDecodeState(coder);
  if (marker == 0) {
    if (const int st = FindMarker(rec, marker); st != kOk)
      return st;
  }
  if (marker < kMarkerRst0 || marker > kMarkerRst7)
    coder.marker = marker;
  return kOk;
}

void SaveRow(JPEG_PROPERTIES& rec, const ScanState& scan, RowOffsetTable& table, int row)
{
  RowOffsetEntry e;
  e.position = rec.stream.Position();
  std::copy(std::begin(scan.dcPredictors), std::end(scan.dcPredictors), e.dcPredictors);
  e.pendingMarker = rec.stream.pendingMarker;
  e.coderState = rec.stream.aux->coder.decode;
  PublishRowOffset(table, row, e);
}

int SeekRow(JPEG_PROPERTIES& rec, ScanState& scan, const RowOffsetEntry& e)
{
  rec.stream.pendingMarker = e.pendingMarker;
  rec.stream.aux->coder.decode = e.coderState;
  std::copy(std::begin(e.dcPredictors), std::end(e.dcPredictors), scan.dcPredictors);
  return SeekStream(rec, e.position);
}

struct Units {
  int firstCol = 0;
  int endCol = 0;
  int firstRow = 0;
  int endRow = 0;
};

Units RegionUnits(const JPEG_PROPERTIES& rec, const McuLayout& L, int cols, int rows)
{
  const Rect& roi = rec.work.roi;
  const int left = std::max(roi.left, 0);
  const int top = std::max(roi.top, 0);
  const int right = std::min(roi.right, rec.work.jpegWidth);
  const int bottom = std::min(roi.bottom, rec.work.jpegHeight);
  const int uw = std::max(1, L.unitWidth / L.divisor);
  const int uh = std::max(1, L.unitHeight / L.divisor);
  Units u;
  if (right <= left || bottom <= top)
    return u;
  u.firstCol = left / uw;
  u.endCol = std::min(cols, CeilDivToInt(right, uw));
  u.firstRow = top / uh;
  u.endRow = std::min(rows, CeilDivToInt(bottom, uh));
  return u;
}

int DecodeWholeOnePass(JPEG_PROPERTIES& rec, ScanState& scan, const ScanPlan& p)
{
  if (PairsUnits(p.layout) && 2 * p.blocksPerUnit <= kMaxMcuBlocks) {
    // Two units at a time, the second's blocks after the first's, output
    // together (their inverse DCTs paired); what is output, and when a
    // failure stops the decode, as one unit at a time.
    const std::int16_t* second[kMaxMcuBlocks];
    for (int b = 0; b < p.layout.blockCount; ++b)
      second[b] = p.blockPtrs[b] + 64 * p.blocksPerUnit;
    std::int16_t* const secondCoef = rec.mcuBuffer + 64 * p.blocksPerUnit;
    for (int row = 0; row < p.rows; ++row)
      for (int col = 0; col < p.cols; col += 2) {
        if (const int st = DecodeUnit(rec, p, 0, rec.mcuBuffer); st != kOk)
          return st;
        if (const int st = CheckRestart(rec, scan, p.cols, p.rows, col, row); st != kOk)
          return st;
        if (col + 1 == p.cols) {
          OutputMcu(rec, p.layout, p.blockPtrs, col, row);
          break;
        }
        int st = DecodeUnit(rec, p, 0, secondCoef);
        if (st == kOk)
          st = CheckRestart(rec, scan, p.cols, p.rows, col + 1, row);
        if (st != kOk) {
          OutputMcu(rec, p.layout, p.blockPtrs, col, row);
          return st;
        }
        OutputMcuPair(rec, p.layout, p.blockPtrs, second, col, row);
      }
    return kOk;
  }
  ReducedRowPlanes planes;
  const bool byRows = PrepareReducedRows(rec, p.layout, p.cols, planes);
  for (int row = 0; row < p.rows; ++row) {
    if (byRows && row + 1 < p.rows) {
      // The row's MCUs into planes, output together; a decode that stops
      // in the row outputs the MCUs before, as MCU by MCU.
      for (int col = 0; col < p.cols; ++col) {
        int st = DecodeUnit(rec, p, p.DcOnlyMask(row), rec.mcuBuffer);
        if (st == kOk)
          st = CheckRestart(rec, scan, p.cols, p.rows, col, row);
        if (st != kOk) {
          FlushReducedRow(rec, p.layout, row, planes);
          return st;
        }
        PlaceReducedMcu(p.layout, p.blockPtrs, planes);
      }
      FlushReducedRow(rec, p.layout, row, planes);
      continue;
    }
    for (int col = 0; col < p.cols; ++col) {
      if (const int st = DecodeUnit(rec, p, p.DcOnlyMask(row), rec.mcuBuffer); st != kOk)
        return st;
      if (const int st = CheckRestart(rec, scan, p.cols, p.rows, col, row); st != kOk)
        return st;
      OutputMcu(rec, p.layout, p.blockPtrs, col, row);
    }
  }
  return kOk;
}

int DecodeRegionOnePass(JPEG_PROPERTIES& rec, ScanState& scan, const ScanPlan& p, RowOffsetTable* table,
                        const Units& u)
{
  const bool componentScan = rec.work.nonInterleaved != 0;
  // Units decoded for output, and (output false) units only passed over,
  // whose DC coefficients alone matter (for the predictors).
  auto decode = [&](int row, int col, bool output = true) {
    if (DecodeUnit(rec, p, output ? p.DcOnlyMask(row) : p.allBlocks, rec.mcuBuffer) != kOk)
      return kErrData;
    if (CheckRestart(rec, scan, p.cols, p.rows, col, row) != kOk)
      return kErrRestartMarker;
    return kOk;
  };
  auto discard = [&](int row, int from, int to) {
    for (int col = from; col < to; ++col)
      if (const int st = decode(row, col, false); st != kOk)
        return st;
    return kOk;
  };
  auto seek = [&](int row, bool& known) {
    RowOffsetEntry e;
    known = table && ReadRowOffset(*table, row, e);
    return known ? SeekRow(rec, scan, e) : kOk;
  };

  if (u.firstRow < u.endRow && u.firstCol < u.endCol) {
    bool known = false;
    if (componentScan) {
      for (int row = 0; row < u.firstRow; ++row)
        if (const int st = discard(row, 0, p.cols); st != kOk)
          return st;
    } else {
      if (const int st = seek(u.firstRow, known); st != kOk)
        return st;
      if (!known) {
        int k = u.firstRow - 1;
        RowOffsetEntry probe;
        while (k > 0 && !ReadRowOffset(*table, k, probe))
          --k;
        if (const int st = seek(k, known); st != kOk)
          return st;
        for (int row = k; row < u.firstRow; ++row) {
          if (const int st = discard(row, 0, p.cols); st != kOk)
            return st;
          SaveRow(rec, scan, *table, row + 1);
        }
      }
    }
    for (int row = u.firstRow; row < u.endRow; ++row) {
      if (const int st = discard(row, 0, u.firstCol); st != kOk)
        return st;
      for (int col = u.firstCol; col < u.endCol; ++col) {
        if (const int st = decode(row, col); st != kOk)
          return st;
        OutputMcu(rec, p.layout, p.blockPtrs, col, row);
      }
      const int next = row + 1;
      if (next >= p.rows)
        break;
      RowOffsetEntry e;
      if (componentScan) {
        if (next < u.endRow)
          if (const int st = discard(row, u.endCol, p.cols); st != kOk)
            return st;
      } else if (!ReadRowOffset(*table, next, e)) {
        if (const int st = discard(row, u.endCol, p.cols); st != kOk)
          return st;
        SaveRow(rec, scan, *table, next);
      } else if (next < u.endRow) {
        if (const int st = SeekRow(rec, scan, e); st != kOk)
          return st;
      }
    }
  }
  if (componentScan && rec.stream.componentsDecoded + scan.componentCount < rec.frame.componentCount)
    return kOk;
  return kRoiDone;
}

// ---- Multi-scan streams ----

void FrameLayout(const JPEG_PROPERTIES& rec, McuLayout& L)
{
  int indices[4];
  for (int i = 0; i < rec.frame.componentCount && i < 4; ++i)
    indices[i] = i;
  BuildLayout(rec, indices, std::min(rec.frame.componentCount, 4), false, L);
  L.componentPlanes = 0;
}

bool CountersComplete(const FrameHeader& f)
{
  return f.dcComponentsSeen >= f.componentCount && f.acScansSeen >= f.componentCount;
}

class StoreOutput final {
 public:
  StoreOutput(JPEG_PROPERTIES& rec, const Units* region) : rec_(rec), region_(region)
  {
    FrameLayout(rec, layout_);
    frameBlocks_ = FrameBlocksPerMcu(rec.frame);
  }

  void Mcu(int col, int row)
  {
    if (region_ && (col < region_->firstCol || col >= region_->endCol || row < region_->firstRow ||
                    row >= region_->endRow))
      return;
    const std::int16_t* ptrs[kMaxMcuBlocks];
    const std::int16_t* base =
        rec_.coefficientStore + (std::int64_t{row} * rec_.work.mcusPerRow + col) * frameBlocks_ * 64;
    for (int i = 0; i < layout_.blockCount; ++i)
      ptrs[i] = base + i * 64;
    OutputMcu(rec_, layout_, ptrs, col, row);
  }

  void Row(int row)
  {
    for (int col = 0; col < rec_.work.mcusPerRow; ++col)
      Mcu(col, row);
  }

  const McuLayout& Layout() const { return layout_; }

 private:
  JPEG_PROPERTIES& rec_;
  const Units* region_;
  McuLayout layout_;
  int frameBlocks_ = 0;
};

void DecodeProgressiveBlock(JPEG_PROPERTIES& rec, ScanState& scan, int s, std::int16_t* block)
{
  ByteStream& st = rec.stream;
  if (st.end - st.cursor < kInputReserve && RefillInput(rec) != kOk)
    return;  // exhausted: the block keeps what earlier scans gave it
  prim::HuffmanDecodeState& coder = st.aux->coder.decode;
  const ScanComponent& sc = scan.components[s];
  prim::HuffmanInput in{st.start, static_cast<std::size_t>(st.end - st.start),
                        static_cast<std::size_t>(st.cursor - st.start)};
  if (scan.ss == 0) {
    if (scan.ah == 0)
      prim::DecodeDcFirst(in, coder, sc.dcTable->coding->decode, scan.dcPredictors[s], scan.al, block);
    else
      prim::DecodeDcRefine(in, coder, scan.al, block);
  } else if (scan.ah == 0) {
    prim::DecodeAcFirst(in, coder, sc.acTable->coding->decode, scan.ss, scan.se, scan.al, block);
  } else {
    prim::DecodeAcRefine(in, coder, sc.acTable->coding->decode, scan.ss, scan.se, scan.al, block);
  }
  st.cursor = st.start + in.pos;
}

int DecodeMultiScan(JPEG_PROPERTIES& rec, ScanState& scan, const Units* region)
{
  const FrameHeader& f = rec.frame;
  if (!rec.coefficientStore || rec.coefficientCount < StoreCoefficients(rec))
    return kErrInternal;
  const int frameBlocks = FrameBlocksPerMcu(f);
  const int mpr = rec.work.mcusPerRow;
  const int mrows = rec.work.mcuRows;
  // A region is output by the scan that completes the counters, which ends
  // the read. The whole image is output once, when the read ends
  // (OutputCoefficientStore): each scan's output would be overwritten by
  // the next, and writing every pixel again per scan made streams of
  // thousands of empty scans decode for minutes.
  const bool ready = CountersComplete(f) && region != nullptr;
  StoreOutput out(rec, region);
  int compOffset[4] = {};
  for (int c = 1; c < 4 && c < f.componentCount; ++c)
    compOffset[c] = compOffset[c - 1] + f.components[c - 1].h * f.components[c - 1].v;

  if (scan.componentCount == 1) {
    const int c = scan.components[0].frameIndex;
    const FrameComponent& fc = f.components[c];
    const int bw = CeilDivToInt(std::int64_t{rec.work.jpegWidth} * fc.h, 8 * f.maxH);
    const int bh = CeilDivToInt(std::int64_t{rec.work.jpegHeight} * fc.v, 8 * f.maxV);
    for (int by = 0; by < bh; ++by) {
      for (int bx = 0; bx < bw; ++bx) {
        const std::int64_t mcu = std::int64_t{by / fc.v} * mpr + bx / fc.h;
        std::int16_t* block =
            rec.coefficientStore + (mcu * frameBlocks + compOffset[c] + (by % fc.v) * fc.h + bx % fc.h) * 64;
        DecodeProgressiveBlock(rec, scan, 0, block);
        if (CheckRestart(rec, scan, bw, bh, bx, by) != kOk)
          return kErrRestartMarker;
      }
      if (ready && (by % fc.v == fc.v - 1 || by == bh - 1))
        out.Row(by / fc.v);
    }
  } else {
    for (int row = 0; row < mrows; ++row)
      for (int col = 0; col < mpr; ++col) {
        std::int16_t* base = rec.coefficientStore + (std::int64_t{row} * mpr + col) * frameBlocks * 64;
        for (int s = 0; s < scan.componentCount; ++s) {
          const ScanComponent& sc = scan.components[s];
          for (int k = 0; k < sc.h * sc.v; ++k)
            DecodeProgressiveBlock(rec, scan, s, base + (compOffset[sc.frameIndex] + k) * 64);
        }
        if (CheckRestart(rec, scan, mpr, mrows, col, row) != kOk)
          return kErrRestartMarker;
        if (ready)
          out.Mcu(col, row);
      }
  }
  if (!ready)
    return kOk;
  rec.multiScanOutput = 1;
  return rec.inputExhausted != kOk ? rec.inputExhausted : kRoiDone;
}

}  // namespace

bool IsOnePassForm(const ScanState& scan) { return scan.ss == 0 && scan.se == 63 && scan.ah == 0 && scan.al == 0; }

int FrameBlocksPerMcu(const FrameHeader& frame)
{
  int blocks = 0;
  for (int i = 0; i < frame.componentCount; ++i)
    blocks += frame.components[i].h * frame.components[i].v;
  return blocks;
}

std::int64_t StoreCoefficients(const JPEG_PROPERTIES& rec)
{
  return std::int64_t{rec.work.mcusPerRow} * rec.work.mcuRows * FrameBlocksPerMcu(rec.frame) * 64;
}

void OutputCoefficientStore(JPEG_PROPERTIES& rec)
{
  if (!rec.coefficientStore || rec.coefficientCount < StoreCoefficients(rec))
    return;
  const bool whole = rec.work.roi.IsZero();
  McuLayout layout;
  FrameLayout(rec, layout);
  const Units u = RegionUnits(rec, layout, rec.work.mcusPerRow, rec.work.mcuRows);
  StoreOutput out(rec, whole ? nullptr : &u);
  for (int row = 0; row < rec.work.mcuRows; ++row)
    out.Row(row);
  rec.multiScanOutput = 1;
}

void OutputCompletedStore(JPEG_PROPERTIES& rec)
{
  if (rec.progressiveScans > 0 && !rec.multiScanOutput && CountersComplete(rec.frame))
    OutputCoefficientStore(rec);
}

int DecodeScan(JPEG_PROPERTIES& rec, ScanState& scan)
{
  const WorkingFields& w = rec.work;
  const Rect& roi = w.roi;
  const bool whole = (roi.right == 0 || roi.right >= w.jpegWidth) && (roi.bottom == 0 || roi.bottom >= w.jpegHeight) &&
                     roi.left <= 0 && roi.top <= 0;
  if (rec.progressiveScans > 0) {
    if (whole)
      return DecodeMultiScan(rec, scan, nullptr);
    McuLayout layout;
    FrameLayout(rec, layout);
    const Units u = RegionUnits(rec, layout, w.mcusPerRow, w.mcuRows);
    return DecodeMultiScan(rec, scan, &u);
  }

  ScanPlan plan;
  PlanOnePass(rec, scan, plan);
  // Blocks wanted for their DC term alone: those of a region's units that
  // are passed over, and the fully reduced ones at one eighth.
  if (!whole || plan.fullRowMask != 0 || plan.lastRowMask != 0)
    PlanSkipTables(plan);
  const bool interleaved = w.nonInterleaved == 0;
  // The recorded rows belong to the read's first scan: a later scan seeking
  // back there would decode the same data again, endlessly.
  RowOffsetTable* table = interleaved && rec.scansThisRead <= 1 && rec.rowOffsets &&
                                  rec.rowOffsets->rowCount == plan.rows
                              ? rec.rowOffsets
                              : nullptr;
  if (whole) {
    RowOffsetEntry e;
    if (table && ReadRowOffset(*table, 0, e))
      if (const int st = SeekRow(rec, scan, e); st != kOk)
        return st;
    return DecodeWholeOnePass(rec, scan, plan);
  }
  std::unique_ptr<RowOffsetTable, void (*)(RowOffsetTable*)> own(nullptr, &FreeRowOffsetTable);
  if (interleaved && !table) {
    // A table of another geometry stays as it is; this decode keeps its own.
    RowOffsetTable* fresh = CreateRowOffsetTable(plan.rows);
    if (!fresh)
      return kErrMemory;
    if (!rec.rowOffsets)
      rec.rowOffsets = fresh;
    else
      own.reset(fresh);
    table = fresh;
  }
  RowOffsetEntry first;
  if (table && !ReadRowOffset(*table, 0, first))
    SaveRow(rec, scan, *table, 0);
  const Units u = RegionUnits(rec, plan.layout, plan.cols, plan.rows);
  return DecodeRegionOnePass(rec, scan, plan, table, u);
}

}  // namespace vjl::detail
