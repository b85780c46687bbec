#pragma once
// The registry of open slide-server connections: one shared connection per
// server and user. Whoever needs a server asks for the connection of a
// server URL; the registry reuses one of the same host (matching the user
// or session the URL names) or creates one, trying the current protocol
// first and the legacy protocol after it.
//
// A URL's query may name "sessionid", "username" with "password", "otp"
// (the one-time code, -1 when absent) and "otpremember"; names without case.
//
// Legacy fallback: only when the current-protocol probe got an HTTP reply
// that is not a current-protocol answer (no "versioninfo", a reply that is
// not XML, a status of 300 or more), and never in a clinical-regulation
// program. A connection, TLS or certificate failure, a time-out, a refused
// redirect, a remote error or a refused regulation is passed on as it is.
//
// Connections keep no credentials in their addresses: the registry strips
// the user, password, query of the URL it creates a connection for.
//
// Thread-safety: any thread may call. One recursive lock guards the list
// and is held for a whole GetConnection, network exchanges included, so
// connections are made one at a time. It is taken before a connection's own
// lock, never after.
#include "files/qixInternetConnection.h"
#include "files/qixUrl.h"
#include "foundation/qixCriticalSection.h"
#include "viewer/server/qixServeConnection.h"

#include <memory>
#include <vector>

class qixServeConnectionManager {
 public:
  using ConnectionPtr = std::shared_ptr<qixServeConnection>;

  // The listener (not owned, may be null) goes to every current-protocol
  // connection and outlives the registry. The settings are copied into
  // every connection made (by default: certificate errors not ignored, no
  // client certificate, time-out 0).
  explicit qixServeConnectionManager(
      qixServeSignInResponseListener* listener,
      const qixInternetConnectionSettings& settings = qixInternetConnectionSettings(false, qixString(), 0));
  virtual ~qixServeConnectionManager();
  qixServeConnectionManager(const qixServeConnectionManager&) = delete;
  qixServeConnectionManager& operator=(const qixServeConnectionManager&) = delete;

  // The connection for the URL: by its "sessionid", else its "username",
  // else any of the host. Throws what creating a connection throws; nothing
  // is registered then.
  ConnectionPtr GetConnection(const qixUrl& url);
  // A connection of the host for that user (exact name; else one without a
  // user when the name is not empty), signed in when it needed it (a failed
  // sign-in is swallowed: the connection keeps asking for one); else a new
  // one, registered.
  ConnectionPtr GetSignedInConnection(const qixUrl& url, const qixString& userName, const qixString& password,
                                      std::int32_t code, bool remember);
  // The connection that holds the session; else the owner of the session as
  // the server names it ("whoami" on a new candidate); when the server does
  // not know the session, the host's first connection.
  ConnectionPtr GetSessionConnection(const qixUrl& url, const qixString& sessionId);
  // The host's first connection, or a new anonymous one, registered.
  ConnectionPtr GetServerConnection(const qixUrl& url);
  // A fresh, unsigned connection to the same server as the given one,
  // registered.
  ConnectionPtr CreateViewConnection(const ConnectionPtr& connection);

  // The connections whose resolved base address has that host (without
  // case), in registration order.
  std::vector<ConnectionPtr> FindConnections(const qixString& host) const;
  ConnectionPtr FindUserConnection(const qixUrl& url, const qixString& userName) const;
  ConnectionPtr FindConnectionByUserId(const qixUrl& url, const qixString& userId) const;
  // Another registered connection of the same host and user id.
  ConnectionPtr FindDuplicate(const ConnectionPtr& connection) const;
  // The first registered connection that needs a sign-in whose prompt was
  // not cancelled (the one the viewer prompts for), or null.
  ConnectionPtr FindConnectionToPrompt() const;
  std::vector<ConnectionPtr> GetConnections() const;

  void MoveToBack(const qixUrl& url, const qixString& userId);
  // The first connection of the URL's host whose user is that user (exact
  // name) becomes the first one handed out for the host.
  void MakePreferred(const qixUrl& url, const qixString& userName);
  void Remove(const ConnectionPtr& connection);
  void Add(const ConnectionPtr& connection);

  // A new connection, not registered: current protocol, else (see the file
  // comment) legacy; signed in when a user name is given (a failure
  // swallowed).
  ConnectionPtr CreateConnection(const qixUrl& url, const qixString& userName, const qixString& password,
                                 std::int32_t code, bool remember);

  const qixInternetConnectionSettings& GetConnectionSettings() const { return m_connectionSettings; }

 private:
  std::vector<ConnectionPtr> FindConnectionsServing(const qixUrl& url) const;
  std::vector<ConnectionPtr> m_connections;
  qixServeSignInResponseListener* const m_listener;
  mutable qixCriticalSection m_lock;
  const qixInternetConnectionSettings m_connectionSettings;
};
