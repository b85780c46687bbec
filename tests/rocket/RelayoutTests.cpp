// Relayout after a change inside a block whose box does not change with its
// content (a fixed height, or an auto height the new content keeps): only
// that block's content is formatted again, and the boxes are those a fresh
// layout of the changed document gives; a change that would reach beyond
// the block (a float growing out of it, a margin collapsing through an
// edge, now or before, a new height) lays out the whole document instead.
#include "RocketTestSupport.h"

namespace {

using namespace rockettest;

struct RelayoutCase {
  const char* name;
  const char* before;       // row 2's inner RML at first, or "" for a plain row
  const char* row_content;  // the new inner RML of row 2
  const char* icon_style;   // set on row 2's icon, or ""
  const char* row_style;    // the rows' declarations
  bool local;               // formatted without the list around it
};

const char* const kFixed = "height: 20px;";
const char* const kAuto = "min-height: 18px; padding: 1px 0;";

const RelayoutCase kRelayoutCases[] = {
    {"text-change", "", "<div class=\"icon\"/>a much longer label that wraps onto lines", "", kFixed, true},
    {"float-stays-inside", "", "<div class=\"icon\"/>x", "height: 18px", kFixed, true},
    {"float-grows-out", "", "<div class=\"icon\"/>x", "height: 45px", kFixed, false},
    {"margin-collapses-through-top", "", "<div style=\"margin-top: 6px\">x</div>", "", kFixed, false},
    // The row stood lower for its old content's margin.
    {"margin-collapsed-through-top-before", "<div style=\"margin-top: 6px\">x</div>",
     "<div class=\"icon\"/>x", "", kFixed, false},
    // Rows as high as their content: a change that keeps the height stays
    // inside the row; one that changes it, or lets a margin out, does not.
    {"auto-height-kept", "", "<div class=\"icon\"/>edited", "", kAuto, true},
    {"auto-height-grows", "", "<div style=\"height: 30px\">tall</div>", "", kAuto, false},
    {"auto-height-margin-through-bottom", "", "<div style=\"margin-bottom: 5px\">y</div>", "",
     "min-height: 18px; padding-top: 1px;", false},
};

String ListDocument(const String& row2, const String& icon_style, const String& row_style)
{
  String rml =
      "<rml><head><style>div { display: block; } #list { height: 300px; overflow: auto; } "
      ".row { " + row_style + " } .icon { float: left; width: 16px; height: 16px; margin-right: 4px; } "
      "</style></head><body><div id=\"list\">";
  for (int i = 0; i < 6; ++i) {
    const String content = i == 2 && !row2.empty() ? row2 : "<div class=\"icon\"/>row " + std::to_string(i);
    rml += "<div class=\"row\" id=\"r" + std::to_string(i) + "\">" + content + "</div>";
  }
  rml += "</div></body></rml>";
  if (!icon_style.empty()) {
    const size_t at = rml.find("<div class=\"icon\"/>", rml.find("id=\"r2\""));
    rml.insert(at + 17, " style=\"" + icon_style + "\"");
  }
  return rml;
}

void CollectBoxes(Element* e, std::vector<std::pair<String, std::vector<float>>>& out)
{
  std::vector<float> numbers;
  const Vector2f position = e->GetAbsoluteOffset(Box::BORDER);
  numbers.push_back(position.x);
  numbers.push_back(position.y);
  for (int b = 0; b < e->GetNumBoxes(); ++b) {
    numbers.push_back(e->GetBox(b).GetSize(Box::BORDER).x);
    numbers.push_back(e->GetBox(b).GetSize(Box::BORDER).y);
  }
  out.emplace_back(e->GetAddress(), numbers);
  for (int i = 0; i < e->GetNumChildren(); ++i) CollectBoxes(e->GetChild(i), out);
}

class RelayoutTest : public RocketTest, public ::testing::WithParamInterface<RelayoutCase> {};

TEST_P(RelayoutTest, ChangedRowMatchesAFreshLayout)
{
  const RelayoutCase& c = GetParam();
  ElementDocument* changed = Show(ListDocument(c.before, "", c.row_style));
  ASSERT_NE(changed, nullptr);
  context->Update();
  Element* list = changed->GetElementById("list");
  Element* row = changed->GetElementById("r2");
  const int list_layouts = list->GetLayoutCount();
  const int row_layouts = row->GetLayoutCount();
  row->SetInnerRML(c.row_content);
  if (c.icon_style[0] != 0) row->GetFirstChild()->SetAttribute("style", String(c.icon_style));
  context->Update();
  EXPECT_EQ(row->GetLayoutCount(), row_layouts + 1);
  EXPECT_EQ(list->GetLayoutCount() == list_layouts, c.local);

  std::vector<std::pair<String, std::vector<float>>> got, expected;
  CollectBoxes(changed, got);
  context->UnloadDocument(changed);
  ElementDocument* fresh = Show(ListDocument(c.row_content, c.icon_style, c.row_style));
  ASSERT_NE(fresh, nullptr);
  context->Update();
  CollectBoxes(fresh, expected);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first, expected[i].first);
    ASSERT_EQ(got[i].second.size(), expected[i].second.size()) << got[i].first;
    // Local and whole-document formatting add the same lengths in another
    // order: the last bits of a sum may differ.
    for (size_t k = 0; k < got[i].second.size(); ++k)
      EXPECT_NEAR(got[i].second[k], expected[i].second[k], 0.001f) << got[i].first << " #" << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, RelayoutTest, ::testing::ValuesIn(kRelayoutCases),
                         [](const auto& info) {
                           String name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
