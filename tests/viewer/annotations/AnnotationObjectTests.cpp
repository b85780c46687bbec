// Viewer annotation objects on the CPU reference device: which record a
// size uses, shapes with nothing to draw, rebuilding after a change, device
// failures, icon quads and tag positions, and making viewer objects.
#include "AnnotationTestSupport.h"

#include "foundation/qixException.h"
#include "viewer/annotations/qixvAnnotation.h"
#include "viewer/render/qixvSceneView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using annottest::BufferCountingDevice;
using annottest::CalibratedTransform;

// Builds viewer annotations from model annotations and checks the vertex buffers they make on a
// CPU device that counts them and keeps the last vertices. A geometry request picks a record by
// size, or by icon variant when its third argument is false, and fills it through the device if it
// is missing. Later requests reuse the record until the annotation changes. Other tests draw the
// strips and read pixels back, place a tag on the screen, and turn models or XML text into viewer
// objects.
std::unique_ptr<qixvCircleAnnotation> MakeCircle(const qixPointF& centre, float radius)
{
  qixCircleAnnotation model(CalibratedTransform(), 3);
  model.SetCircle(centre, radius);
  return std::make_unique<qixvCircleAnnotation>(model);
}

// The requested size, the record expected to serve it, and the size that record's line width is
// built for.
struct LevelCase {
  float size;
  int index;
  float levelSize;
};

class GeometryLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(GeometryLevel, PicksThePowerOfTwoRecordAndWidth)
{
  BufferCountingDevice device;
  auto circle = MakeCircle({0, 0}, 100.0f);
  const qixvAnnotationGeometry* geometry = circle->GetGeometry(GetParam().size, device, true, 0);
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(circle->GetLevelGeometry(GetParam().index), geometry);
  // One strip of 722 vertices, which is 361 pairs across the line.
  ASSERT_EQ(geometry->stripCounts, std::vector<std::int32_t>{722});
  // The first pair spans the line width (4 x the level size) at point 0.
  const qixvVertex& left = device.lastVertices[0];
  const qixvVertex& right = device.lastVertices[1];
  // The tolerance grows with the level, since float rounding does too.
  EXPECT_NEAR(std::hypot(left.x - right.x, left.y - right.y), 4.0f * GetParam().levelSize,
              1e-3f * GetParam().levelSize);
  // Asked again: the same record, no new buffer.
  EXPECT_EQ(circle->GetGeometry(GetParam().size, device, true, 0), geometry);
  // The count covers both requests, so the second one was served from the record.
  EXPECT_EQ(device.buffersMade, 1);
}

// Sizes below 1 use level size 1. At the upper end the index stops at 15 but the width goes on:
// 40000 is rounded up to 65536 and still lands in record 15, which 32768 uses as well.
INSTANTIATE_TEST_SUITE_P(Sizes, GeometryLevel,
                         ::testing::Values(LevelCase{0.0f, 0, 1.0f}, LevelCase{1.0f, 0, 1.0f},
                                           LevelCase{3.0f, 2, 4.0f}, LevelCase{4.0f, 2, 4.0f},
                                           LevelCase{4.5f, 3, 8.0f}, LevelCase{32768.0f, 15, 32768.0f},
                                           LevelCase{40000.0f, 15, 65536.0f}));

// A factory instead of a finished object, so the annotation is made inside the test that uses it.
struct EmptyShapeCase {
  const char* name;
  std::function<std::unique_ptr<qixvAnnotation>()> make;
};

class EmptyShape : public ::testing::TestWithParam<EmptyShapeCase> {};

// Nothing to draw is answered with null, not with an exception or an empty buffer, so callers have
// to check the pointer.
TEST_P(EmptyShape, HasNoGeometryAndKeepsNoRecord)
{
  BufferCountingDevice device;
  auto annotation = GetParam().make();
  // The second attempt shows that the first left nothing behind that would change the answer. Size
  // 2 belongs to index 1, which is the record checked afterwards.
  for (int attempt = 0; attempt < 2; ++attempt)
    EXPECT_EQ(annotation->GetGeometry(2.0f, device, true, 0), nullptr);
  EXPECT_EQ(annotation->GetLevelGeometry(1), nullptr);
  EXPECT_EQ(device.buffersMade, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, EmptyShape,
    ::testing::Values(
        EmptyShapeCase{"circle_radius_0", [] { return std::unique_ptr<qixvAnnotation>(MakeCircle({5, 5}, 0.0f)); }},
        EmptyShapeCase{"freehand_one_point",
                       [] {
                         // A single point makes no segment, so there is no line to widen.
                         qixFreehandAnnotation model(CalibratedTransform(), 3, false);
                         model.SetVertices({{1, 2}});
                         return std::unique_ptr<qixvAnnotation>(std::make_unique<qixvFreehandAnnotation>(model));
                       }},
        EmptyShapeCase{"ruler_equal_ends",
                       [] {
                         // Equal ends give the line no direction, and so no side to which it could
                         // be widened.
                         qixRulerAnnotation model(CalibratedTransform(), 1);
                         model.SetEnds({3, 3}, {3, 3});
                         return std::unique_ptr<qixvAnnotation>(std::make_unique<qixvRulerAnnotation>(model));
                       }},
        EmptyShapeCase{"arrow_equal_ends",
                       [] {
                         qixPointerAnnotation model(CalibratedTransform());
                         model.SetEnds({3, 3}, {3, 3});
                         return std::unique_ptr<qixvAnnotation>(std::make_unique<qixvPointerAnnotation>(model));
                       }},
        EmptyShapeCase{"pin_by_level",
                       [] {
                         // A pin has no geometry by level; it is drawn as an icon, which is
                         // requested with the third argument false, as in the icon test below.
                         qixPinAnnotation model(CalibratedTransform());
                         model.SetPosition({3, 3});
                         return std::unique_ptr<qixvAnnotation>(std::make_unique<qixvPinAnnotation>(model));
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Geometry, AMoveDropsEveryLevelAtOnceAndRebuildsOnRequest)
{
  BufferCountingDevice device;
  auto circle = MakeCircle({0, 0}, 50.0f);
  for (float size : {1.0f, 2.0f, 4.0f})
    ASSERT_NE(circle->GetGeometry(size, device, true, 0), nullptr);
  // The last buffer made is the one for size 4. The rebuild below runs in the same order, so the
  // later comparison is between vertices of the same level.
  const float before = device.lastVertices[0].x;
  circle->MoveBy({10.0f, 0.0f});
  // The whole range is checked, so no level may keep vertices from the old position.
  for (int index = 0; index < qixvAnnotation::kLevelCount; ++index)
    EXPECT_EQ(circle->GetLevelGeometry(index), nullptr) << index;
  for (float size : {1.0f, 2.0f, 4.0f})
    ASSERT_NE(circle->GetGeometry(size, device, true, 0), nullptr);
  // Three buffers before the move and three after: the move makes none itself, and no old one is
  // reused.
  EXPECT_EQ(device.buffersMade, 6);
  EXPECT_NEAR(device.lastVertices[0].x, before + 10.0f, 1e-3f);
}

TEST(Geometry, AFailedBufferLeavesNoRecordAndIsBuiltAgain)
{
  BufferCountingDevice device;
  auto circle = MakeCircle({0, 0}, 50.0f);
  device.failBuffers = true;
  // The device throws while the record is being made. If a record stayed behind without its
  // buffer, the next request would take it for finished and return it.
  EXPECT_THROW(circle->GetGeometry(1.0f, device, true, 0), qixException);
  EXPECT_EQ(circle->GetLevelGeometry(0), nullptr);
  device.failBuffers = false;
  // Once the device works again, the same call succeeds; the failure isn't remembered.
  const qixvAnnotationGeometry* geometry = circle->GetGeometry(1.0f, device, true, 0);
  ASSERT_NE(geometry, nullptr);
  EXPECT_NE(geometry->buffer, nullptr);
}

TEST(Geometry, StripsDrawTheLineOnTheDevice)
{
  // An L-shaped open freehand in pixel space: its strip covers the line 4
  // pixels wide (level size 1) and nothing beside it.
  BufferCountingDevice device({64, 64});
  qixFreehandAnnotation model(CalibratedTransform(), 0, false);
  model.SetVertices({{8, 8}, {56, 8}, {56, 56}});
  qixvFreehandAnnotation freehand(model);
  const qixvAnnotationGeometry* geometry = freehand.GetGeometry(1.0f, device, true, 0);
  ASSERT_NE(geometry, nullptr);
  device.BeginFrame();
  device.SetViewport({0, 0, 64, 64});
  device.Clear(qixColor(0.0f, 0.0f, 0.0f));
  // With the pixel projection in slot 0 and default matrices in slots 1 and 2, a vertex lands on
  // the pixel of the same coordinates, on which the checks below rely.
  device.SetMatrix(0, qixvMatrix::PixelProjection(64.0f, 64.0f));
  device.SetMatrix(1, qixvMatrix());
  device.SetMatrix(2, qixvMatrix());
  device.SetTexture(nullptr);
  device.SetDrawMode(qixvDrawDiffuse, 0);
  device.SetVertexBuffer(geometry->buffer.get());
  // The strips lie one after another in a single buffer. Each needs its own draw call, because one
  // call over all of them would join the end of a strip to the start of the next with stray
  // triangles.
  std::int32_t first = 0;
  for (std::int32_t count : geometry->stripCounts) {
    device.Draw(qixvTriangleStrip, first, count);
    first += count;
  }
  // One point on each arm and one at the corner. The mask drops the top byte, so only the colour
  // is compared.
  for (const qixPoint& on : {qixPoint{30, 8}, qixPoint{56, 30}, qixPoint{55, 9}})
    EXPECT_EQ(device.inner.GetPixel(on.x, on.y) & 0xFFFFFFu, 0xFFFFFFu) << on.x << "," << on.y;
  // The line reaches 2 pixels to either side, so y = 12 is clear of the arm at y = 8 and x = 52 of
  // the arm at x = 56. The point (30, 30) would be painted if the shape were closed or filled.
  for (const qixPoint& off : {qixPoint{30, 12}, qixPoint{52, 30}, qixPoint{30, 30}})
    EXPECT_EQ(device.inner.GetPixel(off.x, off.y) & 0xFFFFFFu, 0u) << off.x << "," << off.y;
}

// Each strip has two pairs: vertices 0 to 3 are the line, 4 to 7 the tick at the first end and 8
// to 11 the tick at the second.
TEST(Geometry, RulerHasTheLineAndTwoTicks)
{
  BufferCountingDevice device;
  qixRulerAnnotation model(CalibratedTransform(), 1);
  model.SetEnds({0, 0}, {100, 0});
  qixvRulerAnnotation ruler(model);
  const qixvAnnotationGeometry* geometry = ruler.GetGeometry(2.0f, device, true, 0);
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(geometry->stripCounts, (std::vector<std::int32_t>{4, 4, 4}));
  // Tick half length min(12 x 2, 100 / 5) = 20 across the first end.
  // Each pair straddles the tick's own line (x = 0, then x = 100).
  const auto& v = device.lastVertices;
  EXPECT_NEAR((v[4].x + v[5].x) / 2.0f, 0.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(v[4].y), 20.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(v[6].y), 20.0f, 1e-3f);
  // Opposite signs show that the tick crosses the end point and doesn't stand on one side of it.
  EXPECT_NEAR(v[6].y, -v[4].y, 1e-3f);
  EXPECT_NEAR((v[8].x + v[9].x) / 2.0f, 100.0f, 1e-3f);
}

TEST(Geometry, IconQuadGrowsForTheLargeVariant)
{
  BufferCountingDevice device;
  qixPinAnnotation model(CalibratedTransform());
  model.SetPosition({40, 40});
  qixvPinAnnotation pin(model);
  const qixRect icon = pin.GetIconRect();
  ASSERT_NE(pin.GetGeometry(0.0f, device, false, 0), nullptr);
  // The device keeps only the last buffer's vertices, so the normal icon has to be checked before
  // the large one is requested.
  ASSERT_EQ(device.lastVertices.size(), 4u);
  EXPECT_EQ(device.lastVertices[0].x, static_cast<float>(icon.left));
  EXPECT_EQ(device.lastVertices[3].y, static_cast<float>(icon.bottom));
  ASSERT_NE(pin.GetGeometry(0.0f, device, false, 1), nullptr);
  // The factor applies to the coordinate itself, so the quad grows about the origin: an edge at 10
  // would move to 12.
  EXPECT_FLOAT_EQ(device.lastVertices[3].x, static_cast<float>(icon.right) * 1.2f);
  // The two variants have separate records, so switching between them doesn't rebuild either.
  EXPECT_NE(pin.GetIconGeometry(0), pin.GetIconGeometry(1));
  EXPECT_EQ(device.buffersMade, 2);
}

TEST(TagPosition, PinTagSitsOneIconWidthRightOfItsPoint)
{
  qixPinAnnotation model(CalibratedTransform());
  model.SetPosition({10, 20});
  qixvPinAnnotation pin(model);
  // The offset of 24 expected below holds only for this anchor and icon width; if either changes,
  // the test stops here instead of failing on a position.
  ASSERT_EQ(pin.GetAnchor(), 2);
  ASSERT_EQ(pin.GetIconWidth(), 24);
  const qixvSceneView view(qixPosition(0.0f, 0.0f, 1.0f), qixvSize{200, 100});
  std::int32_t side = -1;
  const qixPoint tag = pin.GetTagScreenPosition(view, side);
  // The expected position comes from the view's own mapping, so only the tag's offset is under
  // test.
  const qixPoint point = view.ImageToScreen({10, 20});
  EXPECT_EQ(tag.x, point.x + 24);
  EXPECT_EQ(tag.y, point.y);
}

TEST(Wrapping, CopiesEveryModelFieldIntoTheViewerClass)
{
  qixFreehandAnnotation freehand(CalibratedTransform(), 3, true);
  freehand.SetVertices({{0, 0}, {10, 0}, {10, 10}});
  freehand.SetColour(qixColor(10, 20, 30, 8));
  freehand.SetOwner("someone");
  auto wrapped = WrapAnnotation(freehand);
  // The wrapper is returned as a base pointer, so the cast is what shows which viewer class was
  // chosen.
  auto* viewer = dynamic_cast<qixvFreehandAnnotation*>(wrapped.get());
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->IsClosed());
  EXPECT_EQ(viewer->GetPolygon().GetPoints(), freehand.GetPolygon().GetPoints());
  EXPECT_EQ(viewer->GetColour(), freehand.GetColour());
  EXPECT_EQ(viewer->GetOwner(), "someone");
  EXPECT_EQ(viewer->GetTransform(), freehand.GetTransform());
  // This value isn't taken from the model; a new viewer object starts fully opaque.
  EXPECT_EQ(viewer->opacity, 1.0f);

  qixRectangleAnnotation rectangle(0, 0, 20, 10, 3, CalibratedTransform(), 0.0f);
  // The temporary owner lives until the end of this statement, so the cast pointer may be compared
  // here but not kept.
  EXPECT_NE(dynamic_cast<qixvFreehandAnnotation*>(WrapAnnotation(rectangle).get()), nullptr);
  // Built directly from the model, a rectangle keeps its corner points and is told apart by its
  // special type.
  const qixvRectangleAnnotation drawn(rectangle);
  EXPECT_EQ(drawn.GetPolygon().GetPoints(), rectangle.GetPolygon().GetPoints());
  EXPECT_EQ(drawn.GetSpecialType(), 1);
  EXPECT_TRUE(drawn.IsClosed());
  qixCountAnnotation count(CalibratedTransform());
  EXPECT_NE(dynamic_cast<qixvCountAnnotation*>(WrapAnnotation(count).get()), nullptr);
  qixPointerAnnotation arrow(CalibratedTransform());
  EXPECT_NE(dynamic_cast<qixvPointerAnnotation*>(WrapAnnotation(arrow).get()), nullptr);
}

TEST(Wrapping, ViewerObjectFromXmlText)
{
  // Without a lens the numbers in the text are taken as pixels, so 12.5 comes back as 12.5 without
  // scaling.
  const qixAnnotationTransform pixels;  // no lens: pixel floats
  auto circle = CreateViewerAnnotationFromXml(
      "<annotation type=\"circle\" color=\"#ff0000\"><x>12.5</x><y>4</y><radius>7</radius>"
      "<measuretype>3</measuretype></annotation>",
      pixels);
  auto* viewer = dynamic_cast<qixvCircleAnnotation*>(circle.get());
  ASSERT_NE(viewer, nullptr);
  EXPECT_FLOAT_EQ(viewer->GetRadius(), 7.0f);
  EXPECT_FLOAT_EQ(viewer->GetCentre().x, 12.5f);
  // Text without an element and an unknown type both give null, while text that is cut off in the
  // middle throws. Callers have to handle both outcomes.
  EXPECT_EQ(CreateViewerAnnotationFromXml("<?xml version=\"1.0\"?><!-- no element -->", pixels), nullptr);
  EXPECT_EQ(CreateViewerAnnotationFromXml("<annotation type=\"blob\"/>", pixels), nullptr);
  EXPECT_THROW(CreateViewerAnnotationFromXml("<annotation type=\"circle\"><x>", pixels), qixException);
}

}  // namespace
