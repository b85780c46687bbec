/*
 * Checks a byte block that owns its memory: how it is allocated, resized, copied and handed over,
 * and how bad sizes and offsets are reported. Small helpers turn C text into a named block, turn a
 * block back into a string and catch the exception of a failing call, so the tests can compare
 * content, error code and message. Much of the checking is about what is left after an operation,
 * above all whether the block and its name survive, since the two do not always go together.
 */
#include "foundation/qixBuffer.h"
#include "foundation/qixColor.h"
#include "foundation/qixException.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Returns a copy of the exception, so that code and message can be checked after the handler ends.
// If nothing is thrown, the test is marked as failed but goes on with a default exception; an
// exception of another type passes through to the test framework.
template <class F>
qixException CaughtException(F&& action)
{
  try {
    action();
  } catch (const qixException& e) {
    return e;
  }
  ADD_FAILURE() << "no qixException was thrown";
  return qixException();
}

// The length comes from strlen, so the block has no terminator and ends before the first NUL in
// the text.
qixBuffer BufferOf(const char* bytes, const qixString& name = "block")
{
  qixBuffer b;
  b.Assign(bytes, std::strlen(bytes), name);
  return b;
}

// The explicit length keeps NUL bytes, which the comparisons with "x\0y" and with six zero bytes
// need.
qixString Text(const qixBuffer& b)
{
  return qixString(reinterpret_cast<const char*>(b.GetData()), b.GetSize());
}

TEST(Buffer, ConstructorNameLabelsFailureOnly)
{
  qixBuffer b(16, "tile");
  EXPECT_TRUE(b.IsAllocated());
  EXPECT_EQ(b.GetSize(), 16u);
  EXPECT_EQ(b.GetName(), "");
  EXPECT_EQ(b.GetEnd(), b.GetData() + 16);

  qixBuffer empty;
  EXPECT_FALSE(empty.IsAllocated());
  EXPECT_EQ(empty.GetSize(), 0u);

  qixBuffer zero(0, "zero");  // a zero-byte block is still a block
  EXPECT_TRUE(zero.IsAllocated());
  EXPECT_EQ(zero.GetSize(), 0u);
}

TEST(Buffer, SizesBeyond32BitsAreRefusedWhateverTheFlag)
{
  // 4294967296 is 2^32, the first size that 32 bits cannot hold. Passing false does not silence
  // this error.
  qixBuffer b = BufferOf("keep");
  qixException e = CaughtException([&] { b.Allocate(4294967296ull, "huge", false); });
  EXPECT_EQ(e.GetErrorCode(), 2);
  EXPECT_EQ(e.GetMessage(), "huge - requested buffer size 4.00 GB");
  EXPECT_FALSE(b.IsAllocated());  // Allocate drops the old block first

  // Cut to 32 bits this size would be 1, and a one-byte block would pass for the one requested.
  e = CaughtException([] { qixBuffer big(0x1'0000'0001ull, "ctor"); });
  EXPECT_EQ(e.GetErrorCode(), 2);
  EXPECT_EQ(e.GetMessage().rfind("ctor - requested buffer size ", 0), 0u);

  // Resize takes no name, so the message uses the one stored in the buffer.
  qixBuffer r = BufferOf("abcd", "pixels");
  e = CaughtException([&] { r.Resize(1ull << 33, false); });
  EXPECT_EQ(e.GetErrorCode(), 2);
  EXPECT_EQ(e.GetMessage(), "pixels - requested buffer size 8.00 GB");
  EXPECT_EQ(Text(r), "abcd");  // a failed resize keeps the old block
}

TEST(Buffer, GetPointerChecksEveryOffset)
{
  qixBuffer b(10, "x");
  EXPECT_EQ(b.GetPointer(0, true), b.GetData());
  EXPECT_EQ(b.GetPointer(9, true), b.GetData() + 9);
  // With false the offset may equal the size, which gives the end pointer; with true it must lie
  // on a byte of the block.
  EXPECT_EQ(b.GetPointer(10, false), b.GetData() + 10);
  // The last byte is 9, so 10 is the first offset refused. The low 32 bits of 2^40 are zero, so a
  // check on a shortened offset would let it through.
  for (std::int64_t offset : {std::int64_t(10), std::int64_t(-1), std::int64_t(1) << 40}) {
    qixException e = CaughtException([&] { b.GetPointer(offset, true); });
    EXPECT_EQ(e.GetErrorCode(), 8) << offset;
    EXPECT_EQ(e.GetMessage(), "qixBuffer::GetPointer") << offset;
  }
  qixBuffer empty;
  EXPECT_EQ(CaughtException([&] { empty.GetPointer(0, true); }).GetErrorCode(), 8);

  qixBuffer::BitPointer bit = b.GetBitPointer(3, 5);
  EXPECT_EQ(bit.byte, b.GetData() + 3);
  EXPECT_EQ(bit.bit, 5);
  EXPECT_EQ(CaughtException([&] { b.GetBitPointer(10, 0); }).GetErrorCode(), 8);
}

TEST(Buffer, ResizeKeepsLeadingBytes)
{
  qixBuffer b = BufferOf("wxyz");
  const std::uint8_t* before = b.GetData();
  EXPECT_TRUE(b.Resize(4));
  EXPECT_EQ(b.GetData(), before);  // same size: nothing happens
  EXPECT_TRUE(b.Resize(2));
  EXPECT_EQ(Text(b), "wx");
  EXPECT_TRUE(b.Resize(6));
  EXPECT_EQ(b.GetSize(), 6u);
  // Compares the two bytes that were kept; nothing is said about the four added ones.
  EXPECT_EQ(std::memcmp(b.GetData(), "wx", 2), 0);

  qixBuffer fresh;
  EXPECT_TRUE(fresh.Resize(3));
  EXPECT_EQ(fresh.GetSize(), 3u);
}

TEST(Buffer, AssignCopyAndTakeOwnership)
{
  qixBuffer a = BufferOf("hello", "greeting");
  EXPECT_EQ(a.GetName(), "greeting");

  // Assigning part of its own block must not read freed memory.
  a.Assign(a.GetData() + 1, 3, "inner");
  EXPECT_EQ(Text(a), "ell");
  EXPECT_EQ(a.GetName(), "inner");

  // A length of zero frees the block and leaves the name as it was, so "ignored" is not stored.
  a.Assign("zz", 0, "ignored");
  EXPECT_FALSE(a.IsAllocated());
  EXPECT_EQ(a.GetName(), "inner");

  qixBuffer src = BufferOf("data", "source");
  qixBuffer copy(src);
  EXPECT_EQ(Text(copy), "data");
  EXPECT_EQ(copy.GetName(), "source");
  EXPECT_NE(copy.GetData(), src.GetData());

  qixBuffer named;
  // A name passed to CopyFrom wins; without one the name of the source replaces even "renamed".
  named.CopyFrom(src, "renamed");
  EXPECT_EQ(named.GetName(), "renamed");
  named.CopyFrom(src);
  EXPECT_EQ(named.GetName(), "source");
  named.CopyFrom(named);
  EXPECT_EQ(Text(named), "data");

  qixBuffer assigned = BufferOf("old", "old");
  assigned = src;
  EXPECT_EQ(Text(assigned), "data");
  EXPECT_EQ(assigned.GetName(), "source");

  // The block itself changes hands, so the pointer stays the same and src loses both block and
  // name. This has to come after the copies from src above.
  qixBuffer taker = BufferOf("mine");
  const std::uint8_t* block = src.GetData();
  taker.TakeFrom(src);
  EXPECT_EQ(taker.GetData(), block);
  EXPECT_EQ(taker.GetName(), "source");
  EXPECT_FALSE(src.IsAllocated());
  EXPECT_EQ(src.GetSize(), 0u);
  EXPECT_EQ(src.GetName(), "");

  qixBuffer moved(std::move(taker));
  EXPECT_EQ(moved.GetData(), block);
  EXPECT_FALSE(taker.IsAllocated());  // NOLINT(bugprone-use-after-move)

  // Free keeps the name, unlike TakeFrom, which clears that of its source.
  moved.Free();
  EXPECT_FALSE(moved.IsAllocated());
  EXPECT_EQ(moved.GetName(), "source");
}

TEST(Buffer, AssignTextCopiesWithoutTerminator)
{
  qixBuffer b;
  b.SetName("kept");
  EXPECT_TRUE(b.AssignText("a\0b", "label", true));
  EXPECT_EQ(b.GetSize(), 1u);  // a C text ends at its NUL
  EXPECT_TRUE(b.AssignText(qixString("x\0y", 3), "label", true));
  EXPECT_EQ(Text(b), qixString("x\0y", 3));
  EXPECT_EQ(b.GetName(), "kept");
}

TEST(Buffer, ZeroFillAndFillBGRA)
{
  qixBuffer b = BufferOf("secret");
  b.ZeroFill();
  EXPECT_EQ(Text(b), qixString(6, '\0'));

  qixBuffer pixels(6, "pixels");
  // Six bytes hold one pixel of four and two left over. The 0xEE shows that FillBGRA does not
  // touch the incomplete pixel.
  std::memset(pixels.GetData(), 0xEE, 6);
  pixels.FillBGRA(qixColor(255, 128, 0, 8), 0x7F);
  const std::uint8_t expected[6] = {0, 128, 255, 0x7F, 0xEE, 0xEE};
  EXPECT_EQ(std::memcmp(pixels.GetData(), expected, 6), 0);
}

TEST(Buffer, MultiStringBlockForTheRegistry)
{
  qixBuffer b;
  // UTF-8 becomes UTF-16, with a zero after each string and one more to close the list: a, 0, b,
  // é, 0, 0, which is 12 bytes. An empty list is just the closing zero, 2 bytes.
  std::uint8_t* data = MakeMultiStringBuffer(b, {"a", "b\xC3\xA9"}, "multi");
  ASSERT_NE(data, nullptr);
  const char16_t expected[] = {u'a', 0, u'b', u'\u00E9', 0, 0};
  ASSERT_EQ(b.GetSize(), sizeof expected);
  EXPECT_EQ(std::memcmp(data, expected, sizeof expected), 0);

  data = MakeMultiStringBuffer(b, {}, "multi");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(b.GetSize(), 2u);
  EXPECT_EQ(data[0] | data[1], 0);
}

}  // namespace
