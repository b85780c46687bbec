// Text laid out in real fonts: line breaking at blanks and between Japanese
// characters, alignment, kerning and the fallback from the Latin family to
// the Japanese one, against the lines stored beside the fixture document
// (measured once with DejaVu Sans 2.37 and Noto Sans CJK JP 2.004, and
// checked by eye in a screenshot of the same document). Set
// ROCKET_WRITE_FIXTURES=1 to write the stored lines again.
#include "RocketTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using namespace rockettest;

struct LineRecord {
  String id;  // the paragraph
  float x = 0, y = 0, width = 0, baseline = 0;
  String text;  // UTF-8
};

// Every line of the text inside each paragraph with an id, in document order.
std::vector<LineRecord> LinesOf(ElementDocument* document)
{
  std::vector<LineRecord> records;
  ElementList paragraphs;
  document->GetElementsByTagName(paragraphs, "p");
  for (Element* p : paragraphs) {
    auto walk = [&](auto&& self, Element* e) -> void {
      if (auto* text = dynamic_cast<ElementText*>(e)) {
        const Vector2f origin = text->GetAbsoluteOffset(Box::BORDER);
        for (const ElementText::Line& line : text->GetLines())
          records.push_back({p->GetId(), origin.x + line.position.x, origin.y + line.position.y,
                             line.width, line.baseline, StringUtilities::ToUTF8(line.text)});
      }
      for (int i = 0; i < e->GetNumChildren(); ++i) self(self, e->GetChild(i));
    };
    walk(walk, p);
  }
  return records;
}

// One line per record: id, x, y, width, baseline, then the text after a tab.
String Write(const std::vector<LineRecord>& records)
{
  std::ostringstream out;
  out << "# id x y width baseline<TAB>text\n";
  for (const LineRecord& r : records)
    out << r.id << ' ' << r.x << ' ' << r.y << ' ' << r.width << ' ' << r.baseline << '\t' << r.text << '\n';
  return out.str();
}

std::vector<LineRecord> Read(std::istream& in)
{
  std::vector<LineRecord> records;
  String line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    std::istringstream fields(line.substr(0, tab));
    LineRecord r;
    fields >> r.id >> r.x >> r.y >> r.width >> r.baseline;
    r.text = tab == String::npos ? String() : line.substr(tab + 1);
    records.push_back(r);
  }
  return records;
}

class TextLayoutTest : public RocketTest {
 protected:
  void SetUp() override
  {
    RocketTest::SetUp();
    if (!LoadFixtureFonts()) GTEST_SKIP() << "DejaVu Sans and Noto Sans CJK JP are not installed";
  }
};

TEST_F(TextLayoutTest, LinesMatchTheStoredMeasurements)
{
  ElementDocument* document = context->LoadDocument(ROCKET_FIXTURES_DIR "/text/strings.rml");
  ASSERT_NE(document, nullptr);
  document->Show();
  document->RemoveReference();
  context->Update();
  const std::vector<LineRecord> actual = LinesOf(document);
  const String expected_path = ROCKET_FIXTURES_DIR "/text/strings.lines";
  if (std::getenv("ROCKET_WRITE_FIXTURES") != nullptr) {
    std::ofstream(expected_path) << Write(actual);
    GTEST_SKIP() << "wrote " << expected_path;
  }
  std::ifstream in(expected_path);
  ASSERT_TRUE(in) << expected_path;
  const std::vector<LineRecord> expected = Read(in);
  ASSERT_EQ(actual.size(), expected.size()) << Write(actual);
  for (size_t i = 0; i < expected.size(); ++i) {
    const LineRecord& a = actual[i];
    const LineRecord& e = expected[i];
    SCOPED_TRACE(e.id + ": " + e.text);
    EXPECT_EQ(a.id, e.id);
    EXPECT_EQ(a.text, e.text);
    EXPECT_NEAR(a.x, e.x, 0.5);
    EXPECT_NEAR(a.y, e.y, 0.5);
    EXPECT_NEAR(a.width, e.width, 0.5);
    EXPECT_NEAR(a.baseline, e.baseline, 0.5);
  }
}

TEST_F(TextLayoutTest, JapaneseBreaksBetweenCharactersButNotBeforeClosingMarks)
{
  ElementDocument* document = context->LoadDocument(ROCKET_FIXTURES_DIR "/text/strings.rml");
  ASSERT_NE(document, nullptr);
  document->Show();
  document->RemoveReference();
  context->Update();
  std::vector<String> lines;
  for (const LineRecord& r : LinesOf(document))
    if (r.id == "japanese") lines.push_back(r.text);
  ASSERT_GT(lines.size(), 2u);
  for (const String& line : lines) {
    // No line starts with a comma, a full stop or a closing bracket, and
    // none ends with an opening one.
    for (const char* closing : {"\xE3\x80\x81", "\xE3\x80\x82", "\xE3\x80\x8D"})
      EXPECT_NE(line.compare(0, 3, closing), 0) << line;
    EXPECT_FALSE(line.size() >= 3 && line.compare(line.size() - 3, 3, "\xE3\x80\x8C") == 0) << line;
  }
  // Every character of the paragraph is on some line, in order.
  String joined;
  for (const String& line : lines) joined += line;
  auto* text = dynamic_cast<ElementText*>(document->GetElementById("japanese")->GetFirstChild());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(joined, StringUtilities::ToUTF8(text->GetText()));
}

}  // namespace
