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
#include <cwctype>

namespace Rocket::Controls {

using namespace Rocket::Core;

namespace {

// The first half of a UTF-16 pair lies in 0xD800-0xDBFF, the second in 0xDC00-0xDFFF; both upper
// bounds are exclusive.
bool IsLeadSurrogate(word c)
{
  return c >= 0xD800 && c < 0xDC00;
}

bool IsTrailSurrogate(word c)
{
  return c >= 0xDC00 && c < 0xE000;
}

}  // namespace

void WidgetTextInput::ProcessEvent(Event& event)
{
  // Handled before the disabled check, so a disabled control still lays its text out for a new
  // size.
  if (event == "resize") {
    FormatText();
    return;
  }
  if (control->IsDisabled()) return;
  if (event == "keydown") {
    ProcessKeyDown(event);
  } else if (event == "textinput") {
    // Focus, blur and drag count only when the control itself is the target; the same events
    // coming from an element inside it are ignored.
    ProcessTextInput(event);
  } else if (event == "focus" && event.GetTargetElement() == control) {
    focused = true;
    ShowCursor();
  } else if (event == "blur" && event.GetTargetElement() == control) {
    focused = false;
    cursor_visible = false;
    // A first half still waiting is dropped here, so it cannot join a second half typed after the
    // focus returns.
    pending_high = 0;
    geometry_dirty = true;
  } else if (event == "mousedown" && event.GetParameter<int>("button", 0) == 0) {
    const Vector2f mouse(static_cast<float>(event.GetParameter<int>("mouse_x", 0)),
                         static_cast<float>(event.GetParameter<int>("mouse_y", 0)));
    MoveCursor(IndexAt(mouse), event.GetParameter<int>("shift_key", 0) > 0);
  } else if (event == "drag" && event.GetTargetElement() == control) {
    const Vector2f mouse(static_cast<float>(event.GetParameter<int>("mouse_x", 0)),
                         static_cast<float>(event.GetParameter<int>("mouse_y", 0)));
    MoveCursor(IndexAt(mouse), true);
  } else if (event == "click") {
    ProcessClick();
  } else if (event == "dblclick") {
    SelectWordAtCursor();
  } else if (event == "mousescroll" && IsMultiLine()) {
    // One notch is 120 units and scrolls three lines: a delta of -120 gives -1 notch and moves the
    // view three lines down.
    const float notches = static_cast<float>(event.GetParameter<int>("wheel_delta", 0)) / 120.0f;
    const float before = scroll.y;
    scroll.y -= notches * 3 * GetLineHeight();
    const float room = std::max(0.0f, static_cast<float>(lines.size()) * GetLineHeight() - ContentSize().y);
    scroll.y = std::clamp(scroll.y, 0.0f, room);
    // The event is stopped only when the view really moved; at either end of the text the wheel
    // goes on to whatever else handles it.
    if (scroll.y != before) {
      UpdateTextElements();
      event.StopPropagation();
    }
  }
}

// Leaving the switch by `break` marks the key as used and stops the event at the bottom; a plain
// `return` lets it travel on. Paths where a listener may have destroyed the widget touch only the
// event afterwards, never a member.
void WidgetTextInput::ProcessKeyDown(Event& event)
{
  int key = event.GetParameter<int>("key_identifier", Input::KI_UNKNOWN);
  const bool ctrl = event.GetParameter<int>("ctrl_key", 0) > 0;
  const bool shift = event.GetParameter<int>("shift_key", 0) > 0;
  // The keypad moves the caret while Num Lock is off; with it on, its
  // digits arrive as text.
  static const std::pair<int, int> kKeypad[] = {
      {Input::KI_NUMPAD4, Input::KI_LEFT}, {Input::KI_NUMPAD6, Input::KI_RIGHT},
      {Input::KI_NUMPAD8, Input::KI_UP},   {Input::KI_NUMPAD2, Input::KI_DOWN},
      {Input::KI_NUMPAD7, Input::KI_HOME}, {Input::KI_NUMPAD1, Input::KI_END},
      {Input::KI_DECIMAL, Input::KI_DELETE}};
  for (const auto& [pad, plain] : kKeypad) {
    if (key != pad) continue;
    // The key press is stopped although nothing moves, because the digit itself follows as a text
    // event.
    if (event.GetParameter<int>("num_lock_key", 0) > 0) {
      event.StopPropagation();
      return;
    }
    key = plain;
  }
  const int n = static_cast<int>(value.size());
  // Keys the widget acts on stop here (also when a listener destroyed the
  // widget meanwhile: the event outlives it).
  switch (key) {
    case Input::KI_LEFT: {
      if (ctrl) {
        MoveCursor(std::max(0, cursor + GetWordStartDistance()), shift);
        break;
      }
      // Without Shift, a selection collapses to its near edge instead of the caret moving a unit.
      // At the start of the text the target is -1, which the clamp turns into 0.
      const int target = selection_length > 0 && !shift ? selection_begin : cursor - 1;
      MoveCursor(std::max(0, Snap(target)), shift);
      break;
    }
    case Input::KI_RIGHT: {
      if (ctrl) {
        MoveCursor(std::min(n, cursor + GetWordEndDistance()), shift);
        break;
      }
      int target = selection_length > 0 && !shift ? selection_begin + selection_length : cursor + 1;
      // Snap goes back to a pair's start, which would leave the caret stuck in front of the pair.
      // With a pair at units 3 and 4 and the caret at 3, the target 4 snaps to 3, so it is raised
      // to 5.
      if (target > 0 && target < n && Snap(target) != target) ++target;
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
      // Uses the units shown on the line, not `end`: that index is where the next line starts, so
      // the caret would jump down a row.
      MoveCursor(line.start + line.length, shift);
      break;
    }
    case Input::KI_BACK:
    case Input::KI_DELETE: {
      // The input method takes Backspace for its composition.
      if (key == Input::KI_BACK && !composition.empty()) {
        ShowCursor();
        break;
      }
      // With no selection, the anchor is put on the far side of the neighbouring character and the
      // caret kept, which makes that character the selection. Both cases then share one deletion.
      if (selection_length == 0) {
        // Select the character before (after) the caret, then delete it.
        int other = key == Input::KI_BACK ? Snap(cursor - 1) : cursor + 1;
        if (key == Input::KI_DELETE && other < n && Snap(other) != other) ++other;
        // Marks Backspace at the start of the text as having nothing to delete, whatever index
        // Snap gives for -1. Delete at the end is caught by `other > n`.
        if (cursor == 0 && key == Input::KI_BACK) other = -1;
        if (other < 0 || other > n) {
          ShowCursor();
          break;
        }
        anchor = other;
        MoveCursor(cursor, true);
      }
      DeleteSelection();
      // DeleteSelection changes the value but leaves the "change" event to its callers. On false
      // the widget is gone, so only the event may still be used.
      if (!DispatchChange(false)) {
        event.StopPropagation();
        return;
      }
      ShowCursor();
      break;
    }
    case Input::KI_RETURN:
    case Input::KI_NUMPADENTER:
      // A text field's Return also belongs to its document (a dialog's OK).
      if (!IsMultiLine()) {
        // LineBreak may run listeners that destroy the widget, hence the immediate return; the
        // event is left running.
        LineBreak();
        return;
      }
      if (HasRoom()) LineBreak();
      else ShowCursor();
      break;
    case Input::KI_A:
      // Without Ctrl this is an ordinary letter: its key press goes on, and the character comes in
      // through ProcessTextInput.
      if (!ctrl) return;
      SelectAll();
      break;
    case Input::KI_C:
    case Input::KI_X:
      if (!ctrl) return;
      CopySelection();
      // The conditions of CopySelection are tested again because it returns silently; otherwise a
      // password could be cut, or a "change" sent with nothing removed.
      if (key == Input::KI_X && selection_length > 0 && !IsPassword()) {
        DeleteSelection();
        if (!DispatchChange(false)) {
          event.StopPropagation();
          return;
        }
        ShowCursor();
      }
      break;
    case Input::KI_V:
      if (!ctrl) return;
      // The result can be ignored, as nothing after this touches the widget.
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
  // One character: a unit of the Basic Multilingual Plane or a code point
  // beyond it; a pair sent as two events is joined here.
  const int data = event.GetParameter<int>("data", 0);
  WString character;
  // Taken and cleared at once, so a first half joins only the text event directly after it; any
  // other character discards it.
  const char16_t high = pending_high;
  pending_high = 0;
  if (data >= 0xD800 && data < 0xDC00) {
    pending_high = static_cast<char16_t>(data);
    return;
  }
  if (data >= 0xDC00 && data < 0xE000) {
    if (high == 0) return;
    character = {high, static_cast<char16_t>(data)};
  } else if (data >= 0x10000 && data <= 0x10FFFF) {
    // A code point beyond 0xFFFF is split into ten high and ten low bits. For 0x1F600 the offset
    // is 0xF600, giving 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 + 0x200).
    const int offset = data - 0x10000;
    character = {static_cast<char16_t>(0xD800 + (offset >> 10)),
                 static_cast<char16_t>(0xDC00 + (offset & 0x3FF))};
  } else if (data > 0 && data < 0x10000) {
    character = WString(1, static_cast<char16_t>(data));
  } else {
    return;
  }
  const word first = character[0];
  const WString allowed = GetAllowedCharacters();
  // Control characters are refused here, so a typed line feed enters only through the Return key.
  // The search looks for the whole character: a pair must stand in the allowed text with both
  // halves together.
  if (first < 0x20 || first == 0x7F || !IsCharacterValid(first) ||
      !HasRoom(static_cast<int>(character.size())) ||
      (!allowed.empty() && allowed.find(character) == WString::npos)) {
    ShowCursor();
    return;
  }
  InsertText(character);
}

bool WidgetTextInput::HasRoom(int units) const
{
  // The selection is replaced by what is added, so it counts as room.
  return max_length < 0 || static_cast<int>(value.size()) - selection_length + units <= max_length;
}

bool WidgetTextInput::InsertText(const WString& text)
{
  // The old range is saved before the members are overwritten. Caret and selection take their
  // final state before the commit, so change listeners find them matching the new value.
  const int begin = selection_begin, removed = selection_length;
  cursor = anchor = begin + static_cast<int>(text.size());
  selection_begin = cursor;
  selection_length = 0;
  CommitEdit(begin, removed, text);
  if (!DispatchChange(false)) return false;
  // Reached only while the widget lives; the remembered x follows the caret so that a later Up or
  // Down starts from here.
  ideal_x = XOf(cursor);
  ShowCursor();
  return true;
}

void WidgetTextInput::DeleteSelection()
{
  // Returns without a commit when nothing is selected. Otherwise selection_begin already equals
  // the new caret, so only the length needs clearing.
  if (selection_length == 0) return;
  const int begin = selection_begin, removed = selection_length;
  cursor = anchor = begin;
  selection_length = 0;
  CommitEdit(begin, removed, std::u16string_view());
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

bool WidgetTextInput::Paste()
{
  SystemInterface* system = GetSystemInterface();
  if (system == nullptr) return true;
  String clipboard;
  system->GetClipboardText(clipboard);
  WString text = StringUtilities::ToUTF16(clipboard);
  // Line ends of other systems become line feeds.
  WString normalised;
  // A carriage return with its line feed becomes one line feed, a lone one also becomes one:
  // "a\r\nb\rc" turns into "a\nb\nc".
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      normalised += u'\n';
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      normalised += text[i];
    }
  }
  // Whole characters, each only when all its units fit.
  const WString allowed = GetAllowedCharacters();
  // Without a limit the clipboard's own length serves as the bound, which the accepted text cannot
  // exceed. Room is negative when code has set a value longer than the limit; then nothing is
  // accepted unless the selection frees enough.
  const int room = max_length < 0 ? static_cast<int>(normalised.size())
                                  : max_length - (static_cast<int>(value.size()) - selection_length);
  WString accepted;
  for (size_t i = 0; i < normalised.size(); ++i) {
    const word c = normalised[i];
    const bool pair = IsLeadSurrogate(c) && i + 1 < normalised.size() && IsTrailSurrogate(normalised[i + 1]);
    const size_t units = pair ? 2 : 1;
    const bool lone = !pair && (IsLeadSurrogate(c) || IsTrailSurrogate(c));
    // Line feeds pass this range test, leaving IsCharacterValid to decide whether the field takes
    // them. For a pair it is given the first half only.
    const bool valid = !lone && (c >= 0x20 || c == u'\n') && c != 0x7F && IsCharacterValid(c) &&
                       (allowed.empty() || allowed.find(normalised.substr(i, units)) != WString::npos);
    if (valid && static_cast<int>(accepted.size() + units) <= room)
      accepted.append(normalised, i, units);
    if (pair) ++i;
  }
  if (accepted.empty()) {
    ShowCursor();
    return true;
  }
  // The document lays itself out once, after the paste.
  ElementDocument* document = control->GetOwnerDocument();
  // Listeners may remove the control or close the document during the insertion. The reference
  // keeps the document alive for the unlocking call, which therefore uses this pointer and not the
  // control.
  ScopedReference keep(document);
  if (document != nullptr) document->LockLayout(true);
  const bool alive = InsertText(accepted);
  if (document != nullptr) document->LockLayout(false);
  return alive;
}

// The anchor is the fixed end of the selection and the caret the moving one, in either order:
// anchor 5 and caret 2 select 3 units from 2. A plain move brings both together. Vertical moves
// keep ideal_x, so passing through a short line does not lose the column.
void WidgetTextInput::MoveCursor(int index, bool select, bool keep_ideal_x)
{
  cursor = Snap(index);
  if (!select) anchor = cursor;
  selection_begin = std::min(anchor, cursor);
  selection_length = std::abs(cursor - anchor);
  if (!keep_ideal_x) ideal_x = XOf(cursor);
  ShowCursor();
}

namespace {

bool IsBlank(word c)
{
  return std::iswspace(static_cast<wint_t>(c)) != 0;
}

}  // namespace

// In "ab cd" with the caret at 5 two units are counted and -3 returned, which leads to 2, in front
// of the blank. From there the result is again -3, and the caller clamps the position to 0.
int WidgetTextInput::GetWordStartDistance() const
{
  int count = 0;
  while (cursor - count > 0 && !IsBlank(value[static_cast<size_t>(cursor - count - 1)])) ++count;
  return -1 - count;
}

// In "ab cd" the caret at 0 gets 3 and lands behind the blank; at 3 it gets 3 again, and the
// caller clamps 6 to 5.
int WidgetTextInput::GetWordEndDistance() const
{
  const int n = static_cast<int>(value.size());
  int count = 0;
  while (cursor + count < n && !IsBlank(value[static_cast<size_t>(cursor + count)])) ++count;
  return 1 + count;
}

void WidgetTextInput::SelectWordAtCursor()
{
  // From the start of the word before the caret to the end of the word
  // after it; between two blanks that is nothing.
  const int n = static_cast<int>(value.size());
  // The added 1 and the subtracted 1 take back the blank that both distances include. The order
  // matters: the second distance is measured from the word's start, where the first move left the
  // caret. In "ab cd" with the caret at 4, the moves go to 3 and then 5, selecting "cd".
  MoveCursor(std::clamp(cursor + GetWordStartDistance() + 1, 0, n), false);
  MoveCursor(std::clamp(cursor + GetWordEndDistance() - 1, 0, n), true);
  if (SystemInterface* system = GetSystemInterface()) double_click_time = system->GetElapsedTime();
  triple_click_armed = false;
}

void WidgetTextInput::ProcessClick()
{
  // The release of the double click arms the third; a click soon after
  // selects everything.
  if (double_click_time == 0) return;
  if (!triple_click_armed) {
    triple_click_armed = true;
    return;
  }
  SystemInterface* system = GetSystemInterface();
  const float elapsed = (system != nullptr ? system->GetElapsedTime() : 0) - double_click_time;
  // A click within 0.01 seconds of the double click is ignored and leaves the state armed. Any
  // later one ends the sequence, whether or not it came in time to select everything.
  if (elapsed <= 0.01f) return;
  if (elapsed < 0.5f) SelectAll();
  double_click_time = 0;
}

void WidgetTextInput::MoveVertical(int delta, bool select)
{
  if (lines.empty()) return;
  // Running off the first or last line goes to the very start or end of the text, and those moves
  // also reset the remembered x.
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
  MoveCursor(NearestOnLine(lines[static_cast<size_t>(row)], ideal_x), select, true);
}

}  // namespace Rocket::Controls
