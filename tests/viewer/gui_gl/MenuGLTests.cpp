// Menus on the OpenGL device under a display: a right click on an empty
// pane of a tab opens the pane's menu, and a menu near the right edge opens
// its sub-menu on the left of the entry; the frame read back shows both
// boxes inside the window. Skips without a display with OpenGL 3.3. Set
// QIXV_GUI_PNG_DIR to a folder to get the frame as "menus-gl.png".
#include "foundation/qixLanguageManager.h"
#include "rocket/Core.h"
#include "rocket/gl/SdlGlWindow.h"
#include "tests/viewer/support/GLPictureSupport.h"
#include "tests/viewer/support/GuiGLTestSupport.h"
#include "tests/viewer/documents/PaneTestSupport.h"
#include "tests/viewer/gui/MenuTestSupport.h"
#include "viewer/documents/qixvLogos.h"
#include "viewer/documents/qixvNullDocument.h"
#include "viewer/gui/ShellSystemInterface.h"
#include "viewer/gui/qixvTab.h"
#include "viewer/render/qixvGLRoot.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace {

using qixvgltest::Box;
using qixvgltest::Picture;
using qixvgltest::ReadBackAndPresent;
using qixvgltest::SaveInPngDir;
using qixvgltest::SetGuiDrawState;
using namespace qixvguitest;

constexpr int kMenuWidth = 800, kMenuHeight = 600;

class QuietView final : public qixvTabView {
 public:
  void ShowMessage(const qixString&, const qixString&) override {}
  void ShowError(const qixString&, const qixException&) override {}
  void ScheduleUrl(const qixString&) override {}
};

class MenuGLTest : public qixvgltest::GuiGLTest {
 protected:
  void SetUp() override
  {
    OpenGui(kMenuWidth, kMenuHeight, "menus");
    if (IsSkipped() || HasFatalFailure()) return;
    qixvNullDocument::s_badgeFade = 1.0f;
  }

  void TearDown() override
  {
    if (tab) tab->CleanUp();
    tab.reset();
    sub.reset();
    menu.reset();
    logos.Release();
    CloseGui();
    qixvNullDocument::s_badgeFade = 0.0f;
    qixvMenu::s_rootMenuShown = false;
    ::unsetenv("QIX_RESOURCE_DIR");
  }

  // One frame as the view draws it (the tab, when there is one, under the
  // GUI), read back.
  Picture Frame()
  {
    device->BeginFrame();
    device->SetViewport({0, 0, kMenuWidth, kMenuHeight});
    device->Clear(qixColor(0));
    if (tab) tab->Render(*device);
    SetGuiDrawState(*device, kMenuWidth, kMenuHeight);
    context->Update();
    context->Render();
    device->EndFrame();
    return ReadBackAndPresent(*device, {0, 0, kMenuWidth, kMenuHeight});
  }



  panetest::TestServices services;
  qixvRenderingResources resources;
  qixvLogos logos;
  QuietView view;
  std::unique_ptr<qixvTab> tab;
  RecordingMenuListener listener;
  std::unique_ptr<TestMenu> menu;
  std::unique_ptr<TestMenu> sub;
};

TEST_F(MenuGLTest, ARightClickOnAnEmptyPaneOpensItsMenu)
{
  logos.Load(*device);
  tab = std::make_unique<qixvTab>(context, services, resources, logos, view);
  tab->SetLayout(21);
  Frame();
  auto* empty = dynamic_cast<qixvNullDocument*>(tab->GetDocument(1));
  ASSERT_NE(empty, nullptr);
  ASSERT_NE(empty->GetMenu(), nullptr);
  EXPECT_FALSE(empty->GetMenu()->IsVisible());

  // A left click does nothing; a right click in the second pane opens the
  // menu at the pointer.
  const qixvPaneRect pane = tab->GetPaneRects().at(1);
  const int x = pane.left + 40, y = pane.top + 60;
  context->ProcessMouseMove(x, y, 0);
  context->ProcessMouseButtonDown(0, 0);
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_FALSE(empty->GetMenu()->IsVisible());
  context->ProcessMouseButtonDown(1, 0);
  context->ProcessMouseButtonUp(1, 0);
  ASSERT_TRUE(empty->GetMenu()->IsVisible());
  auto* paneMenu = dynamic_cast<qixvMenu*>(empty->GetMenu());
  ASSERT_NE(paneMenu, nullptr);
  EXPECT_EQ(paneMenu->GetX(), x);
  EXPECT_EQ(paneMenu->GetY(), y);
  ASSERT_EQ(paneMenu->GetItems().size(), 1u);
  EXPECT_EQ(paneMenu->GetItems()[0].id, "useasmap");
  const Picture picture = Frame();
  SaveInPngDir(picture, "menus-gl-pane.png");
  // The menu's box is drawn in its own colour over the pane.
  const std::array<int, 4> box = Box(paneMenu->GetMenuElement());
  EXPECT_EQ(picture.At(box[2] - 3, box[3] - 3), (std::array<int, 3>{0xf7, 0xf8, 0xfa}));

  // A click beside it closes it.
  context->ProcessMouseMove(5, 5, 0);
  context->ProcessMouseButtonDown(0, 0);
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_FALSE(empty->GetMenu()->IsVisible());
}

TEST_F(MenuGLTest, ASubMenuOpensBesideItsEntryInsideTheWindow)
{
  menu = std::make_unique<TestMenu>(&listener);
  sub = std::make_unique<TestMenu>(&listener, std::vector<qixvMenuItem>{
                                                  qixvMenu::MakeItem("first", "sync", "First inner entry", "", ""),
                                                  qixvMenu::MakeItem("second", "", "Second", "F2", "")});
  menu->CreateAsRoot(context);
  sub->CreateAsSubMenu(context, menu->GetHolderElement(), menu.get(), menu.get(), 31);
  qixvMenuItem opener = qixvMenu::MakeItem("more", "", "More entries", "[Dropdown]", "");
  opener.subMenu = sub.get();
  menu->entries = {qixvMenu::MakeItem("plain", "layout layout22", "Plain", "P", "Ctrl"), qixvMenu::MakeDivider("d"), opener};
  menu->Show(kMenuWidth - 60, 100, qixvMenuHandle::kModal);
  menu->SetItemChecked("plain", true);
  Frame();
  Rocket::Core::Element* outer = menu->GetMenuElement();
  Rocket::Core::Element* entry = outer->GetElementById("more");
  const std::array<int, 4> entryBox = Box(entry);
  context->ProcessMouseMove((entryBox[0] + entryBox[2]) / 2, (entryBox[1] + entryBox[3]) / 2, 0);
  ASSERT_TRUE(sub->IsVisible());
  const Picture picture = Frame();
  SaveInPngDir(picture, "menus-gl-sub.png");

  const std::array<int, 4> a = Box(outer);
  const std::array<int, 4> b = Box(sub->GetMenuElement());
  for (const auto& box : {a, b}) {
    EXPECT_GE(box[0], 0);
    EXPECT_GE(box[1], 0);
    EXPECT_LE(box[2], kMenuWidth - 2);
    EXPECT_LE(box[3], kMenuHeight - 2);
  }
  // The sub-menu flipped to the left of the menu, its top one pixel above
  // the entry's.
  EXPECT_LT(b[2], a[0] + 2);
  EXPECT_EQ(b[1], entryBox[1] - 1);
  // Both boxes are drawn: their inside in the menu colour, the window
  // around them cleared.
  const std::array<int, 3> menuColour{0xf7, 0xf8, 0xfa};
  EXPECT_EQ(picture.At(a[2] - 3, a[1] + 2), menuColour);
  EXPECT_EQ(picture.At(b[0] + 2, b[3] - 3), menuColour);
  EXPECT_EQ(picture.At(2, kMenuHeight - 3), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(picture.At(b[0] - 6, b[3] + 6), (std::array<int, 3>{0, 0, 0}));

  // Clicking the inner entry reports it through the sub-menu and closes all.
  Rocket::Core::Element* inner = sub->GetMenuElement()->GetElementById("second");
  const std::array<int, 4> innerBox = Box(inner);
  context->ProcessMouseMove((innerBox[0] + innerBox[2]) / 2, (innerBox[1] + innerBox[3]) / 2, 0);
  context->ProcessMouseButtonDown(0, 0);
  context->ProcessMouseButtonUp(0, 0);
  ASSERT_EQ(listener.items.size(), 1u);
  EXPECT_EQ(listener.items[0].id, "second");
  EXPECT_EQ(listener.items[0].menu, sub.get());
  EXPECT_EQ(listener.items[0].button, 0);
  EXPECT_FALSE(menu->IsVisible());
  EXPECT_FALSE(sub->IsVisible());
}

}  // namespace
