// The browser started on a slide-server location it remembered, whose
// connection still needs a sign-in (the loopback double): the home page
// with the prompt that offers the location, no sign-in and no listing
// sent; the prompt's close button removes only the prompt, and a click on
// the prompt hands the location to the viewer's opener. A server whose
// certificate is self-signed is refused, the page before it staying
// current, and the same location lists once the setting allows it.
#include "tests/viewer/browser/BrowserWindowTestSupport.h"
#include "tests/viewer/support/ServeDouble.h"

#include "rocket/Core/ElementDocument.h"
#include "viewer/server/qixServeConnectionManager.h"

#include <gmock/gmock.h>

using namespace browsertest;
using Rocket::Core::Element;
using testing::ElementsAre;

namespace {

class BrowserPromptTest : public BrowserWindowTest {
 protected:
  void SetUp() override
  {
    BrowserWindowTest::SetUp();
    server = std::make_unique<servetest::ServeDouble>(root / "double", "browse");
    manager = std::make_unique<qixServeConnectionManager>(nullptr, servetest::TestSettings());
    host.connections = manager.get();
    location = server->Url("/slides/serve/view?objectid=c1");
    settings.SetSettingByName("windows\\browse", "path", qixVariant(location));
    settings.SetSettingByName("windows\\browse", "title", qixVariant("Cases"));
  }
  void TearDown() override
  {
    BrowserWindowTest::TearDown();
    manager.reset();
    server.reset();
  }
  // Opens the browser on its remembered location; the prompt shown.
  Element* OpenOnThePrompt()
  {
    Open();
    Settle();
    EXPECT_EQ(browser->GetCurrentPath(), "");
    EXPECT_EQ(browser->GetDesign()->GetKind(), 4) << "the home design";
    return browser->GetPromptElement();
  }

  std::unique_ptr<servetest::ServeDouble> server;
  std::unique_ptr<qixServeConnectionManager> manager;
  std::string location;
};

}  // namespace

TEST_F(BrowserPromptTest, AtStartUpTheHomePageOffersTheLocationWithoutASignIn)
{
  Element* prompt = OpenOnThePrompt();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(std::string(prompt->GetAttribute("data-url", Rocket::Core::String())), location);
  const std::string text = prompt->GetInnerRML();
  EXPECT_NE(text.find("127.0.0.1"), std::string::npos) << text;
  EXPECT_NE(text.find("Cases"), std::string::npos) << text;
  EXPECT_EQ(browser->GetDocument()->GetElementById("browserlist")->GetChild(0), prompt) << "the prompt comes first";

  // Looked up without asking for it (asking would clear the cancel mark).
  const auto found = manager->FindConnections("127.0.0.1");
  ASSERT_EQ(found.size(), 1u);
  const auto& connection = found.front();
  EXPECT_TRUE(connection->IsSignInNeeded());
  EXPECT_TRUE(connection->IsSignInCancelled()) << "no sign-in window follows";
  EXPECT_EQ(manager->FindConnectionToPrompt(), nullptr);
  EXPECT_EQ(server->Count("signin"), 0u);
  EXPECT_EQ(server->Count("getchildren"), 0u);
  EXPECT_TRUE(host.Take().empty()) << "nothing opened, nothing reported";

  // The close button removes the prompt and leaves the page.
  const std::size_t entries = browser->GetCheckBoxes().size();
  Element* close = browser->GetDocument()->GetElementById("closeUrlPrompt");
  ASSERT_NE(close, nullptr);
  close->DispatchEvent("click", Rocket::Core::Dictionary(), true);
  EXPECT_EQ(browser->GetPromptElement(), nullptr);
  EXPECT_EQ(browser->GetDocument()->GetElementById("openUrlPrompt"), nullptr);
  EXPECT_EQ(browser->GetCurrentPath(), "");
  EXPECT_EQ(browser->GetCheckBoxes().size(), entries);
  EXPECT_TRUE(host.Take().empty());
}

TEST_F(BrowserPromptTest, AClickOnThePromptHandsTheLocationToTheOpener)
{
  Element* prompt = OpenOnThePrompt();
  ASSERT_NE(prompt, nullptr);
  prompt->DispatchEvent("click", Rocket::Core::Dictionary(), true);
  Settle();
  // Not the first page any more: no second prompt; the sign-in is still
  // outstanding, so the viewer opens the location (and asks for it).
  EXPECT_THAT(host.Take(), ElementsAre("schedule -3 " + location));
  EXPECT_EQ(browser->GetPromptElement(), nullptr);
  EXPECT_EQ(server->Count("getchildren"), 0u);
  EXPECT_EQ(browser->GetCurrentPath(), "") << "the failed page went back home";
}

TEST_F(BrowserPromptTest, ASelfSignedServerIsRefusedUntilTheSettingAllowsIt)
{
  settings.SetSettingByName("windows\\browse", "path", qixVariant(""));
  Open();
  const std::size_t home = browser->GetCheckBoxes().size();
  servetest::ServeDouble secure(root / "secure", "browse", true);
  const std::string secureLocation = secure.Url("/slides/serve/view?objectid=c1");
  EXPECT_THROW(browser->BrowseTo(secureLocation, true), qixException);
  Settle();
  // The home page stays current and whole, and the history has no entry
  // for the refused location.
  EXPECT_EQ(browser->GetCurrentPath(), "");
  EXPECT_EQ(browser->GetCheckBoxes().size(), home);
  EXPECT_FALSE(browser->CanGoBack());
  EXPECT_TRUE(secure.Requests().empty()) << "the handshake failed before any request";

  qixServeConnectionManager allowing(nullptr, servetest::TestSettings(true));
  host.connections = &allowing;
  allowing.GetSignedInConnection(qixUrl(secure.Url("/slides/connect/view")), "alice", "secret", -1, false);
  browser->BrowseTo(secureLocation, true);
  Settle();
  EXPECT_EQ(browser->GetCurrentPath(), secureLocation);
  EXPECT_EQ(browser->GetCheckBoxes().size(), 3u);
  host.connections = manager.get();
}
