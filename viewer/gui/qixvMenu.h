#pragma once
// qixvMenu: the base of every drop-down and context menu of the viewer.
//
// A menu is a "div" of class "menu" in the menu document "gui/menu.rml": a
// root menu loads its own copy of that document into the window's UI
// context and shows it modally over everything else; its sub-menus are
// further "div"s appended to the root's document and open beside an entry
// while the mouse rests on it. A derived menu supplies BuildItems, which
// makes its entries once (MakeItem, MakeDivider, SetItems) and on every
// call sets their visibility and check marks from the state its owner set.
// The owner (qixvMenuListener) hears the chosen entry or the dismissal.
//
// Markup contract with gui/menu.rml and its style sheet: the element
// "menubackground" covers the window behind the menus and takes clicks
// beside them; the classes "menu", "menucontent", "menuitem",
// "menuitemicon", "menuitemtext", "menudivider", "shortcutkeys",
// "shortcutKey" with "single" or "multi", "shortcutplus", "dropdown",
// "menuremove", "delete", "checked0", "avatar" and the icon classes.
//
// Units: widths set in markup and on elements are dp; positions are pixels
// of the context. dp = pixels / scale, pixels = ceiling(dp x scale), with
// the render interface of the holder's context.
//
// Texts: a caption that is a translation key (it begins with "[") goes in
// as it is and is translated by the UI library; any other caption, a
// shortcut text that is no key, is escaped (&, <, >, ' and ") so that
// outside text (titles, file and user names) cannot add elements. An icon
// argument that begins with "<" is markup built by code (an avatar, which
// escapes its own text) and is inserted as it is.
//
// Ownership: a root menu owns the document it loaded and unloads it when
// destroyed. A sub-menu belongs to whoever made it (usually a member of
// the root menu's class) and keeps a reference on its holder, so either may
// go first; entries only borrow their sub-menus. Entry ids are unique
// within one root menu's document.
//
// Main thread only.
#include "rocket/Core/EventListener.h"
#include "viewer/documents/qixvMenuListener.h"
#include "viewer/gui/qixvEventBinding.h"

#include <cstdint>
#include <vector>

namespace Rocket::Core {
class Context;
class Element;
class ElementDocument;
class Event;
}  // namespace Rocket::Core

class qixvMenu;

// One entry of a menu.
struct qixvMenuItem {
  bool divider = false;
  bool visible = true;
  // Width of the shortcut column in dp; 0 without a key.
  std::int32_t shortcutWidth = 0;
  // Measured width in pixels of the caption and icon (set by SetItems).
  std::int32_t textWidth = 0;
  qixString markup;
  // The entry element's id, also the id reported to the listener.
  qixString id;
  // Opened from this entry on hover; borrowed; none by default.
  qixvMenu* subMenu = nullptr;
};

class qixvMenu : public Rocket::Core::EventListener, public qixvMenuHandle {
 public:
  // The z-index of root menus; sub-menus take 31 and one more per level.
  static constexpr std::int32_t kRootZIndex = 30;
  // True from Show of a root menu until its Close: the view's per-pane
  // hover work waits meanwhile.
  static bool s_rootMenuShown;
  // True only while a click closes a menu tree: the mouse move sent on
  // closing must not act on the image.
  static bool s_closingByClick;

  // The listener is borrowed and outlives the menu (null: nobody hears).
  explicit qixvMenu(qixvMenuListener* listener);
  // Removes every binding, gives up the saved focus and the holder; a root
  // menu unloads its document.
  ~qixvMenu() override;
  qixvMenu(const qixvMenu&) = delete;
  qixvMenu& operator=(const qixvMenu&) = delete;

  // ---- Rocket::Core::EventListener ---------------------------------------
  // "mouseover" of an entry opens or closes sub-menus; "click" of an entry,
  // of "menubackground" or of a bound shortcut box or icon closes the tree
  // and tells the listener.
  void ProcessEvent(Rocket::Core::Event& event) override;
  void OnAttach(Rocket::Core::Element*) override {}
  void OnDetach(Rocket::Core::Element*) override {}

  // ---- Creation ------------------------------------------------------------
  // A sub-menu "div" appended to the holder (an element of the root's
  // document). Throws qixViewException 8 for a null context or holder.
  virtual void CreateAsSubMenu(Rocket::Core::Context* context, Rocket::Core::Element* holder, qixvMenu* root,
                               qixvMenu* parent, std::int32_t zIndex);
  // See qixvMenuHandle. The menu's element is made in the loaded document.
  void CreateAsRoot(Rocket::Core::Context* context) override;

  // ---- Showing -------------------------------------------------------------
  // A sub-menu beside the entry of its parent: built and sized, then moved
  // to the left of the parent (width w pixels) when it would pass the right
  // edge, then Show with the focus flag.
  virtual void ShowNear(const qixString& entryId, std::int32_t x, std::int32_t y, std::int32_t w);
  // Shows the menu at the point: z-index, focus saved, displayed; a root
  // menu shows its document with the flags and hides sub-menus left open;
  // then Refresh.
  void Show(std::int32_t x, std::int32_t y, std::int32_t flags) override;
  // BuildItems, UpdateSize, and the menu kept 2 pixels inside the window
  // ("overflow-y" scroll when its height was limited).
  virtual void Refresh();
  // Derived menus make their entries (SetItems) and set visibility and
  // check marks.
  virtual void BuildItems() = 0;
  // Hides every open sub-menu below; a sub-menu also hides itself.
  void Hide();
  // Hide; a root menu also ends its modal state, hides its document, sends
  // the context a mouse move to where the mouse is and gives the focus back.
  void Close() override;
  // The holder is shown and the menu element's "display" is "block".
  bool IsVisible() override;

  // ---- Entries ---------------------------------------------------------------
  // Replaces the entries: one inner-RML parse of all their markup, measured
  // once under a 2000 dp width; entries bound for "click" and "mouseover";
  // with listenShortcuts the shortcut boxes ("shortcutkeys" + id), else
  // with listenIcons the icons (or avatars), bound for "click" too.
  void SetItems(const std::vector<qixvMenuItem>& entries, bool listenShortcuts, bool listenIcons);
  // An entry; see the file comment for the texts. key "[Dropdown]" draws a
  // drop-down arrow, "[Remove]" a remove box; a modifier "⌘" is a single
  // box. Captions other than keys are cut to 30 UTF-16 units and "...".
  static qixvMenuItem MakeItem(const qixString& id, const qixString& iconClass, const qixString& caption,
                               const qixString& key, const qixString& modifier);
  static qixvMenuItem MakeDivider(const qixString& id);
  // "checked0" on the entry's "menuitemicon"; unknown ids are ignored.
  void SetItemChecked(const qixString& id, bool checked);
  void ClearChecks();
  // Shows or hides the entry; unknown ids are ignored.
  void SetItemVisible(const qixString& id, bool visible);
  // Sets the menu's width and height from the visible entries; true when
  // the height had to be limited to the window (less 12 dp).
  bool UpdateSize();

  // ---- State -------------------------------------------------------------
  const std::vector<qixvMenuItem>& GetItems() const { return m_items; }
  std::vector<qixvMenuItem>& GetItems() { return m_items; }
  // The entry with the id, or null.
  qixvMenuItem* FindItem(const qixString& id);
  // The menu's "div" (id: the object's address), or null before creation.
  Rocket::Core::Element* GetMenuElement() const;
  Rocket::Core::Element* GetHolderElement() const { return m_holder; }
  Rocket::Core::Context* GetContext() const { return m_context; }
  qixvMenu* GetRootMenu() const { return m_rootMenu; }
  qixvMenu* GetParentMenu() const { return m_parentMenu; }
  qixvMenu* GetOpenSubMenu() const { return m_openSubMenu; }
  qixvMenuListener* GetListener() const { return m_listener; }
  std::int32_t GetZIndex() const { return m_zIndex; }
  std::int32_t GetX() const { return m_x; }
  std::int32_t GetY() const { return m_y; }
  bool IsSubMenu() const { return m_isSubMenu; }
  bool IsRootMenu() const { return m_zIndex == kRootZIndex; }

  float PixelsToDp(float pixels) const;
  std::int32_t DpToPixels(float dp) const;

 private:
  // "menubackground" of the holder's document, or null.
  Rocket::Core::Element* GetBackground() const;
  void SetMenuElement(Rocket::Core::Element* holder);
  void HoldElement(Rocket::Core::Element* holder);

  Rocket::Core::Element* m_holder = nullptr;  // one reference held
  std::int32_t m_zIndex = kRootZIndex;
  qixvMenu* m_rootMenu = nullptr;
  qixvMenu* m_parentMenu = nullptr;
  std::vector<qixvMenuItem> m_items;
  qixvMenuListener* m_listener;
  Rocket::Core::Context* m_context = nullptr;
  qixvEventBindingList m_bindings;
  qixvEventBindingList m_backgroundBinding;
  Rocket::Core::Element* m_savedFocus = nullptr;  // one reference held
  qixvMenu* m_openSubMenu = nullptr;
  qixString m_openItemId;
  std::int32_t m_x = 0;
  std::int32_t m_y = 0;
  bool m_isSubMenu = false;
  bool m_ownsDocument = false;
};

// Helpers for form controls of other windows.
// Adds an option (its markup and value) to the select control; answers the
// index of the select's last option, or -1 when the element is no select.
std::int32_t AddSelectOption(Rocket::Core::Element* select, const qixString& markup, const qixString& value);
// Sets the value of a form control; nothing for other elements (or null).
void SetFormControlValue(Rocket::Core::Element* element, const qixString& value);
// A text as markup: &, <, >, ' and " escaped.
qixString EscapeMenuText(const qixString& text);
