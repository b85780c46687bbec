// Layout beyond the reference fixtures: text measured through the fixed
// font metrics (every character half the font size wide, ascent 0.8 and
// descent 0.2 of it), incremental relayout, scrolling and clipping.
#include "RocketTestSupport.h"

#include "rocket/Core/ElementUtilities.h"

#include <map>

namespace {

using namespace rockettest;

using LayoutTest = RocketTest;

std::map<String, int> Counts(Element* root)
{
  std::map<String, int> counts;
  auto walk = [&](auto&& self, Element* e) -> void {
    if (!e->GetId().empty()) counts[e->GetId()] = e->GetLayoutCount();
    for (int i = 0; i < e->GetNumChildren(true); ++i) self(self, e->GetChild(i));
  };
  walk(walk, root);
  return counts;
}

// The ids whose layout count changed between two snapshots.
std::vector<String> Changed(const std::map<String, int>& before, const std::map<String, int>& after)
{
  std::vector<String> ids;
  for (const auto& [id, count] : after)
    if (before.at(id) != count) ids.push_back(id);
  return ids;
}

TEST_F(LayoutTest, ChangesRelayOutOnlyTheAffectedSubtree)
{
  ElementDocument* doc = Show(
      "<rml><head><style>"
      "div { display: block; } #box { width: 200px; height: 100px; overflow: hidden; }"
      "#a { height: 10px; } #a.big { height: 50px; } #after { height: 10px; }"
      "#abs { position: absolute; left: 5px; top: 5px; width: 10px; }"
      "</style></head><body id=\"doc\">"
      "<div id=\"before\"/><div id=\"box\"><div id=\"a\"/><div id=\"b\"><span id=\"text\">x</span></div></div>"
      "<div id=\"after\"><div id=\"deep\"/></div><div id=\"abs\"><div id=\"absin\"/></div></body></rml>");
  ASSERT_NE(doc, nullptr);
  context->Update();
  Element* a = doc->GetElementById("a");
  Element* b = doc->GetElementById("b");
  EXPECT_FLOAT_EQ(b->GetRelativeOffset(Box::BORDER).y, 10);

  // A class inside a box of fixed size that clips: only that box's content.
  auto before = Counts(doc);
  a->SetClass("big", true);
  context->Update();
  EXPECT_EQ(Changed(before, Counts(doc)), (std::vector<String>{"a", "b", "box", "text"}));
  EXPECT_FLOAT_EQ(b->GetRelativeOffset(Box::BORDER).y, 50);

  // Nothing changed, nothing is laid out.
  before = Counts(doc);
  context->Update();
  EXPECT_TRUE(Changed(before, Counts(doc)).empty());

  // A colour changes no box.
  a->SetProperty("background-color", "#ff0000");
  context->Update();
  EXPECT_TRUE(Changed(before, Counts(doc)).empty());

  // An absolutely positioned box is laid out on its own.
  doc->GetElementById("absin")->SetProperty("height", "20px");
  context->Update();
  EXPECT_EQ(Changed(before, Counts(doc)), (std::vector<String>{"abs", "absin"}));
  EXPECT_FLOAT_EQ(doc->GetElementById("abs")->GetBox().GetSize().y, 20);

  // In the document's own flow everything moves: the whole document.
  before = Counts(doc);
  doc->GetElementById("before")->SetProperty("height", "7px");
  context->Update();
  EXPECT_EQ(Changed(before, Counts(doc)).size(), before.size());
  EXPECT_FLOAT_EQ(doc->GetElementById("box")->GetRelativeOffset(Box::BORDER).y, 7);

  // Locked layouts wait for the unlock.
  doc->LockLayout(true);
  doc->GetElementById("before")->SetProperty("height", "9px");
  doc->UpdateLayout();
  EXPECT_FLOAT_EQ(doc->GetElementById("box")->GetRelativeOffset(Box::BORDER).y, 7);
  doc->LockLayout(false);
  doc->UpdateLayout();
  EXPECT_FLOAT_EQ(doc->GetElementById("box")->GetRelativeOffset(Box::BORDER).y, 9);
}

TEST_F(LayoutTest, TextBreaksIntoLinesAtSpaces)
{
  ElementDocument* doc = Show(
      "<rml><head><style>div { display: block; font-size: 10px; line-height: 20px; }"
      "</style></head><body>"
      "<div id=\"wide\" style=\"width: 100px\">hello world foo</div>"
      "<div id=\"narrow\" style=\"width: 50px\">hello  world\n foo</div>"
      "<div id=\"center\" style=\"width: 50px; text-align: center\">ab</div>"
      "<div id=\"right\" style=\"width: 50px; text-align: right\">ab cd</div>"
      "<div id=\"pre\" style=\"width: 20px; white-space: pre\">a  b\nc</div>"
      "<div id=\"nowrap\" style=\"width: 20px; white-space: nowrap\">aaa bbb</div>"
      "<div id=\"entity\" style=\"width: 100px\">a&amp;b</div>"
      "</body></rml>");
  ASSERT_NE(doc, nullptr);
  context->Update();
  auto lines = [&](const char* id) {
    auto* text = dynamic_cast<ElementText*>(doc->GetElementById(id)->GetFirstChild());
    std::vector<String> out;
    if (text == nullptr) return out;
    for (const ElementText::Line& line : text->GetLines()) {
      char buffer[64];
      std::snprintf(buffer, sizeof(buffer), "%g,%g:", line.position.x, line.position.y);
      out.push_back(buffer + StringUtilities::ToUTF8(line.text));
    }
    return out;
  };
  EXPECT_EQ(lines("wide"), (std::vector<String>{"0,0:hello world foo"}));
  EXPECT_FLOAT_EQ(doc->GetElementById("wide")->GetBox().GetSize().y, 20);
  EXPECT_EQ(lines("narrow"), (std::vector<String>{"0,0:hello", "0,20:world foo"}));
  EXPECT_FLOAT_EQ(doc->GetElementById("narrow")->GetBox().GetSize().y, 40);
  // Half-leading of 5 above the 8-pixel ascent: the text's content area
  // starts 5 pixels into the line.
  Element* narrow_text = doc->GetElementById("narrow")->GetFirstChild();
  EXPECT_FLOAT_EQ(narrow_text->GetRelativeOffset(Box::BORDER).y, 5);
  EXPECT_EQ(narrow_text->GetNumBoxes(), 2);
  EXPECT_FLOAT_EQ(doc->GetElementById("center")->GetFirstChild()->GetRelativeOffset().x, 20);
  EXPECT_EQ(lines("right"), (std::vector<String>{"0,0:ab cd"}));
  EXPECT_FLOAT_EQ(doc->GetElementById("right")->GetFirstChild()->GetRelativeOffset().x, 25);
  EXPECT_EQ(lines("pre"), (std::vector<String>{"0,0:a  b", "0,20:c"}));
  EXPECT_EQ(lines("nowrap"), (std::vector<String>{"0,0:aaa bbb"}));
  EXPECT_EQ(lines("entity"), (std::vector<String>{"0,0:a&b"}));
}

// U+200B marks where a long word (a path) may break; it has no width and is
// never drawn, whether the line wraps there or not.
TEST_F(LayoutTest, AZeroWidthSpaceLetsALongWordBreakAndIsNotDrawn)
{
  const String zwsp = "\xE2\x80\x8B";
  ElementDocument* doc = Show(
      "<rml><head><style>div { display: block; font-size: 10px; line-height: 20px; }"
      "</style></head><body>"
      "<div id=\"wraps\" style=\"width: 50px\">/aaaa/" + zwsp + "bbbb/" + zwsp + "cccc</div>"
      "<div id=\"nowrap\" style=\"width: 50px; white-space: nowrap\">/aaaa/" + zwsp + "bbbb/" + zwsp + "cccc</div>"
      "<div style=\"width: 15px\"><div id=\"shrink\" style=\"float: left\">/aa/" + zwsp + "bbbb/" + zwsp +
      "cc</div></div>"
      "</body></rml>");
  ASSERT_NE(doc, nullptr);
  context->Update();
  auto lines = [&](const char* id) {
    auto* text = dynamic_cast<ElementText*>(doc->GetElementById(id)->GetFirstChild());
    std::vector<String> out;
    if (text == nullptr) return out;
    for (const ElementText::Line& line : text->GetLines()) {
      char buffer[64];
      std::snprintf(buffer, sizeof(buffer), "%g,%g,%g:", line.position.x, line.position.y, line.width);
      out.push_back(buffer + StringUtilities::ToUTF8(line.text));
    }
    return out;
  };
  EXPECT_EQ(lines("wraps"), (std::vector<String>{"0,0,30:/aaaa/", "0,20,45:bbbb/cccc"}));
  EXPECT_EQ(lines("nowrap"), (std::vector<String>{"0,0,75:/aaaa/bbbb/cccc"}));
  // Its narrowest width is the widest piece between the breaks, "bbbb/".
  EXPECT_FLOAT_EQ(doc->GetElementById("shrink")->GetBox().GetSize().x, 25);
}

TEST_F(LayoutTest, InlineBoxesWrapIntoSeveralBoxes)
{
  ElementDocument* doc = Show(
      "<rml><head><style>div { display: block; width: 60px; font-size: 10px; line-height: 10px; }"
      "b { padding: 0 3px; border-left: 2px solid #000; }</style></head><body>"
      "<div>aa <b id=\"b\">bbb cccc</b> dd</div></body></rml>");
  ASSERT_NE(doc, nullptr);
  context->Update();
  Element* b = doc->GetElementById("b");
  // "aa " (15) then the box's left edges (5) and "bbb " (20) fit in 60;
  // "cccc" goes to the next line with the right padding.
  ASSERT_EQ(b->GetNumBoxes(), 2);
  EXPECT_FLOAT_EQ(b->GetRelativeOffset(Box::BORDER).x, 15);
  EXPECT_FLOAT_EQ(b->GetBox(0).GetSize(Box::BORDER).x, 5 + 15);
  EXPECT_FLOAT_EQ(b->GetBox(1).GetOffset().x, -15);
  EXPECT_FLOAT_EQ(b->GetBox(1).GetOffset().y, 10);
  EXPECT_FLOAT_EQ(b->GetBox(1).GetSize(Box::BORDER).x, 20 + 3);
  // The point test covers both boxes.
  const Vector2f origin = b->GetAbsoluteOffset(Box::BORDER);
  EXPECT_TRUE(b->IsPointWithinElement(origin + Vector2f(1, 1)));
  EXPECT_TRUE(b->IsPointWithinElement(origin + Vector2f(-14, 11)));
  EXPECT_FALSE(b->IsPointWithinElement(origin + Vector2f(30, 11)));
}

TEST_F(LayoutTest, ScrollingMovesContentAndClipsHitTests)
{
  ElementDocument* doc = Show(
      "<rml><head><style>div { display: block; }"
      "#s { overflow: auto; width: 100px; height: 50px; margin-top: 10px; font-size: 10px; }"
      "#c { height: 200px; } #fit { overflow: hidden; width: 100px; height: 50px; }"
      "#fitin { height: 10px; }</style></head>"
      "<body style=\"width: 300px\"><div id=\"s\"><div id=\"c\"/><div id=\"end\" style=\"height: 5px\"/>"
      "</div><div id=\"fit\"><div id=\"fitin\"/></div></body></rml>");
  ASSERT_NE(doc, nullptr);
  context->Update();
  Element* s = doc->GetElementById("s");
  Element* c = doc->GetElementById("c");
  EXPECT_FLOAT_EQ(s->GetScrollHeight(), 205);
  EXPECT_FLOAT_EQ(s->GetClientHeight(), 50);

  std::vector<String> events;
  Recorder recorder(&events);
  s->AddEventListener("scroll", &recorder);
  s->SetScrollTop(500);
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 155);
  EXPECT_EQ(events, (std::vector<String>{"scroll:s:target"}));
  EXPECT_FLOAT_EQ(c->GetAbsoluteOffset(Box::BORDER).y, 10 - 155);
  s->SetScrollTop(155);
  EXPECT_EQ(events.size(), 1u);  // no change, no event

  // Content scrolled out of view is not hit; what shows is.
  s->SetScrollTop(0);
  EXPECT_EQ(context->GetElementAtPoint(Vector2f(5, 20)), c);
  EXPECT_EQ(context->GetElementAtPoint(Vector2f(5, 70)), doc->GetElementById("fit"));

  // The wheel scrolls three lines (12-pixel lines at this font size) per
  // notch and stops the event; at the end it lets it go on.
  context->ProcessMouseMove(5, 20, 0);
  EXPECT_FALSE(context->ProcessMouseWheel(-120, 0));
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 36);
  EXPECT_FALSE(context->ProcessMouseWheel(120, 0));
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 0);
  EXPECT_TRUE(context->ProcessMouseWheel(120, 0));

  doc->GetElementById("end")->ScrollIntoView(true);
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 155);
  c->ScrollIntoView(true);
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 0);
  doc->GetElementById("end")->ScrollIntoView(false);
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 155);
  s->RemoveEventListener("scroll", &recorder);
}

TEST_F(LayoutTest, ForceClipClipsContentThatFits)
{
  ElementDocument* doc = Show(
      "<rml><head><style>div { display: block; }"
      "#fit { overflow: hidden; width: 100px; height: 50px; padding: 5px; }"
      "#fitin { height: 10px; } #free { clip: none; }</style></head>"
      "<body><div id=\"fit\"><div id=\"fitin\"><div id=\"free\"/></div></div></body></rml>");
  ASSERT_NE(doc, nullptr);
  context->Update();
  Element* inner = doc->GetElementById("fitin");
  Vector2i origin, size;
  EXPECT_FALSE(ElementUtilities::GetClippingRegion(origin, size, inner));
  doc->GetElementById("fit")->SetProperty("forceclip", "clip");
  EXPECT_TRUE(ElementUtilities::GetClippingRegion(origin, size, inner));
  EXPECT_EQ(origin, Vector2i(5, 5));
  EXPECT_EQ(size, Vector2i(100, 50));
  EXPECT_FALSE(ElementUtilities::GetClippingRegion(origin, size, doc->GetElementById("free")));
}

TEST_F(LayoutTest, DocumentsFollowTheContextSize)
{
  ElementDocument* doc = Show("<rml><body style=\"height: 50%\"/></rml>");
  ASSERT_NE(doc, nullptr);
  std::vector<String> events;
  Recorder recorder(&events);
  doc->AddEventListener("resize", &recorder);
  context->Update();
  EXPECT_EQ(doc->GetComputedValues().display, Style::Display::Block);
  EXPECT_EQ(doc->GetComputedValues().position, Style::Position::Absolute);
  EXPECT_EQ(doc->GetBox().GetSize(), Vector2f(800, 300));
  context->SetDimensions(Vector2i(400, 200));
  context->Update();
  EXPECT_EQ(doc->GetBox().GetSize(), Vector2f(400, 100));
  EXPECT_EQ(events, (std::vector<String>{"resize:" + doc->GetId() + ":target"}));
  doc->RemoveEventListener("resize", &recorder);
}

}  // namespace

namespace {

using namespace rockettest;

TEST_F(LayoutTest, ScrollBarsTakeRoomAndScroll)
{
  ElementDocument* doc = Show(
      "<rml><head><style>div { display: block; }"
      "#s { overflow-y: scroll; width: 100px; height: 50px; font-size: 10px; }"
      "#a { overflow-y: auto; width: 100px; height: 50px; }"
      "scrollbarvertical { width: 10px; } sliderarrowdec, sliderarrowinc { height: 5px; }"
      "sliderbar { min-height: 4px; }</style></head>"
      "<body style=\"width: 300px\"><div id=\"s\"><div id=\"c\" style=\"height: 200px\"/></div>"
      "<div id=\"a\"><div id=\"ac\" style=\"height: 20px\"/></div></body></rml>");
  ASSERT_NE(doc, nullptr);
  context->Update();
  Element* s = doc->GetElementById("s");
  Element* c = doc->GetElementById("c");
  EXPECT_FLOAT_EQ(s->GetBox().GetSize(Box::BORDER).x, 100);
  EXPECT_FLOAT_EQ(c->GetBox().GetSize(Box::BORDER).x, 90);
  Element* bar = s->GetChild(1);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetTagName(), "scrollbarvertical");
  EXPECT_EQ(s->GetNumChildren(), 1);  // the bar is no DOM child
  EXPECT_EQ(bar->GetAbsoluteOffset(Box::BORDER), Vector2f(90, 0));
  Element* slider = bar->GetChild(1);
  ASSERT_EQ(slider->GetTagName(), "sliderbar");
  EXPECT_FLOAT_EQ(slider->GetBox().GetSize().y, 10);  // 40 of track for 50 of 200
  EXPECT_EQ(context->GetElementAtPoint(Vector2f(95, 10)), slider);

  // Dragging the slider 15 pixels of its 30 of travel scrolls half way.
  context->ProcessMouseMove(95, 10, 0);
  context->ProcessMouseButtonDown(0, 0);
  context->ProcessMouseMove(95, 25, 0);
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 75);
  EXPECT_FLOAT_EQ(slider->GetAbsoluteOffset(Box::BORDER).y, 20);  // the bar does not scroll away
  // A click on the track below the slider pages down; the arrows step a line.
  context->ProcessMouseMove(95, 40, 0);
  context->ProcessMouseButtonDown(0, 0);
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 125);
  context->ProcessMouseMove(95, 2, 0);
  context->ProcessMouseButtonDown(0, 0);
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_FLOAT_EQ(s->GetScrollTop(), 113);

  // "auto" shows the bar only when the content overflows.
  Element* ac = doc->GetElementById("ac");
  EXPECT_FLOAT_EQ(ac->GetBox().GetSize().x, 100);
  ac->SetProperty("height", "80px");
  context->Update();
  EXPECT_FLOAT_EQ(ac->GetBox().GetSize().x, 90);
}

}  // namespace
