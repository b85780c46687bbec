// Context: keyboard and mouse input, hover and drag.
//
// The context stores its new state (hover chain, focus, drag) before it
// sends the events that announce it, and reads its pointers afresh after
// every dispatch: a listener may remove elements, and removal clears every
// pointer into the removed subtree (Context::OnElementDetach).
#include "rocket/Core/Context.h"

#include "rocket/Core/Core.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Log.h"
#include "rocket/Core/RenderInterface.h"
#include "rocket/Core/StringUtilities.h"
#include "rocket/Core/SystemInterface.h"

#include <algorithm>
#include <cstdlib>

namespace Rocket::Core {
namespace {

std::vector<Element*> ChainOf(Element* element)
{
  std::vector<Element*> chain;
  for (Element* e = element; e != nullptr; e = e->GetParentNode()) chain.push_back(e);
  return chain;
}

bool InChain(const std::vector<Element*>& chain, const Element* element)
{
  return std::find(chain.begin(), chain.end(), element) != chain.end();
}

// Keeps a list of elements alive while events go to them.
class HeldElements final {
 public:
  explicit HeldElements(std::vector<Element*> list) : elements(std::move(list))
  {
    for (Element* e : elements) e->AddReference();
  }
  ~HeldElements()
  {
    for (Element* e : elements) e->RemoveReference();
  }
  HeldElements(const HeldElements&) = delete;
  HeldElements& operator=(const HeldElements&) = delete;
  const std::vector<Element*>& Get() const { return elements; }

 private:
  std::vector<Element*> elements;
};

// Elements of the old chain missing from the new one (deepest first), and
// of the new chain missing from the old one (outermost first).
void DiffChains(const std::vector<Element*>& old_chain, const std::vector<Element*>& new_chain,
                std::vector<Element*>& leaving, std::vector<Element*>& entering)
{
  for (Element* e : old_chain)
    if (!InChain(new_chain, e)) leaving.push_back(e);
  for (auto it = new_chain.rbegin(); it != new_chain.rend(); ++it)
    if (!InChain(old_chain, *it)) entering.push_back(*it);
}

}  // namespace

void Context::GenerateKeyModifierEventParameters(Dictionary& parameters, int state)
{
  parameters.Set("ctrl_key", (state & Input::KM_CTRL) != 0 ? 1 : 0);
  parameters.Set("shift_key", (state & Input::KM_SHIFT) != 0 ? 1 : 0);
  parameters.Set("alt_key", (state & Input::KM_ALT) != 0 ? 1 : 0);
  parameters.Set("meta_key", (state & Input::KM_META) != 0 ? 1 : 0);
  parameters.Set("caps_lock_key", (state & Input::KM_CAPSLOCK) != 0 ? 1 : 0);
  parameters.Set("num_lock_key", (state & Input::KM_NUMLOCK) != 0 ? 1 : 0);
  parameters.Set("scroll_lock_key", (state & Input::KM_SCROLLLOCK) != 0 ? 1 : 0);
  parameters.Set("key_modifier_state", state);
}

void Context::GenerateMouseEventParameters(Dictionary& parameters, int button_index) const
{
  parameters.Set("mouse_x", mouse_position.x);
  parameters.Set("mouse_y", mouse_position.y);
  if (button_index >= 0) parameters.Set("button", button_index);
}

void Context::GenerateDragEventParameters(Dictionary& parameters) const
{
  parameters.Set("drag_element", static_cast<void*>(drag));
}

void Context::GenerateClickEvent(Element* element)
{
  Dictionary parameters;
  GenerateMouseEventParameters(parameters, 0);
  GenerateKeyModifierEventParameters(parameters, 0);
  element->DispatchEvent("click", parameters, true);
}

Element* Context::FindFocusElement(Element* element)
{
  while (element != nullptr && element->GetComputedValues().focus == Style::Focus::None)
    element = element->GetParentNode();
  return element;
}

// --- Keyboard ----------------------------------------------------------------------

bool Context::ProcessKeyDown(Input::KeyIdentifier key_identifier, int key_modifier_state)
{
  ScopedReference keep(this);
  // Ctrl, Shift or Alt with F5 lays the style overrides over every document.
  if (key_identifier == Input::KI_F5 &&
      (key_modifier_state & (Input::KM_CTRL | Input::KM_SHIFT | Input::KM_ALT)) != 0) {
    for (int i = 0; i < root->GetNumChildren(true); ++i) {
      Element* child = root->GetChild(i);
      if (ElementDocument* document = child->GetOwnerDocument(); document == child)
        document->ApplyStyleOverrides();
    }
  }
  Dictionary parameters;
  parameters.Set("key_identifier", static_cast<int>(key_identifier));
  GenerateKeyModifierEventParameters(parameters, key_modifier_state);
  return (focus != nullptr ? focus : root)->DispatchEvent("keydown", parameters, true);
}

bool Context::ProcessKeyUp(Input::KeyIdentifier key_identifier, int key_modifier_state)
{
  ScopedReference keep(this);
  Dictionary parameters;
  parameters.Set("key_identifier", static_cast<int>(key_identifier));
  GenerateKeyModifierEventParameters(parameters, key_modifier_state);
  return (focus != nullptr ? focus : root)->DispatchEvent("keyup", parameters, true);
}

bool Context::ProcessTextInput(word character)
{
  const bool high = character >= 0xD800 && character < 0xDC00;
  const bool low = character >= 0xDC00 && character < 0xE000;
  const word pending = pending_high_surrogate;
  pending_high_surrogate = high ? character : 0;
  if (high) return true;
  if (low) {
    if (pending == 0) return true;
    return DispatchTextInput(0x10000 + ((static_cast<char32_t>(pending) - 0xD800) << 10) +
                             (static_cast<char32_t>(character) - 0xDC00));
  }
  return DispatchTextInput(character);
}

bool Context::ProcessTextInput(const String& text)
{
  bool propagated = true;
  for (word unit : StringUtilities::ToUTF16(text)) propagated = ProcessTextInput(unit) && propagated;
  return propagated;
}

bool Context::DispatchTextInput(char32_t character)
{
  ScopedReference keep(this);
  Dictionary parameters;
  if (character < 0x10000) parameters.Set("data", static_cast<word>(character));
  else parameters.Set("data", static_cast<int>(character));
  return (focus != nullptr ? focus : root)->DispatchEvent("textinput", parameters, true);
}

// --- Mouse -----------------------------------------------------------------------------

bool Context::ProcessMouseMove(int x, int y, int key_modifier_state)
{
  ScopedReference keep(this);
  const Vector2i old_position = mouse_position;
  const bool moved = old_position != Vector2i(x, y);
  mouse_position = Vector2i(x, y);

  Dictionary parameters;
  GenerateMouseEventParameters(parameters, -1);
  GenerateKeyModifierEventParameters(parameters, key_modifier_state);
  Dictionary drag_parameters = parameters;
  GenerateDragEventParameters(drag_parameters);

  UpdateHoverChain(parameters, drag_parameters, old_position);

  if (moved && hover != nullptr) {
    Element* target = hover;
    ScopedReference keep_target(target);
    target->DispatchEvent("mousemove", parameters, true);
    if (drag_hover != nullptr && drag_verbose) {
      Element* over = drag_hover;
      ScopedReference keep_over(over);
      over->DispatchEvent("dragmove", drag_parameters, true);
    }
  }
  return moved;
}

void Context::UpdateHoverChain(const Dictionary& parameters, const Dictionary& drag_parameters,
                               const Vector2i& old_position)
{
  if (drag != nullptr && mouse_position != old_position) {
    Element* dragged = drag;
    ScopedReference keep_dragged(dragged);
    if (!drag_started) {
      drag_started = true;
      Dictionary start_parameters = drag_parameters;
      start_parameters.Set("mouse_x", old_position.x);
      start_parameters.Set("mouse_y", old_position.y);
      dragged->DispatchEvent("dragstart", start_parameters, false);
      if (drag == dragged && drag_clone_wanted) CreateDragClone(dragged);
    }
    if (drag == dragged) dragged->DispatchEvent("drag", drag_parameters, false);
  }

  const Vector2f point(static_cast<float>(mouse_position.x), static_cast<float>(mouse_position.y));
  Element* new_hover = GetElementAtPoint(point);
  std::vector<Element*> new_chain = ChainOf(new_hover);
  std::vector<Element*> leaving, entering;
  DiffChains(hover_chain, new_chain, leaving, entering);

  hover = new_hover;
  hover_chain = new_chain;
  for (Element* e : leaving) e->SetPseudoClass("hover", false);
  for (Element* e : entering) e->SetPseudoClass("hover", true);
  UpdateCursor();

  {
    HeldElements held_leaving(leaving);
    HeldElements held_entering(entering);
    for (Element* e : held_leaving.Get()) e->DispatchEvent("mouseout", parameters, true);
    for (Element* e : held_entering.Get()) e->DispatchEvent("mouseover", parameters, true);
  }

  if (drag != nullptr) UpdateDragHover(drag_parameters);
}

void Context::UpdateDragHover(const Dictionary& drag_parameters)
{
  const Vector2f point(static_cast<float>(mouse_position.x), static_cast<float>(mouse_position.y));
  Element* new_drag_hover = GetElementAtPoint(point, drag);
  std::vector<Element*> new_chain = ChainOf(new_drag_hover);
  std::vector<Element*> leaving, entering;
  DiffChains(drag_hover_chain, new_chain, leaving, entering);
  drag_hover = new_drag_hover;
  drag_hover_chain = new_chain;
  if (!drag_started || !drag_verbose) return;
  HeldElements held_leaving(leaving);
  HeldElements held_entering(entering);
  for (Element* e : held_leaving.Get()) e->DispatchEvent("dragout", drag_parameters, true);
  for (Element* e : held_entering.Get()) e->DispatchEvent("dragover", drag_parameters, true);
}

void Context::UpdateCursor()
{
  if (hover == nullptr || render_interface == nullptr) return;
  const String& cursor = hover->GetComputedValues().cursor;
  if (cursor.empty() || cursor == cursor_name) return;
  cursor_name = cursor;
  render_interface->SetCursor(cursor);
}

void Context::ProcessMouseButtonDown(int button_index, int key_modifier_state)
{
  ScopedReference keep(this);
  Dictionary parameters;
  GenerateMouseEventParameters(parameters, button_index);
  GenerateKeyModifierEventParameters(parameters, key_modifier_state);

  if (button_index != 0) {
    if (button_index > 0 && button_index < kMaxMouseButtons)
      pressed[button_index] = FindFocusElement(hover);
    if (hover != nullptr) {
      Element* target = hover;
      ScopedReference keep_target(target);
      target->DispatchEvent("mousedown", parameters, true);
    }
    return;
  }

  Element* new_focus = FindFocusElement(hover);
  ScopedReference keep_focus(new_focus);
  if (new_focus != nullptr && new_focus != focus && !new_focus->Focus()) return;
  // A focus or blur listener may have taken the element out of the tree.
  active = (new_focus != nullptr && new_focus->GetContext() == this) ? new_focus : nullptr;
  pressed[0] = active;
  for (Element* e : active_chain) e->SetPseudoClass("active", false);
  active_chain = hover_chain;
  for (Element* e : active_chain) e->SetPseudoClass("active", true);

  bool propagating = true;
  if (hover != nullptr) {
    Element* target = hover;
    ScopedReference keep_target(target);
    propagating = target->DispatchEvent("mousedown", parameters, true);
  }
  SystemInterface* system = GetSystemInterface();
  if (propagating && system != nullptr) {
    const float now = system->GetElapsedTime();
    if (active != nullptr && active == last_click_element && now - last_click_time < kDoubleClickTime &&
        std::abs(mouse_position.x - last_click_position.x) <= kDoubleClickDistance &&
        std::abs(mouse_position.y - last_click_position.y) <= kDoubleClickDistance) {
      last_click_element = nullptr;
      last_click_time = 0;
      if (hover != nullptr) {
        Element* target = hover;
        ScopedReference keep_target(target);
        propagating = target->DispatchEvent("dblclick", parameters, true);
      }
    } else {
      last_click_element = active;
      last_click_time = now;
      last_click_position = mouse_position;
    }
  }
  if (propagating) StartDragIfAny();
}

void Context::StartDragIfAny()
{
  drag = nullptr;
  drag_started = false;
  for (Element* e = hover; e != nullptr; e = e->GetParentNode()) {
    const Style::Drag mode = e->GetComputedValues().drag;
    if (mode == Style::Drag::None) continue;
    if (mode == Style::Drag::Block) return;
    // A "clone" drag also moves a copy of the element with the pointer;
    // the copy takes the element's computed style and arrives with the
    // style system. Until then it behaves as drag-drop.
    drag = e;
    drag_verbose = mode == Style::Drag::DragDrop || mode == Style::Drag::Clone;
    drag_clone_wanted = mode == Style::Drag::Clone;
    return;
  }
}

void Context::ProcessMouseButtonUp(int button_index, int key_modifier_state)
{
  ScopedReference keep(this);
  Dictionary parameters;
  GenerateMouseEventParameters(parameters, button_index);
  GenerateKeyModifierEventParameters(parameters, key_modifier_state);

  if (hover != nullptr) {
    Element* target = hover;
    ScopedReference keep_target(target);
    target->DispatchEvent("mouseup", parameters, true);
  }
  // A click needs the press and the release on the same element; pointers
  // are read after "mouseup", whose listeners may have removed it.
  if (button_index >= 0 && button_index < kMaxMouseButtons) {
    Element* pressed_on = pressed[button_index];
    pressed[button_index] = nullptr;
    if (pressed_on != nullptr && hover != nullptr && pressed_on == FindFocusElement(hover)) {
      ScopedReference keep_pressed(pressed_on);
      pressed_on->DispatchEvent("click", parameters, true);
    }
  }
  if (button_index != 0) return;

  for (Element* e : active_chain) e->SetPseudoClass("active", false);
  active_chain.clear();
  active = nullptr;
  EndDrag(key_modifier_state);
}

void Context::EndDrag(int key_modifier_state)
{
  if (drag == nullptr) return;
  Element* dragged = drag;
  ScopedReference keep_dragged(dragged);
  if (drag_started) {
    Dictionary drag_parameters;
    GenerateMouseEventParameters(drag_parameters, -1);
    GenerateDragEventParameters(drag_parameters);
    GenerateKeyModifierEventParameters(drag_parameters, key_modifier_state);
    if (drag_hover != nullptr && drag_verbose) {
      Element* over = drag_hover;
      ScopedReference keep_over(over);
      over->DispatchEvent("dragdrop", drag_parameters, true);
      over->DispatchEvent("dragout", drag_parameters, true);
    }
    if (drag == dragged) dragged->DispatchEvent("dragend", drag_parameters, true);
  }
  drag = nullptr;
  drag_hover = nullptr;
  drag_hover_chain.clear();
  drag_started = false;
  ReleaseDragClone();
}

bool Context::ProcessMouseWheel(int wheel_delta, int key_modifier_state)
{
  ScopedReference keep(this);
  if (hover == nullptr) return true;
  Dictionary parameters;
  GenerateMouseEventParameters(parameters, -1);
  GenerateKeyModifierEventParameters(parameters, key_modifier_state);
  parameters.Set("wheel_delta", wheel_delta);
  Element* target = hover;
  ScopedReference keep_target(target);
  return target->DispatchEvent("mousescroll", parameters, true);
}

namespace {

Context::DragCloneHook& TheDragCloneHook()
{
  static Context::DragCloneHook hook = nullptr;
  return hook;
}

}  // namespace

void Context::SetDragCloneHook(DragCloneHook hook)
{
  TheDragCloneHook() = hook;
}

void Context::CreateDragClone(Element* element)
{
  if (cursor_proxy == nullptr) {
    Log::Message(Log::LT_ERROR, "Unable to create drag clone, no cursor proxy document.");
    return;
  }
  ReleaseDragClone();
  Element* clone = element->Clone();
  if (clone == nullptr) {
    Log::Message(Log::LT_ERROR, "Unable to duplicate drag clone.");
    return;
  }
  cursor_proxy->AppendChild(clone);
  clone->RemoveReference();
  drag_clone = clone;
  ElementDocument* document = element->GetOwnerDocument();
  cursor_proxy->SetStyleSheet(document != nullptr ? document->GetSharedStyleSheet() : nullptr);
  // The copy keeps its place relative to the pointer, which carries the proxy.
  const Vector2f position = element->GetAbsoluteOffset(Box::BORDER);
  const Box& box = element->GetBox();
  clone->SetPseudoClass("drag", true);
  clone->SetProperty("position", "absolute");
  clone->SetProperty("left", std::to_string(position.x - box.GetEdge(Box::MARGIN, Box::LEFT) -
                                            static_cast<float>(mouse_position.x)) + "px");
  clone->SetProperty("top", std::to_string(position.y - box.GetEdge(Box::MARGIN, Box::TOP) -
                                           static_cast<float>(mouse_position.y)) + "px");
  if (TheDragCloneHook() != nullptr) TheDragCloneHook()(*element, *clone);
}

void Context::ReleaseDragClone()
{
  if (drag_clone == nullptr || cursor_proxy == nullptr) return;
  Element* clone = drag_clone;
  drag_clone = nullptr;
  cursor_proxy->RemoveChild(clone);
}

}  // namespace Rocket::Core
