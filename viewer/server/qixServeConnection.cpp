#include "viewer/server/qixServeConnection.h"

#include "files/qixInternetConnection.h"
#include "foundation/qixLogger.h"

#include <algorithm>

namespace {

void Wipe(qixString& text)
{
  std::fill(text.begin(), text.end(), '\0');
  text.clear();
}

}  // namespace

qixServeConnection::~qixServeConnection()
{
  Wipe(m_password);
}

qixString qixServeConnection::GetUserId() const
{
  return GetUserName();
}

const qixInternetConnectionBase& qixServeConnection::GetInternetConnection() const
{
  return const_cast<qixServeConnection*>(this)->GetInternetConnection();
}

bool qixServeConnection::HasSession(const qixString& id) const
{
  qixScopedLock lock(m_lock);
  return std::any_of(m_sessions.begin(), m_sessions.end(),
                     [&](const qixServeSession& session) { return session.id == id; });
}

void qixServeConnection::AddSession(const qixString& id, std::int32_t owned)
{
  qixScopedLock lock(m_lock);
  if (!HasSession(id))
    m_sessions.push_back({id, owned});
}

void qixServeConnection::RemoveSession(const qixString& id)
{
  qixScopedLock lock(m_lock);
  const auto it = std::find_if(m_sessions.begin(), m_sessions.end(),
                               [&](const qixServeSession& session) { return EqualsNoCase(session.id, id); });
  if (it != m_sessions.end())
    m_sessions.erase(it);
}

qixString qixServeConnection::GetLastSession() const
{
  qixScopedLock lock(m_lock);
  return m_sessions.empty() ? qixString() : m_sessions.back().id;
}

std::vector<qixServeSession> qixServeConnection::GetSessions() const
{
  qixScopedLock lock(m_lock);
  return m_sessions;
}

void qixServeConnection::SetSignInCancelled(bool cancelled)
{
  if (cancelled)
    LogFormat("Sign in to '%s' cancelled", GetServerName().c_str());
  qixScopedLock lock(m_lock);
  m_signInCancelled = cancelled;
}

bool qixServeConnection::IsSignInCancelled() const
{
  qixScopedLock lock(m_lock);
  return m_signInCancelled;
}

bool qixServeConnection::IsSignInNeeded() const
{
  qixScopedLock lock(m_lock);
  return m_signInNeeded;
}

qixString qixServeConnection::GetSignInMessage() const
{
  qixScopedLock lock(m_lock);
  return m_signInMessage;
}

qixString qixServeConnection::GetServerName() const
{
  qixScopedLock lock(m_lock);
  return m_serverName;
}

qixString qixServeConnection::GetProductName() const
{
  qixScopedLock lock(m_lock);
  return m_productName;
}

qixString qixServeConnection::GetUserName() const
{
  qixScopedLock lock(m_lock);
  return m_userName;
}

qixVersion qixServeConnection::GetVersion() const
{
  qixScopedLock lock(m_lock);
  return m_version;
}

void qixServeConnection::SetSignInNeeded(bool needed)
{
  qixScopedLock lock(m_lock);
  m_signInNeeded = needed;
}

void qixServeConnection::SetSignInMessage(const qixString& message)
{
  qixScopedLock lock(m_lock);
  m_signInMessage = message;
}

void qixServeConnection::SetServerName(const qixString& name)
{
  qixScopedLock lock(m_lock);
  m_serverName = name;
}

void qixServeConnection::SetProductName(const qixString& name)
{
  qixScopedLock lock(m_lock);
  m_productName = name;
}

void qixServeConnection::SetUserName(const qixString& name)
{
  qixScopedLock lock(m_lock);
  m_userName = name;
}

void qixServeConnection::SetVersion(const qixVersion& version)
{
  qixScopedLock lock(m_lock);
  m_version = version;
}

void qixServeConnection::SetCredentials(const qixString& userName, const qixString& password)
{
  qixScopedLock lock(m_lock);
  m_userName = userName;
  Wipe(m_password);
  m_password = password;
}

qixString qixServeConnection::GetPassword() const
{
  qixScopedLock lock(m_lock);
  return m_password;
}
