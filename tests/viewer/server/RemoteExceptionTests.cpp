// Server refusals as qixRemoteException: the server's number, the table's
// text in the user's language or the server's own, the log line.
#include "files/qixRemoteException.h"
#include "foundation/qixXmlDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Filled by Capture while it is the installed hook. It sits outside the tests because Capture is a
// free function with nowhere else to leave its lines.
std::vector<std::string> g_logged;

void Capture(const qixString& text)
{
  g_logged.push_back(text);
}

// The document dies when this function returns, so the exception must have taken its code and
// texts from the element by then. The tests read it only afterwards.
qixRemoteException FromXml(const char* xml)
{
  qixXmlDocument document;
  document.Parse(xml, true);
  return qixRemoteException(FindXmlElement(&document, "qixerror"));
}

// One qixerror element and the answers expected in one language. errorText is the bare text;
// description adds the info in brackets when there is one, as in "Invalid password (user alice)".
struct RemoteCase {
  const char* name;
  const char* xml;
  const char* language;
  int code;
  const char* errorText;
  const char* description;
};

class RemoteErrorTable : public ::testing::TestWithParam<RemoteCase> {};

TEST_P(RemoteErrorTable, AnswersWithTheServersNumberAndTheTableOrServerText)
{
  const RemoteCase& c = GetParam();
  const qixRemoteException original = FromXml(c.xml);
  // The copy must answer like the original, so both go through the same checks.
  const qixRemoteException copy(original);
  for (const qixRemoteException* e : {&original, &copy}) {
    // Calls go through the base reference, the way a handler that catches qixException sees the
    // object.
    const qixException& base = *e;
    EXPECT_EQ(base.GetErrorCode(), c.code);
    EXPECT_EQ(base.GetErrorText(c.language), c.errorText);
    EXPECT_EQ(base.GetDescription(c.language), c.description);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteErrorTable,
    ::testing::Values(
        RemoteCase{"known_english",
                   "<qixerror><code>5637</code><text>Session gone</text><info></info></qixerror>", "english", 5637,
                   "User not authenticated", "User not authenticated"},
        RemoteCase{"known_with_info",
                   "<qixerror><code>5636</code><text>Bad</text><info>user alice</info></qixerror>", "english", 5636,
                   "Invalid password", "Invalid password (user alice)"},
        RemoteCase{"unknown_code", "<qixerror><code>99999</code><text>Disk on fire</text></qixerror>", "english",
                   99999, "Disk on fire", "Disk on fire"},
        RemoteCase{"no_english_fallback", "<qixerror><code>5637</code><text>Server text</text></qixerror>",
                   "klingon", 5637, "Server text", "Server text"},
        // Code 0 reads the table's row for 0.
        RemoteCase{"no_children", "<qixerror/>", "english", 0, "Success", "Success"},
        RemoteCase{"code_with_trailing_text", "<qixerror><code>5636abc</code><text>t</text></qixerror>",
                   "english", 5636, "Invalid password", "Invalid password"},
        RemoteCase{"code_not_a_number", "<qixerror><code>abc</code><text>t</text></qixerror>", "english", 0,
                   "Success", "Success"}),
    [](const ::testing::TestParamInfo<RemoteCase>& info) { return std::string(info.param.name); });

TEST(RemoteError, LogsTheBaseCodeAndTheServersOwnText)
{
  // The previous hook is put back before the first ASSERT, because a failing ASSERT leaves the
  // function at once and would leave Capture installed for later tests.
  const qixExceptionLogHook previous = GetExceptionLogHook();
  SetExceptionLogHook(&Capture);
  g_logged.clear();
  // The result is dropped: constructing the exception is enough to write the log line. The line
  // shows 16, not the server's 5637, and the server's text even though the table knows that code.
  FromXml("<qixerror><code>5637</code><text>Session expired</text><info>id 7</info></qixerror>");
  FromXml("<qixerror><code>5637</code><text>Session expired</text></qixerror>");
  SetExceptionLogHook(previous);
  ASSERT_EQ(g_logged.size(), 2u);
  EXPECT_EQ(g_logged[0], "qixRemoteException thrown with error 16: Session expired (id 7)");
  EXPECT_EQ(g_logged[1], "qixRemoteException thrown with error 16: Session expired");
}

TEST(RemoteError, CodeBeyondThirtyTwoBitsIsAConversionError)
{
  // The handler for the derived type has to come first, as the base handler would take a
  // qixRemoteException too. 99999999999 is above 2147483647, so reading the code fails with error
  // 9 before a remote error exists.
  try {
    FromXml("<qixerror><code>99999999999</code></qixerror>");
    FAIL() << "no exception";
  } catch (const qixRemoteException&) {
    FAIL() << "a remote error for an out-of-range code";
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetErrorCode(), 9);
  }
}

}  // namespace
