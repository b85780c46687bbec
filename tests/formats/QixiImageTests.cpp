// The maker's single-file slides, written by the generator: levels, focal
// planes, macro and label, blob map, metadata, pixels, level choice and
// damaged files.
#include "formats/qixi/qixQixiImage.h"
#include "formats/qixi/qixQixiReader.h"
#include "image/qixColorProfile.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "tests/formats/QixiFixture.h"

#include <gtest/gtest.h>

using namespace tifftest;
using namespace qixitest;

namespace {

namespace K = qixImageKeys;

// A built file together with what went into it, so tests can hold decoded pixels against the
// source pictures. AddSlideDirectory takes each Directory by reference and fills its pixels while
// the file is written; before that they are empty.
struct Slide {
  Bytes bytes;
  std::vector<Directory> dirs;
};

// Main plane (lens 40, z 0), a second plane (40, z 500), a level (10), a
// level (2.5), a macro (-1), a blob map (-2), and a directory without lens.
Slide MakeSlide(bool focusPoints = true, bool big = false, const char* model = "unknown-model")
{
  Slide s;
  // Tests address these entries by position (0 to 3 the levels, 4 the macro, 5 the blob map), so a
  // new directory belongs at the end. Each entry has its own seed, which moves the blue channel by
  // 20 steps per unit; a picture taken from the wrong directory therefore misses by far more than
  // the JPEG tolerance.
  s.dirs = {
      {64, 48, 3, true, 2, 40.0, 0, 0, {}},  {64, 48, 3, true, 2, 40.0, 500, 1, {}},
      {16, 12, 3, true, 1, 10.0, {}, 2, {}}, {8, 8, 3, true, 1, 2.5, {}, 3, {}},
      {30, 12, 3, false, 0, -1.0, {}, 4, {}}, {8, 8, 1, false, 0, -2.0, {}, 5, {}},
      {8, 8, 3, false, 0, {}, {}, 6, {}},
  };
  TiffBuilder b(big, true);
  // The loop must use the elements of s.dirs themselves, not copies, or the pictures would be lost
  // to the tests.
  for (std::size_t i = 0; i < s.dirs.size(); ++i)
    AddSlideDirectory(b, s.dirs[i], [&](TiffBuilder& tb, int d) {
      // The reference, the model and the focus points go into the first directory only, the one
      // that becomes the main image.
      if (i != 0)
        return;
      tb.AddAscii(d, 65427, "REF-1");
      tb.AddAscii(d, 272, model);
      if (focusPoints) {
        Bytes points;
        // Each value is laid down as four bytes, lowest first. Going through uint32 keeps the bit
        // pattern of a negative value: -300 is 0xFFFFFED4 and becomes D4 FE FF FF.
        for (const std::int32_t v : {100, 200, -300, 400, 500, 600})
          for (int k = 0; k < 4; ++k)
            points.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * k)));
        // The count is in values, not bytes: 24 bytes make six values, which the slide reads as
        // two points of three axes.
        tb.AddRaw(d, 65439, TiffSLong, 6, points);
      }
    });
  s.bytes = b.Build();
  return s;
}

// The bytes come by value and are moved into the memory file, so a caller that passes a named
// buffer keeps its own copy and can open it again or compare against it.
std::unique_ptr<qixQixiImage> OpenSlide(Bytes bytes, const qixImageOptions& options = qixEmptyOptions)
{
  return std::make_unique<qixQixiImage>(std::make_unique<MemoryFile>(std::move(bytes), "slide.qixi"), options);
}

// The pixels as the image draws them into an RGB buffer, of whatever size the
// image gives the buffer (damaged files may disagree with their directory).
Bytes DrawnPixels(qixImage& image)
{
  qixRawBufferImage out(image.GetRawPixelDimensions(),
                        {8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB});
  image.ConvertTo(out, qixEmptyOptions);
  // The size is asked for again after the conversion, because the row loop must follow the buffer
  // as it is now and not the size it was created with.
  const qixSize size = out.GetRawPixelDimensions();
  Bytes bytes;
  // Copying row by row gives tightly packed bytes whatever the buffer's row step, so the result
  // can be compared with a source picture directly.
  for (int y = 0; y < size.height; ++y)
    bytes.insert(bytes.end(), out.GetPixelAddress({0, y}, true), out.GetPixelAddress({0, y}, true) + size.width * 3);
  return bytes;
}

constexpr int kJpegTolerance = 3;

// The largest difference of a single sample. Buffers of unequal length give 1000, which no pair of
// 8-bit samples can reach (at most 255), so a wrong size fails each tolerance check. Two empty
// buffers give 0.
int MaxDifference(const Bytes& a, const Bytes& b)
{
  if (a.size() != b.size())
    return 1000;
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    worst = std::max(worst, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
  return worst;
}

}  // namespace

TEST(QixiImage, OpensLevelsPlanesMacroAndMap)
{
  Slide s = MakeSlide();
  auto image = OpenSlide(s.bytes);
  EXPECT_EQ(image->GetRawPixelDimensions(), (qixSize{64, 48}));
  EXPECT_EQ(image->GetLevels().size(), 4u);  // the lens-less directory is not part of it
  EXPECT_EQ(image->GetMainImage(), image->GetLevels()[0].get());
  EXPECT_EQ(image->GetLayers(), (std::vector<std::int32_t>{0, 500}));
  // Lens 40 to 10 and 10 to 2.5 are both steps of 4. The second plane, also at lens 40, must not
  // count as a step of 1.
  EXPECT_DOUBLE_EQ(image->GetMetadata(K::PyramidRatio).GetDouble(), 4.0);
  EXPECT_EQ(image->GetMetadata(K::Reference).GetString(false), "REF-1");
  EXPECT_EQ(image->GetClassName(), "qixQixiImage");
  EXPECT_EQ(image->GetNoChannels(), 3);
  EXPECT_EQ(image->GetBitsPerChannel(), 8);
  EXPECT_EQ(image->GetDataSize(), s.bytes.size());

  qixImage* macro = image->GetMetaImage(K::SlideImage);
  ASSERT_NE(macro, nullptr);
  // The label is expected in the left 10 of the macro's 30 columns, over its full height of 12;
  // the label image below has just that size.
  EXPECT_EQ(macro->GetMetadata(K::LabelLeft).GetInt64(), 0);
  EXPECT_EQ(macro->GetMetadata(K::LabelRight).GetInt64(), 10);
  EXPECT_EQ(macro->GetMetadata(K::LabelBottom).GetInt64(), 12);
  qixImage* label = image->GetMetaImage(K::LabelImage);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetRawPixelDimensions(), (qixSize{10, 12}));
  qixImage* blob = image->GetMetaImage(K::BlobMap);
  ASSERT_NE(blob, nullptr);
  // Both strips are uncompressed, so the bytes must be equal, without a tolerance.
  EXPECT_EQ(Pixels(*blob, 8, 1), s.dirs[5].pixels);
  EXPECT_EQ(Pixels(*macro, 8, 3), s.dirs[4].pixels);
}

TEST(QixiImage, LevelPixelsMatchTheEncodedPictures)
{
  Slide s = MakeSlide();
  auto image = OpenSlide(s.bytes);
  // Our encoder and decoder round-trip the picture within 3 steps; the
  // levels must decode exactly as the plain JPEG decoder does.
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // The interval is 2 here although the two smaller levels were written with 1. Restart markers
    // only reset the entropy coder and leave the coefficients alone, so the decoded picture is the
    // same.
    const Jpeg j = EncodeJpeg(s.dirs[i].pixels, s.dirs[i].width, s.dirs[i].height, 2);
    qixBuffer buf;
    buf.Assign(j.stream.data(), j.stream.size(), "stream");
    qixJpegBufferImage plain(buf, qixJpegParameters{});
    const Bytes reference = DrawnPixels(plain);
    EXPECT_LE(MaxDifference(reference, s.dirs[i].pixels), kJpegTolerance);
    EXPECT_LE(MaxDifference(Pixels(*image->GetLevels()[i], 8, 3), reference), 1);
  }
  // The slide itself draws the main plane, or the plane asked for.
  EXPECT_LE(MaxDifference(Pixels(*image, 8, 3), s.dirs[0].pixels), kJpegTolerance);
  qixImageOptions plane;
  // No plane lies at 400; the one at 500 is 100 away and the one at 0 is 400 away. Blue is 100 in
  // plane 0 and 120 in plane 500, so drawing the wrong plane fails.
  plane["physicalz"] = 400;
  EXPECT_LE(MaxDifference(Pixels(*image, 8, 3, plane), s.dirs[1].pixels), kJpegTolerance);
  // A region at a quarter of the resolution comes from the lens-10 level.
  qixRawBufferImage quarter({16, 12}, {8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB});
  // 16 / 64 is a scale of 0.25, which is lens 10 over lens 40. That level has blue 140, so a main
  // plane scaled down, with blue 100, would not pass.
  image->ScaleFromROIToROI(quarter, {0, 0, 64, 48}, {0, 0, 16, 12}, qixEmptyOptions);
  Bytes got;
  for (int y = 0; y < 12; ++y)
    got.insert(got.end(), quarter.GetPixelAddress({0, y}, true), quarter.GetPixelAddress({0, y}, true) + 48);
  EXPECT_LE(MaxDifference(got, s.dirs[2].pixels), kJpegTolerance);
}

TEST(QixiImage, ChoosesLevelByLensAndPlane)
{
  auto image = OpenSlide(MakeSlide().bytes);
  const auto& levels = image->GetLevels();
  struct Case {
    double scale;
    std::int32_t z;
    std::size_t level;
  };
  // Scales are relative to the main lens, so the levels stand at 1, 0.25 and 0.0625. The smallest
  // level that still has enough resolution wins: 0.5 would need lens 20 and falls to lens 40, 0.2
  // would need lens 8 and takes lens 10. Scales above 1 stay at the largest lens and 0 takes the
  // smallest. Between planes the nearer one wins; 250 is equally far from 0 and 500 and goes to
  // the plane at 0.
  const Case cases[] = {
      {1.0, 0, 0}, {2.0, 0, 0}, {0.5, 0, 0}, {0.5, 400, 1}, {1.0, 251, 1}, {1.0, 250, 0},
      {0.25, 0, 2}, {0.2, 0, 2}, {0.0625, 0, 3}, {0.0, 0, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(image->ChooseImage(c.scale, c.z), levels[c.level].get()) << c.scale << " z " << c.z;
}

TEST(QixiImage, MainImageIsTheLargestLensNearestPlaneZero)
{
  // The plane at -1000 comes first in the file, so taking simply the first directory with the
  // largest lens would fail.
  std::vector<Directory> dirs = {{32, 16, 3, true, 1, 40.0, -1000, 0, {}}, {32, 16, 3, true, 1, 40.0, 0, 1, {}},
                                 {16, 8, 3, true, 1, 20.0, {}, 2, {}}};
  TiffBuilder b(false, true);
  for (Directory& d : dirs)
    AddSlideDirectory(b, d);
  auto image = OpenSlide(b.Build());
  EXPECT_EQ(image->GetMainImage(), image->GetLevels()[1].get());
  EXPECT_DOUBLE_EQ(image->GetMetadata(K::PyramidRatio).GetDouble(), 2.0);
  EXPECT_EQ(image->GetMetaImage(K::SlideImage), nullptr);
}

TEST(QixiImage, FocusPointsFromTheFile)
{
  auto image = OpenSlide(MakeSlide().bytes);
  EXPECT_EQ(image->GetMetadata(K::NoFocusPoints).GetInt64(), 2);
  struct Case {
    int point;
    int axis;
    std::optional<std::int64_t> value;
  };
  // Values are found at point * 3 + axis: point 1, axis 1 is the fifth value, 500. An axis or a
  // point outside the list gives an unset variant, not an exception.
  const Case cases[] = {{0, 0, 100}, {0, 2, -300}, {1, 1, 500}, {1, 3, std::nullopt}, {2, 0, std::nullopt},
                        {-1, 0, std::nullopt}};
  for (const Case& c : cases) {
    // The attributes are set on a copy, so the shared key constant stays as it is.
    qixMetadataKey key = K::FocusPoint;
    key.SetAttribute("PointNo", c.point);
    key.SetAttribute("Axis", c.axis);
    const qixVariant v = image->GetMetadata(key);
    EXPECT_EQ(v.IsSet() ? std::optional<std::int64_t>(v.GetInt64()) : std::nullopt, c.value)
        << c.point << "/" << c.axis;
  }
}

TEST(QixiImage, OpenErrors)
{
  // No level at all: only a macro.
  TiffBuilder b(false, true);
  Directory macro{16, 8, 3, false, 0, -1.0, {}, 0, {}};
  AddSlideDirectory(b, macro);
  EXPECT_EQ(Thrown([&] { OpenSlide(b.Build()); }).first, 1037);
  // An unknown default profile name.
  qixImageOptions options;
  // For the micro profile an unknown name stops the opening, unlike an unknown label profile name,
  // which is tolerated.
  options["defaultcolorprofilemicro"] = "no such profile";
  const auto [code, message] = Thrown([&] { OpenSlide(MakeSlide().bytes, options); });
  EXPECT_EQ(code, 8);
  EXPECT_EQ(message, "color profile: no such profile");
}

TEST(QixiImage, TruncatedAndBitFlippedFilesFailCleanly)
{
  const Bytes good = MakeSlide().bytes;
  // A damaged file may open or may throw a qixException; both pass. An exception of another type
  // leaves the lambda and fails the test.
  auto exercise = [](const Bytes& bytes) {
    try {
      auto image = OpenSlide(bytes);
      DrawnPixels(*image);
      for (const auto& level : image->GetLevels())
        DrawnPixels(*level);
    } catch (const qixException&) {
    }
  };
  // About a hundred cuts spread over the file, beginning with an empty one; the step is at least 1
  // so that the loop ends.
  for (std::size_t cut = 0; cut < good.size(); cut += std::max<std::size_t>(1, good.size() / 97))
    exercise(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
  // A fixed start value and wrapping unsigned arithmetic give the same damage on each run, so a
  // failure can be repeated.
  std::uint32_t state = 12345;
  for (int round = 0; round < 200; ++round) {
    // Each round starts from the good file, so the damage does not pile up: at most four bits
    // differ.
    Bytes bad = good;
    for (int k = 0; k < 4; ++k) {
      state = state * 1103515245u + 12345u;
      bad[(state >> 8) % bad.size()] ^= static_cast<std::uint8_t>(1u << ((state >> 4) % 8));
    }
    exercise(bad);
  }
  SUCCEED();
}

TEST(QixiReader, WrappedStripSizesAreRestored)
{
  // 64-bit from the start, since 6 * kGiB would overflow an int.
  constexpr std::int64_t kGiB = std::int64_t{1} << 30;
  struct Case {
    std::int64_t size;
    std::int64_t lastMarker;
    std::int64_t offset;
    std::int64_t fileSize;
    std::int64_t want;
  };
  // A 32-bit size loses multiples of 4 GiB. They are added back until the size passes the last
  // restart marker: 100 with a marker at 9 GiB needs three, as two reach only 8 GiB + 100. The
  // result is -1 when the stream would then run past the end of the file.
  const Case cases[] = {
      // 1,800,000,000 bytes that really are 6,094,967,296 (one wrap).
      {1800000000, 5900000000, 16, 6 * kGiB + 100, 1800000000 + (std::int64_t{1} << 32)},
      {1000, 500, 16, 6 * kGiB, 1000},                // not wrapped
      {100, 9 * kGiB, 16, 13 * kGiB, 100 + 3 * (std::int64_t{1} << 32)},  // wrapped three times
      {100, 7 * kGiB, 16, 6 * kGiB, -1},              // the marker lies beyond the file
      {1800000000, 5900000000, 16, 5900000100, -1},   // the restored size passes the end
  };
  for (const Case& c : cases)
    EXPECT_EQ(qixQixiReader::RestoreWrappedStreamSize(c.size, c.lastMarker, c.offset, c.fileSize), c.want)
        << c.size << " " << c.lastMarker;
}

TEST(QixiImage, RegisteredByExtension)
{
  bool found = false;
  for (const qixImageFormatEntry& entry : KnownImageFormats())
    if (qixString(entry.extensions) == "qixi") {
      // An entry with the right extension but another creating function also leaves found false.
      found = entry.fromFile == &CreateQixiImage;
      EXPECT_EQ(entry.flags, 0x21);
    }
  EXPECT_TRUE(found);
}

TEST(QixiImage, DefaultProfilesByKindWhenTheModelHasNone)
{
  qixImageOptions options;
  options["defaultcolorprofilemacro"] = "GAMMA_2_2";
  options["defaultcolorprofilemicro"] = "GAMMA_1_8";
  auto image = OpenSlide(MakeSlide().bytes, options);
  ASSERT_NE(image->GetMetaImage(K::SlideImage), nullptr);
  EXPECT_EQ(image->GetMetaImage(K::SlideImage)->GetColorProfile(), FindBuiltInColorProfile("GAMMA_2_2"));
  // The micro default reaches the main level, and the slide reports the same profile for itself.
  EXPECT_EQ(image->GetMainImage()->GetColorProfile(), FindBuiltInColorProfile("GAMMA_1_8"));
  EXPECT_EQ(image->GetColorProfile(), FindBuiltInColorProfile("GAMMA_1_8"));
  EXPECT_EQ(image->GetMetaImage(K::BlobMap)->GetColorProfile(), nullptr);  // lens -2: no profile
  // Without options nothing is chosen for an unknown model.
  auto plain = OpenSlide(MakeSlide().bytes);
  EXPECT_EQ(plain->GetMainImage()->GetColorProfile(), nullptr);
}

TEST(QixiImage, FactoryProfileOfTheScannerModelAndLabelProfileByName)
{
  qixImageOptions options;
  options["defaultcolorprofilemicro"] = "GAMMA_2_2";  // not used: the model has a profile
  options["defaultcolorprofilemacro"] = "GAMMA_2_2";
  options["defaultcolorprofilelabel"] = "gamma_1_0";  // typed names match without regard to case
  auto image = OpenSlide(MakeSlide(true, false, "K22317-01").bytes, options);
  // The model's own profile goes before the micro default, while the macro still takes its default
  // from the options.
  EXPECT_EQ(image->GetMainImage()->GetColorProfile(), FindBuiltInColorProfile("K22317_MI_00"));
  EXPECT_EQ(image->GetMetaImage(K::SlideImage)->GetColorProfile(), FindBuiltInColorProfile("GAMMA_2_2"));
  ASSERT_NE(image->GetMetaImage(K::LabelImage), nullptr);
  EXPECT_EQ(image->GetMetaImage(K::LabelImage)->GetColorProfile(), FindBuiltInColorProfile("GAMMA_1_0"));
  EXPECT_EQ(image->GetMetadata(K::HardwareModelName).GetString(false), "Ostrel A4");

  // A label name that names nothing leaves the label with the macro's profile.
  options["defaultcolorprofilelabel"] = "no such profile";
  // Opening must succeed here, as the bad name concerns the label alone.
  auto other = OpenSlide(MakeSlide(true, false, "K22317-01").bytes, options);
  EXPECT_EQ(other->GetMetaImage(K::LabelImage)->GetColorProfile(), FindBuiltInColorProfile("GAMMA_2_2"));
}

TEST(QixiImage, LevelsPlacedOffCentreShiftRequestsAndShowBackground)
{
  // Main 64 x 48 at 1 um per pixel; a 16 x 12 level at 4 um per pixel moved
  // 16 um to the right: its pixel column x shows main column 4x + 16.
  std::vector<Directory> dirs = {{64, 48, 3, true, 2, 40.0, 0, 0, {}}, {16, 12, 3, true, 1, 10.0, {}, 2, {}}};
  TiffBuilder b(false, true);
  // Resolutions in pixels per centimetre (unit 3 below): 10000 is 1 um per pixel, 2500 is 4 um.
  const std::uint64_t perCm[] = {10000, 2500};
  for (std::size_t i = 0; i < dirs.size(); ++i)
    AddSlideDirectory(b, dirs[i], [&](TiffBuilder& tb, int d) {
      tb.Add(d, 282, TiffRational, {perCm[i], 1});
      tb.Add(d, 283, TiffRational, {perCm[i], 1});
      tb.Add(d, 296, TiffShort, {3});
      if (i == 1) {
        // The position is in nanometres, 16000 for 16 um, like the physical bounds: 64 pixels of 1
        // um are 64000. The main directory has no position and counts as unshifted.
        tb.Add(d, 65422, TiffSLong, {16000});
        tb.Add(d, 65423, TiffSLong, {0});
      }
    });
  auto image = OpenSlide(b.Build());
  ASSERT_EQ(image->GetPhysicalBounds().right - image->GetPhysicalBounds().left, 64000);
  qixRawBufferImage out({16, 12}, {8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB});
  // Black occurs nowhere in the level's picture, whose red starts at 40, so columns that were
  // never drawn cannot pass for it.
  out.Cls(qixColor(0, 0, 0, 8));
  image->ScaleFromROIToROI(out, {0, 0, 64, 48}, {0, 0, 16, 12}, qixEmptyOptions);
  const qixColor background(static_cast<std::uint32_t>(image->GetMetadata(K::BackgroundColor).GetInt64()));
  // Painting one pixel of the same format turns the colour into bytes in the buffer's own channel
  // order, ready for memcmp.
  qixRawBufferImage expected({1, 1}, {8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB});
  expected.Cls(background);
  const std::uint8_t* bg = expected.GetPixelAddress({0, 0}, true);
  // Columns 0 .. 3 lie left of the level: background. Column 4 onwards
  // shows level column 0 onwards.
  for (int x = 0; x < 4; ++x)
    EXPECT_EQ(0, std::memcmp(out.GetPixelAddress({x, 5}, true), bg, 3)) << x;
  const std::uint8_t* shown = out.GetPixelAddress({4, 5}, true);
  // Red grows by about 10 steps per column here, so a shift of a single column would exceed the
  // tolerance of 3.
  const std::uint8_t* source = dirs[1].pixels.data() + (5 * 16 + 0) * 3;
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(shown[c], source[c], 3) << c;
}

TEST(QixiImage, BigTiffSlidesOpenAlike)
{
  // The same directories in the 64-bit TIFF layout, so the expectations match those of the classic
  // file.
  Slide s = MakeSlide(true, true);
  auto image = OpenSlide(s.bytes);
  EXPECT_EQ(image->GetLevels().size(), 4u);
  EXPECT_NE(image->GetMetaImage(K::SlideImage), nullptr);
  EXPECT_LE(MaxDifference(Pixels(*image, 8, 3), s.dirs[0].pixels), kJpegTolerance);
  qixMetadataKey key = K::FocusPoint;
  key.SetAttribute("PointNo", 1);
  key.SetAttribute("Axis", 0);
  EXPECT_EQ(image->GetMetadata(key).GetInt64(), 400);
}
