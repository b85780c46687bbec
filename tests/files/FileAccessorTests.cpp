/*
 * Checks how a local file is opened, read, written and positioned, and which error code and
 * message a failure carries. The tests write small files with known bytes, act on them and compare
 * positions or content with offsets counted by hand. Failing calls run through Raised, which
 * returns the exception so that its code and text can be examined. The FileNoThrow variants stand
 * beside the raising ones, since that flag covers failed opens and short reads but not asking a
 * closed accessor for its position.
 */
#include "files/qixFile.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace fs = std::filesystem;

namespace {

qixFilename MakeFile(const char* folder, const char* name, const std::string& bytes)
{
  const fs::path path = qixtest::TempDir(folder) / name;
  qixtest::WriteBytes(path, bytes);
  return qixFilename(path.string());
}

// Runs the action and returns the exception it raised.
qixException Raised(const std::function<void()>& action)
{
  try {
    action();
  } catch (const qixException& e) {
    return e;
  }
  ADD_FAILURE() << "no exception";
  return qixException();
}

TEST(FileAccessor, OpeningSeeksOnlyWhenAsked)
{
  const qixFilename name = MakeFile("open", "f.bin", "0123456789");
  qixLocalFile file(name);
  EXPECT_EQ(file.OpenAccessor(FileRead, 0).Tell(), 0);
  EXPECT_EQ(file.OpenAccessor(FileRead, 5).Tell(), 5);
  // A negative offset counts as no offset: the accessor stays at the start instead of raising.
  EXPECT_EQ(file.OpenAccessor(FileRead, -1).Tell(), 0);
  qixFileAccessor a = file.OpenRead(0, 3);
  EXPECT_EQ(a.GetFile(), &file);
  char c = 0;
  a.Read(&c, 1, "one");
  EXPECT_EQ(c, '3');
  EXPECT_EQ(file.GetSize(), 10);
  EXPECT_EQ(a.GetSize32(), 10);
  EXPECT_EQ(a.Tell32(), 4);
  EXPECT_EQ(a.TellU32(), 4u);
  // A folder is not a file.
  EXPECT_EQ(Raised([&] { qixLocalFile(name.GetFolder()).OpenRead(); }).GetErrorCode(), 3);
}

TEST(FileAccessor, MissingFilesRaiseOrStayClosed)
{
  const qixFilename missing = MakeFile("missing", "present", "x").GetSibling("absent.svs");
  {
    qixtest::LogCapture log;
    const qixException e = Raised([&] { qixLocalFile(missing).OpenRead(); });
    EXPECT_EQ(e.GetErrorCode(), 3);
    // The exception carries just the file name; the system's reason goes to the log line.
    EXPECT_EQ(e.GetMessage(), missing);
    const auto lines = log.Get();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Failed to open file " + missing + " (No such file or directory)");
  }
  {
    qixtest::LogCapture log;
    // The start offset of 5 must not bring a seek on the closed accessor, which would raise code
    // 6.
    qixFileAccessor quiet = qixLocalFile(missing).OpenRead(FileNoThrow, 5);
    EXPECT_FALSE(quiet.IsOpen());
    EXPECT_TRUE(log.Get().empty());
    EXPECT_EQ(quiet.ReadString(), "");
    const qixException e = Raised([&] { quiet.Tell(); });
    EXPECT_EQ(e.GetErrorCode(), 6);
    EXPECT_EQ(e.GetMessage(), "attempt to access unopened file object");
    qixSimpleFile simple(missing, FileRead | FileNoThrow);
    EXPECT_FALSE(simple.IsOpen());
  }
  qixFileAccessor empty;
  EXPECT_FALSE(empty.IsOpen());
  EXPECT_EQ(Raised([&] { empty.GetSize(); }).GetErrorCode(), 6);
  EXPECT_NO_THROW(empty.Close());
}

TEST(FileAccessor, WritingKeepsOldContentUntilSetEof)
{
  const qixFilename name = MakeFile("write", "f.bin", "0123456789");
  {
    qixSimpleFile file(name, FileWrite);
    EXPECT_EQ(file.WriteString("abc", "head"), 3u);
    // Opening for writing cuts nothing off: three bytes are replaced and the other seven stay.
    EXPECT_EQ(file.GetSize(), 10);
  }
  EXPECT_EQ(qixtest::ReadBytes(name.c_str()), "abc3456789");
  {
    qixLocalFile local(name);
    qixFileAccessor w = local.OpenWrite();
    w.Seek(3);
    // Ends the file at the current position, 3, which leaves abc; the two bytes added at the end
    // then make abcXY.
    w.SetEof();
    EXPECT_EQ(w.GetSize(), 3);
    qixBuffer buffer;
    buffer.AssignText("XY", "two");
    w.Seek(0, SeekEnd);
    EXPECT_EQ(w.WriteBuffer(buffer, "tail"), 2u);
    EXPECT_EQ(w.WriteBuffer(qixBuffer(), "none"), 0u);
  }
  EXPECT_EQ(qixtest::ReadBytes(name.c_str()), "abcXY");
  // A new file is created by writing, and a read-only accessor cannot write.
  const qixFilename created = name.GetSibling("new.bin");
  qixSimpleFile(created, FileWrite).WriteString("n");
  EXPECT_EQ(qixtest::ReadBytes(created.c_str()), "n");
  qixSimpleFile reader(created, FileRead);
  const qixException e = Raised([&] { reader.WriteString("z", "label"); });
  EXPECT_EQ(e.GetErrorCode(), 5);
  EXPECT_EQ(e.GetMessage(), created + "#label");
}

TEST(FileAccessor, ShortReadsRaiseUnlessNoThrow)
{
  const qixFilename name = MakeFile("short", "f.bin", std::string(100, 'x'));
  qixLocalFile file(name);
  char buffer[200];
  qixFileAccessor strict = file.OpenRead(0, 90);
  // Ten bytes remain after offset 90. They are consumed before the exception is raised, so the
  // position moves to 100; the error number is 0 because reaching the end is no system error.
  const qixException e = Raised([&] { strict.Read(buffer, 100, "tile 7"); });
  EXPECT_EQ(e.GetErrorCode(), 4);
  EXPECT_EQ(e.GetMessage(), "Reading " + name + "#tile 7 failed with error 0");
  EXPECT_EQ(strict.Tell(), 100);
  qixFileAccessor unlabelled = file.OpenRead(0, 100);
  EXPECT_EQ(Raised([&] { unlabelled.Read(buffer, 1); }).GetMessage(),
            "Reading " + name + " failed with error 0");

  qixFileAccessor quiet = file.OpenRead(FileNoThrow, 90);
  EXPECT_EQ(quiet.Read(buffer, 100, "tile"), 10u);
  EXPECT_EQ(quiet.Read(buffer, 100, "tile"), 0u);
  // Past the end.
  quiet.Seek(1000);
  EXPECT_EQ(quiet.Read(buffer, 10, "tile"), 0u);
}

TEST(FileAccessor, SeekingAndSizeChecks)
{
  const qixFilename name = MakeFile("seek", "f.bin", "0123456789");
  qixLocalFile file(name);
  qixFileAccessor a = file.OpenRead();
  a.Seek(-2, SeekEnd);
  EXPECT_EQ(a.Tell(), 8);
  a.Seek(-3, SeekCurrent);
  EXPECT_EQ(a.Tell(), 5);
  a.Seek(-100, SeekCurrent);  // refused: stays
  EXPECT_EQ(a.Tell(), 5);
  qixException e = Raised([&] { a.Seek(5, 3); });
  EXPECT_EQ(e.GetErrorCode(), 8);
  EXPECT_EQ(e.GetMessage(), "invalid seek type");
  e = Raised([&] { a.SeekChecked(-1); });
  EXPECT_EQ(e.GetErrorCode(), 6);
  EXPECT_EQ(e.GetMessage(), "Seek operation out of range");
  // 2147483648 is one more than a signed 32-bit value can hold; the unsigned check below still
  // accepts 4294967295 and refuses the next number.
  e = Raised([&] { a.CheckSize32(2147483648LL); });
  EXPECT_EQ(e.GetErrorCode(), 7);
  EXPECT_EQ(e.GetMessage(), name);
  EXPECT_EQ(a.CheckSizeU32(4294967295LL), 4294967295LL);
  EXPECT_EQ(Raised([&] { a.CheckSizeU32(4294967296LL); }).GetErrorCode(), 7);
  a.Close();
  EXPECT_FALSE(a.IsOpen());
  EXPECT_EQ(Raised([&] { a.Seek(0); }).GetErrorCode(), 6);
}

TEST(FileAccessor, ReadStringDetectsByteOrderMarks)
{
  // A byte order mark decides the encoding even though mode is 0; without one, mode 1 reads
  // single-byte text, 2 reads UTF-16, and 0 or an unknown number passes the bytes on. A maxBytes
  // of 0 means no limit. Otherwise it counts from after a UTF-8 mark and is ignored for marked
  // UTF-16 text.
  struct Case {
    const char* label;
    std::string bytes;
    int mode;
    std::int64_t maxBytes;
    const char* expected;
  };
  // The literals are split after the mark because a, b and c are hex digits and would join the
  // escape. Strings with zero bytes need an explicit length, and the length 5 drops the last zero
  // to leave half a character.
  const Case cases[] = {
      {"utf8-mark", "\xEF\xBB\xBF" "abc", 0, 0, "abc"},
      {"utf8-mark-limited", "\xEF\xBB\xBF" "abcd", 0, 2, "ab"},
      {"utf16le-mark", std::string("\xFF\xFE" "a\0b\0", 6), 0, 0, "ab"},
      {"utf16le-mark-ignores-limit", std::string("\xFF\xFE" "a\0b\0", 6), 0, 2, "ab"},
      {"utf16be-mark", std::string("\xFE\xFF\0a\0b", 6), 0, 0, "ab"},
      {"utf16le-odd-byte", std::string("\xFF\xFE" "a\0b", 5), 0, 0, "a"},
      {"plain", "abc", 0, 0, "abc"},
      {"plain-limited", "abcd", 0, 2, "ab"},
      {"two-bytes", "ab", 0, 0, "ab"},
      {"one-byte", "a", 0, 0, "a"},
      {"empty", "", 0, 0, ""},
      {"ansi", "caf\xE9", 1, 0, "caf\xC3\xA9"},
      {"utf16-mode", std::string("a\0\xE9\0", 4), 2, 0, "a\xC3\xA9"},
      {"utf8-raw-mode", "caf\xC3\xA9", 0, 0, "caf\xC3\xA9"},
      {"unknown-mode-raw", "xyz", 7, 0, "xyz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const qixFilename name = MakeFile("bom", "f.txt", c.bytes);
    qixLocalFile file(name);
    qixFileAccessor a = file.OpenRead();
    EXPECT_EQ(a.ReadString(c.mode, c.maxBytes), c.expected);
    // Without a limit everything is consumed, including an odd last byte that yields no character.
    if (c.maxBytes == 0) {
      EXPECT_EQ(a.Tell(), a.GetSize());
    }
  }
  // Reading starts at the current position.
  const qixFilename name = MakeFile("bom", "g.txt", "xxabc");
  qixSimpleFile file(name, FileRead);
  file.Seek(2);
  EXPECT_EQ(file.ReadString(), "abc");
}

TEST(FileAccessor, ReadBufferTakesTheRestOrTheLimit)
{
  const qixFilename name = MakeFile("buffer", "f.bin", "0123456789");
  qixSimpleFile file(name, FileRead);
  file.Seek(4);
  // Takes offsets 4 to 7 and stops at 8, which leaves 8 and 9 for the unlimited read.
  const qixBuffer limited = file.ReadBuffer("four", 4);
  EXPECT_EQ(limited.GetName(), "four");
  ASSERT_EQ(limited.GetSize(), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(limited.GetData()), 4), "4567");
  const qixBuffer rest = file.ReadBuffer("rest");
  ASSERT_EQ(rest.GetSize(), 2u);
  EXPECT_EQ(rest.GetData()[1], '9');
  EXPECT_EQ(file.ReadBuffer("none").GetSize(), 0u);
  file.Seek(8);
  EXPECT_EQ(file.ReadBuffer("more than there is", 100).GetSize(), 2u);
}

// A file that knows no date.
class BareFile final : public qixFile {
 public:
  // Overriding only this and GetFilename leaves the size and date to the qixFile defaults under
  // test.
  std::unique_ptr<qixFileAccessorBase> Open(int flags) override
  {
    return std::make_unique<qixPosixFileAccessor>(m_name, flags);
  }
  qixFilename GetFilename() const override { return m_name; }
  qixFilename m_name;
};

TEST(FileAccessor, DefaultFileDateAndErrorTexts)
{
  BareFile bare;
  bare.m_name = MakeFile("bare", "f", "12345");
  EXPECT_EQ(bare.GetSize(), 5);
  EXPECT_FALSE(bare.GetFileDate(1, FileDateNoThrow).IsValid());
  const qixException e = Raised([&] { bare.GetFileDate(1, 0); });
  EXPECT_EQ(e.GetErrorCode(), 13);
  EXPECT_EQ(e.GetMessage(), "qixFile::GetFileDate");

  EXPECT_EQ(GetErrorText(ENOENT), "No such file or directory");
  // A number unknown to the system gives a numbered text. With a source named, 5 is not looked up
  // as a system error at all.
  EXPECT_EQ(GetErrorText(99999), "System Error 99999");
  EXPECT_EQ(GetErrorText(5, "libcurl"), "libcurl Error 5");
  EXPECT_EQ(GetErrorTextW(ENOENT), u"No such file or directory");
  // Nothing may come between this and the next line, as a library call could change errno.
  errno = EACCES;
  EXPECT_EQ(GetLastErrorText(), "Permission denied");
}

}  // namespace
