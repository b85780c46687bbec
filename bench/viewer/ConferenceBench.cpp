// The conference client against a server that sends large replies, over an
// in-process transport that answers each poll after 20 ms (the client's own
// two threads run as in the viewer):
//   - BM_ConferenceFrames/<participants>: every reply names that many
//     participants, each with a pointer stream, and 20000 annotations of
//     the image, while the main thread runs frames as the conference
//     document does (Tick, the status taken, the participants copied, the
//     received annotations taken), for QIX_CONFERENCE_SECONDS (default 5).
//     Counters: worst_tick_ms and worst_frame_ms beside goal_ms = 50, the
//     replies applied and refused (a reply over a bound is refused whole).
//   - BM_ConferenceAnnotationMemory: replies of 20000 annotations (the same
//     ones each time, as a hostile server may send them), taken every
//     frame, for QIX_CONFERENCE_SOAK_SECONDS (default 30; 600 for the ten
//     minutes). Counters: resident memory after a tenth of the span
//     (rss_first_mb) and at its end (rss_end_mb), their ratio beside
//     goal_ratio = 1.5, and the replies applied.
//   - BM_ConferenceLeave/<fault>: leaving (the client's destructor) while a
//     loopback server holds the poll (0), trickles it at 1.5 KB/s (1), or
//     does the same to the update (2, 3); the requests go through the
//     HTTP transport of the viewer (qixInternetConnectionWin32), with the
//     product's time-out setting 0. Counters: worst_leave_ms and
//     mean_leave_ms over 5 leaves, beside goal_ms = 1000.
// Nothing is asserted.
#include "files/qixInternetConnectionWin32.h"
#include "foundation/qixThread.h"
#include "viewer/documents/qixvConferenceClient.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/server/qixServeRequest.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int Seconds(const char* variable, int fallback)
{
  const char* text = std::getenv(variable);
  const int value = text != nullptr ? std::atoi(text) : 0;
  return value > 0 ? value : fallback;
}

double ResidentMb()
{
  long pages = 0;
  long resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string Annotations(int count)
{
  std::string text = "<annotations>";
  for (int i = 0; i < count; ++i)
    text += "<qixviewstate id='a-" + std::to_string(i) +
            "' owner='u-host'><title>Cell</title><annotation type='linearmeasure'><x2>1</x2></annotation>"
            "</qixviewstate>";
  return text + "</annotations>";
}

std::string Participants(int count, std::string& pointers)
{
  std::string text = "<participants step='2'><participant><id>p-me</id><name>Me</name><cancontrol>false"
                     "</cancontrol><isme/></participant>";
  for (int i = 1; i < count; ++i) {
    const std::string id = "p-" + std::to_string(i);
    text += "<participant><id>" + id + "</id><name>Viewer " + std::to_string(i) +
            "</name><avatar></avatar><isguest>false</isguest><cancontrol>false</cancontrol></participant>";
    pointers += "<mousepos." + id + " step='3'><x>10</x><y>20</y></mousepos." + id + ">";
  }
  return text + "</participants>";
}

// Answers "getupdates" with the same streams every time (the image stream
// one step further each time), after a pause that stands for the network.
class LargeReplies final : public qixvConferenceTransport {
 public:
  LargeReplies(int participants, int annotations)
  {
    std::string pointers;
    if (participants > 0) m_before = Participants(participants, pointers);
    m_annotations = Annotations(annotations);
    m_after = pointers;
  }

  qixXmlDocument Request(bool, const qixServeRequest& request) override
  {
    qixXmlDocument reply;
    const qixString& command = request.GetCommand();
    if (command == "getobject") {
      reply.Parse("<object><name>Board</name><owner><id>u-host</id></owner></object>", true);
    } else if (command != "getupdates") {
      reply.Parse("<streams/>", true);
    } else if (m_polls++ == 0) {
      reply.Parse("<streams><layout step='1'><layouttype>11</layouttype><images><image><objectid>5</objectid>"
                  "</image></images></layout></streams>",
                  true);
    } else {
      SleepMs(20);
      const int step = ++m_step;
      reply.Parse("<streams>" + m_before + "<image.5 step='" + std::to_string(step) + "'>" + m_annotations +
                      "</image.5>" + m_after + "</streams>",
                  true);
    }
    return reply;
  }
  qixString GetSignedInUserId() override { return "u-me"; }
  qixString GetBaseUrl() override { return "http://127.0.0.1:1/"; }

 private:
  std::string m_before;
  std::string m_annotations;
  std::string m_after;
  std::atomic<int> m_polls{0};
  std::atomic<int> m_step{1};
};

struct Frames {
  double worstTickMs = 0.0;
  double worstFrameMs = 0.0;
  int refused = 0;
  double rssFirstMb = 0.0;
};

// Frames as the conference document makes them, for the seconds; the
// resident memory is noted once a tenth of them has passed.
Frames RunFrames(qixvConferenceClient& client, int seconds)
{
  Frames result;
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  bool noted = false;
  while (Clock::now() < end) {
    const auto t0 = Clock::now();
    client.Tick();
    const auto t1 = Clock::now();
    qixString kind, text;
    if (client.TakeStatus(kind, text) && kind == "error") ++result.refused;
    {
      const std::lock_guard<std::recursive_mutex> guard(client.streamLock);
      const std::vector<qixvConferenceParticipant> copy = client.participants;
      benchmark::DoNotOptimize(copy.data());
    }
    const qixXmlDocument taken = client.TakeReceivedAnnotations("5");
    benchmark::DoNotOptimize(&taken);
    const auto t2 = Clock::now();
    result.worstTickMs = std::max(result.worstTickMs, std::chrono::duration<double, std::milli>(t1 - t0).count());
    result.worstFrameMs = std::max(result.worstFrameMs, std::chrono::duration<double, std::milli>(t2 - t0).count());
    if (!noted && Clock::now() - start >= std::chrono::milliseconds(seconds * 100)) {
      noted = true;
      result.rssFirstMb = ResidentMb();
    }
    SleepMs(5);
  }
  return result;
}

void Follow(qixvConferenceClient& client, qixvNavigator& navigator)
{
  navigator.SetViewRect({0, 0, 800, 600});
  navigator.SetImageExtent({4000, 3000});
  navigator.SetPosition({0.0f, 0.0f}, 4.0f, 0.0f, 0.0f, false);
  navigator.SetSynchroniser(&client);
  client.SetNavigator(&navigator, "");
}

void BM_ConferenceFrames(benchmark::State& state)
{
  const int participants = static_cast<int>(state.range(0));
  const int seconds = Seconds("QIX_CONFERENCE_SECONDS", 5);
  Frames frames;
  std::uint32_t applied = 0;
  for (auto _ : state) {
    qixvNavigator navigator;
    auto client = std::make_unique<qixvConferenceClient>(std::make_unique<LargeReplies>(participants, 20000), "c-1",
                                                         "", true);
    Follow(*client, navigator);
    frames = RunFrames(*client, seconds);
    applied = client->receivedRevision;
    client.reset();
  }
  state.counters["worst_tick_ms"] = frames.worstTickMs;
  state.counters["worst_frame_ms"] = frames.worstFrameMs;
  state.counters["goal_ms"] = 50;
  state.counters["replies_applied"] = applied;
  state.counters["replies_refused"] = frames.refused;
}
BENCHMARK(BM_ConferenceFrames)
    ->Arg(static_cast<int>(qixvConferenceClient::kMaxParticipants))
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ConferenceAnnotationMemory(benchmark::State& state)
{
  const int seconds = Seconds("QIX_CONFERENCE_SOAK_SECONDS", 30);
  Frames frames;
  double rssEnd = 0.0;
  std::uint32_t applied = 0;
  for (auto _ : state) {
    qixvNavigator navigator;
    auto client = std::make_unique<qixvConferenceClient>(std::make_unique<LargeReplies>(0, 20000), "c-1", "", true);
    Follow(*client, navigator);
    frames = RunFrames(*client, seconds);
    rssEnd = ResidentMb();
    applied = client->receivedRevision;
    client.reset();
  }
  state.counters["rss_first_mb"] = frames.rssFirstMb;
  state.counters["rss_end_mb"] = rssEnd;
  state.counters["ratio"] = frames.rssFirstMb > 0 ? rssEnd / frames.rssFirstMb : 0.0;
  state.counters["goal_ratio"] = 1.5;
  state.counters["replies_applied"] = applied;
  state.counters["worst_frame_ms"] = frames.worstFrameMs;
}
BENCHMARK(BM_ConferenceAnnotationMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A loopback server that reads each request and then never answers it
// (stall) or answers it at 1.5 KB a second without end (trickle).
class HostileServer final {
 public:
  explicit HostileServer(bool trickle) : m_trickle(trickle)
  {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    m_port = ntohs(address.sin_port);
    m_accept = std::thread([this] { Accept(); });
  }
  ~HostileServer()
  {
    m_stop = true;
    ::shutdown(m_listen, SHUT_RDWR);
    ::close(m_listen);
    if (m_accept.joinable()) m_accept.join();
    for (std::thread& t : m_serving) t.join();
  }
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  std::uint16_t Port() const { return m_port; }
  int Held() const { return m_held; }

 private:
  void Accept()
  {
    for (;;) {
      const int fd = ::accept(m_listen, nullptr, nullptr);
      if (fd < 0) return;
      m_serving.emplace_back([this, fd] { Serve(fd); });
    }
  }
  void Serve(int fd)
  {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
      if (got <= 0) break;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    ++m_held;
    if (m_trickle) {
      const std::string headers = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 67108864\r\n\r\n";
      ::send(fd, headers.data(), headers.size(), MSG_NOSIGNAL);
    }
    const std::string piece(192, ' ');
    while (!m_stop) {
      SleepMs(125);
      if (m_trickle && ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) break;
    }
    ::close(fd);
  }

  const bool m_trickle;
  int m_listen = -1;
  std::uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_held{0};
  std::thread m_accept;
  std::vector<std::thread> m_serving;
};

// The joining exchanges answered here; the chosen command goes to the
// hostile server, the other is answered at once.
class HostileTransport final : public qixvConferenceTransport {
 public:
  HostileTransport(std::uint16_t port, const qixString& hostileCommand)
      : m_connection(qixUrl(FormatString("http://127.0.0.1:%u/", static_cast<unsigned>(port))),
                     qixInternetConnectionSettings(false, qixString(), 0)),
        m_hostile(hostileCommand)
  {
  }

  qixXmlDocument Request(bool, const qixServeRequest& request) override
  {
    qixXmlDocument reply;
    const qixString& command = request.GetCommand();
    if (command == "getobject") {
      reply.Parse("<object><name>Board</name><owner><id>u-host</id></owner></object>", true);
    } else if (command == m_hostile && m_joined) {
      reply.Parse(m_connection.SendToString(request), true);
    } else {
      if (command == "getupdates" && m_joined) SleepMs(100);
      m_joined = true;
      reply.Parse("<streams/>", true);
    }
    return reply;
  }
  qixString GetSignedInUserId() override { return "u-me"; }
  qixString GetBaseUrl() override { return "http://127.0.0.1:1/"; }

 private:
  qixInternetConnectionWin32 m_connection;
  const qixString m_hostile;
  std::atomic<bool> m_joined{false};
};

void BM_ConferenceLeave(benchmark::State& state)
{
  const int fault = static_cast<int>(state.range(0));
  const bool trickle = fault % 2 == 1;
  const qixString command = fault < 2 ? "getupdates" : "update";
  double worst = 0.0;
  double total = 0.0;
  int leaves = 0;
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) {
      HostileServer server(trickle);
      auto client = std::make_unique<qixvConferenceClient>(std::make_unique<HostileTransport>(server.Port(), command),
                                                           "c-1", "", true);
      // An update goes out when there is something to send.
      if (command == "update") client->SendChatMessage("waiting");
      const auto deadline = Clock::now() + std::chrono::seconds(10);
      while (server.Held() == 0 && Clock::now() < deadline) SleepMs(5);
      SleepMs(300);  // well inside the request
      const auto start = Clock::now();
      client.reset();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      worst = std::max(worst, ms);
      total += ms;
      ++leaves;
    }
  }
  state.counters["worst_leave_ms"] = worst;
  state.counters["mean_leave_ms"] = leaves > 0 ? total / leaves : 0.0;
  state.counters["goal_ms"] = 1000;
}
BENCHMARK(BM_ConferenceLeave)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
