// A seeded random walk of a user over the built viewer (RandomWalk.h), on
// the built-in slide and links to sample slides of several formats in the
// test's own folder (SVS, a two-channel VSI, a DICOM series folder, a CZI),
// opened through the browser. A walk fails on a crash, a sanitizer report,
// a hang or a program that no longer takes "-exportscreen"; it prints its
// seed and actions, and `bash scripts/soak.sh SEED ACTIONS` replays it.
//
// FixedSeeds is the walk of every test run; Soak runs the walk that
// QIX_WALK_SEED and QIX_WALK_ACTIONS name (scripts/soak.sh) and skips
// without them.
#include "tests/common/TestData.h"
#include "tests/viewer/support/RandomWalk.h"
#include "tests/viewer/support/RunningViewer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>

namespace fs = std::filesystem;

namespace {

using qixtest::RandomWalk;
using qixtest::RunningViewer;

// The walk's log as it goes, on the test's output and in a file.
class Tee : public std::streambuf {
 public:
  Tee(std::streambuf* one, std::streambuf* two) : m_one(one), m_two(two) {}

 protected:
  int overflow(int c) override
  {
    if (c != traits_type::eof()) {
      m_one->sputc(static_cast<char>(c));
      m_two->sputc(static_cast<char>(c));
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return m_one->pubsync() == 0 && m_two->pubsync() == 0 ? 0 : -1; }

 private:
  std::streambuf* m_one;
  std::streambuf* m_two;
};

class RandomWalkXvfb : public testing::Test {
 protected:
  void SetUp() override
  {
    const std::string missing = RunningViewer::Missing();
    if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
    QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
    folder = qixtest::TestOutputFolder();
    // Soaks of several seeds run side by side: a folder each.
    if (const char* seed = std::getenv("QIX_WALK_SEED"); seed != nullptr && folder.filename() == "RandomWalkXvfb.Soak")
      folder += std::string("-") + seed;
    fs::remove_all(folder);
    slides = folder / "slides";
    fs::create_directories(slides);
    // Links, never copies of the samples.
    const fs::path data = qixtest::TestDataDir();
    for (const char* sample : {"svs/CMU-1-Small-Region.svs", "vsi/vsi-ets-test-jpg2k.vsi", "vsi/_vsi-ets-test-jpg2k_",
                               "dicom/gcp-wsi2dcm-cmu1-small-region", "czi/aicspylibczi/RGB-8bit.czi"}) {
      const fs::path target = data / sample;
      if (!fs::exists(target)) continue;
      fs::create_symlink(target, slides / target.filename());
      Watch(fs::is_directory(target) ? target : target.parent_path());
    }
  }

  // The viewer writes an annotation's side-car file beside the file a link
  // leads to, so annotations the walk draws on a linked sample land in the
  // sample folder: side-car and temporary files that were not there before
  // the walk go again.
  void TearDown() override
  {
    for (const auto& [watched, before] : sampleFolders) {
      std::error_code error;
      for (const fs::directory_entry& entry : fs::directory_iterator(watched, error)) {
        const std::string name = entry.path().filename().string();
        const bool written = name.ends_with(".qixa") || name.ends_with(".tmp");
        if (written && entry.is_regular_file() && before.count(name) == 0) fs::remove(entry.path(), error);
      }
    }
  }

  void Watch(const fs::path& watched)
  {
    if (sampleFolders.count(watched) != 0) return;
    std::set<std::string>& names = sampleFolders[watched];
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(watched, error))
      names.insert(entry.path().filename().string());
  }

  // One walk on a viewer of its own, started on the built-in slide with the
  // slide folder handed over at once (the browser shows it). Its log goes
  // to the test's output and to walk-SEED.txt beside it.
  void Walk(std::uint64_t seed, int actions)
  {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RunningViewer viewer(folder / ("run-" + std::to_string(seed)));
    ASSERT_TRUE(viewer.Start({"Mandelbrot"}));
    ASSERT_FALSE(viewer.WaitForWindow().empty()) << viewer.Output();
    ASSERT_EQ(viewer.HandOver({slides.string()}), 0) << "the slide folder was not handed over";
    std::ofstream file(folder / ("walk-" + std::to_string(seed) + ".txt"));
    Tee tee(std::cout.rdbuf(), file.rdbuf());
    std::ostream log(&tee);
    RandomWalk walk(viewer, seed, slides);
    const std::string failure = walk.Run(actions, log);
    file << failure << "\n";
    EXPECT_EQ(failure, "") << "replay: bash scripts/soak.sh " << seed << " " << actions << "\n"
                           << "the program's log: " << (viewer.Folder() / "log" / "QIXView2.log");
    if (failure.empty()) {
      EXPECT_EQ(viewer.Stop(), 0) << viewer.Output();
    }
  }

  fs::path folder, slides;
  std::map<fs::path, std::set<std::string>> sampleFolders;
};

TEST_F(RandomWalkXvfb, FixedSeeds)
{
  for (const std::uint64_t seed : {11u, 12u, 13u}) Walk(seed, 500);
}

// A walk whose last action ends the program cleanly (here "-exit" handed
// over, as "Exit" of the window menu does) starts it again for the end's
// check, as a walk does after an exit on its way; the check once found no
// program to take "-exportscreen" and failed the walk.
TEST_F(RandomWalkXvfb, AWalkWhoseLastActionEndsTheProgramStartsItAgainForTheEndCheck)
{
  RunningViewer viewer(folder / "run-exit");
  ASSERT_TRUE(viewer.Start({"Mandelbrot"}));
  ASSERT_FALSE(viewer.WaitForWindow().empty()) << viewer.Output();
  RandomWalk walk(viewer, 1, slides);
  walk.Then("a key", "windowfocus WINDOW key --delay 15 space");
  walk.Then("hand over -exit", "", "-exit");
  std::ostringstream log;
  EXPECT_EQ(walk.Run(2, log), "") << log.str();
  EXPECT_NE(log.str().find("the program ended after action 2; started again"), std::string::npos) << log.str();
  EXPECT_EQ(viewer.Stop(), 0) << viewer.Output();
}

// The catalogue's shape menu check, its second tab once left and once
// closed with a ruler half drawn in it: the drawing tool once stayed
// current, and the right click on the first tab's rectangle opened no menu.
TEST_F(RandomWalkXvfb, TheShapeMenuCheckFindsTheMenuAfterATabLeftOrClosedWhileDrawing)
{
  RunningViewer viewer(folder / "run-shape");
  ASSERT_TRUE(viewer.Start({"Mandelbrot"}));
  ASSERT_FALSE(viewer.WaitForWindow().empty()) << viewer.Output();
  RandomWalk walk(viewer, 1, slides);
  walk.ThenCheckShapeMenu();
  walk.ThenCheckShapeMenu();
  std::ostringstream log;
  EXPECT_EQ(walk.Run(2, log), "") << log.str();
  for (const char* way : {"which is left", "which is closed"}) EXPECT_NE(log.str().find(way), std::string::npos) << log.str();
  EXPECT_EQ(log.str().find("skipped"), std::string::npos) << log.str();
  EXPECT_EQ(viewer.Stop(), 0) << viewer.Output();
}

TEST_F(RandomWalkXvfb, Soak)
{
  const char* seed = std::getenv("QIX_WALK_SEED");
  const char* actions = std::getenv("QIX_WALK_ACTIONS");
  if (seed == nullptr || actions == nullptr) GTEST_SKIP() << "QIX_WALK_SEED and QIX_WALK_ACTIONS name the walk";
  Walk(std::strtoull(seed, nullptr, 10), std::atoi(actions));
}

}  // namespace
