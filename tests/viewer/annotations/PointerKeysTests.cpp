// The pointer tool's keyboard shortcuts over a document double with a real
// navigator, stepped frame by frame: held zoom, pan and rotation keys,
// quarter turns, fitting sub-regions, Tab, lens digits, Escape, the copy and
// export rights, the display toggles and the document's requests.
#include "ToolTestSupport.h"

#include "foundation/qixSettingsManager.h"
#include "image/qixMandelbrotImage.h"
#include "image/qixMetadataKeys.h"
#include "rocket/Core/Input.h"
#include "tests/common/MemorySettings.h"
#include "viewer/annotationtools/qixvToolPointer.h"
#include "viewer/annotationtools/qixvViewTools.h"
#include "viewer/render/qixvTileRenderState.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace Rocket::Core::Input;

// Presses and releases keys on the manager's current tool and reads the effect from the navigator,
// the settings or the list of calls the document writes down. Rates and velocities can be read
// right after a key, but held and animated motion reaches the position only as frames are ticked,
// so those tests run frames first. The modifier word carries the arrows held down as well as Ctrl,
// Shift and Alt, and each test has to pass it as it stands after the key event. Many tests walk a
// table of rows on one fixture, so a row first sets whatever an earlier one may have changed.
constexpr std::int32_t kKeyCtrl = KM_CTRL;
constexpr std::int32_t kKeyShift = KM_SHIFT;
constexpr std::int32_t kKeyAlt = KM_ALT;
// The four arrow bits share the modifier word with Ctrl, Shift and Alt; the pan is worked out from
// them and not from the key that was pressed.
constexpr std::int32_t kKeyLeft = 0x80;
constexpr std::int32_t kKeyRight = 0x100;
constexpr std::int32_t kKeyUp = 0x200;
constexpr std::int32_t kKeyDown = 0x400;
// Without 0x8 Ctrl+C copies nothing, without 0x4 the image is not exported, and 0x20 covers the
// export of annotations.
constexpr std::int32_t kKeyAllRights = 0x4 | 0x8 | 0x20;

// The settings the keys read and toggle, kept in memory.
class KeySettings final : public qixtest::MemorySettings {
 public:
  KeySettings() : MemorySettings(ViewerTable{}) {}
  bool Flag(int id) { return GetSetting(id).GetBool(); }
};

// A slide document that takes annotations and writes down what the keys
// ask of it.
class KeyDocument final : public qixvDocument, public qixvAnnotationHost, public qixvToolPointer::KeyTarget {
 public:
  // Positions are measured from the centre of the image, so (0, 0) shows its middle. The elevation
  // minimum of -90 is what lets the tilt key go all the way down.
  KeyDocument() : qixvDocument(nullptr, nullptr)
  {
    navigator.SetImageExtent({100000, 100000});
    navigator.SetViewRect({0, 0, 800, 600});
    navigator.SetElevationMinimum(-90.0f);
    navigator.SetPosition({0.0f, 0.0f}, 1.0f, 0.0f, 0.0f, false);
  }

  std::unique_ptr<qixvDocument> Clone(qixvDocumentContainer&) override { return nullptr; }
  std::int32_t Render(qixvRenderDevice&, Rocket::Core::Element*) override { return 0; }
  void RequestTiles(qixvRenderDevice&) override {}
  qixvDocument* GetImageDocument() override { return this; }
  qixString GetTitle() override { return "keys"; }
  void RequestStop() override {}
  void OnMouseEvent(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void OnMouseWheel(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void OnKey(std::int32_t, std::int32_t, std::int32_t) override {}
  bool IsPlaceholder() override { return false; }
  qixvNavigator* GetPosition() override { return &navigator; }
  qixvTileRenderState* GetRenderState() override { return &renderState; }

  qixAnnotationTransform GetAnnotationTransform() const override { return {}; }
  // The state handed over is destroyed on return; only the fact of the call is kept.
  void AddAnnotation(std::unique_ptr<qixvState>, bool, bool) override { calls.push_back("add"); }

  std::int32_t GetRights() override { return rights; }
  void ExportImage(const qixString& target) override { calls.push_back("export " + target); }
  void ExportAnnotations() override { calls.push_back("export annotations"); }
  void PasteAnnotation() override { calls.push_back("paste"); }
  void OpenReviewSettings(bool startAtOnce) override { calls.push_back(startAtOnce ? "review now" : "review"); }
  void StepFocus(std::int32_t delta) override { calls.push_back("focus " + std::to_string(delta)); }
  void StepReviewPlayer(std::int32_t delta) override { calls.push_back("player " + std::to_string(delta)); }
  std::optional<std::vector<float>> GetLensMagnifications() override { return lenses; }
  void ToggleScanFocusPoints() override { calls.push_back("focus points"); }
  void RequestClose() override { calls.push_back("close"); }

  qixvNavigator navigator;
  qixvTileRenderState renderState;
  std::int32_t rights = kKeyAllRights;
  // No value and an empty list differ: with an empty list the 0 key still fits the whole image,
  // with no value it does nothing.
  std::optional<std::vector<float>> lenses;
  std::vector<std::string> calls;
};

class PointerKeysTest : public ::testing::Test {
 protected:
  PointerKeysTest()
  {
    manager = std::make_unique<qixvToolManager>(qixvViewToolFactory(&settings));
    manager->SetActiveDocument(&document);
    manager->SetPointerDocument(&document);
  }

  // Calls the tool's key handler directly with action 1 for a press, past any routing by the
  // manager, so a test relies on the pointer tool being current.
  void Down(std::int32_t key, std::int32_t modifiers = 0) { manager->GetCurrentTool()->OnKey(1, key, modifiers); }
  void Up(std::int32_t key, std::int32_t modifiers = 0) { manager->GetCurrentTool()->OnKey(2, key, modifiers); }
  void Frames(int count)
  {
    for (int i = 0; i < count; ++i) navigator().Tick(false);
  }
  qixvNavigator& navigator() { return document.navigator; }
  const qixPosition& position() { return document.navigator.GetPosition(); }
  void PlacePin()
  {
    // Hands the manager a pin that is still being placed, which makes it the current state without
    // adding it to the document.
    manager->BeginPlacement(std::make_unique<qixvState>(qixPointF{0, 0}, 1.0f, qixAnnotationTransform{},
                                                        std::make_unique<qixPinAnnotation>(qixAnnotationTransform{})),
                            true, &document);
  }

  KeySettings settings;
  KeyDocument document;
  // Declared last so that it is destroyed first, as it holds pointers to the settings and the
  // document above.
  std::unique_ptr<qixvToolManager> manager;
};

TEST_F(PointerKeysTest, HeldZoomKeysZoomUntilReleasedAndTheLastPressedWins)
{
  // The same run for the main keys and the number pad. A smaller scale is closer in, so zooming in
  // lowers the number.
  for (const auto& [in, out] : {std::pair{KI_OEM_PLUS, KI_OEM_MINUS}, std::pair{KI_ADD, KI_SUBTRACT}}) {
    navigator().SetPosition({0.0f, 0.0f}, 1.0f, 0.0f, 0.0f, false);
    Down(in);
    Frames(10);
    const float zoomed = position().scale;
    EXPECT_LT(zoomed, 0.8f);
    Up(in);
    Frames(10);
    // Compared exactly: the release must end the zoom at once, with no glide in the ten frames
    // after it.
    EXPECT_EQ(position().scale, zoomed);

    Down(in);
    Down(out);
    Down(out);  // auto-repeat
    // A rate above 1 raises the scale each frame. The later key has taken over although the first
    // is still held, and its repeat must not speed it up.
    EXPECT_FLOAT_EQ(navigator().GetZoomRate(), 1.03f);
    Frames(3);
    EXPECT_GT(position().scale, zoomed);
    // Releasing the first key stops the zoom even though the second was pressed later and has not
    // been released.
    Up(in);
    EXPECT_EQ(navigator().GetZoomRate(), 0.0f);
  }
  // On a locked view the press must not even set a rate.
  navigator().SetLocked(true);
  Down(KI_OEM_PLUS);
  EXPECT_EQ(navigator().GetZoomRate(), 0.0f);
}

TEST_F(PointerKeysTest, HeldArrowsPanByTheHeldBits)
{
  struct Row {
    const char* name;
    std::int32_t key;
    std::int32_t modifiers;
    bool invert;
    bool mirror;
    qixPointF velocity;
  };
  // Each held arrow adds 10 along its axis and opposite ones cancel. Down with left is (-10, 10),
  // which the invert setting turns into (10, -10), while a mirrored view flips only x.
  const Row rows[] = {
      {"left", KI_LEFT, kKeyLeft, false, false, {-10.0f, 0.0f}},
      {"left and right cancel", KI_RIGHT, kKeyLeft | kKeyRight, false, false, {0.0f, 0.0f}},
      {"shift doubles", KI_RIGHT, kKeyShift | kKeyRight, false, false, {20.0f, 0.0f}},
      {"up and right", KI_UP, kKeyUp | kKeyRight, false, false, {10.0f, -10.0f}},
      {"ctrl stops the pan", KI_DOWN, kKeyCtrl | kKeyDown, false, false, {0.0f, 0.0f}},
      {"inverted", KI_DOWN, kKeyDown | kKeyLeft, true, false, {10.0f, -10.0f}},
      {"mirrored", KI_LEFT, kKeyLeft, false, true, {10.0f, 0.0f}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    settings.SetSetting(15, qixVariant(row.invert));
    navigator().SetPosition({0.0f, 0.0f}, 1.0f, 0.0f, 0.0f, row.mirror);
    // Starts each row with a velocity that no row expects, so the rows ending at zero show that
    // the key cleared it and not that nothing happened.
    navigator().SetPanVelocity({3.0f, 3.0f}, {0.0f, 0.0f});
    Down(row.key, row.modifiers);
    EXPECT_EQ(navigator().GetPanVelocity().x, row.velocity.x);
    EXPECT_EQ(navigator().GetPanVelocity().y, row.velocity.y);
  }
}

TEST_F(PointerKeysTest, ArrowPanLastsWhileHeldAndOppositeKeysCancel)
{
  Down(KI_RIGHT, kKeyShift | kKeyRight);
  Frames(3);
  EXPECT_EQ(position().x, 60.0f);  // 20 pixels a frame at scale 1
  // Both arrow bits are now set, so the pan stands still although two keys are down.
  Down(KI_LEFT, kKeyShift | kKeyRight | kKeyLeft);
  Frames(3);
  EXPECT_EQ(position().x, 60.0f);
  // Only the left bit remains, so the pan starts again without a new press: one frame takes x from
  // 60 to 40.
  Up(KI_RIGHT, kKeyShift | kKeyLeft);
  Frames(1);
  EXPECT_EQ(position().x, 40.0f);
  Up(KI_LEFT, kKeyShift);
  Frames(3);
  EXPECT_EQ(position().x, 40.0f);
}

TEST_F(PointerKeysTest, ArrowPanFollowsTheScreenOnTurnedAndMirroredViews)
{
  // After one frame of Right (Down) the view centre is the image point that
  // stood 10 pixels right of (below) the centre.
  for (const float angle : {0.0f, 30.0f, 90.0f, 200.0f}) {
    for (const bool mirror : {false, true}) {
      for (const auto& [key, bit, pane] :
           {std::tuple{KI_RIGHT, kKeyRight, qixPoint{410, 300}}, std::tuple{KI_DOWN, kKeyDown, qixPoint{400, 310}}}) {
        // Scale 2 and a centre off the origin make errors in scale or offset show. At angle 0
        // without mirroring, Right must lead to x = 500 + 10 x 2 = 520.
        navigator().SetPosition({500.0f, -700.0f}, 2.0f, angle, 0.0f, mirror);
        // Must be worked out before the key goes down, since the frame moves the view that this
        // mapping depends on.
        const qixPointF expected = qixvToolManager::PanePointToImage(navigator(), pane);
        Down(key, bit);
        Frames(1);
        Up(key, 0);
        EXPECT_NEAR(position().x, expected.x, 0.05f) << angle << " " << mirror << " " << key;
        EXPECT_NEAR(position().y, expected.y, 0.05f) << angle << " " << mirror << " " << key;
      }
    }
  }
}

TEST_F(PointerKeysTest, ArrowsWithCtrlOrAltRotateWhileHeld)
{
  // Ctrl and Alt both switch the arrows from panning to rotation, and mirroring reverses the sign
  // so that the turn looks the same on screen.
  const std::tuple<std::int32_t, std::int32_t, bool, float> rows[] = {
      {KI_LEFT, kKeyCtrl | kKeyLeft, false, -1.5f},
      {KI_RIGHT, kKeyAlt | kKeyRight, false, 1.5f},
      {KI_LEFT, kKeyCtrl | kKeyLeft, true, 1.5f},
  };
  for (const auto& [key, modifiers, mirror, rate] : rows) {
    navigator().SetPosition({0.0f, 0.0f}, 1.0f, 0.0f, 0.0f, mirror);
    Down(key, modifiers);
    EXPECT_EQ(navigator().GetRotationRate(), rate);
    // Drops just the arrow bits and leaves Ctrl or Alt held, so it is the arrow's release that
    // ends the rotation.
    Up(key, modifiers & ~(kKeyLeft | kKeyRight));
    EXPECT_EQ(navigator().GetRotationRate(), 0.0f);
  }
}

TEST_F(PointerKeysTest, FixedArrowKeysStepAPartOfTheViewAndIgnoreRepeats)
{
  // Setting 20 trades the continuous pan for fixed steps, and setting 21 gives the step as a share
  // of the view.
  settings.SetSetting(20, qixVariant(true));
  settings.SetSetting(21, qixVariant(0.5f));
  navigator().SetPosition({0.0f, 0.0f}, 2.0f, 0.0f, 0.0f, false);
  Down(KI_RIGHT, kKeyRight);
  EXPECT_EQ(navigator().GetPanVelocity().y, 0.0f);
  Frames(5);
  // Pressed while the first step is still under way. Were it counted, the view would end near 1600
  // instead of 800.
  Down(KI_RIGHT, kKeyRight);  // already flying that way
  Frames(40);
  EXPECT_NEAR(position().x, 800.0f, 1.0f);  // 800 pixels x 0.5 x scale 2
  EXPECT_NEAR(position().y, 0.0f, 1e-3);
  EXPECT_NEAR(position().scale, 2.0f, 1e-3);
}

TEST_F(PointerKeysTest, RSnapsAnOddAngleToTheNearestQuarterThenTurnsAQuarter)
{
  // 45 lies midway between two quarters and goes up to 90, not back to 0.
  navigator().SetPosition({0.0f, 0.0f}, 1.0f, 45.0f, 0.0f, false);
  Down(KI_R);
  Frames(15);
  EXPECT_NEAR(position().angle, 90.0f, 0.01f);
  // The snap has to be finished here, so that the next press starts from a true quarter and turns
  // a full 90 degrees.
  EXPECT_FALSE(navigator().IsMoving());
  Down(KI_R);
  Frames(30);
  EXPECT_NEAR(position().angle, 180.0f, 0.01f);

  // From 90 degrees: the direction by Ctrl or Shift, the setting and the
  // mirror.
  const std::tuple<std::int32_t, bool, bool, float> rows[] = {
      {kKeyCtrl, false, false, 0.0f}, {kKeyShift, false, false, 0.0f}, {0, true, false, 0.0f}, {0, true, true, 180.0f}};
  for (const auto& [modifiers, invert, mirror, expected] : rows) {
    settings.SetSetting(16, qixVariant(invert));
    navigator().SetPosition({0.0f, 0.0f}, 1.0f, 90.0f, 0.0f, mirror);
    Down(KI_R, modifiers);
    Frames(30);
    EXPECT_NEAR(position().angle, expected, 0.01f) << modifiers << invert << mirror;
  }
}

TEST_F(PointerKeysTest, SpaceAlternatesBetweenTheFittedSubRegionAndTheWholeImage)
{
  // The region is 20000 by 10000 image pixels. Fitting it into 800 by 600 needs the larger of
  // 20000 / 800 = 25 and 10000 / 600 = 16.7, and its centre is (20000, 25000).
  manager->subRegions.Replace(*manager, {{10000, 20000, 30000, 30000}}, false);
  manager->subRegions.Select(*manager, 0, true);
  Frames(40);
  EXPECT_NEAR(position().scale, 25.0f, 0.1f);
  const float whole = navigator().ImageFitScale();
  // Two rounds, because the region must still be remembered after the whole image has been shown.
  for (int i = 0; i < 2; ++i) {
    Down(KI_SPACE);
    Frames(40);
    EXPECT_NEAR(position().scale, whole, 0.1f);
    EXPECT_NEAR(position().x, 0.0f, 1.0f);
    Down(KI_SPACE);
    Frames(40);
    EXPECT_NEAR(position().scale, 25.0f, 0.1f);
    EXPECT_NEAR(position().x, 20000.0f, 1.0f);
    EXPECT_NEAR(position().y, 25000.0f, 1.0f);
  }
}

TEST_F(PointerKeysTest, TabStepsThroughTheSubRegionsThenTheWholeImage)
{
  manager->subRegions.Replace(*manager, {{0, 0, 10, 10}, {20, 0, 30, 10}, {40, 0, 50, 10}}, false);
  std::vector<std::int32_t> seen;
  for (int i = 0; i < 4; ++i) {
    Down(KI_TAB);
    seen.push_back(manager->subRegions.GetSelected());
  }
  Down(KI_TAB, kKeyShift);
  seen.push_back(manager->subRegions.GetSelected());
  Down(KI_TAB, kKeyShift);
  seen.push_back(manager->subRegions.GetSelected());
  // -1 stands for the whole image, which takes its turn after the last region. Shift+Tab goes back
  // from there to 2 and then 1.
  EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 1, 2, -1, 2, 1}));

  // Without sub-regions Tab asks for the next or previous file.
  std::vector<bool> asked;
  // The callback sits on the tool itself, and its argument is true when Shift asks for the
  // previous file.
  dynamic_cast<qixvToolPointer*>(manager->GetTool(qixvToolPointerId))->openNeighbourFile = [&](bool previous) {
    asked.push_back(previous);
  };
  manager->subRegions.Replace(*manager, {}, false);
  Down(KI_TAB);
  Down(KI_TAB, kKeyShift);
  EXPECT_EQ(asked, (std::vector<bool>{false, true}));
}

TEST_F(PointerKeysTest, DigitsZoomToTheLensButtonsAndZeroToTheWholeImage)
{
  // The scale for a button is this magnification divided by the button's: 40 / 10 = 4 and 40 / 20
  // = 2. Key 5 has no button among three, so the view stays at 1.
  navigator().SetLensMagnification(40.0f);
  const float whole = navigator().ImageFitScale();
  struct Row {
    std::optional<std::vector<float>> lenses;
    std::int32_t key;
    float scale;  // 1: the view stays
  };
  const Row rows[] = {
      {std::vector<float>{5.0f, 10.0f, 20.0f}, KI_5, 1.0f},
      {std::vector<float>{5.0f, 10.0f, 20.0f}, KI_2, 4.0f},
      {std::vector<float>{5.0f, 10.0f, 20.0f}, KI_NUMPAD3, 2.0f},
      {std::vector<float>{5.0f, 10.0f, 20.0f}, KI_0, whole},
      {std::vector<float>{}, KI_0, whole},
      {std::nullopt, KI_0, 1.0f},
  };
  for (const Row& row : rows) {
    document.lenses = row.lenses;
    navigator().SetPosition({0.0f, 0.0f}, 1.0f, 0.0f, 0.0f, false);
    Down(row.key);
    Frames(40);
    EXPECT_NEAR(position().scale, row.scale, row.scale * 1e-3f) << row.key;
  }
}

TEST_F(PointerKeysTest, EscapeDropsAPlacedAnnotationBeforeClosingTheDocument)
{
  PlacePin();
  Down(KI_V, kKeyCtrl);  // no paste over a placement
  Down(KI_ESCAPE);
  EXPECT_EQ(manager->GetCurrentState(), nullptr);
  // Covers both keys so far: Ctrl+V asked for no paste, and the first Escape dropped the pin
  // without closing the document.
  EXPECT_TRUE(document.calls.empty());
  Down(KI_ESCAPE);
  EXPECT_EQ(document.calls, std::vector<std::string>{"close"});
}

TEST_F(PointerKeysTest, CopyAndExportKeysFollowTheSlideRights)
{
  struct Row {
    std::int32_t key;
    std::int32_t modifiers;
    std::int32_t rights;
    std::vector<std::string> calls;
  };
  // Ctrl+Alt+E prefers the image and falls back to the annotations when only their right is there.
  // Alt+E goes for the annotations alone, and Ctrl+C uses the image export with the clipboard as
  // its target.
  const Row rows[] = {
      {KI_C, kKeyCtrl, kKeyAllRights, {"export |clipboard|"}},
      {KI_C, kKeyCtrl, 0x4 | 0x20, {}},
      {KI_C, 0, kKeyAllRights, {}},
      {KI_E, kKeyCtrl, kKeyAllRights, {"export "}},
      {KI_E, kKeyCtrl | kKeyAlt, kKeyAllRights, {"export "}},
      {KI_E, kKeyCtrl, 0x8 | 0x20, {}},
      {KI_E, kKeyCtrl | kKeyAlt, 0x20, {"export annotations"}},
      {KI_E, kKeyAlt, 0x20, {"export annotations"}},
      {KI_E, kKeyAlt, 0x4 | 0x8, {}},
      {KI_E, kKeyCtrl | kKeyAlt, 0, {}},
  };
  for (const Row& row : rows) {
    document.calls.clear();
    document.rights = row.rights;
    Down(row.key, row.modifiers);
    EXPECT_EQ(document.calls, row.calls) << row.key << " " << row.modifiers << " " << row.rights;
  }
}

TEST(PointerKeyRights, ASlideThatDeniesCopyAndExportGrantsNone)
{
  // A slide without the metadata key has all rights, as does one where it is false, and so does a
  // null image. Only a value of true takes them away, and then all at once.
  qixMandelbrotImage slide(256, 256);
  EXPECT_EQ(qixvToolPointer::KeyTarget::RightsOfImage(&slide), kKeyAllRights);
  slide.SetMetadata(qixImageKeys::DenyCopyAndExport, qixVariant(false));
  EXPECT_EQ(qixvToolPointer::KeyTarget::RightsOfImage(&slide), kKeyAllRights);
  slide.SetMetadata(qixImageKeys::DenyCopyAndExport, qixVariant(true));
  EXPECT_EQ(qixvToolPointer::KeyTarget::RightsOfImage(&slide), 0);
  EXPECT_EQ(qixvToolPointer::KeyTarget::RightsOfImage(nullptr), kKeyAllRights);
}

TEST_F(PointerKeysTest, KeysAskTheDocument)
{
  // An empty text means the document must not be asked for anything. The focus points need Ctrl
  // and Shift together, and adding Alt rules them out again.
  const std::tuple<std::int32_t, std::int32_t, const char*> rows[] = {
      {KI_V, 0, "review"},
      {KI_V, kKeyShift, "review now"},
      {KI_V, kKeyCtrl, "paste"},
      {KI_OEM_4, 0, "player -1"},
      {KI_OEM_6, 0, "player 1"},
      {KI_PRIOR, 0, "focus 1"},
      {KI_NEXT, 0, "focus -1"},
      {KI_F, kKeyCtrl | kKeyShift, "focus points"},
      {KI_F, kKeyCtrl, ""},
      {KI_F, kKeyCtrl | kKeyShift | kKeyAlt, ""},
  };
  for (const auto& [key, modifiers, call] : rows) {
    document.calls.clear();
    Down(key, modifiers);
    const std::vector<std::string> expected = *call != 0 ? std::vector<std::string>{call} : std::vector<std::string>{};
    EXPECT_EQ(document.calls, expected) << key << " " << modifiers;
  }
}

TEST_F(PointerKeysTest, DisplayKeysToggleTheirSettings)
{
  // The rows build on each other, as the settings are not reset between them. Plain G must leave
  // setting 3 as Ctrl+G set it, and Alt+M must not switch setting 70 back on.
  const std::tuple<std::int32_t, std::int32_t, int, bool> rows[] = {
      {KI_A, 0, 72, false}, {KI_G, kKeyCtrl, 3, true}, {KI_G, 0, 3, true},
      {KI_M, 0, 70, false}, {KI_M, kKeyAlt, 70, false}, {KI_T, 0, 53, false},
  };
  for (const auto& [key, modifiers, id, expected] : rows) {
    Down(key, modifiers);
    EXPECT_EQ(settings.Flag(id), expected) << key << " " << modifiers;
  }
  // Showing the annotations again keeps a placement; hiding them drops it.
  PlacePin();
  // The first row switched setting 72 off, so this press shows the annotations and the next one
  // hides them.
  Down(KI_A);
  EXPECT_NE(manager->GetCurrentState(), nullptr);
  Down(KI_A);
  EXPECT_EQ(manager->GetCurrentState(), nullptr);

  Down(KI_Q);
  EXPECT_TRUE(document.renderState.GetDebugTileGrid());
  Down(KI_Q);
  EXPECT_FALSE(document.renderState.GetDebugTileGrid());
}

TEST_F(PointerKeysTest, WTiltsTheViewAndAltFTurnsItRound)
{
  // Tilts down to the minimum set by the document's constructor; the other key brings the view
  // back to level.
  Down(KI_W);
  Frames(20);
  EXPECT_FLOAT_EQ(position().elevation, -90.0f);
  Down(KI_OEM_5);
  Frames(20);
  EXPECT_FLOAT_EQ(position().elevation, 0.0f);

  navigator().SetPosition({0.0f, 0.0f}, 1.0f, 270.0f, 0.0f, false);
  Down(KI_F, kKeyAlt);
  // Read without running a frame, since the half turn is applied at once: 270 + 180 = 450, which
  // wraps to 90.
  EXPECT_EQ(position().angle, 90.0f);
}

TEST_F(PointerKeysTest, BackspaceStepsBackToTheLastKeptViewOnce)
{
  // Kept views at 0 and 100, then two more; a quick Backspace and
  // Ctrl+Backspace both end at 100, and releasing Ctrl+Backspace goes no
  // further.
  for (const std::int32_t modifiers : {kKeyCtrl, 0}) {
    navigator().SetPosition({0.0f, 0.0f}, 1.0f, 0.0f, 0.0f, false);
    // Only the centres below 150 are followed by ReleaseHold, which is what keeps a view. 200 and
    // 300 belong to a motion still held, so the step back passes over 200 and lands on 100.
    for (const float x : {0.0f, 100.0f, 200.0f, 300.0f}) {
      navigator().SetCentre({x, 0.0f}, false);
      Frames(1);
      if (x < 150.0f)
        navigator().ReleaseHold();
    }
    Down(KI_BACK, modifiers);
    // The release follows with no frame in between. Were it to step back as well, the view would
    // end at 0.
    Up(KI_BACK, modifiers);
    Frames(5);
    EXPECT_EQ(position().x, 100.0f) << modifiers;
  }
}

}  // namespace
