/*
 * Checks how a qixVariant is built, copied, converted and compared. A value that doesn't fit the
 * requested type throws code 9 with the value and the type in its message, and a mismatch between
 * binary and another type throws code 10. CaughtException turns such a throw into an object that
 * can be inspected, BufferOf makes the binary operands, and LoggedExceptions collects what reaches
 * the log through a global hook. In equality tests the left operand's type decides how the right
 * one is read.
 */
#include "foundation/qixException.h"
#include "foundation/qixVariant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Runs the action and hands back a copy of the exception, so that code and message can be checked
// outside the catch block. When nothing is thrown it records a failure and returns a default
// exception, which lets the caller go on. An exception of another type passes through to the test
// framework.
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

const char* const kBinaryMessage = "Attempted variant conversion from binary to other type.";

qixBuffer BufferOf(const char* bytes, const char* name)
{
  qixBuffer b;
  // The length leaves out the terminating nul, so "abc" gives three bytes. Content with a nul
  // inside would be cut there.
  b.Assign(bytes, std::strlen(bytes), name);
  return b;
}

// Counts the exceptions written to the log while it is installed.
class LoggedExceptions {
 public:
  // The list is shared by all instances, so it is emptied before the hook goes in and each
  // instance starts with no lines.
  LoggedExceptions()
  {
    s_lines.clear();
    SetExceptionLogHook(&Record);
  }
  // Removes the hook even when an ASSERT leaves the test early. It sets null instead of putting
  // back an earlier hook, so two instances must not overlap.
  ~LoggedExceptions() { SetExceptionLogHook(nullptr); }
  const std::vector<qixString>& Lines() const { return s_lines; }

 private:
  // Static because the hook receives the text alone and no object, which is also why the lines are
  // static.
  static void Record(const qixString& text) { s_lines.push_back(text); }
  static std::vector<qixString> s_lines;
};
std::vector<qixString> LoggedExceptions::s_lines;

TEST(VariantConstruction, TypesAndValues)
{
  struct Case { qixVariant v; qixVariant::Type type; std::int64_t value; };
  // Character types count as small integers, not as text. 0xFFFFFFFFu has to widen to 4294967295
  // and not turn into -1. Reading a double as an integer cuts toward zero, so -2.75 gives -2.
  const Case cases[] = {
      {qixVariant(), qixVariant::TypeNull, 0},
      {qixVariant(static_cast<signed char>(-5)), qixVariant::TypeInteger, -5},
      {qixVariant(static_cast<unsigned char>(200)), qixVariant::TypeInteger, 200},
      {qixVariant(static_cast<short>(-300)), qixVariant::TypeInteger, -300},
      {qixVariant(static_cast<unsigned short>(65535)), qixVariant::TypeInteger, 65535},
      {qixVariant(-7), qixVariant::TypeInteger, -7},
      {qixVariant(0xFFFFFFFFu), qixVariant::TypeInteger, 4294967295LL},
      {qixVariant(INT64_MIN), qixVariant::TypeInteger, INT64_MIN},
      {qixVariant(static_cast<unsigned long long>(INT64_MAX)), qixVariant::TypeInteger, INT64_MAX},
      {qixVariant(true), qixVariant::TypeBool, 1},
      {qixVariant(false), qixVariant::TypeBool, 0},
      {qixVariant(2.75), qixVariant::TypeDouble, 2},
      {qixVariant(-2.75f), qixVariant::TypeDouble, -2},
      {qixVariant("42"), qixVariant::TypeString, 42},
      {qixVariant(qixString("-3")), qixVariant::TypeString, -3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.v.GetType(), c.type) << c.v.GetString();
    EXPECT_EQ(c.v.GetInt64(), c.value) << c.v.GetString();
    EXPECT_EQ(c.v.IsNull(), c.type == qixVariant::TypeNull);
    EXPECT_EQ(c.v.IsSet(), c.type != qixVariant::TypeNull);
  }
  // UTF-16 literals are text, not a pointer read as a bool.
  EXPECT_EQ(qixVariant(u"\u00E9t\u00E9").GetString(), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(qixVariant(qixWideString(u"\u00E9")).GetString(), "\xC3\xA9");
  qixVariant assigned = 1;
  // Assignment replaces the type along with the value: the integer becomes text.
  assigned = u"x";
  EXPECT_EQ(assigned.GetType(), qixVariant::TypeString);
  // A null pointer gives a null variant, unlike an empty string, which stays text.
  EXPECT_EQ(qixVariant(static_cast<const char*>(nullptr)).GetType(), qixVariant::TypeNull);
}

TEST(VariantConstruction, NullFlags)
{
  // With the flag set, a zero or an empty text becomes null.
  EXPECT_TRUE(qixVariant(0, true).IsNull());
  EXPECT_TRUE(qixVariant(0.0f, true).IsNull());
  EXPECT_TRUE(qixVariant(0.0, true).IsNull());
  EXPECT_TRUE(qixVariant(0LL, true).IsNull());
  EXPECT_TRUE(qixVariant(qixString(), true).IsNull());
  EXPECT_TRUE(qixVariant("", true).IsNull());
  // NaN doesn't equal zero, so the flag leaves it a double.
  EXPECT_EQ(qixVariant(std::nanf(""), true).GetType(), qixVariant::TypeDouble);

  // Without the flag, zero and empty text are ordinary set values that keep their type.
  EXPECT_EQ(qixVariant(0, false).GetType(), qixVariant::TypeInteger);
  EXPECT_EQ(qixVariant(0.0f).GetType(), qixVariant::TypeDouble);
  EXPECT_EQ(qixVariant(qixString()).GetType(), qixVariant::TypeString);

  qixVariant v = 5;
  // Set follows the same rule and can move one variant between null and any type, whatever it held
  // before.
  v.Set(0, true);
  EXPECT_TRUE(v.IsNull());
  v.Set(qixString(), false);
  EXPECT_EQ(v.GetType(), qixVariant::TypeString);
  v.Set(std::int64_t(0), false);
  EXPECT_EQ(v.GetType(), qixVariant::TypeInteger);
  v.Set(0.0, true);
  EXPECT_TRUE(v.IsNull());
}

TEST(VariantConstruction, UnsignedBeyondInt64ThrowsCode9)
{
  // 2^63 is INT64_MAX + 1, the smallest unsigned value that no longer fits. TypesAndValues covers
  // INT64_MAX itself, which does.
  const unsigned long long big = 1ull << 63;
  qixException e = CaughtException([&] { qixVariant v(big); });
  EXPECT_EQ(e.GetErrorCode(), 9);
  EXPECT_EQ(e.GetMessage(), "9223372036854775808 -> long long");

  qixVariant v = "old";
  e = CaughtException([&] { v = std::numeric_limits<std::uint64_t>::max(); });
  EXPECT_EQ(e.GetMessage(), "18446744073709551615 -> long long");
  EXPECT_TRUE(v.IsNull());  // the old value was released first
}

TEST(VariantCopy, DeepAndSelfSafe)
{
  qixVariant bin(BufferOf("abc", "blob"));
  qixVariant copy(bin);
  EXPECT_EQ(copy.GetType(), qixVariant::TypeBinary);
  // Different addresses show that the bytes were copied and not shared. The buffer's name travels
  // with them.
  EXPECT_NE(copy.GetRawData(), bin.GetRawData());
  EXPECT_EQ(copy.GetBuffer().GetName(), "blob");
  EXPECT_EQ(copy.GetDataSize(), 3u);

  qixVariant text = "value";
  const qixVariant& alias = text;
  // The alias makes this a self-assignment. Assignment releases the old value first, so without a
  // check for the same object the text would be lost before it was copied.
  text = alias;
  EXPECT_EQ(text.GetString(), "value");
  text = bin;
  // The same for a binary value, whose three bytes must survive.
  text = text;
  EXPECT_EQ(text.GetBuffer().GetSize(), 3u);

  qixVariant moved(std::move(text));
  EXPECT_EQ(moved.GetType(), qixVariant::TypeBinary);
  // A moved-from variant is promised to be null, not merely in some valid state.
  EXPECT_TRUE(text.IsNull());  // NOLINT(bugprone-use-after-move)

  qixVariant b = true;
  qixVariant bcopy = b;
  EXPECT_EQ(bcopy.GetType(), qixVariant::TypeBool);
  moved.Clear();
  EXPECT_TRUE(moved.IsNull());
}

TEST(VariantConversion, Int64FromText)
{
  struct Case { const char* text; std::int64_t value; };
  // Reading skips leading blanks, takes an optional sign and stops at the first character that is
  // no digit, so "0x10" gives 0 and "2,9" gives 2. Text without digits gives 0, and text beyond
  // the range stops at the nearest limit instead of throwing.
  const Case cases[] = {
      {"  -12abc", -12}, {"abc", 0}, {"", 0}, {"+7", 7}, {"-", 0}, {"2,9", 2}, {"2.9", 2},
      {"99999999999999999999", INT64_MAX}, {"-99999999999999999999", INT64_MIN}, {"0x10", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qixVariant(c.text).GetInt64(), c.value) << c.text;

  EXPECT_EQ(qixVariant(2.9).GetInt64(), 2);
  EXPECT_EQ(qixVariant(-2.9).GetInt64(), -2);
  // A plain cast of NaN or of 1e300 to an integer is undefined in C++, so the conversion has to
  // handle both itself: NaN gives 0, and the others the nearest limit.
  EXPECT_EQ(qixVariant(std::nan("")).GetInt64(), 0);
  EXPECT_EQ(qixVariant(1e300).GetInt64(), INT64_MAX);
  EXPECT_EQ(qixVariant(-1e300).GetInt64(), INT64_MIN);
  EXPECT_EQ(qixVariant(true).GetLongLong(), 1);
}

TEST(VariantConversion, OutOfRangeThrowsCode9WithValueAndType)
{
  struct Case { qixVariant v; const char* call; const char* message; };
  // Each value lies outside the range of its getter: 70000 is above 65535, 4294967296 is one past
  // the largest 32-bit unsigned value, and -1 is below every unsigned range. Text is parsed first
  // and then checked like a number.
  const Case cases[] = {
      {qixVariant("70000"), "word", "70000 -> word"},
      {qixVariant(-1), "dword", "-1 -> dword"},
      {qixVariant(4294967296LL), "dword", "4294967296 -> dword"},
      {qixVariant("3000000000"), "int", "3000000000 -> int"},
      {qixVariant(INT64_MIN), "int", "-9223372036854775808 -> int"},
      {qixVariant(-1), "word", "-1 -> word"},
  };
  for (const Case& c : cases) {
    qixException e = CaughtException([&] {
      // The name chooses the getter, and any name other than "int" or "word" ends up at GetDWord.
      if (std::strcmp(c.call, "int") == 0)
        (void)c.v.GetInt();
      else if (std::strcmp(c.call, "word") == 0)
        (void)c.v.GetWord();
      else
        (void)c.v.GetDWord();
    });
    EXPECT_EQ(e.GetErrorCode(), 9) << c.message;
    EXPECT_EQ(e.GetMessage(), c.message);
  }

  const qixVariant seventy("70000");
  EXPECT_EQ(seventy.GetInt(), 70000);
  EXPECT_EQ(seventy.GetDWord(), 70000u);
  // The limits themselves are still accepted.
  EXPECT_EQ(qixVariant(65535).GetWord(), 65535);
  EXPECT_EQ(qixVariant(INT_MIN).GetInt(), INT_MIN);
  EXPECT_EQ(qixVariant(4294967295LL).GetDWord(), 4294967295u);

  // A double's message carries its "%f" text in the user's form.
  const qixVariant big(3e9);
  // The text of a double depends on the locale, so the expected message is built from the
  // variant's own text and not from a literal.
  EXPECT_EQ(CaughtException([&] { (void)big.GetInt(); }).GetMessage(), big.GetString() + " -> int");

  const int viaOperator = qixVariant("12");
  EXPECT_EQ(viaOperator, 12);
}

TEST(VariantConversion, BoolFromWordsAndNumbers)
{
  struct Case { qixVariant v; bool value; };
  // The words match in any letter case but only as a whole, so " on" and "Yes!" fall through to
  // the numeric reading and give 0, which is false. Numbers are cut to an integer before the test,
  // which makes 0.9 false and -1 true.
  const Case cases[] = {
      {qixVariant("yes"), true},  {qixVariant("ON"), true},   {qixVariant("TRUE"), true},
      {qixVariant("off"), false}, {qixVariant("No"), false},  {qixVariant("false"), false},
      {qixVariant("7"), true},    {qixVariant("-1"), true},   {qixVariant("0.9"), false},
      {qixVariant("abc"), false}, {qixVariant(""), false},    {qixVariant(0.7), false},
      {qixVariant(2.0), true},    {qixVariant(), false},      {qixVariant(true), true},
      {qixVariant(" on"), false}, {qixVariant("Yes!"), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.v.GetBool(), c.value) << c.v.GetString();
  EXPECT_TRUE(static_cast<bool>(qixVariant("True")));
}

TEST(VariantConversion, TextOfEachType)
{
  EXPECT_EQ(qixVariant().GetString(), "");
  EXPECT_EQ(qixVariant(true).GetString(), "1");
  EXPECT_EQ(qixVariant(false).GetString(false), "0");
  EXPECT_EQ(qixVariant(INT64_MIN).GetString(), "-9223372036854775808");
  // Passing false affects how a double is written; text comes back unchanged.
  EXPECT_EQ(qixVariant("As Is").GetString(false), "As Is");
  const qixString viaOperator = qixVariant(12);
  EXPECT_EQ(viaOperator, "12");
}

TEST(VariantConversion, BinaryRefusesOtherTypesWithCode10)
{
  const qixVariant bin(BufferOf("xy", "b"));
  const qixVariant text("text");
  // The refusal works in both directions: binary isn't read as a number, bool or text, and text or
  // null has no buffer to give. GetInt is listed as well, since a narrower getter must report the
  // same code 10 and not a range error.
  std::vector<qixException> caught = {
      CaughtException([&] { (void)bin.GetInt64(); }),
      CaughtException([&] { (void)bin.GetDouble(); }),
      CaughtException([&] { (void)bin.GetBool(); }),
      CaughtException([&] { (void)bin.GetString(); }),
      CaughtException([&] { (void)bin.GetInt(); }),
      CaughtException([&] { (void)text.GetBuffer(); }),
      CaughtException([] { (void)qixVariant().GetBuffer(); }),
  };
  for (const qixException& e : caught) {
    EXPECT_EQ(e.GetErrorCode(), 10);
    EXPECT_EQ(e.GetMessage(), kBinaryMessage);
    EXPECT_NE(e.GetDescription("english").find(kBinaryMessage), qixString::npos);
  }
  EXPECT_EQ(bin.GetBuffer().GetSize(), 2u);
}

TEST(VariantConversion, DataSizeAndRawData)
{
  EXPECT_EQ(qixVariant().GetDataSize(), 0u);
  EXPECT_EQ(qixVariant().GetRawData(), nullptr);
  // Eight different bytes, so a copy that is short or shifted would show up in the comparison.
  const qixVariant n(std::int64_t(0x0102030405060708));
  EXPECT_EQ(n.GetDataSize(), 8u);
  std::int64_t raw = 0;
  // Copying the bytes avoids any assumption about the alignment or type of the raw pointer.
  std::memcpy(&raw, n.GetRawData(), 8);
  EXPECT_EQ(raw, 0x0102030405060708);
  const qixVariant d(1.5);
  double real = 0;
  std::memcpy(&real, d.GetRawData(), 8);
  EXPECT_EQ(real, 1.5);
  EXPECT_EQ(qixVariant("").GetDataSize(), 0u);
  // For text the test asks only for a size other than zero, so it doesn't fix how many bytes one
  // character takes.
  EXPECT_NE(qixVariant("a").GetDataSize(), 0u);
  qixBuffer empty;
  // An empty buffer gives a null pointer, so callers must look at the size before they read.
  EXPECT_EQ(qixVariant(empty).GetRawData(), nullptr);
  const qixVariant bin(BufferOf("xyz", "b"));
  EXPECT_EQ(bin.GetDataSize(), 3u);
  EXPECT_EQ(std::memcmp(bin.GetRawData(), "xyz", 3), 0);
}

TEST(VariantCompare, EqualityFollowsTheLeftType)
{
  struct Case { qixVariant a; qixVariant b; bool equal; };
  // Because the left side decides, equality isn't symmetric: null == 0 is false while 0 == null is
  // true. Between two binary values the bytes count and the buffer names don't. A binary left side
  // doesn't equal text, even where both hold "1".
  const Case cases[] = {
      {qixVariant(true), qixVariant(1), true},
      {qixVariant(true), qixVariant("1"), true},
      {qixVariant(1), qixVariant(true), true},
      {qixVariant(true), qixVariant("True"), false},  // "True" reads as the number 0
      {qixVariant("1"), qixVariant(true), true},       // text compares texts: "1" == "1"
      {qixVariant(), qixVariant(), true},
      {qixVariant(), qixVariant(0), false},
      {qixVariant(0), qixVariant(), true},  // a null right operand counts as 0
      {qixVariant("abc"), qixVariant("ABC"), false},
      {qixVariant("abc"), qixVariant("abc"), true},
      {qixVariant(2.0), qixVariant(2), true},
      {qixVariant(std::nan("")), qixVariant(std::nan("")), false},
      {qixVariant(BufferOf("ab", "x")), qixVariant(BufferOf("ab", "y")), true},
      {qixVariant(BufferOf("ab", "x")), qixVariant(BufferOf("abc", "x")), false},
      {qixVariant(BufferOf("1", "x")), qixVariant("1"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.GetType() << " vs " << c.b.GetType();
    // The two operators must stay exact opposites, also for NaN, where == is false and != is true.
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
  const qixVariant five = 5;
  EXPECT_TRUE(five == 5);
  EXPECT_TRUE(5 == five);
  EXPECT_TRUE(five != 6);
  EXPECT_TRUE(five == "5");
}

TEST(VariantCompare, BinaryRightOperandIsUnequalAndLogsOnce)
{
  // Must be in place before the comparison, since the line is written while == runs.
  LoggedExceptions log;
  const qixVariant number = 1;
  const qixVariant bin(BufferOf("1", "x"));
  // The integer on the left asks the binary value for a number, which fails with code 10. The
  // operator answers false instead of letting the exception out, and the log line is the only
  // trace of it.
  EXPECT_FALSE(number == bin);
  ASSERT_EQ(log.Lines().size(), 1u);
  // Finding the text at position 0 means that the line starts with it.
  EXPECT_EQ(log.Lines()[0].rfind("qixException thrown with error 10: ", 0), 0u);
  EXPECT_NE(log.Lines()[0].find(kBinaryMessage), qixString::npos);
}

TEST(VariantCompare, OrderingIsConsistent)
{
  EXPECT_TRUE(qixVariant(1) < qixVariant(2));
  EXPECT_TRUE(qixVariant(2) > qixVariant(1.5));
  EXPECT_TRUE(qixVariant(1.5) < qixVariant("2"));
  // NaN is neither below nor above a number, so both directions are false.
  EXPECT_FALSE(qixVariant(std::nan("")) < qixVariant(1.0));
  EXPECT_FALSE(qixVariant(std::nan("")) > qixVariant(1.0));
  EXPECT_TRUE(qixVariant("B") < qixVariant("a"));  // bytewise, case matters
  EXPECT_TRUE(qixVariant("ab") < qixVariant("abc"));
  // The first byte is 195 when unsigned, above 'z' at 122. As a signed char it would be -61 and
  // sort first.
  EXPECT_TRUE(qixVariant("\xC3\xA9") > qixVariant("z"));  // bytes compare unsigned

  // Null orders before every set value, and a negative number is still
  // after null.
  const qixVariant null;
  EXPECT_TRUE(null < qixVariant(-5));
  EXPECT_FALSE(qixVariant(-5) < null);
  EXPECT_TRUE(qixVariant(-5) > null);
  EXPECT_FALSE(null > qixVariant(-5));
  // Null is not below itself. std::sort needs this, as the list further down holds two nulls.
  EXPECT_FALSE(null < null);
  EXPECT_FALSE(null > null);

  // A binary right operand: "<" false and ">" true.
  const qixVariant bin(BufferOf("x", "b"));
  EXPECT_FALSE(qixVariant(3) < bin);
  EXPECT_TRUE(qixVariant(3) > bin);
  // Binary orders before the number from this side too, which agrees with the two lines above. The
  // next line puts null before binary.
  EXPECT_TRUE(bin < qixVariant(3));
  EXPECT_TRUE(null < bin);

  std::vector<qixVariant> titles = {qixVariant("b"), qixVariant(), qixVariant("a"), qixVariant()};
  // Sorting needs one consistent order over null and text, and it brings the nulls to the front.
  std::sort(titles.begin(), titles.end());
  EXPECT_TRUE(titles[0].IsNull());
  EXPECT_TRUE(titles[1].IsNull());
  EXPECT_EQ(titles[2].GetString(), "a");
  EXPECT_EQ(titles[3].GetString(), "b");
}

}  // namespace
