/*
 * Makes the four dialog calls against a backend held for the whole process: either none, or a
 * script that answers from a queue filled beforehand. The tests compare the returned paths and
 * reason, and in places the requests that the script recorded. As the backend is global, a test
 * must leave none behind: a guard resets it, or the script removes itself when destroyed.
 */
#include "platform/dialogs/ScriptedDialogs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

namespace dlg = platform::dialogs;
using testing::ElementsAre;
using testing::IsEmpty;

// Resets on entry as well, so that no backend from earlier answers and the once-only reason is due
// again.
struct NoBackend {
  NoBackend() { dlg::SetBackend({}); }
  ~NoBackend() { dlg::SetBackend({}); }
};

TEST(Dialogs, WithoutBackendEveryKindIsCancelledAndTheReasonComesOnce)
{
  NoBackend guard;
  dlg::Request request;
  request.title = "Open";
  const dlg::Answer first = dlg::OpenFile(request);
  EXPECT_THAT(first.paths, IsEmpty());
  EXPECT_THAT(first.unavailable, testing::HasSubstr("no dialog backend"));
  // The OpenFile call above has used up the reason for the other kinds too.
  for (const dlg::Answer& a : {dlg::OpenFiles(request), dlg::ChooseFolder(request), dlg::SaveFile(request)}) {
    EXPECT_THAT(a.paths, IsEmpty());
    EXPECT_EQ(a.unavailable, "");
  }
  // A new backend (here: none again) reports afresh.
  dlg::SetBackend({});
  EXPECT_NE(dlg::SaveFile(request).unavailable, "");
}

TEST(Dialogs, ScriptedBackendAnswersInOrderAndKeepsEachRequest)
{
  dlg::ScriptedDialogs scripted;
  scripted.Install();
  scripted.QueueAnswer({"/a/one.svs", "/a/two.svs"});
  scripted.QueueCancel();
  scripted.QueueAnswer({"/b/\xff\xfe.tif"});  // not UTF-8: passed as it is

  dlg::Request request;
  request.title = "Title";
  request.initialFolder = "/home/u";
  request.defaultName = "name";
  request.defaultExtension = "tif";
  request.filters = {{"JPEG", {"jpg", "jpeg"}, "*.jpg;*.jpeg"}, {"TIFF", {"tif"}, "*.tif"}};
  request.filterIndex = 2;
  request.confirmOverwrite = true;
  request.parent = 0x4200001;

  EXPECT_THAT(dlg::OpenFiles(request).paths, ElementsAre("/a/one.svs", "/a/two.svs"));
  EXPECT_THAT(dlg::ChooseFolder(request).paths, IsEmpty());
  EXPECT_THAT(dlg::SaveFile(request).paths, ElementsAre("/b/\xff\xfe.tif"));
  EXPECT_THAT(dlg::OpenFile(request).paths, IsEmpty());  // nothing queued: cancelled

  // The call that found the queue empty counts as well: 4 calls against 3 queued entries.
  ASSERT_EQ(scripted.Calls(), 4u);
  const auto requests = scripted.Requests();
  // The kind comes from the function called, as one request object went into all four.
  EXPECT_EQ(requests[0].kind, dlg::Kind::OpenFiles);
  EXPECT_EQ(requests[1].kind, dlg::Kind::Folder);
  EXPECT_EQ(requests[2].kind, dlg::Kind::Save);
  EXPECT_EQ(requests[3].kind, dlg::Kind::OpenFile);
  const dlg::Request last = *scripted.LastRequest();
  EXPECT_EQ(last.title, "Title");
  EXPECT_EQ(last.initialFolder, "/home/u");
  EXPECT_EQ(last.defaultName, "name");
  EXPECT_EQ(last.defaultExtension, "tif");
  ASSERT_EQ(last.filters.size(), 2u);
  EXPECT_EQ(last.filters[0].name, "JPEG");
  EXPECT_THAT(last.filters[0].extensions, ElementsAre("jpg", "jpeg"));
  EXPECT_EQ(last.filters[0].pattern, "*.jpg;*.jpeg");
  EXPECT_EQ(last.filterIndex, 2);
  EXPECT_TRUE(last.confirmOverwrite);
  EXPECT_EQ(last.parent, 0x4200001u);
}

TEST(Dialogs, SinglePicksAnswerOnePathAtMost)
{
  dlg::ScriptedDialogs scripted;
  scripted.Install();
  // Each call uses up a whole entry. Were "/y" left over from the first, SaveFile would answer it
  // instead of "/x".
  scripted.QueueAnswer({"/x", "/y"});
  scripted.QueueAnswer({"/x", "/y"});
  EXPECT_THAT(dlg::OpenFile({}).paths, ElementsAre("/x"));
  EXPECT_THAT(dlg::SaveFile({}).paths, ElementsAre("/x"));
}

TEST(Dialogs, BackendFailureIsReportedOnceAndTypeChangesReachTheCaller)
{
  dlg::ScriptedDialogs scripted;
  scripted.Install();
  scripted.QueueUnavailable("no display");
  scripted.QueueUnavailable("no display");
  EXPECT_EQ(dlg::OpenFile({}).unavailable, "no display");
  EXPECT_EQ(dlg::OpenFile({}).unavailable, "");

  std::vector<std::uint64_t> seen;
  dlg::Request request;
  request.onTypeChange = [&](std::uint64_t window) { seen.push_back(window); };
  // Queued ahead of the answer: the one SaveFile call passes 77 to the callback and then returns
  // "/p".
  scripted.QueueTypeChange(77);
  scripted.QueueAnswer({"/p"});
  EXPECT_THAT(dlg::SaveFile(request).paths, ElementsAre("/p"));
  EXPECT_THAT(seen, ElementsAre(77u));
}

TEST(Dialogs, DestroyedScriptRemovesItself)
{
  {
    dlg::ScriptedDialogs scripted;
    scripted.Install();
    EXPECT_TRUE(dlg::HasBackend());
  }
  EXPECT_FALSE(dlg::HasBackend());
}

TEST(Dialogs, CallsFromSeveralThreadsAreEachAnswered)
{
  dlg::ScriptedDialogs scripted;
  scripted.Install();
  // All answers are queued before a thread starts, because an empty queue cancels instead of
  // waiting. A call that took two entries would leave another with none, and the sum of paths
  // would fall below 8.
  for (int i = 0; i < 8; ++i)
    scripted.QueueAnswer({"/f"});
  std::vector<std::thread> threads;
  std::atomic<int> answered{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] { answered += static_cast<int>(dlg::OpenFile({}).paths.size()); });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(answered.load(), 8);
  EXPECT_EQ(scripted.Calls(), 8u);
}

}  // namespace
