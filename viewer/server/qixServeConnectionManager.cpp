#include "viewer/server/qixServeConnectionManager.h"

#include "files/qixRemoteException.h"
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "foundation/qixMedicalRegulation.h"
#include "foundation/qixXmlDocument.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/server/qixServeLegacyConnection.h"
#include "viewer/server/qixServeLegacyRequest.h"

#include <algorithm>

namespace {

qixString LowerAscii(qixString text)
{
  for (char& c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The address a connection is made for: the scheme in lower case, without
// user, password and query, path and fragment kept.
qixUrl ConnectionAddress(const qixUrl& url)
{
  qixUrl address = url;
  address.SetScheme(url.GetWrittenScheme());
  address.SetQuery(qixString());
  if (!url.GetUserName().empty() || !url.GetPassword().empty()) {
    // The text form names user and password; parse it again without them.
    const qixString text = address.GetUrl(false, true);
    const size_t schemeEnd = text.find("://");
    const size_t at = text.find('@', schemeEnd);
    const size_t slash = text.find('/', schemeEnd + 3);
    if (schemeEnd != qixString::npos && at != qixString::npos && (slash == qixString::npos || at < slash))
      address = qixUrl(text.substr(0, schemeEnd + 3) + text.substr(at + 1));
  }
  return address;
}

// Whether the current protocol's failure came with an HTTP reply that is
// simply not a current-protocol answer, so the legacy protocol may be
// tried. Transport failures (no connection, TLS, certificates, time-outs),
// refused redirects, remote errors and refused regulations end the attempt.
bool MayTryLegacy(const qixException& failure)
{
  if (dynamic_cast<const qixRemoteException*>(&failure))
    return false;
  const int code = failure.GetErrorCode();
  if (dynamic_cast<const qixImageException*>(&failure))
    return code == 1039;
  if (dynamic_cast<const qixInternetException*>(&failure))
    return code == 14337 || code == 14342;
  return code == kXmlErrorCode;
}

// Whether the failure is an XML fault of a reply (neither a transport nor a
// protocol error).
bool IsXmlFault(const qixException& failure)
{
  return failure.GetErrorCode() == kXmlErrorCode && !dynamic_cast<const qixRemoteException*>(&failure) &&
         !dynamic_cast<const qixImageException*>(&failure) && !dynamic_cast<const qixInternetException*>(&failure);
}

}  // namespace

qixServeConnectionManager::qixServeConnectionManager(qixServeSignInResponseListener* listener,
                                                     const qixInternetConnectionSettings& settings)
    : m_listener(listener), m_connectionSettings(settings)
{
}

qixServeConnectionManager::~qixServeConnectionManager() = default;

qixServeConnectionManager::ConnectionPtr qixServeConnectionManager::GetConnection(const qixUrl& url)
{
  qixScopedLock lock(m_lock);
  qixServeLegacyRequest query;
  query.SetRawQuery(url.GetRawQuery());
  const qixString sessionId = query.GetParameter("sessionid");
  const qixString userName = query.GetParameter("username");
  const qixString password = query.GetParameter("password");
  const std::int32_t code = qixVariant(query.GetParameter("otp", "-1")).GetInt();
  const bool remember = qixVariant(query.GetParameter("otpremember", "false")).GetBool();
  if (!sessionId.empty())
    return GetSessionConnection(url, sessionId);
  if (!userName.empty())
    return GetSignedInConnection(url, userName, password, code, remember);
  return GetServerConnection(url);
}

qixServeConnectionManager::ConnectionPtr qixServeConnectionManager::GetSignedInConnection(
    const qixUrl& url, const qixString& userName, const qixString& password, std::int32_t code, bool remember)
{
  qixScopedLock lock(m_lock);
  ConnectionPtr connection = FindUserConnection(url, userName);
  if (!connection) {
    connection = CreateConnection(url, userName, password, code, remember);
    m_connections.push_back(connection);
    return connection;
  }
  connection->SetSignInCancelled(false);
  if (connection->IsSignInNeeded()) {
    try {
      qixServeSignInResult result;
      connection->SignIn(result, userName, password, code, remember);
    } catch (const qixException&) {
      // Logged when raised; the connection keeps asking for a sign-in.
    }
  }
  return connection;
}

qixServeConnectionManager::ConnectionPtr qixServeConnectionManager::GetSessionConnection(const qixUrl& url,
                                                                                          const qixString& sessionId)
{
  qixScopedLock lock(m_lock);
  for (const ConnectionPtr& connection : FindConnectionsServing(url)) {
    if (connection->HasSession(sessionId)) {
      connection->SetSignInCancelled(false);
      return connection;
    }
  }
  ConnectionPtr candidate = CreateConnection(url, qixString(), qixString(), -1, false);
  try {
    candidate->GetCurrentUser(sessionId);
  } catch (const qixException&) {
    // The server does not know the session: the host's first connection,
    // with what the server said about signing in.
    ConnectionPtr server = GetServerConnection(url);
    server->SetSignInMessage(candidate->GetSignInMessage());
    return server;
  }
  ConnectionPtr owner = FindUserConnection(url, candidate->GetUserName());
  if (!owner) {
    m_connections.push_back(candidate);
    return candidate;
  }
  if (owner->IsSignInNeeded())
    owner->GetCurrentUser(sessionId);
  else
    owner->AddSession(sessionId, 0);
  owner->SetSignInCancelled(false);
  return owner;
}

qixServeConnectionManager::ConnectionPtr qixServeConnectionManager::GetServerConnection(const qixUrl& url)
{
  qixScopedLock lock(m_lock);
  const std::vector<ConnectionPtr> found = FindConnectionsServing(url);
  ConnectionPtr connection = found.empty() ? ConnectionPtr() : found.front();
  if (!connection) {
    connection = CreateConnection(url, qixString(), qixString(), -1, false);
    m_connections.push_back(connection);
  }
  connection->SetSignInCancelled(false);
  return connection;
}

qixServeConnectionManager::ConnectionPtr qixServeConnectionManager::CreateViewConnection(
    const ConnectionPtr& connection)
{
  qixScopedLock lock(m_lock);
  qixUrl url = connection->GetInternetConnection().GetUrl();
  if (dynamic_cast<qixServeCoreConnection*>(connection.get()))
    url.SetPath(JoinUrlPath(url.GetPath(), "connect/view"));
  ConnectionPtr created = CreateConnection(url, qixString(), qixString(), -1, false);
  m_connections.push_back(created);
  return created;
}

std::vector<qixServeConnectionManager::ConnectionPtr> qixServeConnectionManager::FindConnections(
    const qixString& host) const
{
  qixScopedLock lock(m_lock);
  const qixString lower = LowerAscii(host);
  std::vector<ConnectionPtr> found;
  for (const ConnectionPtr& connection : m_connections)
    if (connection->GetInternetConnection().GetUrl().GetHost() == lower)
      found.push_back(connection);
  return found;
}

// The connections of the URL's host that may carry its requests: a plain
// connection never serves an https address (its sign-in and session would
// travel in the clear, to whatever answers on the plain port).
std::vector<qixServeConnectionManager::ConnectionPtr> qixServeConnectionManager::FindConnectionsServing(
    const qixUrl& url) const
{
  std::vector<ConnectionPtr> found = FindConnections(url.GetHost());
  if (url.IsHttps())
    std::erase_if(found, [](const ConnectionPtr& c) { return !c->GetInternetConnection().GetUrl().IsHttps(); });
  return found;
}

qixServeConnectionManager::ConnectionPtr qixServeConnectionManager::FindUserConnection(
    const qixUrl& url, const qixString& userName) const
{
  qixScopedLock lock(m_lock);
  const std::vector<ConnectionPtr> found = FindConnectionsServing(url);
  for (const ConnectionPtr& connection : found)
    if (connection->GetUserName() == userName)
      return connection;
  if (!userName.empty())
    for (const ConnectionPtr& connection : found)
      if (connection->GetUserName().empty())
        return connection;
  return ConnectionPtr();
}

qixServeConnectionManager::ConnectionPtr qixServeConnectionManager::FindConnectionByUserId(
    const qixUrl& url, const qixString& userId) const
{
  qixScopedLock lock(m_lock);
  for (const ConnectionPtr& connection : FindConnectionsServing(url))
    if (connection->GetUserId() == userId)
      return connection;
  return ConnectionPtr();
}

qixServeConnectionManager::ConnectionPtr qixServeConnectionManager::FindDuplicate(
    const ConnectionPtr& connection) const
{
  if (!connection)
    return ConnectionPtr();
  qixScopedLock lock(m_lock);
  const qixString userId = connection->GetUserId();
  for (const ConnectionPtr& other : FindConnections(connection->GetInternetConnection().GetUrl().GetHost()))
    if (other != connection && other->GetUserId() == userId)
      return other;
  return ConnectionPtr();
}

qixServeConnectionManager::ConnectionPtr qixServeConnectionManager::FindConnectionToPrompt() const
{
  qixScopedLock lock(m_lock);
  for (const ConnectionPtr& connection : m_connections)
    if (connection->IsSignInNeeded() && !connection->IsSignInCancelled())
      return connection;
  return ConnectionPtr();
}

std::vector<qixServeConnectionManager::ConnectionPtr> qixServeConnectionManager::GetConnections() const
{
  qixScopedLock lock(m_lock);
  return m_connections;
}

void qixServeConnectionManager::MoveToBack(const qixUrl& url, const qixString& userId)
{
  qixScopedLock lock(m_lock);
  ConnectionPtr connection = FindConnectionByUserId(url, userId);
  if (!connection)
    return;
  Remove(connection);
  m_connections.push_back(connection);
}

void qixServeConnectionManager::MakePreferred(const qixUrl& url, const qixString& userName)
{
  qixScopedLock lock(m_lock);
  ConnectionPtr connection = FindUserConnection(url, userName);
  if (!connection || connection->GetUserName() != userName) return;
  Remove(connection);
  m_connections.insert(m_connections.begin(), connection);
}

void qixServeConnectionManager::Remove(const ConnectionPtr& connection)
{
  qixScopedLock lock(m_lock);
  std::erase(m_connections, connection);
}

void qixServeConnectionManager::Add(const ConnectionPtr& connection)
{
  qixScopedLock lock(m_lock);
  m_connections.push_back(connection);
}

qixServeConnectionManager::ConnectionPtr qixServeConnectionManager::CreateConnection(
    const qixUrl& url, const qixString& userName, const qixString& password, std::int32_t code, bool remember)
{
  const qixUrl address = ConnectionAddress(url);
  ConnectionPtr connection;
  try {
    connection = std::make_shared<qixServeCoreConnection>(m_listener, address, m_connectionSettings);
  } catch (const qixException& failure) {
    if (IsClinicalRegulation(GetMedicalRegulation()) || !MayTryLegacy(failure))
      throw;
    if (!IsXmlFault(failure)) {
      connection = std::make_shared<qixServeLegacyConnection>(address, m_connectionSettings);
    } else {
      // The server answered "getversion" with text that is no well-formed
      // XML. A legacy server may answer so; when the legacy protocol does
      // not answer either, the malformed reply is the reason to give, not
      // the legacy protocol's "not found".
      try {
        connection = std::make_shared<qixServeLegacyConnection>(address, m_connectionSettings);
      } catch (const qixException& legacyFailure) {
        LogMessage(FormatString("%s: not a legacy slide server either (%s)", address.GetHost().c_str(),
                                legacyFailure.GetMessage().c_str()));
        throw qixException(kXmlErrorCode, FormatString("the reply of %s to \"getversion\" is malformed: %s",
                                                       address.GetHost().c_str(), failure.GetMessage().c_str()));
      }
    }
  }
  if (!userName.empty()) {
    try {
      qixServeSignInResult result;
      connection->SignIn(result, userName, password, code, remember);
    } catch (const qixException&) {
      // Logged when raised; the connection keeps asking for a sign-in.
    }
  }
  return connection;
}
