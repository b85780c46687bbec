// Thumbnails drawn from slides made here: the picture chosen by the type,
// the fit, the gamma table, turns and mirrors, exact to the pixel; and
// Extract's answers and bitmaps for files written here.
#include "tests/shellex/ShellExTestSupport.h"

#include "foundation/qixException.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "platform/com/Bitmap.h"
#include "platform/registry/Registry.h"
#include "shellex/qixExtractor.h"
#include "image/qixThumbnailRenderer.h"
#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

namespace reg = platform::registry;
namespace fs = std::filesystem;

namespace {

// The channels are int so that colour functions can compute with them freely; MakeImage narrows
// them to bytes, so values should stay within 0 to 255.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Lets a failed comparison print the colour as numbers. It sits in the same namespace as Rgb
// because GoogleTest finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
  return out << "(" << c.r << "," << c.g << "," << c.b << ")";
}

const qixPixelFormat kBgr{8, 3, qixPixelFormat::PackingBytes, 4, qixPixelFormat::ModelBGR};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kWhite{255, 255, 255};

// Calls colour once for each pixel, with (0, 0) at the top left, and stores the result in the
// order blue, green, red that kBgr declares. PixelAt reverses that order when it reads, so the two
// must change together.
std::unique_ptr<qixRawBufferImage> MakeImage(int width, int height, const std::function<Rgb(int, int)>& colour)
{
  auto image = std::make_unique<qixRawBufferImage>(qixSize{width, height}, kBgr);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image->GetPixelAddress({x, y}, true);
      const Rgb c = colour(x, y);
      p[0] = static_cast<std::uint8_t>(c.b);
      p[1] = static_cast<std::uint8_t>(c.g);
      p[2] = static_cast<std::uint8_t>(c.r);
    }
  }
  return image;
}

// Red in the top-left quarter, blue elsewhere: shows every turn and mirror.
std::unique_ptr<qixRawBufferImage> MarkedImage(int width, int height)
{
  // The halves are integer divisions: at 101 x 50 the red part covers columns 0 to 49 and rows 0
  // to 24.
  return MakeImage(width, height, [=](int x, int y) { return x < width / 2 && y < height / 2 ? kRed : kBlue; });
}

// Does no range check of its own, so tests assert the size before they read pixels near an edge.
Rgb PixelAt(qixRawBufferImage& image, int x, int y)
{
  const std::uint8_t* p = image.GetPixelAddress({x, y}, true);
  return {p[2], p[1], p[0]};
}

qixSize SizeOf(const qixRawBufferImage& image)
{
  return image.GetRawPixelDimensions();
}

// Passed as the rotation callback where the slide itself is drawn. A call is recorded as a
// failure, and the 0 it returns lets the test carry on.
int NoRotation()
{
  ADD_FAILURE() << "the rotation setting was read for the slide itself";
  return 0;
}

TEST(ThumbnailRender, TypeChoosesThePictureAndOnlyLabelShowsTheLabel)
{
  auto slide = MakeImage(40, 20, [](int, int) { return kBlue; });
  slide->SetMetaImage(qixImageKeys::SlideImage, MakeImage(30, 10, [](int, int) { return kRed; }));
  slide->SetMetaImage(qixImageKeys::LabelImage, MakeImage(10, 10, [](int, int) { return Rgb{0, 255, 0}; }));
  struct Case {
    const char* type;
    Rgb colour;
    qixSize size;
  };
  // The picture is fitted into 40 x 40 with its proportions kept, and smaller ones are enlarged:
  // the 30 x 10 macro becomes 40 x 13 (13.3 rounded down) and the 10 x 10 label 40 x 40. Type
  // names ignore case, and an empty or unknown name falls back to the slide.
  const Case cases[] = {
      {"default", kBlue, {40, 20}}, {"macro", kRed, {40, 13}},      {"MACRO", kRed, {40, 13}},
      {"label", {0, 255, 0}, {40, 40}}, {"Label", {0, 255, 0}, {40, 40}}, {"", kBlue, {40, 20}},
      {"overview", kBlue, {40, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Macro and label may ask for the rotation setting, so they get a callback that answers 0; for
    // the slide NoRotation reports any such request.
    const bool associated = ThumbnailPictureOfType(c.type) != qixThumbnailPicture::Slide;
    auto thumbnail = RenderThumbnail(*slide, {40, 40}, c.type, associated ? [] { return 0; } : NoRotation);
    EXPECT_EQ(SizeOf(*thumbnail), c.size);
    EXPECT_EQ(PixelAt(*thumbnail, 2, 2), c.colour);
  }
  // A macro asked of a slide without one shows the slide, by the slide's
  // own angle; the rotation setting has no effect.
  auto bare = MarkedImage(40, 20);
  bare->SetMetadata(qixImageKeys::DefaultViewingAngle, qixVariant(90.0));
  // The slide's 90 degrees make 40 x 20 into 20 x 40 with red at the top right. Had the setting's
  // 180 been used, the result would still be 40 x 20.
  auto thumbnail = RenderThumbnail(*bare, {40, 40}, "macro", [] { return 180; });
  EXPECT_EQ(SizeOf(*thumbnail), (qixSize{20, 40}));
  EXPECT_EQ(PixelAt(*thumbnail, 19, 0), kRed);
}

// Overviews that hold the label mark it; the macro picture leaves it out.
TEST(ThumbnailRender, MacroLeavesOutTheLabelOfTheOverview)
{
  struct Case {
    const char* name;
    qixRect label;
    qixSize size;
  };
  // Right and bottom are exclusive, so a strip from 0 to 20 leaves 80 - 20 = 60 columns. A label
  // that spans a whole side is cut off; the one inside cannot be, so the picture keeps its 80 x 40
  // and the label area must come out in some other colour.
  const Case cases[] = {
      {"strip at the left", {0, 0, 20, 40}, {60, 40}},
      {"strip at the right", {60, 0, 80, 40}, {60, 40}},
      {"strip at the top", {0, 0, 80, 10}, {80, 30}},
      {"inside", {30, 10, 50, 30}, {80, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto slide = MakeImage(10, 10, [](int, int) { return kBlue; });
    auto overview = MakeImage(80, 40, [&](int x, int y) {
      return x >= c.label.left && x < c.label.right && y >= c.label.top && y < c.label.bottom ? kRed : kBlue;
    });
    // The label's bounds belong to the overview image, not to the slide, and have to be set before
    // the overview is moved into the slide.
    overview->SetMetadata(qixImageKeys::LabelLeft, qixVariant(c.label.left));
    overview->SetMetadata(qixImageKeys::LabelTop, qixVariant(c.label.top));
    overview->SetMetadata(qixImageKeys::LabelRight, qixVariant(c.label.right));
    overview->SetMetadata(qixImageKeys::LabelBottom, qixVariant(c.label.bottom));
    slide->SetMetaImage(qixImageKeys::SlideImage, std::move(overview));
    // The box equals the expected size, so nothing is scaled and no blending at the label's edge
    // can hide or create red pixels.
    auto thumbnail = RenderThumbnail(*slide, c.size, "macro", [] { return 0; });
    ASSERT_EQ(SizeOf(*thumbnail), c.size);
    for (int y = 0; y < c.size.height; ++y) {
      for (int x = 0; x < c.size.width; ++x)
        ASSERT_NE(PixelAt(*thumbnail, x, y), kRed) << x << "," << y;
    }
  }
}

TEST(ThumbnailRender, GammaTableOfTheSlide)
{
  // 0.0 stands for a slide that carries no gamma at all; it must look the same as gamma 1.0, with
  // the values unchanged.
  for (double gamma : {2.2, 1.8, 1.0, 0.0}) {
    SCOPED_TRACE(gamma);
    // Row 0 runs through all 256 values, upwards in red and green and downwards in blue. The
    // 256-wide box keeps the scale at 1, so each column tests one table entry.
    auto slide = MakeImage(256, 2, [](int x, int y) { return Rgb{x, y == 0 ? x : 255 - x, 255 - x}; });
    if (gamma != 0.0)
      slide->SetMetadata(qixImageKeys::DefaultGamma, qixVariant(gamma));
    auto thumbnail = RenderThumbnail(*slide, {256, 256}, "default", NoRotation);
    ASSERT_EQ(SizeOf(*thumbnail), (qixSize{256, 2}));
    // The expected table is 255 * (i / 255)^(1 / gamma), rounded to the nearest integer. For gamma
    // 2.2 the value 64 becomes 136, while 0 and 255 stay as they are.
    auto table = [&](int i) {
      return gamma == 0.0 || gamma == 1.0 ? i : static_cast<int>(std::lround(255.0 * std::pow(i / 255.0, 1.0 / gamma)));
    };
    for (int x = 0; x < 256; ++x)
      ASSERT_EQ(PixelAt(*thumbnail, x, 0), (Rgb{table(x), table(x), table(255 - x)})) << "value " << x;
  }
}

TEST(ThumbnailRender, SlideTurnsByItsAngleInQuarters)
{
  // The angle is rounded to the nearest quarter and its sign reversed. Halves go away from zero:
  // 45 counts as 90 and 135 as 180, but 44 as 0. A full turn is not folded to 0, so 360 gives
  // -360.
  EXPECT_EQ(SlideTurnAngle(90), -90);
  EXPECT_EQ(SlideTurnAngle(180), -180);
  EXPECT_EQ(SlideTurnAngle(270), -270);
  EXPECT_EQ(SlideTurnAngle(-90), 90);
  EXPECT_EQ(SlideTurnAngle(45), -90);
  EXPECT_EQ(SlideTurnAngle(44), 0);
  EXPECT_EQ(SlideTurnAngle(135), -180);
  EXPECT_EQ(SlideTurnAngle(360), -360);

  struct Case {
    double angle;
    qixSize size;
    qixPoint red;  // a pixel of the red quarter after the turn
    qixPoint blue;
  };
  // 90: a quarter clockwise as shown, so the top-left goes to the top right.
  const Case cases[] = {
      {90, {20, 40}, {19, 0}, {0, 0}},
      {135, {40, 20}, {39, 19}, {0, 0}},
      {44, {40, 20}, {0, 0}, {39, 19}},
      {360, {40, 20}, {0, 0}, {39, 19}},
  };
  // Two probes per angle tell the turns apart. After 135, taken as 180, the red quarter sits at
  // the bottom right, so (39, 19) is red; after 44 and 360 the picture is as it was.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    auto slide = MarkedImage(40, 20);
    slide->SetMetadata(qixImageKeys::DefaultViewingAngle, qixVariant(c.angle));
    auto thumbnail = RenderThumbnail(*slide, {40, 40}, "default", NoRotation);
    ASSERT_EQ(SizeOf(*thumbnail), c.size);
    EXPECT_EQ(PixelAt(*thumbnail, c.red.x, c.red.y), kRed);
    EXPECT_EQ(PixelAt(*thumbnail, c.blue.x, c.blue.y), kBlue);
  }
}

TEST(ThumbnailRender, RotationSettingTurnsTheLabelIntoTheBox)
{
  auto slide = MakeImage(100, 100, [](int, int) { return kBlue; });
  slide->SetMetaImage(qixImageKeys::LabelImage, MarkedImage(60, 30));
  // The setting turns the other way from the slide's own angle. The 60 x 30 label is first fitted
  // into the box with its sides swapped, giving 100 x 50, and then turned, so its red top-left
  // quarter ends at the bottom left.
  auto thumbnail = RenderThumbnail(*slide, {200, 100}, "label", [] { return 90; });
  // Fitted into 100 x 200, then a quarter counter-clockwise: 50 x 100.
  ASSERT_EQ(SizeOf(*thumbnail), (qixSize{50, 100}));
  EXPECT_EQ(PixelAt(*thumbnail, 0, 99), kRed);
  EXPECT_EQ(PixelAt(*thumbnail, 49, 0), kBlue);
}

TEST(ThumbnailRender, MirrorOfTheSlideAppliesToTheLabelToo)
{
  auto slide = MarkedImage(40, 20);
  // The mirror is set on the slide alone; the label image carries no such entry, yet its red
  // quarter must move to the right as well.
  slide->SetMetadata(qixImageKeys::DefaultMirror, qixVariant(true));
  slide->SetMetaImage(qixImageKeys::LabelImage, MarkedImage(40, 20));
  for (const char* type : {"default", "label"}) {
    SCOPED_TRACE(type);
    auto thumbnail = RenderThumbnail(*slide, {40, 40}, type, [] { return 0; });
    ASSERT_EQ(SizeOf(*thumbnail), (qixSize{40, 20}));
    EXPECT_EQ(PixelAt(*thumbnail, 39, 0), kRed);
    EXPECT_EQ(PixelAt(*thumbnail, 0, 0), kBlue);
  }
}

// A turn by an angle that is no quarter turn still fits the box, and the
// corners that no source pixel reaches are white, not leftover memory.
TEST(ThumbnailRender, OddRotationFitsTheBoxWithWhiteCorners)
{
  auto slide = MakeImage(100, 100, [](int, int) { return kWhite; });
  slide->SetMetaImage(qixImageKeys::LabelImage, MakeImage(80, 80, [](int, int) { return kBlue; }));
  // A square of side s turned by 45 degrees needs s * 1.414 in width, so about 181 is the largest
  // side that fits 256; at 30 degrees it is about 187. The lower bound of 250 catches a result
  // that fits merely because it was made too small.
  for (int rotation : {45, 30, -44}) {
    SCOPED_TRACE(rotation);
    auto thumbnail = RenderThumbnail(*slide, {256, 256}, "label", [=] { return rotation; });
    const qixSize size = SizeOf(*thumbnail);
    EXPECT_LE(size.width, 256);
    EXPECT_LE(size.height, 256);
    EXPECT_GE(size.width, 250);
    EXPECT_EQ(PixelAt(*thumbnail, 0, 0), kWhite);
    EXPECT_EQ(PixelAt(*thumbnail, size.width / 2, size.height / 2), kBlue);
  }
}

TEST(ThumbnailRender, BoxTooSmallForTheSlideIsRefused)
{
  auto slide = MakeImage(1000, 10, [](int, int) { return kBlue; });
  // At this scale the 1000 x 10 slide would be 1 pixel wide and 0.01 high, and a picture without
  // rows cannot be made. A box with a zero side is refused in the same way.
  EXPECT_THROW(RenderThumbnail(*slide, {1, 1}, "default", NoRotation), qixException);
  EXPECT_THROW(RenderThumbnail(*slide, {0, 64}, "default", NoRotation), qixException);
}

// Extract on files written here, as a host calls it.
class ExtractFiles : public shellextest::TempRegistry {
 protected:
  void SetUp() override
  {
    TempRegistry::SetUp();
    m_files = qixtest::TempDir("extract-files");
  }
  // Goes through the calls in the host's order: Load, GetLocation for the size, then Extract. Load
  // must answer S_OK even for files that turn out unusable, so what is wrong with a file shows in
  // Extract's answer.
  HRESULT Extract(const fs::path& file, SIZE size, HBITMAP& bitmap)
  {
    const std::string name = file.string();
    // Widens byte by byte, which is right for ASCII paths only.
    const std::u16string path(name.begin(), name.end());
    EXPECT_EQ(m_extractor.Load(path.c_str(), 0), S_OK);
    DWORD flags = 0;
    EXPECT_EQ(m_extractor.GetLocation(nullptr, 0, nullptr, &size, 24, &flags), S_OK);
    // Starts with a handle that is not null, so a null afterwards proves that Extract cleared it.
    bitmap = reinterpret_cast<HBITMAP>(0x1);
    return m_extractor.Extract(&bitmap);
  }

  fs::path m_files;
  shellextest::OpenExtractor m_extractor;
};

TEST_F(ExtractFiles, BitmapIsTopDown24BitWithPaddedRows)
{
  // An odd width is needed to see the padding: 101 pixels take 303 bytes, and rows are filled up
  // to a multiple of four, 304. The box is as wide as the picture, so the pixels are not scaled.
  auto picture = MarkedImage(101, 50);
  const fs::path file = m_files / "wide.png";
  picture->SaveAs(file.string());
  const std::size_t before = platform::com::LiveBitmapCount();
  HBITMAP bitmap = nullptr;
  ASSERT_EQ(Extract(file, {101, 101}, bitmap), S_OK);
  ASSERT_NE(bitmap, nullptr);
  BITMAPINFOHEADER header{};
  const std::uint8_t* pixels = nullptr;
  ASSERT_TRUE(platform::com::GetBitmapInfo(bitmap, header, pixels));
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, 101);
  // A negative height marks a top-down bitmap, which is why row 0 of the data is the top row.
  EXPECT_EQ(header.biHeight, -50);
  EXPECT_EQ(header.biPlanes, 1);
  EXPECT_EQ(header.biBitCount, 24);
  EXPECT_EQ(header.biCompression, BI_RGB);
  EXPECT_EQ(DibRowBytes(header.biWidth, header.biBitCount), 304u);
  // Blue, green, red; row 0 is the top row.
  EXPECT_EQ(pixels[0], 0);
  EXPECT_EQ(pixels[2], 255) << "the top-left pixel is red";
  // Row 49 starts at 304 * 49 = 14896, and pixel 100 lies 300 bytes further on. With an unpadded
  // stride of 303 this would read the wrong place.
  EXPECT_EQ(pixels[304 * 49 + 3 * 100], 255) << "the bottom-right pixel is blue";
  EXPECT_EQ(pixels[304 * 49 + 3 * 100 + 2], 0);
  // The caller owns the bitmap, and the live count must return to its earlier value once it is
  // deleted.
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_EQ(platform::com::LiveBitmapCount(), before);
}

TEST_F(ExtractFiles, NoBitmapMeansFailureAndANullHandle)
{
  const fs::path wide = m_files / "long.png";
  MakeImage(1000, 10, [](int, int) { return kBlue; })->SaveAs(wide.string());
  const fs::path text = m_files / "notes.svs";
  std::ofstream(text) << "not a slide";
  const fs::path unsupported = m_files / "notes.xyz";
  std::ofstream(unsupported) << "not a slide";
  const fs::path link = m_files / "remote.qixh";
  std::ofstream(link) << "[Slide]\nURL=http://127.0.0.1:9/slide.svs\nName=slide.svs\n";
  struct Case {
    const char* name;
    fs::path file;
    SIZE size;
  };
  // Some cases fail by size, some by content and some by the form of the path. The list names an
  // existing picture twice, so it is not a missing picture that makes it fail. One extractor
  // serves all cases, so each Load has to replace the path before it.
  const Case cases[] = {
      {"1 x 1 box", wide, {1, 1}},         {"zero box", wide, {0, 100}},
      {"missing file", m_files / "absent.svs", {64, 64}},
      {"not a slide", text, {64, 64}},     {"unsupported format", unsupported, {64, 64}},
      {"link file", link, {64, 64}},       {"folder", m_files, {64, 64}},
      {"URL", "http://127.0.0.1:9/slide.svs", {64, 64}},
      {"file list", wide.string() + "\r\n" + wide.string(), {64, 64}},
      {"relative path", "long.png", {64, 64}},
  };
  const std::size_t before = platform::com::LiveBitmapCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HBITMAP bitmap = nullptr;
    EXPECT_EQ(Extract(c.file, c.size, bitmap), E_FAIL);
    EXPECT_EQ(bitmap, nullptr);
  }
  // No failure on the way may leave a bitmap behind.
  EXPECT_EQ(platform::com::LiveBitmapCount(), before);
  EXPECT_EQ(m_extractor.Extract(nullptr), E_POINTER);
}

TEST_F(ExtractFiles, LastSizeAndStoredSettingsAreUsed)
{
  auto picture = MarkedImage(200, 100);
  const fs::path file = m_files / "sized.png";
  picture->SaveAs(file.string());
  const std::string name = file.string();
  const std::u16string path(name.begin(), name.end());
  ASSERT_EQ(m_extractor.Load(path.c_str(), 0), S_OK);
  // With the asynchronous flag GetLocation answers E_PENDING instead of S_OK, but it still stores
  // the size, and Extract works afterwards.
  DWORD flags = IEIFLAG_ASYNC;
  const SIZE first{300, 300};
  const SIZE second{50, 50};
  EXPECT_EQ(m_extractor.GetLocation(nullptr, 0, nullptr, &first, 24, &flags), E_PENDING);
  EXPECT_EQ(m_extractor.GetLocation(nullptr, 0, nullptr, &second, 24, &flags), E_PENDING);
  HBITMAP bitmap = nullptr;
  ASSERT_EQ(m_extractor.Extract(&bitmap), S_OK);
  BITMAPINFOHEADER header{};
  const std::uint8_t* pixels = nullptr;
  ASSERT_TRUE(platform::com::GetBitmapInfo(bitmap, header, pixels));
  // The second size wins: 200 x 100 fitted into 50 x 50 gives 50 x 25. The first would have given
  // 300 x 150.
  EXPECT_EQ(header.biWidth, 50);
  EXPECT_EQ(header.biHeight, -25);
  DeleteObject(bitmap);
}

}  // namespace
