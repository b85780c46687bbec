// The message box: equal button widths from its container's width, ids in
// lower case reported with the title, the close button reporting nothing,
// a new button list replacing the old one with its bindings, and outside
// text shown as text.
#include "foundation/qixException.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/style/Property.h"
#include "tests/viewer/gui/DialogTestSupport.h"
#include "viewer/gui/qixvMessageBox.h"

#include <gtest/gtest.h>

namespace {

using namespace qixvguitest;
using Rocket::Core::Element;

class MessageBoxAnswers final : public qixvMessageBoxListener {
 public:
  void OnMessageBoxResult(const qixString& title, const qixString& button) override
  {
    heard.push_back(title + "|" + button);
  }
  std::vector<std::string> heard;
};

class MessageBoxTest : public DialogTest {
 protected:
  void SetUp() override
  {
    DialogTest::SetUp();
    WriteDocument("messagebox",
                  FrameDocument("<div id='messageboxmessage'></div><div id='messagebuttons'></div>", "",
                                "#messagebuttons { width: 300px; } .button { display: inline-block; }"));
    box = std::make_unique<qixvMessageBox>(nullptr, settings, languages);
    box->Load(context);
  }
  void TearDown() override
  {
    box.reset();
    DialogTest::TearDown();
  }
  Element* Buttons() const { return Find(box->GetDocument(), "messagebuttons"); }

  std::unique_ptr<qixvMessageBox> box;
  MessageBoxAnswers answers;
};

float Number(Element* element, const char* property)
{
  const Rocket::Core::Property* value = element->GetLocalProperty(property);
  return value == nullptr ? -1.0f : value->number;
}

TEST_F(MessageBoxTest, ButtonsShareTheContainerAndReportTheirKeyInLowerCase)
{
  box->Show(&answers, "[CountDeleteAll]", "info", {"Ok", "Cancel", "AnnotationDeleteAllIncCounters"}, "[Sure]", false);
  ASSERT_TRUE(box->IsVisible());
  ASSERT_EQ(Buttons()->GetNumChildren(), 3);
  const char* const ids[] = {"ok", "cancel", "annotationdeleteallinccounters"};
  for (int i = 0; i < 3; ++i) {
    Element* button = Buttons()->GetChild(i);
    EXPECT_EQ(button->GetId(), ids[i]);
    EXPECT_TRUE(button->IsClassSet("button"));
    EXPECT_EQ(Number(button, "width"), 62.0f);  // (300 - 2 * 8) / 3 - 32, cut
    EXPECT_EQ(Number(button, "margin-left"), i == 0 ? -1.0f : 8.0f);
  }
  EXPECT_EQ(Buttons()->GetChild(0)->GetInnerRML(), "[Ok]");
  EXPECT_EQ(Find(box->GetDocument(), "title")->GetInnerRML(), "[CountDeleteAll]");
  EXPECT_EQ(Find(box->GetDocument(), "messageboxmessage")->GetInnerRML(), "[Sure]");
  EXPECT_EQ(Find(box->GetDocument(), "icon")->GetAttribute<Rocket::Core::String>("class", ""), "info");
  EXPECT_EQ(context->GetFocusElement()->GetOwnerDocument(), box->GetDocument());

  // A click on the caption is a click on the button.
  ASSERT_EQ(Buttons()->GetChild(2)->GetNumChildren(), 1);
  Buttons()->GetChild(2)->GetChild(0)->Click();
  EXPECT_FALSE(box->IsVisible());
  EXPECT_EQ(answers.heard, std::vector<std::string>{"[CountDeleteAll]|annotationdeleteallinccounters"});
  EXPECT_FALSE(settings.Has("windows\\messagebox", "visible"));  // not stored
}

TEST_F(MessageBoxTest, TheGapAndAllowanceFollowTheUiScale)
{
  // At 1.5 the gap is 12 and the allowance 48 pixels: (300 - 12) / 2 - 48.
  Rocket::Core::SetUiScale(1.5f);
  box->Show(&answers, "[T]", "info", qixvMessageBox::ButtonsYesNo, "", false);
  ASSERT_EQ(Buttons()->GetNumChildren(), 2);
  EXPECT_EQ(Number(Buttons()->GetChild(0), "width"), 96.0f);
  EXPECT_EQ(Number(Buttons()->GetChild(1), "margin-left"), 12.0f);
}

TEST_F(MessageBoxTest, TheCloseButtonReportsNothingAndStoresHidden)
{
  box->Show(&answers, "[T]", "info", qixvMessageBox::ButtonsOkCancel, "[M]", true);
  Find(box->GetDocument(), "closeWindow")->Click();
  EXPECT_FALSE(box->IsVisible());
  EXPECT_TRUE(answers.heard.empty());
  EXPECT_EQ(settings.Get("windows\\messagebox", "visible"), qixVariant(false));
}

TEST_F(MessageBoxTest, ANewListRemovesTheOldButtonsAndTheirBindings)
{
  box->Show(&answers, "[First]", "info", qixvMessageBox::ButtonsYesNoCancel, "", true);
  Element* old = Buttons()->GetChild(0);
  old->AddReference();  // keep the removed button alive to click it
  box->Show(&answers, "[Second]", "info", qixvMessageBox::ButtonsOk, "", false);
  ASSERT_EQ(Buttons()->GetNumChildren(), 1);
  EXPECT_EQ(Buttons()->GetChild(0)->GetId(), "ok");
  old->Click();
  EXPECT_TRUE(answers.heard.empty());
  EXPECT_TRUE(box->IsVisible());
  old->RemoveReference();
  // The key binding of the first show went too: the listener is the box's
  // only way in, and a key press reaches no button.
  Press(Rocket::Core::Input::KI_RETURN);
  EXPECT_TRUE(box->IsVisible());
  Buttons()->GetChild(0)->Click();
  EXPECT_EQ(answers.heard, std::vector<std::string>{"[Second]|ok"});
}

TEST_F(MessageBoxTest, AnAnswerMayShowTheNextBox)
{
  // A listener that asks a second question from its answer replaces the
  // buttons, the clicked one included, while that click is dispatched.
  class Chain final : public qixvMessageBoxListener {
   public:
    explicit Chain(qixvMessageBox& owner) : box(owner) {}
    void OnMessageBoxResult(const qixString& title, const qixString& button) override
    {
      heard.push_back(title + "|" + button);
      if (title == "[First]") box.Show(this, "[Second]", "info", qixvMessageBox::ButtonsOkCancel, "", false);
    }
    qixvMessageBox& box;
    std::vector<std::string> heard;
  } chain(*box);
  box->Show(&chain, "[First]", "info", qixvMessageBox::ButtonsYesNo, "", false);
  Buttons()->GetChild(0)->Click();
  EXPECT_TRUE(box->IsVisible());
  ASSERT_EQ(Buttons()->GetNumChildren(), 2);
  Buttons()->GetChild(1)->Click();
  EXPECT_FALSE(box->IsVisible());
  EXPECT_EQ(chain.heard, (std::vector<std::string>{"[First]|yes", "[Second]|cancel"}));
}

TEST_F(MessageBoxTest, ClicksOffTheButtonsKeepTheBoxOpen)
{
  // A button whose key is empty has an empty id.
  box->Show(&answers, "[T]", "info", {"", "Ok"}, "[M]", true);
  for (Element* element : {Find(box->GetDocument(), "messageboxmessage"), Buttons(), Buttons()->GetChild(0)}) {
    element->Click();
    EXPECT_TRUE(box->IsVisible());
  }
  Press(Rocket::Core::Input::KI_ESCAPE);  // keys choose nothing
  EXPECT_TRUE(box->IsVisible());
  EXPECT_TRUE(answers.heard.empty());
}

TEST_F(MessageBoxTest, AnExceptionsTextIsShownAsTextAndLoadsNothing)
{
  std::filesystem::create_directories(folder / "gui");
  WriteBytes(folder / "gui" / "evil.tga", MakeTga(2, 2, 24, false, [](int, int) {
               return std::array<std::uint8_t, 4>{255, 0, 0, 255};
             }));
  const qixException e(6, "<img src='evil.tga'/> & more", false);
  box->ShowException(&answers, "[Error]", e);
  Element* message = Find(box->GetDocument(), "messageboxmessage");
  EXPECT_EQ(CountTag(box->GetDocument(), "img"), 0u);
  EXPECT_NE(message->GetInnerRML().find("&lt;img src='evil.tga'/&gt; &amp; more"), std::string::npos)
      << message->GetInnerRML();
  ASSERT_EQ(message->GetNumChildren(), 1);
  context->Update();
  context->Render();
  for (const qixString& name : device->textureNames) EXPECT_EQ(name.find("evil"), std::string::npos) << name;
  ASSERT_EQ(Buttons()->GetNumChildren(), 1);
  EXPECT_EQ(Buttons()->GetChild(0)->GetId(), "ok");
}

}  // namespace
