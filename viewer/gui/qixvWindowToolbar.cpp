/*
 * Keeps a toolbar's buttons by id and ties each to an element in the GUI document, either one
 * already there or one made here. Adding a button registers it, finds or builds its element and
 * binds the toolbar as the listener for its events; ClickedButton later leads from a click event
 * back to the registered button. The setters record the new state first and then change the
 * element if there is one, and they return early when nothing changes.
 */
#include "viewer/gui/qixvWindowToolbar.h"

#include "foundation/qixException.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvGuiWindow.h"

namespace {

// The element with the id: the parent itself or one below it.
Rocket::Core::Element* FindInSubtree(Rocket::Core::Element* parent, const qixString& id)
{
  // Register uses this to take over a button that already stands in the document, which may be the
  // parent element itself.
  if (parent->GetId() == id) return parent;
  return qixvGui::FindDescendantById(parent, id);
}

// The button's icon: the button itself or the first descendant, level by
// level, with the class "toolbarButtonIcon".
Rocket::Core::Element* IconOf(Rocket::Core::Element* button)
{
  if (button == nullptr) return nullptr;
  if (button->IsClassSet("toolbarButtonIcon")) return button;
  std::vector<Rocket::Core::Element*> level{button};
  while (!level.empty()) {
    std::vector<Rocket::Core::Element*> next;
    for (Rocket::Core::Element* element : level)
      for (int i = 0; i < element->GetNumChildren(); ++i) {
        Rocket::Core::Element* child = element->GetChild(i);
        if (child->IsClassSet("toolbarButtonIcon")) return child;
        next.push_back(child);
      }
    level = std::move(next);
  }
  return nullptr;
}

const qixvToolbarButtonVariant* VariantAt(const qixvToolbarButton& button, std::int32_t index)
{
  // The negative test comes before the conversion to an unsigned type. With one variant, index 0
  // is found while -1 and 1 give null.
  if (index < 0 || static_cast<std::size_t>(index) >= button.variants.size()) return nullptr;
  return &button.variants[static_cast<std::size_t>(index)];
}

}  // namespace

qixvWindowToolbar::qixvWindowToolbar(qixvUiView* view) : m_view(view) {}

// The bindings name this toolbar as their listener, so they have to go before it does; otherwise a
// later event would reach a destroyed object.
qixvWindowToolbar::~qixvWindowToolbar() { RemoveAllEventBindings(m_bindings); }

void qixvWindowToolbar::Create(Rocket::Core::Element* parent)
{
  if (parent == nullptr) throw qixViewException(8, "qixvWindowToolbar::Create - no parent");
  m_toolbarElement = CreateChildElement(parent, "toolbar", "", "div");
}

qixvToolbarButton* qixvWindowToolbar::ClickedButton(Rocket::Core::Event& event, qixString& id)
{
  if (qixString(event.GetType()) != "click") return nullptr;
  // The current element is the one the listener is bound to, so a click on the icon inside a
  // button still leads to the button's own id.
  Rocket::Core::Element* element = event.GetCurrentElement();
  if (element == nullptr) return nullptr;
  id = qixString(element->GetId());
  qixvToolbarButton* button = FindButton(id);
  // The id is already filled in at this point, even when the button is unknown, hidden or disabled
  // and the answer is null. For other events it keeps the caller's value.
  return button != nullptr && button->visible && button->enabled ? button : nullptr;
}

qixvToolbarButton* qixvWindowToolbar::FindButton(const qixString& id)
{
  // Looks up without inserting, unlike the index operator in Register, so asking for an unknown id
  // adds no button.
  auto it = m_buttons.find(id);
  return it == m_buttons.end() ? nullptr : &it->second;
}

qixvToolbarButton& qixvWindowToolbar::Register(Rocket::Core::Element* parent, const qixString& id,
                                               const std::vector<qixvToolbarButtonVariant>& variants)
{
  qixvToolbarButton& button = m_buttons[id];
  button.variants = variants;
  // Null when the document has no such element; the callers take that as the sign to build one.
  button.element = FindInSubtree(parent, id);
  return button;
}

Rocket::Core::Element* qixvWindowToolbar::MakeButtonElement(Rocket::Core::Element* parent, const qixString& id,
                                                            const qixString& iconClass)
{
  qixString classes = "toolbarButton";
  if (const qixString extra = GetButtonClass(); !extra.empty()) classes += " " + extra;
  Rocket::Core::Element* element = CreateChildElement(parent, id, classes, "div");
  // IconOf searches for the class "toolbarButtonIcon", so it has to come along with the variant's
  // own class. Without an icon class there is no icon child, and later icon changes find nothing
  // to act on.
  if (!iconClass.empty()) CreateChildElement(element, "", "toolbarButtonIcon " + iconClass, "div");
  return element;
}

bool qixvWindowToolbar::AddButton(Rocket::Core::Element* parent, const qixString& id, std::int32_t width,
                                  const std::vector<qixvToolbarButtonVariant>& variants)
{
  if (parent == nullptr || variants.empty())
    throw qixViewException(8, "qixvWindowToolbar::AddButton - no parent or no icon for " + id);
  // Adding a known id just shows the button again: the new variants and width are ignored, and no
  // second set of bindings is made, which would deliver each event twice.
  if (qixvToolbarButton* known = FindButton(id)) {
    SetButtonVisible(*known, true);
    return false;
  }
  qixvToolbarButton& button = Register(parent, id, variants);
  button.width = width;
  if (button.element == nullptr) {
    // The icon child goes in before the tooltip attribute is set, so that
    // the button is complete once it is in the document.
    button.element = MakeButtonElement(parent, id, variants.front().iconClass);
    button.element->SetAttribute("tooltip", Rocket::Core::String(variants.front().tooltip));
  }
  // Bound for found and newly made elements alike. The result is true in both cases, whereas
  // AddWidgetButton answers true just for an element it made.
  for (const char* event : {"click", "dblclick", "mouseover", "mouseout"})
    AddEventBinding(m_bindings, button.element, event, this, false);
  return true;
}

bool qixvWindowToolbar::AddWidgetButton(Rocket::Core::Element* parent, const qixString& id,
                                        const std::vector<qixvToolbarButtonVariant>& variants)
{
  if (parent == nullptr || variants.empty())
    throw qixViewException(8, "qixvWindowToolbar::AddWidgetButton - no parent or no icon for " + id);
  if (qixvToolbarButton* known = FindButton(id)) {
    SetButtonVisible(*known, true);
    return false;
  }
  qixvToolbarButton& button = Register(parent, id, variants);
  button.width = 28;
  // Noted before the element is filled in, because the caller learns from it whether the text
  // child was created here. An element found in the document gets no such child.
  const bool made = button.element == nullptr;
  if (made) {
    button.element = MakeButtonElement(parent, id, variants.front().iconClass);
    CreateChildElement(button.element, "toolbarwidgettext", "toolbarwidgettext", "div");
  }
  for (const char* event : {"click", "dblclick"}) AddEventBinding(m_bindings, button.element, event, this, false);
  return made;
}

void qixvWindowToolbar::SetButtonEnabled(qixvToolbarButton& button, bool enabled)
{
  if (button.enabled == enabled) return;
  // Recorded before the element is looked at, so the state also holds for a button without an
  // element; ClickedButton relies on it.
  button.enabled = enabled;
  if (button.element == nullptr) return;
  button.element->SetPseudoClass("disabled", !enabled);
  if (Rocket::Core::Element* icon = IconOf(button.element)) {
    const qixvToolbarButtonVariant* variant = VariantAt(button, button.iconIndex);
    const qixString iconClass = variant != nullptr ? variant->iconClass : qixString();
    // SetClassNames replaces the whole class list, so the base class is written again; without it
    // IconOf would not find the icon next time. An icon class "zoom" becomes "zoomDisabled" and
    // returns to "zoom" when the button is enabled.
    icon->SetClassNames("toolbarButtonIcon " + iconClass + (enabled ? "" : "Disabled"));
  }
}

bool qixvWindowToolbar::SetButtonVisible(qixvToolbarButton& button, bool visible)
{
  // The result tells the caller whether anything changed.
  if (button.visible == visible) return false;
  button.visible = visible;
  if (button.element != nullptr) button.element->SetProperty("display", visible ? "inline-block" : "none");
  return true;
}

void qixvWindowToolbar::SetButtonIcon(qixvToolbarButton& button, std::int32_t index)
{
  if (button.iconIndex == index) return;
  const qixvToolbarButtonVariant* variant = VariantAt(button, index);
  if (variant == nullptr) return;  // no such variant: the button keeps its look
  // Set after the variant has been checked, so iconIndex keeps its value when the index does not
  // exist. SetButtonEnabled picks the icon class by this number.
  button.iconIndex = index;
  if (button.element == nullptr) return;
  button.element->SetAttribute("tooltip", Rocket::Core::String(variant->tooltip));
  if (Rocket::Core::Element* icon = IconOf(button.element))
    icon->SetClassNames("toolbarButtonIcon " + variant->iconClass);
}

void qixvWindowToolbar::SetButtonSelected(const qixString& id, bool selected)
{
  // An unknown id is ignored.
  if (qixvToolbarButton* button = FindButton(id)) SetButtonSelected(*button, selected);
}

void qixvWindowToolbar::SetButtonSelected(qixvToolbarButton& button, bool selected)
{
  if (button.selected == selected) return;
  button.selected = selected;
  // SetClass switches this one class and leaves the others, such as "toolbarButton", in place.
  if (button.element != nullptr) button.element->SetClass("selected", selected);
}
