// Layout against a reference: every element with an id in the fixture
// documents must have the border box that headless Chromium gives the same
// document written as HTML with the same style sheet, within one pixel.
// The expected boxes are stored beside the fixtures (regenerate them with
// tools/chromium_boxes.py); when Chromium is installed the test also asks
// it directly.
#include "RocketTestSupport.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace rockettest;
namespace fs = std::filesystem;

struct ExpectedBox {
  String id;
  float x, y, width, height;
};

// Expects one box per line as id,x,y,width,height. Turning the commas into spaces lets stream
// extraction split the fields, so "title,0,10,200,20" gives id "title" at 0,10 sized 200 by 20. A
// line that does not yield an id and four numbers is dropped silently, so both tests assert that
// the result is not empty.
std::vector<ExpectedBox> ParseBoxes(std::istream& in)
{
  std::vector<ExpectedBox> boxes;
  String line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream fields(line);
    ExpectedBox box;
    if (fields >> box.id >> box.x >> box.y >> box.width >> box.height) boxes.push_back(box);
  }
  return boxes;
}

// The stem is the test parameter: the .rml and .csv paths are both rebuilt from it, so the two
// files must share it.
std::vector<String> FixtureNames()
{
  std::vector<String> names;
  for (const auto& entry : fs::directory_iterator(fs::path(ROCKET_FIXTURES_DIR) / "layout"))
    if (entry.path().extension() == ".rml") names.push_back(entry.path().stem().string());
  // Directory iteration has no specified order; sorting keeps the order of the tests stable.
  std::sort(names.begin(), names.end());
  return names;
}

bool ChromiumInstalled()
{
  return fs::exists("/usr/bin/chromium") && fs::exists("/usr/bin/python3");
}

class LayoutFixtureTest : public RocketTest, public ::testing::WithParamInterface<String> {
 protected:
  // Lists every box of the document that differs from the expected one.
  String Compare(ElementDocument* document, const std::vector<ExpectedBox>& expected)
  {
    // Mismatches accumulate instead of ending the loop, so one run reports them all; an empty
    // string means a match.
    String failures;
    for (const ExpectedBox& box : expected) {
      Element* e = document->GetElementById(box.id);
      if (e == nullptr) {
        failures += box.id + ": missing\n";
        continue;
      }
      const Vector2f position = e->GetAbsoluteOffset(Box::BORDER);
      const Vector2f size = e->GetBox().GetSize(Box::BORDER);
      const float error = std::max({std::fabs(position.x - box.x), std::fabs(position.y - box.y),
                                    std::fabs(size.x - box.width), std::fabs(size.y - box.height)});
      // The largest of the four differences decides, and exactly one pixel still passes: x of 11
      // against 10 is accepted, 11.5 is not.
      if (error > 1.0f) {
        char text[256];
        std::snprintf(text, sizeof(text), "%s: got %g,%g %gx%g, expected %g,%g %gx%g\n",
                      box.id.c_str(), position.x, position.y, size.x, size.y, box.x, box.y,
                      box.width, box.height);
        failures += text;
      }
    }
    return failures;
  }

  ElementDocument* LoadFixture(const String& name)
  {
    const fs::path path = fs::path(ROCKET_FIXTURES_DIR) / "layout" / (name + ".rml");
    ElementDocument* document = context->LoadDocument(path.string());
    if (document == nullptr) return nullptr;
    document->Show(ElementDocument::NONE);
    // Gives up the reference that LoadDocument handed over. The context still holds the document,
    // so the pointer stays usable without the test owning it.
    document->RemoveReference();
    // Compare reads computed boxes, so the layout has to be brought up to date first.
    context->Update();
    return document;
  }
};

TEST_P(LayoutFixtureTest, BorderBoxesMatchStoredReference)
{
  ElementDocument* document = LoadFixture(GetParam());
  ASSERT_NE(document, nullptr);
  std::ifstream csv(fs::path(ROCKET_FIXTURES_DIR) / "layout" / (GetParam() + ".csv"));
  ASSERT_TRUE(csv.good()) << "no stored boxes for " << GetParam();
  const std::vector<ExpectedBox> expected = ParseBoxes(csv);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Compare(document, expected), "");
  // The streamed message is evaluated only when the expectation fails, so front() is never called
  // on an empty log.
  EXPECT_TRUE(system.log.empty()) << system.log.front();
}

TEST_P(LayoutFixtureTest, BorderBoxesMatchChromium)
{
  if (!ChromiumInstalled()) GTEST_SKIP() << "Chromium is not installed";
  ElementDocument* document = LoadFixture(GetParam());
  ASSERT_NE(document, nullptr);
  const fs::path rml = fs::path(ROCKET_FIXTURES_DIR) / "layout" / (GetParam() + ".rml");
  const String command = "/usr/bin/python3 '" ROCKET_TOOLS_DIR "/chromium_boxes.py' --print '" +
                         rml.string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  String output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
  // The pipe has been read to its end by now; pclose waits for the script and returns its status.
  // A non-zero status skips the test, while a successful run that printed no boxes fails it below.
  const int status = pclose(pipe);
  if (status != 0) GTEST_SKIP() << "Chromium did not run";
  std::istringstream in(output);
  const std::vector<ExpectedBox> expected = ParseBoxes(in);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Compare(document, expected), "");
}

// FixtureNames runs while tests are registered, so a new .rml is picked up without an edit here.
// Its stem also becomes the test name suffix, which googletest limits to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, LayoutFixtureTest, ::testing::ValuesIn(FixtureNames()),
                         [](const ::testing::TestParamInfo<String>& info) { return info.param; });

}  // namespace
