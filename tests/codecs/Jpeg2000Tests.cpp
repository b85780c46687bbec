// JPEG 2000 images: real files and streams made by opj_compress, decoded
// like opj_decompress decodes them, also from inside a larger file; the
// damaged sample files and broken streams give errors.
#include <gtest/gtest.h>

#include "codecs/jpeg2000/qixJpeg2000Image.h"
#include "codecs/jpeg2000/qixJpeg2000Samples.h"
#include "codecs/jpeg2000/qixUicBuffer.h"
#include "files/qixFileRegion.h"
#include "foundation/qixException.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "tests/codecs/CodecTestSupport.h"
#include "tests/common/TestData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>
#include <functional>
#include <thread>

namespace fs = std::filesystem;
using namespace qixtest::codecs;

namespace {

bool HaveOpenJpegTools()
{
  return HaveTool("opj_compress") && HaveTool("opj_decompress");
}

std::unique_ptr<qixFile> LocalFile(const fs::path& path)
{
  return std::make_unique<qixLocalFile>(qixFilename(path.string()));
}

// No compression code, size or depth is given from outside, so the stream's own header decides
// them. Other tests pass these values in the way a container would.
std::unique_ptr<qixJpeg2000FileImage> OpenStandalone(const fs::path& path)
{
  return std::make_unique<qixJpeg2000FileImage>(LocalFile(path), 0, qixSize{}, 0);
}

// The raw image starts without a size or format and takes both from the conversion, so the samples
// keep the depth that the image reports.
Picture Decode(qixImage& image)
{
  qixRawBufferImage raw;
  image.ConvertTo(raw, qixEmptyOptions);
  return FromRaw(raw);
}

// What opj_decompress makes of the file, as a PGM or PPM.
Picture Oracle(const fs::path& input, const fs::path& folder, int channels)
{
  // opj_decompress picks its output format from the extension, so the channel count has to be
  // right. The result goes to the given folder, away from the sample files.
  const fs::path output = folder / (input.stem().string() + (channels == 1 ? ".pgm" : ".ppm"));
  EXPECT_TRUE(RunTool("opj_decompress -i " + Quote(input) + " -o " + Quote(output))) << input;
  return ReadPnm(output);
}

// A file holding junk, the stream, and more junk; returns the stream's
// offset.
std::int64_t EmbedInLargerFile(const fs::path& stream, const fs::path& container)
{
  // The filler before and after the stream differs, and neither is valid JPEG 2000 data, so
  // reading from the wrong offset does not go unnoticed.
  std::vector<std::uint8_t> bytes(1234, 0xA5);
  const std::vector<std::uint8_t> inner = ReadBytes(stream);
  bytes.insert(bytes.end(), inner.begin(), inner.end());
  bytes.insert(bytes.end(), 777, 0x5A);
  WriteBytes(container, bytes);
  return 1234;
}

// Gives 0 when nothing is thrown and then leaves the message as it was. Exceptions of other types
// pass through and fail the test.
int ExceptionCode(const std::function<void()>& action, qixString* message = nullptr)
{
  try {
    action();
  } catch (const qixException& e) {
    if (message != nullptr)
      *message = e.GetMessage();
    return e.GetErrorCode();
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The sample files

struct SampleFile {
  // Relative to the jp2 folder of the test data; its stem also becomes the name of the case.
  const char* path;
  int channels;
  // Largest sample difference allowed: YCbCr streams go through slightly
  // different conversion equations here and in opj_decompress.
  int tolerance;
};

// Names the case in test output.
inline void PrintTo(const SampleFile& s, std::ostream* out)
{
  *out << s.path;
}

class Jpeg2000SampleTest : public testing::TestWithParam<SampleFile> {};

TEST_P(Jpeg2000SampleTest, DecodesLikeOpjDecompress)
{
  const SampleFile& sample = GetParam();
  // The macro supplies testdata_path, which the lines below use.
  QIX_REQUIRE_TESTDATA(fs::path("jp2") / sample.path);
  if (!HaveTool("opj_decompress"))
    GTEST_SKIP() << "opj_decompress is not installed";
  const fs::path folder = qixtest::TempDir("jp2-sample");
  auto image = OpenStandalone(testdata_path);
  EXPECT_EQ(image->GetNoChannels(), sample.channels);
  const Picture ours = Decode(*image);
  const Picture theirs = Oracle(testdata_path, folder, sample.channels);
  EXPECT_EQ(image->GetRawPixelDimensions(), (qixSize{theirs.width, theirs.height}));
  EXPECT_EQ(ours.maxval, theirs.maxval);
  const int difference = MaxDifference(ours, theirs);
  // Needed beside the upper limit: MaxDifference gives -1 for pictures of different shape, and -1
  // would pass as a small difference.
  EXPECT_GE(difference, 0) << "size or channels differ";
  EXPECT_LE(difference, sample.tolerance);
}

// Only the subsampled file is allowed a difference; the others must match to the last bit.
INSTANTIATE_TEST_SUITE_P(
    Files, Jpeg2000SampleTest,
    testing::Values(SampleFile{"conformance/p0_01.j2k", 1, 0}, SampleFile{"conformance/p0_03.j2k", 1, 0},
                    SampleFile{"conformance/p0_04.j2k", 3, 0}, SampleFile{"conformance/p0_12.j2k", 1, 0},
                    SampleFile{"conformance/p0_14.j2k", 3, 0}, SampleFile{"conformance/p0_15.j2k", 1, 0},
                    SampleFile{"conformance/p1_01.j2k", 1, 0}, SampleFile{"conformance/p1_06.j2k", 3, 0},
                    SampleFile{"conformance/file1.jp2", 3, 0}, SampleFile{"conformance/file4.jp2", 1, 0},
                    SampleFile{"conformance/subsampling_1.jp2", 3, 2}, SampleFile{"encoders/aware.jp2", 3, 0},
                    SampleFile{"encoders/erdas-sandiego3i_5.5.jp2", 3, 0}, SampleFile{"encoders/kakadu71.jp2", 3, 0},
                    SampleFile{"encoders/openJPEG15.jp2", 3, 0}, SampleFile{"libvips/Bretagne2_4.j2k", 3, 0},
                    SampleFile{"libvips/world.jp2", 3, 0}, SampleFile{"pillow/16bit.cropped.j2k", 1, 0},
                    SampleFile{"pillow/test-card-lossy-tiled.jp2", 3, 0}),
    [](const testing::TestParamInfo<SampleFile>& info) {
      // GoogleTest accepts just letters, digits and underscores in these names, so "16bit.cropped"
      // becomes "16bit_cropped". Two files with the same stem would clash.
      std::string name = fs::path(info.param.path).stem().string();
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
          c = '_';
      return name;
    });

TEST(Jpeg2000Damaged, SampleFilesGiveErrors)
{
  for (const char* name : {"encoders/last_byte_missing.jp2", "encoders/oj-ppt-tilepart-header.jp2"}) {
    SCOPED_TRACE(name);
    const fs::path path = qixtest::TestDataDir() / "jp2" / name;
    // One absent file ends the whole test as skipped, including names later in the list.
    if (qixtest::TestDataDir().empty() || !fs::exists(path))
      GTEST_SKIP() << "sample file absent: " << name;
    qixString message;
    // Opening and decoding run in the same action, so the fault may show in the header or in the
    // data; the start of the message is common to both.
    const int code = ExceptionCode([&] { Decode(*OpenStandalone(path)); }, &message);
    EXPECT_EQ(code, 1037);
    EXPECT_TRUE(message.starts_with("Failed to read JPEG 2000")) << message;
  }
}

// ---------------------------------------------------------------------------
// Streams made by opj_compress (three resolution levels suit small pictures)

struct MadeStream {
  // The extension decides whether opj_compress writes a bare code stream or a JP2 file with boxes;
  // the bits set the maxval of the source.
  const char* name;
  int channels;
  int bits;
  const char* extension;
};

// Names the case in test output.
inline void PrintTo(const MadeStream& s, std::ostream* out)
{
  *out << s.name;
}

class Jpeg2000MadeTest : public testing::TestWithParam<MadeStream> {};

TEST_P(Jpeg2000MadeTest, DecodesLikeOpjDecompressAlsoInsideALargerFile)
{
  const MadeStream& made = GetParam();
  if (!HaveOpenJpegTools())
    GTEST_SKIP() << "opj_compress / opj_decompress are not installed";
  const fs::path folder = qixtest::TempDir("jp2-made");
  // Both sides are odd, so the halves of each resolution level are unequal. 12 bits give a maxval
  // of (1 << 12) - 1 = 4095.
  const Picture source = MakePicture(45, 29, made.channels, (1 << made.bits) - 1);
  const fs::path input = folder / (made.channels == 1 ? "in.pgm" : "in.ppm");
  WritePnm(input, source);
  const fs::path stream = folder / (std::string("stream.") + made.extension);
  ASSERT_TRUE(RunTool("opj_compress -n 3 -i " + Quote(input) + " -o " + Quote(stream)));

  const Picture theirs = Oracle(stream, folder, made.channels);
  // Shows that the reference itself is right before the decoder is measured against it.
  EXPECT_EQ(MaxDifference(theirs, source), 0) << "opj_compress is lossless by default";

  auto image = OpenStandalone(stream);
  EXPECT_EQ(image->GetBitsPerChannel(), made.bits);
  EXPECT_EQ(image->GetRawPixelDimensions(), (qixSize{45, 29}));
  EXPECT_EQ(MaxDifference(Decode(*image), theirs), 0);

  const fs::path container = folder / "container.bin";
  const std::int64_t offset = EmbedInLargerFile(stream, container);
  qixLocalFile outer{qixFilename(container.string())};
  // The region holds a pointer to the outer file, which is declared first and so is destroyed
  // after the image that owns the region.
  auto region = std::make_unique<qixFileRegion>(&outer, offset, static_cast<std::int64_t>(fs::file_size(stream)));
  qixJpeg2000FileImage inner(std::move(region), 0, qixSize{}, 0);
  EXPECT_EQ(MaxDifference(Decode(inner), theirs), 0);
}

INSTANTIATE_TEST_SUITE_P(Streams, Jpeg2000MadeTest,
                         testing::Values(MadeStream{"grey8_j2k", 1, 8, "j2k"}, MadeStream{"grey12_j2k", 1, 12, "j2k"},
                                         MadeStream{"rgb8_j2k", 3, 8, "j2k"}, MadeStream{"rgb12_j2k", 3, 12, "j2k"},
                                         MadeStream{"grey8_jp2", 1, 8, "jp2"}, MadeStream{"grey12_jp2", 1, 12, "jp2"},
                                         MadeStream{"rgb8_jp2", 3, 8, "jp2"}, MadeStream{"rgb12_jp2", 3, 12, "jp2"}),
                         [](const testing::TestParamInfo<MadeStream>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// JP2 files with a palette: a one-component stream of indices wrapped in JP2
// boxes with "pclr" and "cmap" boxes; decoded through the palette as
// opj_decompress decodes them.

namespace {

// Highest byte first: the value 300 in 2 bytes gives 01 2C. Bits above the given width are
// dropped.
void PutBig(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
  for (int i = bytes - 1; i >= 0; --i)
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The length covers the 8 bytes of length and type as well as the body, so an inner box must be
// complete before the box around it is written. The type has to be four characters long.
void PutBox(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body)
{
  PutBig(out, body.size() + 8, 4);
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
}

// The palette entry of index i in column k at the depth.
unsigned PaletteEntry(int i, int k, int bits)
{
  // The columns are 91 apart, so an exchange of columns shows up in the samples. Entry 2 of column
  // 1 at 8 bits is 74 + 91 + 4 = 169.
  return static_cast<unsigned>((i * 37 + k * 91 + (i * i) % 13) % (1 << bits));
}

// Expects a code stream with a single 8-bit component of indices. The header box must come before
// the code stream, because a decoder needs the palette and the channel mapping to make sense of
// the indices.
std::vector<std::uint8_t> PaletteJp2(const std::vector<std::uint8_t>& codestream, int width, int height, int columns,
                                     int bits, int entries)
{
  std::vector<std::uint8_t> file;
  PutBox(file, "jP  ", {0x0D, 0x0A, 0x87, 0x0A});
  PutBox(file, "ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '});
  std::vector<std::uint8_t> header;
  std::vector<std::uint8_t> ihdr;
  PutBig(ihdr, static_cast<std::uint64_t>(height), 4);
  PutBig(ihdr, static_cast<std::uint64_t>(width), 4);
  // One component, the plane of indices, however many columns the palette has. The colour box
  // below describes the picture after the palette instead: 17 for grey, 16 for sRGB.
  PutBig(ihdr, 1, 2);
  // The first 7 is the depth of 8 bits, stored less one; the second is the code for JPEG 2000
  // compression.
  ihdr.insert(ihdr.end(), {7, 7, 0, 0});
  PutBox(header, "ihdr", ihdr);
  PutBox(header, "colr", {1, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(columns == 1 ? 17 : 16)});
  std::vector<std::uint8_t> pclr;
  // Entry count, column count, one depth for each column stored less one, and then the entries row
  // by row. A value takes whole bytes: 12 bits need (12 + 7) / 8 = 2, 5 bits need 1.
  PutBig(pclr, static_cast<std::uint64_t>(entries), 2);
  pclr.push_back(static_cast<std::uint8_t>(columns));
  for (int k = 0; k < columns; ++k)
    pclr.push_back(static_cast<std::uint8_t>(bits - 1));
  for (int i = 0; i < entries; ++i)
    for (int k = 0; k < columns; ++k)
      PutBig(pclr, PaletteEntry(i, k, bits), (bits + 7) / 8);
  PutBox(header, "pclr", pclr);
  std::vector<std::uint8_t> cmap;
  // One record for each output channel: component 0, mapped through the palette, column k. Without
  // it the palette would not be tied to the indices.
  for (int k = 0; k < columns; ++k)
    cmap.insert(cmap.end(), {0, 0, 1, static_cast<std::uint8_t>(k)});
  PutBox(header, "cmap", cmap);
  PutBox(file, "jp2h", header);
  PutBox(file, "jp2c", codestream);
  return file;
}

}  // namespace

TEST(Jpeg2000Palette, IndicesAreShownThroughThePalette)
{
  if (!HaveOpenJpegTools())
    GTEST_SKIP() << "opj_compress / opj_decompress are not installed";
  struct Case {
    const char* name;
    int columns;
    int bits;
    int entries;
  };
  // Covers one and three columns, entries of one and two bytes, and palettes with fewer than 256
  // entries.
  const Case cases[] = {{"rgb8", 3, 8, 256}, {"grey8", 1, 8, 256}, {"rgb12", 3, 12, 200}, {"rgb5-small", 3, 5, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = qixtest::TempDir((std::string("jp2-palette-") + c.name).c_str());
    // The largest index is the entry count less one, so no pixel points outside the palette.
    const Picture indices = MakePicture(45, 29, 1, c.entries - 1);
    WritePnm(folder / "indices.pgm", indices);
    ASSERT_TRUE(RunTool("opj_compress -n 3 -i " + Quote(folder / "indices.pgm") + " -o " + Quote(folder / "i.j2k")));
    const fs::path file = folder / "palette.jp2";
    WriteBytes(file, PaletteJp2(ReadBytes(folder / "i.j2k"), 45, 29, c.columns, c.bits, c.entries));

    const Picture theirs = Oracle(file, folder, c.columns);
    // Must hold before the next check, which finds pixel 4 of row 3 by the column count: index 139
    // in the plane of indices, sample 417 in a three-channel picture.
    ASSERT_EQ(theirs.channels, c.columns);
    // The oracle applied the palette to the indices.
    EXPECT_EQ(theirs.samples[(3 * 45 + 4) * c.columns], PaletteEntry(indices.samples[3 * 45 + 4], 0, c.bits));

    auto image = OpenStandalone(file);
    EXPECT_EQ(image->GetNoChannels(), c.columns);
    // The depth is that of the palette's entries, not of the 8-bit indices.
    EXPECT_EQ(image->GetBitsPerChannel(), c.bits);
    EXPECT_EQ(MaxDifference(Decode(*image), theirs), 0);
  }
}

TEST(Jpeg2000Depth, TwelveBitGreyFillsSixteenBitsAndNarrowsToEight)
{
  if (!HaveOpenJpegTools())
    GTEST_SKIP() << "opj_compress is not installed";
  const fs::path folder = qixtest::TempDir("jp2-depth");
  const Picture source = MakePicture(20, 12, 1, 4095);
  WritePnm(folder / "in.pgm", source);
  ASSERT_TRUE(RunTool("opj_compress -n 3 -i " + Quote(folder / "in.pgm") + " -o " + Quote(folder / "s.j2k")));
  auto image = OpenStandalone(folder / "s.j2k");
  EXPECT_EQ(image->GetBitsPerChannel(), 12);

  // A 16-bit grey target, wider than the stream's 12 bits.
  qixRawBufferImage wide(20, 12, {16, 1, 2, 4, 3});
  image->ConvertTo(wide, qixEmptyOptions);
  qixRawBufferImage narrow(20, 12, qixPixelFormatGrey8);
  image->ConvertTo(narrow, qixEmptyOptions);
  const Picture w = FromRaw(wide);
  const Picture n = FromRaw(narrow);
  for (std::size_t i = 0; i < source.samples.size(); ++i) {
    // Widening shifts left by four bits, so the largest sample 4095 becomes 65520 and not 65535.
    ASSERT_EQ(w.samples[i], source.samples[i] * 16) << i;
    // Narrowing drops the low four bits without rounding: 15 becomes 0 and 4095 becomes 255.
    ASSERT_EQ(n.samples[i], source.samples[i] >> 4) << i;
  }
  // A container that states 16 bits (a tile's own bits per sample) gets the
  // samples at that depth.
  qixJpeg2000FileImage preset(LocalFile(folder / "s.j2k"), 34712, qixSize{20, 12}, 16);
  EXPECT_EQ(preset.GetBitsPerChannel(), 16);
  // The decoded picture takes the stated depth, so the same stream now gives samples 16 times
  // larger.
  const Picture p = Decode(preset);
  for (std::size_t i = 0; i < source.samples.size(); ++i)
    ASSERT_EQ(p.samples[i], source.samples[i] * 16) << i;
}

TEST(Jpeg2000Colour, CompressionCodeChoosesYCbCrOrRgb)
{
  if (!HaveOpenJpegTools())
    GTEST_SKIP() << "opj_compress is not installed";
  const fs::path folder = qixtest::TempDir("jp2-colour");
  const Picture source = MakePicture(16, 8, 3, 255);
  WritePnm(folder / "in.ppm", source);
  // No component transform: the stream holds the three planes as given.
  ASSERT_TRUE(RunTool("opj_compress -n 3 -mct 0 -i " + Quote(folder / "in.ppm") + " -o " + Quote(folder / "s.j2k")));

  // The same stream is opened twice with different codes. With 33005 its planes count as RGB and
  // come out unchanged; with 33003 they count as YCbCr and are converted.
  qixJpeg2000FileImage rgb(LocalFile(folder / "s.j2k"), 33005, qixSize{16, 8}, 0);
  EXPECT_FALSE(rgb.IsYCbCr());
  EXPECT_EQ(MaxDifference(Decode(rgb), source), 0);
  qixRawBufferImage bgr(16, 8, qixPixelFormatDefault);
  rgb.ConvertTo(bgr, qixEmptyOptions);
  // FromRaw puts red first whatever the order in memory, so a mix-up of red and blue in the
  // default format would show here.
  EXPECT_EQ(MaxDifference(FromRaw(bgr), source), 0);

  qixJpeg2000FileImage ycbcr(LocalFile(folder / "s.j2k"), 33003, qixSize{16, 8}, 0);
  EXPECT_TRUE(ycbcr.IsYCbCr());
  EXPECT_EQ(ycbcr.GetPixelFormat().colourModel, 4);
  const Picture converted = Decode(ycbcr);
  // A sample of the picture: rows 0, 3 and 6 with columns 0, 5, 10 and 15, twelve pixels in all.
  for (int y = 0; y < 8; y += 3) {
    for (int x = 0; x < 16; x += 5) {
      // The source's red, green and blue planes are read as Y, Cb and Cr here, since that is what
      // the code makes of them. The two chroma values are centred on 128.
      const double luma = source.At(x, y, 0);
      const double cb = source.At(x, y, 1) - 128.0;
      const double cr = source.At(x, y, 2) - 128.0;
      // The conversion runs in fixed point: within one level of the
      // exactly rounded equations.
      const auto clamp = [](double v) { return static_cast<int>(std::clamp(std::lround(v), 0L, 255L)); };
      // Clamping matters because noise planes taken as chroma leave the range easily: luma 250
      // with a centred Cr of 100 gives 390.2, which must come out as 255.
      EXPECT_NEAR(converted.At(x, y, 0), clamp(luma + 1.402 * cr), 1);
      EXPECT_NEAR(converted.At(x, y, 1), clamp(luma - 0.34414 * cb - 0.71414 * cr), 1);
      EXPECT_NEAR(converted.At(x, y, 2), clamp(luma + 1.772 * cb), 1);
    }
  }
}

// A JP2 file whose colour box says sYCC (enumerated space 18) over a
// stream of three unsubsampled planes: OpenJPEG tells the colour space only
// when it decodes, and the planes are still converted to RGB.
TEST(Jpeg2000Colour, SyccJp2WithoutSubsamplingIsConverted)
{
  if (!HaveOpenJpegTools())
    GTEST_SKIP() << "opj_compress is not installed";
  const fs::path folder = qixtest::TempDir("jp2-sycc");
  const Picture source = MakePicture(16, 8, 3, 255);
  WritePnm(folder / "in.ppm", source);
  // Without the component transform the planes are stored as given, so the colour box alone makes
  // them YCbCr.
  ASSERT_TRUE(RunTool("opj_compress -n 3 -mct 0 -i " + Quote(folder / "in.ppm") + " -o " + Quote(folder / "s.j2k")));
  const std::vector<std::uint8_t> stream = ReadBytes(folder / "s.j2k");
  std::vector<std::uint8_t> jp2;
  // Writes 32 bits with the highest byte first, as box lengths and sizes need. The chains below
  // rely on the comma operator running from left to right.
  const auto be32 = [&jp2](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
      jp2.push_back(static_cast<std::uint8_t>(v >> s));
  };
  const auto text = [&jp2](const char* t) { jp2.insert(jp2.end(), t, t + 4); };
  be32(12), text("jP  "), be32(0x0D0A870A);
  be32(20), text("ftyp"), text("jp2 "), be32(0), text("jp2 ");
  // The outer length is known in advance: 8 bytes of its own and two boxes of 22 and 15 bytes make
  // 45. Changing either inner box means changing this sum.
  be32(8 + 22 + 15), text("jp2h");
  // Height 8 comes before width 16; then three components as a 16-bit number and 8 bits stored as
  // 7.
  be32(22), text("ihdr"), be32(8), be32(16), jp2.insert(jp2.end(), {0, 3, 7, 7, 0, 0});
  be32(15), text("colr"), jp2.insert(jp2.end(), {1, 0, 0}), be32(18);
  be32(static_cast<std::uint32_t>(8 + stream.size())), text("jp2c");
  jp2.insert(jp2.end(), stream.begin(), stream.end());
  WriteBytes(folder / "sycc.jp2", jp2);

  auto image = OpenStandalone(folder / "sycc.jp2");
  const Picture got = Decode(*image);
  EXPECT_LE(MaxDifference(got, Oracle(folder / "sycc.jp2", folder, 3)), 1);
  // Not the raw planes.
  EXPECT_GT(MaxDifference(got, source), 10);
}

TEST(Jpeg2000Refusals, BrokenStreamsFailTheOpenOrTheDecode)
{
  const fs::path folder = qixtest::TempDir("jp2-broken");
  // Not a stream at all, and an empty file: the header read fails the open.
  WriteBytes(folder / "text.j2k", {'n', 'o', 't', ' ', 'j', '2', 'k'});
  WriteBytes(folder / "empty.j2k", {});
  for (const char* name : {"text.j2k", "empty.j2k"}) {
    qixString message;
    EXPECT_EQ(ExceptionCode([&] { OpenStandalone(folder / name); }, &message), 1037) << name;
    EXPECT_TRUE(message.starts_with("Failed to read JPEG 2000 header")) << message;
  }
  if (!HaveOpenJpegTools())
    GTEST_SKIP() << "opj_compress is not installed";
  const Picture source = MakePicture(64, 48, 3, 255);
  WritePnm(folder / "in.ppm", source);
  ASSERT_TRUE(RunTool("opj_compress -n 3 -i " + Quote(folder / "in.ppm") + " -o " + Quote(folder / "good.j2k")));
  const std::vector<std::uint8_t> good = ReadBytes(folder / "good.j2k");
  // A stream cut in half opens (the header is whole) but does not decode.
  WriteBytes(folder / "cut.j2k", {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)});
  // Opened outside ExceptionCode on purpose: a failure to open would end the test, as the error is
  // expected only while decoding.
  auto cut = OpenStandalone(folder / "cut.j2k");
  qixString message;
  EXPECT_EQ(ExceptionCode([&] { Decode(*cut); }, &message), 1037);
  EXPECT_TRUE(message.starts_with("Failed to read JPEG 2000 data")) << message;
  // Garbage over the coded data never crashes: an error or some picture.
  std::vector<std::uint8_t> scrambled = good;
  // Changes every seventh byte from a third of the way in, which spares the headers at the front,
  // and leaves out the last two bytes, the end marker.
  for (std::size_t i = good.size() / 3; i < good.size() - 2; i += 7)
    scrambled[i] ^= 0x5B;
  WriteBytes(folder / "scrambled.j2k", scrambled);
  // Opening is part of the action, so an error from either step counts. Any other code, or an
  // exception of another type, fails the test.
  const int code = ExceptionCode([&] { Decode(*OpenStandalone(folder / "scrambled.j2k")); });
  EXPECT_TRUE(code == 0 || code == 1037) << code;
}

// The decode limit counts one code-stream tile beside the picture: a stream
// of many small tiles opens and decodes like opj_decompress.
TEST(Jpeg2000Refusals, TiledStreamOfSmallTilesOpensAndDecodes)
{
  if (!HaveOpenJpegTools())
    GTEST_SKIP() << "opj_compress / opj_decompress are not installed";
  const fs::path folder = qixtest::TempDir("jp2-tiled");
  // Tiles of 32 x 32 make 10 x 7 = 70 of them. The last column is 12 pixels wide and the last row
  // 8 high, so partial tiles are decoded as well.
  const Picture source = MakePicture(300, 200, 3, 255);
  WritePnm(folder / "in.ppm", source);
  ASSERT_TRUE(
      RunTool("opj_compress -n 2 -t 32,32 -i " + Quote(folder / "in.ppm") + " -o " + Quote(folder / "tiled.j2k")));
  auto image = OpenStandalone(folder / "tiled.j2k");
  EXPECT_EQ(image->GetRawPixelDimensions(), (qixSize{300, 200}));
  EXPECT_EQ(MaxDifference(Decode(*image), Oracle(folder / "tiled.j2k", folder, 3)), 0);
}

TEST(Jpeg2000Image, ReportsItsStateAndRefusesWhenClosed)
{
  if (!HaveOpenJpegTools())
    GTEST_SKIP() << "opj_compress is not installed";
  const fs::path folder = qixtest::TempDir("jp2-state");
  WritePnm(folder / "in.pgm", MakePicture(9, 7, 1, 255));
  ASSERT_TRUE(RunTool("opj_compress -n 3 -i " + Quote(folder / "in.pgm") + " -o " + Quote(folder / "s.j2k")));
  auto image = OpenStandalone(folder / "s.j2k");
  EXPECT_EQ(image->GetMetadata(qixImageKeys::CompressionType).GetString(), "JPEG 2000");
  // The text in brackets is the kind of stream, here a bare code stream without JP2 boxes.
  EXPECT_EQ(image->GetFormatDescription().GetString(), "JPEG 2000 Image (j2k)");
  EXPECT_EQ(image->GetDataSize(), fs::file_size(folder / "s.j2k"));
  image->Close();
  qixString message;
  // After Close a query throws instead of answering from old state, and the message is the name of
  // the method called.
  EXPECT_EQ(ExceptionCode([&] { image->GetNoChannels(); }, &message), 1029);
  EXPECT_EQ(message, "qixJpeg2000FileImage::GetNoChannels");
}

TEST(Jpeg2000Buffer, ReadsClampAndSeeksStayInside)
{
  qixBuffer bytes(10, "test");
  // Each byte holds its own position, so a value that is read tells where the reading started.
  for (int i = 0; i < 10; ++i)
    bytes.GetData()[i] = static_cast<std::uint8_t>(i);
  qixUicBuffer buffer(std::move(bytes));
  std::uint8_t out[16] = {};
  EXPECT_EQ(buffer.Read(out, 4), 4u);
  EXPECT_EQ(buffer.GetPosition(), 4u);
  // The cases run in order on one buffer, each from the position the case before left behind. A
  // refused seek must leave that position unchanged.
  struct Case {
    std::int64_t offset;
    int origin;
    bool accepted;
    std::uint64_t position;
  };
  // Origin 1 counts from the start, 2 from the end and 0 from the current position: after -2 from
  // the end gives 8, 2 more gives 10. Position 10, just past the last byte, is accepted and 11 is
  // not. The unknown origin 7 is accepted too. The two extreme offsets must be refused without the
  // sum overflowing.
  for (const Case& c : {Case{3, 1, true, 3}, Case{-1, 1, false, 3}, Case{11, 1, false, 3}, Case{-2, 2, true, 8},
                        Case{1, 2, false, 8}, Case{2, 0, true, 10}, Case{1, 0, false, 10}, Case{-10, 7, true, 0},
                        Case{INT64_MIN, 0, false, 0}, Case{INT64_MAX, 2, false, 0}}) {
    EXPECT_EQ(buffer.Seek(c.offset, c.origin), c.accepted) << c.offset << " from " << c.origin;
    EXPECT_EQ(buffer.GetPosition(), c.position);
  }
  EXPECT_TRUE(buffer.Seek(7, 1));
  // Sixteen bytes are asked for but just 7, 8 and 9 are left; the read after that gives 0 and no
  // error.
  EXPECT_EQ(buffer.Read(out, 16), 3u);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(buffer.Read(out, 16), 0u);
}

TEST(Jpeg2000Image, ThreadsDecodeOneImageTogether)
{
  if (!HaveOpenJpegTools())
    GTEST_SKIP() << "opj_compress is not installed";
  const fs::path folder = qixtest::TempDir("jp2-threads");
  WritePnm(folder / "in.ppm", MakePicture(64, 40, 3, 255));
  ASSERT_TRUE(RunTool("opj_compress -n 3 -i " + Quote(folder / "in.ppm") + " -o " + Quote(folder / "s.jp2")));
  auto image = OpenStandalone(folder / "s.jp2");
  const Picture expected = Decode(*image);
  // Starts at -2, which MaxDifference does not return, so a thread that stored nothing can be told
  // from a difference or a mismatch in shape.
  std::vector<int> differences(4, -2);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop variable goes on changing. Each
    // thread writes just its own element, so the results need no lock, and they are read after the
    // joins.
    threads.emplace_back([&, t] {
      int worst = 0;
      for (int round = 0; round < 3; ++round) {
        const int d = MaxDifference(Decode(*image), expected);
        worst = d < 0 ? d : std::max(worst, d);
      }
      differences[t] = worst;
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(differences, std::vector<int>(4, 0));
}

// ---------------------------------------------------------------------------
// The row arithmetic against the per-sample arithmetic it replaced: YCbCr
// within one level of the double-precision equations rounded with lround
// (every 8-bit triple, a grid of 12- and 16-bit ones), and the unsigned and
// depth steps exactly.

namespace {

// Channels 0, 1 and 2 are red, green and blue. Cb and Cr must be centred on zero already, and the
// result is clamped to 0 up to top.
int OldYcc(int channel, double luma, double cb, double cr, int top)
{
  const double v = channel == 0   ? luma + 1.402 * cr
                   : channel == 1 ? luma - 0.34414 * cb - 0.71414 * cr
                                  : luma + 1.772 * cb;
  return static_cast<int>(std::clamp<long>(std::lround(v), 0, top));
}

// Widening shifts left and leaves the low bits zero. Narrowing adds half a step first, so from 16
// to 8 bits 127 gives 0 and 128 gives 1. The cap is needed at the top: 65535 rounds to 256 and is
// brought back to 255.
unsigned OldScaleDepth(std::int32_t value, std::uint32_t from, std::uint32_t to)
{
  if (to == from)
    return static_cast<unsigned>(value);
  if (to > from)
    return static_cast<unsigned>(value) << (to - from);
  const unsigned shift = from - to;
  const unsigned rounded = (static_cast<unsigned>(value) + (1u << (shift - 1))) >> shift;
  return std::min(rounded, (1u << to) - 1);
}

}  // namespace

TEST(Jpeg2000Samples, YCbCrIsWithinOneLevelOfTheRoundedEquations)
{
  struct Case {
    std::uint32_t precision;
    int step;    // of Y and Cb
    int crStep;  // of Cr
  };
  // At 8 bits all 256 x 256 x 256 triples are tried. At the greater depths Y and Cb move in large
  // steps, which keeps the number of triples manageable while Cr stays fine.
  for (const Case c : {Case{8, 1, 1}, Case{12, 127, 1}, Case{16, 4099, 7}}) {
    SCOPED_TRACE(c.precision);
    const std::int32_t top = (1 << c.precision) - 1;
    const double mid = 1 << (c.precision - 1);
    // Counts the multiples of the step from 0 to top. At 16 bits this is (65535 + 7) / 7 = 9363,
    // and the last value, 9362 * 7 = 65534, is still in range.
    const std::int32_t count = (top + c.crStep) / c.crStep;
    std::vector<std::int32_t> y(static_cast<std::size_t>(count));
    std::vector<std::int32_t> cb(y.size());
    std::vector<std::int32_t> cr(y.size());
    int worst = 0;
    long differing = 0;
    long samples = 0;
    for (std::int32_t l = 0; l <= top; l += c.step)
      for (std::int32_t b = 0; b <= top; b += c.step) {
        for (std::int32_t r = 0; r < count; ++r) {
          // The three rows are filled again for each pair of Y and Cb, because the conversion
          // writes red, green and blue over its inputs.
          y[static_cast<std::size_t>(r)] = l;
          cb[static_cast<std::size_t>(r)] = b;
          cr[static_cast<std::size_t>(r)] = r * c.crStep;
        }
        qixJpeg2000Samples::YccToRgbRow(y.data(), cb.data(), cr.data(), count, c.precision, c.precision, top);
        const std::int32_t* out[3] = {y.data(), cb.data(), cr.data()};
        for (std::int32_t r = 0; r < count; ++r)
          for (int k = 0; k < 3; ++k) {
            // The expected value is worked out from the loop counters, since the input rows no
            // longer hold the inputs at this point.
            const int d = std::abs(out[k][r] - OldYcc(k, l, b - mid, r * c.crStep - mid, top));
            worst = std::max(worst, d);
            differing += d != 0 ? 1 : 0;
            // Counts single channels, not pixels: the 8-bit case has 50331648 of them, so fewer
            // than 50331 may differ.
            ++samples;
          }
      }
    EXPECT_LE(worst, 1);
    // Differences are rare: ties and near-ties of the rounding.
    EXPECT_LT(differing, samples / 1000);
  }
}

TEST(Jpeg2000Samples, UnsignedAndDepthStepsMatchThePerSampleOnes)
{
  // Reaches below and above the range of each tested depth, so both ends of the clamping are used.
  const std::int32_t values[] = {-70000, -32768, -2049, -129, -128, -1, 0, 1, 127, 128, 255, 256, 2047, 4095, 4096,
                                 32767, 65535, 65536, 100000};
  // The positions are out of order, name one value twice and include the last one, 18.
  const std::int32_t index[] = {18, 0, 3, 3, 7, 12};
  for (const std::uint32_t precision : {1u, 5u, 8u, 12u, 16u})
    for (const bool isSigned : {false, true}) {
      const std::int32_t top = static_cast<std::int32_t>((1u << precision) - 1);
      // Signed samples are moved up by half the range before clamping. At 8 bits -128 gives 0, 127
      // gives 255, and -129 is clamped to 0.
      const std::int32_t shift = isSigned ? 1 << (precision - 1) : 0;
      std::vector<std::int32_t> out(std::size(values));
      // A null index takes the values in their own order.
      qixJpeg2000Samples::UnsignedRow(values, nullptr, static_cast<std::int32_t>(std::size(values)), precision,
                                      isSigned, out.data());
      for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(out[i], std::clamp(values[i] + shift, 0, top)) << precision << " " << values[i];
      // The indexed form writes six values into the longer row of before, so just those six are
      // compared.
      qixJpeg2000Samples::UnsignedRow(values, index, static_cast<std::int32_t>(std::size(index)), precision, isSigned,
                                      out.data());
      for (std::size_t i = 0; i < std::size(index); ++i)
        EXPECT_EQ(out[i], std::clamp(values[index[i]] + shift, 0, top));
      for (const std::uint32_t to : {1u, 8u, 16u}) {
        std::vector<std::int32_t> v;
        // About 300 values at the large depths and each value at 8 bits or less, where top / 300
        // is 0. The steps can miss the highest value, as 218 does at 16 bits, so it is added at
        // the end; it is the one that needs the cap when narrowing.
        for (std::int32_t x = 0; x <= top; x += std::max(1, top / 300))
          v.push_back(x);
        v.push_back(top);
        // Scaling works in place, so the inputs are kept in v to compute the expected values.
        std::vector<std::int32_t> scaled = v;
        qixJpeg2000Samples::ScaleDepthRow(scaled.data(), static_cast<std::int32_t>(scaled.size()), precision, to);
        for (std::size_t i = 0; i < v.size(); ++i)
          ASSERT_EQ(static_cast<unsigned>(scaled[i]), OldScaleDepth(v[i], precision, to))
              << precision << " -> " << to << " of " << v[i];
      }
    }
}
