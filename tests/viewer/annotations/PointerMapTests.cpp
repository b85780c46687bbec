// The pointer tool over an image document's overview map: a left press
// jumps the view to the map's point, a left drag moves the view with the
// pointer, a right click opens the map's menu instead of the context menu,
// a double click flies to the map's point.
#include "../documents/ImageDocumentTestSupport.h"
#include "MouseToolTestSupport.h"

#include "viewer/annotationtools/qixvToolPointer.h"
#include "viewer/documents/qixvMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The map menu as shown: where, and the map's state written into it first.
struct ShownMenu {
  qixPoint at;
  qixvMapMenuState state;
};

// Records each showing instead of drawing a menu. Show copies the state at that moment, so a later
// change to the map leaves the entries already recorded as they were.
class ShownMenus final : public qixvMenuHandle {
 public:
  ShownMenus(std::vector<ShownMenu>& shown_, const qixvMapMenuState& state_) : shown(shown_), state(state_) {}
  void CreateAsRoot(Rocket::Core::Context*) override {}
  void Show(std::int32_t x, std::int32_t y, std::int32_t) override { shown.push_back({{x, y}, state}); }
  void Close() override {}
  bool IsVisible() override { return false; }
  std::vector<ShownMenu>& shown;
  // A reference, not a copy, because the map goes on writing into its state after the maker has
  // run. Show then sees the size and tracking values of the current opening.
  const qixvMapMenuState& state;
};

class PointerMapTest : public imagedoctest::ImageDocumentTest {
 protected:
  void SetUp() override
  {
    ImageDocumentTest::SetUp();
    // Stored before the document is made and drawn. The factor divides the pane's width: 1200 / 4
    // gives the 300 pixels asserted below, and the click offsets of the tests are chosen for that
    // width.
    services.settings.stored["map/size"] = qixVariant(4.0);
    // The maker belongs to the class, not to one map, and captures this fixture. TearDown has to
    // take it out again, or the next map made would call into a destroyed test.
    qixvMap::SetMenuMaker([this](qixvMenuListener&, const qixvMapMenuState& state) -> std::unique_ptr<qixvMenuHandle> {
      return std::make_unique<ShownMenus>(mapMenus, state);
    });
    document = Make(std::make_unique<qixMandelbrotImage>(100000, 50000));
    manager = std::make_unique<qixvToolManager>(qixvViewToolFactory(&toolSettings));
    manager->SetActiveDocument(document.get());
    manager->SetPointerDocument(document.get());
    pointer = dynamic_cast<qixvToolPointer*>(manager->GetTool(qixvToolPointerId));
    // Right clicks that the map does not take end here, so the tests can count them without a real
    // context menu.
    pointer->openContextMenu = [this](const qixPoint& p, const qixPointF&) { contextMenus.push_back(p); };
    Draw();
    // The map's menu is made with the pane's context; a stand-in here.
    document->Widgets().GetMap()->MakeMenu(reinterpret_cast<Rocket::Core::Context*>(this));
    // The box is read after drawing. Every point over the map is given as an offset from it, so it
    // has to be read again whenever the map changes size.
    box = document->Widgets().GetMap()->GetMapRect();
    ASSERT_EQ(box.Width(), 300);
    // The view looks at a corner of the slide, zoomed in.
    qixvNavigator& navigator = document->GetNavigator();
    // Scale 10 is the value the double click test halves to 5.
    navigator.SetPosition({-30000.0f, -15000.0f}, 10.0f, 0.0f, 0.0f, false);
    Draw();
  }
  void TearDown() override
  {
    // The manager goes first because it was given plain pointers to the document. The document
    // goes before the fixture's members, since its map menu writes into mapMenus.
    manager.reset();
    document.reset();
    qixvMap::SetMenuMaker(nullptr);
    ImageDocumentTest::TearDown();
  }
  void Draw()
  {
    // Two rounds, so that the second render runs after tiles have been requested once.
    for (int i = 0; i < 2; ++i) {
      document->Render(big, nullptr);
      document->RenderOverlays(big, nullptr);
      document->RequestTiles(big);
    }
  }
  void Send(std::int32_t kind, const qixPoint& pane, std::int32_t button)
  {
    // The image point is worked out from the view as it is now. After a press has moved the view,
    // the same pane point therefore stands for another image point, as it would with a real mouse.
    const qixvNavigator& navigator = document->GetNavigator();
    manager->HandleMouseEvent(document.get(), kind, pane, qixvToolManager::PanePointToImage(navigator, pane), button,
                              0);
  }
  qixPointF MapPoint(const qixPoint& pane) const
  {
    // The expectation fails when the pane point is not over the map, but the test carries on with
    // whatever the point then holds.
    qixPointF point;
    EXPECT_TRUE(document->Widgets().GetMap()->GetImagePointAt(pane, point));
    return point;
  }
  qixPointF Centre() const { return {document->GetNavigator().GetPosition().x, document->GetNavigator().GetPosition().y}; }

  tooltest::ToolSettings toolSettings;
  panetest::RecordingDevice big{{1200, 900}};
  std::unique_ptr<qixvImageDocument> document;
  std::unique_ptr<qixvToolManager> manager;
  qixvToolPointer* pointer = nullptr;
  std::vector<qixPoint> contextMenus;
  std::vector<ShownMenu> mapMenus;
  qixvRect box;
};

TEST_F(PointerMapTest, LeftPressJumpsAndLeftDragFollows)
{
  const qixPoint at{box.left + 200, box.top + 100};
  // Taken before the press, because the press itself moves the view.
  const qixPointF target = MapPoint(at);
  Send(qixvMouseDown, at, 0);
  EXPECT_NEAR(Centre().x, target.x, 1.0f);
  EXPECT_NEAR(Centre().y, target.y, 1.0f);
  // Finishing the click must not bring up the context menu as well.
  Send(qixvMouseUp, at, 0);
  Send(qixvMouseClick, at, 0);
  EXPECT_TRUE(contextMenus.empty());

  const qixPoint from{box.left + 50, box.top + 50}, to{box.left + 120, box.top + 90};
  // This press already jumps the view to the point under it. The drag that follows has to take
  // over from there and end at the point under the new pointer position.
  Send(qixvMouseDown, from, 0);
  Send(qixvMouseDragStart, from, 0);
  EXPECT_TRUE(pointer->IsMapDragging());
  Send(qixvMouseDrag, to, 0);
  const qixPointF under = MapPoint(to);
  EXPECT_NEAR(Centre().x, under.x, 1.0f);
  EXPECT_NEAR(Centre().y, under.y, 1.0f);
  Send(qixvMouseDragEnd, to, 0);
  EXPECT_FALSE(pointer->IsMapDragging());
  // Both flags are checked, since a drag begun over the map must not leave the ordinary panning of
  // the slide switched on.
  EXPECT_FALSE(pointer->IsPanDragging());
}

TEST_F(PointerMapTest, RightClickOpensTheMapMenuOnlyOverTheMap)
{
  const qixPoint on{box.left + 150, box.top + 75};
  Send(qixvMouseDown, on, 1);
  Send(qixvMouseUp, on, 1);
  Send(qixvMouseClick, on, 1);
  ASSERT_EQ(mapMenus.size(), 1u);
  EXPECT_EQ(mapMenus[0].at.x, on.x);
  EXPECT_EQ(mapMenus[0].at.y, on.y);
  EXPECT_TRUE(contextMenus.empty());
  // The menu shows the map's size and track-map states as they are now.
  EXPECT_EQ(mapMenus[0].state.sizeFactor, 4.0f);
  EXPECT_TRUE(mapMenus[0].state.available);
  EXPECT_FALSE(mapMenus[0].state.tracking);
  // The recording menu has no entries to click, so the words go straight to the map. "largemap"
  // lowers the factor from 4 to 3: the smaller the factor, the larger the map.
  document->Widgets().GetMap()->OnMenuItem(nullptr, "largemap", 0, nullptr, nullptr);
  document->Widgets().GetMap()->OnMenuItem(nullptr, "enabletracking", 0, nullptr, nullptr);
  // The new size gives a new rectangle, so the map is drawn and its box read again before the next
  // click is placed.
  Draw();
  box = document->Widgets().GetMap()->GetMapRect();
  const qixPoint again{box.left + 150, box.top + 75};
  Send(qixvMouseDown, again, 1);
  Send(qixvMouseUp, again, 1);
  Send(qixvMouseClick, again, 1);
  ASSERT_EQ(mapMenus.size(), 2u);
  EXPECT_EQ(mapMenus[1].state.sizeFactor, 3.0f);
  EXPECT_TRUE(mapMenus[1].state.tracking);
  EXPECT_TRUE(mapMenus[1].state.trackMapShown);

  // This point lies outside the map, so the click adds nothing to the two map menus and gives the
  // one context menu.
  const qixPoint off{200, 200};
  Send(qixvMouseDown, off, 1);
  Send(qixvMouseUp, off, 1);
  Send(qixvMouseClick, off, 1);
  EXPECT_EQ(mapMenus.size(), 2u);
  EXPECT_EQ(contextMenus.size(), 1u);
}

TEST_F(PointerMapTest, DoubleClickFliesToTheMapPoint)
{
  const qixPoint at{box.left + 250, box.top + 30};
  const qixPointF target = MapPoint(at);
  // Kept from before the flight, as the expected scale is half of it: 10 becomes 5.
  const float scale = document->GetNavigator().GetPosition().scale;
  Send(qixvMouseDoubleClick, at, 0);
  qixvNavigator& navigator = document->GetNavigator();
  // The double click sets a destination and does not move the view at once, so the destination is
  // compared here and not the position. It means something only while it is valid.
  ASSERT_TRUE(navigator.IsDestinationValid());
  EXPECT_NEAR(navigator.GetDestination().x, target.x, 1.0f);
  EXPECT_NEAR(navigator.GetDestination().y, target.y, 1.0f);
  EXPECT_NEAR(navigator.GetDestination().scale, scale / 2.0f, 0.01f);
}

}  // namespace
