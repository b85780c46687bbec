#pragma once
// The protocol-independent part of every slide-server connection: the
// server's identity, the user and password, the two sign-in flags, the
// message for the sign-in form and the sessions known for the server; the
// result record of a sign-in; and the listener through which the viewer
// remembers one-time-password tokens.
//
// Each concrete connection is at the same time an HTTP connection
// (GetInternetConnection); the current protocol's is qixServeCoreConnection
// (viewer/server/qixServeCoreConnection.h), the legacy protocol's
// qixServeLegacyConnection (viewer/server/qixServeLegacyConnection.h).
//
// Secrets: the password, one-time codes and session ids never reach the log
// or an error text.
//
// Thread-safety: a connection is shared by every thread that reads from its
// server. Each one has one recursive lock of its own (GetLock) that guards
// the fields below; every accessor copies under it, and no exchange with the
// server runs while a connection holds it (except where a class says so).
// The registry's lock (qixServeConnectionManager) may be held while a
// connection's lock is taken, never the other way round.
#include "foundation/qixCriticalSection.h"
#include "foundation/qixString.h"
#include "foundation/qixVersion.h"

#include <cstdint>
#include <vector>

class qixInternetConnectionBase;
class qixServeConnection;

// What a sign-in ended with.
struct qixServeSignInResult {
  enum : std::int32_t {
    NotSignedIn = 0,
    SignedIn = 2,
    NeedsNewPassword = 3,      // the user sets a new password on the server's website
    NeedsAuthenticatorSetup = 4,
    NeedsOneTimeCode = 5,      // the form asks for the authenticator's code
  };
  std::int32_t result = NotSignedIn;
  // The server's "rememberauth" of a complex reply; -1 when absent.
  std::int32_t rememberAuth = -1;
  // The token of a successful reply that lets this computer skip the
  // one-time code next time.
  qixString otpToken;
  qixString userId;
  qixString friendlyName;
  qixString avatar;

  void Reset() { *this = qixServeSignInResult(); }
};

// The viewer's keeper of remembered one-time-password tokens, per server
// and user. Called on the thread that signs in, without any lock of the
// connection held.
class qixServeSignInResponseListener {
 public:
  virtual ~qixServeSignInResponseListener() = default;
  // The remembered token of that user on the connection's server (the user
  // name as typed for this sign-in), or empty. Only that user's token is
  // ever sent with a sign-in.
  virtual qixString GetOtpToken(qixServeConnection& connection, const qixString& userName) = 0;
  // A sign-in succeeded with a non-empty token (result.otpToken, for the
  // user result.userId, named connection.GetUserName()).
  virtual void OnSignIn(qixServeConnection& connection, const qixServeSignInResult& result) = 0;
};

struct qixServeSession {
  qixString id;
  // 1: made by this client's own sign-in (or a cookie received while a
  // sign-in was needed), signed out when the connection goes; 0: handed in
  // or received later.
  std::int32_t owned = 0;
};

class qixServeConnection {
 public:
  virtual ~qixServeConnection();
  qixServeConnection(const qixServeConnection&) = delete;
  qixServeConnection& operator=(const qixServeConnection&) = delete;

  // Signs in with the user name and password (stored first). code is the
  // authenticator's one-time code, -1 for none; remember asks the server
  // for a token that skips the code next time. Fills the result; refusals
  // throw (qixRemoteException, qixImageException 1040 ...).
  virtual void SignIn(qixServeSignInResult& result, const qixString& userName, const qixString& password,
                      std::int32_t code, bool remember) = 0;
  // Asks the server who owns the session; on success the session is this
  // connection's and the user is known. On failure the session is removed
  // again and the error propagates.
  virtual void GetCurrentUser(const qixString& sessionId) = 0;
  virtual void SignOut(const qixString& sessionId) = 0;
  // The user name by default; the current protocol's server-given id.
  virtual qixString GetUserId() const;
  virtual qixString GetServerRegulation() const = 0;
  // This connection seen as its HTTP connection (base URL, host).
  virtual qixInternetConnectionBase& GetInternetConnection() = 0;
  const qixInternetConnectionBase& GetInternetConnection() const;

  // Exact comparison (case and length).
  bool HasSession(const qixString& id) const;
  // Appends the session unless HasSession(id).
  void AddSession(const qixString& id, std::int32_t owned);
  // Removes the first entry equal to id without case; nothing when none.
  void RemoveSession(const qixString& id);
  // The id of the newest session, or empty.
  qixString GetLastSession() const;
  std::vector<qixServeSession> GetSessions() const;

  // Logs "Sign in to '<server>' cancelled" when the flag is set.
  void SetSignInCancelled(bool cancelled);
  bool IsSignInCancelled() const;
  bool IsSignInNeeded() const;
  // The message for the sign-in form ("<br/>" line breaks); empty: the
  // form's default.
  qixString GetSignInMessage() const;
  void SetSignInMessage(const qixString& message);

  qixString GetServerName() const;
  qixString GetProductName() const;
  qixString GetUserName() const;
  qixVersion GetVersion() const;

  // The connection's recursive lock (see the file comment).
  qixCriticalSection& GetLock() const { return m_lock; }

 protected:
  qixServeConnection() = default;

  // For the subclasses: set under the lock.
  void SetSignInNeeded(bool needed);
  void SetServerName(const qixString& name);
  void SetProductName(const qixString& name);
  void SetUserName(const qixString& name);
  void SetVersion(const qixVersion& version);
  void SetCredentials(const qixString& userName, const qixString& password);
  qixString GetPassword() const;

 private:
  mutable qixCriticalSection m_lock;
  qixVersion m_version;
  qixString m_serverName;
  qixString m_productName;
  qixString m_userName;
  qixString m_password;  // in memory only; wiped when replaced or freed
  bool m_signInNeeded = true;
  bool m_signInCancelled = false;
  qixString m_signInMessage;
  std::vector<qixServeSession> m_sessions;
};
