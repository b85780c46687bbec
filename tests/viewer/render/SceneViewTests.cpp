// The camera against GLM (header-only, used here only as an oracle) and the
// worked examples of the view transform.
#include "viewer/render/qixvSceneView.h"

#include <gtest/gtest.h>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_projection.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/glm.hpp>

#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;

// Scale is world units per pixel, angle and elevation are in degrees, and size is the whole view
// in pixels. An empty rect stands for the whole view.
struct ViewCase {
  const char* name;
  float x, y, scale, angle, elevation;
  bool mirror;
  qixvSize size;
  qixvRect rect;
};

qixPosition MakePosition(const ViewCase& c)
{
  qixPosition p(c.x, c.y, c.scale, c.angle);
  p.elevation = c.elevation;
  p.mirror = c.mirror ? 1 : 0;
  return p;
}

// The oracle's camera, from the stated formulas with single-precision sines.
struct OracleCamera {
  glm::dvec3 eye, target, up;
};

// The eye sits at the distance where a 45 degree field of view covers exactly height x scale world
// units at the target. For "flat" that is 600 / (2 x tan 22.5°) x 2, about 1448.5. At elevation 0
// and angle 0 the eye is straight above the target and up is (0, -1, 0), so world y grows down the
// screen. Up stays perpendicular to the line of sight at other tilts too.
OracleCamera Camera(const ViewCase& c)
{
  const float e = c.elevation * kPi / 180.0f;
  const float a = c.angle * kPi / 180.0f;
  const double d = (c.size.height / (2.0f * std::tan(kPi / 8.0f))) * c.scale;
  OracleCamera o;
  o.target = {c.x, c.y, 0.0};
  o.eye = {c.x + d * std::sin(e) * std::sin(a), c.y - d * std::sin(e) * std::cos(a), d * std::cos(e)};
  o.up = {std::cos(e) * std::sin(a), -std::cos(e) * std::cos(a), -std::sin(e)};
  return o;
}

glm::dmat4 Perspective(const ViewCase& c, double nearPlane)
{
  glm::dmat4 p = glm::perspectiveLH_ZO(glm::radians(45.0), double(c.size.width) / c.size.height, nearPlane, 2000000.0);
  // Mirroring belongs to the projection: negating the x scale flips clip space left to right. The
  // camera matrix is therefore compared without any mirroring, even in the mirrored cases.
  if (c.mirror)
    p[0][0] = -p[0][0];
  return p;
}

// Row r, column c of the row-vector matrix is GLM's m[r][c] (the transpose
// of a column-vector matrix, read column by column). Large translations
// (far from the slide's centre) are held in floats: there the tolerance is
// relative.
void ExpectMatrixNear(const qixvMatrix& ours, const glm::dmat4& oracle, double tolerance)
{
  // The relative part takes over once an entry exceeds tolerance / 1e-6, so above 1000 for a
  // tolerance of 1e-3. A translation of 250000 may then differ by 0.25.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(ours.At(r, c), oracle[r][c], std::max(tolerance, std::abs(oracle[r][c]) * 1e-6))
          << "row " << r << " column " << c;
}

// A world point through view and projection to whole-view pixels.
qixPointF Pipeline(const qixvMatrix& view, const qixvMatrix& projection, const qixvRect& rect, float x, float y)
{
  // Points are row vectors, so the view matrix applies first and the projection second. After the
  // division by w, x runs from -1 at the rectangle's left edge to 1 at its right, while y is 1 at
  // the top and has to be flipped for pixel rows.
  const qixvFloat4 v = view.Transform({x, y, 0.0f, 1.0f});
  const qixvFloat4 p = projection.Transform(v);
  const float nx = p[0] / p[3];
  const float ny = p[1] / p[3];
  return {rect.left + (nx + 1.0f) * 0.5f * rect.Width(), rect.top + (1.0f - ny) * 0.5f * rect.Height()};
}

// Elevation 0 selects the orthographic projection, any other value the perspective one. The
// steepest tilt is 60 degrees: with half the field of view, 22.5, the top edge looks 82.5 degrees
// away from the vertical and still meets the slide. From 67.5 degrees on, rays at the top would
// miss it and the unprojection test would have no point to compare.
const ViewCase kCases[] = {
    {"flat", 100, 50, 2, 0, 0, false, {800, 600}, {}},
    {"rotated", 100, 50, 2, 90, 0, false, {800, 600}, {}},
    {"mirrored", 100, 50, 2, 0, 0, true, {800, 600}, {}},
    {"oblique", -1234.5f, 777.25f, 0.75f, 33, 0, false, {1024, 768}, {}},
    {"tilted", 500, -200, 4, 20, -40, false, {800, 600}, {}},
    {"tiltedMirrored", 0, 0, 1.5f, 200, -60, true, {640, 480}, {}},
    {"deepZoom", 250000, -125000, 0.25f, 0, -10, false, {1920, 1080}, {}},
};

class SceneViewOracle : public testing::TestWithParam<ViewCase> {};

TEST_P(SceneViewOracle, CameraMatrixMatchesLookAt)
{
  const ViewCase& c = GetParam();
  qixvSceneView view(MakePosition(c), c.size, c.rect);
  qixvFloat4 eye{};
  qixvFloat4 target{};
  // Passing true asks for the perspective camera even when the elevation is 0; the flat tests
  // below pass false.
  const qixvMatrix ours = view.GetViewMatrix(true, &eye, &target);
  const OracleCamera o = Camera(c);
  ExpectMatrixNear(ours, glm::lookAtLH(o.eye, o.target, o.up), 1e-3);
  // Points are floats: far from the centre their last bits are coarser.
  EXPECT_NEAR(eye[0], o.eye.x, std::max(1e-3, std::abs(o.eye.x) * 1e-7));
  // In "deepZoom" y is near -125000, where neighbouring floats are 1/128 apart; the relative term
  // allows about 0.0125 there.
  EXPECT_NEAR(eye[1], o.eye.y, std::max(1e-3, std::abs(o.eye.y) * 1e-7));
  EXPECT_NEAR(eye[2], o.eye.z, std::max(1e-3, std::abs(o.eye.z) * 1e-7));
  EXPECT_NEAR(target[0], c.x, 1e-3);
  EXPECT_NEAR(target[1], c.y, 1e-3);
}

TEST_P(SceneViewOracle, ScreenToImageMatchesUnprojection)
{
  const ViewCase& c = GetParam();
  const qixvSceneView view(MakePosition(c), c.size, c.rect);
  const OracleCamera o = Camera(c);
  const glm::dmat4 camera = glm::lookAtLH(o.eye, o.target, o.up);
  const glm::dmat4 projection = Perspective(c, 1000.0);
  const glm::dvec4 viewport(0, 0, c.size.width, c.size.height);
  // The last point lies 100 pixels outside the view, so the conversion must extrapolate and not
  // clamp.
  const qixPoint points[] = {{0, 0}, {c.size.width / 2, c.size.height / 2}, {c.size.width - 1, 17},
                             {13, c.size.height - 1}, {c.size.width + 100, c.size.height + 100}};
  for (const qixPoint& s : points) {
    // GLM counts window rows from the bottom.
    const double wy = c.size.height - s.y;
    const glm::dvec3 a = glm::unProjectZO(glm::dvec3(s.x, wy, 0.0), camera, projection, viewport);
    const glm::dvec3 b = glm::unProjectZO(glm::dvec3(s.x, wy, 1.0), camera, projection, viewport);
    // Walks along the ray from a to b until z is 0: with a.z = 2 and b.z = -6 the factor is 2 /
    // -8, which gives a + 0.25 x (b - a). It also holds when the near plane of 1000 already lies
    // behind the slide, as in "deepZoom", whose eye is only about 326 units from its target.
    const glm::dvec3 hit = a - (b - a) * (a.z / (b.z - a.z));
    const qixPointF ours = view.ScreenToImage(s);
    // The allowance grows with the distance from the origin: around (250000, -125000) it is 0.375
    // world units.
    const double tolerance = 1e-3 * std::max(1.0, std::abs(hit.x) / 1000.0 + std::abs(hit.y) / 1000.0);
    EXPECT_NEAR(ours.x, hit.x, tolerance) << s.x << "," << s.y;
    EXPECT_NEAR(ours.y, hit.y, tolerance) << s.x << "," << s.y;
  }
}

TEST_P(SceneViewOracle, ImageToScreenMatchesProjection)
{
  const ViewCase& c = GetParam();
  const qixvSceneView view(MakePosition(c), c.size, c.rect);
  const OracleCamera o = Camera(c);
  const glm::dmat4 camera = glm::lookAtLH(o.eye, o.target, o.up);
  // The near plane affects depth only, not the x and y compared here. The perspective oracle
  // serves the flat cases too, because at elevation 0 the camera distance makes the slide plane
  // appear at the same scale as the orthographic view.
  const glm::dmat4 projection = Perspective(c, 1.0);
  const glm::dvec4 viewport(0, 0, c.size.width, c.size.height);
  const qixPointF points[] = {{c.x, c.y}, {c.x + 150.3f, c.y - 20.6f}, {c.x - 77.0f, c.y + 301.9f}};
  for (const qixPointF& p : points) {
    const glm::dvec3 w = glm::projectZO(glm::dvec3(p.x, p.y, 0.0), camera, projection, viewport);
    const double sx = w.x;
    const double sy = c.size.height - w.y;
    const qixPoint ours = view.ImageToScreen(p);
    // ImageToScreen returns whole pixels, so rounding to the nearest may differ from the exact
    // projection by half a pixel. Truncation could be off by nearly one and would fail.
    EXPECT_NEAR(ours.x, sx, 0.5 + 1e-3) << p.x << "," << p.y;
    EXPECT_NEAR(ours.y, sy, 0.5 + 1e-3) << p.x << "," << p.y;
  }
}

TEST_P(SceneViewOracle, ProjectionMatchesOrthographicOrPerspective)
{
  const ViewCase& c = GetParam();
  qixvSceneView view(MakePosition(c), c.size, c.rect);
  const qixvMatrix ours = view.GetProjectionMatrix();
  if (c.elevation == 0.0f) {
    const double w = c.size.width;
    const double h = c.size.height;
    // Swapping left and right mirrors the orthographic view. Passing h as the bottom and 0 as the
    // top makes y grow downwards, as pixel rows do.
    const double left = c.mirror ? w : 0.0;
    const double right = c.mirror ? 0.0 : w;
    ExpectMatrixNear(ours, glm::orthoLH_ZO(left, right, h, 0.0, -1.0, 1.0), 1e-6);
  } else {
    ExpectMatrixNear(ours, Perspective(c, 1.0), 1e-5);
  }
}

INSTANTIATE_TEST_SUITE_P(Views, SceneViewOracle, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

// No snapping in the flat cases (the scales are no powers of two at right
// angles, or the positions are whole), so the matrix is the plain
// composition.
TEST(SceneView, FlatViewMatchesTranslateRotateScale)
{
  for (const ViewCase& c : kCases) {
    if (c.elevation != 0.0f)
      continue;
    SCOPED_TRACE(c.name);
    qixvSceneView view(MakePosition(c), c.size, c.rect);
    // Called for its effect, not its result: it replaces an empty rectangle with the whole view
    // before the flat matrix is requested.
    view.GetProjectionMatrix();
    const qixvMatrix ours = view.GetViewMatrix(false);
    glm::dmat4 m(1.0);
    // GLM multiplies on the right, so a point passes through these steps from last to first. In
    // "rotated", world (300, 50) becomes (200, 0) relative to the position, (0, -200) after the
    // turn, (0, -100) after scaling and (400, 200) on screen.
    m = glm::translate(m, glm::dvec3(std::round(c.size.width * 0.5), std::round(c.size.height * 0.5), 0.0));
    m = glm::scale(m, glm::dvec3(1.0 / c.scale, 1.0 / c.scale, 1.0));
    m = glm::rotate(m, -double(c.angle * kPi / 180.0f), glm::dvec3(0, 0, 1));
    m = glm::translate(m, glm::dvec3(-c.x, -c.y, 0.0));
    ExpectMatrixNear(ours, m, 1e-3);
  }
}


struct ExampleCase {
  const char* name;
  float angle;
  bool mirror;
  qixPointF world;
  qixPoint screen;
};

class SceneViewExamples : public testing::TestWithParam<ExampleCase> {};

// Position (100, 50), scale 2, an 800 x 600 view: the flat pipeline and
// ImageToScreen put the world point at the same pixel.
TEST_P(SceneViewExamples, FlatPipelineAndConversionAgree)
{
  const ExampleCase& c = GetParam();
  qixPosition p(100, 50, 2, c.angle);
  p.mirror = c.mirror ? 1 : 0;
  qixvSceneView view(p, {800, 600});
  // The view matrix leaves mirroring out, so the mirrored example lands on x = 500 until the
  // projection reflects it about the centre, 400, to 300.
  const qixvMatrix projection = view.GetProjectionMatrix();
  const qixvMatrix flat = view.GetViewMatrix(false);
  const qixPointF drawn = Pipeline(flat, projection, view.rectangle, c.world.x, c.world.y);
  EXPECT_NEAR(drawn.x, c.screen.x, 1e-3);
  EXPECT_NEAR(drawn.y, c.screen.y, 1e-3);
  EXPECT_EQ(view.ImageToScreen(c.world), c.screen);
  const qixPointF back = view.ScreenToImage(c.screen);
  EXPECT_NEAR(back.x, c.world.x, 1e-2);
  EXPECT_NEAR(back.y, c.world.y, 1e-2);
}

INSTANTIATE_TEST_SUITE_P(Examples, SceneViewExamples,
                         testing::Values(ExampleCase{"centre", 0, false, {100, 50}, {400, 300}},
                                         ExampleCase{"right", 0, false, {300, 50}, {500, 300}},
                                         ExampleCase{"rotatedUp", 90, false, {300, 50}, {400, 200}},
                                         ExampleCase{"mirrored", 0, true, {300, 50}, {300, 300}}),
                         [](const testing::TestParamInfo<ExampleCase>& info) { return std::string(info.param.name); });

// The translation (-10.7, 3.2) is rounded to whole screen pixels, which are multiples of 4 world
// units here: -2.675 becomes -3 and 0.8 becomes 1, hence (-12, 4). Row 3 holds the translation, so
// the world origin lands on (403, 299) instead of (402.675, 299.2).
TEST(SceneView, TranslationSnapsAtPowerOfTwoScalesAndRightAngles)
{
  qixvSceneView view(qixPosition(10.7f, -3.2f, 4, 180), {800, 600});
  view.GetProjectionMatrix();
  const qixvMatrix m = view.GetViewMatrix(false);
  // (-12, 4) through a half turn at scale 4, about the view centre.
  EXPECT_NEAR(m.At(3, 0), 400 + 12.0 / 4, 1e-3);
  EXPECT_NEAR(m.At(3, 1), 300 - 4.0 / 4, 1e-3);

  struct Unsnapped {
    float scale;
    float angle;
  };
  // Each pair breaks just one condition: 3 is no power of two, and 45 degrees is no right angle.
  // At scale 3 the x translation must stay at 400 + 10.7 / 3 = 403.567; snapping would give 404.
  for (const Unsnapped u : {Unsnapped{3, 180}, Unsnapped{4, 45}}) {
    qixvSceneView other(qixPosition(10.7f, -3.2f, u.scale, u.angle), {800, 600});
    other.GetProjectionMatrix();
    const qixvMatrix n = other.GetViewMatrix(false);
    const double a = -u.angle * kPi / 180.0f;
    const double tx = -10.7f;
    const double ty = 3.2f;
    EXPECT_NEAR(n.At(3, 0), 400 + (tx * std::cos(a) - ty * std::sin(a)) / u.scale, 1e-3) << u.scale;
    EXPECT_NEAR(n.At(3, 1), 300 + (tx * std::sin(a) + ty * std::cos(a)) / u.scale, 1e-3) << u.scale;
  }
}

TEST(SceneView, RectangleShowsItsPartOfTheWholeView)
{
  // The rectangle is the right half of the view, given as left, top, right, bottom. World x = 300
  // lies 100 pixels into its 400, so clip x is -0.5 and maps back to whole-view pixel 500.
  qixvSceneView view(qixPosition(100, 50, 2), {800, 600}, {400, 0, 800, 600});
  const qixvMatrix projection = view.GetProjectionMatrix();
  const qixvMatrix flat = view.GetViewMatrix(false);
  const qixPointF centre = Pipeline(flat, projection, view.rectangle, 100, 50);
  EXPECT_NEAR(centre.x, 400, 1e-3);  // the rectangle's left edge
  EXPECT_NEAR(centre.y, 300, 1e-3);
  const qixPointF right = Pipeline(flat, projection, view.rectangle, 300, 50);
  EXPECT_NEAR(right.x, 500, 1e-3);  // where the whole view draws it

  qixvSceneView empty(qixPosition(0, 0, 1), {800, 600}, {100, 0, 100, 600});
  // A rectangle of zero width would leave nothing to divide by; the call changes the member
  // itself, which is why the view cannot be const.
  empty.GetProjectionMatrix();
  EXPECT_EQ(empty.rectangle, (qixvRect{0, 0, 800, 600}));
}

}  // namespace
