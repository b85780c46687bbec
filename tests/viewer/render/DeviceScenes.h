/*
 * Builds a list of named drawing routines, with helpers that make texture data, set up pixel
 * coordinates and measure how far two read-back pictures differ. A caller runs the same scene on
 * two devices, reads both back buffers and compares them with MaxDifference. Every scene first
 * calls StartScene, which begins the frame and resets the viewport, scissor, background and
 * matrices, so the scenes do not depend on their order for these. No scene ends its frame; that is
 * left to the caller.
 */
#pragma once
// Small scenes drawn through the render device interface, shared by the
// software device's tests and the OpenGL device's comparison with it: each
// scene draws on a back buffer of kSceneWidth x kSceneHeight and leaves its
// result there for ReadBack.
#include "foundation/qixColor.h"
#include "image/qixLut.h"
#include "image/qixRawBufferImage.h"
#include "viewer/render/qixvRenderDevice.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace qixvtest {

// The coordinates in the scenes are plain numbers chosen to fit this size, so changing it means
// going through each scene again.
inline constexpr int kSceneWidth = 64;
inline constexpr int kSceneHeight = 48;

// Texture data of a pattern: texel (x, y) is red 16x, green 16y, blue
// 8(x + y), alpha from the function (bytes in the device's order: blue,
// green, red, alpha).
inline qixvTextureData PatternData(int width, int height, int alphaFlag,
                                   const std::function<int(int, int)>& alpha = [](int, int) { return 0; })
{
  qixvTextureData data(width, height, alphaFlag);
  // The pointer runs straight on from one row to the next, which relies on rows of exactly width *
  // 4 bytes.
  std::uint8_t* p = data.pixels.GetData();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x, p += 4) {
      // Texel (3, 2) gets blue 40, green 32 and red 48. The masks wrap larger values: red climbs
      // to 240 at column 15 and would start at 0 again in column 16.
      p[0] = static_cast<std::uint8_t>((8 * (x + y)) & 0xFF);
      p[1] = static_cast<std::uint8_t>((16 * y) & 0xFF);
      p[2] = static_cast<std::uint8_t>((16 * x) & 0xFF);
      p[3] = static_cast<std::uint8_t>(alpha(x, y));
    }
  return data;
}

inline qixvTextureData SolidData(int width, int height, std::uint32_t argb, int alphaFlag)
{
  qixvTextureData data(width, height, alphaFlag);
  std::uint8_t* p = data.pixels.GetData();
  for (int i = 0; i < width * height; ++i, p += 4) {
    // The cast keeps the lowest byte, so 0x80FF8040 is stored as 0x40, 0x80, 0xFF, 0x80.
    p[0] = static_cast<std::uint8_t>(argb);
    p[1] = static_cast<std::uint8_t>(argb >> 8);
    p[2] = static_cast<std::uint8_t>(argb >> 16);
    p[3] = static_cast<std::uint8_t>(argb >> 24);
  }
  return data;
}

// Pixel coordinates of the whole back buffer: projection over the viewport,
// identity object and view.
inline void PixelSpace(qixvRenderDevice& device)
{
  // The projection is taken from the viewport of this moment, so this must be called after
  // SetViewport and again when the viewport changes size.
  const qixvRect viewport = device.GetViewport();
  device.SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(viewport.Width()),
                                                  static_cast<float>(viewport.Height())));
  device.SetMatrix(1, qixvMatrix());
  device.SetMatrix(2, qixvMatrix());
}

// Draws the vertices as the type through a fresh vertex buffer.
inline void DrawVertices(qixvRenderDevice& device, qixvPrimitiveType type, const std::vector<qixvVertex>& vertices)
{
  // The buffer is destroyed on return, so a later Draw has to set a buffer of its own.
  std::unique_ptr<qixvVertexBuffer> buffer = device.CreateVertexBuffer(vertices);
  device.SetVertexBuffer(buffer.get());
  device.Draw(type, 0, static_cast<std::int32_t>(vertices.size()));
}

inline void DrawQuad(qixvRenderDevice& device, const qixvRectF& rect, const qixvRectF& textureRect = {})
{
  const std::array<qixvVertex, 4> quad = qixvRenderDevice::MakeQuadVertices(rect, textureRect);
  DrawVertices(device, qixvTriangleStrip, {quad.begin(), quad.end()});
}

inline void StartScene(qixvRenderDevice& device)
{
  device.BeginFrame();
  // The viewport is set before PixelSpace, which reads it.
  device.SetViewport({0, 0, kSceneWidth, kSceneHeight});
  device.EnableScissor(false);
  device.Clear(qixColor(0.0f, 0.0f, 0.5f));
  PixelSpace(device);
}

// The routines capture nothing and make their textures on the device they are given, so one scene
// can be run on several devices.
struct Scene {
  std::string name;
  std::function<void(qixvRenderDevice&)> draw;
};

// The scenes that both devices draw alike (within one step a channel).
inline std::vector<Scene> ComparableScenes()
{
  std::vector<Scene> scenes;
  scenes.push_back({"OpaqueTextureOneToOne", [](qixvRenderDevice& device) {
                      StartScene(device);
                      auto texture = device.CreateTexture(PatternData(16, 12, 0, [](int, int) { return 0; }), 0, "t");
                      device.SetTexture(texture.get());
                      device.SetDrawMode(qixvDrawOpaque, 0);
                      // The quad is 16 x 12 pixels like the texture, so pixel (4, 6) shows texel
                      // (0, 0) and no texel is stretched or shared.
                      DrawQuad(device, {4, 6, 20, 18});
                    }});
  scenes.push_back({"LookUpTexture", [](qixvRenderDevice& device) {
                      StartScene(device);
                      qixLutSettings settings;
                      settings.gamma = 2.2f;
                      settings.red = 0.5f;
                      const qixLut lut(settings);
                      auto lutTexture = device.CreateLutTexture(lut);
                      auto texture = device.CreateTexture(PatternData(16, 12, 0), 0, "t");
                      device.SetTexture(texture.get());
                      device.SetLutTexture(lutTexture.get());
                      device.SetDrawMode(qixvDrawOpaque, 0);
                      DrawQuad(device, {10, 10, 26, 22});
                      // StartScene does not reset the look-up texture, and this one is destroyed
                      // when the scene returns, so it is detached here.
                      device.SetLutTexture(nullptr);
                    }});
  scenes.push_back({"BlendedTextureAndFactor", [](qixvRenderDevice& device) {
                      StartScene(device);
                      // Alpha reaches 255 at texel (15, 3) and wraps to 4 at (15, 4), so the blend
                      // meets opacities from clear to full.
                      auto texture = device.CreateTexture(
                          PatternData(16, 12, 1, [](int x, int y) { return (x * 16 + y * 5) & 0xFF; }), 0, "t");
                      device.SetTexture(texture.get());
                      device.SetDrawMode(qixvDrawTexture, 0);
                      DrawQuad(device, {0, 0, 16, 12});
                      // The texture stays bound, so the second quad differs from the first in draw
                      // mode and place only.
                      device.SetDrawMode(qixvDrawFactor, 0x80FF8040u);
                      DrawQuad(device, {20, 4, 36, 16});
                    }});
  scenes.push_back({"VertexColoursAndTexture", [](qixvRenderDevice& device) {
                      StartScene(device);
                      device.SetTexture(nullptr);
                      device.SetDrawMode(qixvDrawDiffuse, 0);
                      // No pixel centre lies exactly on an edge (OpenGL's
                      // fill rule, seen from its bottom-left origin, takes
                      // the other side of such ties).
                      DrawVertices(device, qixvTriangleList,
                                   {{2, 2, 0, 0xFFFF0000u, 0, 0}, {40, 6, 0, 0x8000FF00u, 0, 0},
                                    {10, 41, 0, 0xFF0000FFu, 0, 0}});
                      auto texture = device.CreateTexture(PatternData(8, 8, 0), 0, "t");
                      device.SetTexture(texture.get());
                      std::array<qixvVertex, 4> quad = qixvRenderDevice::MakeQuadVertices({44, 4, 60, 20}, {});
                      // The corners come white from MakeQuadVertices and are recoloured in strip
                      // order: the top right becomes yellow at alpha 0xC0, the bottom right white
                      // at 0x40.
                      quad[0].colour = 0xFFFFFFFFu;
                      quad[1].colour = 0xFF808080u;
                      quad[2].colour = 0xC0FFFF00u;
                      quad[3].colour = 0x40FFFFFFu;
                      DrawVertices(device, qixvTriangleStrip, {quad.begin(), quad.end()});
                    }});
  scenes.push_back({"MagnifiedAndMinifiedTexture", [](qixvRenderDevice& device) {
                      StartScene(device);
                      auto texture = device.CreateTexture(PatternData(8, 8, 0), 0, "t");
                      device.SetTexture(texture.get());
                      device.SetDrawMode(qixvDrawOpaque, 0);
                      // Eight texels over 32 pixels give four pixels a texel; the next quad puts
                      // two texels on each pixel, across and down.
                      DrawQuad(device, {0, 0, 32, 32});
                      DrawQuad(device, {40, 8, 44, 12});
                    }});
  scenes.push_back({"ScissorAndPartialClear", [](qixvRenderDevice& device) {
                      StartScene(device);
                      device.SetViewport({8, 4, 40, 30});
                      // The scissor is still off, so only the smaller viewport can limit this
                      // clear.
                      device.Clear(qixColor(1.0f, 0.5f, 0.0f));
                      device.SetViewport({0, 0, kSceneWidth, kSceneHeight});
                      PixelSpace(device);
                      device.SetScissorRect({20, 10, 50, 40});
                      device.EnableScissor(true);
                      device.SetTexture(nullptr);
                      device.SetDrawMode(qixvDrawDiffuse, 0);
                      // The quad reaches past the scissor rectangle on all four sides, so the
                      // scissor alone decides where the green ends.
                      std::array<qixvVertex, 4> quad = qixvRenderDevice::MakeQuadVertices({4, 2, 60, 44}, {});
                      for (qixvVertex& v : quad)
                        v.colour = 0xFF20C040u;
                      DrawVertices(device, qixvTriangleStrip, {quad.begin(), quad.end()});
                      device.EnableScissor(false);
                    }});
  scenes.push_back({"SubViewportAndTransforms", [](qixvRenderDevice& device) {
                      StartScene(device);
                      device.SetViewport({16, 8, 48, 40});
                      // Without this the projection would still be that of the full scene, and the
                      // quad would come out squeezed.
                      PixelSpace(device);
                      // Object corner (0, 0) goes to (3, 1), then to (1, 5) by the second matrix;
                      // (8, 8) goes to (19, 17), then (17, 21). With the viewport's corner at (16,
                      // 8) the quad starts at (17, 13) on the back buffer.
                      device.SetMatrix(1, qixvMatrix::Scaling(2.0f, 2.0f) * qixvMatrix::Translation(3.0f, 1.0f));
                      device.SetMatrix(2, qixvMatrix::Translation(-2.0f, 4.0f));
                      auto texture = device.CreateTexture(PatternData(8, 8, 0), 0, "t");
                      device.SetTexture(texture.get());
                      device.SetDrawMode(qixvDrawOpaque, 0);
                      DrawQuad(device, {0, 0, 8, 8});
                    }});
  scenes.push_back({"SlantedTriangles", [](qixvRenderDevice& device) {
                      StartScene(device);
                      device.SetTexture(nullptr);
                      device.SetDrawMode(qixvDrawDiffuse, 0);
                      // Edges of slopes 1/2 and 2 from whole pixels never meet
                      // a pixel centre, so coverage cannot depend on the fill
                      // rule.
                      DrawVertices(device, qixvTriangleList,
                                   {{4, 4, 0, 0xFFFFFFFFu, 0, 0}, {24, 14, 0, 0xFFFFFFFFu, 0, 0},
                                    {8, 12, 0, 0xFFFFFFFFu, 0, 0},
                                    {30, 2, 0, 0xFF00FF00u, 0, 0}, {36, 14, 0, 0xFF00FF00u, 0, 0},
                                    {60, 26, 0, 0xFF00FF00u, 0, 0}});
                    }});
  return scenes;
}

// The largest difference of one channel between two read-back images of the
// same size, or -1 when their sizes differ.
inline int MaxDifference(qixRawBufferImage& a, qixRawBufferImage& b)
{
  std::int32_t wa = 0, ha = 0, wb = 0, hb = 0;
  a.GetPixelDimensions(wa, ha);
  b.GetPixelDimensions(wb, hb);
  // The loops below use the size of the first image for both, so unequal sizes must leave here. A
  // bound such as "at most 1" also accepts -1, so a caller has to look for it separately.
  if (wa != wb || ha != hb) return -1;
  int worst = 0;
  for (int y = 0; y < ha; ++y) {
    const std::uint8_t* pa = a.GetPixelAddress({0, y}, false);
    const std::uint8_t* pb = b.GetPixelAddress({0, y}, false);
    // Rows are addressed one by one and only three bytes a pixel are read, so padding at the row
    // ends is never compared.
    for (int i = 0; i < wa * 3; ++i)
      worst = std::max(worst, std::abs(static_cast<int>(pa[i]) - static_cast<int>(pb[i])));
  }
  return worst;
}

// Red, green, blue of a read-back pixel as 0xRRGGBB.
inline std::uint32_t RgbAt(qixRawBufferImage& image, int x, int y)
{
  // Read-back pixels start with red, unlike the texture data above, which starts with blue. Bytes
  // 200, 100, 50 give 0xC86432.
  const std::uint8_t* p = image.GetPixelAddress({x, y}, false);
  return (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
}

}  // namespace qixvtest
