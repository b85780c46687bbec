// Custom textures: pictures made from images, registration by name without
// case, replacement and removal making the UI library load the source again.
#include "foundation/qixColor.h"
#include "image/qixRawBufferImage.h"
#include "rocket/Core/TextureDatabase.h"
#include "tests/viewer/gui/GuiTestSupport.h"
#include "viewer/gui/qixvCustomRocketTexture.h"

#include <gtest/gtest.h>

namespace {

using namespace qixvguitest;
namespace TextureDatabase = Rocket::Core::TextureDatabase;

// Holds a green picture of 300 x 200, a counting device and the render interface under test. The
// device is declared before the interface, which is constructed with it.
class CustomTextureTest : public ::testing::Test {
 protected:
  CustomTextureTest() : image(300, 200, qixPixelFormatDefault), ri(device, nullptr)
  {
    image.Cls(qixColor(0x0000FF00u));
  }
  void SetUp() override { Rocket::Core::SetSystemInterface(&log); }
  // The library's texture database and system interface are global, so both must let go of ri and
  // log before these members are destroyed.
  void TearDown() override
  {
    Rocket::Core::ReleaseTextures(&ri);
    Rocket::Core::SetSystemInterface(nullptr);
  }

  // Generates at once, so GetTexture can be compared. The tests pass the pointer to
  // SetCustomTexture and do not delete it.
  qixvRocketTextureFromImage* MakeTexture(const qixvSize& size = {6, 4})
  {
    auto* texture = new qixvRocketTextureFromImage(image, size, 0);
    EXPECT_TRUE(texture->Generate(ri));
    return texture;
  }

  LogKeeper log;
  qixRawBufferImage image;
  CountingDevice device;
  qixvRocketRenderInterface ri;
};

TEST_F(CustomTextureTest, PicturesFromImagesTurnByQuarterTurnsOnly)
{
  // 90 and 270 degrees swap width and height. 45 is no quarter turn and leaves the size at 300 x
  // 200.
  const struct {
    std::int32_t rotation;
    qixvSize size;
  } cases[] = {{0, {300, 200}}, {90, {200, 300}}, {270, {200, 300}}, {180, {300, 200}}, {45, {300, 200}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotation);
    qixvRocketTextureFromImage texture(image, {300, 200}, c.rotation);
    EXPECT_EQ(texture.GetSize(), c.size);
    const qixvRocketPixels pixels = texture.GetPixels();
    EXPECT_EQ(pixels.sourceSize, c.size);
    EXPECT_EQ(pixels.bytesPerPixel, 3);
    EXPECT_FALSE(pixels.frame);
    ASSERT_TRUE(texture.Generate(ri));
    EXPECT_EQ(texture.GetTexture()->GetWidth(), c.size.width);
    // The source has three bytes per pixel, but the texel reads back with full alpha.
    EXPECT_EQ(Texel(texture.GetTexture(), 10, 10), (std::array<int, 4>{0, 255, 0, 255}));
  }
}

TEST_F(CustomTextureTest, TheLibraryShowsTheRegisteredPictureAndReloadsOnlyWhenItChanges)
{
  qixvRocketTextureFromImage* first = MakeTexture();
  ri.SetCustomTexture("graph1", first);
  const Rocket::Core::Texture loaded = TextureDatabase::Load(&ri, "custom://graph1");
  ASSERT_NE(loaded.handle, 0u);
  EXPECT_EQ(loaded.dimensions, Rocket::Core::Vector2i(6, 4));
  EXPECT_EQ(Record(loaded.handle)->texture, first->GetTexture());

  // The generation tells whether the library was made to forget its textures, which shows needless
  // reloads as well as missing ones.
  const unsigned generation = TextureDatabase::GetGeneration();
  ri.SetCustomTexture("graph1", first);  // the same object: nothing happens
  EXPECT_EQ(TextureDatabase::GetGeneration(), generation);
  EXPECT_EQ(TextureDatabase::Load(&ri, "custom://graph1").handle, loaded.handle);

  // Another size than the first, 8 x 2 against 6 x 4, so the dimensions also show which picture
  // was loaded.
  qixvRocketTextureFromImage* second = MakeTexture({8, 2});
  // Upper case on purpose: it must replace "graph1", not add a second entry.
  ri.SetCustomTexture("GRAPH1", second);
  EXPECT_NE(TextureDatabase::GetGeneration(), generation);
  const Rocket::Core::Texture reloaded = TextureDatabase::Load(&ri, "custom://graph1");
  ASSERT_NE(reloaded.handle, 0u);
  EXPECT_EQ(Record(reloaded.handle)->texture, second->GetTexture());
  EXPECT_EQ(reloaded.dimensions, Rocket::Core::Vector2i(8, 2));
}

TEST_F(CustomTextureTest, ANameLookedUpBeforeItWasRegisteredShowsOnceRegistered)
{
  // The failed lookup must not stick in the library's database; registering the name has to make
  // it try again.
  EXPECT_EQ(TextureDatabase::Load(&ri, "custom://label").handle, 0u);
  ri.SetCustomTexture("label", MakeTexture());
  EXPECT_NE(TextureDatabase::Load(&ri, "custom://label").handle, 0u);
}

TEST_F(CustomTextureTest, NamesAreRemovedWithoutCaseSinglyOrByPrefix)
{
  for (const char* name : {"graph1", "graphi1", "GRAPHI2", "graph3"}) ri.SetCustomTexture(name, MakeTexture());
  ASSERT_NE(TextureDatabase::Load(&ri, "custom://graphi1").handle, 0u);
  ASSERT_NE(TextureDatabase::Load(&ri, "custom://GraphI2").handle, 0u);  // a document's own spelling

  // Removes one whole name; "graphi1" stays until the prefix is removed.
  ri.RemoveCustomTexture("Graph1");
  EXPECT_EQ(ri.GetCustomTexture("graph1"), nullptr);
  // An unknown name must simply do nothing.
  ri.RemoveCustomTexture("never-registered");

  // Matches "graphi1" and "GRAPHI2", but not "graph3", which lacks the i.
  ri.RemoveCustomTexturesByPrefix("graphi");
  EXPECT_EQ(ri.GetCustomTexture("graphi1"), nullptr);
  EXPECT_EQ(ri.GetCustomTexture("graphi2"), nullptr);
  EXPECT_NE(ri.GetCustomTexture("graph3"), nullptr);
  // The library forgot the removed source: it is looked up again, and fails.
  EXPECT_EQ(TextureDatabase::Load(&ri, "custom://graphi1").handle, 0u);
  // This spelling was loaded as a source of its own, so it must be forgotten too.
  EXPECT_EQ(TextureDatabase::Load(&ri, "custom://GraphI2").handle, 0u);
  EXPECT_NE(TextureDatabase::Load(&ri, "custom://graph3").handle, 0u);
}

TEST_F(CustomTextureTest, APictureOfTooFewBytesPerPixelMakesNoTexture)
{
  // The smallest picture that can be refused: its pixel format is the only thing wrong with it.
  class GreyPicture final : public qixvCustomRocketTexture {
   public:
    qixvSize GetSize() const override { return {2, 2}; }
    qixvRocketPixels GetPixels() const override
    {
      return {{2, 2}, {2, 2}, bytes, 1, 2, false};
    }
    std::uint8_t bytes[8] = {};
  };
  GreyPicture grey;
  EXPECT_FALSE(grey.Generate(ri));
  // The refusal leaves no texture behind, only the logged message.
  EXPECT_EQ(grey.GetTexture(), nullptr);
  EXPECT_TRUE(log.Logged("Only 24 and 32bit textures are supported"));
}

}  // namespace
