/*
 * Loads the whole index into memory once and answers later questions by following 32-bit offsets
 * inside that buffer. Open must run first: it stores the identifier, the two root offsets and the
 * image counts, and only then reads the camera positions, which depend on them. WalkList is the
 * general path from a root table entry through a chain of pages to a visitor, and CreateMetaImage
 * uses it; ReadCameraPositions follows the chain by hand and takes a single record. WalkList hands
 * out records with their data-file ranges unchecked, so CheckItem has to pass a record before its
 * bytes are read.
 */
#include "formats/mrxs/qixMrxsIndex.h"

#include "files/qixFileRegion.h"
#include "foundation/qixColor.h"
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"

#include <cstring>
#include <set>

namespace {

// 5 bytes of version text plus 32 bytes of identifier.
constexpr std::int64_t kHeaderBytes = 37;
// Two 4-byte root offsets follow the header: 37 + 4 + 4 = 45, the smallest index that Open
// accepts.
constexpr std::int64_t kRootsEnd = 45;
// Inflated camera-position tables beyond this are refused.
constexpr std::int64_t kMaxCameraTableBytes = std::int64_t{1} << 28;

// Both tables are indexed by the kind given to CreateMetaImage, so their order must stay in step.
// These names also serve as prefixes of setting keys, as in BARCODE_IMAGE_TYPE.
const char* const kMetaNames[] = {"BARCODE", "THUMBNAIL", "SCANMAP", "STAGEPOSMAP"};
const char* const kMetaValues[] = {"ScanDataLayer_SlideBarcode", "ScanDataLayer_SlideThumbnail",
                                   "ScanDataLayer_ScanMap", "ScanDataLayer_StagePositionMap"};

// Assembles the value in unsigned arithmetic, so a high top byte reaches the sign bit without a
// signed shift, and the host's byte order has no influence: bytes FE FF FF FF give -2. The caller
// must have checked that four bytes are readable.
std::int32_t Le32(const std::uint8_t* p)
{
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) |
                                   (static_cast<std::uint32_t>(p[3]) << 24));
}

// A field filled to its last byte has no terminator; n is then the length, so nothing past the
// field is read.
qixString CutAtNul(const std::uint8_t* p, std::size_t n)
{
  const void* nul = std::memchr(p, 0, n);
  const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p) : n;
  return qixString(reinterpret_cast<const char*>(p), length);
}

}  // namespace

qixMrxsIndex::~qixMrxsIndex() = default;

std::int32_t qixMrxsIndex::Read32(std::int64_t offset, const char* what) const
{
  // The size is widened to signed 64 bits before 4 is subtracted: a 2-byte buffer gives the limit
  // -2 and refuses every offset, where unsigned arithmetic would wrap to a huge limit.
  if (offset < 0 || offset > static_cast<std::int64_t>(m_indexData.GetSize()) - 4)
    throw qixException(8, FormatString("Mirax index: %s at offset %lld lies outside the index file (%u bytes)", what,
                                       static_cast<long long>(offset), m_indexData.GetSize()));
  return Le32(m_indexData.GetData() + offset);
}

void qixMrxsIndex::Open(qixMrxsSlidedat& slidedat)
{
  m_slidedat = &slidedat;
  const qixFilename indexName = slidedat.GetIndexFilename();
  RequireMrxsMember(indexName, "index file");
  qixLocalFile file(indexName);
  qixFileAccessor accessor = file.OpenRead(0, 0);
  // Reading the header moves the accessor, hence the seek back to 0: stored offsets count from the
  // file's start, so the buffer must begin there too.
  ReadHeader(accessor, false, indexName);
  accessor.Seek(std::int64_t{0});
  m_indexData = accessor.ReadBuffer("Mirax Index");
  accessor.Close();
  if (m_indexData.GetSize() < kRootsEnd)
    throw qixImageException(1037, FormatString("Mirax index too short (%u bytes): %s", m_indexData.GetSize(),
                                               indexName.c_str()));
  // Both roots come from the loaded buffer and must be set before ReadCameraPositions, which
  // starts from the non-hierarchical one.
  m_hierarchicalRoot = Read32(37, "hierarchical root");
  m_nonHierarchicalRoot = Read32(41, "non-hierarchical root");
  m_imagesX = slidedat.GetGeneralInt("IMAGENUMBER_X");
  m_imagesY = slidedat.GetGeneralInt("IMAGENUMBER_Y");
  m_cameraDivisions = slidedat.GetGeneralInt("CameraImageDivisionsPerSide");
  if (m_imagesX < 1)
    throw qixImageException(1037, FormatString("Mirax setting IMAGENUMBER_X must be at least 1 (%d)", m_imagesX));
  m_cameraPositions = ReadCameraPositions();
  // An inverted rectangle stands for no bounds yet. It is reset together with the level and the
  // origin, so a repeated Open keeps nothing from the previous slide.
  m_slideBounds = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  m_boundsLevel = -1;
  m_stageOriginX = 0.0;
  m_stageOriginY = 0.0;
}

void qixMrxsIndex::ReadHeader(qixFileAccessor& accessor, bool compare, const qixString& fileName)
{
  std::uint8_t header[kHeaderBytes];
  if (accessor.Read(header, kHeaderBytes, "Mirax header") != kHeaderBytes)
    throw qixImageException(1037, "Mirax header incomplete: " + fileName);
  const qixString version = CutAtNul(header, 5);
  qixString id;
  // Byte 6 is the identifier's second byte. An identifier starting "A1" has 0x31 there as one-byte
  // text, but 0 as UTF-16LE, where it is the high half of "A".
  const bool wide = header[6] == 0;
  if (!wide) {
    id = CutAtNul(header + 5, 32);
  } else {
    qixWideString units;
    for (int i = 0; i < 16; ++i) {
      // Unit i occupies bytes 5 + 2i and 6 + 2i, so the last one, i = 15, ends at byte 36, the
      // final byte of the header.
      const char16_t unit = static_cast<char16_t>(header[5 + 2 * i] | (header[6 + 2 * i] << 8));
      if (unit == 0)
        break;
      units.push_back(unit);
    }
    id = Utf16ToUtf8(units);
  }
  if (!compare) {
    m_slideVersion = version;
    m_slideId = id;
    m_slideIdWide = wide;
    return;
  }
  if (CompareNoCase(version.c_str(), m_slideVersion.c_str()) != 0)
    LogFormat("Slide version %s in file %s did not match the slide version in the index file %s", version.c_str(),
              fileName.c_str(), m_slideVersion.c_str());
  // The wide form has room for 16 units and the one-byte form for 32 characters, so a wide header
  // is compared with no more than the first 16 of the stored identifier.
  const qixString expected = wide ? m_slideId.substr(0, 16) : m_slideId;
  if (CompareNoCase(id.c_str(), expected.c_str()) != 0)
    throw qixException(8, "Mirax slide ID does not match");
}

std::int32_t qixMrxsIndex::ReadListHead(std::int64_t offset) const
{
  if (Read32(offset, "list head") != 0)
    throw qixException(1, "Unexpected file structure");
  // Zero is passed on rather than refused here: WalkList takes it as an empty list,
  // ReadCameraPositions as an error.
  return Read32(offset + 4, "list head");
}

void qixMrxsIndex::WalkList(bool hierarchical, std::int32_t valueIndex, const qixString& what,
                            const std::function<void(int page, const qixMrxsRecord&)>& visit) const
{
  if (valueIndex < 0)
    throw qixImageException(1037, "Mirax index: no list for " + what);
  const std::int64_t root = hierarchical ? m_hierarchicalRoot : m_nonHierarchicalRoot;
  const std::int64_t head = Read32(root + std::int64_t{4} * valueIndex, "root table entry");
  std::int64_t page = ReadListHead(head);
  const std::int64_t recordBytes = hierarchical ? 16 : 20;
  const std::int64_t size = m_indexData.GetSize();
  // Offsets already visited. Each page must add a new one, so a chain that loops ends with an
  // error instead of running forever.
  std::set<std::int64_t> seen;
  int pageNumber = 0;
  while (page != 0) {
    // Leaves room for the page's two leading words, record count and next offset, which are read
    // below.
    if (page < 0 || page > size - 8)
      throw qixImageException(1037, FormatString("Mirax index: page at offset %lld of %s lies outside the index",
                                                 static_cast<long long>(page), what.c_str()));
    if (!seen.insert(page).second)
      throw qixImageException(1037, FormatString("Mirax index: page list of %s loops back to offset %lld",
                                                 what.c_str(), static_cast<long long>(page)));
    const std::int64_t count = Read32(page, "page record count");
    const std::int64_t next = Read32(page + 4, "next page offset");
    // Dividing the remaining room avoids multiplying an unchecked count. With size 1000 and page
    // 900, 92 bytes remain after the page header: at most 5 hierarchical records or 4 of the other
    // kind.
    if (count < 0 || count > (size - page - 8) / recordBytes)
      throw qixImageException(1037, FormatString("Mirax index: page at offset %lld of %s holds an impossible "
                                                 "record count (%lld)",
                                                 static_cast<long long>(page), what.c_str(),
                                                 static_cast<long long>(count)));
    const std::uint8_t* records = m_indexData.GetData() + page + 8;
    for (std::int64_t r = 0; r < count; ++r) {
      const std::uint8_t* p = records + r * recordBytes;
      qixMrxsRecord record;
      if (hierarchical) {
        // Both branches leave p at the offset field, so the three reads below serve both layouts.
        record.image = Le32(p);
        p += 4;
      } else {
        p += 8;
      }
      record.offset = Le32(p);
      record.length = Le32(p + 4);
      record.file = Le32(p + 8);
      // Records are delivered as the walk proceeds, so a visitor may have seen earlier pages when
      // a later one throws.
      visit(pageNumber, record);
    }
    page = next;
    ++pageNumber;
  }
}

void qixMrxsIndex::CheckItem(const qixMrxsRecord& record, const char* what) const
{
  const std::int64_t size = m_slidedat->GetDataFileSize(record.file);
  // The sum is formed in 64 bits: offset and length of 2,000,000,000 each would overflow 32. An
  // item ending exactly at the file's end is accepted.
  if (record.offset < 0 || record.length < 0 || std::int64_t{record.offset} + record.length > size)
    throw qixImageException(1037, FormatString("Mirax %s at offset %d, length %d lies outside data file %d (%lld "
                                               "bytes)",
                                               what, record.offset, record.length, record.file,
                                               static_cast<long long>(size)));
}

qixBuffer qixMrxsIndex::ReadCameraPositions()
{
  const qixMrxsSection* layer = m_slidedat->FindCameraPositionLayer();
  if (layer == nullptr)
    return qixBuffer();
  const qixString& name = layer->name;
  const std::int64_t head = Read32(m_nonHierarchicalRoot + std::int64_t{4} * layer->index, "root table entry");
  const std::int64_t first = ReadListHead(head);
  if (first == 0)
    throw qixException(6, "Unrecognised file structure");
  const std::int64_t size = m_indexData.GetSize();
  if (first < 0 || first > size - 8)
    throw qixImageException(1037, "Mirax index: camera-position page lies outside the index");
  const std::int32_t count = Read32(first, "page record count");
  const std::int64_t next = Read32(first + 4, "next page offset");
  const qixString slideName = m_slidedat->GetSlideFilename();
  // A wrong count is only logged. Above 1, the first record is used and the others are ignored; at
  // 0 or below, the table stays empty.
  if (count != 1)
    LogFormat("Unexpected file structure - page length is incorrect (%s)", slideName.c_str());
  qixBuffer table;
  if (count >= 1) {
    if (first + 8 + 20 > size)
      throw qixImageException(1037, "Mirax index: camera-position record lies outside the index");
    // Skips the 8-byte page header, then the record's 8 unused bytes.
    const std::uint8_t* p = m_indexData.GetData() + first + 8 + 8;
    const qixMrxsRecord record{0, Le32(p), Le32(p + 4), Le32(p + 8)};
    CheckItem(record, "camera positions");
    qixFile& data = m_slidedat->GetDataFile(record.file);
    qixFileAccessor accessor = data.OpenRead(0, 0);
    // Checks that the data file belongs to this slide before its content is used. The seek
    // afterwards is absolute, so the header read does not shift it.
    ReadHeader(accessor, true, data.GetFilename());
    accessor.Seek(std::int64_t{record.offset});
    const bool compressed = CompareNoCase(name.c_str(), "StitchingIntensityLayer") == 0;
    qixBuffer bytes = accessor.ReadBuffer(compressed ? "compressed camera positions" : "camera positions",
                                          record.length);
    if (static_cast<std::int64_t>(bytes.GetSize()) != record.length)
      throw qixImageException(1037, "Mirax camera positions incomplete in " + data.GetFilename());
    table = compressed ? InflateBuffer(bytes, kMaxCameraTableBytes) : std::move(bytes);
  }
  // A second page inside the index is logged and not read; one outside it ends the open, although
  // the table has already been loaded.
  if (next != 0) {
    if (next < 0 || next > size - 8)
      throw qixException(8, "Mirax index: second camera-position page lies outside the index");
    LogFormat("Unexpected file structure - too many pages (%s)", slideName.c_str());
  }
  return table;
}

std::unique_ptr<qixImage> qixMrxsIndex::CreateMetaImage(int kind)
{
  if (kind < 0 || kind > 3)
    throw qixImageException(8, "MRXS MetaImage");
  const qixString name = kMetaNames[kind];
  const qixMrxsSection* value = m_slidedat->FindSection("Scan data layer", kMetaValues[kind], false);
  if (value == nullptr)
    return nullptr;
  if (CompareNoCase(value->Text(name + "_IMAGE_TYPE").c_str(), "JPEG") != 0)
    return nullptr;
  std::unique_ptr<qixImage> image;
  // Only the first record becomes the image. The walk still runs to the end, so a malformed later
  // page raises an error even after the image was built.
  WalkList(false, value->index, name, [&](int, const qixMrxsRecord& record) {
    if (image)
      return;
    CheckItem(record, "associated image");
    auto region = std::make_unique<qixFileRegion>(&m_slidedat->GetDataFile(record.file), record.offset, record.length);
    qixJpegParameters parameters;
    parameters.pixelSize = {std::max(0, value->Int(name + "_IMAGE_WIDTH")), std::max(0, value->Int(name + "_IMAGE_HEIGHT"))};
    // A size counts only when both sides are positive: 800 by 0 becomes 0 by 0.
    if (parameters.pixelSize.width == 0 || parameters.pixelSize.height == 0)
      parameters.pixelSize = {0, 0};
    image = std::make_unique<qixJpegFileImage>(std::move(region), true, parameters);
  });
  return image;
}

// Call this only for a slide with a filter layer, since the layer is dereferenced at once.
std::vector<qixFilterSet> qixMrxsIndex::GetChannels() const
{
  const qixMrxsSection& layer = *m_slidedat->FindFilterLayer();
  std::vector<qixFilterSet> channels(layer.values.size());
  for (const qixMrxsSection& value : layer.values) {
    auto component = [&](const char* key) {
      // Keeps the low 16 bits of the number, so 65791 becomes 255.
      return static_cast<int>(static_cast<std::uint16_t>(qixVariant(value.Text(key)).GetInt64()));
    };
    const qixColor colour(component("COLOR_R"), component("COLOR_G"), component("COLOR_B"), 8);
    qixFilterSet channel;
    channel.name = value.Text("FILTER_NAME");
    channel.red = static_cast<float>(colour.GetRed8()) / 255.0f;
    channel.green = static_cast<float>(colour.GetGreen8()) / 255.0f;
    channel.blue = static_cast<float>(colour.GetBlue8()) / 255.0f;
    channel.exposureTime = value.Int("EXPOSURE_TIME");
    channel.digitalGain = value.Int("DIGITALGAIN");
    const std::int32_t slot = value.Int("STORING_CHANNEL_NUMBER");
    // Slots run from 0 to the number of filter values minus 1: three filters allow 0 to 2. If two
    // values name the same slot, the later one replaces the earlier.
    if (slot < 0 || static_cast<std::size_t>(slot) >= channels.size())
      throw qixImageException(8, FormatString("Invalid value for STORING_CHANNEL_NUMBER (%d)", slot));
    channels[static_cast<std::size_t>(slot)] = channel;
  }
  return channels;
}
