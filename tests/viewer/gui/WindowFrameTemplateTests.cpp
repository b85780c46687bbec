// The window frame template of the resource folder with its style sheets:
// it loads as a resizable window whose frame measures what the sheets say,
// reading the high-resolution sheet above UI scale 1, with hairlines of one
// pixel at both scales.
#include "rocket/Core/DocumentHeader.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "tests/viewer/gui/GuiWindowTestWindow.h"

#include <gtest/gtest.h>

namespace {

using namespace qixvguitest;

class WindowFrameTemplateTest : public GuiContextTest, public ::testing::WithParamInterface<float> {
 protected:
  void SetUp() override
  {
    GuiContextTest::SetUp();
    ::setenv("QIX_RESOURCE_DIR", QIX_TEST_SOURCE_DIR, 1);
    StartContext(800, 600, GetParam());
  }
};

TEST_P(WindowFrameTemplateTest, TheTemplateIsAResizableWindowWithItsFrame)
{
  const float scale = GetParam();
  TestWindow window(settings, languages, "windowframe");
  window.Load(context);
  const auto& sheets = window.GetDocument()->GetHeader().rcss_external;
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_NE(sheets[1].find(scale > 1 ? "window-hi.css" : "window-lo.css"), std::string::npos) << sheets[1];
  EXPECT_TRUE(log.errors.empty()) << log.errors.front();

  EXPECT_TRUE(window.IsResizable());
  EXPECT_EQ(window.GetFrameHeight(), (3 + 22 + 6 + 6) * scale);
  EXPECT_EQ(window.GetDocument()->GetElementById("title")->GetInnerRML(), "Window");
  ASSERT_EQ(window.GetPanels().size(), 1u);
  EXPECT_TRUE(qixvGui::FindDescendantById(window.GetPanels()[0], "cpaneltitle")->IsPseudoClassSet("expanded"));
  window.GetDocument()->UpdateLayout();
  EXPECT_EQ(window.GetDocument()->GetBox().GetSize(Rocket::Core::Box::BORDER),
            Rocket::Core::Vector2f(320 * scale, 240 * scale));
  EXPECT_EQ(window.GetContent()->GetBox().GetSize(Rocket::Core::Box::BORDER).y, (240 - 3 - 22) * scale);
  // Hairlines stay single pixels at every scale: the rule under a panel's
  // title.
  Rocket::Core::Element* panelTitle = qixvGui::FindDescendantById(window.GetPanels()[0], "cpaneltitle");
  EXPECT_EQ(panelTitle->GetBox().GetEdge(Rocket::Core::Box::BORDER, Rocket::Core::Box::BOTTOM), 1.0f);
  EXPECT_EQ(panelTitle->GetBox().GetSize(Rocket::Core::Box::BORDER).y, 20 * scale + 1);
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowFrameTemplateTest, ::testing::Values(1.0f, 2.0f));

}  // namespace
