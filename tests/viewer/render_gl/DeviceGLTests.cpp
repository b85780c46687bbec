// The OpenGL device on a hidden SDL window: the shared scenes against the
// software device, the draw modes that only it draws here, scissor and
// viewport clears, read-back, render targets, texture updates, refusals,
// outputs and the error check. Skips without a display or OpenGL 3.3.
// Set QIXV_RENDER_PNG_DIR to a folder to get the scenes as PNG files.
#include "foundation/qixColor.h"
#include "foundation/qixException.h"
#include "image/qixRawBufferImage.h"
#include "foundation/qixLanguageManager.h"
#include "rocket/gl/RenderInterfaceGL.h"
#include "rocket/gl/SdlGlWindow.h"
#include "viewer/render/qixvCachedPicture.h"
#include "viewer/render/qixvGLRenderDevice.h"
#include "viewer/render/qixvGLRoot.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include "tests/viewer/render/DeviceScenes.h"
#include "tests/viewer/support/GLTestDevice.h"

// Must stand before the GL header: the header declares the prototypes of extension functions only
// if this is already defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace qixvtest;

// The reference devices are made with this size too, so both sides cover the same pixels.
constexpr int kWindowWidth = 160, kWindowHeight = 120;

// Runs the action and gives the code of the qixException it throws, or 0 if it throws none. Other
// exception types pass through and fail the test. The message is written only on a throw, so a
// string used again keeps its earlier text when nothing is thrown.
int CodeOf(const std::function<void()>& action, qixString* message = nullptr)
{
  try {
    action();
  } catch (const qixException& e) {
    if (message != nullptr) *message = e.GetMessage();
    return e.GetErrorCode();
  }
  return 0;
}

// Every test gets a fresh window, root and device, so bindings and pixels do not carry over
// between tests.
class GLDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    Rocket::Core::String error;
    // A skip in SetUp leaves out the test body, but TearDown still runs and then has to cope with
    // pointers that may be empty.
    if (!gltest::OpenDevice(window, root, device, "viewer_render_gl_tests", kWindowWidth, kWindowHeight, error))
      GTEST_SKIP() << "no display with OpenGL 3.3: " << error;
  }

  void TearDown() override
  {
    // Device before root, and both while the window is still open, since GL objects can be deleted
    // only while their context exists.
    device.reset();
    root.reset();
  }

  // The scene area of the back buffer.
  std::unique_ptr<qixRawBufferImage> SceneArea() { return device->ReadBack({0, 0, kSceneWidth, kSceneHeight}); }

  // Declared in the order they depend on each other, so destruction in reverse keeps the window
  // until last.
  Rocket::GL::SdlGlWindow window;
  std::unique_ptr<qixvGLRoot> root;
  std::unique_ptr<qixvRenderDevice> device;
};

TEST_F(GLDeviceTest, ScenesMatchTheSoftwareDevice)
{
  ASSERT_EQ(device->GetSize(), (qixvSize{kWindowWidth, kWindowHeight}));
  qixvSoftwareRenderDevice reference({kWindowWidth, kWindowHeight});
  const char* pngFolder = std::getenv("QIXV_RENDER_PNG_DIR");
  for (const Scene& scene : ComparableScenes()) {
    SCOPED_TRACE(scene.name);
    // One scene function draws through the common device interface on both sides, so a difference
    // comes from the devices and not from the scene.
    scene.draw(reference);
    scene.draw(*device);
    device->EndFrame();
    auto expected = reference.ReadBack({0, 0, kSceneWidth, kSceneHeight});
    auto actual = SceneArea();
    if (pngFolder != nullptr) {
      // Saved before the comparison, so the pictures are there for a scene that fails as well.
      actual->SaveAs(qixString(pngFolder) + "/" + scene.name + "-gl.png");
      expected->SaveAs(qixString(pngFolder) + "/" + scene.name + "-software.png");
    }
    // One step per channel is allowed for rounding between GPU and software. EXPECT rather than
    // ASSERT lets the remaining scenes run after a mismatch.
    EXPECT_LE(MaxDifference(*expected, *actual), 1);
    // Present comes after the read-back, because a buffer swap leaves the back buffer's content
    // undefined.
    EXPECT_EQ(device->Present(), 0);
  }
}

TEST_F(GLDeviceTest, OtherOpenGLCodeOnTheContextBeforeTheFrameDoesNotDisturbIt)
{
  qixvSoftwareRenderDevice reference({kWindowWidth, kWindowHeight});
  // Relies on the list holding at least four scenes.
  const Scene scene = ComparableScenes()[3];
  scene.draw(reference);
  scene.draw(*device);  // binds the device's texture and buffers once

  // A second renderer on the same context. Its frame changes the GL state behind the device's
  // back: program, texture, buffers.
  Rocket::GL::RenderInterfaceGL gui;
  Rocket::Core::String error;
  ASSERT_TRUE(gui.Initialise(GetResourceFolder("shaders"), &error)) << error;
  gui.BeginFrame(kWindowWidth, kWindowHeight);
  const Rocket::Core::byte white[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                        255, 255, 255, 255, 255, 255, 255, 255};
  Rocket::Core::TextureHandle texture = 0;
  ASSERT_TRUE(gui.GenerateTexture(texture, white, Rocket::Core::Vector2i(2, 2)));
  // Vertex 0 stays at the origin, so the three make a triangle with 50-pixel legs, enough for a
  // real draw call.
  Rocket::Core::Vertex vertices[3] = {};
  vertices[1].position = Rocket::Core::Vector2f(50, 0);
  vertices[2].position = Rocket::Core::Vector2f(0, 50);
  const Rocket::Core::Index indices[3] = {0, 1, 2};
  gui.RenderGeometry(vertices, 3, indices, 3, texture, Rocket::Core::Vector2f(0, 0));
  gui.EndFrame();

  // Were the device to go by bindings remembered from its first draw, this one would use the other
  // renderer's texture or buffers. The reference was drawn once, and the repeated scene must still
  // match it.
  scene.draw(*device);
  auto expected = reference.ReadBack({0, 0, kSceneWidth, kSceneHeight});
  EXPECT_LE(MaxDifference(*expected, *SceneArea()), 1);
  gui.ReleaseTexture(texture);
}

// Each mode fills its own 4-pixel square in the top row, at x = 0, 4, 8 and 12, and one pixel
// inside each is checked at the end.
TEST_F(GLDeviceTest, DrawModesOnKnownPixels)
{
  StartScene(*device);  // background 0, 0, 128
  // Packed as alpha, red, green, blue, so this is red at alpha 128. The last argument of 1 marks
  // the alpha as meaningful; with 0 the data counts as opaque.
  auto halfRed = device->CreateTexture(SolidData(2, 2, 0x80FF0000u, 1), 0, "t");
  device->SetTexture(halfRed.get());
  device->SetDrawMode(qixvDrawTexture, 0);
  DrawQuad(*device, {0, 0, 4, 4});
  auto white = device->CreateTexture(SolidData(2, 2, 0xFFFFFFFFu, 0), 0, "t");
  device->SetTexture(white.get());
  // White times this factor is the same half red as the texture above, so both squares must come
  // out equal.
  device->SetDrawMode(qixvDrawFactor, 0x80FF0000u);
  DrawQuad(*device, {4, 0, 8, 4});
  device->SetTexture(nullptr);
  device->SetDrawMode(qixvDrawDiffuse, 0);
  // No texture here: the colour comes from the vertices alone.
  std::array<qixvVertex, 4> quad = qixvRenderDevice::MakeQuadVertices({8, 0, 12, 4}, {});
  for (qixvVertex& v : quad)
    v.colour = 0xFF00FF00u;
  DrawVertices(*device, qixvTriangleStrip, {quad.begin(), quad.end()});
  // Opaque data with alpha bytes 0 still draws opaque in a blended mode.
  auto opaque = device->CreateTexture(SolidData(2, 2, 0x0000FFFFu, 0), 0, "t");
  device->SetTexture(opaque.get());
  device->SetDrawMode(qixvDrawTexture, 0);
  DrawQuad(*device, {12, 0, 16, 4});
  auto image = SceneArea();
  // Blending over blue 128 gives red 255 * 128 / 255 = 128 and blue 128 * (1 - 128 / 255), about
  // 64, with one step left for rounding.
  EXPECT_NEAR(static_cast<int>(RgbAt(*image, 1, 1) >> 16), 128, 1);
  EXPECT_NEAR(static_cast<int>(RgbAt(*image, 1, 1) & 0xFF), 64, 1);
  EXPECT_EQ(RgbAt(*image, 1, 1), RgbAt(*image, 5, 1));
  EXPECT_EQ(RgbAt(*image, 9, 1), 0x00FF00u);
  EXPECT_EQ(RgbAt(*image, 13, 1), 0x00FFFFu);
}

TEST_F(GLDeviceTest, UnknownModesDrawLikeModeZero)
{
  qixLutSettings settings;
  settings.gamma = 0.5f;
  const qixLut lut(settings);
  auto lutTexture = device->CreateLutTexture(lut);
  auto texture = device->CreateTexture(PatternData(8, 8, 0), 0, "t");
  // Each call starts a new scene, so the second picture cannot inherit pixels from the first. The
  // odd factor would show if the unknown mode used it.
  auto draw = [&](qixvDrawMode mode) {
    StartScene(*device);
    device->SetTexture(texture.get());
    device->SetLutTexture(lutTexture.get());
    device->SetDrawMode(mode, 0x12345678u);
    DrawQuad(*device, {0, 0, 8, 8});
    return SceneArea();
  };
  auto modeZero = draw(qixvDrawOpaque);
  auto modeSeven = draw(static_cast<qixvDrawMode>(7));
  EXPECT_EQ(MaxDifference(*modeZero, *modeSeven), 0);
  // Pattern texel (3, 2) is red 48, green 32, blue 40. Mode 0 with a table set sends each channel
  // through its own entry, 0 for red to 2 for blue.
  EXPECT_EQ(RgbAt(*modeZero, 3, 2), lut.GetEntry(0, 48) << 16 | lut.GetEntry(1, 32) << 8 | lut.GetEntry(2, 40));
}

TEST_F(GLDeviceTest, GridLines)
{
  StartScene(*device);
  // Lines at world x -19.5 + 10k: screen columns 0.5 + 10k, pixel centres.
  device->SetMatrix(2, qixvMatrix::Translation(20.0f, 15.0f));
  // Scaling makes the unit quad 40 by 30 around the origin, and the translation moves it to screen
  // 0..40 by 0..30.
  device->SetMatrix(1, qixvMatrix::Scaling(40.0f, 30.0f));
  // The second rectangle holds the first line's position and then the spacing: -19.5 + 20 = 0.5
  // across and -14.5 + 15 = 0.5 down, then every 10 pixels.
  ASSERT_TRUE(device->SetGridParameters(true, {41, 31, 64, 64}, {-19.5f, -14.5f, 10, 10}, {1, 1, 1, 1}));
  device->SetTexture(nullptr);
  device->SetDrawMode(qixvDrawGrid, 0);
  DrawQuad(*device, {-0.5f, -0.5f, 0.5f, 0.5f});
  // The grid is switched off again before the picture is read.
  device->SetGridParameters(false, {}, {}, {});
  auto image = SceneArea();
  // (10, 5) is on a vertical line and (15, 10) on a horizontal one. Columns 9 and 11 stay
  // background, so a line is exactly one pixel wide.
  EXPECT_EQ(RgbAt(*image, 10, 5), 0xFFFFFFu);
  EXPECT_EQ(RgbAt(*image, 15, 10), 0xFFFFFFu);
  EXPECT_EQ(RgbAt(*image, 9, 5), 0x000080u);
  EXPECT_EQ(RgbAt(*image, 11, 5), 0x000080u);
  EXPECT_EQ(RgbAt(*image, 13, 13), 0x000080u);
  // Row 20 carries a line, but column 50 is beyond the 40-pixel quad.
  EXPECT_EQ(RgbAt(*image, 50, 20), 0x000080u);
}

TEST_F(GLDeviceTest, ScissorIsClampedAndClearsFollowTheViewport)
{
  StartScene(*device);
  device->SetScissorRect({-10, -10, 5000, 5000});
  device->EnableScissor(true);
  GLint box[4] = {};
  // Asked from GL itself, since the clamping shows in the state that reaches the driver. GL gives
  // x, y, width, height.
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ((std::vector<int>{box[0], box[1], box[2], box[3]}),
            (std::vector<int>{0, 0, kWindowWidth, kWindowHeight}));

  device->SetViewport({0, 0, kWindowWidth, kWindowHeight});
  // Two pixels by one, far from the small viewport used next, so that the clear limited to both
  // has no pixel to fill.
  device->SetScissorRect({10, 20, 12, 21});
  device->Clear(qixColor(0.0f, 1.0f, 0.0f));  // the whole buffer despite the scissor
  device->SetViewport({30, 10, 40, 16});
  device->Clear(qixColor(1.0f, 0.0f, 0.0f));  // within the scissor only: nothing
  device->EnableScissor(false);
  device->Clear(qixColor(0.0f, 0.0f, 1.0f));  // the viewport only
  // An empty rectangle reads the whole back buffer.
  auto image = device->ReadBack({0, 0, 0, 0});
  ASSERT_EQ(image->GetRawPixelDimensions(), (qixSize{kWindowWidth, kWindowHeight}));
  // Right and bottom are exclusive: (30, 10) and (39, 15) are the corner pixels inside the
  // viewport, and the next pixels out at 29, 40 and row 16 must still be green.
  EXPECT_EQ(RgbAt(*image, 30, 10), 0x0000FFu);
  EXPECT_EQ(RgbAt(*image, 39, 15), 0x0000FFu);
  EXPECT_EQ(RgbAt(*image, 29, 10), 0x00FF00u);
  EXPECT_EQ(RgbAt(*image, 40, 15), 0x00FF00u);
  EXPECT_EQ(RgbAt(*image, 30, 16), 0x00FF00u);
  EXPECT_EQ(RgbAt(*image, 0, 0), 0x00FF00u);
  EXPECT_EQ(RgbAt(*image, kWindowWidth - 1, kWindowHeight - 1), 0x00FF00u);
}

TEST_F(GLDeviceTest, ReadBackOfARectangle)
{
  device->SetViewport({0, 0, kWindowWidth, kWindowHeight});
  device->Clear(qixColor(0.0f, 0.0f, 0.0f));
  PixelSpace(*device);
  auto texture = device->CreateTexture(PatternData(16, 16, 0), 0, "t");
  device->SetTexture(texture.get());
  device->SetDrawMode(qixvDrawOpaque, 0);
  DrawQuad(*device, {10, 20, 26, 36});
  // The rectangle starts at the quad's corner, so texel (x, y) is at (x, y) of the part. A row
  // order error would move it.
  auto part = device->ReadBack({10, 20, 110, 70});
  ASSERT_EQ(part->GetRawPixelDimensions(), (qixSize{100, 50}));
  EXPECT_EQ(RgbAt(*part, 0, 0), 0x000000u);
  EXPECT_EQ(RgbAt(*part, 3, 2), 0x302028u);  // texel (3, 2)
  EXPECT_EQ(RgbAt(*part, 16, 0), 0x000000u);
  // A rectangle reaching past the window is cut to it: 160 - 150 = 10 by 120 - 100 = 20.
  EXPECT_EQ(device->ReadBack({150, 100, 400, 400})->GetRawPixelDimensions(), (qixSize{10, 20}));
  // With nothing left inside the window the call throws instead of returning an empty image.
  EXPECT_EQ(CodeOf([&] { device->ReadBack({500, 500, 600, 600}); }), 8);
}

TEST_F(GLDeviceTest, UpdateOfAnotherSizeIsRefusedAndKeepsThePixels)
{
  auto texture = device->CreateTexture(SolidData(256, 256, 0xFF112233u, 0), 0, "t");
  qixString message;
  // One row short is enough to be refused; the whole-texture update takes the texture's exact size
  // only.
  EXPECT_EQ(CodeOf([&] { texture->Update(SolidData(256, 255, 0xFF445566u, 0)); }, &message), 8);
  EXPECT_EQ(message, "texture size does not match");
  StartScene(*device);
  device->SetTexture(texture.get());
  device->SetDrawMode(qixvDrawOpaque, 0);
  DrawQuad(*device, {0, 0, 4, 4});
  EXPECT_EQ(RgbAt(*SceneArea(), 1, 1), 0x112233u);
  // The texture stays bound, so the next draw must show the new pixels without another SetTexture.
  texture->Update(SolidData(256, 256, 0xFF445566u, 0));
  DrawQuad(*device, {0, 0, 4, 4});
  EXPECT_EQ(RgbAt(*SceneArea(), 1, 1), 0x445566u);
}

TEST_F(GLDeviceTest, RegionUpdatesReplaceOnlyTheirRegionAndRefusePastAnEdge)
{
  auto texture = device->CreateTexture(SolidData(16, 16, 0xFF112233u, 0), 0, "t");
  // Regions that pass an edge change nothing.
  const struct {
    // 13 + 4 = 17 passes the right or bottom edge of 16, -1 passes the left, and 17 is wider than
    // the texture. Unlike Update, these refusals return false and do not throw.
    int width, height, x, y;
  } refused[] = {{4, 4, 13, 0}, {4, 4, 0, 13}, {4, 4, -1, 0}, {17, 1, 0, 0}};
  for (const auto& r : refused)
    EXPECT_FALSE(texture->UpdateRegion(SolidData(r.width, r.height, 0xFF778899u, 0), r.x, r.y)) << r.x << "," << r.y;
  // Covers x 8 to 11 and y 4 to 6. Width and height differ, as do x and y, so a swap of either
  // pair would show below.
  EXPECT_TRUE(texture->UpdateRegion(SolidData(4, 3, 0xFF445566u, 0), 8, 4));
  device->SetViewport({0, 0, kWindowWidth, kWindowHeight});
  device->Clear(qixColor(0.0f, 0.0f, 0.0f));
  PixelSpace(*device);
  device->SetTexture(texture.get());
  device->SetDrawMode(qixvDrawOpaque, 0);
  // Drawn at one texel per pixel, so the loop can check every texel, including that no refused
  // colour got in.
  DrawQuad(*device, {0, 0, 16, 16});
  auto picture = device->ReadBack({0, 0, 16, 16});
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= 8 && x < 12 && y >= 4 && y < 7;
      EXPECT_EQ(RgbAt(*picture, x, y), inside ? 0x445566u : 0x112233u) << x << "," << y;
    }
}

TEST_F(GLDeviceTest, RenderTargets)
{
  StartScene(*device);
  // Larger than the window on both sides, so a target still tied to the window's size or viewport
  // would be found out.
  auto first = device->CreateRenderTarget({300, 200});
  auto second = device->CreateRenderTarget({5, 5});
  // The count is not part of the common interface; the cast to a reference throws if the device is
  // of another type.
  auto& gl = dynamic_cast<qixvGLRenderDevice&>(*device);
  EXPECT_EQ(gl.GetRenderTargetCount(), 2u);
  first->Begin();
  // Begin switches the viewport to the target, and End must put the window's back.
  EXPECT_EQ(device->GetViewport(), (qixvRect{0, 0, 300, 200}));
  device->Clear(qixColor(1.0f, 0.0f, 0.5f));
  // A textured quad at the top left: rows must not come out upside down.
  PixelSpace(*device);
  auto texture = device->CreateTexture(PatternData(8, 8, 0), 0, "t");
  device->SetTexture(texture.get());
  device->SetDrawMode(qixvDrawOpaque, 0);
  DrawQuad(*device, {0, 0, 8, 8});
  first->End();
  EXPECT_EQ(device->GetViewport(), (qixvRect{0, 0, kWindowWidth, kWindowHeight}));
  auto image = first->ReadBack();
  ASSERT_EQ(image->GetRawPixelDimensions(), (qixSize{300, 200}));
  // GL counts rows from the bottom; without the flip this texel would be found at y = 200 - 1 - 2
  // = 197.
  EXPECT_EQ(RgbAt(*image, 3, 2), 0x302028u);
  // Stray pixels are counted and checked once, rather than with one expectation for each of 60000
  // pixels.
  int others = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      others += (x >= 8 || y >= 8) && RgbAt(*image, x, y) != 0xFF0080u;
  EXPECT_EQ(others, 0);
  EXPECT_EQ(RgbAt(*SceneArea(), 3, 2), 0x000080u) << "the back buffer kept its pixels";

  first.reset();
  // Targets are released while the device still exists, and its count must fall with them.
  second.reset();
  EXPECT_EQ(gl.GetRenderTargetCount(), 0u);
}

// A widget's picture kept in a target and drawn from it: the same pixels,
// the right way up, wherever it is drawn; kept until the key changes.
TEST_F(GLDeviceTest, KeptPicturesAreDrawnFromTheirTargetsTheRightWayUp)
{
  StartScene(*device);
  qixvCachedPicture picture;
  const qixvSize size{40, 30};
  const qixvCachedPicture::Key key{1.0, 2.0};
  // The plan depends on the calls before it. A key seen for the first time is drawn directly, the
  // same key again asks for drawing into the target, and once that has been kept the answer is to
  // compose.
  EXPECT_EQ(picture.PlanFrame(*device, size, key), qixvCachedPicture::kDrawDirect) << "a new key";
  ASSERT_EQ(picture.PlanFrame(*device, size, key), qixvCachedPicture::kDrawKept);
  ASSERT_TRUE(picture.BeginDrawing(*device));
  EXPECT_EQ(device->GetViewport(), (qixvRect{0, 0, 40, 30}));
  device->Clear(qixColor(1.0f, 0.0f, 0.5f));
  PixelSpace(*device);
  auto texture = device->CreateTexture(PatternData(8, 8, 0), 0, "t");
  device->SetTexture(texture.get());
  device->SetDrawMode(qixvDrawOpaque, 0);
  DrawQuad(*device, {0, 0, 8, 8});
  // Ends the drawing into the target; from here on the picture counts as kept.
  picture.EndDrawing(*device, true);
  EXPECT_TRUE(picture.IsKept());
  EXPECT_EQ(picture.PlanFrame(*device, size, key), qixvCachedPicture::kCompose);
  // Same 40 by 30 size as the picture, so nothing is scaled: picture pixel (3, 2) lands on (23,
  // 12).
  picture.Compose(*device, {20, 10, 60, 40});
  device->EndFrame();
  auto image = device->ReadBack({0, 0, 0, 0});
  EXPECT_EQ(RgbAt(*image, 23, 12), 0x302028u) << "texel (3, 2) of the pattern";
  // The picture's last pixel and one just right of the pattern, both still in the clear colour;
  // 0.5 became 0x80.
  EXPECT_EQ(RgbAt(*image, 20 + 39, 10 + 29), 0xFF0080u);
  EXPECT_EQ(RgbAt(*image, 20 + 10, 10 + 2), 0xFF0080u);
  EXPECT_EQ(RgbAt(*image, 19, 12), 0x000080u) << "nothing beside the picture";
  EXPECT_EQ(RgbAt(*image, 23, 41), 0x000080u);
  // One changed value in the key is enough to drop the kept picture and begin again with direct
  // drawing.
  EXPECT_EQ(picture.PlanFrame(*device, size, {1.0, 3.0}), qixvCachedPicture::kDrawDirect) << "another key";
  EXPECT_FALSE(picture.IsKept());
}

TEST_F(GLDeviceTest, Refusals)
{
  auto buffer = device->CreateVertexBuffer(std::vector<qixvVertex>(3));
  device->SetVertexBuffer(buffer.get());
  qixString message;
  // A buffer is bound first, so the refusal is for the primitive type and not for a missing
  // buffer.
  EXPECT_EQ(CodeOf([&] { device->Draw(static_cast<qixvPrimitiveType>(3), 0, 3); }, &message), 8);
  EXPECT_EQ(message, "invalid primitive type");
  // Null is refused for buffers, while SetTexture takes it to mean no texture.
  EXPECT_EQ(CodeOf([&] { device->SetVertexBuffer(nullptr); }, &message), 8);
  EXPECT_EQ(message, "qixvGLRenderDevice::SetVertexBuffer");
  EXPECT_EQ(CodeOf([&] { device->SetIndexBuffer(nullptr); }), 8);
  qixvSoftwareRenderDevice software({4, 4});
  // A texture of the software device has the right interface but no GL object behind it, so the
  // device checks the type.
  auto foreign = software.CreateTexture(SolidData(1, 1, 0, 0), 0, "t");
  EXPECT_EQ(CodeOf([&] { device->SetTexture(foreign.get()); }, &message), 8);
  EXPECT_EQ(message, "not qixvGLTexture");
  // An empty window description gives the graphics error code, not the 8 of a bad argument.
  EXPECT_EQ(CodeOf([&] { root->CreateRenderDevice({}); }), 2054);
}

TEST_F(GLDeviceTest, ErrorsBecomeExceptionsWithTheirLabel)
{
  // Not a valid capability, so GL records an error and keeps it until it is asked for.
  // CheckGLResult asks, throws with the label in front, and so leaves nothing for the second
  // check.
  glEnable(0xFFFF);
  qixString message;
  EXPECT_EQ(CodeOf([] { CheckGLResult("glEnable"); }, &message), 2054);
  EXPECT_EQ(message, "glEnable - an unacceptable value was given for an enumerated argument.");
  EXPECT_EQ(CodeOf([] { CheckGLResult("again"); }), 0) << "the flag was cleared";
  // A code without a known text is shown as eight hexadecimal digits.
  EXPECT_EQ(GLResultText(0x1234), "0x00001234");
}

TEST_F(GLDeviceTest, OutputsAndMonitors)
{
  const std::int32_t outputs = root->GetOutputCount();
  ASSERT_GE(outputs, 1);
  EXPECT_EQ(root->GetOutputMonitor(0), 0);
  // Indexes run from 0, so the count itself is the first one past the end and has no monitor.
  EXPECT_EQ(root->GetOutputMonitor(outputs), qixvNoMonitor);
  const std::vector<qixvMonitorInfo> monitors = EnumerateMonitors();
  // An ASSERT, since monitors[0] is read below; outputs is at least 1 by then.
  ASSERT_EQ(static_cast<std::int32_t>(monitors.size()), outputs);
  EXPECT_GT(monitors[0].width, 0);
  EXPECT_GT(monitors[0].height, 0);
  // Two calls in a row must agree; the amount itself depends on the machine.
  EXPECT_EQ(device->GetVideoMemory(), device->GetVideoMemory());
  EXPECT_EQ(device->GetPixelFormat(), (qixPixelFormat{8, 3, 2, 4, 2}));
}

TEST_F(GLDeviceTest, ASecondWindowWithItsOwnContext)
{
  Rocket::GL::SdlGlWindow other;
  ASSERT_TRUE(other.Open("second", 32, 32, true));
  auto second = root->CreateRenderDevice({other.GetWindow(), nullptr});
  EXPECT_GT(second->GetDeviceNumber(), device->GetDeviceNumber());
  second->BeginFrame();
  second->Clear(qixColor(1.0f, 1.0f, 0.0f));
  // The first device draws between the second one's clear and its read-back. Each device has to
  // make its own context current, or the blue scene would land in the other window.
  StartScene(*device);
  EXPECT_EQ(RgbAt(*second->ReadBack({}), 5, 5), 0xFFFF00u);
  EXPECT_EQ(RgbAt(*SceneArea(), 5, 5), 0x000080u);
  // Released here, while its window is still open.
  second.reset();
}

// Last: the switch stays on for the rest of the process.
TEST_F(GLDeviceTest, WorkaroundTexturesShowTheSamePixels)
{
  qixvSoftwareRenderDevice reference({kWindowWidth, kWindowHeight});
  const Scene scene = ComparableScenes()[0];
  scene.draw(reference);
  // Switched on after the reference is drawn and before the device draws, so that the textures the
  // scene makes are of the workaround kind.
  EnableIntelHd520Workaround();
  ASSERT_TRUE(IsIntelHd520WorkaroundEnabled());
  scene.draw(*device);
  auto expected = reference.ReadBack({0, 0, kSceneWidth, kSceneHeight});
  EXPECT_LE(MaxDifference(*expected, *SceneArea()), 1);
  // The decision rests on the renderer's name, where the model may stand amid other text.
  EXPECT_TRUE(NeedsIntelHd520Workaround("Mesa Intel(R) HD Graphics 520 (SKL GT2)"));
  EXPECT_FALSE(NeedsIntelHd520Workaround("llvmpipe (LLVM 15.0.6, 256 bits)"));
}

}  // namespace
