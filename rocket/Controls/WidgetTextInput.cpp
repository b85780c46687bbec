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
#include "rocket/Core/style/ElementStyle.h"

#include <algorithm>
#include <cmath>

namespace Rocket::Controls {

using namespace Rocket::Core;

namespace {

// The events the widget hears on its control, in the capture phase so that
// it also hears those aimed at its own parts.
const char* const kTextInputEvents[] = {"keydown", "textinput", "focus", "blur", "mousedown", "drag",
                               "click", "dblclick", "mousescroll", "resize"};

// Returns a borrowed pointer: the parent's child list holds the reference that keeps the text
// alive, so it is valid only until the parent removes it. Null means the part is missing, which
// the methods using these parts check for.
ElementText* MakeText(Element* parent)
{
  Element* element = Factory::InstanceElement(parent, "#text", "#text", XMLAttributes());
  auto* text = dynamic_cast<ElementText*>(element);
  if (text == nullptr) {
    // The factory handed over a reference even when the element is of another class, so it is
    // released before giving up.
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

// UTF-16 stores a character above U+FFFF as two units, high then low: U+1F600 is D83D DE00. Caret
// positions, measuring and masking all have to treat such a pair as one character.
bool IsHighSurrogate(word c)
{
  return c >= 0xD800 && c < 0xDC00;
}

bool IsLowSurrogate(word c)
{
  return c >= 0xDC00 && c < 0xE000;
}

// Writes all four channels as 0 to 255, alpha included, so a colour of 51, 153, 255, 128 becomes
// "rgba(51,153,255,128)".
String ColourText(const Colourb& c)
{
  return "rgba(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
         std::to_string(c.blue) + "," + std::to_string(c.alpha) + ")";
}

// One set of hooks serves every text widget in the process. It is built on first use, so it does
// not depend on the order in which static objects are initialised.
TextInputHooks& Hooks()
{
  static TextInputHooks hooks;
  return hooks;
}

}  // namespace

// Copies the hooks over the previous set, for widgets that already exist as well as later ones. An
// entry left null is skipped where it would be called.
void WidgetTextInput::SetHooks(const TextInputHooks& hooks)
{
  Hooks() = hooks;
}

// Sets the control up and adds the four parts as children outside its DOM. Each part may end up
// null if the factory fails. No text is laid out here; that happens on the first OnLayout or
// SetValue.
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
    // This element is never drawn as a box; it is there so that a style sheet can give the
    // selection its text and background colours.
    selection->SetProperty("display", "none");
    selection_element = selection;
  }
  composition_element = MakeText(control);
  if (composition_element != nullptr) composition_element->SetClass("composition", true);
  for (const char* event : kTextInputEvents) control->AddEventListener(event, this, true);
  geometry = std::make_unique<Geometry>();
}

// Kept apart from the constructor because a hook called from there would meet the base class's
// virtual functions, not those of the finished editor.
void WidgetTextInput::OnCreated()
{
  if (Hooks().created != nullptr) Hooks().created(*this);
}

WidgetTextInput::~WidgetTextInput()
{
  // The hook runs first, while the listeners, the parts and the value are still in place.
  if (Hooks().destroying != nullptr) Hooks().destroying(*this);
  // The arguments must match those of AddEventListener, capture flag included, or the control
  // would go on calling a destroyed widget.
  for (const char* event : kTextInputEvents) control->RemoveEventListener(event, this, true);
  for (Element* part : {static_cast<Element*>(text_element),
                        static_cast<Element*>(selected_text_element), selection_element,
                        static_cast<Element*>(composition_element)})
    if (part != nullptr) control->RemoveChild(part);
  // The constructor set the shorthand "overflow"; here its two longhand properties are removed by
  // name. A property added to the constructor needs its counterpart in this list.
  for (const char* property : {"overflow-x", "overflow-y", "forceclip", "drag", "white-space"})
    control->RemoveProperty(property);
}

// --- Value ------------------------------------------------------------------------

void WidgetTextInput::SetValue(const String& new_value)
{
  // The widget's own edits are laid out already.
  if (committing) return;
  WString converted = StringUtilities::ToUTF16(new_value);
  // Setting the same text again costs no layout, leaves the caret alone and calls no hook.
  if (converted == value) return;
  value = std::move(converted);
  value_utf8 = new_value;
  // Snap reads the new value, so this must follow the assignment. With the caret at 8 and a new
  // value of "abc", both ends are pulled back to 3 or less, and the selection is then derived from
  // them again.
  cursor = Snap(cursor);
  anchor = Snap(anchor);
  selection_begin = std::min(anchor, cursor);
  selection_length = std::abs(cursor - anchor);
  FormatText();
  if (Hooks().value_set != nullptr) Hooks().value_set(*this, value);
}

// Replaces `removed` units at `begin` with `text`, then brings the lines, the hook and the
// control's attribute up to date. Both numbers refer to the value before the edit and must lie
// inside it. The cursor and anchor are not changed here, though laying out scrolls to the cursor
// as it stands.
void WidgetTextInput::CommitEdit(int begin, int removed, std::u16string_view text)
{
  // An edit inside one unwrapped line moves the caret positions after it
  // and measures only what it inserted.
  const std::u16string_view old_part = std::u16string_view(value).substr(static_cast<size_t>(begin),
                                                                         static_cast<size_t>(removed));
  // Wrapped text is excluded because one letter can move words between lines, and a line feed on
  // either side of the edit changes the number of lines. Those cases go to Relayout.
  const bool one_line = !WrapsLines() && !lines.empty() && old_part.find(u'\n') == std::u16string_view::npos &&
                        text.find(u'\n') == std::u16string_view::npos;
  const int row = one_line ? LineOf(begin) : 0;
  // Fills the line's cached positions while the value still holds the old text. SpliceLine reuses
  // them, and after the replacement they could no longer be measured.
  if (one_line) Boundaries(lines[static_cast<size_t>(row)]);
  value.replace(static_cast<size_t>(begin), static_cast<size_t>(removed), text);
  value_utf8 = StringUtilities::ToUTF8(value);
  if (one_line) SpliceLine(row, begin, removed, static_cast<int>(text.size()));
  else Relayout(begin, begin + static_cast<int>(text.size()), static_cast<int>(text.size()) - removed);
  // The hook and the attribute change both run outside code that may destroy this widget. The weak
  // pointer expires with `life`, so it tells whether members may still be touched.
  std::weak_ptr<char> hooked = life;
  if (Hooks().value_set != nullptr) Hooks().value_set(*this, value);
  if (hooked.expired()) return;
  // The control's attribute tells the control; SetValue ignores it.
  committing = true;
  std::weak_ptr<char> alive = life;
  // Setting the attribute can lead back into SetValue, which returns at once while `committing` is
  // set. Without that the widget's own edit would be handled as a new value.
  control->SetAttribute("value", value_utf8);
  if (!alive.expired()) committing = false;
}

// Returns false when a listener destroyed the widget during the event; the caller must then return
// without touching any member. "linebreak" is 1 when a line break caused the event and 0
// otherwise.
bool WidgetTextInput::DispatchChange(bool linebreak)
{
  std::weak_ptr<char> alive = life;
  Dictionary parameters;
  parameters.Set("value", value_utf8);
  parameters.Set("linebreak", linebreak ? 1 : 0);
  control->DispatchEvent("change", parameters);
  return !alive.expired();
}

void WidgetTextInput::SetMaxLength(int length)
{
  // All negative lengths are folded into -1, while 0 stays a length of its own.
  max_length = length < 0 ? -1 : length;
}

// Four names stand for fixed sets of digits, sign and point; any other text is itself the list of
// characters. The attribute is read at each call, so a change to it needs no notice to the widget.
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
  // The anchor is set before the cursor moves, since the selection spans from one to the other.
  anchor = 0;
  MoveCursor(static_cast<int>(value.size()), true);
}

// The ends may come in either order: Select(5, 2) puts the anchor at 5 and the cursor at 2. Values
// outside the text are brought to its nearest end.
void WidgetTextInput::Select(int begin, int end)
{
  const int n = static_cast<int>(value.size());
  anchor = Snap(std::clamp(begin, 0, n));
  MoveCursor(std::clamp(end, 0, n), true);
}

// Clamps an index to the text and moves it off the middle of a surrogate pair, to the pair's
// start. In the units a, D83D, DE00, b, index 2 becomes 1, 3 stays 3 and 9 becomes 4. A low
// surrogate with no high one before it is left alone.
int WidgetTextInput::Snap(int index) const
{
  const int n = static_cast<int>(value.size());
  index = std::clamp(index, 0, n);
  if (index > 0 && index < n && IsLowSurrogate(value[static_cast<size_t>(index)]) &&
      IsHighSurrogate(value[static_cast<size_t>(index - 1)]))
    --index;
  return index;
}

// --- Measuring ------------------------------------------------------------------

float WidgetTextInput::GetLineHeight()
{
  const ComputedValues& v = control->GetComputedValues();
  switch (v.line_height.type) {
    // A plain number multiplies the font size, so 1.5 at 16 pixels gives 24; a pixel length is
    // taken as it is, and anything else falls back to the font's own line height.
    case Style::Length::Number: return v.line_height.value * v.font_size;
    case Style::Length::Px: return v.line_height.value;
    default: return GetFontMetrics().GetLineHeight(FontDescription::Of(v));
  }
}

// Takes the width of "0" as that of a column and rounds up so that the last column is not cut: 21
// columns of 7.5 pixels give 158. Counts below 1 are taken as 1.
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
  if (lines.empty()) return 0;
  // The last line that starts at or before the index.
  auto it = std::upper_bound(lines.begin() + 1, lines.end(), index,
                             [](int i, const Line& line) { return i < line.start; });
  return static_cast<int>(it - lines.begin()) - 1;
}

// Gives the x of each caret position on the line, length + 1 of them, measured from the line's own
// start. They are measured when first asked for and kept in the line; a count that does not fit
// the length marks them as not yet measured.
const std::vector<float>& WidgetTextInput::Boundaries(Line& line)
{
  if (line.xs.size() != static_cast<size_t>(line.length) + 1) {
    const WString shown = DisplayText(std::u16string_view(value).substr(
        static_cast<size_t>(line.start), static_cast<size_t>(line.length)));
    std::vector<float> shown_xs;
    GetFontMetrics().GetBoundaries(FontDescription::Of(control->GetComputedValues()), shown, shown_xs);
    if (shown.size() == static_cast<size_t>(line.length)) {
      line.xs = std::move(shown_xs);
    } else {
      // A mask shows fewer units than the value holds: one per character.
      line.xs.assign(static_cast<size_t>(line.length) + 1, 0.0f);
      // `k` counts shown characters and stays put on the high half of a pair, so both halves get
      // the same x. For a, pair, b shown as three bullets 5 wide, the positions are 0, 5, 5, 10,
      // 15.
      size_t k = 0;
      for (int i = 0; i < line.length; ++i) {
        line.xs[static_cast<size_t>(i)] = shown_xs[std::min(k, shown_xs.size() - 1)];
        const int at = line.start + i;
        if (!(IsHighSurrogate(value[static_cast<size_t>(at)]) && i + 1 < line.length &&
              IsLowSurrogate(value[static_cast<size_t>(at + 1)])))
          ++k;
      }
      line.xs.back() = shown_xs.back();
    }
  }
  return line.xs;
}

float WidgetTextInput::XOf(int index)
{
  if (lines.empty()) return 0;
  return XOnLine(lines[static_cast<size_t>(LineOf(index))], index);
}

// An index beyond either end of the line gives the x of that end, which lets callers pass a range
// that runs over several lines.
float WidgetTextInput::XOnLine(Line& line, int index)
{
  const int end = std::clamp(index, line.start, line.start + line.length);
  return Boundaries(line)[static_cast<size_t>(end - line.start)];
}

// Picks the closer of the two caret positions around x; a tie goes to the left one. With positions
// 0, 8, 16 and x = 11, the distances are 3 and 5, so the result is position 1.
int WidgetTextInput::NearestOnLine(Line& line, float x)
{
  const std::vector<float>& xs = Boundaries(line);
  // The first boundary at or right of x, and the one before it.
  const auto it = std::lower_bound(xs.begin(), xs.end(), x);
  int right = static_cast<int>(it - xs.begin());
  // For an x past the end of the line the search runs off the array; this brings it back to the
  // last position.
  right = std::min(right, line.length);
  int left = std::max(0, right - 1);
  right = Snap(line.start + right) - line.start;
  if (right < line.length && Snap(line.start + right) != line.start + right) ++right;
  left = Snap(line.start + left) - line.start;
  const float dl = std::fabs(xs[static_cast<size_t>(left)] - x);
  const float dr = std::fabs(xs[static_cast<size_t>(right)] - x);
  return line.start + (dr < dl ? right : left);
}

// Turns a point, in the same coordinates as the control's absolute offset, into a caret index.
// Adding the scroll gives a place in the whole text: at a line height of 20, y = 45 is row 2. A
// point above or below the text counts for the first or last line.
int WidgetTextInput::IndexAt(const Vector2f& point)
{
  if (lines.empty()) return 0;
  const Vector2f local = point - control->GetAbsoluteOffset(Box::CONTENT) + scroll;
  const float line_height = GetLineHeight();
  const int row = line_height > 0 ? static_cast<int>(std::floor(local.y / line_height)) : 0;
  Line& line = lines[static_cast<size_t>(std::clamp(row, 0, static_cast<int>(lines.size()) - 1))];
  return Snap(NearestOnLine(line, local.x));
}

// --- Layout ----------------------------------------------------------------------

void WidgetTextInput::LayParagraphs(int start, int last, std::vector<Line>& out)
{
  const FontDescription font = FontDescription::Of(control->GetComputedValues());
  FontMetrics& metrics = GetFontMetrics();
  const float width = ContentSize().x;
  const int n = static_cast<int>(value.size());
  const std::u16string_view all(value);
  std::vector<float> xs;
  for (;;) {
    int end = start;
    while (end < n && value[static_cast<size_t>(end)] != u'\n') ++end;
    const std::u16string_view paragraph = all.substr(static_cast<size_t>(start),
                                                     static_cast<size_t>(end - start));
    if (!WrapsLines()) {
      const WString shown = DisplayText(paragraph);
      out.push_back({start, end - start, end < n ? end + 1 : n, metrics.GetStringWidth(font, shown), {}});
    } else {
      // Greedy wrapping at blanks over one pass of measuring.
      metrics.GetBoundaries(font, DisplayText(paragraph), xs);
      // A mask that shows fewer characters than the value has units leaves the positions unusable
      // by index, so such a paragraph is kept on one line.
      const bool masked = xs.size() != paragraph.size() + 1;
      int line_start = start;
      while (line_start < end) {
        // Positions count from the start of the paragraph; subtracting the line's origin gives
        // widths on the line without measuring again.
        const float origin = masked ? 0 : xs[static_cast<size_t>(line_start - start)];
        int last_break = -1, i = line_start;
        for (; i < end; ++i) {
          // The first unit is accepted however narrow the box is, so a line is never empty here.
          if (!masked && xs[static_cast<size_t>(i + 1 - start)] - origin > width && i > line_start) break;
          // The break comes after the blank, which stays on the upper line. For "aa bb" at 10
          // pixels a character and a width of 35, the second b-word letter is not reached: index 3
          // would end at 40, so the lines are "aa " and "bb".
          if (value[static_cast<size_t>(i)] == u' ') last_break = i + 1;
        }
        // The rest of the paragraph fits and becomes its last line after the loop.
        if (i >= end) break;
        // A word longer than the line is cut where it overflows.
        int line_end = last_break > line_start ? last_break : Snap(i);
        if (line_end <= line_start) line_end = line_start + (IsHighSurrogate(value[static_cast<size_t>(i)]) ? 2 : 1);
        // `end` equals start + length here because no character is consumed at a wrap;
        // BuildGeometry relies on this to tell a wrap from a line feed.
        out.push_back({line_start, line_end - line_start, line_end,
                       xs[static_cast<size_t>(line_end - start)] - origin, {}});
        line_start = line_end;
      }
      const float origin = masked ? 0 : xs[static_cast<size_t>(line_start - start)];
      // Also runs for an empty paragraph, so an empty value, or the text after a final line feed,
      // still gets a line for the caret to stand on.
      out.push_back({line_start, end - line_start, end < n ? end + 1 : n,
                     (masked ? xs.back() : xs[static_cast<size_t>(end - start)]) - origin, {}});
    }
    if (end >= n || end >= last) break;
    start = end + 1;
  }
}

// Lays out everything anew, which also drops the cached positions; this is needed when the width
// or font has changed. Scrolling comes before UpdateTextElements because the latter picks and
// places lines by the scroll offset.
void WidgetTextInput::FormatText()
{
  lines.clear();
  LayParagraphs(0, static_cast<int>(value.size()), lines);
  laid_width = ContentSize().x;
  widest = 0;
  for (const Line& line : lines) widest = std::max(widest, line.width);
  ScrollToCursor();
  UpdateTextElements();
}

// Lays out only the paragraphs an edit touched. `begin` and `end` bound the inserted text in the
// new value, and `delta` is the growth in units, negative when text shrank.
void WidgetTextInput::Relayout(int begin, int end, int delta)
{
  if (lines.empty()) {
    FormatText();
    return;
  }
  const int n = static_cast<int>(value.size());
  // The paragraphs from the one holding `begin` to the one holding `end`.
  int first = begin;
  while (first > 0 && value[static_cast<size_t>(first - 1)] != u'\n') --first;
  int last = std::min(end, n);
  while (last < n && value[static_cast<size_t>(last)] != u'\n') ++last;
  // Their old lines: those starting from `first` up to the old `last`.
  const int old_last = last - delta;
  auto from = std::lower_bound(lines.begin(), lines.end(), first,
                               [](const Line& line, int i) { return line.start < i; });
  // Deleting the first feed of "ab\ncd\nef" gives begin 2, end 2, delta -1. The new paragraph runs
  // from 0 to 4, so old_last is 5; the old lines starting at 0 and 3 are replaced, and the one at
  // 6 is kept.
  auto to = std::upper_bound(from, lines.end(), old_last,
                             [](int i, const Line& line) { return i < line.start; });
  std::vector<Line> laid;
  LayParagraphs(first, last, laid);
  // The kept lines move by `delta` before the erase, which invalidates `to`. Their cached
  // positions stay good because those are relative to each line.
  for (auto it = to; it != lines.end(); ++it) {
    it->start += delta;
    it->end += delta;
  }
  const auto at = lines.erase(from, to);
  lines.insert(at, std::make_move_iterator(laid.begin()), std::make_move_iterator(laid.end()));
  // The widest line may be among those replaced, so the maximum is taken afresh.
  widest = 0;
  for (const Line& line : lines) widest = std::max(widest, line.width);
  ScrollToCursor();
  UpdateTextElements();
}

// Updates one line in place after an edit that neither adds nor removes a line feed. The value
// must already hold the new text, while the line's length and positions must still describe the
// old one.
void WidgetTextInput::SpliceLine(int row, int begin, int removed, int inserted)
{
  Line& line = lines[static_cast<size_t>(row)];
  const int delta = inserted - removed;
  const std::vector<float> before = std::move(line.xs);
  line.length += delta;
  line.end += delta;
  for (size_t l = static_cast<size_t>(row) + 1; l < lines.size(); ++l) {
    lines[l].start += delta;
    lines[l].end += delta;
  }
  const int b = begin - line.start;
  // The inserted characters and the one after them (its kerning changed).
  int e = b + inserted;
  if (e < line.length) e += IsHighSurrogate(value[static_cast<size_t>(line.start + e)]) && e + 1 < line.length ? 2 : 1;
  std::vector<float> xs(static_cast<size_t>(line.length) + 1, 0.0f);
  // Positions up to and including the edit point are unaffected by what follows, so they are
  // copied.
  std::copy(before.begin(), before.begin() + b + 1, xs.begin());
  const FontDescription font = FontDescription::Of(control->GetComputedValues());
  FontMetrics& metrics = GetFontMetrics();
  const std::u16string_view all(value);
  // Each character's advance and kerning: the width with the character
  // before it less that character's width.
  int previous = b > 0 ? Snap(line.start + b - 1) : -1;
  for (int i = b; i < e;) {
    const int at = line.start + i;
    const int units = IsHighSurrogate(value[static_cast<size_t>(at)]) && i + 1 < line.length ? 2 : 1;
    float advance;
    if (previous < 0) {
      advance = metrics.GetStringWidth(font, DisplayText(all.substr(static_cast<size_t>(at), static_cast<size_t>(units))));
    } else {
      // Measuring the pair keeps kerning: if "A" is 10 wide and "AV" is 18, the V advances by 8,
      // whatever its width alone.
      const std::u16string_view with = all.substr(static_cast<size_t>(previous), static_cast<size_t>(at + units - previous));
      const std::u16string_view alone = all.substr(static_cast<size_t>(previous), static_cast<size_t>(at - previous));
      advance = metrics.GetStringWidth(font, DisplayText(with)) - metrics.GetStringWidth(font, DisplayText(alone));
    }
    // The middle of a surrogate pair gets the x of its start, as in Boundaries.
    if (units == 2) xs[static_cast<size_t>(i + 1)] = xs[static_cast<size_t>(i)];
    xs[static_cast<size_t>(i + units)] = xs[static_cast<size_t>(i)] + advance;
    previous = at;
    i += units;
  }
  // Everything after the measured part moves by one amount. Inserting a character 6 wide at 1 in
  // "abc", with old positions 0, 10, 20, 30, measures 0, 10, 16, 26; the shift is 26 - 20 = 6, and
  // the last position becomes 36.
  const float shift = xs[static_cast<size_t>(e)] - before[static_cast<size_t>(e - delta)];
  for (int i = e + 1; i <= line.length; ++i)
    xs[static_cast<size_t>(i)] = before[static_cast<size_t>(i - delta)] + shift;
  line.xs = std::move(xs);
  line.width = line.xs.back();
  widest = 0;
  for (const Line& l : lines) widest = std::max(widest, l.width);
  ScrollToCursor();
  UpdateTextElements();
}

// The top of a row relative to the content box, with scrolling applied. A single-line field
// centres its line: a box 30 high with a line of 20 leaves a gap of 5 above it.
float WidgetTextInput::LineTop(int row)
{
  const float line_height = GetLineHeight();
  const float gap = IsMultiLine() ? 0.0f : (ContentSize().y - line_height) * 0.5f;
  return static_cast<float>(row) * line_height - scroll.y + gap;
}

// Moves the view by the least that brings the cursor into it, then limits it to the text. Lines
// must be laid out and `widest` current before the call.
void WidgetTextInput::ScrollToCursor()
{
  const Vector2f size = ContentSize();
  const float line_height = GetLineHeight();
  const float x = XOf(cursor);
  const float top = static_cast<float>(LineOf(cursor)) * line_height;
  // The extra pixel is room for the caret: at x = 150 in a box 100 wide the scroll becomes 51, and
  // the caret is drawn in the last column, 99.
  if (x - scroll.x > size.x - 1) scroll.x = x - size.x + 1;
  if (x < scroll.x) scroll.x = x;
  if (top + line_height > scroll.y + size.y) scroll.y = top + line_height - size.y;
  // Comes after the bottom check, so in a box lower than a line the top of the line wins.
  if (top < scroll.y) scroll.y = top;
  // Text that shrank pulls the view back.
  scroll.x = std::clamp(scroll.x, 0.0f, std::max(0.0f, widest + 1 - size.x));
  scroll.y = std::clamp(scroll.y, 0.0f,
                        std::max(0.0f, static_cast<float>(lines.size()) * line_height - size.y));
  geometry_dirty = true;
}

// Refills the two text elements from the lines. It has to run after any change to the lines, the
// scroll or the selection, since the elements hold finished strings and positions.
void WidgetTextInput::UpdateTextElements()
{
  if (text_element == nullptr || selected_text_element == nullptr) return;
  text_element->ClearLines();
  selected_text_element->ClearLines();
  const FontDescription font = FontDescription::Of(control->GetComputedValues());
  FontMetrics& metrics = GetFontMetrics();
  const float line_height = GetLineHeight();
  const Vector2f size = ContentSize();
  // Centres the ascent and descent in the line: a height of 24 with ascent 14 and descent 4 leaves
  // 3 above, so the baseline is at 17.
  const float baseline = (line_height - metrics.GetAscent(font) - metrics.GetDescent(font)) / 2 +
                         metrics.GetAscent(font);
  const int selection_end = selection_begin + selection_length;
  // Only the lines in view, and of a long line only the part in view.
  int first_row = 0, last_row = static_cast<int>(lines.size()) - 1;
  if (line_height > 0) {
    first_row = std::max(0, static_cast<int>(std::floor(scroll.y / line_height)));
    // Rounding up includes a row that is only partly in view; the limit keeps it within the lines.
    last_row = std::min(last_row, static_cast<int>(std::ceil((scroll.y + size.y) / line_height)));
  }
  constexpr int kLongLine = 256;
  for (int l = first_row; l <= last_row; ++l) {
    Line& line = lines[static_cast<size_t>(l)];
    const float top = LineTop(l);
    int shown_begin = line.start, shown_end = line.start + line.length;
    if (line.length > kLongLine) {
      // Takes one box width on either side of the view, so the strings handed over stay short
      // however long the line is.
      shown_begin = NearestOnLine(line, scroll.x - size.x);
      shown_end = NearestOnLine(line, scroll.x + 2 * size.x);
    }
    // Up to three runs: before, inside and after the selection.
    const int cuts[4] = {shown_begin, std::clamp(selection_begin, shown_begin, shown_end),
                         std::clamp(selection_end, shown_begin, shown_end), shown_end};
    // Showing 0 to 10 with 3 to 5 selected gives the cuts 0, 3, 5, 10. A selection lying elsewhere
    // is clamped to one end, which makes its run empty and skips it.
    for (int run = 0; run < 3; ++run) {
      if (cuts[run + 1] <= cuts[run]) continue;
      const WString text = DisplayText(std::u16string_view(value).substr(
          static_cast<size_t>(cuts[run]), static_cast<size_t>(cuts[run + 1] - cuts[run])));
      // Each run is placed by its position in the whole line, so splitting the text at a selection
      // does not move the letters.
      const float x = XOnLine(line, cuts[run]);
      ElementText* target = run == 1 ? selected_text_element : text_element;
      target->AddLine({text, Vector2f(x - scroll.x, top), XOnLine(line, cuts[run + 1]) - x, baseline});
    }
  }
  // The selected text takes the selection's colour.
  if (selection_element != nullptr) {
    const Colourb colour = selection_element->GetComputedValues().color;
    // Compared first so that an unchanged colour does not set the property at every refresh.
    if (selected_text_element->GetComputedValues().color != colour)
      selected_text_element->SetProperty("color", ColourText(colour));
  }
  UpdateComposition();
  geometry_dirty = true;
}

// The composition is drawn at the cursor but is not part of the value, so no line is laid out
// again for it. An empty text ends its display.
void WidgetTextInput::SetComposition(const WString& text, int caret)
{
  composition = text;
  composition_caret = caret;
  UpdateComposition();
  geometry_dirty = true;
}

// Relative to the content box with scrolling applied, and one pixel above the line, where
// BuildGeometry draws the caret.
Vector2f WidgetTextInput::GetCaretPosition()
{
  return Vector2f(XOf(cursor) - scroll.x, LineTop(LineOf(cursor)) - 1);
}

void WidgetTextInput::UpdateComposition()
{
  const Vector2f caret = GetCaretPosition();
  // Set before the early returns, because BuildGeometry takes the caret from it even if the
  // composition has no element to show it.
  composition_position = caret;
  if (composition_element == nullptr) return;
  composition_element->ClearLines();
  if (composition.empty()) return;
  const FontDescription font = FontDescription::Of(control->GetComputedValues());
  FontMetrics& metrics = GetFontMetrics();
  // A caret that is negative or past the end counts as standing at the end: with four units, 2
  // measures the first two and -1 measures all four.
  const int units = composition_caret < 0 || composition_caret > static_cast<int>(composition.size())
                        ? static_cast<int>(composition.size())
                        : composition_caret;
  composition_position.x += metrics.GetStringWidth(font, std::u16string_view(composition).substr(0, static_cast<size_t>(units)));
  const float line_height = GetLineHeight();
  const float baseline = (line_height - metrics.GetAscent(font) - metrics.GetDescent(font)) / 2 +
                         metrics.GetAscent(font);
  // Adding 1 undoes the pixel GetCaretPosition takes off, so this text shares the baseline of its
  // line.
  composition_element->AddLine({composition, Vector2f(caret.x, caret.y + 1),
                                metrics.GetStringWidth(font, composition), baseline});
}

// Places the widget's parts itself instead of leaving them to normal layout, then refreshes the
// text. The text elements cover the content box exactly because their lines are positioned
// relative to its corner.
void WidgetTextInput::OnLayout()
{
  const Box& box = control->GetBox();
  const Vector2f content = box.GetSize(Box::CONTENT);
  for (ElementText* text : {text_element, selected_text_element, composition_element}) {
    if (text == nullptr) continue;
    text->SetBox(Box(content));
    text->SetOffset(box.GetPosition(Box::CONTENT), control);
  }
  if (selection_element != nullptr) {
    selection_element->SetBox(Box());
    selection_element->SetOffset(box.GetPosition(Box::CONTENT), control);
  }
  // Counts the children outside the DOM as well. The widget's own parts are only marked as laid
  // out; others get a real layout.
  for (int i = 0; i < control->GetNumChildren(true); ++i) {
    Element* child = control->GetChild(i);
    if (child == text_element || child == selected_text_element || child == selection_element ||
        child == composition_element)
      LayoutEngine::SetLaidOut(child);
    else
      FormatChild(child);
  }
  // The lines depend on the width (wrapping) and the font; the rest of a
  // layout changes nothing in them.
  const ComputedValues& v = control->GetComputedValues();
  // A key of everything about the font that affects measuring or line height. A new style that
  // changes widths must be added here, or lines would keep stale positions.
  const String font = v.font_family + "/" + std::to_string(v.font_size) + "/" +
                      std::to_string(v.font_weight) + "/" + std::to_string(static_cast<int>(v.font_style)) +
                      "/" + std::to_string(GetLineHeight());
  if (lines.empty() || content.x != laid_width || font != laid_font) {
    laid_font = font;
    FormatText();
  } else {
    // A change of height alone ends up here: the lines stand, but the scroll limits and the rows
    // in view depend on the box.
    ScrollToCursor();
    UpdateTextElements();
  }
}

void WidgetTextInput::FormatChild(Element* child)
{
  if (child == nullptr || child->GetParentNode() != control) return;
  // The styles are brought up to date first, since the display value read next decides whether the
  // child is laid out at all.
  ElementStyle::UpdateTree(child);
  if (child->GetComputedValues().display == Style::Display::None) {
    LayoutEngine::SetLaidOut(child);
    return;
  }
  const Context* context = control->GetContext();
  // The child may be as wide as the whole context, not just the control; the control's content
  // width serves only when there is no context.
  const float room = context != nullptr ? static_cast<float>(context->GetDimensions().x)
                                        : control->GetBox().GetSize(Box::CONTENT).x;
  LayoutEngine::FormatElement(child, Vector2f(std::max(0.0f, room), -1));
}

// --- Drawing ---------------------------------------------------------------------

void WidgetTextInput::OnUpdate()
{
  if (!focused) return;
  SystemInterface* system = GetSystemInterface();
  if (system == nullptr) return;
  const float now = system->GetElapsedTime();
  // Flips the caret every 0.7 seconds. The second test covers a clock that went back, which would
  // otherwise stop the blinking until the time caught up.
  if (now - cursor_timer >= 0.7f || now < cursor_timer) {
    cursor_visible = !cursor_visible;
    cursor_timer = now;
    geometry_dirty = true;
  }
}

// Restarts the blink with the caret visible, so it does not vanish just as it is moved, and brings
// it into view. Without focus the caret stays hidden.
void WidgetTextInput::ShowCursor()
{
  cursor_visible = focused;
  if (SystemInterface* system = GetSystemInterface()) cursor_timer = system->GetElapsedTime();
  ScrollToCursor();
  UpdateTextElements();
}

// Builds the selection and then the caret, which therefore lies on top. Coordinates are relative
// to the content box, so moving the control needs no rebuild; OnRender adds the offset.
void WidgetTextInput::BuildGeometry()
{
  geometry->Release();
  const Vector2f size = ContentSize();
  const float line_height = GetLineHeight();
  // Half-transparent blue serves until the style sheet gives the selection a background that is
  // not fully transparent.
  Colourb highlight(51, 153, 255, 128);
  if (selection_element != nullptr && selection_element->GetComputedValues().background_color.alpha > 0)
    highlight = selection_element->GetComputedValues().background_color;
  const int selection_end = selection_begin + selection_length;
  int first_row = 0, last_row = static_cast<int>(lines.size()) - 1;
  if (line_height > 0) {
    first_row = std::max(0, static_cast<int>(std::floor(scroll.y / line_height)));
    last_row = std::min(last_row, static_cast<int>(std::ceil((scroll.y + size.y) / line_height)));
  }
  for (int l = first_row; l <= last_row && selection_length > 0; ++l) {
    Line& line = lines[static_cast<size_t>(l)];
    const int begin = std::max(selection_begin, line.start);
    // A selected line feed shows as a little room after the line.
    const bool feed = selection_end > line.start + line.length && line.end > line.start + line.length;
    const int end = std::min(selection_end, line.start + line.length);
    // An empty line whose line feed is selected has begin equal to end but still shows its strip.
    // In "ab\ncd" with 1 to 4 selected, the first line marks "b" plus the strip, the second only
    // "c".
    if (end < begin || (end == begin && !feed)) continue;
    float left = XOnLine(line, begin) - scroll.x;
    float right = XOnLine(line, end) - scroll.x + (feed ? line_height / 4 : 0);
    float top = LineTop(l), bottom = top + line_height;
    // The quads are cut to the content box here, and one that lies wholly outside is dropped.
    left = std::max(left, 0.0f);
    right = std::min(right, size.x);
    top = std::max(top, 0.0f);
    bottom = std::min(bottom, size.y);
    if (right > left && bottom > top)
      geometry->AddQuad(Vector2f(left, top), Vector2f(right - left, bottom - top), highlight);
  }
  if (cursor_visible && focused && !control->IsDisabled()) {
    // Rounded to a whole pixel so the one-pixel caret stays sharp, and kept inside the box at both
    // edges.
    const float x = std::clamp(std::round(XOf(cursor) - scroll.x), 0.0f, std::max(0.0f, size.x - 1));
    // One pixel above the line, as the text's ascent leaves room there;
    // inside the composition while one is in progress.
    float top = LineTop(LineOf(cursor)) - 1;
    float at = x;
    if (!composition.empty()) {
      at = std::clamp(std::round(composition_position.x), 0.0f, std::max(0.0f, size.x - 1));
      top = composition_position.y;
    }
    geometry->AddQuad(Vector2f(at, top), Vector2f(1, line_height), control->GetComputedValues().color);
  }
}

void WidgetTextInput::OnRender()
{
  Context* context = control->GetContext();
  RenderInterface* render_interface = context != nullptr ? context->GetRenderInterface() : nullptr;
  if (render_interface == nullptr) return;
  const unsigned generation = TextureDatabase::GetGeneration();
  // A changed texture generation also forces a rebuild, even though the text, scroll and selection
  // are as before.
  if (geometry_dirty || generation != geometry_generation) {
    BuildGeometry();
    geometry_dirty = false;
    geometry_generation = generation;
  }
  const Vector2f origin = control->GetAbsoluteOffset(Box::CONTENT);
  // The offset is rounded so that a control at a fractional place still draws its quads on whole
  // pixels.
  geometry->Render(render_interface, Vector2f(std::round(origin.x), std::round(origin.y)));
}

// --- The three editors --------------------------------------------------------------

void WidgetTextInputSingleLine::SetValue(const String& new_value)
{
  String stripped;
  // Going byte by byte is sound in UTF-8, as bytes of longer characters are all 0x80 or above.
  // "a\r\nb" becomes "ab", which keeps the value to one line.
  for (char c : new_value)
    if (c != '\n' && c != '\r' && c != '\t') stripped += c;
  WidgetTextInput::SetValue(stripped);
}

// Refuses the same three characters that SetValue strips, so typed and assigned text obey one
// rule.
bool WidgetTextInputSingleLine::IsCharacterValid(word character) const
{
  return character != u'\t' && character != u'\n' && character != u'\r';
}

// Enter adds nothing to the value; it sends "change" with "linebreak" set to 1.
void WidgetTextInputSingleLine::LineBreak()
{
  DispatchChange(true);
}

// Gives one bullet per character, counting a surrogate pair once. The result can be shorter than
// the run, and Boundaries and LayParagraphs recognise a mask by that difference.
WString WidgetTextInputPassword::DisplayText(std::u16string_view run) const
{
  size_t characters = 0;
  for (size_t i = 0; i < run.size(); ++i, ++characters)
    if (IsHighSurrogate(run[i]) && i + 1 < run.size() && IsLowSurrogate(run[i + 1])) ++i;
  return WString(characters, u'\u2022');
}

// Unlike in the single-line editor, a line feed is accepted.
bool WidgetTextInputMultiLine::IsCharacterValid(word character) const
{
  return character != u'\t' && character != u'\r';
}

void WidgetTextInputMultiLine::LineBreak()
{
  if (IsCharacterValid(u'\n')) InsertText(u"\n");
}

// Wrapping is on unless the attribute is exactly "off", so a missing attribute wraps. While it is
// on, CommitEdit lays out whole paragraphs for each edit.
bool WidgetTextInputMultiLine::WrapsLines() const
{
  return control->GetAttribute<String>("wrap", String()) != "off";
}

}  // namespace Rocket::Controls
