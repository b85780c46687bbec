#include "viewer/server/qixServeCoreConnection.h"

#include "files/qixRemoteException.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "foundation/qixLogger.h"
#include "foundation/qixMedicalRegulation.h"
#include "foundation/qixTextCodecs.h"
#include "viewer/server/qixServeRequest.h"

namespace {

constexpr int kMaxLocationHops = 5;

qixString ElementText(const qixXmlNode* element, const char* name, const qixString& defaultText = qixString())
{
  return GetXmlElementValue(element, name, qixVariant(defaultText)).GetString(false);
}

bool ElementFlag(const qixXmlNode* element, const char* name)
{
  return GetXmlElementValue(element, name, qixVariant(false)).GetBool();
}

[[noreturn]] void RefuseLocation(const qixUrl& target, const char* reason)
{
  throw qixInternetException(
      14336, FormatString("the server's redirect to '%s' was refused: %s", target.GetRedactedUrl().c_str(), reason));
}

// The address a "Location" header names, seen from the address that sent it:
// an absolute URL, or an absolute path on the same scheme, host and port.
qixUrl LocationTarget(const qixUrl& from, const qixString& location)
{
  if (StartsWith(location, "http://", false) || StartsWith(location, "https://", false))
    return qixUrl(location);
  qixUrl target = from;
  target.SetQuery(qixString());
  if (location.empty() || location.front() != '/' || StartsWith(location, "//", true)) {
    target.SetPath(location);
    RefuseLocation(target, "not an absolute path or address");
  }
  const size_t end = location.find_first_of("?#");
  target.SetPath(PercentDecode(location.substr(0, end)));
  return target;
}

}  // namespace

qixUrl qixServeCoreConnection::ResolveServerAddress(const qixUrl& url, const qixInternetConnectionSettings& settings)
{
  qixUrl current = url;
  for (int hops = 0;; ++hops) {
    qixUrl candidate = current;
    const qixString last = candidate.PopPathComponent();
    const qixString beforeLast = candidate.PopPathComponent();
    if (!last.empty() && !beforeLast.empty())
      return candidate;

    qixInternetConnectionWin32 probe(candidate, settings);
    probe.SetRedirectIsError(false);
    qixInternetRequest root;
    root.SetFollowRedirects(false);  // each hop is checked here
    qixBuffer body;
    qixInternetResponse response(&body);
    response.SetMaxBodyBytes(qixLimits::kMaxXmlBytes);  // only the headers count
    probe.Send(root, response);
    const qixString location = response.GetHeader("location");
    if (location.empty())
      return candidate;
    const qixUrl target = LocationTarget(candidate, location);
    if (hops >= kMaxLocationHops)
      RefuseLocation(target, "too many redirects");
    if (target.GetScheme() != candidate.GetScheme())
      RefuseLocation(target, "another scheme");
    if (target.GetHost() != candidate.GetHost())
      RefuseLocation(target, "another host");
    current = target;
  }
}

qixServeCoreConnection::qixServeCoreConnection(qixServeSignInResponseListener* listener, const qixUrl& url,
                                               const qixInternetConnectionSettings& settings)
    : qixServeStandardConnection(ResolveServerAddress(url, settings), settings), m_listener(listener)
{
  const qixXmlDocument reply = RequestServeXml(*this, qixServeRequest("getversion"), "getversion");
  const qixXmlNode* info = FindXmlElement(&reply, "versioninfo");
  if (!info)
    throw qixImageException(1039, "does not appear to be a Orbisync or QIX.serve server");
  SetServerName(ElementText(info, "servername", url.GetHost()));
  SetProductName(ElementText(info, "name"));
  const qixString regulation = ElementText(info, "medicalregulation", "Unknown");
  {
    qixScopedLock lock(GetLock());
    m_serverRegulation = regulation;
  }
  ApplyServerRegulation(regulation);
  // A server that names no version stays at 0.0.0.0; one that names a
  // malformed one is refused.
  const qixVariant versionText = GetXmlElementValue(info, "version");
  qixVersion version;
  if (!versionText.IsNull())
    version.Parse(versionText.GetString(false), true);
  SetVersion(version);
}

void qixServeCoreConnection::ApplyServerRegulation(const qixString& serverCode)
{
  const qixString& programCode = GetMedicalRegulation();
  if (!IsClinicalRegulation(programCode))
    return;
  if (!IsRegulationCompatible(programCode, serverCode))
    throw qixImageException(1047, serverCode);
  // The product part of the user agent names the regulation it runs under:
  // the server's, in place of the program's.
  const qixString agent = GetUserAgent();
  const size_t slash = agent.find('/');
  qixString product = agent.substr(0, slash);
  const qixString rest = slash == qixString::npos ? qixString() : qixString(agent.substr(slash));
  const qixString programName = GetRegulationName(programCode, "(", ")");
  if (!programName.empty() && product.size() >= programName.size() &&
      product.compare(product.size() - programName.size(), programName.size(), programName) == 0)
    product.erase(product.size() - programName.size());
  SetUserAgent(product + GetRegulationName(serverCode, "(", ")") + rest);
}

qixServeCoreConnection::~qixServeCoreConnection()
{
  qixString session;
  {
    qixScopedLock lock(GetLock());
    const std::vector<qixServeSession> sessions = GetSessions();
    if (!sessions.empty() && sessions.back().owned)
      session = sessions.back().id;
  }
  if (!session.empty()) {
    try {
      SignOut(session);
    } catch (const std::exception& e) {
      LogFormat("Sign out from '%s' failed: %s", GetServerName().c_str(), e.what());
    } catch (...) {
      LogFormat("Sign out from '%s' failed", GetServerName().c_str());
    }
  }
}

void qixServeCoreConnection::Send(const qixInternetRequest& request, qixInternetResponse& response)
{
  SendServeRequest(request, response);
}

void qixServeCoreConnection::SendServeRequest(const qixInternetRequest& request, qixInternetResponse& response)
{
  SendRequest(*this, request, response, "serve/api", *this);
}

void qixServeCoreConnection::SignIn(qixServeSignInResult& result, const qixString& userName,
                                    const qixString& password, std::int32_t code, bool remember)
{
  SetCredentials(userName, password);
  SignIn(result, code, remember);
}

void qixServeCoreConnection::SignIn(qixServeSignInResult& result, std::int32_t code, bool remember)
{
  SendSignIn(result, code == -1 ? qixString() : qixString(std::to_string(code)), remember);
}

void qixServeCoreConnection::SignInWithCodeText(qixServeSignInResult& result, const qixString& userName,
                                                const qixString& password, const qixString& codeDigits,
                                                bool remember)
{
  SetCredentials(userName, password);
  SendSignIn(result, codeDigits, remember);
}

void qixServeCoreConnection::SendSignIn(qixServeSignInResult& result, const qixString& codeText, bool remember)
{
  result.Reset();
  qixString userName;
  qixString password;
  {
    qixScopedLock lock(GetLock());
    SetSignInNeeded(true);
    userName = GetUserName();
    password = GetPassword();
  }
  qixServeRequest request("signin");
  request.AppendBody("candocomplexsignin", qixVariant(1), qixInternetRequest::BodyForm);
  request.AppendBody("username", qixVariant(userName), qixInternetRequest::BodyForm);
  request.AppendBody("password", qixVariant(password), qixInternetRequest::BodyForm);
  const qixString token = m_listener ? m_listener->GetOtpToken(*this, userName) : qixString();
  request.AppendBody("otptoken", qixVariant(token), qixInternetRequest::BodyForm);
  if (!codeText.empty()) {
    request.AppendBody("otp", qixVariant(codeText), qixInternetRequest::BodyForm);
    request.AppendBody("otpremember", qixVariant(remember ? 1 : 0), qixInternetRequest::BodyForm);
  }
  std::fill(password.begin(), password.end(), '\0');

  const qixXmlDocument reply = RequestServeXml(*this, request, "signin");
  const qixXmlNode* signin = FindXmlElement(&reply, "signin");
  if (!signin)
    throw qixImageException(1040, "unexpected response from server");
  const qixString userId = ElementText(signin, "userid");
  {
    qixScopedLock lock(GetLock());
    SetUserName(ElementText(signin, "username"));
    m_userId = userId;
  }
  result.userId = userId;

  if (ElementFlag(signin, "iscomplex")) {
    result.friendlyName = ElementText(signin, "friendlyname");
    result.avatar = ElementText(signin, "avatar");
    result.rememberAuth = GetXmlElementValue(signin, "rememberauth", qixVariant(-1)).GetInt();
    if (ElementFlag(signin, "needsauth"))
      result.result = qixServeSignInResult::NeedsOneTimeCode;
    else if (ElementFlag(signin, "needsnewpassword"))
      result.result = qixServeSignInResult::NeedsNewPassword;
    else if (ElementFlag(signin, "needsauthsetup"))
      result.result = qixServeSignInResult::NeedsAuthenticatorSetup;
    else
      throw qixImageException(1040, "unexpected response from server");
    return;
  }

  result.result = qixServeSignInResult::SignedIn;
  result.otpToken = ElementText(signin, "otptoken");
  if (!result.otpToken.empty() && m_listener)
    m_listener->OnSignIn(*this, result);
  const qixString session = ElementText(signin, "sessionid");
  qixScopedLock lock(GetLock());
  if (!session.empty())
    AddSession(session, 1);
  SetSignInNeeded(false);
}

void qixServeCoreConnection::WhoAmI(const qixString& sessionId)
{
  AddSession(sessionId, 0);
  try {
    const qixXmlDocument reply = RequestServeXml(*this, qixServeRequest("whoami"), "whoami");
    const qixXmlNode* user = FindXmlElement(&reply, "user");
    if (!user)
      throw qixImageException(1039, "whoami");
    qixScopedLock lock(GetLock());
    SetUserName(ElementText(user, "username"));
    m_userId = ElementText(user, "userid");
    SetSignInNeeded(false);
  } catch (...) {
    RemoveSession(sessionId);
    throw;
  }
}

void qixServeCoreConnection::SignOut(const qixString& sessionId)
{
  qixServeRequest request("signout");
  request.AppendBody("sessionid", qixVariant(sessionId), qixInternetRequest::BodyForm);
  RequestServeXml(*this, request, "signout");
}

qixString qixServeCoreConnection::GetUserId() const
{
  qixScopedLock lock(GetLock());
  return m_userId;
}

qixString qixServeCoreConnection::GetServerRegulation() const
{
  qixScopedLock lock(GetLock());
  return m_serverRegulation;
}

qixServeCoreConnection::UserInfo qixServeCoreConnection::GetExtendedUserInfo(const qixString& userId)
{
  if (userId.empty())
    return {};
  {
    qixScopedLock lock(GetLock());
    const auto it = m_userInfoCache.find(userId);
    if (it != m_userInfoCache.end())
      return it->second;
  }
  qixServeRequest request("getextendeduserinfo");
  request.SetParameter("userid", qixVariant(userId));
  const qixXmlDocument reply = RequestServeXml(*this, request, "getextendeduserinfo");
  const qixXmlNode* user = FindXmlElement(&reply, "user");
  UserInfo info{ElementText(user, "avatar"), ElementText(user, "friendlyname")};
  qixScopedLock lock(GetLock());
  m_userInfoCache.emplace(userId, info);
  return info;
}

qixServeSlaveConnection& qixServeCoreConnection::GetConferenceConnection()
{
  qixScopedLock lock(GetLock());
  if (!m_conferenceConnection)
    m_conferenceConnection = std::make_unique<qixServeSlaveConnection>(*this, GetUrl(), "conference/api", m_settings);
  return *m_conferenceConnection;
}

void qixServeCoreConnection::SetTrustedImageServers(const std::vector<qixString>& hosts)
{
  qixScopedLock lock(GetLock());
  m_trustedImageServers = hosts;
}

std::vector<qixString> qixServeCoreConnection::GetTrustedImageServers() const
{
  qixScopedLock lock(GetLock());
  return m_trustedImageServers;
}

qixServeSlaveConnection& qixServeCoreConnection::GetImageServerConnection(const qixString& address)
{
  qixScopedLock lock(GetLock());
  auto it = m_imageServers.find(address);
  if (it == m_imageServers.end()) {
    const qixUrl target(address);
    const qixUrl& own = m_baseUrl;
    const qixString scheme = target.GetScheme();
    const bool web = scheme == "http" || scheme == "https";
    const bool sameOrigin = web && scheme == own.GetScheme() && !target.GetHost().empty() &&
                            EqualsNoCase(target.GetHost(), own.GetHost());
    bool trusted = false;
    if (web && !target.GetHost().empty() && !(own.IsHttps() && !target.IsHttps()))
      for (const qixString& host : m_trustedImageServers)
        trusted = trusted || EqualsNoCase(host, target.GetHost());
    if (!sameOrigin && !trusted)
      throw qixInternetException(
          14336, FormatString("the image server '%s' named by '%s' was refused: not this server's scheme and host, "
                              "nor a trusted image server",
                              target.GetRedactedUrl().c_str(), own.GetHost().c_str()));
    auto slave = std::make_unique<qixServeSlaveConnection>(*this, qixUrl(address), qixString(), m_settings);
    it = m_imageServers.emplace(address, std::move(slave)).first;
  }
  return *it->second;
}

void qixServeCoreConnection::CaptureSessionCookie(const qixInternetResponse& response)
{
  const qixString session = GetCookie(response, "qixSession");
  if (session.empty())
    return;
  qixScopedLock lock(GetLock());
  AddSession(session, IsSignInNeeded() ? 1 : 0);
}
