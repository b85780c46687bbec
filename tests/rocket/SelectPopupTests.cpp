// The open list of a select is a pop-up: no clipping ancestor cuts it, it
// takes the clicks on its options, and it opens where it fits in the
// context (the fixture's context is 800 x 600).
#include "ControlsTestSupport.h"

namespace {

using namespace rockettest;

String Options(int count)
{
  String rml;
  for (int i = 0; i < count; ++i)
    rml += "<option value='v" + std::to_string(i) + "'>Option " + std::to_string(i) + "</option>";
  return rml;
}

class SelectPopupTest : public ControlsTest {
 protected:
  ElementFormControlSelect* Open(const String& body, const String& style = String())
  {
    ElementDocument* document = ShowBody(body, style);
    auto* select = dynamic_cast<ElementFormControlSelect*>(document->GetElementById("s"));
    if (select == nullptr) return nullptr;
    Click(Centre(select).x, Centre(select).y);
    context->Update();
    context->Render();
    return select->IsOpen() ? select : nullptr;
  }

  Element* Box(ElementFormControlSelect* select)
  {
    for (int i = 0; i < select->GetNumChildren(true); ++i)
      if (select->GetChild(i)->GetTagName() == "selectbox") return select->GetChild(i);
    return nullptr;
  }

  // The option's border box lies inside the context.
  static bool InsideContext(Element* option)
  {
    const Vector2f corner = option->GetAbsoluteOffset(Box::BORDER);
    const Vector2f size = option->GetBox().GetSize(Box::BORDER);
    return corner.x >= 0 && corner.y >= 0 && corner.x + size.x <= 800 && corner.y + size.y <= 600;
  }
};

TEST_F(SelectPopupTest, AClippingAncestorNeitherCutsNorHidesTheList)
{
  ElementFormControlSelect* select =
      Open("<div id='clip'><select id='s'>" + Options(5) + "</select></div><p id='after'>after</p>",
           "#clip { height: 30px; overflow: hidden; }");
  ASSERT_NE(select, nullptr);
  ChangeRecorder changes;
  select->AddEventListener("change", &changes);
  Element* last = select->GetOption(4);
  const Vector2f target = Centre(last);
  ASSERT_GT(target.y, 30.0f);  // well outside the clipping box
  EXPECT_EQ(context->GetElementAtPoint(target), last);
  Click(target.x, target.y);
  EXPECT_EQ(select->GetSelection(), 4);
  EXPECT_EQ(changes.values, (std::vector<String>{"v4"}));
  EXPECT_FALSE(select->IsOpen());
  select->RemoveEventListener("change", &changes);
}

TEST_F(SelectPopupTest, ANearTheBottomListOpensUpwards)
{
  ElementFormControlSelect* select =
      Open("<select id='s'>" + Options(6) + "</select>", "#s { position: absolute; top: 558px; left: 760px; }");
  ASSERT_NE(select, nullptr);
  Element* box = Box(select);
  ASSERT_NE(box, nullptr);
  EXPECT_LE(box->GetAbsoluteOffset(Box::BORDER).y + box->GetBox().GetSize(Box::BORDER).y,
            select->GetAbsoluteOffset(Box::BORDER).y + 0.5f);
  for (int i = 0; i < select->GetNumOptions(); ++i) EXPECT_TRUE(InsideContext(select->GetOption(i))) << i;
  // The first option can be chosen where it stands.
  Click(Centre(select->GetOption(0)).x, Centre(select->GetOption(0)).y);
  EXPECT_EQ(select->GetSelection(), 0);
}

TEST_F(SelectPopupTest, AListTallerThanTheContextScrolls)
{
  // 80 options of 12 pixels: 960 pixels in a context 600 high.
  ElementFormControlSelect* select = Open("<select id='s'>" + Options(80) + "</select>");
  ASSERT_NE(select, nullptr);
  Element* box = Box(select);
  ASSERT_NE(box, nullptr);
  EXPECT_GE(box->GetAbsoluteOffset(Box::BORDER).y, 0.0f);
  EXPECT_LE(box->GetAbsoluteOffset(Box::BORDER).y + box->GetBox().GetSize(Box::BORDER).y, 600.5f);
  EXPECT_GT(box->GetScrollHeight(), box->GetClientHeight());
  // An option scrolled out of the box is not hit where it would lie.
  Element* hidden = select->GetOption(79);
  EXPECT_NE(context->GetElementAtPoint(Centre(hidden)), hidden);
}

}  // namespace
