#pragma once
// What the menu and toolbar tests share: the UI library started as the
// viewer starts it (fonts from fontconfig, the resource folder pointed at
// the source tree, so the menus load the real "gui/menu.rml"), one context
// on the CPU device, a menu whose entries a test chooses, a listener that
// records what it hears, and mouse helpers.
#include "foundation/qixLanguageManager.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/style/Property.h"
#include "tests/viewer/gui/GuiTestSupport.h"
#include "viewer/gui/ShellSystemInterface.h"
#include "viewer/gui/qixvGuiWindow.h"
#include "viewer/gui/qixvMenu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace qixvguitest {

struct HeardItem {
  qixvMenu* menu = nullptr;
  qixString id;
  std::int32_t button = 0;
  Rocket::Core::Element* target = nullptr;
  Rocket::Core::Element* current = nullptr;
};

class RecordingMenuListener final : public qixvMenuListener {
 public:
  void OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t button, Rocket::Core::Element* target,
                  Rocket::Core::Element* current) override
  {
    items.push_back({menu, id, button, target, current});
  }
  void OnMenuClosed() override { ++closed; }

  std::vector<HeardItem> items;
  int closed = 0;
};

// A menu of the entries the test gives, made once.
class TestMenu final : public qixvMenu {
 public:
  explicit TestMenu(qixvMenuListener* listener, std::vector<qixvMenuItem> entries = {})
      : qixvMenu(listener), entries(std::move(entries))
  {
  }
  void BuildItems() override
  {
    ++builds;
    if (built) return;
    SetItems(entries, listenShortcuts, listenIcons);
    built = true;
  }
  std::vector<qixvMenuItem> entries;
  bool built = false;
  bool listenShortcuts = false;
  bool listenIcons = false;
  int builds = 0;
};

class MenuContextTest : public ::testing::Test {
 protected:
  MenuContextTest() : languages("english", qixFilename()), system(languages, nullptr) {}

  void SetUp() override { ::setenv("QIX_RESOURCE_DIR", QIX_TEST_SOURCE_DIR, 1); }

  void TearDown() override
  {
    ReleaseMenus();
    if (context != nullptr) system.DestroyContext(context);
    context = nullptr;
    ShutdownUiScripts();
    device.reset();
    Rocket::Core::SetUiScale(1.0f);
    qixvMenu::s_rootMenuShown = false;
    ::unsetenv("QIX_RESOURCE_DIR");
  }

  // The menus of a test go before the context (derived fixtures).
  virtual void ReleaseMenus() {}

  void StartContext(int width, int height, float scale = 1.0f)
  {
    ASSERT_TRUE(SetUiScripts(&system, scale));
    device = std::make_unique<CountingDevice>(qixvSize{width, height});
    device->SetViewport({0, 0, width, height});
    context = system.CreateContext(*device, nullptr, nullptr, "menus");
    ASSERT_NE(context, nullptr);
  }

  void Frame() const { context->Update(); }

  // Moves the mouse to the middle of the element.
  void Hover(Rocket::Core::Element* element) const
  {
    ASSERT_NE(element, nullptr);
    const Rocket::Core::Vector2f at = element->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    context->ProcessMouseMove(static_cast<int>(at.x + element->GetOffsetWidth() / 2),
                              static_cast<int>(at.y + element->GetOffsetHeight() / 2), 0);
  }
  void ClickAt(int x, int y, int button = 0) const
  {
    context->ProcessMouseMove(x, y, 0);
    context->ProcessMouseButtonDown(button, 0);
    context->ProcessMouseButtonUp(button, 0);
  }
  void Click(Rocket::Core::Element* element, int button = 0) const
  {
    Hover(element);
    context->ProcessMouseButtonDown(button, 0);
    context->ProcessMouseButtonUp(button, 0);
  }

  // The element's property as text ("" when it has none).
  static std::string Property(Rocket::Core::Element* element, const char* name)
  {
    const Rocket::Core::Property* p = element->GetProperty(name);
    return p != nullptr ? p->ToString() : std::string();
  }

  qixLanguageManager languages;
  ShellSystemInterface system;
  std::unique_ptr<CountingDevice> device;
  Rocket::Core::Context* context = nullptr;
};

// The ids of the shown entries (dividers included, as "-id"), in order.
inline std::vector<std::string> Shown(const qixvMenu& menu)
{
  std::vector<std::string> ids;
  for (const qixvMenuItem& item : menu.GetItems())
    if (item.visible) ids.push_back((item.divider ? "-" : "") + item.id);
  return ids;
}

// Whether the item's icon shows it ticked.
inline bool Checked(qixvMenu& menu, const char* id)
{
  Rocket::Core::Element* entry = menu.GetMenuElement()->GetElementById(id);
  Rocket::Core::Element* icon = entry != nullptr ? qixvGui::FindDescendantById(entry, "menuitemicon") : nullptr;
  return icon != nullptr && icon->IsClassSet("checked0");
}

}  // namespace qixvguitest
