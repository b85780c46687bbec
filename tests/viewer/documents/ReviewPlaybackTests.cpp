// The playback state of the review player bar, driven through a recording
// bar, and the document's per-frame step of a review.
#include "viewer/documents/qixvReviewPath.h"
#include "viewer/documents/qixvReviewPlayback.h"
#include "viewer/documents/qixvReviewStep.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Drives qixvReviewPlayback by hand and checks what it tells its bar and its listener.
// RecordingBar stores the last value shown and also answers ReadSpeed, so setting its speed field
// stands for the user moving the speed control; Events keeps every code and value told, in order.
// The fixture connects both before each test, and a test then advances time by calling Update. The
// last tests join a playback to a qixvReviewPath through StepReview, which picks up the speed,
// retimes the path and returns the position to show.
class RecordingBar final : public qixvReviewPlayerView {
 public:
  void ShowTime(const qixString& text) override { time = text; }
  void ShowScrubWidth(float dp) override { scrub = dp; }
  void ShowPlayDirection(std::int32_t d) override { direction = d; }
  void ShowRepeat(bool on) override { repeat = on; }
  void ShowSpeed(std::int32_t s) override { speed = s; }
  std::int32_t ReadSpeed() const override { return speed; }
  void ShowPlacement(std::int32_t b) override { bottom = b; }
  void SetDisplayed(bool d) override { displayed = d; }
  void RefreshHover() override { ++hovers; }

  qixString time = "0:27 / 3:46";
  float scrub = -1.0f;
  std::int32_t direction = 0;
  bool repeat = false;
  std::int32_t speed = 4;
  std::int32_t bottom = 0;
  bool displayed = false;
  int hovers = 0;
};

class Events final : public qixvPlayerControlsListener {
 public:
  void OnPlayerControlsEvent(int code, std::int32_t value) override { told.emplace_back(code, value); }
  // Kept as a list, not as the last event, so tests can also check that nobody was told anything.
  std::vector<std::pair<int, std::int32_t>> told;
};

class ReviewPlayback : public ::testing::Test {
 protected:
  void SetUp() override
  {
    playback.SetListener(&events);
    // No clock is set here, so each Update moves a playing tour by one frame; only the clock test
    // measures time.
    playback.AttachView(&bar);
  }
  qixvReviewPlayback playback;
  RecordingBar bar;
  Events events;
};

// With a clock, frames drawn faster than the refresh (a display without
// vertical sync) step the tour once per refresh interval; frames at the
// refresh, a little early or late, and slower frames step it every time.
TEST_F(ReviewPlayback, AClockHoldsTheTourToTheRefreshRate)
{
  double now = 100.0;
  playback.SetClock([&now] { return now; });
  playback.SetFrameRate(50.0f);
  playback.SetTotalFrames(1000);
  playback.SetPlayDirection(1);
  // 200 updates 1 ms apart cover 200 ms, which is 10 intervals of 20 ms; the other 190 or so must
  // leave the frame alone.
  for (int i = 0; i < 200; ++i) {
    playback.Update();
    now += 0.001;
  }
  EXPECT_NEAR(playback.GetCurrentFrame(), 10, 1) << "200 frames in 200 ms at 50 Hz";
  const std::int32_t before = playback.GetCurrentFrame();
  // Each of these 7 updates moves one frame. 18 ms still counts as a whole interval, and 100 ms,
  // five intervals, moves one frame and not five: a slow display slows the tour but skips nothing.
  for (double step : {0.019, 0.021, 0.020, 0.018, 0.022, 0.060, 0.100}) {
    now += step;
    playback.Update();
  }
  EXPECT_EQ(playback.GetCurrentFrame(), before + 7);
}

TEST_F(ReviewPlayback, SeekClampsAndTellsTheFrameAskedFor)
{
  playback.SetTotalFrames(100);
  playback.SetCurrentFrameDirect(10);
  playback.Seek(-5, true);
  EXPECT_EQ(playback.GetCurrentFrame(), 0);
  ASSERT_EQ(events.told.size(), 1u);
  // The listener gets the frame asked for, -5, while the playback itself clamps to 0. There is one
  // event so far, so SetCurrentFrameDirect told nobody.
  EXPECT_EQ(events.told[0], std::make_pair(0, -5));
  playback.Seek(0, true);  // the present frame: nothing, nobody told
  EXPECT_EQ(events.told.size(), 1u);
  playback.Seek(500, true);
  EXPECT_EQ(playback.GetCurrentFrame(), 99);
  EXPECT_EQ(events.told.back(), std::make_pair(0, 500));
  EXPECT_TRUE(playback.IsFrameChanged());
}

TEST_F(ReviewPlayback, PlayingToTheEnds)
{
  playback.SetTotalFrames(3);
  playback.SetPlayDirection(1);
  EXPECT_EQ(bar.direction, 1);
  playback.Update();
  playback.Update();
  EXPECT_EQ(playback.GetCurrentFrame(), 2);
  playback.Update();  // past the end without repeat: pause there
  EXPECT_EQ(playback.GetCurrentFrame(), 2);
  EXPECT_EQ(playback.GetPlayDirection(), 0);
  EXPECT_EQ(bar.direction, 0);  // the forward button is back

  playback.SetRepeat(true);
  EXPECT_TRUE(bar.repeat);
  playback.SetPlayDirection(1);
  // With repeat on, the step from the last frame, 2, goes round to 0 and playing goes on.
  playback.Update();
  EXPECT_EQ(playback.GetCurrentFrame(), 0);
  EXPECT_EQ(playback.GetPlayDirection(), 1);

  playback.SetPlayDirection(-1);
  playback.Update();  // backwards from 0 with repeat: the last frame
  EXPECT_EQ(playback.GetCurrentFrame(), 2);
}

TEST_F(ReviewPlayback, SpeedStaysWithinItsRange)
{
  playback.SetSpeed(7, true);
  EXPECT_EQ(playback.GetSpeed(), 7);
  // Values outside 0 to 10 are ignored, not clamped: 11 leaves 7 in place and does not become 10.
  playback.SetSpeed(11, true);
  playback.SetSpeed(-1, true);
  EXPECT_EQ(playback.GetSpeed(), 7);
  playback.SetSpeed(0, true);
  // Stepping down from the lowest speed asks for -1, which is ignored in the same way, so a caller
  // need not check the range first.
  playback.SetSpeed(playback.GetSpeed() - 1, true);
  EXPECT_EQ(playback.GetSpeed(), 0);

  // Without a bar there is no control to read, so GetSpeed gives 0 while the stored speed keeps
  // its starting value of 4.
  qixvReviewPlayback unbuilt;
  EXPECT_EQ(unbuilt.GetSpeed(), 0);
  EXPECT_EQ(unbuilt.GetStoredSpeed(), 4);
}

TEST_F(ReviewPlayback, TimeText)
{
  // Attaching the bar leaves its text alone; it changes once a frame is set.
  EXPECT_EQ(bar.time, "0:27 / 3:46");
  playback.SetFrameRate(60.0f);
  playback.SetTotalFrames(7200);
  playback.SetFrame(3600);
  // 3600 frames at 60 per second are 60 seconds, and 7200 are 120.
  EXPECT_EQ(bar.time, "1:00 / 2:00");
  playback.SetTotalFrames(216000);
  playback.SetFrame(1);
  // 216000 / 60 = 3600 seconds. Hours appear only in the figure that reaches one, so the current
  // time stays in its short form.
  EXPECT_EQ(bar.time, "0:00 / 1:00:00");
}

TEST_F(ReviewPlayback, SlidesInAndOutOverEightFrames)
{
  playback.SetVisible(true);
  EXPECT_TRUE(bar.displayed);
  // The bar moves from -100 to 0 in eight steps of 12.5, with halves rounded away from zero: -87.5
  // shows as -88 and -62.5 as -63. The ninth update finds it in place.
  const std::int32_t expected[] = {-88, -75, -63, -50, -38, -25, -13, 0, 0};
  for (std::int32_t b : expected) {
    playback.Update();
    EXPECT_EQ(bar.bottom, b);
  }
  playback.Stop();
  EXPECT_EQ(events.told.back(), std::make_pair(3, 0));
  // Seven steps down reach -87.5 with the bar still displayed. It is hidden only with the eighth,
  // so the slide out is seen to its end.
  for (int i = 0; i < 7; ++i) playback.Update();
  EXPECT_EQ(bar.bottom, -88);
  EXPECT_TRUE(bar.displayed);
  playback.Update();
  EXPECT_EQ(bar.bottom, -100);
  EXPECT_FALSE(bar.displayed);
}

TEST_F(ReviewPlayback, ScrubBar)
{
  playback.SetTotalFrames(1000);
  playback.SeekFraction(0.25f);
  EXPECT_EQ(playback.GetCurrentFrame(), 250);
  // 250 of 1000 frames is a quarter, so a full bar is 500 dp wide.
  EXPECT_FLOAT_EQ(bar.scrub, 125.0f);
  playback.SetTotalFrames(0);
  playback.UpdateScrubBar(true);  // no division by zero
  EXPECT_EQ(bar.scrub, 0.0f);
}

TEST_F(ReviewPlayback, MediaCommands)
{
  using Command = qixvReviewPlayback::MediaCommand;
  playback.SetTotalFrames(50);
  playback.HandleMediaCommand(Command::kPlayPause);
  EXPECT_EQ(playback.GetPlayDirection(), 1);
  playback.HandleMediaCommand(Command::kPlayPause);
  EXPECT_EQ(playback.GetPlayDirection(), 0);
  playback.SetPlayDirection(-1);
  playback.HandleMediaCommand(Command::kPlayPause);
  // Play/pause during backward play pauses; it does not turn the tour forwards.
  EXPECT_EQ(playback.GetPlayDirection(), 0);
  playback.HandleMediaCommand(Command::kPlay);
  EXPECT_EQ(playback.GetPlayDirection(), 1);
  playback.HandleMediaCommand(Command::kNextTrack);
  // The track commands jump to the last and first frame of the same tour.
  EXPECT_EQ(playback.GetCurrentFrame(), 49);
  playback.HandleMediaCommand(Command::kPreviousTrack);
  EXPECT_EQ(playback.GetCurrentFrame(), 0);
  playback.HandleMediaCommand(Command::kStop);
  EXPECT_EQ(events.told.back(), std::make_pair(3, 0));
}

TEST_F(ReviewPlayback, ACopyKeepsTheStateButNotTheBar)
{
  playback.SetTotalFrames(500);
  playback.Seek(120, true);
  playback.SetRepeat(true);
  playback.SetVisible(true);
  qixvReviewPlayback copy(playback);
  EXPECT_FALSE(copy.IsBuilt());
  // The source was visible, so the copy remembers to show itself once it has a bar of its own.
  EXPECT_TRUE(copy.GetShowOnFirstRender());
  EXPECT_EQ(copy.GetCurrentFrame(), 120);
  EXPECT_EQ(copy.GetTotalFrames(), 500);
  EXPECT_TRUE(copy.GetRepeat());
  const std::size_t told = events.told.size();
  copy.SetPlayDirection(1);  // the copy tells nobody of the source's
  EXPECT_EQ(events.told.size(), told);
  EXPECT_EQ(bar.direction, 0);
}

}  // namespace

namespace {

// The document's per-frame step over a path and a playback.
TEST(ReviewStep, FramesPerFieldOfEachSpeed)
{
  // The values follow 8 * 1.5^(10 - speed), rounded down: speed 5 gives 8 * 7.59 = 60.75, so 60,
  // and speed 10 gives 8.
  const std::int32_t expected[] = {461, 307, 205, 136, 91, 60, 40, 27, 18, 12, 8};
  for (std::int32_t s = 0; s <= 10; ++s) EXPECT_EQ(ReviewFramesPerField(s), expected[s]) << s;
}

TEST_F(ReviewPlayback, StepRetimesThePathAndKeepsThePlace)
{
  qixvReviewPath path;
  path.area = qixPolygon(qixRect{-5000, -2500, 5000, 2500});
  path.fieldWidth = 1000.0f;
  path.fieldHeight = 800.0f;
  path.framesPerField = 10;
  path.transitionFrames = 67;
  path.direction = qixvReviewPath::kVertical;
  path.Build();
  playback.SetTotalFrames(path.GetTotalFrames());
  // The path was built for 10 frames per field, so the control now disagrees with it and the next
  // step has to rebuild.
  bar.speed = 10;  // 8 frames per field
  playback.Seek(10 + 26, true);  // the middle of the first line (after a 10-frame stop)
  const qixPosition before = path.GetPositionAt(playback.GetCurrentFrame());

  qixPosition position;
  ASSERT_TRUE(StepReview(path, playback, position));
  EXPECT_EQ(path.framesPerField, 8);
  EXPECT_EQ(playback.GetTotalFrames(), path.GetTotalFrames());
  EXPECT_NEAR(position.x, before.x, 1.0f);
  // At 8 frames per field a line of 4200 pixels takes 42 frames, 100 pixels each; 120 allows a
  // little over one frame.
  EXPECT_NEAR(position.y, before.y, 120.0f);

  // Seek left the changed flag set. With it cleared, the tour paused and the speed already
  // applied, the step has no new position to give.
  playback.ClearFrameChanged();
  EXPECT_FALSE(StepReview(path, playback, position));  // nothing changed

  playback.SetPlayDirection(1);
  const qixPosition ahead = ReviewLookAhead(path, playback);
  EXPECT_EQ(ahead, path.GetPositionAt(playback.GetCurrentFrame() + 8));
}

}  // namespace
