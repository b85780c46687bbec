// The TIFF container: headers, directory chains, SubIFDs and tag values in
// classic TIFF and BigTIFF of both byte orders, and the refusals of damaged
// directories.
#include "formats/tiff/qixTiffReader.h"
#include "tests/common/TestData.h"
#include "tests/formats/TiffTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>

using namespace tifftest;

namespace {

// One byte layout under test. The name becomes the suffix of the generated test name, so it has to
// be unique and made of letters, digits or underscores.
struct Layout {
  bool big;
  bool little;
  const char* name;
};

class TiffLayoutTest : public ::testing::TestWithParam<Layout> {};

std::uint64_t DoubleBits(double v)
{
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  return bits;
}

// The 32-bit pattern is widened with zeros, so 0.25f gives 0x3E800000 in the low half of the
// result. Converting the float to double first would give a different pattern.
std::uint64_t FloatBits(float v)
{
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits;
}

// Each value is written once and read back in all four layouts. ReadDirectory fills the block,
// moves the offset on to the next directory and returns whether there is one, so the steps of this
// test depend on their order.
TEST_P(TiffLayoutTest, ReadsChainValuesAndArrays)
{
  const Layout layout = GetParam();
  TiffBuilder b(layout.big, layout.little);
  const int d0 = b.AddDirectory();
  const int d1 = b.AddDirectory();
  b.Add(d0, 256, TiffShort, {300});
  b.Add(d0, 257, TiffLong, {70000});
  // Too long for the value field of either format, so this text is stored elsewhere in the file,
  // while "ab" below is short enough to fit in the entry even in classic TIFF.
  b.AddAscii(d0, 271, "Veltrane Slide Scanner");
  b.AddAscii(d0, 305, "ab");
  // A rational is two 32-bit numbers, numerator then denominator. These eight bytes exceed the
  // four of a classic entry but fit the eight of a BigTIFF entry, so both ways of storing it are
  // covered.
  b.Add(d0, 282, TiffRational, {40000, 1});
  b.Add(d0, 258, TiffShort, {8, 8, 16});
  b.Add(d0, 273, TiffLong, {1000, 2000});
  // Stored as 0xFFFB (65531). The reader has to extend the sign from 16 bits to get back -5.
  b.Add(d0, 65000, TiffSShort, {static_cast<std::uint16_t>(-5)});
  b.Add(d0, 65001, TiffDouble, {DoubleBits(2.5)});
  b.Add(d0, 65002, TiffFloat, {FloatBits(0.25f)});
  b.Add(d0, 65003, TiffByte, {7, 9});
  b.Add(d1, 256, TiffLong, {17});
  MemoryFile file(b.Build());

  qixTiffReader reader(&file);
  EXPECT_EQ(reader.IsBigTiff(), layout.big);
  EXPECT_EQ(reader.IsLittleEndian(), layout.little);
  std::int64_t offset = reader.GetFirstIfdOffset();
  qixTiffTagBlock block;
  ASSERT_TRUE(reader.ReadDirectory(offset, block));
  // The first call has already moved the offset to the second directory, which the last block of
  // this test then reads.
  EXPECT_EQ(offset, static_cast<std::int64_t>(b.DirOffset(d1)));

  EXPECT_EQ(reader.GetTagValue(block, 256).GetInt64(), 300);
  EXPECT_EQ(reader.GetTagValue(block, 257).GetInt64(), 70000);
  EXPECT_EQ(reader.GetTagValue(block, 271).GetString(), "Veltrane Slide Scanner");
  EXPECT_EQ(reader.GetTagValue(block, 305).GetString(), "ab");
  EXPECT_DOUBLE_EQ(reader.GetTagValue(block, 282).GetDouble(), 40000.0);
  EXPECT_EQ(reader.GetTagValue(block, 65000).GetInt64(), -5);
  EXPECT_DOUBLE_EQ(reader.GetTagValue(block, 65001).GetDouble(), 2.5);
  EXPECT_DOUBLE_EQ(reader.GetTagValue(block, 65002).GetDouble(), 0.25);
  // An absent tag gives a null value here and does not throw, unlike ReadTagData further down,
  // which refuses one with code 1027.
  EXPECT_TRUE(reader.GetTagValue(block, 999).IsNull());
  EXPECT_TRUE(reader.IsMakerFile(block) == false);

  // SHORT arrays are 2 bytes a value; LONG pairs fit a BigTIFF entry.
  EXPECT_EQ(reader.ReadTagIntegers(block, 258), (std::vector<std::uint64_t>{8, 8, 16}));
  EXPECT_EQ(reader.ReadTagIntegers(block, 273), (std::vector<std::uint64_t>{1000, 2000}));
  EXPECT_EQ(reader.ReadTagIntegers(block, 65003), (std::vector<std::uint64_t>{7, 9}));
  // The last two arguments are the first element and the number of elements, so 1, 1 picks just
  // the second value of {1000, 2000}.
  EXPECT_EQ(reader.ReadTagIntegers(block, 273, 1, 1), (std::vector<std::uint64_t>{2000}));
  // ReadTagArray hands out undecoded bytes. Elements 1 and 2 of {8, 8, 16} are compared with the
  // same numbers encoded by the builder for this layout, four bytes in total.
  const qixBuffer raw = reader.ReadTagArray(block, 258, 1, 2);
  Bytes expected;
  b.Put(expected, 8, 2);
  b.Put(expected, 16, 2);
  ASSERT_EQ(raw.GetSize(), 4u);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), raw.GetData()));
  EXPECT_EQ(reader.ReadTagData(block, 273, true).GetSize(), 8u);

  EXPECT_EQ(Thrown([&] { reader.GetTagValue(block, 258); }),
            std::make_pair(1033, std::string("attempt to read multi-value tag as single")));
  // Two elements from index 1 would need an index 2, which a two-element array does not have. The
  // request is refused, not cut down to the one element left.
  EXPECT_EQ(Thrown([&] { reader.ReadTagArray(block, 273, 1, 2); }),
            std::make_pair(1033, std::string("incorrect number of elements in TIFF tag")));
  // Error 1027 carries just the tag number in hexadecimal as its text.
  EXPECT_EQ(Thrown([&] { reader.ReadTagData(block, 0x1234, true); }), std::make_pair(1027, std::string("0x1234")));
  // A rational has no integer reading, so the type is refused even though the denominator here is
  // 1.
  EXPECT_EQ(Thrown([&] { reader.ReadTagIntegers(block, 282); }).first, 1033);

  // The block is reused: reading the second directory replaces the first one's entries, so tag 256
  // now gives 17, not 300. False together with offset 0 marks the end of the chain.
  EXPECT_FALSE(reader.ReadDirectory(offset, block));
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(reader.GetTagValue(block, 256).GetInt64(), 17);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffLayoutTest,
                         ::testing::Values(Layout{false, true, "ClassicLittle"}, Layout{false, false, "ClassicBig"},
                                           Layout{true, true, "BigTiffLittle"}, Layout{true, false, "BigTiffBig"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Strip or tile offsets and byte counts come in one read when the two
// arrays follow each other (of any integer widths, a few bytes apart, in
// either order, or a slice of each), in two reads otherwise, with the values
// of two separate reads.
TEST_P(TiffLayoutTest, OffsetAndCountArraysTogether)
{
  const Layout& layout = GetParam();
  struct Case {
    const char* name;
    std::uint16_t typeA, typeB;
    std::size_t between;  // bytes of another array between the two
    bool reversed;        // the later array asked for first
    std::uint64_t first, count;
    // File reads expected from the pair call alone, without those for the header and the
    // directory.
    std::uint64_t reads;
  };
  // With arrays stored back to back, the slice rows probe the permitted gap. Elements 2 to 4 of
  // six LONGs end 4 bytes before the array does, and the second slice starts 8 bytes into its own,
  // so 12 bytes lie between and one read is expected. For LONG8 the same slices lie 24 bytes apart
  // and take two. The arrays and the 10-byte filler exceed 8 bytes, so not even BigTIFF can hold
  // them in the entry.
  const Case cases[] = {
      {"long pair", TiffLong, TiffLong, 0, false, 0, 6, 1},
      {"long8 offsets, short counts", TiffLong8, TiffShort, 0, false, 0, 6, 1},
      {"short offsets, long8 counts", TiffShort, TiffLong8, 0, false, 0, 6, 1},
      {"signed values", TiffSShort, TiffSLong, 0, false, 0, 6, 1},
      {"bytes between", TiffLong, TiffLong, 10, false, 0, 6, 1},
      {"far apart", TiffLong, TiffLong, 5000, false, 0, 6, 2},
      {"later asked first", TiffLong, TiffShort, 0, true, 0, 6, 1},
      {"slices", TiffLong, TiffLong, 0, false, 2, 3, 1},
      {"slices of long8", TiffLong8, TiffLong8, 0, false, 2, 3, 2},
  };
  for (const Case& c : cases) {
    // Values are picked so that a wrong width shows: LONG values exceed 16 bits and LONG8 values
    // exceed 32. Signed types run downwards, for SSHORT -3, -6 and so on to -18, kept as 64-bit
    // two's complement because the reader returns unsigned numbers.
    const auto value = [](std::uint16_t type, std::uint64_t k) -> std::uint64_t {
      if (type == TiffSShort || type == TiffSLong)  // negative, sign-extended when read
        return static_cast<std::uint64_t>(-static_cast<std::int64_t>(k + 1) * (type == TiffSShort ? 3 : 70000));
      return type == TiffShort ? 700 + k : type == TiffLong8 ? (std::uint64_t{5} << 40) + k : 90000 + k;
    };
    std::vector<std::uint64_t> a;
    std::vector<std::uint64_t> b;
    for (std::uint64_t k = 0; k < 6; ++k) {
      a.push_back(value(c.typeA, k));
      // The extra 1 keeps the two arrays different at each index even when their types are equal,
      // so an answer with the arrays swapped cannot pass.
      b.push_back(value(c.typeB, k) + 1);
    }
    TiffBuilder builder(layout.big, layout.little);
    const int d = builder.AddDirectory();
    builder.Add(d, 256, TiffLong, {64});
    builder.Add(d, 324, c.typeA, a);
    if (c.between)
      builder.AddRaw(d, 325, TiffByte, c.between, Bytes(c.between, 0xEE));
    builder.Add(d, 326, c.typeB, b);
    MemoryFile file(builder.Build());
    qixTiffReader reader(&file);
    std::int64_t offset = reader.GetFirstIfdOffset();
    qixTiffTagBlock block;
    reader.ReadDirectory(offset, block);

    const auto slice = [&](const std::vector<std::uint64_t>& v) {
      return std::vector<std::uint64_t>(v.begin() + static_cast<std::ptrdiff_t>(c.first),
                                        v.begin() + static_cast<std::ptrdiff_t>(c.first + c.count));
    };
    // The result is one vector: the slice of the tag asked for first, then that of the other,
    // whatever their order in the file. The "slices" row expects 90002, 90003, 90004, 90003,
    // 90004, 90005.
    std::vector<std::uint64_t> expected = c.reversed ? slice(b) : slice(a);
    const std::vector<std::uint64_t> second = c.reversed ? slice(a) : slice(b);
    expected.insert(expected.end(), second.begin(), second.end());
    // Taken after the directory has been read, so that the difference covers only the pair call.
    // The comparison also has to come before the separate reads below, which may raise the counter
    // again.
    const std::uint64_t before = file.GetReadCount();
    const auto got = c.reversed ? reader.ReadTagIntegerPair(block, 326, 324, c.first, c.count)
                                : reader.ReadTagIntegerPair(block, 324, 326, c.first, c.count);
    EXPECT_EQ(file.GetReadCount() - before, c.reads) << c.name;
    EXPECT_EQ(got, expected) << c.name;
    std::vector<std::uint64_t> separate = reader.ReadTagIntegers(block, c.reversed ? 326 : 324, c.first, c.count);
    const auto other = reader.ReadTagIntegers(block, c.reversed ? 324 : 326, c.first, c.count);
    separate.insert(separate.end(), other.begin(), other.end());
    EXPECT_EQ(got, separate) << c.name;

    // Refused as the separate reads are: a tag missing, elements short.
    EXPECT_EQ(Thrown([&] { reader.ReadTagIntegerPair(block, 324, 327, 0, 6); }),
              std::make_pair(1027, std::string("0x147")))
        << c.name;
    // Six elements from index 1 would end at index 6, one past the last of the six.
    EXPECT_EQ(Thrown([&] { reader.ReadTagIntegerPair(block, 324, 326, 1, 6); }),
              std::make_pair(1033, std::string("incorrect number of elements in TIFF tag")))
        << c.name;
  }
}

TEST(TiffReader, SubIfdsHeldInTheEntryAndAtAnOffset)
{
  for (const bool big : {false, true}) {
    TiffBuilder b(big, false);
    const int main = b.AddDirectory();
    // Passing false keeps a directory out of the main chain, so these three can be reached only
    // through the SubIFD tags and the chain runs from main straight to one.
    const int s1 = b.AddDirectory(false);
    const int s2 = b.AddDirectory(false);
    const int s3 = b.AddDirectory(false);
    b.Add(s1, 256, TiffLong, {1});
    b.Add(s2, 256, TiffLong, {2});
    b.Add(s3, 256, TiffLong, {3});
    const int one = b.AddDirectory();
    // Three references take 12 bytes in classic TIFF and 24 in BigTIFF, more than either entry
    // holds, so the entry gives the offset of an array.
    b.AddDirRefs(main, 330, big ? TiffIfd8 : TiffIfd, {s1, s2, s3});
    // LONG is used in BigTIFF as well. The files are big-endian, so the four bytes sit at the
    // start of the eight-byte field, and reading the whole field as one number would shift the
    // offset up by 32 bits.
    b.AddDirRefs(one, 330, TiffLong, {s2});
    MemoryFile file(b.Build());
    qixTiffReader reader(&file);
    std::int64_t offset = reader.GetFirstIfdOffset();
    qixTiffTagBlock block;
    ASSERT_TRUE(reader.ReadDirectory(offset, block));
    const auto subs = reader.ReadTagIntegers(block, 330);
    ASSERT_EQ(subs.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      // ReadDirectory overwrites the offset it is given, so each SubIFD gets its own variable and
      // the position in the main chain is kept for the read after the loop.
      std::int64_t at = static_cast<std::int64_t>(subs[static_cast<std::size_t>(i)]);
      qixTiffTagBlock sub;
      EXPECT_FALSE(reader.ReadDirectory(at, sub));
      EXPECT_EQ(reader.GetTagValue(sub, 256).GetInt64(), i + 1);
    }
    EXPECT_FALSE(reader.ReadDirectory(offset, block));
    // A single LONG SubIFD is the offset itself, held in the entry.
    EXPECT_EQ(reader.ReadTagIntegers(block, 330), (std::vector<std::uint64_t>{b.DirOffset(s2)})) << big;
    // The same directory reached twice is a loop of the tree.
    std::int64_t again = static_cast<std::int64_t>(b.DirOffset(s2));
    // The reader remembers directories across the chain and the SubIFDs. s2 was read in the loop
    // above, so one reader cannot read it a second time, even by an explicit request.
    EXPECT_EQ(Thrown([&] { reader.ReadDirectory(again, block); }),
              std::make_pair(1033, std::string("Circular IFD reference detected")));
  }
}

TEST(TiffReader, InlineTextsFollowTheReadersRule)
{
  struct NoInlineReader final : qixTiffReader {
    using qixTiffReader::qixTiffReader;
    bool AllowsInlineStrings() const override { return false; }
  };
  TiffBuilder b(false, true);
  const int d = b.AddDirectory();
  // Added before the texts that refer to it, because its offset has to fit in the single byte
  // written into the entry of tag 270 below.
  const std::uint64_t text = b.AddData({'x', 'y', 'z', 0});
  // Count 4: "abc" held in the entry for the base reader; the maker's
  // single-file format writes even short texts at an offset.
  b.AddRaw(d, 305, TiffAscii, 4, {'a', 'b', 'c', 0});
  // Count 4 would fit in the entry, but these four bytes are a little-endian offset. Only a reader
  // that does not allow inline strings follows it to "xyz".
  b.AddRaw(d, 270, TiffAscii, 4, {static_cast<std::uint8_t>(text), 0, 0, 0});
  MemoryFile file(b.Build());
  qixTiffReader base(&file);
  // Directories already seen are tracked per reader, which is why both readers can read the same
  // directory of one file.
  NoInlineReader noInline(&file);
  std::int64_t o1 = base.GetFirstIfdOffset();
  std::int64_t o2 = o1;
  qixTiffTagBlock b1;
  qixTiffTagBlock b2;
  base.ReadDirectory(o1, b1);
  noInline.ReadDirectory(o2, b2);
  EXPECT_EQ(base.GetTagValue(b1, 305).GetString(), "abc");
  EXPECT_EQ(noInline.GetTagValue(b2, 270).GetString(), "xyz");
}

// Damaged single values fall back to zero or an empty text, so one bad tag does not stop the
// caller, whereas a damaged array or an unusable data type throws.
TEST(TiffReader, ValuesOutsideTheFile)
{
  TiffBuilder b(false, true);
  const int d = b.AddDirectory();
  // The bytes are the little-endian offset 0x00FFFFF0, almost 16 MiB, far past the end of this
  // small file.
  b.AddRaw(d, 282, TiffRational, 1, {0xF0, 0xFF, 0xFF, 0x00});       // offset beyond the end
  b.AddRaw(d, 270, TiffAscii, 100, {0xF0, 0xFF, 0xFF, 0x00});        // text beyond the end
  b.AddRaw(d, 273, TiffLong, 3, {0xF0, 0xFF, 0xFF, 0x00});           // array beyond the end
  b.Add(d, 283, TiffRational, {5, 0});                               // denominator 0
  b.AddRaw(d, 0x9999, TiffUndefined, 1, {1, 0, 0, 0});
  b.AddRaw(d, 0x9998, 99, 1, {1, 0, 0, 0});
  MemoryFile file(b.Build());
  qixTiffReader reader(&file);
  std::int64_t offset = reader.GetFirstIfdOffset();
  qixTiffTagBlock block;
  reader.ReadDirectory(offset, block);
  // The fallback for an unreadable rational is an integer zero, so its type differs from that of a
  // rational that was read properly.
  EXPECT_EQ(reader.GetTagValue(block, 282).GetType(), qixVariant::TypeInteger);
  EXPECT_EQ(reader.GetTagValue(block, 282).GetInt64(), 0);
  EXPECT_EQ(reader.GetTagValue(block, 283).GetInt64(), 0);
  EXPECT_EQ(reader.GetTagValue(block, 270).GetString(), "");
  EXPECT_EQ(Thrown([&] { reader.ReadTagIntegers(block, 273); }).first, 1037);
  EXPECT_EQ(Thrown([&] { reader.GetTagValue(block, 0x9999); }), std::make_pair(1033, std::string("undefined datatype")));
  EXPECT_EQ(Thrown([&] { reader.GetTagValue(block, 0x9998); }),
            std::make_pair(1033, std::string("unrecognised datatype")));
}

// Headers and directories that a reader must refuse, with the refusal.
struct DamagedCase {
  const char* name;
  // Called inside the test body, so each case builds its own bytes when it runs.
  std::function<Bytes()> make;
  int code;
  const char* message;  // null: not compared
};

class TiffDamagedTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(TiffDamagedTest, IsRefused)
{
  const DamagedCase& c = GetParam();
  MemoryFile file(c.make());
  const auto thrown = Thrown([&] {
    // The reader is constructed inside the lambda so that refusals of the header are caught in the
    // same way as those of a directory.
    qixTiffReader reader(&file);
    std::int64_t offset = reader.GetFirstIfdOffset();
    qixTiffTagBlock block;
    // Bounds the walk to 100 directories. If a loop went undetected, the test would fail with no
    // error thrown instead of running forever.
    int guard = 0;
    while (reader.ReadDirectory(offset, block) && ++guard < 100) {
    }
  });
  EXPECT_EQ(thrown.first, c.code) << thrown.second;
  if (c.message) {
    EXPECT_EQ(thrown.second, c.message);
  }
}

// A minimal valid file of one directory with one entry. The cases below change or cut single bytes
// of it, so they rely on this plain structure.
Bytes Simple(bool big, bool little)
{
  TiffBuilder b(big, little);
  b.Add(b.AddDirectory(), 256, TiffLong, {1});
  return b.Build();
}

// Codes 4 and 6 come from the header, 1033 from a loop in the chain, and 1037 from data or counts
// out of range. The first case holds ten bytes, more than the eight of a classic header, and is
// refused all the same.
const DamagedCase kDamaged[] = {
    {"tiff-short-header", [] { return Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}; }, 4, nullptr},
    {"tiff-bad-version",
     [] {
       Bytes f = Simple(false, true);
       // Low byte of the little-endian version number, which is 42 for classic TIFF and 43 for
       // BigTIFF; 41 is neither.
       f[2] = 41;
       return f;
     },
     6, "memory.tif is not a TIFF file: it does not start with a TIFF or BigTIFF header"},
    {"bigtiff-offset-size-4",
     [] {
       Bytes f = Simple(true, true);
       // In BigTIFF, bytes 4 and 5 give the size of an offset, which has to be 8.
       f[4] = 4;
       return f;
     },
     6, "invalid offset size in BigTIFF image memory.tif"},
    {"tiff-directory-self-loop",
     [] {
       TiffBuilder b(false, false);
       const int d = b.AddDirectory();
       b.Add(d, 256, TiffLong, {1});
       b.SetNextDir(d, d);
       return b.Build();
     },
     1033, "Circular IFD reference detected"},
    {"tiff-directory-loop",
     [] {
       TiffBuilder b(true, true);
       const int d0 = b.AddDirectory();
       const int d1 = b.AddDirectory();
       b.Add(d0, 256, TiffLong, {1});
       b.Add(d1, 256, TiffLong, {1});
       // The chain runs d0, d1, d0, so the loop is met only on the third step, unlike the case
       // above where a directory names itself.
       b.SetNextDir(d1, d0);
       return b.Build();
     },
     1033, "Circular IFD reference detected"},
    {"tiff-directory-offset-past-end",
     [] {
       TiffBuilder b(false, true);
       // Below 2^31, so the offset stays positive even as a signed 32-bit number and can be
       // refused only for lying past the end.
       b.SetNextOffset(b.AddDirectory(), 0x7FFF0000);
       return b.Build();
     },
     1037, nullptr},
    {"tiff-directory-truncated",
     [] {
       Bytes f = Simple(false, true);
       // When the directory is last in the file, this removes its 4-byte next offset and the final
       // two bytes of its only entry.
       f.erase(f.end() - 6, f.end());
       return f;
     },
     1037, nullptr},
    {"bigtiff-too-many-tags",
     [] {
       Bytes f = Simple(true, true);
       // A BigTIFF header holds the first directory's offset in bytes 8 to 15. The two low bytes
       // are enough for a file this small.
       const std::uint64_t dir = f[8] | (f[9] << 8);
       f[dir] = 0;
       f[dir + 1] = 0;
       f[dir + 2] = 1;  // 65,536 entries
       return f;
     },
     1037, "too many tags"},
    {"bigtiff-too-many-values",
     [] {
       Bytes f = Simple(true, true);
       const std::uint64_t dir = f[8] | (f[9] << 8);
       // Skips the 8-byte entry count, then the tag and type (4 bytes), then the low half of the
       // value count. A 1 in the next byte adds 2^32 to the count of 1 already there.
       f[dir + 8 + 4 + 4] = 1;  // count 2^32 + 1
       return f;
     },
     1037, "too many values for tag"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TiffDamagedTest, ::testing::ValuesIn(kDamaged), [](const auto& info) {
  std::string name = info.param.name;
  // Test names may hold only letters, digits and underscores, so the hyphens have to go.
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

TEST(TiffReader, ClassicFilesOfFourGigabytesCarryHighWords)
{
  // Header bytes 8-11 hold 1: the first directory lies 4 GiB above the
  // offset in bytes 4-7; after the directory come the high word of the next
  // offset and one high word per entry.
  const std::int64_t base = std::int64_t{1} << 32;
  // Low word 0x00000100 and high word 1 together give the directory offset 0x100000100.
  Bytes header = {'I', 'I', 42, 0, 0x00, 0x01, 0, 0, 1, 0, 0, 0};
  MemoryFile file(header);
  TiffBuilder enc(false, true);
  Bytes dir;
  enc.Put(dir, 2, 2);                                            // two entries
  // The field width is chosen by value: tag and type are written in 2 bytes, count and value in 4.
  // This works only while no count or value equals the tag number or 4, so keep that in mind when
  // changing the numbers, here and in the next loop.
  for (const std::uint64_t v : {256, 4, 1, 640})                 // ImageWidth LONG 1 = 640
    enc.Put(dir, v, v == 256 || v == 4 ? 2 : 4);
  for (const std::uint64_t v : {273, 4, 1, 0x20})                // StripOffsets LONG 1, low word 0x20
    enc.Put(dir, v, v == 273 || v == 4 ? 2 : 4);
  enc.Put(dir, 0, 4);                                            // next offset, low word
  enc.Put(dir, 0, 4);                                            // next offset, high word
  enc.Put(dir, 0, 4);                                            // high word of entry 0
  // High words follow in the order of the entries. This one turns the low word 0x20 into 4 GiB +
  // 0x20, while the zero before it leaves the width at 640.
  enc.Put(dir, 1, 4);                                            // high word of entry 1
  file.Place(base + 0x100, dir);

  qixTiffReader reader(&file);
  EXPECT_EQ(reader.GetFirstIfdOffset(), base + 0x100);
  std::int64_t offset = reader.GetFirstIfdOffset();
  qixTiffTagBlock block;
  EXPECT_FALSE(reader.ReadDirectory(offset, block));
  EXPECT_EQ(reader.GetTagValue(block, 256).GetInt64(), 640);
  EXPECT_EQ(reader.GetTagValue(block, 273).GetInt64(), base + 0x20);
}

// Tags go in from 300 down to 280 with the values 0 to 20. The 21st entry exceeds the capacity of
// 20 and doubles it to 40, and entries stay in insertion order until Sort is called.
TEST(TiffTagBlock, GrowsSortsAndWrites)
{
  qixTiffTagBlock block;
  block.Reset(20);
  for (std::uint16_t i = 0; i < 21; ++i)
    block.AddEntry(static_cast<std::uint16_t>(300 - i), TiffShort, 1, i);
  EXPECT_EQ(block.GetCapacity(), 40u);
  ASSERT_EQ(block.GetCount(), 21);
  EXPECT_EQ(block.GetEntry(20).tag, 280);
  block.AddEntry(290, TiffLong, 1, 1000);  // equal tags keep their order
  block.Sort();
  for (std::size_t i = 1; i < block.GetCount(); ++i)
    EXPECT_LE(block.GetEntry(i - 1).tag, block.GetEntry(i).tag);
  // IndexOf has to give the first of the equal tags. After sorting, tags 280 to 289 fill indexes 0
  // to 9, so the two entries for 290 lie at 10 and 11: first the original with value 10, then the
  // later one with 1000.
  const int first290 = block.IndexOf(290);
  EXPECT_EQ(block.GetEntry(static_cast<std::size_t>(first290)).value, 10u);
  EXPECT_EQ(block.GetEntry(static_cast<std::size_t>(first290) + 1).value, 1000u);
}

}  // namespace

namespace {

// The directory structure of the real sample files, as tifffile reports it.
struct RealChain {
  // Relative to the tiff directory of the test data, and also the source of the test name.
  const char* path;
  bool big;
  bool little;
  int directories;  // main chain
  int width;        // of the first directory
  int height;
  int subIfds;      // all directories reached through SubIFDs
  int code;         // 0, or the error that stops the walk
};

class TiffRealChainTest : public ::testing::TestWithParam<RealChain> {};

// Counts the directories below a block, depth first. Recursion ends where a directory yields no
// SubIFD offsets, or at depth 8, so at most nine levels are read.
int WalkSubIfds(qixTiffReader& reader, const qixTiffTagBlock& block, int depth)
{
  int count = 0;
  for (const std::uint64_t offset : reader.ReadTagIntegers(block, qixTiffTag::SubIFDs)) {
    // A copy, because ReadDirectory replaces it with the offset of the next directory. That next
    // offset is dropped here, so only the directory named by the tag is counted.
    std::int64_t at = static_cast<std::int64_t>(offset);
    qixTiffTagBlock sub;
    reader.ReadDirectory(at, sub);
    count += 1 + (depth < 8 ? WalkSubIfds(reader, sub, depth + 1) : 0);
  }
  return count;
}

TEST_P(TiffRealChainTest, WalksDirectoriesAndSubIfds)
{
  const RealChain& c = GetParam();
  QIX_REQUIRE_TESTDATA(std::string("tiff/") + c.path);
  qixLocalFile file(qixFilename(testdata_path.string()));
  int directories = 0;
  int subIfds = 0;
  int width = 0;
  int height = 0;
  const auto thrown = Thrown([&] {
    qixTiffReader reader(&file);
    EXPECT_EQ(reader.IsBigTiff(), c.big);
    EXPECT_EQ(reader.IsLittleEndian(), c.little);
    std::int64_t offset = reader.GetFirstIfdOffset();
    // The last directory is read in full although ReadDirectory returns false for it. The result
    // is therefore tested only after the block has been used; making the call the loop condition
    // would leave the last directory out.
    bool more = true;
    while (more) {
      qixTiffTagBlock block;
      more = reader.ReadDirectory(offset, block);
      // Only the first directory supplies the size that is compared, while all of them are
      // counted.
      if (directories++ == 0) {
        width = reader.GetTagValue(block, qixTiffTag::ImageWidth).GetInt();
        height = reader.GetTagValue(block, qixTiffTag::ImageLength).GetInt();
      }
      subIfds += WalkSubIfds(reader, block, 0);
    }
  });
  // Thrown reports -1 when nothing was thrown, whereas the table marks a clean walk with 0.
  EXPECT_EQ(thrown.first, c.code == 0 ? -1 : c.code) << thrown.second;
  // For files that stop with an error, the counts and sizes in the table are just zeros and are
  // not compared.
  if (c.code == 0) {
    EXPECT_EQ(directories, c.directories);
    EXPECT_EQ(subIfds, c.subIfds);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
}

const RealChain kRealChains[] = {
    {"bigtiff/BigTIFF.tif", true, true, 1, 64, 64, 0, 0},
    {"bigtiff/BigTIFFMotorola.tif", true, false, 1, 64, 64, 0, 0},
    {"bigtiff/ScanImageBigTIFFv57.tif", true, true, 4, 64, 64, 0, 0},
    {"bigtiff/image-tiff-seq-1c-8b-tiled-bigtiff.tiff", true, true, 1, 16, 16, 0, 0},
    {"pyramidal/pathml-small_HE_levels.tiff", false, true, 4, 300, 250, 0, 0},
    {"subifd/subsubifds.tif", false, true, 3, 32, 32, 3, 0},  // chains inside SubIFDs are not followed
    {"tiled/image-tiff-tiled-jpeg-rgb-u8.tif", false, true, 1, 374, 499, 0, 0},
    {"tiled/libtiffpic-quad-tile.tif", false, false, 1, 512, 384, 0, 0},
    {"tiled/libvips-ojpeg-tile.tif", false, false, 1, 234, 213, 0, 0},
    {"tiled/pillow-tiff_tiled_planar_lzw.tiff", false, true, 1, 278, 374, 0, 0},
    {"malformed/tifftools-bad_header1.tif", false, true, 0, 0, 0, 0, 6},
    {"malformed/tifftools-bad_ifd_offset.tif", false, true, 0, 0, 0, 0, 1037},
    {"malformed/tifftools-bad_subifd_offset.tif", false, true, 0, 0, 0, 0, 1037},
};

INSTANTIATE_TEST_SUITE_P(Files, TiffRealChainTest, ::testing::ValuesIn(kRealChains), [](const auto& info) {
  std::string name = info.param.path;
  // Slashes, dots and hyphens of the path all become underscores, so two paths that differ only in
  // such characters would clash as test names.
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch)))
      ch = '_';
  return name;
});

}  // namespace
