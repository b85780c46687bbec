/*
 * Checks that a window onto part of a file reads, seeks and writes like a file of its own, that an
 * offset and a size pack into eight bytes, and that zlib streams inflate exactly or fail with
 * fixed messages. The region tests open a 1000-byte container whose byte values reveal their
 * offsets, so a single byte shows where a read really landed. Expected failures pass through
 * Raised, which turns an exception into a value whose code and message can be compared. The
 * inflate tests rebuild the plain text in code and compare it with what comes out of the
 * compressed fixtures.
 */
#include "files/qixFileRegion.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/ZlibFixtures.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Hands the caught exception back by value so that one call can be checked for code and text. If
// nothing is thrown, the test is marked as failed and a default exception keeps the caller's
// comparisons running.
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

// The plain text behind zlibfixtures::kRows, built as the Python script did.
std::string RowsText()
{
  std::string out;
  for (int i = 0; out.size() < 4000; ++i) {
    char line[64];
    // Word lengths run 1, 8, 7, 6 and so on, and the repeat count cycles through 1, 2, 3. Row 0 is
    // "a", row 1 is "abcdefgh" twice. The longest row has 11 + 24 + 1 = 36 characters, so it fits
    // the 64-byte line.
    const std::string word = std::string("abcdefgh").substr(0, (i * 7) % 8 + 1);
    std::string repeated;
    for (int k = 0; k < i % 3 + 1; ++k)
      repeated += word;
    std::snprintf(line, sizeof line, "row %05d: %s\n", i, repeated.c_str());
    out += line;
  }
  // The loop stops after the row that reaches 4000 bytes, so the last row is usually cut in the
  // middle.
  return out.substr(0, 4000);
}

qixBuffer BufferOf(const unsigned char* bytes, size_t size)
{
  qixBuffer buffer;
  buffer.Assign(bytes, size, "input");
  return buffer;
}

// A 1000-byte file whose byte i is i % 251.
qixFilename MakeCountingFile()
{
  std::string bytes(1000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i % 251);
  const fs::path path = qixtest::TempDir("region") / "container.bin";
  qixtest::WriteBytes(path, bytes);
  return qixFilename(path.string());
}

TEST(FileRegion, ReadsAndSeeksStayInsideTheRegion)
{
  qixLocalFile container(MakeCountingFile());
  // The region covers container offsets 100 to 149. All of them are below 251, so each byte value
  // equals its container offset.
  qixFileRegion region(&container, 100, 50);
  EXPECT_EQ(region.GetSize(), 50);
  EXPECT_EQ(region.GetFilename(), container.GetFilename());
  // The container exists on disk, yet the region itself answers with an invalid date.
  EXPECT_FALSE(region.GetFileDate(1, FileDateNoThrow).IsValid());

  qixFileAccessor a = region.OpenRead();
  EXPECT_EQ(a.Tell(), 0);
  EXPECT_EQ(a.GetSize(), 50);
  unsigned char bytes[80] = {};
  // A read longer than the region is cut to its 50 bytes, and a further read at the end returns 0
  // instead of throwing.
  EXPECT_EQ(a.Read(bytes, 80, "tile"), 50u);
  EXPECT_EQ(bytes[0], 100);
  EXPECT_EQ(bytes[49], 149);
  EXPECT_EQ(a.Tell(), 50);
  EXPECT_EQ(a.Read(bytes, 1, "tile"), 0u);

  struct SeekCase {
    std::int64_t offset;
    int origin;
    std::int64_t expected;
  };
  // The rows share one accessor and start at position 50, so their order matters: {5, SeekCurrent}
  // gives 15 only because the row before it left the position at 10. Targets outside 0 to 50 are
  // clamped, as with 15 + 100, which ends at 50. The INT64_MAX row starts from 50, where a plain
  // 64-bit addition would overflow.
  const SeekCase seeks[] = {
      {-10, SeekBegin, 0},  {10, SeekBegin, 10},   {5, SeekCurrent, 15},  {100, SeekCurrent, 50},
      {0, SeekEnd, 50},     {-20, SeekEnd, 30},    {-500, SeekCurrent, 0}, {60, SeekBegin, 50},
      {INT64_MAX, SeekCurrent, 50},
  };
  for (const SeekCase& s : seeks) {
    SCOPED_TRACE(testing::Message() << s.offset << " from " << s.origin);
    a.GetAccessor()->Seek(s.offset, s.origin);
    EXPECT_EQ(a.Tell(), s.expected);
  }
  a.Seek(-20, SeekEnd);
  // Position 30 leaves 20 bytes, the first of them at container offset 100 + 30 = 130.
  EXPECT_EQ(a.Read(bytes, 80, "tail"), 20u);
  EXPECT_EQ(bytes[0], 130);
  // An unknown origin is refused with an exception, unlike an offset out of range, which is
  // clamped.
  const qixException e = Raised([&] { a.GetAccessor()->Seek(0, 3); });
  EXPECT_EQ(e.GetErrorCode(), 8);
  EXPECT_EQ(e.GetMessage(), "Invalid seek type 3");

  // Whole-content reads see the region only.
  qixFileAccessor b = region.OpenRead(0, 40);
  // Opened at position 40, the accessor has 10 bytes left, starting at container offset 140.
  const qixBuffer rest = b.ReadBuffer("rest");
  ASSERT_EQ(rest.GetSize(), 10u);
  EXPECT_EQ(rest.GetData()[0], 140);
}

TEST(FileRegion, UnboundedRegionsAndRegionsPastTheEnd)
{
  qixLocalFile container(MakeCountingFile());
  // Size 0 means up to the end of the container. The region keeps reporting 0, while its accessor
  // works out 1000 - 990 = 10.
  qixFileRegion open(&container, 990, 0);
  EXPECT_EQ(open.GetSize(), 0);
  qixFileAccessor a = open.OpenRead();
  EXPECT_EQ(a.GetSize(), 10);
  unsigned char bytes[64];
  EXPECT_EQ(a.ReadBuffer("rest").GetSize(), 10u);
  a.Seek(-100, SeekCurrent);
  EXPECT_EQ(a.Tell(), 0);  // never before the start
  a.Seek(-4, SeekEnd);
  EXPECT_EQ(a.Tell(), 6);

  // A region beyond the underlying file ends in its short-read error.
  qixFileRegion beyond(&container, 980, 50);
  qixFileAccessor b = beyond.OpenRead();
  // The 30 bytes lie within the declared 50, so the region does not shorten the request. The
  // container has only 20 bytes after offset 980, and the shortfall throws; with FileNoThrow the
  // same read returns 20.
  EXPECT_EQ(Raised([&] { b.Read(bytes, 30, "tile"); }).GetErrorCode(), 4);
  qixFileAccessor quiet = beyond.OpenRead(FileNoThrow);
  EXPECT_EQ(quiet.Read(bytes, 30, "tile"), 20u);

  const std::unique_ptr<qixFileRegion> copy = beyond.Clone();
  EXPECT_EQ(copy->GetOffset(), 980);
  EXPECT_EQ(copy->GetSize(), 50);
  // The copy points to the same container object, which must therefore outlive both regions.
  EXPECT_EQ(copy->GetUnderlyingFile(), &container);
  copy->SetSize(5);
  EXPECT_EQ(copy->OpenRead().GetSize(), 5);
  EXPECT_TRUE(dynamic_cast<qixFileRegion*>(static_cast<qixFile*>(copy.get())) != nullptr);
}

TEST(FileRegion, WritesAreClampedToo)
{
  const qixFilename name = MakeCountingFile();
  qixLocalFile container(name);
  qixFileRegion region(&container, 10, 4);
  {
    // The inner block destroys the accessor before the file is read back from disk.
    qixFileAccessor w = region.OpenAccessor(FileWrite, 0);
    EXPECT_EQ(w.WriteString("ABCDEFG", "patch"), 4u);
  }
  const std::string bytes = qixtest::ReadBytes(name.c_str());
  EXPECT_EQ(bytes.substr(10, 4), "ABCD");
  // The byte just behind the region still holds its old value, and the length check shows that
  // opening for writing did not truncate the container.
  EXPECT_EQ(static_cast<unsigned char>(bytes[14]), 14);
  EXPECT_EQ(bytes.size(), 1000u);
}

TEST(FileRange, PacksFortyAndTwentyFourBits)
{
  // The limits are 2^40 - 1 and 2^24 - 1. Together the fields take 64 bits, hence the size of 8
  // bytes checked below.
  const qixFileRange largest(qixFileRange::kMaxOffset, qixFileRange::kMaxSize);
  EXPECT_EQ(largest.GetOffset(), 1099511627775LL);
  EXPECT_EQ(largest.GetSize(), 16777215);
  // Both fields hold varied digits, so bits leaking from one into the other would change a result.
  const qixFileRange mixed(0x12345678ABLL, 0xABCDEF);
  EXPECT_EQ(mixed.GetOffset(), 0x12345678ABLL);
  EXPECT_EQ(mixed.GetSize(), 0xABCDEF);
  EXPECT_EQ(sizeof(qixFileRange), 8u);

  // Each pair breaks one bound: one past either maximum, or one below zero. IsValid and the
  // constructor must agree on all of them.
  const std::pair<std::int64_t, std::int64_t> refused[] = {
      {1LL << 40, 1}, {0, 1 << 24}, {-1, 0}, {0, -1}};
  for (const auto& [offset, size] : refused) {
    SCOPED_TRACE(offset);
    EXPECT_FALSE(qixFileRange::IsValid(offset, size));
    const qixException e = Raised([&] { qixFileRange(offset, size); });
    EXPECT_EQ(e.GetErrorCode(), 8);
  }
  EXPECT_EQ(Raised([] { qixFileRange(1LL << 40, 1); }).GetMessage(),
            "Offset and/or size out of range, offset = 1099511627776, size = 1");

  qixLocalFile container(MakeCountingFile());
  const qixFileRegion region(&container, qixFileRange(100, 50));
  const qixFileRange back(region);
  EXPECT_EQ(back.GetOffset(), 100);
  EXPECT_EQ(back.GetSize(), 50);
}

TEST(Inflate, PythonZlibStreamsInflateExactly)
{
  const qixBuffer rows = InflateBuffer(BufferOf(zlibfixtures::kRows, sizeof zlibfixtures::kRows));
  EXPECT_EQ(rows.GetName(), "zlib output buffer");
  // The size is asserted first, so a wrong length ends the test before the contents are compared.
  ASSERT_EQ(rows.GetSize(), 4000u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rows.GetData()), rows.GetSize()), RowsText());

  const qixBuffer zeros = InflateBuffer(BufferOf(zlibfixtures::kZeros, sizeof zlibfixtures::kZeros));
  ASSERT_EQ(zeros.GetSize(), 100000u);
  EXPECT_EQ(std::count(zeros.GetData(), zeros.GetEnd(), 0), 100000);

  // A valid stream may inflate to nothing. That differs from an input of no bytes, which is an
  // error in the next test.
  EXPECT_EQ(InflateBuffer(BufferOf(zlibfixtures::kEmpty, sizeof zlibfixtures::kEmpty)).GetSize(), 0u);
  // A limit that the output meets exactly is enough.
  EXPECT_EQ(InflateBuffer(BufferOf(zlibfixtures::kZeros, sizeof zlibfixtures::kZeros), 100000).GetSize(),
            100000u);
}

TEST(Inflate, BadStreamsGiveZlibErrors)
{
  struct Case {
    const char* label;
    qixBuffer input;
    std::int64_t limit;
    const char* message;
  };
  const std::string garbage = "these bytes are not a zlib stream";
  // In zlib, -3 is a data error and -5 a buffer error, here meaning that the input ended before
  // the stream did. The last case is a valid stream of 100000 bytes that is stopped by its limit
  // of 65536.
  Case cases[] = {
      {"garbage", BufferOf(reinterpret_cast<const unsigned char*>(garbage.data()), garbage.size()), 0,
       "Inflate failed - zlib returned error code -3"},
      {"truncated", BufferOf(zlibfixtures::kRows, sizeof zlibfixtures::kRows - 40), 0,
       "Inflate failed - zlib returned error code -5"},
      {"empty-input", qixBuffer(), 0, "Inflate failed - zlib returned error code -5"},
      {"over-limit", BufferOf(zlibfixtures::kZeros, sizeof zlibfixtures::kZeros), 65536,
       "Inflate failed - output exceeds 65536 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const qixException e = Raised([&] { InflateBuffer(c.input, c.limit); });
    // All four failures share code 1, so only the message tells them apart.
    EXPECT_EQ(e.GetErrorCode(), 1);
    EXPECT_EQ(e.GetMessage(), c.message);
  }
}

}  // namespace
