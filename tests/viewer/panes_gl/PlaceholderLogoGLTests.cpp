// The logo of the loader's empty document and of a free pane's on the
// OpenGL device: drawn only over the parts of the pane where it has pixels,
// it is the same picture, pixel for pixel, as the whole quad drawn once, at
// rest and as a loader grows and fades it, in panes of several sizes and
// places. Skips without a display with OpenGL 3.3.
#include "foundation/qixColor.h"
#include "rocket/gl/SdlGlWindow.h"
#include "tests/viewer/documents/PaneTestSupport.h"
#include "tests/viewer/support/GLPictureSupport.h"
#include "tests/viewer/support/GLTestDevice.h"
#include "viewer/documents/qixvLogos.h"
#include "viewer/documents/qixvNullDocument.h"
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

// A pane (the viewport), the rectangle a loader centres the logo in (empty:
// the pane), and the loader's zoom and opacity.
struct Step {
  qixvRect pane;
  qixvRect rect;
  float zoom;
  float opacity;
};

class PlaceholderLogoGLTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    Rocket::Core::String error;
    if (!gltest::OpenDevice(window, root, device, "viewer_placeholder_logo_gl", kWidth, kHeight, error))
      GTEST_SKIP() << "no display with OpenGL 3.3: " << error;
    logos.Load(*device);
    const auto vertices = qixvRenderDevice::MakeQuadVertices(qixvPlaceholderDocument::kLogoQuad,
                                                             qixvPlaceholderDocument::kLogoTexture);
    quad = device->CreateVertexBuffer(vertices.data(), 4);
  }
  void TearDown() override
  {
    quad.reset();
    logos.Release();
    device.reset();
    root.reset();
  }

  qixvgltest::Picture Frame(const qixvRect& pane, const std::function<void()>& draw)
  {
    device->BeginFrame();
    device->SetViewport({0, 0, kWidth, kHeight});
    device->Clear(qixColor(0.2f, 0.5f, 0.3f));
    device->SetViewport(pane);
    device->SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(pane.Width()),
                                                     static_cast<float>(pane.Height())));
    draw();
    device->EndFrame();
    return qixvgltest::ReadBackAndPresent(*device, {0, 0, kWidth, kHeight});
  }

  // The logo as its geometry is described: the whole quad about the
  // rectangle's centre in the pane, scaled by min(1, 0.8 W / 512, 0.8 H /
  // 256) x zoom of the rectangle, drawn once, or once per part of parts
  // with the scissor over it (parts in window pixels).
  void DrawWholeQuad(const Step& step, const std::vector<qixvRect>* parts = nullptr)
  {
    const qixvRect area = step.rect.left == step.rect.right ? step.pane : step.rect;
    const float scale = Scale(step);
    const float cx = std::round(static_cast<float>(area.left - step.pane.left) + area.Width() * 0.5f);
    const float cy = std::round(static_cast<float>(area.top - step.pane.top) + area.Height() * 0.5f);
    device->SetMatrix(1, qixvMatrix::Translation(cx / scale, cy / scale));
    device->SetMatrix(2, qixvMatrix::Scaling(scale, scale));
    if (step.opacity < 1.0f)
      device->SetDrawMode(qixvDrawFactor, (static_cast<std::uint32_t>(step.opacity * 255.0f) << 24) | 0x00FFFFFFu);
    else
      device->SetDrawMode(qixvDrawTexture, 0);
    device->SetTexture(logos.GetLogo());
    device->SetVertexBuffer(quad.get());
    if (parts == nullptr) {
      device->Draw(qixvTriangleStrip, 0, 4);
    } else {
      device->EnableScissor(true);
      for (const qixvRect& part : *parts) {
        device->SetScissorRect(part);
        device->Draw(qixvTriangleStrip, 0, 4);
      }
      device->EnableScissor(false);
    }
    device->SetMatrix(2, qixvMatrix::Identity());
  }
  static float Scale(const Step& step)
  {
    const qixvRect area = step.rect.left == step.rect.right ? step.pane : step.rect;
    return std::min({1.0f, 0.8f * static_cast<float>(area.Width()) / 512.0f,
                     0.8f * static_cast<float>(area.Height()) / 256.0f}) *
           step.zoom;
  }
  // The parts of the cover for the step, in window pixels.
  std::vector<qixvRect> Parts(const Step& step) const
  {
    const qixvRect area = step.rect.left == step.rect.right ? step.pane : step.rect;
    const float scale = Scale(step);
    const float cx = std::round(static_cast<float>(area.left) + area.Width() * 0.5f);
    const float cy = std::round(static_cast<float>(area.top) + area.Height() * 0.5f);
    return logos.GetLogoCover().GetParts(cx - 256.0f * scale, cy - 177.5f * scale, scale, step.pane);
  }

  Rocket::GL::SdlGlWindow window;
  std::unique_ptr<qixvGLRoot> root;
  std::unique_ptr<qixvRenderDevice> device;
  panetest::ResourceScope resources;
  qixvLogos logos;
  std::unique_ptr<qixvVertexBuffer> quad;
};

// How many pixels differ, and how many the logo changed in the reference.
struct Difference {
  int pixels = 0;
  int logo = 0;
};

Difference Compare(const qixvgltest::Picture& drawn, const qixvgltest::Picture& whole)
{
  Difference difference;
  const auto background = whole.At(0, 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      difference.pixels += drawn.At(x, y) != whole.At(x, y) ? 1 : 0;
      difference.logo += whole.At(x, y) != background ? 1 : 0;
    }
  return difference;
}

TEST_F(PlaceholderLogoGLTest, TheLogoDrawnInPartsIsTheWholeQuadsPicturePixelForPixel)
{
  ASSERT_NE(logos.GetLogo(), nullptr);
  ASSERT_TRUE(logos.GetLogoCover().IsMeasured());
  const qixvRect window{0, 0, kWidth, kHeight};
  const std::vector<Step> steps = {
      // At rest; mid-fade; the hand-over's last grown frames (zoom 1.84).
      {window, {}, 1.0f, 1.0f},
      {window, {}, 1.37f, 0.5f},
      {window, {}, 1.84f, 0.05f},
      {window, {}, 1.84f, 1.0f},
      // A pane of a split view, a small one, one the grown logo overflows,
      // and a loader's rectangle that is not its pane.
      {{100, 60, 740, 540}, {}, 1.123f, 0.7f},
      {{301, 203, 557, 331}, {}, 1.5f, 1.0f},
      {{100, 100, 700, 400}, {}, 1.84f, 0.3f},
      {window, {200, 100, 1001, 703}, 1.6f, 0.35f},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << "pane " << step.pane.left << ", " << step.pane.top << " "
                                      << step.pane.Width() << " x " << step.pane.Height() << " zoom " << step.zoom
                                      << " opacity " << step.opacity);
    qixvPlaceholderDocument placeholder(nullptr, nullptr, logos);
    placeholder.SetZoom(step.zoom);
    placeholder.SetOpacity(step.opacity);
    placeholder.SetRect(step.rect);
    const qixvgltest::Picture parts = Frame(step.pane, [&] { placeholder.Render(*device, nullptr); });
    const qixvgltest::Picture whole = Frame(step.pane, [&] { DrawWholeQuad(step); });
    if (const char* file = std::getenv("QIXV_LOGO_PNG")) qixvgltest::WritePicturePng(parts, file);
    const Difference difference = Compare(parts, whole);
    EXPECT_EQ(difference.pixels, 0);
    EXPECT_GT(difference.logo, 5000);  // the logo is there

    // The comparison sees a part left out: drawn without its largest part,
    // the logo loses pixels.
    std::vector<qixvRect> cover = Parts(step);
    ASSERT_GE(cover.size(), 2u);
    cover.erase(std::max_element(cover.begin(), cover.end(), [](const qixvRect& a, const qixvRect& b) {
      return std::int64_t{a.Width()} * a.Height() < std::int64_t{b.Width()} * b.Height();
    }));
    const qixvgltest::Picture dropped = Frame(step.pane, [&] { DrawWholeQuad(step, &cover); });
    EXPECT_GT(Compare(dropped, whole).pixels, 100);
  }
}

TEST_F(PlaceholderLogoGLTest, TheFreePanesLogoIsTheWholeQuadsPicturePixelForPixel)
{
  ASSERT_TRUE(logos.GetLogoCover().IsMeasured());
  const auto badgeVertices = qixvRenderDevice::MakeQuadVertices(qixvNullDocument::kBadgeQuad,
                                                                qixvNullDocument::kBadgeTexture);
  const auto badge = device->CreateVertexBuffer(badgeVertices.data(), 4);
  const float savedFade = qixvNullDocument::s_badgeFade;
  struct Pane {
    qixvRect pane;
    float factor;
    float fade;
  };
  // The badge fading in (the logo drawn with a factor) and in place; a
  // pane of a split view with a smaller logo.
  for (const Pane& at : {Pane{{0, 0, kWidth, kHeight}, 1.0f, 0.4f}, Pane{{0, 0, kWidth, kHeight}, 1.0f, 1.0f},
                         Pane{{645, 37, 1275, 451}, 0.7f, 1.0f}}) {
    SCOPED_TRACE(::testing::Message() << "pane " << at.pane.Width() << " x " << at.pane.Height() << " fade "
                                      << at.fade);
    qixvNullDocument empty(nullptr, nullptr, logos);
    empty.SetLogoFactor(at.factor);
    qixvNullDocument::s_badgeFade = at.fade;
    const qixvgltest::Picture parts = Frame(at.pane, [&] { empty.Render(*device, nullptr); });
    // The same two quads, each drawn once, where the document put them.
    const float scale = empty.GetLastScale();
    const float fade = std::min(1.0f, at.fade + 0.015f);
    const qixvgltest::Picture whole = Frame(at.pane, [&] {
      device->SetMatrix(1, qixvMatrix::Translation(empty.GetLastCentreX() / scale, empty.GetLastCentreY() / scale));
      device->SetMatrix(2, qixvMatrix::Scaling(scale, scale));
      device->SetTexture(logos.GetLogo());
      if (at.fade < 1.0f)
        device->SetDrawMode(qixvDrawFactor, 0xFFFFFFFFu);
      else
        device->SetDrawMode(qixvDrawTexture, 0);
      device->SetVertexBuffer(quad.get());
      device->Draw(qixvTriangleStrip, 0, 4);
      if (at.fade < 1.0f)
        device->SetDrawMode(qixvDrawFactor, (static_cast<std::uint32_t>(fade * 255.0f) << 24) | 0x00FFFFFFu);
      device->SetVertexBuffer(badge.get());
      device->Draw(qixvTriangleStrip, 0, 4);
      device->SetMatrix(2, qixvMatrix::Identity());
    });
    const Difference difference = Compare(parts, whole);
    EXPECT_EQ(difference.pixels, 0);
    EXPECT_GT(difference.logo, 5000);
  }
  qixvNullDocument::s_badgeFade = savedFade;
}

}  // namespace
}  // namespace placeholder_logo_gl
