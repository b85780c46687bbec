// The URL opener against a recording host: cleaning and recognising
// request texts, masking credentials, the kinds of local path (test image,
// slide, folder, server link file, script, side-car file), failures with
// their messages and flags, and the queue's order and threading.
#include "viewer/app/qixvUrlOpener.h"

#include "foundation/qixLogger.h"
#include "tests/common/TestData.h"
#include "tests/viewer/support/ServeDouble.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;

namespace {

class RecordingHost final : public qixvUrlOpenerHost {
 public:
  bool PlaceDocument(const qixString& text, std::int32_t position, std::int32_t* status) override
  {
    placed.push_back(text + " @" + std::to_string(position));
    if (status != nullptr) *status = 1;
    return true;
  }
  void ShowMessage(const qixString& kind, const qixString& text) override { messages.push_back(kind + " " + text); }
  qixString DescribeError(const qixException& error) override { return "described " + error.GetMessage(); }
  void RunScript(const qixString& path) override { scripts.push_back(path); }
  bool ShowBrowserFolder(const qixString& folder) override
  {
    folders.push_back(folder);
    return hasBrowser;
  }
  void SetBrowserPendingFolder(const qixString& folder) override { pending = folder; }

  bool hasBrowser = false;
  std::vector<std::string> placed, messages, scripts, folders;
  qixString pending;
};

class UrlOpener : public ::testing::Test {
 protected:
  void SetUp() override { folder = qixtest::TempDir(testing::UnitTest::GetInstance()->current_test_info()->name()); }
  fs::path Write(const std::string& name, const std::string& content = "x")
  {
    const fs::path path = folder / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // Schedules the text and works one pass; the request's flag.
  std::int32_t Open(const qixString& text, std::int32_t target = 0)
  {
    flag = 0;
    opener.Schedule(text, target, &flag);
    opener.ProcessQueue();
    return flag;
  }

  fs::path folder;
  RecordingHost host;
  qixvUrlOpener opener{host};
  std::int32_t flag = 0;
};

TEST(UrlOpenerText, RequestsAreTrimmedAndUnquotedOnlyWithTheirClosingQuote)
{
  const std::pair<const char*, const char*> cases[] = {
      {"  /a b/slide.svs \t", "/a b/slide.svs"}, {"\"/a b/slide.svs\"", "/a b/slide.svs"},
      {" \" /x \" ", "/x"},                       {"\"abc", "abc"},
      {"\"", ""},                                 {"a\"b\"", "a\"b\""}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(qixvUrlOpener::CleanUrl(text), expected) << text;
}

TEST(UrlOpenerText, LocalPathForms)
{
  const std::pair<const char*, bool> cases[] = {
      {"/data/a.svs", true}, {"file:///data/a.svs", true}, {"FILE:/a", true}, {"\\\\server\\share", true},
      {"SMB://h/s", true},   {"nfs://h/s", true},          {"D:", true},      {"D:\\a b\\slide.qixi", true},
      {"D:/a", false},       {"host/path", false},         {"http://h/a", false}, {"", false},
      {"Mandelbrot", false}};
  for (const auto& [text, local] : cases) EXPECT_EQ(qixvUrlOpener::IsLocalPath(text), local) << text;
}

TEST(UrlOpenerText, MasksTheFiveCredentialParametersAndUserInformation)
{
  const std::pair<const char*, const char*> cases[] = {
      {"http://user:pass@srv:8080/p?Password=a&sessionid=b&otp=c&AUTH=d&viewtoken=e&objectid=7#f",
       "http://***@srv:8080/p?Password=***&sessionid=***&otp=***&AUTH=***&viewtoken=***&objectid=7#f"},
      {"http://srv/?ViewItem?12&SessionID=s&Username=u&Password=p",
       "http://srv/?ViewItem?12&SessionID=***&Username=u&Password=***"},
      {"srv/serve/view?session=keep&objectid=1", "srv/serve/view?session=keep&objectid=1"},
      {"/data/a@b.svs", "/data/a@b.svs"},
      {"https://srv/a?x=1&otp", "https://srv/a?x=1&otp"}};
  for (const auto& [text, masked] : cases) EXPECT_EQ(qixvUrlOpener::MaskCredentials(text), masked) << text;
}

TEST_F(UrlOpener, TheTestImageInAnyCaseIsPlacedAtOnce)
{
  EXPECT_EQ(Open("mANdelBROT", -1), 1);
  EXPECT_EQ(host.placed, std::vector<std::string>{"mANdelBROT @-1"});
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(host.pending, "");
}

TEST_F(UrlOpener, AQuotedSlidePathWithASpaceIsPlacedAndItsFolderPending)
{
  const fs::path slide = Write("a slide.svs");
  Open("\"" + slide.string() + "\"", 2);
  EXPECT_EQ(host.placed, std::vector<std::string>{slide.string() + " @2"});
  EXPECT_EQ(host.pending, folder.string());
  Open(slide.string(), -3);  // a browser job: automatic placing
  EXPECT_EQ(host.placed.back(), slide.string() + " @0");
}

TEST_F(UrlOpener, FailuresShowTheirMessageAndSetTheFlagToTwo)
{
  const std::pair<const char*, const char*> cases[] = {
      {"D:", "error [CantOpen|D:]\r\ndescribed 'D:' does not exist"},
      {"/nowhere/at/all.svs",
       "error [CantOpen|/nowhere/at/all.svs]\r\ndescribed '/nowhere/at/all.svs' does not exist"},
      {"?abc", "error [InvalidUrl] (?abc)"},
      {"srv.example/slides/1?sessionid=s", "error [CantOpen|srv.example/slides/1?sessionid=***]"},
      {"http://u:p@srv/x", "error [CantOpen|http://***@srv/x]"}};
  for (const auto& [text, message] : cases) {
    host.messages.clear();
    EXPECT_EQ(Open(text), 2) << text;
    EXPECT_EQ(host.messages, std::vector<std::string>{message}) << text;
  }
  EXPECT_TRUE(host.placed.empty());
}

TEST_F(UrlOpener, AFolderWithATrailingSeparatorGoesToTheBrowser)
{
  fs::create_directories(folder / "sub");
  const std::string sub = (folder / "sub").string();
  EXPECT_EQ(Open(sub + "/"), 2);  // no browser yet
  EXPECT_EQ(host.messages,
            std::vector<std::string>{"error [CantOpen|" + sub + "]\r\ndescribed '" + sub + "' is a folder, not a file"});
  host.hasBrowser = true;
  EXPECT_EQ(Open(sub + "/"), 1);
  EXPECT_EQ(host.folders, (std::vector<std::string>{sub, sub}));
}

TEST_F(UrlOpener, ServerLinkFilesEncodeTheirValuesAndKeepTheOldForm)
{
  const fs::path bare = Write("bare.QIXR", "[Link]\r\nServerAddress=http://srv/view\r\nImageID=12\r\n");
  EXPECT_EQ(qixvUrlOpener::ReadServerLinkFile(bare.string()), "http://srv/view?ViewItem?12");
  const fs::path full = Write("full.qixr",
                              "[Link]\r\nServerAddress=http://srv/view\r\nImageID=1&x=2\r\n[Login]\r\n"
                              "SessionID=s 1\r\nUsername=a&b\r\nPassword=p=q&Admin=1\r\n");
  EXPECT_EQ(qixvUrlOpener::ReadServerLinkFile(full.string()),
            "http://srv/view?ViewItem?1%26x%3D2&SessionID=s%201&Username=a%26b&Password=p%3Dq%26Admin%3D1");
  const fs::path noUser = Write("nouser.qixr", "[A]\r\nServerAddress=http://srv\r\nImageID=3\r\nPassword=p\r\n");
  EXPECT_EQ(qixvUrlOpener::ReadServerLinkFile(noUser.string()), "http://srv?ViewItem?3");

  // Opened, it becomes a server request (handled by a later stage), masked.
  EXPECT_EQ(Open(full.string()), 2);
  EXPECT_EQ(host.messages.back(),
            "error [CantOpen|http://srv/view?ViewItem?1%26x%3D2&SessionID=***&Username=a%26b&Password=***]");
}

TEST_F(UrlOpener, ScriptsRunAndSideCarFilesOpenTheirSlide)
{
  const fs::path script = Write("run.QixVS", "-open a.svs\r\n");
  EXPECT_EQ(Open(script.string()), 1);
  EXPECT_EQ(host.scripts, std::vector<std::string>{script.string()});
  EXPECT_TRUE(host.placed.empty());

  const fs::path sidecar = Write("slide.svs.qixa");
  Open(sidecar.string(), -2);
  EXPECT_EQ(host.placed, std::vector<std::string>{(folder / "slide.svs").string() + " @-2"});
}

TEST_F(UrlOpener, AnUnreadableLinkFileFailsWithTheDescription)
{
  const fs::path big = Write("big.qixr", std::string(2 * 1048576, 'x'));
  EXPECT_EQ(Open(big.string()), 2);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].rfind("error [CantOpen|" + big.string() + "]\r\ndescribed ", 0), 0u) << host.messages[0];
}

TEST_F(UrlOpener, TheLogNeverHoldsCredentials)
{
  const std::string secret = "http://user:pw1@srv/x?Password=pw2&sessionid=pw3&otp=pw4&auth=pw5&viewtoken=pw6&id=1";
  // The log outlives the process: only what this test wrote counts.
  const std::uintmax_t logFrom = servetest::LogLength();
  EXPECT_EQ(Open(secret), 2);
  std::ifstream in(GetLogFilePath().c_str(), std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("Scheduling URL 'http://***@srv/x?Password=***&sessionid=***&otp=***&auth=***&viewtoken=***&id=1'"),
            std::string::npos);
  EXPECT_EQ(servetest::FindSecret(logFrom, {"pw1", "pw2", "pw3", "pw4", "pw5", "pw6"}, host.messages), "");
}

// Requests that must wait stay queued in their order, before those
// scheduled meanwhile; a request scheduled by another thread during a pass
// is worked in the next pass.
class WaitingOpener final : public qixvUrlOpener {
 public:
  using qixvUrlOpener::qixvUrlOpener;
  bool ProcessRequest(qixvUrlRequest& request) override
  {
    worked.push_back(request.url + "#" + std::to_string(request.sequence));
    if (request.url == "spawn") std::thread([this] { Schedule("late", 0); }).join();
    return request.url.rfind("wait", 0) != 0 || release;
  }
  std::vector<std::string> worked;
  bool release = false;
};

TEST(UrlOpenerQueue, WaitingRequestsKeepTheirOrderAndLateOnesWaitForTheNextPass)
{
  RecordingHost host;
  WaitingOpener opener(host);
  for (const char* url : {"wait1", "spawn", "wait2"}) opener.Schedule(url, 0);
  opener.ProcessQueue();
  EXPECT_EQ(opener.worked, (std::vector<std::string>{"wait1#0", "spawn#1", "wait2#2"}));
  EXPECT_EQ(opener.GetQueueLength(), 3u);
  opener.worked.clear();
  opener.release = true;
  opener.ProcessQueue();
  EXPECT_EQ(opener.worked, (std::vector<std::string>{"wait1#0", "wait2#2", "late#3"}));
  EXPECT_EQ(opener.GetQueueLength(), 0u);
  EXPECT_EQ(opener.GetNextSequence(), 4);
}

}  // namespace
