// The help window over its real document: the pages' items and spacers as
// they are appended one per frame, switching and reselecting categories,
// ids that differ in case, and an English text for every key of the pages.
#include "foundation/qixLanguageManager.h"
#include "rocket/Core/ElementDocument.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "viewer/windows/qixvHelp.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Rocket::Core::Element;

class HelpWindowTest : public qixvguitest::GuiContextTest {
 protected:
  void SetUp() override
  {
    GuiContextTest::SetUp();
    ::setenv("QIX_RESOURCE_DIR", QIX_TEST_SOURCE_DIR, 1);
    StartContext(1600, 1000);
    help = std::make_unique<qixvHelp>(nullptr, settings, languages);
    help->Load(context);
  }
  void TearDown() override
  {
    help.reset();
    GuiContextTest::TearDown();
  }
  void Frames(int n)
  {
    for (int i = 0; i < n; ++i) help->Update(*device);
  }
  void Click(const char* id)
  {
    Rocket::Core::Dictionary parameters;
    parameters.Set("button", 0);
    help->GetDocument()->GetElementById(id)->DispatchEvent("click", parameters, true);
  }
  // The classes of the pane's element children in order ("#text" for text).
  std::vector<std::string> Children(Element* pane)
  {
    std::vector<std::string> seen;
    for (int i = 0; i < pane->GetNumChildren(); ++i) {
      Element* child = pane->GetChild(i);
      seen.push_back(child->GetTagName() == "#text" ? std::string("#text") : std::string(child->GetClassNames()));
    }
    return seen;
  }

  std::unique_ptr<qixvHelp> help;
};

TEST_F(HelpWindowTest, TheNavigationPageIsAppendedOneItemPerFrameWithItsSpacers)
{
  Click("helpNav");
  Element* pane = help->GetCategoryPane();
  EXPECT_EQ(pane->GetNumChildren(), 0);
  Frames(1);
  EXPECT_EQ(Children(pane), (std::vector<std::string>{"helpsectiontitle", "helptitleparagraphspacer"}));
  Frames(23);
  EXPECT_EQ(help->GetQueuedItems(), 0u);
  std::map<std::string, int> counts;
  for (const std::string& c : Children(pane)) ++counts[c];
  EXPECT_EQ(counts["helpsectiontitle"], 5);
  EXPECT_EQ(counts["#text"], 19);
  EXPECT_EQ(counts["helptitleparagraphspacer"], 5);
  EXPECT_EQ(counts["helpparagraphtitlespacer"], 4);
  EXPECT_EQ(counts["helpparagraphparagraphspacer"], 14);
  EXPECT_EQ(pane->GetNumChildren(), 24 + 23);
  EXPECT_EQ(Children(pane).back(), "#text") << "no spacer after the last item";
  Frames(5);
  EXPECT_EQ(pane->GetNumChildren(), 47);
}

TEST_F(HelpWindowTest, SpacersFollowTheKindsOfItemAndNext)
{
  using K = qixvHelpItem;
  const qixvHelpItem title{K::Title, "[T]"}, paragraph{K::Paragraph, "[P]"}, bullet{K::Bullet, "[B]"};
  const struct {
    const qixvHelpItem& item;
    const qixvHelpItem* next;
    const char* spacer;
  } kCases[] = {
      {title, &paragraph, "helptitleparagraphspacer"},   {title, &bullet, "helptitleparagraphspacer"},
      {paragraph, &title, "helpparagraphtitlespacer"},    {bullet, &title, "helpparagraphtitlespacer"},
      {paragraph, &paragraph, "helpparagraphparagraphspacer"}, {bullet, &paragraph, "helpparagraphparagraphspacer"},
      {paragraph, &bullet, "helpbulletspacer"},            {bullet, &bullet, "helpbulletspacer"},
  };
  for (const auto& c : kCases) {
    const qixString markup = HelpItemMarkup(c.item, c.next);
    EXPECT_NE(markup.find(qixString("<div class=\"") + c.spacer + "\"/>"), qixString::npos) << markup;
  }
  EXPECT_EQ(HelpItemMarkup(paragraph, nullptr), "[P]");
  EXPECT_EQ(HelpItemMarkup(title, nullptr), "<span class='helpsectiontitle'>[T]</span>");
  EXPECT_EQ(HelpItemMarkup(bullet, nullptr),
            "<div class=\"helpbulletcontainer\"><div class=\"helpbulletpointspacer\">\xE2\x80\xA2</div>"
            "<div class=\"helpbullettextcontainer\">[B]</div></div>");
}

TEST_F(HelpWindowTest, SwitchingMidPageDropsTheRestAndReselectingStartsAgain)
{
  Click("helpNav");
  Frames(5);
  Element* navPane = help->GetCategoryPane();
  const int partial = navPane->GetNumChildren();
  Click("helpMap");
  Frames(2);
  EXPECT_EQ(navPane->GetNumChildren(), partial) << "the old pane keeps what was appended";
  Element* mapPane = help->GetCategoryPane();
  EXPECT_NE(mapPane, navPane);
  EXPECT_EQ(mapPane->GetChild(0)->GetTagName(), "#text") << "the map page starts with a paragraph";
  Click("helpNav");
  EXPECT_EQ(navPane->GetNumChildren(), 0);
  Frames(1);
  EXPECT_EQ(navPane->GetChild(0)->GetClassNames(), "helpsectiontitle");
  // The current category again starts from its first item too.
  Frames(3);
  Click("helpNav");
  EXPECT_EQ(navPane->GetNumChildren(), 0);
  EXPECT_EQ(help->GetQueuedItems(), 24u);
  // Hidden, the page is still appended.
  help->Show(qixvGuiDocument::kHide, false, false);
  Frames(24);
  EXPECT_EQ(navPane->GetNumChildren(), 47);
  // The view lays out before the windows append: the last item asks for
  // one frame more, then none.
  EXPECT_TRUE(help->NeedsFrames());
  Frames(1);
  EXPECT_FALSE(help->NeedsFrames());
  // An id in other letters selects no page.
  help->OnCategorySelected("HELPNAV", navPane, false);
  EXPECT_EQ(help->GetQueuedItems(), 0u);
}

TEST(HelpPages, TenPagesOf177ItemsEachWithAnEnglishText)
{
  qixLanguageManager english("english", qixFilename(qixString(QIX_TEST_SOURCE_DIR)));
  const std::vector<std::size_t> sizes = {10, 24, 13, 4, 10, 14, 22, 7, 9, 64};
  ASSERT_EQ(HelpCategoryIds().size(), sizes.size());
  std::size_t total = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const auto page = HelpPage(HelpCategoryIds()[i]);
    EXPECT_EQ(page.size(), sizes[i]) << HelpCategoryIds()[i];
    total += page.size();
    for (const qixvHelpItem& item : page) {
      qixString text;
      ASSERT_GE(item.text.size(), 3u);
      EXPECT_TRUE(english.FindTerm(item.text.substr(1, item.text.size() - 2), text)) << item.text;
      EXPECT_FALSE(text.empty()) << item.text;
    }
  }
  EXPECT_EQ(total, 177u);
  EXPECT_TRUE(HelpPage("helpnav").empty());
}

}  // namespace
