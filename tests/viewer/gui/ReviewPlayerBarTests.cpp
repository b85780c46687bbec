// The review player bar built into a pane document of a headless context:
// its element tree, what the playback shows on it and its controls.
#include "GuiWindowTestSupport.h"

#include "viewer/documents/qixvReviewPlayback.h"
#include "viewer/gui/qixvGuiWindow.h"
#include "viewer/gui/qixvReviewPlayerBar.h"

#include <SDL_keycode.h>

#include <filesystem>
#include <utility>
#include <vector>

namespace {

using Rocket::Core::Element;

// Builds the bar into a pane document and checks both directions between it and the playback:
// clicks on its elements change the playback, and the playback's state decides which buttons are
// shown. The playback gets its settings and listener before the bar is built on it, and the
// listener here records each code and value in order. The media key test needs no bar and checks
// just the mapping from key to command.
class Events final : public qixvPlayerControlsListener {
 public:
  void OnPlayerControlsEvent(int code, std::int32_t value) override { told.emplace_back(code, value); }
  std::vector<std::pair<int, std::int32_t>> told;
};

class ReviewPlayerBarTest : public qixvguitest::GuiContextTest {
 protected:
  void SetUp() override
  {
    GuiContextTest::SetUp();
    const std::filesystem::path source = std::filesystem::path(QIX_TEST_SOURCE_DIR) / "gui";
    // The pane links the style sheet by a relative name, so the copy has to be beside pane.rml
    // before the document is loaded.
    std::filesystem::copy_file(source / "reviewplayer.rcss", folder / "gui" / "reviewplayer.rcss");
    WriteDocument("pane", "<rml><head><link type=\"text/rcss\" href=\"reviewplayer.rcss\"/><style>"
                          "body { position: absolute; left: 0px; top: 0px; width: 1000px; height: 600px; }"
                          "</style></head><body id=\"pane\"></body></rml>");
    StartContext(1000, 600);
    pane = context->LoadDocument((folder / "gui" / "pane.rml").string());
    ASSERT_NE(pane, nullptr);
    pane->Show();
    // Stored before the playback gets the settings, so that the first test can see it picked up as
    // the starting speed.
    settings.Put("player", "speed", 6);
    playback.SetSettingsManager(&settings);
    playback.SetListener(&events);
    bar = std::make_unique<qixvReviewPlayerBar>(playback);
    bar->Build(pane);
  }
  void TearDown() override
  {
    // The bar refers to the playback and to elements of the pane, so it goes before both.
    bar.reset();
    if (pane != nullptr) pane->RemoveReference();
    GuiContextTest::TearDown();
  }

  // Looks at the element's own display value, so a hidden parent does not count.
  bool Shown(Element* element) { return !element->GetProperty("display")->IsKeyword("none"); }
  // Both pause buttons have the same id, and GetElementById returns a single element. Collecting
  // them in document order gives the one beside reverse as 0 and the one beside forward as 1.
  std::vector<Element*> Pauses()
  {
    std::vector<Element*> found;
    for (Element* e : qixvGui::DescendantsByTag(pane, "div"))
      if (e->GetId() == "playerPause") found.push_back(e);
    return found;
  }
  Element* Get(const char* id) { return pane->GetElementById(id); }

  Rocket::Core::ElementDocument* pane = nullptr;
  qixvReviewPlayback playback;
  Events events;
  std::unique_ptr<qixvReviewPlayerBar> bar;
};

TEST_F(ReviewPlayerBarTest, BuildsTheTree)
{
  EXPECT_TRUE(playback.IsBuilt());
  const char* ids[] = {"playerControlsContainer", "playerControls", "playerLeftControls", "playerSlow",
                       "playerSpeed", "playerFast", "playerCentreControls", "playerBegin", "playerReverse",
                       "playerStop", "playerForward", "playerEnd", "playerRightControls", "playerTime",
                       "playerRepeatOff", "playerRepeatOn", "scrubBar", "scrubBarInner"};
  for (const char* id : ids) EXPECT_NE(Get(id), nullptr) << id;
  ASSERT_EQ(Pauses().size(), 2u);
  EXPECT_FALSE(Shown(Pauses()[0]));
  EXPECT_FALSE(Shown(Get("playerRepeatOn")));
  // No frames have been set yet, so this is the text the bar starts with, not a computed time.
  EXPECT_EQ(Get("playerTime")->GetInnerRML(), "0:27 / 3:46");
  EXPECT_EQ(Get("playerBegin")->GetTooltipText(), "[ReviewGoToStart]");
  EXPECT_EQ(Get("playerSpeed")->GetAttribute<Rocket::Core::String>("type", ""), "range");
  EXPECT_EQ(playback.GetSpeed(), 6);  // the stored speed
}

TEST_F(ReviewPlayerBarTest, ButtonsDriveThePlayback)
{
  playback.SetTotalFrames(100);
  Get("playerForward")->Click();
  EXPECT_EQ(playback.GetPlayDirection(), 1);
  // A running direction replaces its own button with the pause button beside it, and pausing
  // brings the direction button back.
  EXPECT_FALSE(Shown(Get("playerForward")));
  EXPECT_TRUE(Shown(Pauses()[1]));
  Pauses()[1]->Click();
  EXPECT_EQ(playback.GetPlayDirection(), 0);
  EXPECT_TRUE(Shown(Get("playerForward")));
  Get("playerReverse")->Click();
  EXPECT_TRUE(Shown(Pauses()[0]));
  EXPECT_FALSE(Shown(Get("playerReverse")));

  Get("playerEnd")->Click();
  EXPECT_EQ(playback.GetCurrentFrame(), 99);
  // Frames count from zero, so 100 frames end at 99, while the event with code 0 carries 100.
  EXPECT_EQ(events.told.back(), std::make_pair(0, 100));
  Get("playerBegin")->Click();
  EXPECT_EQ(playback.GetCurrentFrame(), 0);

  Get("playerRepeatOff")->Click();
  EXPECT_TRUE(playback.GetRepeat());
  EXPECT_TRUE(Shown(Get("playerRepeatOn")));
  EXPECT_FALSE(Shown(Get("playerRepeatOff")));

  Get("playerFast")->Click();
  EXPECT_EQ(playback.GetSpeed(), 7);
  // The new speed is written to the settings as well as used, so the click changes the stored 6 to
  // 7.
  EXPECT_EQ(settings.Get("player", "speed").GetInt(), 7);
  // Seven clicks take the speed from 7 to 0. The other five check that it stays there.
  for (int i = 0; i < 12; ++i) Get("playerSlow")->Click();
  EXPECT_EQ(playback.GetSpeed(), 0);

  Get("playerStop")->Click();
  EXPECT_EQ(playback.GetPlayDirection(), 0);
  EXPECT_EQ(events.told.back(), std::make_pair(3, 0));
}

TEST_F(ReviewPlayerBarTest, ScrubBarSeeksAndShowsTheFrame)
{
  playback.SetTotalFrames(1000);
  playback.SetVisible(true);
  // The updates bring the bar into its shown position, which the last check reads as a bottom of
  // 0px. The context's own update then lays out the document, so that the offset and width below
  // are current.
  for (int i = 0; i < 8; ++i) playback.Update();
  context->Update();
  Element* scrub = Get("scrubBar");
  const float left = scrub->GetAbsoluteOffset(Rocket::Core::Box::BORDER).x;
  const float width = scrub->GetClientWidth();
  ASSERT_FLOAT_EQ(width, 500.0f);
  Rocket::Core::Dictionary click;
  // The click position is in window coordinates, so the bar's left edge is added. A quarter of 500
  // is 125, which seeks to 125 / 500 x 1000 = frame 250, and the inner bar is then 125 wide again.
  click.Set("mouse_x", static_cast<int>(left + width / 4));
  scrub->DispatchEvent("click", click);
  EXPECT_EQ(playback.GetCurrentFrame(), 250);
  EXPECT_EQ(Get("scrubBarInner")->GetProperty("width")->ToString(), "125dp");
  EXPECT_EQ(Get("playerControlsContainer")->GetProperty("bottom")->ToString(), "0px");
}

TEST(ReviewMediaKeys, SdlMediaKeysMapToCommands)
{
  using Command = qixvReviewPlayback::MediaCommand;
  const std::pair<std::int32_t, Command> keys[] = {{SDLK_AUDIOPLAY, Command::kPlayPause},
                                                   {SDLK_AUDIOSTOP, Command::kStop},
                                                   {SDLK_AUDIONEXT, Command::kNextTrack},
                                                   {SDLK_AUDIOPREV, Command::kPreviousTrack}};
  for (const auto& [key, expected] : keys) {
    // kPause is none of the expected commands, so a call that returned true without setting the
    // command would fail the comparison.
    Command command = Command::kPause;
    EXPECT_TRUE(qixvReviewMediaCommandForKey(key, command)) << key;
    EXPECT_EQ(command, expected) << key;
  }
  Command command = Command::kPause;
  // An ordinary key is refused by the return value.
  EXPECT_FALSE(qixvReviewMediaCommandForKey(SDLK_SPACE, command));
}

}  // namespace
