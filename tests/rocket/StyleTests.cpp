// Style sheets and the cascade: selectors and specificity, inheritance,
// inline and free-form properties, units, shorthands, and the sheets a
// document combines (linked, inline, high-resolution variants, overrides).
#include "RocketTestSupport.h"

#include "rocket/Core/style/PropertySpecification.h"
#include "rocket/Core/style/StyleSheet.h"
#include "tests/common/TestData.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace rockettest;
namespace fs = std::filesystem;

using StyleTest = RocketTest;

String Value(Element* e, const char* name)
{
  const Property* p = e->GetProperty(name);
  return p == nullptr ? String("<none>") : p->ToString();
}

// One style sheet tried against the fixed tree described below. The css text becomes the
// document's style block, target is the id of the element whose width is read, and expected is
// that width as text. A target that no rule reaches reads "auto", the initial width.
struct SelectorCase {
  const char* name;
  const char* css;
  const char* target;
  const char* pseudo;  // set on "x" before reading, or ""
  const char* expected;
};

// p.outer > x.a.b > t.c, and s after x inside p.
const SelectorCase kSelectorCases[] = {
    {"class-beats-type", "div { width: 1px; } .a { width: 2px; }", "x", "", "2px"},
    {"specificity-beats-order", ".a { width: 2px; } div { width: 1px; }", "x", "", "2px"},
    {"id-beats-classes", "#x { width: 3px; } .a.b { width: 2px; }", "x", "", "3px"},
    {"later-wins-tie", ".a { width: 1px; } .b { width: 2px; }", "x", "", "2px"},
    {"later-wins-tie-reversed", ".b { width: 2px; } .a { width: 1px; }", "x", "", "1px"},
    {"two-classes-beat-type-and-class", ".a.b { width: 5px; } div.a { width: 4px; }", "x", "", "5px"},
    {"descendant", "body span { width: 6px; }", "t", "", "6px"},
    {"child-needs-parent", "#p > span { width: 7px; } span { width: 1px; }", "t", "", "1px"},
    {"child-matches-parent", "#p > span { width: 7px; } span { width: 1px; }", "s", "", "7px"},
    {"universal", "* { width: 8px; }", "t", "", "8px"},
    {"pseudo-class-off", ".a:hover { width: 9px; }", "x", "", "auto"},
    {"pseudo-class-on", ".a:hover { width: 9px; }", "x", "hover", "9px"},
    {"own-pseudo-on-ancestor", "div:expanded span { width: 10px; }", "t", "expanded", "10px"},
    {"important-beats-id", ".c { width: 11px !important; } #t { width: 12px; }", "t", "", "11px"},
    {"first-child", "span:first-child { width: 13px; }", "t", "", "13px"},
    {"not-first-child", "span:first-child { width: 13px; }", "s", "", "auto"},
    {"compound-chain", "div.outer > div > span.c { width: 14px; }", "t", "", "14px"},
    {"comma-list", "em, .c { width: 15px; }", "t", "", "15px"},
    {"bad-selector-dropped", "span[x] { width: 16px; } .c { width: 17px; }", "t", "", "17px"},
};

// Shows a new document for each case, so no rule or pseudo-class carries over from the one before.
// Example: in "child-needs-parent" the parent of t is x and not p, so "#p > span" misses it and
// the plain span rule gives 1px. In "child-matches-parent" s is a direct child of p, and the id
// makes the first rule beat the later one, giving 7px.
TEST_F(StyleTest, SelectorsAndSpecificity)
{
  for (const SelectorCase& c : kSelectorCases) {
    SCOPED_TRACE(c.name);
    ElementDocument* doc = Show(String("<rml><head><style>") + c.css +
                               "</style></head><body><div id=\"p\" class=\"outer\">"
                               "<div id=\"x\" class=\"a b\"><span id=\"t\" class=\"c\"/></div>"
                               "<span id=\"s\"/></div></body></rml>");
    ASSERT_NE(doc, nullptr);
    // An empty string means no pseudo-class. It is set on x even when the target is t, which is
    // how "own-pseudo-on-ancestor" checks that a state on an ancestor restyles a descendant.
    if (*c.pseudo != 0) doc->GetElementById("x")->SetPseudoClass(c.pseudo, true);
    EXPECT_EQ(Value(doc->GetElementById(c.target), "width"), c.expected);
    doc->Close();
  }
}

// Ranks the sources of one property on one element: an important rule is above values from code
// and from the style attribute, and these are above an ordinary rule, even one with an id
// selector.
TEST_F(StyleTest, InlineStyleAndCodeRankAboveRules)
{
  ElementDocument* doc = Show(
      "<rml><head><style>#x { width: 3px !important; height: 4px; }</style></head>"
      "<body><div id=\"x\" style=\"height: 5px; width: 6px\"/></body></rml>");
  ASSERT_NE(doc, nullptr);
  Element* x = doc->GetElementById("x");
  // The style attribute's 5px beats the 4px of the #x rule, which is not important.
  EXPECT_EQ(Value(x, "height"), "5px");
  EXPECT_EQ(Value(x, "width"), "3px");  // an important rule still wins
  // SetProperty takes the place of the attribute's 5px. Its true result says that the value was
  // parsed and accepted, not that it wins the cascade.
  EXPECT_TRUE(x->SetProperty("height", "7px"));
  EXPECT_EQ(Value(x, "height"), "7px");
  // A new style attribute replaces its own declarations, not those of code.
  x->SetAttribute("style", "margin-left: 2px");
  EXPECT_EQ(Value(x, "height"), "7px");
  EXPECT_EQ(Value(x, "margin-left"), "2px");
  // Taking the code's 7px away uncovers the rule's 4px and not the attribute's first 5px, because
  // the new style attribute no longer declares a height.
  x->RemoveProperty("height");
  EXPECT_EQ(Value(x, "height"), "4px");
  // A value the property cannot parse is refused with false, and so is an empty one. Clearing a
  // value goes through RemoveProperty instead.
  EXPECT_FALSE(x->SetProperty("width", "red"));
  EXPECT_FALSE(x->SetProperty("width", ""));
}

// Body sets two kinds of property, inherited ones (color, cursor, focus) and width, which is not.
// The spans t and s then show that inheritance passes through elements that declare nothing and
// stops at the nearest one that does.
TEST_F(StyleTest, InheritanceFollowsTheTree)
{
  ElementDocument* doc = Show(
      "<rml><head><style>"
      "body { color: #ff0000; width: 300px; cursor: move; focus: none; }"
      "#p { visibility: hidden; }  #x { visibility: visible; }"
      "</style></head><body><div id=\"p\"><div id=\"x\"><span id=\"t\"/></div>"
      "<span id=\"s\"/></div></body></rml>");
  ASSERT_NE(doc, nullptr);
  // Computed values are filled in by the update, so it has to come before the first
  // GetComputedValues.
  context->Update();
  Element* t = doc->GetElementById("t");
  const ComputedValues& v = t->GetComputedValues();
  EXPECT_EQ(v.color, Colourb(255, 0, 0, 255));
  EXPECT_EQ(v.cursor, "move");
  EXPECT_EQ(v.focus, Style::Focus::None);
  EXPECT_TRUE(v.width.IsAuto());  // not inherited
  // x declares visible between the hidden p and t, so t follows x. s hangs directly under p and
  // gets hidden.
  EXPECT_EQ(v.visibility, Style::Visibility::Visible);
  EXPECT_EQ(doc->GetElementById("s")->GetComputedValues().visibility, Style::Visibility::Hidden);
  // GetProperty follows inheritance too: t declares no color but reports body's, written with
  // eight digits including alpha. Width is not inherited, so t reports the initial "auto" and not
  // 300px.
  EXPECT_EQ(Value(t, "color"), "#ff0000ff");
  EXPECT_EQ(Value(t, "width"), "auto");
  // A change on an ancestor reaches descendants at the next update.
  doc->GetElementById("p")->SetProperty("visibility", "visible");
  // p is nearer to t than body is, so its green replaces the inherited red although body still
  // declares red.
  doc->GetElementById("p")->SetProperty("color", "#00ff00");
  context->Update();
  EXPECT_EQ(doc->GetElementById("s")->GetComputedValues().visibility, Style::Visibility::Visible);
  EXPECT_EQ(t->GetComputedValues().color, Colourb(0, 255, 0, 255));
}

// Each div is 50 pixels high, so p with its child c covers y 0 to 50 and q with its child covers y
// 50 to 100. The probes at y 10 and y 60 therefore land in the first and the second block.
TEST_F(StyleTest, HiddenAncestorsHideTheirSubtreeFromHitTests)
{
  ElementDocument* doc = Show(
      "<rml><head><style>div { display: block; height: 50px; }"
      "#shown { visibility: visible; }</style></head>"
      "<body style=\"width: 200px\"><div id=\"p\"><div id=\"c\"/></div>"
      "<div id=\"q\"><div id=\"shown\"/></div></body></rml>");
  ASSERT_NE(doc, nullptr);
  context->Update();
  EXPECT_EQ(context->GetElementAtPoint(Vector2f(10, 10)), doc->GetElementById("c"));
  doc->GetElementById("p")->SetProperty("visibility", "hidden");
  doc->GetElementById("q")->SetProperty("visibility", "hidden");
  // Hit tests follow the updated styles and layout, so each change is followed by an update before
  // the next probe.
  context->Update();
  EXPECT_EQ(context->GetElementAtPoint(Vector2f(10, 10)), doc);  // c inherits hidden
  // The #shown rule declares visible, which overrides the hidden inherited from q. A hidden parent
  // does not take a visible child out of hit tests.
  EXPECT_EQ(context->GetElementAtPoint(Vector2f(10, 60)), doc->GetElementById("shown"));
  // Unlike hidden, display none also gives up the space. q moves up by 50 pixels, so the probe at
  // y 10 that hit the document now finds the visible child of q.
  doc->GetElementById("p")->SetProperty("display", "none");
  context->Update();
  EXPECT_EQ(context->GetElementAtPoint(Vector2f(10, 10)), doc->GetElementById("shown"));
}

// A property name without a specification is kept with its raw text instead of being refused.
// Names are compared without regard to case: FORCECLIP in the sheet is found as "forceclip", and
// "ime" in the attribute as "IME".
TEST_F(StyleTest, FreeFormPropertiesAreKeptAsTextAndNotInherited)
{
  ElementDocument* doc = Show(
      "<rml><head><style>#x { FORCECLIP: clip; }</style></head>"
      "<body><div id=\"x\"><input id=\"t\" style=\"ime: true\"/></div></body></rml>");
  ASSERT_NE(doc, nullptr);
  Element* x = doc->GetElementById("x");
  Element* t = doc->GetElementById("t");
  const Property* forceclip = x->GetProperty("forceclip");
  ASSERT_NE(forceclip, nullptr);
  // The UNKNOWN unit marks a value that was not parsed, so its content has to be read from text
  // and not as a number or keyword.
  EXPECT_EQ(forceclip->unit, Property::UNKNOWN);
  EXPECT_EQ(forceclip->text, "clip");
  // t is a child of x, so null here shows that free-form values do not pass down the tree as color
  // does.
  EXPECT_EQ(t->GetProperty("forceclip"), nullptr);
  ASSERT_NE(t->GetProperty("IME"), nullptr);
  EXPECT_EQ(t->GetProperty("ime")->text, "true");
  EXPECT_EQ(x->GetProperty("ime"), nullptr);
  EXPECT_TRUE(x->SetProperty("My-Marker", "a  b"));
  // The two inner spaces survive, so the text is not normalised. A value of nothing but spaces
  // counts as empty and is refused below.
  EXPECT_EQ(x->GetLocalProperty("my-marker")->text, "a  b");
  EXPECT_FALSE(x->SetProperty("my-marker", "  "));
}

// Follows each unit from declaration to pixels. The font size comes first because the em and
// percentage lengths build on it: 1.5em of the parent's 10 is 15, then the width of 2em is 2 x 15
// = 30 and the line height of 150% is 22.5. An inch is 96 pixels.
TEST_F(StyleTest, UnitsResolveToPixels)
{
  ElementDocument* doc = Show(
      "<rml><head><style>"
      "#p { font-size: 10px; width: 200px; display: block; }"
      "#x { display: block; font-size: 1.5em; width: 2em; margin-left: 25%; padding-top: 7dp;"
      "     height: 1in; line-height: 150%; }"
      "</style></head><body><div id=\"p\"><div id=\"x\"/></div></body></rml>");
  ASSERT_NE(doc, nullptr);
  SetUiScale(1.5f);
  // The scale changed after the document was shown, so x has to compute its style again before its
  // 7dp padding can follow: 7 x 1.5 = 10.5.
  doc->GetElementById("x")->RefreshStyle();
  context->Update();
  Element* x = doc->GetElementById("x");
  const ComputedValues& v = x->GetComputedValues();
  EXPECT_FLOAT_EQ(v.font_size, 15);
  EXPECT_EQ(v.width, Style::Length(Style::Length::Px, 30));
  // A percentage stays a percentage in the computed values, since it depends on the width of the
  // containing block. Layout resolves it: the box below has 25% of p's 200 pixels, which is 50.
  EXPECT_EQ(v.margin[Box::LEFT], Style::Length(Style::Length::Percent, 25));
  EXPECT_EQ(v.padding[Box::TOP], Style::Length(Style::Length::Px, 11));  // 10.5 rounded up
  EXPECT_EQ(v.height, Style::Length(Style::Length::Px, 96));
  EXPECT_EQ(v.line_height, Style::Length(Style::Length::Px, 22.5f));
  EXPECT_FLOAT_EQ(x->GetBox().GetEdge(Box::MARGIN, Box::LEFT), 50);
  // The second argument is the base for percentages. The padding is already a length in pixels, so
  // a base of 0 does not matter; the margin needs one, and 25% of 200 is 50.
  EXPECT_FLOAT_EQ(x->ResolveProperty("padding-top", 0), 11);
  EXPECT_FLOAT_EQ(x->ResolveProperty("margin-left", 200), 50);
  // Later tests expect a scale of 1, so it is put back here.
  SetUiScale(1.0f);
}

// Parses declarations straight through the specification, with no context or document. A shorthand
// must come out as its longhand properties, and a refused value must make the parser return false.
TEST(StyleValueTest, ShorthandsAndColours)
{
  const PropertySpecification& spec = PropertySpecification::Get();
  struct Case {
    const char* name;
    const char* value;
    std::vector<std::pair<String, String>> expected;  // empty: refused
  };
  // The expected lists may name just some of the longhands, as for padding and border. Three
  // margin values mean top, both sides, bottom, so left repeats the 2px of right. A short colour
  // doubles its digits and becomes opaque: #abc is #aabbccff. An alpha of 128 and one of 0.5 both
  // end as 80 in hexadecimal, because 0.5 x 255 = 127.5 is rounded up to 128.
  const Case cases[] = {
      {"margin", "1px 2px 3px", {{"margin-top", "1px"}, {"margin-right", "2px"},
                                 {"margin-bottom", "3px"}, {"margin-left", "2px"}}},
      {"padding", "4px", {{"padding-left", "4px"}, {"padding-bottom", "4px"}}},
      {"border", "2px solid #ff000080", {{"border-top-width", "2px"},
                                         {"border-left-color", "#ff000080"}}},
      {"border-left", "3px", {{"border-left-width", "3px"}}},
      {"overflow", "hidden auto", {{"overflow-x", "hidden"}, {"overflow-y", "auto"}}},
      {"background-color", "#abc", {{"background-color", "#aabbccff"}}},
      {"background-color", "#12345678", {{"background-color", "#12345678"}}},
      {"color", "rgba(1, 2, 3, 128)", {{"color", "#01020380"}}},
      {"color", "rgba(1, 2, 3, 0.5)", {{"color", "#01020380"}}},
      {"color", "transparent", {{"color", "#00000000"}}},
      {"font", "bold 14px/20px Sans", {{"font-size", "14px"}, {"line-height", "20px"},
                                       {"font-weight", "bold"}, {"font-family", "Sans"}}},
      {"z-index", "bottom", {{"z-index", "bottom"}}},
      {"width", "12.5%", {{"width", "12.5%"}}},
      {"width", "red", {}},
      {"color", "#12345", {}},
      {"display", "flex", {}},
      {"margin", "1px 2px 3px 4px 5px", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(String(c.name) + ": " + c.value);
    // A new dictionary for each case, so a longhand left by an earlier declaration cannot satisfy
    // a later check.
    PropertyDictionary properties;
    const bool ok = spec.ParsePropertyDeclaration(properties, c.name, c.value);
    EXPECT_EQ(ok, !c.expected.empty());
    for (const auto& [name, value] : c.expected) {
      // The presence check must come before the lookup: operator[] on a missing name would add an
      // entry instead of reporting that it is absent.
      ASSERT_TRUE(properties.count(name)) << name;
      EXPECT_EQ(properties[name].ToString(), value);
    }
  }
}

// Parse returns false when it had to skip something, yet the rules it could read remain in the
// sheet. A caller must not take false to mean that the sheet is empty.
TEST(StyleSheetTest, MalformedRulesAreSkippedAndLogged)
{
  StyleSheet sheet;
  EXPECT_FALSE(sheet.Parse("/* note */ .a { width: 1px; }\n"
                           ".b { width: ; height: 2px }\n"
                           "@media screen { .c { width: 3px; } }\n"
                           ".d > { width: 4px; }\n"
                           ".e { color: red;",
                           "test.rcss"));
  // .a and .b (its height) stay; the at-rule, ".d >" and the open rule go.
  ASSERT_EQ(sheet.GetRules().size(), 2u);
  EXPECT_EQ(sheet.GetRules()[1].properties.count("height"), 1u);
  EXPECT_EQ(sheet.GetRules()[1].properties.at("height").line, 2);
}

TEST(StyleSheetTest, LongDescendantChainsMatchWithoutBacktracking)
{
  // 300 nested divs; a selector of 31 "div" compounds over a final "span"
  // that is not there must fail quickly, one that is there must match.
  std::vector<Element*> chain{new Element("div")};
  // Builds one branch downwards: the root and 299 children are div elements, and the last child is
  // an "em", so chain.back() is the deepest element.
  for (int i = 0; i < 300; ++i) {
    Element* child = new Element(i == 299 ? "em" : "div");
    chain.back()->AppendChild(child);
    // The parent holds its own reference after AppendChild, so the one from new is given up here.
    // From then on the root keeps the whole chain alive.
    child->RemoveReference();
    chain.push_back(child);
  }
  String failing, matching;
  // With the final name each selector has 32 compounds, 31 times "div" and one more. That is the
  // longest selector used here that still parses; adding " b" makes 33 and is refused.
  for (int i = 0; i < 31; ++i) failing += "div ";
  matching = failing + "em";
  failing += "span";
  Selector selector;
  ASSERT_TRUE(ParseSelector(failing, selector));
  EXPECT_FALSE(selector.Matches(*chain.back()));
  ASSERT_TRUE(ParseSelector(matching, selector));
  EXPECT_TRUE(selector.Matches(*chain.back()));
  EXPECT_FALSE(ParseSelector(matching + " b", selector));  // past the length limit
  // Mixes both combinators: some ancestor of the em must be a div that is itself a direct child of
  // a div, which holds all along the chain.
  ASSERT_TRUE(ParseSelector("div > div em", selector));
  EXPECT_TRUE(selector.Matches(*chain.back()));
  // Releasing the root lets go of its descendants too, since their remaining references are held
  // by their parents.
  chain.front()->RemoveReference();
}

// Fixture for tests that need real files: they write sheets and documents into one folder and load
// the documents by path. The documents link their sheets by bare name, which is resolved beside
// the document.
class StyleFilesTest : public RocketTest {
 protected:
  void SetUp() override
  {
    RocketTest::SetUp();
    // A folder of this process's own: ctest runs the cases side by side.
    folder = qixtest::TempDir("rocket_style_files");
  }
  // Runs after a failed assertion as well, so a test may raise the scale and leave the reset to
  // this. The folder goes before the base fixture is torn down.
  void TearDown() override
  {
    SetUiScale(1.0f);
    fs::remove_all(folder);
    RocketTest::TearDown();
  }
  void Write(const String& name, const String& text)
  {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before a following Load reads it. Writing an existing name replaces its content.
    std::ofstream(folder / name) << text;
  }
  ElementDocument* Load(const String& name)
  {
    ElementDocument* doc = context->LoadDocument((folder / name).string());
    // LoadDocument hands a reference to the caller. It is given up at once because the context
    // keeps the document alive, so tests use the returned pointer without releasing it. A failed
    // load comes back as null.
    if (doc != nullptr) doc->RemoveReference();
    return doc;
  }
  fs::path folder;
};

// The three sources have selectors of equal weight, so order decides: the later link beats the
// earlier one, and the style block beats both. A property that just the first sheet sets,
// margin-left, still comes through.
TEST_F(StyleFilesTest, LinkedAndInlineSheetsCombineInOrder)
{
  Write("one.rcss", "#x { width: 1px; height: 1px; margin-left: 1px; }");
  Write("two.rcss", "#x { width: 2px; height: 2px; }");
  Write("doc.rml",
        "<rml><head><link type=\"text/rcss\" href=\"one.rcss\"/>"
        "<link type=\"text/rcss\" href=\"two.rcss\"/>"
        "<style>#x { height: 3px; }</style></head><body><div id=\"x\"/></body></rml>");
  ElementDocument* doc = Load("doc.rml");
  ASSERT_NE(doc, nullptr);
  Element* x = doc->GetElementById("x");
  EXPECT_EQ(Value(x, "margin-left"), "1px");
  EXPECT_EQ(Value(x, "width"), "2px");
  EXPECT_EQ(Value(x, "height"), "3px");
}

// Documents that link the same sheets in the same order share one
// combination of them; a list with a sheet that did not load is combined
// again, so the sheet counts once it is there.
TEST_F(StyleFilesTest, DocumentsLinkingTheSameSheetsShareTheirCombination)
{
  Write("one.rcss", "#x { width: 1px; margin-left: 1px; }");
  Write("two.rcss", "#x { width: 2px; }");
  const String links = "<rml><head><link type=\"text/rcss\" href=\"one.rcss\"/>"
                       "<link type=\"text/rcss\" href=\"two.rcss\"/></head><body><div id=\"x\"/></body></rml>";
  Write("a.rml", links);
  Write("b.rml", links);
  ElementDocument* a = Load("a.rml");
  ElementDocument* b = Load("b.rml");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Without this check two documents that both lack a sheet would pass the comparison of pointers
  // below.
  EXPECT_NE(a->GetStyleSheet(), nullptr);
  EXPECT_EQ(a->GetStyleSheet(), b->GetStyleSheet());
  EXPECT_EQ(Value(b->GetElementById("x"), "width"), "2px");
  EXPECT_EQ(Value(b->GetElementById("x"), "margin-left"), "1px");

  Write("c.rml",
        "<rml><head><link type=\"text/rcss\" href=\"one.rcss\"/>"
        "<link type=\"text/rcss\" href=\"three.rcss\"/></head><body><div id=\"x\"/></body></rml>");
  // three.rcss does not exist yet. The document still loads and takes the 1px from the sheet that
  // is there.
  ElementDocument* before = Load("c.rml");
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(Value(before->GetElementById("x"), "width"), "1px");
  Write("three.rcss", "#x { width: 3px; }");
  // Same document and same links, but the missing sheet has now been written. The 3px shows that
  // the earlier failure to load it was not remembered.
  ElementDocument* after = Load("c.rml");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(Value(after->GetElementById("x"), "width"), "3px");
}

// Documents loaded from one file (linked sheets and <style> blocks, or
// blocks alone) share one sheet, as the ten drop zones of a tab do; a file
// whose block changed gets a sheet with the new rules.
TEST_F(StyleFilesTest, DocumentsOfOneFileShareOneSheetUntilItsBlocksChange)
{
  Write("one.rcss", "#x { width: 1px; margin-left: 1px; }");
  // The first pass combines a linked sheet with the style block, the second has the block alone.
  // Both passes write the same file name, so the second also starts from a file whose content has
  // changed.
  for (const char* head : {"<link type=\"text/rcss\" href=\"one.rcss\"/>", ""}) {
    SCOPED_TRACE(head);
    const auto write = [&](const char* width) {
      Write("zone.rml", String("<rml><head>") + head + "<style>#x { width: " + width +
                            "; }</style></head><body><div id=\"x\"/></body></rml>");
    };
    write("4px");
    ElementDocument* a = Load("zone.rml");
    ElementDocument* b = Load("zone.rml");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a->GetStyleSheet(), nullptr);
    EXPECT_EQ(a->GetStyleSheet(), b->GetStyleSheet());
    EXPECT_EQ(Value(b->GetElementById("x"), "width"), "4px");
    // The margin comes from the linked sheet, so the pass without a link sees the initial 0px.
    EXPECT_EQ(Value(b->GetElementById("x"), "margin-left"), *head != '\0' ? "1px" : "0px");
    write("5px");
    ElementDocument* changed = Load("zone.rml");
    ASSERT_NE(changed, nullptr);
    // The changed block gets a sheet of its own. The document loaded earlier keeps its old sheet
    // and its 4px, so a reload does not restyle documents that are already open.
    EXPECT_NE(changed->GetStyleSheet(), a->GetStyleSheet());
    EXPECT_EQ(Value(changed->GetElementById("x"), "width"), "5px");
    EXPECT_EQ(Value(a->GetElementById("x"), "width"), "4px");
  }
}

// Above a scale of 1 a link to a "-lo.css" sheet loads the "-hi.css" one in its place:
// panel-lo.css?v=1 becomes panel-hi.css and gives 2px. A name without that ending, plain.css, is
// loaded as it stands.
TEST_F(StyleFilesTest, HighResolutionVariantsAboveScaleOne)
{
  Write("panel-lo.css", "#x { width: 1px; }");
  Write("panel-hi.css", "#x { width: 2px; }");
  Write("plain.css", "#x { height: 5px; }");
  Write("doc.rml",
        "<rml><head><link type=\"text/css\" href=\"panel-lo.css\"/>"
        "<link type=\"text/css\" href=\"plain.css\"/></head><body><div id=\"x\"/></body></rml>");
  // What follows "-lo.css" is dropped with it.
  Write("suffix.rml",
        "<rml><head><link type=\"text/css\" href=\"panel-lo.css?v=1\"/>"
        "<link type=\"text/css\" href=\"plain.css\"/></head><body><div id=\"x\"/></body></rml>");
  ElementDocument* at_one = Load("doc.rml");
  ASSERT_NE(at_one, nullptr);
  EXPECT_EQ(Value(at_one->GetElementById("x"), "width"), "1px");
  // The variant is chosen while the document loads, so the scale has to be set before Load.
  SetUiScale(1.5f);
  ElementDocument* scaled = Load("suffix.rml");
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(Value(scaled->GetElementById("x"), "width"), "2px");
  EXPECT_EQ(Value(scaled->GetElementById("x"), "height"), "5px");
}

// F5 with Ctrl or Alt reads overrides.css from the document's folder and lays it over the
// document's sheets. It then wins against a selector of equal weight, so #x goes from 1px to 9px.
TEST_F(StyleFilesTest, OverridesLayOverTheSheetsTheDocumentWasLoadedWith)
{
  Write("doc.rml",
        "<rml><head><style>#x { width: 1px; height: 1px; }</style></head>"
        "<body><div id=\"x\"/></body></rml>");
  ElementDocument* doc = Load("doc.rml");
  ASSERT_NE(doc, nullptr);
  Element* x = doc->GetElementById("x");
  // F5 alone, or without a file, changes nothing and still reaches the document.
  context->ProcessKeyDown(Input::KI_F5, Input::KM_CTRL);
  EXPECT_EQ(Value(x, "width"), "1px");
  Write("overrides.css", "#x { width: 9px; }");
  // The file exists now, but F5 without a modifier must leave the style alone.
  context->ProcessKeyDown(Input::KI_F5, 0);
  EXPECT_EQ(Value(x, "width"), "1px");
  context->ProcessKeyDown(Input::KI_F5, Input::KM_CTRL);
  EXPECT_EQ(Value(x, "width"), "9px");
  // The next press starts again from the document's own sheets.
  Write("overrides.css", "#x { height: 8px; }");
  context->ProcessKeyDown(Input::KI_F5, Input::KM_ALT);
  // The 9px of the first overrides file is gone because the second file does not repeat it:
  // overrides replace each other and do not pile up.
  EXPECT_EQ(Value(x, "width"), "1px");
  EXPECT_EQ(Value(x, "height"), "8px");
}

// A class on x matters in two ways here: ".on" styles x itself, while ".open span" styles its
// descendant t. Both must follow a change of x's classes, though nothing on t is touched.
TEST_F(StyleTest, ClassChangesRestyleOnlyWhatDependsOnThem)
{
  ElementDocument* doc = Show(
      "<rml><head><style>.on { width: 5px; } .open span { height: 6px; }</style></head>"
      "<body><div id=\"x\"><span id=\"t\"/></div></body></rml>");
  ASSERT_NE(doc, nullptr);
  Element* x = doc->GetElementById("x");
  Element* t = doc->GetElementById("t");
  x->SetClass("on", true);
  EXPECT_EQ(Value(x, "width"), "5px");
  // SetClassNames replaces the whole list, so "on" is lost and the width falls back to "auto".
  // SetClass adds or removes a single name.
  x->SetClassNames("open");
  EXPECT_EQ(Value(x, "width"), "auto");
  EXPECT_EQ(Value(t, "height"), "6px");
  context->Update();
  EXPECT_EQ(t->GetComputedValues().height, Style::Length(Style::Length::Px, 6));
  x->SetClass("open", false);
  context->Update();
  EXPECT_TRUE(t->GetComputedValues().height.IsAuto());
}

}  // namespace

namespace {

using namespace rockettest;

// Within a focusBlock the Tab key goes round and does not leave. From out1 it enters at a, skips
// the input whose tab-index is none, reaches b and wraps back to a without getting to out2. With
// Shift it wraps the other way, from a to b.
TEST_F(StyleTest, TabStopsComeFromStylesAndFocusBlocksKeepTheFocus)
{
  ElementDocument* doc = Show(
      "<rml><head><style>input { tab-index: auto; } #off { tab-index: none; }</style></head>"
      "<body><input id=\"out1\"/><div class=\"focusBlock\"><div><input id=\"a\"/></div>"
      "<div><input id=\"off\"/><input id=\"b\"/></div></div><input id=\"out2\"/></body></rml>");
  ASSERT_NE(doc, nullptr);
  context->Update();
  ASSERT_TRUE(doc->GetElementById("out1")->Focus());
  context->ProcessKeyDown(Input::KI_TAB, 0);
  EXPECT_EQ(context->GetFocusElement(), doc->GetElementById("a"));
  context->ProcessKeyDown(Input::KI_TAB, 0);
  EXPECT_EQ(context->GetFocusElement(), doc->GetElementById("b"));
  context->ProcessKeyDown(Input::KI_TAB, 0);
  EXPECT_EQ(context->GetFocusElement(), doc->GetElementById("a"));
  context->ProcessKeyDown(Input::KI_TAB, Input::KM_SHIFT);
  EXPECT_EQ(context->GetFocusElement(), doc->GetElementById("b"));
}

}  // namespace
