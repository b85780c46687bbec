// The text editor widget: events, keys, typing, the clipboard and moving
// the caret.
#include "rocket/Controls/WidgetTextInput.h"

#include "rocket/Core/Core.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/Input.h"
#include "rocket/Core/StringUtilities.h"
#include "rocket/Core/SystemInterface.h"

#include <algorithm>
#include <cmath>

namespace Rocket::Controls {

using namespace Rocket::Core;

namespace {

bool IsHighSurrogate(word c)
{
  return c >= 0xD800 && c < 0xDC00;
}

bool IsLowSurrogate(word c)
{
  return c >= 0xDC00 && c < 0xE000;
}

}  // namespace

void WidgetTextInput::ProcessEvent(Event& event)
{
  if (event == "resize") {
    FormatText();
    return;
  }
  if (control->IsDisabled()) return;
  if (event == "keydown") {
    ProcessKeyDown(event);
  } else if (event == "textinput") {
    ProcessTextInput(event);
  } else if (event == "focus" && event.GetTargetElement() == control) {
    focused = true;
    ShowCursor();
  } else if (event == "blur" && event.GetTargetElement() == control) {
    focused = false;
    cursor_visible = false;
    geometry_dirty = true;
  } else if (event == "mousedown" && event.GetParameter<int>("button", 0) == 0) {
    const Vector2f mouse(static_cast<float>(event.GetParameter<int>("mouse_x", 0)),
                         static_cast<float>(event.GetParameter<int>("mouse_y", 0)));
    MoveCursor(IndexAt(mouse), event.GetParameter<int>("shift_key", 0) > 0);
  } else if (event == "drag" && event.GetTargetElement() == control) {
    const Vector2f mouse(static_cast<float>(event.GetParameter<int>("mouse_x", 0)),
                         static_cast<float>(event.GetParameter<int>("mouse_y", 0)));
    MoveCursor(IndexAt(mouse), true);
  } else if (event == "mousescroll" && IsMultiLine()) {
    const float notches = static_cast<float>(event.GetParameter<int>("wheel_delta", 0)) / 120.0f;
    const float before = scroll.y;
    scroll.y -= notches * 3 * GetLineHeight();
    const float room = std::max(0.0f, static_cast<float>(lines.size()) * GetLineHeight() - ContentSize().y);
    scroll.y = std::clamp(scroll.y, 0.0f, room);
    if (scroll.y != before) {
      UpdateTextElements();
      event.StopPropagation();
    }
  }
}

void WidgetTextInput::ProcessKeyDown(Event& event)
{
  const int key = event.GetParameter<int>("key_identifier", Input::KI_UNKNOWN);
  const bool ctrl = event.GetParameter<int>("ctrl_key", 0) > 0;
  const bool shift = event.GetParameter<int>("shift_key", 0) > 0;
  const int n = static_cast<int>(value.size());
  switch (key) {
    case Input::KI_LEFT: {
      int target = selection_length > 0 && !shift ? selection_begin : cursor - 1;
      if (target > 0 && target < n && IsLowSurrogate(value[static_cast<size_t>(target)])) --target;
      MoveCursor(std::max(0, target), shift);
      break;
    }
    case Input::KI_RIGHT: {
      int target = selection_length > 0 && !shift ? selection_begin + selection_length : cursor + 1;
      if (target > 0 && target < n && IsLowSurrogate(value[static_cast<size_t>(target)])) ++target;
      MoveCursor(std::min(n, target), shift);
      break;
    }
    case Input::KI_UP: MoveVertical(-1, shift); break;
    case Input::KI_DOWN: MoveVertical(1, shift); break;
    case Input::KI_HOME:
      MoveCursor(lines.empty() ? 0 : lines[static_cast<size_t>(LineOf(cursor))].start, shift);
      break;
    case Input::KI_END: {
      if (lines.empty()) break;
      const Line& line = lines[static_cast<size_t>(LineOf(cursor))];
      MoveCursor(line.start + line.length, shift);
      break;
    }
    case Input::KI_BACK:
    case Input::KI_DELETE: {
      if (selection_length == 0) {
        // Select the character before (after) the caret, then delete it.
        int other = key == Input::KI_BACK ? cursor - 1 : cursor + 1;
        if (key == Input::KI_BACK && other > 0 && IsLowSurrogate(value[static_cast<size_t>(other)])) --other;
        if (key == Input::KI_DELETE && other < n && IsLowSurrogate(value[static_cast<size_t>(other)])) ++other;
        if (other < 0 || other > n) {
          ShowCursor();
          break;
        }
        anchor = other;
        MoveCursor(cursor, true);
      }
      DeleteSelection();
      DispatchChange(false);
      ShowCursor();
      break;
    }
    case Input::KI_RETURN:
    case Input::KI_NUMPADENTER:
      // A text field's Return also belongs to its document (a dialog's OK).
      if (!IsMultiLine()) {
        LineBreak();
        return;
      }
      if (HasRoom()) LineBreak();
      else ShowCursor();
      break;
    case Input::KI_A:
      if (!ctrl) return;
      SelectAll();
      break;
    case Input::KI_C:
    case Input::KI_X:
      if (!ctrl) return;
      CopySelection();
      if (key == Input::KI_X && selection_length > 0 && !IsPassword()) {
        DeleteSelection();
        DispatchChange(false);
        ShowCursor();
      }
      break;
    case Input::KI_V:
      if (!ctrl) return;
      Paste();
      break;
    default:
      // Tab, Escape and the rest go on to the document.
      return;
  }
  event.StopPropagation();
}

void WidgetTextInput::ProcessTextInput(Event& event)
{
  event.StopPropagation();
  if (event.GetParameter<int>("ctrl_key", 0) != 0 || event.GetParameter<int>("alt_key", 0) != 0 ||
      event.GetParameter<int>("meta_key", 0) != 0) {
    ShowCursor();
    return;
  }
  const word character = event.GetParameter<word>("data", 0);
  const WString allowed = GetAllowedCharacters();
  if (character < 0x20 || character == 0x7F || !IsCharacterValid(character) || !HasRoom() ||
      (!allowed.empty() && allowed.find(character) == WString::npos)) {
    ShowCursor();
    return;
  }
  InsertText(WString(1, character));
}

bool WidgetTextInput::HasRoom() const
{
  // The selection is replaced by what is added, so it counts as room.
  return max_length < 0 || static_cast<int>(value.size()) - selection_length < max_length;
}

void WidgetTextInput::InsertText(const WString& text)
{
  WString edited = value;
  edited.erase(static_cast<size_t>(selection_begin), static_cast<size_t>(selection_length));
  edited.insert(static_cast<size_t>(selection_begin), text);
  cursor = anchor = selection_begin + static_cast<int>(text.size());
  selection_begin = cursor;
  selection_length = 0;
  CommitValue(edited);
  DispatchChange(false);
  ideal_x = XOf(cursor);
  ShowCursor();
}

void WidgetTextInput::DeleteSelection()
{
  if (selection_length == 0) return;
  WString edited = value;
  edited.erase(static_cast<size_t>(selection_begin), static_cast<size_t>(selection_length));
  cursor = anchor = selection_begin;
  selection_length = 0;
  CommitValue(edited);
  ideal_x = XOf(cursor);
}

void WidgetTextInput::CopySelection()
{
  // A password never leaves its field; with nothing selected the
  // clipboard keeps what it holds.
  SystemInterface* system = GetSystemInterface();
  if (IsPassword() || selection_length == 0 || system == nullptr) return;
  system->SetClipboardText(StringUtilities::ToUTF8(std::u16string_view(value).substr(
      static_cast<size_t>(selection_begin), static_cast<size_t>(selection_length))));
}

void WidgetTextInput::Paste()
{
  SystemInterface* system = GetSystemInterface();
  if (system == nullptr) return;
  String clipboard;
  system->GetClipboardText(clipboard);
  WString text = StringUtilities::ToUTF16(clipboard);
  // Line ends of other systems become line feeds.
  WString normalised;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      normalised += u'\n';
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      normalised += text[i];
    }
  }
  const WString allowed = GetAllowedCharacters();
  const int room = max_length < 0 ? static_cast<int>(normalised.size())
                                  : max_length - (static_cast<int>(value.size()) - selection_length);
  WString accepted;
  for (size_t i = 0; i < normalised.size(); ++i) {
    const word c = normalised[i];
    const bool pair = IsHighSurrogate(c) && i + 1 < normalised.size() && IsLowSurrogate(normalised[i + 1]);
    const int units = pair ? 2 : 1;
    const bool valid = (c >= 0x20 || c == u'\n') && c != 0x7F && IsCharacterValid(c) &&
                       (allowed.empty() || allowed.find(c) != WString::npos);
    if (valid && static_cast<int>(accepted.size()) + units <= room)
      accepted.append(normalised, i, static_cast<size_t>(units));
    if (pair) ++i;
  }
  if (!accepted.empty()) InsertText(accepted);
  else ShowCursor();
}

void WidgetTextInput::MoveCursor(int index, bool select, bool keep_ideal_x)
{
  cursor = std::clamp(index, 0, static_cast<int>(value.size()));
  if (!select) anchor = cursor;
  selection_begin = std::min(anchor, cursor);
  selection_length = std::abs(cursor - anchor);
  if (!keep_ideal_x) ideal_x = XOf(cursor);
  ShowCursor();
}

void WidgetTextInput::MoveVertical(int delta, bool select)
{
  if (lines.empty()) return;
  const int row = LineOf(cursor) + delta;
  if (row < 0) {
    MoveCursor(0, select);
    return;
  }
  if (row >= static_cast<int>(lines.size())) {
    MoveCursor(static_cast<int>(value.size()), select);
    return;
  }
  // The boundary on the new line nearest the remembered x.
  const Line& line = lines[static_cast<size_t>(row)];
  int best = line.start;
  float best_distance = std::fabs(ideal_x);
  for (int i = line.start + 1; i <= line.start + line.length; ++i) {
    const float distance = std::fabs(XOnLine(line, i) - ideal_x);
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  MoveCursor(best, select, true);
}

}  // namespace Rocket::Controls
