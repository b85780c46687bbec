// GUI window geometry: restoring and clamping the stored position and size
// at either UI scale, what handle drags fit and store, centring and
// automatic height.
#include "rocket/Core/style/Property.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "tests/viewer/gui/GuiWindowTestWindow.h"

#include <gtest/gtest.h>

namespace {

using namespace qixvguitest;
using Rocket::Core::Box;
using Rocket::Core::Element;

// Checks how a GUI window turns stored geometry into its document's position and size, and how
// handle drags turn back into stored values. Settings and style properties are in dp, while layout
// boxes and mouse positions are in pixels, so at UI scale 2 one dp is two pixels. A test starts a
// context, stores values if it needs them, loads the window, then reads the dp properties, the
// laid-out boxes or the settings. The values must be stored before the load, which is when they
// are restored.
const char* const kGuiWindowGeometrySection = "windows\\test";

class GuiWindowGeometryTest : public GuiContextTest {
 protected:
  // The window's name has to stay "test", as it selects both gui/test.rml and the settings section
  // the tests read. Each call overwrites the file, so handles and style hold for that window
  // alone.
  std::unique_ptr<TestWindow> LoadWindow(const std::string& handles = kAllHandles, const std::string& style = "")
  {
    WriteDocument("test", FrameDocument("<div id='inside'>x</div>", handles, style));
    auto window = std::make_unique<TestWindow>(settings, languages, "test");
    window->Load(context);
    // Boxes and offsets are only current after a layout, and Size and Offset read them directly.
    window->GetDocument()->UpdateLayout();
    return window;
  }
  void Store(int left, int top, int width, int height)
  {
    settings.Put(kGuiWindowGeometrySection, "left", left);
    settings.Put(kGuiWindowGeometrySection, "top", top);
    settings.Put(kGuiWindowGeometrySection, "width", width);
    settings.Put(kGuiWindowGeometrySection, "height", height);
  }
  // Checks the unit as well as the number, so a value set in pixels fails even where the number
  // agrees. It returns a value, which rules out ASSERT macros; a missing property is reported and
  // gives -1.
  static float Dp(Element* element, const char* name)
  {
    const Rocket::Core::Property* property = element->GetProperty(name);
    EXPECT_NE(property, nullptr) << name;
    if (property == nullptr) return -1;
    EXPECT_EQ(property->unit, Rocket::Core::Property::DP) << name;
    return property->number;
  }
  static Rocket::Core::Vector2f Size(Element* element) { return element->GetBox().GetSize(Box::BORDER); }
  static Rocket::Core::Vector2f Offset(Element* element) { return element->GetAbsoluteOffset(Box::BORDER); }
  // Sends the event straight to the handle with no hit test, so the coordinates need not lie on
  // it. Only the differences between the positions of one drag show in the results.
  static void Drag(Element* handle, const char* type, int x, int y)
  {
    Rocket::Core::Dictionary parameters;
    parameters.Set("mouse_x", x);
    parameters.Set("mouse_y", y);
    handle->DispatchEvent(type, parameters);
  }
};

TEST_F(GuiWindowGeometryTest, AStoredGeometryIsClampedIntoTheView)
{
  StartContext(1000, 700);
  Store(950, 10, 300, 900);
  auto window = LoadWindow();
  Rocket::Core::ElementDocument* document = window->GetDocument();
  // The clamp leaves 16 pixels free: the height is 700 - 16 = 684, the left is 1000 - 300 - 16 =
  // 684, and the top has no room left and becomes 0.
  EXPECT_EQ(Dp(document, "height"), 684);
  EXPECT_EQ(Dp(document, "width"), 300);
  EXPECT_EQ(Dp(document, "left"), 684);
  EXPECT_EQ(Dp(document, "top"), 0);
  EXPECT_EQ(Size(document), Rocket::Core::Vector2f(300, 684));
  EXPECT_EQ(Offset(document), Rocket::Core::Vector2f(684, 0));
  // The content fills what the frame leaves: 684 - 4 - 20 - 3 - 5.
  EXPECT_EQ(window->GetFrameHeight(), 32);
  EXPECT_EQ(window->GetContent()->GetBox().GetSize(Box::CONTENT).y, 652);
}

TEST_F(GuiWindowGeometryTest, AtScaleTwoTheStoredDpAreClampedToHalfTheView)
{
  StartContext(1000, 700, 2.0f);
  Store(950, -20, 300, 900);
  auto window = LoadWindow();
  Rocket::Core::ElementDocument* document = window->GetDocument();
  // The view is 500 x 350 dp here and the 16 free pixels are 8 dp, so the height is 350 - 8 = 342
  // and the left 500 - 300 - 8 = 192.
  EXPECT_EQ(Dp(document, "height"), 342);
  EXPECT_EQ(Dp(document, "width"), 300);
  EXPECT_EQ(Dp(document, "left"), 192);
  EXPECT_EQ(Dp(document, "top"), 0);
  EXPECT_EQ(Size(document), Rocket::Core::Vector2f(600, 684));
  // Paddings of 3 and 5 dp are 6 and 10 pixels.
  EXPECT_EQ(window->GetFrameHeight(), 4 + 20 + 6 + 10);
}

TEST_F(GuiWindowGeometryTest, MissingOrUnreadableValuesKeepTheDocumentsGeometry)
{
  StartContext(1000, 700);
  settings.Put(kGuiWindowGeometrySection, "width", "99999999999");
  settings.Put(kGuiWindowGeometrySection, "left", "not a number");
  auto window = LoadWindow();
  // The stored width does not fit a 32-bit integer, so the sheet's 300 stays. Height and top have
  // no stored value and remain 200 and 40.
  EXPECT_EQ(Size(window->GetDocument()), Rocket::Core::Vector2f(300, 200));
  EXPECT_EQ(Offset(window->GetDocument()).y, 40);
  EXPECT_EQ(Offset(window->GetDocument()).x, 0);
}

TEST_F(GuiWindowGeometryTest, AWindowWithoutSizeHandlesRestoresAndStoresOnlyItsPosition)
{
  StartContext(1000, 700);
  Store(900, 30, 500, 500);
  // The one size handle exists but is not displayed, and that is enough to make the window not
  // resizable.
  auto window = LoadWindow("<handle id='sizebr' class='windowHandle'/><handle id='move' move_target='#document'/>",
                           "#sizebr { display: none; }");
  Rocket::Core::ElementDocument* document = window->GetDocument();
  EXPECT_FALSE(window->IsResizable());
  EXPECT_EQ(Size(document), Rocket::Core::Vector2f(300, 200));
  // The clamp uses the real width of 300, giving 1000 - 300 - 16 = 684. The ignored stored width
  // of 500 would have given 484.
  EXPECT_EQ(Dp(document, "left"), 684);
  EXPECT_EQ(Dp(document, "top"), 30);

  // Emptied so that the checks below see only what the end of the drag writes.
  settings.stored.clear();
  Element* move = document->GetElementById("move");
  Drag(move, "dragstart", 700, 40);
  Drag(move, "drag", 650, 60);
  Drag(move, "dragend", 650, 60);
  EXPECT_EQ(window->GetDragHandle(), "move");
  // The drag went 50 pixels left and 20 down: 684 - 50 = 634 and 30 + 20 = 50.
  EXPECT_EQ(settings.Get(kGuiWindowGeometrySection, "left").GetInt(), 634);
  EXPECT_EQ(settings.Get(kGuiWindowGeometrySection, "top").GetInt(), 50);
  EXPECT_FALSE(settings.Has(kGuiWindowGeometrySection, "width"));
  EXPECT_FALSE(settings.Has(kGuiWindowGeometrySection, "height"));
}

TEST_F(GuiWindowGeometryTest, ABottomHandleFitsAtEachChangedYASideHandleNever)
{
  StartContext(1000, 700);
  auto window = LoadWindow();
  Rocket::Core::ElementDocument* document = window->GetDocument();
  Element* bottom = document->GetElementById("sizeb");
  // Starts the count afresh, so that fits made while loading do not add to those of the drag.
  window->fits = 0;
  Drag(bottom, "dragstart", 100, 240);
  Drag(bottom, "drag", 100, 260);
  Drag(bottom, "drag", 120, 260);
  Drag(bottom, "drag", 120, 300);
  // The first and third drag events change y and fit the content; the second moves only x and does
  // not.
  EXPECT_EQ(window->fits, 2);
  document->UpdateLayout();
  // The pointer went from y 240 to 300, so the height grew from 200 to 260, of which the frame
  // takes 32.
  EXPECT_EQ(window->GetContent()->GetBox().GetSize(Box::CONTENT).y, 260 - 32);

  Element* side = document->GetElementById("sizer");
  window->fits = 0;
  Drag(side, "dragstart", 350, 100);
  Drag(side, "drag", 380, 120);
  Drag(side, "drag", 400, 140);
  EXPECT_EQ(window->fits, 0);
  Drag(side, "dragend", 400, 140);
  // A change of width alone leaves the content's height as it is, so the only fit comes with the
  // end of the drag.
  EXPECT_EQ(window->fits, 1);
  EXPECT_EQ(settings.Get(kGuiWindowGeometrySection, "width").GetInt(), 350);
  // The bottom handle's drag was never ended, yet its height of 260 is stored here, because the
  // end of any size drag writes both dimensions.
  EXPECT_EQ(settings.Get(kGuiWindowGeometrySection, "height").GetInt(), 260);
}

TEST_F(GuiWindowGeometryTest, ADragEndStoresDpAtScaleTwo)
{
  StartContext(1000, 700, 2.0f);
  Store(10, 20, 150, 100);
  auto window = LoadWindow();
  Element* corner = window->GetDocument()->GetElementById("sizebr");
  Drag(corner, "dragstart", 300, 240);
  Drag(corner, "drag", 340, 300);
  Drag(corner, "dragend", 340, 300);
  // The pointer moved 40 and 60 pixels, which is 20 and 30 dp: 150 + 20 = 170 and 100 + 30 = 130.
  // The bottom right corner leaves the position alone.
  EXPECT_EQ(settings.Get(kGuiWindowGeometrySection, "width").GetFloat(), 170.0f);
  EXPECT_EQ(settings.Get(kGuiWindowGeometrySection, "height").GetFloat(), 130.0f);
  EXPECT_EQ(settings.Get(kGuiWindowGeometrySection, "left").GetFloat(), 10.0f);
  EXPECT_EQ(settings.Get(kGuiWindowGeometrySection, "top").GetFloat(), 20.0f);
}

TEST_F(GuiWindowGeometryTest, CentringAWindowWiderThanTheViewGivesANegativeLeft)
{
  StartContext(200, 300);
  auto window = LoadWindow("", "body { width: 300px; height: 100px; }");
  window->ApplyPosition();
  window->GetDocument()->UpdateLayout();
  // Half the free space on each axis: (200 - 300) / 2 = -50 and (300 - 100) / 2 = 100. Centring
  // does not stop at the view's left edge.
  EXPECT_EQ(Offset(window->GetDocument()), Rocket::Core::Vector2f(-50, 100));
}

TEST_F(GuiWindowGeometryTest, AutomaticHeightDropsTopAndBottomHandlesAndStaysAuto)
{
  StartContext(1000, 700);
  auto window = LoadWindow();
  window->AutoSizeHeight();
  window->GetDocument()->UpdateLayout();
  for (const char* gone : {"sizebr", "sizeb", "sizet"}) EXPECT_EQ(window->GetDocument()->GetElementById(gone), nullptr);
  for (const char* kept : {"sizel", "sizer", "move"}) EXPECT_NE(window->GetDocument()->GetElementById(kept), nullptr);
  EXPECT_TRUE(window->GetDocument()->GetProperty("height")->IsKeyword("auto"));
  window->RestoreGeometry();
  EXPECT_TRUE(window->GetDocument()->GetProperty("height")->IsKeyword("auto"));

  // Switched before its load, a window keeps its handles and its height
  // returns to "auto" after every restore and drag.
  auto early = std::make_unique<TestWindow>(settings, languages, "test");
  // There is no document yet to take handles from, so this call can only affect how later heights
  // are set.
  early->AutoSizeHeight();
  Store(10, 10, 200, 400);
  early->Load(context);
  Rocket::Core::ElementDocument* document = early->GetDocument();
  // An ASSERT, because the same element is used for the drag below.
  ASSERT_NE(document->GetElementById("sizebr"), nullptr);
  EXPECT_TRUE(document->GetProperty("height")->IsKeyword("auto"));
  Element* corner = document->GetElementById("sizebr");
  Drag(corner, "dragstart", 200, 400);
  Drag(corner, "drag", 260, 480);
  // Checked during the drag and again after its end, as both steps could leave a fixed height
  // behind.
  EXPECT_TRUE(document->GetProperty("height")->IsKeyword("auto"));
  Drag(corner, "dragend", 260, 480);
  EXPECT_TRUE(document->GetProperty("height")->IsKeyword("auto"));
}

}  // namespace
