#pragma once
// The connection to a slide server of the legacy (query-string) protocol:
// every command is a qixServeLegacyRequest sent to the base address. The
// server's session travels in the "SessionID" cookie; a sign-in page is
// answered by posting the sign-in form with the stored credentials and
// resending; the server's error page becomes image error 1039.
//
// Send, in order:
//   1. once signed in, a server older than 1.0.8 refuses every request:
//      qixImageException 1041 "<version> < 1.0.8", before anything is sent;
//   2. with a session, the request carries "cookie: SessionID=<id>; ";
//   3. the exchange (redirects are not followed);
//   4. a status below 300 is success: the reply's "SessionID" cookie is
//      recorded;
//   5. otherwise the page is read (CheckErrorPage): an error page throws
//      1039 with its text, a sign-in page without credentials (no user
//      name, or no password for a user other than "Guest") throws 1040 with
//      the page's message, any other page the HTTP error (14337; 14341
//      without a reply). A sign-in page with credentials gets a copy of the
//      request with the form fields "Username", "Password" and "SignIn"
//      ("Sign in") posted; its reply is the answer, and a failure there
//      throws as above with credentials counted as missing.
//
// Thread-safety: shared by the threads that read from the server. The
// connection's lock (qixServeConnection::GetLock) guards sessions, the
// sign-in flag and message, version and user name; it is never held across
// an exchange.
#include "files/qixInternetConnectionWin32.h"
#include "viewer/server/qixServeConnection.h"

class qixServeLegacyConnection final : public qixServeConnection, public qixInternetConnectionWin32 {
 public:
  // Unless skipProbe, sends "GetLicense" and accepts the reply "Unlicensed"
  // or one that starts with a number ("5-10"); anything else throws
  // qixImageException 1039 "does not appear to be a legacy QIX.serve
  // server.". Errors of the exchange propagate (1040 for a server that asks
  // for a sign-in even then).
  qixServeLegacyConnection(const qixUrl& url, const qixInternetConnectionSettings& settings,
                           bool skipProbe = false);

  // Stores the credentials and sends "GetServerVersion" (signing in with the
  // form when the server asks), then reads the version (code 17 when it
  // holds no number). Logs the attempt without the password.
  void SignIn(qixServeSignInResult& result, const qixString& userName, const qixString& password,
              std::int32_t code, bool remember) override;
  // Records the session, reads version and "GetCurrentUserName"; on failure
  // removes the session again and rethrows.
  void GetCurrentUser(const qixString& sessionId) override;
  void SignOut(const qixString&) override {}
  // Sends "GetServerVersion" and records the version it names (code 17 when
  // the reply holds no number); returns it.
  qixVersion ReadServerVersion();
  qixString GetServerRegulation() const override { return "Unknown"; }
  qixInternetConnectionBase& GetInternetConnection() override { return *this; }

  // See the file comment. The request must be a qixServeLegacyRequest (else
  // qixInternetException 8).
  void Send(const qixInternetRequest& request, qixInternetResponse& response) override;

  // Throws for the failed reply, or returns when a sign-in with the stored
  // credentials should be tried.
  void CheckErrorPage(const qixInternetResponse& response, bool credentialsMissing);
  // Adds the reply's "SessionID" cookie (not owned) unless known.
  void CaptureSessionCookie(const qixInternetResponse& response);
};

// The translation keys for a sign-in text of the server (whole text, exact);
// any other text unchanged.
qixString SignInMessageText(const qixString& serverText);
