#include "viewer/app/qixvUrlOpener.h"

#include "files/qixFileSystem.h"
#include "files/qixFilename.h"
#include "files/qixIniFile.h"
#include "files/qixLocalFileState.h"
#include "files/qixUrl.h"
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "foundation/qixStringHelpers.h"
#include "foundation/qixTextCodecs.h"
#include "viewer/documents/qixvLoaderDocument.h"
#include "viewer/server/qixServeConnectionManager.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/server/qixServeLegacyConnection.h"

#include <array>

namespace {

constexpr const char* kMask = "***";
constexpr std::array<const char*, 5> kCredentialNames = {"password", "sessionid", "otp", "auth", "viewtoken"};

bool IsCredentialName(const qixString& name)
{
  const qixString decoded = PercentDecode(name);
  for (const char* credential : kCredentialNames)
    if (EqualsNoCase(decoded, credential)) return true;
  return false;
}

// The query part ("a=1&b=2", up to a fragment) with credential values masked.
qixString MaskQuery(const qixString& query)
{
  qixString out;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == qixString::npos) end = query.size();
    const qixString piece = query.substr(start, end - start);
    const std::size_t equals = piece.find('=');
    // The old protocol writes "Command?id&name=value": the name is what
    // follows the last "?" before "=".
    if (equals != qixString::npos) {
      qixString name = piece.substr(0, equals);
      if (const std::size_t q = name.rfind('?'); q != qixString::npos) name = name.substr(q + 1);
      out += IsCredentialName(name) ? qixString(piece.substr(0, equals + 1) + kMask) : piece;
    } else {
      out += piece;
    }
    if (end == query.size()) break;
    out += '&';
    start = end + 1;
  }
  return out;
}

// What a local path request names on this system: "file:" URLs become the
// path they stand for.
qixString LocalFileName(const qixString& text)
{
  if (!StartsWithNoCase(text, "file:")) return text;
  qixString rest = text.substr(5);
  if (rest.compare(0, 2, "//") == 0) {
    const std::size_t slash = rest.find('/', 2);
    rest = slash == qixString::npos ? qixString() : rest.substr(slash);
  }
  return PercentDecode(rest);
}

qixString QueryPair(const char* name, const qixString& value)
{
  qixObjectMap<qixVariant> pair;
  pair[name] = qixVariant(value);
  return BuildQueryString(pair, false, true);
}

}  // namespace

// ---------------------------------------------------------------- helpers

qixString qixvUrlOpener::CleanUrl(const qixString& text)
{
  qixString url = Trimmed(text);
  if (!url.empty() && url.front() == '"') {
    url.erase(0, 1);
    if (!url.empty() && url.back() == '"') url.pop_back();
    url = Trimmed(url);
  }
  return url;
}

bool qixvUrlOpener::IsLocalPath(const qixString& text)
{
  for (const char* prefix : {"\\\\", "/", "smb://", "nfs://", "file:/"})
    if (StartsWithNoCase(text, prefix)) return true;
  if (text.size() == 2 && text[1] == ':') return true;
  return text.size() >= 3 && text[1] == ':' && text[2] == '\\';
}

qixString qixvUrlOpener::MaskCredentials(const qixString& text)
{
  qixString out = text;
  // User information between "://" and the host.
  if (const std::size_t scheme = out.find("://"); scheme != qixString::npos) {
    const std::size_t start = scheme + 3;
    std::size_t end = out.find_first_of("/?#", start);
    if (end == qixString::npos) end = out.size();
    const std::size_t at = out.rfind('@', end == 0 ? 0 : end - 1);
    if (at != qixString::npos && at >= start && at < end) out.replace(start, at - start, kMask);
  }
  const std::size_t question = out.find('?');
  if (question == qixString::npos) return out;
  std::size_t fragment = out.find('#', question);
  if (fragment == qixString::npos) fragment = out.size();
  const qixString query = out.substr(question + 1, fragment - question - 1);
  return out.substr(0, question + 1) + MaskQuery(query) + out.substr(fragment);
}

qixString qixvUrlOpener::ReadServerLinkFile(const qixString& path)
{
  const qixIniFile ini(true, qixFilename(path));
  const auto value = [&ini](const char* key) { return Trimmed(ini.FindValue(key).GetString(false)); };
  const qixString user = value("Username");
  const qixString session = value("SessionID");
  const qixString password = value("Password");
  qixString extra;
  if (!session.empty()) extra += "&" + QueryPair("SessionID", session);
  if (!user.empty()) {
    extra += "&" + QueryPair("Username", user);
    if (!password.empty()) extra += "&" + QueryPair("Password", password);
  }
  return value("ServerAddress") + "?ViewItem?" + UrlEncode(value("ImageID")) + extra;
}

// ------------------------------------------------------------------ queue

void qixvUrlOpener::Schedule(const qixString& url, std::int32_t target, std::int32_t* doneFlag)
{
  LogFormat("Scheduling URL '%s' for opening", MaskCredentials(url).c_str());
  qixvUrlRequest request;
  request.url = CleanUrl(url);
  request.target = target;
  request.doneFlag = doneFlag;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  request.sequence = m_nextSequence++;
  m_requests.push_back(std::move(request));
}

void qixvUrlOpener::ProcessQueue()
{
  std::deque<qixvUrlRequest> work;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    work.swap(m_requests);
  }
  std::deque<qixvUrlRequest> waiting;
  for (qixvUrlRequest& request : work)
    if (!ProcessRequest(request)) waiting.push_back(std::move(request));
  if (waiting.empty()) return;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_requests.insert(m_requests.begin(), std::make_move_iterator(waiting.begin()),
                    std::make_move_iterator(waiting.end()));
}

std::size_t qixvUrlOpener::GetQueueLength() const
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_requests.size();
}

std::int32_t qixvUrlOpener::GetNextSequence() const
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_nextSequence;
}

// -------------------------------------------------------------- requests

bool qixvUrlOpener::Fail(qixvUrlRequest& request, const qixString& message)
{
  if (request.doneFlag != nullptr) *request.doneFlag = 2;
  m_host.ShowMessage("error", message);
  return true;
}

bool qixvUrlOpener::ProcessRequest(qixvUrlRequest& request)
{
  const qixString cantOpen = "[CantOpen|" + EscapeTranslationArgument(MaskCredentials(request.url)) + "]";
  try {
    return ProcessRequestUnguarded(request);
  } catch (const qixException& e) {
    return Fail(request, cantOpen + "\r\n" + m_host.DescribeError(e));
  } catch (...) {
    return Fail(request, cantOpen);
  }
}

bool qixvUrlOpener::ProcessRequestUnguarded(qixvUrlRequest& request)
{
  if (EqualsNoCase(request.url, "Mandelbrot")) {
    m_host.PlaceDocument(request.url, request.target == -3 ? 0 : request.target, request.doneFlag);
    return true;
  }
  const qixString masked = EscapeTranslationArgument(MaskCredentials(request.url));
  qixUrl url(request.url);
  if (url.GetHost().empty()) {
    if (IsLocalPath(request.url)) return OpenLocalPath(request);
    url.Parse("http://" + request.url);
    if (url.GetHost().empty()) return Fail(request, "[InvalidUrl] (" + masked + ")");
  }
  if (!request.connection) {
    qixServeConnectionManager* manager = m_host.GetServeConnections();
    if (manager != nullptr) request.connection = manager->GetConnection(url);
    if (!request.connection) return Fail(request, "[CantOpen|" + masked + "]");
  }
  // The view's render pass asks for the sign-in; the request waits for it.
  if (request.connection->IsSignInNeeded()) {
    if (request.connection->IsSignInCancelled()) return Fail(request, "[SignInCancelled]");
    return false;
  }
  if (dynamic_cast<qixServeCoreConnection*>(request.connection.get()) != nullptr)
    return OpenServeLink(request, url);
  if (dynamic_cast<qixServeLegacyConnection*>(request.connection.get()) != nullptr)
    return OpenLegacyServeLink(request, url);
  return Fail(request, "[CantOpen|" + masked + "]");
}

bool qixvUrlOpener::Message(qixvUrlRequest& request, const qixString& text, std::int32_t flag)
{
  if (request.doneFlag != nullptr) *request.doneFlag = flag;
  m_host.ShowMessage(flag == 2 ? "error" : "info", text);
  return true;
}

bool qixvUrlOpenerHost::PlaceLinkSlides(const std::vector<qixString>& urls, std::int32_t position,
                                       std::int32_t* status, std::int32_t)
{
  qixString joined;
  for (const qixString& url : urls) joined += (joined.empty() ? "" : "|") + url;
  return PlaceDocument(joined, position, status);
}

void qixvUrlOpenerHost::JoinConference(qixServeStandardConnection&, const qixString&, const qixString&)
{
  throw qixViewException(2055, qixString());
}

bool qixvUrlOpener::OpenLocalPath(qixvUrlRequest& request)
{
  qixString& text = request.url;
  if (text.size() >= 2 && (text.back() == '\\' || text.back() == '/')) text.pop_back();
  const qixString masked = EscapeTranslationArgument(MaskCredentials(text));
  const qixString path = LocalFileName(text);
  int kind = PathIsMissing;
  if (StartsWith(path, "\\\\", true) && path.find('\\', 2) == qixString::npos)
    kind = PathIsFolder;  // a server name alone
  else if (!path.empty())
    kind = qixFilename(path).GetKind();
  if (path.empty()) return Fail(request, "[InvalidUrl] (" + masked + ")");
  // A local name that holds no slide says what is wrong with it, in the
  // words the slide readers use.
  const auto describe = [&] {
    return "[CantOpen|" + masked + "]\r\n" +
           m_host.DescribeError(qixImageException(3, DescribeLocalFileState(path, GetLocalFileState(qixFilename(path)))));
  };
  if (kind == PathIsMissing) return Fail(request, describe());
  if (kind == PathIsFolder) {
    if (!m_host.ShowBrowserFolder(path)) return Fail(request, describe());
    if (request.doneFlag != nullptr) *request.doneFlag = 1;
    return true;
  }
  if (EndsWithNoCase(path, ".qixr")) {
    request.url = ReadServerLinkFile(path);
    return ProcessRequestUnguarded(request);
  }
  if (EndsWithNoCase(path, ".qixvs")) {
    m_host.RunScript(path);
    if (request.doneFlag != nullptr) *request.doneFlag = 1;
    return true;
  }
  qixString slide = path;
  if (EndsWithNoCase(slide, ".qixa")) slide.erase(slide.size() - 5);
  m_host.SetBrowserPendingFolder(qixFilename(slide).GetFolder());
  m_host.PlaceDocument(slide, request.target == -3 ? 0 : request.target, request.doneFlag);
  return true;
}
