// The popup form: the overlay's colour from the transparency, the form
// pushed back inside the overlay, confirmation by button and by Return
// (not while composing) with the values by id, the listener deciding
// whether the form closes, and cancellation by Escape and by the overlay.
#include "rocket/Controls/ElementFormControlInput.h"
#include "rocket/Controls/InputType.h"
#include "rocket/Controls/WidgetTextInput.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/style/Property.h"
#include "tests/viewer/gui/DialogTestSupport.h"
#include "viewer/gui/qixvPopupForm.h"

#include <gtest/gtest.h>

namespace {

using namespace qixvguitest;
using Rocket::Core::Element;
namespace Input = Rocket::Core::Input;

// Stands in for the code that opens a form. It counts the answers and, through "close", decides
// whether a confirmed form goes away.
class PopupFormAnswers final : public qixvPopupFormListener {
 public:
  bool OnPopupFormConfirm(qixvPopupForm&, const qixObjectMap<qixVariant>& values, void* context) override
  {
    ++confirms;
    // The values arrive by reference, so they are copied for the test to read after the call.
    last = values;
    lastContext = context;
    return close;
  }
  void OnPopupFormCancel(qixvPopupForm&) override { ++cancels; }

  bool close = true;
  int confirms = 0;
  int cancels = 0;
  qixObjectMap<qixVariant> last;
  void* lastContext = nullptr;
};

// The fixed size of the "core" box gives the placement test round numbers. "Column" has a capital
// so that a test can read the value back as "column", and the select starts on its second option.
const char* const kForm =
    "<div class='core' style='width: 200px; height: 80px;'>"
    "<span id='label'>Row</span><input type='text' id='row' value='3'/>"
    "<select id='kind'><option value='a'>A</option><option value='b' selected>B</option></select>"
    "<input type='text' id='Column' value='7'/><button id='popupConfirm'>Ok</button></div>";

class PopupFormTest : public DialogTest {
 protected:
  void SetUp() override
  {
    DialogTest::SetUp();
    // The styles matter to the tests: the container and the overlay are positioned absolutely
    // inside a parent of 600 by 400, the area the form is pushed back into.
    document = context->LoadDocumentFromMemory(
        "<rml><head><style>body { width: 800px; height: 600px; } div { display: block; }"
        " #parent { position: relative; width: 600px; height: 400px; }"
        " .popupContainer { position: absolute; } .popupBlocker { position: absolute; left: 0px; top: 0px;"
        " width: 100%; height: 100%; } input, button, select { display: inline-block; focus: auto; }"
        " button { width: 40px; }</style></head>"
        "<body><div id='parent'></div></body></rml>");
    ASSERT_NE(document, nullptr);
    document->Show();
    parent = document->GetElementById("parent");
  }
  void TearDown() override
  {
    // The form goes first, while the document that holds its elements is still there. The
    // document's reference goes next, before the base class takes down the context.
    form.reset();
    if (document != nullptr) document->RemoveReference();
    DialogTest::TearDown();
  }
  Element* Show(const std::string& markup, int left = 10, int top = 20, float transparency = 0.5f)
  {
    // The address of "answers" is also passed as the caller's context pointer, so a test can check
    // that it comes back unchanged.
    return form->Show(parent, left, top, markup, &answers, transparency);
  }
  static float Number(Element* element, const char* property)
  {
    // Looks just at properties set on the element itself. A value from the style sheet gives -1,
    // so the tests see what the form wrote.
    const Rocket::Core::Property* value = element->GetLocalProperty(property);
    return value == nullptr ? -1.0f : value->number;
  }
  bool Shown() const { return form->GetContainer()->GetProperty("display")->ToString() != "none"; }

  // Declared before the form, whose initialiser takes it by reference.
  PopupFormAnswers answers;
  std::unique_ptr<qixvPopupForm> form = std::make_unique<qixvPopupForm>(answers);
  Rocket::Core::ElementDocument* document = nullptr;
  Element* parent = nullptr;
};

// The alpha is 1 minus the transparency, times 255 and cut: 0.5 gives 127.5, so 127 or 7F. Values
// outside 0 to 1 are clamped first, so -3 counts as 0 and 7 as 1.
TEST(PopupFormColour, TheOverlaysAlphaFollowsTheTransparency)
{
  EXPECT_EQ(qixvPopupForm::BlockerColour(0.5f), "#0000007F");
  EXPECT_EQ(qixvPopupForm::BlockerColour(1.0f), "#00000000");
  EXPECT_EQ(qixvPopupForm::BlockerColour(0.0f), "#000000FF");
  EXPECT_EQ(qixvPopupForm::BlockerColour(-3.0f), "#000000FF");
  EXPECT_EQ(qixvPopupForm::BlockerColour(7.0f), "#00000000");
}

TEST_F(PopupFormTest, TheFormStandsInsideTheOverlay)
{
  // 500 + 200 passes the parent's width of 600, so left is pulled back, while top fits and stays.
  // The second show is the reverse case: 390 + 80 passes 400.
  Element* container = Show(kForm, 500, 20);
  ASSERT_EQ(container, form->GetContainer());
  EXPECT_TRUE(container->IsClassSet("popupContainer"));
  EXPECT_TRUE(container->IsClassSet("focusBlock"));
  EXPECT_TRUE(form->GetBlocker()->IsClassSet("popupBlocker"));
  EXPECT_EQ(Number(container, "width"), 200.0f);
  EXPECT_EQ(Number(container, "left"), 400.0f);  // 600 - 200
  EXPECT_EQ(Number(container, "top"), 20.0f);
  Show(kForm, 10, 390);
  EXPECT_EQ(Number(container, "left"), 10.0f);
  EXPECT_EQ(Number(container, "top"), 320.0f);  // 400 - 80
  // The first input has the focus, its text selected.
  EXPECT_EQ(context->GetFocusElement(), document->GetElementById("row"));
  EXPECT_EQ(form->GetBlocker()->GetProperty("background-color")->ToString().size() > 0, true);
}

TEST_F(PopupFormTest, ConfirmationHandsTheValuesByIdAndTheListenerDecides)
{
  Show(kForm);
  // With a refusal the form stays open and can be confirmed again. A caller uses this to keep the
  // form up when a value is wrong.
  answers.close = false;
  document->GetElementById("label")->Click();  // neither confirm nor overlay
  EXPECT_EQ(answers.confirms, 0);
  form->GetConfirm()->Click();
  EXPECT_EQ(answers.confirms, 1);
  EXPECT_TRUE(Shown());
  EXPECT_EQ(answers.lastContext, &answers);
  // Three controls give a value. The label and the confirm button have ids too but are left out.
  EXPECT_EQ(answers.last.size(), 3u);
  EXPECT_EQ(answers.last.Get("row").GetString(false), "3");
  EXPECT_EQ(answers.last.Get("column").GetString(false), "7");
  EXPECT_EQ(answers.last.Get("kind").GetString(false), "b");
  answers.close = true;
  Press(Input::KI_RETURN);  // the focus is in "row"
  EXPECT_EQ(answers.confirms, 2);
  EXPECT_FALSE(Shown());
  // The overlay must be hidden with the form, or it would go on catching clicks meant for the
  // parent.
  EXPECT_EQ(form->GetBlocker()->GetLocalProperty("display")->ToString(), "none");
}

TEST_F(PopupFormTest, ReturnWhileComposingDoesNothing)
{
  Show(kForm);
  // The cast to InputTypeText holds because "row" is declared with type='text'.
  auto* row = dynamic_cast<Rocket::Controls::ElementFormControlInput*>(document->GetElementById("row"));
  auto* widget = static_cast<Rocket::Controls::InputTypeText*>(row->GetInputType())->GetWidget();
  // While the input method is composing, Return and Escape belong to it: they accept or drop the
  // unfinished text and must not answer the form.
  widget->SetComposition(u"\u304b", 1);
  Press(Input::KI_RETURN);
  Press(Input::KI_ESCAPE);
  EXPECT_EQ(answers.confirms + answers.cancels, 0);
  EXPECT_TRUE(Shown());
}

TEST_F(PopupFormTest, EscapeAndTheOverlayCancel)
{
  Show(kForm);
  Press(Input::KI_ESCAPE);
  EXPECT_EQ(answers.cancels, 1);
  EXPECT_FALSE(Shown());
  // The same form object can be shown again after a cancel. Unlike a confirmation, a cancel gives
  // the listener no say, and the form closes.
  Show(kForm);
  EXPECT_TRUE(Shown());
  form->GetBlocker()->Click();
  EXPECT_EQ(answers.cancels, 2);
  EXPECT_EQ(answers.confirms, 0);
  EXPECT_FALSE(Shown());
}

// Two forms of one document, each with its "popupConfirm": a click on the
// shown form's own button confirms that form.
TEST_F(PopupFormTest, EachFormConfirmsWithItsOwnButton)
{
  // The first form is hidden after its Return but its elements stay in the document. The second
  // form's "popupConfirm" is then a duplicate id, and a search through the whole document could
  // find the wrong button.
  Show(kForm);
  Press(Input::KI_RETURN);
  ASSERT_FALSE(Shown());
  PopupFormAnswers otherAnswers;
  qixvPopupForm other(otherAnswers);
  Element* shown = other.Show(parent, 10, 20, kForm, nullptr, 0.5f);
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(other.GetConfirm(), nullptr);
  // The button sits in the "core" box and that box in the container, hence two steps up.
  EXPECT_EQ(other.GetConfirm()->GetParentNode()->GetParentNode(), shown) << "its own button";
  other.GetConfirm()->Click();
  EXPECT_EQ(otherAnswers.confirms, 1);
  EXPECT_EQ(answers.confirms, 1) << "the first form only from its Return";
}

TEST_F(PopupFormTest, MarkupWithoutConfirmGetsOne)
{
  // This markup has no "popupConfirm", so the form adds a button itself, directly in the container
  // and not inside the given box. It works like a button from the markup.
  Show("<div style='width: 120px; height: 30px;'><input type='text' id='name' value='x'/></div>");
  Element* confirm = form->GetConfirm();
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->GetId(), "popupConfirm");
  EXPECT_EQ(confirm->GetParentNode(), form->GetContainer());
  confirm->Click();
  EXPECT_EQ(answers.confirms, 1);
  EXPECT_EQ(answers.last.Get("name").GetString(false), "x");
  // The next show reuses the container and the overlay.
  Element* container = form->GetContainer();
  Show(kForm);
  EXPECT_EQ(form->GetContainer(), container);
  // One container and one overlay: showing a form again must not pile up more elements in the
  // parent.
  EXPECT_EQ(parent->GetNumChildren(), 2);
}

}  // namespace
