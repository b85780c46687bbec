// The frame of a GUI window: loading, showing, panels and the frame's
// events. The geometry is in qixvGuiWindowGeometry.cpp.
#include "viewer/gui/qixvGuiWindow.h"

#include "foundation/qixException.h"
#include "foundation/qixSettingsManager.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/style/Property.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvUiView.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <deque>

namespace qixvGui {

// The search goes level by level because ids such as "cpaneltitle" recur in each panel: a panel's
// own title one level down is met before the title of a panel nested deeper inside it. An ordinary
// lookup over the whole document could not tell the two apart.
Rocket::Core::Element* FindDescendantById(Rocket::Core::Element* root, const qixString& id)
{
  if (root == nullptr) return nullptr;
  std::deque<Rocket::Core::Element*> queue;
  for (int i = 0; i < root->GetNumChildren(); ++i) queue.push_back(root->GetChild(i));
  while (!queue.empty()) {
    Rocket::Core::Element* element = queue.front();
    queue.pop_front();
    if (element->GetId() == id) return element;
    for (int i = 0; i < element->GetNumChildren(); ++i) queue.push_back(element->GetChild(i));
  }
  return nullptr;
}

std::vector<Rocket::Core::Element*> DescendantsByTag(Rocket::Core::Element* root, const qixString& tag)
{
  std::vector<Rocket::Core::Element*> found;
  if (root == nullptr) return found;
  std::deque<Rocket::Core::Element*> queue;
  for (int i = 0; i < root->GetNumChildren(); ++i) queue.push_back(root->GetChild(i));
  while (!queue.empty()) {
    Rocket::Core::Element* element = queue.front();
    queue.pop_front();
    if (element->GetTagName() == tag) found.push_back(element);
    for (int i = 0; i < element->GetNumChildren(); ++i) queue.push_back(element->GetChild(i));
  }
  return found;
}

bool IsShownInWindow(Rocket::Core::Element* element)
{
  if (element == nullptr) return false;
  Rocket::Core::ElementDocument* document = element->GetOwnerDocument();
  // Set once the nearest declaration of "visibility" has been met. The walk still goes on after
  // that, because a "display: none" on an ancestor further up hides the element regardless.
  bool visibilityFound = false;
  for (Rocket::Core::Element* e = element; e != nullptr && e != document; e = e->GetParentNode()) {
    const Rocket::Core::Property* display = e->GetProperty("display");
    if (display != nullptr && display->IsKeyword("none")) return false;
    if (!visibilityFound) {
      Rocket::Core::PropertyDictionary declared;
      // The declared properties are asked, not the resolved one, so an element that says nothing
      // about visibility leaves the answer to its parent in the next round. An element declaring
      // "visible" inside a hidden ancestor therefore counts as shown.
      e->GetDeclaredProperties(declared);
      auto it = declared.find("visibility");
      if (it != declared.end()) {
        if (!it->second.IsKeyword("visible")) return false;
        visibilityFound = true;
      }
    }
  }
  return true;
}

qixString Length(float value, const char* unit)
{
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 3);
  qixString text(buffer, result.ptr);
  // "12.500" -> "12.5", "300.000" -> "300".
  while (!text.empty() && text.back() == '0') text.pop_back();
  // The zeros are stripped first, so a whole number arrives here as "300." and loses its point;
  // "12.5" ends in a digit and stays as it is.
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (text.empty() || text == "-") text = "0";
  return text + unit;
}

std::int32_t Truncate(float value)
{
  // NaN is answered first, since neither the clamp nor the cast to an integer gives it a defined
  // value.
  if (std::isnan(value)) return 0;
  // The bound is the largest float below 2^31. Floats there are 128 apart, so 2147483647 would
  // round up to 2147483648 and the cast would overflow.
  return static_cast<std::int32_t>(std::clamp(value, -2147483520.0f, 2147483520.0f));
}

float WidestLine(const Rocket::Core::Element& element)
{
  using Rocket::Core::Box;
  const int count = element.GetNumBoxes();
  if (count <= 1) return element.GetBox().GetSize(Box::BORDER).x;
  float widest = 0.0f;
  // Content widths are compared without edges, which are added once below. With lines of 80 and
  // 120, a left padding of 4 on the first box and a right padding of 4 on the last, the result is
  // 128, whichever line is the widest.
  for (int i = 0; i < count; ++i) widest = std::max(widest, element.GetBox(i).GetSize(Box::CONTENT).x);
  const Box& first = element.GetBox(0);
  const Box& last = element.GetBox(count - 1);
  return widest + first.GetEdge(Box::PADDING, Box::LEFT) + first.GetEdge(Box::BORDER, Box::LEFT) +
         last.GetEdge(Box::PADDING, Box::RIGHT) + last.GetEdge(Box::BORDER, Box::RIGHT);
}

float PropertyNumber(Rocket::Core::Element* element, const qixString& name)
{
  const Rocket::Core::Property* property = element == nullptr ? nullptr : element->GetProperty(name);
  return property == nullptr ? 0.0f : property->number;
}

}  // namespace qixvGui

using namespace qixvGui;

qixvGuiWindow::qixvGuiWindow(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages,
                             bool addressable)
    : qixvGuiDocument(languages, settings), m_view(view), m_addressable(addressable)
{
}

// The derived part is already gone here, so a detach notice that arrives while the bindings are
// taken down runs this class's OnElementReleased and not an override. That method walks m_panels
// and m_panelTitles, so both are cleared only after the bindings.
qixvGuiWindow::~qixvGuiWindow()
{
  // While the document is still held by the base.
  DestroyEventBindings(m_windowBindings);
  DestroyEventBindings(m_frameBindings);
  DestroyEventBindings(m_dragBindings);
  m_panels.clear();
  m_panelTitles.clear();
  m_dragHandle.clear();
}

qixString qixvGuiWindow::GetSettingsSection() const
{
  return "windows\\" + GetName();
}

// The section comes from the virtual GetSettingsSection, so an override of it moves all that the
// window stores: visibility, panel states and geometry alike.
qixVariant qixvGuiWindow::GetSetting(const qixString& key, const qixVariant& defaultValue) const
{
  return GetSettingsManager().GetSettingByName(GetSettingsSection(), key, defaultValue);
}

void qixvGuiWindow::SetSetting(const qixString& key, const qixVariant& value)
{
  GetSettingsManager().SetSettingByName(GetSettingsSection(), key, value);
}

void qixvGuiWindow::SetSettingIfChanged(const qixString& key, const qixVariant& value)
{
  qixVariant stored;
  try {
    // The null default marks "nothing stored", which an ordinary default could not be told apart
    // from.
    stored = GetSetting(key, qixVariant());
  } catch (const qixException&) {
    stored = qixVariant();  // unreadable: written again
  }
  // A null is written over even when the new value is null too; only a real, equal value saves the
  // write.
  if (!stored.IsNull() && stored == value) return;
  SetSetting(key, value);
}

// The read and the conversion share one try block, so a value that is stored but does not convert
// gives the default just as a failed read does.
std::int32_t qixvGuiWindow::GetIntSetting(const qixString& key, std::int32_t defaultValue) const
{
  try {
    return GetSetting(key, qixVariant(defaultValue)).GetInt();
  } catch (const qixException&) {
    return defaultValue;
  }
}

void qixvGuiWindow::Load(Rocket::Core::Context* context)
{
  qixvGuiDocument::Load(context);
  Rocket::Core::ElementDocument* document = GetDocument();
  // Checked before any other step, since the later ones measure and fill these elements. The
  // document is discarded before the throw, so a refused window holds none.
  for (const char* required : {"content", "head", "title_bar"}) {
    if (document->GetElementById(required) == nullptr) {
      DiscardDocument();
      throw qixViewException(6, FormatString("%s - no element '%s'", GetDocumentPath().c_str(), required));
    }
  }
  try {
    if (Rocket::Core::Element* title = document->GetElementById("title")) title->SetInnerRML(document->GetTitle());
    // Taken before BuildContent, which may need it through GetContent, and before MeasureFrame,
    // which reads its paddings.
    m_content = document->GetElementById("content");
    BuildContent();
    // The order matters from here on. BuildContent comes first so that its panels and inputs are
    // there to be bound, and MeasureFrame comes before RestoreGeometry, which ends in FitContent
    // and subtracts the measured frame height.
    MeasureFrame();
    RestoreGeometry();
    BindFrameEvents();
  } catch (...) {
    // A window refused by its content leaves nothing behind in the context.
    RemoveAllEventBindings(m_windowBindings);
    RemoveAllEventBindings(m_frameBindings);
    RemoveAllEventBindings(m_dragBindings);
    m_panels.clear();
    m_panelTitles.clear();
    m_content = nullptr;
    // Discarded only after the bindings and panel lists are emptied, as those point at elements of
    // this document. The bare throw then passes on the original exception.
    DiscardDocument();
    throw;
  }
  // Read outside the block above: an unreadable "visible" merely leaves the window hidden and does
  // not fail the load.
  bool visible = false;
  try {
    visible = GetSetting("visible", qixVariant(false)).GetBool();
  } catch (const qixException&) {
    visible = false;
  }
  Show(visible ? kShow : kHide, false, false);
}

bool qixvGuiWindow::IsCoveredByAnotherWindow() const
{
  Rocket::Core::ElementDocument* own = GetDocument();
  Rocket::Core::Context* context = own != nullptr ? own->GetContext() : nullptr;
  if (context == nullptr || !own->IsVisible()) return false;
  const auto rect = [](Rocket::Core::ElementDocument* d) {
    const Rocket::Core::Vector2f at = d->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    const Rocket::Core::Vector2f size = d->GetBox().GetSize(Rocket::Core::Box::BORDER);
    return std::array<float, 4>{at.x, at.y, at.x + size.x, at.y + size.y};
  };
  const std::array<float, 4> mine = rect(own);
  // The context lists its documents from back to front, so only those met after this one can cover
  // it; the flag turns true on passing it.
  bool above = false;
  for (int i = 0; i < context->GetNumDocuments(); ++i) {
    Rocket::Core::ElementDocument* other = context->GetDocument(i);
    if (other == own) {
      above = true;
      continue;
    }
    if (!above || other == nullptr || !other->IsVisible() || !other->IsClassSet("window")) continue;
    const std::array<float, 4> r = rect(other);
    // The comparisons are strict, so windows that merely touch do not overlap: one ending at x =
    // 300 and another starting at 300 fail on 300 < 300.
    if (r[0] < mine[2] && mine[0] < r[2] && r[1] < mine[3] && mine[1] < r[3]) return true;
  }
  return false;
}

void qixvGuiWindow::Show(int mode, bool store, bool modal)
{
  if (mode == kToggle && IsVisible() && IsCoveredByAnotherWindow()) mode = kShow;
  // A window closed while it held the focus gives the keys back to the
  // view; a modal one (a message or input box over another window) leaves
  // them to the window it was shown over.
  Rocket::Core::ElementDocument* document = GetDocument();
  Rocket::Core::Context* context = document != nullptr ? document->GetContext() : nullptr;
  // Has to be found out before the base's Show, because hiding the document can move the focus
  // away and the answer would be lost.
  const bool heldFocus = context != nullptr && document->Contains(context->GetFocusElement()) && !document->IsModal();
  qixvGuiDocument::Show(mode, store, modal);
  if (heldFocus && !IsVisible() && m_view != nullptr) m_view->TakeBackFocus();
  // The window's toolbar button follows the state.
  if (m_view != nullptr) m_view->SetWindowButtonState(IsVisible(), GetName());
  // The state is read back after the base's Show instead of being derived from the mode, since a
  // toggle has its outcome only then.
  if (store) SetSetting("visible", qixVariant(IsVisible()));
}

void qixvGuiWindow::BuildContent() {}

void qixvGuiWindow::AddEventListener(Rocket::Core::Element* element, const qixString& event, bool capture)
{
  AddEventBinding(m_windowBindings, element, event, this, capture);
}

void qixvGuiWindow::AddFrameEventListener(Rocket::Core::Element* element, const qixString& event)
{
  AddEventBinding(m_frameBindings, element, event, this, false);
}

// Clearing first is what allows repeated calls: without it each element would be bound twice and a
// click on a panel title would toggle it back at once. The window bindings are left alone, as they
// belong to the derived window.
void qixvGuiWindow::BindFrameEvents()
{
  RemoveAllEventBindings(m_frameBindings);
  RemoveAllEventBindings(m_dragBindings);
  m_panels.clear();
  m_panelTitles.clear();
  Rocket::Core::ElementDocument* document = GetDocument();
  if (document == nullptr) return;

  Rocket::Core::Element* close = document->GetElementById("closeWindow");
  // Without a visible close button the icon is not bound either, so such a window cannot be closed
  // from its frame.
  if (close != nullptr && IsShownInWindow(close)) {
    AddFrameEventListener(close, "click");
    if (Rocket::Core::Element* icon = document->GetElementById("icon")) AddFrameEventListener(icon, "dblclick");
  }
  AddFrameEventListener(document, "click");
  // Bound on the document and not on each handle: the drags bubble up to it and ProcessEvent picks
  // out those whose target is a handle.
  for (const char* drag : {"dragstart", "drag", "dragend"}) AddEventBinding(m_dragBindings, document, drag, this, false);

  m_panels = DescendantsByTag(document, "cpanel");
  // Both vectors keep the same length and order. A panel without a title stays in them with a null
  // entry and gets no click.
  m_panelTitles.assign(m_panels.size(), nullptr);
  for (std::size_t i = 0; i < m_panels.size(); ++i) {
    Rocket::Core::Element* panel = m_panels[i];
    Rocket::Core::Element* title = FindDescendantById(panel, "cpaneltitle");
    m_panelTitles[i] = title;
    if (title == nullptr) continue;
    if (!panel->GetId().empty()) {
      qixVariant expanded = GetSetting(panel->GetId() + ".expanded", qixVariant());
      // A stored state wins over the attribute. With neither, the value stays null and the panel
      // is left as the document styles it. With id "filters" and only the attribute, the panel
      // opens and "filters.expanded" is stored as true, because SetPanelExpanded also stores.
      if (expanded.IsNull() && panel->HasAttribute("expanded")) expanded = qixVariant(true);
      if (!expanded.IsNull()) {
        bool open = false;
        try {
          open = expanded.GetBool();
        } catch (const qixException&) {
          open = panel->HasAttribute("expanded");
        }
        SetPanelExpanded(panel, open);
      }
    }
    std::vector<Rocket::Core::Element*> arrows;
    title->GetElementsByClassName(arrows, "cpanelarrow");
    // An arrow left by an earlier call is found here, so binding again does not add a second one.
    if (arrows.empty())
      CreateChildElement(title, "", "cpanelarrow", "div", "*", title->GetNumChildren() > 0 ? title->GetChild(0) : nullptr);
    AddFrameEventListener(title, "click");
  }
  // This class does nothing with "change" itself; the event is for the ProcessEvent of a derived
  // window.
  for (Rocket::Core::Element* input : DescendantsByTag(document, "input")) AddFrameEventListener(input, "change");
}

void qixvGuiWindow::RemoveBindingsWithin(Rocket::Core::Element* element)
{
  if (element == nullptr) return;
  for (qixvEventBindingList* list : {&m_windowBindings, &m_frameBindings, &m_dragBindings}) {
    // Collected first, because removing bindings alters the very list being walked.
    std::vector<Rocket::Core::Element*> inside;
    for (const auto& binding : list->GetEntries())
      if (element->Contains(binding->GetElement())) inside.push_back(binding->GetElement());
    for (Rocket::Core::Element* bound : inside) RemoveEventBindings(*list, bound);
  }
  // Walked from the back, so an erase shifts only entries already visited. Both vectors lose the
  // same index, which keeps each title beside its panel.
  for (std::size_t i = m_panels.size(); i-- > 0;) {
    if (!element->Contains(m_panels[i])) continue;
    m_panels.erase(m_panels.begin() + static_cast<std::ptrdiff_t>(i));
    m_panelTitles.erase(m_panelTitles.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void qixvGuiWindow::OnDetach(Rocket::Core::Element* element)
{
  // A removal holds a reference of its own on the element on top of its
  // holder's while it tells the listener; the element's destructor tells
  // its listeners with no reference left (a form control keeps the one it
  // takes to take its widget apart). The memory is still there meanwhile.
  if (element != nullptr && element->GetReferenceCount() <= 1) OnElementReleased(element);
}

void qixvGuiWindow::OnElementReleased(Rocket::Core::Element* element)
{
  ForgetEventBindings(m_windowBindings, element);
  ForgetEventBindings(m_frameBindings, element);
  ForgetEventBindings(m_dragBindings, element);
  // A panel goes with its title (the title is what the frame listens to).
  for (std::size_t i = m_panels.size(); i-- > 0;) {
    // Pointers are only compared here, never followed. OnDetach passes no null, so the null entry
    // of a panel without a title does not match by accident.
    if (m_panels[i] != element && m_panelTitles[i] != element) continue;
    m_panels.erase(m_panels.begin() + static_cast<std::ptrdiff_t>(i));
    m_panelTitles.erase(m_panelTitles.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void qixvGuiWindow::SetPanelExpanded(Rocket::Core::Element* panel, bool expanded)
{
  if (panel == nullptr) return;
  // The pseudo-class is more than styling: ProcessEvent reads it back as the panel's current state
  // when it toggles.
  if (Rocket::Core::Element* title = FindDescendantById(panel, "cpaneltitle")) title->SetPseudoClass("expanded", expanded);
  if (Rocket::Core::Element* contents = FindDescendantById(panel, "cpanelcontents"))
    contents->SetProperty("display", expanded ? "block" : "none");
  if (!panel->GetId().empty() && !panel->HasAttribute("nosavestate"))
    SetSetting(panel->GetId() + ".expanded", qixVariant(expanded));
}

// The whole class attribute is replaced, so classes set earlier are lost unless they are among the
// names given.
void qixvGuiWindow::SetIcon(const qixString& classNames)
{
  if (GetDocument() == nullptr) return;
  if (Rocket::Core::Element* icon = GetDocument()->GetElementById("icon"))
    icon->SetAttribute("class", Rocket::Core::String(classNames));
}

void qixvGuiWindow::ProcessEvent(Rocket::Core::Event& event)
{
  Rocket::Core::ElementDocument* document = GetDocument();
  if (document == nullptr) return;
  Rocket::Core::Element* current = event.GetCurrentElement();
  if (event == "click") {
    // The current element is compared, not the target, so a click on a child of the button counts
    // too. When the same click bubbles on to the document, the current element is the document and
    // no branch matches.
    if (current != nullptr && current == document->GetElementById("closeWindow")) {
      Show(kHide, true, false);
    } else if (current != nullptr && current->GetId() == "cpaneltitle" && event.GetParameters()->Contains("button") &&
               event.GetParameter<int>("button", -1) == 0) {
      for (Rocket::Core::Element* panel : m_panels) {
        // Titles share one id, so the panel is found by comparing its own title with the clicked
        // one.
        if (FindDescendantById(panel, "cpaneltitle") != current) continue;
        if (!current->IsPseudoClassSet("nothing")) SetPanelExpanded(panel, !current->IsPseudoClassSet("expanded"));
      }
    }
  } else if (event == "dblclick") {
    if (current != nullptr && current == document->GetElementById("icon")) Show(kHide, true, false);
  }
  // Tested after the branches and for every kind of event, so a derived window that does not pass
  // handle events on to this method loses the fitting and storing done by OnHandleDrag.
  Rocket::Core::Element* target = event.GetTargetElement();
  if (target != nullptr && target->GetTagName() == "handle") OnHandleDrag(event);
}
