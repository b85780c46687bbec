// The tab menu's state read from a tab, and the empty-pane menu that the
// tab gives its empty documents.
#include "tests/viewer/documents/PaneTestSupport.h"
#include "viewer/documents/qixvNullDocument.h"
#include "viewer/gui/qixvOpenMenus.h"
#include "viewer/gui/qixvTab.h"
#include "viewer/gui/qixvTabMenu.h"

#include <gtest/gtest.h>

namespace {

using panetest::TestDocument;

class QuietView final : public qixvTabView {
 public:
  void ShowMessage(const qixString&, const qixString&) override {}
  void ShowError(const qixString&, const qixException&) override {}
  void ScheduleUrl(const qixString&) override {}
};

class TabMenuStateTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_NE(ui.context, nullptr);
    tab = std::make_unique<qixvTab>(ui.context, services, resources, logos, view);
  }
  void TearDown() override { tab.reset(); }

  TestDocument* Put(std::int32_t pane, const std::string& name, bool image)
  {
    auto document = std::make_unique<TestDocument>(tab.get(), &journal, name);
    document->isImage = image;
    TestDocument* raw = document.get();
    tab->SetPaneDocument(pane, false, false, std::move(document), false);
    return raw;
  }

  panetest::ResourceScope resourceFolder;
  panetest::UiScope ui;
  panetest::TestServices services;
  qixvRenderingResources resources;
  qixvLogos logos;
  QuietView view;
  std::vector<std::string> journal;
  std::unique_ptr<qixvTab> tab;
};

TEST_F(TabMenuStateTest, SyncIsOfferedForTwoImagePanesOfTheCurrentTab)
{
  qixvTabMenu menu(nullptr);
  tab->SetLayout(22);
  Put(0, "A", true);
  menu.SetStateFromTab(*tab, true, false, false);
  EXPECT_TRUE(menu.IsCurrentTab());
  EXPECT_EQ(menu.GetLayoutCode(), 22);
  EXPECT_FALSE(menu.CanSync());  // one image pane
  EXPECT_FALSE(menu.CanDesync());

  Put(1, "B", false);  // a document without an image
  menu.SetStateFromTab(*tab, true, false, false);
  EXPECT_FALSE(menu.CanSync());
  Put(1, "C", true);
  menu.SetStateFromTab(*tab, true, false, true);
  EXPECT_TRUE(menu.CanSync());
  // An image in a pane beyond the layout does not count.
  tab->SetLayout(11);
  Put(5, "D", true);
  menu.SetStateFromTab(*tab, true, false, true);
  EXPECT_FALSE(menu.CanSync());

  // Another tab, or a conference document in the current one: no layouts,
  // no sync entries.
  tab->SetLayout(22);
  for (const auto& [current, conference] : {std::pair{false, false}, std::pair{true, true}}) {
    menu.SetStateFromTab(*tab, current, conference, true);
    EXPECT_FALSE(menu.IsCurrentTab());
    EXPECT_FALSE(menu.CanSync());
    EXPECT_FALSE(menu.CanDesync());
  }
}

TEST_F(TabMenuStateTest, EmptyPanesOfATabGetTheEmptyPaneMenu)
{
  auto* empty = dynamic_cast<qixvNullDocument*>(tab->GetDocument(0));
  ASSERT_NE(empty, nullptr);
  std::unique_ptr<qixvMenuHandle> menu = tab->MakeEmptyPaneMenu(*empty);
  ASSERT_NE(dynamic_cast<qixvNullDocumentMenu*>(menu.get()), nullptr);
  EXPECT_EQ(static_cast<qixvMenu*>(static_cast<qixvNullDocumentMenu*>(menu.get()))->GetListener(), empty);
}

}  // namespace
