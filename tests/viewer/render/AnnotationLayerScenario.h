#pragma once
// The kept annotation layer against direct drawing, on any device: a grey
// slide with a few line shapes, changed step by step as a user changes
// them (a pan by whole pixels that brings a shape in from beyond the edge,
// a zoom, a pan by fractions of a pixel and the frame at rest after it, an
// edit of a shape's geometry, the shape being edited, a selection, a newly
// drawn shape). After each step the frame drawn through the layer, which
// the steps before filled, is read back beside the same frame drawn
// directly: a stale layer shows the shapes where they were.
#include "SceneOverlaySupport.h"
#include "TileSceneSupport.h"
#include "TileTestSupport.h"
#include "image/qixRawBufferImage.h"
#include "viewer/render/qixvAnnotationLayer.h"
#include "viewer/render/qixvSceneRenderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace layertest {

using overlaytest::FakeItem;

// What the user has made of the shapes.
struct World {
  qixPosition position{0.0f, 0.0f, 1.0f};
  std::vector<std::unique_ptr<FakeItem>> lines;
  FakeItem* selected = nullptr;
  FakeItem* edited = nullptr;
  std::int32_t fadeFrame = -1;
  std::uint64_t nextVersion = 1;

  FakeItem& Add(const qixPointF& from, float toX, std::uint32_t colour)
  {
    lines.push_back(FakeItem::Line(from, toX, colour));
    lines.back()->batchVersion = nextVersion++;
    return *lines.back();
  }
};

struct Step {
  const char* name;
  std::function<void(World&)> change;
  bool fractional = false;  // the first frame shows the layer up to half a pixel off; a frame at rest follows
};

inline std::vector<Step> Steps()
{
  return {
      {"first", [](World&) {}},
      // The view is 256 pixels wide about x = 0: the blue shape at 140 lies
      // beyond its right edge until the pan brings it in.
      {"pan by whole pixels", [](World& w) { w.position.x += 40.0f; }},
      {"zoom", [](World& w) { w.position.scale = 1.5f; }},
      {"pan by fractions of a pixel", [](World& w) { w.position.x += 5.0f; }, true},
      {"edit", [](World& w) {
         FakeItem& line = *w.lines[1];
         line.toX += 40.0f;
         line.batchVersion = w.nextVersion++;
         line.buffers.clear();
       }},
      {"shape being edited", [](World& w) { w.edited = w.lines[2].get(); }},
      {"selection", [](World& w) {
         w.edited = nullptr;
         w.selected = w.lines[0].get();
         w.fadeFrame = 30;  // the others at their faded opacity at once
       }},
      {"newly drawn shape", [](World& w) { w.Add({-90.0f, 20.0f}, -10.0f, 0xFFFF00); }},
  };
}

// The largest difference of a channel between two read-backs of a size.
inline int LargestDifference(qixRawBufferImage& a, qixRawBufferImage& b, int width, int height)
{
  int largest = 0;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* pa = a.GetPixelAddress({0, y}, false);
    const std::uint8_t* pb = b.GetPixelAddress({0, y}, false);
    for (int x = 0; x < width * 3; ++x) largest = std::max(largest, std::abs(int(pa[x]) - int(pb[x])));
  }
  return largest;
}

// The slide and its shapes on one device; frames through the layer or
// directly.
class LayerScene {
 public:
  LayerScene(qixvRenderDevice& device, qixImage& slide) : m_device(device), m_scene(device, slide, 2)
  {
    m_scene.loader->Start();
    const qixvSize size = device.GetSize();
    m_width = size.width;
    m_height = size.height;
  }

  // One frame of the world, read back; `exact` receives whether the layer
  // showed the view's own position.
  std::unique_ptr<qixRawBufferImage> Frame(const World& world, bool keep, bool* exact = nullptr)
  {
    EXPECT_TRUE(m_scene.RunUntilComplete(world.position));
    qixvSceneRenderer renderer(m_scene.loader.get(), &m_scene.assets);
    renderer.position = world.position;
    renderer.viewport = m_scene.viewport;
    renderer.keepAnnotationLayer = keep;
    for (const auto& line : world.lines) renderer.annotations.push_back(line.get());
    renderer.selectedAnnotation = world.selected;
    renderer.editedAnnotation = world.edited;
    renderer.fadeFrame = world.fadeFrame;
    m_device.BeginFrame();
    renderer.Render(m_device, nullptr, qixvSceneRenderer::kDraw);
    m_device.EndFrame();
    if (exact != nullptr) *exact = renderer.annotationLayerExact;
    return m_device.ReadBack({0, 0, m_width, m_height});
  }

  qixvAnnotationLayer& Layer() { return m_scene.assets.GetAnnotationLayer(); }
  int Width() const { return m_width; }
  int Height() const { return m_height; }

 private:
  qixvRenderDevice& m_device;
  tiletest::TileScene m_scene;
  int m_width = 0;
  int m_height = 0;
};

// Runs the steps on the device: after each, the layered frame matches the
// direct one within `tolerance` (the rounding of a premultiplied layer),
// and differs from the step before's (the step shows). The layer is kept
// throughout: drawn whole only when the picture changes otherwise than by
// a pan.
inline void RunSteps(qixvRenderDevice& device, int tolerance)
{
  auto slide = tiletest::MakeHalvesSlide(4096, 4096, overlaytest::kGrey, overlaytest::kGrey);
  LayerScene scene(device, *slide);
  World world;
  world.Add({-100.0f, -30.0f}, 60.0f, 0x00FF00);
  world.Add({-40.0f, 0.0f}, 30.0f, 0xFF0000);
  world.Add({-70.0f, 40.0f}, 90.0f, 0xFF00FF);
  world.Add({140.0f, -50.0f}, 230.0f, 0x0000FF);
  std::unique_ptr<qixRawBufferImage> before;
  for (const Step& step : Steps()) {
    SCOPED_TRACE(step.name);
    step.change(world);
    const std::int64_t shifts = scene.Layer().GetShiftCount();
    bool exact = true;
    std::unique_ptr<qixRawBufferImage> layered = scene.Frame(world, true, &exact);
    EXPECT_EQ(exact, !step.fractional);
    if (step.fractional) {
      EXPECT_EQ(scene.Layer().GetShiftCount(), shifts + 1);
      // At rest the layer is drawn again where the view is.
      layered = scene.Frame(world, true, &exact);
      EXPECT_TRUE(exact);
    }
    std::unique_ptr<qixRawBufferImage> direct = scene.Frame(world, false);
    EXPECT_LE(LargestDifference(*layered, *direct, scene.Width(), scene.Height()), tolerance);
    if (before) {
      EXPECT_GT(LargestDifference(*layered, *before, scene.Width(), scene.Height()), 40);
    }
    before = std::move(layered);
  }
  // The pans moved the layer; only the other changes drew it whole (the
  // frame at rest after the fractional pan among them).
  EXPECT_EQ(scene.Layer().GetShiftCount(), 2);
  EXPECT_EQ(scene.Layer().GetRedrawCount(), 7);
}

}  // namespace layertest
