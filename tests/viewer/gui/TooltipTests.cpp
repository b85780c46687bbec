// The view's tooltip: the kind of box chosen by the ids in the markup, the
// width limit of a tag text, no rebuild for the same markup, and a place
// kept 20 px inside the view's right and bottom edges.
#include "foundation/qixException.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/style/Property.h"
#include "tests/viewer/gui/DialogTestSupport.h"
#include "viewer/gui/qixvTooltip.h"

#include <gtest/gtest.h>

namespace {

using namespace qixvguitest;

class TooltipTest : public DialogTest {
 protected:
  void SetUp() override
  {
    DialogTest::SetUp();
    // A box without frame, so that its width is its content's.
    WriteDocument("tooltip", "<rml><head><style>body { position: absolute; } .tooltip { padding: 0px; }"
                             "span { display: inline-block; height: 10px; }</style></head>"
                             "<body id='annotationTag' class='start'></body></rml>");
    tooltip = std::make_unique<qixvTooltip>(context);
  }
  void TearDown() override
  {
    tooltip.reset();
    DialogTest::TearDown();
  }
  const Rocket::Core::Property* Local(const char* name) const
  {
    return tooltip->GetDocument()->GetLocalProperty(name);
  }
  static std::string Span(const char* id, int width)
  {
    return "<span id='" + std::string(id) + "' style='width: " + std::to_string(width) + "px;'></span>";
  }

  std::unique_ptr<qixvTooltip> tooltip;
};

TEST_F(TooltipTest, TheIdsInTheMarkupChooseTheBoxAndItsSize)
{
  // Tag text: as wide as the text, at most 1000 px.
  tooltip->SetMarkup(Span("tagtext", 1200));
  EXPECT_EQ(tooltip->GetBox()->GetId(), "annotationTag");
  EXPECT_EQ(tooltip->GetBox()->GetClassNames(), "");
  ASSERT_NE(Local("width"), nullptr);
  EXPECT_EQ(Local("width")->unit, Rocket::Core::Property::PX);
  EXPECT_FLOAT_EQ(Local("width")->number, 1000.0f);
  tooltip->SetMarkup(Span("tagtext", 240));
  EXPECT_FLOAT_EQ(Local("width")->number, 240.0f);

  // A preview wins over a tag text inside it.
  tooltip->SetMarkup("<div id='tooltipPreview'>" + Span("tagtext", 100) + "</div>");
  EXPECT_EQ(tooltip->GetBox()->GetId(), "tooltipPrev");
  EXPECT_EQ(Local("width")->unit, Rocket::Core::Property::DP);
  EXPECT_FLOAT_EQ(Local("width")->number, 834.0f);
  EXPECT_EQ(Local("height"), nullptr);

  // An annotation's tooltip: as wide as its rightmost span.
  tooltip->SetMarkup("<div>" + Span("tagtextpadded", 120) + "</div><div>" + Span("", 310) + "</div>");
  EXPECT_EQ(tooltip->GetBox()->GetId(), "annotationTag");
  EXPECT_EQ(tooltip->GetBox()->GetClassNames(), "tooltip");
  EXPECT_FLOAT_EQ(Local("width")->number, 310.0f);
  EXPECT_TRUE(Local("height")->IsKeyword("auto"));

  // Plain markup: 512 dp wide and as tall as its text, its classes
  // unchanged.
  tooltip->SetMarkup("plain words");
  EXPECT_EQ(tooltip->GetBox()->GetClassNames(), "tooltip");
  EXPECT_FLOAT_EQ(Local("width")->number, 512.0f);
  EXPECT_TRUE(Local("height")->IsKeyword("auto"));
  tooltip->Place(10, 200, 800, 240);
  EXPECT_GE(tooltip->GetTop(), 0) << "a plain tooltip stays in a low view";
}

// A tag text of several lines (a browser entry's card) is as wide as its
// widest line, whichever line that is.
TEST_F(TooltipTest, ATagTextOfSeveralLinesIsAsWideAsItsWidestLine)
{
  const auto card = [&](const std::string& lines) {
    tooltip->SetMarkup("<span id='tagtext' style='display: inline; white-space: nowrap;'>" + lines + "</span>");
    return Local("width") != nullptr ? Local("width")->number : -1.0f;
  };
  const float wide = card("a much longer second line");
  ASSERT_GT(wide, card("short")) << "the texts are not laid out";
  EXPECT_FLOAT_EQ(card("short<br/>a much longer second line"), wide);
  EXPECT_FLOAT_EQ(card("a much longer second line<br/>short"), wide);
}

TEST_F(TooltipTest, TheSameMarkupIsNotBuiltAgain)
{
  tooltip->SetMarkup(Span("tagtext", 50));
  Rocket::Core::Element* content = tooltip->GetDocument()->GetElementById("tagtext");
  tooltip->SetMarkup(Span("tagtext", 50));
  EXPECT_EQ(tooltip->GetBuilds(), 1);
  EXPECT_EQ(tooltip->GetDocument()->GetElementById("tagtext"), content);
  tooltip->SetMarkup(Span("tagtext", 51));
  EXPECT_EQ(tooltip->GetBuilds(), 2);
}

TEST_F(TooltipTest, APlaceNearTheRightOrBottomEdgeMovesInside)
{
  tooltip->SetMarkup(Span("tagtext", 300));
  ASSERT_FLOAT_EQ(tooltip->GetDocument()->GetOffsetWidth(), 300.0f);
  struct Case {
    int x, y, left, top;
  };
  // The box is 300 x 10 in an 800 x 600 view.
  for (const Case& c : {Case{790, 100, 480, 100}, Case{100, 595, 100, 570}, Case{470, 570, 470, 570},
                        Case{481, 571, 480, 570}}) {
    tooltip->Place(c.x, c.y, 800, 600);
    EXPECT_EQ(tooltip->GetLeft(), c.left) << c.x;
    EXPECT_EQ(tooltip->GetTop(), c.top) << c.y;
    EXPECT_FLOAT_EQ(Local("left")->number, static_cast<float>(c.left));
  }
  // Wider than the view: it starts left of it.
  tooltip->SetMarkup(Span("tagtext", 900));
  tooltip->Place(5, 5, 800, 600);
  EXPECT_EQ(tooltip->GetLeft(), 800 - 900 - 20);
}

TEST_F(TooltipTest, ACaptureHidesAShownTooltipOnlyWhileItLasts)
{
  tooltip->SetMarkup(Span("tagtext", 50));
  tooltip->Show(true);
  tooltip->SetCapturing(true);
  EXPECT_FALSE(tooltip->GetDocument()->IsVisible());
  tooltip->SetCapturing(false);
  EXPECT_TRUE(tooltip->GetDocument()->IsVisible());
  tooltip->Show(false);
  tooltip->SetCapturing(true);
  tooltip->SetCapturing(false);
  EXPECT_FALSE(tooltip->GetDocument()->IsVisible());
}

TEST_F(TooltipTest, AMissingDocumentOrBoxIsAFileError)
{
  tooltip.reset();
  WriteDocument("tooltip", "<rml><body id='other'></body></rml>");
  EXPECT_THROW(qixvTooltip{context}, qixException);
  std::filesystem::remove(folder / "gui" / "tooltip.rml");
  EXPECT_THROW(qixvTooltip{context}, qixException);
}

}  // namespace
