// The decoder's front end: the marker loop, the segment readers, the frame
// set-up and the bookkeeping around each scan.
//
// Sections: colour and sampling codes; frame set-up; segment readers; scan
// headers and the scan sequence; the marker loop.
#include <algorithm>
#include <cstring>
#include <memory>

#include "codecs/jpeg/JpegDecoderInternal.h"
#include "codecs/jpeg/primitives/JpegTables.h"
#include "foundation/qixLimits.h"

namespace vjl::detail {

namespace {

namespace prim = qixjpeg::prim;

// Grey needs one component, RGB and YCC three, CMYK and YCCK four. kColorOther passes with any
// count, and an unknown code fails, which sends StreamColour to its choice by component count.
bool ColourFitsComponents(int colour, int components)
{
  switch (colour) {
    case kColorGrey:
      return components == 1;
    case kColorRgb:
    case kColorYcc:
      return components == 3;
    case kColorCmyk:
    case kColorYcck:
      return components == 4;
    case kColorOther:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- Colour and sampling codes ----

int StreamColour(const JPEG_PROPERTIES& rec)
{
  // Until a frame header is held, the caller's channel count stands in for the frame's.
  const int count = rec.needFrame ? rec.work.jpegChannels : rec.frame.componentCount;
  const int guess = rec.work.jpegColor;
  if (guess == kColorOther)
    return guess;  // the caller wants the samples as they are
  int colour = guess;
  // An Adobe segment outranks both the JFIF segment and the caller's guess. For a count other than
  // 1, 3 or 4 the guess is left as it is and goes to the check below.
  if (rec.adobeSeen) {
    if (count == 1)
      colour = kColorGrey;
    else if (count == 3)
      colour = rec.adobeTransform ? kColorYcc : kColorRgb;
    else if (count == 4)
      colour = rec.adobeTransform ? kColorYcck : kColorCmyk;
  } else if (count == 1) {
    colour = kColorGrey;
  } else if (count == 3 && rec.jfifSeen) {
    colour = kColorYcc;
  }
  // A guess of YCC for a four-component stream without an Adobe segment fails here and becomes
  // CMYK, while a guess of YCCK for the same stream stands.
  if (ColourFitsComponents(colour, count))
    return colour;
  // A guess that the stream contradicts: its component count decides.
  switch (count) {
    case 1:
      return kColorGrey;
    case 3:
      return kColorYcc;
    case 4:
      return kColorCmyk;
    default:
      return kColorOther;
  }
}

// The code is 0 when every component is 1x1. With three components, 2x2 1x1 1x1 gives 1 and 2x1
// 1x1 1x1 gives 2; codes 3 and 4 are the same two patterns with a fourth component sampled like
// the first. The factors are compared as written, not as ratios, so three components of 2x2 each
// give kSamplingOther.
int SamplingCode(const FrameHeader& frame)
{
  if (!frame.components || frame.componentCount < 1 || frame.componentCount > frame.componentCapacity)
    return kSamplingOther;
  const FrameComponent* c = frame.components;
  auto is = [&](int i, int h, int v) { return c[i].h == h && c[i].v == v; };
  bool allOne = true;
  for (int i = 0; i < frame.componentCount; ++i)
    allOne = allOne && is(i, 1, 1);
  switch (frame.componentCount) {
    case 1:
      return 0;
    case 2:
      return allOne ? 0 : kSamplingOther;
    case 3:
      if (allOne)
        return 0;
      if (is(1, 1, 1) && is(2, 1, 1))
        return is(0, 2, 2) ? 1 : is(0, 2, 1) ? 2 : kSamplingOther;
      return kSamplingOther;
    case 4:
      if (allOne)
        return 0;
      if (is(1, 1, 1) && is(2, 1, 1) && is(0, 2, 2) && is(3, 2, 2))
        return 3;
      if (is(1, 1, 1) && is(2, 1, 1) && is(0, 2, 1) && is(3, 2, 1))
        return 4;
      return kSamplingOther;
    default:
      return kSamplingOther;
  }
}

void FreeScan(JPEG_PROPERTIES& rec)
{
  if (!rec.scan)
    return;
  // The component list goes first because its pointer lives in the scan block. The null pointer
  // left behind makes a repeated call harmless, which the callers use by freeing before they
  // allocate.
  FreeBlock(rec.scan->components);
  FreeBlock(rec.scan);
  rec.scan = nullptr;
}

// ---- Frame set-up ----

int SetUpFrame(JPEG_PROPERTIES& rec)
{
  // This runs again whenever its inputs may have changed: after the frame header, after an Adobe
  // segment that follows it, and before each scan. Every result is therefore worked out afresh
  // from the frame and the work fields.
  FrameHeader& f = rec.frame;
  WorkingFields& w = rec.work;
  if (f.componentCount < 1 || f.componentCount > 255 || !f.components ||
      f.componentCount > f.componentCapacity)
    return kErrComponents;
  int maxH = 1;
  int maxV = 1;
  bool sampled = false;
  for (int i = 0; i < f.componentCount; ++i) {
    const FrameComponent& c = f.components[i];
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4)
      return kErrSof;
    maxH = std::max(maxH, c.h);
    maxV = std::max(maxV, c.v);
    sampled = sampled || c.h != 1 || c.v != 1;
  }
  // Each factor must divide the largest one. Factors 1, 2 and 4 can be mixed, but 3 beside 2
  // leaves a remainder of 1 and is refused.
  for (int i = 0; i < f.componentCount; ++i)
    if (maxH % f.components[i].h != 0 || maxV % f.components[i].v != 0)
      return kErrUnsupportedFrame;  // fractional sampling ratios
  if (w.jpegWidth < 1 || w.jpegHeight < 1 || w.jpegWidth > qixLimits::kMaxImageDimension ||
      w.jpegHeight > qixLimits::kMaxImageDimension)
    return kErrDnl;

  // The settled colour replaces the caller's guess, so a later call starts from it. kColorOther
  // survives every call, since StreamColour returns it at once.
  w.jpegColor = StreamColour(rec);
  const int colour = w.jpegColor;
  // Only YCC and YCCK streams are left to convert, and they too need no conversion when the image
  // is grey.
  w.convertColor = (colour == kColorRgb || colour == kColorGrey || colour == kColorCmyk ||
                    colour == kColorOther || w.imageColor == kColorGrey)
                       ? 0
                       : 1;
  w.upsample = sampled ? 1 : 0;
  f.maxH = maxH;
  f.maxV = maxV;
  // In a one-pass non-interleaved scan the unit is a single 8x8 block, so nonInterleaved has to be
  // settled before this call. The MCU counts below stay those of the full MCU grid: a width of 100
  // with maxH 2 gives (100 + 15) / 16 = 7 per row.
  f.mcuWidth = w.nonInterleaved ? 8 : 8 * maxH;
  f.mcuHeight = w.nonInterleaved ? 8 : 8 * maxV;
  w.mcusPerRow = (w.jpegWidth + 8 * maxH - 1) / (8 * maxH);
  w.mcuRows = (w.jpegHeight + 8 * maxV - 1) / (8 * maxV);
  f.mcusPerRow = w.mcusPerRow;
  f.mcuCount = w.mcusPerRow * w.mcuRows;
  // A result of kRoutineNone is no error yet. PrepareScanDecode refuses it later, so a parameter
  // read can still report a stream that the image side cannot take.
  rec.stream.aux->outputRoutine = ChooseOutputRoutine(rec);
  return kOk;
}

namespace {

// ---- Segment readers ----

int ReadFrameHeader(JPEG_PROPERTIES& rec)
{
  // A second frame after a scan would change the geometry that the scan
  // state and the coefficient store were sized for.
  if (rec.scansThisRead > 0)
    return kErrMultipleFrames;
  // The status is passed down the chain, so the first failure skips the remaining reads, and
  // rec.frame is not touched before all the fixed fields are in.
  int length = 0, precision = 0, lines = 0, width = 0, count = 0;
  int st = ReadWord(rec, length);
  if (st == kOk && length < 2)
    st = kErrData;
  if (st == kOk)
    st = ReadByte(rec, precision);
  if (st == kOk && precision != 8)
    st = kErrUnsupportedFrame;
  if (st == kOk)
    st = ReadWord(rec, lines);
  if (st == kOk)
    st = ReadWord(rec, width);
  if (st == kOk)
    st = ReadByte(rec, count);
  if (st != kOk)
    return st;
  FrameHeader& f = rec.frame;
  // A held frame keeps its height if it has one; a new frame takes the header's. A height or width
  // of 0 falls back to the caller's dimension, and kErrDnl is returned when that gives nothing
  // either.
  if (f.height == 0 || rec.needFrame)
    f.height = lines;
  f.width = width;
  if (f.height == 0)
    f.height = rec.work.jpegHeight;
  if (f.width == 0)
    f.width = rec.work.jpegWidth;
  if (f.height <= 0 || f.width <= 0)
    return kErrDnl;
  if (count == 0)
    return kErrComponents;
  if (length != 8 + 3 * count)
    return kErrData;

  // The count was read from one byte, so 255 entries are enough. Parsing into a local list leaves
  // the held component array alone until the whole list has been accepted.
  FrameComponent comps[255];
  for (int i = 0; i < count; ++i) {
    int id = 0, hv = 0, q = 0;
    if ((st = ReadByte(rec, id)) != kOk || (st = ReadByte(rec, hv)) != kOk || (st = ReadByte(rec, q)) != kOk)
      return st;
    // The high four bits are the horizontal factor and the low four the vertical: 0x21 gives h =
    // 2, v = 1.
    comps[i] = FrameComponent{id, hv >> 4, hv & 15, q};
    if (comps[i].h < 1 || comps[i].h > 4 || comps[i].v < 1 || comps[i].v > 4)
      return kErrSof;
  }
  if (!rec.needFrame) {
    // A frame header is held (perhaps shared with other records): the
    // stream must agree with it, and nothing in the shared array changes.
    if (!f.components || count != f.componentCount || count > f.componentCapacity)
      return kErrMultipleFrames;
    for (int i = 0; i < count; ++i) {
      const FrameComponent& a = f.components[i];
      if (a.id != comps[i].id || a.h != comps[i].h || a.v != comps[i].v || a.quantId != comps[i].quantId)
        return kErrMultipleFrames;
    }
  } else {
    // The array only grows. The new block is obtained before the old one is freed, so a failed
    // allocation leaves the old array and its capacity in agreement.
    if (!f.components || count > f.componentCapacity) {
      auto* bigger = static_cast<FrameComponent*>(AllocateBlock(sizeof(FrameComponent) * count));
      if (!bigger)
        return kErrMemory;
      FreeBlock(f.components);
      f.components = bigger;
      f.componentCapacity = count;
    }
    std::copy(comps, comps + count, f.components);
  }
  f.precision = 8;
  f.componentCount = count;
  int maxH = 1, maxV = 1;
  for (int i = 0; i < count; ++i) {
    maxH = std::max(maxH, comps[i].h);
    maxV = std::max(maxV, comps[i].v);
  }
  for (int i = 0; i < count; ++i)
    if (maxH % comps[i].h != 0 || maxV % comps[i].v != 0)
      return kErrUnsupportedFrame;
  f.maxH = maxH;
  f.maxV = maxV;
  // These are the sizes of an interleaved MCU. SetUpFrame, which OnFrameHeader calls next, sets
  // them again according to nonInterleaved.
  f.mcuWidth = 8 * maxH;
  f.mcuHeight = 8 * maxV;
  f.mcusPerRow = (f.width + 8 * maxH - 1) / (8 * maxH);
  f.mcuCount = f.mcusPerRow * ((f.height + 8 * maxV - 1) / (8 * maxV));
  return kOk;
}

int ReadQuantTables(JPEG_PROPERTIES& rec)
{
  int length = 0;
  if (const int st = ReadWord(rec, length); st != kOk)
    return st;
  const int total = length - 2;
  // One segment may carry several tables. The smallest content is one 8-bit table of 1 + 64 = 65
  // bytes, the largest four 16-bit tables of 1 + 128 bytes each, 516 in all.
  if (total < 65 || total > 516)
    return kErrData;
  int consumed = 0;
  while (consumed < total) {
    int pq = 0;
    if (const int st = ReadByte(rec, pq); st != kOk)
      return st;
    // The high four bits select 16-bit steps and the low four the slot: 0x12 is a table of 129
    // bytes for slot 2.
    const bool wide = (pq >> 4) != 0;
    const int id = pq & 15;
    if (id > 3)
      return kErrQuantTable;
    const int need = wide ? 129 : 65;
    // Checked before any value is read, so a table never takes bytes beyond its segment.
    if (consumed + need > total)
      return kErrData;
    QuantTable& t = rec.quantTables[id];
    if (wide) {
      // The steps are collected locally first, so input that ends inside a table leaves the slot's
      // earlier contents as they were.
      std::uint16_t raw[64];
      for (std::uint16_t& v : raw) {
        int word = 0;
        if (const int st = ReadWord(rec, word); st != kOk)
          return st;
        v = static_cast<std::uint16_t>(word);
      }
      prim::QuantInvTableInit16(raw, t.values);
    } else {
      std::uint8_t raw[64];
      for (std::uint8_t& v : raw) {
        int b = 0;
        if (const int st = ReadByte(rec, b); st != kOk)
          return st;
        v = static_cast<std::uint8_t>(b);
      }
      prim::QuantInvTableInit(raw, t.values);
    }
    t.precision16 = wide ? 1 : 0;
    t.id = id;
    t.defined = 1;
    // The slot count is the highest slot used plus one, while the table count rises with each
    // definition up to 4. Slot 0 defined twice gives a slot count of 1 and a table count of 2.
    rec.quantSlotCount = std::max(rec.quantSlotCount, id + 1);
    rec.quantTableCount = std::min(rec.quantTableCount + 1, 4);
    consumed += need;
  }
  return kOk;
}

namespace {

// The tiles of one slide carry the same few tables over and over: the last
// tables built on this thread are kept, and a table met again is copied
// instead of built (a DC table without the AC shortcut it never uses).
class BuiltTables final {
 public:
  // False when the table is not kept; `out` is then untouched.
  bool Find(int cls, const std::uint8_t counts[16], const std::uint8_t* values, int count,
            prim::HuffmanDecodeTable& out) const
  {
    // Unused entries have class -1 and match nothing. Only the first `count` values are compared,
    // because the bytes after them may be left from an older table in the same entry.
    for (const Entry& e : entries_) {
      if (e.count != count || e.cls != cls || std::memcmp(e.counts, counts, 16) != 0 ||
          std::memcmp(e.values, values, static_cast<std::size_t>(count)) != 0)
        continue;
      Copy(e.table, out, cls == 1);
      return true;
    }
    return false;
  }

  void Keep(int cls, const std::uint8_t counts[16], const std::uint8_t* values, int count,
            const prim::HuffmanDecodeTable& table)
  {
    // Entries are replaced in turn, so the fifth table kept overwrites the first.
    // ReadHuffmanTables calls this only after Find has failed, so no table is held twice.
    Entry& e = entries_[next_];
    next_ = (next_ + 1) % kEntries;
    e.cls = cls;
    e.count = count;
    std::memcpy(e.counts, counts, 16);
    std::memcpy(e.values, values, static_cast<std::size_t>(count));
    Copy(table, e.table, cls == 1);
  }

 private:
  // For a DC table the target's acLookup keeps whatever it held. That does no harm, as a later AC
  // copy into the same target overwrites it whole.
  static void Copy(const prim::HuffmanDecodeTable& from, prim::HuffmanDecodeTable& to, bool ac)
  {
    std::memcpy(to.lookup, from.lookup, sizeof to.lookup);
    if (ac)
      std::memcpy(to.acLookup, from.acLookup, sizeof to.acLookup);
    std::memcpy(to.maxCode, from.maxCode, sizeof to.maxCode);
    std::memcpy(to.valueOffset, from.valueOffset, sizeof to.valueOffset);
    std::memcpy(to.values, from.values, sizeof to.values);
  }

  // Four entries hold two DC and two AC tables. Five different tables met in a fixed cycle would
  // miss every time, because each is overwritten just before its turn comes again.
  static constexpr int kEntries = 4;
  struct Entry {
    int cls = -1;  // none yet
    int count = 0;
    std::uint8_t counts[16] = {};
    std::uint8_t values[256] = {};
    prim::HuffmanDecodeTable table;
  };
  Entry entries_[kEntries];
  int next_ = 0;
};

BuiltTables& ThreadTables()
{
  // One set per thread needs no lock. It is made at the thread's first call and lives on the heap,
  // so thread-local storage holds only the pointer.
  thread_local std::unique_ptr<BuiltTables> tables = std::make_unique<BuiltTables>();
  return *tables;
}

}  // namespace

int ReadHuffmanTables(JPEG_PROPERTIES& rec)
{
  int length = 0;
  if (const int st = ReadWord(rec, length); st != kOk)
    return st;
  int remaining = length - 2;
  if (remaining > 1092)
    return kErrData;
  while (remaining > 0) {
    int tc = 0;
    if (const int st = ReadByte(rec, tc); st != kOk)
      return st;
    const int cls = tc >> 4;
    const int id = tc & 15;
    // The 17 bytes are the class and slot byte plus the 16 code counts. A byte of 0x11 means AC
    // table 1.
    if (cls > 1 || id > 3 || remaining < 17)
      return kErrHuffmanTable;
    std::uint8_t counts[16];
    int sum = 0;
    for (std::uint8_t& c : counts) {
      int b = 0;
      if (const int st = ReadByte(rec, b); st != kOk)
        return st;
      c = static_cast<std::uint8_t>(b);
      sum += b;
    }
    // At most 255 values pass, which fits the buffer below, and they must also lie inside the
    // segment: a table with 12 values takes 17 + 12 = 29 bytes.
    if (sum >= 256 || 17 + sum > remaining)
      return kErrHuffmanTable;
    std::uint8_t values[256];
    for (int i = 0; i < sum; ++i) {
      int b = 0;
      if (const int st = ReadByte(rec, b); st != kOk)
        return st;
      values[i] = static_cast<std::uint8_t>(b);
    }
    HuffmanSlot& slot = cls ? rec.acTables[id] : rec.dcTables[id];
    // The decode table lives in the slot's separate coding block. Without that block there is
    // nothing to build into, and the slot is marked undefined so that CheckScanTables turns down
    // scans that need it.
    if (!slot.coding) {
      slot.defined = 0;
      return kErrHuffmanTable;
    }
    BuiltTables& built = ThreadTables();
    // A hit fills the slot's table directly. On a miss the table is built in the slot and kept
    // only if the build succeeds, so a rejected table never enters the cache. After a failed build
    // the slot no longer counts as defined, whatever its table now holds.
    if (!built.Find(cls, counts, values, sum, slot.coding->decode)) {
      if (prim::BuildHuffmanDecodeTable(counts, values, sum, slot.coding->decode, cls == 1) != prim::Status::Ok) {
        slot.defined = 0;
        return kErrHuffmanTable;
      }
      built.Keep(cls, counts, values, sum, slot.coding->decode);
    }
    slot.tableClass = cls;
    slot.id = id;
    slot.defined = 1;
    rec.huffmanSlotCount = std::max(rec.huffmanSlotCount, id + 1);
    int& count = cls ? rec.acTableCount : rec.dcTableCount;
    count = std::min(count + 1, 4);
    remaining -= 17 + sum;
  }
  return kOk;
}

bool ReadIdentifier(JPEG_PROPERTIES& rec, std::uint8_t id[5])
{
  for (int i = 0; i < 5; ++i) {
    int b = 0;
    if (ReadByte(rec, b) != kOk)
      return false;
    id[i] = static_cast<std::uint8_t>(b);
  }
  return true;
}

// Problems inside APP0 never fail the read: the reader stops, and the
// marker search goes on from where it stands.
int ReadApp0Segment(JPEG_PROPERTIES& rec)
{
  static const std::uint8_t kJfif[5] = {'J', 'F', 'I', 'F', 0};
  static const std::uint8_t kJfxx[5] = {'J', 'F', 'X', 'X', 0};
  int length = 0;
  // A bad length or an input that ends here is not reported; the marker search that follows meets
  // the end of the input itself.
  if (ReadWord(rec, length) != kOk || length < 2)
    return kOk;
  const int n = length - 2;
  if (n <= 4) {
    SkipBytes(rec, n);
    return kOk;
  }
  std::uint8_t id[5];
  if (!ReadIdentifier(rec, id))
    return kOk;
  const bool jfif = std::memcmp(id, kJfif, 5) == 0;
  const bool jfxx = std::memcmp(id, kJfxx, 5) == 0;
  if (!rec.needFrame && (jfif || jfxx))
    return kOk;
  if (jfif) {
    // Set before the length check, so even a JFIF segment too short for its fields makes
    // StreamColour take three components as YCC, unless an Adobe segment or kColorOther decides.
    rec.jfifSeen = 1;
    // version, units, densities and thumbnail size are read past
    if (n - 5 < 9)
      return kOk;
  }
  SkipBytes(rec, n - 5);
  return kOk;
}

int ReadAdobeSegment(JPEG_PROPERTIES& rec)
{
  int length = 0;
  if (const int st = ReadWord(rec, length); st != kOk)
    return st;
  if (length < 2)
    return kErrData;
  const int n = length - 2;
  // An Adobe segment needs 12 content bytes: 5 of identifier, three words and the transform byte.
  // Anything shorter is skipped whole. Unlike in APP0, read errors here are returned and end the
  // read.
  if (n <= 11)
    return SkipBytes(rec, n);
  std::uint8_t id[5];
  if (!ReadIdentifier(rec, id))
    return kErrData;
  if (std::memcmp(id, "Adobe", 5) != 0)
    return SkipBytes(rec, n - 5);
  int word = 0;
  for (int i = 0; i < 3; ++i)
    if (const int st = ReadWord(rec, word); st != kOk)
      return st;
  int transform = 0;
  if (const int st = ReadByte(rec, transform); st != kOk)
    return st;
  // Only zero or non-zero matters to StreamColour: with three components 0 gives RGB and any other
  // value YCC, with four components CMYK or YCCK.
  rec.adobeTransform = transform;
  rec.adobeSeen = 1;
  return SkipBytes(rec, n - 12);
}

// ---- Scan headers and the scan sequence ----

int ReadScanHeader(JPEG_PROPERTIES& rec, ScanState& scan)
{
  int length = 0, ns = 0;
  if (const int st = ReadWord(rec, length); st != kOk)
    return st;
  if (length < 2)
    return kErrData;
  // The two extra bytes are the marker itself, so that ReadScan can step back to its 0xFF. A
  // three-component header has length 12 and a stored size of 14.
  rec.stream.aux->scanHeaderSize = length + 2;
  if (const int st = ReadByte(rec, ns); st != kOk)
    return st;
  if (ns == 0)
    return kErrMemory;  // an empty component list counts as a failed allocation
  if (ns > 4 || length != 6 + 2 * ns)
    return kErrData;
  // The list belongs to the scan from here on. Later failures return without freeing it, and
  // ReadScan releases it through FreeScan.
  scan.components = static_cast<ScanComponent*>(AllocateBlock(sizeof(ScanComponent) * ns));
  if (!scan.components)
    return kErrMemory;
  scan.componentCount = ns;
  const FrameHeader& f = rec.frame;
  for (int i = 0; i < ns; ++i) {
    int selector = 0, tables = 0;
    if (const int st = ReadByte(rec, selector); st != kOk)
      return st;
    if (const int st = ReadByte(rec, tables); st != kOk)
      return st;
    const int dc = tables >> 4;
    const int ac = tables & 15;
    if (dc > 3 || ac > 3)
      return kErrData;
    // The selector is matched against the frame's component ids, and the first match is taken if
    // the frame repeats an id.
    int index = -1;
    for (int c = 0; c < f.componentCount && index < 0; ++c)
      if (f.components[c].id == selector)
        index = c;
    if (index < 0)
      return kErrData;
    for (int j = 0; j < i; ++j)
      if (scan.components[j].frameIndex == index)
        return kErrData;  // a component named twice
    const FrameComponent& fc = f.components[index];
    ScanComponent& sc = scan.components[i];
    sc.frameIndex = index;
    sc.h = fc.h;
    sc.v = fc.v;
    // The scan points at the record's own table slots instead of copying them, which is what
    // IsOwnSlot checks before a held scan is resumed. A quantisation id above 3 becomes a null
    // pointer, which CheckScanTables refuses.
    sc.dcTable = &rec.dcTables[dc];
    sc.acTable = &rec.acTables[ac];
    sc.quantTable = fc.quantId >= 0 && fc.quantId < 4 ? &rec.quantTables[fc.quantId] : nullptr;
    rec.dcSelectors[i] = dc;
    rec.acSelectors[i] = ac;
  }
  int ss = 0, se = 0, a = 0;
  for (int* v : {&ss, &se, &a})
    if (const int st = ReadByte(rec, *v); st != kOk)
      return st;
  scan.ss = ss;
  scan.se = se;
  scan.ah = a >> 4;
  scan.al = a & 15;
  if (ss > 63 || se > 63 || se < ss || scan.ah > 13 || scan.al > 13)
    return kErrData;
  return kOk;
}

// Each component needs the tables its scan decodes with.
int CheckScanTables(const ScanState& scan)
{
  // A DC refinement pass (ss 0, ah above 0) reads plain bits and needs no DC table, and a scan
  // with se 0 needs no AC table. A scan of 0 to 63 with ah 0 needs both. The quantisation table is
  // required in every case.
  const bool needsDc = scan.ss == 0 && scan.ah == 0;
  const bool needsAc = scan.se > 0;
  for (int i = 0; i < scan.componentCount; ++i) {
    const ScanComponent& sc = scan.components[i];
    if ((needsDc && !sc.dcTable->defined) || (needsAc && !sc.acTable->defined))
      return kErrNoHuffmanTable;
    if (!sc.quantTable || !sc.quantTable->defined)
      return kErrNoQuantTable;
  }
  return kOk;
}

int ScanBlocksPerMcu(const ScanState& scan)
{
  // A 4:2:0 scan of three components gives 4 + 1 + 1 = 6 blocks.
  int blocks = 0;
  for (int i = 0; i < scan.componentCount; ++i)
    blocks += scan.components[i].h * scan.components[i].v;
  return blocks;
}

// Sets up a scan's decode: restart interval, interleaving, frame set-up,
// the multi-scan counters and the coefficient store.
int PrepareScanDecode(JPEG_PROPERTIES& rec)
{
  ScanState& scan = *rec.scan;
  FrameHeader& f = rec.frame;
  const int ns = scan.componentCount;
  scan.restartInterval = f.restartInterval;
  // Once one scan of the read has gone into the coefficient store, all later ones do too, whatever
  // their own form.
  const bool multi = rec.progressiveScans > 0 || !IsOnePassForm(scan);
  // This has to be set before SetUpFrame, which derives the MCU size from it.
  rec.work.nonInterleaved = !multi && ns < f.componentCount ? 1 : 0;
  if (const int st = SetUpFrame(rec); st != kOk)
    return st;
  if (rec.stream.aux->outputRoutine == kRoutineNone)
    return kErrProperties;  // the image side cannot take this stream
  // A scan of one component is coded block by block, so the limit on blocks per MCU concerns only
  // interleaved scans.
  if (ns > 1 && ScanBlocksPerMcu(scan) > kMaxMcuBlocks)
    return kErrData;
  if (!multi) {
    if (rec.work.nonInterleaved)
      f.acScansSeen += ns;
    return kOk;
  }
  // In a multi-scan stream DC comes in scans of its own, and an AC band belongs to exactly one
  // component. A scan of 0 to 5 is refused, and so is one of 0 to 63 that follows a multi-scan
  // pass.
  if ((scan.ss == 0 && scan.se != 0) || (scan.ss > 0 && ns != 1))
    return kErrData;
  if (f.componentCount > 4 || FrameBlocksPerMcu(f) > kMaxMcuBlocks)
    return kErrNotSupported;  // an output MCU of all components would not fit
  // These counters record finished data only. A DC scan counts its components when it delivers the
  // lowest bit (al 0), and an AC scan counts one when it also reaches coefficient 63. An
  // interleaved DC scan of three components with al 0 adds 3; an AC scan of 1 to 5 adds nothing.
  if (scan.ss == 0 && scan.se == 0 && scan.al == 0)
    f.dcComponentsSeen += ns;
  if (scan.se == 63 && scan.al == 0)
    f.acScansSeen += 1;
  // Only the first scan sizes and prepares the store, since later scans add to the coefficients
  // already in it. Each coefficient takes 2 bytes. A store from an earlier read is used again if
  // it is large enough, after clearing.
  if (rec.progressiveScans == 0) {
    const std::int64_t count = StoreCoefficients(rec);
    if (count <= 0 || count * 2 > qixLimits::kMaxAllocationBytes)
      return kErrMemory;
    if (rec.coefficientStore && rec.coefficientCount >= count) {
      std::memset(rec.coefficientStore, 0, static_cast<std::size_t>(count) * 2);
    } else {
      FreeBlock(rec.coefficientStore);
      // Zeroed before the allocation, so that a failure does not leave a capacity without memory
      // behind it.
      rec.coefficientCount = 0;
      rec.coefficientStore = static_cast<std::int16_t*>(AllocateBlock(static_cast<std::size_t>(count) * 2));
      if (!rec.coefficientStore)
        return kErrMemory;
      rec.coefficientCount = count;
    }
  }
  // Counted last, so a first scan that was refused does not make the next one believe that the
  // store is ready.
  ++rec.progressiveScans;
  return kOk;
}

void FinalColourPass(JPEG_PROPERTIES& rec)
{
  if (rec.finalPassDone)
    return;
  // The conversion works on the output in place, and a second run would convert pixels already
  // converted. Both RunScan and AtEndOfImage can get here, so the flag lets only the first
  // through.
  rec.finalPassDone = 1;
  if (rec.work.convertColor || InvertsInk(rec))
    ConvertOutputColors(rec);
}

// Decodes the scan in rec.scan and settles what happens to it.
int RunScan(JPEG_PROPERTIES& rec)
{
  if (++rec.scansThisRead > kMaxScans) {
    FreeScan(rec);
    return kErrTooManyScans;
  }
  int st = PrepareScanDecode(rec);
  if (st != kOk) {
    FreeScan(rec);
    return st;
  }
  // PrepareScanDecode has already counted this scan, so a multi-scan stream shows at least 1 here.
  // The component count is saved because it is needed after FreeScan has released the scan.
  const bool multi = rec.progressiveScans > 0;
  const int ns = rec.scan->componentCount;
  st = DecodeScan(rec, *rec.scan);
  // A marker that the entropy decoder met belongs to the marker loop.
  prim::HuffmanDecodeState& coder = rec.stream.aux->coder.decode;
  // A marker already pending in the stream takes precedence. The coder's copy is cleared either
  // way, because RefillInput would otherwise go on treating it as a marker that stops the input.
  if (coder.marker != 0 && rec.stream.pendingMarker == 0)
    rec.stream.pendingMarker = coder.marker;
  coder.marker = 0;
  // Errors are negative and kRoiDone is a status of its own. Where kRoiDone is passed on below,
  // the scan stays in rec.scan, and the next read finds it in ResumeHeldScan.
  if (st < 0) {
    FreeScan(rec);
    return st;
  }
  if (st == kOk) {
    FreeScan(rec);
    if (!multi && rec.work.nonInterleaved)
      rec.stream.componentsDecoded += ns;
    return kOk;
  }
  if (multi) {
    ++rec.frame.acScansSeen;
    return kRoiDone;
  }
  if (rec.work.nonInterleaved) {
    FinalColourPass(rec);
    FreeScan(rec);
    return kOk;
  }
  return kRoiDone;
}

int ReadScan(JPEG_PROPERTIES& rec)
{
  FreeScan(rec);
  rec.scan = static_cast<ScanState*>(AllocateBlock(sizeof(ScanState)));
  if (!rec.scan)
    return kErrMemory;
  if (rec.needFrame) {
    FreeScan(rec);
    return kErrNoFrame;
  }
  int st = ReadScanHeader(rec, *rec.scan);
  if (st == kOk)
    st = CheckScanTables(*rec.scan);
  if (st != kOk) {
    FreeScan(rec);
    return st;
  }
  prim::ResetHuffmanDecodeState(rec.stream.aux->coder.decode);
  // A parameter read stops at the first scan and moves the input back to the scan's marker, so a
  // following image read meets the same scan header again.
  if (IsParamRead(rec.work.ioType)) {
    FreeScan(rec);
    return SeekStream(rec, rec.stream.Position() - rec.stream.aux->scanHeaderSize);
  }
  return RunScan(rec);
}

bool IsOwnSlot(const void* p, const void* slots, std::size_t slotSize)
{
  // The pointer must be the exact start of one of the four slots, so null and pointers into
  // another record are turned down.
  for (int i = 0; i < 4; ++i)
    if (p == static_cast<const char*>(slots) + i * slotSize)
      return true;
  return false;
}

// A one-pass interleaved scan held from an earlier read, or put in by the
// caller, can be resumed when it refers to this record's tables and frame
// and the row table says where its data starts.
bool HeldScanUsable(const JPEG_PROPERTIES& rec, RowOffsetEntry& first)
{
  // The scan may come from the caller, so its ranges are checked again, including negative values
  // that ReadScanHeader cannot produce.
  const ScanState& s = *rec.scan;
  const FrameHeader& f = rec.frame;
  if (rec.needFrame || !f.components || s.componentCount < 1 || s.componentCount > 4 || !s.components)
    return false;
  if (s.ss > 63 || s.se > 63 || s.se < s.ss || s.ah > 13 || s.al > 13 || s.ss < 0 || s.ah < 0 || s.al < 0)
    return false;
  for (int i = 0; i < s.componentCount; ++i) {
    const ScanComponent& c = s.components[i];
    if (c.frameIndex < 0 || c.frameIndex >= f.componentCount)
      return false;
    if (!IsOwnSlot(c.dcTable, rec.dcTables, sizeof(HuffmanSlot)) ||
        !IsOwnSlot(c.acTable, rec.acTables, sizeof(HuffmanSlot)) ||
        !IsOwnSlot(c.quantTable, rec.quantTables, sizeof(QuantTable)))
      return false;
  }
  // This follows the slot checks because it dereferences the table pointers.
  if (CheckScanTables(s) != kOk)
    return false;
  if (!rec.rowOffsets || !ReadRowOffset(*rec.rowOffsets, 0, first))
    return false;
  // The scan must hold all the frame's components, and the row table must have been made for the
  // same number of MCU rows, or its offsets would belong to other rows.
  return s.componentCount == f.componentCount && rec.rowOffsets->rowCount == rec.work.mcuRows;
}

int ResumeHeldScan(JPEG_PROPERTIES& rec)
{
  // The scans of a multi-scan stream all have to be decoded again, each
  // with the tables defined before it: the stream is read from its start.
  RowOffsetEntry first;
  if (!IsOnePassForm(*rec.scan) || !HeldScanUsable(rec, first)) {
    // A pending marker belongs to the old position and would be returned by FindMarker before any
    // byte of the restarted stream, so it is dropped with the scan.
    FreeScan(rec);
    rec.stream.pendingMarker = 0;
    return SeekStream(rec, StreamStartPosition(rec));
  }
  // The scan's frame components carry the sampling; the copies in the
  // scan may be stale.
  for (int i = 0; i < rec.scan->componentCount; ++i) {
    ScanComponent& c = rec.scan->components[i];
    c.h = rec.frame.components[c.frameIndex].h;
    c.v = rec.frame.components[c.frameIndex].v;
  }
  return RunScan(rec);
}

int AtEndOfImage(JPEG_PROPERTIES& rec)
{
  // A parameter read that reaches the end without a scan still succeeds if a frame header gave the
  // size and the channel count.
  if (IsParamRead(rec.work.ioType))
    return !rec.needFrame && rec.work.jpegWidth > 0 && rec.work.jpegHeight > 0 && rec.work.jpegChannels > 0
               ? kOk
               : kErrData;
  if (rec.scansThisRead == 0)
    return kErrNoImage;
  if (rec.progressiveScans > 0) {
    // The store is output here only if no earlier step has done so. Setting the scan count to 0
    // then lets ReadMarkers clear the completion counters at the next read.
    if (!rec.multiScanOutput)
      OutputCoefficientStore(rec);
    rec.progressiveScans = 0;
  } else if (rec.work.nonInterleaved) {
    FinalColourPass(rec);
  }
  // A multi-scan stream whose data ran out shows what it holds, and the
  // read still reports the truncation.
  return rec.inputExhausted;
}

int OnFrameHeader(JPEG_PROPERTIES& rec)
{
  if (const int st = ReadFrameHeader(rec); st != kOk)
    return st;
  // Cleared before SetUpFrame, because StreamColour takes the component count from the frame only
  // once the flag is off. From now on a further frame header must match this one.
  rec.needFrame = 0;
  rec.work.jpegWidth = rec.frame.width;
  rec.work.jpegHeight = rec.frame.height;
  rec.work.jpegChannels = rec.frame.componentCount;
  return SetUpFrame(rec);
}

int OnMarker(JPEG_PROPERTIES& rec, int marker, bool& done)
{
  done = false;
  switch (marker) {
    // The three frame types share one reader. How a scan is decoded is decided from its own header
    // in PrepareScanDecode, not from this marker.
    case 0xC0:
    case 0xC1:
    case 0xC2:
      return OnFrameHeader(rec);
    case 0xC3:
    case 0xC5: case 0xC6: case 0xC7: case 0xC8: case 0xC9: case 0xCA: case 0xCB:
    case 0xCD: case 0xCE: case 0xCF:
      return kErrUnsupportedFrame;
    case kMarkerDht:
      return ReadHuffmanTables(rec);
    case kMarkerDqt:
      return ReadQuantTables(rec);
    case kMarkerSoi:
      // A restart interval does not carry over from before the start of an image.
      rec.frame.restartInterval = 0;
      return kOk;
    case kMarkerEoi:
      done = true;
      return AtEndOfImage(rec);
    case kMarkerSos: {
      const int st = ReadScan(rec);
      // `done` ends the loop even with kOk: after a parameter read the input stands at the scan
      // marker again, and going on would read the same header without end.
      done = st != kOk || IsParamRead(rec.work.ioType);
      return st;
    }
    case kMarkerDri: {
      int ignored = 0, interval = 0;
      if (const int st = ReadWord(rec, ignored); st != kOk)
        return st;
      if (const int st = ReadWord(rec, interval); st != kOk)
        return st;
      rec.frame.restartInterval = interval;
      return kOk;
    }
    case kMarkerApp0:
      return ReadApp0Segment(rec);
    case kMarkerApp14: {
      if (const int st = ReadAdobeSegment(rec); st != kOk)
        return st;
      // An Adobe segment after the frame header can change the stream's colour, so the conversion
      // flag and the output routine are worked out again.
      return rec.needFrame ? kOk : SetUpFrame(rec);
    }
    default:
      // Restart markers carry no length field, so SkipSegment would take the bytes after them for
      // one.
      if (marker >= kMarkerRst0 && marker <= kMarkerRst7)
        return kOk;
      return SkipSegment(rec);
  }
}

}  // namespace

// ---- The marker loop ----

namespace {

int RunMarkerLoop(JPEG_PROPERTIES& rec)
{
  if (rec.scan) {
    if (const int st = ResumeHeldScan(rec); st != kOk)
      return st;
  }
  for (;;) {
    int marker = 0;
    if (const int st = FindMarker(rec, marker); st != kOk)
      return st;
    bool done = false;
    // kRoiDone is not kOk, so a finished region leaves the loop here just as an error does, and
    // the caller tells them apart by sign.
    const int st = OnMarker(rec, marker, done);
    if (st != kOk || done)
      return st;
  }
}

}  // namespace

int ReadMarkers(JPEG_PROPERTIES& rec)
{
  // The completion counters start again only when no multi-scan sequence is open, as they have to
  // agree with the scans counted in progressiveScans.
  if (rec.progressiveScans == 0)
    rec.frame.dcComponentsSeen = rec.frame.acScansSeen = 0;
  const int st = RunMarkerLoop(rec);
  // Only errors lead here; kRoiDone is not negative and passes through. The original status is
  // returned even when a picture was output.
  if (st < 0)
    OutputCompletedStore(rec);
  return st;
}

}  // namespace vjl::detail
