/*
 * Pins what the share calls answer in production and how an installed backend takes them over. The
 * backend is state shared by the tests, so each one sets what it needs.
 */
#include "platform/netshare/NetShare.h"

#include <gtest/gtest.h>

namespace {

namespace ns = platform::netshare;

// Restores the production calls when a test ends.
struct BackendGuard {
  ~BackendGuard() { ns::SetBackend({}); }
};

TEST(NetShare, ProductionConnectsNothing)
{
  ns::SetBackend({});
  EXPECT_EQ(ns::AddConnection(u"//server/share", u"secret", u"user"), ns::kNotSupported);
  EXPECT_EQ(ns::AddConnection(u"", u"", u""), ns::kNotSupported);
  EXPECT_EQ(ns::CancelConnection(u"//server/share", false), ns::kNotConnected);
  EXPECT_EQ(ns::ErrorText(ns::kNotSupported), "The request is not supported.");
  EXPECT_EQ(ns::ErrorText(ns::kNotConnected), "This network connection does not exist.");
  EXPECT_EQ(ns::ErrorText(1326), "The user name or password is incorrect.");
  // A code without a known text gives an empty string.
  EXPECT_EQ(ns::ErrorText(123456), "");
}

TEST(NetShare, BackendTakesTheCallsItDefines)
{
  // The lambdas below refer to this test's locals, so they must not stay installed after it, even
  // if it ends early.
  BackendGuard guard;
  std::u16string seenRemote, seenPassword, seenUser;
  // Starts as the opposite of the value passed later, so the check proves that the flag arrived.
  bool seenForce = true;
  ns::Backend backend;
  backend.add = [&](const std::u16string& remote, const std::u16string& password,
                    const std::u16string& user) {
    seenRemote = remote;
    seenPassword = password;
    seenUser = user;
    return 0u;
  };
  backend.cancel = [&](const std::u16string&, bool force) {
    seenForce = force;
    return ns::kOpenFiles;
  };
  ns::SetBackend(backend);
  // The outer spaces and trailing backslash show that the name reaches the backend untrimmed.
  EXPECT_EQ(ns::AddConnection(u" \\\\h\\s\\ ", u"p\u00e9", u"u"), 0u);
  EXPECT_EQ(seenRemote, u" \\\\h\\s\\ ");
  EXPECT_EQ(seenPassword, u"p\u00e9");
  EXPECT_EQ(seenUser, u"u");
  EXPECT_EQ(ns::CancelConnection(u"x", false), ns::kOpenFiles);
  EXPECT_FALSE(seenForce);
  // No errorText function: the production table answers.
  EXPECT_EQ(ns::ErrorText(ns::kNotSupported), "The request is not supported.");

  ns::SetBackend({});
  EXPECT_EQ(ns::AddConnection(u"x", u"", u""), ns::kNotSupported);
}

}  // namespace
