#pragma once
// The connection to a slide server of the current protocol: finds the
// server's base address, tells a current-protocol server from anything else
// ("getversion"), signs users in ("signin", with one-time codes and the
// complex outcomes), asks who owns a session ("whoami"), signs out, fetches
// users' display names ("getextendeduserinfo") and owns the secondary
// connections that share its sessions (conference, image servers).
//
// Every command goes through qixServeStandardConnection::SendRequest with
// the API path "serve/api".
//
// Failures:
//   qixImageException 1039 "does not appear to be a Orbisync or QIX.serve
//     server" (no "versioninfo", also for a reply that is not XML), 1039
//     "whoami" (no "user"), 1040 "unexpected response from server" (no
//     "signin", or a complex reply that asks for nothing), 1047 with the
//     server's regulation code (refused by a clinical program);
//   qixInternetException 14341 (no reply, time-out, TLS or certificate
//     failure), 14337 (a status of 300 or more; 400 or more while the
//     address is resolved), 14336 (a "Location" the address resolution
//     refuses: another scheme or host, or more than 5 hops; the message
//     names the address without credentials), 14342 (a reply over the XML
//     size limit);
//   qixRemoteException for a "qixerror" reply (5636 "Invalid password"...);
//   kXmlErrorCode for a "text/xml" reply that does not parse or nests too
//     deeply; code 17 for a malformed "version".
//
// Thread-safety: shared by every thread that reads from the server. The
// connection's lock (qixServeConnection::GetLock) guards sessions, user
// name and id, the sign-in flags and the maps below; it is held across an
// exchange only while a secondary connection is made (its probe).
#include "viewer/server/qixServeConnection.h"
#include "foundation/qixMap.h"
#include "viewer/server/qixServeStandardConnection.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

class qixServeCoreConnection final : public qixServeStandardConnection, public qixServeConnection {
 public:
  // Resolves the address, sends "getversion", checks the regulation (a
  // clinical program only) and adopts the server's name, product, regulation
  // and version. The listener (not owned, may be null) outlives the
  // connection. Throws as the file comment says; nothing is left then.
  qixServeCoreConnection(qixServeSignInResponseListener* listener, const qixUrl& url,
                         const qixInternetConnectionSettings& settings);
  // Signs out the current session when this client made it; a failure is
  // logged and absorbed.
  ~qixServeCoreConnection() override;

  // SendServeRequest.
  void Send(const qixInternetRequest& request, qixInternetResponse& response) override;
  void SendServeRequest(const qixInternetRequest& request, qixInternetResponse& response);

  // Stores user name and password, then SignIn(result, code, remember).
  void SignIn(qixServeSignInResult& result, const qixString& userName, const qixString& password,
              std::int32_t code, bool remember) override;
  // "signin" with the stored credentials; the listener's token of that user
  // goes with it. Result 2 records the session (owned) and clears the
  // sign-in flag; 3, 4 and 5 leave it set.
  void SignIn(qixServeSignInResult& result, std::int32_t code, bool remember);
  // The same with the one-time code as the digits typed ("012345" keeps its
  // leading zero); an empty text sends no code. The caller checks that the
  // text holds digits only.
  void SignInWithCodeText(qixServeSignInResult& result, const qixString& userName, const qixString& password,
                          const qixString& codeDigits, bool remember);
  void GetCurrentUser(const qixString& sessionId) override { WhoAmI(sessionId); }
  void WhoAmI(const qixString& sessionId);
  // "signout" of the session; sessions and flags stay as they are.
  void SignOut(const qixString& sessionId) override;
  qixString GetUserId() const override;
  qixString GetServerRegulation() const override;
  qixInternetConnectionBase& GetInternetConnection() override { return *this; }

  struct UserInfo {
    qixString avatar;
    qixString friendlyName;
  };
  // Asked once per user id for the connection's life; empty id: no request.
  UserInfo GetExtendedUserInfo(const qixString& userId);

  // The "conference/api" connection on this base address, made on first use.
  qixServeSlaveConnection& GetConferenceConnection();
  // The connection to an image server's address (one per address, compared
  // without case), made on first use. The core's session cookie and user id
  // travel with every command of that connection, so the address is taken
  // only when it has this connection's scheme and host (any port), or when
  // its host is one of the trusted image servers (SetTrustedImageServers)
  // and it does not turn https into http; otherwise qixInternetException
  // 14336 names the refused address (credentials hidden) and nothing is
  // sent to it.
  qixServeSlaveConnection& GetImageServerConnection(const qixString& address);
  // The viewer's per-server setting: host names (compared without case)
  // whose image servers may receive this server's session.
  void SetTrustedImageServers(const std::vector<qixString>& hosts);
  std::vector<qixString> GetTrustedImageServers() const;

  // Records the reply's "qixSession" cookie: owned while a sign-in is needed.
  void CaptureSessionCookie(const qixInternetResponse& response);

  // The base address for a server URL: the URL without its last two path
  // components when both are non-empty ("/slides/connect/view" gives
  // "/slides"); otherwise a GET of what is left, following its "Location"
  // (same scheme and host only, at most 5 hops).
  static qixUrl ResolveServerAddress(const qixUrl& url, const qixInternetConnectionSettings& settings);

 private:
  void ApplyServerRegulation(const qixString& serverCode);
  void SendSignIn(qixServeSignInResult& result, const qixString& codeText, bool remember);

  qixServeSignInResponseListener* const m_listener;
  std::map<qixString, std::unique_ptr<qixServeSlaveConnection>, SSLNCA> m_imageServers;
  std::unique_ptr<qixServeSlaveConnection> m_conferenceConnection;
  qixString m_userId;
  qixString m_serverRegulation = "Unknown";
  std::map<qixString, UserInfo> m_userInfoCache;
  std::vector<qixString> m_trustedImageServers;
};
