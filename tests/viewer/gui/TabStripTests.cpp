#include "rocket/Core/Dictionary.h"
#include "tests/viewer/gui/TabStripTestSupport.h"
#include "viewer/gui/qixvGuiWindow.h"

#include <gtest/gtest.h>

namespace {

using tabstriptest::StripFixture;

Rocket::Core::Dictionary Button(int button)
{
  Rocket::Core::Dictionary parameters;
  parameters.Set("button", Rocket::Core::Variant(button));
  return parameters;
}

// ---------------------------------------------------------------------------
// Widths: pure arithmetic over the widths that share the strip

struct WidthCase {
  const char* name;
  float window;
  std::size_t tabs;
  std::int32_t available;
  std::int32_t tabWidth;
  std::int32_t newTabLeft;
};

class TabStripWidths : public ::testing::TestWithParam<WidthCase> {};

TEST_P(TabStripWidths, FollowTheSpaceLeft)
{
  const WidthCase& c = GetParam();
  const qixvTabStripWidths widths{60, 120, 70, 40};
  const std::int32_t available = qixvTabStripMetrics::AvailableWidth(c.window, widths);
  EXPECT_EQ(available, c.available);
  const std::int32_t tab = qixvTabStripMetrics::TabWidth(available, c.tabs);
  EXPECT_EQ(tab, c.tabWidth);
  EXPECT_EQ(qixvTabStripMetrics::NewTabLeft(widths, available, tab, c.tabs), c.newTabLeft);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TabStripWidths,
    ::testing::Values(WidthCase{"three_at_most_width", 1000, 3, 702, 200, 660},
                      WidthCase{"thirty_at_least_width", 1000, 30, 702, 32, 762},
                      WidthCase{"four_share_the_room", 1000, 4, 702, 175, 762},
                      WidthCase{"no_tabs_count_as_one", 1000, 0, 702, 200, 60},
                      WidthCase{"narrow_window", 300, 1, 2, 32, 62}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The strip on a context

class TabStripTest : public StripFixture {
 protected:
  void Start(int width, int height = 600)
  {
    StartContext(width, height);
    strip = std::make_unique<qixvTabStrip>(owner, &services.settings);
    owner.strip = strip.get();
    strip->Create(context, false);
    // Each frame takes one frame's time on the strip's clock.
    strip->SetClock([this] { return clock; });
    ASSERT_NE(strip->GetDocument(), nullptr);
  }
  void ReleaseStrip() override { strip.reset(); }

  qixvTab* AddTab()
  {
    qixvTab* tab = NewTab();
    strip->AddTab(tab);
    return tab;
  }
  Rocket::Core::Element* Element(const char* id) const { return strip->GetDocument()->GetElementById(id); }
  std::string Width(qixvTab* tab) const { return Property(strip->GetTabElement(tab), "width"); }
  // One rendered frame: the strip's step, then the context's layout.
  void Frame()
  {
    strip->Update();
    context->Update();
    clock += qixvTabStrip::kKeepShownFrame;
  }
  void Autohide(bool on) { services.settings.SetSetting(11, qixVariant(on)); }

  std::unique_ptr<qixvTabStrip> strip;
  qixvTabStrip::Clock::time_point clock = qixvTabStrip::Clock::now();
};

TEST_F(TabStripTest, ReadsItsWidthsAndSizesTabsFromTheRoomLeft)
{
  Start(1000);
  const qixvTabStripWidths& w = strip->GetWidths();
  EXPECT_EQ(w.logo, 60);
  EXPECT_EQ(w.buttons, 120);
  EXPECT_EQ(w.newTab, 70);
  EXPECT_GT(w.regulation, 6);  // "RUO" measured with the real font
  EXPECT_EQ(strip->GetHeight(), 40);
  EXPECT_EQ(strip->GetAvailableWidth(), 1000 - 60 - 120 - 70 - w.regulation - 8);

  std::vector<qixvTab*> added;
  for (int i = 0; i < 3; ++i) added.push_back(AddTab());
  EXPECT_EQ(Width(added[0]), "200dp");
  EXPECT_EQ(Property(Element("newtabSection"), "left"), "660dp");
  for (int i = 3; i < 30; ++i) added.push_back(AddTab());
  EXPECT_EQ(strip->GetTabWidth(), 32);
  EXPECT_EQ(Width(added[29]), "32dp");
}

// More tabs than fit at their least width wrap into rows below the first,
// which the strip's height hides: the strip shows the row that holds the
// current tab, whichever tab that is, after a resize and while tabs close.
TEST_F(TabStripTest, TheCurrentTabStaysInViewWithMoreTabsThanFit)
{
  Start(1000);
  Rocket::Core::Element* row = Element("tabs");
  const auto inView = [&](qixvTab* tab) {
    context->Update();
    Rocket::Core::Element* e = strip->GetTabElement(tab);
    const Rocket::Core::Vector2f at = e->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    const Rocket::Core::Vector2f box = row->GetAbsoluteOffset(Rocket::Core::Box::PADDING);
    const float bottom = at.y + e->GetBox().GetSize(Rocket::Core::Box::BORDER).y;
    return at.y >= box.y - 0.5f && bottom <= box.y + row->GetClientHeight() + 0.5f &&
           at.x >= box.x - 0.5f && at.x < box.x + row->GetClientWidth();
  };
  std::vector<qixvTab*> added;
  for (int i = 0; i < 80; ++i) {
    added.push_back(AddTab());
    strip->SetActiveTab(added.back());  // a new tab becomes current
    ASSERT_TRUE(inView(added.back())) << "new tab " << i;
  }
  ASSERT_EQ(strip->GetTabWidth(), 32);
  // Ctrl+Tab through all of them, and round to the first again.
  for (int i = 0; i <= 80; ++i) {
    strip->SetActiveTab(added[static_cast<std::size_t>(i % 80)]);
    EXPECT_TRUE(inView(added[static_cast<std::size_t>(i % 80)])) << "tab " << i % 80;
  }
  // A narrower window puts fewer tabs in a row.
  strip->SetActiveTab(added[50]);
  context->SetDimensions({700, 600});
  strip->Layout();
  EXPECT_TRUE(inView(added[50])) << "after a resize";
  context->SetDimensions({1000, 600});
  strip->Layout();
  EXPECT_TRUE(inView(added[50])) << "after a resize back";

  // Tabs before the current one close: it moves up a row meanwhile.
  for (int closing = 0; closing < 25; ++closing) {
    strip->QueueTabClose(added[static_cast<std::size_t>(closing)]);
    while (strip->IsClosing()) {
      Frame();
      EXPECT_TRUE(inView(added[50])) << "while tab " << closing << " closes";
    }
  }
  context->ProcessMouseMove(100, 300, 0);  // the others take the room left
  EXPECT_TRUE(inView(added[50])) << "after the mouse left the strip";
  strip->RemoveAllTabsExcept(added[50]);
  EXPECT_TRUE(inView(added[50])) << "alone";
}

TEST_F(TabStripTest, ClosingTabShrinksFortyDpPerFrameAndOthersKeepWidthUntilMouseLeaves)
{
  Start(1000);
  // A window whose room gives three tabs of 150 dp.
  const qixvTabStripWidths& w = strip->GetWidths();
  context->SetDimensions({450 + w.logo + w.buttons + w.newTab + w.regulation + 8, 600});
  strip->Layout();
  qixvTab* a = AddTab();
  qixvTab* b = AddTab();
  qixvTab* c = AddTab();
  context->Update();
  ASSERT_EQ(Width(b), "150dp");

  strip->QueueTabClose(b);
  std::vector<std::string> widths;
  for (int frame = 0; frame < 3; ++frame) {
    Frame();
    widths.push_back(Width(b));
    strip->QueueTabClose(c);  // ignored while b closes
  }
  EXPECT_EQ(widths, (std::vector<std::string>{"110dp", "70dp", "30dp"}));
  Frame();
  EXPECT_EQ(owner.closed, (std::vector<qixvTab*>{b}));
  EXPECT_EQ(strip->GetTabElement(b), nullptr);
  EXPECT_FALSE(strip->IsClosing());
  Frame();
  EXPECT_EQ(owner.closed.size(), 1u) << "the second close was not queued";

  // The remaining tabs stay under the mouse until it leaves the strip.
  EXPECT_TRUE(strip->IsShrinkPending());
  EXPECT_EQ(Width(a), "150dp");
  context->ProcessMouseMove(100, 20, 0);  // over the first tab
  context->ProcessMouseMove(20, 20, 0);   // over the logo: still the strip
  EXPECT_EQ(Width(a), "150dp") << "leaving a child is no leaving of the strip";
  context->ProcessMouseMove(100, 300, 0);
  EXPECT_FALSE(strip->IsShrinkPending());
  EXPECT_EQ(Width(a), "200dp");
}

TEST_F(TabStripTest, TitleIsTheSlidesForOnePaneAndTheImageCountFromTwo)
{
  Start(1000);
  qixvTab* tab = AddTab();
  Put(tab, 0, "slide & <one>.svs", "/data/slide one.svs");
  strip->UpdateTabText(tab);
  Rocket::Core::Element* text = strip->GetTabElement(tab)->GetFirstChild();
  ASSERT_TRUE(text->IsClassSet("tabtext"));
  EXPECT_EQ(Shown(text), "slide & <one>.svs");
  EXPECT_TRUE(text->IsClassSet("ttpreview"));

  tab->SetLayout(22);
  strip->UpdateTabText(tab);
  EXPECT_EQ(Shown(text), "2 images");  // "[NImages|2]" in English
}

TEST_F(TabStripTest, PreviewTooltipShowsHostilePathsLiterally)
{
  Start(1000);
  qixvTab* tab = AddTab();
  const qixString path = "/slides/it's & <b>\".svs";
  Put(tab, 0, "title", path);
  strip->UpdateTabText(tab);
  const qixString markup = strip->GetTabElement(tab)->GetFirstChild()->GetAttribute("tooltip", "");
  ASSERT_FALSE(markup.empty());

  // The tooltip is markup: read it back as the tooltip window does.
  Rocket::Core::ElementDocument* probe = context->CreateDocument();
  probe->RemoveReference();  // the context holds it
  probe->SetInnerRML(markup);
  Rocket::Core::ElementList images, locations;
  probe->GetElementsByTagName(images, "img");
  probe->GetElementsByClassName(locations, "previewLoc");
  ASSERT_EQ(images.size(), 1u);
  ASSERT_EQ(locations.size(), 1u);
  EXPECT_EQ(images[0]->GetAttribute("src", ""), "thumbnail://d2128?" + path + "|");
  EXPECT_EQ(Shown(locations[0]), qixFilename(path).GetShortenedPath(30));
  Rocket::Core::ElementList bold;
  probe->GetElementsByTagName(bold, "b");
  EXPECT_TRUE(bold.empty());
  context->UnloadDocument(probe);
}

TEST_F(TabStripTest, ButtonsReachTheOwnerUnlessDisabled)
{
  Start(1000);
  qixvTab* tab = AddTab();
  struct Case {
    const char* id;
    const char* call;
  };
  for (const Case& c : {Case{"newtab", "newtab"}, Case{"tabswitch", "overview"}, Case{"minimize", "minimise"},
                        Case{"restoremaximize", "maximise"}, Case{"close", "closewindow"},
                        Case{"logo", "menu 2,41"}}) {
    SCOPED_TRACE(c.id);
    Rocket::Core::Element* button = Element(c.id);
    ASSERT_NE(button, nullptr);
    owner.calls.clear();
    button->SetClass("disabled", true);
    button->DispatchEvent("click", Button(0));
    EXPECT_TRUE(owner.calls.empty());
    button->SetClass("disabled", false);
    button->DispatchEvent("click", Button(0));
    EXPECT_EQ(owner.calls, (std::vector<std::string>{c.call}));
  }

  // A tab's close button queues the close and the tab does not see it.
  owner.calls.clear();
  Rocket::Core::ElementList close;
  strip->GetTabElement(tab)->GetElementsByClassName(close, "closeTab");
  close.at(0)->DispatchEvent("click", Button(0), true);
  EXPECT_TRUE(strip->IsClosing());
  EXPECT_TRUE(owner.calls.empty());
  strip->GetTabElement(tab)->DispatchEvent("click", Button(1));
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"tab 1"}));
  EXPECT_EQ(strip->GetLastClickedTab(), tab);

  // Real clicks reach the buttons; below the strip its document takes no
  // room.
  owner.calls.clear();
  context->Update();
  Click(Element("tabswitch"));
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"overview"}));
  context->ProcessMouseMove(500, 300, 0);
  Rocket::Core::Element* below = context->GetHoverElement();
  EXPECT_TRUE(below == nullptr || below->GetOwnerDocument() != strip->GetDocument());

  // A double click on the strip's free room toggles the window; on a tab
  // it does not.
  owner.calls.clear();
  Element("tabs")->DispatchEvent("dblclick", Rocket::Core::Dictionary());
  strip->GetTabElement(tab)->DispatchEvent("dblclick", Rocket::Core::Dictionary());
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"maximise"}));
}

TEST_F(TabStripTest, MaximisedStateSwapsTheButtonClasses)
{
  Start(1000);
  Rocket::Core::Element* button = Element("restoremaximize");
  EXPECT_TRUE(button->IsClassSet("maximize"));
  strip->SetMaximised(true);
  EXPECT_TRUE(button->IsClassSet("restore"));
  EXPECT_FALSE(button->IsClassSet("maximize"));
}

// ---------------------------------------------------------------------------
// Auto-hide

TEST_F(TabStripTest, AutoHiddenStripSlidesInOverEightFramesAndOutBelowOneAndAHalfHeights)
{
  Start(1000);
  qixvTab* tab = AddTab();
  panetest::TestDocument* slide = Put(tab, 0, "slide", "/s.svs");
  strip->SetStripPosition(false);
  EXPECT_EQ(strip->GetTopOffset(), -40.0f);
  EXPECT_EQ(Property(Element("tabstrip"), "top"), "-40dp");

  strip->UpdateAutoHide({300, 5}, false, false, 1);
  EXPECT_TRUE(slide->IsTabStripShown());
  std::vector<float> tops;
  for (int i = 0; i < 9; ++i) {
    Frame();
    tops.push_back(strip->GetTopOffset());
  }
  EXPECT_EQ(tops, (std::vector<float>{-35, -30, -25, -20, -15, -10, -5, 0, 0}));

  strip->UpdateAutoHide({300, 60}, false, false, 1);  // within 1.5 heights: stays
  EXPECT_TRUE(strip->IsWantedShown());
  strip->UpdateAutoHide({300, 300}, false, true, 1);  // an active overlay keeps it
  EXPECT_TRUE(strip->IsWantedShown());
  strip->UpdateAutoHide({300, 61}, false, false, 1);
  EXPECT_FALSE(strip->IsWantedShown());
  EXPECT_FALSE(slide->IsTabStripShown());
  Frame();
  EXPECT_EQ(strip->GetTopOffset(), -5.0f);

  // The mouse at the top over a modal document brings nothing in.
  strip->UpdateAutoHide({300, 5}, true, false, 1);
  EXPECT_FALSE(strip->IsWantedShown());
}

// The view draws frames only while something moves: the strip says it
// moves until it rests fully shown or fully hidden, whatever the mouse did
// half way, and while a keep-shown countdown, a message or a closing tab
// still needs frames.
TEST_F(TabStripTest, MovesUntilItRestsFullyShownOrFullyHidden)
{
  Start(1000);
  qixvTab* tab = AddTab();
  Put(tab, 0, "slide", "/s.svs");
  strip->SetStripPosition(false);
  // Frames until the strip says it rests; how many were needed.
  const auto settle = [&] {
    int frames = 0;
    for (; strip->IsMoving() && frames < 1000; ++frames) Frame();
    return frames;
  };
  strip->UpdateAutoHide({300, 300}, false, false, 1);
  settle();
  EXPECT_EQ(strip->GetTopOffset(), -40.0f);
  EXPECT_FALSE(strip->IsMoving());

  // A step moves the strip after its frame was drawn: the frame after the
  // last step is asked for too.
  strip->UpdateAutoHide({300, 5}, false, false, 1);
  for (int i = 0; i < 8; ++i) Frame();
  EXPECT_EQ(strip->GetTopOffset(), 0.0f);
  EXPECT_TRUE(strip->IsMoving());
  Frame();
  EXPECT_FALSE(strip->IsMoving());
  strip->UpdateAutoHide({300, 300}, false, false, 1);
  settle();

  struct Step {
    int mouseY;
    int framesBefore;  // frames drawn before the mouse moves on
    float restsAt;
  };
  for (const Step& step : {Step{5, 0, 0}, Step{300, 3, -40}, Step{5, 5, 0}, Step{300, 1, -40}, Step{5, 7, 0}}) {
    SCOPED_TRACE(step.mouseY);
    strip->UpdateAutoHide({300, step.mouseY}, false, false, 1);
    for (int i = 0; i < step.framesBefore; ++i) Frame();
    EXPECT_TRUE(strip->IsMoving());
    EXPECT_LT(settle(), 1000);
    EXPECT_EQ(strip->GetTopOffset(), step.restsAt);
  }

  // Opened documents keep the strip in for a while, a time and not a count
  // of frames: it slides in, rests shown without asking for frames while
  // the time runs, and slides out once it is up.
  qixvTabStrip::Clock::time_point now = qixvTabStrip::Clock::now();
  strip->SetClock([&] { return now; });
  strip->UpdateAutoHide({300, 300}, false, false, 1);
  settle();
  EXPECT_EQ(strip->GetKeepShownWaitMs(), -1);
  strip->KeepShown(20);
  EXPECT_TRUE(strip->IsMoving());
  EXPECT_EQ(settle(), 9);
  EXPECT_EQ(strip->GetTopOffset(), 0.0f);
  strip->UpdateAutoHide({300, 300}, false, false, 1);  // far below, yet kept
  EXPECT_FALSE(strip->IsMoving());
  EXPECT_EQ(strip->GetKeepShown(), 20);
  EXPECT_EQ(strip->GetKeepShownWaitMs(), 334);
  now += qixvTabStrip::kKeepShownFrame * 19;
  EXPECT_FALSE(strip->IsMoving());
  EXPECT_EQ(strip->GetKeepShown(), 1);
  now += qixvTabStrip::kKeepShownFrame;
  EXPECT_EQ(strip->GetKeepShown(), 0);
  EXPECT_EQ(strip->GetKeepShownWaitMs(), -1);
  EXPECT_TRUE(strip->IsMoving());
  settle();
  EXPECT_EQ(strip->GetTopOffset(), -40.0f);

  // A message asks for the frame that shows it, then rests for its time
  // (the loop is woken when it is up) and moves until it has risen out of
  // sight.
  strip->ShowMessage("info", "shown");
  EXPECT_TRUE(strip->IsMoving());
  EXPECT_EQ(settle(), 1);
  EXPECT_EQ(strip->GetMessageWaitMs(), 5001);
  EXPECT_EQ(strip->GetWaitMs(), 5001);
  now += qixvTabStrip::kKeepShownFrame * 299;
  EXPECT_FALSE(strip->IsMoving());
  EXPECT_EQ(strip->GetMessageTimer(), 1);
  EXPECT_EQ(Property(Element("message"), "display"), "block");
  now += qixvTabStrip::kKeepShownFrame;
  EXPECT_EQ(strip->GetWaitMs(), -1);
  EXPECT_TRUE(strip->IsMoving());
  EXPECT_GT(settle(), 10);  // 3 dp a frame from 4 dp below the hidden strip
  EXPECT_EQ(Property(Element("message"), "display"), "none");

  // A closing tab shrinks to its end.
  qixvTab* second = AddTab();
  strip->QueueTabClose(second);
  EXPECT_TRUE(strip->IsMoving());
  settle();
  EXPECT_FALSE(strip->IsClosing());
}

// Frames as the view draws them (the auto-hide decision and the first step
// of a slide before the frame, the steps after it): each frame of a slide
// shows the strip moved on, none repeats the strip at rest, and a wish
// that changes under a strip kept shown asks for no frame.
TEST_F(TabStripTest, EveryFrameOfASlideShowsTheStripMovedOn)
{
  Start(1000);
  qixvTab* tab = AddTab();
  Put(tab, 0, "slide", "/s.svs");
  strip->SetStripPosition(false);
  // The top offsets the frames showed while the strip moved, the first
  // frame drawn for the input that started it.
  const auto slide = [&](int mouseY, std::int32_t images = 1) {
    std::vector<float> shown;
    do {
      strip->UpdateAutoHide({300, mouseY}, false, false, images);
      strip->BeginFrame();
      shown.push_back(strip->GetTopOffset());
      Frame();
    } while (strip->IsMoving() && shown.size() < 100);
    return shown;
  };
  const std::vector<float> in{-35, -30, -25, -20, -15, -10, -5, 0};
  const std::vector<float> out{-5, -10, -15, -20, -25, -30, -35, -40};
  EXPECT_EQ(slide(5), in) << "brought in by the mouse";
  EXPECT_EQ(slide(300), out) << "sent out by the mouse";

  // Kept shown while the new tab's slide loads (no image yet): once it has
  // loaded the wish changes, but not the strip; the mouse at the top
  // changes what the documents are told.
  strip->KeepShown(20);
  EXPECT_EQ(slide(300, 0), in) << "kept shown";
  EXPECT_FALSE(strip->ChangesFor({300, 300}, false, false, 1));
  EXPECT_TRUE(strip->ChangesFor({300, 5}, false, false, 1));
  clock += qixvTabStrip::kKeepShownFrame * 20;
  EXPECT_TRUE(strip->ChangesFor({300, 300}, false, false, 1)) << "once the time is up";
  EXPECT_EQ(slide(300), out);
  EXPECT_FALSE(strip->ChangesFor({300, 300}, false, false, 1));
  EXPECT_TRUE(strip->ChangesFor({300, 300}, false, false, 0));
}

TEST_F(TabStripTest, HotZoneIsHalfTheStripOrTwoDpWhenMaximised)
{
  Start(1000);
  EXPECT_EQ(strip->GetStripBottom(true), 20);
  strip->SetMaximised(true);
  EXPECT_EQ(strip->GetStripBottom(true), 2);
  Autohide(false);
  strip->SetStripPosition(false);  // as the view does when the setting changes
  EXPECT_EQ(strip->GetStripBottom(true), 41);
}

TEST_F(TabStripTest, StripStaysWithEmptyPanesOrWithoutAutoHide)
{
  Start(1000);
  qixvTab* tab = AddTab();
  strip->SetStripPosition(false);
  strip->UpdateAutoHide({300, 300}, false, false, 0);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(strip->GetTopOffset(), 0.0f);

  Autohide(false);
  panetest::TestDocument* slide = Put(tab, 0, "slide", "/s.svs");
  strip->SetStripPosition(false);
  EXPECT_EQ(strip->GetTopOffset(), 0.0f);
  strip->UpdateAutoHide({300, 30}, false, false, 1);
  EXPECT_TRUE(slide->IsTabStripShown());
  strip->UpdateAutoHide({300, 300}, false, false, 1);
  EXPECT_FALSE(slide->IsTabStripShown());
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(strip->GetTopOffset(), 0.0f);
}

// ---------------------------------------------------------------------------
// Message line

TEST_F(TabStripTest, MessageTextIsShownLiterallyWithLineBreaks)
{
  Start(1000);
  struct Case {
    const char* text;
    const char* shown;
  };
  for (const Case& c : {Case{"a < b", "a < b"}, Case{"R&D.svs not found", "R&D.svs not found"},
                        Case{"&lt;b&gt;bold&lt;/b&gt;", "&lt;b&gt;bold&lt;/b&gt;"},
                        Case{"<b>x</b>", "<b>x</b>"}, Case{"one\r\ntwo", "one|two"}}) {
    SCOPED_TRACE(c.text);
    strip->ShowMessage("warning", c.text);
    // The zero-width spaces after slashes (where a path may wrap) are not
    // drawn.
    std::string shown = Shown(Element("messagetext"));
    for (std::size_t at = shown.find("\xE2\x80\x8B"); at != std::string::npos; at = shown.find("\xE2\x80\x8B"))
      shown.erase(at, 3);
    EXPECT_EQ(shown, c.shown);
  }
  EXPECT_TRUE(Element("messageicon")->IsClassSet("warning"));
}

TEST_F(TabStripTest, MessageStaysThreeHundredFramesAfterItsLastShowThenRises)
{
  Start(1000);
  strip->ShowMessage("info", "first");
  for (int i = 0; i < 100; ++i) Frame();
  strip->ShowMessage("info", "second");
  EXPECT_EQ(strip->GetMessageTop(), 44);  // 4 dp below the shown strip
  for (int i = 0; i < 300; ++i) Frame();
  EXPECT_EQ(strip->GetMessageTop(), 44);
  Frame();
  EXPECT_EQ(strip->GetMessageTop(), 41);
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_EQ(Property(Element("message"), "display"), "none");
}

TEST_F(TabStripTest, CaptureHidesTheMessageAndWithAutoHideTheStrip)
{
  Start(1000);
  Autohide(false);
  strip->ShowMessage("info", "shown");
  for (int i = 0; i < 100; ++i) Frame();
  strip->SetCapturing(true);
  EXPECT_EQ(Property(Element("message"), "display"), "none");
  EXPECT_TRUE(strip->GetDocument()->IsVisible());
  strip->SetCapturing(false);
  EXPECT_EQ(Property(Element("message"), "display"), "block");

  Autohide(true);
  strip->SetCapturing(true);
  EXPECT_FALSE(strip->GetDocument()->IsVisible());
  strip->SetCapturing(false);
  EXPECT_TRUE(strip->GetDocument()->IsVisible());
  EXPECT_EQ(Property(Element("message"), "display"), "block");
}

// A text wider than the window (a long path) wraps inside it, so its end
// stays readable; while the line is out the strip stands above the GUI
// windows, among them again once the line has risen.
TEST_F(TabStripTest, ALongMessageWrapsWithinTheWindowAndStandsAboveTheWindowsWhileOut)
{
  Start(1000);
  const auto right = [&] {
    Rocket::Core::Element* message = Element("message");
    return message->GetAbsoluteOffset(Rocket::Core::Box::BORDER).x + message->GetBox().GetSize(Rocket::Core::Box::BORDER).x;
  };
  strip->ShowMessage("error", "short");
  Frame();
  EXPECT_LT(right(), 400.0f);
  EXPECT_EQ(Property(Element("messagetext"), "white-space"), "nowrap");
  const float oneLine = Element("message")->GetBox().GetSize(Rocket::Core::Box::BORDER).y;

  std::string path = "Reading '/data";
  for (int i = 0; i < 30; ++i) path += "/folder number " + std::to_string(i);
  strip->ShowMessage("error", qixString(path + "/x.czi' failed: not a CZI file"));
  Frame();
  EXPECT_LE(right(), 1000.0f);
  EXPECT_EQ(Property(Element("messagetext"), "white-space"), "normal");
  EXPECT_GT(Element("message")->GetBox().GetSize(Rocket::Core::Box::BORDER).y, oneLine * 1.5f);
  EXPECT_EQ(Property(strip->GetDocument(), "z-index"), "1");

  for (int i = 0; i < 360; ++i) Frame();
  EXPECT_EQ(Property(Element("message"), "display"), "none");
  EXPECT_EQ(Property(strip->GetDocument(), "z-index"), "0");
}

}  // namespace
