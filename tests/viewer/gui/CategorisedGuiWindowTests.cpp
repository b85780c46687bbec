// Categorised GUI windows: the list of categories and its width, the panes,
// the window's sizes, replacing the categories and who hears their clicks.
#include "foundation/qixException.h"
#include "rocket/Core/style/Property.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "tests/viewer/gui/GuiWindowTestWindow.h"
#include "viewer/gui/qixvCategorisedGuiWindow.h"

#include <gtest/gtest.h>

namespace {

using namespace qixvguitest;
using Rocket::Core::Element;

// A window that records what the base class calls it with. The tests read these records to see
// which category was chosen, whether its pane had to be filled and which events were offered to
// it.
class CategoryWindow final : public qixvCategorisedGuiWindow {
 public:
  CategoryWindow(qixSettingsManager& settings, qixLanguageManager& languages)
      : qixvCategorisedGuiWindow(nullptr, settings, languages)
  {
  }
  // The same name under which LoadWindow writes the document, so that Load finds it.
  qixString GetName() const override { return "categories"; }
  // Fills a pane only when it is reported empty. The paragraph put in makes the next selection of
  // the same pane report false, which is how the tests see that panes are kept.
  void OnCategorySelected(const qixString& name, Element* pane, bool paneWasEmpty) override
  {
    selected.push_back(name);
    emptyPanes.push_back(paneWasEmpty);
    if (paneWasEmpty) pane->SetInnerRML("<p>built</p>");
  }
  // Notes the event as category and type, such as "display:click". Returning true keeps it from
  // the window's own handling.
  bool ProcessCategoryEvent(const qixString& name, Rocket::Core::Event& event) override
  {
    offered.push_back(name + ":" + event.GetType());
    return consume;
  }

  // selected and emptyPanes grow together, one entry for each selection, so equal indexes belong
  // to the same call.
  std::vector<qixString> selected;
  std::vector<bool> emptyPanes;
  std::vector<qixString> offered;
  bool consume = false;
};

// The spans have fixed sizes, so the widths and heights the tests expect do not depend on a font.
const char* const kStyle =
    "category { display: block; padding-left: 10px; padding-top: 2px; }"
    "span { display: inline-block; height: 12px; } .w40 { width: 40px; } .w150 { width: 150px; }";

// The width picks a class of kStyle, so only 40 and 150 have a rule behind them.
std::string CategorisedEntries(const std::vector<std::pair<std::string, int>>& entries)
{
  std::string rml;
  for (const auto& [name, width] : entries)
    rml += "<category id='" + name + "'><span class='w" + std::to_string(width) + "'>" + name + "</span></category>";
  return rml;
}

class CategorisedGuiWindowTest : public GuiContextTest {
 protected:
  void SetUp() override
  {
    GuiContextTest::SetUp();
    StartContext(1000, 700);
  }
  // Writes the document first, because Load reads it. By default there is a pane for "general"
  // only, so any other category needs a new one. The extra style comes after kStyle and can
  // override it, and "elsewhere" is a place to click outside both list and panes.
  std::unique_ptr<CategoryWindow> LoadWindow(const std::string& entries, const std::string& style = "",
                                             const std::string& panes = "<div class='general'></div>")
  {
    WriteDocument("categories", FrameDocument("<div id='categoryList'>" + entries + "</div><div id='categoryContent'>" +
                                                  panes + "</div><p id='elsewhere'>x</p>",
                                              "", kStyle + style));
    auto window = std::make_unique<CategoryWindow>(settings, languages);
    window->Load(context);
    return window;
  }
  // Checks the unit along with the number, since 1 dp and 1 px would otherwise look the same. A
  // missing property fails the test and gives -1 instead of reading through null.
  static float Number(Element* element, const char* name, Rocket::Core::Property::Unit unit)
  {
    const Rocket::Core::Property* property = element->GetProperty(name);
    EXPECT_NE(property, nullptr) << name;
    if (property == nullptr) return -1;
    EXPECT_EQ(property->unit, unit) << name;
    return property->number;
  }
};

// With a single category there is nothing to choose, so loading selects it without a click. Its
// pane keeps the class "general" alone; one made by the window would have "categoryContent" as
// well.
TEST_F(CategorisedGuiWindowTest, OneCategoryHidesTheListAndIsSelected)
{
  auto window = LoadWindow(CategorisedEntries({{"general", 40}}));
  EXPECT_TRUE(window->GetCategoryList()->GetProperty("display")->IsKeyword("none"));
  EXPECT_EQ(Number(window->GetCategoryArea(), "margin-left", Rocket::Core::Property::DP), 1);
  EXPECT_EQ(window->GetCurrentCategory(), "general");
  EXPECT_EQ(window->selected, std::vector<qixString>{"general"});
  // The document's own pane was empty and is used, not a new one.
  EXPECT_EQ(window->GetCategoryPane()->GetClassNames(), "general");
  EXPECT_TRUE(window->GetCategoryElements()[0]->IsClassSet("selected"));
}

TEST_F(CategorisedGuiWindowTest, TheListIsAsWideAsItsLongestEntryAndTheContentFollowsIt)
{
  auto window = LoadWindow(CategorisedEntries({{"general", 40}, {"display", 150}}));
  EXPECT_TRUE(window->GetCategoryList()->GetProperty("display")->IsKeyword("block"));
  // The entry of 150 decides the width, not the one of 40. The content starts 1 dp further on at
  // 179, the same 1 dp that remains as margin when the list is hidden.
  EXPECT_EQ(Number(window->GetCategoryList(), "width", Rocket::Core::Property::DP), 178);
  EXPECT_EQ(Number(window->GetCategoryArea(), "margin-left", Rocket::Core::Property::DP), 179);
  // No minimum size in the sheet: at least 200 dp beside the list, and as
  // high as the entries (12 + 4 each).
  EXPECT_EQ(Number(window->GetDocument(), "min-width", Rocket::Core::Property::PX), 378);
  // Two entries of 16 each.
  EXPECT_EQ(Number(window->GetDocument(), "min-height", Rocket::Core::Property::PX), 32);

  // Switching makes the missing pane and hides the other.
  window->GetCategoryElements()[1]->Click();
  EXPECT_EQ(window->GetCurrentCategory(), "display");
  Element* pane = window->GetCategoryPane();
  EXPECT_EQ(pane->GetClassNames(), "categoryContent display");
  // The one child is the paragraph that OnCategorySelected put into the new pane.
  EXPECT_EQ(pane->GetNumChildren(), 1);
  // Two selections so far, "general" on loading and "display" by the click, and both found their
  // pane empty.
  EXPECT_EQ(window->emptyPanes, (std::vector<bool>{true, true}));
  EXPECT_TRUE(window->GetCategoryElements()[1]->IsClassSet("selected"));
  EXPECT_FALSE(window->GetCategoryElements()[0]->IsClassSet("selected"));
  window->SelectCategory("general");
  // The pane is hidden, not removed, so the pointer taken above is still good.
  EXPECT_TRUE(pane->GetProperty("display")->IsKeyword("none"));
  window->SelectCategory("display");
  // The pane still has its content when the category comes back, so it is not built again.
  EXPECT_EQ(window->emptyPanes.back(), false);
}

TEST_F(CategorisedGuiWindowTest, MinimumSizesOfTheSheetFixTheWindowsSize)
{
  auto window = LoadWindow(CategorisedEntries({{"general", 40}, {"display", 150}}),
                           "body { min-width: 400dp; min-height: 300dp; }");
  // The sheet's minimum is meant for the content, so the window gets the list on top: 400 + 179 =
  // 579. Minimum and maximum are equal, which fixes the size.
  EXPECT_EQ(Number(window->GetCategoryArea(), "width", Rocket::Core::Property::DP), 400);
  EXPECT_EQ(Number(window->GetDocument(), "min-width", Rocket::Core::Property::DP), 579);
  EXPECT_EQ(Number(window->GetDocument(), "max-width", Rocket::Core::Property::DP), 579);
  EXPECT_EQ(Number(window->GetCategoryArea(), "height", Rocket::Core::Property::DP), 300);
  // The window is 33 dp higher than its content area of 300.
  EXPECT_EQ(Number(window->GetDocument(), "max-height", Rocket::Core::Property::DP), 333);

  // Laying out again keeps the sizes of the sheet.
  window->SetCategories({{"a", "A"}, {"b", "B"}, {"c", "C"}});
  // By now the first layout has written 579 into the document's own min-width. Had the second
  // taken that for the sheet's value, the content would have grown from 400.
  EXPECT_EQ(Number(window->GetCategoryArea(), "width", Rocket::Core::Property::DP), 400);
  EXPECT_EQ(Number(window->GetCategoryArea(), "height", Rocket::Core::Property::DP), 300);

  // Without minima in the sheet a second layout keeps the window free.
  auto free = LoadWindow(CategorisedEntries({{"general", 40}, {"display", 150}}));
  free->SetCategories({{"a", "A"}, {"b", "B"}});
  // GetLocalProperty sees only what was set on the element itself. Null shows that the second
  // layout did not take the minimum written by the first for one of the sheet's.
  EXPECT_EQ(free->GetCategoryArea()->GetLocalProperty("width"), nullptr);
  EXPECT_EQ(free->GetCategoryArea()->GetLocalProperty("height"), nullptr);
}

TEST_F(CategorisedGuiWindowTest, ReplacedCategoriesLoseTheirBindings)
{
  auto window = LoadWindow(CategorisedEntries({{"general", 40}, {"display", 150}}));
  Element* old = window->GetCategoryElements()[1];
  // The window drops the element when the categories are replaced. This reference keeps it alive
  // for the click below and is given back afterwards.
  old->AddReference();
  window->SetCategories({{"colour", "<b>Colour</b>"}, {"advanced", "Advanced"}});
  // Taken after the replacement, which may select a category itself; only a selection caused by
  // the old element must show.
  const size_t selections = window->selected.size();
  old->Click();
  EXPECT_EQ(window->selected.size(), selections);
  old->RemoveReference();

  ASSERT_EQ(window->GetCategoryElements().size(), 2u);
  Element* advanced = window->GetCategoryElements()[1];
  EXPECT_EQ(advanced->GetId(), "advanced");
  EXPECT_EQ(advanced->GetChild(0)->GetTagName(), "span");
  // The caption is taken as markup and put in a span, so the bold tag survives unescaped.
  EXPECT_EQ(window->GetCategoryElements()[0]->GetChild(0)->GetInnerRML(), "<b>Colour</b>");
  window->SelectCategory("advanced");
  int marked = 0;
  Rocket::Core::ElementList all;
  // Searches the whole document and not the window's own list, so an old entry left behind with
  // its mark would be counted too.
  window->GetDocument()->GetElementsByTagName(all, "category");
  for (Element* category : all) marked += category->IsClassSet("selected");
  EXPECT_EQ(marked, 1);
  EXPECT_TRUE(advanced->IsClassSet("selected"));
}

TEST_F(CategorisedGuiWindowTest, CategoryClicksNeverReachTheCategoryHandler)
{
  auto window = LoadWindow(CategorisedEntries({{"general", 40}, {"display", 150}}));
  // Clicks the span inside the entry: the event bubbles up, so the category must react to clicks
  // on its children too.
  window->GetCategoryElements()[1]->GetChild(0)->Click();
  EXPECT_EQ(window->GetCurrentCategory(), "display");
  EXPECT_TRUE(window->offered.empty());

  // Other clicks are offered first; what is consumed goes no further.
  Element* elsewhere = window->GetDocument()->GetElementById("elsewhere");
  elsewhere->Click();
  // Offered under the current category, "display", although the element lies outside its pane.
  EXPECT_EQ(window->offered, std::vector<qixString>{"display:click"});
  window->consume = true;
  // The window has to be visible first, or the check after the consumed click would say nothing
  // about closing.
  window->Show(qixvGuiDocument::kShow, false, false);
  window->GetDocument()->GetElementById("closeWindow")->Click();
  EXPECT_TRUE(window->IsVisible());
  window->consume = false;
  window->GetDocument()->GetElementById("closeWindow")->Click();
  EXPECT_FALSE(window->IsVisible());
}

TEST_F(CategorisedGuiWindowTest, AWindowWithoutListOrAreaIsRefused)
{
  // Renames one of the two ids at a time, so each pass has a document that is complete but for
  // that element.
  for (const char* missing : {"categoryContent", "categoryList"}) {
    SCOPED_TRACE(missing);
    std::string rml = FrameDocument("<div id='categoryList'></div><div id='categoryContent'></div>", "", kStyle);
    const std::string id = std::string("id='") + missing + "'";
    rml.replace(rml.find(id), id.size(), "id='other'");
    WriteDocument("categories", rml);
    CategoryWindow window(settings, languages);
    try {
      window.Load(context);
      // Reached only if Load returns without throwing, which would be wrong here.
      ADD_FAILURE() << "no exception";
    } catch (const qixException& e) {
      EXPECT_EQ(e.GetErrorCode(), 11);
      EXPECT_EQ(e.GetMessage(), std::string("Category Window used without ") + missing);
    }
    // A refused window must not keep the document it had begun to load.
    EXPECT_EQ(window.GetDocument(), nullptr);
  }
}

}  // namespace
