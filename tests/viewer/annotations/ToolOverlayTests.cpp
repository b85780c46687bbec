// The tools' GUI in a headless context: the drawing menu opened by a right
// click while drawing (rebuilt only when the freehand answer changes, its
// entries reaching the tool) and the joystick pan overlay with its marker.
#include "MouseToolTestSupport.h"

#include "tests/viewer/gui/MenuTestSupport.h"
#include "viewer/annotationtools/qixvToolAnnotation.h"
#include "viewer/annotationtools/qixvToolPan.h"
#include "viewer/gui/qixvDrawingMenu.h"

#include <gtest/gtest.h>

namespace {

using tooltest::ImageDocumentDouble;
using tooltest::ToolSettings;

using namespace tooltest::pointerkinds;

class ToolOverlayTest : public qixvguitest::MenuContextTest {
 protected:
  ToolOverlayTest() : document(qixAnnotationTransform{}) {}

  void SetUp() override
  {
    MenuContextTest::SetUp();
    StartContext(800, 600);
    manager = std::make_unique<qixvToolManager>(qixvViewToolFactory(&settings));
    manager->uiContext = context;
    document.navigator.SetViewRect({0, 0, 800, 600});
    manager->SetActiveDocument(&document);
    manager->SetPointerDocument(&document);
  }
  void ReleaseMenus() override { manager.reset(); }

  void Send(std::int32_t kind, float x, float y, std::int32_t button = 0)
  {
    manager->HandleMouseEvent(&document, kind, {static_cast<int>(x), static_cast<int>(y)}, {x, y}, button, 0);
  }

  qixvToolAnnotation& Draw(const char* kind)
  {
    manager->SetTool(qixvToolAnnotationId, new qixvToolAnnotationConstructParams(kind), false);
    return *dynamic_cast<qixvToolAnnotation*>(manager->GetCurrentTool());
  }

  ToolSettings settings;
  ImageDocumentDouble document;
  std::unique_ptr<qixvToolManager> manager;
};

TEST_F(ToolOverlayTest, TheDrawingMenuHasTheEntriesOfTheKindAndFinishes)
{
  struct Case {
    const char* kind;
    const char* finishCaption;  // as translated
    bool undo;
    int builds;  // the entries are made again only when the answer changes
  };
  const Case cases[] = {{"freehand", "Finish drawing (double click or Return)", true, 1},
                        {"freehandline", "Finish drawing (double click or Return)", true, 1},
                        {"circle", "Finish drawing<", false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    qixvToolAnnotation& tool = Draw(c.kind);
    qixvDrawingMenu* menu = tool.GetDrawingMenu();
    ASSERT_NE(menu, nullptr);
    Send(kDown, 100, 100);
    Send(kClick, 100, 100);
    Send(kMove, 160, 100, -1);
    Send(kClick, 160, 100, 1);
    Frame();
    ASSERT_TRUE(menu->IsVisible());
    EXPECT_EQ(menu->GetBuildCount(), c.builds);
    Rocket::Core::Element* finish = menu->GetMenuElement()->GetElementById("finishdrawing");
    ASSERT_NE(finish, nullptr);
    EXPECT_NE(finish->GetInnerRML().find(c.finishCaption), std::string::npos) << finish->GetInnerRML();
    EXPECT_EQ(menu->GetMenuElement()->GetElementById("undodrawing") != nullptr, c.undo);

    Click(finish);
    Frame();
    EXPECT_FALSE(menu->IsVisible());
    EXPECT_EQ(manager->GetCurrentState(), nullptr);
    ASSERT_FALSE(document.states.empty());
    document.states.clear();
  }
}

TEST_F(ToolOverlayTest, ThePanOverlayMarksTheAnchorAndAClickEndsIt)
{
  document.navigator.SetViewRect({20, 30, 820, 630});
  manager->SetTool(qixvToolPanId, new qixvToolPanConstructParams({100, 50}), true);
  auto* pan = dynamic_cast<qixvToolPan*>(manager->GetCurrentTool());
  ASSERT_NE(pan, nullptr);
  ASSERT_NE(pan->GetOverlay(), nullptr);
  Frame();
  Rocket::Core::Element* centre = pan->GetOverlay()->GetElementById("panCenter");
  ASSERT_NE(centre, nullptr);
  EXPECT_EQ(Property(centre, "left"), "120px");
  EXPECT_EQ(Property(centre, "top"), "80px");
  ASSERT_NE(pan->GetOverlay()->GetElementById("panBG"), nullptr);

  // Pointer 30 pixels right of the anchor (context pixels include the view's
  // offset): 6 pixels a frame.
  context->ProcessMouseMove(20 + 130, 30 + 50, 0);
  EXPECT_EQ(document.navigator.GetPanVelocity(), (qixPointF{6, 0}));

  // The wheel over the overlay zooms about the view's centre, not about
  // the pointer.
  document.navigator.Stop(false);
  context->ProcessMouseWheel(-1, 0);
  EXPECT_FLOAT_EQ(document.navigator.GetZoomRate(), 1.03f);
  EXPECT_FALSE(document.navigator.IsAnchored());

  ClickAt(300, 300);
  EXPECT_EQ(manager->GetCurrentToolId(), qixvToolPointerId);
  EXPECT_FALSE(document.navigator.IsMoving());
  Frame();
  EXPECT_FALSE(pan->GetOverlay()->IsVisible());
}

}  // namespace
