// The annotation tags and the tab strip in the running application on a
// real X server (xvfb-run, OpenGL through Mesa), with the boxes the GUI
// engine lays out and the screen read back: a ruler's tag at the pane's
// right edge stands wholly inside the pane, its plate as wide as its own
// text (not as another tag's);
// with 25 tabs every tab shows a part of its title, and tabs beyond the
// room of the strip stay out of sight instead of dropping into the pane;
// the only tab's close button closes the window once the tab has shrunk.
#include "viewer/app/qixvView.h"

#include "annotations/qixCircleAnnotation.h"
#include "annotations/qixRulerAnnotation.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "tests/viewer/app_unit/WindowTestSupport.h"
#include "foundation/qixThread.h"
#include "tests/common/TestData.h"
#include "tests/viewer/support/ProcessSupport.h"
#include "tests/viewer/support/RunningViewer.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/gui/qixvTab.h"
#include "viewer/gui/qixvTabStrip.h"
#include "viewer/render/qixvGLRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;
namespace win = platform::window;

namespace {

// Where the window opens on the screen (no window manager moves it).
constexpr int kLeft = 40, kTop = 40, kWidth = 1000, kHeight = 700;

Rocket::Core::Element* FirstOfClass(Rocket::Core::Element* element, const char* name)
{
  for (int i = 0; i < element->GetNumChildren(); ++i) {
    Rocket::Core::Element* child = element->GetChild(i);
    if (child->IsClassSet(name)) return child;
    if (Rocket::Core::Element* found = FirstOfClass(child, name)) return found;
  }
  return nullptr;
}

// The element's border box in the window.
struct ElementBox {
  float left, top, right, bottom;
};
ElementBox BoxOf(Rocket::Core::Element* element)
{
  const Rocket::Core::Vector2f corner = element->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  return {corner.x, corner.y, corner.x + element->GetOffsetWidth(), corner.y + element->GetOffsetHeight()};
}

class TagsAndTabsXvfb : public qixvtest::SettingsTest {
 protected:
  void SetUp() override
  {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    qixvtest::SettingsTest::SetUp();
    outputs = qixtest::TestOutputFolder();
    fs::remove_all(outputs);
    fs::create_directories(outputs);
    app = std::make_unique<qixvApp>(
        win::SdlWindowSystem(), [] { return std::make_unique<qixvGLRoot>(); },
        [](qixvApp& a) { return std::make_unique<qixvView>(a, a.GetServices()); });
    app->SetMessageBox([this](const qixString& caption, const qixString& text) { boxes.push_back(caption + text); });
    qixvLayoutWindow first;
    first.rect = {kLeft, kTop, kLeft + kWidth, kTop + kHeight};
    app->SetFirstStartWindow(first);
  }
  void TearDown() override
  {
    if (app) app->Exit();
    app.reset();
    qixvtest::SettingsTest::TearDown();
  }
  bool Start(const qixString& commandLine)
  {
    if (!app->Init(commandLine)) return false;
    view = dynamic_cast<qixvView*>(app->GetViewOf(app->GetWindowAt(0)));
    return view != nullptr;
  }
  void Passes(int n)
  {
    for (int i = 0; i < n; ++i) {
      app->PumpEvents();
      app->IdlePass();
    }
  }
  // Passes until the condition holds (at most a minute); whether it held.
  bool PassUntil(const std::function<bool()>& condition)
  {
    for (int pass = 0; pass < 6000; ++pass) {
      Passes(1);
      if (condition()) return true;
      SleepMs(10);
    }
    return false;
  }
  // The window as the X server shows it, written to the test's output
  // folder for a look; empty without ImageMagick's import.
  qixtest::Picture Screen(const std::string& name)
  {
    if (qixtest::Shell("command -v import").empty()) return {};
    const fs::path file = outputs / (name + ".png");
    qixtest::Shell("import -window root '" + file.string() + "' 2>/dev/null");
    const qixtest::Picture screen = qixtest::ReadPicture(file);
    EXPECT_FALSE(screen.Empty()) << "no picture of the screen in " << file;
    if (screen.Empty()) return {};
    const qixtest::Picture window = screen.Crop(kLeft, kTop, kWidth, kHeight);
    qixtest::WritePicture(window, file);
    return window;
  }

  // Screen pictures after further passes until two in a row are the same
  // (the strip and the toolbar have slid in); the last one.
  qixtest::Picture ScreenAtRest(const std::string& name)
  {
    qixtest::Picture last = Screen(name);
    for (int attempt = 0; attempt < 60 && !last.Empty(); ++attempt) {
      Passes(3);
      qixtest::Picture next = Screen(name);
      if (next.CountDifferent(last) == 0) return next;
      last = std::move(next);
    }
    ADD_FAILURE() << name << " did not come to rest";
    return last;
  }

  fs::path outputs;  // the pictures, kept for a look
  std::unique_ptr<qixvApp> app;
  qixvView* view = nullptr;
  std::vector<std::string> boxes;
};

// A tag's plate: dark, whatever shows through it (black or the orange of
// the built-in slide).
bool IsPlate(const std::uint8_t* c) { return c[0] < 80 && c[1] < 60 && c[2] < 60; }
// The tag's text (the built-in slide has no white).
bool IsWhite(const std::uint8_t* c) { return c[0] > 225 && c[1] > 225 && c[2] > 225; }

TEST_F(TagsAndTabsXvfb, ARulersTagAtThePanesRightEdgeStandsInsideAndFitsItsText)
{
  ASSERT_TRUE(Start("Mandelbrot")) << (boxes.empty() ? "" : boxes.front());
  ASSERT_TRUE(PassUntil([&] {
    qixvImageDocument* slide = dynamic_cast<qixvImageDocument*>(view->GetActiveDocument());
    return slide != nullptr && slide->IsSettled() && app->GetServices().commandRunner.IsEmpty();
  }));
  qixvImageDocument* slide = dynamic_cast<qixvImageDocument*>(view->GetActiveDocument());
  const qixvRect& paneRect = slide->GetNavigator().GetViewRect();
  ASSERT_GT(paneRect.Width(), 600);

  // First a circle with a long title in the middle: the ruler's tag comes
  // second in the pane and must still be sized to its own text.
  const qixAnnotationTransform transform = slide->Annotations().GetAnnotationTransform();
  auto circle = std::make_unique<qixCircleAnnotation>(transform, 0);
  circle->SetCircle(qixvToolManager::PanePointToImage(slide->GetNavigator(), {200, 200}), 20.0f);
  auto titled = std::make_unique<qixvState>(qixPointF{0, 0}, 1.0f, transform, std::move(circle));
  titled->SetTitle("A first annotation with a long title");
  titled->SetShowTitle(true);
  qixvState* first = titled.get();
  slide->Annotations().AddAnnotation(std::move(titled), false, false);
  ASSERT_TRUE(PassUntil([&] { return first->PeekTag() != nullptr; }));

  // A ruler ending 6 pixels before the pane's right edge: its tag, asked
  // to stand right of the line's middle, would reach past the edge.
  const int y = paneRect.Height() / 2 + 60;
  const int right = paneRect.Width() - 6;
  auto ruler = std::make_unique<qixRulerAnnotation>(transform, 1);
  ruler->SetEnds(qixvToolManager::PanePointToImage(slide->GetNavigator(), {right - 60, y}),
                 qixvToolManager::PanePointToImage(slide->GetNavigator(), {right, y}));
  auto owned = std::make_unique<qixvState>(qixPointF{0, 0}, 1.0f, transform, std::move(ruler));
  qixvState* state = owned.get();
  slide->Annotations().AddAnnotation(std::move(owned), false, false);

  Rocket::Core::Element* element = nullptr;
  ASSERT_TRUE(PassUntil([&] {
    qixvAnnotationTag* tag = state->PeekTag();
    element = tag != nullptr ? tag->GetParent()->GetElementById(tag->GetId()) : nullptr;
    return element != nullptr;
  }));
  Passes(3);
  // The pane as the engine laid it out: the element holding the tags.
  const ElementBox paneBox = BoxOf(state->PeekTag()->GetParent());
  EXPECT_EQ(paneBox.right - paneBox.left, static_cast<float>(paneRect.Width()));
  Rocket::Core::Element* text = element->GetFirstChild();
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->GetId(), "tagtext");
  const ElementBox tagBox = BoxOf(element);
  SCOPED_TRACE(::testing::Message() << "tag " << tagBox.left << ".." << tagBox.right << " x " << tagBox.top << ".."
                                    << tagBox.bottom << " in the pane " << paneBox.left << ".." << paneBox.right);
  // Wholly inside the pane, beside the line's middle.
  EXPECT_GE(tagBox.left, paneBox.left);
  EXPECT_LE(tagBox.right, paneBox.right);
  EXPECT_GE(tagBox.top, paneBox.top);
  EXPECT_LE(tagBox.bottom, paneBox.bottom);
  const float middle = paneBox.left + static_cast<float>(right - 30);
  EXPECT_LE(std::abs(tagBox.right - middle), 4.0f) << "the tag ends at the line's middle";
  // The plate's content is the text's width and one pixel, not more; one
  // line of text.
  const float textWidth = text->GetOffsetWidth();
  EXPECT_GT(textWidth, 20.0f);
  const float content = element->GetBox().GetSize(Rocket::Core::Box::CONTENT).x;
  EXPECT_GE(content, textWidth);
  EXPECT_LE(content, textWidth + 2.0f);
  EXPECT_LT(tagBox.bottom - tagBox.top, 2.5f * text->GetOffsetHeight());

  // On the screen: the white text stands inside the box the engine gave,
  // well clear of the window's edge, on the tag's dark plate.
  const qixtest::Picture shot = Screen("ruler-tag-at-the-right-edge");
  if (shot.Empty()) return;
  int inkLeft = shot.width, inkRight = -1;
  for (int y = static_cast<int>(tagBox.top) - 10; y < static_cast<int>(tagBox.bottom) + 10; ++y)
    for (int x = static_cast<int>(middle) - 200; x < shot.width; ++x)
      if (x >= 0 && y >= 0 && y < shot.height && IsWhite(shot.At(x, y))) {
        inkLeft = std::min(inkLeft, x);
        inkRight = std::max(inkRight, x);
      }
  ASSERT_GE(inkRight, 0) << "no tag text on the screen";
  EXPECT_GE(inkLeft, static_cast<int>(tagBox.left));
  EXPECT_LE(inkRight, static_cast<int>(tagBox.right));
  EXPECT_LT(inkRight, shot.width - 10) << "the text runs to the window's edge";
  // The plate spans the text and no more than its padding and border.
  EXPECT_LE(tagBox.right - tagBox.left - static_cast<float>(inkRight - inkLeft + 1), 16.0f);
  EXPECT_TRUE(IsPlate(shot.At(static_cast<int>(tagBox.left) + 2, static_cast<int>(tagBox.top + tagBox.bottom) / 2)));
}

TEST_F(TagsAndTabsXvfb, TwentyFiveTabsEachShowPartOfTheirTitleAndMoreStayOutOfThePane)
{
  ASSERT_TRUE(Start("")) << (boxes.empty() ? "" : boxes.front());
  qixvTabStrip* strip = view->GetTabSet().GetTabStrip();
  ASSERT_NE(strip, nullptr);
  ASSERT_NE(strip->GetDocument(), nullptr);

  // The window with its one tab, to compare the pane below the strip with.
  const qixtest::Picture one = ScreenAtRest("one-tab");
  const auto check = [&](std::size_t count) {
    SCOPED_TRACE(::testing::Message() << count << " tabs");
    while (view->GetTabSet().GetTabs().size() < count) view->NewTab();
    Passes(5);
    ASSERT_EQ(strip->GetTabCount(), count);
    Rocket::Core::Element* tabs = strip->GetDocument()->GetElementById("tabs");
    Rocket::Core::Element* newTab = strip->GetDocument()->GetElementById("newtabSection");
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(newTab, nullptr);
    const ElementBox room = BoxOf(tabs);
    int shown = 0;
    bool currentShown = false;
    for (qixvTab* tab : view->GetTabSet().GetTabs()) {
      Rocket::Core::Element* element = strip->GetTabElement(tab);
      ASSERT_NE(element, nullptr);
      const ElementBox box = BoxOf(element);
      // Rows above or below the room are hidden by the strip.
      if (box.top >= room.bottom || box.bottom <= room.top) continue;
      ++shown;
      currentShown = currentShown || tab == view->GetTabSet().GetCurrentTab();
      EXPECT_EQ(box.top, room.top);
      EXPECT_LE(box.right, room.right + 0.5f);
      EXPECT_LE(box.right, BoxOf(newTab).left + 0.5f);
      // A part of the title: its box keeps at least 8 pixels of a non-empty
      // text inside the tab.
      Rocket::Core::Element* text = FirstOfClass(element, "tabtext");
      ASSERT_NE(text, nullptr);
      ASSERT_GT(text->GetNumChildren(), 0);
      const ElementBox textBox = BoxOf(text);
      EXPECT_GE(textBox.right - textBox.left, 8.0f) << "tab " << shown;
      EXPECT_GE(textBox.left, box.left);
      EXPECT_LE(textBox.right, box.right);
    }
    const int fitting = static_cast<int>((room.right - room.left + 0.5f) / static_cast<float>(strip->GetTabWidth()));
    // The row shown is the current tab's: the newest, in the last row.
    const int rowStart = (static_cast<int>(count) - 1) / fitting * fitting;
    EXPECT_EQ(shown, std::min<int>(static_cast<int>(count) - rowStart, fitting));
    EXPECT_TRUE(currentShown) << "the current (newest) tab is in the row shown";
    return;
  };
  Rocket::Core::Element* stripElement = strip->GetDocument()->GetElementById("tabstrip");
  for (const std::size_t count : {25u, 40u}) {
    check(count);
    const qixtest::Picture shot = ScreenAtRest(std::to_string(count) + "-tabs");
    if (shot.Empty() || one.Empty()) continue;
    // Nothing of a tab below the strip: the band where a second row of
    // tabs would stand shows what it showed with one tab.
    const int below = static_cast<int>(BoxOf(stripElement).bottom) + 2;
    ASSERT_LT(below + 30, shot.height);
    EXPECT_EQ(shot.Crop(0, below, shot.width, 30).CountDifferent(one.Crop(0, below, one.width, 30), 8), 0)
        << count << " tabs";
  }
}

// The user clicks the close button of the window's only tab, on a slide:
// the tab shrinks over a few frames, and the frame whose strip step ends
// the animation closes the tab and with it the window (and the program's
// last window). That frame goes on without a tab.
TEST_F(TagsAndTabsXvfb, TheOnlyTabsCloseButtonClosesTheWindowAtTheEndOfItsAnimation)
{
  if (qixtest::Shell("command -v xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
  ASSERT_TRUE(Start("Mandelbrot")) << (boxes.empty() ? "" : boxes.front());
  ASSERT_TRUE(PassUntil([&] {
    auto* slide = dynamic_cast<qixvImageDocument*>(view->GetActiveDocument());
    return slide != nullptr && slide->IsSettled() && app->GetServices().commandRunner.IsEmpty();
  }));
  qixvTabStrip* strip = view->GetTabSet().GetTabStrip();
  ASSERT_NE(strip, nullptr);
  qixvTab* tab = view->GetTabSet().GetCurrentTab();
  ASSERT_EQ(view->GetTabSet().GetTabs(), std::vector<qixvTab*>{tab});
  ASSERT_NE(strip->GetTabElement(tab), nullptr);
  Rocket::Core::Element* close = FirstOfClass(strip->GetTabElement(tab), "closeTab");
  ASSERT_NE(close, nullptr);
  // The strip that slid in with the slide hides again once its time is up
  // (sooner while the slide's tiles keep the frames coming): the pointer
  // goes to the top first, as the user's does.
  qixtest::Shell("xdotool mousemove " + std::to_string(kLeft + kWidth / 2) + " " + std::to_string(kTop + 2));
  ASSERT_TRUE(PassUntil([&] { return strip->IsShown() && BoxOf(close).top >= 0.0f; }));
  const ElementBox box = BoxOf(close);
  const int x = kLeft + static_cast<int>((box.left + box.right) / 2);
  const int y = kTop + static_cast<int>((box.top + box.bottom) / 2);
  qixtest::Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  ASSERT_TRUE(PassUntil([&] { return app->GetWindowCount() == 0 || strip->IsClosing(); }))
      << "the click did not reach the close button at " << x << "," << y;
  // The view goes with its window: nothing of it is read from here on.
  view = nullptr;
  EXPECT_TRUE(PassUntil([&] { return app->GetWindowCount() == 0; })) << "the window stayed";
}

}  // namespace
