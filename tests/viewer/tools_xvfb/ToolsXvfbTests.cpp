// The view's tools in the running application on a real X server
// (xvfb-run, OpenGL through Mesa), driven by scripted SDL events on the
// built-in slide: the toolbar's circle button chooses the drawing tool, a
// drag draws a circle that the slide then holds with its geometry and
// vertex buffers; with the pointer tool a drag pans and the wheel zooms;
// the window shows the current tool's cursor over the slide.
#include "tests/viewer/tools_xvfb/ToolsXvfbSupport.h"

#include "annotations/qixCircleAnnotation.h"
#include "annotations/qixFreehandAnnotation.h"
#include "viewer/annotations/qixvAnnotation.h"
#include "viewer/gui/qixvToolbar.h"

#include <array>
#include <cmath>

using qixvtoolstest::CaptureWindow;
using qixvtoolstest::ToolsXvfb;

namespace {

TEST_F(ToolsXvfb, TheToolbarsCircleToolDrawsACircleThatTheSlideHolds)
{
  EXPECT_EQ(tools->GetActiveDocument(), slide) << "the view tells its tools the active document";
  qixvToolbar* toolbar = view->GetToolSet().GetToolbar();
  ASSERT_NE(toolbar, nullptr);
  qixvToolbarButton* button = toolbar->FindButton("tannotationcircle");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->visible);
  const Rocket::Core::Vector2f corner = button->element->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  const Rocket::Core::Vector2f size = button->element->GetBox().GetSize(Rocket::Core::Box::BORDER);
  Click({static_cast<int>(corner.x + size.x / 2), static_cast<int>(corner.y + size.y / 2)});
  Pass();
  ASSERT_EQ(tools->GetCurrentToolId(), qixvToolAnnotationId);
  EXPECT_EQ(tools->GetCurrentTool()->name, "tannotationcircle");
  EXPECT_TRUE(button->selected) << "the toolbar shows the current tool";
  EXPECT_FALSE(tools->GetCurrentTool()->sticky) << "one click takes the tool for one use";

  const qixPosition before = slide->GetViewPosition();
  const qixPoint centre{300, 260}, rim{380, 320};
  const qixPointF centreImage = ImageAt(centre), rimImage = ImageAt(rim);
  ASSERT_TRUE(slide->Annotations().GetAnnotations().empty());
  Drag(centre, rim);
  Pass();

  ASSERT_EQ(slide->Annotations().GetAnnotations().size(), 1u);
  const qixvState& state = *slide->Annotations().GetAnnotations().front();
  const auto* circle = dynamic_cast<const qixvCircleAnnotation*>(state.GetViewerAnnotation());
  ASSERT_NE(circle, nullptr);
  const float expectedRadius = std::hypot(rimImage.x - centreImage.x, rimImage.y - centreImage.y);
  const float pixel = before.scale;  // image pixels a window pixel
  EXPECT_NEAR(circle->GetCentre().x, centreImage.x, pixel);
  EXPECT_NEAR(circle->GetCentre().y, centreImage.y, pixel);
  EXPECT_NEAR(circle->GetRadius(), expectedRadius, 2 * pixel);
  EXPECT_FALSE(circle->IsDrawing());
  EXPECT_EQ(slide->GetViewPosition().x, before.x) << "drawing does not pan";
  EXPECT_EQ(tools->GetCurrentToolId(), qixvToolPointerId) << "back to the pointer after one use";
  EXPECT_FALSE(button->selected);
  EXPECT_EQ(tools->GetCurrentState(), nullptr);

  // The drawable form on the window's device: one closed strip around the
  // rim, as wide as the level's line.
  auto* drawable = const_cast<qixvCircleAnnotation*>(circle);
  const qixvAnnotationGeometry* geometry = drawable->GetGeometry(before.scale, *view->GetDevice(), true, 0);
  ASSERT_NE(geometry, nullptr);
  ASSERT_NE(geometry->buffer, nullptr);
  ASSERT_FALSE(geometry->stripCounts.empty());
  std::vector<std::int32_t> strips;
  const std::vector<qixvVertex> vertices = circle->BuildLevelVertices(strips, 1.0f);
  EXPECT_EQ(strips.size(), geometry->stripCounts.size());
  ASSERT_FALSE(vertices.empty());
  for (const qixvVertex& v : vertices) {
    const float r = std::hypot(v.x - circle->GetCentre().x, v.y - circle->GetCentre().y);
    EXPECT_NEAR(r, circle->GetRadius(), 4.0f);
  }
}

TEST_F(ToolsXvfb, WithThePointerToolADragPansAndTheWheelZooms)
{
  ASSERT_EQ(tools->GetCurrentToolId(), qixvToolPointerId);
  // Closer than fitted, so that the view has room to pan.
  qixPosition closer = slide->GetViewPosition();
  closer.scale /= 8.0f;
  slide->MoveTo(closer, 0);
  Pass();
  const qixPoint from{420, 300}, to{320, 240};
  const qixPointF grabbed = ImageAt(from);
  Drag(from, to, false);
  // The grabbed point stays under the pointer.
  const qixPointF under = ImageAt(to);
  const float pixel = slide->GetViewPosition().scale;
  EXPECT_NEAR(under.x, grabbed.x, pixel);
  EXPECT_NEAR(under.y, grabbed.y, pixel);
  EXPECT_EQ(tools->GetPointerDocument(), slide);
  Button(InWindow(to), false);
  app->PumpEvents();
  EXPECT_TRUE(slide->Annotations().GetAnnotations().empty()) << "the pointer tool draws nothing";
  for (int i = 0; i < 60 && slide->GetNavigator().IsMoving(); ++i) Pass();

  // A notch away from the user zooms in about the pointer.
  const float scale = slide->GetViewPosition().scale;
  PointerTo({300, 300});
  const qixPointF pointed = ImageAt({300, 300});
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = windowId;
  wheel.wheel.y = 1;
  wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  Push(wheel);
  for (int i = 0; i < 20; ++i) Pass();
  EXPECT_LT(slide->GetViewPosition().scale, scale * 0.97f);
  // About the pointer: the point under it stays.
  const float pixel2 = slide->GetViewPosition().scale;
  EXPECT_NEAR(ImageAt({300, 300}).x, pointed.x, 2 * pixel2);
  EXPECT_NEAR(ImageAt({300, 300}).y, pointed.y, 2 * pixel2);
}

TEST_F(ToolsXvfb, TheWindowShowsTheCursorOfAToolThatHasItsOwnOverTheSlide)
{
  ASSERT_NE(view->GetWindow(), nullptr);
  auto* window = dynamic_cast<qixvWin32WindowBase*>(view->GetWindow());
  ASSERT_NE(window, nullptr);
  PointerTo({300, 300});
  Motion(InWindow({300, 300}), 0);
  Pass();
  ASSERT_EQ(tools->GetPointerDocument(), slide);
  EXPECT_EQ(window->GetCursorType(), view->GetToolSet().GetCursorId());
  // The pan tool (a middle click) has a cursor of its own.
  tools->SetTool(qixvToolPanId, nullptr, true);
  Pass();
  EXPECT_EQ(window->GetCursorType(), tools->GetCurrentTool()->GetCursor());
  EXPECT_EQ(window->GetCursorType(), 2);
  tools->SetTool(qixvToolPointerId, nullptr, true);
  Pass();
  EXPECT_EQ(window->GetCursorType(), view->GetToolSet().GetCursorId());
}

}  // namespace

namespace {

// The GUI engine drags with the left button only: the slide makes the right
// button's drags from its moves, so a right drag zooms to its rectangle and
// a short one (the context menu's) leaves the view as it is.
TEST_F(ToolsXvfb, ARightDragZoomsToItsRectangleAndAShortOneDoesNot)
{
  const float fitted = slide->GetViewPosition().scale;
  const qixPoint from{200, 200}, to{400, 350};
  const qixPointF a = ImageAt(from), b = ImageAt(to);
  Drag(from, to, true, SDL_BUTTON_RIGHT);
  for (int i = 0; i < 60; ++i) Pass();
  const qixPosition zoomed = slide->GetViewPosition();
  EXPECT_LT(zoomed.scale, fitted * 0.5f);
  EXPECT_NEAR(zoomed.x, (a.x + b.x) / 2, fitted);
  EXPECT_NEAR(zoomed.y, (a.y + b.y) / 2, fitted);
  EXPECT_TRUE(slide->Annotations().GetAnnotations().empty());

  // Last: the short drag may leave the context menu open.
  Drag({300, 300}, {305, 304}, true, SDL_BUTTON_RIGHT);
  for (int i = 0; i < 40; ++i) Pass();
  EXPECT_EQ(slide->GetViewPosition().scale, zoomed.scale);
}

}  // namespace

namespace {

// A double click on a tool button takes the tool locked: it stays after a
// shape and the button shows "itemLocked"; a click on it then returns to
// the pointer.
TEST_F(ToolsXvfb, ADoubleClickLocksTheToolUntilItsButtonIsClickedAgain)
{
  qixvToolbarButton* button = view->GetToolSet().GetToolbar()->FindButton("tannotationcircle");
  ASSERT_NE(button, nullptr);
  const Rocket::Core::Vector2f corner = button->element->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  const Rocket::Core::Vector2f size = button->element->GetBox().GetSize(Rocket::Core::Box::BORDER);
  const qixPoint middle{static_cast<int>(corner.x + size.x / 2), static_cast<int>(corner.y + size.y / 2)};
  Motion(middle, 0);
  for (int i = 0; i < 2; ++i) {
    Button(middle, true);
    Button(middle, false);
  }
  app->PumpEvents();
  Pass();
  ASSERT_EQ(tools->GetCurrentToolId(), qixvToolAnnotationId);
  EXPECT_TRUE(tools->GetCurrentTool()->sticky);
  EXPECT_TRUE(button->element->IsClassSet("itemLocked"));

  Drag({300, 260}, {340, 300});
  Pass();
  EXPECT_EQ(slide->Annotations().GetAnnotations().size(), 1u);
  EXPECT_EQ(tools->GetCurrentToolId(), qixvToolAnnotationId) << "a locked tool stays";

  SleepMs(600);  // not a double click
  Click(middle);
  Pass();
  EXPECT_EQ(tools->GetCurrentToolId(), qixvToolPointerId);
  EXPECT_FALSE(button->selected);
  EXPECT_FALSE(button->element->IsClassSet("itemLocked"));
}

}  // namespace

namespace {

// The slide's destructor reaches the tools: closing its tab leaves them
// nothing of it (the next frames would touch it otherwise).
TEST_F(ToolsXvfb, ClosingTheSlidesTabLeavesTheToolsNothingOfIt)
{
  PointerTo({300, 300});
  Motion(InWindow({300, 300}), 0);
  Pass();
  ASSERT_EQ(tools->GetPointerDocument(), slide);
  ASSERT_EQ(tools->GetActiveDocument(), slide);
  qixvTab* first = view->GetTabSet().GetCurrentTab();
  view->NewTab(nullptr);
  view->GetTabSet().CloseTab(first);
  EXPECT_EQ(tools->GetPointerDocument(), nullptr);
  EXPECT_NE(tools->GetActiveDocument(), static_cast<qixvDocument*>(slide));
  slide = nullptr;
  for (int i = 0; i < 5; ++i) Pass();
  EXPECT_EQ(tools->GetActiveDocument(), view->GetActiveDocument());
  EXPECT_EQ(tools->GetImageDocument(false), nullptr) << "the new tab's pane is empty";
}

}  // namespace

namespace {

// The window's touch gestures reach the current tool: spreading the fingers
// to twice their distance heads for half the scale; a turn of the fingers
// turns the view.
TEST_F(ToolsXvfb, TouchGesturesReachTheCurrentTool)
{
  const qixPoint at = InWindow({300, 300});
  const float start = slide->GetViewPosition().scale;
  view->OnGestureZoom(at, 1000, true);
  view->OnGestureZoom(at, 2000, false);
  for (int i = 0; i < 30; ++i) Pass();
  EXPECT_NEAR(slide->GetViewPosition().scale, start * 0.5f, start * 0.02f);

  view->OnGestureRotate(at, 30.0);
  for (int i = 0; i < 5; ++i) Pass();
  EXPECT_NEAR(slide->GetViewPosition().angle, 30.0f, 0.5f);
}

}  // namespace

namespace {

// Keys reach the current tool through the slide's pane: a line drawn click
// by click ends with Return.
TEST_F(ToolsXvfb, AFreehandLineDrawnClickByClickEndsWithReturn)
{
  view->GetToolSet().GetToolbar()->ExecuteButton("tannotationfreehandline", false, true);
  ASSERT_EQ(tools->GetCurrentToolId(), qixvToolAnnotationId);
  for (const qixPoint& p : {qixPoint{200, 200}, qixPoint{320, 220}, qixPoint{360, 330}}) {
    Click(InWindow(p));
    Pass();
    SleepMs(600);  // no double click
  }
  ASSERT_NE(tools->GetCurrentState(), nullptr);
  EXPECT_TRUE(slide->Annotations().GetAnnotations().empty()) << "still being drawn";
  for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
    SDL_Event key{};
    key.type = type;
    key.key.windowID = windowId;
    key.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    key.key.keysym.sym = SDLK_RETURN;
    key.key.keysym.scancode = SDL_SCANCODE_RETURN;
    Push(key);
  }
  Pass();
  ASSERT_EQ(slide->Annotations().GetAnnotations().size(), 1u);
  const auto* line = dynamic_cast<const qixFreehandAnnotation*>(slide->Annotations().GetAnnotations().front()->GetAnnotation());
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->IsDrawing());
  EXPECT_GE(line->GetPolygon().GetPoints().size(), 3u);
  EXPECT_EQ(tools->GetCurrentToolId(), qixvToolPointerId);
}

TEST_F(ToolsXvfb, TheDrawnCircleShowsOnTheSlideInItsColour)
{
  const std::filesystem::path folder = qixtest::TempDir("ToolsXvfbCircleOnScreen");
  const std::unique_ptr<qixRawBufferImage> before = CaptureWindow(*view, *app, folder / "before.png");
  ASSERT_NE(before, nullptr);

  qixvToolbarButton* button = view->GetToolSet().GetToolbar()->FindButton("tannotationcircle");
  ASSERT_NE(button, nullptr);
  const Rocket::Core::Vector2f corner = button->element->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  const Rocket::Core::Vector2f size = button->element->GetBox().GetSize(Rocket::Core::Box::BORDER);
  Click({static_cast<int>(corner.x + size.x / 2), static_cast<int>(corner.y + size.y / 2)});
  Pass();
  const qixPoint centre{300, 260}, rim{380, 320};
  Drag(centre, rim);
  for (int frame = 0; frame < 40; ++frame) Pass();  // past the selection fade
  ASSERT_EQ(slide->Annotations().GetAnnotations().size(), 1u);
  const qixColor colour = slide->Annotations().GetAnnotations().front()->GetViewerAnnotation()->GetColour();
  const std::unique_ptr<qixRawBufferImage> after = CaptureWindow(*view, *app, folder / "after.png");
  ASSERT_NE(after, nullptr);

  // Around the rim (radius 100 pane pixels) the picture now shows the
  // circle's colour where it did not before; inside and well outside it is
  // unchanged.
  auto pixel = [](qixRawBufferImage& image, const qixPoint& at) {
    const std::uint8_t* p = image.GetPixelAddress({at.x, at.y}, true);
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const std::array<int, 3> wanted{static_cast<int>(colour.GetRed8()), static_cast<int>(colour.GetGreen8()),
                                  static_cast<int>(colour.GetBlue8())};
  auto near = [&](const std::array<int, 3>& a) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(a[c] - wanted[c]) > 48) return false;
    return true;
  };
  const int radius = 100;
  int onRim = 0;
  for (int step = 0; step < 16; ++step) {
    const double angle = step * 3.14159265358979 / 8;
    // The outline is a few pixels wide: the best of the three rings.
    bool found = false;
    for (int dr = -1; dr <= 1 && !found; ++dr) {
      const qixPoint at = InWindow({centre.x + static_cast<int>(std::lround((radius + dr) * std::cos(angle))),
                                    centre.y + static_cast<int>(std::lround((radius + dr) * std::sin(angle)))});
      found = near(pixel(*after, at)) && !near(pixel(*before, at));
    }
    onRim += found;
  }
  EXPECT_GE(onRim, 14) << "of 16 points on the rim";
  const qixPoint inside = InWindow({centre.x + 40, centre.y});
  EXPECT_EQ(pixel(*after, inside), pixel(*before, inside));
  const qixPoint outside = InWindow({centre.x - 160, centre.y});
  EXPECT_EQ(pixel(*after, outside), pixel(*before, outside));
}

}  // namespace
