#pragma once
// The send path of the slide server's current protocol, shared by the core
// connection (API path "serve/api") and its secondary connections
// (qixServeSlaveConnection: the conference's "conference/api" and image
// servers at their own addresses), which all use the core's sessions, user
// id and sign-in.
//
// One send (SendRequest), in order:
//   1. once the core holds a session, the request carries the header
//      "cookie: qixSession=<session>; " and the query parameter "myuserid"
//      (the core's user id, empty until the server named it);
//   2. the path becomes JoinUrlPath(<API path>, <command>);
//   3. the sending connection performs the exchange (redirects are never
//      followed);
//   4. the core records the reply's "qixSession" cookie, errors included;
//   5. no reply, or a status of 300 or more: qixInternetException 14341 or
//      14337;
//   6. a "text/xml" reply is parsed (size and depth limits first; a body
//      that does not parse throws the parser's error) and a top-level
//      "qixerror" becomes qixRemoteException;
//   7. for error 5637 ("User not authenticated") the core signs in once
//      more with its stored credentials and, when that signs in, sends the
//      request once more; a sign-in that asks for more (a new password, a
//      code) gives the 5637, a refused one its own error. Never for the
//      "signin" and "signout" commands, nor without a stored user name.
// The caller's request is not changed: the send works on a copy.
//
// Thread-safety: any number of threads may send through one connection;
// the core's lock is taken only to read and record sessions, never across
// an exchange.
#include "files/qixInternetConnectionWin32.h"

#include <functional>
#include <string_view>

class qixServeCoreConnection;

class qixServeStandardConnection : public qixInternetConnectionWin32 {
 public:
  using qixInternetConnectionWin32::qixInternetConnectionWin32;

  // The send path above. The request must be a qixServeRequest (else
  // qixInternetException 8).
  static void SendRequest(qixServeStandardConnection& sender, const qixInternetRequest& request,
                          qixInternetResponse& response, const qixString& apiPath, qixServeCoreConnection& core);

  // Looks at a reply's text before it is parsed and throws to refuse it
  // (bounds that the text shows before a document is built).
  using ReplyCheck = std::function<void(std::string_view text)>;

  // Send, leaving the document that step 6 parsed in document (parsed
  // true), so that the caller need not parse the reply a second time;
  // parsed false when the reply was not "text/xml". The document takes
  // the received body over (the response's body is then empty). A check
  // sees the text of a "text/xml" reply before step 6 parses it.
  void SendParsed(const qixInternetRequest& request, qixInternetResponse& response, qixXmlDocument& document,
                  bool& parsed, const ReplyCheck& check = {});

 private:
  struct ParseInto;
  static thread_local ParseInto* t_parseTarget;
  static void SendRequestOnce(qixServeStandardConnection& sender, const qixInternetRequest& request,
                              qixInternetResponse& response, const qixString& apiPath,
                              qixServeCoreConnection& core, bool maySignInAgain, const ParseInto& into);
};

// A connection to another API path or address that sends with the core's
// sessions. Owned by its core connection, which outlives it.
class qixServeSlaveConnection final : public qixServeStandardConnection {
 public:
  // Sends "getversion" below the address and API path (with the core's
  // session) and wants a top-level "versioninfo" back; otherwise throws
  // qixImageException 1039 "does not appear to be a Orbisync or QIX.serve
  // server.". Errors of the exchange propagate.
  qixServeSlaveConnection(qixServeCoreConnection& core, const qixUrl& url, const qixString& apiPath,
                          const qixInternetConnectionSettings& settings);

  void Send(const qixInternetRequest& request, qixInternetResponse& response) override;

  const qixString& GetApiPath() const { return m_apiPath; }
  // The core connection whose sessions this one sends with.
  qixServeCoreConnection& GetCore() const { return m_core; }

 private:
  qixServeCoreConnection& m_core;
  const qixString m_apiPath;
};
