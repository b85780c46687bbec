// The text editor widget: construction, the value, laying out the lines and
// drawing. Editing (events, keys, clipboard) is in WidgetTextInputEdit.cpp.
#include "rocket/Controls/WidgetTextInput.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/ElementText.h"
#include "rocket/Core/Factory.h"
#include "rocket/Core/Log.h"
#include "rocket/Core/RenderInterface.h"
#include "rocket/Core/StringUtilities.h"
#include "rocket/Core/SystemInterface.h"
#include "rocket/Core/TextureDatabase.h"
#include "rocket/Core/layout/FontMetrics.h"
#include "rocket/Core/layout/Geometry.h"
#include "rocket/Core/layout/LayoutEngine.h"

#include <algorithm>
#include <cmath>

namespace Rocket::Controls {

using namespace Rocket::Core;

namespace {

// The events the widget hears on its control, in the capture phase so that
// it also hears those aimed at its own parts.
const char* const kEvents[] = {"keydown", "textinput", "focus", "blur", "mousedown", "drag",
                               "mousescroll", "resize"};

ElementText* MakeText(Element* parent)
{
  Element* element = Factory::InstanceElement(parent, "#text", "#text", XMLAttributes());
  auto* text = dynamic_cast<ElementText*>(element);
  if (text == nullptr) {
    if (element != nullptr) element->RemoveReference();
    Log::Message(Log::LT_ERROR, "A text field could not make its text element.");
    return nullptr;
  }
  parent->AppendChild(text, false);
  text->RemoveReference();
  // The control, not its text, takes the focus and the drag.
  text->SetProperty("focus", "none");
  return text;
}

String ColourText(const Colourb& c)
{
  return "rgba(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
         std::to_string(c.blue) + "," + std::to_string(c.alpha) + ")";
}

}  // namespace

WidgetTextInput::WidgetTextInput(ElementFormControl* parent) : control(parent)
{
  control->SetProperty("overflow", "hidden");
  control->SetProperty("forceclip", "clip");
  control->SetProperty("drag", "drag");
  control->SetProperty("white-space", "pre");
  text_element = MakeText(control);
  selected_text_element = MakeText(control);
  Element* selection = Factory::InstanceElement(control, "*", "selection", XMLAttributes());
  if (selection != nullptr) {
    control->AppendChild(selection, false);
    selection->RemoveReference();
    selection->SetProperty("display", "none");
    selection_element = selection;
  }
  for (const char* event : kEvents) control->AddEventListener(event, this, true);
  geometry = std::make_unique<Geometry>();
}

WidgetTextInput::~WidgetTextInput()
{
  for (const char* event : kEvents) control->RemoveEventListener(event, this, true);
  for (Element* part : {static_cast<Element*>(text_element),
                        static_cast<Element*>(selected_text_element), selection_element})
    if (part != nullptr) control->RemoveChild(part);
  for (const char* property : {"overflow-x", "overflow-y", "forceclip", "drag", "white-space"})
    control->RemoveProperty(property);
}

// --- Value ------------------------------------------------------------------------

void WidgetTextInput::SetValue(const String& new_value)
{
  WString converted = StringUtilities::ToUTF16(new_value);
  if (converted == value) return;
  value = std::move(converted);
  const int n = static_cast<int>(value.size());
  cursor = std::clamp(cursor, 0, n);
  anchor = std::clamp(anchor, 0, n);
  selection_begin = std::min(anchor, cursor);
  selection_length = std::abs(cursor - anchor);
  FormatText();
}

void WidgetTextInput::CommitValue(const WString& new_value)
{
  value = new_value;
  // The control's attribute tells the control; SetValue then finds no change.
  control->SetAttribute("value", StringUtilities::ToUTF8(value));
  FormatText();
}

void WidgetTextInput::DispatchChange(bool linebreak)
{
  Dictionary parameters;
  parameters.Set("value", StringUtilities::ToUTF8(value));
  parameters.Set("linebreak", linebreak ? 1 : 0);
  control->DispatchEvent("change", parameters);
}

void WidgetTextInput::SetMaxLength(int length)
{
  max_length = length < 0 ? -1 : length;
}

WString WidgetTextInput::GetAllowedCharacters() const
{
  const String chars = control->GetAttribute<String>("chars", String());
  if (chars == "natural") return u"0123456789";
  if (chars == "integer") return u"0123456789-";
  if (chars == "positivereal") return u"0123456789.";
  if (chars == "real") return u"0123456789-.";
  return StringUtilities::ToUTF16(chars);
}

void WidgetTextInput::SelectAll()
{
  anchor = 0;
  MoveCursor(static_cast<int>(value.size()), true);
}

void WidgetTextInput::Select(int begin, int end)
{
  const int n = static_cast<int>(value.size());
  anchor = std::clamp(begin, 0, n);
  MoveCursor(std::clamp(end, 0, n), true);
}

// --- Measuring ------------------------------------------------------------------

float WidgetTextInput::GetLineHeight()
{
  const ComputedValues& v = control->GetComputedValues();
  switch (v.line_height.type) {
    case Style::Length::Number: return v.line_height.value * v.font_size;
    case Style::Length::Px: return v.line_height.value;
    default: return GetFontMetrics().GetLineHeight(FontDescription::Of(v));
  }
}

Vector2f WidgetTextInput::GetDimensions(int columns, int rows)
{
  const FontDescription font = FontDescription::Of(control->GetComputedValues());
  const float character = GetFontMetrics().GetStringWidth(font, u"0");
  return Vector2f(std::ceil(character * static_cast<float>(std::max(1, columns))),
                  std::ceil(GetLineHeight() * static_cast<float>(std::max(1, rows))));
}

Vector2f WidgetTextInput::ContentSize() const
{
  return control->GetBox().GetSize(Box::CONTENT);
}

int WidgetTextInput::LineOf(int index) const
{
  for (size_t i = 1; i < lines.size(); ++i)
    if (index < lines[i].start) return static_cast<int>(i) - 1;
  return lines.empty() ? 0 : static_cast<int>(lines.size()) - 1;
}

float WidgetTextInput::XOf(int index)
{
  if (lines.empty()) return 0;
  return XOnLine(lines[static_cast<size_t>(LineOf(index))], index);
}

float WidgetTextInput::XOnLine(const Line& line, int index)
{
  const int end = std::clamp(index, line.start, line.start + line.length);
  const WString shown = DisplayText(value);
  return GetFontMetrics().GetStringWidth(FontDescription::Of(control->GetComputedValues()),
                                         std::u16string_view(shown).substr(
                                             static_cast<size_t>(line.start),
                                             static_cast<size_t>(end - line.start)));
}

int WidgetTextInput::IndexAt(const Vector2f& point)
{
  if (lines.empty()) return 0;
  const Vector2f local = point - control->GetAbsoluteOffset(Box::CONTENT) + scroll;
  const float line_height = GetLineHeight();
  const int row = line_height > 0 ? static_cast<int>(std::floor(local.y / line_height)) : 0;
  const Line& line = lines[static_cast<size_t>(std::clamp(row, 0, static_cast<int>(lines.size()) - 1))];
  // The boundary nearest the point.
  int best = line.start;
  float best_distance = std::fabs(local.x);
  for (int i = line.start + 1; i <= line.start + line.length; ++i) {
    const float distance = std::fabs(XOnLine(line, i) - local.x);
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

// --- Layout ----------------------------------------------------------------------

void WidgetTextInput::FormatText()
{
  const WString shown = DisplayText(value);
  const FontDescription font = FontDescription::Of(control->GetComputedValues());
  FontMetrics& metrics = GetFontMetrics();
  const float width = ContentSize().x;
  const int n = static_cast<int>(shown.size());
  lines.clear();
  int start = 0;
  for (;;) {
    int end = start;
    while (end < n && shown[static_cast<size_t>(end)] != u'\n') ++end;
    // [start, end) is one paragraph; wrap it at blanks when asked.
    int line_start = start;
    while (WrapsLines() && line_start < end) {
      int last_break = -1, i = line_start;
      for (; i < end; ++i) {
        const float w = metrics.GetStringWidth(
            font, std::u16string_view(shown).substr(static_cast<size_t>(line_start),
                                                    static_cast<size_t>(i + 1 - line_start)));
        if (w > width && i > line_start) break;
        if (shown[static_cast<size_t>(i)] == u' ') last_break = i + 1;
      }
      if (i >= end) break;
      // A word longer than the line is cut where it overflows.
      const int line_end = last_break > line_start ? last_break : i;
      lines.push_back({line_start, line_end - line_start, line_end, 0});
      line_start = line_end;
    }
    lines.push_back({line_start, end - line_start, end < n ? end + 1 : n, 0});
    if (end >= n) break;
    start = end + 1;
  }
  for (Line& line : lines)
    line.width = metrics.GetStringWidth(
        font, std::u16string_view(shown).substr(static_cast<size_t>(line.start),
                                                static_cast<size_t>(line.length)));
  ScrollToCursor();
  UpdateTextElements();
}

void WidgetTextInput::ScrollToCursor()
{
  const Vector2f size = ContentSize();
  const float line_height = GetLineHeight();
  const float x = XOf(cursor);
  const float top = static_cast<float>(LineOf(cursor)) * line_height;
  if (x - scroll.x > size.x - 1) scroll.x = x - size.x + 1;
  if (x < scroll.x) scroll.x = x;
  if (top + line_height > scroll.y + size.y) scroll.y = top + line_height - size.y;
  if (top < scroll.y) scroll.y = top;
  // Text that shrank pulls the view back.
  float widest = 0;
  for (const Line& line : lines) widest = std::max(widest, line.width);
  scroll.x = std::clamp(scroll.x, 0.0f, std::max(0.0f, widest + 1 - size.x));
  scroll.y = std::clamp(scroll.y, 0.0f,
                        std::max(0.0f, static_cast<float>(lines.size()) * line_height - size.y));
  geometry_dirty = true;
}

void WidgetTextInput::UpdateTextElements()
{
  if (text_element == nullptr || selected_text_element == nullptr) return;
  text_element->ClearLines();
  selected_text_element->ClearLines();
  const WString shown = DisplayText(value);
  const FontDescription font = FontDescription::Of(control->GetComputedValues());
  FontMetrics& metrics = GetFontMetrics();
  const float line_height = GetLineHeight();
  const float baseline = (line_height - metrics.GetAscent(font) - metrics.GetDescent(font)) / 2 +
                         metrics.GetAscent(font);
  const int selection_end = selection_begin + selection_length;
  for (size_t l = 0; l < lines.size(); ++l) {
    const Line& line = lines[l];
    const float top = static_cast<float>(l) * line_height - scroll.y;
    // Up to three runs: before, inside and after the selection.
    const int cuts[4] = {line.start, std::clamp(selection_begin, line.start, line.start + line.length),
                         std::clamp(selection_end, line.start, line.start + line.length),
                         line.start + line.length};
    for (int run = 0; run < 3; ++run) {
      if (cuts[run + 1] <= cuts[run]) continue;
      const std::u16string_view text = std::u16string_view(shown).substr(
          static_cast<size_t>(cuts[run]), static_cast<size_t>(cuts[run + 1] - cuts[run]));
      const float x = metrics.GetStringWidth(
          font, std::u16string_view(shown).substr(static_cast<size_t>(line.start),
                                                  static_cast<size_t>(cuts[run] - line.start)));
      ElementText* target = run == 1 ? selected_text_element : text_element;
      target->AddLine({WString(text), Vector2f(x - scroll.x, top), metrics.GetStringWidth(font, text),
                       baseline});
    }
  }
  // The selected text takes the selection's colour.
  if (selection_element != nullptr) {
    const Colourb colour = selection_element->GetComputedValues().color;
    if (selected_text_element->GetComputedValues().color != colour)
      selected_text_element->SetProperty("color", ColourText(colour));
  }
  geometry_dirty = true;
}

void WidgetTextInput::OnLayout()
{
  const Box& box = control->GetBox();
  const Vector2f content = box.GetSize(Box::CONTENT);
  for (ElementText* text : {text_element, selected_text_element}) {
    if (text == nullptr) continue;
    text->SetBox(Box(content));
    text->SetOffset(box.GetPosition(Box::CONTENT), control);
  }
  if (selection_element != nullptr) {
    selection_element->SetBox(Box());
    selection_element->SetOffset(box.GetPosition(Box::CONTENT), control);
  }
  for (int i = 0; i < control->GetNumChildren(true); ++i) {
    Element* child = control->GetChild(i);
    if (child == text_element || child == selected_text_element || child == selection_element)
      LayoutEngine::SetLaidOut(child);
  }
  FormatText();
}

// --- Drawing ---------------------------------------------------------------------

void WidgetTextInput::OnUpdate()
{
  if (!focused) return;
  SystemInterface* system = GetSystemInterface();
  if (system == nullptr) return;
  const float now = system->GetElapsedTime();
  if (now - cursor_timer >= 0.7f || now < cursor_timer) {
    cursor_visible = !cursor_visible;
    cursor_timer = now;
    geometry_dirty = true;
  }
}

void WidgetTextInput::ShowCursor()
{
  cursor_visible = focused;
  if (SystemInterface* system = GetSystemInterface()) cursor_timer = system->GetElapsedTime();
  ScrollToCursor();
  UpdateTextElements();
}

void WidgetTextInput::BuildGeometry()
{
  geometry->Release();
  const Vector2f size = ContentSize();
  const float line_height = GetLineHeight();
  Colourb highlight(51, 153, 255, 128);
  if (selection_element != nullptr && selection_element->GetComputedValues().background_color.alpha > 0)
    highlight = selection_element->GetComputedValues().background_color;
  const int selection_end = selection_begin + selection_length;
  for (size_t l = 0; l < lines.size() && selection_length > 0; ++l) {
    const Line& line = lines[l];
    const int begin = std::max(selection_begin, line.start);
    // A selected line feed shows as a little room after the line.
    const bool feed = selection_end > line.start + line.length && line.end > line.start + line.length;
    const int end = std::min(selection_end, line.start + line.length);
    if (end < begin || (end == begin && !feed)) continue;
    float left = XOnLine(line, begin) - scroll.x;
    float right = XOnLine(line, end) - scroll.x + (feed ? line_height / 4 : 0);
    float top = static_cast<float>(l) * line_height - scroll.y, bottom = top + line_height;
    left = std::max(left, 0.0f);
    right = std::min(right, size.x);
    top = std::max(top, 0.0f);
    bottom = std::min(bottom, size.y);
    if (right > left && bottom > top)
      geometry->AddQuad(Vector2f(left, top), Vector2f(right - left, bottom - top), highlight);
  }
  if (cursor_visible && focused && !control->IsDisabled()) {
    const float x = std::clamp(std::round(XOf(cursor) - scroll.x), 0.0f, std::max(0.0f, size.x - 1));
    const float top = static_cast<float>(LineOf(cursor)) * line_height - scroll.y;
    geometry->AddQuad(Vector2f(x, top), Vector2f(1, line_height), control->GetComputedValues().color);
  }
}

void WidgetTextInput::OnRender()
{
  Context* context = control->GetContext();
  RenderInterface* render_interface = context != nullptr ? context->GetRenderInterface() : nullptr;
  if (render_interface == nullptr) return;
  const unsigned generation = TextureDatabase::GetGeneration();
  if (geometry_dirty || generation != geometry_generation) {
    BuildGeometry();
    geometry_dirty = false;
    geometry_generation = generation;
  }
  const Vector2f origin = control->GetAbsoluteOffset(Box::CONTENT);
  geometry->Render(render_interface, Vector2f(std::round(origin.x), std::round(origin.y)));
}

// --- The three editors --------------------------------------------------------------

void WidgetTextInputSingleLine::SetValue(const String& new_value)
{
  String stripped;
  for (char c : new_value)
    if (c != '\n' && c != '\r' && c != '\t') stripped += c;
  WidgetTextInput::SetValue(stripped);
}

bool WidgetTextInputSingleLine::IsCharacterValid(word character) const
{
  return character != u'\t' && character != u'\n' && character != u'\r';
}

void WidgetTextInputSingleLine::LineBreak()
{
  DispatchChange(true);
}

WString WidgetTextInputPassword::DisplayText(const WString& text) const
{
  return WString(text.size(), u'\u2022');
}

bool WidgetTextInputMultiLine::IsCharacterValid(word character) const
{
  return character != u'\t' && character != u'\r';
}

void WidgetTextInputMultiLine::LineBreak()
{
  if (IsCharacterValid(u'\n')) InsertText(u"\n");
}

bool WidgetTextInputMultiLine::WrapsLines() const
{
  return control->GetAttribute<String>("wrap", String()) != "off";
}

}  // namespace Rocket::Controls
