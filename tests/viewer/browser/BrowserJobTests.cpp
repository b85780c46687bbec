// The browser's background jobs (reuse, superseded requests, failures,
// destruction while a provider runs), the provider base's run rules, and
// the search location text written and read back.
#include "viewer/browser/qixvBrowserJob.h"

#include "foundation/qixTextCodecs.h"
#include "tests/viewer/browser/BrowserTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>

using namespace browsertest;

namespace {

// A provider whose Browse and Search run the test's functions.
class ScriptedProvider final : public qixvBrowserProvider {
 public:
  using Body = std::function<qixString(ScriptedProvider&, const std::atomic<bool>*)>;
  explicit ScriptedProvider(Body body) : qixvBrowserProvider(""), m_body(std::move(body)) {}

  // Notes the path before the body runs, so it is recorded even if the body throws. A job calls
  // this on its own thread; tests read the field once the job has finished.
  qixString Browse(const qixString& path, const std::vector<qixString>&, bool, const std::atomic<bool>* stop) override
  {
    browsed = path;
    return m_body(*this, stop);
  }
  qixString Search(const qixvBrowserSearchQuery& query, const qixString& path, const std::vector<qixString>&, bool,
                   const std::atomic<bool>* stop) override
  {
    // Joins words and path so that one comparison shows both arrived, and keeps them apart from
    // what Browse records.
    searched = query.Text + "@" + path;
    return m_body(*this, stop);
  }
  // Publishes one group with a single entry that has one metadata field. Bodies call it to give
  // the run a result that can be recognised by its name.
  void Fill(const std::string& name)
  {
    qixvBrowserGroups groups(1);
    qixMetadataDisplayItem item(qixVariant("/x"), qixMetadataKey(), -5003, qixMetadataFormatString,
                                "[MetadataFullPath]", 0);
    // The values follow the order of the entry's members: name, path, image, folder flag,
    // metadata.
    groups.back().Entries.push_back({name, "file:/x", MakeThumbnailReference("/x", ""), false, {item}});
    SetGroups(groups);
  }

  qixString browsed;
  qixString searched;

 private:
  Body m_body;
};

std::unique_ptr<ScriptedProvider> Listing(const std::string& name)
{
  // The name is captured by value, because the body runs later, when the argument of this function
  // may be gone.
  return std::make_unique<ScriptedProvider>([name](ScriptedProvider& p, const std::atomic<bool>*) {
    p.Fill(name);
    return qixString("title " + name);
  });
}

// A query that is not marked as a search, which makes the job call Browse instead of Search.
qixvBrowserSearchQuery NoSearch()
{
  return qixvBrowserSearchQuery();
}

}  // namespace

TEST(BrowserProvider, RunKeepsErrorsAndAppendsCopies)
{
  ScriptedProvider throwing([](ScriptedProvider&, const std::atomic<bool>*) -> qixString {
    throw qixException(6, "Error opening folder /nowhere - gone", false);
  });
  // Starts with one group of the caller's own, so the size shows whether a run added, replaced or
  // removed anything.
  qixvBrowserGroups out(1);
  throwing.RunBrowse(out, "/nowhere", {}, true, nullptr);
  // The exception does not leave RunBrowse; code and message are kept for the caller, and the
  // output stays as it was.
  EXPECT_EQ(throwing.GetLastError().GetErrorCode(), 6);
  EXPECT_EQ(throwing.GetLastError().GetMessage(), "Error opening folder /nowhere - gone");
  EXPECT_EQ(throwing.GetTitle(), "");
  EXPECT_TRUE(throwing.GetGroups().empty());
  EXPECT_EQ(out.size(), 1u);

  ScriptedProvider foreign([](ScriptedProvider&, const std::atomic<bool>*) -> qixString {
    throw std::runtime_error("not ours");
  });
  foreign.RunBrowse(out, "", {}, true, nullptr);
  // An exception of a foreign type is caught as well but leaves the error code at 0, so the code
  // alone does not show that this run failed.
  EXPECT_EQ(foreign.GetLastError().GetErrorCode(), 0);
  EXPECT_EQ(out.size(), 1u);

  auto good = Listing("a");
  good->RunBrowse(out, "", {}, true, nullptr);
  good->RunBrowse(out, "", {}, true, nullptr);
  ASSERT_EQ(out.size(), 3u);  // appended twice, the caller's group kept
  // This reference points into the output vector, so no further run may append to it while the
  // reference is in use.
  const qixvBrowserEntry& copy = out.back().Entries.front();
  EXPECT_EQ(copy.Name, "a");
  EXPECT_FALSE(copy.IsFolder);
  EXPECT_EQ(copy.Image, "thumbnail://0000000?/x|");
  ASSERT_EQ(copy.Metadata.size(), 1u);
  EXPECT_EQ(copy.Metadata[0].Id, -5003);
  EXPECT_EQ(good->GetTitle(), "title a");
}

TEST(BrowserJob, ReleasedJobIsReusedAndSearchesRunSearch)
{
  qixvBrowserJobList jobs;
  // The job stays at the same address in the list, which lets the test compare this reference with
  // later ones.
  qixvBrowserJob& first = jobs.Start(Listing("a"), NoSearch(), "/a", {"svs"}, true);
  ASSERT_TRUE(WaitUntil([&] { return jobs.GetFinishedCurrentJob() != nullptr; }));
  EXPECT_EQ(&first, jobs.GetFinishedCurrentJob());
  EXPECT_EQ(Names(first.GetItems()), std::vector<std::string>{"a"});
  // Has to be read before the release below, which takes the provider away from the job.
  EXPECT_EQ(static_cast<ScriptedProvider*>(first.GetProvider())->browsed, "/a");
  jobs.ReleaseCurrent();
  EXPECT_EQ(first.GetProvider(), nullptr);
  EXPECT_TRUE(first.IsDone());
  // The job is still done but no longer current, so it is not offered a second time.
  EXPECT_EQ(jobs.GetFinishedCurrentJob(), nullptr);

  qixvBrowserSearchQuery query;
  query.IsSearch = true;
  query.Text = "cmu";
  // The released job is free, so it is taken again and the list stays at one job. The search flag
  // now leads to Search.
  qixvBrowserJob& second = jobs.Start(Listing("b"), query, "search?for=cmu&in=%2Ftmp", {}, true);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(jobs.GetJobCount(), 1u);
  ASSERT_TRUE(WaitUntil([&] { return jobs.GetFinishedCurrentJob() != nullptr; }));
  EXPECT_EQ(static_cast<ScriptedProvider*>(second.GetProvider())->searched, "cmu@search?for=cmu&in=%2Ftmp");
  EXPECT_EQ(Names(second.GetItems()), std::vector<std::string>{"b"});
}

TEST(BrowserJob, SupersededJobRunsToItsEndAndIsNeverShown)
{
  // Declared before the list so that it outlives the jobs, whose provider reads it by reference.
  std::atomic<bool> release{false};
  auto slow = std::make_unique<ScriptedProvider>([&](ScriptedProvider& p, const std::atomic<bool>*) {
    // This body leaves the stop flag unread and waits for the release alone, so the first job is
    // certainly busy when the second request comes.
    while (!release)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    p.Fill("old");
    return qixString("old");
  });
  qixvBrowserJobList jobs;
  qixvBrowserJob& oldJob = jobs.Start(std::move(slow), NoSearch(), "/old", {}, true);
  // The first job cannot be reused while it runs, so the list adds another one and makes that the
  // current job.
  qixvBrowserJob& newJob = jobs.Start(Listing("new"), NoSearch(), "/new", {}, true);
  EXPECT_NE(&oldJob, &newJob);
  ASSERT_TRUE(WaitUntil([&] { return jobs.GetFinishedCurrentJob() != nullptr; }));
  EXPECT_EQ(jobs.GetFinishedCurrentJob(), &newJob);
  release = true;
  ASSERT_TRUE(WaitUntil([&] { return oldJob.IsDone(); }));
  // The late end of the old job must not change which job is current, or its outdated entries
  // would replace the new ones.
  EXPECT_EQ(jobs.GetFinishedCurrentJob(), &newJob);
  EXPECT_EQ(Names(jobs.GetFinishedCurrentJob()->GetItems()), std::vector<std::string>{"new"});
  // Frees the newer job too, so the next start can choose between both.
  jobs.ReleaseCurrent();
  // The superseded job is done and is the first one: it is reused next.
  EXPECT_EQ(&jobs.Start(Listing("c"), NoSearch(), "/c", {}, true), &oldJob);
}

TEST(BrowserJob, ThrowingProviderLeavesDoneAndLastError)
{
  qixvBrowserJobList jobs;
  qixvBrowserJob& job = jobs.Start(std::make_unique<ScriptedProvider>(
                                       [](ScriptedProvider&, const std::atomic<bool>*) -> qixString {
                                         throw qixException(11, "Value not found", false);
                                       }),
                                   NoSearch(), "/x", {}, true);
  ASSERT_TRUE(WaitUntil([&] { return job.IsDone(); }));
  // The provider stays with the job until it is released, so the error raised on the job's thread
  // can be read here afterwards.
  EXPECT_EQ(job.GetProvider()->GetLastError().GetErrorCode(), 11);
  EXPECT_TRUE(job.GetItems().empty());
}

namespace {

// Stands for a system that refuses a new thread, by throwing where the thread would be started.
class NoThreadJob final : public qixvBrowserJob {
 protected:
  void StartThread() override { throw qixException(1, "qixThread::Start - cannot start thread", false); }
};

// Makes the list create the failing jobs through its factory method, so Start itself runs
// unchanged.
class NoThreadJobs final : public qixvBrowserJobList {
 protected:
  std::unique_ptr<qixvBrowserJob> MakeJob() override { return std::make_unique<NoThreadJob>(); }
};

}  // namespace

TEST(BrowserJob, ThreadThatCannotStartEndsDoneWithAnError)
{
  NoThreadJobs jobs;
  qixvBrowserJob& job = jobs.Start(Listing("never"), NoSearch(), "/x", {}, true);
  // Checked without waiting, as no thread exists that could finish the job later: Start must catch
  // the error and mark the job done before it returns.
  EXPECT_TRUE(job.IsDone());
  EXPECT_FALSE(job.IsRunning());
  // It stays the current job, so the error reaches whoever asks for the finished one.
  EXPECT_EQ(jobs.GetFinishedCurrentJob(), &job);
  EXPECT_EQ(job.GetProvider()->GetLastError().GetErrorCode(), 1);
  EXPECT_TRUE(job.GetItems().empty());
  // The job is reusable at once.
  EXPECT_EQ(&jobs.Start(Listing("again"), NoSearch(), "/y", {}, true), &job);
}

TEST(BrowserJob, DestructionWaitsUntilTheProviderSeesTheStopFlag)
{
  // Both flags live outside the block, since the provider may write them until the list's
  // destructor has finished.
  std::atomic<bool> started{false};
  std::atomic<bool> sawStop{false};
  {
    qixvBrowserJobList jobs;
    qixvBrowserSearchQuery query;
    query.IsSearch = true;
    jobs.Start(std::make_unique<ScriptedProvider>([&](ScriptedProvider&, const std::atomic<bool>* stop) {
                 started = true;
                 while (!StopRequested(stop))
                   std::this_thread::sleep_for(std::chrono::milliseconds(1));
                 sawStop = true;
                 return qixString();
               }),
               query, "search?in=%2F", {}, true);
    // Without this wait the list could be destroyed before the provider runs, and the test would
    // not meet a busy job.
    ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
  }
  // The body sets this after leaving its loop, so it shows that the stop flag was raised and that
  // the destructor waited for the thread.
  EXPECT_TRUE(sawStop);
}

// --- search locations -----------------------------------------------------

struct RoundTrip {
  // Becomes the end of the test's name, for which GoogleTest accepts only letters, digits and
  // underscores.
  const char* name;
  const char* text;
  bool like;
  bool andFlag;
  const char* metadata;
  const char* location;
};

class SearchPathRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(SearchPathRoundTrip, WrittenAndReadBack)
{
  const RoundTrip& c = GetParam();
  qixvBrowserSearchQuery query;
  query.Text = c.text;
  query.Like = c.like;
  query.And = c.andFlag;
  query.Metadata = c.metadata;
  // ToPath leaves the location out, so it is added here in encoded form. Otherwise the "&auth=t"
  // of the server address would be read as a parameter of the search.
  const qixString path = query.ToPath() + "&in=" + UrlEncode(c.location);
  qixvBrowserSearchQuery read;
  // Starts from the opposite value, so the check below passes only if parsing really sets it.
  read.Like = !c.like;
  const qixString location = ParseSearchPath(read, path);
  EXPECT_TRUE(read.IsSearch);
  EXPECT_EQ(read.Text, c.text) << path;
  EXPECT_EQ(read.Like, c.like);
  EXPECT_EQ(read.And, c.andFlag);
  // "everywhere" in small letters is not written and comes back empty, while "Everywhere" is kept
  // as an ordinary value.
  EXPECT_EQ(read.Metadata, qixString(c.metadata) == "everywhere" ? "" : c.metadata) << path;
  EXPECT_EQ(location, c.location) << path;
  EXPECT_EQ(GetSearchLocation(path), c.location);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchPathRoundTrip,
    testing::Values(RoundTrip{"colon_separators_spaces", "cmu", true, false, "", "C:\\My Slides\\2024 set"},
                    RoundTrip{"slashes_and_spaces", "cmu", false, true, "name", "/home/u/My Slides/"},
                    RoundTrip{"ampersand_and_hash_in_words", "a&b #1", true, true, "annotations", "/tmp"},
                    RoundTrip{"equals_percent_plus", "x=1 50% a+b", true, true, "-20", "/tmp/a+b%c"},
                    RoundTrip{"everywhere", "", true, true, "everywhere", "/"},
                    RoundTrip{"capital_everywhere", "w", true, true, "Everywhere", "/"},
                    RoundTrip{"server_url", "slide", true, true, "",
                              "http://127.0.0.1:8080/serve/view?objectid=5&auth=t"}),
    [](const testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST(SearchPath, WrittenForms)
{
  qixvBrowserSearchQuery query;
  query.Text = "cmu";
  query.Like = true;
  query.And = false;
  query.Metadata = "everywhere";
  // Small "everywhere" drops the parameter, whereas the empty value below still writes
  // "metadata=".
  EXPECT_EQ(query.ToPath(), "search?for=cmu&like=1&and=0");
  query.Metadata = "Everywhere";
  EXPECT_EQ(query.ToPath(), "search?for=cmu&like=1&and=0&metadata=Everywhere");
  query.Metadata = "";
  EXPECT_EQ(query.ToPath() + "&in=x", "search?for=cmu&like=1&and=0&metadata=&in=x");
  query.Text = "a&b#c";
  // Left unencoded, "&" would end the words and "#" would end the whole query.
  EXPECT_EQ(query.ToPath(), "search?for=a%26b%23c&like=1&and=0&metadata=");
}

TEST(SearchPath, ReadingTable)
{
  struct Case {
    const char* path;
    const char* text;
    bool like;
    bool andFlag;
    const char* location;
  };
  // Words are trimmed after decoding, so "%20two%20words%20" gives "two words". A broken escape
  // empties the whole location instead of shortening it to "/tmp". A value such as "yes" counts as
  // set.
  const Case cases[] = {
      {"search?for=x&in=%2Ftmp", "x", false, false, "/tmp"},                    // defaults differ from the browser's
      {"SEARCH?FOR=Up&LIKE=1&AND=yes&IN=%2Fa", "Up", true, true, "/a"},          // capital names
      {"search?for=%20two%20words%20&like=0&and=1&in=%2F", "two words", false, true, "/"},
      {"search?for=x&in=%2Ftmp%2", "x", false, false, ""},                       // "%" and one hex digit
      {"search?for=x&in=%2Ftmp%A", "x", false, false, ""},
      {"search?for=x&for=y&in=a#for=z", "y", false, false, "a"},                 // later wins; "#" ends
      {"search?junk&for=q&in=", "q", false, false, ""},
  };
  for (const Case& c : cases) {
    // A new query for each case, so a case that omits a parameter cannot inherit it from the one
    // before.
    qixvBrowserSearchQuery query;
    const qixString location = ParseSearchPath(query, c.path);
    EXPECT_EQ(query.Text, c.text) << c.path;
    EXPECT_EQ(query.Like, c.like) << c.path;
    EXPECT_EQ(query.And, c.andFlag) << c.path;
    EXPECT_EQ(location, c.location) << c.path;
  }
  // Case is ignored here too, but the word must stand at the very start, so a folder named
  // "search" remains an ordinary path.
  EXPECT_TRUE(IsSearchPath("Search?for=x"));
  EXPECT_FALSE(IsSearchPath("/search?for=x"));
}
