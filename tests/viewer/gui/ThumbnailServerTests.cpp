// Thumbnails of server slides against the loopback double: current-protocol
// slides with their custom metadata, legacy thumbnails with gamma 1.8,
// favourites that never reach the server, and faults that fail one key
// and leave the next to load.
#include "tests/viewer/gui/GuiTestSupport.h"
#include "tests/viewer/support/ServeDouble.h"
#include "viewer/browser/qixvMetadataCache.h"
#include "viewer/browser/qixvThumbnailLoader.h"
#include "viewer/server/qixServeConnectionManager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace {

using namespace qixvguitest;

// Every test calls Start and then MakeLoader, since the loader needs the running server's listener
// and folder.
class ThumbnailServerTest : public servetest::ServeTest {
 protected:
  void SetUp() override { Rocket::Core::SetSystemInterface(&log); }
  void TearDown() override
  {
    // The loader refers to the render interface, and both hold the registry's raw pointer, so they
    // go in this order. The log stays installed until the last of them is gone.
    loader.reset();
    renderInterface.reset();
    registry.reset();
    Rocket::Core::SetSystemInterface(nullptr);
  }
  // A loader with a cache of the test's own, on a registry whose stalls
  // end after 3 s.
  void MakeLoader(bool allowInvalid = false)
  {
    // The registry comes first because the render interface and the loader are both given a
    // pointer to it.
    registry = std::make_unique<qixServeConnectionManager>(&m_listener, servetest::TestSettings(allowInvalid, 3000));
    renderInterface = std::make_unique<qixvRocketRenderInterface>(device, nullptr, registry.get());
    cachePath = (Dir() / "Metadata2.db").string();
    loader = std::make_unique<qixvThumbnailLoader>(*renderInterface, registry.get(), nullptr,
                                                   std::make_unique<qixvMetadataCache>(nullptr, qixFilename(cachePath)));
  }
  std::unique_ptr<qixRawBufferImage> Load(const qixString& key)
  {
    loader->GetTexture(key);
    // The limit is far above the registry's 3 s stall, so a stalled request ends as a failed key
    // and not as a timeout here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!loader->IsIdle() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(loader->IsIdle());
    return loader->CopyFinished(key);
  }
  // Reads the loader's database through a second, read-only connection. A failed open or query
  // gives -1, so an expected 0 means that the table exists and is empty.
  long long ThumbnailRows()
  {
    sqlite3* db = nullptr;
    sqlite3_open_v2(cachePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM Thumbnails", -1, &statement, nullptr);
    const long long rows = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
  }

  // Members are destroyed in reverse order, so the log and the device outlast everything that uses
  // them.
  LogKeeper log;
  CountingDevice device;
  std::unique_ptr<qixServeConnectionManager> registry;
  std::unique_ptr<qixvRocketRenderInterface> renderInterface;
  std::unique_ptr<qixvThumbnailLoader> loader;
  std::string cachePath;
};

// The prefix is given whole: d212800 is type d, size 128 and two more digits. The address may hold
// question marks of its own, because the source is all that follows the first one.
qixString ServerKey(const char* prefix, const std::string& url)
{
  return qixString(prefix) + "?" + url;
}

TEST_F(ThumbnailServerTest, CurrentProtocolSlidesBringTheirPictureAndCustomFields)
{
  Start("");
  MakeLoader();
  const std::string url = Server().Url("/s/connect/view?objectid=5&username=alice&password=secret");
  auto picture = Load(ServerKey("d212800", url));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetRawPixelDimensions(), (qixSize{128, 96}));
  qixvMetadataFieldMap fields;
  loader->TakeNewMetadata(fields);
  // One slide was loaded, so one entry is expected, however many fields it holds.
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields.begin()->first.find("password"), qixString::npos) << "credentials never key the metadata";
  // The flags gather over the whole list, so neither the order of the fields nor extra ones
  // matter.
  bool stain = false, caseField = false;
  for (const auto& field : fields.begin()->second) {
    stain |= field.Id == 5 && field.Key == qixMetadataKey("Custom", "Stain");
    caseField |= field.Id == 2 && field.Value.GetString(false) == "C-17";
  }
  EXPECT_TRUE(stain);
  EXPECT_TRUE(caseField);
  EXPECT_EQ(ThumbnailRows(), 0) << "current-protocol pictures are not cached";
}

TEST_F(ThumbnailServerTest, FavouritesNeverReachTheServer)
{
  Start("");
  MakeLoader();
  const std::string url = Server().Url("/s/connect/view?objectid=5&username=alice&password=secret");
  // Counted after the server has started and before the key is asked for, so any request made for
  // the key would show as a difference.
  const std::size_t before = Server().Requests().size();
  // The prefix differs from that of an ordinary thumbnail only in its sixth digit, 1 instead of 0.
  // The address is one that loads in the test above, so the failure comes from that digit.
  EXPECT_EQ(Load(ServerKey("d212810", url)), nullptr);
  EXPECT_TRUE(loader->IsFailed(ServerKey("d212810", url)));
  EXPECT_EQ(Server().Requests().size(), before);
}

TEST_F(ThumbnailServerTest, LegacyThumbnailsCarryGamma18AndAreCached)
{
  Start("no-current,legacy,legacy-signin");
  MakeLoader();
  const std::string url = Server().Url("/QIXServe.dll?GetThumbnail?Image=5");
  // The legacy address carries no user name or password, so the sign-in is made through the
  // registry before the loader asks for the picture.
  registry->GetSignedInConnection(qixUrl(url), "bob", "hunter2", -1, false);
  auto picture = Load(ServerKey("d212800", url));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetRawPixelDimensions(), (qixSize{128, 96}));
  // The double's thumbnail is (200, 100, 50); 255 x (v / 255) ^ (1 / 1.8).
  const std::uint8_t* centre = picture->GetPixelAddress({64, 48}, false);
  // Bytes are in blue, green, red order, so index 2 is red. An uncorrected 200 would miss 222 by
  // far more than the tolerance of 4.
  EXPECT_NEAR(centre[2], 222, 4);
  EXPECT_NEAR(centre[1], 151, 4);
  EXPECT_NEAR(centre[0], 104, 4);
  // Legacy pictures are stored, unlike those of the current protocol.
  EXPECT_EQ(ThumbnailRows(), 1);
}

TEST_F(ThumbnailServerTest, AFaultFailsItsKeyAloneAndStoresNothing)
{
  // The scenario goes to Start, the items to SetFaults once the connection stands, and the path
  // forms the key's address.
  struct Fault {
    const char* scenario;
    const char* items;
    const char* path;
  };
  // Five kinds of fault are tried on both protocols. The current one is hit at its object request
  // or its region request, the legacy one at its single thumbnail request.
  const Fault faults[] = {
      {"", "stall:getobject", "/s/connect/view?objectid=5&username=alice&password=secret"},
      {"", "short:getregion", "/s/connect/view?objectid=5&username=alice&password=secret"},
      {"", "redirect:getobject", "/s/connect/view?objectid=5&username=alice&password=secret"},
      {"", "offsite:getobject", "/s/connect/view?objectid=5&username=alice&password=secret"},
      {"", "cutjpeg:getregion", "/s/connect/view?objectid=5&username=alice&password=secret"},
      {"no-current,legacy,legacy-signin", "stall:GetThumbnail", "/QIXServe.dll?GetThumbnail?Image=5"},
      {"no-current,legacy,legacy-signin", "short:GetThumbnail", "/QIXServe.dll?GetThumbnail?Image=5"},
      {"no-current,legacy,legacy-signin", "redirect:GetThumbnail", "/QIXServe.dll?GetThumbnail?Image=5"},
      {"no-current,legacy,legacy-signin", "offsite:GetThumbnail", "/QIXServe.dll?GetThumbnail?Image=5"},
      {"no-current,legacy,legacy-signin", "cutjpeg:GetThumbnail", "/QIXServe.dll?GetThumbnail?Image=5"},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(std::string(fault.scenario) + " " + fault.items);
    Start(fault.scenario);
    MakeLoader();
    const std::string url = Server().Url(fault.path);
    // The connection is made before the fault.
    registry->GetSignedInConnection(qixUrl(url), "bob", "hunter2", -1, false);
    // Set only after the sign-in, so the fault strikes the thumbnail's own requests.
    Server().SetFaults(fault.items);
    const qixString failing = ServerKey("d212800", url);
    EXPECT_EQ(Load(failing), nullptr);
    EXPECT_TRUE(loader->IsFailed(failing));
    // Counted before the next key loads, because a legacy picture that succeeds does add a row.
    EXPECT_EQ(ThumbnailRows(), 0);
    Server().SetFaults("");
    // The same slide is asked for at 64 instead of 128. It has to be another key, since the first
    // one stays failed even after the fault is lifted.
    EXPECT_NE(Load(ServerKey("d206400", url)), nullptr) << "the next key loads";
    // The later load must not have put the failed key back in the queue.
    EXPECT_FALSE(loader->IsQueued(failing));
  }
}

TEST_F(ThumbnailServerTest, ASelfSignedCertificateFailsTheKey)
{
  Start("", true);
  // Invalid certificates are not allowed here, so the connection itself is refused. The key then
  // ends like any other fault: no picture, marked failed and no row stored.
  MakeLoader(false);
  const qixString key = ServerKey("d212800", Server().Url("/s/connect/view?objectid=5&username=alice&password=secret"));
  EXPECT_EQ(Load(key), nullptr);
  EXPECT_TRUE(loader->IsFailed(key));
  EXPECT_EQ(ThumbnailRows(), 0);
}

}  // namespace
