// The navigation history: recording per frame, marks, stepping back and
// forward with the 20-frame hold, jumps to marks, and the recording file.
#include "NavigatorTestSupport.h"

#include "files/qixFile.h"
#include "foundation/qixException.h"
#include "viewer/documents/qixvPositionTables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using navtest::FakeSynchroniser;
using navtest::Journal;
using navtest::SetUpView;
using navtest::Ticks;

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override { SetUpView(nav); }

  // Entries e0, e1, ... at x = 0, 100, ...; the entry at index mark (when
  // not negative) is a stop; the cursor ends on the newest.
  void BuildTrail(int mark, int count = 10)
  {
    // Recording happens in Tick, so each entry takes one move and one step. The mark must follow
    // the Tick, or it would fall on the entry before.
    for (int i = 0; i < count; ++i) {
      nav.SetCentre({i * 100.0f, 0.0f}, false);
      nav.Tick(false);
      if (i == mark)
        nav.MarkHistory();
    }
    ASSERT_EQ(nav.GetHistory().GetCount(), static_cast<std::size_t>(count));
  }

  // Index 0 is the oldest entry.
  std::size_t Cursor() const { return nav.GetHistory().GetCursor(); }

  qixvNavigator nav;
};

TEST_F(HistoryTest, FirstStepRecordsOneEntry)
{
  nav.Tick(false);
  // The second step finds the view where the first left it and must not add a copy.
  nav.Tick(false);
  EXPECT_EQ(nav.GetHistory().GetCount(), 1u);
  EXPECT_EQ(nav.GetHistory().Current(), nav.GetPosition());
}

TEST_F(HistoryTest, PlaneChangeAloneRecordsNothingMirrorAloneDoes)
{
  // This step lays down the entry that the later changes are compared with.
  nav.Tick(false);
  qixPosition p = nav.GetPosition();
  p.z = 3;
  nav.JumpTo(p, false);
  nav.Tick(false);
  EXPECT_EQ(nav.GetHistory().GetCount(), 1u) << "focal plane only";
  p.mirror = 1;
  nav.JumpTo(p, false);
  nav.Tick(false);
  EXPECT_EQ(nav.GetHistory().GetCount(), 2u) << "mirror only";
}

TEST_F(HistoryTest, QuickReleaseStepsBackToThePreviousStop)
{
  BuildTrail(3);
  // The cursor starts on 9 and the single held frame takes it to 8. After so short a hold the
  // stepping goes on by itself: four frames to 4, one more to the stop at 3, and the other nine
  // change nothing.
  nav.BeginHistoryBack();
  nav.Tick(false);
  nav.EndHistoryBack();
  EXPECT_EQ(Cursor(), 8u);
  Ticks(nav, 4);
  EXPECT_EQ(Cursor(), 4u) << "one entry per frame";
  Ticks(nav, 10);
  EXPECT_EQ(Cursor(), 3u) << "halts on the stop";
  // -2 is the idle value, the same one a new navigator starts with.
  EXPECT_EQ(nav.GetBackStep(), -2);
  EXPECT_FLOAT_EQ(nav.GetPosition().x, 300.0f);
  // Entry 3 itself stays marked. Only the position handed to the view has the mark taken off.
  EXPECT_EQ(nav.GetPosition().keep, 0) << "the jump copy carries no mark";
  EXPECT_EQ(nav.GetHistory().GetCount(), 10u) << "stepping records nothing";
}

TEST_F(HistoryTest, HoldWaitsOnTheStopUntilFrame21ThenStepsOn)
{
  BuildTrail(3);
  nav.BeginHistoryBack();
  // Six frames lead from 9 to the stop at 3. Frames 7 to 20 wait there, frame 21 moves on to 2,
  // and the last five reach 0 with frames to spare.
  Ticks(nav, 6);
  EXPECT_EQ(Cursor(), 3u);
  Ticks(nav, 14);
  EXPECT_EQ(Cursor(), 3u) << "held on the stop through frame 20";
  nav.Tick(false);
  EXPECT_EQ(Cursor(), 2u) << "frame 21 passes the stop";
  Ticks(nav, 5);
  EXPECT_EQ(Cursor(), 0u);
  EXPECT_EQ(nav.GetBackStep(), -2) << "the oldest entry ends the hold";
}

TEST_F(HistoryTest, ReleaseAfterAStopOrALongHoldStopsAtOnce)
{
  // Thirty entries without a stop leave room for a hold of more than 20 frames: 22 steps go from
  // 29 to 7. Released that late, the cursor must stay put.
  BuildTrail(-1, 30);
  nav.BeginHistoryBack();
  Ticks(nav, 22);
  nav.EndHistoryBack();
  ASSERT_EQ(Cursor(), 7u);
  Ticks(nav, 3);
  EXPECT_EQ(Cursor(), 7u);

  nav.BeginHistoryForward();
  // Two held frames count as a quick release, so the cursor runs on from 9 and needs 20 of the 30
  // frames to reach 29.
  Ticks(nav, 2);
  nav.EndHistoryForward();
  Ticks(nav, 30);
  EXPECT_EQ(Cursor(), 29u) << "quick forward with no stop runs to the newest entry";
}

TEST_F(HistoryTest, CtrlJumpsStraightToTheMarks)
{
  BuildTrail(3);
  // When no mark is left in the direction asked, the end of the trail serves as the target: back
  // goes 9, 3, 0 and forward 0, 3, 9.
  nav.HistoryBackToMark();
  EXPECT_EQ(Cursor(), 3u);
  nav.HistoryBackToMark();
  EXPECT_EQ(Cursor(), 0u);
  nav.HistoryBackToMark();
  EXPECT_EQ(Cursor(), 0u) << "on the first entry it jumps there again";
  EXPECT_FLOAT_EQ(nav.GetPosition().x, 0.0f);
  nav.HistoryForwardToMark();
  EXPECT_EQ(Cursor(), 3u);
  nav.HistoryForwardToMark();
  EXPECT_EQ(Cursor(), 9u);
  EXPECT_FLOAT_EQ(nav.GetPosition().x, 900.0f);
}

TEST_F(HistoryTest, NewMoveAfterSteppingBackDropsTheNewerEntries)
{
  BuildTrail(6);
  nav.BeginHistoryBack();
  nav.Tick(false);
  nav.EndHistoryBack();
  Ticks(nav, 5);
  ASSERT_EQ(Cursor(), 6u) << "three entries back";
  // The move is recorded behind entry 6 and cuts off 7, 8 and 9, which leaves seven old entries
  // and one new.
  nav.SetCentre({650.0f, 40.0f}, false);
  nav.Tick(false);
  ASSERT_EQ(nav.GetHistory().GetCount(), 8u);
  EXPECT_FLOAT_EQ(nav.GetHistory().GetEntries()[6].x, 600.0f);
  EXPECT_FLOAT_EQ(nav.GetHistory().GetEntries()[7].y, 40.0f);
  EXPECT_EQ(Cursor(), 7u);
}

TEST_F(HistoryTest, SteppingOntoAStopTellsTheSynchroniser)
{
  BuildTrail(3);
  Journal journal;
  FakeSynchroniser sync(journal);
  // Set only after the trail is built: with a synchroniser the unforced steps in BuildTrail would
  // record nothing, and the mark made there would add to the count below.
  nav.SetSynchroniser(&sync);
  nav.BeginHistoryBack();
  // Released before a single frame has run, which still has to step back to the stop.
  nav.EndHistoryBack();
  // Forced, because a navigator with a synchroniser ignores plain steps.
  Ticks(nav, 10, true);
  EXPECT_EQ(Cursor(), 3u);
  EXPECT_EQ(journal.Count("marked"), 1);
  nav.SetMirror(true);
  EXPECT_EQ(journal.Count("marked"), 2) << "a flip marks and tells";
  EXPECT_TRUE(nav.GetHistory().Current().keep);
}

// ---- The recording file ------------------------------------------------------

std::vector<qixPosition> ThreePositions()
{
  qixPosition a(1.5f, -2.0f, 16.0f, 0.0f);
  qixPosition b(100.0f, 200.0f, 4.0f, 90.0f);
  b.z = -2;
  b.elevation = -30.0f;
  b.keep = 1;
  qixPosition c(-8.25f, 0.0f, 0.5f, 359.0f);
  c.mirror = 1;
  return {a, b, c};
}

TEST(PositionRecording, GoldenBytesOfAWrittenFile)
{
  qixvPositionHistory history;
  const std::vector<qixPosition> entries = ThreePositions();
  history.Push(entries[0]);
  history.Push(entries[1]);
  const std::string path = testing::TempDir() + "/golden.qixvr";
  {
    // A longer earlier file must not leave bytes behind.
    std::ofstream old(path, std::ios::binary);
    // The new file takes 30 + 2 x 32 = 94 bytes, so leftovers of these 400 would show in the
    // comparison.
    old << std::string(400, 'x');
  }
  history.Export(qixFilename(path.c_str()), "slide.qixi");

  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
  // Written out by hand rather than built with the writer, so a change of field order, width or
  // byte order fails here even when writer and reader still agree.
  const std::vector<unsigned char> expected = {
      'Q', 'V', 'R', '*', 20, 0, 0, 0, 1, 1, 0, 0, 32, 0, 0, 0, 30, 0, 0, 0,
      's', 'l', 'i', 'd', 'e', '.', 'q', 'i', 'x', 'i',
      // x 1.5, y -2, z 0, scale 16, angle 0, elevation 0, mirror 0, kept 0
      0, 0, 0, 0, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x41,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      // x 100, y 200, z -2, scale 4, angle 90, elevation -30, mirror 0, kept 1
      0, 0, 0, 0, 0x00, 0x00, 0xC8, 0x42, 0x00, 0x00, 0x48, 0x43, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x40,
      0x00, 0x00, 0xB4, 0x42, 0x00, 0x00, 0xF0, 0xC1, 0, 1, 0, 0};
  EXPECT_EQ(bytes, expected);

  // Reads the file back through the program's own classes, which closes the circle from Export to
  // the parser.
  qixSimpleFile file(qixFilename(path.c_str()), FileRead);
  qixBuffer content(static_cast<std::uint64_t>(file.GetSize()), "test");
  file.Read(content.GetData(), content.GetSize());
  const qixvPositionRecording back = ParsePositionRecording(content);
  EXPECT_EQ(back.slideName, "slide.qixi");
  EXPECT_EQ(back.entries, (std::vector<qixPosition>{entries[0], entries[1]}));
}

TEST(PositionRecording, SizesFollowTheNameAndTheEntries)
{
  EXPECT_EQ(BuildPositionRecording({}, "").GetSize(), 20u);
  EXPECT_EQ(BuildPositionRecording({}, "0123456789").GetSize(), 30u);
  const qixBuffer three = BuildPositionRecording(ThreePositions(), "0123456789");
  // A header of 20 bytes, the name without a terminator, then 32 bytes an entry: 126 in all.
  EXPECT_EQ(three.GetSize(), 30u + 3 * 32);
  EXPECT_EQ(ParsePositionRecording(three).entries, ThreePositions()) << "oldest first";
}

TEST(PositionRecording, MalformedFilesAreRefusedByName)
{
  const qixBuffer good = BuildPositionRecording(ThreePositions(), "a.svs");
  struct Case {
    const char* name;
    std::size_t offset;
    int value;  // -1: cut the file to `offset` bytes
    const char* message;
  };
  // The good file has its records from byte 25 on and ends at 121. Cutting it at 40 leaves 15
  // bytes of the first record, and the 9 in byte 17 lifts the stored offset from 25 to 25 + 9 x
  // 256 = 2329, past the end.
  for (const Case& c : {Case{"short-header", 12, -1, "header"}, Case{"bad-signature", 3, '!', "signature"},
                        Case{"bad-version", 8, 2, "version"}, Case{"bad-record-size", 12, 31, "record size"},
                        Case{"offset-beyond-end", 17, 9, "offset"}, Case{"partial-record", 40, -1, "inside a record"}}) {
    qixBuffer bytes(good);
    if (c.value < 0)
      bytes.Resize(c.offset);
    else
      bytes.GetData()[c.offset] = static_cast<std::uint8_t>(c.value);
    try {
      ParsePositionRecording(bytes);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const qixException& e) {
      // The cases share one error code, so only the message shows which check refused the file.
      EXPECT_EQ(e.GetErrorCode(), 8) << c.name;
      EXPECT_NE(e.GetMessage().find(c.message), std::string::npos) << c.name << ": " << e.GetMessage();
    }
  }
}

TEST(PositionTables, NamesAndLengths)
{
  EXPECT_STREQ(PositionFieldNames[0], "physicalx");
  EXPECT_STREQ(PositionFieldNames[7], "relativeangle");
  EXPECT_STREQ(PositionFieldNames[9], "elevation");
  EXPECT_EQ(LengthSteps.front(), 10);
  EXPECT_EQ(LengthSteps[7], 2500);
  EXPECT_EQ(LengthSteps.back(), 1000000000);
  // Strictly rising, so a repeated length fails as well as a misplaced one.
  for (std::size_t i = 1; i < LengthSteps.size(); ++i)
    EXPECT_LT(LengthSteps[i - 1], LengthSteps[i]);
}

}  // namespace
