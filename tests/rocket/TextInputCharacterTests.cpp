// Text fields edit whole characters: surrogate pairs typed as one string or
// as two units, lone halves, the length limit, caret positions from the
// mouse and from code, password masks; and listeners that destroy the field
// while it is editing.
#include "ControlsTestSupport.h"

namespace {

using namespace rockettest;

const char* const kEmoji = "\xF0\x9F\x98\x80";  // U+1F600, a pair in UTF-16
const char* const kExtB = "\xF0\xA0\x80\x80";   // U+20000, a pair in UTF-16

// One way of typing into an empty field. The changes list holds the field's value at each change
// event, so it checks the number and order of events as well as the final text.
struct CharacterCase {
  const char* name;
  const char* attributes;
  String typed;  // UTF-8
  bool as_units;  // sent one UTF-16 unit at a time
  String expected;
  std::vector<String> changes;
};

// A change is expected for each whole character, not for each unit: an emoji sent as two halves
// gives one. The length limit counts UTF-16 units, so "a" with an emoji needs 3; under a limit of
// 2 the pair is refused as a whole and not cut in half. The character filter refuses it whole too.
const CharacterCase kCharacterCases[] = {
    {"emoji", "", kEmoji, false, kEmoji, {kEmoji}},
    {"emoji-as-units", "", kEmoji, true, kEmoji, {kEmoji}},
    {"ext-b", "", kExtB, false, kExtB, {kExtB}},
    {"ext-b-as-units", "", kExtB, true, kExtB, {kExtB}},
    {"between-letters", "", String("a") + kEmoji + "b", false, String("a") + kEmoji + "b",
     {"a", String("a") + kEmoji, String("a") + kEmoji + "b"}},
    {"between-letters-as-units", "", String("a") + kEmoji + "b", true, String("a") + kEmoji + "b",
     {"a", String("a") + kEmoji, String("a") + kEmoji + "b"}},
    {"maxlength-2-refuses-the-pair", "maxlength='2'", String("a") + kEmoji, false, "a", {"a"}},
    {"maxlength-3-takes-it", "maxlength='3'", String("a") + kEmoji, false, String("a") + kEmoji,
     {"a", String("a") + kEmoji}},
    {"chars-filter-refuses-pair", "chars='ab'", String("a") + kEmoji, true, "a", {"a"}},
};

class CharacterTest : public ControlsTest, public ::testing::WithParamInterface<CharacterCase> {};

TEST_P(CharacterTest, TypedCharactersArriveWhole)
{
  const CharacterCase& c = GetParam();
  ElementDocument* document = ShowBody("<input id='field' " + String(c.attributes) + "/>");
  auto* input = dynamic_cast<ElementFormControlInput*>(document->GetElementById("field"));
  ASSERT_NE(input, nullptr);
  ChangeRecorder changes;
  input->AddEventListener("change", &changes);
  ASSERT_TRUE(input->Focus());
  if (c.as_units) {
    // The first half of a pair arrives alone and must be held back without a change until the
    // second half completes it.
    for (word unit : StringUtilities::ToUTF16(c.typed)) context->ProcessTextInput(unit);
  } else {
    context->ProcessTextInput(c.typed);
  }
  EXPECT_EQ(input->GetValue(), c.expected);
  EXPECT_EQ(changes.values, c.changes);
  // The recorder lives on this function's stack while the field lives on in the context, so it has
  // to be taken off before the function returns.
  input->RemoveEventListener("change", &changes);
}

// Test names may hold letters, digits and underscores, so the hyphens of the case names are
// replaced.
INSTANTIATE_TEST_SUITE_P(Typing, CharacterTest, ::testing::ValuesIn(kCharacterCases),
                         [](const auto& info) {
                           String name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// A half without its partner must leave neither text nor a change event, and must not spoil the
// letter that follows. The first half sent before "x" is dropped, and "x" arrives alone.
TEST_F(ControlsTest, LoneSurrogatesAreDroppedWithoutAChange)
{
  ElementDocument* document = ShowBody("<input id='field'/>");
  auto* input = dynamic_cast<ElementFormControlInput*>(document->GetElementById("field"));
  ChangeRecorder changes;
  input->AddEventListener("change", &changes);
  input->Focus();
  // Through the context, and straight to the field as other hosts might.
  context->ProcessTextInput(u'\xD83D');
  context->ProcessTextInput(u'x');
  Dictionary lone;
  lone.Set("data", static_cast<word>(0xD83D));
  input->DispatchEvent("textinput", lone, true);
  // The first half has already been dispatched, so the dictionary can be reused for the second.
  // The "y" goes between them on purpose: sent back to back, the two halves would form a valid
  // pair.
  lone.Set("data", static_cast<word>(0xDE00));
  Dictionary letter;
  letter.Set("data", static_cast<word>(u'y'));
  input->DispatchEvent("textinput", letter, true);
  input->DispatchEvent("textinput", lone, true);
  EXPECT_EQ(input->GetValue(), "xy");
  EXPECT_EQ(changes.values, (std::vector<String>{"x", "xy"}));
  input->RemoveEventListener("change", &changes);
}

// Caret indexes count UTF-16 units. The value has five, two for each emoji and one for the last
// character, so the places between characters are 0, 2, 4 and 5.
TEST_F(ControlsTest, TheCaretNeverStandsInsideAPair)
{
  // With the fixed metrics a pair is two units of 5 pixels.
  const String value = String(kEmoji) + kEmoji + "\xE6\xBC\xA2";  // two emoji and U+6F22
  ElementDocument* document = ShowBody("<input id='field' value='" + value + "'/>");
  auto* input = dynamic_cast<ElementFormControlInput*>(document->GetElementById("field"));
  const Vector2f content = input->GetAbsoluteOffset(Box::CONTENT);
  std::set<int> seen;
  // Five units of 5 pixels make 25, so the clicks run from just left of the text to just past its
  // end, one pixel apart. Any position that would split a pair would show up as 1 or 3.
  for (int x = -2; x <= 30; ++x) {
    Click(content.x + static_cast<float>(x), content.y + 6);
    seen.insert(input->GetCursorIndex());
  }
  EXPECT_EQ(seen, (std::set<int>{0, 2, 4, 5}));
  // Keys step over pairs, and Backspace takes a whole one.
  Type("{Home}{Right}");
  EXPECT_EQ(input->GetCursorIndex(), 2);
  Type("{End}{Left}{Left}");
  // End is 5. The first Left passes the single unit to 4, the second passes a whole pair to 2.
  // Backspace then removes the two units before it, the first emoji.
  EXPECT_EQ(input->GetCursorIndex(), 2);
  Type("{Back}");
  EXPECT_EQ(input->GetValue(), String(kEmoji) + "\xE6\xBC\xA2");

  // A value set by code with the caret inside its first pair.
  input->SetValue("abc");
  Type("{Home}{Right}");
  ASSERT_EQ(input->GetCursorIndex(), 1);
  input->SetValue(String(kEmoji) + "c");
  // Index 1 was valid in "abc" but would split the emoji in the new value, so the caret moves back
  // to 0. The "x" typed next lands before the pair.
  EXPECT_EQ(input->GetCursorIndex(), 0);
  Type("x");
  EXPECT_EQ(input->GetValue(), String("x") + kEmoji + "c");
}

// The value has four UTF-16 units but three characters, and the mask must have three bullets.
// Otherwise the display would give a pair away as two characters.
TEST_F(ControlsTest, PasswordMasksShowOneBulletPerCharacter)
{
  ElementDocument* document =
      ShowBody("<input id='field' type='password' value='a" + String(kEmoji) + "b'/>");
  auto* input = dynamic_cast<ElementFormControlInput*>(document->GetElementById("field"));
  WString shown;
  // Passing true counts the children the control makes for itself as well. The displayed text is
  // in one of these, and its lines are joined to get the whole mask.
  for (int i = 0; i < input->GetNumChildren(true); ++i)
    if (auto* text = dynamic_cast<ElementText*>(input->GetChild(i)))
      for (const ElementText::Line& line : text->GetLines()) shown += line.text;
  EXPECT_EQ(shown, u"\u2022\u2022\u2022");
  // The caret after the pair stands after two bullets.
  input->Focus();
  Type("{End}{Left}");
  // The index counts the units of the value and not the bullets: End is 4 and one step left is 3,
  // although two bullets stand before the caret.
  EXPECT_EQ(input->GetCursorIndex(), 3);
}

// --- Listeners that destroy the field ------------------------------------------------

enum class Action { ChangeType, RemoveElement, CloseDocument };
// What is done to the field once its last letter is selected. Each of these changes the text, so
// each can raise a change event while the edit is still in progress.
enum class Edit { Typing, Backspace, Paste, Cut, Return };

struct HandlerCase {
  const char* name;
  const char* event;  // "change" heard on the field, others on the document before the field
  Action action;
  Edit edit;
  bool textarea;
};

const HandlerCase kHandlerCases[] = {
    {"change-type-on-change-typing", "change", Action::ChangeType, Edit::Typing, false},
    {"change-type-on-change-backspace", "change", Action::ChangeType, Edit::Backspace, false},
    {"change-type-on-change-paste", "change", Action::ChangeType, Edit::Paste, false},
    {"change-type-on-change-cut", "change", Action::ChangeType, Edit::Cut, false},
    {"remove-on-change-typing", "change", Action::RemoveElement, Edit::Typing, false},
    {"remove-on-change-backspace", "change", Action::RemoveElement, Edit::Backspace, false},
    {"remove-on-change-paste", "change", Action::RemoveElement, Edit::Paste, false},
    {"remove-on-change-cut", "change", Action::RemoveElement, Edit::Cut, false},
    {"close-on-change-typing", "change", Action::CloseDocument, Edit::Typing, false},
    {"close-on-change-backspace", "change", Action::CloseDocument, Edit::Backspace, false},
    {"close-on-change-paste", "change", Action::CloseDocument, Edit::Paste, false},
    {"close-on-change-cut", "change", Action::CloseDocument, Edit::Cut, false},
    {"change-type-on-keydown-backspace", "keydown", Action::ChangeType, Edit::Backspace, false},
    {"remove-on-keydown-cut", "keydown", Action::RemoveElement, Edit::Cut, false},
    {"close-on-keydown-paste", "keydown", Action::CloseDocument, Edit::Paste, false},
    {"remove-on-textinput", "textinput", Action::RemoveElement, Edit::Typing, false},
    {"textarea-remove-on-change-return", "change", Action::RemoveElement, Edit::Return, true},
    {"textarea-close-on-change-paste", "change", Action::CloseDocument, Edit::Paste, true},
};

// Destroys or changes the field from inside an event. It keeps a plain pointer and no reference,
// so it does not itself keep the field alive and hide a use after release.
class Destroyer final : public EventListener {
 public:
  Destroyer(Element* field, Action what) : field(field), action(what) {}
  void ProcessEvent(Event&) override
  {
    if (done) return;
    // Set before the action, so an event raised by the action cannot start it again. Later events
    // return early too and leave alone a field that may be gone.
    done = true;
    switch (action) {
      case Action::ChangeType: field->SetAttribute("type", "checkbox"); break;
      case Action::RemoveElement: field->GetParentNode()->RemoveChild(field); break;
      case Action::CloseDocument: field->GetOwnerDocument()->Close(); break;
    }
  }
  Element* field;
  Action action;
  bool done = false;
};

class HandlerTest : public ControlsTest, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(HandlerTest, AListenerMayDestroyTheFieldWhileItEdits)
{
  const HandlerCase& c = GetParam();
  ElementDocument* document = ShowBody(c.textarea ? "<textarea id='field'>abc</textarea>"
                                                  : "<input id='field' value='abc'/>");
  Element* field = document->GetElementById("field");
  ASSERT_NE(field, nullptr);
  Destroyer destroyer(field, c.action);
  // Change is heard on the field itself. The other events are heard on the document in the capture
  // phase, which comes before the field's own handling, so the field can vanish before it has seen
  // the event.
  const bool capture = String(c.event) != "change";
  Element* holder = capture ? static_cast<Element*>(document) : field;
  // The holder may be the very element that is removed or the document that is closed. This
  // reference keeps it valid until the listener is taken off at the end.
  ScopedReference keep_holder(holder);
  holder->AddEventListener(c.event, &destroyer, capture);
  system.SetClipboardText("xyz");
  ASSERT_TRUE(field->Focus());
  // Selects the "c" of "abc". Cut needs a selection, and typing, pasting and Return then replace
  // the letter.
  Type("{End}{Shift+Left}");
  switch (c.edit) {
    case Edit::Typing: Type("q"); break;
    case Edit::Backspace: Type("{Back}"); break;
    case Edit::Paste: Type("{Ctrl+V}"); break;
    case Edit::Cut: Type("{Ctrl+X}"); break;
    case Edit::Return: Type("{Return}"); break;
  }
  // Makes sure the listener really ran; otherwise a case whose event never came would pass without
  // testing anything.
  EXPECT_TRUE(destroyer.done);
  // The context goes on working (AddressSanitizer checks the rest).
  Type("more{Back}");
  context->Render();
  // The capture flag must be the one used for adding, since it is part of what identifies a
  // listener.
  holder->RemoveEventListener(c.event, &destroyer, capture);
}

INSTANTIATE_TEST_SUITE_P(Handlers, HandlerTest, ::testing::ValuesIn(kHandlerCases),
                         [](const auto& info) {
                           String name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace

// --- Caret positions kept across edits ------------------------------------------------

// Letters of different widths, with kerning between "a" and "v".
class KernedMetrics final : public FontMetrics {
 public:
  // The width of a string is not the sum of its letters: "a" and "v" measure 5 each, but "av"
  // measures 5 + 5 - 2 = 8. Code that measures a text in pieces and adds them up gets a different
  // caret position where a piece ends between the two.
  float GetStringWidth(const FontDescription&, std::u16string_view text) override
  {
    float width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      width += text[i] == u'i' ? 2.0f : text[i] == u'w' ? 9.0f : 5.0f;
      if (i > 0 && text[i - 1] == u'a' && text[i] == u'v') width -= 2.0f;
    }
    return width;
  }
  float GetAscent(const FontDescription& font) override { return font.size * 0.8f; }
  float GetDescent(const FontDescription& font) override { return font.size * 0.2f; }
  float GetLineHeight(const FontDescription& font) override { return font.size; }
  float GetXHeight(const FontDescription& font) override { return font.size * 0.5f; }
};

// Compares a field that reached its text through many edits with one that was given the same text
// at once. If a caret position kept from before an edit were reused wrongly, a click at the same x
// would give different indexes.
TEST_F(ControlsTest, EditedFieldsPlaceTheCaretAsFreshOnesDo)
{
  KernedMetrics metrics;
  // The metrics are a local object and are passed by address, so the fixture has to be set back to
  // null before this function ends.
  SetFontMetrics(&metrics);
  struct Script {
    const char* start;
    const char* keys;
    const char* expected;
  };
  // Insertions before, between and after kerned letters, deletions that
  // join or part them, and a replaced selection.
  const Script scripts[] = {
      {"wiwi", "{Home}{Right}av{End}a{Left}v{Home}{Del}{Right}{Right}{Shift+Right}iw{End}{Back}va", "aviwwivva"},
      {"wiwv", "{End}{Left}a{Home}a{Del}{Del}{Del}i{Left}{Back}w", "wiav"},
      {"aivw", "{Home}{Right}{Del}{End}{Shift+Left}{Shift+Left}a", "aa"},
      {"awv", "{Home}{Right}{Del}{End}{Left}i{Back}", "av"},
  };
  // The shortest script, on "awv": Del removes the "w" and brings the kerned letters together, "i"
  // parts them as "aiv", and Backspace joins them again as "av". The widths around the caret
  // change at each step.
  for (const Script& script : scripts) {
    ElementDocument* document = ShowBody(String("<input id='edited' value='") + script.start +
                                         "'/><input id='fresh'/>");
    auto* edited = dynamic_cast<ElementFormControlInput*>(document->GetElementById("edited"));
    auto* fresh = dynamic_cast<ElementFormControlInput*>(document->GetElementById("fresh"));
    ASSERT_NE(edited, nullptr);
    edited->Focus();
    Type(script.keys);
    ASSERT_EQ(edited->GetValue(), script.expected);
    // Setting the value in one go gives the second field no editing history, so it serves as the
    // reference.
    fresh->SetValue(edited->GetValue());
    context->Update();
    const float y_edited = edited->GetAbsoluteOffset(Box::CONTENT).y + 6;
    const float y_fresh = fresh->GetAbsoluteOffset(Box::CONTENT).y + 6;
    const float x0 = edited->GetAbsoluteOffset(Box::CONTENT).x;
    // The longest result, "aviwwivva", is 45 pixels wide with kerning, so 60 steps also cover
    // clicks past the end. Both clicks use the x of the edited field, so the two fields must start
    // at the same left edge.
    for (int x = 0; x < 60; ++x) {
      Click(x0 + static_cast<float>(x), y_edited);
      const int from_edited = edited->GetCursorIndex();
      Click(x0 + static_cast<float>(x), y_fresh);
      EXPECT_EQ(from_edited, fresh->GetCursorIndex()) << script.keys << " at x " << x;
    }
    document->Close();
    context->Update();
  }
  SetFontMetrics(nullptr);
}
