// Editing by words and clicks: double and triple clicks, Ctrl with the
// arrows, the keypad without Num Lock, and the vertical centring of a text
// field's line.
#include "ControlsTestSupport.h"

namespace {

using namespace rockettest;

class EditingTest : public ControlsTest {
 protected:
  ElementFormControlInput* Field(const String& value, const String& style = String())
  {
    ElementDocument* document = ShowBody("<input id='field' value='" + value + "'/>", style);
    auto* input = dynamic_cast<ElementFormControlInput*>(document->GetElementById("field"));
    widget = static_cast<InputTypeText*>(input->GetInputType())->GetWidget();
    return input;
  }
  // A click at a boundary (characters are 5 pixels wide).
  void ClickAt(ElementFormControlInput* input, int index)
  {
    const Vector2f content = input->GetAbsoluteOffset(Box::CONTENT);
    Click(content.x + 5.0f * static_cast<float>(index), content.y + 6);
  }
  std::pair<int, int> Selection() const
  {
    return {widget->GetSelectionBegin(), widget->GetSelectionLength()};
  }
  WidgetTextInput* widget = nullptr;
};

struct WordCase {
  const char* value;
  int clicked;                // boundary the double click lands on
  std::pair<int, int> selected;  // begin, length
};

TEST_F(EditingTest, DoubleClicksSelectTheWordAtTheCaret)
{
  const WordCase cases[] = {
      {"ab cd", 4, {3, 2}},   // inside the second word
      {"ab cd", 2, {0, 2}},   // just before the blank: the first word
      {"ab cd", 3, {3, 2}},   // just after it: the second
      {"ab  cd", 3, {3, 0}},  // between two blanks: nothing
      {"abc", 0, {0, 3}},
  };
  for (const WordCase& c : cases) {
    ElementFormControlInput* input = Field(c.value);
    system.time += 5;
    ClickAt(input, c.clicked);
    ClickAt(input, c.clicked);
    EXPECT_EQ(Selection(), c.selected) << c.value << " at " << c.clicked;
    input->GetOwnerDocument()->Close();
    context->Update();
  }
}

TEST_F(EditingTest, AThirdClickSoonAfterSelectsEverything)
{
  system.time = 10;
  ElementFormControlInput* input = Field("ab cd ef");
  ClickAt(input, 4);
  ClickAt(input, 4);
  system.time += 0.3f;
  ClickAt(input, 4);
  EXPECT_EQ(Selection(), std::make_pair(0, 8));

  system.time += 5;
  ClickAt(input, 1);
  ClickAt(input, 1);
  ASSERT_EQ(Selection(), std::make_pair(0, 2));
  system.time += 0.6f;
  ClickAt(input, 1);
  EXPECT_EQ(Selection(), std::make_pair(1, 0));
  // Without a new double click, the next click selects nothing either.
  system.time += 0.6f;
  ClickAt(input, 4);
  EXPECT_EQ(Selection(), std::make_pair(4, 0));
}

TEST_F(EditingTest, CtrlArrowsJumpByWordsAndTheKeypadMovesWithoutNumLock)
{
  ElementFormControlInput* input = Field("ab cd");
  input->Focus();
  Type("{End}");
  const std::pair<Input::KeyIdentifier, int> steps[][2] = {
      {{Input::KI_LEFT, Input::KM_CTRL}, {Input::KI_UNKNOWN, 2}},
      {{Input::KI_LEFT, Input::KM_CTRL}, {Input::KI_UNKNOWN, 0}},
      {{Input::KI_RIGHT, Input::KM_CTRL}, {Input::KI_UNKNOWN, 3}},
      {{Input::KI_RIGHT, Input::KM_CTRL}, {Input::KI_UNKNOWN, 5}},
      {{Input::KI_NUMPAD4, 0}, {Input::KI_UNKNOWN, 4}},
      {{Input::KI_NUMPAD4, Input::KM_NUMLOCK}, {Input::KI_UNKNOWN, 4}},
      {{Input::KI_NUMPAD7, 0}, {Input::KI_UNKNOWN, 0}},
      {{Input::KI_NUMPAD4, Input::KM_CTRL | Input::KM_NUMLOCK}, {Input::KI_UNKNOWN, 0}},
      {{Input::KI_NUMPAD1, 0}, {Input::KI_UNKNOWN, 5}},
      {{Input::KI_NUMPAD4, Input::KM_CTRL}, {Input::KI_UNKNOWN, 2}},
  };
  for (const auto& step : steps) {
    context->ProcessKeyDown(step[0].first, step[0].second);
    EXPECT_EQ(input->GetCursorIndex(), step[1].second) << step[0].first << "/" << step[0].second;
  }
  // The keypad's decimal point deletes after the caret.
  context->ProcessKeyDown(Input::KI_DECIMAL, 0);
  EXPECT_EQ(input->GetValue(), "abcd");
  context->ProcessKeyDown(Input::KI_DECIMAL, Input::KM_NUMLOCK);
  EXPECT_EQ(input->GetValue(), "abcd");
}

TEST_F(EditingTest, WordDistancesCountTheWordBesideTheCaret)
{
  struct Case {
    int caret;
    int start;  // Ctrl+Left's step
    int end;    // Ctrl+Right's step
  };
  // "ab  cd\tef": blanks, a tab and the line's ends bound the words.
  const Case cases[] = {{0, -1, 3}, {1, -2, 2}, {2, -3, 1}, {3, -1, 1}, {4, -1, 3},
                        {6, -3, 1}, {7, -1, 3}, {9, -3, 1}};
  ElementDocument* document = ShowBody("<textarea id='area'/>");
  WidgetTextInput* area = static_cast<ElementFormControlTextArea*>(document->GetElementById("area"))->GetWidget();
  area->SetValue("ab  cd\tef");
  for (const Case& c : cases) {
    area->Select(c.caret, c.caret);
    EXPECT_EQ(area->GetWordStartDistance(), c.start) << c.caret;
    EXPECT_EQ(area->GetWordEndDistance(), c.end) << c.caret;
  }
}

// Records whether the document's layout was locked when each "change" came.
class LockWatcher final : public EventListener {
 public:
  std::vector<bool> locked;
  void ProcessEvent(Event& event) override
  {
    locked.push_back(event.GetTargetElement()->GetOwnerDocument()->IsLayoutLocked());
  }
};

TEST_F(EditingTest, APasteEditsUnderALayoutLock)
{
  ElementFormControlInput* input = Field("");
  LockWatcher watcher;
  input->AddEventListener("change", &watcher);
  input->Focus();
  system.SetClipboardText("pasted");
  Type("{Ctrl+V}x");
  EXPECT_EQ(input->GetValue(), "pastedx");
  EXPECT_EQ(watcher.locked, (std::vector<bool>{true, false}));
  EXPECT_FALSE(input->GetOwnerDocument()->IsLayoutLocked());
  input->RemoveEventListener("change", &watcher);
}

TEST_F(EditingTest, AFieldCentresItsLineAndATextAreaDoesNot)
{
  ElementDocument* document =
      ShowBody("<input id='field' value='abc'/><textarea id='area'>abc</textarea>",
               "input, textarea { height: 30px; line-height: 20px; }");
  for (const char* id : {"field", "area"}) {
    Element* control = document->GetElementById(id);
    float top = -100;
    for (int i = 0; i < control->GetNumChildren(true); ++i)
      if (auto* text = dynamic_cast<ElementText*>(control->GetChild(i)))
        if (!text->GetLines().empty()) top = text->GetLines().front().position.y;
    EXPECT_EQ(top, String(id) == "field" ? 5.0f : 0.0f) << id;
    // The caret stands one pixel above the line.
    control->Focus();
    WidgetTextInput* editor = String(id) == "field"
                                  ? static_cast<InputTypeText*>(static_cast<ElementFormControlInput*>(control)->GetInputType())->GetWidget()
                                  : static_cast<ElementFormControlTextArea*>(control)->GetWidget();
    EXPECT_EQ(editor->GetCaretPosition().y, top - 1) << id;
  }
}

}  // namespace
