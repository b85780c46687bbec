// The software device: draw modes, blending, the look-up texture, scissor,
// viewport clears, read-back, render targets, texture updates and the
// refusals of the interface, on small scenes with known pixels.
#include "foundation/qixColor.h"
#include "foundation/qixException.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include "tests/viewer/render/DeviceScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using namespace qixvtest;

class SoftwareDeviceTest : public ::testing::Test {
 protected:
  SoftwareDeviceTest() : device({kSceneWidth, kSceneHeight}) {}

  // 0xAARRGGBB of a back-buffer pixel.
  std::uint32_t At(int x, int y) const { return device.GetPixel(x, y); }

  int CodeOf(const std::function<void()>& action)
  {
    try {
      action();
    } catch (const qixException& e) {
      return e.GetErrorCode();
    }
    return 0;
  }

  qixvSoftwareRenderDevice device;
};

TEST_F(SoftwareDeviceTest, OpaqueTextureMapsTexelsOneToOneAndIgnoresStoredAlpha)
{
  ComparableScenes()[0].draw(device);
  // Texel (x, y) of the pattern lands at (4 + x, 6 + y); alpha bytes 0 draw opaque.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      const std::uint32_t expected = 0xFF000000u | ((16u * x) & 0xFF) << 16 | ((16u * y) & 0xFF) << 8 |
                                     ((8u * (x + y)) & 0xFF);
      ASSERT_EQ(At(4 + x, 6 + y), expected) << x << "," << y;
    }
  EXPECT_EQ(At(3, 6), 0xFF000080u);   // the clear colour around it
  EXPECT_EQ(At(20, 17), 0xFF000080u);
}

TEST_F(SoftwareDeviceTest, UnknownDrawModesDrawLikeModeZeroWithTheLookUpTexture)
{
  qixLutSettings settings;
  settings.gamma = 2.0f;
  const qixLut lut(settings);
  auto lutTexture = device.CreateLutTexture(lut);
  auto texture = device.CreateTexture(PatternData(8, 8, 0), 0, "t");
  auto drawWith = [&](qixvDrawMode mode) {
    StartScene(device);
    device.SetTexture(texture.get());
    device.SetLutTexture(lutTexture.get());
    device.SetDrawMode(mode, 0x12345678u);
    DrawQuad(device, {0, 0, 8, 8});
    return device.GetBackBuffer().rgba;
  };
  const std::vector<std::uint8_t> modeZero = drawWith(qixvDrawOpaque);
  EXPECT_EQ(drawWith(static_cast<qixvDrawMode>(7)), modeZero);
  // Texel (3, 2): red 48, green 32, blue 40 through the tables.
  EXPECT_EQ(At(3, 2), 0xFF000000u | lut.GetEntry(0, 48) << 16 | lut.GetEntry(1, 32) << 8 | lut.GetEntry(2, 40));
  device.SetLutTexture(nullptr);
  DrawQuad(device, {0, 0, 8, 8});
  EXPECT_EQ(At(3, 2), 0xFF302028u);
}

TEST_F(SoftwareDeviceTest, BlendedModesMixWithTheBackground)
{
  StartScene(device);  // background 0, 0, 128
  auto halfRed = device.CreateTexture(SolidData(2, 2, 0x80FF0000u, 1), 0, "t");
  device.SetTexture(halfRed.get());
  device.SetDrawMode(qixvDrawTexture, 0);
  DrawQuad(device, {0, 0, 4, 4});
  EXPECT_EQ(At(1, 1), 0x80800040u);  // 255 x 128/255, 128 x 127/255, alpha of the source

  auto white = device.CreateTexture(SolidData(2, 2, 0xFFFFFFFFu, 0), 0, "t");
  device.SetTexture(white.get());
  device.SetDrawMode(qixvDrawFactor, 0x80FF0000u);  // factor (1, 0, 0, 128/255)
  DrawQuad(device, {4, 0, 8, 4});
  EXPECT_EQ(At(5, 1), 0x80800040u);

  // Mode 3 without a current texture draws the vertex colour alone, even
  // though the last texture stays bound for sampling.
  device.SetTexture(nullptr);
  device.SetDrawMode(qixvDrawDiffuse, 0);
  std::array<qixvVertex, 4> quad = qixvRenderDevice::MakeQuadVertices({8, 0, 12, 4}, {});
  for (qixvVertex& v : quad)
    v.colour = 0xFF00FF00u;
  DrawVertices(device, qixvTriangleStrip, {quad.begin(), quad.end()});
  EXPECT_EQ(At(9, 1), 0xFF00FF00u);
  device.SetTexture(halfRed.get());
  DrawVertices(device, qixvTriangleStrip, {quad.begin(), quad.end()});
  // Green times half-transparent red is black at half alpha over the green.
  EXPECT_EQ(At(9, 1), 0x80007F00u);  // 255 x (1 - 128/255)
}

TEST_F(SoftwareDeviceTest, GridDrawsOnePixelLinesThroughTheOriginEveryCell)
{
  StartScene(device);
  // World units are pixels here; a 40 x 30 grid centred on (20, 15) of the
  // screen, cells of 10 starting at the grid's left and top edge.
  device.SetMatrix(2, qixvMatrix::Translation(20.0f, 15.0f));
  device.SetMatrix(1, qixvMatrix::Scaling(40.0f, 30.0f));
  ASSERT_TRUE(device.SetGridParameters(true, {41, 31, 64, 64}, {-20, -15, 10, 10}, {1, 1, 1, 1}));
  device.SetTexture(nullptr);
  device.SetDrawMode(qixvDrawGrid, 0);
  DrawQuad(device, {-0.5f, -0.5f, 0.5f, 0.5f});
  device.SetGridParameters(false, {}, {}, {});
  // Lines at world x -20, -10, ... (screen columns 0, 10, ...), each on the
  // pixel right of its exact position.
  EXPECT_EQ(At(10, 5), 0xFFFFFFFFu);
  EXPECT_EQ(At(10, 20), 0xFFFFFFFFu);
  EXPECT_EQ(At(9, 5), 0xFF000080u);
  EXPECT_EQ(At(15, 10), 0xFFFFFFFFu);  // a horizontal line at screen row 10
  EXPECT_EQ(At(15, 9), 0xFF000080u);
  EXPECT_EQ(At(13, 13), 0xFF000080u);  // inside a cell
  EXPECT_EQ(At(50, 20), 0xFF000080u);  // outside the grid
}

TEST_F(SoftwareDeviceTest, ScissorIsClampedToTheBackBufferAndLimitsDrawing)
{
  StartScene(device);
  device.SetScissorRect({-10, -10, 5000, 5000});
  device.EnableScissor(true);
  auto red = device.CreateTexture(SolidData(1, 1, 0xFFFF0000u, 0), 0, "t");
  device.SetTexture(red.get());
  device.SetDrawMode(qixvDrawOpaque, 0);
  DrawQuad(device, {0, 0, kSceneWidth, kSceneHeight});
  EXPECT_EQ(At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(At(kSceneWidth - 1, kSceneHeight - 1), 0xFFFF0000u);

  device.SetScissorRect({10, 20, 12, 21});
  device.Clear(qixColor(0.0f, 1.0f, 0.0f));  // a full clear ignores the scissor
  auto blue = device.CreateTexture(SolidData(1, 1, 0xFF0000FFu, 0), 0, "t");
  device.SetTexture(blue.get());
  DrawQuad(device, {0, 0, kSceneWidth, kSceneHeight});
  EXPECT_EQ(At(10, 20), 0xFF0000FFu);
  EXPECT_EQ(At(11, 20), 0xFF0000FFu);
  EXPECT_EQ(At(12, 20), 0xFF00FF00u);
  EXPECT_EQ(At(10, 21), 0xFF00FF00u);
}

TEST_F(SoftwareDeviceTest, PartialClearFillsOnlyTheViewportAndLeavesTheUnitQuadBound)
{
  StartScene(device);
  device.SetViewport({8, 4, 24, 12});
  device.Clear(qixColor(1.0f, 1.0f, 0.0f));
  EXPECT_EQ(At(8, 4), 0xFFFFFF00u);
  EXPECT_EQ(At(23, 11), 0xFFFFFF00u);
  EXPECT_EQ(At(7, 4), 0xFF000080u);
  EXPECT_EQ(At(24, 11), 0xFF000080u);
  EXPECT_EQ(At(8, 12), 0xFF000080u);

  // The next draw without its own buffer draws the unit quad: with the unit
  // projection it covers the viewport.
  auto red = device.CreateTexture(SolidData(1, 1, 0xFFFF0000u, 0), 0, "t");
  device.SetTexture(red.get());
  device.SetDrawMode(qixvDrawOpaque, 0);
  device.SetMatrix(0, qixvMatrix::UnitProjection());
  device.SetMatrix(1, qixvMatrix());
  device.SetMatrix(2, qixvMatrix());
  device.Draw(qixvTriangleStrip, 0, 4);
  EXPECT_EQ(At(8, 4), 0xFFFF0000u);
  EXPECT_EQ(At(7, 4), 0xFF000080u);
}

TEST_F(SoftwareDeviceTest, PrimitiveTypesCoverTheirPixels)
{
  StartScene(device);
  device.SetTexture(nullptr);
  device.SetDrawMode(qixvDrawDiffuse, 0);
  // A line list: a horizontal line through row 2 from x 0 to 6 (end
  // excluded) and a vertical one through column 40.
  DrawVertices(device, qixvLineList,
               {{0.0f, 2.5f, 0, 0xFFFF0000u, 0, 0}, {6.0f, 2.5f, 0, 0xFFFF0000u, 0, 0},
                {40.5f, 10.0f, 0, 0xFF00FF00u, 0, 0}, {40.5f, 13.0f, 0, 0xFF00FF00u, 0, 0}});
  for (int x = 0; x < 6; ++x)
    EXPECT_EQ(At(x, 2), 0xFFFF0000u) << x;
  EXPECT_EQ(At(6, 2), 0xFF000080u);
  EXPECT_EQ(At(0, 3), 0xFF000080u);
  for (int y = 10; y < 13; ++y)
    EXPECT_EQ(At(40, y), 0xFF00FF00u) << y;
  EXPECT_EQ(At(40, 13), 0xFF000080u);

  // An indexed triangle list of two triangles forming a square.
  auto vertices = device.CreateVertexBuffer(std::vector<qixvVertex>{{20, 20, 0, 0xFFFFFFFFu, 0, 0},
                                                                    {30, 20, 0, 0xFFFFFFFFu, 0, 0},
                                                                    {20, 30, 0, 0xFFFFFFFFu, 0, 0},
                                                                    {30, 30, 0, 0xFFFFFFFFu, 0, 0}});
  auto indices = device.CreateIndexBuffer(std::vector<std::uint16_t>{0, 1, 2, 1, 3, 2});
  device.SetVertexBuffer(vertices.get());
  device.SetIndexBuffer(indices.get());
  device.DrawIndexed(qixvTriangleList, 6);
  int covered = 0;
  for (int y = 0; y < kSceneHeight; ++y)
    for (int x = 0; x < kSceneWidth; ++x)
      covered += At(x, y) == 0xFFFFFFFFu;
  EXPECT_EQ(covered, 100);  // every pixel of the square once, the diagonal included
  EXPECT_EQ(At(20, 20), 0xFFFFFFFFu);
  EXPECT_EQ(At(29, 29), 0xFFFFFFFFu);
}

// Triangles of one colour are filled as runs; the bytes must be those of
// the colour interpolated pixel by pixel, which a white 1 x 1 texture
// (nearest texel: exactly 1) forces, over a patterned background so that
// blending shows, on shapes whose edges fall anywhere in a pixel.
TEST_F(SoftwareDeviceTest, OneColourTrianglesFillTheBytesOfTheInterpolatedColour)
{
  auto background = device.CreateTexture(PatternData(kSceneWidth, kSceneHeight, 0), 0, "background");
  auto white = device.CreateTexture(SolidData(1, 1, 0xFFFFFFFFu, 0), 0, "white");
  auto vertex = [](float x, float y, std::uint32_t colour) { return qixvVertex{x, y, 0.0f, colour, 0.0f, 0.0f}; };
  struct Shape {
    const char* name;
    qixvPrimitiveType type;
    std::vector<std::array<float, 2>> corners;
    bool scissor;
  };
  std::vector<Shape> shapes{
      {"pixel-aligned quad", qixvTriangleStrip, {{4, 4}, {40, 4}, {4, 20}, {40, 20}}, false},
      {"sub-pixel quad", qixvTriangleStrip, {{3.37f, 2.5f}, {41.75f, 2.5f}, {3.37f, 21.01f}, {41.75f, 21.01f}}, false},
      {"quad past every side", qixvTriangleStrip, {{-1e5f, -3e4f}, {2e5f, -3e4f}, {-1e5f, 7e4f}, {2e5f, 7e4f}}, false},
      {"scissored quad", qixvTriangleStrip, {{-0.5f, -0.5f}, {60.5f, -0.5f}, {-0.5f, 30.5f}, {60.5f, 30.5f}}, true},
      {"slivers",
       qixvTriangleList,
       {{0.1f, 1.0f}, {63.9f, 1.2f}, {0.1f, 1.45f}, {2.0f, 0.0f}, {2.3f, 31.0f}, {2.31f, 0.0f}},
       false},
      {"skewed strip", qixvTriangleStrip, {{5.5f, 3.0f}, {20.25f, 1.0f}, {1.0f, 28.0f}, {33.3f, 25.5f}, {9.0f, 31.9f}},
       false},
  };
  // A fan around (30.3, 15.6): neighbours share edges at every angle.
  Shape fan{"fan", qixvTriangleList, {}, false};
  for (int i = 0; i < 16; ++i) {
    const double a0 = i * 3.14159265358979 / 8, a1 = (i + 1) * 3.14159265358979 / 8;
    fan.corners.push_back({30.3f, 15.6f});
    for (const double angle : {a0, a1})
      fan.corners.push_back({30.3f + 13.7f * static_cast<float>(std::cos(angle)),
                             15.6f + 13.1f * static_cast<float>(std::sin(angle))});
  }
  shapes.push_back(fan);
  for (const Shape& shape : shapes)
    for (const std::uint32_t colour : {0xFFFF8000u, 0x80FF8040u, 0x01020304u, 0x00FFFFFFu, 0xC7FFFFFFu}) {
      auto draw = [&](bool textured) {
        StartScene(device);
        device.SetTexture(background.get());
        device.SetDrawMode(qixvDrawOpaque, 0);
        DrawQuad(device, {0, 0, kSceneWidth, kSceneHeight}, {0, 0, 1, 1});
        device.SetScissorRect({7, 5, 51, 23});
        device.EnableScissor(shape.scissor);
        device.SetNearestFiltering(true);
        device.SetTexture(textured ? white.get() : nullptr);
        device.SetDrawMode(qixvDrawDiffuse, 0);
        std::vector<qixvVertex> vertices;
        for (const auto& corner : shape.corners)
          vertices.push_back(vertex(corner[0], corner[1], colour));
        DrawVertices(device, shape.type, vertices);
        device.SetNearestFiltering(false);
        return device.GetBackBuffer().rgba;
      };
      const std::vector<std::uint8_t> filled = draw(false);
      const std::vector<std::uint8_t> interpolated = draw(true);
      ASSERT_EQ(filled, interpolated) << shape.name << " 0x" << std::hex << colour;
    }

  // The fan blended once over the plain background: each pixel is the
  // background or the one blend of it, none twice or missed on a shared edge
  // (the fan's area is about 564 pixels).
  StartScene(device);
  device.SetTexture(nullptr);
  device.SetDrawMode(qixvDrawDiffuse, 0);
  std::vector<qixvVertex> vertices;
  for (const auto& corner : fan.corners)
    vertices.push_back(vertex(corner[0], corner[1], 0x80FF8040u));
  DrawVertices(device, qixvTriangleList, vertices);
  const std::uint32_t blended = At(30, 15);
  EXPECT_NE(blended, 0xFF000080u);
  int covered = 0, other = 0;
  for (int y = 0; y < kSceneHeight; ++y)
    for (int x = 0; x < kSceneWidth; ++x) {
      const std::uint32_t pixel = At(x, y);
      covered += pixel == blended;
      other += pixel != blended && pixel != 0xFF000080u;
    }
  EXPECT_EQ(other, 0);
  EXPECT_NEAR(covered, 564, 30);
}

// Text and icons: coloured quads of an alpha texture drawn a texel to a
// pixel, as lists of two triangles. Drawn a triangle at a time (each its
// own draw) they must come out the same, whether the quad is on texel
// centres or not, scaled, scissored, partly outside, or split along either
// diagonal in any corner order.
TEST_F(SoftwareDeviceTest, TexelAlignedQuadsDrawAsTheirTrianglesDo)
{
  constexpr int kSide = 32;
  auto background = device.CreateTexture(PatternData(kSceneWidth, kSceneHeight, 0), 0, "background");
  auto glyphs = device.CreateTexture(
      PatternData(kSide, kSide, 1, [](int x, int y) { return (x * 37 + y * 91 + x * y) % 256; }), 0, "glyphs");
  struct Quad {
    const char* name;
    float left, top, width, height;  // pixels
    float u, v;                      // texels of the top left corner
    float texelsWide, texelsHigh;
    bool scissor;
  };
  const Quad quads[] = {
      {"on texel centres", 5, 4, 9, 13, 3, 2, 9, 13, false},
      {"at the texture's edge", 40, 3, 12, 11, 20, 21, 12, 11, false},
      {"edges on pixel centres", 5.5f, 4.5f, 9, 13, 3.5f, 2.5f, 9, 13, false},
      {"half a pixel off", 5.5f, 4, 9, 13, 3, 2, 9, 13, false},
      {"a third of a texel off", 5, 4, 9, 13, 3.33f, 2, 9, 13, false},
      {"scaled", 5, 4, 18, 13, 3, 2, 9, 13, false},
      {"scissored", 2, 2, 30, 25, 1, 1, 30, 25, true},
      {"partly outside", -6, 20, 20, 20, 4, 4, 20, 20, false},
  };
  // Corner orders of the two triangles: corners 0 top left, 1 top right,
  // 2 bottom left, 3 bottom right.
  const std::array<std::array<int, 6>, 3> splits{{{0, 1, 2, 2, 1, 3}, {0, 1, 3, 0, 3, 2}, {3, 2, 0, 1, 3, 0}}};
  for (const Quad& quad : quads)
    for (const auto& split : splits)
      for (const std::uint32_t colour : {0xFF1D2430u, 0xC0FFFFFFu, 0x80FF8040u}) {
        auto corner = [&](int k) {
          const float right = (k & 1) != 0 ? 1.0f : 0.0f, down = (k & 2) != 0 ? 1.0f : 0.0f;
          return qixvVertex{quad.left + right * quad.width, quad.top + down * quad.height, 0.0f, colour,
                            (quad.u + right * quad.texelsWide) / kSide, (quad.v + down * quad.texelsHigh) / kSide};
        };
        std::vector<qixvVertex> vertices;
        for (const int k : split) vertices.push_back(corner(k));
        auto draw = [&](bool together) {
          StartScene(device);
          device.SetTexture(background.get());
          device.SetDrawMode(qixvDrawOpaque, 0);
          DrawQuad(device, {0, 0, kSceneWidth, kSceneHeight}, {0, 0, 1, 1});
          device.SetScissorRect({7, 5, 21, 23});
          device.EnableScissor(quad.scissor);
          device.SetTexture(glyphs.get());
          device.SetDrawMode(qixvDrawDiffuse, 0);
          if (together) {
            DrawVertices(device, qixvTriangleList, vertices);
          } else {
            DrawVertices(device, qixvTriangleList, {vertices.begin(), vertices.begin() + 3});
            DrawVertices(device, qixvTriangleList, {vertices.begin() + 3, vertices.end()});
          }
          return device.GetBackBuffer().rgba;
        };
        const std::vector<std::uint8_t> apart = draw(false);
        const std::vector<std::uint8_t> together = draw(true);
        ASSERT_EQ(apart.size(), together.size());
        int worst = 0, changed = 0;
        for (std::size_t i = 0; i < apart.size(); ++i) {
          worst = std::max(worst, std::abs(apart[i] - together[i]));
          changed += apart[i] != together[i];
        }
        // Within the device's one step; practically every byte the same.
        EXPECT_LE(worst, 1) << quad.name << " 0x" << std::hex << colour;
        EXPECT_LE(changed, 2) << quad.name << " 0x" << std::hex << colour;
      }
}

TEST_F(SoftwareDeviceTest, DepthOutsideZeroToOneIsClipped)
{
  StartScene(device);
  device.SetTexture(nullptr);
  device.SetDrawMode(qixvDrawDiffuse, 0);
  // z 1 maps to depth 1 (drawn); z 1.5 to 1.25 (clipped away).
  std::array<qixvVertex, 4> quad = qixvRenderDevice::MakeQuadVertices({0, 0, 8, 8}, {});
  for (qixvVertex& v : quad)
    v.colour = 0xFFFFFFFFu;
  DrawVertices(device, qixvTriangleStrip, {quad.begin(), quad.end()});
  EXPECT_EQ(At(4, 4), 0xFFFFFFFFu);
  for (qixvVertex& v : quad) {
    v.z = 1.5f;
    v.x += 10.0f;
  }
  DrawVertices(device, qixvTriangleStrip, {quad.begin(), quad.end()});
  EXPECT_EQ(At(14, 4), 0xFF000080u);
}

TEST_F(SoftwareDeviceTest, ReadBackTakesAClampedRectangleOfTheBackBuffer)
{
  ComparableScenes()[0].draw(device);
  const auto whole = device.ReadBack({0, 0, 0, 0});
  EXPECT_EQ(whole->GetRawPixelDimensions(), (qixSize{kSceneWidth, kSceneHeight}));
  EXPECT_EQ(RgbAt(*whole, 5, 7), device.GetPixel(5, 7) & 0xFFFFFF);

  const auto part = device.ReadBack({2, 3, 22, 13});
  ASSERT_EQ(part->GetRawPixelDimensions(), (qixSize{20, 10}));
  EXPECT_EQ(RgbAt(*part, 3, 4), device.GetPixel(5, 7) & 0xFFFFFF);

  const auto clamped = device.ReadBack({60, 40, 100, 100});
  EXPECT_EQ(clamped->GetRawPixelDimensions(), (qixSize{4, 8}));
  EXPECT_EQ(CodeOf([&] { device.ReadBack({100, 100, 200, 200}); }), 8);
}

TEST_F(SoftwareDeviceTest, RenderTargetsTakeDrawsUntilEndAndLeaveTheListWhenDeleted)
{
  auto first = device.CreateRenderTarget({30, 20});
  auto second = device.CreateRenderTarget({5, 5});
  EXPECT_EQ(device.GetRenderTargetCount(), 2u);
  StartScene(device);
  first->Begin();
  EXPECT_EQ(device.GetViewport(), (qixvRect{0, 0, 30, 20}));
  device.Clear(qixColor(1.0f, 0.0f, 0.5f));
  first->End();
  EXPECT_EQ(device.GetViewport(), (qixvRect{0, 0, kSceneWidth, kSceneHeight}));
  EXPECT_EQ(At(0, 0), 0xFF000080u);  // the back buffer kept its pixels

  const auto image = first->ReadBack();
  ASSERT_EQ(image->GetRawPixelDimensions(), (qixSize{30, 20}));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x)
      ASSERT_EQ(RgbAt(*image, x, y), 0xFF0080u) << x << "," << y;

  second->Begin();
  first.reset();
  second.reset();  // deleting the current target goes back to the back buffer
  EXPECT_EQ(device.GetRenderTargetCount(), 0u);
  device.Clear(qixColor(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(At(0, 0), 0xFF00FF00u);
}

TEST_F(SoftwareDeviceTest, UpdateOfAnotherSizeIsRefusedAndKeepsThePixels)
{
  auto texture = device.CreateTexture(SolidData(256, 256, 0xFF112233u, 0), 0, "t");
  try {
    texture->Update(SolidData(256, 255, 0xFF445566u, 0));
    FAIL() << "an update of another size was taken";
  } catch (const qixViewException& e) {
    EXPECT_EQ(e.GetErrorCode(), 8);
    EXPECT_EQ(e.GetMessage(), "texture size does not match");
  }
  StartScene(device);
  device.SetTexture(texture.get());
  device.SetDrawMode(qixvDrawOpaque, 0);
  DrawQuad(device, {0, 0, 4, 4});
  EXPECT_EQ(At(1, 1), 0xFF112233u);
  texture->Update(SolidData(256, 256, 0xFF445566u, 0));
  DrawQuad(device, {0, 0, 4, 4});
  EXPECT_EQ(At(1, 1), 0xFF445566u);
}

TEST_F(SoftwareDeviceTest, RefusalsOfTheInterface)
{
  auto buffer = device.CreateVertexBuffer(std::vector<qixvVertex>(3));
  device.SetVertexBuffer(buffer.get());
  try {
    device.Draw(static_cast<qixvPrimitiveType>(3), 0, 3);
    FAIL() << "primitive type 3 was drawn";
  } catch (const qixViewException& e) {
    EXPECT_EQ(e.GetErrorCode(), 8);
    EXPECT_EQ(e.GetMessage(), "invalid primitive type");
  }
  EXPECT_EQ(CodeOf([&] { device.DrawIndexed(static_cast<qixvPrimitiveType>(-1), 3); }), 8);
  EXPECT_EQ(CodeOf([&] { device.SetVertexBuffer(nullptr); }), 8);
  EXPECT_EQ(CodeOf([&] { device.SetIndexBuffer(nullptr); }), 8);
  EXPECT_EQ(CodeOf([&] { device.SetMatrix(3, qixvMatrix()); }), 8);
  qixvSoftwareRenderDevice other({4, 4});
  auto foreign = other.CreateTexture(SolidData(1, 1, 0, 0), 0, "t");
  EXPECT_EQ(CodeOf([&] { device.SetTexture(foreign.get()); }), 0) << "another software device's texture is fine";
}

TEST_F(SoftwareDeviceTest, DeletedResourcesDoNotStayBound)
{
  StartScene(device);
  {
    auto texture = device.CreateTexture(SolidData(2, 2, 0xFFFF0000u, 0), 0, "t");
    auto lut = device.CreateLutTexture(qixLut());
    device.SetTexture(texture.get());
    device.SetLutTexture(lut.get());
    auto buffer = device.CreateVertexBuffer(std::vector<qixvVertex>(4));
    device.SetVertexBuffer(buffer.get());
  }
  device.SetDrawMode(qixvDrawOpaque, 0);
  device.Draw(qixvTriangleStrip, 0, 4);  // no buffer bound: nothing drawn
  DrawQuad(device, {0, 0, 4, 4});        // no texture bound: opaque black
  EXPECT_EQ(At(1, 1), 0xFF000000u);
  EXPECT_EQ(device.GetDrawCount(), 2);
}

TEST_F(SoftwareDeviceTest, FrameAndSizes)
{
  EXPECT_EQ(device.GetPixelFormat(), (qixPixelFormat{8, 3, 2, 4, 2}));
  EXPECT_EQ(device.Present(), 0);
  EXPECT_TRUE(device.IsDeviceReady());
  EXPECT_EQ(device.GetPresentCount(), 1);
  device.SetViewport({1, 2, 3, 4});
  device.ResizeBuffers({kSceneWidth, kSceneHeight});
  EXPECT_EQ(device.GetViewport(), (qixvRect{1, 2, 3, 4})) << "the same size changes nothing";
  device.ResizeBuffers({100, 50});
  EXPECT_EQ(device.GetSize(), (qixvSize{100, 50}));
  EXPECT_EQ(device.GetViewport(), (qixvRect{0, 0, 100, 50}));
  EXPECT_EQ(device.GetTexelOffset(), 0.0f);
  EXPECT_EQ(device.GetRefreshRate(), 60.0f);
  EXPECT_EQ(device.GetVideoMemory(), 0u);
}

TEST(SoftwareRoot, OutputsAndDevices)
{
  qixvSoftwareRoot root({{0, 1920, 1080, 0, 0}, {1, 1280, 1024, 1920, 0}}, {320, 200});
  EXPECT_EQ(root.GetOutputCount(), 2);
  EXPECT_EQ(root.GetOutputMonitor(1), 1);
  EXPECT_EQ(root.GetOutputMonitor(2), qixvNoMonitor);
  EXPECT_EQ(root.GetOutputMonitor(-1), qixvNoMonitor);
  EXPECT_EQ(root.CreateRenderDevice({})->GetSize(), (qixvSize{320, 200}));
}

}  // namespace
