// Windows bitmaps: 24-bit files of every header size and row order open
// with their pixels, the kinds the format refuses give 1037 (a named table of
// damaged files), and written bitmaps reopen equal.
#include <gtest/gtest.h>

#include "codecs/bmp/qixBmpFileImage.h"
#include "foundation/qixException.h"
#include "image/qixRawBufferImage.h"
#include "tests/codecs/CodecTestSupport.h"
#include "tests/common/TestData.h"

#include <functional>

namespace fs = std::filesystem;
using namespace qixtest::codecs;

namespace {

std::unique_ptr<qixFile> LocalFile(const fs::path& path)
{
  return std::make_unique<qixLocalFile>(qixFilename(path.string()));
}

// Runs the action and turns its outcome into a number: the code of a qixException, or 0 when
// nothing is thrown. Other exception types pass through to the caller. The message is stored only
// when a qixException is caught, so after a 0 it still holds what the caller put there.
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

// Writes v in little-endian order whatever the host's own order: 54 becomes 36 00 00 00 in hex.
// The buffer is not grown, so at + 3 must already lie inside it.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v)
{
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at)
{
  // The top byte is widened to unsigned before its shift, because a byte of 0x80 or more shifted
  // by 24 would not fit a signed int. The lower three bytes fit after promotion.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// A 24-bit bitmap of the picture: an info header of headerSize bytes, gap
// spare bytes before the pixels, rows bottom-up or top-down.
std::vector<std::uint8_t> MakeBitmap(const Picture& p, std::uint32_t headerSize, bool topDown, std::uint32_t gap = 0)
{
  // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored in 16, 4
  // pixels take 12 and need no padding.
  const std::uint32_t row = (p.width * 3 + 3) / 4 * 4;
  const std::uint32_t offset = 14 + headerSize + gap;
  // The zero fill also supplies each field that is not set below, among them the compression at
  // 30, where 0 means uncompressed, and the padding at the end of the rows.
  std::vector<std::uint8_t> b(offset + static_cast<std::size_t>(row) * p.height, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(b, 10, offset);
  Put32(b, 14, headerSize);
  Put32(b, 18, static_cast<std::uint32_t>(p.width));
  // A negative height marks top-down rows. The cast keeps the two's complement bits, so -3 is
  // stored as 0xFFFFFFFD.
  Put32(b, 22, static_cast<std::uint32_t>(topDown ? -p.height : p.height));
  Put16(b, 26, 1);
  Put16(b, 28, 24);
  for (int y = 0; y < p.height; ++y) {
    // Bottom-up files hold the last row first: with a height of 3, picture row 0 goes to stored
    // row 2. The file keeps blue, green, red while the picture counts from red, hence the 2 - c
    // below.
    const std::size_t stored = topDown ? y : p.height - 1 - y;
    for (int x = 0; x < p.width; ++x)
      for (int c = 0; c < 3; ++c)
        b[offset + stored * row + x * 3 + c] = static_cast<std::uint8_t>(p.At(x, y, 2 - c));
  }
  return b;
}

// Converts through a raw buffer, so that file images can be compared with a Picture. FromRaw puts
// the channels back into red, green, blue order if the buffer holds them reversed.
Picture Decode(qixImage& image)
{
  qixRawBufferImage raw;
  image.ConvertTo(raw, qixEmptyOptions);
  return FromRaw(raw);
}

}  // namespace

TEST(BmpReading, EveryWidthRowOrderAndHeaderSizeShowsThePicture)
{
  const fs::path folder = qixtest::TempDir("bmp-read");
  // Widths 1 to 5 give 1, 2, 3, 0 and 1 padding bytes per row, so each possible padding occurs.
  for (int width = 1; width <= 5; ++width) {
    for (const bool topDown : {false, true}) {
      for (const std::uint32_t header : {40u, 108u, 124u}) {
        SCOPED_TRACE(testing::Message() << width << (topDown ? " top-down " : " bottom-up ") << header);
        const Picture source = MakePicture(width, 3, 3, 255, static_cast<unsigned>(width));
        const fs::path path = folder / "picture.bmp";
        // The 124-byte header gets 6 spare bytes, which puts the pixels at 14 + 124 + 6 = 144. A
        // reader that took them to follow the header directly, ignoring the offset field, would
        // show a shifted picture.
        WriteBytes(path, MakeBitmap(source, header, topDown, header == 124 ? 6 : 0));
        qixBmpFileImage image(LocalFile(path), true);
        EXPECT_EQ(image.IsBottomUp(), !topDown);
        EXPECT_EQ(image.GetRawPixelDimensions(), (qixSize{width, 3}));
        // The expected size counts the padding: width 5 gives 16 bytes a row and 48 for the three
        // rows.
        EXPECT_EQ(image.GetDataSize(), static_cast<std::uint64_t>((width * 3 + 3) / 4 * 4 * 3));
        EXPECT_EQ(MaxDifference(Decode(image), source), 0);
      }
    }
  }
}

TEST(BmpReading, ImageMagickBitmapsOpenAndItsOtherKindsAreRefused)
{
  if (!HaveTool("convert"))
    GTEST_SKIP() << "ImageMagick is not installed";
  const fs::path folder = qixtest::TempDir("bmp-magick");
  const Picture source = MakePicture(7, 5, 3, 255, 9);
  WritePnm(folder / "in.ppm", source);
  struct Case {
    const char* name;
    const char* arguments;
    bool opens;
  };
  // The arguments end in a format prefix such as BMP3:, and the quoted path is appended without a
  // space, so the prefix chooses the kind of bitmap and not the file's extension.
  for (const Case& c : {Case{"v3.bmp", "-type TrueColor BMP3:", true}, Case{"v5.bmp", "-type TrueColor BMP:", true},
                        Case{"palette.bmp", "-type Palette BMP3:", false},
                        Case{"mono.bmp", "-monochrome BMP3:", false},
                        Case{"rle.bmp", "-type Palette -compress RLE BMP3:", false},
                        Case{"alpha.bmp", "-alpha on -channel A -evaluate set 50% +channel BMP:", false}}) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder / c.name;
    ASSERT_TRUE(RunTool("convert " + Quote(folder / "in.ppm") + " " + c.arguments + Quote(path)));
    if (!c.opens) {
      qixString message;
      // The exception has to come from the constructor, since nothing else is called on the
      // temporary image. For code 1037 the message is the path of the refused file.
      EXPECT_EQ(ExceptionCode([&] { qixBmpFileImage(LocalFile(path), true); }, &message), 1037);
      EXPECT_EQ(message, path.string());
      continue;
    }
    qixBmpFileImage image(LocalFile(path), true);
    EXPECT_EQ(MaxDifference(Decode(image), source), 0);
  }
}

// Damaged or foreign files, named by their defect: {mutation of a good
// 3 x 2 bitmap, expected code}.
struct BmpDefect {
  const char* name;
  // Changes the good file's bytes in place and may also shorten them.
  std::function<void(std::vector<std::uint8_t>&)> mutate;
  int code;
};

TEST(BmpReading, DamagedFilesGiveTheirErrors)
{
  const fs::path folder = qixtest::TempDir("bmp-defects");
  // The good file has 54 header bytes and two rows of 12, 78 in all. The entries overwrite the
  // pixel offset at 10, header size at 14, width at 18, height at 22, planes at 26, bits per pixel
  // at 28 or compression at 30, or cut the file short. Dropping one byte leaves 77, so the last
  // row is incomplete.
  const std::vector<BmpDefect> defects = {
      {"bmp-signature", [](auto& b) { b[0] = 'X'; }, 1037},
      {"bmp-core-header", [](auto& b) { Put32(b, 14, 12); }, 1037},
      {"bmp-planes-2", [](auto& b) { Put16(b, 26, 2); }, 1037},
      {"bmp-bits-8", [](auto& b) { Put16(b, 28, 8); }, 1037},
      {"bmp-bits-16", [](auto& b) { Put16(b, 28, 16); }, 1037},
      {"bmp-bits-32", [](auto& b) { Put16(b, 28, 32); }, 1037},
      {"bmp-compression-rle8", [](auto& b) { Put32(b, 30, 1); }, 1037},
      {"bmp-compression-bitfields", [](auto& b) { Put32(b, 30, 3); }, 1037},
      {"bmp-pixels-past-end", [](auto& b) { b.resize(b.size() - 1); }, 1037},
      {"bmp-offset-past-end", [](auto& b) { Put32(b, 10, 4000); }, 1037},
      {"bmp-height-huge", [](auto& b) { Put32(b, 22, 0x7FFFFFFF); }, 8},
      {"bmp-width-zero", [](auto& b) { Put32(b, 18, 0); }, 8},
      {"bmp-width-negative", [](auto& b) { Put32(b, 18, static_cast<std::uint32_t>(-3)); }, 8},
      {"bmp-height-zero", [](auto& b) { Put32(b, 22, 0); }, 8},
      {"bmp-height-most-negative", [](auto& b) { Put32(b, 22, 0x80000000u); }, 8},
      {"bmp-short-header", [](auto& b) { b.resize(30); }, 4},
  };
  for (const BmpDefect& defect : defects) {
    SCOPED_TRACE(defect.name);
    // Each defect starts from a fresh bitmap, so a failure points to that one change alone.
    std::vector<std::uint8_t> bytes = MakeBitmap(MakePicture(3, 2, 3, 255), 40, false);
    defect.mutate(bytes);
    const fs::path path = folder / (std::string(defect.name) + ".bmp");
    WriteBytes(path, bytes);
    qixString message;
    EXPECT_EQ(ExceptionCode([&] { qixBmpFileImage(LocalFile(path), true); }, &message), defect.code) << message;
    // Impossible dimensions must be reported by Init under its own name. The huge height shares
    // code 8, but its message is left unchecked.
    if (defect.code == 8 && std::string(defect.name) != "bmp-height-huge") {
      EXPECT_EQ(message, "qixBmpFileImage::Init");
    }
  }
}

TEST(BmpWriting, WrittenBitmapsAreTopDownAndReopenEqual)
{
  const fs::path folder = qixtest::TempDir("bmp-write");
  const Picture colour = MakePicture(5, 4, 3, 255, 2);
  const Picture grey = MakePicture(5, 4, 1, 255, 3);
  struct Source {
    const char* name;
    qixPixelFormat format;
    const Picture* picture;
  };
  for (const Source& s : {Source{"bgr", qixPixelFormatDefault, &colour}, Source{"rgb", qixPixelFormatRGB8, &colour},
                          Source{"grey", qixPixelFormatGrey8, &grey}}) {
    SCOPED_TRACE(s.name);
    qixRawBufferImage raw(5, 4, s.format);
    // In a BGR buffer slot 0 is blue, so picture channel 0 goes to slot 2. The other formats take
    // the channels in the picture's order.
    const bool reverse = s.format.colourModel == qixPixelFormat::ModelBGR;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x)
        for (int c = 0; c < s.format.channels; ++c)
          raw.GetPixelAddress({x, y}, true)[reverse ? 2 - c : c] = static_cast<std::uint8_t>(s.picture->At(x, y, c));
    // The bitmap checks below find no place for these values in the file; they are set to show
    // that the writer takes them over from its source image.
    raw.SetPhysicalBounds({1, 2, 3, 4});
    raw.SetWavelength(520.0f);

    const fs::path path = folder / (std::string(s.name) + ".bmp");
    // The old content of 500 bytes exceeds the 118 of the new bitmap. If the writer did not cut
    // the file, the size check below would see the leftover tail.
    WriteBytes(path, std::vector<std::uint8_t>(500, 0x77));  // longer than the bitmap
    qixBmpFileImage writer(LocalFile(path), false);
    EXPECT_FALSE(writer.IsInitialised());
    writer.CopyFromImage(raw, qixEmptyOptions);
    EXPECT_TRUE(writer.IsInitialised());
    EXPECT_EQ(writer.GetPhysicalBounds(), (qixRect{1, 2, 3, 4}));
    EXPECT_EQ(writer.GetWavelength(), 520.0f);

    const std::vector<std::uint8_t> b = ReadBytes(path);
    // 54 header bytes and four rows of 5 pixels, each padded from 15 to 16 bytes. This is an
    // ASSERT because the reads below index into the buffer unchecked.
    ASSERT_EQ(b.size(), 54u + 16 * 4);
    EXPECT_EQ(Get32(b, 2), b.size());
    EXPECT_EQ(Get32(b, 10), 54u);
    EXPECT_EQ(Get32(b, 14), 40u);
    EXPECT_EQ(static_cast<std::int32_t>(Get32(b, 22)), -4);
    EXPECT_EQ(Get32(b, 34), 0u);  // image size
    EXPECT_EQ(Get32(b, 38), 0u);  // resolutions
    EXPECT_EQ(Get32(b, 42), 0u);

    // Grey is written as 24-bit colour as well, so each grey sample is expected three times.
    // Without this the channel counts would differ and MaxDifference would return -1.
    Picture expected = *s.picture;
    if (expected.channels == 1) {
      expected.channels = 3;
      expected.samples.clear();
      for (std::uint16_t v : s.picture->samples)
        expected.samples.insert(expected.samples.end(), {v, v, v});
    }
    EXPECT_EQ(MaxDifference(Decode(writer), expected), 0);
    // The file is opened again through the factory function, which tests the stored bytes and not
    // just the state the writer still holds.
    EXPECT_EQ(MaxDifference(Decode(*CreateBmpFileImage(LocalFile(path), qixEmptyOptions)), expected), 0);
    if (HaveTool("convert")) {
      ASSERT_TRUE(RunTool("convert " + Quote(path) + " " + Quote(folder / "back.ppm")));
      EXPECT_EQ(MaxDifference(ReadPnm(folder / "back.ppm"), expected), 0);
    }
  }
}

TEST(BmpWriting, PartsOfABitmapAreNotWrittenAlone)
{
  const fs::path folder = qixtest::TempDir("bmp-part");
  qixRawBufferImage raw(4, 4, qixPixelFormatDefault);
  raw.Cls(qixColor(0x102030));
  qixBmpFileImage writer(LocalFile(folder / "x.bmp"), false);
  qixString message;
  // The rectangle covers only the inner 2 x 2 pixels of the 4 x 4 image. The refusal must come
  // before the file is created, as the check for its absence shows.
  EXPECT_EQ(ExceptionCode([&] { writer.CopyFromImage(raw, {1, 1, 3, 3}, qixEmptyOptions); }, &message), 1029);
  EXPECT_EQ(message, "qixBmpFileImage::ConvertFrom");
  EXPECT_FALSE(fs::exists(folder / "x.bmp"));
  // A whole picture through a conversion context is written.
  writer.CopyFromImage(raw, {0, 0, 4, 4}, qixEmptyOptions);
  // Four pixels fill 12 bytes exactly, so there is no padding and the file has 54 + 48 = 102
  // bytes.
  EXPECT_EQ(fs::file_size(folder / "x.bmp"), 54u + 12 * 4);
  EXPECT_EQ(writer.GetFormatDescription().GetString(), "Windows Bitmap (bmp)");
  // An in-place change of the open bitmap rewrites its file.
  writer.Invert();
  // The writer is still open here, so the change must have reached the disk by the end of Invert,
  // not only when the writer is destroyed.
  qixBmpFileImage reopened(LocalFile(folder / "x.bmp"), true);
  const Picture inverted = Decode(reopened);
  // Channel 0 comes from the low byte of the colour constant, 0x30, giving 255 - 48 = 207. Channel
  // 2 comes from 0x10 and gives 239.
  EXPECT_EQ(inverted.At(2, 2, 0), 255 - 0x30);
  EXPECT_EQ(inverted.At(2, 2, 2), 255 - 0x10);
}
