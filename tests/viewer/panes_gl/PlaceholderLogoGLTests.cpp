// The free pane's logo on the OpenGL device: drawn as the part of its quad
// over the logo's opaque texels, it looks as the whole quad drew it (every
// channel within one level), at rest and as a loader grows and fades it.
// Skips without a display with OpenGL 3.3.
#include "foundation/qixColor.h"
#include "rocket/gl/SdlGlWindow.h"
#include "tests/viewer/documents/PaneTestSupport.h"
#include "tests/viewer/support/GLPictureSupport.h"
#include "tests/viewer/support/GLTestDevice.h"
#include "viewer/documents/qixvLogos.h"
#include "viewer/documents/qixvPlaceholderDocument.h"
#include "viewer/render/qixvGLRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace placeholder_logo_gl {
namespace {

constexpr int kWidth = 1280, kHeight = 800;

class PlaceholderLogoGLTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    Rocket::Core::String error;
    if (!gltest::OpenDevice(window, root, device, "viewer_placeholder_logo_gl", kWidth, kHeight, error))
      GTEST_SKIP() << "no display with OpenGL 3.3: " << error;
    logos.Load(*device);
  }
  void TearDown() override
  {
    logos.Release();
    device.reset();
    root.reset();
  }

  qixvgltest::Picture Frame(const std::function<void()>& draw)
  {
    device->BeginFrame();
    device->SetViewport({0, 0, kWidth, kHeight});
    device->Clear(qixColor(0.2f, 0.5f, 0.3f));
    draw();
    device->EndFrame();
    return qixvgltest::ReadBackAndPresent(*device, {0, 0, kWidth, kHeight});
  }

  // The logo as its geometry is described: the whole quad about the
  // viewport's centre, scaled by min(1, 0.8 W / 512, 0.8 H / 256) x zoom.
  void DrawWholeQuad(float zoom, float opacity)
  {
    const float scale = std::min({1.0f, 0.8f * kWidth / 512.0f, 0.8f * kHeight / 256.0f}) * zoom;
    const float texel = device->GetTexelOffset();
    const float cx = std::round(kWidth * 0.5f) + texel;
    const float cy = std::round(kHeight * 0.5f) + texel;
    const auto vertices = qixvRenderDevice::MakeQuadVertices(qixvPlaceholderDocument::kLogoQuad,
                                                             qixvPlaceholderDocument::kLogoTexture);
    const auto quad = device->CreateVertexBuffer(vertices.data(), 4);
    device->SetMatrix(0, qixvMatrix::PixelProjection(kWidth, kHeight));
    device->SetMatrix(1, qixvMatrix::Translation(cx / scale, cy / scale));
    device->SetMatrix(2, qixvMatrix::Scaling(scale, scale));
    if (opacity < 1.0f)
      device->SetDrawMode(qixvDrawFactor, (static_cast<std::uint32_t>(opacity * 255.0f) << 24) | 0x00FFFFFFu);
    else
      device->SetDrawMode(qixvDrawTexture, 0);
    device->SetTexture(logos.GetLogo());
    device->SetVertexBuffer(quad.get());
    device->Draw(qixvTriangleStrip, 0, 4);
    device->SetMatrix(2, qixvMatrix::Identity());
  }

  Rocket::GL::SdlGlWindow window;
  std::unique_ptr<qixvGLRoot> root;
  std::unique_ptr<qixvRenderDevice> device;
  panetest::ResourceScope resources;
  qixvLogos logos;
};

TEST_F(PlaceholderLogoGLTest, TheTrimmedQuadLooksAsTheWholeQuadAtRestAndGrowingAndFading)
{
  ASSERT_NE(logos.GetLogo(), nullptr);
  ASSERT_LT(logos.GetLogoOpaqueBounds().Width(), 512);
  struct Step {
    float zoom;
    float opacity;
  };
  // At rest; mid-fade; the hand-over's last grown frames (zoom 1.84).
  for (const Step step : {Step{1.0f, 1.0f}, Step{1.37f, 0.5f}, Step{1.84f, 0.05f}, Step{1.84f, 1.0f}}) {
    qixvPlaceholderDocument placeholder(nullptr, nullptr, logos);
    placeholder.SetZoom(step.zoom);
    placeholder.SetOpacity(step.opacity);
    const qixvgltest::Picture trimmed = Frame([&] {
      device->SetMatrix(0, qixvMatrix::PixelProjection(kWidth, kHeight));
      placeholder.Render(*device, nullptr);
    });
    const qixvgltest::Picture whole = Frame([&] { DrawWholeQuad(step.zoom, step.opacity); });
    if (const char* file = std::getenv("QIXV_LOGO_PNG")) qixvgltest::WritePicturePng(trimmed, file);
    int worst = 0;
    int logo = 0;
    const auto background = whole.At(2, 2);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const auto a = trimmed.At(x, y);
        const auto b = whole.At(x, y);
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a[c] - b[c]));
        logo += b != background ? 1 : 0;
      }
    EXPECT_LE(worst, 1) << "zoom " << step.zoom << " opacity " << step.opacity;
    EXPECT_GT(logo, 10000) << "zoom " << step.zoom;  // the logo is there
  }
}

}  // namespace
}  // namespace placeholder_logo_gl
