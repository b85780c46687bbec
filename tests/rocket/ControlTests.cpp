// Check boxes, radio groups, sliders, selects, labels and buttons, and the
// "change" events they send; element tooltips.
#include "ControlsTestSupport.h"

namespace {

using namespace rockettest;

// Gives null both for an unknown id and for an element that is not an input.
ElementFormControlInput* InputById(ElementDocument* document, const String& id)
{
  return dynamic_cast<ElementFormControlInput*>(document->GetElementById(id));
}

// --- Check boxes and radio buttons ---------------------------------------------------------

TEST_F(ControlsTest, CheckBoxesToggleOnPrimaryClicksAndReportTheirValue)
{
  ElementDocument* document = ShowBody(
      "<input type='checkbox' id='box' value='yes' style='width: auto;'/>"
      "<input type='checkbox' id='plain' checked/>");
  ElementFormControlInput* box = InputById(document, "box");
  ElementFormControlInput* plain = InputById(document, "plain");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetType(), "checkbox");
  EXPECT_EQ(box->GetBox().GetSize(), Vector2f(16, 16));
  // Whether a box is submitted follows its tick, not whether it has a value.
  EXPECT_FALSE(box->IsSubmitted());
  EXPECT_TRUE(plain->IsSubmitted());
  EXPECT_TRUE(plain->IsPseudoClassSet("checked"));
  // Without a value attribute, a ticked box reports "on".
  EXPECT_EQ(plain->GetValue(), "on");
  ChangeRecorder changes;
  box->AddEventListener("change", &changes);
  const Vector2f centre = Centre(box);
  Click(centre.x, centre.y);
  EXPECT_TRUE(box->HasAttribute("checked"));
  EXPECT_TRUE(box->IsPseudoClassSet("checked"));
  Click(centre.x, centre.y, 1);  // another button changes nothing
  EXPECT_TRUE(box->HasAttribute("checked"));
  Click(centre.x, centre.y);
  EXPECT_FALSE(box->IsPseudoClassSet("checked"));
  // Space-less keyboard use: Return on the focused box clicks it.
  Type("{Return}");
  // No Focus call is needed before the key, as the clicks left the focus on the box.
  EXPECT_TRUE(box->HasAttribute("checked"));
  // Ticking reports the box's value and unticking an empty string. The click with button 1 has no
  // entry.
  EXPECT_EQ(changes.values, (std::vector<String>{"yes", "", "yes"}));
  // Code that ticks a box sends nothing.
  box->RemoveAttribute("checked");
  EXPECT_EQ(changes.values.size(), 3u);
  // The recorder lives on this test's stack while the document outlives the test body, so it is
  // taken off first.
  box->RemoveEventListener("change", &changes);
}

// A group is made of the radio buttons that share both a name and a form. Three of the buttons
// here stand outside any form, and "inner" has the same name as the first two but a form of its
// own.
TEST_F(ControlsTest, RadioButtonsOfOneNameTickOneAtATimeWithinTheirForm)
{
  ElementDocument* document = ShowBody(
      "<input type='radio' name='size' id='small' value='s' checked/>"
      "<input type='radio' name='size' id='large' value='l'/>"
      "<input type='radio' name='other' id='other' value='o' checked/>"
      "<form><input type='radio' name='size' id='inner' value='i' checked/></form>");
  ElementFormControlInput* small = InputById(document, "small");
  ElementFormControlInput* large = InputById(document, "large");
  ChangeRecorder changes;
  // Listening at the document hears the change events of all its radio buttons as they bubble, so
  // one sent by the button that loses its tick would be recorded too.
  document->AddEventListener("change", &changes);
  Click(Centre(large).x, Centre(large).y);
  EXPECT_FALSE(small->HasAttribute("checked"));
  EXPECT_TRUE(large->HasAttribute("checked"));
  EXPECT_TRUE(InputById(document, "other")->HasAttribute("checked"));
  EXPECT_TRUE(InputById(document, "inner")->HasAttribute("checked"));  // another form
  // A ticked radio button stays ticked when clicked again.
  Click(Centre(large).x, Centre(large).y);
  EXPECT_TRUE(large->HasAttribute("checked"));
  // Two clicks gave one entry: the second changed nothing, and "small" sent no event when it was
  // unticked.
  EXPECT_EQ(changes.values, (std::vector<String>{"l"}));
  // Ticking one from code unticks the group too, without an event.
  small->SetAttribute("checked", String());
  EXPECT_FALSE(large->HasAttribute("checked"));
  EXPECT_EQ(changes.values.size(), 1u);
  document->RemoveEventListener("change", &changes);
}

// A label finds its control either as the input inside it or through the id in its "for"
// attribute; "far" sits in another element to show that the place does not matter.
TEST_F(ControlsTest, LabelsClickTheirControl)
{
  ElementDocument* document = ShowBody(
      "<label id='wrapping'><span id='caption'>Caption</span><input type='checkbox' id='inside'/></label>"
      "<label id='pointing' for='far'>Far</label><div><input type='checkbox' id='far'/></div>");
  Element* caption = document->GetElementById("caption");
  Click(Centre(caption).x, Centre(caption).y);
  EXPECT_TRUE(InputById(document, "inside")->HasAttribute("checked"));
  // A click on the control itself toggles it once, not twice.
  Click(Centre(InputById(document, "inside")).x, Centre(InputById(document, "inside")).y);
  // The caption's click ticked the box, so a single toggle clears it. If the label also passed on
  // the click that bubbles up from the box, the box would end up ticked again.
  EXPECT_FALSE(InputById(document, "inside")->HasAttribute("checked"));
  Element* pointing = document->GetElementById("pointing");
  Click(Centre(pointing).x, Centre(pointing).y);
  EXPECT_TRUE(InputById(document, "far")->HasAttribute("checked"));
  // The click on the label also gives its control the focus.
  EXPECT_EQ(context->GetFocusElement(), InputById(document, "far"));
}

// The type attribute decides which inner parts an input has. Changing it swaps those parts while
// the element and its value stay.
TEST_F(ControlsTest, ChangingTheTypeRebuildsTheInput)
{
  ElementDocument* document = ShowBody("<input id='x' value='7'/>");
  ElementFormControlInput* input = InputById(document, "x");
  // The argument true also counts the parts a control builds for itself, which the plain count
  // leaves out.
  EXPECT_EQ(input->GetNumChildren(true), 4);  // text, selected text, selection, composition
  input->SetAttribute("type", String("range"));
  context->Update();
  EXPECT_EQ(input->GetType(), "range");
  EXPECT_EQ(input->GetValue(), "7");
  EXPECT_EQ(input->GetNumChildren(true), 5);  // track, marker, bar, two arrows
  // Nothing of the text field may stay on the element: no forceclip property of its own and no
  // text cursor, whose index is then -1.
  EXPECT_EQ(input->GetLocalProperty("forceclip"), nullptr);
  EXPECT_EQ(input->GetCursorIndex(), -1);
  // An unknown type falls back to a text field.
  input->SetAttribute("type", String("bogus"));
  EXPECT_EQ(input->GetType(), "text");
}

// --- Sliders -----------------------------------------------------------------------------------

struct SliderCase {
  // Becomes part of the test's name once its dashes are replaced.
  const char* name;
  // Pasted into the input tag as it stands, so the values use single quotes like the rest of the
  // tag.
  const char* attributes;
  const char* script;  // keys after focusing the slider
  const char* value;   // expected value
  // The values sent by change events, in order. It is empty where the starting value is only
  // corrected, since that sends no event.
  std::vector<String> changes;
};

const SliderCase kSliderCases[] = {
    {"value-kept", "min='0' max='10' step='1' value='4'", "", "4", {}},
    {"value-snaps-to-steps", "min='0' max='10' step='2' value='5'", "", "6", {}},
    {"value-clamped", "min='0' max='10' step='1' value='25'", "", "10", {}},
    {"steps-count-from-min", "min='1' max='10' step='3' value='5'", "", "4", {}},
    {"fractional-steps", "min='0' max='1' step='0.25' value='0.6'", "", "0.5", {}},
    {"keys-step", "min='0' max='10' step='2' value='4'", "{Right}{Right}{Left}", "6", {"6", "8", "6"}},
    {"keys-stop-at-the-ends", "min='0' max='10' step='5' value='5'", "{Right}{Right}{Right}", "10", {"10"}},
    {"home-and-end", "min='-5' max='5' step='1' value='0'", "{Home}{End}", "5", {"-5", "5"}},
};

// Joins the controls fixture with a table row, so the test below runs once for each SliderCase.
class SliderTest : public ControlsTest, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(SliderTest, KeepsItsValueWithinRangeAndSteps)
{
  const SliderCase& c = GetParam();
  ElementDocument* document = ShowBody("<input type='range' id='s' " + String(c.attributes) + "/>");
  ElementFormControlInput* slider = InputById(document, "s");
  ASSERT_NE(slider, nullptr);
  ChangeRecorder changes;
  slider->AddEventListener("change", &changes);
  // Typed keys go to the focused element, so the slider needs the focus before the script runs.
  slider->Focus();
  Type(c.script);
  EXPECT_EQ(slider->GetValue(), c.value);
  // The corrected value is written back to the attribute, so both ways of reading it must agree.
  EXPECT_EQ(slider->GetAttribute<String>("value", String()), c.value);
  EXPECT_EQ(changes.values, c.changes);
  slider->RemoveEventListener("change", &changes);
}

INSTANTIATE_TEST_SUITE_P(Values, SliderTest, ::testing::ValuesIn(kSliderCases),
                         [](const auto& info) {
                           String name = info.param.name;
                           // Test names may hold only letters, digits and underscores, so the
                           // dashes of the table have to go.
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Gives the slider parts fixed sizes so that the tests can work out positions in whole pixels.
class SliderPartsTest : public ControlsTest {
 protected:
  // The two 10-pixel arrows leave 100 of the 120 pixels to the track, and the 20-pixel bar can
  // travel 80 of those. Over ten steps that is 8 pixels a step. The pixel numbers in the tests
  // below rest on these sizes.
  static constexpr const char* kSliderStyle =
      "input { width: 120px; height: 10px; }"
      "sliderarrowdec, sliderarrowinc { width: 10px; }"
      "sliderbar { width: 20px; }"
      "sliderdefault { width: 4px; }";

  // Shows a horizontal slider with the sizes above and returns it laid out. The attributes are
  // pasted into its tag.
  ElementFormControlInput* MakeSlider(const String& attributes)
  {
    ElementDocument* document =
        ShowBody("<input type='range' id='s' " + attributes + "/>", kSliderStyle);
    ElementFormControlInput* slider = InputById(document, "s");
    context->Update();  // the parts' own styles arrive
    return slider;
  }

  // Finds the first direct child with the given tag, the control's own parts included, or gives
  // null when there is none.
  Element* Part(Element* slider, const String& tag)
  {
    for (int i = 0; i < slider->GetNumChildren(true); ++i)
      if (slider->GetChild(i)->GetTagName() == tag) return slider->GetChild(i);
    return nullptr;
  }
};

TEST_F(SliderPartsTest, TheBarAndTheMarkerStandAtTheirPositionsAlongTheTrack)
{
  ElementFormControlInput* slider = MakeSlider("min='0' max='10' step='1' value='5' default='5'");
  Element* track = Part(slider, "slidertrack");
  Element* bar = Part(slider, "sliderbar");
  Element* marker = Part(slider, "sliderdefault");
  ASSERT_NE(marker, nullptr);
  // Track 100 pixels after a 10-pixel arrow; the bar travels 80 of them.
  EXPECT_EQ(track->GetRelativeOffset(Box::BORDER).x, 10);
  EXPECT_EQ(track->GetBox().GetSize().x, 100);
  // The value 5 is half of the range: 10 for the arrow plus half of the 80 pixels of travel.
  EXPECT_EQ(bar->GetRelativeOffset(Box::BORDER).x, 50);
  // The bar at 5 would start at 50; the 4-pixel marker sits (20 - 4) / 2 = 8 further on.
  EXPECT_EQ(marker->GetRelativeOffset(Box::BORDER).x, 58);  // centred on the bar's middle
  EXPECT_EQ(marker->GetProperty("display")->text, "inline");
  EXPECT_EQ(marker->GetTooltipText(), "[SliderDefault]");
  // 2.5 steps of 2 round away from zero to 3 steps: 0.6 of the travel.
  slider->SetAttribute("step", String("2"));
  slider->SetAttribute("default", String("5"));
  // The arrow's 10, then 0.6 of 80 = 48, then the 8 that centre the marker on the bar. The new
  // attributes take effect without an Update.
  EXPECT_EQ(marker->GetRelativeOffset(Box::BORDER).x, 10 + 48 + 8);
  // A default beyond max has no place on the track, so the marker is hidden and not held at the
  // end.
  slider->SetAttribute("default", String("20"));
  EXPECT_EQ(marker->GetProperty("display")->text, "none");
  slider->RemoveAttribute("default");  // -1: before the start
  EXPECT_EQ(marker->GetProperty("display")->text, "none");
}

// The marker part exists even without a default; it is only not displayed.
TEST_F(SliderPartsTest, WithoutADefaultTheMarkerStaysHidden)
{
  ElementFormControlInput* slider = MakeSlider("min='0' max='10' value='3'");
  EXPECT_EQ(Part(slider, "sliderdefault")->GetProperty("display")->text, "none");
}

// The steps build on each other: the value goes from 2 to 5 by the marker, to 6 by an arrow, to 1
// by the track and to 4 by dragging. Moving one of them changes where the bar stands for the next.
TEST_F(SliderPartsTest, TheMouseMovesTheValue)
{
  ElementFormControlInput* slider = MakeSlider("min='0' max='10' step='1' value='2' default='5'");
  ChangeRecorder changes;
  slider->AddEventListener("change", &changes);
  // The marker moves the value to the default in one change.
  Element* marker = Part(slider, "sliderdefault");
  Click(Centre(marker).x, Centre(marker).y);
  EXPECT_EQ(slider->GetValue(), "5");
  EXPECT_EQ(changes.values, (std::vector<String>{"5"}));
  // The arrows step.
  Element* increase = Part(slider, "sliderarrowinc");
  Click(Centre(increase).x, Centre(increase).y);
  EXPECT_EQ(slider->GetValue(), "6");
  // A click on the track puts the bar's middle under the pointer.
  Element* track = Part(slider, "slidertrack");
  const float track_x = track->GetAbsoluteOffset(Box::BORDER).x;
  // The first 10 is half the bar's width, which turns the wanted left edge of the bar into its
  // middle.
  Click(track_x + 10 + 8 * 1, Centre(track).y);  // bar middle at 1 step of 8 pixels
  EXPECT_EQ(slider->GetValue(), "1");
  // Dragging the bar follows the pointer in whole steps.
  Element* bar = Part(slider, "sliderbar");
  // Read after the click on the track, since that click moved the bar.
  const Vector2f grab = Centre(bar);
  // The press goes to the element under the pointer, so the pointer has to be on the bar first.
  context->ProcessMouseMove(static_cast<int>(grab.x), static_cast<int>(grab.y), 0);
  context->ProcessMouseButtonDown(0, 0);
  context->ProcessMouseMove(static_cast<int>(grab.x + 27), static_cast<int>(grab.y), 0);
  context->ProcessMouseButtonUp(0, 0);
  // 27 / 8 = 3.375 rounds to 3 steps, added to the value 1 at which the bar was grabbed.
  EXPECT_EQ(slider->GetValue(), "4");  // 27 pixels are 3.4 steps
  EXPECT_EQ(changes.values, (std::vector<String>{"5", "6", "1", "4"}));
  slider->RemoveEventListener("change", &changes);
}

// The highest value is at the bottom. The style gives the arrows no height, so the bar travels 120
// - 20 = 100 pixels, and at 10, the maximum, it stands at 100.
TEST_F(SliderPartsTest, VerticalSlidersRunDownwards)
{
  ElementDocument* document = ShowBody(
      "<input type='range' id='s' orientation='vertical' min='0' max='10' value='10'/>",
      "input { width: 10px; height: 120px; } sliderbar { height: 20px; }");
  ElementFormControlInput* slider = InputById(document, "s");
  context->Update();
  Element* bar = Part(slider, "sliderbar");
  EXPECT_EQ(bar->GetRelativeOffset(Box::BORDER).y, 100);
  EXPECT_EQ(bar->GetBox().GetSize(), Vector2f(10, 20));
}

// --- Selects -----------------------------------------------------------------------------------

TEST_F(ControlsTest, SelectsTakeTheirOptionsAndReportSelections)
{
  ElementDocument* document = ShowBody(
      "<select id='mode'><option value='block'>Block</option>"
      "<option value='rowcol' selected>Rows</option>"
      "<option value='off' disabled>Off</option><option value='grid'>Grid</option></select>");
  auto* select = dynamic_cast<ElementFormControlSelect*>(document->GetElementById("mode"));
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->GetNumChildren(), 0);  // the options moved into the box
  EXPECT_EQ(select->GetNumOptions(), 4);
  // The selected attribute decides the start; without one the first option that can be chosen
  // would be taken.
  EXPECT_EQ(select->GetSelection(), 1);
  EXPECT_EQ(select->GetValue(), "rowcol");
  EXPECT_TRUE(select->GetOption(1)->IsPseudoClassSet("selected"));
  ChangeRecorder changes;
  select->AddEventListener("change", &changes);
  select->Focus();
  Type("{Down}");  // skips the disabled option
  EXPECT_EQ(select->GetValue(), "grid");
  // Grid is the last option, so Down stays there and sends no change; Up then passes over the
  // disabled option again.
  Type("{Down}{Up}");
  EXPECT_EQ(select->GetValue(), "rowcol");
  // Open with a click, choose with a click; the box closes.
  Click(Centre(select).x, Centre(select).y);
  ASSERT_TRUE(select->IsOpen());
  EXPECT_TRUE(select->IsPseudoClassSet("checked"));
  // Lays out the box that has just opened; the option's position is read and clicked below.
  context->Update();
  Element* first = select->GetOption(0);
  // The options open underneath the select: the first one starts no higher than the select's
  // bottom edge.
  EXPECT_GE(first->GetAbsoluteOffset(Box::BORDER).y,
            select->GetAbsoluteOffset(Box::BORDER).y + select->GetBox().GetSize(Box::BORDER).y);
  Click(Centre(first).x, Centre(first).y);
  EXPECT_FALSE(select->IsOpen());
  EXPECT_EQ(select->GetValue(), "block");
  EXPECT_EQ(changes.values, (std::vector<String>{"grid", "rowcol", "block"}));
  // The select shows the selected option's content, styled in the update
  // that copied it (else drawn in no face until a later frame).
  ASSERT_NE(select->GetChild(0), nullptr);
  // The shown value is one of the select's own parts, which GetChild reaches although
  // GetNumChildren does not count it.
  EXPECT_EQ(select->GetChild(0)->GetTagName(), "selectvalue");
  EXPECT_EQ(select->GetChild(0)->GetInnerRML(), "Block");
  ASSERT_EQ(select->GetChild(0)->GetNumChildren(), 1);
  EXPECT_EQ(select->GetChild(0)->GetChild(0)->GetComputedValues().font_size, 10.0f);
  select->RemoveEventListener("change", &changes);
}

// The selection belongs to an option, not to an index: adding or removing options before the
// selected one shifts the index and leaves the value alone.
TEST_F(ControlsTest, SelectOptionsAddedAndRemovedByCode)
{
  ElementDocument* document = ShowBody("<select id='s'/>");
  auto* select = dynamic_cast<ElementFormControlSelect*>(document->GetElementById("s"));
  // With no options there is no selection, which reads as index -1 and an empty value.
  EXPECT_EQ(select->GetSelection(), -1);
  EXPECT_EQ(select->GetValue(), "");
  // Add returns the index the new option got; without a position it goes to the end.
  EXPECT_EQ(select->Add("One", "1"), 0);
  EXPECT_EQ(select->GetSelection(), 0);  // the first selectable option
  EXPECT_EQ(select->Add("Two", "2"), 1);
  EXPECT_EQ(select->Add("Zero", "0", 0), 0);
  EXPECT_EQ(select->GetValue(), "1");
  // "Zero" went in at the front, so "One" is still selected but now has index 1.
  EXPECT_EQ(select->GetSelection(), 1);
  select->SetValue("2");
  EXPECT_EQ(select->GetSelection(), 2);
  // Takes out "Zero", so the selected "Two" moves from index 2 to 1.
  select->Remove(0);
  EXPECT_EQ(select->GetSelection(), 1);
  EXPECT_EQ(select->GetValue(), "2");
  // A value that no option has clears the selection and does not keep the old one.
  select->SetValue("missing");
  EXPECT_EQ(select->GetSelection(), -1);
  // An option element appended by code joins the options at once.
  Element* option = document->CreateElement("option");
  option->SetAttribute("value", String("3"));
  select->AppendChild(option);
  option->SetInnerRML("Three");
  // Gives up the reference that CreateElement handed out; the select keeps the option alive from
  // here on.
  option->RemoveReference();
  // "One", "Two" and the appended option.
  EXPECT_EQ(select->GetNumOptions(), 3);
  EXPECT_EQ(select->GetOption(2)->GetAttribute<String>("value", String()), "3");
  select->RemoveAll();
  EXPECT_EQ(select->GetNumOptions(), 0);
}

// --- Buttons -------------------------------------------------------------------------------------

TEST_F(ControlsTest, SubmitButtonsSubmitTheirForm)
{
  ElementDocument* document = ShowBody(
      "<form id='f'><button id='go' type='submit' value='ok'>Go</button>"
      "<input id='send' type='submit' value='send'/><button id='plain'>Plain</button></form>");
  ChangeRecorder submits;
  Element* form = document->GetElementById("f");
  form->AddEventListener("submit", &submits);
  for (const char* id : {"go", "send", "plain"}) {
    Element* button = document->GetElementById(id);
    // Buttons are Tab stops whether or not they submit anything.
    EXPECT_EQ(button->GetComputedValues().tab_index, Style::TabIndex::Auto) << id;
    button->Click();
  }
  // The submit event carries the value of the button that caused it. "plain" has no submit type,
  // so its click adds nothing.
  EXPECT_EQ(submits.values, (std::vector<String>{"ok", "send"}));
  form->RemoveEventListener("submit", &submits);
}

// --- Tooltips ------------------------------------------------------------------------------------

TEST_F(ControlsTest, TooltipsComeFromTheNearestElementThatHasOne)
{
  ElementDocument* document = ShowBody(
      "<div id='outer' tooltip='[OuterTip]'><div id='middle'><span id='inner'>x</span></div></div>"
      "<div id='bare'/>");
  Element* outer = document->GetElementById("outer");
  Element* inner = document->GetElementById("inner");
  outer->SetTooltipMinWidth(120);
  inner->SetTooltipMinWidth(7);
  // Receives the element whose tooltip was found, which may be an ancestor of the one asked.
  Element* holder = nullptr;
  // The search goes from inner past middle, which has no tooltip either, up to outer.
  EXPECT_EQ(inner->GetTooltip(&holder), "[OuterTip]");
  EXPECT_EQ(holder, outer);
  EXPECT_EQ(inner->GetTooltipMinWidth(), 120);  // the holder's, not its own
  // GetTooltipText reads only the element itself and does not look at its ancestors.
  EXPECT_EQ(inner->GetTooltipText(), "");
  Element* bare = document->GetElementById("bare");
  EXPECT_EQ(bare->GetTooltip(&holder), "");
  // A search that finds nothing ends at the root, so the holder is the root and not null.
  EXPECT_EQ(holder, context->GetRootElement());
  outer->RemoveAttribute("tooltip");
  EXPECT_EQ(outer->GetTooltipText(), "");
  EXPECT_EQ(inner->GetTooltip(), "");
  inner->SetAttribute("tooltip", String("mine"));
  // An element's own tooltip comes before any from further up.
  EXPECT_EQ(inner->GetTooltip(&holder), "mine");
  EXPECT_EQ(holder, inner);
  EXPECT_FALSE(inner->IsTooltipDelayed());
  // The delay is off until it is set.
  inner->SetTooltipDelayed(true);
  EXPECT_TRUE(inner->IsTooltipDelayed());
}

}  // namespace
