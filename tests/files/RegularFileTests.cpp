// Opening refuses what is not a regular file, at once: a FIFO would
// otherwise block the opening thread until some writer appeared.
#include "files/qixFile.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

int OpenCode(const qixFilename& name, int flags)
{
  try {
    qixPosixFileAccessor accessor(name, flags);
  } catch (const qixException& e) {
    return e.GetErrorCode();
  }
  return 0;
}

TEST(RegularFile, FifosAndDevicesAreRefusedWithoutBlocking)
{
  const fs::path fifo = qixtest::TempDir("regular-file") / "link.qixh";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const qixFilename name(fifo.string());
  ::alarm(60);  // a blocking open ends the program instead of hanging it
  {
    qixtest::LogCapture log;
    EXPECT_EQ(OpenCode(name, FileRead), 3);
    const auto lines = log.Get();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Failed to open file " + name + " (not a regular file)");
  }
  EXPECT_EQ(OpenCode(name, FileWrite), 3);
  EXPECT_EQ(OpenCode(name, FileRead | FileWrite), 3);
  EXPECT_EQ(OpenCode(qixFilename("/dev/null"), FileRead), 3);
  EXPECT_FALSE(qixPosixFileAccessor(name, FileRead | FileNoThrow).IsOpen());
  ::alarm(0);
  // A regular file still opens and reads after the check.
  const fs::path plain = fifo.parent_path() / "plain.txt";
  qixtest::WriteBytes(plain, "abc");
  qixPosixFileAccessor accessor(qixFilename(plain.string()), FileRead);
  char text[3] = {};
  EXPECT_EQ(accessor.Read(text, 3, "plain"), 3u);
  EXPECT_EQ(std::string(text, 3), "abc");
}

}  // namespace
