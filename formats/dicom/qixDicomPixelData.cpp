// qixDicomDataSet: the encapsulated pixel data - which items make which
// frame, reading a frame's bytes, and the decoder image of a frame.
//
// A whole load normally stops at an encapsulated Pixel Data element and the
// items are read from the file here (qixDicomDataSet::Load): with a Basic
// or Extended Offset Table whose offsets rise from 0 inside the file, no
// item header is read before a frame is, and then only that frame's; else
// the first frame read walks the item headers once. Other files keep their
// pixel data in DCMTK (its sequence of items).
#include "codecs/qixJpegBufferImage.h"
#include "files/qixFile.h"
#include "formats/dicom/qixDicomDataSet.h"
#include "formats/dicom/qixDicomDcmtk.h"
#include "formats/dicom/qixJpeg2000BufferImage.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

namespace {

constexpr std::int32_t kCodeRgbJpeg2000 = 33005;

// The syntaxes that GetFrame can decode. GetFrame takes whatever is not EXS_JPEGProcess1 for JPEG
// 2000, so a syntax added here needs its own branch there.
bool IsAcceptedSyntax(E_TransferSyntax syntax)
{
  return syntax == EXS_JPEGProcess1 || syntax == EXS_JPEG2000LosslessOnly || syntax == EXS_JPEG2000;
}

std::uint64_t LittleEndian(const std::uint8_t* p, int bytes)
{
  // Works from the highest byte down, so the result does not depend on the host's byte order: the
  // bytes 00 01 00 00 give 256. At most 8 bytes fit the result.
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = (value << 8) | p[i];
  return value;
}

// Items of frame f from a table of frame offsets (relative to the first
// fragment's item tag) and the fragments' offsets; empty when they do not
// match one to one in rising order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> MatchOffsets(const std::vector<std::uint64_t>& frameOffsets,
                                                                  const std::vector<std::uint64_t>& fragmentOffsets)
{
  std::vector<std::pair<std::uint32_t, std::uint32_t>> frames;
  // Offsets count from the first fragment, so a table whose first frame does not start at 0 cannot
  // belong to these fragments.
  if (frameOffsets.empty() || frameOffsets.front() != 0)
    return {};
  std::size_t fragment = 0;
  std::vector<std::uint32_t> starts;
  for (const std::uint64_t offset : frameOffsets) {
    // The fragment index only moves forward, so both lists are walked once. This relies on
    // fragmentOffsets being in rising order.
    while (fragment < fragmentOffsets.size() && fragmentOffsets[fragment] < offset)
      ++fragment;
    // An offset that falls between two fragments, behind the last one or below its predecessor
    // ends up here.
    if (fragment == fragmentOffsets.size() || fragmentOffsets[fragment] != offset)
      return {};
    // A repeated offset finds the same fragment again, which would leave the earlier frame without
    // items.
    if (!starts.empty() && starts.back() >= fragment)
      return {};
    starts.push_back(static_cast<std::uint32_t>(fragment));
  }
  for (std::size_t f = 0; f < starts.size(); ++f) {
    // A frame runs up to the next frame's first fragment, the last one to the end of the list.
    // Items count from 1 because item 0 is the offset table. Fragments at 0, 100, 200 and 300 with
    // frames at 0 and 200 give (1, 2) and (3, 2).
    const std::size_t end = f + 1 < starts.size() ? starts[f + 1] : fragmentOffsets.size();
    frames.emplace_back(starts[f] + 1, static_cast<std::uint32_t>(end - starts[f]));
  }
  return frames;
}

// True when the fragment's first bytes start a JPEG or JPEG 2000 stream
// (SOI, SOC, or a JP2 signature box).
bool StartsFrame(const std::uint8_t* b, std::uint32_t length)
{
  // The length tests are needed because the callers fill a head of fewer than 8 bytes with zeros,
  // which must not be taken for data.
  if (length >= 2 && b[0] == 0xFF && b[1] == 0xD8)
    return true;
  if (length >= 4 && b[0] == 0xFF && b[1] == 0x4F && b[2] == 0xFF && b[3] == 0x51)
    return true;
  return length >= 8 && b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0x0C && b[4] == 0x6A && b[5] == 0x50 &&
         b[6] == 0x20 && b[7] == 0x20;
}

// Frames found by where they start, when as many fragments start one as
// there are frames: (first item from 1, count) each; else empty.
std::vector<std::pair<std::uint32_t, std::uint32_t>> MatchStarts(const std::vector<std::array<std::uint8_t, 8>>& heads,
                                                                 const std::vector<std::uint64_t>& offsets,
                                                                 std::uint64_t end, std::int32_t frames)
{
  std::vector<std::uint64_t> frameOffsets;
  for (std::size_t i = 0; i < heads.size(); ++i) {
    // A fragment's length is the distance to the next item tag less the 8 bytes of its own header:
    // tags at 0 and 108 mean 100 bytes. The last fragment is measured up to end. heads and offsets
    // must be of equal length.
    if (StartsFrame(heads[i].data(),
                    static_cast<std::uint32_t>((i + 1 < offsets.size() ? offsets[i + 1] : end) - offsets[i] - 8)))
      frameOffsets.push_back(offsets[i]);
  }
  // With any other count, a start was missed or a continuing fragment looks like a start, and the
  // frames after it would be shifted. No match is reported instead.
  if (frameOffsets.size() != static_cast<std::size_t>(frames))
    return {};
  return MatchOffsets(frameOffsets, offsets);
}

// The group number comes first in the file and so lands in the low half: the bytes FE FF 00 E0
// read as 0xE000FFFE.
constexpr std::uint32_t kItemTag = 0xE000FFFEu;       // (FFFE,E000), as read little-endian
constexpr std::uint32_t kSequenceEnd = 0xE0DDFFFEu;   // (FFFE,E0DD)
constexpr std::uint32_t kUndefinedLength = 0xFFFFFFFFu;

// The buffer for a frame of total bytes, refused when it is empty or larger
// than the file or a tile may be.
qixBuffer FrameBuffer(std::uint64_t total, std::uint64_t fileSize, std::int32_t index, const qixString& filename)
{
  // The total is a sum of lengths stated in the file. It is tested before the allocation, so a
  // damaged length gives an error that names the frame and not a huge request for memory.
  if (total == 0)
    throw qixImageException(1037, "Pixel data not present in " + filename);
  if (total > fileSize || total > static_cast<std::uint64_t>(qixLimits::kMaxTileBytes))
    throw qixImageException(1037, FormatString("Pixel data with index %d (%llu bytes) exceeds the file or the tile "
                                               "size limit in %s",
                                               index, static_cast<unsigned long long>(total), filename.c_str()));
  qixBuffer buffer(total, "Pixel data");
  buffer.SetName(FormatString("Pixel data (%s, %d)", filename.c_str(), index));
  return buffer;
}

}  // namespace

// Built on the first call and kept. ReadFrameBytes calls it with m_pixelItemLock held, which
// guards both m_frameTable and the walk through the sequence. The sources are tried in turn, each
// only when the one before gave no match: basic table, extended table, stream starts, one item per
// frame.
const std::vector<qixDicomDataSet::FrameItems>& qixDicomDataSet::FrameTableLocked(DcmPixelSequence& sequence)
{
  if (m_frameTable)
    return *m_frameTable;
  std::vector<FrameItems> table;
  const unsigned long card = sequence.card();
  // The sequence counts item 0, the offset table, so there is one fragment fewer than items. An
  // empty sequence is handled apart because 0 - 1 would wrap.
  const std::uint32_t fragments = card > 0 ? static_cast<std::uint32_t>(std::min<unsigned long>(card - 1, UINT32_MAX))
                                           : 0;
  std::int32_t frames = 0;
  // An unreadable number of frames is not an error here: with 0 the search for a grouping is
  // skipped and each fragment counts as a frame.
  try {
    frames = GetNumberOfFrames();
  } catch (const qixException&) {
    frames = 0;
  }
  if (frames >= 1 && fragments > static_cast<std::uint32_t>(frames)) {
    // Several fragments per frame: the offsets of the fragments' item tags
    // from the first fragment's, and their first bytes.
    std::vector<std::uint64_t> offsets;
    std::vector<std::array<std::uint8_t, 8>> heads;
    std::uint64_t position = 0;
    bool readable = true;
    for (std::uint32_t i = 1; i <= fragments && readable; ++i) {
      DcmPixelItem* item = nullptr;
      readable = sequence.getItem(item, i).good() && item != nullptr;
      if (!readable)
        break;
      const std::uint32_t length = item->getLength();
      std::array<std::uint8_t, 8> head{};
      const std::uint32_t headLength = std::min<std::uint32_t>(length, 8);
      // A head that cannot be read becomes all zeros, which StartsFrame does not accept, so the
      // fragment counts as a continuation.
      if (headLength > 0 && item->getPartialValue(head.data(), 0, headLength).bad())
        head.fill(0);
      offsets.push_back(position);
      heads.push_back(head);
      // Offset tables point at item tags, so each fragment takes up its 8 byte header as well:
      // fragments of 100 and 50 bytes put the following tags at 108 and 166.
      position += 8 + static_cast<std::uint64_t>(length);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> matched;
    // A table must hold exactly one entry per frame. In all other cases matched stays empty, which
    // is the sign to try the next source.
    const auto tableOf = [&](const std::uint8_t* bytes, std::uint64_t length, int width) {
      std::vector<std::uint64_t> frameOffsets;
      if (bytes == nullptr || length != static_cast<std::uint64_t>(frames) * width)
        return;
      for (std::int32_t f = 0; f < frames; ++f)
        frameOffsets.push_back(LittleEndian(bytes + static_cast<std::size_t>(f) * width, width));
      matched = MatchOffsets(frameOffsets, offsets);
    };
    if (readable) {
      // The Basic Offset Table (item 0).
      DcmPixelItem* table0 = nullptr;
      // The length is compared with the file size and the number of frames before a buffer of that
      // size is made.
      if (sequence.getItem(table0, 0).good() && table0 != nullptr && table0->getLength() <= m_fileSize &&
          table0->getLength() == static_cast<std::uint64_t>(frames) * 4) {
        std::vector<std::uint8_t> bytes(table0->getLength());
        if (!bytes.empty() && table0->getPartialValue(bytes.data(), 0, table0->getLength()).good())
          tableOf(bytes.data(), bytes.size(), 4);
      }
      // The Extended Offset Table (7FE0,0001).
      if (matched.empty()) {
        // Taken while m_pixelItemLock is held. Code that holds m_attributeLock must not ask for
        // m_pixelItemLock, or two threads could wait for each other.
        qixScopedLock attributes(m_attributeLock);
        DcmElement* extended = FindElement({0x7FE0, 0x0001}, false, false);
        Uint64* values = nullptr;
        if (extended != nullptr && extended->getLengthField() <= m_fileSize &&
            extended->getUint64Array(values).good())
          tableOf(reinterpret_cast<const std::uint8_t*>(values), extended->getLength(), 8);
      }
      // Where frames start.
      if (matched.empty())
        matched = MatchStarts(heads, offsets, position, frames);
    }
    // The matched pairs already count items from 1, as getItem does, so they go into the table
    // unchanged.
    for (const auto& [first, count] : matched)
      table.push_back({first, count});
  }
  // Reached when there are no more fragments than frames, and also when none of the sources gave a
  // match.
  if (table.empty()) {
    // One fragment per frame: frame k is item k.
    for (std::uint32_t k = 1; k <= fragments; ++k)
      table.push_back({k, 1});
  }
  m_frameTable = std::move(table);
  return *m_frameTable;
}

// Compares the 12 bytes just before offset with kHeader, so offset is the position right after the
// header. A file that cannot be opened or read counts as a mismatch, not as an error.
bool qixDicomDataSet::EndsEncapsulatedPixelHeader(std::uint64_t offset) const
{
  static constexpr std::uint8_t kHeader[12] = {0xE0, 0x7F, 0x10, 0x00, 'O', 'B', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  // The first test also keeps offset - 12 from wrapping below zero.
  if (offset < sizeof kHeader || offset > m_fileSize)
    return false;
  std::uint8_t bytes[sizeof kHeader] = {};
  try {
    qixLocalFile file{qixFilename(m_filename)};
    qixFileAccessor accessor = file.OpenRead();
    ReadAt(accessor, offset - sizeof kHeader, bytes, sizeof kHeader, 0);
  } catch (const qixException&) {
    return false;
  }
  return std::equal(std::begin(bytes), std::end(bytes), std::begin(kHeader));
}

void qixDicomDataSet::ReadAt(qixFileAccessor& file, std::uint64_t offset, void* bytes, std::uint32_t count,
                             std::int32_t frame) const
{
  const auto fail = [&] {
    return qixImageException(1037, FormatString("Failed to read pixel data with index %d in %s", frame,
                                                m_filename.c_str()));
  };
  // Compared in two steps because offset + count could wrap in 64 bits. The frame number serves
  // only the message; reads that belong to no frame pass 0.
  if (offset > m_fileSize || count > m_fileSize - offset)
    throw fail();
  file.Seek(static_cast<std::int64_t>(offset));
  if (file.Read(bytes, count, "DICOM pixel item") != count)
    throw fail();
}

// Opens the file at the first Get and keeps it open, so the item headers and the bytes of a frame
// are read through one handle. ReadFileFrame makes a reader for each call, so threads do not move
// each other's file position.
struct qixDicomDataSet::PixelReader {
  explicit PixelReader(const qixString& filename) : name(filename) {}
  qixFileAccessor& Get()
  {
    if (!accessor) {
      file.emplace(qixFilename(name));
      accessor.emplace(file->OpenRead());
    }
    return *accessor;
  }
  qixString name;
  std::optional<qixLocalFile> file;
  // Declared after file so that it is destroyed before the file it reads from.
  std::optional<qixFileAccessor> accessor;
};

// Expects m_pixelItemLock to be held. The result has one of two shapes: starts is filled when an
// offset table is usable, else items and frames are. FileFrameItems tells them apart by whether
// starts is empty, so the two must not be mixed.
const qixDicomDataSet::FileFrames& qixDicomDataSet::FileFramesLocked(PixelReader& reader)
{
  if (m_fileFrames)
    return *m_fileFrames;
  const auto unreadable = [&](std::size_t item) {
    return qixImageException(1037, FormatString("Failed to read pixel item with index %d in %s", static_cast<int>(item),
                                                m_filename.c_str()));
  };
  qixFileAccessor& accessor = reader.Get();
  const auto header = [&](std::uint64_t at, std::uint32_t& tag, std::uint32_t& length) {
    std::uint8_t bytes[8];
    ReadAt(accessor, at, bytes, 8, 0);
    tag = static_cast<std::uint32_t>(LittleEndian(bytes, 4));
    length = static_cast<std::uint32_t>(LittleEndian(bytes + 4, 4));
  };
  std::int32_t frames = 0;
  try {
    frames = GetNumberOfFrames();
  } catch (const qixException&) {
    frames = 0;
  }
  // Item 0, the Basic Offset Table; the fragments follow it.
  std::uint32_t tag = 0;
  std::uint32_t length = 0;
  // m_itemsStart is the position of item 0's tag. Item 0 has to be there even when its table is
  // empty, since its length tells where the fragments begin.
  header(m_itemsStart, tag, length);
  if (tag != kItemTag || length == kUndefinedLength || m_itemsStart + 8 + length > m_fileSize)
    throw unreadable(0);
  // The position of the first fragment's item tag, from which the table offsets count. The test
  // above keeps it within the file, so m_fileSize - first cannot wrap.
  const std::uint64_t first = m_itemsStart + 8 + length;

  FileFrames result;
  std::vector<std::uint64_t>& table = result.starts;
  const auto tableOf = [&](const std::uint8_t* bytes, std::uint64_t size, int width) {
    if (bytes == nullptr || frames < 1 || size != static_cast<std::uint64_t>(frames) * width)
      return;
    table.resize(static_cast<std::size_t>(frames));
    for (std::int32_t f = 0; f < frames; ++f)
      table[static_cast<std::size_t>(f)] = LittleEndian(bytes + static_cast<std::size_t>(f) * width, width);
    // Offsets count from the first fragment's item tag, rise from 0 and
    // leave room for an item header inside the file.
    bool usable = table.front() == 0 && table.back() < m_fileSize - first && m_fileSize - first - table.back() >= 8;
    // Two equal offsets would give a frame without items, and a falling one a frame that ends
    // before it starts.
    for (std::size_t f = 1; f < table.size() && usable; ++f)
      usable = table[f] > table[f - 1];
    // An empty table is the sign to go on to the extended table, and after that to the walk over
    // the items.
    if (!usable)
      table.clear();
  };
  // Basic table entries are 4 bytes wide, so three frames need exactly 12 bytes. Any other length
  // is passed over without reading it.
  if (length > 0 && frames >= 1 && length == static_cast<std::uint64_t>(frames) * 4) {
    std::vector<std::uint8_t> bytes(length);
    ReadAt(accessor, m_itemsStart + 8, bytes.data(), length, 0);
    tableOf(bytes.data(), bytes.size(), 4);
  }
  if (table.empty()) {
    qixScopedLock attributes(m_attributeLock);
    DcmElement* extended = FindElement({0x7FE0, 0x0001}, false, false);
    Uint64* values = nullptr;
    if (extended != nullptr && extended->getLengthField() <= m_fileSize && extended->getUint64Array(values).good())
      tableOf(reinterpret_cast<const std::uint8_t*>(values), extended->getLength(), 8);
  }
  // Only the offsets have been tested so far. Whether item tags really stand there is tested by
  // FileFrameItems for each frame it reads.
  if (!table.empty()) {
    result.startsBase = first;
    // Counts item 0 as well and is used only in the message for an index out of range. The
    // fragments have not been counted here, so it is based on the frames.
    result.sequenceLength = table.size() + 1;
    m_fileFrames = std::move(result);
    return *m_fileFrames;
  }

  // No usable table: every item once. A missing sequence delimiter ends the
  // items at the end of the file.
  for (std::uint64_t at = first; at + 8 <= m_fileSize;) {
    header(at, tag, length);
    if (tag == kSequenceEnd)
      break;
    // The loop condition ensures at + 8 <= m_fileSize, so the subtraction cannot wrap.
    if (tag != kItemTag || length == kUndefinedLength || length > m_fileSize - at - 8)
      throw unreadable(result.items.size() + 1);
    result.items.push_back({at + 8, length});
    // Moves on by at least the 8 bytes of a header, so the walk ends even if items have length 0.
    at += 8 + static_cast<std::uint64_t>(length);
  }
  result.sequenceLength = result.items.size() + 1;
  const std::size_t fragments = result.items.size();
  if (frames >= 1 && fragments > static_cast<std::size_t>(frames)) {
    // Several fragments per frame: frames begin where a stream begins.
    std::vector<std::uint64_t> offsets;
    std::vector<std::array<std::uint8_t, 8>> heads;
    for (const ItemSpan& item : result.items) {
      std::array<std::uint8_t, 8> head{};
      ReadAt(accessor, item.offset, head.data(), std::min<std::uint32_t>(item.length, 8), 0);
      // item.offset is where the fragment's bytes begin. Taking off the header and first gives the
      // position as a table would state it: with first = 1000, bytes at 1116 give 108.
      offsets.push_back(item.offset - 8 - first);
      heads.push_back(head);
    }
    const std::uint64_t end = result.items.back().offset + result.items.back().length - first;
    // MatchStarts counts items from 1, while result.items has no entry for the offset table, hence
    // the - 1.
    for (const auto& [firstItem, count] : MatchStarts(heads, offsets, end, frames))
      result.frames.push_back({firstItem - 1, count});
  }
  // No grouping was needed or none was found, so every item stands for one frame.
  if (result.frames.empty()) {
    for (std::uint32_t k = 0; k < fragments; ++k)
      result.frames.push_back({k, 1});
  }
  m_fileFrames = std::move(result);
  return *m_fileFrames;
}

// Finds where the bytes of frame index, counted from 1, lie in the file. The lock covers only the
// shared table: the positions are copied out, and the headers are then read without it, so threads
// can read different frames at the same time.
std::vector<qixDicomDataSet::ItemSpan> qixDicomDataSet::FileFrameItems(std::int32_t index, PixelReader& reader)
{
  std::uint64_t at = 0;
  std::uint64_t end = 0;  // 0: the last frame, which ends with the items
  {
    qixScopedLock lock(m_pixelItemLock);
    const FileFrames& frames = FileFramesLocked(reader);
    const std::size_t count = frames.starts.empty() ? frames.frames.size() : frames.starts.size();
    if (index < 1 || static_cast<std::size_t>(index) > count)
      throw qixImageException(1037, FormatString("Failed to load pixel data with index %d (sequence has length %d) in %s",
                                                 index, static_cast<int>(frames.sequenceLength), m_filename.c_str()));
    const std::size_t k = static_cast<std::size_t>(index) - 1;
    if (frames.starts.empty()) {
      const FrameItems& frame = frames.frames[k];
      // The walk has already tested these items, so copies of their spans are enough.
      return {frames.items.begin() + frame.first, frames.items.begin() + frame.first + frame.count};
    }
    at = frames.startsBase + frames.starts[k];
    if (k + 1 < frames.starts.size())
      end = frames.startsBase + frames.starts[k + 1];
  }
  // The frame's items from its table entry to the next one's.
  const auto mismatch = [&] {
    return qixImageException(1037, FormatString("Offset table of %s does not match its pixel items (frame %d)",
                                                m_filename.c_str(), index));
  };
  qixFileAccessor& accessor = reader.Get();
  std::vector<ItemSpan> items;
  // With a following frame, at has to land exactly on end; an item that would cross it is refused
  // below. The last frame has no end of its own and runs to the sequence delimiter or to the end
  // of the file.
  while (end == 0 ? at + 8 <= m_fileSize : at < end) {
    std::uint8_t bytes[8];
    ReadAt(accessor, at, bytes, 8, index);
    const auto tag = static_cast<std::uint32_t>(LittleEndian(bytes, 4));
    const auto length = static_cast<std::uint32_t>(LittleEndian(bytes + 4, 4));
    // Accepted only in the last frame. In an earlier one the delimiter fails the tag test below
    // and is reported as a mismatch.
    if (end == 0 && tag == kSequenceEnd)
      break;
    if (tag != kItemTag || length == kUndefinedLength || length > m_fileSize - at - 8 ||
        (end != 0 && at + 8 + length > end))
      throw mismatch();
    items.push_back({at + 8, length});
    at += 8 + static_cast<std::uint64_t>(length);
  }
  // Happens when the last frame's offset points straight at the sequence delimiter.
  if (items.empty())
    throw mismatch();
  return items;
}

qixBuffer qixDicomDataSet::ReadFileFrame(std::int32_t index)
{
  // Tested before the file is opened, so an unsupported syntax is reported as such and not as a
  // read error.
  if (!IsAcceptedSyntax(static_cast<E_TransferSyntax>(m_syntax)))
    throw qixImageException(1028, FormatString("Unsupported transfer syntax (%s) in file (%s)",
                                               DicomTransferSyntaxName(static_cast<E_TransferSyntax>(m_syntax)).c_str(),
                                               m_filename.c_str()));
  PixelReader reader(m_filename);
  const std::vector<ItemSpan> items = FileFrameItems(index, reader);
  // Item lengths are 32 bit values; the sum is kept in 64 bits so that several long fragments
  // cannot wrap it.
  std::uint64_t total = 0;
  for (const ItemSpan& item : items)
    total += item.length;
  qixBuffer buffer = FrameBuffer(total, m_fileSize, index, m_filename);
  qixFileAccessor& accessor = reader.Get();
  std::uint64_t offset = 0;
  for (const ItemSpan& item : items) {
    accessor.Seek(static_cast<std::int64_t>(item.offset));
    // The fragments are placed one after another without their headers, which gives the frame's
    // stream in one piece. Empty fragments are skipped.
    if (item.length > 0 && accessor.Read(buffer.GetData() + offset, item.length, "DICOM pixel item") != item.length)
      throw qixImageException(1037, FormatString("Failed to read pixel data with index %d in %s", index,
                                                 m_filename.c_str()));
    offset += item.length;
  }
  return buffer;
}

qixBuffer qixDicomDataSet::ReadFrameBytes(std::int32_t index, int* syntaxOut)
{
  // Has to come first: the load decides whether m_itemsStart is set, and so which of the two ways
  // below is taken.
  EnsureFullyLoaded();
  // A position other than 0 means that the load stopped at the pixel data, so the items are read
  // from the file and not through DCMTK.
  if (m_itemsStart != 0) {
    if (syntaxOut != nullptr)
      *syntaxOut = m_syntax;
    return ReadFileFrame(index);
  }
  DcmPixelSequence* sequence = nullptr;
  E_TransferSyntax syntax = EXS_Unknown;
  {
    // The sequence is looked up once and then shared. m_sequence and m_syntax are set and read
    // under this lock, so they always belong together.
    qixScopedLock lock(m_pixelElementLock);
    if (m_sequence == nullptr) {
      qixScopedLock attributes(m_attributeLock);
      DcmElement* element = nullptr;
      DcmPixelData* pixels = nullptr;
      if (m_dataset->findAndGetElement(DCM_PixelData, element, false, false).good())
        pixels = dynamic_cast<DcmPixelData*>(element);
      if (pixels == nullptr)
        throw qixImageException(1037, "Failed to find pixel data in " + m_filename);
      const DcmRepresentationParameter* parameter = nullptr;
      pixels->getOriginalRepresentationKey(syntax, parameter);
      if (!IsAcceptedSyntax(syntax))
        throw qixImageException(1028, FormatString("Unsupported transfer syntax (%s) in file (%s)",
                                                   DicomTransferSyntaxName(syntax).c_str(), m_filename.c_str()));
      if (pixels->getEncapsulatedRepresentation(syntax, parameter, sequence).bad() || sequence == nullptr)
        throw qixImageException(1037, "Failed to read pixel sequence in " + m_filename);
      // Set only after every test has passed, so a call that failed leaves nothing behind and the
      // next one tries again.
      m_sequence = sequence;
      m_syntax = static_cast<int>(syntax);
    }
    sequence = m_sequence;
    syntax = static_cast<E_TransferSyntax>(m_syntax);
  }
  if (syntaxOut != nullptr)
    *syntaxOut = static_cast<int>(syntax);

  // The pointers are borrowed from the sequence, which owns the items. They are collected first
  // because the buffer can be made only when the total length is known.
  std::vector<DcmPixelItem*> items;
  std::uint64_t total = 0;
  {
    qixScopedLock lock(m_pixelItemLock);
    const std::vector<FrameItems>& table = FrameTableLocked(*sequence);
    if (index < 1 || static_cast<std::size_t>(index) > table.size())
      throw qixImageException(1037, FormatString("Failed to load pixel data with index %d (sequence has length %d) in %s",
                                                 index, static_cast<int>(sequence->card()), m_filename.c_str()));
    const FrameItems& frame = table[static_cast<std::size_t>(index) - 1];
    for (std::uint32_t i = frame.first; i < frame.first + frame.count; ++i) {
      DcmPixelItem* item = nullptr;
      if (sequence->getItem(item, i).bad() || item == nullptr)
        throw qixImageException(1037, FormatString("Failed to read pixel item with index %d in %s",
                                                   static_cast<int>(i), m_filename.c_str()));
      items.push_back(item);
      total += item->getLength();
    }
  }
  qixBuffer buffer = FrameBuffer(total, m_fileSize, index, m_filename);
  std::uint64_t offset = 0;
  for (DcmPixelItem* item : items) {
    const Uint32 length = item->getLength();
    if (length > 0 && item->getPartialValue(buffer.GetData() + offset, 0, length).bad())
      throw qixImageException(1037, FormatString("Failed to read pixel data with index %d in %s", index,
                                                 m_filename.c_str()));
    offset += length;
  }
  return buffer;
}

std::shared_ptr<qixImage> qixDicomDataSet::GetFrame(std::int32_t index)
{
  int syntax = 0;
  qixBuffer bytes = ReadFrameBytes(index, &syntax);
  if (syntax == EXS_JPEGProcess1)
    return std::make_shared<qixJpegBufferImage>(std::move(bytes), qixJpegParameters{});
  // This decoder is given the frame size from the attributes, whereas the JPEG image above is made
  // from the bytes alone.
  return std::make_shared<qixJpeg2000BufferImage>(std::move(bytes), GetFrameSize(), kCodeRgbJpeg2000);
}

// Reads no pixel data: the syntax comes from the load or from the data set. Without a data set it
// stays unknown and the answer is false.
bool qixDicomDataSet::HasJpeg2000Frames() const
{
  E_TransferSyntax syntax = EXS_Unknown;
  if (m_itemsStart != 0) {
    syntax = static_cast<E_TransferSyntax>(m_syntax);
  } else {
    qixScopedLock lock(m_attributeLock);
    if (m_dataset != nullptr)
      syntax = m_dataset->getOriginalXfer();
  }
  return syntax == EXS_JPEG2000LosslessOnly || syntax == EXS_JPEG2000;
}

std::shared_ptr<qixImage> qixDicomDataSet::GetFrameImage(std::int32_t index)
{
  std::shared_ptr<qixImage> image = GetFrame(index);
  // Without a profile in the data set, the image is left as its decoder made it.
  if (qixColorProfilePtr profile = GetColorProfile())
    image->SetColorProfile(std::move(profile));
  return image;
}
