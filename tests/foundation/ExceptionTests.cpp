/*
 * Checks the error-text lookup, the exception classes that build on it and the hook that receives
 * their log lines. A code and a language give a text, GetDescription adds the exception's message
 * in brackets, and Log sends that description through the installed hook. The logging tests
 * install RecordLog as the hook, which appends to one static list. A LogCapture must therefore be
 * alive before the exception under test is constructed or logged.
 */
#include "foundation/qixException.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// With fallback off, a code that has no text in the given language yields an empty string. With it
// on, the English text steps in, and a code unknown there too gives the sentence with the code in
// hexadecimal.
TEST(LookupErrorText, LanguagesFallbackAndUnknownCodes)
{
  struct Case {
    int code;
    const char* language;
    bool fallback;
    const char* expected;
  };
  // The code is printed as an unsigned 32-bit number: 10 gives 0xa, and -16 gives 0xfffffff0, its
  // two's complement. Code 22 has no Japanese text, so its two rows differ by the fallback flag
  // alone.
  const Case cases[] = {
      {3, "english", true, "Failed to open a file"},
      {3, "English", false, "Failed to open a file"},  // language names match without case
      {3, "JAPANESE", false, "ファイルを開けませんでした"},
      {3, "german", true, "Failed to open a file"},
      {3, "german", false, ""},
      {3, "", true, "Failed to open a file"},
      {3, "none", true, "Failed to open a file"},
      {22, "japanese", true, "The requested resource could not be found"},
      {22, "japanese", false, ""},
      {10, "english", true, "An unknown error has occurred (0xa)"},
      {10, "japanese", true, "An unknown error has occurred (0xa)"},
      {10, "german", true, "An unknown error has occurred (0xa)"},
      {10, "english", false, ""},
      {-16, "english", true, "An unknown error has occurred (0xfffffff0)"},
      {INT_MIN, "japanese", true, "An unknown error has occurred (0x80000000)"},
      {19458, "english", true, "An unknown error has occurred (0x4c02)"},
      {0, "english", true, "Success"},
      {0, "japanese", true, "正常に完了しました"},
      {-1, "english", true, "Exception detected"},
      {8, "english", true, "Invalid parameter"},
      {-6, "english", true, "Invalid parameter"},
      {1038, "english", true, "The remote server returned an error"},
      {14337, "english", true, "The remote server returned an error"},
      {17409, "japanese", true, "NeedSignIn\nPlease sign in"},
      {19457, "english", true, "PDF operation failed,\tFont not loaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " in '" << c.language << "'");
    EXPECT_EQ(LookupErrorText(c.code, c.language, c.fallback), c.expected);
  }
}

// RecordLog gets nothing but the text, so the list has to be reachable without an argument. The
// local static is built on first use and outlives each capture.
std::vector<qixString>& LoggedTexts()
{
  static std::vector<qixString> texts;
  return texts;
}

void RecordLog(const qixString& text)
{
  LoggedTexts().push_back(text);
}

// Captures must not be nested: the destructor sets the hook to null and does not bring back an
// earlier one.
struct LogCapture {
  LogCapture()
  {
    LoggedTexts().clear();
    SetExceptionLogHook(&RecordLog);
  }
  ~LogCapture() { SetExceptionLogHook(nullptr); }
};

TEST(qixException, DescriptionBracketsTheMessageOnlyWhenThereIsOne)
{
  EXPECT_EQ(qixException(10, "m", false).GetDescription("english"),
            "An unknown error has occurred (0xa) (m)");
  EXPECT_EQ(qixException(3, "", false).GetDescription("english"), "Failed to open a file");
  EXPECT_EQ(qixException(3, "a.svs", false).GetDescription("japanese"),
            "ファイルを開けませんでした (a.svs)");
  // GetErrorText falls back to English by itself, here for a language without a table.
  EXPECT_EQ(qixImageException(1028, "x", false).GetErrorText("german"),
            "This file is not supported");

  qixException empty;
  EXPECT_EQ(empty.GetErrorCode(), 0);
  EXPECT_EQ(empty.GetMessage(), "");
  EXPECT_EQ(empty.GetDescription("english"), "Success");
  // Assigning a derived exception to a base object copies the base part, and that is where code
  // and message live.
  empty = qixDatabaseException(11266, "select", false);
  EXPECT_EQ(empty.GetErrorCode(), 11266);
  EXPECT_EQ(empty.GetMessage(), "select");
}

TEST(qixException, LogsInEnglishWhenAsked)
{
  LogCapture capture;
  try {
    throw qixImageException(3, "name");
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetErrorCode(), 3);
  }
  // The third argument turns off logging at construction, so the list still holds just the line of
  // the exception thrown above.
  qixException quiet(5, "not logged", false);
  ASSERT_EQ(LoggedTexts().size(), 1u);
  EXPECT_EQ(LoggedTexts()[0], "qixException thrown with error 3: Failed to open a file (name)");

  // An explicit Log writes even when the constructor was told not to.
  quiet.Log();
  ASSERT_EQ(LoggedTexts().size(), 2u);
  EXPECT_EQ(LoggedTexts()[1],
            "qixException thrown with error 5: An error occurred while writing to a file (not logged)");
}

// A subclass that carries another party's code and text: the description and
// the log line read them through the virtual operations.
class ServerReply final : public qixException {
 public:
  qixString GetMessage() const override { return "reply"; }
  int GetErrorCode() const override { return 5632; }
  qixString GetErrorText(const qixString& language) const override
  {
    // Fallback stays off so that a missing text comes back empty and the subclass can put in its
    // own.
    qixString own = LookupErrorText(GetErrorCode(), language, false);
    return own.empty() ? qixString("server text") : own;
  }
};

TEST(qixException, DescriptionUsesTheOverriddenOperations)
{
  ServerReply reply;
  EXPECT_EQ(reply.GetDescription("english"), "Account has been locked (reply)");
  EXPECT_EQ(reply.GetDescription("german"), "server text (reply)");
  LogCapture capture;
  reply.Log();
  ASSERT_EQ(LoggedTexts().size(), 1u);
  // The lookup came back empty here, so Log does not ask for "english"; with that it would find
  // the locked-account text, as the first description does.
  EXPECT_EQ(LoggedTexts()[0], "qixException thrown with error 5632: server text (reply)");
}

// A host that knows only the standard base sees the library's errors, with
// the English description, a subclass's own operations included.
TEST(qixException, IsAStandardExceptionWhoseWhatIsTheEnglishDescription)
{
  try {
    throw qixImageException(3, "a.svs", false);
  } catch (const std::exception& e) {
    // Catching by reference keeps the dynamic type, so the virtual what() still reaches the
    // library's description.
    EXPECT_STREQ(e.what(), "Failed to open a file (a.svs)");
  }
  const ServerReply reply;
  EXPECT_STREQ(reply.what(), "Account has been locked (reply)");
  const qixException copy = qixException(10, "m", false);
  EXPECT_STREQ(copy.what(), "An unknown error has occurred (0xa) (m)");
  // The temporary lives until the comparison has finished, so the pointer from what() is still
  // valid while it is read.
  EXPECT_STREQ(qixException().what(), "Success");
}

TEST(MessageKinds, AreTheFourConstantTexts)
{
  EXPECT_EQ(qixMessageKindInfo, "info");
  EXPECT_EQ(qixMessageKindWarning, "warning");
  EXPECT_EQ(qixMessageKindError, "error");
  EXPECT_EQ(qixMessageKindQuestion, "question");
}

}  // namespace
