// The empty document: logo fit and badge fade, the glide after a small move
// of the pane, the right-click menu, Escape, "useasmap" and the hand-over,
// and its place in every free pane of a container.
#include "tests/viewer/support/NullDocumentContainer.h"
#include "viewer/documents/qixvNullDocument.h"

#include "PaneTestSupport.h"
#include "foundation/qixException.h"
#include "rocket/Core/Dictionary.h"
#include "rocket/Core/ElementDocument.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvLogos.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct MenuCalls {
  Rocket::Core::Context* created = nullptr;
  std::vector<std::array<std::int32_t, 3>> shows;
  int made = 0;
};

class FakeMenu final : public qixvMenuHandle {
 public:
  explicit FakeMenu(MenuCalls& calls) : m_calls(calls) {}
  void CreateAsRoot(Rocket::Core::Context* context) override { m_calls.created = context; }
  void Show(std::int32_t x, std::int32_t y, std::int32_t flags) override { m_calls.shows.push_back({x, y, flags}); }
  void Close() override {}
  bool IsVisible() override { return false; }

 private:
  MenuCalls& m_calls;
};

// A container whose empty panes get a recording menu.
class MenuContainer final : public qixvtest::NullDocumentContainer {
 public:
  using NullDocumentContainer::NullDocumentContainer;
  std::unique_ptr<qixvMenuHandle> MakeEmptyPaneMenu(qixvMenuListener&) override
  {
    ++calls.made;
    return std::make_unique<FakeMenu>(calls);
  }
  void LayoutPanes(const qixvSize& size) override
  {
    m_paneRects = {qixvPaneRect{0, 0, size.width, size.height}};
  }
  qixvDocument* GetCurrentDocument(bool) override { return GetDocument(0); }
  void ShowError(const qixString&, const qixException&) override {}
  void ShowMessage(const qixString& kind, const qixString& text) override { messages.push_back(kind + ":" + text); }
  void ReplaceDocument(std::int32_t pane, std::unique_ptr<qixvDocument> document, bool) override
  {
    GetPane(pane).document = std::move(document);
  }

  MenuCalls calls;
};

class NullDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    qixvNullDocument::s_badgeFade = 1.0f;
    logos.Load(device);
    ASSERT_NE(logos.GetLogo(), nullptr);
    container = std::make_unique<MenuContainer>(ui.context, services, resources, logos);
    document = ui.context->CreateDocument();
  }
  void TearDown() override
  {
    qixvNullDocument::SetMapDocumentMaker({});
    container.reset();
    if (document != nullptr) document->RemoveReference();
    logos.Release();
    qixvNullDocument::s_badgeFade = 0.0f;
  }

  qixvNullDocument* Empty(std::int32_t pane = 0)
  {
    return dynamic_cast<qixvNullDocument*>(container->GetDocument(pane));
  }
  // One frame of the document in a pane at the rectangle.
  std::int32_t Frame(qixvNullDocument& empty, const qixvRect& pane, Rocket::Core::Element* element = nullptr)
  {
    device.SetViewport(pane);
    return empty.Render(device, element);
  }

  // The journal of the map documents made (outlives the container).
  std::vector<std::string> journal;
  panetest::ResourceScope resourceFolder;
  panetest::UiScope ui;
  panetest::RecordingDevice device{{1200, 900}};
  panetest::TestServices services;
  qixvRenderingResources resources;
  qixvLogos logos;
  std::unique_ptr<MenuContainer> container;
  Rocket::Core::ElementDocument* document = nullptr;
};

TEST_F(NullDocumentTest, EveryFreePaneHoldsAnEmptyDocument)
{
  for (std::int32_t pane = 0; pane < qixvDocumentContainer::kPaneCount; ++pane) {
    qixvNullDocument* empty = Empty(pane);
    ASSERT_NE(empty, nullptr) << pane;
    EXPECT_EQ(empty->GetTitle(), "[NewTab]");
    EXPECT_TRUE(empty->IsPlaceholder());
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_EQ(empty->GetOwner(), container.get());
  }
  EXPECT_EQ(container->Render(device), 0);
  // The first frame with a context makes the pane's menu.
  EXPECT_EQ(container->calls.made, 1);
}

TEST_F(NullDocumentTest, TheLogoFitsThePane)
{
  const struct {
    qixvRect pane;
    float factor;
    float scale;
  } cases[] = {
      {{0, 0, 640, 320}, 1.0f, 1.0f}, {{0, 0, 320, 320}, 1.0f, 0.5f}, {{100, 50, 1100, 850}, 1.0f, 1.0f},
      {{0, 0, 640, 320}, 0.5f, 0.5f}, {{0, 0, 128, 64}, 1.0f, 0.2f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pane.Width());
    qixvNullDocument empty(container.get(), &services, logos);
    empty.SetLogoFactor(c.factor);
    device.Forget();
    EXPECT_EQ(Frame(empty, c.pane), 0);
    EXPECT_FLOAT_EQ(empty.GetLastScale(), c.scale);
    // The badge is in: the logo stands 105 logo units left of the middle.
    EXPECT_FLOAT_EQ(empty.GetLastCentreX(), static_cast<float>(c.pane.Width() / 2) - 105.0f * c.scale);
    EXPECT_FLOAT_EQ(empty.GetLastCentreY(), static_cast<float>(c.pane.Height() / 2));
    // The logo (its quad once for each part of the pane it has pixels in)
    // and then the badge.
    ASSERT_GE(device.draws.size(), 2u);
    EXPECT_EQ(device.draws.back(), 4);
    EXPECT_TRUE(
        std::all_of(device.draws.begin(), device.draws.end() - 1, [](std::int32_t first) { return first == 0; }));
    EXPECT_EQ(device.Bound(logos.GetLogo()), 1);
  }
}

TEST_F(NullDocumentTest, TheBadgeFadesInOnceForAllEmptyDocuments)
{
  qixvNullDocument::s_badgeFade = 0.0f;
  qixvNullDocument first(container.get(), &services, logos);
  qixvNullDocument second(container.get(), &services, logos);
  Frame(first, {0, 0, 800, 600});
  EXPECT_FLOAT_EQ(first.GetLastCentreX(), 400.0f);
  EXPECT_FLOAT_EQ(qixvNullDocument::s_badgeFade, 0.015f);
  Frame(second, {0, 0, 800, 600});
  EXPECT_FLOAT_EQ(second.GetLastCentreX(), 400.0f - 105.0f * 0.015f);
  for (int i = 0; i < 70; ++i) Frame(first, {0, 0, 800, 600});
  EXPECT_FLOAT_EQ(qixvNullDocument::s_badgeFade, 1.0f);
  EXPECT_FLOAT_EQ(first.GetLastCentreX(), 295.0f);
  // Half the size, half the shift.
  Frame(first, {0, 0, 320, 320});
  EXPECT_FLOAT_EQ(first.GetLastCentreX(), 160.0f - 52.5f);
}

TEST_F(NullDocumentTest, ASmallMoveOfThePaneGlidesALargeOneJumps)
{
  qixvNullDocument empty(container.get(), &services, logos);
  Frame(empty, {0, 0, 800, 600});
  EXPECT_FLOAT_EQ(empty.GetLastCentreY(), 300.0f);
  // The tab strip pushes the pane 30 pixels down (and 30 shorter).
  std::vector<float> ys;
  for (int frame = 0; frame < 12; ++frame) {
    Frame(empty, {0, 30, 800, 600});
    ys.push_back(empty.GetLastCentreY());
  }
  EXPECT_FLOAT_EQ(ys[0], 285.0f - 15.0f);  // half the move back up
  EXPECT_FLOAT_EQ(ys[5], 285.0f - 7.5f);
  EXPECT_FLOAT_EQ(ys[10], 285.0f);
  EXPECT_FLOAT_EQ(ys[11], 285.0f);
  for (int b = 1; b <= 10; ++b) EXPECT_GT(ys[b], ys[b - 1]) << b;
  EXPECT_FALSE(empty.IsGliding());

  Frame(empty, {0, 330, 800, 900});
  EXPECT_FALSE(empty.IsGliding());
  EXPECT_FLOAT_EQ(empty.GetLastCentreY(), 285.0f);
}

TEST_F(NullDocumentTest, OnlyARightClickOpensTheMenuAtTheWindowPoint)
{
  qixvNullDocument empty(container.get(), &services, logos);
  Frame(empty, {200, 100, 700, 500});
  EXPECT_EQ(empty.GetMenu(), nullptr);  // no UI context yet
  Frame(empty, {200, 100, 700, 500}, document);
  ASSERT_NE(empty.GetMenu(), nullptr);
  EXPECT_EQ(container->calls.created, ui.context);
  Frame(empty, {200, 100, 700, 500}, document);
  EXPECT_EQ(container->calls.made, 1);

  for (std::int32_t kind : {qixvMouseDown, qixvMouseUp, qixvMouseMove, qixvMouseDoubleClick})
    empty.OnMouseEvent(kind, 10, 20, 1, 0);
  empty.OnMouseEvent(qixvMouseClick, 10, 20, 0, 0);
  EXPECT_TRUE(container->calls.shows.empty());
  empty.OnMouseEvent(qixvMouseClick, 10, 20, 1, 0);
  ASSERT_EQ(container->calls.shows.size(), 1u);
  EXPECT_EQ(container->calls.shows[0], (std::array<std::int32_t, 3>{210, 120, qixvMenuHandle::kModal}));
}

TEST_F(NullDocumentTest, ARightClickOnThePanesDrawingAreaReachesTheMenu)
{
  container->Render(device);
  Rocket::Core::ElementDocument* pane = container->GetPane(0).element;
  ASSERT_NE(pane, nullptr);
  Rocket::Core::Element* area = pane->GetElementById("imagearea");
  ASSERT_NE(area, nullptr);
  Rocket::Core::Dictionary click;
  click.Set("mouse_x", 30);
  click.Set("mouse_y", 40);
  click.Set("button", 1);
  area->DispatchEvent("click", click, true);
  ASSERT_EQ(container->calls.shows.size(), 1u);
  EXPECT_EQ(container->calls.shows[0], (std::array<std::int32_t, 3>{30, 40, qixvMenuHandle::kModal}));
}

TEST_F(NullDocumentTest, EscapeClosesThePaneOnce)
{
  qixvNullDocument empty(container.get(), &services, logos);
  empty.OnKey(2, 81, 0);
  empty.OnKey(1, 82, 0);
  EXPECT_EQ(Frame(empty, {0, 0, 640, 480}), 0);
  empty.OnKey(1, 81, 0);
  auto copy = empty.Clone(*container);
  EXPECT_EQ(Frame(empty, {0, 0, 640, 480}), 1);
  EXPECT_EQ(Frame(empty, {0, 0, 640, 480}), 0);
  // The clone took the request with it.
  EXPECT_EQ(Frame(static_cast<qixvNullDocument&>(*copy), {0, 0, 640, 480}), 1);
}

TEST_F(NullDocumentTest, UseAsMapHandsAMapDocumentOverOnce)
{
  qixvNullDocument* empty = Empty(0);
  ASSERT_NE(empty, nullptr);
  // Without a map maker the entry does nothing.
  empty->OnMenuItem(nullptr, "useasmap", 0, nullptr, nullptr);
  EXPECT_FALSE(empty->HasReplacement());

  qixvNullDocument::SetMapDocumentMaker(
      [this](qixvDocumentContainer& owner, qixvDocumentServices&, qixvLogos&) -> std::unique_ptr<qixvDocument> {
        return std::make_unique<panetest::TestDocument>(&owner, &journal, "map");
      });
  empty->OnMenuItem(nullptr, "somethingelse", 0, nullptr, nullptr);
  EXPECT_FALSE(empty->HasReplacement());
  empty->OnMenuItem(nullptr, "useasmap", 1, nullptr, nullptr);
  EXPECT_TRUE(empty->HasReplacement());
  // The next frame puts the map into the pane.
  container->Render(device);
  ASSERT_NE(container->GetDocument(0), nullptr);
  EXPECT_EQ(container->GetDocument(0)->GetTitle(), "map");

  qixvNullDocument other(container.get(), &services, logos);
  other.OnMenuItem(nullptr, "useasmap", 0, nullptr, nullptr);
  bool reset = false;
  EXPECT_NE(other.GetReplacementDocument(reset), nullptr);
  EXPECT_EQ(other.GetReplacementDocument(reset), nullptr);

  // A maker that fails leaves the pane empty and says why.
  qixvNullDocument::SetMapDocumentMaker(
      [](qixvDocumentContainer&, qixvDocumentServices&, qixvLogos&) -> std::unique_ptr<qixvDocument> {
        throw qixException(8, "no image to map");
      });
  other.OnMenuItem(nullptr, "useasmap", 0, nullptr, nullptr);
  EXPECT_FALSE(other.HasReplacement());
  ASSERT_EQ(container->messages.size(), 1u);
  EXPECT_NE(container->messages[0].find("no image to map"), qixString::npos);
}

TEST_F(NullDocumentTest, ACloneKeepsTheLookAndAPendingMap)
{
  qixvNullDocument::SetMapDocumentMaker(
      [this](qixvDocumentContainer& owner, qixvDocumentServices&, qixvLogos&) -> std::unique_ptr<qixvDocument> {
        return std::make_unique<panetest::TestDocument>(&owner, &journal, "map");
      });
  qixvNullDocument empty(container.get(), &services, logos);
  empty.SetLogoFactor(0.5f);
  empty.OnMenuItem(nullptr, "useasmap", 0, nullptr, nullptr);
  MenuContainer other(nullptr, services, resources, logos);
  auto copy = empty.Clone(other);
  auto* clone = dynamic_cast<qixvNullDocument*>(copy.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetOwner(), &other);
  EXPECT_TRUE(clone->HasReplacement());
  EXPECT_EQ(clone->GetMenu(), nullptr);
  Frame(*clone, {0, 0, 640, 320});
  EXPECT_FLOAT_EQ(clone->GetLastScale(), 0.5f);
  bool reset = false;
  auto map = clone->GetReplacementDocument(reset);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetOwner(), &other);
  EXPECT_EQ(map->GetTitle(), "map'");
}

}  // namespace
