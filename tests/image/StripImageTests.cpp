// Deflate and LZW strip images, their tiles, and the planar image.
#include "ImageTestSupport.h"
#include "StripTestSupport.h"
#include "files/qixFileRegion.h"
#include "image/qixDeflateFileImage.h"
#include "image/qixDeflateTile.h"
#include "image/qixJpegStripImage.h"
#include "image/qixLZWFileImage.h"
#include "image/qixLZWTile.h"
#include "image/qixMetadataKeys.h"
#include "image/qixPlanarImage.h"
#include "image/qixRawBufferImage.h"
#include "image/qixStripDecoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

using imagetest::Sample;
using imagetest::Thrown;
using striptest::Bytes;

namespace {

// Bytes that repeat enough to grow the code table past 12 bits (several
// Clears) and short runs that need the code of the entry being made.
Bytes TestPattern(std::size_t size)
{
  Bytes data(size);
  // A fixed seed and unsigned wrap-around give the same bytes in any run, and a shorter pattern is
  // the start of a longer one.
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    // In a stretch of 97 bytes the first 40 are the letter and the other 57 take one of 23 values.
    // These come from the upper bits of the state, because the low bits of such a generator repeat
    // after short periods.
    data[i] = (i % 97 < 40) ? static_cast<std::uint8_t>('a') : static_cast<std::uint8_t>((state >> 16) % 23);
  }
  return data;
}

// Lays samples out in the wanted order, whatever the byte order of the machine: 258 becomes 1, 2
// when big-endian and 2, 1 otherwise.
Bytes Words(const std::vector<std::uint16_t>& values, bool bigEndian)
{
  Bytes out;
  for (std::uint16_t v : values) {
    if (bigEndian) {
      out.push_back(static_cast<std::uint8_t>(v >> 8));
      out.push_back(static_cast<std::uint8_t>(v));
    } else {
      out.push_back(static_cast<std::uint8_t>(v));
      out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  }
  return out;
}

// The image converted into a fresh raw image of the given format.
std::unique_ptr<qixRawBufferImage> Decoded(qixImage& image, const qixPixelFormat& format)
{
  // The target starts from a format alone and gets its size from ConvertTo. Callers must keep the
  // returned pointer while they use a reference to the image.
  auto out = std::make_unique<qixRawBufferImage>(format);
  image.ConvertTo(*out, qixEmptyOptions);
  return out;
}

// Some tests compare a whole decoded buffer with one memcmp, which relies on rows following each
// other without padding: 5 colour pixels take 15 bytes.
const qixPixelFormat kRgb8{8, 3, 2, 0, qixPixelFormat::ModelRGB};
const qixPixelFormat kGrey16{16, 1, 2, 0, qixPixelFormat::ModelGrey};

}  // namespace

TEST(LzwDecoder, DecodesWhatTheTiffEncoderWrites)
{
  for (const std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{600}, std::size_t{30000}}) {
    const Bytes data = TestPattern(size);
    // A stream may stop without an end code. The decoder must then finish when its input runs out,
    // with the same count of bytes written.
    for (const bool endCode : {true, false}) {
      const Bytes coded = striptest::EncodeLzw(data, endCode);
      // With 16 bytes to spare, a full buffer cannot be what stops the decoder; the count must
      // come from the data.
      Bytes out(size + 16, 0xEE);
      const std::uint64_t written = DecodeTiffLzw(coded.data(), coded.size(), out.data(), out.size());
      ASSERT_EQ(written, size) << size << (endCode ? " with" : " without") << " the end code";
      EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin())) << size;
    }
  }
  // "aaaa..." makes the decoder meet the code it is about to add.
  const Bytes run(50, 'a');
  // After the first "a", the string "aa" gets code 258, and the encoder uses it at once while the
  // decoder has yet to add it. The decoder can still build it from the previous string and that
  // string's first byte.
  const Bytes coded = striptest::EncodeLzw(run);
  Bytes out(run.size());
  EXPECT_EQ(DecodeTiffLzw(coded.data(), coded.size(), out.data(), out.size()), run.size());
  EXPECT_EQ(out, run);
}

TEST(LzwDecoder, StopsAtTheEndOfItsOutputAndRefusesUnknownCodes)
{
  const Bytes data = TestPattern(4000);
  const Bytes coded = striptest::EncodeLzw(data);
  // An exact-size heap block: any write past it is caught by the sanitizer.
  for (const std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{999}}) {
    auto out = std::make_unique<std::uint8_t[]>(room == 0 ? 1 : room);
    // Running out of room is a normal end, not an error: the count equals the room, and the bytes
    // are the start of the data.
    EXPECT_EQ(DecodeTiffLzw(coded.data(), coded.size(), out.get(), room), room);
    EXPECT_TRUE(std::equal(out.get(), out.get() + room, data.begin()));
  }
  striptest::BitWriter writer;
  // 256 is the Clear code. 258 would be the first entry added after it, but with no previous
  // string there is nothing to build that entry from.
  writer.Put(256, 9);
  writer.Put(258, 9);  // first code after a Clear must be a root
  const Bytes bad = writer.Finish();
  Bytes out(16);
  EXPECT_EQ(Thrown([&] { DecodeTiffLzw(bad.data(), bad.size(), out.data(), out.size()); }),
            (std::pair<int, std::string>{1037, "LZW code table out of bounds"}));
}

TEST(StripImages, ConstructorsRefuseWhatTheyCannotDecode)
{
  const auto dir = qixtest::TempDir("strip-refusals");
  // The content of this one-byte file does not matter, as the refusals come from the constructors,
  // before any decoding is asked for.
  const auto path = striptest::WriteBytes(dir / "s.bin", Bytes{0});
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string message;
  };
  // The two constructors order their arguments differently. Deflate takes bits, channels,
  // little-endian, predictor; LZW takes predictor, bits, channels, little-endian. Mixed-up flags
  // would still compile.
  const Case cases[] = {
      {"deflate-32-bits",
       [&] { qixDeflateFileImage(striptest::FileOf(path), {4, 4}, 32, 1, true, false); },
       "Invalid bits per channel (32): Only 8-bit and 16-bit Deflate files are supported"},
      {"deflate-2-channels",
       [&] { qixDeflateFileImage(striptest::FileOf(path), {4, 4}, 8, 2, true, false); },
       "Invalid number of channels (2): Only Deflate files with 1 or 3 channels are supported"},
      {"lzw-7-bits",
       [&] { qixLZWFileImage(striptest::FileOf(path), {4, 4}, false, 7, 1, true); },
       "Invalid bits per channel (7): Only LZW files with 8-16 bits per channel are supported"},
      {"lzw-17-bits",
       [&] { qixLZWFileImage(striptest::FileOf(path), {4, 4}, false, 17, 3, true); },
       "Invalid bits per channel (17): Only LZW files with 8-16 bits per channel are supported"},
      {"lzw-4-channels",
       [&] { qixLZWFileImage(striptest::FileOf(path), {4, 4}, false, 8, 4, true); },
       "Invalid number of channels (4): Only LZW files with 1 or 3 channels are supported"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Thrown(c.make), (std::pair<int, std::string>{1028, c.message})) << c.name;
  // Depth and channel count are supported here, but 2^25 x 4 samples would need 128 MiB. The size
  // is refused with 1037, where an unsupported format gives 1028.
  EXPECT_EQ(Thrown([&] { qixLZWFileImage(striptest::FileOf(path), {1 << 25, 4}, false, 8, 1, true); }).first, 1037);
}

TEST(StripImages, LzwStripsOfEveryDepth)
{
  const auto dir = qixtest::TempDir("lzw-strips");
  // 8-bit colour with the predictor.
  const int width = 5;
  const int height = 3;
  Bytes rgb(static_cast<std::size_t>(width) * height * 3);
  // The values wrap past 255, as 7 x 37 + 11 = 270 is stored as 14, so undoing the predictor has
  // to wrap in 8 bits too.
  for (std::size_t i = 0; i < rgb.size(); ++i)
    rgb[i] = static_cast<std::uint8_t>(i * 37 + 11);
  // The predictor stores differences to the same channel of the pixel on the left and starts anew
  // at each row, which is why the helper needs the width and the channel count.
  qixLZWFileImage colour(
      striptest::FileOf(striptest::WriteBytes(dir / "rgb.lzw",
                                              striptest::EncodeLzw(striptest::Difference8(rgb, width, 3)))),
      {width, height}, true, 8, 3, true);
  const auto outOwner = Decoded(colour, kRgb8);
  qixRawBufferImage& out = *outOwner;
  EXPECT_EQ(0, std::memcmp(out.GetBuffer().GetData(), rgb.data(), rgb.size()));
  EXPECT_EQ(colour.GetMetadata(qixImageKeys::CompressionType).GetString(), "LZW");

  // 16-bit samples follow the file's byte order.
  const std::vector<std::uint16_t> words{1, 258, 4095, 65535, 32768, 7};
  // A wrong order would show at once: 1 would come out as 256 and 258 as 513.
  for (const bool bigEndian : {false, true}) {
    qixLZWFileImage grey(striptest::FileOf(striptest::WriteBytes(dir / (bigEndian ? "be.lzw" : "le.lzw"),
                                                                 striptest::EncodeLzw(Words(words, bigEndian)))),
                         {3, 2}, false, 16, 1, !bigEndian);
    const auto decodedOwner = Decoded(grey, kGrey16);
    qixRawBufferImage& decoded = *decodedOwner;
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(Sample(decoded, i % 3, i / 3, 0), words[static_cast<std::size_t>(i)]) << bigEndian << " " << i;
  }

  // 12-bit samples, packed: 4095 -> 65535, 2048 -> 32776; a row of three
  // samples ends on half a byte, and the next starts on a byte.
  striptest::BitWriter packed;
  for (const std::uint32_t v : {4095u, 2048u, 0u})
    packed.Put(v, 12);
  // Three samples take 36 bits, and these 4 bits fill the row up to 5 bytes. Without them the
  // second row would start in the middle of a byte.
  packed.Put(0, 4);
  for (const std::uint32_t v : {1u, 4094u, 2047u})
    packed.Put(v, 12);
  qixLZWFileImage deep(striptest::FileOf(striptest::WriteBytes(dir / "12.lzw", striptest::EncodeLzw(packed.Finish()))),
                       {3, 2}, false, 12, 1, true);
  EXPECT_EQ(deep.GetPixelFormat().bits, 16);
  const auto wideOwner = Decoded(deep, kGrey16);
  qixRawBufferImage& wide = *wideOwner;
  // The values equal v x 16 + v / 256 in whole numbers, which stretches 0..4095 over 0..65535:
  // 2047 gives 32752 + 7 = 32759, and 1 gives 16.
  const unsigned expected[] = {65535, 32776, 0, 16, 65519, 32759};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(Sample(wide, i % 3, i / 3, 0), expected[i]) << i;

  // Data ending early leave the rest black instead of stale memory.
  const Bytes half(rgb.begin(), rgb.begin() + 20);
  // 20 of the 45 bytes are one row of 15 and 5 bytes of the next. LZW accepts short data, whereas
  // a Deflate image throws, as the next test shows.
  qixLZWFileImage cut(striptest::FileOf(striptest::WriteBytes(dir / "cut.lzw", striptest::EncodeLzw(half))),
                      {width, height}, false, 8, 3, true);
  const auto partialOwner = Decoded(cut, kRgb8);
  qixRawBufferImage& partial = *partialOwner;
  EXPECT_EQ(0, std::memcmp(partial.GetBuffer().GetData(), rgb.data(), 20));
  for (std::size_t i = 20; i < rgb.size(); ++i)
    EXPECT_EQ(partial.GetBuffer().GetData()[i], 0) << i;
}

TEST(StripImages, DeflateStripsOfBothByteOrdersAndTheirLength)
{
  const auto dir = qixtest::TempDir("deflate-strips");
  const std::vector<std::uint16_t> words{0, 1, 256, 65535, 1000, 4097};
  // 1 and 256 are each other's byte swap, so a wrong order would exchange the second and third
  // samples. Both rounds write the same file name, so an image must be decoded before the next
  // round replaces its bytes.
  for (const bool bigEndian : {false, true}) {
    qixDeflateFileImage grey(
        striptest::FileOf(striptest::WriteBytes(dir / "w.zip", striptest::Deflate(Words(words, bigEndian)))), {2, 3},
        16, 1, !bigEndian, false);
    const auto decodedOwner = Decoded(grey, kGrey16);
    qixRawBufferImage& decoded = *decodedOwner;
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(Sample(decoded, i % 2, i / 2, 0), words[static_cast<std::size_t>(i)]) << bigEndian << " " << i;
  }

  Bytes rows(4 * 3 * 3);
  for (std::size_t i = 0; i < rows.size(); ++i)
    rows[i] = static_cast<std::uint8_t>(200 - i * 3);
  // With the predictor, and with data longer than the image (accepted).
  Bytes longer = striptest::Difference8(rows, 4, 3);
  // The 50 extra bytes follow the 36 of the image and must not reach the pixels.
  longer.resize(longer.size() + 50, 9);
  qixDeflateFileImage colour(striptest::FileOf(striptest::WriteBytes(dir / "rgb.zip", striptest::Deflate(longer))),
                             {4, 3}, 8, 3, true, true);
  const auto outOwner = Decoded(colour, kRgb8);
  qixRawBufferImage& out = *outOwner;
  EXPECT_EQ(0, std::memcmp(out.GetBuffer().GetData(), rows.data(), rows.size()));
  EXPECT_EQ(colour.GetMetadata(qixImageKeys::CompressionType).GetString(), "DEFLATE");

  // One row short.
  const Bytes shorter(rows.begin(), rows.end() - 12);
  qixDeflateFileImage cut(striptest::FileOf(striptest::WriteBytes(dir / "cut.zip", striptest::Deflate(shorter))),
                          {4, 3}, 8, 3, true, false);
  // The constructor accepts the file, and the missing row is noticed on decoding: 24 bytes come
  // out where 36 are needed.
  EXPECT_EQ(Thrown([&] { Decoded(cut, kRgb8); }),
            (std::pair<int, std::string>{1037, "decompressed deflate data smaller than compressed data"}));
}

TEST(StripImages, GreyDeflateTakesAPseudoColourInColourDestinations)
{
  const auto dir = qixtest::TempDir("deflate-pseudo");
  const Bytes grey{0, 100, 200, 255};
  qixDeflateFileImage image(striptest::FileOf(striptest::WriteBytes(dir / "g.zip", striptest::Deflate(grey))), {2, 2},
                            8, 1, true, false);
  qixImageOptions options;
  // The grey level scales the pseudo-colour: with pure red, a level of 100 gives (100, 0, 0).
  options["pseudocolor"] = "#FF0000";
  qixRawBufferImage out(qixPixelFormat{8, 3, 2, 4, qixPixelFormat::ModelRGB});
  image.ConvertTo(out, options);
  EXPECT_EQ(Sample(out, 1, 0, 0), 100u);
  EXPECT_EQ(Sample(out, 1, 0, 1), 0u);
  EXPECT_EQ(Sample(out, 1, 0, 2), 0u);
  // Without the option the grey stays grey.
  qixRawBufferImage plain(qixPixelFormat{8, 3, 2, 4, qixPixelFormat::ModelRGB});
  image.ConvertTo(plain, qixEmptyOptions);
  EXPECT_EQ(Sample(plain, 0, 1, 1), 200u);
}

TEST(StripImages, TilesDecodeTheirOwnBytesOfTheUnderlyingFile)
{
  const auto dir = qixtest::TempDir("strip-tiles");
  const Bytes first{1, 2, 3, 4, 5, 6};
  const Bytes second{60, 50, 40, 30, 20, 10};
  const Bytes a = striptest::Deflate(first);
  const Bytes b = striptest::EncodeLzw(second);
  const Bytes c = striptest::Deflate(second);
  // The filler in front keeps any range from starting at 0, so a dropped offset is noticed.
  Bytes all(7, 0xAB);
  const auto put = [&](const Bytes& part) {
    // The offset must be taken before the insertion, which moves the end of the buffer.
    const std::int64_t offset = static_cast<std::int64_t>(all.size());
    all.insert(all.end(), part.begin(), part.end());
    return qixFileRange(offset, static_cast<std::int64_t>(part.size()));
  };
  const qixFileRange ra = put(a);
  const qixFileRange rb = put(b);
  const qixFileRange rc = put(c);
  // The regions below are given a plain pointer to this file, so it is declared before the images
  // and outlives them.
  qixLocalFile file(qixFilename((dir / "file.bin").string()));
  striptest::WriteBytes(dir / "file.bin", all);

  qixDeflateFileImage deflate(std::make_unique<qixFileRegion>(&file, ra), {3, 2}, 8, 1, true, false);
  // The tile takes its size and format from the image but its bytes from its own range, counted
  // from the start of the file: rc lies outside the image's region ra. Decoding the image's own
  // bytes would give 1 to 6.
  qixDeflateTile deflateTile(&deflate, rc);
  qixRawBufferImage out(qixPixelFormat{8, 1, 2, 0, qixPixelFormat::ModelGrey});
  deflateTile.ConvertTo(out, qixEmptyOptions);
  EXPECT_EQ(0, std::memcmp(out.GetBuffer().GetData(), second.data(), 6));
  EXPECT_EQ(deflateTile.GetClassName(), "qixDeflateFileImage");

  // The region of this image holds Deflate data, which does not matter here because the tile alone
  // is decoded.
  qixLZWFileImage lzw(std::make_unique<qixFileRegion>(&file, ra), {3, 2}, false, 8, 1, true);
  qixLZWTile lzwTile(&lzw, rb);
  qixRawBufferImage out2({3, 2}, qixPixelFormat{8, 1, 2, 0, qixPixelFormat::ModelGrey});
  lzwTile.ScaleFromROIToROI(out2, {0, 0, 3, 2}, {0, 0, 3, 2}, qixEmptyOptions);
  EXPECT_EQ(0, std::memcmp(out2.GetBuffer().GetData(), second.data(), 6));
}

// ---------------------------------------------------------------------------
// Planar image

namespace {

// Makes a one-channel plane from a function of the position. Fill also passes a channel index,
// which is dropped, as there is one channel.
std::unique_ptr<qixImage> Plane(int bits, qixSize size, std::function<unsigned(int, int)> value)
{
  auto plane = std::make_unique<qixRawBufferImage>(size, qixPixelFormat{bits, 1, 2, 0, qixPixelFormat::ModelGrey});
  imagetest::Fill(*plane, [&](int x, int y, int) { return value(x, y); });
  return plane;
}

// Taking a reference to an array of three makes the compiler refuse any other number of levels.
// Samples rise by one per column, so a wrong column shows: levels 10, 100, 200 give 12, 102, 202
// at x = 2.
qixPlanarImage::Planes ThreePlanes(int bits, const unsigned (&levels)[3])
{
  qixPlanarImage::Planes planes;
  for (unsigned level : levels)
    planes.push_back(Plane(bits, {4, 3}, [level](int x, int) { return level + static_cast<unsigned>(x); }));
  return planes;
}

}  // namespace

TEST(PlanarImage, InterleavesIntoEveryKindOfDestination)
{
  qixPlanarImage planar;
  planar.InitExisting(ThreePlanes(8, {10, 100, 200}));
  EXPECT_EQ(planar.GetPixelFormat(), (qixPixelFormat{8, 3, 2, 0, qixPixelFormat::ModelRGB}));
  for (const std::int32_t model : {qixPixelFormat::ModelRGB, qixPixelFormat::ModelBGR}) {
    qixRawBufferImage out({4, 3}, qixPixelFormat{8, 3, 2, 4, model});
    planar.ScaleFromROIToROI(out, planar.GetBounds(), out.GetBounds(), qixEmptyOptions);
    // Sample 0 is red for RGB and blue for BGR. Green is 1 in both, and 2 - red finds blue.
    const int red = model == qixPixelFormat::ModelRGB ? 0 : 2;
    EXPECT_EQ(Sample(out, 2, 1, red), 12u) << model;
    EXPECT_EQ(Sample(out, 2, 1, 1), 102u) << model;
    EXPECT_EQ(Sample(out, 2, 1, 2 - red), 202u) << model;
  }
  // A grey destination gets one sample a pixel (its last row stays whole).
  qixRawBufferImage grey({4, 3}, qixPixelFormat{8, 1, 2, 0, qixPixelFormat::ModelGrey});
  // The fill of 7 differs from both expected results, so a pixel left unwritten is noticed.
  imagetest::Fill(grey, [](int, int, int) { return 7u; });
  planar.ScaleFromROIToROI(grey, planar.GetBounds(), grey.GetBounds(), qixEmptyOptions);
  // The sum is 3 + 60 + 20 = 83. It is repeated here in float and cut to an integer, because a
  // float sum just under 83 would be cut to 82.
  EXPECT_EQ(Sample(grey, 0, 0, 0), static_cast<unsigned>(0.3f * 10 + 0.6f * 100 + 0.1f * 200));
  EXPECT_EQ(Sample(grey, 3, 2, 0), static_cast<unsigned>(0.3f * 13 + 0.6f * 103 + 0.1f * 203));

  // 16-bit planes into an 8-bit destination: divided by 257.
  qixPlanarImage deep;
  qixPlanarImage::Planes planes;
  // These values tell division by 257 from dropping the low byte: 65535 gives 255 either way, but
  // 256 gives 0 by division and 1 by a shift. 514 gives 2.
  planes.push_back(Plane(16, {2, 1}, [](int x, int) { return x == 0 ? 65535u : 256u; }));
  planes.push_back(Plane(16, {2, 1}, [](int, int) { return 514u; }));
  planes.push_back(Plane(16, {2, 1}, [](int, int) { return 0u; }));
  deep.InitExisting(std::move(planes));
  qixRawBufferImage out({2, 1}, qixPixelFormat{8, 3, 2, 4, qixPixelFormat::ModelRGB});
  deep.ConvertTo(out, qixEmptyOptions);
  EXPECT_EQ(Sample(out, 0, 0, 0), 255u);
  EXPECT_EQ(Sample(out, 1, 0, 0), 0u);
  EXPECT_EQ(Sample(out, 1, 0, 1), 2u);
  EXPECT_EQ(planar.GetDataSize(), 3u * 12u);
}

TEST(PlanarImage, RefusesOtherThanThreeEqualPlanesAndFallsBackToTheFirstPlanesMetadata)
{
  const auto refusal = std::pair<int, std::string>{8, "qixPlanarImage::InitExisting"};
  // One plane too few and one too many. A refused call must leave the image uninitialised.
  for (const std::size_t count : {std::size_t{2}, std::size_t{4}}) {
    qixPlanarImage planar;
    qixPlanarImage::Planes planes;
    for (std::size_t i = 0; i < count; ++i)
      planes.push_back(Plane(8, {2, 2}, [](int, int) { return 1u; }));
    EXPECT_EQ(Thrown([&] { planar.InitExisting(std::move(planes)); }), refusal) << count;
    EXPECT_FALSE(planar.IsInitialised());
  }
  qixPlanarImage uneven;
  qixPlanarImage::Planes planes;
  planes.push_back(Plane(8, {2, 2}, [](int, int) { return 1u; }));
  planes.push_back(Plane(8, {2, 2}, [](int, int) { return 1u; }));
  // The right number of planes is not enough: one that is a row taller brings the same refusal.
  planes.push_back(Plane(8, {2, 3}, [](int, int) { return 1u; }));
  EXPECT_EQ(Thrown([&] { uneven.InitExisting(std::move(planes)); }), refusal);

  qixPlanarImage planar;
  qixPlanarImage::Planes three = ThreePlanes(8, {1, 2, 3});
  // The value is set on the plane before the planes are moved away. The planar image answers with
  // it until it gets a value of its own, which then takes precedence.
  three.front()->SetMetadata(qixImageKeys::FilterSetName, "plane zero");
  planar.InitExisting(std::move(three));
  EXPECT_EQ(planar.GetMetadata(qixImageKeys::FilterSetName).GetString(), "plane zero");
  planar.SetMetadata(qixImageKeys::FilterSetName, "own");
  EXPECT_EQ(planar.GetMetadata(qixImageKeys::FilterSetName).GetString(), "own");
}

// ---------------------------------------------------------------------------
// JPEG strips

TEST(JpegStripImage, TablesMustBeATableStream)
{
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // In the cut segment the length field promises 0x50 = 80 bytes, but one follows it. A length
  // counts its own two bytes, so the 1 in the last case is impossible.
  const Case refused[] = {
      {"tables-empty", {}},
      {"tables-no-soi", {0xFF, 0xDB, 0x00, 0x02}},
      {"tables-frame-marker", {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x02, 0xFF, 0xD9}},
      {"tables-cut-segment", {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x50, 0x01}},
      {"tables-stray-byte", {0xFF, 0xD8, 0x00, 0xFF, 0xD9}},
      {"tables-short-length", {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x01, 0xFF, 0xD9}},
  };
  for (const Case& c : refused)
    EXPECT_EQ(Thrown([&] { qixJpegTables{c.bytes}; }).first, 1037) << c.name;
  // The length of 3 covers its own two bytes and one data byte. GetSegments leaves out the start
  // and end marks and keeps the segment unchanged.
  const qixJpegTables tables({0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x03, 0x41, 0xFF, 0xD9});
  EXPECT_EQ(tables.GetSegments(), (Bytes{0xFF, 0xFE, 0x00, 0x03, 0x41}));
}

TEST(JpegStripImage, CompleteAndAbbreviatedStreams)
{
  // The encoder is an outside program, so a machine without it skips the test and does not fail
  // it.
  if (std::system("command -v cjpeg >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "cjpeg is not installed";
  const auto dir = qixtest::TempDir("jpeg-strips");
  {
    // The enclosing braces end the stream's life before cjpeg runs, so the picture is flushed and
    // closed by the time it is read.
    std::ofstream pgm(dir / "g.pgm", std::ios::binary);
    pgm << "P5 16 8 255\n";
    // The 16 x 8 samples form a ramp from 40 at the left to 160 at the right. Column 5 holds 40 +
    // 5 x 8 = 80, checked below with a margin of 3 because JPEG is lossy.
    for (int i = 0; i < 128; ++i)
      pgm.put(static_cast<char>(40 + (i % 16) * 8));
  }
  ASSERT_EQ(std::system(("cjpeg -quality 95 -outfile '" + (dir / "g.jpg").string() + "' '" + (dir / "g.pgm").string() +
                         "'")
                            .c_str()),
            0);
  // The file is a complete stream with its own tables, so none are passed in.
  qixJpegStripImage strip(striptest::FileOf(dir / "g.jpg"), {16, 8}, 1, 4, nullptr);
  const auto outOwner = Decoded(strip, qixPixelFormat{8, 1, 2, 0, qixPixelFormat::ModelGrey});
  EXPECT_NEAR(static_cast<int>(Sample(*outOwner, 5, 3, 0)), 80, 3);
  EXPECT_EQ(strip.GetMetadata(qixImageKeys::CompressionType).GetString(), "JPEG");

  // The expected size is compared with the stream's on decoding, so the constructor accepts the
  // wrong height and Decoded throws.
  qixJpegStripImage taller(striptest::FileOf(dir / "g.jpg"), {16, 16}, 1, 4, nullptr);
  EXPECT_EQ(Thrown([&] { Decoded(taller, qixPixelFormat{8, 1, 2, 0, qixPixelFormat::ModelGrey}); }),
            (std::pair<int, std::string>{1037, "qixJpegStripImage: the stream holds 16 x 8 pixels, expected 16 x 16"}));
  // Tables made of the start and end marks alone are accepted. Having tables does not excuse the
  // strip itself from beginning with a start mark, which the junk bytes lack.
  const auto tables = std::make_shared<qixJpegTables>(Bytes{0xFF, 0xD8, 0xFF, 0xD9});
  striptest::WriteBytes(dir / "junk.bin", Bytes{0x00, 0x11, 0x22});
  qixJpegStripImage noSoi(striptest::FileOf(dir / "junk.bin"), {4, 4}, 1, 4, tables);
  EXPECT_EQ(Thrown([&] { Decoded(noSoi, qixPixelFormat{8, 1, 2, 0, qixPixelFormat::ModelGrey}); }).first, 1037);
}
