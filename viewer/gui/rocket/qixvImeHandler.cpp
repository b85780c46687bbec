/*
 * Turns composition reports into "imemessage" events and finds where the composition's caret sits.
 * HandleComposition checks the focus through IsImeFocused, converts the cursor and leaves the
 * sending to Dispatch, which asks the context for its focus again. GetCaretRect goes the other way
 * and reads the position back from the focused field's text widget. Between calls only the
 * borrowed context and the sink are kept.
 */
#include "viewer/gui/rocket/qixvImeHandler.h"

#include "rocket/Controls/ElementFormControlInput.h"
#include "rocket/Controls/ElementFormControlTextArea.h"
#include "rocket/Controls/InputType.h"
#include "rocket/Controls/WidgetTextInput.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/StringUtilities.h"
#include "rocket/Core/SystemInterface.h"

#include <cmath>

using namespace Rocket::Core;

namespace {

Rocket::Controls::WidgetTextInput* WidgetOf(Element* element)
{
  // An input element has a widget here only while its type is a text type; other types fall
  // through to the null at the end.
  if (auto* input = dynamic_cast<Rocket::Controls::ElementFormControlInput*>(element))
    if (auto* text = dynamic_cast<Rocket::Controls::InputTypeText*>(input->GetInputType())) return text->GetWidget();
  if (auto* area = dynamic_cast<Rocket::Controls::ElementFormControlTextArea*>(element)) return area->GetWidget();
  return nullptr;
}

}  // namespace

qixvImeHandler::qixvImeHandler(Context* context, MessageSink sink) : m_context(context), m_sink(std::move(sink))
{
}

bool qixvImeHandler::IsImeFocused() const
{
  Element* focus = m_context != nullptr ? m_context->GetFocusElement() : nullptr;
  return focus != nullptr && focus->GetProperty("ime") != nullptr;
}

bool qixvImeHandler::Dispatch(const std::string& utf8, int cursorUnits)
{
  if (m_context == nullptr) return false;
  Dictionary parameters;
  parameters.Set("compositionstring", utf8);
  parameters.Set("cursorpos", cursorUnits);
  Element* focus = m_context->GetFocusElement();
  Element* target = focus != nullptr ? focus : m_context->GetRootElement();
  if (target == nullptr) return false;
  // Holds the target through the dispatch, since a listener may remove it from its document.
  ScopedReference keep(target);
  target->DispatchEvent("imemessage", parameters, true);
  return true;
}

bool qixvImeHandler::HandleComposition(const std::string& utf8, int cursorCharacters)
{
  if (!IsImeFocused()) return false;
  // The system counts characters; the GUI counts UTF-16 units.
  const WString text = StringUtilities::ToUTF16(utf8);
  // Steps over whole characters, a surrogate pair counting as one character but two units: with
  // "a", an emoji and "b", a cursor of 2 characters becomes 3 units. A negative cursor gives 0.
  int units = 0;
  for (int characters = 0; units < static_cast<int>(text.size()) && characters < cursorCharacters; ++characters) {
    const char16_t c = text[static_cast<size_t>(units)];
    units += c >= 0xD800 && c < 0xDC00 && units + 1 < static_cast<int>(text.size()) ? 2 : 1;
  }
  // A cursor past the end is passed on as given, not cut to the text's length: "ab" with 5 sends
  // 5.
  if (cursorCharacters > units && units == static_cast<int>(text.size())) units = cursorCharacters;
  return Dispatch(utf8, units);
}

void qixvImeHandler::HandleInputLanguageChanged()
{
  std::string text = "[InputLanguageChanged]";
  if (SystemInterface* system = GetSystemInterface()) system->TranslateString(text, "[InputLanguageChanged]");
  if (m_sink) m_sink("info", text);
  // The empty composition makes the field's listener drop what it was composing.
  if (IsImeFocused()) Dispatch(std::string(), 0);
}

bool qixvImeHandler::GetCaretRect(int& x, int& y, int& w, int& h) const
{
  Element* focus = m_context != nullptr ? m_context->GetFocusElement() : nullptr;
  Rocket::Controls::WidgetTextInput* widget = focus != nullptr ? WidgetOf(focus) : nullptr;
  if (widget == nullptr) return false;
  const Vector2f origin = focus->GetAbsoluteOffset(Box::CONTENT) + widget->GetCompositionCaretPosition();
  x = static_cast<int>(std::lround(origin.x));
  y = static_cast<int>(std::lround(origin.y));
  w = 1;
  h = static_cast<int>(std::lround(widget->GetLineHeight()));
  return true;
}
