#pragma once
// A grey slide fully loaded on the CPU device, and drawable stand-ins that
// the scene renderer's overlays are drawn from.
#include "TileSceneSupport.h"
#include "TileTestSupport.h"
#include "viewer/render/qixvSceneItems.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace overlaytest {

inline constexpr std::uint8_t kGrey[3] = {128, 128, 128};
inline constexpr std::uint32_t kBackground = 0xFF808080u;

// The atlas cell of the red pin, texels of the 512 x 512 layout.
inline constexpr qixvRectF kPinCell{3 / 512.0f, 95 / 512.0f, 53 / 512.0f, 145 / 512.0f};

// A line shape (a horizontal segment, world space) or an icon (a 24 x 24
// quad of the red pin around the anchor, screen space).
class FakeItem final : public qixvSceneAnnotation {
 public:
  static std::unique_ptr<FakeItem> Line(const qixPointF& from, float toX, std::uint32_t colour)
  {
    auto item = std::make_unique<FakeItem>();
    item->world = true;
    item->from = from;
    item->toX = toX;
    item->colour = colour;
    return item;
  }
  static std::unique_ptr<FakeItem> Icon(const qixPointF& anchor)
  {
    auto item = std::make_unique<FakeItem>();
    item->world = false;
    item->from = anchor;
    return item;
  }

  bool HasSceneShape() const override { return true; }
  bool IsDrawnInWorldSpace() const override { return world; }
  qixvSceneGeometry GetSceneGeometry(float levelScale, qixvRenderDevice& device, bool) override
  {
    std::unique_ptr<qixvVertexBuffer>& slot = buffers[world ? levelScale : -1.0f];
    if (!slot) {
      std::array<qixvVertex, 4> quad{};
      if (world) {
        const float half = 2.0f * levelScale;
        quad = qixvRenderDevice::MakeQuadVertices({from.x, from.y - half, toX, from.y + half}, {});
        // Across the line: u from 0 on one edge to 1 on the other.
        quad[0].u = 0, quad[1].u = 1, quad[2].u = 0, quad[3].u = 1;
      } else {
        quad = qixvRenderDevice::MakeQuadVertices({-12, -12, 12, 12}, kPinCell);
      }
      slot = device.CreateVertexBuffer(quad.data(), 4);
    }
    return {slot.get(), &strips};
  }
  std::uint64_t GetSceneBatchVersion() const override { return world ? batchVersion : 0; }
  bool AppendSceneVertices(float levelScale, std::vector<qixvVertex>& out,
                           std::vector<std::int32_t>& stripCounts) const override
  {
    const float half = 2.0f * levelScale;
    std::array<qixvVertex, 4> quad = qixvRenderDevice::MakeQuadVertices({from.x, from.y - half, toX, from.y + half}, {});
    quad[0].u = 0, quad[1].u = 1, quad[2].u = 0, quad[3].u = 1;
    out.insert(out.end(), quad.begin(), quad.end());
    stripCounts.push_back(4);
    return true;
  }
  std::uint32_t GetSceneColour() const override { return colour; }
  float GetSceneOpacity() const override { return opacity; }
  float GetSceneTagVisibility() const override { return tagVisibility; }
  void SetSceneFade(float o, float t) override
  {
    opacity = o;
    tagVisibility = t;
  }
  bool IsSceneDimmed() const override { return false; }
  qixPointF GetSceneAnchor() const override { return from; }
  void StoreSceneScreenPosition(const qixPoint& point) override { stored.push_back(point); }
  std::vector<qixPointF> GetSceneHandlePoints() const override { return handles; }
  void UpdateSceneTag(Rocket::Core::Element*, const qixvSceneView&) override { ++tagUpdates; }

  bool world = true;
  qixPointF from;
  float toX = 0.0f;
  std::uint32_t colour = 0xFFFFFF;
  float opacity = 1.0f;
  float tagVisibility = 1.0f;
  std::vector<qixPointF> handles;
  std::vector<qixPoint> stored;
  int tagUpdates = 0;
  std::vector<std::int32_t> strips{4};
  // Not 0: a line shape the renderer may draw together with others.
  std::uint64_t batchVersion = 0;
  std::map<float, std::unique_ptr<qixvVertexBuffer>> buffers;
};

// A 4096 x 4096 grey slide, every tile loaded, on a 256 x 192 device.
struct OverlayFixture : testing::Test {
  OverlayFixture()
  {
    slide = tiletest::MakeHalvesSlide(4096, 4096, kGrey, kGrey);
    scene = std::make_unique<tiletest::TileScene>(device, *slide, 2);
    scene->loader->Start();
  }
  ~OverlayFixture() override { scene.reset(); }

  // A renderer for the position with the loaded scene; fill in its
  // overlays, then Draw.
  std::unique_ptr<qixvSceneRenderer> MakeRenderer(const qixPosition& position)
  {
    EXPECT_TRUE(scene->RunUntilComplete(position));
    auto renderer = std::make_unique<qixvSceneRenderer>(scene->loader.get(), &scene->assets);
    renderer->position = position;
    renderer->viewport = scene->viewport;
    return renderer;
  }
  void Draw(qixvSceneRenderer& renderer, Rocket::Core::Element* tagElement = nullptr)
  {
    device.BeginFrame();
    renderer.Render(device, tagElement, qixvSceneRenderer::kDraw);
    device.EndFrame();
  }

  std::uint32_t At(int x, int y) const { return device.GetPixel(x, y); }
  // Every pixel of the device, row by row.
  std::vector<std::uint32_t> Pixels() const
  {
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 192; ++y)
      for (int x = 0; x < 256; ++x) pixels.push_back(At(x, y));
    return pixels;
  }

  qixvSoftwareRenderDevice device{{256, 192}};
  std::unique_ptr<qixRawBufferImage> slide;
  std::unique_ptr<tiletest::TileScene> scene;
};

inline int Channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

}  // namespace overlaytest
