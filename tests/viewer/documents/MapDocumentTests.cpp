// The overview map: which slide it follows, what it draws, how pointing,
// dragging, the wheel and Escape on it steer the other pane, its menu's
// choices, and the empty pane's hand-over.
#include "viewer/documents/qixvMapDocument.h"

#include "MapTestSupport.h"
#include "PaneTestSupport.h"
#include "JpegXrStallSupport.h"
#include "codecs/jpegxr/qixJpegXrFileImage.h"
#include "codecs/jpegxr/qixJxrDecoderProcess.h"
#include "files/qixFile.h"
#include "foundation/qixThread.h"
#include "image/qixMandelbrotImage.h"
#include "image/qixRawBufferImage.h"
#include "image/qixMetadataKeys.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "tests/common/TestData.h"
#include "viewer/documents/qixvImageDocumentParts.h"
#include "viewer/documents/qixvNullDocument.h"
#include "viewer/documents/qixvTrackMapControl.h"
#include "viewer/render/qixvSceneView.h"
#include "viewer/render/qixvTileRenderState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <cmath>
#include <functional>
#include <set>

namespace {

using maptest::SlideDocument;

struct MenuRecord {
  const qixvMapMenuState* state = nullptr;
  std::vector<qixPoint> shows;
  bool created = false;
};

class RecordingMenu final : public qixvMenuHandle {
 public:
  explicit RecordingMenu(MenuRecord& record) : m_record(record) {}
  void CreateAsRoot(Rocket::Core::Context*) override { m_record.created = true; }
  void Show(std::int32_t x, std::int32_t y, std::int32_t) override { m_record.shows.push_back({x, y}); }
  void Close() override {}
  bool IsVisible() override { return false; }

 private:
  MenuRecord& m_record;
};

class MapDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    qixSettingsDefinitionMap d;
    d[18] = {"navigation", "invertmousewheel", qixSingleSettingsValue::Create(qixVariant(false)), false};
    d[19] = {"navigation", "stepmousewheel", qixSingleSettingsValue::Create(qixVariant(false)), false};
    services.settings.RegisterSettings(d, {});
    qixvMapDocument::SetMenuMaker([this](qixvMenuListener&, const qixvMapMenuState& state) {
      menu.state = &state;
      return std::make_unique<RecordingMenu>(menu);
    });
    container = std::make_unique<panetest::RecordingContainer>(nullptr, services, resources, logos);
    container->SetLayoutCode(21);
    auto owned = std::make_unique<SlideDocument>(container.get(), "Test slide");
    slide = owned.get();
    container->Put(0, std::move(owned));
    auto map = std::make_unique<qixvMapDocument>(*container, services, logos);
    this->map = map.get();
    container->Put(1, std::move(map));
    container->active = 0;
    pane = ui.context->CreateDocument();
  }
  void TearDown() override
  {
    // As the view does: a map lets a slide go before the slide is destroyed.
    qixvMapDocument::DocumentGoing(slide);
    container.reset();
    if (pane != nullptr) pane->RemoveReference();
    qixvMapDocument::SetMenuMaker({});
  }

  // One frame of the map in a pane of the size.
  std::int32_t Frame(const qixvRect& rect = {0, 0, 400, 400})
  {
    device.SetViewport(rect);
    map->Update(device);
    const std::int32_t result = map->Render(device, pane);
    map->RequestTiles(device);
    return result;
  }

  panetest::UiScope ui;
  panetest::TestServices services;
  qixvRenderingResources resources;
  qixvLogos logos;
  qixvSoftwareRenderDevice device{{800, 600}};
  MenuRecord menu;
  std::unique_ptr<panetest::RecordingContainer> container;
  SlideDocument* slide = nullptr;
  qixvMapDocument* map = nullptr;
  Rocket::Core::ElementDocument* pane = nullptr;
};

TEST_F(MapDocumentTest, FollowsTheActivePaneAndLetsAGoingSlideGo)
{
  EXPECT_EQ(map->GetTitle(), "[MapDoc]");
  EXPECT_TRUE(map->IsPlaceholder());
  // Made in the active pane, the map finds the slide beside it.
  container->active = 1;
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(map->GetMappedDocument(), slide);
  qixvMapDocument::DocumentGoing(slide);
  container->active = 0;
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(map->GetMappedDocument(), slide);
  EXPECT_EQ(map->GetImageDocument(), slide);
  EXPECT_EQ(map->GetImage(false), &slide->image);
  EXPECT_EQ(map->GetRenderState(), &slide->state);
  EXPECT_EQ(map->GetTitle(), "[MapDoc] - Test slide");
  EXPECT_FALSE(map->IsPlaceholder());
  EXPECT_EQ(slide->suppressed, 5);
  EXPECT_TRUE(map->ConsumeChanged());
  EXPECT_FALSE(map->ConsumeChanged());

  // Another image shown by the same slide is mapped in its place.
  slide->shownImage = &slide->other;
  Frame();
  EXPECT_EQ(map->GetImage(false), &slide->other);
  EXPECT_EQ(map->GetMapNavigator().GetImageExtent(), (qixvSize{1024, 1024}));
  slide->shownImage = &slide->image;
  Frame();
  EXPECT_TRUE(map->ConsumeChanged());

  // Clicking the map makes it the active pane: it keeps its slide.
  container->active = 1;
  Frame();
  EXPECT_EQ(map->GetMappedDocument(), slide);
  EXPECT_FALSE(map->ConsumeChanged());

  // The slide about to go is let go before it is destroyed.
  qixvMapDocument::DocumentGoing(slide);
  EXPECT_EQ(map->GetMappedDocument(), nullptr);
  EXPECT_EQ(map->GetImage(false), nullptr);
  EXPECT_EQ(map->GetTitle(), "[MapDoc]");
  EXPECT_TRUE(map->ConsumeChanged());

  // An empty pane active: nothing to map.
  container->active = 2;
  Frame();
  EXPECT_EQ(map->GetMappedDocument(), nullptr);
}

TEST_F(MapDocumentTest, ShowsTheWholeSlideAndTheOtherPanesOutline)
{
  slide->navigator.SetPosition({300.0f, -200.0f}, 0.5f, 0.0f, 0.0f, false);
  ASSERT_EQ(Frame({0, 0, 400, 400}), 0);
  const qixPosition& own = map->GetMapNavigator().GetPosition();
  EXPECT_FLOAT_EQ(own.scale, 4096.0f / 400.0f);
  EXPECT_FLOAT_EQ(own.x, 0.0f);
  EXPECT_FLOAT_EQ(own.y, 0.0f);
  // Two pixels outside the other pane's 400 x 300 view at scale 0.5.
  const auto& outline = map->GetOutline();
  EXPECT_NEAR(outline[0].x, 300.0f - 101.0f, 0.01f);
  EXPECT_NEAR(outline[0].y, -200.0f - 76.0f, 0.01f);
  EXPECT_NEAR(outline[2].x, 300.0f + 101.0f, 0.01f);
  EXPECT_NEAR(outline[2].y, -200.0f + 76.0f, 0.01f);
  // The slide (a band 200 pixels high across the pane) is drawn once its
  // root tile, read by the map's loader threads (never in the frame), is
  // uploaded; above it only the background.
  const auto colours = [&](std::int32_t y) {
    std::set<std::uint32_t> seen;
    for (std::int32_t x = 0; x < 400; ++x) seen.insert(device.GetPixel(x, y));
    return seen.size();
  };
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(Frame({0, 0, 400, 400}), 0);
    if (colours(230) >= 3u) break;
    SleepMs(5);
  }
  EXPECT_EQ(colours(50), 1u);
  EXPECT_GE(colours(230), 3u);

  // The map turns and mirrors with the other view and still fits.
  slide->navigator.SetPosition({0.0f, 0.0f}, 0.5f, 90.0f, 0.0f, true);
  Frame({0, 0, 400, 400});
  EXPECT_FLOAT_EQ(map->GetMapNavigator().GetPosition().angle, 90.0f);
  EXPECT_EQ(map->GetMapNavigator().GetPosition().mirror, 1);
  EXPECT_NEAR(map->GetMapNavigator().GetPosition().scale, 4096.0f / 400.0f, 1e-3f);
  // The map's mapping of points follows: the pane centre is the slide centre.
  const qixPointF centre = map->MapViewToImage({200, 200});
  EXPECT_NEAR(centre.x, 0.0f, 11.0f);
  EXPECT_NEAR(centre.y, 0.0f, 11.0f);
}

// The map's loader is made in its frame, on the main thread. It used to
// read the slide's root tile there: a JPEG XR slide whose decoder process
// stalled held that frame for the decoder's time limit. Its loader threads
// read it now, and the frames go on meanwhile.
TEST_F(MapDocumentTest, AStalledJpegXrDecodeNeverHoldsTheMapsFrame)
{
  if (qixJxrDecoderProcess::FindProgram().empty()) GTEST_SKIP() << "no JPEG XR decoder program";
  const std::filesystem::path path = jxrstalltest::MakeOwnJxr(qixtest::TempDir("map-jxr"), 1200, 800);
  if (path.empty()) GTEST_SKIP() << "JxrEncApp is not installed";
  std::unique_ptr<qixFileImage> image =
      CreateJpegXrFileImage(std::make_unique<qixLocalFile>(qixFilename(path.string())), qixEmptyOptions);
  slide->shownImage = image.get();
  // Its background is known, as the slide's document, built on the loader
  // thread, left it.
  image->GetMetadata(qixImageKeys::BackgroundColor);
  const std::vector<pid_t> stopped = jxrstalltest::StopIdleDecoderProcesses();
  ASSERT_FALSE(stopped.empty());
  // Frames until the stalled request is given up (its process killed).
  const auto gone = [&] {
    return std::any_of(stopped.begin(), stopped.end(), [](pid_t pid) { return kill(pid, 0) != 0; });
  };
  using Clock = std::chrono::steady_clock;
  auto longest = Clock::duration::zero();
  int frames = 0;
  for (const auto start = Clock::now(); !gone() && Clock::now() - start < std::chrono::seconds(60); ++frames) {
    const auto t = Clock::now();
    ASSERT_EQ(Frame(), 0);
    longest = std::max(longest, Clock::now() - t);
    SleepMs(5);
  }
  jxrstalltest::Resume(stopped);
  qixvMapDocument::DocumentGoing(slide);  // the map's loader ends before the image
  EXPECT_TRUE(gone()) << "the stalled request was never given up";
  EXPECT_LT(longest, std::chrono::seconds(2)) << "a frame waited for the decoder";
  EXPECT_GE(frames, 10) << "frames stopped while the decode was pending";
}

TEST_F(MapDocumentTest, TheSlidesTrackMapIsDrawnWhileItIsShown)
{
  slide->trackMap = std::make_unique<qixvTrackMap>();
  slide->trackMap->Start(qixvTrackMap::GridSizeFor(4096, 2048), {4096, 2048}, 4, 20.0f);
  Frame();
  EXPECT_TRUE(slide->trackMap->GetTiles(device.GetDeviceNumber()).empty());
  slide->shown = true;
  Frame();
  EXPECT_FALSE(slide->trackMap->GetTiles(device.GetDeviceNumber()).empty());
}

TEST_F(MapDocumentTest, AFailedDrawingIsReportedOnceAndGivesThePaneUp)
{
  qixRawBufferImage nothing;
  slide->shownImage = &nothing;
  EXPECT_EQ(Frame(), 1);
  ASSERT_EQ(container->messages.size(), 1u);
  EXPECT_EQ(container->messages[0].rfind("error:", 0), 0u);
  EXPECT_NE(container->messages[0].find("0x0"), qixString::npos);
  slide->shownImage = &slide->image;
}

TEST_F(MapDocumentTest, WithoutASlideThePaneShowsTheSquareBackground)
{
  container->active = 2;
  struct Case {
    qixvRect pane;
    const char* side;
    const char* left;
    const char* top;
  };
  for (const Case& c :
       {Case{{0, 0, 800, 600}, "512px", "144px", "44px"}, Case{{0, 0, 300, 200}, "200px", "50px", "0px"}}) {
    EXPECT_EQ(Frame(c.pane), 0);
    Rocket::Core::Element* holder = pane->GetElementById("mapcontainer");
    ASSERT_NE(holder, nullptr);
    Rocket::Core::Element* background = pane->GetElementById("mapbackground");
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(holder->GetProperty("display")->ToString(), "block");
    EXPECT_EQ(background->GetProperty("width")->ToString(), c.side) << c.side;
    EXPECT_EQ(background->GetProperty("height")->ToString(), c.side) << c.side;
    EXPECT_EQ(background->GetProperty("left")->ToString(), c.left) << c.side;
    EXPECT_EQ(background->GetProperty("top")->ToString(), c.top) << c.side;
  }
  // A slide comes: the square goes.
  container->active = 0;
  Frame();
  EXPECT_EQ(pane->GetElementById("mapcontainer")->GetProperty("display")->ToString(), "none");
}

TEST_F(MapDocumentTest, PointingSteersTheOtherPane)
{
  Frame();
  // A press jumps the other view to the point.
  const qixPointF target = map->MapViewToImage({100, 150});
  map->OnMouseEvent(qixvMouseDown, 100, 150, 0, 0);
  EXPECT_NEAR(slide->navigator.GetPosition().x, target.x, 0.5f);
  EXPECT_NEAR(slide->navigator.GetPosition().y, target.y, 0.5f);
  map->OnMouseEvent(qixvMouseUp, 100, 150, 0, 0);

  // A double click: twice the magnification there, over 30 frames.
  const qixPointF there = map->MapViewToImage({250, 220});
  map->OnMouseEvent(qixvMouseDoubleClick, 250, 220, 0, 0);
  slide->Frames(29);
  EXPECT_GT(slide->navigator.GetPosition().scale, 0.2501f);
  slide->Frames(1);
  EXPECT_NEAR(slide->navigator.GetPosition().scale, 0.25f, 0.0025f);
  EXPECT_NEAR(slide->navigator.GetPosition().x, there.x, 1.0f);
  EXPECT_NEAR(slide->navigator.GetPosition().y, there.y, 1.0f);
  EXPECT_TRUE(menu.shows.empty());
}

TEST_F(MapDocumentTest, RightDragShowsTheRegionWithoutTheMenu)
{
  Frame();
  const qixPointF a = map->MapViewToImage({100, 120});
  const qixPointF b = map->MapViewToImage({180, 160});
  // Drag events without a button (the press says which), and plain mouse
  // moves with the right button held.
  const std::function<void()> ways[] = {
      [&] {
        map->OnMouseEvent(qixvMouseDown, 100, 120, 1, 0);
        map->OnMouseEvent(qixvMouseDragStart, 100, 120, -1, 0);
        EXPECT_TRUE(map->IsZoomDragging());
        map->OnMouseEvent(qixvMouseDrag, 180, 160, -1, 0);
        map->OnMouseEvent(qixvMouseUp, 180, 160, 1, 0);
        map->OnMouseEvent(qixvMouseClick, 180, 160, 1, 0);
        map->OnMouseEvent(qixvMouseDragEnd, 180, 160, -1, 0);
      },
      [&] {
        map->OnMouseEvent(qixvMouseDown, 100, 120, 1, 0);
        map->OnMouseEvent(qixvMouseMove, 101, 121, -1, 0);
        EXPECT_FALSE(map->IsZoomDragging());
        map->OnMouseEvent(qixvMouseMove, 140, 140, -1, 0);
        EXPECT_TRUE(map->IsZoomDragging());
        map->OnMouseEvent(qixvMouseMove, 180, 160, -1, 0);
        map->OnMouseEvent(qixvMouseUp, 180, 160, 1, 0);
        map->OnMouseEvent(qixvMouseClick, 180, 160, 1, 0);
      },
  };
  for (const auto& drag : ways) {
    slide->navigator.SetPosition({0.0f, 0.0f}, 0.5f, 0.0f, 0.0f, false);
    drag();
    EXPECT_FALSE(map->IsZoomDragging());
    EXPECT_TRUE(menu.shows.empty());

    slide->Frames(10);
    const qixPosition& view = slide->navigator.GetPosition();
    const float expected = std::max(std::fabs(b.x - a.x) / 400.0f, std::fabs(b.y - a.y) / 300.0f);
    EXPECT_NEAR(view.scale, expected, expected * 0.01f);
    EXPECT_NEAR(view.x, (a.x + b.x) / 2.0f, 1.0f);
    EXPECT_NEAR(view.y, (a.y + b.y) / 2.0f, 1.0f);
    // The region lies inside what the pane shows.
    const qixvSceneView camera(view, {400, 300});
    for (const qixPointF& corner : {a, b}) {
      const qixPoint p = camera.ImageToScreen(corner);
      EXPECT_GE(p.x, -1);
      EXPECT_LE(p.x, 401);
      EXPECT_GE(p.y, -1);
      EXPECT_LE(p.y, 301);
    }
  }

  // A plain right click afterwards opens the menu, at window pixels.
  device.SetViewport({10, 20, 410, 420});
  map->Render(device, pane);
  map->OnMouseEvent(qixvMouseDown, 50, 60, 1, 0);
  map->OnMouseEvent(qixvMouseUp, 50, 60, 1, 0);
  map->OnMouseEvent(qixvMouseClick, 50, 60, 1, 0);
  ASSERT_EQ(menu.shows.size(), 1u);
  EXPECT_EQ(menu.shows[0].x, 60);
  EXPECT_EQ(menu.shows[0].y, 80);
}

TEST_F(MapDocumentTest, TheWheelZoomsTheOtherView)
{
  Frame();
  // Step wheel: objective 20 at scale 0.5 is 40x; a step in is 80x.
  services.settings.SetSetting(19, qixVariant(true));
  map->OnMouseWheel(10, 10, 1, 0);
  slide->Frames(30);
  EXPECT_NEAR(slide->navigator.GetPosition().scale, 0.25f, 0.0025f);
  // A step out goes back to 40x.
  map->OnMouseWheel(10, 10, -1, 0);
  slide->Frames(30);
  EXPECT_NEAR(slide->navigator.GetPosition().scale, 0.5f, 0.005f);

  // Smooth zoom: a rate that runs on and grows with each notch.
  slide->navigator.Stop(false);
  services.settings.SetSetting(19, qixVariant(false));
  map->OnMouseWheel(10, 10, -1, 0);
  EXPECT_FLOAT_EQ(slide->navigator.GetZoomRate(), 1.03f);
  EXPECT_FLOAT_EQ(slide->navigator.GetZoomDecay(), -0.008f);
  map->OnMouseWheel(10, 10, -1, 0);
  EXPECT_FLOAT_EQ(slide->navigator.GetZoomRate(), 1.03f * 1.03f);
  // Control leaves the wheel to others.
  EXPECT_FALSE(map->HandleWheel(-1, 1));
  // Inverted, a notch towards the user zooms in.
  slide->navigator.Stop(false);
  services.settings.SetSetting(18, qixVariant(true));
  map->OnMouseWheel(10, 10, -1, 0);
  EXPECT_FLOAT_EQ(slide->navigator.GetZoomRate(), 1.0f / 1.03f);
}

TEST_F(MapDocumentTest, EscapeGivesThePaneBackAtTheNextFrame)
{
  Frame();
  map->OnKey(1, qixvMapDocument::kEscapeKey, 0);
  EXPECT_TRUE(map->IsCloseRequested());
  container->Render(device);
  qixvDocument* now = container->GetDocument(1);
  ASSERT_NE(now, nullptr);
  EXPECT_TRUE(now->IsEmpty());
  EXPECT_NE(std::find(container->journal.begin(), container->journal.end(), "ReplaceDocument 1 reset"),
            container->journal.end());
}

// The view's tool manager with one tool that writes down what reaches it.
class RecordingTools final : public qixvDocumentReferences, public qixvImageToolHost, public qixvImageTool {
 public:
  struct Wheel {
    qixPointF pane;
    qixPointF image;
    std::int32_t delta;
    std::int32_t modifiers;
  };

  qixvPointerRecords& GetPointerRecords() override { return records; }
  qixvImageTool* GetCurrentTool() override { return this; }

  void OnMouseEvent(qixvImageDocument&, std::int32_t, const qixPoint&, const qixPointF&, std::int32_t,
                    std::int32_t) override
  {
  }
  void OnMouseWheel(qixvImageDocument&, const qixPointF&, const qixPointF&, std::int32_t, std::int32_t) override {}
  void OnKey(qixvImageDocument&, std::int32_t, std::int32_t, std::int32_t) override {}
  void OnPaneKey(std::int32_t kind, std::int32_t key, std::int32_t modifiers) override
  {
    keys.push_back({kind, key, modifiers});
  }
  void OnPaneWheel(const qixPointF& pane, const qixPointF& image, std::int32_t delta,
                   std::int32_t modifiers) override
  {
    wheels.push_back({pane, image, delta, modifiers});
  }

  qixvPointerRecords records;
  std::vector<std::array<std::int32_t, 3>> keys;
  std::vector<Wheel> wheels;
};

TEST_F(MapDocumentTest, KeysButEscapeAndUnusedWheelTurnsGoToTheViewsTool)
{
  RecordingTools tools;
  container->toolManager = &tools;
  struct Unset {
    panetest::RecordingContainer& owner;
    ~Unset() { owner.toolManager = nullptr; }
  } unset{*container};

  // Nothing mapped yet: the map takes nothing and passes nothing on.
  map->OnKey(1, 37, 1);
  EXPECT_TRUE(tools.keys.empty());

  Frame();
  // A tool's shortcut (Ctrl+Z down and up) and Escape's release reach the
  // tool; Escape pressed closes the map and goes nowhere else.
  constexpr std::int32_t kZ = 37;
  map->OnKey(1, kZ, 1);
  map->OnKey(2, kZ, 1);
  map->OnKey(2, qixvMapDocument::kEscapeKey, 0);
  EXPECT_FALSE(map->IsCloseRequested());
  const std::vector<std::array<std::int32_t, 3>> keys = {
      {1, kZ, 1}, {2, kZ, 1}, {2, qixvMapDocument::kEscapeKey, 0}};
  EXPECT_EQ(tools.keys, keys);

  // Wheel turns: the map zooms the other view with those it uses and hands
  // on the rest with the pane point and the image point under it.
  struct WheelCase {
    const char* what;
    float slideScale;
    bool stepWheel;
    std::int32_t delta;
    std::int32_t modifiers;
    bool passedOn;
  };
  const float fit = slide->navigator.ImageFitScale();
  const WheelCase cases[] = {
      {"plain turn zooms", 0.5f, false, -1, 0, false},
      {"Ctrl held", 0.5f, false, -1, 1, true},
      {"Ctrl held, step wheel", 0.5f, true, 1, 1, true},
      {"step out with the whole slide shown", fit, true, -1, 0, true},
      {"step in from there zooms", fit, true, 1, 0, false},
  };
  for (const WheelCase& c : cases) {
    SCOPED_TRACE(c.what);
    tools.wheels.clear();
    slide->navigator.Stop(false);
    slide->navigator.SetPosition({0.0f, 0.0f}, c.slideScale, 0.0f, 0.0f, false);
    services.settings.SetSetting(19, qixVariant(c.stepWheel));
    map->OnMouseWheel(120, 80, c.delta, c.modifiers);
    if (!c.passedOn) {
      EXPECT_TRUE(tools.wheels.empty());
      continue;
    }
    ASSERT_EQ(tools.wheels.size(), 1u);
    const RecordingTools::Wheel& w = tools.wheels[0];
    EXPECT_EQ(w.pane, (qixPointF{120.0f, 80.0f}));
    const qixPointF under = map->MapViewToImage({120, 80});
    EXPECT_FLOAT_EQ(w.image.x, under.x);
    EXPECT_FLOAT_EQ(w.image.y, under.y);
    EXPECT_EQ(w.delta, c.delta);
    EXPECT_EQ(w.modifiers, c.modifiers);
  }

  map->OnKey(1, qixvMapDocument::kEscapeKey, 0);
  EXPECT_TRUE(map->IsCloseRequested());
  EXPECT_EQ(tools.keys.size(), keys.size());
}

TEST_F(MapDocumentTest, MenuChoicesSwitchTheSlidesTracking)
{
  Frame();
  EXPECT_TRUE(menu.created);
  map->ShowMenu({5, 5});
  ASSERT_NE(menu.state, nullptr);
  EXPECT_TRUE(menu.state->available);
  EXPECT_FALSE(menu.state->tracking);
  EXPECT_EQ(menu.state->sizeFactor, 0.0f);

  map->OnMenuItem(nullptr, "enabletracking", 0, nullptr, nullptr);
  EXPECT_TRUE(slide->tracking);
  EXPECT_TRUE(slide->shown);
  map->OnMenuItem(nullptr, "enabletracking", 0, nullptr, nullptr);
  EXPECT_FALSE(slide->tracking);
  EXPECT_TRUE(slide->shown);
  map->OnMenuItem(nullptr, "showtrackmap", 0, nullptr, nullptr);
  EXPECT_FALSE(slide->shown);
  map->OnMenuItem(nullptr, "resettrackmap", 0, nullptr, nullptr);
  map->OnMenuItem(nullptr, "exporttrackmap", 0, nullptr, nullptr);
  map->OnMenuItem(nullptr, "HideMap", 0, nullptr, nullptr);
  EXPECT_EQ(slide->resets, 1);
  EXPECT_EQ(slide->exports, 1);
  EXPECT_FALSE(map->IsCloseRequested());

  // Nothing mapped: only the right click, and only "hidemap" offered.
  qixvMapDocument::DocumentGoing(slide);
  container->active = 2;
  map->OnMouseEvent(qixvMouseDown, 5, 5, 1, 0);
  map->OnMouseEvent(qixvMouseUp, 5, 5, 1, 0);
  EXPECT_EQ(menu.shows.size(), 1u);
  map->OnMouseEvent(qixvMouseClick, 5, 5, 1, 0);
  EXPECT_EQ(menu.shows.size(), 2u);
  EXPECT_FALSE(menu.state->available);
  map->OnMenuItem(nullptr, "hidemap", 0, nullptr, nullptr);
  bool reset = false;
  std::unique_ptr<qixvDocument> empty = map->GetReplacementDocument(reset);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->IsEmpty());
  EXPECT_TRUE(reset);
  EXPECT_EQ(map->GetReplacementDocument(reset), nullptr);
}

TEST_F(MapDocumentTest, UseAsMapOnAnEmptyPaneMakesAMapThatClonesWithItsReplacement)
{
  qixvNullDocument::SetMapDocumentMaker(
      [](qixvDocumentContainer& owner, qixvDocumentServices& s, qixvLogos& l) -> std::unique_ptr<qixvDocument> {
        return std::make_unique<qixvMapDocument>(owner, s, l);
      });
  qixvNullDocument empty(container.get(), &services, logos);
  empty.OnMenuItem(nullptr, "useasmap", 0, nullptr, nullptr);
  bool reset = false;
  std::unique_ptr<qixvDocument> made = empty.GetReplacementDocument(reset);
  qixvNullDocument::SetMapDocumentMaker({});
  auto* madeMap = dynamic_cast<qixvMapDocument*>(made.get());
  ASSERT_NE(madeMap, nullptr);
  EXPECT_EQ(madeMap->GetOwner(), container.get());

  madeMap->OnMenuItem(nullptr, "hidemap", 0, nullptr, nullptr);
  std::unique_ptr<qixvDocument> copy = madeMap->Clone(*container);
  auto* copyMap = dynamic_cast<qixvMapDocument*>(copy.get());
  ASSERT_NE(copyMap, nullptr);
  EXPECT_TRUE(copyMap->IsCloseRequested());
  std::unique_ptr<qixvDocument> handed = copyMap->GetReplacementDocument(reset);
  ASSERT_NE(handed, nullptr);
  EXPECT_TRUE(handed->IsEmpty());
}

TEST(MapGeometry, TurnedPointsAndRectangles)
{
  struct PointCase {
    qixPoint in;
    float angle;
    qixPoint out;
  };
  for (const PointCase& c : {PointCase{{10, 0}, 90.0f, {0, 10}}, PointCase{{1, 1}, 45.0f, {0, 1}},
                             PointCase{{3, -2}, 180.0f, {-3, 2}}, PointCase{{5, 5}, 0.0f, {5, 5}},
                             PointCase{{1, 0}, 60.0f, {1, 1}}}) {
    const qixPoint p = RotateIntPoint(c.in, c.angle);
    EXPECT_EQ(p.x, c.out.x) << c.angle;
    EXPECT_EQ(p.y, c.out.y) << c.angle;
  }
  EXPECT_EQ(RotateRectCorners({0, 0, 400, 300}, 90.0f), (qixvRect{-300, 0, 0, 400}));
  EXPECT_EQ(RotateRectCorners({0, 0, 400, 300}, 0.0f), (qixvRect{0, 0, 400, 300}));
  const qixvRect turned = RotateRectCorners({0, 0, 100, 100}, 45.0f);
  EXPECT_EQ(turned.Width(), 142);
  EXPECT_EQ(LargerOfPair(1.0f, 2.0f), 2.0f);
  EXPECT_EQ(LargerOfPair(3.0f, -1.0f), 3.0f);
}

}  // namespace
