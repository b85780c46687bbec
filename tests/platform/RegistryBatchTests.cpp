/*
 * Checks that a batch turns several store changes into one all-or-nothing step. A fixture points
 * the store at a temp folder named after the running test, and its helpers read and write through
 * the ordinary free functions, which take part in whatever batch their own thread has open. Other
 * threads and forked child processes act as outside observers. Children are forked before the
 * batch begins, or open their own, so none inherits an open one.
 */
#include "platform/registry/Registry.h"

#include "tests/common/TestData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <thread>

namespace reg = platform::registry;
using reg::Batch;
using reg::Code;
using reg::Root;
using reg::Value;
using testing::ElementsAre;

namespace {

constexpr Root kUser = Root::CurrentUser;

class RegistryBatch : public testing::Test {
protected:
  void SetUp() override
  {
    folder_ = qixtest::TempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
    reg::SetStoreFolder(folder_);
  }
  void TearDown() override { reg::SetStoreFolder({}); }

  // Gives no value for any failed read, so a missing key, a missing value and a real error look
  // alike to the caller.
  static std::optional<std::string> Text(std::string_view path, std::string_view name)
  {
    Value v;
    if (!reg::GetValue(kUser, path, name, v).ok())
      return std::nullopt;
    return v.AsString();
  }
  // A failed ASSERT here returns from Put() only; it marks the test as failed, but the test body
  // runs on.
  static void Put(std::string_view path, std::string_view name, std::string_view text)
  {
    ASSERT_TRUE(reg::CreateKey(kUser, path).ok());
    ASSERT_TRUE(reg::SetValue(kUser, path, name, Value::FromString(text)).ok());
  }
  // Names come in the order ListValues() gives them, and the ElementsAre checks depend on that
  // order.
  static std::vector<std::string> ValueNames(std::string_view path)
  {
    std::vector<reg::NamedValue> values;
    EXPECT_TRUE(reg::ListValues(kUser, path, values).ok()) << path;
    std::vector<std::string> names;
    for (const auto& v : values)
      names.push_back(v.name);
    return names;
  }

  // Forks a child that waits for Go() and then runs `body`; Wait() gives
  // its exit code. Forking before a batch opens keeps the child clear of it.
  class Child final {
  public:
    template <class Body>
    explicit Child(Body&& body)
    {
      // On failure pid_ stays -1 and Wait() reports -1.
      if (::pipe(go_) != 0)
        return;
      // The child stays in the read until Go() writes its byte. Exit code 2 means the read did not
      // deliver that byte, as distinct from the 0 and 1 the bodies return.
      pid_ = ::fork();
      if (pid_ == 0) {
        char byte = 0;
        // No exit handlers: the parent owns the temp folder.
        ::_exit(::read(go_[0], &byte, 1) == 1 ? body() : 2);
      }
    }
    ~Child()
    {
      ::close(go_[0]);
      ::close(go_[1]);
    }
    void Go() { EXPECT_EQ(::write(go_[1], "g", 1), 1); }
    // Gives -1 when there was no fork or the child was killed by a signal, so neither passes for
    // exit code 0. Call it once: the first call reaps the child.
    int Wait()
    {
      int status = 0;
      if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_ || !WIFEXITED(status))
        return -1;
      return WEXITSTATUS(status);
    }

  private:
    int go_[2] = {-1, -1};
    pid_t pid_ = -1;
  };

  std::filesystem::path folder_;
};

TEST_F(RegistryBatch, CommitStoresEverythingAndRollbackNothing)
{
  Put("k", "old", "1");
  for (int end = 0; end < 3; ++end) {  // commit, roll back, destroy while open
    {
      // The inner block makes the destructor run before the checks below; in the last pass it is
      // what drops the batch.
      Batch batch;
      ASSERT_TRUE(batch.Begin(kUser).ok());
      ASSERT_TRUE(reg::DeleteKeyTree(kUser, "k").ok());
      ASSERT_TRUE(reg::CreateKey(kUser, "k\\sub").ok());
      ASSERT_TRUE(reg::SetValue(kUser, "k", "new", Value::FromString("2")).ok());
      // The batch's own thread reads its changes.
      EXPECT_EQ(Text("k", "new"), "2");
      EXPECT_FALSE(Text("k", "old"));
      if (end == 0)
        EXPECT_TRUE(batch.Commit().ok());
      else if (end == 1)
        batch.Rollback();
      EXPECT_EQ(batch.IsOpen(), end == 2);
    }
    if (end == 0) {
      EXPECT_THAT(ValueNames("k"), ElementsAre("new"));
      EXPECT_TRUE(reg::KeyExists(kUser, "k\\sub").ok());
      ASSERT_TRUE(reg::DeleteKeyTree(kUser, "k").ok());
      Put("k", "old", "1");
    } else {
      EXPECT_THAT(ValueNames("k"), ElementsAre("old")) << end;
      EXPECT_EQ(reg::KeyExists(kUser, "k\\sub").code, Code::NotFound) << end;
    }
  }
}

TEST_F(RegistryBatch, FailedCallsChangeNothingAndTheBatchGoesOn)
{
  Put("a\\b", "v", "x");
  Batch batch;
  ASSERT_TRUE(batch.Begin(kUser).ok());
  ASSERT_TRUE(reg::SetValue(kUser, "a", "first", Value::FromString("1")).ok());
  // Three different refusals: an absent key, a key that still has a subkey, and a path with an
  // empty part. None may undo "first" or block "second".
  EXPECT_EQ(reg::SetValue(kUser, "missing", "v", Value::FromString("1")).code, Code::NotFound);
  EXPECT_EQ(reg::DeleteKey(kUser, "a").code, Code::HasSubkeys);
  EXPECT_EQ(reg::CreateKey(kUser, "a\\\\b").code, Code::InvalidName);
  ASSERT_TRUE(reg::SetValue(kUser, "a", "second", Value::FromString("2")).ok());
  ASSERT_TRUE(batch.Commit().ok());
  EXPECT_THAT(ValueNames("a"), ElementsAre("first", "second"));
  EXPECT_EQ(Text("a\\b", "v"), "x");
}

TEST_F(RegistryBatch, NestedBatchesAreSavepoints)
{
  Put("k", "outer", "0");
  Batch outer;
  ASSERT_TRUE(outer.Begin(kUser).ok());
  ASSERT_TRUE(reg::SetValue(kUser, "k", "outer", Value::FromString("1")).ok());
  {
    Batch kept;
    ASSERT_TRUE(kept.Begin(kUser).ok());
    ASSERT_TRUE(reg::SetValue(kUser, "k", "kept", Value::FromString("2")).ok());
    // The outer batch cannot end while an inner one is open.
    EXPECT_EQ(outer.Commit().code, Code::Misuse);
    EXPECT_TRUE(kept.Commit().ok());
  }
  {
    // Destroyed while open, it undoes its own change only; those of the outer batch and of the
    // inner one already committed stay.
    Batch dropped;
    ASSERT_TRUE(dropped.Begin(kUser).ok());
    ASSERT_TRUE(reg::SetValue(kUser, "k", "dropped", Value::FromString("3")).ok());
  }
  EXPECT_THAT(ValueNames("k"), ElementsAre("outer", "kept"));
  ASSERT_TRUE(outer.Commit().ok());
  EXPECT_THAT(ValueNames("k"), ElementsAre("outer", "kept"));
  EXPECT_EQ(Text("k", "outer"), "1");

  // Rolling back an outer batch ends the inner one with it.
  Batch again;
  ASSERT_TRUE(again.Begin(kUser).ok());
  Batch inner;
  ASSERT_TRUE(inner.Begin(kUser).ok());
  ASSERT_TRUE(reg::SetValue(kUser, "k", "late", Value::FromString("4")).ok());
  again.Rollback();
  EXPECT_EQ(inner.Commit().code, Code::Misuse);
  EXPECT_FALSE(Text("k", "late"));
}

TEST_F(RegistryBatch, MisuseIsRefused)
{
  Batch never;
  EXPECT_EQ(never.Commit().code, Code::Misuse);
  never.Rollback();

  Batch read;
  ASSERT_TRUE(read.Begin(kUser, Batch::Mode::Read).ok());
  // An open batch cannot be begun again, and while a read batch is open on this thread both a
  // change and a write batch are refused.
  EXPECT_EQ(read.Begin(kUser).code, Code::Misuse);
  EXPECT_EQ(reg::CreateKey(kUser, "k").code, Code::Misuse);
  Batch write;
  EXPECT_EQ(write.Begin(kUser).code, Code::Misuse);
  EXPECT_FALSE(write.IsOpen());
  // Another thread cannot end this thread's batch.
  reg::Status fromThread;
  std::thread([&] { fromThread = read.Commit(); }).join();
  EXPECT_EQ(fromThread.code, Code::Misuse);
  EXPECT_TRUE(read.Commit().ok());
  // A read batch on a store that does not exist creates nothing.
  EXPECT_FALSE(std::filesystem::exists(reg::StoreFile(kUser)));
}

TEST_F(RegistryBatch, OthersSeeNothingUntilCommit)
{
  Put("k", "v", "old");
  Child reader([] { return Text("k", "v") == "old" ? 0 : 1; });
  Batch batch;
  ASSERT_TRUE(batch.Begin(kUser).ok());
  ASSERT_TRUE(reg::SetValue(kUser, "k", "v", Value::FromString("new")).ok());

  std::optional<std::string> seenByThread;
  // A batch belongs to the thread that began it, so this thread reads the committed store just as
  // another process would.
  std::thread([&] { seenByThread = Text("k", "v"); }).join();
  EXPECT_EQ(seenByThread, "old");
  reader.Go();
  EXPECT_EQ(reader.Wait(), 0);

  ASSERT_TRUE(batch.Commit().ok());
  std::thread([&] { seenByThread = Text("k", "v"); }).join();
  EXPECT_EQ(seenByThread, "new");
}

TEST_F(RegistryBatch, ReadBatchSeesOneState)
{
  Put("k", "v", "1");
  Child writer([] { return reg::SetValue(kUser, "k", "v", Value::FromString("2")).ok() ? 0 : 1; });
  Batch read;
  ASSERT_TRUE(read.Begin(kUser, Batch::Mode::Read).ok());
  EXPECT_EQ(Text("k", "v"), "1");
  writer.Go();
  // The writer cannot commit while the batch reads; the batch sees no change.
  EXPECT_EQ(Text("k", "v"), "1");
  // Must come before Wait(): the writer cannot finish its change until the read batch ends.
  ASSERT_TRUE(read.Commit().ok());
  EXPECT_EQ(writer.Wait(), 0);
  EXPECT_EQ(Text("k", "v"), "2");
}

// A process that dies in the middle of a batch leaves the store as it was
// before the batch, and the next writer goes on from there.
TEST_F(RegistryBatch, ProcessKilledMidBatchLeavesTheOldState)
{
  Put("map", "a", "old a");
  ASSERT_TRUE(reg::SetValue(kUser, "map", "b", Value::FromString("old b")).ok());
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Batch batch;
    bool ok = batch.Begin(kUser).ok() && reg::DeleteKeyTree(kUser, "map").ok() &&
              reg::CreateKey(kUser, "map").ok();
    for (int i = 0; ok && i < 50; ++i)
      ok = reg::SetValue(kUser, "map", "n" + std::to_string(i), Value::FromString("new")).ok();
    const char byte = ok ? 'y' : 'n';
    [[maybe_unused]] const ssize_t n = ::write(ready[1], &byte, 1);
    // Staying alive here keeps the batch open and its destructor unrun until the kill.
    for (;;)
      ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  // Blocks until the child has made its changes, so the kill lands in the middle of the batch.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Checked only after the child is reaped, so a failed batch does not leave the process behind.
  EXPECT_EQ(byte, 'y');

  EXPECT_THAT(ValueNames("map"), ElementsAre("a", "b"));
  EXPECT_EQ(Text("map", "b"), "old b");
  // Shows that the dead process left no lock that stops the next writer.
  ASSERT_TRUE(reg::SetValue(kUser, "map", "c", Value::FromString("after")).ok());
  EXPECT_THAT(ValueNames("map"), ElementsAre("a", "b", "c"));
}

}  // namespace
