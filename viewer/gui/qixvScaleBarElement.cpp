/*
 * Shows a scale bar within a pane, lets the user drag it about and offers a menu for its look.
 * Update drives the bar: it creates the element if it is missing, passes on changed width and text
 * and places the bar unless a drag is running. During a drag ProcessEvent moves the element
 * instead, and afterwards Place lets it glide back to its home offset over the following updates.
 * Positions are worked out in absolute pixels and turned into offsets within the pane when they
 * are written. Menu choices only change settings, and CreateScaleBar turns a style name into the
 * matching kind of bar.
 */
#include "viewer/gui/qixvScaleBarElement.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "foundation/qixSettingsManager.h"
#include "foundation/qixStringHelpers.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/RenderInterface.h"
#include "rocket/Core/style/Property.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvTickedScaleBar.h"

#include <algorithm>
#include <cmath>

namespace {

// Keys under which OnMenuItem stores its choices in the settings manager.
constexpr int kSettingShow = 0;
constexpr int kSettingStyle = 1;

// Cuts the fraction off toward zero: 10.9 becomes 10.
std::int32_t Px(float value) { return static_cast<std::int32_t>(value); }

qixString Pixels(std::int32_t value) { return FormatString("%dpx", value); }

}  // namespace

// ------------------------------------------------------------------- menu

void qixvScaleBarMenu::BuildItems()
{
  // The items are made on the first call only; the check marks below are set again on every call
  // because the style may have changed since.
  if (!m_built) {
    std::vector<qixvMenuItem> items;
    items.push_back(MakeItem("styleblock", "scalebarBlockSmall", "[ScaleBarBlock]", "", ""));
    items.push_back(MakeItem("stylewhiteticked", "scalebarWhiteSmall", "[ScaleBarWhite]", "", ""));
    items.push_back(MakeItem("styleblackticked", "scalebarBlackSmall", "[ScaleBarBlack]", "", ""));
    items.push_back(MakeDivider(""));
    items.push_back(MakeItem("hidescalebar", "hide", "[HideScaleBar]", "B", ""));
    SetItems(items, false, false);
    m_built = true;
  }
  SetItemChecked("styleblock", m_style == "block");
  SetItemChecked("stylewhiteticked", m_style == "white");
  SetItemChecked("styleblackticked", m_style == "black");
  // Hiding is an action and not a state, so this item never carries a check mark.
  SetItemChecked("hidescalebar", false);
}

// ---------------------------------------------------------- drag record

void qixvScaleBarDragRecord::EndStaleDrag()
{
  // The recorded bar must still exist here. Clearing the pointer afterwards makes a second call do
  // nothing.
  if (m_dragged == nullptr) return;
  qixvScaleBarElement* bar = m_dragged;
  bar->AbandonDrag();
  m_dragged = nullptr;
}

// --------------------------------------------------------------- the bar

qixvScaleBarElement::qixvScaleBarElement(Rocket::Core::Element* parent, qixSettingsManager* settings,
                                         qixvScaleBarDragListener* listener)
    : m_parent(parent), m_listener(listener), m_settings(settings), m_id(FormatString("%p", this)), m_menu(this)
{
  // Held like a menu holds its holder: the pane's document may be unloaded
  // before its image document drops the bar.
  if (m_parent != nullptr) m_parent->AddReference();
}

qixvScaleBarElement::~qixvScaleBarElement()
{
  // The listener hears of the end while the bar is still whole, so it need not keep a pointer to a
  // bar that is gone. The parent's reference is given back last, because GetElement looks the
  // element up through the parent.
  if (m_dragging && m_listener != nullptr) m_listener->OnScaleBarDragEnd(*this);
  m_dragging = false;
  RemoveAllEventBindings(m_bindings);
  if (Rocket::Core::Element* element = GetElement())
    if (Rocket::Core::Element* holder = element->GetParentNode()) holder->RemoveChild(element);
  if (m_parent != nullptr) m_parent->RemoveReference();
}

// The element is looked up by its id each time and no pointer to it is kept, so one that has
// vanished from the pane is noticed as null. The id is the bar's own address, which keeps bars
// that exist together apart.
Rocket::Core::Element* qixvScaleBarElement::GetElement() const
{
  return m_parent != nullptr ? m_parent->GetElementById(m_id) : nullptr;
}

// Turns density-independent units into pixels, preferably by the render interface's own
// conversion. Without one the result is rounded up: 10 at a UI scale of 1.25 gives 13.
std::int32_t qixvScaleBarElement::Dp(float value) const
{
  Rocket::Core::Context* context = m_parent != nullptr ? m_parent->GetContext() : nullptr;
  if (context != nullptr)
    if (Rocket::Core::RenderInterface* render = context->GetRenderInterface()) return render->DpToPixels(value);
  return static_cast<std::int32_t>(std::ceil(value * Rocket::Core::GetUiScale()));
}

// The widths covered at the pane's left and top edges; zero without a document, and negative
// values count as zero.
qixPoint qixvScaleBarElement::Insets() const
{
  if (m_document == nullptr) return {};
  return {std::max(0, AsDocument(*m_document).GetInsetLeft()), std::max(0, AsDocument(*m_document).GetInsetTop())};
}

// The free part of the pane in absolute pixels. Only left and top move in by the insets: a pane at
// (100, 50) of 800 x 600 with a left inset of 60 gives left 160, top 50, right 900, bottom 650.
qixRect qixvScaleBarElement::ParentRect() const
{
  if (m_parent == nullptr) return {};
  const Rocket::Core::Vector2f at = m_parent->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  const std::int32_t left = Px(at.x);
  const std::int32_t top = Px(at.y);
  const qixPoint insets = Insets();
  return {left + insets.x, top + insets.y, left + Px(m_parent->GetOffsetWidth()),
          top + Px(m_parent->GetOffsetHeight())};
}

// Returns the bar's element, creating it if needed. isNew tells the caller that the element is
// fresh and still lacks its width and text. Whether it can be dragged is settled at creation; an
// existing element is returned as it is.
Rocket::Core::Element* qixvScaleBarElement::EnsureElement(bool withDrag, bool& isNew)
{
  isNew = false;
  if (Rocket::Core::Element* element = GetElement()) return element;
  if (m_parent == nullptr) return nullptr;
  CreateElement(m_parent, m_id);
  Rocket::Core::Element* element = GetElement();
  if (element == nullptr) return nullptr;
  isNew = true;
  // Bindings left from an earlier element go first, so that the list holds only those of the new
  // one.
  RemoveAllEventBindings(m_bindings);
  if (withDrag) {
    element->SetProperty("drag", "drag");
    for (const char* event : {"click", "dragstart", "drag", "dragend"})
      AddEventBinding(m_bindings, element, event, this, false);
  } else {
    AddEventBinding(m_bindings, element, "click", this, false);
  }
  // A failed attempt leaves the flag unset, so the next new element tries again.
  if (!m_menuMade) {
    if (Rocket::Core::Context* context = m_parent->GetContext()) {
      // A pane without the menu document still shows its bar.
      try {
        m_menu.CreateAsRoot(context);
        m_menuMade = true;
      } catch (const qixException& error) {
        LogMessage(qixString("Scale bar without menu: ") + error.what());
      }
    }
  }
  return element;
}

void qixvScaleBarElement::Update(std::int32_t width, const qixString& text)
{
  bool isNew = false;
  Rocket::Core::Element* element = EnsureElement(true, isNew);
  if (element == nullptr) return;
  bool textChanged = false;
  if (text != m_text) {
    m_text = text;
    textChanged = true;
  }
  // The width is written only when it changed or when a fresh element has not received it yet.
  if (width != m_width) {
    m_width = width;
    SetWidth(element, width);
  } else if (isNew) {
    SetWidth(element, width);
  }
  if (textChanged || isNew) SetText(element, m_text);
  OnFrame(element);
  // While a drag runs, the position belongs to ProcessEvent; placing the bar here would pull it
  // out of the user's hand.
  if (!m_dragging) Place(element);
}

void qixvScaleBarElement::Place(Rocket::Core::Element* element)
{
  const qixPoint home = GetHomeOffset();
  if (m_glideCountdown > 0) {
    const qixRect r = ParentRect();
    // The home point in absolute pixels: x counts from the free left edge, y upwards from the
    // bottom. It is worked out anew for each step, so the glide still ends in the right place when
    // the pane is resized meanwhile.
    const qixPoint at{Px(static_cast<float>(Dp(static_cast<float>(home.x)) + r.left)),
                      Px(static_cast<float>(r.bottom - Dp(static_cast<float>(home.y))))};
    // The share of the way still to go. It starts at 1, with the bar where it was dropped; at half
    // the countdown a bar dropped 100 pixels from home stands 50 pixels away. When the countdown
    // reaches 0, the next call takes the normal placement below.
    const double k = static_cast<double>(m_glideCountdown) / kGlideSteps;
    const std::int32_t x = at.x + static_cast<std::int32_t>(std::lround((m_drop.x - at.x) * k));
    const std::int32_t y = at.y + static_cast<std::int32_t>(std::lround((m_drop.y - at.y) * k));
    const qixPoint insets = Insets();
    // ParentRect's left already contains the inset, so it is added back to measure from the pane's
    // own edge: x 400 with left 160 and inset 60 gives 300.
    element->SetProperty("left", Pixels(x - r.left + insets.x));
    element->SetProperty("top", Pixels(y - r.top + insets.y));
    --m_glideCountdown;
    return;
  }
  // Beside the toolbar that covers the pane's left edge, not under it.
  if (const std::int32_t inset = Insets().x; inset > 0)
    element->SetProperty("left", Pixels(inset + Dp(static_cast<float>(home.x))));
  else
    element->SetProperty("left", FormatString("%ddp", home.x));
  // The home height counts from the bottom edge: 40 in a pane 600 pixels high gives a top of 560
  // at UI scale 1.
  const std::int32_t parentHeight = m_parent != nullptr ? Px(m_parent->GetOffsetHeight()) : 0;
  element->SetProperty("top", Pixels(parentHeight - Dp(static_cast<float>(home.y))));
}

// Shifts the bar from where its properties put it now, so repeated calls add up. The next Update
// outside a drag places the bar afresh and overrides the shift.
void qixvScaleBarElement::Offset(const qixPoint& point)
{
  bool isNew = false;
  Rocket::Core::Element* element = EnsureElement(false, isNew);
  if (element == nullptr) return;
  const Rocket::Core::Property* left = element->GetProperty("left");
  const Rocket::Core::Property* top = element->GetProperty("top");
  const float x = left != nullptr ? left->number : 0.0f;
  const float y = top != nullptr ? top->number : 0.0f;
  element->SetProperty("left", FormatString("%gdp", static_cast<double>(x + static_cast<float>(point.x))));
  element->SetProperty("top", FormatString("%gpx", static_cast<double>(y + static_cast<float>(point.y))));
}

// Ends a drag, telling the listener only if one was running, and starts the glide from the last
// dragged position. The movement itself happens in the Place calls of later updates.
void qixvScaleBarElement::AbandonDrag()
{
  if (m_dragging && m_listener != nullptr) m_listener->OnScaleBarDragEnd(*this);
  m_dragging = false;
  m_drop = m_position;
  m_glideCountdown = kGlideSteps;
}

void qixvScaleBarElement::ProcessEvent(Rocket::Core::Event& event)
{
  Rocket::Core::Element* current = event.GetCurrentElement();
  if (current == nullptr || current->GetId() != m_id) return;
  const std::string& type = event.GetType();
  const qixPoint pointer{event.GetParameter<int>("mouse_x", 0), event.GetParameter<int>("mouse_y", 0)};
  // Drags start with the left button only; their events carry none.
  const int button = event.GetParameter<int>("button", 0);
  const qixPoint home = GetHomeOffset();
  const qixRect r = ParentRect();
  if (type == "dragstart") {
    if (button != 0) return;
    // The way from the pointer to the bar's home corner, kept for the whole drag so that the bar
    // does not jump. With the home corner at x 170 and the pointer at 200 it is -30, and the
    // position below comes out as 170 again.
    m_grab = {r.left + Dp(static_cast<float>(home.x)) - pointer.x,
              r.bottom + Dp(static_cast<float>(-home.y)) - pointer.y};
    m_position = {pointer.x + m_grab.x, pointer.y + m_grab.y};
    m_dragging = true;
    if (m_listener != nullptr) m_listener->OnScaleBarDragStart(*this);
  } else if (type == "drag") {
    // Ignores drags that were refused at their start or have been abandoned since.
    if (!m_dragging) return;
    qixPoint p = pointer;
    if (Rocket::Core::Element* element = GetElement()) {
      const std::int32_t w = Px(element->GetOffsetWidth());
      const std::int32_t h = Px(element->GetOffsetHeight());
      // The limits apply to the pointer, not to the bar, hence the grab offset. With right 900,
      // grab -30 and a width of 200 the pointer stops at 730; the corner is then at 700 and the
      // bar ends exactly at 900.
      const std::int32_t maxX = r.right - m_grab.x - w;
      const std::int32_t maxY = r.bottom - m_grab.y - h;
      p.x = p.x > maxX ? maxX : std::max(p.x, r.left - m_grab.x);
      p.y = p.y > maxY ? maxY : std::max(p.y, r.top - m_grab.y);
    }
    m_position = {p.x + m_grab.x, p.y + m_grab.y};
    if (Rocket::Core::Element* element = GetElement()) {
      const qixPoint insets = Insets();
      element->SetProperty("left", Pixels(m_position.x - r.left + insets.x));
      element->SetProperty("top", Pixels(m_position.y - r.top + insets.y));
    }
  } else if (type == "dragend") {
    // A drag that was abandoned earlier has already told the listener and begun its glide, so its
    // late end event is dropped.
    if (m_dragging) AbandonDrag();
  } else if (type == "click" && button == 1) {
    // During a drag this click cancels the drag and opens no menu.
    if (m_dragging) {
      AbandonDrag();
      return;
    }
    if (!m_menuMade) return;
    // Set before the menu is shown, since BuildItems checks the item of this style.
    m_menu.SetStyleName(GetStyleName());
    m_menu.Show(pointer.x, pointer.y, qixvMenuHandle::kModal);
  }
}

void qixvScaleBarElement::OnMenuItem(qixvMenu* /*menu*/, const qixString& id, std::int32_t /*button*/,
                                     Rocket::Core::Element* /*target*/, Rocket::Core::Element* /*current*/)
{
  if (m_settings == nullptr) return;
  // What follows "style" in the item's id is the stored value: "stylewhiteticked" stores
  // "whiteticked". Renaming an item therefore changes the setting, which CreateScaleBar must still
  // recognise.
  if (StartsWithNoCase(id, "style"))
    m_settings->SetSetting(kSettingStyle, qixVariant(id.substr(5)));
  else if (id == "hidescalebar")
    m_settings->SetSetting(kSettingShow, qixVariant(false));
}

// ------------------------------------------------------------ block look

void qixvBlockScaleBar::CreateElement(Rocket::Core::Element* parent, const qixString& id)
{
  Rocket::Core::Element* element = CreateChildElement(parent, id, "scalebar", "div");
  element->SetProperty("display", "block");
  element->SetProperty("left", "10px");
  // The text has a span of its own, so SetText can replace it without touching the bar's element.
  element->SetInnerRML("<span id='scalebartext'/>");
}

void qixvBlockScaleBar::SetText(Rocket::Core::Element* element, const qixString& text)
{
  if (Rocket::Core::Element* span = element->GetElementById("scalebartext")) span->SetInnerRML(text);
}

void qixvBlockScaleBar::SetWidth(Rocket::Core::Element* element, std::int32_t width)
{
  // Written in plain pixels without the UI scale, because the length of the bar is what the user
  // measures by.
  element->SetProperty("width", Pixels(width));
}

// --------------------------------------------------------------- factory

std::unique_ptr<qixvScaleBarElement> CreateScaleBar(const qixString& style, Rocket::Core::Element* parent,
                                                    qixSettingsManager* settings,
                                                    qixvScaleBarDragListener* listener, bool& known)
{
  known = true;
  // Compared by the beginning only, so that "white" and the menu's "whiteticked" both match.
  if (StartsWithNoCase(style, "white")) return std::make_unique<qixvTickedScaleBar>(parent, settings, listener, false);
  if (StartsWithNoCase(style, "black")) return std::make_unique<qixvTickedScaleBar>(parent, settings, listener, true);
  // Any other name still gets a block bar, but known turns false, so the caller can tell the
  // fallback from a real choice.
  known = style == "block";
  return std::make_unique<qixvBlockScaleBar>(parent, settings, listener);
}
