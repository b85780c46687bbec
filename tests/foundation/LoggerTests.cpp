#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kT0 = 1741940813;  // 2025-03-14

qixString Prefix(std::int64_t seconds)
{
  return qixDateTime(seconds).Format(17, qixDateTime::FlagNumericZone) + " ";
}

std::vector<std::string> ReadLines(const fs::path& path)
{
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// A clock that advances one second per time stamp, from kT0 + 1.
void UseSteppingClock(qixLogger& logger)
{
  auto next = std::make_shared<std::int64_t>(kT0);
  logger.SetClock([next] { return qixDateTime(++*next); });
}

TEST(Logger, BannerThenFoldedRepeats)
{
  const fs::path log = qixtest::TempDir("logger-fold") / "x.log";
  qixFileLogger logger(log.string());
  UseSteppingClock(logger);
  for (const char* text : {"A", "A", "A", "B", "b", "", ""})
    logger.WriteEntry(text);

  const std::vector<std::string> lines = ReadLines(log);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].rfind(Prefix(kT0 + 1), 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" process start ("), std::string::npos) << lines[0];
  const qixString t3 = Prefix(kT0 + 3);
  EXPECT_EQ(lines[1], Prefix(kT0 + 1) + "A [3x until " + t3.substr(0, t3.size() - 1) + "]");
  EXPECT_EQ(lines[2], Prefix(kT0 + 4) + "B");
  EXPECT_EQ(lines[3], Prefix(kT0 + 5) + "b");  // case matters
  const qixString t7 = Prefix(kT0 + 7);
  EXPECT_EQ(lines[4], Prefix(kT0 + 6) + " [2x until " + t7.substr(0, t7.size() - 1) + "]");
}

TEST(Logger, RepeatsAfterTheLastLineChangedAreAppended)
{
  const fs::path log = qixtest::TempDir("logger-lost") / "x.log";
  qixFileLogger logger(log.string());
  UseSteppingClock(logger);
  logger.WriteEntry("A");
  fs::remove(log);
  logger.WriteEntry("A");  // the file is gone: a plain new line
  logger.WriteEntry("A");  // folds over the line just written
  {
    std::ofstream other(log, std::ios::app);  // another process writes
    other << "foreign line\n";
  }
  logger.WriteEntry("A");
  const std::vector<std::string> lines = ReadLines(log);
  ASSERT_EQ(lines.size(), 3u);
  const qixString t3 = Prefix(kT0 + 3);
  EXPECT_EQ(lines[0], Prefix(kT0 + 1) + "A [3x until " + t3.substr(0, t3.size() - 1) + "]");
  EXPECT_EQ(lines[1], "foreign line");
  EXPECT_EQ(lines[2], Prefix(kT0 + 4) + "A");
}

TEST(Logger, PrivateFolderAndFileAndNoLinksFollowed)
{
  const fs::path root = qixtest::TempDir("logger-modes");
  const fs::path log = root / "state" / "ours" / "x.log";
  qixFileLogger logger(log.string());
  logger.WriteEntry("hello");
  struct stat info;
  ASSERT_EQ(::stat((root / "state" / "ours").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(log.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A log path that is a symbolic link is not written through.
  const fs::path target = root / "target.txt";
  std::ofstream(target).close();
  const fs::path link = root / "link.log";
  fs::create_symlink(target, link);
  qixFileLogger linked(link.string());
  linked.WriteEntry("must not arrive");
  EXPECT_EQ(fs::file_size(target), 0u);

  // A FIFO is not a log file either (and must not block the writer).
  const fs::path fifo = root / "fifo.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  qixFileLogger piped(fifo.string());
  piped.WriteEntry("must not block");
}

// Collects lines in memory; writing the entry "raise" raises a logged
// exception, as a failing write deep inside the file code would.
class MemoryLogger final : public qixLogger {
 public:
  MemoryLogger()
  {
    SetFoldRepeats(true);
    SetBanner(false);
  }
  std::vector<qixString> lines;
  bool raiseAlways = false;

 protected:
  void WriteLine(const qixString& line, const qixString& replacement) override
  {
    if (replacement.empty())
      lines.push_back(line);
    else
      lines.back() = replacement;
    if (raiseAlways || line.find("raise") != qixString::npos)
      qixException(8, "while writing", true);
  }
};

MemoryLogger* g_memoryLogger = nullptr;

void MemoryHook(const qixString& text)
{
  g_memoryLogger->WriteEntry(text);
}

class LoggerReentry : public testing::Test {
 protected:
  void SetUp() override
  {
    m_previousHook = GetExceptionLogHook();
    g_memoryLogger = &logger;
    SetExceptionLogHook(&MemoryHook);
  }
  void TearDown() override
  {
    SetExceptionLogHook(m_previousHook);
    g_memoryLogger = nullptr;
  }
  MemoryLogger logger;

 private:
  qixExceptionLogHook m_previousHook = nullptr;
};

TEST_F(LoggerReentry, ExceptionsLogThemselvesWhileAnEntryIsWritten)
{
  logger.SetClock([] { return qixDateTime(kT0); });
  logger.WriteEntry("raise");
  ASSERT_EQ(logger.lines.size(), 2u);
  EXPECT_EQ(logger.lines[0], Prefix(kT0) + "raise");
  EXPECT_EQ(logger.lines[1], Prefix(kT0) + "qixException thrown with error 8: Invalid parameter (while writing)");

  // A write that always fails cannot recurse without end: the nested entry
  // is written, its own failure is dropped.
  logger.raiseAlways = true;
  logger.WriteEntry("plain");
  EXPECT_EQ(logger.lines.size(), 4u);
}

TEST_F(LoggerReentry, ThreadsWithNestedEntriesNeitherDeadlockNorInterleave)
{
  constexpr int kThreads = 4;
  constexpr int kEntries = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < kEntries; ++i)
        logger.WriteEntry(FormatString("raise %d %d", t, i));
    });
  for (std::thread& thread : threads)
    thread.join();
  // Every entry is followed directly by its own exception's line.
  ASSERT_EQ(logger.lines.size(), static_cast<std::size_t>(2 * kThreads * kEntries));
  for (std::size_t i = 0; i < logger.lines.size(); i += 2) {
    EXPECT_NE(logger.lines[i].find(" raise "), qixString::npos) << logger.lines[i];
    EXPECT_NE(logger.lines[i + 1].find("qixException thrown with error 8"), qixString::npos);
  }
}

TEST(Logger, ProcessLoggerReceivesMessagesAndExceptions)
{
  const qixString path = GetLogFilePath();
  const char* dir = std::getenv("QIX_LOG_DIR");
  if (dir && *dir) {
    EXPECT_EQ(path.rfind(dir, 0), 0u) << path;
  }
  EXPECT_EQ(&GetLogger(), &GetLogger());

  const qixString marker = FormatString("marker %d", static_cast<int>(::getpid()));
  LogFormat("%s message", marker.c_str());
  qixException(9, marker, true);
  std::stringstream content;
  content << std::ifstream(path).rdbuf();
  EXPECT_NE(content.str().find(marker + " message"), std::string::npos);
  EXPECT_NE(content.str().find("qixException thrown with error 9: Type conversion out of range (" +
                               marker + ")"),
            std::string::npos);
}

TEST(Logger, LogFolderFollowsTheStateFolderRules)
{
  struct SavedVariable {
    const char* name;
    std::string value;
    bool set;
    explicit SavedVariable(const char* n) : name(n), set(std::getenv(n) != nullptr)
    {
      if (set)
        value = std::getenv(n);
    }
    ~SavedVariable()
    {
      if (set)
        ::setenv(name, value.c_str(), 1);
      else
        ::unsetenv(name);
    }
  };
  SavedVariable logDir("QIX_LOG_DIR"), state("XDG_STATE_HOME"), home("HOME");

  ::setenv("QIX_LOG_DIR", "/custom/logs", 1);
  EXPECT_EQ(GetLogFilePath().rfind("/custom/logs/", 0), 0u);
  ::unsetenv("QIX_LOG_DIR");
  ::setenv("XDG_STATE_HOME", "/state", 1);
  EXPECT_EQ(GetLogFilePath().rfind("/state/Veltrane/", 0), 0u) << GetLogFilePath();
  ::setenv("XDG_STATE_HOME", "relative", 1);  // ignored
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(GetLogFilePath().rfind("/home/someone/.local/state/Veltrane/", 0), 0u);
  EXPECT_TRUE(EndsWithNoCase(GetLogFilePath(), ".log"));
}

// Without a home folder the log goes into a private folder of the user in
// the temporary folder: never into a name that another user made first, a
// link, or a folder that others may write, which get a fresh folder of
// their own instead.
TEST(Logger, WithoutAHomeTheLogStaysInAPrivateFolder)
{
  struct SavedVariable {
    const char* name;
    std::string value;
    bool set;
    explicit SavedVariable(const char* n) : name(n), set(std::getenv(n) != nullptr)
    {
      if (set)
        value = std::getenv(n);
    }
    ~SavedVariable()
    {
      if (set)
        ::setenv(name, value.c_str(), 1);
      else
        ::unsetenv(name);
    }
  };
  SavedVariable logDir("QIX_LOG_DIR"), state("XDG_STATE_HOME"), home("HOME"), tmp("TMPDIR");
  ::unsetenv("QIX_LOG_DIR");
  ::unsetenv("XDG_STATE_HOME");
  ::unsetenv("HOME");
  const fs::path temporary = qixtest::TempDir("logger-no-home");
  ::setenv("TMPDIR", temporary.c_str(), 1);
  const fs::path own = temporary / ("Veltrane-" + std::to_string(::geteuid()));

  const auto folderOf = [](const qixString& path) { return fs::path(path.c_str()).parent_path(); };
  const auto isPrivate = [](const fs::path& folder) {
    struct stat info;
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 0777) == 0700;
  };
  const qixString path = GetLogFilePath();
  EXPECT_EQ(folderOf(path), own) << path;
  EXPECT_TRUE(isPrivate(own));
  EXPECT_TRUE(EndsWithNoCase(path, ".log"));
  EXPECT_EQ(GetLogFilePath(), path);  // the same folder again

  const fs::path elsewhere = qixtest::TempDir("logger-no-home-elsewhere");
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a link to another folder", [&] { fs::create_directory_symlink(elsewhere, own); }},
      {"a folder others may write", [&] {
         fs::create_directory(own);
         ::chmod(own.c_str(), 0777);
       }},
      {"a file", [&] { std::ofstream(own) << "theirs"; }},
      {"another user's folder", [&] {
         fs::create_directory(own);
         ::chmod(own.c_str(), 0700);
         if (::geteuid() == 0 && ::chown(own.c_str(), 65534, 65534) != 0)
           fs::remove(own);
       }},
  };
  for (const Case& c : cases) {
    if (std::string(c.name) == "another user's folder" && ::geteuid() != 0)
      continue;  // only root can hand a folder to another user
    SCOPED_TRACE(c.name);
    fs::remove_all(own);
    c.make();
    const fs::path folder = folderOf(GetLogFilePath());
    EXPECT_NE(folder, own);
    EXPECT_EQ(folder.parent_path(), temporary);
    EXPECT_EQ(folder.filename().string().rfind(own.filename().string() + "-", 0), 0u) << folder;
    EXPECT_TRUE(isPrivate(folder));
    EXPECT_TRUE(fs::is_empty(elsewhere));
  }
  fs::remove_all(own);
}

}  // namespace

// A log file that another user made first (in a shared folder), or that
// others may write, receives none of this user's lines.
TEST(Logger, ForeignOrOpenLogFilesAreNotWritten)
{
  const fs::path folder = qixtest::TempDir("logger-foreign");
  struct Case {
    const char* name;
    mode_t mode;
    bool otherOwner;
  };
  for (const Case& c : {Case{"world-writable.log", 0666, false}, Case{"group-writable.log", 0620, false},
                        Case{"other-owner.log", 0600, true}}) {
    SCOPED_TRACE(c.name);
    const fs::path log = folder / c.name;
    { std::ofstream(log) << "theirs\n"; }
    ASSERT_EQ(::chmod(log.c_str(), c.mode), 0);
    if (c.otherOwner && (::geteuid() != 0 || ::chown(log.c_str(), 65534, 65534) != 0))
      continue;  // only root can hand a file to another user
    qixFileLogger logger(log.string());
    logger.WriteEntry("mine");
    EXPECT_EQ(ReadLines(log), std::vector<std::string>{"theirs"});
  }
  // The user's own private log is written.
  const fs::path own = folder / "own.log";
  qixFileLogger logger(own.string());
  logger.WriteEntry("mine");
  EXPECT_FALSE(ReadLines(own).empty());
}
