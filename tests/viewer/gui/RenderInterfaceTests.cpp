// The UI library's render interface on the CPU device: vertex colours for
// both channel orders, triangle counts, translation and scissor, the kinds
// of texture handle, every texture source and the texture composer.
#include "image/qixRawBufferImage.h"
#include "rocket/gl/ImageFile.h"
#include "tests/common/TestData.h"
#include "tests/viewer/gui/GuiTestSupport.h"

#include "foundation/qixColor.h"

#include <gtest/gtest.h>

namespace {

using namespace qixvguitest;
namespace fs = std::filesystem;
using Rocket::Core::TextureHandle;
using Rocket::Core::Vector2i;

// Drives the render interface with a device that records draws, bound textures and created
// textures, so results are read from the device and from the handle records. A source goes through
// LoadTexture to a handle, and the handle's kind decides what a later draw binds, or whether it
// draws at all. The pixel tests then compare single texels after loading or composing. Each test
// makes its own device and interface as locals, so loaded handles have to be released before the
// test body ends.
class RenderInterfaceTest : public ::testing::Test {
 protected:
  // Messages of the UI library go to the log keeper, where the tests look for expected errors.
  void SetUp() override { Rocket::Core::SetSystemInterface(&log); }
  void TearDown() override
  {
    // The scale and the system interface are global. One test leaves the scale at 2, and the log
    // keeper dies with the fixture, so both are put back here.
    Rocket::Core::SetUiScale(1.0f);
    Rocket::Core::SetSystemInterface(nullptr);
  }

  // Loads a source; the handle record is released by the caller's
  // interface when the test ends (Release below).
  bool Load(qixvRocketRenderInterface& ri, const std::string& source, Vector2i& size)
  {
    // Starts at 0 so that a failed load leaves 0 in last, which the tests of bad sources check.
    TextureHandle handle = 0;
    const bool loaded = ri.LoadTexture(handle, size, source);
    last = handle;
    // Handle 0 means no texture and has no record to release.
    if (handle != 0) loadedHandles.emplace_back(&ri, handle);
    return loaded;
  }

  // Must be called while the interfaces are alive, since the list holds plain pointers to them.
  // TearDown would be too late, because the interfaces are locals of the test body.
  void ReleaseLoaded()
  {
    for (auto& [ri, handle] : loadedHandles) ri->ReleaseTexture(handle);
    loadedHandles.clear();
  }

  // A triangle pair of 7 indices with the texture handle, drawn at (5, 7).
  void DrawQuad(qixvRocketRenderInterface& ri, TextureHandle texture)
  {
    Rocket::Core::Vertex vertices[4] = {};
    vertices[1].position = Rocket::Core::Vector2f(10, 0);
    vertices[2].position = Rocket::Core::Vector2f(0, 10);
    vertices[3].position = Rocket::Core::Vector2f(10, 10);
    // The seventh index belongs to no whole triangle. 7 / 3 gives two triangles, so the device
    // should be asked to draw 6 indices.
    const Rocket::Core::Index indices[7] = {0, 1, 2, 1, 3, 2, 0};
    const auto geometry = ri.CompileGeometry(vertices, 4, indices, 7, texture);
    ri.RenderCompiledGeometry(geometry, Rocket::Core::Vector2f(5, 7));
    ri.ReleaseCompiledGeometry(geometry);
  }

  LogKeeper log;
  TextureHandle last = 0;
  std::vector<std::pair<qixvRocketRenderInterface*, TextureHandle>> loadedHandles;
};

TEST_F(RenderInterfaceTest, VertexColoursArePackedForTheDeviceChannelOrder)
{
  // Alpha is in the top byte for both orders. For red 0x11, green 0x22 and blue 0x33, the BGR
  // model has red in bits 16 to 23 and blue lowest, and the RGB model has these two exchanged.
  const struct {
    std::int32_t model;
    std::uint32_t packed;
  } cases[] = {{qixPixelFormat::ModelBGR, 0x80112233u}, {qixPixelFormat::ModelRGB, 0x80332211u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    CountingDevice device({64, 48}, c.model);
    qixvRocketRenderInterface ri(device, nullptr);
    Rocket::Core::Vertex vertex{};
    vertex.position = Rocket::Core::Vector2f(3.5f, 4.25f);
    vertex.colour = Rocket::Core::Colourb(0x11, 0x22, 0x33, 0x80);
    vertex.tex_coord = Rocket::Core::Vector2f(0.25f, 0.75f);
    // One vertex used three times makes a triangle without area, which is enough here because the
    // vertex data is checked and nothing is drawn.
    const Rocket::Core::Index indices[3] = {0, 0, 0};
    const auto geometry = ri.CompileGeometry(&vertex, 1, indices, 3, 0);
    ASSERT_EQ(device.lastVertices.size(), 1u);
    const qixvVertex& v = device.lastVertices[0];
    EXPECT_EQ(v.colour, c.packed);
    EXPECT_EQ(v.x, 3.5f);
    EXPECT_EQ(v.y, 4.25f);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(v.u, 0.25f);
    EXPECT_EQ(v.v, 0.75f);
    ri.ReleaseCompiledGeometry(geometry);
  }
}

TEST_F(RenderInterfaceTest, GeometryDrawsWholeTrianglesAtItsTranslationInsideTheScissor)
{
  CountingDevice device;
  qixvRocketRenderInterface ri(device, nullptr);
  DrawQuad(ri, 0);
  EXPECT_EQ(device.indexedDraws, std::vector<std::int32_t>{6});
  EXPECT_EQ(device.objectMatrix, qixvMatrix::Translation(5, 7, 0));
  // Handle 0 still draws, with no texture bound. The empty texture kind differs: it suppresses the
  // draw.
  EXPECT_EQ(device.boundTextures, std::vector<qixvTexture*>{nullptr});

  ri.SetScissorRegion(10, 20, 30, 40);
  // The region is given as position and size, but the device takes edges: 10 + 30 = 40 and 20 + 40
  // = 60.
  EXPECT_EQ(device.scissor, (qixvRect{10, 20, 40, 60}));
  ri.EnableScissorRegion(true);
  EXPECT_TRUE(device.scissorOn);
  ri.EnableScissorRegion(false);
  EXPECT_FALSE(device.scissorOn);
  EXPECT_EQ(ri.GetHorizontalTexelOffset(), 0.0f);
}

TEST_F(RenderInterfaceTest, TheEmptyTextureDrawsNothingAndAMissingThumbnailDrawsTheFallback)
{
  CountingDevice device;
  qixvRocketRenderInterface ri(device, nullptr);
  ASSERT_NE(ri.GetFallbackTexture(), nullptr) << "gui/qixi.tga beside the test program";
  EXPECT_EQ(ri.GetFallbackTexture()->GetWidth(), 128);

  // A size other than zero shows that the load really writes 0, 0 instead of leaving the argument
  // alone.
  Vector2i size(9, 9);
  ASSERT_TRUE(Load(ri, "icons/null", size));
  EXPECT_EQ(size, Vector2i(0, 0));
  EXPECT_EQ(Record(last)->kind, qixvRocketTextureHandle::Empty);
  DrawQuad(ri, last);
  EXPECT_TRUE(device.indexedDraws.empty());

  // The scheme is matched without regard to case, and the name keeps what follows it. Loading
  // succeeds although no thumbnail exists yet, because the lookup waits for the draw.
  ASSERT_TRUE(Load(ri, "THUMBNAIL://d2128?c:/slides/a.qixi", size));
  EXPECT_EQ(size, Vector2i(128, 128));
  EXPECT_EQ(Record(last)->kind, qixvRocketTextureHandle::Named);
  EXPECT_EQ(Record(last)->name, "d2128?c:/slides/a.qixi");
  DrawQuad(ri, last);
  EXPECT_EQ(device.indexedDraws, std::vector<std::int32_t>{6});
  EXPECT_EQ(device.boundTextures.back(), ri.GetFallbackTexture());
  // The fallback is bound for this draw but not stored in the record. Storing it would stop the
  // handle from picking up the thumbnail later.
  EXPECT_EQ(Record(last)->texture, nullptr);  // asked again next time
  ReleaseLoaded();
}

TEST_F(RenderInterfaceTest, AThumbnailFoundOnceIsKeptByItsHandle)
{
  // Answers null to the first request and the texture from the second on, as if loading took one
  // frame, and records each key asked for.
  class OneThumbnail final : public qixvRocketThumbnailSource {
   public:
    explicit OneThumbnail(qixvTexture* t) : texture(t) {}
    qixvTexture* GetTexture(const qixString& key) override
    {
      keys.push_back(key);
      return keys.size() >= 2 ? texture : nullptr;
    }
    qixvTexture* texture;
    std::vector<qixString> keys;
  };
  CountingDevice device;
  const auto thumbnail = device.CreateTexture(qixvTextureData(2, 2, 0), 0, "thumbnail");
  // A plain pointer for inspection: ownership of the source passes to the interface through the
  // factory's return value.
  OneThumbnail* loader = nullptr;
  qixvRocketRenderInterface::SetThumbnailFactory([&](qixvRocketRenderInterface& made) {
    EXPECT_EQ(&made.GetDevice(), &device);
    auto source = std::make_unique<OneThumbnail>(thumbnail.get());
    loader = source.get();
    return source;
  });
  qixvRocketRenderInterface ri(device, nullptr);
  // The factory is static and its lambda refers to locals of this test, so it is cleared as soon
  // as the constructor has used it. Otherwise the next interface made elsewhere would call it with
  // dead references.
  qixvRocketRenderInterface::SetThumbnailFactory(nullptr);
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(ri.GetThumbnailSource(), loader);
  Vector2i size;
  ASSERT_TRUE(Load(ri, "thumbnail://x", size));
  EXPECT_EQ(size, Vector2i(0, 0));
  DrawQuad(ri, last);  // not ready: the fallback
  DrawQuad(ri, last);  // ready
  DrawQuad(ri, last);  // kept, not asked again
  // Three draws but two requests: the first got null, the second got the texture, and the third
  // used the one kept in the record. Loading itself asked for nothing.
  EXPECT_EQ(loader->keys, (std::vector<qixString>{"x", "x"}));
  ASSERT_EQ(device.boundTextures.size(), 3u);
  EXPECT_EQ(device.boundTextures[0], ri.GetFallbackTexture());
  EXPECT_EQ(device.boundTextures[1], thumbnail.get());
  EXPECT_EQ(device.boundTextures[2], thumbnail.get());
  ReleaseLoaded();
}

TEST_F(RenderInterfaceTest, SourcesThatLoadNothing)
{
  CountingDevice device;
  qixvRocketRenderInterface ri(device, nullptr);
  Vector2i size;
  EXPECT_FALSE(Load(ri, "custom://unknown", size));
  // Fails because no slide image was set on this interface.
  EXPECT_FALSE(Load(ri, "?slideimage", size));
  EXPECT_FALSE(Load(ri, "/no/such/folder/picture.tga", size));
  EXPECT_EQ(last, 0u);
  // A PNG that is missing or broken gives the empty texture.
  const fs::path folder = qixtest::TempDir("gui-broken-png");
  WriteBytes(folder / "broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
  // The upper-case extension checks that PNG names are recognised in any case. Unlike a missing
  // TGA, both files report success, with the empty texture and no logged error.
  for (const fs::path& png : {folder / "broken.png", folder / "missing.PNG"}) {
    size = Vector2i(5, 5);
    ASSERT_TRUE(Load(ri, png.string(), size));
    EXPECT_EQ(size, Vector2i(0, 0));
    EXPECT_EQ(Record(last)->kind, qixvRocketTextureHandle::Empty);
  }
  EXPECT_TRUE(log.errors.empty());
  ReleaseLoaded();
}

TEST_F(RenderInterfaceTest, TgaFilesInBothRowOrdersWithTheirAlpha)
{
  const fs::path folder = qixtest::TempDir("gui-tga");
  // Red carries the column and green the row, so exchanged channels or a wrong row order change
  // the texel. Alpha is 64 in column 0 alone.
  auto picture = [](int x, int y) {
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(10 + x), static_cast<std::uint8_t>(20 + y), 30,
                                       static_cast<std::uint8_t>(x == 0 ? 64 : 255)};
  };
  CountingDevice device;
  qixvRocketRenderInterface ri(device, nullptr);
  for (const bool topDown : {false, true})
    for (const int bits : {24, 32}) {
      SCOPED_TRACE(std::to_string(bits) + (topDown ? " top-down" : " bottom-up"));
      // The same name is written anew in each round, so a load that reused the earlier file's
      // pixels would fail the alpha check.
      const fs::path path = folder / "p.tga";
      WriteBytes(path, MakeTga(3, 2, bits, topDown, picture));
      Vector2i size;
      ASSERT_TRUE(Load(ri, path.string(), size));
      EXPECT_EQ(size, Vector2i(3, 2));
      const qixvTexture* texture = Record(last)->texture;
      // A 24-bit file has no alpha, so the 64 of the first column becomes 255. The other texel is
      // column 2, row 1: 10 + 2 and 20 + 1.
      EXPECT_EQ(Texel(texture, 0, 0), (std::array<int, 4>{10, 20, 30, bits == 32 ? 64 : 255}));
      EXPECT_EQ(Texel(texture, 2, 1), (std::array<int, 4>{12, 21, 30, 255}));
    }
  ReleaseLoaded();
}

TEST_F(RenderInterfaceTest, TgaFilesOfOtherKindsOrCutShortLoadNothing)
{
  const fs::path folder = qixtest::TempDir("gui-tga-bad");
  auto grey = [](int, int) { return std::array<std::uint8_t, 4>{9, 9, 9, 255}; };
  CountingDevice device;
  qixvRocketRenderInterface ri(device, nullptr);
  // Counted after the interface is made, because its fallback texture already exists by then. The
  // same count at the end proves that no refused file left a texture behind.
  const int texturesBefore = static_cast<int>(device.textureNames.size());
  Vector2i size;

  // The last argument is the TGA image type; 10 is run-length encoded true colour.
  WriteBytes(folder / "rle.tga", MakeTga(2, 2, 24, false, grey, 10));
  EXPECT_FALSE(Load(ri, (folder / "rle.tga").string(), size));
  EXPECT_TRUE(log.Logged("Only 24/32bit uncompressed TGAs are supported."));

  std::vector<std::uint8_t> cut = MakeTga(4, 4, 32, false, grey);
  // One missing byte is enough to refuse the whole picture; it is not shown in part.
  cut.resize(cut.size() - 1);
  WriteBytes(folder / "cut.tga", cut);
  EXPECT_FALSE(Load(ri, (folder / "cut.tga").string(), size));

  // Four bytes are less than the 18-byte TGA header.
  WriteBytes(folder / "short.tga", {0, 0, 2, 0});
  EXPECT_FALSE(Load(ri, (folder / "short.tga").string(), size));

  // Cleared so that the message found below comes from the 16-bit file. It is the text
  // ComposeTexture also logs for two bytes a pixel.
  log.errors.clear();
  WriteBytes(folder / "16bit.tga", MakeTga(2, 2, 16, false, grey));
  EXPECT_FALSE(Load(ri, (folder / "16bit.tga").string(), size));
  EXPECT_TRUE(log.Logged("Only 24 and 32bit textures are supported"));
  EXPECT_EQ(static_cast<int>(device.textureNames.size()), texturesBefore);
}

TEST_F(RenderInterfaceTest, LowResolutionTgaNamesReadTheHighResolutionFileAboveScaleOne)
{
  const fs::path folder = qixtest::TempDir("gui-tga-scale");
  auto grey = [](int, int) { return std::array<std::uint8_t, 4>{9, 9, 9, 255}; };
  // The two files differ in size, so the size returned tells which one was read.
  WriteBytes(folder / "annotations-lo.tga", MakeTga(2, 1, 24, false, grey));
  WriteBytes(folder / "annotations-hi.tga", MakeTga(4, 2, 24, false, grey));
  CountingDevice device;
  qixvRocketRenderInterface ri(device, nullptr);
  const std::string source = (folder / "annotations-lo.tga").string();
  const struct {
    float scale;
    Vector2i size;
  } cases[] = {{1.5f, Vector2i(4, 2)}, {1.0f, Vector2i(2, 1)}};
  for (const auto& c : cases) {
    // The scale is read at each load: one interface and one source name give 4 x 2 at 1.5 and 2 x
    // 1 at 1.0. The high-resolution file needs a scale above one, not equal to it.
    Rocket::Core::SetUiScale(c.scale);
    Vector2i size;
    ASSERT_TRUE(Load(ri, source, size));
    EXPECT_EQ(size, c.size) << c.scale;
  }
  Rocket::Core::SetUiScale(2.0f);
  // The "-lo.tga" ending is found in any case and replaced in lower case, with the rest of the
  // name kept. A name without "-lo" stays as it is.
  EXPECT_EQ(qixvRocketRenderInterface::ChooseTgaResolution("gui/Icons-LO.TGA"), "gui/Icons-hi.tga");
  EXPECT_EQ(qixvRocketRenderInterface::ChooseTgaResolution("gui/icons.tga"), "gui/icons.tga");
  ReleaseLoaded();
}

TEST_F(RenderInterfaceTest, APngKeepsItsAlpha)
{
  const fs::path path = qixtest::TempDir("gui-png") / "alpha.png";
  Rocket::GL::Image image;
  image.width = 2;
  image.height = 1;
  // The second pixel shows that colours are not multiplied by alpha: 10 at alpha 64 would
  // otherwise come out as 2 or 3.
  image.rgba = {200, 100, 50, 255, 10, 20, 30, 64};
  ASSERT_TRUE(Rocket::GL::WritePng(path.string(), image));
  CountingDevice device;
  qixvRocketRenderInterface ri(device, nullptr);
  Vector2i size;
  ASSERT_TRUE(Load(ri, path.string(), size));
  EXPECT_EQ(size, Vector2i(2, 1));
  EXPECT_EQ(Texel(Record(last)->texture, 0, 0), (std::array<int, 4>{200, 100, 50, 255}));
  EXPECT_EQ(Texel(Record(last)->texture, 1, 0), (std::array<int, 4>{10, 20, 30, 64}));
  ReleaseLoaded();
}

TEST_F(RenderInterfaceTest, ComposingCentresTheSourceOnTheBackground)
{
  CountingDevice device;
  qixvRocketRenderInterface ri(device, nullptr);
  // 3 x 2 pixels of blue, green, red with one byte of padding a row.
  std::vector<std::uint8_t> source;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      source.push_back(static_cast<std::uint8_t>(100 + y));  // blue
      source.push_back(static_cast<std::uint8_t>(50 + x));   // green
      source.push_back(200);                                 // red
    }
    // The padding makes a row 3 x 3 + 1 = 10 bytes long. If it were not skipped, 0xEE would turn
    // up as a colour and the second row would be shifted.
    source.push_back(0xEE);
  }
  TextureHandle handle = 0;
  ASSERT_TRUE(ri.ComposeTexture(handle, {3, 2}, {5, 5}, source.data(), 3, 1, false, false, qixvAlignCentre,
                                0x00332211u));
  const qixvTexture* texture = Record(handle)->texture;
  ASSERT_EQ(texture->GetWidth(), 5);
  ASSERT_EQ(texture->GetHeight(), 5);
  // The background 0x00332211 has red in its lowest byte. Its top byte is 0, yet the texels come
  // out opaque.
  const std::array<int, 4> background{0x11, 0x22, 0x33, 255};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      // The left margin is (5 - 3) / 2 = 1. The top margin of 1.5 is cut to 1, so one background
      // row is above the picture and two are below.
      const bool picture = (y == 1 || y == 2) && x >= 1 && x <= 3;
      const std::array<int, 4> expected =
          picture ? std::array<int, 4>{200, 50 + x - 1, 100 + y - 1, 255} : background;
      EXPECT_EQ(Texel(texture, x, y), expected);
    }
  ri.ReleaseTexture(handle);

  // Flipped (a bottom-up file) and bottom-aligned: the rows come out in
  // reverse order with the background row last.
  ASSERT_TRUE(ri.ComposeTexture(handle, {3, 2}, {3, 3}, source.data(), 3, 1, true, false, qixvAlignBottom, 0));
  // Blue names the source row: 101 is row 1, which now comes first, and 100 is row 0.
  EXPECT_EQ(Texel(Record(handle)->texture, 0, 0), (std::array<int, 4>{200, 50, 101, 255}));
  EXPECT_EQ(Texel(Record(handle)->texture, 0, 1), (std::array<int, 4>{200, 50, 100, 255}));
  EXPECT_EQ(Texel(Record(handle)->texture, 0, 2), (std::array<int, 4>{0, 0, 0, 255}));
  ri.ReleaseTexture(handle);

  // A source wider than the target gives its leftmost columns.
  ASSERT_TRUE(ri.ComposeTexture(handle, {3, 2}, {2, 2}, source.data(), 3, 1, false, false, qixvAlignTop, 0));
  EXPECT_EQ(Texel(Record(handle)->texture, 0, 0), (std::array<int, 4>{200, 50, 100, 255}));
  // Green 51 is source column 1, so the crop starts at column 0 and is not centred.
  EXPECT_EQ(Texel(Record(handle)->texture, 1, 1), (std::array<int, 4>{200, 51, 101, 255}));
  ri.ReleaseTexture(handle);

  EXPECT_FALSE(ri.ComposeTexture(handle, {3, 2}, {5, 5}, source.data(), 2, 0, false, false, qixvAlignTop, 0));
  EXPECT_TRUE(log.Logged("Only 24 and 32bit textures are supported"));
}

TEST_F(RenderInterfaceTest, AFrameSoftensThePictureOutline)
{
  CountingDevice device;
  qixvRocketRenderInterface ri(device, nullptr);
  // Opaque white, so any alpha below 255 can come from the frame alone.
  const std::vector<std::uint8_t> white(10 * 10 * 4, 255);
  TextureHandle handle = 0;
  ASSERT_TRUE(ri.ComposeTexture(handle, {10, 10}, {10, 10}, white.data(), 4, 0, false, true, qixvAlignTop, 0));
  const qixvTexture* texture = Record(handle)->texture;
  // Positions 0..9 along each edge (n = 9): 0 0 95 127 127 127 95 0 0 0.
  const int edge[10] = {0, 0, 95, 127, 127, 127, 95, 0, 0, 0};
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Texel(texture, k, 0)[3], edge[k]);
    EXPECT_EQ(Texel(texture, k, 9)[3], edge[k]);
    EXPECT_EQ(Texel(texture, 0, k)[3], edge[k]);
    EXPECT_EQ(Texel(texture, 9, k)[3], edge[k]);
  }
  // One pixel in from each corner the alpha is between the clear outline and the opaque middle.
  for (const auto& [x, y] : {std::pair{1, 1}, {8, 1}, {1, 8}, {8, 8}}) EXPECT_EQ(Texel(texture, x, y)[3], 171);
  EXPECT_EQ(Texel(texture, 4, 4), (std::array<int, 4>{255, 255, 255, 255}));
  ri.ReleaseTexture(handle);
}

TEST_F(RenderInterfaceTest, TheSlideImageIsTurnedFittedAndBottomAligned)
{
  // Left half red, right half blue.
  qixRawBufferImage image(300, 200, qixPixelFormatDefault);
  // The colour has red in its lowest byte, and the rectangle is given by its edges, so the second
  // one runs from x 150 to 300.
  image.Cls(qixColor(0x000000FFu), {0, 0, 150, 200});
  image.Cls(qixColor(0x00FF0000u), {150, 0, 300, 200});
  CountingDevice device;
  qixvRocketRenderInterface ri(device, nullptr);

  std::array<int, 4> firstHalf[2];
  const std::int32_t rotations[2] = {90, 270};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(rotations[i]);
    ri.SetSlideImage(&image, rotations[i], true);
    Vector2i size;
    ASSERT_TRUE(Load(ri, "?slideimage", size));
    EXPECT_EQ(size, Vector2i(1024, 1024));
    const qixvTexture* texture = Record(last)->texture;
    // Turned, the picture is 683 x 1024: 170 black columns each side.
    EXPECT_EQ(Texel(texture, 169, 500), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(Texel(texture, 853, 500), (std::array<int, 4>{0, 0, 0, 255}));
    // Rows 200 and 800 are on either side of the middle, row 512, so each half of the slide is
    // sampled once.
    firstHalf[i] = Texel(texture, 512, 200);
    const std::array<int, 4> secondHalf = Texel(texture, 512, 800);
    EXPECT_NE(firstHalf[i], secondHalf);
    for (const auto& texel : {firstHalf[i], secondHalf}) {
      EXPECT_EQ(texel[1], 0);
      EXPECT_TRUE((texel[0] == 255 && texel[2] == 0) || (texel[0] == 0 && texel[2] == 255));
    }
  }
  // The loop accepts either colour on top. This comparison is what ties the result to the angle,
  // as 90 and 270 degrees must put different halves first.
  EXPECT_NE(firstHalf[0], firstHalf[1]);

  // Unturned, the fitted 1024 x 683 picture sits at the bottom.
  ri.SetSlideImage(&image, 0, false);
  Vector2i size;
  ASSERT_TRUE(Load(ri, "?slideimage", size));
  const qixvTexture* texture = Record(last)->texture;
  // 1024 - 683 = 341, so rows 0 to 340 are black. Row 342 is one row inside the picture, clear of
  // its edge.
  EXPECT_EQ(Texel(texture, 10, 340), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(Texel(texture, 10, 342), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(Texel(texture, 1013, 1023), (std::array<int, 4>{0, 0, 255, 255}));
  ReleaseLoaded();
}

}  // namespace
