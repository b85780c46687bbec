// Elements built in code, form-control values and avatar markup.
#include "foundation/qixException.h"
#include "rocket/Controls/ElementFormControlInput.h"
#include "rocket/Controls/ElementFormControlSelect.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "viewer/gui/qixvElementHelpers.h"

#include <gtest/gtest.h>

namespace {

using namespace qixvguitest;
using Rocket::Core::Element;

// Checks the helpers that create elements under a parent, read values back from form controls and
// turn an avatar and a name into markup. The element tests share one empty document, made anew in
// SetUp, and inspect the tag, attributes and place of what each helper returns. The avatar tests
// compare plain strings and need no context.
class ElementHelpersTest : public GuiContextTest {
 protected:
  void SetUp() override
  {
    GuiContextTest::SetUp();
    StartContext(100, 100);
    document = context->CreateDocument();
    // CreateDocument hands the caller a reference of its own. Giving it back leaves the context as
    // the owner, so the pointer is good only while the context keeps the document.
    document->RemoveReference();
  }
  Rocket::Core::ElementDocument* document = nullptr;
};

// Class names that start with "button" in any case give a button, and the inline flag is then
// ignored. Otherwise the flag picks span or div: "toolbutton" has the word in the wrong place and
// "butto" is one letter short.
TEST_F(ElementHelpersTest, ButtonsByClassPrefixInAnyCaseOtherwiseSpanOrDiv)
{
  const struct {
    const char* classes;
    bool isInline;
    const char* tag;
  } cases[] = {
      {"button", false, "button"},       {"ButtonDefault big", true, "button"},
      {"BUTTON", false, "button"},       {"buttoned", true, "button"},
      {"toolbutton", true, "span"},      {"toolbutton", false, "div"},
      {"", false, "div"},                {"butto", true, "span"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.classes);
    Element* element = CreateButtonElement(document, "b", c.classes, "Go", c.isInline);
    EXPECT_EQ(element->GetTagName(), c.tag);
    EXPECT_EQ(element->GetParentNode(), document);
    EXPECT_EQ(element->GetClassNames(), c.classes);
    // The one reference left is the parent's, so callers must not release the returned element.
    EXPECT_EQ(element->GetReferenceCount(), 1);
  }
  // The tag name alone would not prove that a real form control was made; the cast does.
  EXPECT_NE(dynamic_cast<Rocket::Controls::ElementFormControl*>(
                CreateButtonElement(document, "", "button", "", false)),
            nullptr);
}

TEST_F(ElementHelpersTest, ButtonTextIsEscapedAndAnEmptyTextAddsNothing)
{
  Element* escaped = CreateButtonElement(document, "less", "label", "a < b & c", false);
  // The text is taken as text, not parsed as markup, so its special characters come back as
  // entities.
  EXPECT_EQ(escaped->GetInnerRML(), "a &lt; b &amp; c");
  EXPECT_EQ(escaped->GetId(), "less");
  Element* empty = CreateButtonElement(document, "", "label", "", true);
  // Passing true also counts children outside the normal DOM, so no hidden text node can slip by.
  EXPECT_EQ(empty->GetNumChildren(true), 0);
  EXPECT_TRUE(empty->HasAttribute("id"));
  // The default "x" would come back if the attribute were missing; an empty result shows it is
  // there with an empty value.
  EXPECT_EQ(empty->GetAttribute("id", "x"), "");
}

TEST_F(ElementHelpersTest, ChildrenGoBeforeTheSiblingOrAtTheEnd)
{
  Element* last = CreateChildElement(document, "last", "", "div");
  // The last argument is the sibling to insert before, so this element comes first though it was
  // made second.
  Element* first = CreateChildElement(document, "first", "a b", "p", "*", last);
  EXPECT_EQ(document->GetChild(0), first);
  EXPECT_EQ(document->GetChild(1), last);
  EXPECT_TRUE(first->IsClassSet("b"));
  EXPECT_THROW(CreateChildElement(nullptr, "x", "", "div"), qixViewException);
  Element* picture = CreateImageElement(document, "pic", "icon", "gui/qixi.tga");
  EXPECT_EQ(picture->GetTagName(), "img");
  EXPECT_EQ(picture->GetAttribute("src", ""), "gui/qixi.tga");
  // With no picture path a div takes the place of the img and keeps the classes.
  Element* place = CreateImageElement(document, "nopic", "icon", "");
  EXPECT_EQ(place->GetTagName(), "div");
  EXPECT_TRUE(place->IsClassSet("icon"));
}

TEST_F(ElementHelpersTest, InputsAlwaysHaveTypeValueAndCharsButNameAndMaxLengthOnlyWhenGiven)
{
  // An empty name and a length limit of 0 mean the attribute is left out, while an empty type,
  // value or chars is still written.
  Element* bare = CreateInputElement(document, "bare", "", "", "", "", "", 0);
  EXPECT_FALSE(bare->HasAttribute("name"));
  EXPECT_FALSE(bare->HasAttribute("maxlength"));
  for (const char* attribute : {"type", "value", "chars"}) EXPECT_TRUE(bare->HasAttribute(attribute)) << attribute;

  Element* full = CreateInputElement(document, "full", "field", "text", "abc", "who", "0123456789", 12);
  EXPECT_EQ(full->GetAttribute("name", ""), "who");
  EXPECT_EQ(full->GetAttribute<int>("maxlength", 0), 12);
  EXPECT_EQ(GetFormControlValue(full), "abc");
  // A text input is a form control but not a select, so the select reader gives an empty string,
  // as the other reader does for a non-control and for null.
  EXPECT_EQ(GetSelectValue(full), "");
  EXPECT_EQ(GetFormControlValue(document), "");
  EXPECT_EQ(GetFormControlValue(nullptr), "");
}

TEST_F(ElementHelpersTest, SelectValueNeedsASelectedOption)
{
  Element* element = CreateSelectElement(document, "choice");
  EXPECT_EQ(element->GetClassNames(), "selectDefault");
  auto* select = dynamic_cast<Rocket::Controls::ElementFormControlSelect*>(element);
  // Stops the test here on a failed cast, since the lines below use the pointer.
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(GetSelectValue(select), "");
  select->Add("One", "1");
  select->Add("Two", "2");
  // Selection goes by index from 0, so 1 picks the second option, whose value is "2"; -1 below
  // clears the choice.
  select->SetSelection(1);
  EXPECT_EQ(GetSelectValue(select), "2");
  select->SetSelection(-1);
  EXPECT_EQ(GetSelectValue(select), "");
}

// An avatar starting with # becomes a lower-case background colour with initials on it; otherwise
// it is a picture number, with empty read as 0. An empty name gives "?", and initials are escaped,
// so "<b> xy" yields "&lt;x".
TEST(AvatarMarkupTest, InitialsOnTheColourOrAPictureNumber)
{
  const struct {
    const char* avatar;
    const char* name;
    const char* markup;
  } cases[] = {
      {"#FF8000", "John Smith", "<div style='background-color: #ff8000;' class='avatar avatarName'>JS</div>"},
      {"#0a0B0c", "anna maria lopez", "<div style='background-color: #0a0b0c;' class='avatar avatarName'>al</div>"},
      {"#000000", "Jean-Luc", "<div style='background-color: #000000;' class='avatar avatarName'>JL</div>"},
      {"#000000", "John S", "<div style='background-color: #000000;' class='avatar avatarName'>J</div>"},
      {"#000000", "", "<div style='background-color: #000000;' class='avatar avatarName'>?</div>"},
      {"#000000", "<b> xy", "<div style='background-color: #000000;' class='avatar avatarName'>&lt;x</div>"},
      {"3", "John Smith", "<div class='avatar avatarImage avatar3'></div>"},
      {"", "John Smith", "<div class='avatar avatarImage avatar0'></div>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.avatar) + " " + c.name);
    EXPECT_EQ(AvatarMarkup(c.avatar, c.name), c.markup);
  }
  // The number does not fit in 32 bits and is refused with an exception.
  EXPECT_THROW(AvatarMarkup("99999999999", "x"), qixException);
}

// The second initial follows the last space, or a hyphen if there is no space: "ab-cd ef" gives
// "ae". It is dropped when it is the name's final character, as in "山田 太". Initials are cut by
// UTF-8 character, so "É" keeps both its bytes, and a stray lead byte counts as one character.
TEST(AvatarMarkupTest, InitialsAreWholeCharacters)
{
  const struct {
    const char* name;
    const char* initials;
  } cases[] = {
      {"Émile Zola", "ÉZ"},         {"山田 太郎", "山太"},  {"Ölçer-Şahin", "ÖŞ"},
      {"山田 太", "山"},              {"Ω", "Ω"},            {"\xC3 x", "\xC3"},
      {"a b-c", "ab"},              {"ab-cd ef", "ae"},    {"  x", " "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AvatarInitials(c.name), c.initials);
  }
}

}  // namespace
