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
//   Left, Right       move the caret (Shift extends the selection); with
//                     Ctrl, past the word before (after) the caret and the
//                     blank next to it;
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
//                     selects, a double click selects the word at the
//                     caret, a third click within 0.5 seconds of it
//                     everything; the wheel scrolls a text area.
// The keypad's 4, 6, 8, 2, 7, 1 and decimal point act as Left, Right, Up,
// Down, Home, End and Delete while Num Lock is off. A text field centres
// its line vertically in its content box.
// Keys the widget acts on stop there; others (Tab, Escape, function keys)
// go on to the document.
//
// Characters. The value is edited by whole characters: a surrogate pair is
// typed, pasted, deleted and stepped over as one, and the caret never
// stands between its halves (a position inside a pair, from the mouse or
// from code, moves to the pair's start). A lone surrogate that arrives as
// typed text is dropped.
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
// inserted. A listener may do anything to the control meanwhile (change
// its type, remove it, close its document): the widget stops touching
// itself and the control once it is gone.
//
// Cost. The lines are laid out when the value, the content box or the
// style changes, not on every frame; an edit lays out again only the
// paragraph it touched. Each line keeps its caret positions once measured,
// so placing the caret costs a search on one line, and only the visible
// part of the text is handed to the text elements. Main thread only.
#include "rocket/Controls/ElementFormControl.h"
#include "rocket/Core/EventListener.h"
#include "rocket/Core/Types.h"

#include <memory>
#include <string_view>
#include <vector>

namespace Rocket::Core {
class ElementText;
class Geometry;
class FontFaceHandle;
}  // namespace Rocket::Core

namespace Rocket::Controls {

using Core::WString;
using Core::word;

class WidgetTextInput;

// What the program adds around every text editor: called at its creation
// (after its parts exist), before its destruction, and with the value
// whenever the value is set or edited. Installed once, before documents
// load; main thread only.
struct TextInputHooks {
  void (*created)(WidgetTextInput& widget) = nullptr;
  void (*destroying)(WidgetTextInput& widget) = nullptr;
  void (*value_set)(WidgetTextInput& widget, const Core::WString& value) = nullptr;
};

class WidgetTextInput : public Core::EventListener {
 public:
  static void SetHooks(const TextInputHooks& hooks);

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
  // How far Ctrl+Left moves: -1 less the units of the word that ends at the
  // caret (-1 at the start or after a blank).
  int GetWordStartDistance() const;
  // How far Ctrl+Right moves: 1 plus the units of the word that starts at
  // the caret.
  int GetWordEndDistance() const;
  // Selects [begin, end) (clamped), the caret at `end`.
  void Select(int begin, int end);
  int GetCursorIndex() const { return cursor; }
  int GetSelectionBegin() const { return selection_begin; }
  int GetSelectionLength() const { return selection_length; }
  // How far the text is scrolled, in pixels.
  Core::Vector2f GetScrollOffset() const { return scroll; }

  ElementFormControl* GetControl() const { return control; }
  bool IsTextArea() const { return IsMultiLine(); }
  bool IsPasswordField() const { return IsPassword(); }

  // Input-method composition: the text being composed is drawn over the
  // value at the caret (by the "composition" text element) and the caret
  // stands inside it at `caret` units (after it all when out of range);
  // the value is untouched. Backspace does nothing while composing. An
  // empty text ends the composition.
  void SetComposition(const WString& text, int caret);
  const WString& GetComposition() const { return composition; }
  // Caret positions in the control's content box: the value's caret, and
  // the caret inside the composition (the value's while not composing).
  Core::Vector2f GetCaretPosition();
  Core::Vector2f GetCompositionCaretPosition() const { return composition_position; }
  Core::ElementText* GetCompositionElement() const { return composition_element; }

  // Natural size of a field `columns` characters wide and `rows` lines high.
  Core::Vector2f GetDimensions(int columns, int rows);
  float GetLineHeight();

  // Lays out an element the program appended to the control (an input
  // method's candidate list, say) on its own, with its style brought up to
  // date: as wide as its content within the context's width, as high as
  // its style or content says. Its offset stays where the program put it
  // (Element::SetOffset against the control). The control's layout does
  // this for every such child; call it to measure one at once.
  void FormatChild(Core::Element* child);

  // The control's update, draw and layout hooks call these.
  void OnUpdate();
  void OnRender();
  void OnLayout();

  void ProcessEvent(Core::Event& event) override;
  // The owner calls this once the widget is made: the program's hook runs.
  void OnCreated();

 protected:
  // Whether a typed or pasted character may enter the value at all.
  virtual bool IsCharacterValid(word character) const = 0;
  // Return: a text field reports it; a text area inserts a line feed.
  virtual void LineBreak() = 0;
  // A text area: several lines, Return inserts a line feed.
  virtual bool IsMultiLine() const { return false; }
  // Whether lines wrap at the content box's width.
  virtual bool WrapsLines() const { return false; }
  // The text shown for a run of the value (a password field shows one
  // bullet per character).
  virtual WString DisplayText(std::u16string_view run) const { return WString(run); }
  virtual bool IsPassword() const { return false; }

  // Inserts text in place of the selection (no filters) and sends "change".
  // These return false when a listener destroyed the widget: the caller
  // must then return without touching it.
  bool InsertText(const WString& text);
  // Replaces [begin, begin + removed) of the value by `text` and tells the
  // control ("value" attribute).
  void CommitEdit(int begin, int removed, std::u16string_view text);
  bool DispatchChange(bool linebreak);

  ElementFormControl* control;

 private:
  struct Line {
    int start = 0;    // index of the first unit
    int length = 0;   // units shown on the line
    int end = 0;      // index where the next line starts
    float width = 0;
    std::vector<float> xs;  // caret x at each boundary, once measured
  };

  void ProcessKeyDown(Core::Event& event);
  void ProcessTextInput(Core::Event& event);
  // Whether `units` more units may be added (maxlength).
  bool HasRoom(int units = 1) const;
  bool Paste();
  void CopySelection();
  void DeleteSelection();
  // Moves the caret to `index`, extending the selection or collapsing it.
  void MoveCursor(int index, bool select, bool keep_ideal_x = false);
  void MoveVertical(int lines, bool select);
  void ShowCursor();
  void SelectWordAtCursor();
  void UpdateComposition();
  void ProcessClick();
  // The top of a line in the content box: single-line fields centre theirs.
  float LineTop(int row);
  // The index moved off the middle of a surrogate pair (to its start).
  int Snap(int index) const;

  void FormatText();
  // Lays out again the paragraphs around [begin, end) of the new value
  // after an edit that changed its length by `delta`.
  void Relayout(int begin, int end, int delta);
  // An edit inside line `row` of unwrapped text: the caret positions after
  // it move, only the inserted characters are measured.
  void SpliceLine(int row, int begin, int removed, int inserted);
  // Lays out the paragraphs from `start` through the one holding `last`.
  void LayParagraphs(int start, int last, std::vector<Line>& out);
  void ScrollToCursor();
  void UpdateTextElements();
  int LineOf(int index) const;
  // The caret's x for an index: on its own line, or on the given one.
  float XOf(int index);
  float XOnLine(Line& line, int index);
  const std::vector<float>& Boundaries(Line& line);
  // The boundary of the line nearest x (never inside a pair).
  int NearestOnLine(Line& line, float x);
  int IndexAt(const Core::Vector2f& point);
  Core::Vector2f ContentSize() const;
  void BuildGeometry();

  WString value;
  Core::String value_utf8;  // the value as the control's attribute holds it
  int max_length = -1;
  int cursor = 0;
  int anchor = 0;
  int selection_begin = 0;
  int selection_length = 0;
  float ideal_x = 0;
  Core::Vector2f scroll;
  std::vector<Line> lines;
  float widest = 0;  // widest line
  bool committing = false;  // the widget itself is setting the attribute
  char16_t pending_high = 0;  // first half of a pair typed as two events
  // What the lines were laid out for; another width or font lays them out again.
  float laid_width = -1;
  Core::String laid_font;

  Core::ElementText* text_element = nullptr;
  Core::ElementText* selected_text_element = nullptr;
  Core::Element* selection_element = nullptr;
  Core::ElementText* composition_element = nullptr;
  WString composition;
  int composition_caret = 0;
  Core::Vector2f composition_position;
  std::unique_ptr<Core::Geometry> geometry;  // highlight and caret
  bool geometry_dirty = true;
  unsigned geometry_generation = 0;  // TextureDatabase generation it was built at
  bool cursor_visible = false;
  float cursor_timer = 0;  // system clock when the caret last changed
  bool focused = false;
  float double_click_time = 0;  // clock at the last double click; 0 for none
  bool triple_click_armed = false;
  // Expires with the widget: the edits check it after dispatching events.
  std::shared_ptr<char> life = std::make_shared<char>(0);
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
  WString DisplayText(std::u16string_view run) const override;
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
