// Documents built to stall or exhaust the engine, and values and files it
// must refuse: selectors that invite backtracking, text far larger than the
// glyph atlas, an element with 100,000 classes, megabytes of plain text,
// negative sizes, and linked sheets that are not regular files.
#include "RocketTestSupport.h"
#include "rocket/Core/style/StyleSheet.h"
#include "tests/common/TestData.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

namespace {

using namespace rockettest;
namespace fs = std::filesystem;

using HostileTest = RocketTest;

// --- Selectors ----------------------------------------------------------------

bool CompoundMatchesPlainly(const SimpleSelector& s, const Element& e)
{
  // An empty part of the compound sets no condition, so a compound with no tag, id or classes
  // matches any element; all_of is true for an empty list.
  if (!s.tag.empty() && s.tag != e.GetTagName()) return false;
  if (!s.id.empty() && s.id != e.GetId()) return false;
  return std::all_of(s.classes.begin(), s.classes.end(),
                     [&](const String& c) { return e.IsClassSet(c); });
}

// The textbook matcher: tries every ancestor for every descendant step.
bool MatchesPlainly(const Selector& selector, int index, const Element* e)
{
  // The index counts compounds from the left, and callers start with the last one, which has to
  // match the element itself. The calls then walk left through the selector and up through the
  // tree.
  if (!CompoundMatchesPlainly(selector.compounds[static_cast<size_t>(index)], *e)) return false;
  // The leftmost compound has matched, so no condition is left.
  if (index == 0) return true;
  // The combinator at index - 1 stands between compounds index - 1 and index. For "div > p" the
  // call with index 1 reads combinator 0 and then tries "div" on the parent only.
  if (selector.combinators[static_cast<size_t>(index - 1)] == '>')
    return e->GetParentNode() != nullptr && MatchesPlainly(selector, index - 1, e->GetParentNode());
  // A descendant step may be met by any ancestor, and the nearest one can be a dead end for the
  // steps further left, so each is tried in turn. The cost grows fast with depth, which is
  // acceptable for the small trees used here.
  for (const Element* up = e->GetParentNode(); up != nullptr; up = up->GetParentNode())
    if (MatchesPlainly(selector, index - 1, up)) return true;
  return false;
}

// Adds the element before its children, so the list starts with the root and follows document
// order.
void Collect(Element* e, std::vector<Element*>& out)
{
  out.push_back(e);
  for (int i = 0; i < e->GetNumChildren(); ++i) Collect(e->GetChild(i), out);
}

String RandomTree(std::mt19937& random, int depth)
{
  static const char* const kTags[] = {"div", "p"};
  static const char* const kClasses[] = {"", "a", "b", "a b"};
  String rml;
  // Depth 0 ends the recursion. Above depth 3 there are one to three children, so the tree can't
  // come out empty; below that there are none to two. A call with 6 therefore nests at least three
  // levels and at most six.
  const int children = depth == 0 ? 0 : static_cast<int>(random() % 3) + (depth > 3 ? 1 : 0);
  for (int i = 0; i < children; ++i) {
    const char* tag = kTags[random() % 2];
    rml += String("<") + tag + " class=\"" + kClasses[random() % 4] + "\">" +
           RandomTree(random, depth - 1) + "</" + tag + ">";
  }
  return rml;
}

// Makes one to five compounds joined by child or descendant combinators. The tags and classes are
// those RandomTree uses, so that a fair share of the selectors can match.
String RandomSelector(std::mt19937& random)
{
  static const char* const kCompounds[] = {"div", "p", ".a", ".b", "*", "div.a", "p.b", "body"};
  String text = kCompounds[random() % 8];
  const int steps = static_cast<int>(random() % 5);
  for (int i = 0; i < steps; ++i) text += String(random() % 2 ? " > " : " ") + kCompounds[random() % 8];
  return text;
}

TEST_F(HostileTest, SelectorsMatchWhatAPlainRecursiveMatcherMatches)
{
  // The fixed seed gives the same sequence of numbers on each run, so a failure can be repeated.
  std::mt19937 random(7);
  int matched = 0, compared = 0;
  for (int tree = 0; tree < 12; ++tree) {
    ElementDocument* document = Show("<rml><body>" + RandomTree(random, 6) + "</body></rml>");
    ASSERT_NE(document, nullptr);
    std::vector<Element*> elements;
    Collect(document, elements);
    for (int s = 0; s < 40; ++s) {
      Selector selector;
      const String text = RandomSelector(random);
      // A selector that did not parse would be compared in a half-filled state, so the test stops
      // there.
      ASSERT_TRUE(ParseSelector(text, selector)) << text;
      for (Element* e : elements) {
        const bool expected =
            MatchesPlainly(selector, static_cast<int>(selector.compounds.size()) - 1, e);
        // Stops at the first difference, printing the selector and the address of the element,
        // since one wrong answer tends to bring many more.
        ASSERT_EQ(selector.Matches(*e), expected) << text << " on " << e->GetAddress();
        matched += expected ? 1 : 0;
        ++compared;
      }
    }
    // Removes the tree before the next one is shown, so the documents don't pile up in the
    // context.
    context->UnloadDocument(document);
  }
  // The trees and selectors are varied enough to match both ways.
  EXPECT_GT(matched, compared / 20);
  // Of 1,000 comparisons, for example, 51 to 499 would have to match. Outside that range the
  // agreement above would say little about one of the two answers.
  EXPECT_LT(matched, compared / 2);
}

TEST_F(HostileTest, BacktrackingSelectorOverADeepTreeMatchesNothing)
{
  // A child combinator before descendant steps, over 60 nested elements,
  // made a backtracking matcher try every way of placing the steps.
  String selector = "div.a > div.a";
  // With the two compounds above and the last one below, the selector has eleven compounds, ten of
  // them "div.a". No element has the class "never", so the whole can't match.
  for (int i = 0; i < 8; ++i) selector += " div.a";
  selector += " div.never";
  String body;
  // All the elements have the tag and class of the ten repeated steps, so there are very many ways
  // to place those steps on the ancestors.
  for (int i = 0; i < 60; ++i) body += "<div class=\"a\">";
  body += "<div id=\"deepest\" class=\"a\"/>";
  for (int i = 0; i < 60; ++i) body += "</div>";
  ElementDocument* document =
      Show("<rml><head><style>" + selector + " { width: 10px; }</style></head><body>" + body +
           "</body></rml>");
  ASSERT_NE(document, nullptr);
  context->Update();
  // The sheet is expected to hold just the rule under test, and the next line reads rule 0, so
  // this has to stop the test when it fails.
  ASSERT_EQ(document->GetStyleSheet()->GetRules().size(), 1u);
  const Selector& parsed = document->GetStyleSheet()->GetRules()[0].selector;
  std::vector<Element*> elements;
  Collect(document, elements);
  for (Element* e : elements) EXPECT_FALSE(parsed.Matches(*e)) << e->GetAddress();
  // The width was never set by the rule, which shows that styling the document agrees with the
  // direct calls to Matches.
  EXPECT_EQ(document->GetElementById("deepest")->GetProperty("width")->ToString(), "auto");
  // Without the impossible last step the same selector matches deep down.
  Selector reachable;
  // The 10 characters cut off are the space and "div.never".
  ASSERT_TRUE(ParseSelector(selector.substr(0, selector.size() - 10), reachable));
  // The deepest element ends a chain of 61 nested "div.a" elements, and the shortened selector
  // needs ten.
  EXPECT_TRUE(reachable.Matches(*document->GetElementById("deepest")));
}

// --- Classes --------------------------------------------------------------------

TEST_F(HostileTest, HundredThousandClassesAnswerLookupsAndKeepTheirOrder)
{
  // Holds the names separated by single spaces, which is the form GetClassNames is expected to
  // give back.
  String classes;
  // Descending names, so that the order set differs from any sorted order.
  for (int i = 100000; i-- > 0;) classes += (classes.empty() ? "c" : " c") + std::to_string(i);
  // The rule for "c0", the last of the distinct names, gives the height checked below, so style
  // matching has to reach the end of the long list.
  ElementDocument* document = Show("<rml><head><style>div { display: block; } .c0 { height: 7px; }</style></head><body>"
                                   "<div id=\"x\" class=\"" + classes + " c5\"/></body></rml>");
  ASSERT_NE(document, nullptr);
  context->Update();
  Element* x = document->GetElementById("x");
  EXPECT_TRUE(x->IsClassSet("c99999"));
  EXPECT_TRUE(x->IsClassSet("c0"));
  EXPECT_FALSE(x->IsClassSet("c100000"));
  EXPECT_EQ(x->GetClassNames(), classes);  // the repeated "c5" is not added twice
  EXPECT_EQ(x->GetBox().GetSize().y, 7.0f);
  // "c5" was written twice in the attribute, and one removal is enough to make it unset.
  x->SetClass("c5", false);
  x->SetClass("extra", true);
  EXPECT_FALSE(x->IsClassSet("c5"));
  const String names = x->GetClassNames();
  // Twelve characters reach into the second name: "c99999", a space, and the first five characters
  // of "c99998".
  EXPECT_EQ(names.substr(0, 12), "c99999 c9999");
  // The tail shows both changes: "c6" is followed directly by "c4", and the added name comes last.
  EXPECT_EQ(names.substr(names.size() - 26), "c7 c6 c4 c3 c2 c1 c0 extra");
}

// --- Values --------------------------------------------------------------------

struct NegativeCase {
  // Becomes part of the test's name, so it has to be unique in the table.
  const char* name;
  // One declaration in the form "name: value". The test splits it at the first colon to set the
  // same value from code.
  const char* declaration;
  // The property that is read back. For a shorthand it is one of the longhands it would set:
  // "font" is checked through "font-size".
  const char* property;
};

// Covers numbers, pixels, em and percentages, both as single properties and inside shorthands. A
// new row needs a property that accepts "3px", because the test sets that value first.
const NegativeCase kNegativeCases[] = {
    {"font-size", "font-size: -12px", "font-size"},
    {"font-shorthand", "font: -12px Latin", "font-size"},
    {"line-height-number", "line-height: -2", "line-height"},
    {"line-height-length", "line-height: -20px", "line-height"},
    {"width", "width: -5px", "width"},
    {"height-percent", "height: -10%", "height"},
    {"max-width", "max-width: -1px", "max-width"},
    {"min-height", "min-height: -1em", "min-height"},
    {"padding", "padding: -3px", "padding-left"},
    {"border-width", "border-width: -2px", "border-top-width"},
    {"border-shorthand", "border: -2px solid red", "border-left-width"},
};

class NegativeValueTest : public RocketTest, public ::testing::WithParamInterface<NegativeCase> {};

TEST_P(NegativeValueTest, IsDroppedWithALogAndTheEarlierValueHolds)
{
  const NegativeCase& c = GetParam();
  // Both rules have the same selector, so the later one would win if its value were accepted.
  // Reading back "3px" therefore shows that the negative value was dropped and did not clear the
  // earlier one.
  ElementDocument* document = Show(String("<rml><head><style>#x { ") + c.property +
                                   ": 3px; } #x { " + c.declaration +
                                   "; }</style></head><body><div id=\"x\"/></body></rml>");
  ASSERT_NE(document, nullptr);
  Element* x = document->GetElementById("x");
  EXPECT_EQ(x->GetProperty(c.property)->ToString(), "3px");
  EXPECT_TRUE(system.Logged("ignored")) << c.declaration;
  // Set from code, the value is refused too.
  const String value = String(c.declaration).substr(String(c.declaration).find(':') + 1);
  // For "font: -12px Latin" the name is "font" and the value is " -12px Latin", with its leading
  // space kept.
  const String name = String(c.declaration).substr(0, String(c.declaration).find(':'));
  // From code the refusal is reported by the return value, and the next line checks that a refused
  // call changes nothing.
  EXPECT_FALSE(x->SetProperty(name, value));
  EXPECT_EQ(x->GetProperty(c.property)->ToString(), "3px");
}

INSTANTIATE_TEST_SUITE_P(Values, NegativeValueTest, ::testing::ValuesIn(kNegativeCases),
                         [](const auto& info) {
                           String name = info.param.name;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "font-size" becomes "font_size".
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The counterpart of the table above: negative values have a meaning for these properties, so the
// refusal must not spread to every length.
TEST_F(HostileTest, NegativeOffsetsAndMarginsStayAllowed)
{
  ElementDocument* document =
      Show("<rml><head><style>#x { margin-left: -4px; left: -2px; position: relative; "
           "vertical-align: -3px; }</style></head><body><div id=\"x\"/></body></rml>");
  ASSERT_NE(document, nullptr);
  Element* x = document->GetElementById("x");
  EXPECT_EQ(x->GetProperty("margin-left")->ToString(), "-4px");
  EXPECT_EQ(x->GetProperty("left")->ToString(), "-2px");
  EXPECT_EQ(x->GetProperty("vertical-align")->ToString(), "-3px");
}

// --- Files --------------------------------------------------------------------

class SpecialFileTest : public RocketTest {
 protected:
  void SetUp() override
  {
    RocketTest::SetUp();
    folder = qixtest::TempDir("rocket_special_files");
  }
  void TearDown() override
  {
    // Deletes the pipe along with the ordinary files; removing it does not open it, so this can't
    // block.
    fs::remove_all(folder);
    RocketTest::TearDown();
  }
  fs::path folder;
};

TEST_F(SpecialFileTest, LinkedSheetsThatAreNotRegularFilesAreRefusedWithoutBlocking)
{
  const fs::path fifo = folder / "sheet.rcss";
  // Opening a named pipe for reading normally waits for a writer, and none ever comes here. A
  // loader that simply opened the path would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The temporary stream closes at the end of the statement, so the sheet is fully written before
  // any document links to it.
  std::ofstream(folder / "plain.rcss") << "#x { height: 4px; }";
  // The two paths fail in different ways: the pipe would block on opening, while /dev/zero opens
  // at once and never reaches an end.
  for (const String& sheet : {fifo.string(), String("/dev/zero")}) {
    SCOPED_TRACE(sheet);
    // The messages checked below have to come from this sheet, not from the one before.
    system.log.clear();
    // The same document is rewritten in each round, with the refused sheet linked ahead of the
    // ordinary one.
    std::ofstream(folder / "doc.rml")
        << "<rml><head><link type=\"text/rcss\" href=\"" << sheet
        << "\"/><link type=\"text/rcss\" href=\"plain.rcss\"/></head>"
           "<body><div id=\"x\"/></body></rml>";
    ElementDocument* document = context->LoadDocument((folder / "doc.rml").string());
    ASSERT_NE(document, nullptr);
    // The context keeps its own reference to a loaded document, so the pointer remains valid for
    // the checks below.
    document->RemoveReference();
    EXPECT_TRUE(system.Logged("is not a regular file"));
    EXPECT_TRUE(system.Logged("Cannot open style sheet"));
    // The second link still takes effect: a refused sheet costs only its own rules, not the rest
    // of the head.
    EXPECT_EQ(document->GetElementById("x")->GetProperty("height")->ToString(), "4px");
  }
  // Documents open through the same interface.
  system.log.clear();
  // For a document, unlike a linked sheet, there is nothing left to show, so the load returns
  // null.
  EXPECT_EQ(context->LoadDocument(fifo.string()), nullptr);
  EXPECT_TRUE(system.Logged("is not a regular file"));
}

// --- Text -----------------------------------------------------------------------

class HostileTextTest : public RocketTest {
 protected:
  void SetUp() override
  {
    RocketTest::SetUp();
    // Skipping in SetUp also keeps the test body from running, so the tests can rely on both font
    // families being loaded.
    if (!LoadFixtureFonts()) GTEST_SKIP() << "DejaVu Sans and Noto Sans CJK JP are not installed";
  }
};

// Keeps the extent of the textured geometry it is asked to draw.
class ExtentRecorder final : public RenderInterface {
 public:
  // The range starts inside out, so the first vertex replaces both ends. The members are
  // initialised in the order they are declared, which is why min_x has to come before the three
  // that are derived from it.
  float min_x = std::numeric_limits<float>::max(), max_x = -min_x;
  float min_y = min_x, max_y = -min_x;
  int textured = 0;
  void Reset()
  {
    min_x = min_y = std::numeric_limits<float>::max();
    // Relies on min_x having been set on the line above.
    max_x = max_y = -min_x;
    textured = 0;
  }
  void RenderGeometry(const Vertex* vertices, int count, const Index*, int, TextureHandle texture,
                      const Vector2f& translation) override
  {
    // Handle 0 means geometry without a texture, such as a plain background, which would widen the
    // extent beyond the glyphs.
    if (texture == 0) return;
    ++textured;
    for (int i = 0; i < count; ++i) {
      // Vertex positions are relative to the translation, so it is added to get the place on the
      // screen.
      min_x = std::min(min_x, vertices[i].position.x + translation.x);
      max_x = std::max(max_x, vertices[i].position.x + translation.x);
      min_y = std::min(min_y, vertices[i].position.y + translation.y);
      max_y = std::max(max_y, vertices[i].position.y + translation.y);
    }
  }
  void EnableScissorRegion(bool) override {}
  void SetScissorRegion(int, int, int, int) override {}
  bool GenerateTexture(TextureHandle& handle, const byte*, const Vector2i&) override
  {
    // Counts up before assigning, so the first handle is 1 and no texture gets the 0 that
    // RenderGeometry skips.
    handle = ++next;
    return true;
  }
  void ReleaseTexture(TextureHandle) override {}

 private:
  TextureHandle next = 0;
};

TEST_F(HostileTextTest, TextLargerThanTheGlyphAtlasIsLaidOutAndDrawnScaled)
{
  ExtentRecorder recorder;
  // The fixture's context draws through another interface, so it is replaced by one that draws
  // through the recorder.
  context->RemoveReference();
  context = CreateContext("giant", Vector2i(800, 600), &recorder);
  ASSERT_NE(context, nullptr);
  // Extents per pixel of font size: of the laid-out box, and of the drawn
  // glyphs; at 200 pixels the images come from the atlas as they are.
  std::vector<std::array<float, 3>> extents;
  // The first size is the yardstick for the other two, so it has to stay first and small enough to
  // be drawn unscaled.
  for (const int size : {200, 700, 30000}) {
    SCOPED_TRACE(size);
    ElementDocument* document =
        Show("<rml><head><style>body { font-family: Latin; } #t { font-size: " +
             std::to_string(size) + "px; white-space: nowrap; }</style></head><body>"
             "<div id=\"t\">HHHHHHHHHH</div></body></rml>");
    ASSERT_NE(document, nullptr);
    context->Update();
    // Starts a new range just before drawing, so the extent belongs to this size alone.
    recorder.Reset();
    context->Render();
    Element* text = document->GetElementById("t")->GetFirstChild();
    const float s = static_cast<float>(size);
    FontFaceHandle* font = FontDatabase::GetFontFaceHandle("Latin", Style::FontStyle::Normal, 400, s);
    ASSERT_NE(font, nullptr);
    // The layout and the font have to agree exactly, also at sizes where the drawn images are
    // scaled.
    EXPECT_EQ(text->GetBox().GetSize().x, font->GetStringWidth(u"HHHHHHHHHH"));
    EXPECT_GT(text->GetBox().GetSize().y, s);
    // Without any textured geometry the range would still be inside out and the division below
    // meaningless.
    ASSERT_GT(recorder.textured, 0);
    extents.push_back({text->GetBox().GetSize().x / s, (recorder.max_x - recorder.min_x) / s,
                       (recorder.max_y - recorder.min_y) / s});
    EXPECT_FALSE(system.Logged("atlas is full"));
    context->UnloadDocument(document);
    context->Update();
  }
  // The tolerance is a share of the font size: 0.02 allows 4 pixels at size 200 and 14 at size
  // 700.
  for (size_t k = 1; k < extents.size(); ++k)
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(extents[k][i], extents[0][i], 0.02f) << k << "," << i;
  // The context goes before the render interface it draws through.
  context->RemoveReference();
  context = nullptr;
}

// The lines greedy breaking gives words of these widths in `width`.
size_t ReferenceLineCount(const std::vector<float>& words, float space, float width)
{
  size_t lines = 0;
  // A negative width means that no line has been started, so the first word opens one without a
  // space before it. An empty list gives 0 lines.
  float used = -1;
  for (const float w : words) {
    if (used < 0 || used + space + w > width + 0.01f) {
      ++lines;
      used = w;
    } else {
      used += space + w;
    }
  }
  return lines;
}

TEST_F(HostileTextTest, MegabytesOfPlainTextBreakIntoTheReferenceLineCount)
{
  static const char16_t* const kWords[] = {u"lorem", u"ipsum", u"dolor", u"sit", u"amet,",
                                           u"consectetur", u"adipiscing", u"elit"};
  FontFaceHandle* font = FontDatabase::GetFontFaceHandle("Latin", Style::FontStyle::Normal, 400, 14);
  ASSERT_NE(font, nullptr);
  String text;
  std::vector<float> widths;
  // Runs until the text holds 8 MiB. The i / 3 term shifts the choice after every third word, so
  // the words don't simply repeat in a cycle of eight.
  for (size_t i = 0; text.size() < 8u * 1024u * 1024u; ++i) {
    const std::u16string_view word = kWords[(i * 7 + i / 3) % 8];
    // The cast to one byte is enough because the words hold only ASCII characters.
    for (char16_t c : word) text += static_cast<char>(c);
    text += ' ';
    // Kept word by word, so the reference can add up the lines without looking at the text again.
    widths.push_back(font->GetStringWidth(word));
  }
  ElementDocument* document =
      Show("<rml><head><style>body { font-family: Latin; font-size: 14px; } div { display: block; } "
           "#t { width: 700px; }</style></head><body><div id=\"t\">" + text +
           "</div></body></rml>");
  ASSERT_NE(document, nullptr);
  context->Update();
  auto* element = dynamic_cast<ElementText*>(document->GetElementById("t")->GetFirstChild());
  ASSERT_NE(element, nullptr);
  // The box is 700 pixels wide, the width given to the reference. One break placed differently can
  // move the later ones, so the total tests breaking over the whole text.
  EXPECT_EQ(element->GetLines().size(),
            ReferenceLineCount(widths, font->GetStringWidth(u" "), 700));
}

// Long runs are broken into lines a few lines' worth at a time; text split
// over many inline elements must break exactly as the same text in one.
struct SplitTextCase {
  const char* name;
  String (*piece)(int i);  // the i-th piece of text
  const char* wrap;        // the element each piece goes into when split
  const char* style;
};

String LatinPiece(int i)
{
  // Each piece ends in a space, so a line can break between any two of them.
  static const char* const kWords[] = {"lorem ", "ipsum ", "dolor ", "consectetur ", "sit "};
  return kWords[(i * 3 + i / 7) % 5];
}

String KanjiPiece(int i)
{
  static const char* const kKanji[] = {"\xe6\x96\x87", "\xe5\xad\x97", "\xe5\x88\x97",
                                       "\xe8\xa1\xa8"};
  // Each piece is a single character of three UTF-8 bytes with no space around it, so here lines
  // break between characters instead of at spaces.
  return kKanji[(i + i / 5) % 4];
}

// Each row gives the wrapping element a font, directly or from the body, so that both ways of
// writing the text are measured with the same face.
const SplitTextCase kSplitTextCases[] = {
    {"latin_in_spans", LatinPiece, "span", "body { font-family: Latin; }"},
    {"kanji_one_per_element", KanjiPiece, "c",
     "body { font-family: Japanese; } c { font-family: Japanese; }"},
};

// Takes its SetUp from HostileTextTest, so the rows are skipped when the fonts are missing.
class SplitTextTest : public HostileTextTest,
                      public ::testing::WithParamInterface<SplitTextCase> {};

TEST_P(SplitTextTest, BreaksAsTheSameTextInOneElement)
{
  const SplitTextCase& c = GetParam();
  String whole, split;
  for (int i = 0; i < 12000; ++i) {
    // Both strings receive the same pieces in the same order, and only the tags around them
    // differ.
    whole += c.piece(i);
    split += String("<") + c.wrap + ">" + c.piece(i) + "</" + c.wrap + ">";
  }
  const String head = String("<rml><head><style>div { display: block; } #t { width: 613px; "
                             "font-size: 14px; } ") + c.style + "</style></head><body>";
  // The single text is wrapped once in the same element as the pieces, so the same style applies
  // in both documents and only the number of elements differs.
  ElementDocument* one = Show(head + "<div id=\"t\"><" + c.wrap + ">" + whole + "</" + c.wrap +
                              "></div></body></rml>");
  ElementDocument* many = Show(head + "<div id=\"t\">" + split + "</div></body></rml>");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(many, nullptr);
  context->Update();
  const float height = one->GetElementById("t")->GetBox().GetSize().y;
  EXPECT_GT(height, 500.0f);  // hundreds of lines
  // With the same font and width, an equal height means an equal number of lines.
  EXPECT_EQ(many->GetElementById("t")->GetBox().GetSize().y, height);
  // The last piece sits where the end of the single text does.
  Element* last_piece = many->GetElementById("t")->GetLastChild();
  // One level deeper than in the other document's lookup: first the wrapping element, then its
  // text.
  Element* text = one->GetElementById("t")->GetFirstChild()->GetFirstChild();
  // A text broken over lines has several boxes, and the last one lies on the last line.
  const Box& end = text->GetBox(text->GetNumBoxes() - 1);
  // Both positions are taken relative to their own document, so the comparison doesn't depend on
  // where each window was placed.
  EXPECT_EQ(last_piece->GetAbsoluteOffset(Box::BORDER).y - many->GetAbsoluteOffset(Box::BORDER).y,
            text->GetAbsoluteOffset(Box::BORDER).y + end.GetOffset().y -
                one->GetAbsoluteOffset(Box::BORDER).y);
}

// The names in this table already use underscores, so they need no replacing as the negative
// values do.
INSTANTIATE_TEST_SUITE_P(Runs, SplitTextTest, ::testing::ValuesIn(kSplitTextCases),
                         [](const auto& info) { return String(info.param.name); });

}  // namespace
