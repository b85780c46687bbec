// Handles: moving a window inside the context and sizing it from the edge
// that the handle's id names.
#include "RocketTestSupport.h"

namespace {

using namespace rockettest;

// Each test starts from a window of 200 by 100 pixels at (100, 50), so its right edge is at 300
// and its bottom edge at 150. The expected numbers below follow from these.
class HandleTest : public RocketTest {
 protected:
  void SetUp() override
  {
    // The base fixture goes first because Show needs its context.
    RocketTest::SetUp();
    doc = Show(
        "<rml><head><style>handle { display: block; width: 5px; height: 5px; }</style></head>"
        "<body id=\"win\" style=\"left: 100px; top: 50px; width: 200px; height: 100px\">"
        "<handle id=\"title\" move_target=\"#document\"/>"
        "<handle id=\"sizel\" size_target=\"#document\"/>"
        "<handle id=\"sizebr\" size_target=\"#document\"/>"
        "<handle id=\"sizeb\" size_target=\"#document\"/>"
        "<handle id=\"sizerb\" size_target=\"#document\"/>"
        "<handle id=\"other\" size_target=\"#document\"/>"
        "</body></rml>");
    ASSERT_NE(doc, nullptr);
    // The first drag works on laid-out boxes, so layout has to happen before it.
    context->Update();
  }

  // Drags the handle by (dx, dy) from (10, 10) and lays the document out.
  void Drag(const char* id, int dx, int dy)
  {
    // Only the distance between the two mouse positions matters, so the starting point can be the
    // same for every handle. Calls add up, because each one starts from where the last left the
    // window.
    Element* handle = doc->GetElementById(id);
    Dictionary start;
    start.Set("mouse_x", 10);
    start.Set("mouse_y", 10);
    // The start event has to come first: it gives the position from which the drag is measured.
    handle->DispatchEvent("dragstart", start);
    Dictionary move;
    move.Set("mouse_x", 10 + dx);
    move.Set("mouse_y", 10 + dy);
    handle->DispatchEvent("drag", move);
    context->Update();
  }

  // Returns "-" for a property that is not set on the document itself, so a failed check prints
  // something readable and a null pointer is never followed.
  String Local(const char* name)
  {
    const Property* p = doc->GetLocalProperty(name);
    return p == nullptr ? String("-") : p->ToString();
  }

  ElementDocument* doc = nullptr;
};

TEST_F(HandleTest, MovesStayInsideTheContext)
{
  std::vector<String> events;
  Recorder recorder(&events);
  doc->AddEventListener("handledrag", &recorder);
  // The drag asks for (-400, -450). The window stops at 0 on the left but at 1 on the top.
  Drag("title", -500, -500);
  EXPECT_EQ(Local("left"), "0px");
  EXPECT_EQ(Local("top"), "1px");
  EXPECT_EQ(events, (std::vector<String>{"handledrag:win:bubble"}));
  Drag("title", 2000, 2000);
  EXPECT_EQ(Local("left"), "600px");  // 800 less the window's 200
  // The height works the same way: 600 less the window's 100.
  EXPECT_EQ(Local("top"), "500px");
  // The part of the last drag beyond the limit is not remembered: 600 - 37 = 563 and 500 - 20 =
  // 480.
  Drag("title", -37, -20);
  EXPECT_EQ(Local("left"), "563px");
  // Checks the position after layout as well, not just the property.
  EXPECT_EQ(doc->GetAbsoluteOffset(Box::BORDER), Vector2f(563, 480));
  // The recorder is a local object and the document outlives it, so it must be taken off before
  // the test returns.
  doc->RemoveEventListener("handledrag", &recorder);
}

TEST_F(HandleTest, LeftEdgeKeepsTheRightEdgeAndHonoursLimits)
{
  // The left edge moves right by 30 and the width shrinks by the same 30, so the right edge stays
  // at 300.
  Drag("sizel", 30, 0);
  EXPECT_EQ(Local("left"), "130px");
  EXPECT_EQ(Local("width"), "170px");
  EXPECT_EQ(Local("height"), "100px");  // untouched: the style attribute's value

  doc->SetProperty("left", "100px");
  doc->SetProperty("width", "200px");
  doc->SetProperty("min-width", "180px");
  context->Update();
  // The full 30 would leave a width of 170, under the minimum. The edge stops at 300 - 180 = 120.
  Drag("sizel", 30, 0);
  EXPECT_EQ(Local("left"), "120px");
  EXPECT_EQ(Local("width"), "180px");

  doc->SetProperty("left", "100px");
  doc->SetProperty("width", "200px");
  context->Update();
  // The edge would land at -50 and is held at 0, so the width is the whole 300 up to the right
  // edge.
  Drag("sizel", -150, 0);
  EXPECT_EQ(Local("left"), "0px");
  EXPECT_EQ(Local("width"), "300px");

  doc->SetProperty("left", "100px");
  doc->SetProperty("width", "200px");
  doc->SetProperty("max-width", "250px");
  context->Update();
  for (int dx : {-60, -50}) {  // 260 or exactly 250 wide: nothing changes
    Drag("sizel", dx, 0);
    EXPECT_EQ(Local("left"), "100px") << dx;
    EXPECT_EQ(Local("width"), "200px") << dx;
  }
  // One pixel less than the refused drag gives 249, which is under the maximum, so the whole
  // change is applied: 100 - 49 = 51.
  Drag("sizel", -49, 0);
  EXPECT_EQ(Local("left"), "51px");
  EXPECT_EQ(Local("width"), "249px");
}

TEST_F(HandleTest, TheIdNamesTheEdges)
{
  Drag("sizebr", 10, 20);
  EXPECT_EQ(Local("width"), "210px");
  EXPECT_EQ(Local("height"), "120px");
  // Only the bottom edge is named, so the horizontal 10 is ignored and the height goes from 120 to
  // 125.
  Drag("sizeb", 10, 5);
  EXPECT_EQ(Local("width"), "210px");
  EXPECT_EQ(Local("height"), "125px");
  Drag("sizerb", 10, 5);  // horizontal letter first: no edge
  EXPECT_EQ(Local("width"), "210px");
  EXPECT_EQ(Local("height"), "125px");
  Drag("other", -10, -5);  // any other id: right and bottom
  // Both edges follow the mouse inwards: 210 - 10 = 200 and 125 - 5 = 120.
  EXPECT_EQ(Local("width"), "200px");
  EXPECT_EQ(Local("height"), "120px");
  EXPECT_EQ(doc->GetBox().GetSize(), Vector2f(200, 120));
}

}  // namespace
