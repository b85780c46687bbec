// The forms' check box: wrapped and plain, the description escaped, the
// tick and the caption.
#include "viewer/gui/qixvCheckbox.h"

#include "tests/viewer/gui/GuiWindowTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a small document with an empty form, in which CreateCheckboxElement builds its
// elements.
class Checkbox : public qixvguitest::GuiContextTest {
 protected:
  void SetUp() override
  {
    GuiContextTest::SetUp();
    StartContext(400, 300);
    document = context->LoadDocumentFromMemory("<rml><body><div id='form'></div></body></rml>");
    ASSERT_NE(document, nullptr);
    form = document->GetElementById("form");
  }
  void TearDown() override
  {
    // A failed load ends SetUp early, but TearDown still runs. The reference that loading returned
    // is given back before the base class takes the context down.
    if (document != nullptr)
      document->RemoveReference();
    GuiContextTest::TearDown();
  }
  Rocket::Core::ElementDocument* document = nullptr;
  Rocket::Core::Element* form = nullptr;
};

}  // namespace

TEST_F(Checkbox, WrappedWithDescriptionAndCaption)
{
  // Both flags are on here and both are off in the plain test.
  Rocket::Core::Element* box =
      CreateCheckboxElement(form, "searchAnd", "checkboxDefault", true, true, "a <b> & c", "[SearchAndText]", "1");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetTagName(), "input");
  EXPECT_EQ(box->GetAttribute<Rocket::Core::String>("type", ""), "checkbox");
  EXPECT_EQ(box->GetAttribute<Rocket::Core::String>("name", ""), "searchAnd");
  EXPECT_TRUE(box->HasAttribute("checked"));
  // The surrounding entry takes the box's name with "Parent" added as its id.
  Rocket::Core::Element* entry = document->GetElementById("searchAndParent");
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->IsClassSet("settingsEntry"));
  ASSERT_EQ(entry->GetNumChildren(), 2);
  EXPECT_TRUE(entry->GetChild(0)->IsClassSet("settingsDescription"));
  // The description is shown as text, so its angle brackets and ampersand must not act as markup.
  EXPECT_EQ(entry->GetChild(0)->GetInnerRML(), "a &lt;b&gt; &amp; c");
  Rocket::Core::Element* label = entry->GetChild(1);
  EXPECT_EQ(label->GetTagName(), "label");
  EXPECT_EQ(label->GetAttribute<Rocket::Core::String>("for", ""), "searchAnd");
  // The box lies inside the label that also names it in "for", with the caption's span after it.
  EXPECT_EQ(box->GetParentNode(), label);
  ASSERT_EQ(label->GetNumChildren(), 2);
  EXPECT_EQ(label->GetChild(1)->GetTagName(), "span");
}

TEST_F(Checkbox, PlainWithoutCaption)
{
  Rocket::Core::Element* box = CreateCheckboxElement(form, "searchLike", "checkboxDefault", false, false, "", "", "1");
  EXPECT_EQ(box->GetParentNode(), form);
  EXPECT_FALSE(box->HasAttribute("checked"));
  // The box is the form's only child: no entry, label or caption was made around it.
  EXPECT_EQ(form->GetNumChildren(), 1);
  EXPECT_EQ(document->GetElementById("searchLikeParent"), nullptr);
}
