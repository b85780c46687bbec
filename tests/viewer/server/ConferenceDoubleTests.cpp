// Conference clients with their threads against the double's conference
// service: a host and two followers, the faults of either loop, the end
// of a client during a long poll, and leaving while the server stalls or
// trickles a request.
#include "tests/viewer/support/ServeDouble.h"

#include "annotations/qixAnnotationTransform.h"
#include "foundation/qixThread.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/documents/qixvConferenceClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace servetest {
namespace {

using Clock = std::chrono::steady_clock;

// Declared so that the client goes first, then its connection, then the
// navigator it follows.
struct Member {
  qixvNavigator navigator;
  std::unique_ptr<qixServeCoreConnection> core;
  std::unique_ptr<qixvConferenceClient> client;
  std::vector<qixvConferenceChatEntry> chat;  // every entry taken so far
};

class ConferenceDoubleTest : public ServeTest {
 protected:
  std::unique_ptr<Member> Join(const char* user, const char* password, std::int32_t timeoutMs = 15000,
                               const qixvConferenceTimings& timings = {})
  {
    auto member = std::make_unique<Member>();
    member->core = std::make_unique<qixServeCoreConnection>(&m_listener, qixUrl(Server().Url("/slides/connect/view")),
                                                            TestSettings(false, timeoutMs));
    qixServeSignInResult result;
    member->core->SignIn(result, user, password, -1, false);
    EXPECT_EQ(result.result, qixServeSignInResult::SignedIn) << user;
    member->client =
        std::make_unique<qixvConferenceClient>(member->core->GetConferenceConnection(), "c-1", "", timings);
    qixvNavigator& nav = member->navigator;
    nav.SetViewRect({0, 0, 800, 600});
    nav.SetImageExtent({4000, 3000});
    nav.SetPosition({0.0f, 0.0f}, 4.0f, 0.0f, 0.0f, false);
    nav.SetSynchroniser(member->client.get());
    member->client->SetNavigator(&nav, "");
    return member;
  }

  // Ticks every member (a frame each 5 ms) and takes their chat, until the
  // condition holds or the deadline passes; false then.
  bool TickUntil(const std::vector<Member*>& members, const std::function<bool()>& done, double seconds = 30.0)
  {
    const auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (Clock::now() < end) {
      for (Member* m : members) {
        m->client->Tick();
        const std::lock_guard<std::recursive_mutex> guard(m->client->streamLock);
        m->chat.insert(m->chat.end(), m->client->newChat.begin(), m->client->newChat.end());
        m->client->newChat.clear();
      }
      if (done()) return true;
      SleepMs(5);
    }
    return false;
  }

  static int CountChat(const Member& m, const std::string& text)
  {
    int n = 0;
    for (const qixvConferenceChatEntry& e : m.chat) n += e.message == text ? 1 : 0;
    return n;
  }

  static std::string Received(Member& m)
  {
    const qixXmlDocument taken = m.client->TakeReceivedAnnotations("5");
    return PrintXmlNode(FindXmlElement(&taken, "annotations"));
  }
};

// The polls of the user answered after the host's first update that
// published the image (arriving after the first `from` lines of the times
// file), counted up to and including the first that carries that update's
// step of the image; 0 when none carries it.
int PollsUntilTheHostsMoveArrived(const std::vector<TimedEvent>& times, std::size_t from, const std::string& user,
                                  const std::string& image)
{
  long step = -1;
  std::size_t arrival = times.size();
  for (std::size_t i = from; i < times.size() && step < 0; ++i) {
    if (times[i].command != "update" || times[i].user != "u-alice") continue;
    if (times[i].event == "arrived") arrival = i;
    // An update that arrived before the move is not the move's.
    if (times[i].event == "answered" && arrival != times.size()) step = times[i].Step(image);
  }
  if (step < 0) return 0;
  int polls = 0;
  for (std::size_t i = arrival + 1; i < times.size(); ++i) {
    if (times[i].command != "getupdates" || times[i].user != user || times[i].event != "answered") continue;
    ++polls;
    if (times[i].Step(image) >= step) return polls;
  }
  return 0;
}

std::unique_ptr<qixvState> MakeState(const char* id, const char* title)
{
  qixXmlDocument document;
  document.Parse(std::string("<qixviewstate id='") + id + "'><title>" + title +
                     "</title><coordformat>pixels</coordformat><annotation type='linearmeasure'><x2>1</x2>"
                     "</annotation></qixviewstate>",
                 true);
  return std::make_unique<qixvState>(FindXmlElement(&document, "qixviewstate"), qixAnnotationTransform());
}

TEST_F(ConferenceDoubleTest, FollowersFollowTheHostAndShareChatControlAndAnnotations)
{
  const std::uintmax_t logFrom = LogLength();
  Start("conference-hold=1000,request-times");
  auto host = Join("alice", "secret");
  auto bob = Join("bob", "hunter2");
  auto dave = Join("dave", "a&b=c");
  const std::vector<Member*> all{host.get(), bob.get(), dave.get()};
  ASSERT_TRUE(TickUntil(all, [&] {
    const std::lock_guard<std::recursive_mutex> guard(host->client->streamLock);
    return host->client->participants.size() == 3;
  }));
  EXPECT_TRUE(host->client->IsHost());
  EXPECT_FALSE(bob->client->IsHost());
  EXPECT_EQ(host->client->conferenceName, "Tumour board");

  // A move of the host animates the followers there, within two polls of
  // its update reaching the server.
  const std::size_t beforeMove = Server().Times().size();
  host->navigator.SetCentre({500.0f, 300.0f}, false);
  ASSERT_TRUE(TickUntil(all, [&] {
    // The animation lands within float rounding of the target.
    return std::abs(bob->navigator.GetPosition().x - 500.0f) < 0.01f &&
           std::abs(dave->navigator.GetPosition().y - 300.0f) < 0.01f;
  })) << bob->navigator.GetPosition().x;
  const std::string image = [&] {
    const std::lock_guard<std::recursive_mutex> guard(host->client->streamLock);
    return "image." + std::string(host->client->imageObjectId);
  }();
  for (const char* user : {"u-bob", "u-dave"}) {
    const int polls = PollsUntilTheHostsMoveArrived(Server().Times(), beforeMove, user, image);
    RecordProperty(std::string("polls_") + user, polls);
    EXPECT_GE(polls, 1) << user;
    EXPECT_LE(polls, 2) << user;
  }
  // A jump of the host is a jump at the followers: the first change seen
  // is the target itself.
  qixPosition target = host->navigator.GetPosition();
  target.x = -700.0f;
  host->navigator.JumpTo(target, false);
  const float before = bob->navigator.GetPosition().x;
  float seen = before;
  ASSERT_TRUE(TickUntil(all, [&] {
    seen = bob->navigator.GetPosition().x;
    return seen != before;
  }));
  EXPECT_EQ(seen, -700.0f);

  // Chat arrives once per client.
  bob->client->SendChatMessage("hello from bob");
  ASSERT_TRUE(TickUntil(all, [&] {
    return CountChat(*host, "hello from bob") == 1 && CountChat(*bob, "hello from bob") == 1 &&
           CountChat(*dave, "hello from bob") == 1;
  }));
  TickUntil(all, [] { return false; }, 1.5);
  EXPECT_EQ(CountChat(*host, "hello from bob"), 1);
  EXPECT_EQ(CountChat(*dave, "hello from bob"), 1);

  // Forced sync locks a participant without control; resync only while
  // allowed.
  host->client->SetForcedSync(true);
  SleepMs(1);
  host->client->SendChatMessage("forcing");  // wakes the send thread
  ASSERT_TRUE(TickUntil(all, [&] { return dave->navigator.IsLocked(); }));
  EXPECT_FALSE(host->navigator.IsLocked());
  EXPECT_FALSE(dave->client->CanResync());
  host->client->SetForcedSync(false);
  host->client->SendChatMessage("released");
  ASSERT_TRUE(TickUntil(all, [&] { return !dave->navigator.IsLocked() && !dave->client->IsForcedSync(); }));
  dave->navigator.SetCentre({100.0f, 100.0f}, false);
  ASSERT_TRUE(TickUntil(all, [&] { return dave->navigator.GetPosition().x == 100.0f; }));
  EXPECT_TRUE(dave->client->CanResync());
  dave->client->Resync();
  EXPECT_EQ(dave->navigator.GetPosition().x, -700.0f);
  EXPECT_FALSE(dave->client->CanResync());

  // Control granted to bob raises his flag.
  const qixString bobId = "u-bob";
  EXPECT_FALSE(bob->client->controlGranted);
  host->client->SetControl(bobId, false);
  host->client->SetControl(bobId, true);
  ASSERT_TRUE(TickUntil(all, [&] {
    const std::lock_guard<std::recursive_mutex> guard(bob->client->streamLock);
    return bob->client->controlGranted;
  }));
  EXPECT_THROW(bob->client->SetControl("u-dave", true), qixRemoteException) << "only the host grants";

  // An annotation of the host reaches the others once and is not echoed;
  // its removal follows.
  auto state = MakeState("a-1", "Shared one");
  host->client->ShareAnnotation(*state);
  EXPECT_TRUE(state->IsConferenceShared());
  std::string atDave;
  ASSERT_TRUE(TickUntil(all, [&] {
    atDave += Received(*dave);
    return atDave.find("a-1") != std::string::npos;
  }));
  TickUntil(all, [&] { atDave += Received(*dave); return false; }, 1.5);
  EXPECT_EQ(atDave.find("a-1"), atDave.rfind("a-1")) << atDave;
  EXPECT_NE(atDave.find("Shared one"), std::string::npos);
  EXPECT_EQ(Received(*host).find("a-1"), std::string::npos) << "not sent back to its author";
  host->client->AddRemovalNotice("a-1");
  std::string removal;
  ASSERT_TRUE(TickUntil(all, [&] {
    removal += Received(*dave);
    return removal.find("a-1") != std::string::npos;
  }));
  EXPECT_EQ(removal.find("Shared one"), std::string::npos) << removal;

  // Neither the log nor a status holds a password or a session.
  std::vector<std::string> statuses;
  for (Member* m : all) {
    qixString kind, text;
    while (m->client->TakeStatus(kind, text)) statuses.push_back(kind + " " + text);
  }
  EXPECT_EQ(FindSecret(logFrom, {"hunter2", "a&b=c", "a%26b%3Dc", host->core->GetLastSession(), bob->core->GetLastSession(),
                        dave->core->GetLastSession()},
                       statuses),
            "");
}

struct FaultCase {
  const char* fault;
  const char* expectedArrival;  // "once", or "dropped" for an error reply to the update
};

class ConferenceFaultTest : public ConferenceDoubleTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ConferenceFaultTest, LoopShowsTheErrorOnceAndLosesNothing)
{
  const std::uintmax_t logFrom = LogLength();
  Start("conference-hold=1000,request-times");
  auto host = Join("alice", "secret", 2500);
  auto bob = Join("bob", "hunter2", 2500);
  const std::vector<Member*> all{host.get(), bob.get()};
  host->client->SetControl("u-bob", true);
  ASSERT_TRUE(TickUntil(all, [&] {
    const std::lock_guard<std::recursive_mutex> guard(bob->client->streamLock);
    return bob->client->canControl && !bob->client->myParticipantId.empty();
  }));
  // Both views go out before the fault. The host's, landing after bob's
  // annotation, would carry the image past a step the host never saw; bob's,
  // still in flight when the fault starts, would take the error meant for
  // the update that carries his chat.
  const auto quiet = [](const Member& m) {
    return !m.client->updatePending && !m.client->imageUpdateInFlight && !m.client->outgoingView.HasChanges() &&
           !m.client->myPointerPending && m.client->outgoingChat.empty();
  };
  ASSERT_TRUE(TickUntil(all, [&] {
    const std::lock_guard<std::recursive_mutex> hostGuard(host->client->streamLock);
    const std::lock_guard<std::recursive_mutex> bobGuard(bob->client->streamLock);
    return quiet(*host) && quiet(*bob) && bob->client->imageStep >= host->client->imageStep;
  }));

  Server().SetFaults(std::string(GetParam().fault) + "@127.0.0.1");
  auto state = MakeState("a-9", "During the fault");
  bob->client->SendChatMessage("during the fault");
  bob->client->ShareAnnotation(*state);
  int errors = 0;
  std::vector<std::string> shown;
  qixString kind, text;
  const auto take = [&] {
    if (!bob->client->TakeStatus(kind, text)) return;
    shown.push_back(kind + " " + text);
    if (kind == "error") ++errors;
  };
  ASSERT_TRUE(TickUntil(all, [&] {
    take();
    return errors > 0;
  })) << GetParam().fault;
  Server().SetFaults("");
  std::string annotations;
  const bool once = std::string(GetParam().expectedArrival) == "once";
  TickUntil(all, [&] {
    take();
    annotations += Received(*host);
    return once && CountChat(*host, "during the fault") == 1 && annotations.find("a-9") != std::string::npos;
  }, once ? 30.0 : 4.0);
  EXPECT_EQ(errors, 1) << "the status shows the error once";
  if (once) {
    EXPECT_EQ(CountChat(*host, "during the fault"), 1);
    EXPECT_EQ(annotations.find("a-9"), annotations.rfind("a-9"));
    EXPECT_NE(annotations.find("a-9"), std::string::npos);
  } else {
    EXPECT_EQ(CountChat(*host, "during the fault"), 0) << "an error reply drops what it refused";
  }
  // The error shown and the log hold no password or session.
  EXPECT_EQ(FindSecret(logFrom, {"hunter2", host->core->GetLastSession(), bob->core->GetLastSession()}, shown), "");

  // Afterwards the loops go on.
  bob->client->SendChatMessage("after the fault");
  EXPECT_TRUE(TickUntil(all, [&] { return CountChat(*host, "after the fault") == 1; }));

  // The loop took up the faulted command again 1 s after the failure: after
  // the reply, or after the 2.5 s stall time-out. The double's clock, not
  // this test's passes, measures it.
  const std::string fault = GetParam().fault;
  const std::string command = fault.substr(fault.find(':') + 1);
  std::vector<TimedEvent> times;
  std::vector<TimedEvent>::const_iterator faulted, next;
  const auto find = [&] {
    times = Server().Times();
    faulted = std::find_if(times.cbegin(), times.cend(), [&](const TimedEvent& e) {
      return e.event == "fault" && e.command == command && e.user == "u-bob";
    });
    next = faulted == times.cend() ? faulted : std::find_if(faulted + 1, times.cend(), [&](const TimedEvent& e) {
      return e.event == "arrived" && e.command == command && e.user == "u-bob";
    });
    return next != times.cend();
  };
  // The chat above may have arrived through the other loop first.
  ASSERT_TRUE(TickUntil(all, find)) << "bob sent no " << command << " after the fault";
  const double gap = next->seconds - faulted->seconds;
  const double failedAfter = fault.rfind("stall", 0) == 0 ? 2.5 : 0.0;
  RecordProperty("resume_gap_ms", static_cast<int>(gap * 1000));
  EXPECT_GE(gap, failedAfter + 1.0) << fault;
  // An error reply to an update leaves nothing to send again: the next
  // update waits for the next message.
  if (once) {
    EXPECT_LT(gap, failedAfter + 1.0 + 10.0) << fault;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ConferenceFaultTest,
    ::testing::Values(FaultCase{"stall:update", "once"}, FaultCase{"stall:getupdates", "once"},
                      FaultCase{"badxml:update", "once"}, FaultCase{"badxml:getupdates", "once"},
                      FaultCase{"short:update", "once"}, FaultCase{"short:getupdates", "once"},
                      FaultCase{"offsite:update", "once"}, FaultCase{"offsite:getupdates", "once"},
                      FaultCase{"qixerror:getupdates", "once"}, FaultCase{"qixerror:update", "dropped"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) {
      std::string name = info.param.fault;
      for (char& c : name)
        if (c == ':') c = '_';
      return name;
    });

TEST_F(ConferenceDoubleTest, SelfSignedCertificateRefusesTheJoin)
{
  Start("", true);
  auto core = std::make_unique<qixServeCoreConnection>(&m_listener, qixUrl(Server().Url("/slides/connect/view")),
                                                       TestSettings(true, 5000));
  qixServeSignInResult result;
  core->SignIn(result, "alice", "secret", -1, false);
  // The conference connection is made by the core (accepting the
  // certificate); a client on a connection that refuses it cannot join.
  auto strict = std::make_unique<qixServeCoreConnection>(&m_listener, qixUrl(Server().Url("/slides/connect/view")),
                                                         TestSettings(true, 5000));
  const Caught caught = CatchQix([&] {
    qixServeSlaveConnection conference(*strict, qixUrl(Server().Url("/slides/")), "conference/api",
                                       TestSettings(false, 5000));
    qixvConferenceClient client(conference, "c-1", "");
  });
  EXPECT_NE(caught.code, 0);
}

// A server that holds the poll or the update without answering, or answers
// it slowly enough to pass the client's least rate: the client says the
// server is not answering once the hold and the retry interval are over,
// and leaving returns at once (before, it waited for the request's
// deadline).
class ConferenceLeaveTest : public ConferenceDoubleTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ConferenceLeaveTest, LeavingDoesNotWaitForTheServer)
{
  Start("conference-hold=300,request-times");
  qixvConferenceTimings timings;
  timings.pollTimeoutMs = 300;
  timings.retryMs = 200;
  auto bob = Join("bob", "hunter2", 15000, timings);
  const std::string fault = GetParam();
  const std::string command = fault.substr(fault.find(':') + 1);
  Server().SetFaults(fault + "@127.0.0.1");
  bool faulted = false;
  std::vector<std::string> shown;
  ASSERT_TRUE(TickUntil({bob.get()}, [&] {
    // An update goes out when there is something to send.
    if (command == "update" && !faulted) bob->client->SendChatMessage("waiting");
    for (const TimedEvent& e : Server().Times())
      faulted = faulted || (e.event == "fault" && e.command == command && e.user == "u-bob");
    qixString kind, text;
    if (faulted && bob->client->TakeStatus(kind, text)) shown.push_back(kind + " " + text);
    return faulted && !shown.empty() && shown.back() == std::string("warning ") + qixvConferenceClient::kNotAnsweringStatus;
  }, 20.0)) << fault << ": " << (shown.empty() ? std::string("no status") : shown.back());

  const auto start = Clock::now();
  bob->client.reset();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  RecordProperty("leave_ms", static_cast<int>(seconds * 1000));
  // At once, give or take a busy machine; the request's deadline is 15 s.
  EXPECT_LT(seconds, 3.0) << fault;
}

INSTANTIATE_TEST_SUITE_P(Faults, ConferenceLeaveTest,
                         ::testing::Values("stall:getupdates", "trickle:getupdates", "stall:update", "trickle:update"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == ':') c = '_';
                           return name;
                         });

TEST_F(ConferenceDoubleTest, EndsWithinTheHoldDuringALongPoll)
{
  Start("conference-hold=10000");
  auto host = Join("alice", "secret");
  SleepMs(300);  // the get thread is inside its long poll now
  const auto start = Clock::now();
  host->client.reset();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_LT(seconds, 10.5);
}

// A peer's view that no view can take (as its "%f" text travels: "nan",
// "inf", a scale of 0) is refused at every follower with a status naming
// the sender, the child and its text; the follower's view stays where it
// was, and the next good view is followed again.
TEST_F(ConferenceDoubleTest, FollowersRefuseAPeersViewThatNoViewCanTake)
{
  Start("conference-hold=1000");
  auto host = Join("alice", "secret");
  auto bob = Join("bob", "hunter2");
  ASSERT_TRUE(TickUntil({host.get(), bob.get()}, [&] {
    const std::lock_guard<std::recursive_mutex> guard(bob->client->streamLock);
    return bob->client->participants.size() == 2;
  }));
  // From here on only bob ticks: a tick of the host would publish its
  // navigator's own position over the one put into its outgoing view.
  const auto publish = [&](const qixPosition& position) {
    const std::lock_guard<std::recursive_mutex> guard(host->client->streamLock);
    host->client->outgoingView.SetPosition(position, false);
    host->client->updatePending = true;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* shown;
    qixPosition position;
  };
  const Case cases[] = {
      {"x = nan", {nan, 10.0f, 2.0f}},
      {"y = inf", {10.0f, inf, 2.0f}},
      {"scale = 0.000000", {10.0f, 10.0f, 0.0f}},
      {"scale = -inf", {10.0f, 10.0f, -inf}},
      {"angle = inf", {10.0f, 10.0f, 2.0f, inf}},
      {"elevation = nan", [&] {
         qixPosition p(10.0f, 10.0f, 2.0f);
         p.elevation = nan;
         return p;
       }()},
  };
  const qixPosition before = bob->navigator.GetPosition();
  for (const Case& c : cases) {
    publish(c.position);
    std::string shown;
    ASSERT_TRUE(TickUntil({bob.get()}, [&] {
      // Other statuses (the forced-sync one of joining) pass by.
      qixString kind, text;
      if (bob->client->TakeStatus(kind, text) && StartsWith(text, "[ConPositionRefused", true))
        shown = kind + " " + text;
      return !shown.empty();
    }, 10.0)) << c.shown << ": no status";
    EXPECT_EQ(shown, std::string("warning [ConPositionRefused|alice|") + c.shown + "]");
    TickUntil({bob.get()}, [] { return false; }, 0.2);
    const qixPosition now = bob->navigator.GetPosition();
    EXPECT_TRUE(now.x == before.x && now.y == before.y && now.scale == before.scale && now.angle == before.angle &&
                now.elevation == before.elevation)
        << c.shown << ": " << now.x << "," << now.y << " scale " << now.scale << " angle " << now.angle;
  }
  publish({123.0f, 45.0f, 2.0f});
  ASSERT_TRUE(TickUntil({bob.get()}, [&] {
    return std::abs(bob->navigator.GetPosition().x - 123.0f) < 0.01f &&
           std::abs(bob->navigator.GetPosition().y - 45.0f) < 0.01f;
  }, 10.0)) << bob->navigator.GetPosition().x;
}

// A server that answers every poll at once is asked at most once per least
// interval: over the time the polls took, no more of them than that time
// over the interval and two more (the first of the span and a start that
// the server saw a little late).
TEST_F(ConferenceDoubleTest, AServerThatAnswersAtOnceIsPolledAtTheLeastInterval)
{
  Start("conference-hold=0,request-times");
  auto bob = Join("bob", "hunter2");
  constexpr std::size_t kPolls = 12;
  std::vector<double> arrivals;
  const auto end = Clock::now() + std::chrono::seconds(30);
  while (arrivals.size() < kPolls && Clock::now() < end) {
    SleepMs(50);
    arrivals.clear();
    for (const TimedEvent& e : Server().Times())
      if (e.event == "arrived" && e.command == "getupdates" && e.user == "u-bob") arrivals.push_back(e.seconds);
  }
  ASSERT_GE(arrivals.size(), kPolls);
  bob->client.reset();
  const double span = arrivals[kPolls - 1] - arrivals[0];
  const double interval = qixvConferenceTimings().minPollIntervalMs / 1000.0;
  RecordProperty("polls_per_second", static_cast<int>((kPolls - 1) / span));
  EXPECT_LE(static_cast<double>(kPolls), span / interval + 2.0) << kPolls << " polls in " << span << " s";
}

}  // namespace
}  // namespace servetest
