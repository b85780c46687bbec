#pragma once
// The editor inside text fields ("input" of type text or password) and text
// areas: the value, a caret, a selection, the clipboard and scrolling.
//
// The value is the control's "value" attribute (UTF-8); the widget edits
// its UTF-16 form, and indices below count UTF-16 units. The text is laid
// out by the widget itself in the control's font, in lines of the control's
// content box (one line for a text field; a text area breaks at line feeds
// and, unless its "wrap" attribute is "off", wraps at blanks), and drawn by
// two text elements (the text, and the selected text in the colour of the
// "selection" element) over the selection's highlight (the "selection"
// element's background colour). The caret is one pixel wide, in the
// control's colour, blinking every 0.7 seconds while the control has the
// focus. The view scrolls to keep the caret inside the content box.
//
// Input, while the control is not disabled:
//   typing            inserts the character in place of the selection;
//   Left, Right       move the caret (Shift extends the selection);
//   Up, Down          move a line (to the start, end of the text on the
//                     first, last line);
//   Home, End         to the start, end of the caret's line;
//   Backspace, Delete delete the selection, or the character before, after
//                     the caret;
//   Return            a text field sends "change" with "linebreak" 1; a
//                     text area inserts a line feed;
//   Ctrl+A            selects everything;
//   Ctrl+C, Ctrl+X    copy (and cut) the selection to the clipboard (not in
//                     a password field);
//   Ctrl+V            pastes the clipboard's text;
//   the mouse         a press places the caret (Shift extends), dragging
//                     selects; the wheel scrolls a text area.
// Keys the widget acts on stop there; others (Tab, Escape, function keys)
// go on to the document.
//
// Filters. Typed and pasted characters are refused when the value would
// grow past the "maxlength" attribute (the selection they replace counts
// as free room), or when the "chars" attribute is set and lacks them:
// "natural" allows 0-9, "integer" 0-9 and "-", "positivereal" 0-9 and ".",
// "real" 0-9, "-" and "."; any other text allows exactly its characters.
// Values set by code are never filtered.
//
// Every edit by the user sends "change" to the control with "value" (the
// new value) and "linebreak" 0; a paste sends one "change" for all it
// inserted. Main thread only.
#include "rocket/Controls/ElementFormControl.h"
#include "rocket/Core/EventListener.h"
#include "rocket/Core/Types.h"

#include <memory>

namespace Rocket::Core {
class ElementText;
class Geometry;
class FontFaceHandle;
}  // namespace Rocket::Core

namespace Rocket::Controls {

using Core::WString;
using Core::word;

class WidgetTextInput : public Core::EventListener {
 public:
  explicit WidgetTextInput(ElementFormControl* control);
  ~WidgetTextInput() override;
  WidgetTextInput(const WidgetTextInput&) = delete;
  WidgetTextInput& operator=(const WidgetTextInput&) = delete;

  // The control's value changed (by code or by the widget): takes it, keeps
  // the caret and selection within it and lays the text out again.
  virtual void SetValue(const Core::String& value);
  const WString& GetValue() const { return value; }
  // -1 for no limit.
  void SetMaxLength(int max_length);
  int GetMaxLength() const { return max_length; }
  // The characters that "chars" allows; empty for no restriction.
  WString GetAllowedCharacters() const;

  // Selects everything, the caret at the end.
  void SelectAll();
  // Selects [begin, end) (clamped), the caret at `end`.
  void Select(int begin, int end);
  int GetCursorIndex() const { return cursor; }
  int GetSelectionBegin() const { return selection_begin; }
  int GetSelectionLength() const { return selection_length; }
  // How far the text is scrolled, in pixels.
  Core::Vector2f GetScrollOffset() const { return scroll; }

  // Natural size of a field `columns` characters wide and `rows` lines high.
  Core::Vector2f GetDimensions(int columns, int rows);
  float GetLineHeight();

  // The control's update, draw and layout hooks call these.
  void OnUpdate();
  void OnRender();
  void OnLayout();

  void ProcessEvent(Core::Event& event) override;

 protected:
  // Whether a typed or pasted character may enter the value at all.
  virtual bool IsCharacterValid(word character) const = 0;
  // Return: a text field reports it; a text area inserts a line feed.
  virtual void LineBreak() = 0;
  // A text area: several lines, Return inserts a line feed.
  virtual bool IsMultiLine() const { return false; }
  // Whether lines wrap at the content box's width.
  virtual bool WrapsLines() const { return false; }
  // The text shown for the value (a password field shows bullets).
  virtual WString DisplayText(const WString& text) const { return text; }
  virtual bool IsPassword() const { return false; }

  // Inserts text in place of the selection (no filters) and sends "change".
  void InsertText(const WString& text);
  // Replaces the value and tells the control ("value" attribute).
  void CommitValue(const WString& new_value);
  void DispatchChange(bool linebreak);

  ElementFormControl* control;

 private:
  struct Line {
    int start = 0;    // index of the first unit
    int length = 0;   // units shown on the line
    int end = 0;      // index where the next line starts
    float width = 0;
  };

  void ProcessKeyDown(Core::Event& event);
  void ProcessTextInput(Core::Event& event);
  // Whether one more character may be added (maxlength).
  bool HasRoom() const;
  void Paste();
  void CopySelection();
  void DeleteSelection();
  // Moves the caret to `index`, extending the selection or collapsing it.
  void MoveCursor(int index, bool select, bool keep_ideal_x = false);
  void MoveVertical(int lines, bool select);
  void ShowCursor();

  Core::FontFaceHandle* GetFont();
  void FormatText();
  void ScrollToCursor();
  void UpdateTextElements();
  int LineOf(int index) const;
  // The caret's x for an index: on its own line, or on the given one.
  float XOf(int index);
  float XOnLine(const Line& line, int index);
  int IndexAt(const Core::Vector2f& point);
  Core::Vector2f ContentSize() const;
  void BuildGeometry();

  WString value;
  int max_length = -1;
  int cursor = 0;
  int anchor = 0;
  int selection_begin = 0;
  int selection_length = 0;
  float ideal_x = 0;
  Core::Vector2f scroll;
  std::vector<Line> lines;

  Core::ElementText* text_element = nullptr;
  Core::ElementText* selected_text_element = nullptr;
  Core::Element* selection_element = nullptr;
  std::unique_ptr<Core::Geometry> geometry;  // highlight and caret
  bool geometry_dirty = true;
  unsigned geometry_generation = 0;  // TextureDatabase generation it was built at
  bool cursor_visible = false;
  float cursor_timer = 0;  // system clock when the caret last changed
  bool focused = false;
};

// The one-line editor of "text" fields.
class WidgetTextInputSingleLine : public WidgetTextInput {
 public:
  explicit WidgetTextInputSingleLine(ElementFormControl* control) : WidgetTextInput(control) {}
  // Line feeds, carriage returns and tabs are taken out.
  void SetValue(const Core::String& value) override;

 protected:
  bool IsCharacterValid(word character) const override;
  void LineBreak() override;
};

// "password" fields: every unit is shown as a bullet; nothing is copied.
class WidgetTextInputPassword final : public WidgetTextInputSingleLine {
 public:
  explicit WidgetTextInputPassword(ElementFormControl* control) : WidgetTextInputSingleLine(control) {}

 protected:
  WString DisplayText(const WString& text) const override;
  bool IsPassword() const override { return true; }
};

// Text areas.
class WidgetTextInputMultiLine final : public WidgetTextInput {
 public:
  explicit WidgetTextInputMultiLine(ElementFormControl* control) : WidgetTextInput(control) {}

 protected:
  bool IsCharacterValid(word character) const override;
  void LineBreak() override;
  bool IsMultiLine() const override { return true; }
  bool WrapsLines() const override;
};

}  // namespace Rocket::Controls
