/*
 * Turns plain specs into the bytes of a slide and its frame files, so that a test can describe a
 * slide, bend one detail and write it out. StackVolume, CollectionVolume and RootVolume build a
 * tree of volumes from the specs, Emit lays that tree out as bytes, and MakeVsiFile puts the TIFF
 * parts around it. MakeEtsFile does the same for chunks, and SlideFolder stores both where the
 * reader looks. Optional members replace single words at the moment of writing, so a damaged file
 * stays well formed everywhere else.
 */
#pragma once
// A writer of small VSI slides for the tests, made from the layouts alone:
// property volumes with tagged fields (nested volumes placed at their
// fields' data positions), the .vsi file around them (TIFF header, root
// volume at offset 8, an empty or a macro TIFF directory) and ETS frame
// files (SIS and ETS headers, chunk data, chunk table).
#include "formats/vsi/qixVsiVolume.h"
#include "tests/formats/TiffTestSupport.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vsitest {

using tifftest::Bytes;

// The Put functions append with the low byte first, whatever the host's byte order.
inline void PutU16(Bytes& out, std::uint32_t v)
{
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void PutU32(Bytes& out, std::uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void PutU64(Bytes& out, std::uint64_t v)
{
  for (int i = 0; i < 8; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The Set functions overwrite bytes that must already exist. They fill in offsets and counts that
// are known only after later data has been appended.
inline void SetU32(Bytes& out, std::size_t at, std::uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void SetU64(Bytes& out, std::size_t at, std::uint64_t v)
{
  for (int i = 0; i < 8; ++i)
    out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Two bytes per character, low byte first, without a terminator: "A" becomes 41 00 in hex. Each
// input byte is taken as one character, so it works for ASCII only.
inline Bytes Utf16(const std::string& ascii)
{
  Bytes out;
  for (const char c : ascii)
    PutU16(out, static_cast<std::uint8_t>(c));
  return out;
}
inline Bytes DoubleBytes(std::initializer_list<double> values)
{
  Bytes out;
  for (const double v : values) {
    // The bit pattern is copied to an integer first, so that PutU64 can fix the byte order.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    PutU64(out, bits);
  }
  return out;
}
inline Bytes U32Bytes(std::initializer_list<std::uint32_t> values)
{
  Bytes out;
  for (const std::uint32_t v : values)
    PutU32(out, v);
  return out;
}

// Fields hold volumes and volumes hold fields, so one of the two has to be declared ahead.
struct Volume;

// One field in one of three shapes: an inline value, raw data or a nested volume. A nested volume
// wins over data. Copies of a field share the nested volume through the pointer, so a change
// inside it shows in all copies, while the members here are independent.
struct Field {
  std::uint32_t tag = 0;
  std::uint32_t type = 0;
  std::optional<std::uint32_t> additional;
  bool isInline = false;
  // Stored in the header's size word; no data follows the header.
  std::uint32_t value = 0;  // inline value
  Bytes data;
  std::shared_ptr<Volume> volume;
  std::optional<std::uint32_t> size;  // overrides the size word
  // Counted from the start of the volume that holds the field, not from the start of the file.
  std::optional<std::uint32_t> next;  // overrides the next-field offset
};

struct Volume {
  std::vector<Field> fields;
  // The flag for a named volume is still added to this value.
  std::optional<std::uint32_t> countWord;  // default: the field count
  std::optional<std::string> name;
  std::optional<std::uint64_t> firstField;  // overrides the first-field offset

  // Returns the volume itself so that calls can be chained.
  Volume& Add(Field field)
  {
    fields.push_back(std::move(field));
    return *this;
  }
  Volume& Inline(std::uint32_t tag, std::uint32_t value)
  {
    // The initialisers go by position, here and in Data and Sub, so a new member of Field must be
    // added to all three.
    return Add(Field{tag, kVsiFieldInline, {}, true, value, {}, nullptr, {}, {}});
  }
  Volume& Data(std::uint32_t tag, Bytes data, std::uint32_t type = 0)
  {
    return Add(Field{tag, type, {}, false, 0, std::move(data), nullptr, {}, {}});
  }
  Volume& Int(std::uint32_t tag, std::uint32_t value) { return Data(tag, U32Bytes({value})); }
  Volume& Real(std::uint32_t tag, double value) { return Data(tag, DoubleBytes({value})); }
  Volume& Pair(std::uint32_t tag, double a, double b) { return Data(tag, DoubleBytes({a, b})); }
  Volume& Text(std::uint32_t tag, const std::string& text) { return Data(tag, Utf16(text)); }
  Volume& Sub(std::uint32_t tag, Volume sub, std::optional<std::uint32_t> additional = {},
              std::uint32_t type = 0x10000000u)
  {
    // The flag and the extra word depend on the optional being set, not on its value, so an index
    // of 0 is still written.
    return Add(Field{tag, type | (additional ? kVsiFieldAdditional : 0u), additional, false, 0, {},
                     std::make_shared<Volume>(std::move(sub)), {}, {}});
  }
};

// Appends the volume at out.size() (its file offset); returns that offset.
inline std::uint64_t Emit(Bytes& out, const Volume& v)
{
  // Positions are kept as indices, never as pointers, because the buffer grows and may move while
  // nested volumes are appended.
  const std::size_t o = out.size();
  out.resize(o + 24, 0);
  // The first byte holds the length of the volume header, 24.
  out[o] = 24;
  std::uint32_t count = v.countWord.value_or(static_cast<std::uint32_t>(v.fields.size()));
  if (v.name) {
    count |= kVsiVolumeNamed;
    const Bytes name = Utf16(*v.name);
    PutU32(out, static_cast<std::uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
  }
  // A name moves the first field back: with "AB" it starts at 24 + 4 + 4 = 32 instead of 24.
  const std::size_t first = out.size() - o;
  // An empty volume has no first field and stores 0 unless the spec overrides it.
  SetU64(out, o + 8, v.fields.empty() ? v.firstField.value_or(0) : v.firstField.value_or(first));
  SetU32(out, o + 16, count);
  std::vector<std::size_t> headers;
  for (const Field& f : v.fields) {
    headers.push_back(out.size());
    // A field header has 16 bytes, or 20 with the additional word.
    out.resize(out.size() + 16 + (f.additional ? 4 : 0), 0);
    const std::size_t h = headers.back();
    std::uint32_t size = f.value;
    const std::size_t dataStart = out.size();
    if (f.volume) {
      // The nested volume is written directly behind its field header, and its size is whatever
      // the recursion appended.
      Emit(out, *f.volume);
      size = static_cast<std::uint32_t>(out.size() - dataStart);
    } else if (!f.isInline) {
      out.insert(out.end(), f.data.begin(), f.data.end());
      size = static_cast<std::uint32_t>(f.data.size());
    }
    SetU32(out, h, f.type | (f.additional ? kVsiFieldAdditional : 0u));
    SetU32(out, h + 4, f.tag);
    SetU32(out, h + 12, f.size.value_or(size));
    if (f.additional)
      SetU32(out, h + 16, *f.additional);
  }
  // A second pass, since a field's successor is known only after its data is out. Two inline
  // fields in an unnamed volume lie at 24 and 40, so the first stores 40 and the last stores 0.
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const std::uint32_t next = i + 1 < headers.size() ? static_cast<std::uint32_t>(headers[i + 1] - o) : 0;
    SetU32(out, headers[i] + 8, v.fields[i].next.value_or(next));
  }
  return o;
}

// A .vsi file: TIFF header, the root volume at 8, then a TIFF directory -
// empty, or a macro of the given size (8-bit RGB, uncompressed) followed by
// a second, empty directory.
inline Bytes MakeVsiFile(const Volume& root, std::optional<qixSize> macro = {})
{
  // The last four bytes are the directory offset, filled in once the root volume's length is
  // known.
  Bytes out = {'I', 'I', 42, 0, 0, 0, 0, 0};
  Emit(out, root);
  // TIFF wants directories at even offsets.
  if (out.size() % 2)
    out.push_back(0);
  auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    PutU16(out, tag);
    PutU16(out, type);
    PutU32(out, count);
    // A single 16-bit value sits in the low half of the four-byte value field.
    PutU32(out, type == 3 && count == 1 ? value & 0xFFFF : value);
  };
  if (!macro) {
    SetU32(out, 4, static_cast<std::uint32_t>(out.size()));
    PutU16(out, 0);
    PutU32(out, 0);
    return out;
  }
  const std::uint32_t w = static_cast<std::uint32_t>(macro->width);
  const std::uint32_t h = static_cast<std::uint32_t>(macro->height);
  const std::uint32_t pixels = static_cast<std::uint32_t>(out.size());
  for (std::uint32_t i = 0; i < w * h * 3; ++i)
    out.push_back(static_cast<std::uint8_t>(i * 7));
  // Three 16-bit values take 6 bytes and do not fit into an entry, so they are stored apart and
  // the entry holds their offset.
  const std::uint32_t bits = static_cast<std::uint32_t>(out.size());
  PutU16(out, 8);
  PutU16(out, 8);
  PutU16(out, 8);
  const std::uint32_t ifd = static_cast<std::uint32_t>(out.size());
  SetU32(out, 4, ifd);
  // Must equal the number of entry calls below, and TIFF wants the tags in ascending order.
  PutU16(out, 9);
  entry(256, 4, 1, w);
  entry(257, 4, 1, h);
  entry(258, 3, 3, bits);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 2);
  entry(273, 4, 1, pixels);
  entry(277, 3, 1, 3);
  // All rows form one strip, so a single offset and byte count describe the pixels.
  entry(278, 4, 1, h);
  entry(279, 4, 1, w * h * 3);
  const std::size_t next = out.size();
  PutU32(out, 0);
  // Links to the second directory, which starts right after this word.
  SetU32(out, next, static_cast<std::uint32_t>(out.size()));
  PutU16(out, 0);
  PutU32(out, 0);
  return out;
}

// One chunk of an ETS file: its indices (column, row, dimension indices),
// level and bytes.
struct Chunk {
  // Lets tests write a chunk as indices, level and bytes while the overrides stay unset.
  Chunk(std::vector<std::uint32_t> i, std::uint32_t l, Bytes b) : indices(std::move(i)), level(l), bytes(std::move(b))
  {
  }

  std::vector<std::uint32_t> indices;
  std::uint32_t level = 0;
  Bytes bytes;
  std::optional<std::uint64_t> offset;  // overrides the data offset
  std::optional<std::uint32_t> size;    // overrides the byte count
  // By default the number of indices plus one, as the level counts too.
  std::optional<std::uint32_t> d;       // overrides D
};

struct EtsSpec {
  std::uint32_t componentType = 4;
  std::uint32_t channels = 1;
  std::uint32_t compression = 0;
  std::uint32_t tileWidth = 8;
  std::uint32_t tileHeight = 8;
  std::vector<Chunk> chunks;
  std::optional<std::uint32_t> count;  // overrides the entry count
};

inline Bytes MakeEtsFile(const EtsSpec& spec)
{
  // The SIS header takes 64 bytes and the ETS header 216, so the first chunk's data starts at 280.
  Bytes out(64 + 216, 0);
  out[0] = 'S';
  out[1] = 'I';
  out[2] = 'S';
  // Offset of the ETS header, which follows directly.
  SetU64(out, 16, 64);
  SetU32(out, 64 + 8, spec.componentType);
  SetU32(out, 64 + 12, spec.channels);
  SetU32(out, 64 + 20, spec.compression);
  SetU32(out, 64 + 28, spec.tileWidth);
  SetU32(out, 64 + 32, spec.tileHeight);
  std::vector<std::uint64_t> offsets;
  for (const Chunk& c : spec.chunks) {
    // Two raw 8 x 8 tiles lie at 280 and 344, and the table after them at 408.
    offsets.push_back(out.size());
    out.insert(out.end(), c.bytes.begin(), c.bytes.end());
  }
  SetU64(out, 32, out.size());
  SetU32(out, 40, spec.count.value_or(static_cast<std::uint32_t>(spec.chunks.size())));
  for (std::size_t i = 0; i < spec.chunks.size(); ++i) {
    const Chunk& c = spec.chunks[i];
    // An entry with four indices takes 4 + 16 + 4 + 8 + 4 + 4 = 40 bytes. Its length depends on D,
    // so a wrong D also shifts how the following entries are read.
    PutU32(out, c.d.value_or(static_cast<std::uint32_t>(c.indices.size() + 1)));
    for (const std::uint32_t index : c.indices)
      PutU32(out, index);
    PutU32(out, c.level);
    PutU64(out, c.offset.value_or(offsets[i]));
    PutU32(out, c.size.value_or(static_cast<std::uint32_t>(c.bytes.size())));
    PutU32(out, 0);
  }
  return out;
}

// A dimension property volume: kind, step (value volume, unit text) and a
// channel entry (wavelength, name, code).
inline Volume DimensionProperties(std::int32_t kind, std::optional<double> step = {},
                                  std::optional<std::string> unit = {}, std::optional<double> entryValue = {},
                                  std::optional<std::string> entryName = {}, std::optional<std::int32_t> code = {})
{
  Volume v;
  // Has to stay the first field: tests change the kind through fields[0].
  v.Inline(2023, static_cast<std::uint32_t>(kind));
  if (step) {
    Volume s;
    // The unit belongs to the step and is written only together with one.
    if (unit)
      s.Text(268435456u, *unit);
    s.Real(268435458u, *step);
    v.Sub(2013, s);
  }
  if (entryValue)
    v.Sub(2417, Volume().Real(268435458u, *entryValue));
  if (entryName)
    v.Text(2419, *entryName);
  if (code)
    v.Inline(2418, static_cast<std::uint32_t>(*code));
  return v;
}

// One stack dimension: its size and property volumes.
struct DimensionSpec {
  std::int32_t size = 1;
  // One volume for a plane dimension, one per entry for channels.
  std::vector<Volume> properties;
};

// The defaults describe one 8 x 8 tile at 0.5 micrometres per pixel, 4000 nm wide.
struct StackSpec {
  std::uint32_t index = 1;
  std::optional<std::uint32_t> kind;  // tag 2074
  std::vector<DimensionSpec> dimensions;
  qixRect frame{0, 0, 8, 8};
  std::uint32_t frameCompression = 3;
  double pixelSize = 0.5;  // micrometres
  std::string unit = "10^-6m^1";
  std::pair<double, double> origin{0.0, 0.0};
  std::optional<std::int32_t> bits;  // first value group's integer
  std::optional<double> objective;   // first value group's real
  std::optional<double> gamma;       // tag 2005
  std::optional<Bytes> mask;
  std::optional<Bytes> sizes;  // overrides field 2003
  bool withFrames = true;
};

inline Volume ValueGroup(std::optional<std::int32_t> bits, std::optional<double> objective)
{
  // Bits and objective are separate value volumes in the group, each with its number one level
  // deeper under 120114.
  Volume group;
  if (bits) {
    Volume value;
    value.Inline(120130, 0).Sub(120114, Volume().Inline(100049, static_cast<std::uint32_t>(*bits)));
    group.Sub(1, value, {}, 0x90000001u);
  }
  if (objective) {
    Volume value;
    value.Sub(120114, Volume().Real(120060, *objective));
    group.Sub(2, value, {}, 0x90000001u);
  }
  return group;
}

inline Volume StackVolume(const StackSpec& s)
{
  Volume properties;
  // Tags have meaning only within their volume. 2005 is the gamma in here but the property volume
  // itself in the stack, and 2018 is the origin here but the frame properties further down.
  properties.Pair(2019, s.pixelSize, s.pixelSize).Pair(2018, s.origin.first, s.origin.second).Text(2020, s.unit);
  if (s.kind)
    properties.Inline(2074, *s.kind);
  if (s.bits || s.objective)
    properties.Sub(2043, ValueGroup(s.bits, s.objective));
  if (s.gamma)
    properties.Real(2005, *s.gamma);
  Volume stack;
  stack.Sub(2005, properties);
  Bytes sizes;
  // One 32-bit size per dimension, in the same order as the dimension volumes.
  for (const DimensionSpec& d : s.dimensions)
    PutU32(sizes, static_cast<std::uint32_t>(d.size));
  stack.Data(2003, s.sizes.value_or(sizes));
  for (std::size_t k = 0; k < s.dimensions.size(); ++k) {
    Volume dimension;
    for (const Volume& p : s.dimensions[k].properties)
      dimension.Sub(2008, p);
    // The additional word carries the dimension's position, which ties the volume to its entry in
    // the size list.
    stack.Sub(2007, dimension, static_cast<std::uint32_t>(k));
  }
  if (s.mask)
    stack.Data(2023, *s.mask);
  if (s.withFrames) {
    Volume frameProperties;
    frameProperties.Data(2053, U32Bytes({static_cast<std::uint32_t>(s.frame.left),
                                         static_cast<std::uint32_t>(s.frame.top),
                                         static_cast<std::uint32_t>(s.frame.right),
                                         static_cast<std::uint32_t>(s.frame.bottom)}))
        .Inline(20016, s.frameCompression);
    stack.Sub(2002, Volume().Sub(2018, frameProperties));
  }
  return stack;
}

struct SlideSpec {
  std::vector<StackSpec> stacks;
  bool displayFlow = true;
  bool propertySet = true;
  std::string creatorName = "Scan";
  std::string creatorVersion = "2.1";
  std::optional<std::int64_t> created;
  std::optional<Bytes> versionPair;
  std::vector<std::string> references;
};

inline Volume CollectionVolume(const SlideSpec& s)
{
  Volume collection;
  if (s.displayFlow)
    collection.Sub(2011, Volume().Sub(2012, Volume().Sub(2013, Volume())));
  // The stack's index goes into the additional word. It must equal the number given to WriteEts,
  // as the frame file is looked up under that stack folder.
  for (const StackSpec& stack : s.stacks)
    collection.Sub(2001, StackVolume(stack), stack.index);
  if (s.propertySet) {
    Volume document;
    document.Text(34, s.creatorName).Text(35, s.creatorVersion);
    if (s.created) {
      Bytes t;
      PutU64(t, static_cast<std::uint64_t>(*s.created));
      document.Data(14, t);
    }
    Volume set;
    set.Sub(2109, document);
    if (!s.references.empty()) {
      Volume reference;
      // Repeats the same tag for each reference, in list order.
      for (const std::string& r : s.references)
        reference.Text(120635, r);
      set.Sub(2062, reference);
    }
    collection.Sub(2004, set);
  }
  if (s.versionPair)
    collection.Data(2035, *s.versionPair);
  return collection;
}

inline Volume RootVolume(const SlideSpec& s)
{
  Volume root;
  // The additional word is present with value 0.
  root.Inline(2, 0).Sub(2000, CollectionVolume(s), 0u, 0x10000000u);
  return root;
}

// A folder of one test with a slide "slide.vsi" and its frame files in
// "_slide_/stack<n>/frame_t.ets".
class SlideFolder {
 public:
  explicit SlideFolder(const std::filesystem::path& folder) : m_folder(folder) {}

  std::filesystem::path Vsi() const { return m_folder / "slide.vsi"; }
  void WriteVsi(const SlideSpec& spec, std::optional<qixSize> macro = {}) const
  {
    tifftest::WriteFile(Vsi(), MakeVsiFile(RootVolume(spec), macro));
  }
  void WriteEts(std::uint32_t stack, const EtsSpec& spec, const char* folder = "_slide_",
                const char* name = "frame_t.ets") const
  {
    // The default folder is the slide's base name between underscores; tests of the search order
    // pass other names.
    const std::filesystem::path dir = m_folder / folder / ("stack" + std::to_string(stack));
    std::filesystem::create_directories(dir);
    tifftest::WriteFile(dir / name, MakeEtsFile(spec));
  }

 private:
  std::filesystem::path m_folder;
};

// Bytes of a raw 8-bit grey tile whose pixel (x, y) is seed + x + 16 y.
inline Bytes GreyTile(int width, int height, int seed)
{
  Bytes b;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      b.push_back(static_cast<std::uint8_t>(seed + x + 16 * y));
  return b;
}

}  // namespace vsitest

namespace vsitest {

// One mask section: first row and its u16 codes.
struct MaskSectionSpec {
  std::uint32_t row = 0;
  std::vector<std::uint16_t> codes;
};
struct MaskTileSpec {
  std::uint32_t column = 0;
  std::uint32_t row = 0;
  std::vector<MaskSectionSpec> sections;
};

// The mask data of field 2023: blob header, mask header, levels of tiles.
inline Bytes MakeMask(std::uint32_t tileWidth, std::uint32_t tileHeight,
                      const std::vector<std::vector<MaskTileSpec>>& levels)
{
  // The blob header is 12 zero bytes. The tile size, one zero byte and the level count follow.
  Bytes out(12, 0);
  PutU32(out, tileWidth);
  PutU32(out, tileHeight);
  out.push_back(0);
  PutU32(out, static_cast<std::uint32_t>(levels.size()));
  for (const auto& tiles : levels) {
    PutU32(out, static_cast<std::uint32_t>(tiles.size()));
    for (const MaskTileSpec& t : tiles) {
      PutU32(out, t.column);
      PutU32(out, t.row);
      PutU32(out, 0);
      PutU32(out, static_cast<std::uint32_t>(t.sections.size()));
      for (const MaskSectionSpec& s : t.sections) {
        PutU32(out, s.row);
        // The stored length is four more than the codes take: two codes give 2 * 2 + 4 = 8.
        PutU32(out, static_cast<std::uint32_t>(s.codes.size() * 2 + 4));
        for (const std::uint16_t code : s.codes)
          PutU16(out, code);
      }
    }
  }
  return out;
}

}  // namespace vsitest
