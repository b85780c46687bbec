// The device base: quad helpers, matrices, the look-up texture and textures
// made from images.
#include "foundation/qixColor.h"
#include "foundation/qixException.h"
#include "image/qixLut.h"
#include "image/qixRawBufferImage.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"
#include "viewer/render/qixvSoftwareResources.h"

#include <gtest/gtest.h>

namespace {

// The name becomes part of the test's name through the generator in the instantiation below, so it
// has to be unique and hold letters, digits or underscores only.
struct QuadCase {
  const char* name;
  qixvRectF textureRect;
  qixvRectF expected;  // the u, v corners the quad must carry
};

class QuadVerticesTest : public ::testing::TestWithParam<QuadCase> {};

TEST_P(QuadVerticesTest, CornersInStripOrder)
{
  const QuadCase& c = GetParam();
  const auto quad = qixvRenderDevice::MakeQuadVertices({10, 20, 30, 60}, c.textureRect);
  const qixvRectF& t = c.expected;
  // The order is top left, bottom left, top right, bottom right. A triangle strip makes its second
  // triangle from the last three corners, so the two triangles share a diagonal and fill the
  // rectangle; any swap would leave a gap or a fold.
  const float expected[4][4] = {
      {10, 20, t.left, t.top}, {10, 60, t.left, t.bottom}, {30, 20, t.right, t.top}, {30, 60, t.right, t.bottom}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(quad[i].x, expected[i][0]);
    EXPECT_EQ(quad[i].y, expected[i][1]);
    EXPECT_EQ(quad[i].u, expected[i][2]);
    EXPECT_EQ(quad[i].v, expected[i][3]);
    EXPECT_EQ(quad[i].z, 1.0f);
    EXPECT_EQ(quad[i].colour, 0xFFFFFFFFu);
  }
}

// A texture rectangle is taken as given only when it has a positive width and height. One with no
// area (0.5 to 0.5) or running backwards (1 to 0) falls back to the whole texture, 0 to 1 both
// ways.
INSTANTIATE_TEST_SUITE_P(
    TextureRects, QuadVerticesTest,
    ::testing::Values(QuadCase{"Empty", {0, 0, 0, 0}, {0, 0, 1, 1}},
                      QuadCase{"Part", {0.25f, 0.5f, 0.75f, 1.0f}, {0.25f, 0.5f, 0.75f, 1.0f}},
                      QuadCase{"ZeroHeight", {0.25f, 0.5f, 0.75f, 0.5f}, {0, 0, 1, 1}},
                      QuadCase{"Reversed", {1, 1, 0, 0}, {0, 0, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuadListVertices, ExtraRectanglesAndBadTextureRectsMapTheWholeTexture)
{
  const std::vector<qixvRectF> rects{{0, 0, 1, 1}, {2, 2, 3, 3}, {4, 4, 5, 5}};
  const std::vector<qixvRectF> textures{{0.5f, 0.5f, 1, 1}, {0.5f, 0.5f, 0.5f, 1}};
  const std::vector<qixvVertex> vertices = qixvRenderDevice::MakeQuadListVertices(rects, textures);
  // Three rectangles with four corners each: vertices 0 to 3, 4 to 7 and 8 to 11. So vertex 4 is
  // the top left of the second rectangle and vertex 11 the bottom right of the third, which has no
  // texture rectangle of its own.
  ASSERT_EQ(vertices.size(), 12u);
  EXPECT_EQ(vertices[0].u, 0.5f);
  EXPECT_EQ(vertices[4].u, 0.0f);   // zero width: whole texture
  EXPECT_EQ(vertices[11].u, 1.0f);  // no entry: whole texture
  EXPECT_EQ(vertices[8].x, 4.0f);
  EXPECT_TRUE(qixvRenderDevice::MakeQuadListVertices({}, textures).empty());
}

TEST(RenderValues, ShrinkSizeGoesBelowZeroAndMatricesUseRowVectors)
{
  // Nothing is clamped: 3 - 4 stays -1, so a caller has to expect negative sizes.
  EXPECT_EQ(ShrinkSize({10, 3}, 4), (qixvSize{6, -1}));

  // A point goes through the left factor first.
  const qixvMatrix m = qixvMatrix::Scaling(2, 3) * qixvMatrix::Translation(5, 7);
  // (1, 1) is scaled to (2, 3), then moved to (7, 10). With the factors swapped it would be (12,
  // 24).
  const qixvFloat4 p = m.Transform({1, 1, 0, 1});
  EXPECT_EQ(p, (qixvFloat4{7, 10, 0, 1}));
  EXPECT_EQ(m.At(3, 0), 5.0f);
  EXPECT_EQ(m.Transposed().At(0, 3), 5.0f);

  const qixvMatrix pixels = qixvMatrix::PixelProjection(200, 100);
  // Pixel y runs downwards and the projected y upwards, so the top left pixel corner goes to (-1,
  // 1) and the bottom right to (1, -1). Depth 1 stays 1, depth 0 becomes 0.5.
  EXPECT_EQ(pixels.Transform({0, 0, 1, 1}), (qixvFloat4{-1, 1, 1, 1}));
  EXPECT_EQ(pixels.Transform({200, 100, 0, 1}), (qixvFloat4{1, -1, 0.5f, 1}));
  EXPECT_EQ(qixvMatrix::UnitProjection().Transform({1, 1, 1, 1}), (qixvFloat4{1, -1, 1, 1}));
}

TEST(DeviceBase, DeviceNumbersCountUp)
{
  qixvSoftwareRenderDevice first({4, 4});
  qixvSoftwareRenderDevice second({4, 4});
  // The difference must be exactly one, so no other device may be made between these two.
  EXPECT_EQ(second.GetDeviceNumber(), first.GetDeviceNumber() + 1);
}

TEST(DeviceBase, LookUpTextureHoldsTheTablesEntries)
{
  qixvSoftwareRenderDevice device({4, 4});
  qixLutSettings settings;
  settings.gamma = 0.6f;
  // Red and blue get different factors, so a texture with these two channels swapped would not
  // match the table.
  settings.red = 0.5f;
  settings.blue = 1.5f;
  const qixLut lut(settings);
  const auto texture = device.CreateLutTexture(lut);
  ASSERT_EQ(texture->GetWidth(), 256);
  ASSERT_EQ(texture->GetHeight(), 1);
  EXPECT_EQ(texture->GetDevice(), &device);
  const auto& own = dynamic_cast<const qixvSoftwareTexture&>(*texture);
  for (unsigned i = 0; i < 256; ++i) {
    const std::uint8_t* texel = own.Texel(static_cast<int>(i), 0);  // red, green, blue, alpha
    ASSERT_EQ(texel[0], lut.GetEntry(0, i)) << i;
    ASSERT_EQ(texel[1], lut.GetEntry(1, i)) << i;
    ASSERT_EQ(texel[2], lut.GetEntry(2, i)) << i;
    ASSERT_EQ(texel[3], 255) << i;
  }

  qixLut deep;
  deep.SetBitDepths(12, 8);
  EXPECT_THROW(device.CreateLutTexture(deep), qixViewException);
}

TEST(DeviceBase, ImageTextureIsOpaqueInEveryColumnOfOddWidths)
{
  qixvSoftwareRenderDevice device({4, 4});
  // Five pixels of three bytes fill 15 of the 16 bytes. A copy that took the rows as packed would
  // slip by one more byte on each row, which the check of every texel shows.
  qixRawBufferImage image(5, 3, qixPixelFormatDefault);  // rows padded to 16 bytes
  image.Cls(qixColor(200, 100, 50, 8));
  const auto texture = device.CreateTexture(image);
  ASSERT_EQ(texture->GetWidth(), 5);
  ASSERT_EQ(texture->GetHeight(), 3);
  const auto& own = dynamic_cast<const qixvSoftwareTexture&>(*texture);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const std::uint8_t* t = own.Texel(x, y);
      EXPECT_EQ((std::vector<int>{t[0], t[1], t[2], t[3]}), (std::vector<int>{200, 100, 50, 255})) << x << "," << y;
    }

  qixRawBufferImage empty;
  // A try block instead of EXPECT_THROW, because the error code and the exact message are checked
  // too.
  try {
    device.CreateTexture(empty);
    FAIL() << "an uninitialised image made a texture";
  } catch (const qixViewException& e) {
    EXPECT_EQ(e.GetErrorCode(), 8);
    EXPECT_EQ(e.GetMessage(), "qixvRenderDevice::CreateTexture - source image not initialised");
  }
}

}  // namespace
