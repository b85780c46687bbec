// Drag clones under the viewer's rules: a browser entry's clone shows as
// selected with the entry's column widths, and its file name may overflow.
#include "../../rocket/ControlsTestSupport.h"
#include "viewer/gui/rocket/qixvRocketExtensions.h"

namespace {

using namespace rockettest;

class DragCloneTest : public ControlsTest {
 protected:
  void TearDown() override
  {
    context->ProcessMouseButtonUp(0, 0);
    Context::SetDragCloneHook(nullptr);
    Rocket::Controls::InputTypeCheck::SetToggleHook(nullptr);
    WidgetTextInput::SetHooks({});
    ControlsTest::TearDown();
  }
  // Drags the element by its middle; the clone.
  Element* Drag(Element* element)
  {
    const Vector2f centre = Centre(element);
    context->ProcessMouseMove(static_cast<int>(centre.x), static_cast<int>(centre.y), 0);
    context->ProcessMouseButtonDown(0, 0);
    context->ProcessMouseMove(static_cast<int>(centre.x) + 20, static_cast<int>(centre.y) + 10, 0);
    context->Update();
    return context->GetDragClone();
  }
};

TEST_F(DragCloneTest, BrowserEntriesShowSelectedWithTheirColumns)
{
  qixvInstallRocketExtensions();
  ElementDocument* document = ShowBody(
      "<div id='browser'>"
      "<div id='entry' class='bdentry'><span id='filename'>slide one.svs</span><span class='size'>12 MB</span></div>"
      "<div id='other' class='row'><span>x</span></div></div>",
      "#browser { width: 300px; } .bdentry, .row { drag: clone; height: 12px; }"
      "#browser span { display: inline-block; height: 12px; overflow: hidden; }"
      "#browser #filename { width: 70px; } #browser .size { width: 45px; }");
  Element* entry = document->GetElementById("entry");
  Element* clone = Drag(entry);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetClassNames(), "bdentry dragged bdselected");
  ASSERT_EQ(clone->GetNumChildren(), 2);
  EXPECT_EQ(clone->GetChild(0)->GetBox().GetSize(Box::CONTENT).x, 70);
  EXPECT_EQ(clone->GetChild(1)->GetBox().GetSize(Box::CONTENT).x, 45);
  EXPECT_EQ(clone->GetChild(1)->GetProperty("overflow-x")->text, "hidden");
  // The file name's own style lets it overflow.
  EXPECT_EQ(clone->GetChild(0)->GetAttribute<String>("style", String()), "overflow:visible;");
  EXPECT_EQ(clone->GetChild(0)->GetProperty("overflow-x")->text, "visible");
  context->ProcessMouseButtonUp(0, 0);

  // Other clones are left as the engine makes them.
  clone = Drag(document->GetElementById("other"));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetClassNames(), "row dragged");
}

}  // namespace
