// The window's input-method handler: compositions reach the focused text
// field as "imemessage" only while it carries "ime"; the input-language
// message.
#include "../../rocket/ControlsTestSupport.h"
#include "viewer/gui/rocket/qixvImeHandler.h"
#include "viewer/gui/rocket/qixvTextInputIme.h"

namespace {

using namespace rockettest;

// Drives a qixvImeHandler against a context that holds a text field and a check box, and watches
// its two outlets. The spy on the field records the imemessage events that arrive there, and the
// callback given to the handler gathers the texts it would show. SetUp installs the text-input
// hooks before it shows the body, and the tests then differ mainly in which element has the focus
// when the handler is called.
class ImeHandlerTest : public ControlsTest {
 protected:
  void SetUp() override
  {
    ControlsTest::SetUp();
    qixvInstallTextInputIme();
    system.terms["[InputLanguageChanged]"] = "Input language changed";
    document = ShowBody("<input id='field' value='ab'/><input id='box' type='checkbox'/>");
    field = document->GetElementById("field");
    field->AddEventListener("imemessage", &spy, true);
    ime = std::make_unique<qixvImeHandler>(
        context, [this](const std::string& kind, const std::string& text) { shown.push_back(kind + ": " + text); });
  }
  void TearDown() override
  {
    field->RemoveEventListener("imemessage", &spy, true);
    ControlsTest::TearDown();
    // The hooks are static, so they would outlive this test and act on the text fields of later
    // ones.
    WidgetTextInput::SetHooks({});
  }

  class Spy final : public EventListener {
   public:
    std::vector<std::pair<String, int>> messages;
    void ProcessEvent(Event& event) override
    {
      // The defaults keep an absent parameter apart from an empty composition with the cursor at
      // 0.
      messages.emplace_back(event.GetParameter<String>("compositionstring", "<none>"),
                            event.GetParameter<int>("cursorpos", -1));
      EXPECT_FALSE(event.GetParameters()->Contains("nocandidates"));
    }
  };

  ElementDocument* document = nullptr;
  Element* field = nullptr;
  Spy spy;
  std::vector<std::string> shown;
  std::unique_ptr<qixvImeHandler> ime;
};

TEST_F(ImeHandlerTest, CompositionsReachTheFocusedField)
{
  field->Focus();
  // Three characters, one beyond the Basic Multilingual Plane: the cursor
  // after the third counts four UTF-16 units.
  const std::string three = "\xE3\x81\x8B\xF0\xA0\x80\x80\xE3\x81\x98";
  EXPECT_TRUE(ime->HandleComposition(three, 3));
  ASSERT_EQ(spy.messages.size(), 1u);
  EXPECT_EQ(spy.messages[0], std::make_pair(String(three), 4));
  EXPECT_TRUE(field->IsComposing());
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(ime->GetCaretRect(x, y, w, h));
  EXPECT_EQ(h, 12);
  // Longer than the 32 units another system would read: whole.
  std::string longer;
  // Each character takes three bytes but one UTF-16 unit, so 120 bytes give a cursor and a
  // composition size of 40.
  for (int i = 0; i < 40; ++i) longer += "\xE3\x81\x8B";
  EXPECT_TRUE(ime->HandleComposition(longer, 40));
  EXPECT_EQ(spy.messages.back(), std::make_pair(String(longer), 40));
  EXPECT_EQ(static_cast<InputTypeText*>(static_cast<ElementFormControlInput*>(field)->GetInputType())
                ->GetWidget()
                ->GetComposition()
                .size(),
            40u);
  // The end of the composition.
  EXPECT_TRUE(ime->HandleComposition("", 0));
  EXPECT_FALSE(field->IsComposing());
}

TEST_F(ImeHandlerTest, NothingIsSentWithoutTheImeMarker)
{
  EXPECT_FALSE(ime->HandleComposition("x", 1));  // no focus at all
  document->GetElementById("box")->Focus();
  EXPECT_FALSE(ime->HandleComposition("x", 1));
  // The check box still has the focus, so the message is shown but no event goes out.
  ime->HandleInputLanguageChanged();
  EXPECT_TRUE(spy.messages.empty());
  EXPECT_EQ(shown, (std::vector<std::string>{"info: Input language changed"}));
}

TEST_F(ImeHandlerTest, AnInputLanguageChangeShowsTheMessageAndSendsAnImeMessage)
{
  field->Focus();
  ime->HandleInputLanguageChanged();
  EXPECT_EQ(shown, (std::vector<std::string>{"info: Input language changed"}));
  ASSERT_EQ(spy.messages.size(), 1u);
  EXPECT_EQ(spy.messages[0], std::make_pair(String(), 0));
}

}  // namespace
