/*
 * Runs a select: it builds the value, arrow and box parts under the control, keeps the list of
 * options in the box and tracks which one is selected. Options enter through AdoptOption, and each
 * change of the list also corrects the selection index. Code selects through SetSelection, which
 * is silent, while mouse and keys go through SelectByUser, which adds a "change" event. Neither
 * touches the value part directly: they mark the layout dirty, and OnLayout copies the selected
 * option's content. Opening the box and laying out the control both end in FormatBox, which sizes
 * and places the pop-up.
 */
#include "rocket/Controls/WidgetDropDown.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/Factory.h"
#include "rocket/Core/Input.h"
#include "rocket/Core/layout/FontMetrics.h"
#include "rocket/Core/layout/LayoutEngine.h"
#include "rocket/Core/style/ElementStyle.h"

#include <algorithm>
#include <cmath>

namespace Rocket::Controls {

using namespace Rocket::Core;

namespace {

// Once the part is appended, the reference from the factory is given up and the tree keeps the
// part alive, so the returned pointer is borrowed. It is null when the factory makes nothing,
// which is why the part pointers are tested before use.
Element* MakePart(Element* parent, const char* tag)
{
  Element* part = Factory::InstanceElement(parent, "*", tag, XMLAttributes());
  if (part == nullptr) return nullptr;
  parent->AppendChild(part, false);
  part->RemoveReference();
  return part;
}

constexpr float kNaturalWidth = 100;

// Heard on the select in the capture phase, so that presses on its parts
// count too. The parts take no focus, so clicks arrive at the select.
const char* const kEvents[] = {"mousedown", "click", "keydown", "blur"};

}  // namespace

WidgetDropDown::WidgetDropDown(ElementFormControl* parent) : control(parent)
{
  value_element = MakePart(control, "selectvalue");
  arrow_element = MakePart(control, "selectarrow");
  box_element = MakePart(control, "selectbox");
  for (Element* part : {value_element, arrow_element})
    if (part != nullptr) part->SetProperty("focus", "none");
  if (box_element != nullptr) {
    box_element->SetProperty("focus", "none");
    box_element->SetProperty("display", "none");
    // The open box is a pop-up: it lies over whatever follows the select,
    // and no ancestor's clipping cuts it (its options are clipped by the
    // box alone, which scrolls when the context is too short for it).
    box_element->SetProperty("z-index", "top");
    box_element->SetProperty("clip", "none");
    box_element->SetProperty("overflow-y", "auto");
  }
  // Must match the removal in the destructor, including the capture flag.
  for (const char* event : kEvents) control->AddEventListener(event, this, true);
}

WidgetDropDown::~WidgetDropDown()
{
  for (const char* event : kEvents) control->RemoveEventListener(event, this, true);
  // Taking out the box takes its options along, as they are its children.
  for (Element* part : {value_element, arrow_element, box_element})
    if (part != nullptr) control->RemoveChild(part);
}

bool WidgetDropDown::IsSelectable(const Element* option)
{
  return !option->HasAttribute("disabled");
}

int WidgetDropDown::AdoptOption(Element* option, int before)
{
  if (box_element == nullptr || option == nullptr) return -1;
  const bool at_end = before < 0 || before >= GetNumOptions();
  const int index = at_end ? GetNumOptions() : before;
  // Holds the option through the insertion, during which a listener may move or drop it; the
  // parent test below still needs it.
  ScopedReference keep(option);
  if (at_end) box_element->AppendChild(option);
  else box_element->InsertBefore(option, options[static_cast<size_t>(before)]);
  if (option->GetParentNode() != box_element) return -1;  // a listener moved it away
  // The list follows the order of the box's children, so the same index serves both.
  options.insert(options.begin() + index, option);
  option->SetProperty("focus", "none");
  option->SetProperty("clip", "auto");
  // The same option stays selected although its index moves: with 2 selected, inserting at 0 makes
  // it 3. With nothing selected, -1 is below any index and stays.
  if (selection >= index) ++selection;
  // An option marked "selected" is selected; until one is, the first
  // selectable option.
  if (option->HasAttribute("selected") || (selection < 0 && IsSelectable(option))) SetSelection(index);
  return index;
}

int WidgetDropDown::AddOption(const String& rml, const String& value, int before, bool selectable)
{
  Element* option = Factory::InstanceElement(box_element, "*", "option", XMLAttributes());
  if (option == nullptr) return -1;
  option->SetAttribute("value", value);
  // Set before the adoption, which reads it to decide whether the option may become the first
  // selection.
  if (!selectable) option->SetAttribute("disabled", String());
  option->SetInnerRML(rml);
  const int index = AdoptOption(option, before);
  // Gives up the factory's reference. After a successful adoption the box keeps the option.
  option->RemoveReference();
  return index;
}

void WidgetDropDown::RemoveOption(int index)
{
  if (index < 0 || index >= GetNumOptions()) return;
  Element* option = options[static_cast<size_t>(index)];
  options.erase(options.begin() + index);
  box_element->RemoveChild(option);
  if (selection == index) {
    // The index is reset directly, since SetSelection would look up the old index and find the
    // option that has moved into its place. No other option is chosen instead, and no "change" is
    // sent.
    selection = -1;
    ShowSelection();
  } else if (selection > index) {
    --selection;
  }
  control->DirtyLayout();
}

void WidgetDropDown::ClearOptions()
{
  while (!options.empty()) RemoveOption(GetNumOptions() - 1);
}

Element* WidgetDropDown::GetOption(int index) const
{
  return index >= 0 && index < GetNumOptions() ? options[static_cast<size_t>(index)] : nullptr;
}

void WidgetDropDown::SetSelection(int index)
{
  // Any index out of range means "nothing selected", and GetOption returns null for -1, so the
  // lines below need no special case.
  if (index < 0 || index >= GetNumOptions()) index = -1;
  if (index == selection) return;
  if (Element* old = GetOption(selection)) old->SetPseudoClass("selected", false);
  selection = index;
  if (Element* now = GetOption(selection)) now->SetPseudoClass("selected", true);
  ShowSelection();
}

String WidgetDropDown::GetValue() const
{
  const Element* option = GetOption(selection);
  return option != nullptr ? option->GetAttribute<String>("value", String()) : String();
}

// The first option with the value wins if several share it, and a value that no option has clears
// the selection. Disabled options can be selected this way, though not by the user.
void WidgetDropDown::SetValue(const String& value)
{
  for (int i = 0; i < GetNumOptions(); ++i) {
    if (options[static_cast<size_t>(i)]->GetAttribute<String>("value", String()) == value) {
      SetSelection(i);
      return;
    }
  }
  SetSelection(-1);
}

void WidgetDropDown::SelectByUser(int index)
{
  if (index == selection || GetOption(index) == nullptr || !IsSelectable(GetOption(index))) return;
  SetSelection(index);
  Dictionary parameters;
  parameters.Set("value", GetValue());
  control->DispatchEvent("change", parameters);
}

void WidgetDropDown::ShowSelection()
{
  // The option's content may still be coming (markup builds an element's
  // children after adding it); the layout copies it.
  control->DirtyLayout();
}

void WidgetDropDown::SetOpen(bool show)
{
  if (box_element == nullptr || show == open) return;
  open = show;
  box_element->SetProperty("display", open ? "block" : "none");
  control->SetPseudoClass("checked", open);
  // Placed at once, so that the box has its size and position without waiting for the control's
  // next layout.
  if (open) FormatBox();
}

Vector2f WidgetDropDown::GetDimensions()
{
  const ComputedValues& v = control->GetComputedValues();
  const FontDescription font = FontDescription::Of(v);
  float line = v.font_size * 1.2f;
  // A plain number multiplies the font size and a pixel length is taken as it is; otherwise the
  // font's own line height counts. With 1.5 and a 15 pixel font the line is 22.5, rounded up to
  // 23.
  if (v.line_height.type == Style::Length::Number) line = v.line_height.value * v.font_size;
  else if (v.line_height.type == Style::Length::Px) line = v.line_height.value;
  else line = GetFontMetrics().GetLineHeight(font);
  return Vector2f(kNaturalWidth, std::ceil(line));
}

void WidgetDropDown::OnLayout()
{
  const Box& box = control->GetBox();
  const Vector2f origin = box.GetPosition(Box::CONTENT);
  const Vector2f size = box.GetSize(Box::CONTENT);
  // Without a pixel width the arrow is square. In a content area of 150 by 20 it takes the last 20
  // pixels, which leaves 130 for the value.
  float arrow_width = size.y;
  if (arrow_element != nullptr) {
    const Style::Length& width = arrow_element->GetComputedValues().width;
    if (width.type == Style::Length::Px) arrow_width = std::max(0.0f, width.value);
    arrow_width = std::min(arrow_width, size.x);
    arrow_element->SetBox(Box(Vector2f(arrow_width, size.y)));
    arrow_element->SetOffset(origin + Vector2f(size.x - arrow_width, 0), control);
    LayoutEngine::SetLaidOut(arrow_element);
  }
  if (value_element != nullptr) {
    const Element* option = GetOption(selection);
    const String rml = option != nullptr ? option->GetInnerRML() : String();
    // The copy is rebuilt only when the markup differs, so a layout for other reasons leaves the
    // value part's children alone.
    if (rml != shown_rml) {
      shown_rml = rml;
      value_element->SetInnerRML(rml);
      // The style pass of this update ran before the layout: the copy gets
      // its values now, or this frame would draw it unstyled (in no face:
      // nothing) and it would stay so until something drew another frame.
      ElementStyle::UpdateTree(value_element);
    }
    LayoutEngine::FormatElement(value_element, size, std::max(0.0f, size.x - arrow_width));
    value_element->SetOffset(origin, control);
  }
  FormatBox();
}

void WidgetDropDown::FormatBox()
{
  if (box_element == nullptr) return;
  if (!open) {
    LayoutEngine::SetLaidOut(box_element);
    return;
  }
  // As wide as the select at least.
  const Box& box = control->GetBox();
  const float width = box.GetSize(Box::BORDER).x;
  const Context* context = control->GetContext();
  const Vector2f room = context != nullptr ? Vector2f(static_cast<float>(context->GetDimensions().x),
                                                      static_cast<float>(context->GetDimensions().y))
                                           : Vector2f(-1, -1);
  // No taller than the context: the rest scrolls.
  const String limit = room.y > 0 ? std::to_string(static_cast<int>(room.y)) + "px" : String("none");
  // Written only when the limit changes, so that repeated layouts in the same context don't set
  // the property again.
  if (box_element->GetLocalProperty("max-height") == nullptr ||
      box_element->GetLocalProperty("max-height")->ToString() != limit)
    box_element->SetProperty("max-height", limit);
  LayoutEngine::FormatElement(box_element, Vector2f(width, -1));
  const Box& formatted = box_element->GetBox();
  const float inner = formatted.GetSize(Box::BORDER).x - formatted.GetSize(Box::CONTENT).x;
  // The second pass gives a content width, so borders and padding come off first. For a select 120
  // wide and a box that came out 80 wide with 10 of them around its content, it asks for 110.
  if (formatted.GetSize(Box::BORDER).x < width)
    LayoutEngine::FormatElement(box_element, Vector2f(width, -1), width - inner);
  const Vector2f size = box_element->GetBox().GetSize(Box::BORDER);
  // Below the select when it fits in the context, else above it when it
  // fits there, else as low as the context allows; within its width.
  const Vector2f select = control->GetAbsoluteOffset(Box::BORDER);
  const float below = select.y + box.GetSize(Box::BORDER).y;
  float top = below;
  float left = select.x;
  // In a context 600 high, a box of 100 under a select that spans 560 to 584 would end at 684, so
  // it goes above, at 460. If there were no room above either, it would end at the context's lower
  // edge, but never start above 0.
  if (room.y > 0 && below + size.y > room.y)
    top = select.y - size.y >= 0 ? select.y - size.y : std::max(0.0f, room.y - size.y);
  if (room.x > 0 && left + size.x > room.x) left = std::max(0.0f, room.x - size.x);
  // The position was worked out in context coordinates, while the offset counts from the control.
  box_element->SetOffset(Vector2f(left - select.x, top - select.y), control);
  LayoutEngine::SetLaidOut(box_element);
}

void WidgetDropDown::ProcessEvent(Event& event)
{
  if (control->IsDisabled()) return;
  // The capture phase also brings blurs of elements inside the select; only the select's own
  // closes the box.
  if (event == "blur" && event.GetTargetElement() == control) {
    SetOpen(false);
  } else if (event == "mousedown" && event.GetParameter<int>("button", 0) == 0) {
    pressed = event.GetTargetElement();
  } else if (event == "click" && event.GetParameter<int>("button", 0) == 0) {
    // The click belongs to what the press was on.
    Element* target = pressed != nullptr && control->Contains(pressed) ? pressed : event.GetTargetElement();
    pressed = nullptr;
    if (box_element != nullptr && box_element->Contains(target)) {
      for (int i = 0; i < GetNumOptions(); ++i) {
        if (!options[static_cast<size_t>(i)]->Contains(target)) continue;
        // A click on a disabled option, or on the box beside the options, leaves the box open.
        if (!IsSelectable(options[static_cast<size_t>(i)])) return;
        // Listeners of "change" run in here while the box is still open, and they may alter the
        // options. The loop is left right after, without using the index again.
        SelectByUser(i);
        SetOpen(false);
        return;
      }
      return;
    }
    SetOpen(!open);
  } else if (event == "keydown") {
    const int key = event.GetParameter<int>("key_identifier", Input::KI_UNKNOWN);
    int step = 0;
    if (key == Input::KI_UP) step = -1;
    else if (key == Input::KI_DOWN) step = 1;
    else if ((key == Input::KI_ESCAPE || key == Input::KI_RETURN) && open) {
      SetOpen(false);
      event.StopPropagation();
      return;
    } else {
      return;
    }
    // Steps over disabled options: with 0 selected and 1 disabled, the down key selects 2. If
    // nothing lies that way the selection stays. With nothing selected, down starts at 0 and up
    // finds nothing.
    for (int i = selection + step; i >= 0 && i < GetNumOptions(); i += step) {
      if (IsSelectable(options[static_cast<size_t>(i)])) {
        SelectByUser(i);
        break;
      }
    }
    if (open) FormatBox();
    event.StopPropagation();
  }
}

}  // namespace Rocket::Controls
