// The input-method front end of the GUI's text fields: "imemessage" shows
// the composition and the candidates, the script classes follow the text,
// and the fields answer IsComposing, GetCursorIndex and SelectAll.
#include "../../rocket/ControlsTestSupport.h"
#include "viewer/gui/rocket/qixvTextInputIme.h"

namespace {

using namespace rockettest;

class ImeTest : public ControlsTest {
 protected:
  void SetUp() override
  {
    ControlsTest::SetUp();
    qixvInstallTextInputIme();
    system.terms["[CJInputClass]"] = "cinput";
  }
  void TearDown() override
  {
    ControlsTest::TearDown();
    WidgetTextInput::SetHooks({});
  }
  ElementFormControlInput* Field(const String& attributes = String())
  {
    document = ShowBody("<input id='field' value='ab' " + attributes +
                        "/><textarea id='area'>x</textarea><input id='box' type='checkbox'/>");
    auto* input = dynamic_cast<ElementFormControlInput*>(document->GetElementById("field"));
    widget = static_cast<InputTypeText*>(input->GetInputType())->GetWidget();
    return input;
  }
  Element* Window(Element* control)
  {
    for (int i = 0; i < control->GetNumChildren(); ++i)
      if (control->GetChild(i)->GetTagName() == "candidatewindow") return control->GetChild(i);
    return nullptr;
  }
  static void Send(Element* target, const Dictionary& parameters)
  {
    target->DispatchEvent("imemessage", parameters, true);
  }
  ElementDocument* document = nullptr;
  WidgetTextInput* widget = nullptr;
};

TEST_F(ImeTest, FieldsCarryTheImeMarkerAndAHiddenCandidateWindow)
{
  ElementFormControlInput* input = Field();
  ASSERT_NE(input->GetProperty("ime"), nullptr);
  EXPECT_EQ(input->GetProperty("ime")->ToString(), "true");
  ASSERT_NE(Window(input), nullptr);
  EXPECT_EQ(Window(input)->GetComputedValues().display, Style::Display::None);
  EXPECT_NE(document->GetElementById("area")->GetProperty("ime"), nullptr);
  EXPECT_EQ(document->GetElementById("box")->GetProperty("ime"), nullptr);
}

TEST_F(ImeTest, CompositionAndCandidates)
{
  ElementFormControlInput* input = Field();
  input->Focus();
  Element* window = Window(input);
  Dictionary message;
  message.Set("compositionstring", "\xE3\x81\x8B\xE3\x82\x93\xE3\x81\x98");  // three kana
  message.Set("cursorpos", 2);
  message.Set("nocandidates", 3);
  message.Set("selectedcandidate", 1);
  message.Set("candidate0", "\xE6\xBC\xA2\xE5\xAD\x97");
  message.Set("candidate1", "\xE5\xB9\xB9\xE4\xBA\x8B");
  Send(input, message);
  EXPECT_TRUE(input->IsComposing());
  EXPECT_EQ(widget->GetComposition().size(), 3u);
  EXPECT_EQ(input->GetValue(), "ab");  // the value is untouched
  // The caret stands after two of the three composed characters.
  EXPECT_EQ(widget->GetCompositionCaretPosition().x, widget->GetCaretPosition().x + 10);
  context->Update();
  ASSERT_EQ(window->GetNumChildren(), 3);
  EXPECT_EQ(window->GetComputedValues().display, Style::Display::Block);
  const char* texts[] = {"1. \xE6\xBC\xA2\xE5\xAD\x97", "2. \xE5\xB9\xB9\xE4\xBA\x8B", "3. empty"};
  // The window is as high as its entries, each laid out, and opens under
  // the caret's line.
  int heights = 0;
  for (int i = 0; i < 3; ++i) heights += static_cast<int>(window->GetChild(i)->GetOffsetHeight());
  EXPECT_GE(heights, 3 * static_cast<int>(widget->GetLineHeight()));
  ASSERT_NE(window->GetLocalProperty("height"), nullptr);
  EXPECT_EQ(window->GetLocalProperty("height")->ToString(), std::to_string(heights) + "px");
  EXPECT_EQ(static_cast<int>(window->GetOffsetHeight()), heights);
  EXPECT_GT(window->GetOffsetWidth(), 0);
  EXPECT_EQ(window->GetChild(1)->GetOffsetTop(), window->GetChild(0)->GetOffsetHeight());
  const Vector2f field = input->GetAbsoluteOffset(Box::CONTENT);
  EXPECT_EQ(window->GetAbsoluteOffset(Box::BORDER).y,
            std::floor(field.y + widget->GetCaretPosition().y + widget->GetLineHeight()));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(window->GetChild(i)->GetInnerRML(), texts[i]);
    EXPECT_TRUE(window->GetChild(i)->IsClassSet("candidate"));
    EXPECT_EQ(window->GetChild(i)->IsPseudoClassSet("selected"), i == 1);
  }
  EXPECT_TRUE(input->IsClassSet("cinput"));
  // Backspace belongs to the input method meanwhile.
  Type("{End}{Back}");
  EXPECT_EQ(input->GetValue(), "ab");

  // A second message replaces the entries; a caret beyond the end stands
  // after the whole composition.
  Dictionary second;
  second.Set("compositionstring", "abc");
  second.Set("cursorpos", 9);
  second.Set("nocandidates", 1);
  Send(input, second);
  ASSERT_EQ(window->GetNumChildren(), 1);
  EXPECT_EQ(window->GetChild(0)->GetInnerRML(), "1. empty");
  EXPECT_EQ(widget->GetCompositionCaretPosition().x, widget->GetCaretPosition().x + 15);
  EXPECT_FALSE(input->IsClassSet("cinput"));

  // An empty composition clears and hides everything.
  Send(input, Dictionary());
  context->Update();
  EXPECT_FALSE(input->IsComposing());
  EXPECT_EQ(window->GetNumChildren(), 0);
  EXPECT_EQ(window->GetComputedValues().display, Style::Display::None);
  EXPECT_EQ(widget->GetCompositionCaretPosition().x, widget->GetCaretPosition().x);
  Type("{Back}");
  EXPECT_EQ(input->GetValue(), "a");
}

TEST_F(ImeTest, CandidateCountsAreBounded)
{
  ElementFormControlInput* input = Field();
  input->Focus();
  Element* window = Window(input);
  struct Case {
    int count;
    int entries;
  };
  // Beyond any page an input method shows: cut to the first 100; a
  // negative count lists nothing.
  for (const Case c : {Case{2000000000, 100}, Case{-5, 0}, Case{4, 4}}) {
    Dictionary message;
    message.Set("compositionstring", "x");
    message.Set("nocandidates", c.count);
    Send(input, message);
    context->Update();
    EXPECT_EQ(window->GetNumChildren(), c.entries) << c.count;
    EXPECT_EQ(window->GetComputedValues().display,
              c.entries > 0 ? Style::Display::Block : Style::Display::None);
  }
}

TEST_F(ImeTest, DisabledFieldsAndTextAreas)
{
  Field("disabled");
  Dictionary message;
  message.Set("compositionstring", "x");
  message.Set("nocandidates", 2);
  Element* input = document->GetElementById("field");
  Send(input, message);
  EXPECT_FALSE(input->IsComposing());
  EXPECT_EQ(Window(input)->GetNumChildren(), 0);
  // A text area composes but never answers IsComposing.
  Element* area = document->GetElementById("area");
  Send(area, message);
  auto* area_widget = static_cast<ElementFormControlTextArea*>(area)->GetWidget();
  EXPECT_EQ(area_widget->GetComposition(), u"x");
  EXPECT_FALSE(area->IsComposing());
  EXPECT_FALSE(document->IsComposing());
  EXPECT_EQ(static_cast<ElementFormControlInput*>(document->GetElementById("box"))->GetCursorIndex(), -1);
}

TEST_F(ImeTest, ScriptClassesFollowTheValue)
{
  struct Case {
    const char* value;
    const char* expected;  // class, or "" for none
  };
  const Case cases[] = {
      {"Latin", ""},
      {"\xE6\xBC\xA2", "cinput"},                  // U+6F22
      {"\xED\x95\x9C", "kinput"},                  // U+D55C
      {"\xEF\xBD\x81", "cinput"},                  // U+FF41 full-width a
      {"\xE2\x80\xA2", ""},                        // the bullet
      {"\xED\x95\x9C\xE6\xBC\xA2", "cinput"},      // Hangul then Han: Han wins
      {"", ""},
  };
  ElementFormControlInput* input = Field();
  for (const Case& c : cases) {
    input->SetValue(c.value);
    for (const char* name : {"cinput", "jinput", "kinput"})
      EXPECT_EQ(input->IsClassSet(name), String(c.expected) == name) << c.value << " " << name;
  }
  // A password classifies its bullets.
  ElementFormControlInput* password = Field("type='password'");
  password->SetValue("\xE6\xBC\xA2");
  EXPECT_FALSE(password->IsClassSet("cinput"));
}

TEST_F(ImeTest, SelectAllAndTabFocus)
{
  ElementFormControlInput* input = Field();
  input->SetValue("");
  input->SelectAll();
  EXPECT_EQ(widget->GetSelectionLength(), 0);
  EXPECT_EQ(input->GetCursorIndex(), 0);
  input->SetValue("abcde");
  input->SelectAll();
  EXPECT_EQ(widget->GetSelectionLength(), 5);
  EXPECT_EQ(input->GetCursorIndex(), 5);
  // Tab into the field selects its text; a click selects nothing.
  Type("{Home}");
  document->Focus();
  Type("{Tab}");
  ASSERT_EQ(context->GetFocusElement(), input);
  EXPECT_EQ(widget->GetSelectionLength(), 5);
}

}  // namespace
