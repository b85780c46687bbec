// Slides drawn through the OpenGL device: the same tile scenes on the CPU
// device and read back from OpenGL agree within one step, a real slide
// at scales 1 and 2 reads back as the library draws that region, and the
// view's adjustments come and go with the look-up table. Skips
// without a display or OpenGL 3.3. Set QIXV_RENDER_PNG_DIR to a folder to
// keep the read-backs as PNG files.
#include "tests/common/TestData.h"
#include "tests/viewer/render/TileSceneSupport.h"
#include "tests/viewer/support/GLTestDevice.h"

#include "foundation/qixException.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixLut.h"
#include "image/qixMandelbrotImage.h"
#include "image/qixRawBufferImage.h"
#include "rocket/gl/SdlGlWindow.h"
#include "viewer/render/qixvGLRoot.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

using tiletest::TileScene;

constexpr int kWidth = 256;
constexpr int kHeight = 192;
constexpr qixPixelFormat kRgb8{8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB};

struct Difference {
  int largest = 0;
  int x = 0;
  int y = 0;
};

// The largest difference of a channel between two RGB read-backs.
Difference Compare(qixRawBufferImage& a, qixRawBufferImage& b)
{
  Difference d;
  for (int y = 0; y < kHeight; ++y) {
    const std::uint8_t* pa = a.GetPixelAddress({0, y}, false);
    const std::uint8_t* pb = b.GetPixelAddress({0, y}, false);
    for (int x = 0; x < kWidth * 3; ++x) {
      const int diff = std::abs(int(pa[x]) - int(pb[x]));
      if (diff > d.largest)
        d = {diff, x / 3, y};
    }
  }
  return d;
}

void KeepPng(qixRawBufferImage& image, const std::string& name)
{
  const char* folder = std::getenv("QIXV_RENDER_PNG_DIR");
  if (folder != nullptr)
    image.SaveAs(qixString(folder) + "/" + name.c_str() + ".png");
}

class TileSceneGL : public testing::Test {
 protected:
  void SetUp() override
  {
    Rocket::Core::String error;
    if (!gltest::OpenDevice(window, root, device, "viewer_render_gl_tests", kWidth, kHeight, error))
      GTEST_SKIP() << "no display with OpenGL 3.3: " << error;
  }

  void TearDown() override
  {
    device.reset();
    root.reset();
  }

  // The scene at rest on the device until complete, then read back.
  static std::unique_ptr<qixRawBufferImage> Complete(qixvRenderDevice& on, qixImage& image,
                                                     const qixPosition& position)
  {
    TileScene scene(on, image, 4);
    scene.loader->Start();
    EXPECT_TRUE(scene.RunUntilComplete(position));
    return on.ReadBack({0, 0, kWidth, kHeight});
  }

  Rocket::GL::SdlGlWindow window;
  std::unique_ptr<qixvGLRoot> root;
  std::unique_ptr<qixvRenderDevice> device;
};

struct ViewCase {
  const char* name;
  float x, y, scale, angle, elevation;
  bool mirror;
};

TEST_F(TileSceneGL, SceneMatchesTheSoftwareDevice)
{
  qixMandelbrotImage image(3000, 2000);
  // Views along the edge of the set, where the picture has detail. (Whole
  // slide: scale 15, so that no slide edge falls on a pixel centre, where
  // the two devices' rounding may decide differently.)
  const ViewCase cases[] = {
      {"leaves", 750, 0, 1, 0, 0, false},          {"coarse", -250, 0, 3.7f, 0, 0, false},
      {"magnified", -250, 100, 0.4f, 0, 0, false}, {"rotated", 400, -500, 2.5f, 30, 0, false},
      {"mirrored", -900, 200, 1.5f, 90, 0, true},  {"whole", 10, 5, 15, 0, 0, false},
  };
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.name);
    qixPosition position(c.x, c.y, c.scale, c.angle);
    position.elevation = c.elevation;
    position.mirror = c.mirror ? 1 : 0;
    qixvSoftwareRenderDevice reference({kWidth, kHeight});
    auto expected = Complete(reference, image, position);
    auto actual = Complete(*device, image, position);
    KeepPng(*actual, std::string("tiles-") + c.name + "-gl");
    KeepPng(*expected, std::string("tiles-") + c.name + "-software");
    const Difference d = Compare(*actual, *expected);
    EXPECT_LE(d.largest, 1) << "at " << d.x << "," << d.y;
  }
}

// CMU-1-Small-Region (2220 x 2967, one level) at whole-pixel positions:
// scale 1 shows full-resolution texels one to one, scale 2 the tiles made
// at half size, both matching the library's own drawing of the region.
TEST_F(TileSceneGL, SlideReadsBackAsTheLibraryDrawsTheRegion)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  std::unique_ptr<qixFileImage> slide = OpenImage(qixString(testdata_path.string()));
  ASSERT_TRUE(slide);
  qixImage& image = *slide;
  const qixSize size = image.GetRawPixelDimensions();
  for (const int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    const qixPosition position(-150, 420, float(scale));
    auto actual = Complete(*device, image, position);
    KeepPng(*actual, "svs-scale" + std::to_string(scale) + "-gl");

    // View pixel (i, j) shows slide pixel round(W / 2) + x + (i - 128) * s.
    const std::int32_t left = std::int32_t(std::lround(size.width * 0.5)) - 150 - kWidth / 2 * scale;
    const std::int32_t top = std::int32_t(std::lround(size.height * 0.5)) + 420 - kHeight / 2 * scale;
    qixRawBufferImage expected(kWidth, kHeight, kRgb8);
    qixImageOptions options;
    options["usecolorprofile"] = true;
    options["zindex"] = 0;
    options["DebugTileGrid"] = false;
    image.ScaleFromROIToROI(expected, {left, top, left + kWidth * scale, top + kHeight * scale},
                            {0, 0, kWidth, kHeight}, options);
    KeepPng(expected, "svs-scale" + std::to_string(scale) + "-library");
    const Difference d = Compare(*actual, expected);
    EXPECT_LE(d.largest, 1) << "at " << d.x << "," << d.y;
  }
}

// The H&E sample at scale 1 without adjustments (drawn without the look-up
// table), then with gamma and levels (drawn through it, on the next frame
// and without a reload), then without again: each read-back is the
// library's drawing of the region, mapped through the view's table when
// there is one.
TEST_F(TileSceneGL, AdjustmentsComeAndGoWithTheTable)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  std::unique_ptr<qixFileImage> slide = OpenImage(qixString(testdata_path.string()));
  ASSERT_TRUE(slide);
  qixImage& image = *slide;
  const qixSize size = image.GetRawPixelDimensions();
  const qixPosition position(-150, 420, 1.0f);
  const std::int32_t left = std::int32_t(std::lround(size.width * 0.5)) - 150 - kWidth / 2;
  const std::int32_t top = std::int32_t(std::lround(size.height * 0.5)) + 420 - kHeight / 2;
  qixRawBufferImage library(kWidth, kHeight, kRgb8);
  qixImageOptions options;
  options["usecolorprofile"] = true;
  options["zindex"] = 0;
  options["DebugTileGrid"] = false;
  image.ScaleFromROIToROI(library, {left, top, left + kWidth, top + kHeight}, {0, 0, kWidth, kHeight}, options);

  TileScene scene(*device, image, 4);
  scene.loader->Start();
  ASSERT_TRUE(scene.RunUntilComplete(position));
  auto plain = device->ReadBack({0, 0, kWidth, kHeight});
  KeepPng(*plain, "svs-identity-gl");
  Difference d = Compare(*plain, library);
  EXPECT_LE(d.largest, 1) << "identity, at " << d.x << "," << d.y;

  {
    qixScopedLock lock(scene.state.GetLock());
    scene.state.parameters.gamma = 0.6f;
    scene.state.parameters.low = 20;
    scene.state.parameters.high = 230;
    scene.state.MarkChanged();
  }
  scene.Frame(position, true);
  EXPECT_TRUE(scene.complete) << "nothing to reload";
  auto adjusted = device->ReadBack({0, 0, kWidth, kHeight});
  KeepPng(*adjusted, "svs-adjusted-gl");
  qixLut lut;
  lut.Update(scene.state.parameters, 8);
  qixRawBufferImage mapped(kWidth, kHeight, kRgb8);
  for (int y = 0; y < kHeight; ++y) {
    const std::uint8_t* from = library.GetPixelAddress({0, y}, false);
    std::uint8_t* to = mapped.GetPixelAddress({0, y}, false);
    for (int x = 0; x < kWidth * 3; ++x)
      to[x] = static_cast<std::uint8_t>(lut.GetEntry(x % 3, from[x]));
  }
  d = Compare(*adjusted, mapped);
  EXPECT_LE(d.largest, 1) << "adjusted, at " << d.x << "," << d.y;
  EXPECT_GT(Compare(*adjusted, *plain).largest, 20) << "the adjustment shows";

  {
    qixScopedLock lock(scene.state.GetLock());
    scene.state.parameters = qixLutSettings();
    scene.state.MarkChanged();
  }
  scene.Frame(position, true);
  auto back = device->ReadBack({0, 0, kWidth, kHeight});
  d = Compare(*back, *plain);
  EXPECT_EQ(d.largest, 0) << "back at the identity, at " << d.x << "," << d.y;
}

}  // namespace
