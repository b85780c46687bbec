#pragma once
// A seeded random walk of a user over the running viewer (RunningViewer.h):
// each step one action drawn from a catalogue of what a user can do (the
// window keys and the view's keys, Escape, Return, Tab, arrows, + - Space,
// the wheel, left and right clicks, double clicks and drags at random points
// of every open window, the tab strip, the toolbar, the browser's toolbar,
// menus, designs and slide tiles, new tabs and windows) and a few hand-overs from a
// second start (showing the walk's slide folder in the browser, the
// built-in slide), and now and then the check that a shape's menu opens
// (ShapeMenuCheck). Actions go out in batches, one xdotool call each.
//
// After each batch the walk answers the program's other windows (GTK's file
// dialogs: Escape), then checks that the program still runs, that its
// output holds no sanitizer report or abort, and that its main loop answers
// a hand-over within the hang time (the loop serves hand-overs after the
// events queued before them, so a frame or an event that takes longer is
// seen as a hang). At the end "-exportscreen" handed over must write its
// file (a program that the last action ended is started again first). The seed and the actions so far are in the walk's log, so that a
// failure replays: the same seed and count give the same actions.
//
//   qixtest::RandomWalk walk(viewer, seed, slides);
//   const std::string failure = walk.Run(1000, std::cout);
//   EXPECT_EQ(failure, "");
#include "tests/viewer/support/RunningViewer.h"

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace qixtest {

class RandomWalk {
 public:
  RandomWalk(RunningViewer& viewer, std::uint64_t seed, std::filesystem::path slides);

  // Walks `actions` steps, writing the seed and each batch to `log`; an
  // empty text, or what failed (with the program's report).
  std::string Run(int actions, std::ostream& log);

  // Seconds the main loop may take to answer a hand-over (10, or
  // QIX_WALK_HANG_SECONDS).
  static int HangSeconds();

  // A step taken before the drawn ones, in the order given (a walk of
  // known actions): xdotool commands, where WINDOW stands for the window
  // the step goes to, or with none a hand-over's message.
  void Then(const std::string& name, const std::string& xdotool, const std::string& handOver = {});
  // The catalogue's check that a shape's menu opens, as the next step.
  void ThenCheckShapeMenu();

 private:
  struct Step {
    std::string name;     // as logged
    std::string xdotool;  // commands of one xdotool call; empty for a hand-over
    std::string handOver; // a hand-over's message
    bool shapeCheck = false;  // the check that a shape's menu opens
    bool scripted = false;    // a step a test put in (Then...), not drawn
  };

  std::uint64_t Next();
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  Step Draw(const std::string& window, int width, int height);
  // The hand-over's answer byte within the deadline: 1 queued, 0 refused,
  // -1 no answer.
  int Probe(const std::string& message, int seconds);
  std::string Check(const std::string& when);
  // Starts the program again when an action ended it cleanly; what failed
  // when it ended otherwise or does not start.
  std::string StartAgainIfEnded(std::ostream& log, int hang);
  // Whether the program showed another window (now answered).
  bool AnswerDialogs(std::ostream& log);
  // A sample slide handed over and a rectangle drawn on it with the
  // toolbar; a second tab of the slide, a ruler half drawn there, and that
  // tab left or closed (by the step's number); then a right click on the
  // rectangle's outline must open the annotation's menu. Skipped (logged)
  // where the walk's state leaves no rectangle to find (another window over
  // it, the tool chosen already, more than one program window). What
  // failed, or empty. A scripted check is on a program with nothing in
  // the way: it waits for each picture it needs (a busy machine may draw
  // them late) where a drawn one looks once at rest.
  std::string ShapeMenuCheck(std::ostream& log, int hang, bool scripted);

  RunningViewer& m_viewer;
  std::uint64_t m_state;
  std::filesystem::path m_slides;
  std::vector<std::string> m_slideNames;
  std::vector<Step> m_script;  // steps still to take before drawn ones
  int m_done = 0;
  int m_width = 0, m_height = 0;  // of the program's windows
};

}  // namespace qixtest
