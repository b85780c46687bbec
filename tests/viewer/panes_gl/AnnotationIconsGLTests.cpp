// Icon annotations drawn by the scene renderer on the OpenGL device: a pin
// state over a grey slide reads back with its red head above and right of
// its point and its needle ending on the point, at one screen size at
// every zoom and wherever the view's offset puts it. Skips without a
// display with OpenGL 3.3.
#include "image/qixRawBufferImage.h"
#include "rocket/gl/SdlGlWindow.h"
#include "tests/viewer/render/SceneOverlaySupport.h"
#include "tests/viewer/support/GLTestDevice.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/render/qixvGLRoot.h"
#include "viewer/render/qixvSceneRenderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace {

constexpr int kAnnotationIconsWidth = 256, kAnnotationIconsHeight = 192;

class AnnotationIconsGL : public ::testing::Test {
 protected:
  void SetUp() override
  {
    Rocket::Core::String error;
    if (!gltest::OpenDevice(window, root, device, "viewer_panes_gl_tests", kAnnotationIconsWidth, kAnnotationIconsHeight, error))
      GTEST_SKIP() << "no display with OpenGL 3.3: " << error;
    slide = tiletest::MakeHalvesSlide(4096, 4096, overlaytest::kGrey, overlaytest::kGrey);
    scene = std::make_unique<tiletest::TileScene>(*device, *slide, 2);
    scene->loader->Start();
  }

  void TearDown() override
  {
    scene.reset();
    device.reset();
    root.reset();
  }

  // The pin drawn over the loaded slide at the position, read back.
  void DrawPin(qixvState& pin, const qixPosition& position, std::int32_t viewWidth = kAnnotationIconsWidth,
               std::int32_t offsetX = 0)
  {
    ASSERT_TRUE(scene->RunUntilComplete(position));
    qixvSceneRenderer renderer(scene->loader.get(), &scene->assets);
    renderer.position = position;
    renderer.viewport = scene->viewport;
    renderer.viewSize = {viewWidth, kAnnotationIconsHeight};
    renderer.viewOffsetX = offsetX;
    renderer.annotations = {&pin};
    device->BeginFrame();
    renderer.Render(*device, nullptr, qixvSceneRenderer::kDraw);
    picture = device->ReadBack({0, 0, kAnnotationIconsWidth, kAnnotationIconsHeight});
    device->EndFrame();
    ASSERT_TRUE(picture);
  }

  std::array<int, 3> At(int x, int y) const
  {
    const std::uint8_t* p = picture->GetPixelAddress({x, y}, false);
    return {p[0], p[1], p[2]};
  }
  bool Grey(int x, int y) const { return At(x, y) == std::array<int, 3>{128, 128, 128}; }
  // Pixels of the pin's red head in the rectangle.
  int CountRed(int x0, int y0, int x1, int y1) const
  {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const auto c = At(x, y);
        n += c[0] > 170 && c[1] < 90 && c[2] < 90 ? 1 : 0;
      }
    return n;
  }
  // Whether the needle covers a pixel within two of the point's corner
  // (the pixel just above and right of the point).
  bool NeedleAt(int x, int y) const
  {
    for (int dy = 1; dy <= 3; ++dy)
      for (int dx = 0; dx <= 2; ++dx)
        if (!Grey(x + dx, y - dy)) return true;
    return false;
  }

  Rocket::GL::SdlGlWindow window;
  std::unique_ptr<qixvGLRoot> root;
  std::unique_ptr<qixvRenderDevice> device;
  std::unique_ptr<qixRawBufferImage> slide;
  std::unique_ptr<tiletest::TileScene> scene;
  std::unique_ptr<qixRawBufferImage> picture;
};

std::unique_ptr<qixvState> PinState(const qixPointF& point)
{
  qixPinAnnotation model{qixAnnotationTransform{}};
  model.SetPosition(point);
  return std::make_unique<qixvState>(point, 1.0f, qixAnnotationTransform{}, WrapAnnotation(model));
}

TEST_F(AnnotationIconsGL, PinStandsOnItsPointAtEveryZoom)
{
  auto pin = PinState({100, 0});
  for (const float scale : {1.0f, 4.0f}) {
    SCOPED_TRACE(scale);
    DrawPin(*pin, qixPosition(0, 0, scale));
    if (HasFatalFailure()) return;
    // The view's centre is pixel (128, 96); the point is 100 / scale right.
    const int x = 128 + static_cast<int>(100 / scale);
    // 24 x 24 pixels standing on the point: the head in its upper right
    // part, the needle's tip on the point, nothing left of or below it.
    EXPECT_GT(CountRed(x + 8, 96 - 24, x + 24, 96 - 8), 60);
    EXPECT_TRUE(NeedleAt(x, 96));
    EXPECT_TRUE(Grey(x - 4, 96 - 4));
    EXPECT_TRUE(Grey(x + 4, 96 + 3));
    EXPECT_TRUE(Grey(x + 27, 96 - 12));
  }
}

TEST_F(AnnotationIconsGL, PinFollowsTheViewOffsetOfAnExportTile)
{
  // A tile 400 pixels into a view 656 pixels wide: the point, 450 pixels
  // into the view, shows at 50 of the tile.
  auto pin = PinState({122, 0});
  DrawPin(*pin, qixPosition(0, 0, 1), 656, 400);
  if (HasFatalFailure()) return;
  EXPECT_GT(CountRed(50 + 8, 96 - 24, 50 + 24, 96 - 8), 60);
  EXPECT_TRUE(NeedleAt(50, 96));
  EXPECT_TRUE(Grey(50 - 4, 96 - 4));
}

}  // namespace
