// The JPEG image classes: the header read and its timing, colour codes and
// formats, decodes against the JPEG library, the scale choice of region
// decodes, encoding with options, copies that move streams, abbreviated
// streams, the format registry and saving, and MCU-row positions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "codecs/qixJpegBufferImage.h"
#include "codecs/qixJpegFileImage.h"
#include "files/qixFileRegion.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "tests/codecs/JpegImageTestSupport.h"
#include "tests/common/TestData.h"
#include "tests/image/ImageTestSupport.h"

using namespace qixtest::jpeg;
using imagetest::Thrown;
namespace fs = std::filesystem;

namespace {

// A test image holds RGB bytes, so with this format FromRaw copies the channels straight across.
// It equals the format ToRaw picks for colour when bgr is false.
constexpr qixPixelFormat kRgb8{8, 3, 2, 4, qixPixelFormat::ModelRGB};

std::vector<std::uint8_t> Stream(const Image& img, int sampling = 1, int quality = 90, int restart = 0)
{
  // Grey images override the caller's sampling with 0 and the colour code with grey. The status
  // check does not stop the test, so after a failed encode the caller still gets whatever bytes
  // there are.
  EncodeRequest r;
  r.sampling = img.channels == 1 ? 0 : sampling;
  r.jpegColor = img.channels == 1 ? vjl::kColorGrey : vjl::kColorYcc;
  r.quality = quality;
  r.restartInterval = restart;
  const LibraryEncode e = EncodeWithLibrary(img, r);
  EXPECT_EQ(e.status, vjl::kOk);
  return e.bytes;
}

// The library's decode of a stream (RGB, or grey for one channel).
Image Library(const std::vector<std::uint8_t>& jpeg, int channels = 3, int divisor = 1, vjl::Rect roi = {})
{
  DecodeRequest r;
  r.divisor = divisor;
  // The rectangle counts in pixels of the reduced picture, not of the frame. At divisor 2 the
  // frame area 16..1040 is asked for as 8..520. The default rectangle leaves the whole picture to
  // be decoded.
  r.roi = roi;
  r.imageChannels = channels;
  r.imageColor = channels == 1 ? vjl::kColorGrey : vjl::kColorRgb;
  const LibraryDecode d = DecodeWithLibrary(jpeg, r);
  EXPECT_GE(d.status, vjl::kOk);
  return ToImage(d);
}

Image Decoded(qixImage& image, const qixPixelFormat& format = kRgb8)
{
  // Given a format but no size, the output takes the size of the image converted into it, so
  // callers can compare width and height as well as pixels.
  qixRawBufferImage out(format);
  image.ConvertTo(out, qixEmptyOptions);
  return FromRaw(out);
}

// Offset of the first segment with the marker code, or npos.
std::size_t FindSegment(const std::vector<std::uint8_t>& s, int code)
{
  // The walk starts behind the two SOI bytes and needs four readable bytes: FF, the marker code
  // and a two-byte length.
  for (std::size_t i = 2; i + 3 < s.size();) {
    if (s[i] != 0xFF)
      return std::string::npos;
    // This comparison has to come before the stop at 0xDA, or a search for the SOS segment itself,
    // which the row offset test makes, would find nothing.
    if (s[i + 1] == code)
      return i;
    // Entropy-coded data follows SOS and has no segment lengths, so stepping on from there would
    // land on arbitrary bytes.
    if (s[i + 1] == 0xDA)
      return std::string::npos;
    // The big-endian length counts its own two bytes but not the marker's, hence the extra 2. A
    // DRI segment with length 4 takes 6 bytes in the stream.
    i += 2 + static_cast<std::size_t>(s[i + 2] << 8 | s[i + 3]);
  }
  return std::string::npos;
}

// The two pointers select the vector's range constructor, so the result is a copy that stays valid
// when the image's buffer is replaced.
std::vector<std::uint8_t> Bytes(const qixBuffer& b) { return {b.GetData(), b.GetData() + b.GetSize()}; }

}  // namespace

TEST(JpegImage, HeaderIsReadInTheConstructorOnlyWithoutASize)
{
  const std::vector<std::uint8_t> jpeg = Stream(TestImage(45, 37, 3));
  qixJpegBufferImage unsized(ToBuffer(jpeg), qixJpegParameters{});
  EXPECT_TRUE(unsized.IsHeaderRead());
  EXPECT_EQ(unsized.GetRawPixelDimensions(), (qixSize{45, 37}));
  EXPECT_EQ(unsized.GetSamplingCode(), 1);
  EXPECT_EQ(unsized.GetColorCode(), vjl::kColorYcc);

  qixJpegParameters known;
  known.pixelSize = {45, 37};
  qixJpegBufferImage sized(ToBuffer(jpeg), known);
  // This check must come before the GetPixelFormat call below, which reads the header as a side
  // effect.
  EXPECT_FALSE(sized.IsHeaderRead());
  // A YCbCr stream reports the fourth channel order.
  EXPECT_EQ(sized.GetPixelFormat(), (qixPixelFormat{8, 3, 1, 0, qixPixelFormat::ModelRGB2}));
  EXPECT_TRUE(sized.IsHeaderRead());

  // A damaged stream is refused by the constructor without a size, and at
  // first use with one, where the header stays unread for the next try.
  const std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + 30);
  // Thirty bytes are fewer than one 8-bit DQT segment needs (2 + 67 = 69), so the cut falls well
  // before the end of the header.
  EXPECT_EQ(Thrown([&] { qixJpegBufferImage bad(ToBuffer(cut), qixJpegParameters{}); }).first, 1025);
  qixJpegBufferImage bad(ToBuffer(cut), known);
  qixRawBufferImage out;
  const auto thrown = Thrown([&] { bad.ConvertTo(out, qixEmptyOptions); });
  EXPECT_EQ(thrown.first, 1025);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
  // decoder's own wording after the quote is left open.
  EXPECT_EQ(thrown.second.rfind("qixJpegBufferImage::DecodeJpeg(vjlRead) generated a '", 0), 0u) << thrown.second;
  EXPECT_FALSE(bad.IsHeaderRead());
}

// A stream of more scans than the decoder takes fails naming the limit.
TEST(JpegImage, ScanFloodFailsNamingTheScanLimit)
{
  // The constructor reads just the header and accepts this stream. The scans are met when
  // ConvertTo decodes, so the error is expected there.
  qixJpegBufferImage image(ToBuffer(EmptyScanFlood(512, 20000)), qixJpegParameters{});
  qixRawBufferImage out(512, 512, {8, 1, 2, 4, qixPixelFormat::ModelGrey});
  const auto thrown = Thrown([&] { image.ConvertTo(out, qixEmptyOptions); });
  EXPECT_EQ(thrown.first, 1025);
  EXPECT_EQ(thrown.second, "qixJpegBufferImage::DecodeJpeg(vjlRead) generated a 'Too many scans (more than 500)' error");
}

TEST(JpegImage, ColourCodesFormatsAndModes)
{
  // One component is grey whatever the creator said.
  qixJpegParameters rgb;
  rgb.colorCode = vjl::kColorRgb;
  qixJpegBufferImage grey(ToBuffer(Stream(TestImage(30, 20, 1))), rgb);
  EXPECT_EQ(grey.GetColorCode(), vjl::kColorGrey);
  EXPECT_EQ(grey.GetNoChannels(), 1);
  EXPECT_EQ(grey.GetPixelFormat(), (qixPixelFormat{8, 1, 1, 0, qixPixelFormat::ModelGrey}));
  EXPECT_EQ(grey.GetBitsPerChannel(), 8);
  EXPECT_EQ(grey.GetMetadata(qixImageKeys::CompressionType).GetString(), "JPEG");
  const qixPixelFormatRanges ranges = grey.GetCompatiblePixelFormats();
  // An ASSERT, because the next lines index the ranges. Their order is fixed too: grey, RGB, BGR.
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0].max.colourModel, qixPixelFormat::ModelGrey);
  EXPECT_EQ(ranges[1].max.colourModel, qixPixelFormat::ModelRGB);
  EXPECT_EQ(ranges[2].max.colourModel, qixPixelFormat::ModelBGR);
  EXPECT_TRUE(ranges[2].Contains(qixPixelFormat{8, 3, 2, 16, qixPixelFormat::ModelBGR}));

  // With neither stream nor size the image still answers queries, here with zero channels, but a
  // conversion fails with 1029. An image that has a size and no stream converts to a blank
  // instead.
  qixJpegBufferImage empty;
  EXPECT_EQ(empty.GetNoChannels(), 0);
  EXPECT_EQ(Thrown([&] { qixRawBufferImage out; empty.ConvertTo(out, qixEmptyOptions); }),
            (std::pair<int, std::string>{1029, "qixJpegBufferImage::ConvertTo"}));

  // The argument is the scale divisor, and 0 asks for the header alone. JPEG decodes reduce by 1,
  // 2, 4 or 8, so 3 has no code and throws.
  EXPECT_EQ(grey.GetVjlIOType(0), vjl::kReadParamsMemory);
  EXPECT_EQ(grey.GetVjlIOType(1), vjl::kReadMemory);
  EXPECT_EQ(grey.GetVjlIOType(2), vjl::kReadHalfMemory);
  EXPECT_EQ(grey.GetVjlIOType(4), vjl::kReadQuarterMemory);
  EXPECT_EQ(grey.GetVjlIOType(8), vjl::kReadEighthMemory);
  EXPECT_EQ(Thrown([&] { grey.GetVjlIOType(3); }),
            (std::pair<int, std::string>{8, "qixJpegBufferImage::GetVjlIOType"}));
}

TEST(JpegImage, ConvertToGivesTheLibrarysPixelsInEveryFormat)
{
  const std::vector<std::uint8_t> jpeg = Stream(TestImage(45, 37, 3));
  qixJpegBufferImage image(ToBuffer(jpeg), qixJpegParameters{});
  // The bounds span 45000 by 37000, which is 1000 units for a pixel of the 45 x 37 image. The
  // negative left edge shows that the origin is carried over as well as the extent.
  image.SetPhysicalBounds({-1000, 0, 44000, 37000});
  image.SetWavelength(0.0f);
  const Image rgb = Library(jpeg);
  for (const qixPixelFormat& format : {qixPixelFormatDefault, kRgb8, qixPixelFormatGrey8}) {
    qixRawBufferImage out(format);
    image.ConvertTo(out, qixEmptyOptions);
    EXPECT_EQ(out.GetStoredPixelFormat(), format);
    // FromRaw puts BGR back into RGB order, so both colour formats share one expectation. Grey is
    // compared with the library's own one-channel decode, not with a grey computed from the RGB
    // pixels.
    EXPECT_EQ(FromRaw(out).pixels, format.channels == 1 ? Library(jpeg, 1).pixels : rgb.pixels);
    EXPECT_EQ(out.GetPhysicalBounds(), (qixRect{-1000, 0, 44000, 37000}));
  }
  // A destination of another size takes this image's size.
  qixRawBufferImage other(7, 3, qixPixelFormatDefault);
  image.ConvertTo(other, qixEmptyOptions);
  EXPECT_EQ(FromRaw(other).pixels, rgb.pixels);
}

TEST(JpegImage, StoredSizeSmallerThanTheFrameKeepsTheCodedGeometry)
{
  // 20 pixels are two 4:2:0 MCUs across, 45 are three: decoding with the
  // stored width as the frame's would shift every row.
  const std::vector<std::uint8_t> jpeg = Stream(TestImage(45, 37, 3));
  const Image full = Library(jpeg);
  qixJpegParameters p;
  // A stored size below the frame's acts as a crop from the top left corner: the picture stays 20
  // x 17 after the header has shown 45 x 37.
  p.pixelSize = {20, 17};
  qixJpegBufferImage small(ToBuffer(jpeg), p);
  const Image whole = Decoded(small);
  EXPECT_EQ(whole.width, 20);
  EXPECT_EQ(whole.pixels, Crop(full, 0, 0, 20, 17).pixels);
  qixRawBufferImage region(10, 8, kRgb8);
  small.ScaleFromROIToROI(region, {5, 4, 15, 12}, {0, 0, 10, 8}, qixEmptyOptions);
  EXPECT_EQ(FromRaw(region).pixels, Crop(full, 5, 4, 15, 12).pixels);

  // In the other direction the frame wins, since there are no pixels beyond it.
  p.pixelSize = {100, 80};
  qixJpegBufferImage large(ToBuffer(jpeg), p);
  EXPECT_EQ(large.GetNoChannels(), 3);
  // Called for its effect: it makes sure the header has been read, and with it the stored 100 x 80
  // has given way to 45 x 37.
  large.GetPixelFormat();
  EXPECT_EQ(large.GetRawPixelDimensions(), (qixSize{45, 37}));
}

// A 1:1 read of one pixel (the pixel readout under the cursor) or of a
// small corner decodes at full scale: the values are the decoded pixels,
// not an average of a reduced decode.
TEST(JpegImage, OneToOneReadsDecodeAtFullScale)
{
  const std::vector<std::uint8_t> jpeg = Stream(TestImage(64, 48, 3, true), 1, 85);
  qixJpegBufferImage image(ToBuffer(jpeg), qixJpegParameters{});
  const Image full = Library(jpeg, 3, 1);
  // Very small reads are the edge of the scale choice. With the ratio used in the next test,
  // source over destination minus one, one pixel gives 1 / 0 and two pixels give 2 / 1 = 2,
  // although nothing is being reduced. The third rectangle is the last pixel of the image, since
  // right and bottom are exclusive.
  for (const qixRect& r : {qixRect{0, 0, 1, 1}, qixRect{17, 9, 18, 10}, qixRect{63, 47, 64, 48},
                           qixRect{30, 20, 32, 22}, qixRect{5, 40, 7, 41}}) {
    SCOPED_TRACE(testing::Message() << r.left << "," << r.top);
    qixRawBufferImage out(r.right - r.left, r.bottom - r.top, kRgb8);
    image.ScaleFromROIToROI(out, r, out.GetBounds(), qixEmptyOptions);
    EXPECT_EQ(FromRaw(out).pixels, Crop(full, r.left, r.top, r.right, r.bottom).pixels);
  }
}

TEST(JpegImage, RegionDecodesChooseTheirScale)
{
  const std::vector<std::uint8_t> jpeg = Stream(TestImage(1040, 1040, 3, true), 1, 85);
  qixJpegBufferImage image(ToBuffer(jpeg), qixJpegParameters{});
  // The edges are multiples of 8, so they map to whole pixels at the scales compared below: 8..520
  // at a half and 2..130 at an eighth.
  const qixRect source{16, 16, 1040, 1040};

  // 1024 into 512: r = 1024 / 511 > 2, a half-scale decode straight in.
  const Image half = Library(jpeg, 3, 2, vjl::Rect{8, 8, 520, 520});
  qixRawBufferImage d512(512, 512, kRgb8);
  image.ScaleFromROIToROI(d512, source, {0, 0, 512, 512}, qixEmptyOptions);
  // Exact equality shows that the half-scale decode, 512 pixels wide, is not resampled on its way
  // into the destination.
  EXPECT_EQ(FromRaw(d512).pixels, half.pixels);

  // Into 513: a half-scale decode would have fewer pixels than the
  // destination, so the full-scale decode is reduced.
  qixRawBufferImage d513(513, 513, kRgb8);
  // Here r = 1024 / 512 = 2, which is not above 2. The expected picture is therefore the
  // full-scale library decode, reduced by the raw image's own resizing.
  image.ScaleFromROIToROI(d513, source, {0, 0, 513, 513}, qixEmptyOptions);
  const auto fullRaw = ToRaw(Library(jpeg, 3, 1, vjl::Rect{16, 16, 1040, 1040}), false);
  qixRawBufferImage expect513(513, 513, kRgb8);
  fullRaw->ScaleFromROIToROI(expect513, fullRaw->GetBounds(), {0, 0, 513, 513}, qixEmptyOptions);
  EXPECT_EQ(FromRaw(d513).pixels, FromRaw(expect513).pixels);

  // Into one pixel: an eighth-scale decode, resized.
  qixRawBufferImage d1(1, 1, kRgb8);
  image.ScaleFromROIToROI(d1, source, {0, 0, 1, 1}, qixEmptyOptions);
  // At an eighth the 1024 source pixels become 128, and the raw image's resizing takes those down
  // to one.
  const auto eighth = ToRaw(Library(jpeg, 3, 8, vjl::Rect{2, 2, 130, 130}), false);
  qixRawBufferImage expect1(1, 1, kRgb8);
  eighth->ScaleFromROIToROI(expect1, eighth->GetBounds(), {0, 0, 1, 1}, qixEmptyOptions);
  EXPECT_EQ(FromRaw(d1).pixels, FromRaw(expect1).pixels);

  // At the same size: full scale, placed at the destination rectangle.
  qixRawBufferImage same(40, 30, kRgb8);
  same.Cls(qixColor(0x00FFFFFFu));
  image.ScaleFromROIToROI(same, {100, 200, 120, 220}, {10, 5, 30, 25}, qixEmptyOptions);
  const Image got = FromRaw(same);
  EXPECT_EQ(Crop(got, 10, 5, 30, 25).pixels, Library(jpeg, 3, 1, vjl::Rect{100, 200, 120, 220}).pixels);
  // The corner outside the destination rectangle keeps the white fill: 10 x 5 pixels of 3 bytes
  // are 150 bytes of 255.
  EXPECT_EQ(Crop(got, 0, 0, 10, 5).pixels, std::vector<std::uint8_t>(150, 255));

  // Empty rectangles, before or after clipping, leave the destination.
  qixRawBufferImage untouched(8, 8, kRgb8);
  untouched.Cls(qixColor(0x00102030u));
  const Image before = FromRaw(untouched);
  // In order: a source of no width, a destination of no width, a source beyond the 1040-pixel
  // frame and a destination beyond the 8 x 8 image. None of them may throw or write.
  for (const auto& [s, d] : {std::pair<qixRect, qixRect>{{10, 10, 10, 20}, {0, 0, 8, 8}},
                             std::pair<qixRect, qixRect>{{0, 0, 8, 8}, {0, 0, 0, 8}},
                             std::pair<qixRect, qixRect>{{2000, 2000, 2100, 2100}, {0, 0, 8, 8}},
                             std::pair<qixRect, qixRect>{{0, 0, 8, 8}, {20, 20, 28, 28}}})
    image.ScaleFromROIToROI(untouched, s, d, qixEmptyOptions);
  EXPECT_EQ(FromRaw(untouched).pixels, before.pixels);
}

TEST(JpegImage, EncodingFollowsOptionsAndParameters)
{
  const Image src = TestImage(40, 24, 3, true);
  const auto rawImage = ToRaw(src);
  qixRawBufferImage& raw = *rawImage;
  raw.SetPhysicalBounds({0, 0, 4000, 2400});
  raw.SetWavelength(0.0f);

  // Defaults: quality 80, 4:4:4, JFIF; a restart interval from the options.
  qixJpegBufferImage image;
  qixImageOptions options;
  options["restartinterval"] = 16;
  image.CopyFromImage(raw, options);
  ASSERT_TRUE(image.IsInitialised());
  std::vector<std::uint8_t> bytes = Bytes(image.GetBuffer());
  // An ASSERT, because the next line adds 5 to the offset. npos + 5 wraps round to 4, and an
  // unrelated byte would be tested.
  ASSERT_NE(FindSegment(bytes, 0xDD), std::string::npos);
  // Behind the marker and the length, bytes 4 and 5 of a DRI segment hold the interval, high byte
  // first.
  EXPECT_EQ(bytes[FindSegment(bytes, 0xDD) + 5], 16);
  EXPECT_NE(FindSegment(bytes, 0xE0), std::string::npos);
  // Byte 5 of a DQT segment is the first table entry, 16 in the standard luminance table. Quality
  // 80 scales by 200 - 2 x 80 = 40 percent, and (640 + 50) / 100 gives 6.
  EXPECT_EQ(bytes[FindSegment(bytes, 0xDB) + 5], (16 * 40 + 50) / 100);
  const std::size_t sof = FindSegment(bytes, 0xC0);
  // In the frame header, offset 9 is the component count and offset 11 the first component's
  // sampling factors, one in each half of the byte: 0x11 is 1 x 1 and 0x22 is 2 x 2.
  EXPECT_EQ(bytes[sof + 9], 3);
  EXPECT_EQ(bytes[sof + 11], 0x11);
  EXPECT_EQ(image.GetPhysicalBounds(), (qixRect{0, 0, 4000, 2400}));
  EXPECT_EQ(Library(bytes).pixels, Decoded(image).pixels);
  EXPECT_LE(MaxDiff(Decoded(image), src), 12);

  // "jif" leaves JFIF out; sampling 1 gives 4:2:0; quality 95.
  qixJpegBufferImage sampled;
  sampled.SetSamplingCode(1);
  sampled.SetQuality(95);
  qixImageOptions jif;
  jif["jif"] = true;
  sampled.CopyFromImage(raw, jif);
  bytes = Bytes(sampled.GetBuffer());
  EXPECT_EQ(FindSegment(bytes, 0xE0), std::string::npos);
  EXPECT_EQ(FindSegment(bytes, 0xDD), std::string::npos);
  EXPECT_EQ(bytes[FindSegment(bytes, 0xC0) + 11], 0x22);
  EXPECT_EQ(bytes[FindSegment(bytes, 0xDB) + 5], 2);  // (16 x 10 + 50) / 100

  // A colour source into a grey image gives one component, also when the
  // image's sampling code is for colour.
  qixJpegBufferImage grey;
  grey.SetColorCode(vjl::kColorGrey);
  grey.SetSamplingCode(1);
  grey.CopyFromImage(raw, qixEmptyOptions);
  EXPECT_EQ(grey.GetNoChannels(), 1);
  bytes = Bytes(grey.GetBuffer());
  EXPECT_EQ(bytes[FindSegment(bytes, 0xC0) + 9], 1);

  // Noise at quality 100 codes larger than its pixels; the stream buffer
  // grows for it.
  Image noise = TestImage(64, 64, 3);
  // The noise replaces the pixels of the test image, which supplies just the shape. The fixed seed
  // gives the same stream size on each run.
  std::mt19937 rng(9);
  for (std::uint8_t& v : noise.pixels)
    v = static_cast<std::uint8_t>(rng());
  const auto noisy = ToRaw(noise);
  qixJpegBufferImage exact;
  exact.SetQuality(100);
  exact.CopyFromImage(*noisy, qixEmptyOptions);
  EXPECT_GT(exact.GetDataSize(), 64u * 64u * 3u);
  // So tight a limit on noise needs the default 4:4:4 sampling. Averaging the chroma of
  // neighbouring random pixels would miss by far more.
  EXPECT_LE(MaxDiff(Decoded(exact), noise), 8);
}

TEST(JpegImage, BufferImageWithoutAStreamIsABlankOfItsSize)
{
  qixJpegParameters p;
  p.pixelSize = {12, 7};
  qixJpegBufferImage image(qixBuffer(), p);
  qixRawBufferImage out;
  image.ConvertTo(out, qixEmptyOptions);
  EXPECT_EQ(out.GetRawPixelDimensions(), (qixSize{12, 7}));
  EXPECT_EQ(out.GetStoredPixelFormat(), qixPixelFormatDefault);
  // The blank is all zero bytes, 12 x 7 x 3 = 252 of them.
  EXPECT_EQ(FromRaw(out).pixels, std::vector<std::uint8_t>(12 * 7 * 3, 0));
}

TEST(JpegImage, CopiesBetweenJpegImagesMoveTheStream)
{
  const fs::path dir = qixtest::TempDir("jpegimage-copies");
  const std::vector<std::uint8_t> jpeg = Stream(TestImage(33, 21, 3));
  qixJpegBufferImage a(ToBuffer(jpeg), qixJpegParameters{});
  a.SetPhysicalBounds({0, 0, 330, 210});

  qixJpegBufferImage b;
  b.CopyFromImage(a, qixEmptyOptions);
  // Equal bytes mean that nothing was decoded and encoded again. CopyFromImage pulls and ConvertTo
  // pushes, and both must take this route.
  EXPECT_EQ(Bytes(b.GetBuffer()), jpeg);
  EXPECT_EQ(b.GetPhysicalBounds(), (qixRect{0, 0, 330, 210}));
  qixJpegBufferImage c;
  a.ConvertTo(c, qixEmptyOptions);
  EXPECT_EQ(Bytes(c.GetBuffer()), jpeg);
  EXPECT_EQ(c.GetRawPixelDimensions(), (qixSize{33, 21}));

  // From a file into a buffer, and from a file into another file: the
  // bytes themselves, never an empty file.
  const fs::path source = dir / "source.jpg";
  WriteBytes(source, jpeg);
  std::unique_ptr<qixFileImage> file = OpenImage(source.string());
  qixJpegBufferImage d;
  d.CopyFromImage(*file, qixEmptyOptions);
  EXPECT_EQ(Bytes(d.GetBuffer()), jpeg);
  qixJpegBufferImage e;
  file->ConvertTo(e, qixEmptyOptions);
  EXPECT_EQ(Bytes(e.GetBuffer()), jpeg);

  file->SaveJpeg((dir / "saved.jpg").string(), qixEmptyOptions);
  EXPECT_EQ(ReadBytes(dir / "saved.jpg"), jpeg);
  // The file does not exist yet, so the second argument is false. The tests pass true where the
  // file already holds a stream to read.
  qixJpegFileImage writer(std::make_unique<qixLocalFile>(qixFilename((dir / "copied.jpeg").string())), false);
  file->ConvertTo(writer, qixEmptyOptions);
  EXPECT_EQ(ReadBytes(dir / "copied.jpeg"), jpeg);
  // After the write the same object must serve as a reader, with its size and pixels taken from
  // the new stream and no reopening.
  EXPECT_TRUE(writer.IsInitialised());
  EXPECT_EQ(writer.GetDataSize(), jpeg.size());
  EXPECT_EQ(Decoded(writer).pixels, Library(jpeg).pixels);
  // A shorter stream over a longer file leaves no tail behind.
  WriteBytes(dir / "long.jpg", std::vector<std::uint8_t>(jpeg.size() * 2, 0x55));
  qixJpegFileImage over(std::make_unique<qixLocalFile>(qixFilename((dir / "long.jpg").string())), false);
  over.CopyFromImage(*file, qixEmptyOptions);
  EXPECT_EQ(ReadBytes(dir / "long.jpg"), jpeg);
}

TEST(JpegImage, AbbreviatedStreamsDecodeWithTheSharedTables)
{
  std::vector<std::uint8_t> jpeg = Stream(TestImage(40, 32, 3, true));
  JPEG_PROPERTIES rec;
  // The record is initialised before its fields are set, and it points into the vector's bytes,
  // which must stay unchanged until vjlFree. The tables are cloned before that call so that they
  // outlive the record.
  vjlInit(&rec);
  rec.jpegBytes = jpeg.data();
  rec.jpegSize = static_cast<int>(jpeg.size());
  ASSERT_EQ(vjlRead(&rec, vjl::kReadParamsMemory), vjl::kOk);
  const std::unique_ptr<JpegTableSet> tables = CloneJpegTables(rec);
  vjlFree(&rec);

  // The stream without its DQT and DHT segments.
  std::vector<std::uint8_t> abbreviated = jpeg;
  for (int code : {0xDB, 0xC4}) {
    std::size_t at;
    // A stream may have several DQT or DHT segments, so they are removed one at a time. Each erase
    // moves the bytes behind it, and the search starts again from the front.
    while ((at = FindSegment(abbreviated, code)) != std::string::npos) {
      const std::size_t length = 2 + static_cast<std::size_t>(abbreviated[at + 2] << 8 | abbreviated[at + 3]);
      abbreviated.erase(abbreviated.begin() + static_cast<std::ptrdiff_t>(at),
                        abbreviated.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
  }
  ASSERT_LT(abbreviated.size(), jpeg.size());
  // With no size given the constructor reads the header at once, so the missing tables show up
  // here and not at the first decode.
  EXPECT_EQ(Thrown([&] { qixJpegBufferImage bare(ToBuffer(abbreviated), qixJpegParameters{}); }).first, 1025);

  qixJpegParameters p;
  // The image borrows this pointer and does not own the set. The unique_ptr is declared before the
  // image and so is destroyed after it.
  p.tables = tables.get();
  qixJpegBufferImage image(ToBuffer(abbreviated), p);
  EXPECT_TRUE(image.IsTableSetBorrowed());
  EXPECT_EQ(Decoded(image).pixels, Library(jpeg).pixels);
  qixRawBufferImage region(8, 8, kRgb8);
  image.ScaleFromROIToROI(region, {16, 16, 24, 24}, {0, 0, 8, 8}, qixEmptyOptions);
  EXPECT_EQ(FromRaw(region).pixels, Crop(Library(jpeg), 16, 16, 24, 24).pixels);

  // Copied into another buffer image, it becomes a complete stream.
  qixJpegBufferImage copy;
  // Moving the bytes would leave the copy without tables, so the picture is encoded afresh. That
  // is why the comparison below allows a difference where other copies demand equal bytes.
  copy.CopyFromImage(image, qixEmptyOptions);
  const std::vector<std::uint8_t> complete = Bytes(copy.GetBuffer());
  EXPECT_NE(FindSegment(complete, 0xDB), std::string::npos);
  EXPECT_LE(MaxDiff(Library(complete), Library(jpeg)), 12);
  // A stream encoded into the image is complete: the shared tables go.
  image.CopyFromImage(copy, qixEmptyOptions);
  EXPECT_FALSE(image.IsTableSetBorrowed());
  EXPECT_EQ(Decoded(image).pixels, Library(Bytes(image.GetBuffer())).pixels);
}

TEST(JpegImage, FilesOpenThroughTheRegistryAndFromFileRanges)
{
  const fs::path dir = qixtest::TempDir("jpegimage-registry");
  const std::vector<std::uint8_t> jpeg = Stream(TestImage(50, 30, 3), 2);
  // The upper-case extension must find the same class, and the description then shows it in lower
  // case.
  for (const char* name : {"a.jpg", "b.JPEG"}) {
    SCOPED_TRACE(name);
    const fs::path path = dir / name;
    WriteBytes(path, jpeg);
    std::unique_ptr<qixFileImage> image = OpenImage(path.string());
    ASSERT_NE(dynamic_cast<qixJpegFileImage*>(image.get()), nullptr);
    EXPECT_EQ(image->GetClassName(), "qixJpegFileImage");
    EXPECT_EQ(image->GetFormatDescription().GetString(),
              std::string(name[0] == 'a' ? "JPEG Image (jpg)" : "JPEG Image (jpeg)"));
    EXPECT_EQ(image->GetDataSize(), jpeg.size());
    EXPECT_EQ(image->GetRawPixelDimensions(), (qixSize{50, 30}));
    EXPECT_EQ(image->GetMetadata(qixImageKeys::CompressionType).GetString(), "JPEG");
    EXPECT_EQ(Decoded(*image).pixels, Library(jpeg).pixels);
    auto& file = dynamic_cast<qixJpegFileImage&>(*image);
    // The divisors are those of the buffer image, but the codes name a file as the source.
    EXPECT_EQ(file.GetVjlIOType(2), vjl::kReadHalfFile);
    EXPECT_EQ(Thrown([&] { file.GetVjlIOType(3); }), (std::pair<int, std::string>{8, "qixJpegFileImage::GetVjlIOType"}));
    image->Close();
    EXPECT_EQ(Thrown([&] { qixRawBufferImage out; image->ConvertTo(out, qixEmptyOptions); }).first, 1029);
  }

  // A stream in the middle of a larger file.
  std::vector<std::uint8_t> container(1000, 0xAB);
  container.insert(container.end(), jpeg.begin(), jpeg.end());
  container.insert(container.end(), 300, 0xCD);
  WriteBytes(dir / "container.bin", container);
  qixLocalFile whole(qixFilename((dir / "container.bin").string()));
  // The region reads through a plain pointer to the outer file, so that file must outlive the
  // image. Position 0 of the region is byte 1000 of the container, and its length keeps the 300
  // trailing bytes out.
  qixJpegFileImage embedded(std::make_unique<qixFileRegion>(&whole, 1000, static_cast<std::int64_t>(jpeg.size())),
                            true);
  EXPECT_EQ(embedded.GetDataSize(), jpeg.size());
  EXPECT_EQ(Decoded(embedded).pixels, Library(jpeg).pixels);
  qixRawBufferImage region(20, 10, kRgb8);
  embedded.ScaleFromROIToROI(region, {25, 15, 45, 25}, {0, 0, 20, 10}, qixEmptyOptions);
  EXPECT_EQ(FromRaw(region).pixels, Crop(Library(jpeg), 25, 15, 45, 25).pixels);
  EXPECT_EQ(Bytes(embedded.ReadStream("JFIF Stream")), jpeg);
}

TEST(JpegImage, SavingARegionAsJpeg)
{
  const fs::path dir = qixtest::TempDir("jpegimage-save");
  const Image src = TestImage(90, 70, 3, true);
  WriteBytes(dir / "slide.jpg", Stream(src, 1, 95));
  std::unique_ptr<qixFileImage> slide = OpenImage((dir / "slide.jpg").string());
  // The saved region is compared with this decode and not with the source picture, so the
  // tolerance covers the loss of the second encode alone.
  const Image decoded = Decoded(*slide);

  qixRawBufferImage region(40, 30, qixPixelFormatDefault);
  slide->CopyROIToROI(region, {30, 20, 70, 50}, {0, 0}, qixEmptyOptions);
  qixImageOptions options;
  options["restartinterval"] = 4;
  region.SaveJpeg((dir / "region.jpeg").string(), options);
  const std::vector<std::uint8_t> bytes = ReadBytes(dir / "region.jpeg");
  ASSERT_NE(FindSegment(bytes, 0xDD), std::string::npos);

  std::unique_ptr<qixFileImage> saved = OpenImage((dir / "region.jpeg").string());
  EXPECT_EQ(saved->GetRawPixelDimensions(), (qixSize{40, 30}));
  EXPECT_LE(MaxDiff(Decoded(*saved), Crop(decoded, 30, 20, 70, 50)), 10);
  // SaveAs picks the writer by extension.
  region.SaveAs((dir / "again.jpg").string());
  EXPECT_EQ(OpenImage((dir / "again.jpg").string())->GetRawPixelDimensions(), (qixSize{40, 30}));
}

TEST(JpegImage, RowOffsetsFromTheCreatorPlaceRegionDecodes)
{
  // 4:2:0 64 x 64 with a restart interval of one MCU row: every row after
  // the first starts behind an RST marker with fresh predictors.
  const fs::path dir = qixtest::TempDir("jpegimage-rows");
  const std::vector<std::uint8_t> jpeg = Stream(TestImage(64, 64, 3), 1, 90, 4);
  WriteBytes(dir / "rows.jpg", jpeg);
  const std::size_t sos = FindSegment(jpeg, 0xDA);
  // The first MCU row starts right behind the SOS segment: the marker's two bytes plus the length
  // read from the segment.
  std::vector<std::int32_t> starts{static_cast<std::int32_t>(sos + 2 + (jpeg[sos + 2] << 8 | jpeg[sos + 3]))};
  // Inside entropy-coded data a plain FF byte is followed by 00, so FF with D0 to D7 can only be a
  // restart marker. The row starts two bytes on, and three markers separate the four rows.
  for (std::size_t i = starts[0]; i + 1 < jpeg.size() && starts.size() < 4; ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7)
      starts.push_back(static_cast<std::int32_t>(i + 2));
  ASSERT_EQ(starts.size(), 4u);
  const Image bottom = Crop(Library(jpeg), 0, 48, 64, 64);

  const auto open = [&] {
    qixJpegParameters p;
    p.pixelSize = {64, 64};
    p.samplingCode = 1;
    // The position pass is left out, so the image knows no row positions until SetRowOffsets
    // supplies them, as the count of 0 below shows.
    p.skipPositionPass = true;
    return std::make_unique<qixJpegFileImage>(std::make_unique<qixLocalFile>(qixFilename((dir / "rows.jpg").string())),
                                              true, p);
  };
  const auto offsets = [](const std::vector<std::int32_t>& positions) {
    // The table holds four bytes for a row, lowest byte first: position 0x0123 is stored as 23 01
    // 00 00. The cast to unsigned keeps the shifts free of sign bits.
    qixBuffer b(positions.size() * 4, "row offsets");
    for (std::size_t j = 0; j < positions.size(); ++j)
      for (int k = 0; k < 4; ++k)
        b.GetData()[j * 4 + k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(positions[j]) >> (8 * k));
    return b;
  };
  const auto lastRow = [](qixJpegFileImage& image) {
    qixRawBufferImage out(64, 16, kRgb8);
    image.ScaleFromROIToROI(out, {0, 48, 64, 64}, {0, 0, 64, 16}, qixEmptyOptions);
    return FromRaw(out);
  };

  auto image = open();
  EXPECT_EQ(image->GetNoMCURows(), 0);
  image->SetRowOffsets(offsets(starts));
  EXPECT_EQ(image->GetNoMCURows(), 4);
  EXPECT_EQ(lastRow(*image).pixels, bottom.pixels);

  // A short table leaves the later rows unknown; decodes still come right.
  auto shorter = open();
  shorter->SetRowOffsets(offsets({starts[0], starts[1]}));
  EXPECT_EQ(lastRow(*shorter).pixels, bottom.pixels);

  // Positions that all point at the first row are followed: the decode
  // either fails on the restart markers or shows other pixels.
  auto wrong = open();
  // This case shows that the positions are really used. If the table were ignored, the two decodes
  // above would still pass, and this one would give the right pixels.
  wrong->SetRowOffsets(offsets({starts[0], starts[0], starts[0], starts[0]}));
  // It starts as true so that a decode that throws counts as different. The assignment happens
  // only when lastRow returns.
  bool differs = true;
  try {
    differs = lastRow(*wrong).pixels != bottom.pixels;
  } catch (const qixImageException& e) {
    EXPECT_EQ(e.GetErrorCode(), 1025);
  }
  EXPECT_TRUE(differs);
  EXPECT_EQ(Thrown([&] { qixJpegBufferImage closed; closed.SetRowOffsets(qixBuffer()); }).first, 1029);
}
