// The sign-in window (the real document, headless) and the store of
// remembered one-time-code tokens, against the slide-server double: pages,
// keys, guest sign-in, the code as typed, tokens enciphered and kept per
// user, bad replies, the account menu and the website button.
#include "viewer/windows/qixvSignIn.h"

#include "foundation/qixSettingsManagerWin32.h"
#include "platform/registry/Registry.h"
#include "rocket/Controls/ElementFormControl.h"
#include "rocket/Core/Input.h"
#include "rocket/Core/style/Property.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "tests/viewer/support/ServeDouble.h"
#include "viewer/app/qixvSettingsManager.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/server/qixServeConnectionManager.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/server/qixvSignInStore.h"
#include "viewer/windows/qixvProfileMenu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using namespace qixvguitest;
using namespace servetest;
namespace fs = std::filesystem;

// Drives the sign-in window through its document and judges it by the page it shows and by the
// requests the server double logged. SetUp makes the folder, settings and token store of one test;
// StartServer adds the double and a connection that reports to the store; Window makes the window
// on first use. A test calls StartServer before it shows the window, since the connection is null
// until then. The connection points to the store and the store to the settings, so the parts are
// taken down in that order.
class SignInTest : public GuiContextTest {
 protected:
  void SetUp() override
  {
    GuiContextTest::SetUp();
    ::setenv("QIX_RESOURCE_DIR", QIX_TEST_SOURCE_DIR, 1);
    // The folder carries the test's name, so the double's files and the registry of one test stay
    // apart from those of another.
    dir = qixtest::TempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
    // Redirected before the settings manager is made, so that whatever the manager reads or writes
    // from its construction on goes to the test's own folder.
    platform::registry::SetStoreFolder(dir / "registry");
    viewer = std::make_unique<qixvSettingsManager>();
    store.SetSettings(viewer.get());
    StartContext(1280, 800);
  }
  void TearDown() override
  {
    // The window goes first because it was built on the settings and shown with the connection.
    // The connection holds a plain pointer to the store, and the store one to the settings, so the
    // store is told to let go before the settings are freed.
    window.reset();
    connection.reset();
    server.reset();
    store.SetSettings(nullptr);
    viewer.reset();
    platform::registry::SetStoreFolder({});
    GuiContextTest::TearDown();
  }

  // The https flag goes to the double and to the client settings alike: both ends must agree for a
  // connection to succeed.
  void StartServer(const std::string& scenario, bool https = false)
  {
    server = std::make_unique<ServeDouble>(dir / "double", scenario, https);
    connection = std::make_shared<qixServeCoreConnection>(&store, qixUrl(server->Url("/slides/connect/view")),
                                                          TestSettings(https));
  }
  qixvSignIn& Window()
  {
    // Made only once and then reused, so state left by one Show or ShowPage is still there for the
    // next, and several tests rely on that.
    if (!window) {
      window = std::make_unique<qixvSignIn>(nullptr, *viewer, languages);
      window->Load(context);
    }
    return *window;
  }
  Rocket::Core::Element* Get(const char* id) { return Window().GetDocument()->GetElementById(id); }
  // The id must name a form control of the document; the value is set directly, without key
  // events.
  void Type(const char* id, const std::string& text)
  {
    dynamic_cast<Rocket::Controls::ElementFormControl*>(Get(id))->SetValue(text);
  }
  std::string Display(const char* id)
  {
    // Reads the property in force on the element, whether it came from the style sheet or from
    // code. Without one the result is empty, which equals neither "block" nor "none".
    const Rocket::Core::Property* display = Get(id)->GetProperty("display");
    return display != nullptr ? display->ToString() : "";
  }
  void Key(const char* focusId, Rocket::Core::Input::KeyIdentifier key)
  {
    // The event is dispatched to the element itself and not through the context's key input, so
    // the focus has to be set separately.
    Get(focusId)->Focus();
    Rocket::Core::Dictionary parameters;
    parameters.Set("key_identifier", static_cast<int>(key));
    Get(focusId)->DispatchEvent("keydown", parameters);
  }
  void Click(const char* id) { Get(id)->Click(); }
  std::vector<LoggedRequest> SignIns() { return server->Requests("signin"); }
  std::string Error() { return Get("signinerror")->GetInnerRML(); }

  fs::path dir;
  std::unique_ptr<qixvSettingsManager> viewer;
  qixvSignInStore store;
  std::unique_ptr<ServeDouble> server;
  std::shared_ptr<qixServeCoreConnection> connection;
  std::unique_ptr<qixvSignIn> window;
};

// Makes a server outcome without any request. The default of 1 for remember lets the code page
// offer its remember box; -1 hides it.
qixServeSignInResult Outcome(std::int32_t result, std::int32_t remember = 1)
{
  qixServeSignInResult r;
  r.result = result;
  r.rememberAuth = remember;
  return r;
}

}  // namespace

TEST_F(SignInTest, PagesFollowTheOutcome)
{
  StartServer("");
  Window().Show(connection);
  EXPECT_TRUE(Window().IsVisible());
  EXPECT_EQ(Window().GetShownPage(), "signinUserPass");
  // The order makes each case change the page: the window starts on signinUserPass, so 3 must
  // leave it, 0 must bring it back, 4 leaves it again and 5 goes on to the code page. A ShowPage
  // that did nothing would fail at the first case.
  const struct {
    std::int32_t outcome;
    const char* page;
  } cases[] = {{3, "signinWebsite"}, {0, "signinUserPass"}, {4, "signinWebsite"}, {5, "signinAuth"}};
  for (const auto& c : cases) {
    Window().ShowPage(Outcome(c.outcome));
    EXPECT_EQ(Window().GetShownPage(), c.page) << c.outcome;
    // Counts the pages displayed as blocks. The name from GetShownPage alone would not reveal a
    // second page left visible under the right one.
    int shown = 0;
    for (const char* page : {"signinUserPass", "signinAuth", "signinWebsite"})
      shown += Display(page) == "block" ? 1 : 0;
    EXPECT_EQ(shown, 1);
  }
  EXPECT_EQ(Display("rememberotpcontainer"), "block");
  Window().ShowPage(Outcome(5, -1));
  EXPECT_EQ(Display("rememberotpcontainer"), "none");
  // Outcome 1 has no page of its own: the code page from the call before stays. Outcome 2, next,
  // closes the window.
  Window().ShowPage(Outcome(1));
  EXPECT_EQ(Window().GetShownPage(), "signinAuth");
  Window().ShowPage(Outcome(2));
  EXPECT_FALSE(Window().IsVisible());
  // ShowPage only changes the display; going through all outcomes has sent nothing to the server.
  EXPECT_EQ(SignIns().size(), 0u);
}

TEST_F(SignInTest, ReturnSignsInWithPasswordThenWithTheCodeAndStoresTheTokenEnciphered)
{
  // With this scenario the double answers a correct password by asking for the code, so one
  // sign-in takes two steps through the window.
  StartServer("complex=5");
  Window().Show(connection);
  Type("username", "alice");
  Type("password", "secret");
  Key("password", Rocket::Core::Input::KI_RETURN);
  ASSERT_EQ(SignIns().size(), 1u);
  // The first request carries no otp field at all, which the log tells apart from a field sent
  // empty.
  EXPECT_EQ(SignIns()[0].FormValue("otp"), "<absent>");
  EXPECT_EQ(Window().GetShownPage(), "signinAuth");

  // A code with other characters sends nothing.
  Type("otp", "12a456");
  Key("otp", Rocket::Core::Input::KI_RETURN);
  // The count is still 1 from the password step, so the refusal came from the window and not from
  // the server.
  EXPECT_EQ(SignIns().size(), 1u);
  EXPECT_NE(Error(), "");
  EXPECT_EQ(Window().GetShownPage(), "signinAuth");

  // The digits as typed: the leading zero stays (the double wants 123456).
  Type("otp", "012345");
  Key("otp", Rocket::Core::Input::KI_NUMPADENTER);
  ASSERT_EQ(SignIns().size(), 2u);
  // Compared as text: passed through a number, 012345 would arrive as 12345. The double refuses
  // this code, and the window stays on the code page for another try.
  EXPECT_EQ(SignIns()[1].FormValue("otp"), "012345");
  EXPECT_EQ(Window().GetShownPage(), "signinAuth");

  Type("otp", "123456");
  // Ticked before Return, so that the request which Return sends carries otpremember as 1 and the
  // token in the reply is kept.
  Get("rememberotp")->SetAttribute("checked", Rocket::Core::String());
  Key("otp", Rocket::Core::Input::KI_RETURN);
  ASSERT_EQ(SignIns().size(), 3u);
  EXPECT_EQ(SignIns()[2].FormValue("otp"), "123456");
  EXPECT_EQ(SignIns()[2].FormValue("otpremember"), "1");
  EXPECT_FALSE(Window().IsVisible());
  EXPECT_FALSE(connection->IsSignInNeeded());

  // Stored enciphered under the server's key, offered for alice only.
  const qixString key = qixvSignInStore::ServerKey(*connection);
  platform::registry::Value raw;
  // Read straight from the registry, because a read through the settings manager gives the
  // deciphered text and would hide how the value is stored.
  ASSERT_TRUE(platform::registry::GetValue(platform::registry::Root::CurrentUser,
                                           viewer->SectionKeyPath(kSignInTokenSection), key, raw)
                  .ok());
  const std::string rawText = raw.AsString().value_or("");
  // rfind with start position 0 can only match at the beginning, so this tests for the prefix. The
  // next check makes sure the token does not also appear in plain text.
  EXPECT_EQ(rawText.rfind("secret(", 0), 0u) << rawText;
  EXPECT_EQ(rawText.find("tok-u-alice"), std::string::npos);
  // User names are matched without regard to case, so ALICE finds the token of alice, while an
  // unknown user gets an empty string.
  EXPECT_EQ(store.GetOtpToken(*connection, "ALICE"), "tok-u-alice");
  EXPECT_EQ(store.GetOtpToken(*connection, "bob"), "");

  // The next sign-in of alice sends the token and needs no code.
  auto again = std::make_shared<qixServeCoreConnection>(&store, qixUrl(server->Url("/slides/connect/view")),
                                                        TestSettings());
  // This connection shares only the store with the first one, so the token in its request can have
  // come from nowhere else.
  qixServeSignInResult result;
  again->SignIn(result, "alice", "secret", -1, false);
  EXPECT_EQ(result.result, qixServeSignInResult::SignedIn);
  EXPECT_EQ(SignIns().back().FormValue("otptoken"), "tok-u-alice");
}

TEST_F(SignInTest, EscapeCancelsAndMarksTheConnectionGuestSendsGuest)
{
  StartServer("");
  Window().Show(connection);
  Key("username", Rocket::Core::Input::KI_ESCAPE);
  EXPECT_FALSE(Window().IsVisible());
  EXPECT_TRUE(connection->IsSignInCancelled());
  EXPECT_EQ(SignIns().size(), 0u);

  // The same connection is shown again after the cancel: a cancelled sign-in does not keep a later
  // attempt from succeeding.
  Window().Show(connection);
  Click("signinasguest");
  ASSERT_EQ(SignIns().size(), 1u);
  // The guest button sends its own name and an empty password; nothing was typed into the fields.
  EXPECT_EQ(SignIns()[0].FormValue("username"), "Guest");
  EXPECT_EQ(SignIns()[0].FormValue("password"), "");
  EXPECT_FALSE(Window().IsVisible());
}

TEST_F(SignInTest, EmptyUserSendsNothingAndBackReturnsToTheFirstPage)
{
  StartServer("complex=3");
  Window().Show(connection);
  // The user name is still empty here, so the window must stop the click before a request is made.
  Click("signin");
  EXPECT_EQ(SignIns().size(), 0u);
  Type("username", "alice");
  Type("password", "secret");
  Click("signin");
  EXPECT_EQ(Window().GetShownPage(), "signinWebsite");
  // The button leads from the website page back to the user and password page; the window stays
  // open.
  Click("cancelerror");
  EXPECT_EQ(Window().GetShownPage(), "signinUserPass");
}

TEST_F(SignInTest, BadRepliesLeaveThePageWithTheErrorAndALaterAttemptWorks)
{
  StartServer("");
  // One window and one connection go through all four faults, so anything a failed attempt left
  // behind would disturb the next round.
  for (const char* fault : {"qixerror:signin", "badxml:signin", "offsite:signin", "short:signin"}) {
    server->SetFaults(fault);
    Window().Show(connection);
    Type("username", "bob");
    Type("password", "hunter2");
    Click("signin");
    EXPECT_TRUE(Window().IsVisible()) << fault;
    EXPECT_EQ(Window().GetShownPage(), "signinUserPass") << fault;
    EXPECT_EQ(Display("signinerror"), "block") << fault;
    EXPECT_NE(Error(), "") << fault;
    // A broken reply must not count as a sign-in: the connection still asks for one.
    EXPECT_TRUE(connection->IsSignInNeeded()) << fault;
  }
  server->SetFaults("");
  // Nothing is typed again: the click works only because the failed attempt left bob and his
  // password in the fields.
  Click("signin");
  EXPECT_FALSE(Window().IsVisible());
  // The remember box was never ticked, so the successful sign-in leaves no token in the store.
  EXPECT_EQ(store.GetOtpToken(*connection, "bob"), "");
}

TEST_F(SignInTest, WelcomeEscapesTheServersMessage)
{
  StartServer("");
  // The message mixes a tag that would load a picture, a bare ampersand and a line break, to see
  // what of it reaches the document as markup.
  connection->SetSignInMessage("<img src='x'/>a & b<br/>next");
  Window().Show(connection);
  const std::string welcome = Get("signinwelcome")->GetInnerRML();
  // The picture tag may appear only in its escaped form. The text after the break must survive, so
  // dropping the whole message would fail too.
  EXPECT_EQ(welcome.find("<img"), std::string::npos) << welcome;
  EXPECT_NE(welcome.find("&lt;img"), std::string::npos) << welcome;
  EXPECT_NE(welcome.find("next"), std::string::npos);
  EXPECT_NE(welcome.find("[SignInWelcome|127.0.0.1]"), std::string::npos) << welcome;
}

TEST_F(SignInTest, TokensAreKeptPerUserAndReplacedInPlace)
{
  StartServer("");
  qixServeSignInResult result;
  // Signs alice in, which gives the connection the user name that the entries below carry. No
  // token is remembered by this call: the list checked later starts with u-P.
  connection->SignIn(result, "alice", "secret", -1, false);
  // Hands the store an outcome directly, as if the server had issued a token, so that ids and
  // tokens can be chosen freely.
  auto issue = [&](const char* userId, const char* token) {
    qixServeSignInResult r;
    r.result = 2;
    r.userId = userId;
    r.otpToken = token;
    store.OnSignIn(*connection, r);
  };
  // Reads the whole list for this server in its deciphered form.
  auto stored = [&] {
    return viewer->GetSettingByName(kSignInTokenSection, qixvSignInStore::ServerKey(*connection), qixVariant(""))
        .GetString();
  };
  issue("u-P", "first");
  issue("u-Q", "second");
  issue("U-q", "second,again:x");  // Q again, its id in other letters
  // An entry is id, name and token joined by colons, and entries are joined by commas. Both signs
  // are therefore encoded inside a token: "second,again:x" becomes "second%2Cagain%3Ax". Ids are
  // compared without regard to case, so U-q takes the place of u-Q, in the same position and with
  // the new spelling.
  EXPECT_EQ(stored(), "u-P:alice:first,U-q:alice:second%2Cagain%3Ax");
  issue("123", "long");
  issue("12", "short");  // never replaces the token of "123"
  issue("u-R", "third");
  // The whole id must match, not its beginning: 12 gets an entry after 123 instead of overwriting
  // it. New ids are added at the end.
  EXPECT_EQ(stored(), "u-P:alice:first,U-q:alice:second%2Cagain%3Ax,123:alice:long,12:alice:short,u-R:alice:third");
  // The lookup goes by user name, and all five entries carry alice; the first one in the list
  // wins.
  EXPECT_EQ(store.GetOtpToken(*connection, "alice"), "first");
}

TEST_F(SignInTest, AccountMenuWithoutConnectionsHoldsDividerAndOtherAccount)
{
  StartServer("");
  qixServeConnectionManager manager(&store, TestSettings());
  qixvProfileMenu menu(nullptr);
  menu.CreateAsRoot(context);
  menu.Open(10, 10, manager, qixUrl(server->Url("/")));
  // With no connection in the manager only the fixed items remain: the divider and the entry for
  // another account.
  ASSERT_EQ(menu.GetItems().size(), 2u);
  EXPECT_TRUE(menu.GetItems()[0].divider);
  EXPECT_EQ(menu.GetItems()[1].id, "int-other");
  EXPECT_NE(menu.GetItems()[1].markup.find("[OtherAccount]"), qixString::npos);
  menu.Close();

  // Signing in through the manager leaves it with a connection for bob, which a menu opened
  // afterwards lists ahead of the two fixed items.
  manager.GetSignedInConnection(qixUrl(server->Url("/slides/connect/view")), "bob", "hunter2", -1, false);
  qixvProfileMenu accounts(nullptr);
  accounts.CreateAsRoot(context);
  accounts.Open(10, 10, manager, qixUrl(server->Url("/")));
  ASSERT_EQ(accounts.GetItems().size(), 3u);
  EXPECT_EQ(accounts.GetItems()[0].id, "u-bob");
  EXPECT_NE(accounts.GetItems()[0].markup.find("menuremove"), qixString::npos);
  accounts.Close();
}

namespace {

// A connection to any address that never talks to it.
class AddressOnly final : public qixServeConnection, public qixInternetConnectionWin32 {
 public:
  explicit AddressOnly(const qixUrl& url) : qixInternetConnectionWin32(url, TestSettings()) {}
  void SignIn(qixServeSignInResult&, const qixString&, const qixString&, std::int32_t, bool) override {}
  void GetCurrentUser(const qixString&) override {}
  void SignOut(const qixString&) override {}
  qixString GetServerRegulation() const override { return "Unknown"; }
  // The object is its own internet connection, so the window gets the address given to the
  // constructor.
  qixInternetConnectionBase& GetInternetConnection() override { return *this; }
};

}  // namespace

TEST_F(SignInTest, WebsiteOpensOnlyWebAddressesWithTheOpener)
{
  // A recording stand-in for xdg-open first on PATH.
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  const fs::path record = dir / "opened.txt";
  {
    std::ofstream script(bin / "xdg-open");
    // The script appends its first argument as one line per start, so the file tells both which
    // address was opened and how often.
    script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.string() << "'\n";
  }
  // Without the execute permission the search along PATH would pass over the script.
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  // The environment belongs to the whole process, so the old value is put back at the end. It also
  // stays behind the new folder in the search, to keep the other programs reachable.
  const std::string oldPath = ::getenv("PATH") ? ::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);

  StartServer("", true);
  Window().Show(connection);
  Window().ShowPage(Outcome(3));
  Click("website");
  // The shell makes the file before it writes the line: the line is waited
  // for, not the file.
  const auto recorded = [&] {
    std::ifstream in(record);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find('\n') != std::string::npos;
  };
  // The opener runs in its own process, so the test has to wait. The limit turns a missing start
  // into a failed comparison with an empty string, not into an endless loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!recorded() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::string opened;
  std::getline(std::ifstream(record) >> std::ws, opened);
  EXPECT_EQ(opened, connection->GetUrl().GetUrl(true, true));
  EXPECT_EQ(opened.rfind("https://127.0.0.1:", 0), 0u) << opened;

  auto local = std::make_shared<AddressOnly>(qixUrl("file:///etc/passwd"));
  Window().Show(local);
  Window().ShowPage(Outcome(3));
  Click("website");
  EXPECT_NE(Error(), "");  // refused before any opener is started
  // One line per start: a count of 1 means that only the https address reached the opener and the
  // file address added nothing.
  std::ifstream lines(record);
  int count = 0;
  for (std::string line; std::getline(lines, line);)
    ++count;
  EXPECT_EQ(count, 1);
  ::setenv("PATH", oldPath.c_str(), 1);
}
