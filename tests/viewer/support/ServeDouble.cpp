/*
 * Runs a Python slide server as a child process and turns the files it writes into data that tests
 * can assert on. Construction spawns the process and blocks until it prints its port. Requests
 * made by the code under test then reach it over HTTP, and results come back through files in the
 * log's folder. The queries reread those files on every call, so a result is a snapshot of that
 * moment. Faults travel the other way, through a file replaced while the server runs. The
 * remaining helpers check the process log, decode reference pictures and hold per-test state.
 */
#include "tests/viewer/support/ServeDouble.h"

#include "foundation/qixLogger.h"
#include "foundation/qixMedicalRegulation.h"
#include "foundation/qixTextCodecs.h"
#include "tests/common/TestData.h"
#include "tests/files/TestCertificates.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace servetest {

namespace {

std::vector<std::string> SplitText(const std::string& text, char separator)
{
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator))
    parts.push_back(part);
  // getline reports nothing after a final separator, so the empty last part is added here. A
  // request without a body gives a log line ending in a tab; without this it would split into four
  // fields instead of five and Requests would skip it. Empty text still gives no parts.
  if (!text.empty() && text.back() == separator)
    parts.push_back(std::string());
  return parts;
}

std::string Decode(const std::string& text)
{
  return PercentDecode(text);
}

// The first matching name wins, and names are compared without decoding. Only the first equals
// sign divides a piece, so "a=b=c" gives "b=c" for "a". A piece "a=" gives an empty value, while a
// bare "a" counts as absent.
std::string PairValue(const std::string& pairs, const std::string& name)
{
  for (const std::string& piece : SplitText(pairs, '&')) {
    const size_t equals = piece.find('=');
    if (equals != std::string::npos && piece.substr(0, equals) == name)
      return Decode(piece.substr(equals + 1));
  }
  return "<absent>";
}

}  // namespace

std::string LoggedRequest::Command() const
{
  // A path such as "/slides/conference/api/validateconferenceuser" gives "validateconferenceuser".
  // Other paths take the start of the query: "view?objectid=o-7" gives "view", and a query with
  // neither separator is returned whole.
  if (path.find("/api/") != std::string::npos || path.find("/imageserver/") != std::string::npos)
    return path.substr(path.rfind('/') + 1);
  const size_t end = query.find_first_of("?&");
  return query.substr(0, end);
}

std::string LoggedRequest::Header(const std::string& name) const
{
  // The lookup is exact, so callers pass the name in lower case. The marker keeps a missing header
  // apart from one sent with an empty value.
  const auto it = headers.find(name);
  return it == headers.end() ? std::string("<absent>") : it->second;
}

std::string LoggedRequest::QueryValue(const std::string& name) const
{
  // A legacy query carries its command before a question mark, so "view?objectid=o-7" is searched
  // from "objectid=o-7" on. Without a question mark the whole query is parameters.
  const size_t question = query.find('?');
  return PairValue(question == std::string::npos ? query : query.substr(question + 1), name);
}

std::string LoggedRequest::FormValue(const std::string& name) const
{
  return PairValue(body, name);
}

ServeDouble::ServeDouble(const std::filesystem::path& dir, const std::string& scenario, bool https,
                         const std::string& altName)
    : m_https(https), m_log(dir / "requests.log")
{
  Start(dir, scenario, altName);
}

// Kept apart from the constructor because GoogleTest's fatal assertions return from the enclosing
// function, which must be void and not a constructor. After such a failure the object still
// exists, with Port() at 0.
void ServeDouble::Start(const std::filesystem::path& dir, const std::string& scenario, const std::string& altName)
{
  const bool https = m_https;
  std::filesystem::create_directories(dir);
  std::vector<std::string> args = {"/usr/bin/python3", std::string(QIX_SERVE_DOUBLE), "--log", m_log.string(),
                                   "--scenario", scenario};
  if (https) {
    const qixtest::TestIdentity identity = qixtest::MakeTestIdentity("serve double", altName, dir, "double");
    args.insert(args.end(), {"--cert", identity.certFile.string(), "--key", identity.keyFile.string()});
  }
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the pipe's write end, which is how its port line reaches
  // this process.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  // These pointers refer to the strings inside args, so args must stay unchanged until the spawn
  // has returned.
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
  // The parent's copy of the write end is closed next. While it stayed open, a child that exits
  // early would never cause an end of file, and the loop below would wait for its full time-out.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    // Marks that there is no process, so that Stop sends no signal.
    m_pid = -1;
    ::close(pipeFds[0]);
    FAIL() << "the serve double could not be started";
  }
  std::string line;
  pollfd poller{pipeFds[0], POLLIN, 0};
  // The port line may arrive in pieces, so reading goes on until a newline. The 60 s limit applies
  // to each wait, not to the whole start.
  while (line.find('\n') == std::string::npos && ::poll(&poller, 1, 60000) > 0) {
    char buffer[64];
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    if (got <= 0)
      break;
    line.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipeFds[0]);
  // "PORT 40123" followed by a newline gives 40123, because stoi stops at the first character that
  // is no digit. On failure m_pid stays set, so the destructor still ends the child.
  ASSERT_EQ(line.rfind("PORT ", 0), 0u) << "the serve double did not start: '" << line << "'";
  m_port = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
}

ServeDouble::~ServeDouble()
{
  Stop();
}

void ServeDouble::SetFaults(const std::string& items)
{
  const std::filesystem::path file = m_log.parent_path() / "faults";
  const std::filesystem::path next = m_log.parent_path() / "faults.new";
  {
    // The inner block closes the stream, and so flushes it, before the rename. Renaming within one
    // folder replaces the old file in one step, so a reader finds either the old items or the new
    // ones, never half a file.
    std::ofstream out(next, std::ios::binary | std::ios::trunc);
    out << items;
  }
  std::filesystem::rename(next, file);
}

std::string ServeDouble::StoredObjects() const
{
  std::ifstream in(m_log.parent_path() / "objects.xml", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void ServeDouble::Stop()
{
  if (m_pid <= 0)
    return;
  const pid_t pid = m_pid;
  // Cleared before the signal, so a second Stop, or the destructor after an explicit one, does
  // nothing.
  m_pid = -1;
  ::kill(pid, SIGTERM);
  int status = 0;
  // Allows about 5 s (200 waits of 25 ms) for an orderly end before SIGKILL. waitpid also collects
  // the exit status, so no zombie is left.
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
}

std::string ServeDouble::Url(const std::string& rest, const std::string& host) const
{
  return std::string(m_https ? "https" : "http") + "://" + host + ":" + std::to_string(m_port) + rest;
}

std::vector<LoggedRequest> ServeDouble::Requests() const
{
  std::vector<LoggedRequest> requests;
  std::ifstream in(m_log);
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = SplitText(line, '\t');
    if (fields.size() != 5)
      continue;
    // Decoding here removes only the log's own escaping, which keeps tabs and newlines inside a
    // field from breaking the line. QueryValue and FormValue decode once more, for the escaping of
    // the request itself.
    LoggedRequest request{Decode(fields[0]), Decode(fields[1]), Decode(fields[2]), {}, Decode(fields[4])};
    for (const std::string& header : SplitText(Decode(fields[3]), '\n')) {
      const size_t colon = header.find(": ");
      // When a header name repeats, the last value stays.
      if (colon != std::string::npos)
        request.headers[header.substr(0, colon)] = header.substr(colon + 2);
    }
    requests.push_back(request);
  }
  return requests;
}

std::vector<LoggedRequest> ServeDouble::Requests(const std::string& command) const
{
  std::vector<LoggedRequest> matching;
  for (const LoggedRequest& request : Requests())
    if (request.Command() == command)
      matching.push_back(request);
  return matching;
}

long TimedEvent::Step(const std::string& stream) const
{
  for (const std::string& item : SplitText(detail, ','))
    if (item.size() > stream.size() && item.compare(0, stream.size(), stream) == 0 && item[stream.size()] == '=')
      return std::stol(item.substr(stream.size() + 1));
  return -1;
}

std::vector<TimedEvent> ServeDouble::Times() const
{
  std::vector<TimedEvent> events;
  std::ifstream in(m_log.parent_path() / "times");
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = SplitText(line, '\t');
    if (fields.size() != 5)
      continue;
    events.push_back({std::stod(fields[0]), fields[1], fields[2], fields[3], fields[4]});
  }
  return events;
}

std::uintmax_t LogLength()
{
  std::error_code error;
  const std::uintmax_t length = std::filesystem::file_size(GetLogFilePath().c_str(), error);
  // A log that does not exist yet has length 0, so a later search covers it from its beginning.
  return error ? 0 : length;
}

std::string FindSecret(std::uintmax_t logFrom, const std::vector<std::string>& secrets,
                       const std::vector<std::string>& texts)
{
  std::ifstream in(GetLogFilePath().c_str(), std::ios::binary);
  in.seekg(static_cast<std::streamoff>(logFrom));
  const std::string log = in ? std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())
                             : std::string();
  for (const std::string& secret : secrets) {
    // An empty string is found in every text and would always be reported.
    if (secret.empty())
      continue;
    if (log.find(secret) != std::string::npos)
      return "'" + secret + "' in the log";
    for (const std::string& text : texts)
      if (text.find(secret) != std::string::npos)
        return "'" + secret + "' in: " + text;
  }
  return std::string();
}

std::filesystem::path ServeDouble::LastServed(const std::string& command) const
{
  std::filesystem::path newest;
  const std::filesystem::path folder = m_log.parent_path() / "served";
  if (!std::filesystem::exists(folder))
    return newest;
  const std::string suffix = "-" + command + ".jpg";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Directory order is unspecified, so the greatest name counts as the newest; this relies on
    // the part before the command sorting in serving order.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        (newest.empty() || name > newest.filename().string()))
      newest = entry.path();
  }
  return newest;
}

ReferencePixels DecodeWithDjpeg(const std::filesystem::path& jpeg)
{
  ReferencePixels pixels;
  const std::string command = "djpeg -pnm '" + jpeg.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "djpeg could not be run";
    return pixels;
  }
  std::string data;
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    data.append(buffer, got);
  const int status = ::pclose(pipe);
  int maxValue = 0;
  int consumed = 0;
  // %n does not count towards sscanf's result, so a full match is 3. It stores the header's length
  // without the single whitespace byte before the pixels, hence the +1 below: for a header of
  // "P6", "2 1" and "255" on three lines, consumed is 10 and the pixels start at 11.
  if (status != 0 || std::sscanf(data.c_str(), "P6 %d %d %d%n", &pixels.width, &pixels.height, &maxValue, &consumed) != 3) {
    ADD_FAILURE() << "djpeg failed on " << jpeg;
    return {};
  }
  const size_t start = static_cast<size_t>(consumed) + 1;
  if (maxValue != 255 || start > data.size()) {
    ADD_FAILURE() << "djpeg gave no 8-bit picture for " << jpeg;
    return {};
  }
  pixels.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(start), data.end());
  EXPECT_EQ(pixels.rgb.size(), static_cast<size_t>(pixels.width) * pixels.height * 3);
  return pixels;
}

std::vector<std::string> ServeDouble::Commands() const
{
  std::vector<std::string> commands;
  for (const LoggedRequest& request : Requests())
    commands.push_back(request.Command());
  return commands;
}

std::size_t ServeDouble::Count(const std::string& command) const
{
  std::size_t count = 0;
  for (const LoggedRequest& request : Requests())
    count += request.Command() == command;
  return count;
}

qixString TestListener::GetOtpToken(qixServeConnection&, const qixString& userName)
{
  std::lock_guard lock(m_mutex);
  const auto it = m_tokens.find(userName);
  return it == m_tokens.end() ? qixString() : it->second;
}

void TestListener::OnSignIn(qixServeConnection& connection, const qixServeSignInResult& result)
{
  std::lock_guard lock(m_mutex);
  // A later sign-in of the same user replaces the token, and GetOtpToken hands out the latest one.
  m_tokens[connection.GetUserName()] = result.otpToken;
  ++m_signIns;
}

void TestListener::Remember(const qixString& userName, const qixString& token)
{
  std::lock_guard lock(m_mutex);
  m_tokens[userName] = token;
}

int TestListener::SignIns() const
{
  std::lock_guard lock(m_mutex);
  return m_signIns;
}

Caught CatchQix(const std::function<void()>& call)
{
  try {
    call();
  } catch (const qixException& e) {
    // typeid on the reference names the class actually thrown, not the base. Exceptions of other
    // families pass through to the test.
    return {e.GetErrorCode(), e.GetDescription("english"), e.GetMessage(), typeid(e).name()};
  }
  ADD_FAILURE() << "no exception was thrown";
  return {};
}

// The old value is read in the initialiser, before the body overwrites it. Scopes that overlap
// must nest, or the wrong value is restored last.
RegulationScope::RegulationScope(const qixString& code) : m_previous(GetMedicalRegulation())
{
  SetMedicalRegulation(code);
}

RegulationScope::~RegulationScope()
{
  SetMedicalRegulation(m_previous);
}

ServeDouble& ServeTest::Start(const std::string& scenario, bool https, const std::string& altName)
{
  // Held by pointer, so references returned earlier stay valid when the vector grows. Earlier
  // doubles keep running, while Server() means the newest.
  m_doubles.push_back(std::make_unique<ServeDouble>(Dir(), scenario, https, altName));
  return *m_doubles.back();
}

std::filesystem::path ServeTest::Dir()
{
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The counter gives each call its own folder, and slashes, which parameterised tests have in
  // their names, are replaced so that the name stays one path component. Needs a running test,
  // since the name comes from it.
  std::string name = std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(m_folders++);
  for (char& c : name)
    if (c == '/')
      c = '_';
  return qixtest::TempDir(name.c_str());
}

qixInternetConnectionSettings TestSettings(bool allowInvalid, std::int32_t timeoutMs)
{
  return qixInternetConnectionSettings(allowInvalid, qixString(), timeoutMs);
}

}  // namespace servetest
