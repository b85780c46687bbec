#pragma once
// What the owner of a menu sees of it. Menus themselves (qixvMenu and its
// derived menus) are GUI objects of viewer/gui; documents own menus and hear
// their choices through these two small interfaces, without including the
// GUI layer.
//
// Main thread only, like the UI library.
#include "foundation/qixString.h"

#include <cstdint>

namespace Rocket::Core {
class Context;
class Element;
}  // namespace Rocket::Core
class qixvMenu;

// The owner of a menu: hears the chosen entry or the dismissal.
class qixvMenuListener {
 public:
  virtual ~qixvMenuListener() = default;

  // An entry was clicked: the menu (a sub-menu reports itself), the entry's
  // id, the mouse button of the click (0 left, 1 right, -1 when the event
  // had none), the event's target element (the entry, or the shortcut-key
  // box or icon clicked inside it) and the entry element. The menu tree is
  // already closed; the listener may destroy the menu.
  virtual void OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t button,
                          Rocket::Core::Element* target, Rocket::Core::Element* current) = 0;
  // The menu was dismissed by a click beside it. Nothing by default.
  virtual void OnMenuClosed() {}

 protected:
  qixvMenuListener() = default;
  qixvMenuListener(const qixvMenuListener&) = default;
  qixvMenuListener& operator=(const qixvMenuListener&) = default;
};

// A root menu as its owner holds it without knowing its class.
class qixvMenuHandle {
 public:
  // Show flags.
  static constexpr std::int32_t kFocus = 2;
  static constexpr std::int32_t kModal = 4;

  virtual ~qixvMenuHandle() = default;

  // Loads the menu document into the context (once). Throws
  // qixViewException 6 naming the file when "menu.rml" does not load or
  // lacks "menubackground", 8 for a null context.
  virtual void CreateAsRoot(Rocket::Core::Context* context) = 0;
  // Shows the menu with its top-left corner at the point (context pixels),
  // kept inside the window; flags kModal for a root menu.
  virtual void Show(std::int32_t x, std::int32_t y, std::int32_t flags) = 0;
  // Hides the menu tree (a root menu also ends its modal state).
  virtual void Close() = 0;
  virtual bool IsVisible() = 0;

 protected:
  qixvMenuHandle() = default;
  qixvMenuHandle(const qixvMenuHandle&) = default;
  qixvMenuHandle& operator=(const qixvMenuHandle&) = default;
};
