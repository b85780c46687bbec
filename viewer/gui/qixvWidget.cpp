/*
 * Gives on-view widgets their shared frame: a root element, event bindings, a menu, sliding
 * placement and access to settings. Attach comes first, because it creates the root that
 * AddElement and Listen fall back on, and it calls the subclass's Build last. Events then reach
 * ProcessEvent, either directly or passed on by a subclass. Menu choices come back through
 * OnMenuItem, which only writes settings; hiding follows when the owner reads them again and moves
 * the slide step.
 */
#include "viewer/gui/qixvWidget.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/RenderInterface.h"
#include "viewer/gui/qixvElementHelpers.h"

#include <cmath>

// %g drops trailing zeros: 12.0 gives "12dp" and 2.5 gives "2.5dp".
qixString DpText(double dp) { return FormatString("%gdp", dp); }

// An event without the parameter reads as -1, so it can't pass for the left button, 0.
std::int32_t EventButton(Rocket::Core::Event& event) { return event.GetParameter<int>("button", -1); }

// ---------------------------------------------------------------------------
// qixvWidgetMenu

void qixvWidgetMenu::SetWidget(const qixString& name, std::vector<qixvMenuItem> ownItems, bool withHideItems)
{
  // Has to come before the first BuildItems: the entries are made once from these values, and
  // later changes don't reach them.
  m_name = name;
  m_ownItems = std::move(ownItems);
  m_withHideItems = withHideItems;
}

void qixvWidgetMenu::BuildItems()
{
  if (m_built) return;
  std::vector<qixvMenuItem> items = m_ownItems;
  if (m_withHideItems) {
    // The divider is added only below entries of the widget's own, so the menu never starts with
    // one.
    if (!m_ownItems.empty()) items.push_back(MakeDivider("customdivider"));
    // The name becomes part of the text key: "View" gives "[HideViewWidget]".
    items.push_back(MakeItem("hidewidget", "hide", "[Hide" + m_name + "Widget]", "", ""));
    items.push_back(MakeDivider(""));
    items.push_back(MakeItem("hideallwidgets", "hide", "[HideWidgets]", "T", ""));
  }
  SetItems(items, false, false);
  m_built = true;
}

// ---------------------------------------------------------------------------
// qixvWidget

qixvWidget::qixvWidget(qixSettingsManager* settings) : m_settings(settings), m_menu(this) {}

qixvWidget::~qixvWidget()
{
  // The bindings go before the element they sit on.
  RemoveAllEventBindings(m_bindings);
  // The root is null when Attach never ran. Its parent may already be gone, in which case only the
  // reference is dropped. That reference also keeps the root alive through RemoveChild, so it has
  // to go last.
  if (m_root != nullptr) {
    if (Rocket::Core::Element* parent = m_root->GetParentNode()) parent->RemoveChild(m_root);
    m_root->RemoveReference();
  }
  m_root = nullptr;
}

bool qixvWidget::ReadBool(int id, bool fallback) const
{
  // Missing settings and a failed read or conversion both give the fallback, so callers need no
  // error handling.
  if (m_settings == nullptr) return fallback;
  try {
    return m_settings->GetSetting(id).GetBool();
  } catch (const qixException&) {
    return fallback;
  }
}

void qixvWidget::WriteBool(int id, bool value)
{
  // A negative id stands for a widget without a setting.
  if (m_settings == nullptr || id < 0) return;
  try {
    m_settings->SetSetting(id, qixVariant(value));
  } catch (const qixException& e) {
    // A failed write is logged and goes no further; the stored setting is then not known to have
    // changed.
    LogFormat("Widget setting %d not written: %s", id, e.what());
  }
}

void qixvWidget::Attach(Rocket::Core::Element* parent, bool visible)
{
  // This work can't move into the constructor: GetSize, GetName, GetMenuItems and Build are
  // virtual and would not reach the subclass from there.
  if (parent == nullptr) throw qixViewException(8, "widget without a parent element");
  m_root = CreateChildElement(parent, "", "widget", "div");
  // Held, so that a pane document unloaded before the widget goes leaves
  // the root (and the children the bindings sit on) alive until then.
  m_root->AddReference();
  m_root->SetProperty("display", visible ? "block" : "none");
  m_root->SetProperty("overflow", "hidden");
  const qixSize size = GetSize();
  m_root->SetProperty("width", DpText(size.width));
  m_root->SetProperty("height", DpText(size.height));
  // Bound to the root, these also catch what bubbles up from the children that Build adds.
  for (const char* event : {"mouseup", "mouseover", "mouseout", "click"}) Listen(event);
  try {
    if (Rocket::Core::Context* context = parent->GetContext()) m_menu.CreateAsRoot(context);
  } catch (const qixException& e) {
    // The widget works without its menu.
    LogFormat("Widget menu of %s not made: %s", GetName().c_str(), e.what());
  }
  m_menu.SetWidget(GetName(), GetMenuItems(), true);
  m_visible = visible;
  // Last, since subclasses add their elements to the finished root.
  Build();
}

Rocket::Core::Element* qixvWidget::AddElement(const qixString& tag, const qixPoint& position,
                                              Rocket::Core::Element* parent)
{
  Rocket::Core::Element* element = CreateChildElement(parent != nullptr ? parent : m_root, "", "", tag);
  element->SetProperty("display", "block");
  element->SetProperty("left", DpText(position.x));
  element->SetProperty("top", DpText(position.y));
  return element;
}

void qixvWidget::Listen(const qixString& event, Rocket::Core::Element* element, bool capture)
{
  // Recording the binding in m_bindings is what lets the destructor remove it; one made elsewhere
  // would outlive the widget.
  AddEventBinding(m_bindings, element != nullptr ? element : m_root, event, this, capture);
}

std::int32_t qixvWidget::DpToPixels(float dp) const
{
  Rocket::Core::Context* context = m_root != nullptr ? m_root->GetContext() : nullptr;
  if (context != nullptr && context->GetRenderInterface() != nullptr)
    return context->GetRenderInterface()->DpToPixels(dp);
  // Without a render interface the scaling is done here, rounding up: 15 dp at scale 1.25 is 18.75
  // and gives 19 pixels.
  return static_cast<std::int32_t>(std::ceil(dp * Rocket::Core::GetUiScale()));
}

void qixvWidget::FocusParent()
{
  if (m_root != nullptr)
    if (Rocket::Core::Element* parent = m_root->GetParentNode()) parent->Focus();
}

void qixvWidget::SetVisible(bool visible)
{
  if (visible == m_visible) return;
  m_visible = visible;
  if (m_root != nullptr) m_root->SetProperty("display", visible ? "block" : "none");
}

bool qixvWidget::IsHovered() const
{
  Rocket::Core::Context* context = m_root != nullptr ? m_root->GetContext() : nullptr;
  if (context == nullptr) return m_hovered;
  // Climbs from the element under the pointer to its ancestors, so a hovered child counts as the
  // widget.
  for (Rocket::Core::Element* e = context->GetHoverElement(); e != nullptr; e = e->GetParentNode())
    if (e == m_root) return true;
  return false;
}

std::int32_t qixvWidget::GetSlidHeight() const
{
  // The cast cuts the fraction: height 44 at step 3 is 27.5 and gives 27. Step 8 gives 0.
  return static_cast<std::int32_t>((1.0 - m_slideStep * 0.125) * GetSize().height);
}

void qixvWidget::Place(std::int32_t right, std::int32_t top)
{
  // With right = 4, step 0 leaves 4 and step 8 gives -76, beyond the pane's edge. The early return
  // below covers the height too as long as callers keep right constant, because each step then
  // changes this value.
  const std::int32_t effective = right - m_slideStep * 10;
  if (effective == m_placedRight && top == m_placedTop) return;
  if (m_root != nullptr) {
    m_root->SetProperty("height", DpText(GetSlidHeight()));
    m_root->SetProperty("right", DpText(effective));
    m_root->SetProperty("top", DpText(top));
  }
  m_placedRight = effective;
  m_placedTop = top;
}

void qixvWidget::ShowMenu()
{
  // There is no menu element when creating the menu failed in Attach; the click then does nothing.
  if (m_root == nullptr || m_menu.GetMenuElement() == nullptr) return;
  m_menu.BuildItems();
  // Runs after BuildItems so that a subclass finds the entries in place and can adjust them before
  // each showing.
  PrepareMenu(m_menu);
  const Rocket::Core::Vector2f at = m_root->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  m_menu.Show(static_cast<std::int32_t>(at.x), static_cast<std::int32_t>(at.y + m_root->GetClientHeight()),
              qixvMenuHandle::kModal);
}

void qixvWidget::ProcessEvent(Rocket::Core::Event& event)
{
  const Rocket::Core::String& type = event.GetType();
  if (type == "click" && EventButton(event) == 1) {
    ShowMenu();
  } else if (type == "mouseup") {
    // A subclass switches this off while one of its own elements needs the keyboard, as the view
    // widget does during typing.
    if (m_focusOnMouseUp) FocusParent();
  } else if (event.GetTargetElement() == m_root) {
    if (type == "mouseover") m_hovered = true;
    if (type == "mouseout") m_hovered = false;
  }
}

void qixvWidget::OnMenuItem(qixvMenu*, const qixString& id, std::int32_t, Rocket::Core::Element*,
                            Rocket::Core::Element*)
{
  if (id == "hidewidget") {
    // Only the setting changes here. The widget set sees it in its next Update and slides the
    // widget out.
    if (GetSettingId() >= 0) WriteBool(GetSettingId(), false);
  } else if (id == "hideallwidgets") {
    WriteBool(kShowWidgets, false);
  } else {
    Hide(id);
  }
}
