// An overview map in a real tab: made from an empty pane's "useasmap" with
// the program's map maker and menu, it follows the slide beside it, and
// Escape gives its pane back to an empty document.
#include "tests/viewer/documents/MapTestSupport.h"
#include "tests/viewer/documents/PaneTestSupport.h"
#include "viewer/documents/qixvMapDocument.h"
#include "viewer/documents/qixvNullDocument.h"
#include "viewer/gui/qixvMapMenu.h"
#include "viewer/gui/qixvTab.h"

#include <gtest/gtest.h>

namespace {

// A view that lets maps drop a slide before the tab destroys it, as the
// program's view does.
class MapView final : public qixvTabView {
 public:
  void ShowMessage(const qixString& kind, const qixString& text) override { messages.push_back(kind + ":" + text); }
  void ShowError(const qixString& kind, const qixException& e) override
  {
    messages.push_back(kind + ":" + e.GetMessage());
  }
  void ScheduleUrl(const qixString&) override {}
  void DocumentRemoved(qixvDocument* document) override { qixvMapDocument::DocumentGoing(document); }

  std::vector<qixString> messages;
};

class MapPaneTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    InstallMapDocument();
    tab = std::make_unique<qixvTab>(ui.context, services, resources, logos, view);
    tab->SetLayout(21);
    auto owned = std::make_unique<maptest::SlideDocument>(tab.get(), "Beside");
    slide = owned.get();
    tab->SetPaneDocument(0, false, false, std::move(owned), false);
  }
  void TearDown() override
  {
    tab.reset();
    qixvNullDocument::SetMapDocumentMaker({});
    qixvMapDocument::SetMenuMaker({});
  }
  void Frame()
  {
    device.SetViewport({0, 0, 800, 600});
    tab->Render(device);
    tab->RequestTiles(device);
  }

  panetest::ResourceScope resourceFolder;
  // Before the logos and the documents, whose textures it makes.
  panetest::RecordingDevice device{{800, 600}};
  panetest::UiScope ui;
  panetest::TestServices services;
  qixvRenderingResources resources;
  qixvLogos logos;
  MapView view;
  std::unique_ptr<qixvTab> tab;
  maptest::SlideDocument* slide = nullptr;
};

TEST_F(MapPaneTest, UseAsMapShowsTheSlideBesideAndEscapeEmptiesThePane)
{
  Frame();
  auto* empty = dynamic_cast<qixvNullDocument*>(tab->GetDocument(1));
  ASSERT_NE(empty, nullptr);
  tab->SetActivePane(1);
  empty->OnMenuItem(nullptr, "useasmap", 0, nullptr, nullptr);
  Frame();
  auto* map = dynamic_cast<qixvMapDocument*>(tab->GetDocument(1));
  ASSERT_NE(map, nullptr);
  Frame();
  EXPECT_EQ(map->GetMappedDocument(), slide);
  EXPECT_EQ(map->GetTitle(), "[MapDoc] - Beside");
  // The program's map menu was made in the tab's context.
  EXPECT_NE(dynamic_cast<qixvMapMenu*>(map->GetMenu()), nullptr);
  // A map is never the pane the others follow.
  tab->SetActivePane(0);
  tab->SetActivePane(1);
  EXPECT_EQ(tab->GetActivePane(), 0);

  map->OnKey(1, qixvMapDocument::kEscapeKey, 0);
  Frame();
  ASSERT_NE(tab->GetDocument(1), nullptr);
  EXPECT_TRUE(tab->GetDocument(1)->IsEmpty());
  EXPECT_EQ(tab->GetDocument(0), slide);
  EXPECT_TRUE(view.messages.empty());
}

}  // namespace
