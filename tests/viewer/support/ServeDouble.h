#pragma once
// The loopback slide server of these tests (serve_double.py beside this
// file, run by /usr/bin/python3) as a process owned by the test, the
// requests it logged, and small helpers shared by the test files.
#include "files/qixInternetConnection.h"
#include "foundation/qixException.h"
#include "viewer/server/qixServeConnection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

namespace servetest {

struct LoggedRequest {
  std::string method;
  std::string path;
  std::string query;  // as sent, escapes kept
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;

  // The current protocol's command (last path component) or the legacy one
  // (the query's first part).
  std::string Command() const;
  bool HasHeader(const std::string& name) const { return headers.count(name) != 0; }
  std::string Header(const std::string& name) const;
  // The value of a query or form parameter, %-decoded; "<absent>" when none.
  std::string QueryValue(const std::string& name) const;
  std::string FormValue(const std::string& name) const;
};

// A line of the double's times file (scenario item "request-times").
struct TimedEvent {
  double seconds = 0.0;  // the double's monotonic clock (the same as steady_clock's)
  std::string event;     // "arrived", "fault" or "answered"
  std::string command;
  std::string user;      // the session's user id; empty without a session
  std::string detail;
  // The step of the stream an "answered" line names; -1 when it names none.
  long Step(const std::string& stream) const;
};

class ServeDouble final {
 public:
  // Starts the double with the scenario (see serve_double.py); with https,
  // on a certificate for 127.0.0.1 made in dir (or for altName when given).
  // Fatal test failure when it does not start.
  ServeDouble(const std::filesystem::path& dir, const std::string& scenario, bool https = false,
              const std::string& altName = "IP:127.0.0.1");
  ~ServeDouble();
  ServeDouble(const ServeDouble&) = delete;
  ServeDouble& operator=(const ServeDouble&) = delete;

  std::uint16_t Port() const { return m_port; }
  // "<scheme>://<host>:<port><rest>".
  std::string Url(const std::string& rest = "/", const std::string& host = "127.0.0.1") const;
  std::vector<LoggedRequest> Requests() const;
  // The requests of one command, in order.
  std::vector<LoggedRequest> Requests(const std::string& command) const;
  // The newest JPEG the double served for the command (its "served"
  // folder); empty when none.
  std::filesystem::path LastServed(const std::string& command) const;
  // Ends the double (a server gone); later requests find nobody.
  void Stop();
  std::vector<std::string> Commands() const;
  std::size_t Count(const std::string& command) const;
  // Faults added to the scenario's from the next request on (the same
  // items; empty: none added).
  void SetFaults(const std::string& items);
  // The double's annotation object store as it last wrote it
  // ("<store><objects parent=...><object>..."); empty before any change.
  std::string StoredObjects() const;
  // The times file, in order; empty without "request-times".
  std::vector<TimedEvent> Times() const;

 private:
  void Start(const std::filesystem::path& dir, const std::string& scenario, const std::string& altName);

  pid_t m_pid = -1;
  std::uint16_t m_port = 0;
  bool m_https = false;
  std::filesystem::path m_log;
};

// The length of the process log (GetLogFilePath) now. The log outlives the
// process: a test looks only at what it wrote itself.
std::uintmax_t LogLength();
// The first of the secrets (ignoring empty ones) that the process log from
// the offset on, or one of the texts, holds, with where it was found; empty
// when none does.
std::string FindSecret(std::uintmax_t logFrom, const std::vector<std::string>& secrets,
                       const std::vector<std::string>& texts = {});

// Pixels decoded by djpeg (libjpeg-turbo), RGB rows without padding.
struct ReferencePixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};
// Fatal test failure when djpeg is missing or fails.
ReferencePixels DecodeWithDjpeg(const std::filesystem::path& jpeg);

// Remembers tokens per user name and counts the calls.
class TestListener final : public qixServeSignInResponseListener {
 public:
  qixString GetOtpToken(qixServeConnection& connection, const qixString& userName) override;
  void OnSignIn(qixServeConnection& connection, const qixServeSignInResult& result) override;

  void Remember(const qixString& userName, const qixString& token);
  int SignIns() const;

 private:
  mutable std::mutex m_mutex;
  std::map<qixString, qixString> m_tokens;
  int m_signIns = 0;
};

// The exception the call throws, as a qixException copy (code and
// description kept); a failure when it throws nothing.
struct Caught {
  int code = 0;
  qixString description;
  qixString message;
  std::string type;
};
Caught CatchQix(const std::function<void()>& call);

// The program's medical regulation for one test, restored afterwards.
class RegulationScope final {
 public:
  explicit RegulationScope(const qixString& code);
  ~RegulationScope();

 private:
  qixString m_previous;
};

// A test with one or more doubles (each Start makes a new one, in its own
// folder) and a listener.
class ServeTest : public ::testing::Test {
 protected:
  ServeDouble& Start(const std::string& scenario, bool https = false,
                     const std::string& altName = "IP:127.0.0.1");
  ServeDouble& Server() { return *m_doubles.back(); }
  // A folder of this test (fresh for each call).
  std::filesystem::path Dir();

  TestListener m_listener;

 private:
  std::vector<std::unique_ptr<ServeDouble>> m_doubles;
  int m_folders = 0;
};

// Settings for connections to the double: self-signed certificates as
// chosen, stall time-out in milliseconds.
qixInternetConnectionSettings TestSettings(bool allowInvalid = false, std::int32_t timeoutMs = 15000);

}  // namespace servetest
