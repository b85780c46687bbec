// The maker's private TIFF tags as metadata: files of the generic TIFF image
// marked with the maker's Make, each with a set of private tags.
#include "formats/tiff/qixTiffImage.h"
#include "image/qixMetadataKeys.h"
#include "tests/formats/TiffImageFiles.h"

#include <gtest/gtest.h>

using namespace tifftest;

namespace {

namespace K = qixImageKeys;

std::unique_ptr<qixTiffImage> OpenWithTags(const std::function<void(TiffBuilder&, int)>& tags)
{
  ImageSpec spec;
  Bytes bytes = MakeImageFile(spec, [&](TiffBuilder& b, int d) {
    b.AddAscii(d, 271, "Veltrane");
    tags(b, d);
  });
  return std::make_unique<qixTiffImage>(std::make_unique<MemoryFile>(std::move(bytes)), true);
}

qixVariant Meta(qixTiffImage& image, const qixMetadataKey& key)
{
  return image.GetMetadata(key);
}

}  // namespace

TEST(PrivateTags, PlainTagsBecomeMetadata)
{
  auto image = OpenWithTags([](TiffBuilder& b, int d) {
    b.Add(d, 65421, TiffDouble, {std::bit_cast<std::uint64_t>(40.0)});
    b.Add(d, 65424, TiffSLong, {static_cast<std::uint32_t>(-500)});
    b.Add(d, 65420, TiffLong, {3});
    b.Add(d, 65430, TiffLong, {90});
    b.AddAscii(d, 65468, "BC-1");
    b.AddAscii(d, 65475, "BC-8");
    b.Add(d, 65451, TiffLong, {550});
  });
  EXPECT_DOUBLE_EQ(Meta(*image, K::Lens).GetDouble(), 40.0);
  EXPECT_EQ(Meta(*image, K::PhysicalZ).GetInt64(), -500);
  EXPECT_EQ(Meta(*image, qixQixiImageKeys::FileVersion).GetInt64(), 3);
  EXPECT_EQ(Meta(*image, K::DefaultViewingAngle).GetInt64(), 90);
  EXPECT_EQ(Meta(*image, K::DefaultOrientation).GetInt64(), 90);
  EXPECT_EQ(Meta(*image, K::Barcode1).GetString(false), "BC-1");
  EXPECT_EQ(Meta(*image, K::Barcode8).GetString(false), "BC-8");
  EXPECT_EQ(Meta(*image, K::WaveLength).GetInt64(), 550);
  EXPECT_FLOAT_EQ(image->GetInnerImage()->GetWavelength(qixEmptyOptions), 550.0f);
}

TEST(PrivateTags, OffsetFromSlideCentreMovesPhysicalBounds)
{
  auto plain = OpenWithTags([](TiffBuilder&, int) {});
  const qixRect before = plain->GetInnerImage()->GetPhysicalBounds();
  auto moved = OpenWithTags([](TiffBuilder& b, int d) {
    b.Add(d, 65422, TiffSLong, {1000});
    b.Add(d, 65423, TiffSLong, {static_cast<std::uint32_t>(-2000)});
  });
  const qixRect after = moved->GetInnerImage()->GetPhysicalBounds();
  EXPECT_EQ(after.left, before.left + 1000);
  EXPECT_EQ(after.right, before.right + 1000);
  EXPECT_EQ(after.top, before.top - 2000);
  EXPECT_EQ(after.bottom, before.bottom - 2000);
  // Only one of the two: nothing moves.
  auto half = OpenWithTags([](TiffBuilder& b, int d) { b.Add(d, 65422, TiffSLong, {1000}); });
  EXPECT_EQ(half->GetInnerImage()->GetPhysicalBounds(), before);
}

TEST(PrivateTags, ConditionalTags)
{
  struct Ratio {
    std::uint64_t value;
    bool stored;
  };
  for (const Ratio r : {Ratio{0, false}, Ratio{1000000, false}, Ratio{999999, true}, Ratio{1, true}}) {
    auto image = OpenWithTags([&](TiffBuilder& b, int d) { b.Add(d, 65435, TiffLong, {r.value}); });
    EXPECT_EQ(Meta(*image, K::ExposureRatio).IsSet(), r.stored) << r.value;
  }
  auto oldOnly = OpenWithTags([](TiffBuilder& b, int d) { b.Add(d, 5437, TiffLong, {7}); });
  EXPECT_EQ(Meta(*oldOnly, K::GainGreen).GetInt64(), 7);
  auto both = OpenWithTags([](TiffBuilder& b, int d) {
    b.Add(d, 5437, TiffLong, {7});
    b.Add(d, 65437, TiffLong, {9});
  });
  EXPECT_EQ(Meta(*both, K::GainGreen).GetInt64(), 9);

  auto focus = OpenWithTags([](TiffBuilder& b, int d) {
    b.Add(d, 65461, TiffLong, {32 * 65536 + 16});
    b.AddRaw(d, 65462, TiffUndefined, 5, Bytes{'h', 'e', 'l', 'l', 'o'});
    b.AddRaw(d, 65439, TiffSLong, 27, Bytes(27 * 4, 0));
  });
  EXPECT_EQ(Meta(*focus, K::FocusScoreMapTileCountX).GetInt64(), 32);
  EXPECT_EQ(Meta(*focus, K::FocusScoreMapTileCountY).GetInt64(), 16);
  EXPECT_EQ(Meta(*focus, K::FocusScoreMap).GetString(false), "aGVsbG8=");
  EXPECT_EQ(Meta(*focus, K::NoFocusPoints).GetInt64(), 9);
  EXPECT_GT(Meta(*focus, qixQixiImageKeys::FocusPointsOffset).GetInt64(), 0);
  // Without the map itself the tile counts are not stored either.
  auto countsOnly = OpenWithTags([](TiffBuilder& b, int d) { b.Add(d, 65461, TiffLong, {5}); });
  EXPECT_FALSE(Meta(*countsOnly, K::FocusScoreMapTileCountX).IsSet());
}

TEST(PrivateTags, PrivateSubDirectory)
{
  struct Case {
    const char* xml;
    const char* fluoEnv;
    const char* filterSet;
    std::int64_t ledPower;
  };
  const char* good =
      "<FluorescenceScanningEnvironment><FilterSet Name=\"DAPI\" ExcitationIntensity=\"42\"/>"
      "<FilterSet Name=\"FITC\"/></FluorescenceScanningEnvironment>";
  const Case cases[] = {
      {good, good, "DAPI", 42},
      {"not xml <<", nullptr, nullptr, -1},
      {"<Other><FilterSet Name=\"X\"/></Other>", nullptr, nullptr, -1},
      {"<FluorescenceScanningEnvironment><FilterSet Name=\"\"/></FluorescenceScanningEnvironment>",
       "<FluorescenceScanningEnvironment><FilterSet Name=\"\"/></FluorescenceScanningEnvironment>", nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    auto image = OpenWithTags([&](TiffBuilder& b, int d) {
      const int sub = b.AddDirectory(false);
      b.AddAscii(sub, 2, c.xml);
      b.AddAscii(sub, 3, "library 1.2");
      b.AddAscii(sub, 4, "processed");
      b.AddDirRefs(d, 65535, TiffLong, {sub});
    });
    EXPECT_EQ(Meta(*image, qixOmeImageKeys::FluoEnv).GetString(false), c.fluoEnv ? c.fluoEnv : "");
    EXPECT_EQ(Meta(*image, qixOmeImageKeys::FluoEnvFilterSetName).GetString(false), c.filterSet ? c.filterSet : "");
    EXPECT_EQ(Meta(*image, K::LedPower).IsSet() ? Meta(*image, K::LedPower).GetInt64() : -1, c.ledPower);
    EXPECT_EQ(Meta(*image, qixOmeImageKeys::LibraryInfo).GetString(false), "library 1.2");
    EXPECT_EQ(Meta(*image, K::ProcessedImage).GetString(false), "processed");
  }
  // A sub-directory offset beyond the file fails the directory.
  EXPECT_EQ(Thrown([] { OpenWithTags([](TiffBuilder& b, int d) { b.Add(d, 65535, TiffLong, {1u << 30}); }); }).first,
            1037);
}

TEST(PrivateTags, IgnoredWithoutTheMakersMake)
{
  ImageSpec spec;
  Bytes bytes = MakeImageFile(spec, [](TiffBuilder& b, int d) { b.Add(d, 65421, TiffLong, {40}); });
  qixTiffImage image(std::make_unique<MemoryFile>(std::move(bytes)), true);
  EXPECT_FALSE(image.GetMetadata(K::Lens).IsSet());
}
