// The kept annotation layer on the CPU device: after a pan, a zoom, an edit,
// a selection and a newly drawn shape it shows what direct drawing shows
// (AnnotationLayerScenario.h), and it is never kept for a tilted view.
#include "AnnotationLayerScenario.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <gtest/gtest.h>

namespace {

TEST(AnnotationLayerTest, ShowsWhatDirectDrawingShowsAfterEachChange)
{
  qixvSoftwareRenderDevice device({256, 192});
  layertest::RunSteps(device, 2);
}

TEST(AnnotationLayerTest, PlansByWhatChanged)
{
  // The plan for the camera and content of a frame after the frames before.
  struct Case {
    const char* name;
    float x, scale, elevation;
    std::uint64_t version;
    qixvAnnotationLayer::Plan plan;
  };
  const Case cases[] = {
      {"first frame", 0, 1, 0, 1, qixvAnnotationLayer::kRedraw},
      {"nothing changed", 0, 1, 0, 1, qixvAnnotationLayer::kCompose},
      {"pan by whole pixels", 16, 1, 0, 1, qixvAnnotationLayer::kShift},
      {"pan beyond the layer", 400, 1, 0, 1, qixvAnnotationLayer::kRedraw},
      {"zoom", 400, 1.5f, 0, 1, qixvAnnotationLayer::kRedraw},
      {"shape changed", 400, 1.5f, 0, 2, qixvAnnotationLayer::kRedraw},
      {"pan by a fifth of a pixel, moving", 400.3f, 1.5f, 0, 2, qixvAnnotationLayer::kCompose},
      {"the same, at rest", 400.3f, 1.5f, 0, 2, qixvAnnotationLayer::kRedraw},
      {"pan by two thirds of a pixel", 401.3f, 1.5f, 0, 2, qixvAnnotationLayer::kShift},
      {"zoom to a power of two", 401.3f, 2, 0, 2, qixvAnnotationLayer::kRedraw},
      {"half a pixel snapped", 402.3f, 2, 0, 2, qixvAnnotationLayer::kCompose},
      {"tilted", 402.3f, 2, -20, 2, qixvAnnotationLayer::kDirect},
      {"flat again", 402.3f, 2, 0, 2, qixvAnnotationLayer::kRedraw},
  };
  qixvSoftwareRenderDevice device({256, 192});
  qixvAnnotationLayer layer;
  const int item = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qixvAnnotationLayer::Camera camera;
    camera.position = qixPosition(c.x, 0.0f, c.scale);
    camera.position.elevation = c.elevation;
    camera.viewSize = camera.size = {256, 192};
    std::vector<qixvAnnotationLayer::Entry> content{{&item, c.version, 0xFF00FF00u}};
    const qixvAnnotationLayer::Plan plan = layer.PlanFrame(device, camera, content);
    EXPECT_EQ(plan, c.plan);
    if (plan == qixvAnnotationLayer::kRedraw) {
      ASSERT_TRUE(layer.BeginRedraw(device));
    } else if (plan == qixvAnnotationLayer::kShift) {
      ASSERT_TRUE(layer.BeginShift(device));
    }
    layer.End(device);
  }
  layer.Clear();
}

}  // namespace
