// Text fields and text areas: typing, moving and selecting with keys and the
// mouse, the clipboard, the "chars" and "maxlength" filters, scrolling, and
// the "change" events that report each edit.
#include "ControlsTestSupport.h"

namespace {

using namespace rockettest;

// Drives text fields and text areas with keys, mouse and clipboard, then compares the value,
// caret, selection, scroll offset and "change" events with fixed expectations. Plain edits are
// rows of a table: one parameterised test builds a document with a single input, runs the row's
// key script and checks the end state. The later tests build their own documents for what a row
// cannot hold, such as dragging, focus order and wrapped lines. Event recorders are locals of the
// test, so they are attached before the keys run and detached before the test ends.
struct TypingCase {
  const char* name;
  const char* attributes;  // extra attributes of the input
  const char* value;       // its value at the start
  const char* clipboard;   // the clipboard at the start
  const char* script;      // keys (see ControlsTest::Type)
  const char* expected;    // the value at the end
  // Counts characters, not UTF-8 bytes: after "a\xC3\xA9\xC3\xA9", which is five bytes, the caret
  // is at 3.
  int cursor;              // the caret's index at the end
  // The value carried by each "change" event, in order. A key that alters nothing, such as
  // Backspace at the start, must add no entry.
  std::vector<String> changes;
  // Compared in every row, so a row that copies nothing has to repeat its starting clipboard here.
  const char* clipboard_after;
};

// Replacing a selection reports one change, not a deletion and then an insertion. A selection
// frees its room under maxlength: with "abcde", a limit of 5 and two characters selected, 5 - 3 =
// 2 characters fit, so pasting "xyz" gives "abcxy". A "chars" value that is no exact keyword is a
// set of literal characters, so 'Natural' lets "N" through but not "1". The literal before "b" is
// split because a \x escape would take the b as another hex digit.
const TypingCase kTypingCases[] = {
    {"typing-appends", "", "", "", "abc", "abc", 3, {"a", "ab", "abc"}, ""},
    {"arrows-then-insert", "", "abc", "", "{End}{Left}X", "abXc", 3, {"abXc"}, ""},
    {"shift-selection-replaced", "", "hello", "", "{End}{Shift+Left}{Shift+Left}Y", "helY", 4, {"helY"}, ""},
    {"backspace-and-delete", "", "abcd", "", "{Home}{Right}{Back}{Del}", "cd", 0, {"bcd", "cd"}, ""},
    {"backspace-at-start", "", "ab", "", "{Home}{Back}", "ab", 0, {}, ""},
    {"select-all-then-type", "", "old", "", "{Ctrl+A}new", "new", 3, {"n", "ne", "new"}, ""},
    {"copy-then-paste", "", "abc", "x", "{Ctrl+A}{Ctrl+C}{End}{Ctrl+V}", "abcabc", 6, {"abcabc"}, "abc"},
    {"cut", "", "abcd", "", "{Home}{Shift+Right}{Shift+Right}{Ctrl+X}", "cd", 0, {"cd"}, "ab"},
    {"copy-nothing-keeps-clipboard", "", "abc", "kept", "{Ctrl+C}", "abc", 0, {}, "kept"},
    {"maxlength-full", "maxlength='5'", "abcde", "", "{End}f", "abcde", 5, {}, ""},
    {"maxlength-counts-selection", "maxlength='5'", "abcde", "", "{End}{Shift+Left}{Shift+Left}x", "abcx", 4, {"abcx"}, ""},
    {"maxlength-paste-cut-short", "maxlength='4'", "", "0123456789", "{Ctrl+V}", "0123", 4, {"0123"}, "0123456789"},
    {"maxlength-paste-over-selection", "maxlength='5'", "abcde", "xyz", "{End}{Shift+Left}{Shift+Left}{Ctrl+V}", "abcxy", 5, {"abcxy"}, "xyz"},
    {"maxlength-paste-counts-units", "maxlength='3'", "a", "\xC3\xA9\xC3\xA9\xC3\xA9", "{End}{Ctrl+V}", "a\xC3\xA9\xC3\xA9", 3, {"a\xC3\xA9\xC3\xA9"}, "\xC3\xA9\xC3\xA9\xC3\xA9"},
    {"maxlength-counts-units", "maxlength='2'", "\xC3\xA9", "", "{End}\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9", 2, {"\xC3\xA9\xC3\xA9"}, ""},
    {"chars-natural-typing", "chars='natural'", "", "", "1-a2", "12", 2, {"1", "12"}, ""},
    {"chars-natural-paste", "chars='natural'", "", "12a3", "{Ctrl+V}", "123", 3, {"123"}, "12a3"},
    {"chars-real", "chars='real'", "", "", "-1.5e", "-1.5", 4, {"-", "-1", "-1.", "-1.5"}, ""},
    {"chars-literal-is-case-sensitive", "chars='Natural'", "", "", "1Nnz", "N", 1, {"N"}, ""},
    {"paste-drops-line-breaks", "", "", "a\nb\tc\r\n", "{Ctrl+V}", "abc", 3, {"abc"}, "a\nb\tc\r\n"},
    {"password-is-never-copied", "type='password'", "secret", "before", "{Ctrl+A}{Ctrl+C}{Ctrl+X}", "secret", 6, {}, "before"},
    {"surrogate-pair-is-one-step", "", "a\xF0\x9F\x98\x80" "b", "", "{End}{Left}{Back}", "ab", 1, {"ab"}, ""},
    {"down-on-one-line-goes-to-end", "", "abc", "", "{Home}{Right}{Down}X", "abcX", 4, {"abcX"}, ""},
};

// ControlsTest already brings in the googletest base class, so the parameter comes from the bare
// interface; TestWithParam would add that base a second time.
class TypingTest : public ControlsTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(TypingTest, EditsTheValueAndReportsEachChange)
{
  const TypingCase& c = GetParam();
  // The attributes go in as raw markup, while the value is encoded so that quotes or ampersands in
  // a row cannot end the attribute early.
  ElementDocument* document = ShowBody("<input id='field' " + String(c.attributes) + " value='" +
                                       StringUtilities::EncodeRmlAttribute(c.value) + "'/>");
  ASSERT_NE(document, nullptr);
  auto* input = dynamic_cast<ElementFormControlInput*>(document->GetElementById("field"));
  ASSERT_NE(input, nullptr);
  ChangeRecorder changes;
  input->AddEventListener("change", &changes);
  // Set for every row, even to an empty text, so that the final clipboard check has a known start.
  system.SetClipboardText(c.clipboard);
  ASSERT_TRUE(input->Focus());
  Type(c.script);
  EXPECT_EQ(input->GetValue(), c.expected);
  // The edits must also reach the element's attribute, not just the widget's own value.
  EXPECT_EQ(input->GetAttribute<String>("value", String()), c.expected);
  EXPECT_EQ(input->GetCursorIndex(), c.cursor);
  EXPECT_EQ(changes.values, c.changes);
  EXPECT_EQ(Clipboard(), c.clipboard_after);
  input->RemoveEventListener("change", &changes);
}

INSTANTIATE_TEST_SUITE_P(Keys, TypingTest, ::testing::ValuesIn(kTypingCases),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // dashes are replaced; row names must still differ afterwards.
                           String name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST_F(ControlsTest, ReturnInAFieldReportsALineBreakAndGoesOnToTheDocument)
{
  ElementDocument* document = ShowBody("<input id='field' value='ok'/>");
  auto* input = dynamic_cast<ElementFormControlInput*>(document->GetElementById("field"));
  // The second recorder merely counts "keydown" events that reach the document; what it stores for
  // them is not looked at.
  ChangeRecorder changes, keys;
  input->AddEventListener("change", &changes);
  document->AddEventListener("keydown", &keys);
  input->Focus();
  Type("{Return}{Left}{Tab}");
  EXPECT_EQ(changes.values, (std::vector<String>{"ok"}));
  // Return leaves the value at "ok" but still sends a "change", told apart from an edit by its
  // line break mark of 1.
  EXPECT_EQ(changes.linebreaks, (std::vector<int>{1}));
  EXPECT_EQ(keys.values.size(), 2u);  // Return and Tab reach the document, Left stops
  input->RemoveEventListener("change", &changes);
  document->RemoveEventListener("keydown", &keys);
}

TEST_F(ControlsTest, TheMousePlacesTheCaretAndDraggingSelects)
{
  ElementDocument* document = ShowBody("<input id='field' value='abcdefghij'/>");
  auto* input = dynamic_cast<ElementFormControlInput*>(document->GetElementById("field"));
  auto* widget = static_cast<InputTypeText*>(input->GetInputType())->GetWidget();
  const Vector2f content = input->GetAbsoluteOffset(Box::CONTENT);
  const float y = content.y + 6;
  // Characters are 5 pixels wide: 12 pixels in lies nearest the boundary 2.
  Click(content.x + 12, y);
  EXPECT_EQ(context->GetFocusElement(), input);
  EXPECT_EQ(input->GetCursorIndex(), 2);
  EXPECT_EQ(widget->GetSelectionLength(), 0);
  // Press at 2 (a second later: no double click), drag to 6.
  system.time += 1;
  // The press takes no position: it happens where the click above left the pointer.
  context->ProcessMouseButtonDown(0, 0);
  // 24 pixels lie nearest boundary 5 and 31 nearest boundary 6, so the selection grows over two
  // moves and ends as 2 to 6.
  context->ProcessMouseMove(static_cast<int>(content.x + 24), static_cast<int>(y), 0);
  context->ProcessMouseMove(static_cast<int>(content.x + 31), static_cast<int>(y), 0);
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_EQ(widget->GetSelectionBegin(), 2);
  EXPECT_EQ(widget->GetSelectionLength(), 4);
  EXPECT_EQ(input->GetCursorIndex(), 6);
  // Shift and a click extends from the anchor.
  system.time += 1;
  // 45 pixels are boundary 9; the anchor stays at 2 from the drag, which gives 9 - 2 = 7
  // characters.
  Click(content.x + 45, y, 0, Input::KM_SHIFT);
  EXPECT_EQ(widget->GetSelectionBegin(), 2);
  EXPECT_EQ(widget->GetSelectionLength(), 7);
  Type("{Ctrl+C}");
  EXPECT_EQ(Clipboard(), "cdefghi");
}

TEST_F(ControlsTest, ALongValueScrollsToKeepTheCaretInView)
{
  // 31 characters of 5 pixels in a field 100 pixels wide.
  ElementDocument* document = ShowBody("<input id='field' value='0123456789012345678901234567890'/>");
  auto* input = dynamic_cast<ElementFormControlInput*>(document->GetElementById("field"));
  auto* widget = static_cast<InputTypeText*>(input->GetInputType())->GetWidget();
  input->Focus();
  Type("{End}");
  EXPECT_EQ(widget->GetScrollOffset().x, 56);  // 155 - 100 + 1: the caret's pixel shows
  Type("{Home}");
  EXPECT_EQ(widget->GetScrollOffset().x, 0);
  // Shortened by code, the view comes back.
  Type("{End}");
  // End has just scrolled the view to 56 again, so the 0 below is a real change. "short" takes 25
  // of the 100 pixels and needs no scrolling.
  input->SetValue("short");
  EXPECT_EQ(widget->GetScrollOffset().x, 0);
}

TEST_F(ControlsTest, DisabledFieldsIgnoreInputAndAreNoTabStop)
{
  ElementDocument* document =
      ShowBody("<input id='first' value='a'/><input id='off' value='b' disabled/><input id='last'/>");
  auto* first = dynamic_cast<ElementFormControlInput*>(document->GetElementById("first"));
  auto* off = dynamic_cast<ElementFormControlInput*>(document->GetElementById("off"));
  EXPECT_TRUE(off->IsPseudoClassSet("disabled"));
  first->Focus();
  Type("{Tab}");
  EXPECT_EQ(context->GetFocusElement(), document->GetElementById("last"));
  EXPECT_FALSE(off->Focus());
  Click(Centre(off).x, Centre(off).y);
  // These keys go to whatever holds the focus after the click, so the check is on the disabled
  // field's value alone.
  Type("zz");
  EXPECT_EQ(off->GetValue(), "b");
  off->SetDisabled(false);
  context->Update();
  EXPECT_TRUE(off->Focus());
  Type("{End}c");
  EXPECT_EQ(off->GetValue(), "bc");
}

TEST_F(ControlsTest, TextAreasTakeTheirMarkupAsValueAndEditInLines)
{
  ElementDocument* document = ShowBody("<textarea id='area'>abcd\nefgh</textarea>");
  auto* area = dynamic_cast<ElementFormControlTextArea*>(document->GetElementById("area"));
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->GetValue(), "abcd\nefgh");
  // The markup text is no longer a child. The elements that show the lines are counted only when
  // true is passed, as lines_of does below.
  EXPECT_EQ(area->GetNumChildren(), 0);
  ChangeRecorder changes;
  area->AddEventListener("change", &changes);
  area->Focus();
  // From the end of the second line up to the end of the first.
  Type("{Ctrl+A}{Right}{Up}X{Return}Y");
  // Up keeps the column, so X follows "abcd"; Return then splits the line and Y starts the new
  // one.
  EXPECT_EQ(area->GetValue(), "abcdX\nY\nefgh");
  EXPECT_EQ(changes.values.back(), "abcdX\nY\nefgh");
  // The last event belongs to Y, an ordinary edit, hence 0.
  EXPECT_EQ(changes.linebreaks.back(), 0);
  // A pasted line end of another system becomes a line feed; tabs go.
  system.SetClipboardText("1\r\n2\t");
  Type("{Ctrl+V}");
  // The caret stood after Y, so "1", a line feed and "2" land before the line feed already there.
  EXPECT_EQ(area->GetValue(), "abcdX\nY1\n2\nefgh");
  area->RemoveEventListener("change", &changes);
}

TEST_F(ControlsTest, TextAreasWrapAtBlanksUnlessWrapIsOff)
{
  // 30 pixels hold six characters.
  ElementDocument* document = ShowBody(
      "<textarea id='wrapped' style='width: 30px;' value='aaa bbb ccc'/>"
      "<textarea id='long' style='width: 30px;' wrap='off' value='aaa bbb ccc'/>");
  auto* wrapped = dynamic_cast<ElementFormControlTextArea*>(document->GetElementById("wrapped"));
  auto* unwrapped = dynamic_cast<ElementFormControlTextArea*>(document->GetElementById("long"));
  // Reads the lines as laid out, which the value cannot show because wrapping adds no line feeds
  // to it.
  auto lines_of = [](Element* area) {
    std::vector<String> lines;
    for (int i = 0; i < area->GetNumChildren(true); ++i)
      if (auto* text = dynamic_cast<ElementText*>(area->GetChild(i)))
        for (const ElementText::Line& line : text->GetLines()) lines.push_back(StringUtilities::ToUTF8(line.text));
    return lines;
  };
  // "aaa bbb" would need 35 pixels, so the line breaks after the blank, which stays at the end of
  // its line.
  EXPECT_EQ(lines_of(wrapped), (std::vector<String>{"aaa ", "bbb ", "ccc"}));
  EXPECT_EQ(lines_of(unwrapped), (std::vector<String>{"aaa bbb ccc"}));
  wrapped->Focus();
  // Left drops the selection to its start at 0; the lines begin at 0, 4 and 8, so two steps down
  // reach 8.
  Type("{Ctrl+A}{Left}{Down}{Down}");
  EXPECT_EQ(wrapped->GetCursorIndex(), 8);  // the start of the third line
}

}  // namespace
