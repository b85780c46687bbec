// The entries of a menu: their markup, the one parse and measuring pass of
// SetItems, check marks, visibility and the menu's size; and the two form
// control helpers.
#include "viewer/gui/qixvMenu.h"

#include "rocket/Controls/ElementFormControl.h"
#include "rocket/Controls/ElementFormControlSelect.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/style/Property.h"
#include "viewer/gui/qixvGuiWindow.h"

#include <algorithm>
#include <cmath>

using qixvGui::Truncate;

namespace {

// The dots come on top of this limit, so a cut caption is at most 33 units long.
constexpr std::size_t kCaptionUnits = 30;

// Only the first character decides, so every text that starts with '[' counts as a key; the empty
// test has to come before text[0] is looked at.
bool IsKey(const qixString& text) { return !text.empty() && text[0] == '['; }

// Keys go to the UI library to translate; other texts are escaped.
qixString TextMarkup(const qixString& text) { return IsKey(text) ? text : EscapeMenuText(text); }

// The first 30 UTF-16 units and "..." for a longer caption; a pair of
// surrogates is never split (the cut then keeps 29 units).
qixString CutCaption(const qixString& caption)
{
  // Counting is done on UTF-16 because a cut at a byte position of the UTF-8 text could fall
  // inside a character.
  qixWideString wide = Utf8ToUtf16(caption);
  if (wide.size() <= kCaptionUnits) return caption;
  std::size_t keep = kCaptionUnits;
  if (wide[keep - 1] >= 0xD800 && wide[keep - 1] <= 0xDBFF) --keep;
  wide.resize(keep);
  return Utf16ToUtf8(wide) + "...";
}

// The first child with the class, breadth first below the element.
Rocket::Core::Element* FirstWithClass(Rocket::Core::Element* element, const char* className)
{
  Rocket::Core::ElementList found;
  element->GetElementsByClassName(found, className);
  return found.empty() ? nullptr : found.front();
}

// "menuitemicon" of an entry: the element itself or a descendant.
Rocket::Core::Element* IconOf(Rocket::Core::Element* element)
{
  if (element->GetId() == "menuitemicon") return element;
  return qixvGui::FindDescendantById(element, "menuitemicon");
}

}  // namespace

// Each input character is looked at once, so the '&' of an entity written here is not escaped
// again: a<b becomes a&lt;b. Running the result through a second time would turn that into
// a&amp;lt;b. Both quotes are covered because MakeItem and MakeDivider put the result inside
// single-quoted attributes. UTF-8 bytes above ASCII pass unchanged.
qixString EscapeMenuText(const qixString& text)
{
  qixString out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Builds the entry as text only and adds up its shortcut width in dp from fixed box sizes. The
// caption's width is not known until SetItems has laid the markup out; UpdateSize then combines
// the two.
qixvMenuItem qixvMenu::MakeItem(const qixString& id, const qixString& iconClass, const qixString& caption,
                                const qixString& key, const qixString& modifier)
{
  qixvMenuItem item;
  // The cut comes before the escaping: the other way round it would count entity characters and
  // could end in the middle of one. Keys are not cut, as their length says nothing about the
  // translated text.
  const qixString text = IsKey(caption) ? caption : EscapeMenuText(CutCaption(caption));
  const qixString safeId = EscapeMenuText(id);
  qixString shortcut;
  // Without a key there is no shortcut box and shortcutWidth is not raised here; a modifier alone
  // is ignored. Example: "⌘" with "C" gives 19 + 17 for the modifier and 5 + 19 for the key, so
  // shortcutWidth is 60 and the box around them is 62dp wide.
  if (!key.empty()) {
    qixString modifierPart;
    if (!modifier.empty()) {
      const bool single = modifier == "⌘";
      const std::int32_t box = single ? 19 : 28;
      modifierPart = FormatString("<div class='shortcutKey shortcutKey%s' style='width:%ddp;'>%s</div>"
                                  "<div class='shortcutplus'>+</div>",
                                  single ? "single" : "multi", box, TextMarkup(modifier).c_str());
      item.shortcutWidth += box + 17;
    }
    const std::int32_t keyBox = key == "[PrintScreen]" ? 56 : 19;
    qixString keyPart;
    // Each form of keyPart also closes the outer shortcutkeys element that is opened below, after
    // the total width is known. A new form must end with that extra closing tag too.
    if (key == "[Dropdown]")
      keyPart = FormatString("<div class='dropdown' style='width:%ddp;'></div></div>", keyBox);
    else if (key == "[Remove]")
      keyPart = FormatString("<div class='menuremove delete' style='width:%ddp;'></div></div>", keyBox);
    else
      keyPart = FormatString("<div class='shortcutKey shortcutKey%s' style='width:%ddp;'>",
                             key.size() == 1 ? "single" : "multi", keyBox) +
                TextMarkup(key) + "</div></div>";
    item.shortcutWidth += 5 + keyBox;
    shortcut = FormatString("<div class='shortcutkeys' id='shortcutkeys%s' style='width:%ddp;'>", safeId.c_str(),
                            item.shortcutWidth + 2) +
               modifierPart + keyPart;
  }
  // The id is kept unescaped: the parser undoes the escaping in the markup, and the element
  // searches compare with the plain id.
  item.id = id;
  // An icon class beginning with '<' is ready markup, placed in the entry unescaped instead of the
  // standard icon element. SetItems finds its width only if it holds an element of class
  // "menuitemicon" or "avatar".
  if (!iconClass.empty() && iconClass[0] == '<')
    item.markup = FormatString("<div class='menuitem' id='%s'>", safeId.c_str()) + iconClass +
                  "<div style='height:24dp;'><span class='menuitemtext'>" + text + "</span></div>" + shortcut +
                  "</div>";
  else
    item.markup = FormatString("<div class='menuitem' id='%s'><div class='menuitemicon %s' id='menuitemicon'></div>"
                               "<div style='height:24dp;'><span class='menuitemtext'>",
                               safeId.c_str(), EscapeMenuText(iconClass).c_str()) +
                  text + "</span></div>" + shortcut + "</div>";
  return item;
}

// The divider flag keeps SetItems from binding or measuring the entry and makes UpdateSize count
// 12dp for it instead of 32.
qixvMenuItem qixvMenu::MakeDivider(const qixString& id)
{
  qixvMenuItem item;
  item.divider = true;
  item.id = id;
  item.markup = FormatString("<div class='menudivider' id='%s'></div>", EscapeMenuText(id).c_str());
  return item;
}

// With duplicate ids the first entry wins. The pointer leads into m_items and must not be kept
// across SetItems, which replaces the list.
qixvMenuItem* qixvMenu::FindItem(const qixString& id)
{
  for (qixvMenuItem& item : m_items)
    if (item.id == id) return &item;
  return nullptr;
}

// Replaces all entries: old bindings go, the joined markup is parsed in one go, and each entry is
// bound and measured. Without a menu element or its first child, the old list stays. The menu's
// own size is left to UpdateSize, which has to follow, since the width set for measuring remains.
void qixvMenu::SetItems(const std::vector<qixvMenuItem>& entries, bool listenShortcuts, bool listenIcons)
{
  Rocket::Core::Element* menu = GetMenuElement();
  if (menu == nullptr) return;
  Rocket::Core::Element* content = menu->GetFirstChild();
  if (content == nullptr) return;
  const bool shown = [&] {
    const Rocket::Core::Property* display = menu->GetProperty("display");
    return display != nullptr && display->ToString() == "block";
  }();
  // A menu that is not displayed gets no layout, so it is shown for the measuring and put back at
  // the end.
  if (!shown) menu->SetProperty("display", "block");
  // The bindings refer to elements that SetInnerRML is about to destroy, so they are removed
  // first.
  RemoveAllEventBindings(m_bindings);
  m_items = entries;
  // Wide enough that captions do not wrap; a wrapped caption would report too small a width.
  menu->SetProperty("width", "2000dp");
  qixString markup;
  for (const qixvMenuItem& item : m_items) markup += item.markup;
  content->SetInnerRML(markup);
  // The client widths read in the loop are current only after this layout pass.
  if (Rocket::Core::ElementDocument* document = menu->GetOwnerDocument()) document->UpdateLayout();
  for (qixvMenuItem& item : m_items) {
    if (item.divider) continue;
    Rocket::Core::Element* element = content->GetElementById(item.id);
    if (element == nullptr) continue;
    AddEventBinding(m_bindings, element, "click", this, false);
    AddEventBinding(m_bindings, element, "mouseover", this, false);
    float width = 0;
    Rocket::Core::ElementList spans;
    element->GetElementsByTagName(spans, "span");
    // The first span is the caption in MakeItem's markup. Fractions are rounded up so that the sum
    // is not short of the real width.
    if (!spans.empty()) width += std::ceil(spans.front()->GetClientWidth());
    Rocket::Core::Element* icon = FirstWithClass(element, "menuitemicon");
    if (icon == nullptr) icon = FirstWithClass(element, "avatar");
    if (icon != nullptr) width += std::ceil(icon->GetClientWidth());
    // Caption and icon together, in pixels; shortcutWidth is in dp, and UpdateSize converts this
    // one before adding them.
    item.textWidth = Truncate(width);
    // The shortcut boxes take precedence: listenIcons has an effect only when listenShortcuts is
    // false.
    if (listenShortcuts) {
      if (Rocket::Core::Element* keys = qixvGui::FindDescendantById(element, "shortcutkeys" + item.id))
        AddEventBinding(m_bindings, keys, "click", this, false);
    } else if (listenIcons && icon != nullptr) {
      AddEventBinding(m_bindings, icon, "click", this, false);
    }
  }
  if (!shown) menu->SetProperty("display", "none");
}

// The check is just a class on the icon element and is not stored in m_items, so it is lost when
// SetItems parses the markup again.
void qixvMenu::SetItemChecked(const qixString& id, bool checked)
{
  if (m_holder == nullptr) return;
  Rocket::Core::Element* menu = GetMenuElement();
  Rocket::Core::Element* entry = menu != nullptr ? menu->GetElementById(id) : nullptr;
  if (entry == nullptr) return;
  if (Rocket::Core::Element* icon = IconOf(entry)) icon->SetClass("checked0", checked);
}

// Goes over the elements instead of m_items; dividers have no icon and are passed over.
void qixvMenu::ClearChecks()
{
  Rocket::Core::Element* menu = GetMenuElement();
  Rocket::Core::Element* content = menu != nullptr ? menu->GetFirstChild() : nullptr;
  if (content == nullptr) return;
  for (int i = 0; i < content->GetNumChildren(); ++i)
    if (Rocket::Core::Element* icon = IconOf(content->GetChild(i))) icon->SetClass("checked0", false);
}

// The flag is set even when there is no element yet, because UpdateSize goes by it. The menu is
// not resized here, so its height fits again only after the next UpdateSize.
void qixvMenu::SetItemVisible(const qixString& id, bool visible)
{
  qixvMenuItem* item = FindItem(id);
  if (item == nullptr) return;
  item->visible = visible;
  Rocket::Core::Element* menu = GetMenuElement();
  Rocket::Core::Element* content = menu != nullptr ? menu->GetFirstChild() : nullptr;
  if (content == nullptr) return;
  if (Rocket::Core::Element* entry = qixvGui::FindDescendantById(content, id))
    entry->SetProperty("display", visible ? "block" : "none");
}

// Adds up the visible entries and sets the menu's width and height in dp. The result is true when
// the height had to be cut to the window. SetItems must have measured the entries before.
bool qixvMenu::UpdateSize()
{
  Rocket::Core::Element* menu = GetMenuElement();
  if (menu == nullptr) return false;
  std::int32_t height = 0;
  std::int32_t widest = 0;
  for (const qixvMenuItem& item : m_items) {
    if (!item.visible) continue;
    if (item.divider) {
      height += 12;
      continue;
    }
    height += 32;
    // The 1 makes up for the fraction lost in truncating. At one pixel per dp, a textWidth of 100
    // and a shortcutWidth of 60 give 100 + 68 + 1 = 169, and a menu 189dp wide if this entry is
    // the widest.
    const std::int32_t width = Truncate(PixelsToDp(static_cast<float>(item.textWidth))) +
                               (item.shortcutWidth != 0 ? item.shortcutWidth + 8 : 0) + 1;
    widest = std::max(widest, width);
  }
  bool limited = false;
  Rocket::Core::Context* context = m_holder != nullptr ? m_holder->GetContext() : nullptr;
  if (context != nullptr) {
    const float window = PixelsToDp(context->GetRootElement()->GetOffsetHeight());
    // Ten plain entries need 320dp; in a window of 300dp the menu becomes 288dp high.
    if (static_cast<float>(height) > window) {
      height = Truncate(window - 12);
      limited = true;
    }
  }
  menu->SetProperty("width", qixvGui::Length(static_cast<float>(widest + 20), "dp"));
  menu->SetProperty("height", qixvGui::Length(static_cast<float>(height), "dp"));
  return limited;
}

// ------------------------------------------------------------------ form controls

std::int32_t AddSelectOption(Rocket::Core::Element* select, const qixString& markup, const qixString& value)
{
  auto* control = dynamic_cast<Rocket::Controls::ElementFormControlSelect*>(select);
  // An element that is not a select control, or a null one, gives -1, which no added option can
  // have as its index.
  if (control == nullptr) return -1;
  control->Add(markup, value);
  return control->GetNumOptions() - 1;
}

void SetFormControlValue(Rocket::Core::Element* element, const qixString& value)
{
  // Elements that are not form controls, and null, are ignored.
  if (auto* control = dynamic_cast<Rocket::Controls::ElementFormControl*>(element)) control->SetValue(value);
}
