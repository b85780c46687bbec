// The shell's command runner against a recording view: the order of the
// words, the waits for loading, frames and time, and the pending position.
#include "viewer/app/qixvShellRunner.h"

#include "foundation/qixException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The clock takes a plain function pointer, which can't carry state, so the time lives at file
// scope. It keeps its value between tests; a test that depends on it sets it first.
std::int64_t g_clockMs = 0;
std::int64_t FakeCounter()
{
  return g_clockMs;
}
// 1000 counts per second, so one count of g_clockMs is a millisecond.
const qixTimer::Clock kFakeClock{&FakeCounter, 1000};

// Text form of a position for the log. The casts cut x and y towards zero, so -50.5 reads "-50";
// the scale has six decimals, and the angle is left out.
std::string Where(const qixPosition& p)
{
  return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)) + "@" +
         std::to_string(p.scale);
}

// Records what the runner asks of the view. Opening completes when the test
// says so (Finish); the view starts at (10, 20) scale 4.
class RecordingView final : public qixvShellTarget {
 public:
  void Open(const qixString& path, std::int32_t* loadDone) override
  {
    log.push_back("open " + path);
    // The runner passes the address of its own result variable. It is kept here so that Finish can
    // write to it later, between two steps.
    pending = loadDone;
  }
  bool HasSlide() const override { return hasSlide; }
  qixPosition GetPosition() const override { return position; }
  void JumpTo(const qixPosition& p) override
  {
    position = p;
    log.push_back("jump " + Where(p));
  }
  void AnimateTo(const qixPosition& p, int frames) override
  {
    // The target is taken over at once, so GetPosition already returns the end of the animation
    // while the runner still waits for its frames.
    position = p;
    log.push_back("animate " + Where(p) + " in " + std::to_string(frames));
  }
  void ExportScreen(const qixString& file) override { log.push_back("export " + file); }
  void Exit() override { log.push_back("exit"); }

  // Ends the pending open: 1 means success, any other value leaves the view without a slide.
  // hasSlide is set before the result, so both agree once the runner sees the result.
  void Finish(std::int32_t result)
  {
    ASSERT_NE(pending, nullptr);
    hasSlide = result == 1;
    *pending = result;
  }

  std::vector<std::string> log;
  std::int32_t* pending = nullptr;
  // True by default, so that tests of other words need no open first.
  bool hasSlide = true;
  qixPosition position{10, 20, 4};
};

class ShellRunner : public testing::Test {
 protected:
  // Steps until the log grows or `passes` passes went by; the number of
  // passes taken.
  int StepUntilLogGrows(int passes)
  {
    // Only growth from here on counts, so entries logged by earlier steps don't matter. The pass
    // that adds the entry is included in the result.
    const size_t before = view.log.size();
    for (int i = 1; i <= passes; ++i) {
      runner.Step(view);
      if (view.log.size() != before)
        return i;
    }
    return -1;
  }

  RecordingView view;
  qixvShellRunner runner{kFakeClock};
};

TEST_F(ShellRunner, TheTestScriptRunsInOrderOnceTheSlideIsOpen)
{
  view.hasSlide = false;
  runner.Queue("-open one.tif -setscale 1 -go 0 -exportscreen out.png -exit");
  runner.Step(view);
  EXPECT_EQ(view.log, (std::vector<std::string>{"open one.tif"}));
  for (int i = 0; i < 5; ++i)
    runner.Step(view);
  EXPECT_EQ(view.log.size(), 1u) << "later words wait while the slide opens";

  view.Finish(1);
  // One pass runs everything up to the next wait: the scale is collected, "-go 0" jumps, and the
  // export follows. The script gives no x or y, so 10,20 come from the view.
  runner.Step(view);
  EXPECT_EQ(view.log, (std::vector<std::string>{"open one.tif", "jump 10,20@1.000000", "export out.png"}));
  EXPECT_EQ(StepUntilLogGrows(5), 2) << "exportscreen lets two frames pass before the next word";
  EXPECT_EQ(view.log.back(), "exit");
  EXPECT_TRUE(runner.IsEmpty());
}

TEST_F(ShellRunner, AFailedOpenLetsTheRestRunWithoutPositions)
{
  view.hasSlide = false;
  runner.Queue("-open missing.svs -setx 5 -go 0 -exit");
  runner.Step(view);
  view.Finish(2);
  // With no slide, "-setx" and "-go" leave no trace in the log, and "-exit" is reached in the same
  // pass.
  runner.Step(view);
  EXPECT_EQ(view.log, (std::vector<std::string>{"open missing.svs", "exit"}));
}

TEST_F(ShellRunner, FrameWaitsCountPasses)
{
  struct Case {
    const char* wait;
    int passesToNext;
  };
  // For "3", the pass that runs the wait is the first, two more go by, and "-exit" runs in the
  // fourth. Zero and negative counts don't wait at all, and "2x" is read as 2.
  for (const Case& c : {Case{"3", 4}, Case{"0", 1}, Case{"-5", 1}, Case{"2x", 3}}) {
    SCOPED_TRACE(c.wait);
    view.log.clear();
    runner.Queue(qixString("-wait ") + c.wait + " -exit");
    // The pass that runs the wait counts as the first of them.
    EXPECT_EQ(StepUntilLogGrows(10), c.passesToNext);
  }
}

TEST_F(ShellRunner, TimeWaitsReadTheClock)
{
  struct Case {
    const char* wait;
    std::int64_t ms;
  };
  // The unit may be in capitals. Only the whole number before it counts, so "1.5s" waits 1000 ms,
  // and a negative time doesn't wait.
  for (const Case& c : {Case{"3s", 3000}, Case{"250MS", 250}, Case{"1.5s", 1000}, Case{"-2s", 0}}) {
    SCOPED_TRACE(c.wait);
    view.log.clear();
    g_clockMs = 1000000;
    runner.Queue(qixString("-wait ") + c.wait + " -exit");
    runner.Step(view);
    if (c.ms > 0) {
      // One millisecond short must still wait; exactly the full time is enough.
      g_clockMs += c.ms - 1;
      runner.Step(view);
      EXPECT_TRUE(view.log.empty());
      g_clockMs += 1;
      runner.Step(view);
    }
    EXPECT_EQ(view.log, std::vector<std::string>{"exit"});
  }
}

TEST_F(ShellRunner, PositionWordsStartFromTheViewAndApplyTogether)
{
  runner.Queue("-setx 100 -sety -50.5 -setscale 0.5 -setangle 90");
  runner.Step(view);
  EXPECT_EQ(view.log, std::vector<std::string>{"jump 100,-50@0.500000"})
      << "a pending position is applied when the queue runs empty";

  view.log.clear();
  // Starts from the position the first script left behind: only x changes, while y and scale carry
  // over.
  runner.Queue("-setx 7 -go 25 -exit");
  runner.Step(view);
  EXPECT_EQ(view.log, std::vector<std::string>{"animate 7,-50@0.500000 in 25"});
  // The step above started the animation, so "-exit" comes 25 passes after it, just as "-wait 25"
  // would have it.
  EXPECT_EQ(StepUntilLogGrows(30), 25) << "go waits its frames";
}

TEST_F(ShellRunner, PositionWordsNeedASlide)
{
  view.hasSlide = false;
  runner.Queue("-setx 100 -go 0 -exit");
  runner.Step(view);
  EXPECT_EQ(view.log, std::vector<std::string>{"exit"});
}

TEST_F(ShellRunner, AnOutOfRangeNumberRaisesAndIsNotRunAgain)
{
  // The number doesn't fit in 32 bits. The failing word has left the queue by the time the
  // exception arrives, so the next step goes on with "-exit" instead of raising again.
  runner.Queue("-wait 9999999999 -exit");
  EXPECT_THROW(runner.Step(view), qixException);
  runner.Step(view);
  EXPECT_EQ(view.log, std::vector<std::string>{"exit"});
}

TEST_F(ShellRunner, UnknownWordsDoNothing)
{
  // The arguments "3" and "browser" are passed over along with their words and don't disturb what
  // follows.
  runner.Queue("-frobnicate 3 -showwindow browser -exit");
  runner.Step(view);
  EXPECT_EQ(view.log, std::vector<std::string>{"exit"});
}

}  // namespace
