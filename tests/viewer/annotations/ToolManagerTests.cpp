// The tool manager over document doubles: switching and restoring tools,
// event dispatch, the pointer records, and the life of the placed state
// (replaced, carried between slides, cancelled, committed, sticky pins).
#include "AnnotationTestSupport.h"
#include "ToolTestSupport.h"

#include "foundation/qixException.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tooltest::CountingWatcher;
using tooltest::ImageDocumentDouble;
using tooltest::PinTool;
using tooltest::RecordingTool;

using Journal = std::vector<std::string>;

// Each notification is kept as a pair of ids, current first. A missing previous tool is stored as
// -1, so a test can compare whole pairs without touching tool pointers that may be gone by then.
class RecordingListener final : public qixvToolChangeListener {
 public:
  void OnToolChanged(qixvTool* current, qixvTool* previous) override
  {
    changes.push_back({current->GetToolId(), previous != nullptr ? previous->GetToolId() : -1});
  }
  std::vector<std::pair<int, int>> changes;
};

// The destructor raises the caller's flag, which shows whether SetTool deleted the parameters. The
// flag is held by reference and must outlive the object.
class TrackedParams final : public qixvToolConstructParams {
 public:
  explicit TrackedParams(bool& deleted_) : deleted(deleted_) {}
  ~TrackedParams() override { deleted = true; }
  bool& deleted;
};

// One pixel size serves both axes, so a length converts the same way in x and y.
qixAnnotationTransform Transform(std::int32_t originX, std::int32_t originY, float nmPerPixel, float lens)
{
  qixAnnotationTransform t;
  t.originX = originX;
  t.originY = originY;
  t.nmPerPixelX = nmPerPixel;
  t.nmPerPixelY = nmPerPixel;
  t.lens = lens;
  return t;
}

// The view centre (0, 0) and scale 1 are placeholders: committing the state overwrites them with
// the document's view.
std::unique_ptr<qixvState> CircleState(const qixAnnotationTransform& transform, const qixPointF& centre,
                                       float radius, const qixString& identifier)
{
  qixCircleAnnotation circle(transform, 3);
  circle.SetCircle(centre, radius);
  auto state = std::make_unique<qixvState>(qixPointF{0, 0}, 1.0f, transform,
                                           std::make_unique<qixCircleAnnotation>(circle));
  state->SetIdentifier(identifier);
  return state;
}

// Null stands both for no state and for a viewer annotation that is not a circle, so callers
// assert the result before they read through it.
const qixvCircleAnnotation* CircleOf(const qixvState* state)
{
  return state != nullptr ? dynamic_cast<const qixvCircleAnnotation*>(state->GetViewerAnnotation()) : nullptr;
}

// Holds one manager and two slides whose origins and pixel sizes differ, so a position carried
// from one to the other must change in pixels. Tool 0 is current from the start.
class ToolManagerTest : public ::testing::Test {
 protected:
  ToolManagerTest()
      : first(Transform(0, 0, 250.0f, 20.0f)), second(Transform(5000, 10000, 500.0f, 10.0f))
  {
    // The factory captures the fixture, so the manager must not outlive it. The tools it makes
    // write into the one journal, which is how the order of calls across two tools can be
    // compared.
    manager = std::make_unique<qixvToolManager>(
        [this](qixvToolManager& owner, std::int32_t id) -> std::unique_ptr<qixvTool> {
          if (id == 1 && withPinTool)
            return std::make_unique<PinTool>(owner, journal);
          return std::make_unique<RecordingTool>(owner, id, journal);
        });
    manager->AddListener(&listener);
    // Whatever building the manager wrote is dropped here, so each test starts with an empty
    // journal.
    journal.clear();
  }

  // The manager goes first, while the journal its tools refer to, the listener and the documents
  // it points at are still alive.
  ~ToolManagerTest() override { manager.reset(); }

  // The pane point is the image point cut to whole numbers, so both agree only for whole
  // coordinates, and no button or modifier is passed.
  void Pointer(ImageDocumentDouble& document, std::int32_t kind, const qixPointF& imagePoint)
  {
    manager->HandleMouseEvent(&document, kind, {static_cast<int>(imagePoint.x), static_cast<int>(imagePoint.y)},
                              imagePoint, 0, 0);
  }

  // Members are destroyed in reverse order of declaration, so it must stay above the documents and
  // the manager, which can still own watched states at the end.
  CountingWatcher watcher;  // outlives every state
  Journal journal;
  RecordingListener listener;
  bool withPinTool = false;
  ImageDocumentDouble first;
  ImageDocumentDouble second;
  std::unique_ptr<qixvToolManager> manager;
};

// Choosing the current tool again neither deactivates nor activates it, yet the listener is still
// told, with the same id on both sides. A real switch deactivates the old tool before it activates
// the new one.
TEST_F(ToolManagerTest, SwitchingToTheCurrentToolOnlyReactivatesIt)
{
  manager->SetTool(0, nullptr, true);
  EXPECT_EQ(journal, Journal{"0 reactivate"});
  EXPECT_EQ(manager->GetPreviousToolId(), 0);
  ASSERT_EQ(listener.changes.size(), 1u);
  EXPECT_EQ(listener.changes[0], (std::pair<int, int>{0, 0}));

  journal.clear();
  bool deleted = false;
  // The manager takes over parameters made with new and has deleted them by the time SetTool
  // returns.
  manager->SetTool(2, new TrackedParams(deleted), false);
  EXPECT_EQ(journal, (Journal{"0 deactivate", "2 activate"}));
  EXPECT_TRUE(deleted);
  EXPECT_EQ(manager->GetCurrentToolId(), 2);
  EXPECT_EQ(manager->GetPreviousToolId(), 0);
  EXPECT_FALSE(manager->GetCurrentTool()->sticky);
  EXPECT_EQ(listener.changes.back(), (std::pair<int, int>{2, 0}));

  bool kept = false;
  TrackedParams borrowed(kept);
  // Without this the manager would delete an object that lives on the stack.
  borrowed.deleteAfterUse = false;
  manager->SetTool(3, &borrowed, true);
  EXPECT_FALSE(kept);
}

// The tools go 0, 1 (sticky), 4 (not sticky) and back to 1. Sticky is true again although 4 was
// set without it, so the flag is remembered per step. The previous tool is then 0, the one before
// 1, while the listener is told of 4, the tool just left.
TEST_F(ToolManagerTest, RestoringGoesBackWithTheStickyFlagItHad)
{
  manager->SetTool(1, nullptr, true);
  manager->SetTool(4, nullptr, false);
  journal.clear();
  manager->RestorePreviousTool();
  EXPECT_EQ(journal, (Journal{"4 deactivate", "1 activate"}));
  EXPECT_EQ(manager->GetCurrentToolId(), 1);
  EXPECT_EQ(manager->GetPreviousToolId(), 0);
  EXPECT_TRUE(manager->GetCurrentTool()->sticky);
  EXPECT_EQ(listener.changes.back(), (std::pair<int, int>{1, 4}));
}

// The id is refused before the current tool is deactivated: the journal stays empty and tool 2
// stays current, so a caller can catch the exception and go on.
TEST_F(ToolManagerTest, AnUnknownToolIdChangesNothing)
{
  manager->SetTool(2, nullptr, true);
  journal.clear();
  for (int id : {-1, 7})
    EXPECT_THROW(manager->SetTool(id, nullptr, true), qixException);
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(manager->GetCurrentToolId(), 2);
}

// Pairs an event number with the word RecordingTool writes for it, so a handler wired to the wrong
// number shows up as a different word.
struct KindCase {
  int kind;
  const char* handler;  // null: refused
};

class MouseKinds : public ToolManagerTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(MouseKinds, ReachTheirHandlerOrAreRefused)
{
  // The tool is called directly, not through the manager, because the answer whether the kind was
  // handled is what is compared.
  const bool handled = manager->GetCurrentTool()->OnMouseEvent(GetParam().kind, {1, 2}, {3, 4}, 0, 0);
  if (GetParam().handler == nullptr) {
    EXPECT_FALSE(handled);
    EXPECT_TRUE(journal.empty());
  } else {
    EXPECT_TRUE(handled);
    EXPECT_EQ(journal, Journal{std::string("0 ") + GetParam().handler});
  }
}

// Kinds 1 to 8 are handled; 0 and 9 lie just outside at either end and must be refused without a
// journal entry.
INSTANTIATE_TEST_SUITE_P(Kinds, MouseKinds,
                         ::testing::Values(KindCase{0, nullptr}, KindCase{1, "move"}, KindCase{2, "down"},
                                           KindCase{3, "up"}, KindCase{4, "click"}, KindCase{5, "dblclick"},
                                           KindCase{6, "dragstart"}, KindCase{7, "drag"}, KindCase{8, "dragend"},
                                           KindCase{9, nullptr}));

// The same key press is refused before a document is active and accepted afterwards. Kind 1 is a
// key going down and 2 a key coming up; 3 is refused even with a document. The refused calls leave
// nothing in the journal.
TEST_F(ToolManagerTest, KeysNeedANavigableDocumentAndAKnownKind)
{
  qixvTool* tool = manager->GetCurrentTool();
  EXPECT_FALSE(tool->OnKey(1, 81, 0));
  manager->SetActiveDocument(&first);
  EXPECT_FALSE(tool->OnKey(3, 81, 0));
  EXPECT_TRUE(tool->OnKey(1, 81, 0));
  EXPECT_TRUE(tool->OnKey(2, 37, 0));
  EXPECT_EQ(journal, (Journal{"0 keydown 81", "0 keyup 37"}));
}

// The delta is the last point minus the one before in the same document: (13, 16) - (10, 20) = (3,
// -4). The second slide has had one event, so its delta is zero, and that event does not disturb
// the first slide's. Before any event there is no point at all, which differs from a point at (0,
// 0).
TEST_F(ToolManagerTest, PointerRecordsArePerDocument)
{
  EXPECT_FALSE(manager->GetPointerImagePoint(false, false).has_value());
  Pointer(first, 1, {10, 20});
  Pointer(first, 1, {13, 16});
  Pointer(second, 1, {500, 500});
  EXPECT_EQ(manager->GetPointerDelta(&first), (qixPointF{3, -4}));
  EXPECT_EQ(manager->GetPointerDelta(&second), (qixPointF{0, 0}));
  EXPECT_EQ(manager->GetPointerImagePoint(false, true), (qixPointF{500, 500}));
  EXPECT_EQ(manager->GetImageDocument(true), &second);
  // Clearing the pointer document leaves no image document under the pointer.
  manager->SetPointerDocument(nullptr);
  EXPECT_EQ(manager->GetImageDocument(true), nullptr);
}

// The scale counts image pixels per pane pixel, measured from the middle of the view. With a 200
// by 100 view at scale 2, the pane's corner lies 100 and 50 pixels from the middle, so it maps to
// 1000 - 200 = 800 and 500 - 100 = 400.
TEST_F(ToolManagerTest, PanePointsMapThroughTheNavigatorsView)
{
  first.navigator.SetViewRect({0, 0, 200, 100});
  first.navigator.SetPosition({1000.0f, 500.0f}, 2.0f, 0.0f, 0.0f, false);
  const qixPointF centre = qixvToolManager::PanePointToImage(first.navigator, {100, 50});
  EXPECT_NEAR(centre.x, 1000.0f, 1e-2f);
  EXPECT_NEAR(centre.y, 500.0f, 1e-2f);
  const qixPointF corner = qixvToolManager::PanePointToImage(first.navigator, {0, 0});
  EXPECT_NEAR(corner.x, 800.0f, 1e-2f);
  EXPECT_NEAR(corner.y, 400.0f, 1e-2f);
}

TEST_F(ToolManagerTest, ASecondPlacementReleasesTheStateItReplaces)
{
  auto replaced = CircleState(first.transform, {1, 1}, 5, "");
  // The watcher is added before the state is moved into the manager; afterwards the local pointer
  // is empty.
  replaced->AddWatcher(&watcher);
  manager->BeginPlacement(std::move(replaced), false, &first);
  manager->BeginPlacement(CircleState(first.transform, {2, 2}, 5, ""), false, &first);
  EXPECT_EQ(watcher.told, 1);
  EXPECT_EQ(CircleOf(manager->GetCurrentState())->GetCentre(), (qixPointF{2, 2}));
}

// The state is bound to its slide, so forgetting the slide destroys it at once, exactly one time,
// and does not leave it pointing at a document that is gone.
TEST_F(ToolManagerTest, ADestroyedStateDocumentTakesTheStateWithIt)
{
  auto state = CircleState(first.transform, {1, 1}, 5, "9");
  state->AddWatcher(&watcher);
  manager->BeginPlacement(std::move(state), false, &first);
  manager->Forget(&first);
  EXPECT_EQ(manager->GetCurrentState(), nullptr);
  EXPECT_EQ(watcher.told, 1);
}

// A shape half drawn (or a stored one lifted for an edit) in a slide whose
// tab is closed or left: the state goes with the slide and the tool that
// held it gives way to the pointer tool, so that a right click on a shape
// opens its menu again instead of beginning a drawing. A state that follows
// the pointer, a pin waiting for its click and another slide's going change
// nothing.
struct BoundEditCase {
  // Becomes the end of the test's name, so it must be unique in the table and use only letters,
  // digits and underscores.
  const char* name;
  bool destroyed;      // the slide destroyed (Forget), else its tab left (EndEditIn)
  bool drawing;        // the shape's drawing begun
  const char* id;      // a stored annotation's identifier, or none
  bool follows;        // the state follows the pointer
  bool otherSlide;     // the other slide goes instead
  bool panning;        // a pan begun from the drawing tool goes on meanwhile
  bool stateGone;      // the manager holds no state afterwards
  bool toPointer;      // the pointer tool took over
  std::size_t restored;  // annotations put back into the slide
};

class BoundEdits : public ToolManagerTest, public ::testing::WithParamInterface<BoundEditCase> {};

// Each row sets up the same scene, lets one slide go and checks three things: whether the state
// survived, which tool is current and whether a lifted annotation went back.
TEST_P(BoundEdits, EndWithTheirSlide)
{
  const BoundEditCase& c = GetParam();
  // Set without sticky after tool 0, so the pointer tool is the one to fall back to.
  manager->SetTool(1, nullptr, false);
  auto state = CircleState(first.transform, {100, 100}, 20, c.id);
  if (c.drawing) state->GetAnnotation()->StartDrawing({100, 100}, qixColor(0.0f, 1.0f, 0.0f), false);
  manager->BeginPlacement(std::move(state), c.follows, &first);
  // The pan pushes tool 1 into the place of the previous tool. If the slide goes now, that
  // remembered entry must change too, or the end of the pan would bring the drawing tool back.
  if (c.panning) manager->SetTool(qixvToolPanId, nullptr, true);
  // Forgets the switches of the setup, so the list compared below holds only what the slide's
  // going caused.
  listener.changes.clear();
  ImageDocumentDouble& going = c.otherSlide ? second : first;
  if (c.destroyed)
    manager->Forget(&going);
  else
    manager->EndEditIn(&going);

  EXPECT_EQ(manager->GetCurrentState() == nullptr, c.stateGone);
  if (c.panning) {
    // The pan goes on, and ends in the pointer tool.
    EXPECT_EQ(manager->GetCurrentToolId(), qixvToolPanId);
    manager->RestorePreviousTool();
    EXPECT_EQ(manager->GetCurrentToolId(), c.toPointer ? 0 : 1);
    // Restoring has told the listener of a further switch, so the comparison of changes below
    // would not fit a panning row.
    return;
  }
  EXPECT_EQ(manager->GetCurrentToolId(), c.toPointer ? 0 : 1);
  EXPECT_EQ(listener.changes, c.toPointer ? (std::vector<std::pair<int, int>>{{0, 1}}) : (std::vector<std::pair<int, int>>{}));
  // An annotation can go back only while its slide exists: the row with identifier 7 expects one
  // when the tab is left and none when the slide is destroyed.
  EXPECT_EQ(first.states.size(), c.restored);
}

// The rows that follow the pointer or wait for a click keep tool 1 even when the slide's
// destruction takes their state, because no drawing or edit was cut short.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundEdits,
    ::testing::Values(BoundEditCase{"drawn_slide_destroyed", true, true, "", false, false, false, true, true, 0},
                      BoundEditCase{"drawn_slide_destroyed_while_panning", true, true, "", false, false, true, true, true, 0},
                      BoundEditCase{"drawn_tab_left", false, true, "", false, false, false, true, true, 0},
                      BoundEditCase{"edited_slide_destroyed", true, false, "7", false, false, false, true, true, 0},
                      BoundEditCase{"edited_tab_left_goes_back", false, false, "7", false, false, false, true, true, 1},
                      BoundEditCase{"following_tab_left", false, false, "", true, false, false, false, false, 0},
                      BoundEditCase{"following_slide_destroyed", true, true, "", true, false, false, true, false, 0},
                      BoundEditCase{"waiting_pin_tab_left", false, false, "", false, false, false, false, false, 0},
                      BoundEditCase{"waiting_pin_slide_destroyed", true, false, "", false, false, false, true, false, 0},
                      BoundEditCase{"other_slide_destroyed", true, true, "", false, true, false, false, false, 0},
                      BoundEditCase{"other_tab_left", false, true, "7", false, true, false, false, false, 0}),
    [](const ::testing::TestParamInfo<BoundEditCase>& info) { return std::string(info.param.name); });

// The place on the glass is kept, not the pixel numbers: a move of the pointer into the other
// slide converts the state to that slide's transform, and returning converts it back without
// drift.
TEST_F(ToolManagerTest, APastedStateKeepsItsPlaceOnTheSlideAcrossSlidesAndIsDroppedOnCancel)
{
  Pointer(first, 1, {0, 0});
  manager->SetTool(1, nullptr, true);
  manager->BeginPlacement(CircleState(first.transform, {100, 100}, 20, ""), true, &first);
  Pointer(second, 1, {0, 0});
  const qixvCircleAnnotation* moved = CircleOf(manager->GetCurrentState());
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(manager->GetStateDocument(), &second);
  EXPECT_EQ(moved->GetTransform(), second.transform);
  // 25000 nm from the first slide's origin is (40, 30) pixels of the second.
  EXPECT_NEAR(moved->GetCentre().x, 40.0f, 1e-3f);
  // The second slide's origin is taken off before dividing by its pixel size: x is (25000 - 5000)
  // / 500 = 40 and y is (25000 - 10000) / 500 = 30.
  EXPECT_NEAR(moved->GetCentre().y, 30.0f, 1e-3f);
  // A radius is a length, so the origins play no part: 20 * 250 / 500 = 10.
  EXPECT_NEAR(moved->GetRadius(), 10.0f, 1e-3f);
  Pointer(first, 1, {0, 0});
  const qixvCircleAnnotation* back = CircleOf(manager->GetCurrentState());
  ASSERT_NE(back, nullptr);
  EXPECT_NEAR(back->GetCentre().x, 100.0f, 1e-3f);
  EXPECT_NEAR(back->GetRadius(), 20.0f, 1e-3f);

  // Cancelling a paste has nothing to restore, so neither slide receives an annotation, and the
  // pointer tool returns although tool 1 was sticky.
  manager->EndAnnotationEdit();
  EXPECT_EQ(manager->GetCurrentState(), nullptr);
  EXPECT_TRUE(first.states.empty());
  EXPECT_TRUE(second.states.empty());
  EXPECT_EQ(manager->GetCurrentToolId(), 0);
}

// The snapshot dates from BeginPlacement, so later changes to the shape are lost on cancel. It
// returns to the slide it was lifted from, although the pointer is over the other one by then.
TEST_F(ToolManagerTest, CancellingAnEditPutsTheSnapshotBackIntoTheOrigin)
{
  Pointer(first, 1, {0, 0});
  manager->SetTool(2, nullptr, true);
  auto state = CircleState(first.transform, {100, 100}, 20, "7");
  // Set before the placement begins, so the checks below show that the snapshot carries these
  // fields as well as the shape.
  state->SetLocalIdentifier(true);
  state->SetSerialNumber(3);
  manager->BeginPlacement(std::move(state), false, &first);
  manager->GetCurrentState()->GetAnnotation()->MoveBy({50, 0});
  Pointer(second, 1, {0, 0});
  manager->EndAnnotationEdit();

  EXPECT_EQ(manager->GetCurrentState(), nullptr);
  EXPECT_TRUE(second.states.empty());
  ASSERT_EQ(first.states.size(), 1u);
  const qixvState& restored = *first.states[0];
  EXPECT_EQ(restored.GetIdentifier(), "7");
  EXPECT_TRUE(restored.HasLocalIdentifier());
  EXPECT_EQ(restored.GetSerialNumber(), 3);
  ASSERT_NE(CircleOf(&restored), nullptr);
  // The move by 50 made during the edit is undone: 100, not 150.
  EXPECT_NEAR(CircleOf(&restored)->GetCentre().x, 100.0f, 1e-3f);
  // Putting an annotation back must not offer its details as if it were new.
  EXPECT_FALSE(first.added[0].offerDetails);
  EXPECT_EQ(manager->GetCurrentToolId(), 0);
}

// Two commits in a row show that the manager lets go of both state and document after each. The
// circle is offered for details, the count mark is not.
TEST_F(ToolManagerTest, CommitHandsTheStateWithItsViewToThePointerDocument)
{
  first.navigator.SetPosition({10.5f, -3.5f}, 2.0f, 0.0f, 0.0f, false);
  manager->SetActiveDocument(&first);
  Pointer(first, 1, {0, 0});
  manager->BeginPlacement(CircleState(first.transform, {1, 1}, 5, ""), false, &first);
  manager->CommitPlacement(true, false);
  qixCountAnnotation mark(first.transform);
  manager->BeginPlacement(std::make_unique<qixvState>(qixPointF{0, 0}, 1.0f, first.transform,
                                                      std::make_unique<qixCountAnnotation>(mark)),
                          false, &first);
  manager->CommitPlacement(false, false);

  ASSERT_EQ(first.states.size(), 2u);
  // The view centre is rounded to whole pixels, halves away from zero: 10.5 becomes 11 and -3.5
  // becomes -4.
  EXPECT_EQ(first.states[0]->GetCentre(), (qixPointF{11.0f, -4.0f}));
  EXPECT_EQ(first.states[0]->GetScale(), 2.0f);
  EXPECT_TRUE(first.added[0].detailsFlag);
  EXPECT_TRUE(first.added[0].offerDetails);
  EXPECT_FALSE(first.added[1].offerDetails);
  EXPECT_EQ(manager->GetCurrentState(), nullptr);
  EXPECT_EQ(manager->GetStateDocument(), nullptr);
}

// One pin is begun by hand and each of the three clicks stores one and begins another, so four are
// begun, three stored and one left following the pointer.
TEST_F(ToolManagerTest, StickyPinsLeaveOneFollowerAfterThreeClicks)
{
  withPinTool = true;
  manager = std::make_unique<qixvToolManager>(
      [this](qixvToolManager& owner, std::int32_t id) -> std::unique_ptr<qixvTool> {
        if (id == 1)
          return std::make_unique<PinTool>(owner, journal);
        return std::make_unique<RecordingTool>(owner, id, journal);
      });
  manager->SetTool(1, nullptr, true);
  auto* tool = dynamic_cast<PinTool*>(manager->GetCurrentTool());
  ASSERT_NE(tool, nullptr);
  // Runs inside AddAnnotation, that is, in the middle of the commit. The manager must have
  // released the committed state before that call, or the pin begun here would be lost or mixed up
  // with it.
  first.afterAdd = [&] {
    if (manager->GetCurrentToolId() == 1)
      tool->RepeatIconPlacement();
  };
  // The first pin needs a pointer document and a point, and this move supplies both.
  Pointer(first, 1, {5, 5});
  tool->RepeatIconPlacement();
  for (int click = 0; click < 3; ++click) {
    const qixPointF at{10.0f * static_cast<float>(click + 1), 7.0f};
    Pointer(first, 1, at);
    Pointer(first, 4, at);
  }
  EXPECT_EQ(first.states.size(), 3u);
  qixvState* follower = manager->GetCurrentState();
  ASSERT_NE(follower, nullptr);
  // A stored pin that was still the manager's state would move with the pointer after it was
  // placed.
  for (const auto& placed : first.states)
    EXPECT_NE(placed.get(), follower);
  EXPECT_TRUE(manager->MovesWithPointer());
  EXPECT_EQ(manager->GetStateDocument(), &first);
}

}  // namespace
