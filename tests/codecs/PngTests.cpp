// PNG images: ImageMagick's PNGs (grey, palette, 16-bit, with alpha) open
// with the pixels ImageMagick sees, transparent parts on white; written PNGs
// pass pngcheck and reopen equal; a ".png" file only ever receives PNG data.
#include <gtest/gtest.h>

#include "codecs/bmp/qixBmpFileImage.h"
#include "codecs/png/qixPngImage.h"
#include "files/qixFileRegion.h"
#include "foundation/qixException.h"
#include "image/qixRawBufferImage.h"
#include "tests/codecs/CodecTestSupport.h"
#include "tests/common/TestData.h"

#include <functional>

namespace fs = std::filesystem;
using namespace qixtest::codecs;

namespace {

// Builds small deterministic pictures, writes them as PNG with ImageMagick or with
// qixPngFileImage, and compares the decoded pixels with a reference. A source picture becomes a
// raw image through RawOf, goes into a PNG through CopyFromImage, and comes back through OpenPng
// and ConvertTo for MaxDifference to judge. Failure cases run through ExceptionCode, which turns a
// qixException into a number and a message. Tests work in folders obtained from TempDir, and
// checks that rely on external programs are skipped where those are not installed.
std::unique_ptr<qixFile> LocalFile(const fs::path& path)
{
  return std::make_unique<qixLocalFile>(qixFilename(path.string()));
}

// The second argument separates reading from writing: true opens an existing file and throws if it
// is no PNG, while the tests pass false for a file that CopyFromImage is still to fill.
std::unique_ptr<qixPngFileImage> OpenPng(const fs::path& path)
{
  return std::make_unique<qixPngFileImage>(LocalFile(path), true);
}

// Returns 0 when the action throws nothing, so a missing exception fails against a non-zero
// expected code. The message is then left as it was. Exceptions of other types pass through and
// fail the test.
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

bool HaveImageMagick()
{
  return HaveTool("convert");
}

// A raw image of the picture's samples (8-bit; grey or blue-first colour).
std::unique_ptr<qixRawBufferImage> RawOf(const Picture& p)
{
  // Samples are narrowed to a byte below, so the picture's maximum must be 255; a 16-bit picture
  // would lose its high bits.
  auto raw = std::make_unique<qixRawBufferImage>(
      p.width, p.height, p.channels == 1 ? qixPixelFormatGrey8 : qixPixelFormatDefault);
  for (int y = 0; y < p.height; ++y) {
    // The address is fetched anew for each row because rows may be padded. Within a row, colour
    // channels are mirrored: red (c = 0) of pixel x = 2 lands at byte 2 * 3 + 2 = 8, blue at byte
    // 6.
    std::uint8_t* row = raw->GetPixelAddress({0, y}, true);
    for (int x = 0; x < p.width; ++x)
      for (int c = 0; c < p.channels; ++c)
        row[x * p.channels + (p.channels == 3 ? 2 - c : 0)] = static_cast<std::uint8_t>(p.At(x, y, c));
  }
  return raw;
}

// The IHDR's bit depth and colour type.
std::pair<int, int> PngDepthAndColourType(const fs::path& path)
{
  const std::vector<std::uint8_t> b = ReadBytes(path);
  // The 8-byte signature, the chunk's length and type (4 bytes each), and width and height (4
  // each) put the bit depth at byte 24 and the colour type at 25. A shorter file gives -1, -1,
  // which matches no valid PNG.
  return b.size() > 25 ? std::pair<int, int>{b[24], b[25]} : std::pair<int, int>{-1, -1};
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading what ImageMagick writes

struct MagickPng {
  // Serves as both the PNG's file name and the gtest case name, so it may hold only letters,
  // digits and underscores.
  const char* name;
  // Goes unquoted into a shell command that runs inside the test folder, so the input names are
  // relative to it.
  const char* arguments;  // inputs and settings
  const char* format;     // ImageMagick's prefix of the output name
  // Selects the comparison: one tolerance for the whole picture, or a rule for each pixel
  // depending on its mask value.
  bool alpha;
  int tolerance;  // without alpha
};

// Names the case in test output.
inline void PrintTo(const MagickPng& s, std::ostream* out)
{
  *out << s.name;
}

class PngMagickTest : public testing::TestWithParam<MagickPng> {};

TEST_P(PngMagickTest, OpensWithThePixelsImageMagickSees)
{
  const MagickPng& c = GetParam();
  if (!HaveImageMagick())
    GTEST_SKIP() << "ImageMagick is not installed";
  const fs::path folder = qixtest::TempDir("png-magick");
  WritePnm(folder / "grey.pgm", MakePicture(13, 9, 1, 255, 3));
  WritePnm(folder / "colour.ppm", MakePicture(13, 9, 3, 255, 4));
  WritePnm(folder / "grey16.pgm", MakePicture(13, 9, 1, 65535, 5));
  WritePnm(folder / "colour16.ppm", MakePicture(13, 9, 3, 65535, 6));
  // Opacity from 0 (fully transparent) to 255, in steps across the picture.
  Picture mask{13, 9, 1, 255, {}};
  // Pixels 0 to 4 get opacity 0, 255, 74, 111 and 148. The formula can hit an extreme too: i = 83
  // gives 3071 % 256 = 255. The checks below therefore look at the mask's value, not at i % 5.
  for (int i = 0; i < 13 * 9; ++i)
    mask.samples.push_back(static_cast<std::uint16_t>(i % 5 == 0 ? 0 : i % 5 == 1 ? 255 : (i * 37) % 256));
  WritePnm(folder / "mask.pgm", mask);

  const fs::path png = folder / (std::string(c.name) + ".png");
  ASSERT_TRUE(RunTool("cd " + Quote(folder) + " && convert " + c.arguments + " " + c.format + Quote(png)));
  // ImageMagick's own reading, transparent parts on white.
  ASSERT_TRUE(RunTool("convert " + Quote(png) + " -background white -alpha remove -alpha off -depth 8 " +
                      Quote(folder / "expected.ppm")));
  const Picture expected = ReadPnm(folder / "expected.ppm");

  auto image = OpenPng(png);
  EXPECT_EQ(image->GetRawPixelDimensions(), (qixSize{13, 9}));
  // Grey, palette and alpha files all present themselves as three channels.
  EXPECT_EQ(image->GetNoChannels(), 3);
  // Into a blue-first destination filled with red before: nothing of the
  // red may show through transparent pixels.
  qixRawBufferImage bgr(13, 9, qixPixelFormatDefault);
  bgr.Cls(qixColor(0x0000FF));
  image->ConvertTo(bgr, qixEmptyOptions);
  const Picture ours = FromRaw(bgr);
  // A negative result has to be caught here, because it would satisfy the upper limit checked
  // next.
  ASSERT_GE(MaxDifference(ours, expected), 0);
  if (!c.alpha) {
    EXPECT_LE(MaxDifference(ours, expected), c.tolerance);
  } else {
    // libpng blends in linear light, ImageMagick in sRGB values: opaque and
    // transparent pixels agree, partly transparent ones come out lighter.
    for (int i = 0; i < 13 * 9; ++i) {
      // Mask samples are stored row by row, so i = 27 is x = 1, y = 2.
      const int x = i % 13;
      const int y = i / 13;
      for (int ch = 0; ch < 3; ++ch) {
        const int got = ours.At(x, y, ch);
        const int want = expected.At(x, y, ch);
        // Fully transparent pixels must be exactly white, opaque ones may differ by one rounding
        // step, and partly transparent ones have just a lower limit, since blending on white in
        // linear light brightens them.
        if (mask.samples[i] == 0)
          ASSERT_EQ(got, 255) << i;
        else if (mask.samples[i] == 255)
          ASSERT_NEAR(got, want, 1) << i;
        else
          ASSERT_GE(got, want - 1) << i;
      }
    }
  }
  // Into an empty image: through a red-first temporary into the library's
  // default format, the same picture.
  qixRawBufferImage empty;
  image->ConvertTo(empty, qixEmptyOptions);
  EXPECT_EQ(empty.GetStoredPixelFormat(), qixPixelFormatDefault);
  // Compared with the first decode rather than with ImageMagick, so the two paths must agree
  // exactly even where blending differs.
  EXPECT_EQ(MaxDifference(FromRaw(empty), ours), 0);
}

// The 8-bit cases without alpha must match exactly; the 16-bit ones may be off by one because both
// sides reduce them to 8 bits. The prefixes and defines force the stored PNG type, which
// ImageMagick would otherwise choose from the picture's content.
INSTANTIATE_TEST_SUITE_P(
    Files, PngMagickTest,
    testing::Values(MagickPng{"grey", "grey.pgm -define png:color-type=0", "", false, 0},
                    MagickPng{"palette", "colour.ppm -colors 12", "PNG8:", false, 0},
                    MagickPng{"rgb", "colour.ppm", "PNG24:", false, 0},
                    MagickPng{"grey16", "grey16.pgm -define png:bit-depth=16 -define png:color-type=0", "", false, 1},
                    MagickPng{"rgb16", "colour16.ppm", "PNG48:", false, 1},
                    MagickPng{"rgba", "colour.ppm mask.pgm -alpha off -compose CopyOpacity -composite", "PNG32:",
                              true, 2},
                    MagickPng{"greyalpha",
                              "grey.pgm mask.pgm -alpha off -compose CopyOpacity -composite -define png:color-type=4",
                              "", true, 2}),
    [](const testing::TestParamInfo<MagickPng>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Refusals and broken files

TEST(PngRefusals, FilesThatAreNotPngFailTheOpenAndCutOnesTheDecode)
{
  const fs::path folder = qixtest::TempDir("png-refusals");
  // Both files are shorter than the 8-byte PNG signature; the empty one has nothing to read at
  // all.
  WriteBytes(folder / "text.png", {'h', 'e', 'l', 'l', 'o'});
  WriteBytes(folder / "empty.png", {});
  for (const char* name : {"text.png", "empty.png"}) {
    qixString message;
    EXPECT_EQ(ExceptionCode([&] { OpenPng(folder / name); }, &message), 3) << name;
    EXPECT_EQ(message, (folder / name).string());
  }
  // A PNG cut after its header opens, but its pixels are missing.
  auto writer = std::make_unique<qixPngFileImage>(LocalFile(folder / "whole.png"), false);
  writer->CopyFromImage(*RawOf(MakePicture(40, 30, 3, 255)), qixEmptyOptions);
  const std::vector<std::uint8_t> whole = ReadBytes(folder / "whole.png");
  // The closing IEND chunk takes 12 bytes, so dropping 30 also removes bytes in front of it, while
  // the header at the start stays whole.
  WriteBytes(folder / "cut.png", {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() - 30)});
  auto cut = OpenPng(folder / "cut.png");
  qixRawBufferImage out;
  qixString message;
  EXPECT_EQ(ExceptionCode([&] { cut->ConvertTo(out, qixEmptyOptions); }, &message), 1046);
  EXPECT_TRUE(message.starts_with("reading image data (")) << message;
  cut->Close();
  // After Close the same call reports a different code, with the method's name as the message, so
  // a closed image can be told from a damaged file.
  EXPECT_EQ(ExceptionCode([&] { cut->ConvertTo(out, qixEmptyOptions); }, &message), 1029);
  EXPECT_EQ(message, "qixPngFileImage::ConvertTo");
}

// ---------------------------------------------------------------------------
// Writing

TEST(PngWriting, WrittenFilesAreEightBitRgbThatPngcheckAcceptsAndReopenEqual)
{
  const fs::path folder = qixtest::TempDir("png-writing");
  // Widths whose rows are padded in the sources.
  for (const Picture& source : {MakePicture(5, 4, 3, 255, 11), MakePicture(7, 3, 1, 255, 12)}) {
    SCOPED_TRACE(source.channels);
    const fs::path path = folder / (source.channels == 1 ? "grey.png" : "colour.png");
    qixPngFileImage writer(LocalFile(path), false);
    EXPECT_FALSE(writer.IsInitialised());
    auto raw = RawOf(source);
    // The bounds must be set before the copy, since the writer is expected to take them over from
    // its source.
    raw->SetPhysicalBounds({10, 20, 30, 40});
    writer.CopyFromImage(*raw, qixEmptyOptions);
    EXPECT_TRUE(writer.IsInitialised());
    EXPECT_EQ(writer.GetPhysicalBounds(), (qixRect{10, 20, 30, 40}));
    // Colour type 2 is RGB, so the grey source is expected to be widened when written.
    EXPECT_EQ(PngDepthAndColourType(path), (std::pair<int, int>{8, 2}));
    if (HaveTool("pngcheck")) {
      EXPECT_TRUE(RunTool("pngcheck -q " + Quote(path)));
    }
    Picture expected = source;
    if (source.channels == 1) {
      expected.channels = 3;
      expected.samples.clear();
      // Each grey sample becomes three equal ones, for example 40 turns into 40, 40, 40, to match
      // the RGB file read back.
      for (std::uint16_t v : source.samples)
        expected.samples.insert(expected.samples.end(), {v, v, v});
    }
    qixRawBufferImage back;
    // The writer is still in scope here, so CopyFromImage must have finished the file by the time
    // it returned.
    OpenPng(path)->ConvertTo(back, qixEmptyOptions);
    EXPECT_EQ(MaxDifference(FromRaw(back), expected), 0);
  }
}

TEST(PngWriting, APngFileOnlyEverReceivesPngData)
{
  const fs::path folder = qixtest::TempDir("png-only");
  const Picture source = MakePicture(6, 5, 3, 255, 21);
  qixPngFileImage first(LocalFile(folder / "first.png"), false);
  first.CopyFromImage(*RawOf(source), qixEmptyOptions);

  // PNG to PNG copies the file's bytes.
  auto opened = OpenPng(folder / "first.png");
  qixPngFileImage copy(LocalFile(folder / "copy.png"), false);
  opened->ConvertTo(copy, qixEmptyOptions);
  EXPECT_EQ(ReadBytes(folder / "copy.png"), ReadBytes(folder / "first.png"));
  EXPECT_EQ(copy.GetRawPixelDimensions(), (qixSize{6, 5}));

  // A PNG tile inside a larger file copies its own bytes, not the file's.
  std::vector<std::uint8_t> container(300, 0xEE);
  const std::vector<std::uint8_t> png = ReadBytes(folder / "first.png");
  container.insert(container.end(), png.begin(), png.end());
  container.insert(container.end(), 100, 0xEE);
  WriteBytes(folder / "container.bin", container);
  // The region keeps a pointer to this file, so it is declared before the tile and outlives it.
  qixLocalFile outer{qixFilename((folder / "container.bin").string())};
  qixPngFileImage tile(std::make_unique<qixFileRegion>(&outer, 300, static_cast<std::int64_t>(png.size())), true);
  qixRawBufferImage tilePixels;
  tile.ConvertTo(tilePixels, qixEmptyOptions);
  EXPECT_EQ(MaxDifference(FromRaw(tilePixels), source), 0);
  // The tile's pixels were decoded just before, so the byte copy must start at the region's
  // beginning wherever that decode left off.
  qixPngFileImage fromTile(LocalFile(folder / "from-tile.png"), false);
  tile.ConvertTo(fromTile, qixEmptyOptions);
  EXPECT_EQ(ReadBytes(folder / "from-tile.png"), png);

  // A source whose file stopped being a PNG is refused before anything is
  // written.
  WriteBytes(folder / "first.png", {'n', 'o', 'p', 'e'});
  qixPngFileImage target(LocalFile(folder / "target.png"), false);
  qixString message;
  // The opened image was created while its file was still a PNG, so the content has to be checked
  // again at the time of the copy.
  EXPECT_EQ(ExceptionCode([&] { target.CopyFromImage(*opened, qixEmptyOptions); }, &message), 1046);
  EXPECT_TRUE(message.starts_with("converting PNG files")) << message;
  // Neither creating the target nor the refused copy may leave a file behind.
  EXPECT_FALSE(fs::exists(folder / "target.png"));

  // Another file image converted into a PNG is encoded as PNG.
  qixBmpFileImage bitmap(LocalFile(folder / "picture.bmp"), false);
  bitmap.CopyFromImage(*RawOf(source), qixEmptyOptions);
  qixPngFileImage fromBitmap(LocalFile(folder / "from-bitmap.png"), false);
  // Here the source drives the conversion; the colour type and the reopened pixels show that the
  // BMP's bytes were not copied across.
  bitmap.ConvertTo(fromBitmap, qixEmptyOptions);
  EXPECT_EQ(PngDepthAndColourType(folder / "from-bitmap.png"), (std::pair<int, int>{8, 2}));
  if (HaveTool("pngcheck")) {
    EXPECT_TRUE(RunTool("pngcheck -q " + Quote(folder / "from-bitmap.png")));
  }
  qixRawBufferImage back;
  OpenPng(folder / "from-bitmap.png")->ConvertTo(back, qixEmptyOptions);
  EXPECT_EQ(MaxDifference(FromRaw(back), source), 0);
}

TEST(PngImage, DescribesItself)
{
  const fs::path folder = qixtest::TempDir("png-describe");
  qixPngFileImage writer(LocalFile(folder / "Picture.PNG"), false);
  writer.CopyFromImage(*RawOf(MakePicture(3, 2, 3, 255)), qixEmptyOptions);
  auto image = CreatePngFileImage(LocalFile(folder / "Picture.PNG"), qixEmptyOptions);
  EXPECT_EQ(image->GetFormatDescription().GetString(), "Portable Network Graphics (png)");
  EXPECT_EQ(image->GetClassName(), "qixPngFileImage");
  // The format is red-first with unpadded rows, unlike the blue-first default of raw images.
  EXPECT_EQ(image->GetPixelFormat(), (qixPixelFormat{8, 3, 2, 0, 1}));
  // This is the size of the compressed file, not the 3 * 2 * 3 = 18 bytes of its pixels.
  EXPECT_EQ(image->GetDataSize(), fs::file_size(folder / "Picture.PNG"));
  EXPECT_EQ(image->GetMetadata(qixMetadataKey("qixImage", "Title")).GetString(), "Picture");
}
