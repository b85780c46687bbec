// The thumbnail loader on local slides: its pictures against a reference
// drawn by OpenSlide (or tifffile) and PIL, the key grammar, the failed
// set, the cache shared by two loaders, and the texture it uploads.
#include "viewer/browser/qixvThumbnailLoader.h"

#include "image/qixRawBufferImage.h"
#include "tests/common/TestData.h"
#include "tests/viewer/gui/GuiTestSupport.h"
#include "tests/viewer/gui/ThumbnailOracle.h"
#include "viewer/browser/qixvMetadataCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using namespace qixvguitest;
namespace fs = std::filesystem;

// Waits (generously) until the loader has nothing queued or in hand.
bool WaitIdle(const qixvThumbnailLoader& loader)
{
  // The steady clock keeps the limit right if the system time is changed. Sixty seconds only
  // bounds a loader that hangs, since an idle one ends the wait within about 5 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (loader.IsIdle())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Builds the type, a 2, the size in three digits, 00, a question mark and the path. The zero
// padding matters because SizeOfKey reads up to three digits: 64 gives d206400 and reads back as
// 64, where an unpadded d26400 would read as 640. Sizes must stay below 1000.
qixString LoaderKey(char type, int size, const fs::path& source)
{
  return FormatString("%c2%03d00?%s", type, size, source.c_str());
}

// Mean absolute difference of a blue-green-red picture from the reference.
double MeanDifference(qixRawBufferImage& picture, const std::vector<std::uint8_t>& rgb)
{
  // The bytes are read in place, so the picture must outlive the call; the reference must have the
  // picture's size.
  const std::uint8_t* data = picture.GetBuffer().GetData();
  const std::int32_t step = picture.GetRowStep();
  return qixthumbnailtest::MeanDifference(
      picture.GetRawPixelDimensions(),
      [&](int x, int y) {
        // Rows are found by the row step and not by width times three, so padding at the end of a
        // row does no harm. The next line swaps blue and red to match the reference's order.
        const std::uint8_t* bgr = data + static_cast<std::size_t>(y) * step + x * 3;
        return std::array<int, 3>{bgr[2], bgr[1], bgr[0]};
      },
      rgb);
}

// A plain slide of the size, one colour, written as a bitmap.
fs::path WriteSlide(const fs::path& folder, const char* name, const qixSize& size, std::uint32_t colour)
{
  // The colour has red in its lowest byte, so 0x0000FF is red. Writing a name again replaces the
  // slide, which the cache test relies on to change a file behind the loader's back.
  qixRawBufferImage picture(size, qixPixelFormatDefault);
  picture.Cls(qixColor(colour));
  const fs::path path = folder / name;
  picture.SaveAs(qixString(path.string()));
  return path;
}

// Each test makes its own render interface and then its loaders, so the loaders go first at the
// end of the body. The log, folder and device belong to the fixture and outlast them all.
class ThumbnailLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    Rocket::Core::SetSystemInterface(&log);
    folder = qixtest::TempDir("thumbnailloader");
  }
  // The interface is a raw pointer to the log member, so it is cleared before the fixture and its
  // log are destroyed.
  void TearDown() override { Rocket::Core::SetSystemInterface(nullptr); }
  std::unique_ptr<qixvMetadataCache> Cache()
  {
    // The file name is fixed, so loaders made one after another in a test share one database; that
    // is how a second loader finds what the first stored.
    return std::make_unique<qixvMetadataCache>(nullptr, qixFilename(qixString((folder / "Metadata2.db").string())));
  }
  std::unique_ptr<qixvThumbnailLoader> Loader(qixvRocketRenderInterface& ri, bool cached = true)
  {
    // The loader takes ownership of its cache. Without one, no picture can come from an earlier
    // load.
    return std::make_unique<qixvThumbnailLoader>(ri, nullptr, nullptr, cached ? Cache() : nullptr);
  }
  // Asks for the key and waits for the loader; the finished picture or none.
  std::unique_ptr<qixRawBufferImage> Load(qixvThumbnailLoader& loader, const qixString& key)
  {
    // The returned texture is ignored, as this call serves to queue the key. The result is taken
    // as a picture, so no upload is needed.
    loader.GetTexture(key);
    // A fatal assertion cannot be used in a function that returns a value, so a timeout is
    // recorded and the caller's null check ends the test.
    EXPECT_TRUE(WaitIdle(loader));
    return loader.CopyFinished(key);
  }

  LogKeeper log;
  fs::path folder;
  CountingDevice device;
};

TEST_F(ThumbnailLoaderTest, PicturesMatchTheReferenceReaders)
{
  const char* slides[] = {"svs/CMU-1-Small-Region.svs", "tiff/pyramidal/pathml-small_HE_levels.tiff"};
  qixvRocketRenderInterface ri(device, nullptr);
  // No cache here: with one, the second size could be scaled from the first instead of being drawn
  // from the slide.
  auto loader = Loader(ri, false);
  int compared = 0;
  for (const char* rel : slides) {
    const fs::path slide = qixtest::TestDataDir() / rel;
    if (qixtest::TestDataDir().empty() || !fs::exists(slide))
      continue;
    for (char type : {'d', 'l', 'm'})
      for (int size : {128, 256}) {
        SCOPED_TRACE(FormatString("%s %c %d", rel, type, size));
        auto picture = Load(*loader, LoaderKey(type, size, slide));
        ASSERT_NE(picture, nullptr);
        const qixSize got = picture->GetRawPixelDimensions();
        // Only the longer side is fixed by the key. The reference is then drawn at the size
        // actually got, so both pictures have the same rows and columns.
        EXPECT_EQ(std::max(got.width, got.height), size);
        const auto reference = qixthumbnailtest::Oracle(slide, type, got, folder);
        if (reference.empty())
          GTEST_SKIP() << "the reference readers (python3-openslide, tifffile, PIL) are not installed";
        // The limit is 3 levels of 255, averaged over all pixels and channels, which leaves room
        // for small differences in decoding and scaling.
        EXPECT_LE(MeanDifference(*picture, reference), 3.0);
        ++compared;
      }
  }
  if (compared == 0)
    GTEST_SKIP() << "sample slides absent";
}

TEST_F(ThumbnailLoaderTest, KeyGrammar)
{
  // The source starts after the first question mark, so later ones stay part of it, as server
  // addresses need. A key without one is returned whole.
  EXPECT_EQ(qixvThumbnailLoader::SourceOfKey("d2256000?/s/a.svs|x?y"), "/s/a.svs|x?y");
  EXPECT_EQ(qixvThumbnailLoader::SourceOfKey("no question"), "no question");
  // At most three digits after the second character count: d2256000 gives 256, d21? stops at the
  // question mark and gives 1, and no digit gives 0.
  const std::pair<const char*, int> sizes[] = {
      {"d2256000?a", 256}, {"d2128?a", 128}, {"d2999100?a", 999}, {"d21?a", 1}, {"d2", 0}, {"d2x12", 0}};
  for (const auto& [key, size] : sizes)
    EXPECT_EQ(qixvThumbnailLoader::SizeOfKey(key), size) << key;
  // The result is the turn that undoes the sum, to the nearest quarter: 90 gives 270. The ties are
  // fixed too: 45 and 135 both count as 90, 225 as 180 and 315 as 270. Negative sums wrap first,
  // so -45 acts as 315 and gives 90.
  const std::pair<double, int> turns[] = {{0, 0},     {90, 270},  {45, 270},  {44.9, 0}, {-90, 90},
                                          {180, 180}, {270, 90},  {315, 90},  {-45, 90}, {225, 180},
                                          {135, 270}, {360, 0},   {1e300, 0}};
  for (const auto& [sum, turn] : turns)
    EXPECT_EQ(qixvThumbnailLoader::QuarterTurnOf(sum), turn) << sum;
}

TEST_F(ThumbnailLoaderTest, CustomMetadataKeepsElementsWithAllThreeAttributes)
{
  // The second field lacks type and metaid, so it is dropped without an error and the first is
  // still kept.
  const auto fields = qixvThumbnailLoader::ParseCustomMetadata(
      "<custom><field name=\"Stain\" type=\"string\" metaid=\"7\">HE</field><field name=\"Only\">x</field></custom>");
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].Id, 7);
  EXPECT_EQ(fields[0].Key, qixMetadataKey("Custom", "Stain"));
  EXPECT_EQ(fields[0].LabelKey, "Stain");
  EXPECT_EQ(fields[0].Value.GetString(false), "HE");
  EXPECT_TRUE(qixvThumbnailLoader::ParseCustomMetadata("<custom/>").empty());
  // Malformed text throws, unlike a well-formed element without fields, which gives an empty list.
  for (const char* notXml : {"plain text", "<a><b></a>"})
    EXPECT_THROW(qixvThumbnailLoader::ParseCustomMetadata(notXml), std::exception) << notXml;
}

TEST_F(ThumbnailLoaderTest, FailedKeysStayFailedAndDoNotHoldUpTheQueue)
{
  qixvRocketRenderInterface ri(device, nullptr);
  auto loader = Loader(ri);
  const fs::path good = WriteSlide(folder, "good.bmp", {40, 30}, 0x0000FF);
  const qixString missing = LoaderKey('d', 128, folder / "missing.svs");
  // The source is readable, so this key fails for its size of 3 alone.
  const qixString tiny = LoaderKey('d', 3, good);
  loader->GetTexture(missing);
  loader->GetTexture(tiny);
  EXPECT_EQ(loader->GetTexture(missing), nullptr);  // asked twice, queued once
  // This key is queued behind the two failing ones, so its picture shows that they do not block
  // it.
  auto picture = Load(*loader, LoaderKey('d', 64, good));
  ASSERT_NE(picture, nullptr);
  // Small slides are enlarged: 40 x 30 scaled by 1.6 fills the 64 asked for.
  EXPECT_EQ(picture->GetRawPixelDimensions(), (qixSize{64, 48}));
  for (const qixString& key : {missing, tiny}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(loader->IsFailed(key));
    EXPECT_EQ(loader->GetTexture(key), nullptr);
    // Checked after the key was asked for again, so it shows that a failed key is not queued anew.
    EXPECT_FALSE(loader->IsQueued(key));
    EXPECT_EQ(loader->CopyFinished(key), nullptr);
  }
  // Keys compare without case.
  EXPECT_TRUE(loader->IsFailed(LoaderKey('D', 128, folder / "MISSING.svs")));
  // The three keys together count one opened slide: the missing file adds none, and neither does
  // the refused size.
  EXPECT_EQ(loader->GetSlidesOpened(), 1);
}

TEST_F(ThumbnailLoaderTest, AThinSlideKeepsFourPixelRowsAndTheTextureEveryRow)
{
  qixvRocketRenderInterface ri(device, nullptr);
  auto loader = Loader(ri, false);
  const fs::path thin = WriteSlide(folder, "thin.bmp", {1000, 10}, 0x0000FF);  // red
  const qixString key = LoaderKey('d', 256, thin);
  auto picture = Load(*loader, key);
  ASSERT_NE(picture, nullptr);
  // In proportion, 10 rows of 1000 columns would shrink to 2.56 rows at 256 wide; the height is
  // held at 4.
  EXPECT_EQ(picture->GetRawPixelDimensions(), (qixSize{256, 4}));

  // A finished picture becomes a texture only here, so this must come before the key is asked for
  // again.
  loader->UploadFinished();
  const qixvTexture* texture = loader->GetTexture(key);
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(texture->GetWidth(), 256);
  // The texture is a full square, with the picture centred in it: (256 - 4) / 2 puts its first row
  // at 126.
  ASSERT_EQ(texture->GetHeight(), 256);
  // Centred: rows 126 to 129 are the picture's, all four of them; the
  // rest is the background.
  const auto background = Texel(texture, 100, 0);
  // If the background were red as well, the row checks below could not tell picture from border.
  EXPECT_NE(background, (std::array<int, 4>{255, 0, 0, 255}));
  for (int y : {126, 127, 128, 129})
    EXPECT_EQ(Texel(texture, 100, y), (std::array<int, 4>{255, 0, 0, 255})) << y;
  EXPECT_EQ(Texel(texture, 100, 125), background);
  EXPECT_EQ(Texel(texture, 100, 130), background);
}

TEST_F(ThumbnailLoaderTest, ASecondLoaderOnTheCacheOpensNoSlideUntilTheFileChanges)
{
  const fs::path slide = WriteSlide(folder, "cached.bmp", {300, 200}, 0x00FF00);
  qixvRocketRenderInterface ri(device, nullptr);
  {
    // The inner scope destroys the first loader and its cache before the second opens the same
    // database.
    auto first = Loader(ri);
    ASSERT_NE(Load(*first, LoaderKey('d', 256, slide)), nullptr);
    EXPECT_EQ(first->GetSlidesOpened(), 1);
  }
  {
    auto second = Loader(ri);
    // Another size of the same source is scaled from the cached picture
    // (256 x 171).
    auto picture = Load(*second, LoaderKey('d', 128, slide));
    ASSERT_NE(picture, nullptr);
    // The height proves the origin: half of 171 rounds to 86, while scaling the 300 x 200 slide
    // directly would give 85.
    EXPECT_EQ(picture->GetRawPixelDimensions(), (qixSize{128, 86}));
    EXPECT_EQ(second->GetSlidesOpened(), 0);
    qixvMetadataFieldMap fields;
    second->TakeNewMetadata(fields);
    ASSERT_EQ(fields.size(), 1u);
    bool format = false;
    for (const auto& field : fields.begin()->second)
      format |= field.Id == -23 && !field.Value.GetString(false).empty();
    EXPECT_TRUE(format) << "the cached format description is delivered";
  }
  WriteSlide(folder, "cached.bmp", {200, 300}, 0x00FF00);
  // Moving the time on by 5 s makes the change visible even where both writes fall within one tick
  // of the file system's clock.
  fs::last_write_time(slide, fs::last_write_time(slide) + std::chrono::seconds(5));
  {
    auto third = Loader(ri);
    auto picture = Load(*third, LoaderKey('d', 128, slide));
    ASSERT_NE(picture, nullptr);
    // The sides were swapped, so a stale cached picture would show as 128 wide; 200 x 128 / 300
    // gives 85.
    EXPECT_EQ(picture->GetRawPixelDimensions(), (qixSize{85, 128}));
    EXPECT_EQ(third->GetSlidesOpened(), 1);
  }
}

}  // namespace
