/*
 * Checks three independent helpers: version numbers read from free text, the program's own URL
 * schemes and their http forms, and the nested wait cursor. The version and URL tests are tables
 * of input and result without shared state. The cursor test works on a global depth and global
 * hooks, so it has to leave both as it found them.
 */
#include "foundation/qixException.h"
#include "foundation/qixUrlScheme.h"
#include "foundation/qixVersion.h"
#include "foundation/qixWaitCursor.h"

#include <gtest/gtest.h>

namespace {

TEST(Version, ParseTakesTheFirstFourNumbers)
{
  struct Case {
    const char* text;
    int major, minor, patch, build;
  };
  // Each run of digits is one number and whatever lies between is skipped, so "release 2.10 build
  // 7" gives 2, 10, 7. The gap in "1..2" doesn't count as a zero. Missing parts are 0 and a fifth
  // number is ignored.
  const Case cases[] = {
      {"2.9.30", 2, 9, 30, 0},
      {"release 2.10 build 7", 2, 10, 7, 0},
      {"1.2.3.4.5", 1, 2, 3, 4},
      {"1..2", 1, 2, 0, 0},
      {"v0.0.0.1", 0, 0, 0, 1},
      {"2147483647", 2147483647, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    qixVersion v;
    v.Parse(c.text, true);
    const auto p = v.GetParts();
    EXPECT_EQ(p.major, c.major);
    EXPECT_EQ(p.minor, c.minor);
    EXPECT_EQ(p.patch, c.patch);
    EXPECT_EQ(p.build, c.build);
    EXPECT_EQ(qixVersion(c.text), qixVersion(c.major, c.minor, c.patch, c.build));
  }
}

TEST(Version, ParseFailures)
{
  // A version of nothing but zeros counts as no version, just like text without digits. The strict
  // form throws code 17, the lenient one leaves a default version.
  for (const char* text : {"abc", "0.0.0.0", ""}) {
    SCOPED_TRACE(text);
    try {
      qixVersion v(text);
      ADD_FAILURE() << "no exception";
    } catch (const qixException& e) {
      EXPECT_EQ(e.GetErrorCode(), 17);
    }
    qixVersion lenient;
    EXPECT_NO_THROW(lenient.Parse(text, false));
    EXPECT_EQ(lenient, qixVersion());
  }
  try {
    // 2147483648 is one more than an int holds, so this is a range error with code 9 and not a
    // failed parse.
    qixVersion v("1.2147483648");
    ADD_FAILURE() << "no exception";
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetErrorCode(), 9);
  }
}

TEST(Version, PrintingAndComparing)
{
  // The argument governs the build number: 0 prints it only if it isn't zero, 1 prints it even
  // then, and 2 leaves it out.
  EXPECT_EQ(qixVersion(2, 9, 30, 0).ToString(0), "2.9.30");
  EXPECT_EQ(qixVersion(2, 9, 30, 5).ToString(0), "2.9.30.5");
  EXPECT_EQ(qixVersion(2, 9, 30, 0).ToString(1), "2.9.30.0");
  EXPECT_EQ(qixVersion(2, 9, 30, 5).ToString(2), "2.9.30");
  // The parts fill the placeholders in order, so three placeholders drop the build.
  EXPECT_EQ(qixVersion(2, 9, 30, 5).Format("%d.%d.%d"), "2.9.30");
  EXPECT_EQ(qixVersion(2, 9, 30, 5).Format("v%d-%d-%d-%d"), "v2-9-30-5");

  // Parts compare as numbers. Compared as text, "1.0.10" would come before "1.0.9".
  EXPECT_LT(qixVersion("1.0.9"), qixVersion("1.0.10"));
  EXPECT_EQ(qixVersion("1.0.10.0"), qixVersion("1.0.10"));
  EXPECT_LE(qixVersion("1.0.8"), qixVersion("1.0.8"));
  EXPECT_GE(qixVersion("2"), qixVersion("1.99.99.99"));
  EXPECT_NE(qixVersion("1.0.10.1"), qixVersion("1.0.10"));
  EXPECT_FALSE(qixVersion("1.1") < qixVersion("1.0.10"));
}

TEST(UrlScheme, SupportedUrls)
{
  for (const char* text : {"QIX://server/slide", "qixs://server/slide", "HTTPS://host",
                           "http://host", "Rvo://a", "rvoS://a", "ktmd://a", "KTMDS://a"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(IsSupportedUrl(text));
  }
  for (const char* text : {"ftp://host", "qix:/x", "qixss://a", "file:///a", "", "qix"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(IsSupportedUrl(text));
  }
}

TEST(UrlScheme, SplitNormaliseAndMap)
{
  struct Case {
    const char* url;
    const char* word;
    const char* rewritten;
  };
  const Case cases[] = {
      {"qixs://host/a", "qix", "https://host/a"},
      {"QIXS://host/a", "qix", "https://host/a"},  // a secure link stays secure
      {"qix://host/a", "qix", "http://host/a"},
      {"RVO://h", "rvo", "http://h"},
      {"rvos://h", "rvo", "https://h"},
      {"KtmdS://h/x?y", "ktmd", "https://h/x?y"},
      {"https://host/a", "", "https://host/a"},
      {"://host", "", "://host"},
      {"qix", "", "qix"},
      {"ftp://qix://", "", "ftp://qix://"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    qixString url = c.url;
    // The call rewrites its argument, so the URL can be compared only afterwards.
    EXPECT_EQ(SplitCustomUrl(url), c.word);
    EXPECT_EQ(url, c.rewritten);
  }
  EXPECT_EQ(NormaliseUrlScheme("QIXS"), "qix");
  EXPECT_EQ(NormaliseUrlScheme("ktmd"), "ktmd");
  EXPECT_EQ(NormaliseUrlScheme("https"), "");
  EXPECT_EQ(NormaliseUrlScheme("qixss"), "");
  // Puts the secure "s" back from the http scheme, while HttpSchemeFor below goes the other way.
  // Schemes that neither knows pass through.
  EXPECT_EQ(MapUrlScheme("qix", "https"), "qixs");
  EXPECT_EQ(MapUrlScheme("qix", "http"), "qix");
  EXPECT_EQ(MapUrlScheme("qix", "ftp"), "ftp");
  EXPECT_EQ(MapUrlScheme("", "https"), "https");
  EXPECT_EQ(HttpSchemeFor("qix", "qixs"), "https");
  EXPECT_EQ(HttpSchemeFor("qix", "QIXS"), "https");
  EXPECT_EQ(HttpSchemeFor("rvo", "rvo"), "http");
  EXPECT_EQ(HttpSchemeFor("", "ftp"), "ftp");
}

// The hooks are lambdas without captures, so they report through these globals.
int g_shown = 0;
qixCursorHandle g_restored = nullptr;
int g_token = 0;

TEST(WaitCursor, CountsAndForwardsToTheHooks)
{
  EXPECT_EQ(GetWaitCursorDepth(), 0);
  {
    qixWaitCursor outer;
    EXPECT_EQ(GetWaitCursorDepth(), 1);
    // Without hooks there is no earlier cursor to return, but the depth still counts. Each call
    // needs its own RestoreCursor, or the depth stays raised.
    qixCursorHandle previous = SetWaitCursor();
    EXPECT_EQ(previous, nullptr);
    EXPECT_EQ(GetWaitCursorDepth(), 2);
    RestoreCursor(previous);
  }
  EXPECT_EQ(GetWaitCursorDepth(), 0);

  qixCursorHooks hooks;
  hooks.showWait = [] {
    ++g_shown;
    return static_cast<qixCursorHandle>(&g_token);
  };
  hooks.restore = [](qixCursorHandle h) { g_restored = h; };
  SetCursorHooks(hooks);
  {
    qixWaitCursor guard;
    EXPECT_EQ(g_shown, 1);
  }
  // The handle that showWait returned is the one given to restore when the guard ends.
  EXPECT_EQ(g_restored, &g_token);
  // Takes the hooks out again, so that later tests don't run these lambdas.
  SetCursorHooks({});
  EXPECT_EQ(GetWaitCursorDepth(), 0);
}

}  // namespace
