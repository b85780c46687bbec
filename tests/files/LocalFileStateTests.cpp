// What a local name holds, told apart before a reader opens it, and the
// sentence that says so.
#include "files/qixLocalFileState.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

struct StateCase {
  const char* name;
  qixLocalFileState::Kind kind;
  const char* text;  // after the quoted name
};

TEST(LocalFileState, EachKindHasItsOwnSentence)
{
  const fs::path folder = qixtest::TempDir("local-file-state");
  qixtest::WriteBytes(folder / "slide.svs", "II*\0");
  qixtest::WriteBytes(folder / "empty.svs", "");
  fs::create_directory(folder / "folder.svs");
  ASSERT_EQ(::mkfifo((folder / "pipe.svs").c_str(), 0666), 0);
  qixtest::WriteBytes(folder / "plain", "x");

  const StateCase cases[] = {
      {"slide.svs", qixLocalFileState::Readable, ""},
      {"empty.svs", qixLocalFileState::Empty, " is empty"},
      {"absent.svs", qixLocalFileState::Missing, " does not exist"},
      {"plain/below.svs", qixLocalFileState::Missing, " does not exist"},  // a file on the way
      {"folder.svs", qixLocalFileState::Folder, " is a folder, not a file"},
      {"pipe.svs", qixLocalFileState::NotRegular, " is not a regular file"},
  };
  for (const StateCase& c : cases) {
    const qixString name = (folder / c.name).string();
    const qixLocalFileState state = GetLocalFileState(qixFilename(name));
    EXPECT_EQ(state.kind, c.kind) << c.name;
    EXPECT_EQ(DescribeLocalFileState(name, state), *c.text ? "'" + name + "'" + c.text : qixString()) << c.name;
  }
  EXPECT_EQ(GetLocalFileState(qixFilename("")).kind, qixLocalFileState::Missing);
}

// Mode 000 keeps every user but the superuser out, so the check runs as
// another user when the tests run as root.
TEST(LocalFileState, AFileThatMayNotBeReadSaysWhy)
{
  const fs::path folder = qixtest::TempDir("local-file-state-locked");
  fs::permissions(folder, fs::perms::all);
  const fs::path locked = folder / "locked.svs";
  qixtest::WriteBytes(locked, "II*\0");
  fs::permissions(locked, fs::perms::none);
  const qixFilename name(locked.string());
  const int kind = qixtest::RunAsNobody([&] {
    const qixLocalFileState state = GetLocalFileState(name);
    return state.kind == qixLocalFileState::NotReadable && state.error == EACCES ? 1 : 2;
  });
  if (kind < 0)
    GTEST_SKIP() << "cannot run as another user here";
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(DescribeLocalFileState(name, {qixLocalFileState::NotReadable, EACCES}),
            "'" + name + "' cannot be read: Permission denied");
}

}  // namespace
