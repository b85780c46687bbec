// The input box and the go-to-URL window: "ok" refused on empty text,
// Return and Escape from the buttons but not from the text field or while
// composing, the extra buttons and their container classes, and the URL
// handed to the view's opener.
#include "rocket/Controls/ElementFormControlInput.h"
#include "rocket/Controls/InputType.h"
#include "rocket/Controls/WidgetTextInput.h"
#include "rocket/Core/ElementDocument.h"
#include "tests/viewer/gui/DialogTestSupport.h"
#include "viewer/gui/qixvGoToUrl.h"
#include "viewer/gui/qixvInputBox.h"

#include <gtest/gtest.h>

namespace {

using namespace qixvguitest;
using Rocket::Core::Element;
using Rocket::Core::Input::KeyIdentifier;
namespace Input = Rocket::Core::Input;

// Each fixture writes a small document, loads a real dialog from it into the base fixture's
// context, and the tests then show the dialog, click, move the focus and press keys. What comes
// back is collected by a recording listener or opener and compared as a whole list, so content,
// order and number of calls are checked together. The recorders only add entries, so a test that
// reuses one has to clear it first. The input box learns its listener from Show, while the URL
// window is given its opener when it is built.
class InputBoxAnswers final : public qixvInputBoxListener {
 public:
  void OnInputBoxResult(const qixString& text, bool isOk, const qixString& action) override
  {
    // Joins text, flag and action into one string, so Escape on a button with "abc" in the field
    // reads "abc|not ok|cancel".
    heard.push_back(text + "|" + (isOk ? "ok" : "not ok") + "|" + action);
  }
  std::vector<std::string> heard;
};

class Opener final : public qixvUrlOpenTarget {
 public:
  // An empty address is recorded like any other, which keeps a call with "" distinct from no call
  // at all.
  void OpenUrl(const qixString& url) override { queued.push_back(url); }
  std::vector<std::string> queued;
};

// The container starts with the class for two buttons; the test of extra buttons expects it to
// change at the third button and to return when that one goes.
const char* const kButtons =
    "<div id='gobuttons' class='twobuttoncontainer'>"
    "<button id='ok' class='button'>[Ok]</button><button id='cancel' class='button'>[Cancel]</button></div>";

class InputBoxTest : public DialogTest {
 protected:
  void SetUp() override
  {
    // The base set-up runs first because the context, settings and languages used below belong to
    // the base fixture.
    DialogTest::SetUp();
    WriteDocument("inputbox", FrameDocument("<input type='text' id='genericinput'/>" + std::string(kButtons),
                                            kAllHandles, "button { display: inline-block; focus: auto; }"));
    box = std::make_unique<qixvInputBox>(nullptr, settings, languages);
    box->Load(context);
  }
  void TearDown() override
  {
    // The box lives in the base fixture's context, so it has to go before the base tears down;
    // left to the member's destructor it would outlive TearDown.
    box.reset();
    DialogTest::TearDown();
  }
  // Searches the document anew at each call, so a button that was removed comes back as nullptr
  // rather than as a stale pointer.
  Element* Get(const char* id) const { return Find(box->GetDocument(), id); }
  Rocket::Controls::ElementFormControlInput* Field() const
  {
    // Gives nullptr if the element is absent or is not a form input; callers use the result
    // unchecked, so the document must contain this field.
    return dynamic_cast<Rocket::Controls::ElementFormControlInput*>(Get("genericinput"));
  }
  void Type(const qixString& text)
  {
    // The value is set before the event is sent, so whoever reads the field while handling
    // "change" sees the new text.
    Field()->SetValue(text);
    Field()->DispatchEvent("change", Rocket::Core::Dictionary(), false);
  }

  std::unique_ptr<qixvInputBox> box;
  // Destroyed before the box by member order, which does no harm because TearDown has already
  // dropped the box.
  InputBoxAnswers answers;
};

TEST_F(InputBoxTest, ShowFillsTheBoxAndSelectsTheText)
{
  box->Show(&answers, "[Rename]", "edit", "slide 1");
  EXPECT_TRUE(box->IsVisible());
  EXPECT_TRUE(box->IsAutoHeight());
  EXPECT_EQ(Get("title")->GetInnerRML(), "[Rename]");
  EXPECT_EQ(box->GetText(), "slide 1");
  EXPECT_FALSE(Get("ok")->IsClassSet("disabled"));
  EXPECT_EQ(context->GetFocusElement(), Field());
  // The cast is valid because the fixture's document declares the field with type='text'.
  auto* widget = static_cast<Rocket::Controls::InputTypeText*>(Field()->GetInputType())->GetWidget();
  // The selection starts at 0 and covers all 7 characters of "slide 1", so typing replaces the old
  // text.
  EXPECT_EQ(widget->GetSelectionBegin(), 0);
  EXPECT_EQ(widget->GetSelectionLength(), 7);
  // The height follows the content: no top or bottom size handles.
  EXPECT_EQ(Get("sizeb"), nullptr);
  EXPECT_NE(Get("sizel"), nullptr);
}

TEST_F(InputBoxTest, AnEmptyTextRefusesOk)
{
  box->Show(&answers, "[Name]", "edit", "x");
  Type("");
  EXPECT_TRUE(Get("ok")->IsClassSet("disabled"));
  Get("ok")->Click();
  // The focus must leave the field first: Return pressed in the field is ignored whatever the text
  // is and would prove nothing about the empty text.
  Get("ok")->Focus();
  Press(Input::KI_RETURN);
  EXPECT_TRUE(box->IsVisible());
  EXPECT_TRUE(answers.heard.empty());
  Type("y");
  EXPECT_FALSE(Get("ok")->IsClassSet("disabled"));
  Get("ok")->Click();
  EXPECT_FALSE(box->IsVisible());
  // One single entry shows that the two refused attempts were dropped and not delivered later.
  EXPECT_EQ(answers.heard, std::vector<std::string>{"y|ok|ok"});
}

// The key decides the answer, not the button under the focus: Return on "cancel" still answers ok
// with the text.
TEST_F(InputBoxTest, KeysActOnlyFromTheButtons)
{
  struct Case {
    const char* name;
    const char* focus;
    KeyIdentifier key;
    const char* heard;  // nullptr: the box stays open
  };
  const Case cases[] = {
      {"escape on ok", "ok", Input::KI_ESCAPE, "abc|not ok|cancel"},
      {"return on cancel", "cancel", Input::KI_RETURN, "abc|ok|ok"},
      {"keypad enter on ok", "ok", Input::KI_NUMPADENTER, "abc|ok|ok"},
      {"return in the field", "genericinput", Input::KI_RETURN, nullptr},
      {"escape in the field", "genericinput", Input::KI_ESCAPE, nullptr},
      {"tab on ok", "ok", Input::KI_TAB, nullptr},
      {"a letter on cancel", "cancel", Input::KI_A, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder is shared by all cases, so an earlier answer would otherwise show up in the
    // next comparison.
    answers.heard.clear();
    // After a case that expects no answer the box is still open, so Show also has to start afresh
    // on a visible box.
    box->Show(&answers, "[Name]", "edit", "abc");
    // Show leaves the focus in the field. If moving it failed unnoticed, the key would go to the
    // field and the Tab and letter cases could pass for the wrong reason.
    ASSERT_TRUE(Get(c.focus)->Focus());
    Press(c.key);
    if (c.heard == nullptr) {
      EXPECT_TRUE(box->IsVisible());
      EXPECT_TRUE(answers.heard.empty());
    } else {
      EXPECT_FALSE(box->IsVisible());
      EXPECT_EQ(answers.heard, std::vector<std::string>{c.heard});
    }
  }
}

TEST_F(InputBoxTest, KeysWhileComposingBelongToTheComposition)
{
  box->Show(&answers, "[Name]", "edit", "abc");
  auto* widget = static_cast<Rocket::Controls::InputTypeText*>(Field()->GetInputType())->GetWidget();
  widget->SetComposition(u"\u304b", 1);
  ASSERT_TRUE(Field()->IsComposing());
  // The key reaches the box through the document's capture binding; with
  // the field composing, Return is not "ok" even from a button's target.
  Rocket::Core::Dictionary parameters;
  parameters.Set("key_identifier", static_cast<int>(Input::KI_RETURN));
  // The event is sent straight to the button while the field goes on composing, so only the
  // composition can hold Return back.
  Get("ok")->DispatchEvent("keydown", parameters, true);
  EXPECT_TRUE(box->IsVisible());
  EXPECT_TRUE(answers.heard.empty());
  // An empty composition ends the composing state. The same event then answers, and the text is
  // "abc" with nothing left over from the composition.
  widget->SetComposition(u"", 0);
  Get("ok")->DispatchEvent("keydown", parameters, true);
  EXPECT_EQ(answers.heard, std::vector<std::string>{"abc|ok|ok"});
}

TEST_F(InputBoxTest, AnAnswerMayAskAgain)
{
  // A listener that refuses the name and asks again: the click that
  // answered is heard once, though it reaches the document after the box
  // was shown anew.
  class Again final : public qixvInputBoxListener {
   public:
    explicit Again(qixvInputBox& owner) : box(owner) {}
    void OnInputBoxResult(const qixString& text, bool, const qixString& action) override
    {
      heard.push_back(text + "|" + action);
      // Only the first answer asks again; doing so each time would reopen the box after the final
      // Return. The text goes from "slide" to "slide 2".
      if (heard.size() == 1) box.Show(this, "[Taken]", "edit", text + " 2");
    }
    qixvInputBox& box;
    std::vector<std::string> heard;
  } again(*box);
  box->Show(&again, "[Name]", "edit", "slide");
  Get("ok")->Click();
  // Show ran inside the listener's call, so the box must not hide itself once that call returns.
  EXPECT_TRUE(box->IsVisible());
  EXPECT_EQ(Get("title")->GetInnerRML(), "[Taken]");
  ASSERT_TRUE(Get("cancel")->Focus());
  Press(Input::KI_RETURN);
  EXPECT_FALSE(box->IsVisible());
  EXPECT_EQ(again.heard, (std::vector<std::string>{"slide|ok", "slide 2|ok"}));
}

TEST_F(InputBoxTest, ExtraButtonsAndTheirContainerClasses)
{
  Element* third = box->AddButton("keep", "Keep <both>");
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->GetTagName(), "button");
  EXPECT_TRUE(third->IsClassSet("thirdButton"));
  // The label is taken as text, not markup: its angle brackets come back escaped.
  EXPECT_EQ(third->GetInnerRML(), "Keep &lt;both&gt;");
  Element* container = Get("gobuttons");
  EXPECT_TRUE(container->IsClassSet("threebuttoncontainer"));
  EXPECT_FALSE(container->IsClassSet("twobuttoncontainer"));
  EXPECT_FALSE(box->GetDocument()->IsClassSet("inputBoxFour"));
  box->AddButton("merge", "Merge");
  EXPECT_EQ(box->GetButtonCount(), 4);
  EXPECT_TRUE(box->GetDocument()->IsClassSet("inputBoxFour"));

  // Neither call may change the count of 4: "ok" belongs to the box itself and cannot be removed,
  // and an unknown id is ignored.
  box->RemoveButton("ok");
  box->RemoveButton("nothing");
  EXPECT_EQ(box->GetButtonCount(), 4);
  box->RemoveButton("merge");
  EXPECT_EQ(box->GetButtonCount(), 3);
  EXPECT_FALSE(box->GetDocument()->IsClassSet("inputBoxFour"));
  EXPECT_TRUE(container->IsClassSet("threebuttoncontainer"));
  EXPECT_EQ(Get("merge"), nullptr);

  box->Show(&answers, "[Name]", "edit", "abc");
  Get("keep")->Click();
  // An extra button reports its own id as the action and counts as not ok, yet the text is still
  // handed over.
  EXPECT_EQ(answers.heard, std::vector<std::string>{"abc|not ok|keep"});
  box->RemoveButton("keep");
  EXPECT_TRUE(container->IsClassSet("twobuttoncontainer"));
  EXPECT_FALSE(container->IsClassSet("threebuttoncontainer"));
}

// The same arrangement for the URL window, whose document has only the field and two buttons,
// without a button container.
class GoToUrlTest : public DialogTest {
 protected:
  void SetUp() override
  {
    DialogTest::SetUp();
    WriteDocument("gotourl", FrameDocument("<input type='text' id='url'/><button id='ok'>Ok</button>"
                                           "<button id='cancel'>Cancel</button>",
                                           "", "button { display: inline-block; focus: auto; }"));
    window = std::make_unique<qixvGoToUrl>(nullptr, &opener, settings, languages);
    window->Load(context);
  }
  void TearDown() override
  {
    // Dropped before the base tears down the context that the window was loaded into.
    window.reset();
    DialogTest::TearDown();
  }
  Element* Get(const char* id) const { return Find(window->GetDocument(), id); }

  // Declared before the window, which keeps a pointer to it, so that it is destroyed after the
  // window.
  Opener opener;
  std::unique_ptr<qixvGoToUrl> window;
};

TEST_F(GoToUrlTest, OkQueuesWhatTheFieldHoldsAndCancelNothing)
{
  window->Show("https://slides.example/view?id=1");
  EXPECT_TRUE(window->IsVisible());
  EXPECT_FALSE(window->IsAutoHeight());
  EXPECT_EQ(Get("icon")->GetAttribute<Rocket::Core::String>("class", ""), "goToUrl");
  EXPECT_EQ(context->GetFocusElement(), Get("url"));
  Get("cancel")->Click();
  EXPECT_FALSE(window->IsVisible());
  EXPECT_TRUE(opener.queued.empty());

  // Unlike the input box, this window accepts an empty text: ok queues "" as the first entry.
  window->Show("");
  Get("ok")->Click();
  window->Show("https://slides.example/view?id=2");
  Press(Rocket::Core::Input::KI_RETURN);  // from the field itself
  EXPECT_FALSE(window->IsVisible());
  window->Show("kept");
  // Escape works from the field as well, and "kept" never reaches the opener. Four showings thus
  // leave two entries.
  Press(Rocket::Core::Input::KI_ESCAPE);
  EXPECT_EQ(opener.queued, (std::vector<std::string>{"", "https://slides.example/view?id=2"}));
}

}  // namespace
