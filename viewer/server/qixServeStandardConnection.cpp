/*
 * Sends slide-server commands with the core connection's session and signs in again once when the
 * server no longer accepts it. SendRequest is the entry for a connection's Send; SendRequestOnce
 * does the exchange, checks the status, parses an XML reply and may call itself one more time.
 * SendParsed wraps Send for callers that want the parsed document: it leaves a target in a
 * thread-local pointer, which SendRequest picks up on the same thread. A slave connection adds its
 * own API path and tests its server while it is constructed.
 */
#include "viewer/server/qixServeStandardConnection.h"

#include "files/qixRemoteException.h"
#include "foundation/qixException.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/server/qixServeRequest.h"

#include <utility>

// Where the next send of this thread leaves the reply's document
// (SendParsed), and the check of its text; taken by that send alone, not
// by requests it makes itself.
struct qixServeStandardConnection::ParseInto {
  qixXmlDocument* document = nullptr;
  bool* parsed = nullptr;
  // Points at the caller's function object, which outlives the send because SendParsed does not
  // return before it ends.
  const ReplyCheck* check = nullptr;
};

// Carries the target across the virtual Send, whose parameters have no place for it; being per
// thread, it keeps parallel sends on one connection apart.
thread_local qixServeStandardConnection::ParseInto* qixServeStandardConnection::t_parseTarget = nullptr;

void qixServeStandardConnection::SendRequest(qixServeStandardConnection& sender, const qixInternetRequest& request,
                                             qixInternetResponse& response, const qixString& apiPath,
                                             qixServeCoreConnection& core)
{
  // Cleared before anything is sent, so that a sign-in made during this send does not parse its
  // reply into the caller's document.
  ParseInto* const target = std::exchange(t_parseTarget, nullptr);
  SendRequestOnce(sender, request, response, apiPath, core, true, target ? *target : ParseInto{});
}

void qixServeStandardConnection::SendParsed(const qixInternetRequest& request, qixInternetResponse& response,
                                            qixXmlDocument& document, bool& parsed, const ReplyCheck& check)
{
  parsed = false;
  ParseInto target{&document, &parsed, check ? &check : nullptr};
  t_parseTarget = &target;
  try {
    Send(request, response);
  } catch (...) {
    // Send may throw before SendRequest has taken the pointer; left set, it would point at a local
    // variable that is gone.
    t_parseTarget = nullptr;
    throw;
  }
  t_parseTarget = nullptr;
}

void qixServeStandardConnection::SendRequestOnce(qixServeStandardConnection& sender,
                                                 const qixInternetRequest& request, qixInternetResponse& response,
                                                 const qixString& apiPath, qixServeCoreConnection& core,
                                                 bool maySignInAgain, const ParseInto& into)
{
  const auto* serveRequest = dynamic_cast<const qixServeRequest*>(&request);
  if (!serveRequest)
    throw qixInternetException(8, "a slide-server command must be sent as a qixServeRequest");
  // The session goes into a copy, so a repeat starts from the caller's request and picks up the
  // new session.
  qixServeRequest call(*serveRequest);
  qixString session;
  qixString userId;
  {
    // Session and user id are read under one lock, so they belong together; the block releases it
    // before the exchange.
    qixScopedLock lock(core.GetLock());
    session = core.GetLastSession();
    userId = core.GetUserId();
  }
  if (!session.empty()) {
    call.SetHeader("cookie", "qixSession=" + session + "; ");
    call.SetParameter("myuserid", qixVariant(userId));
  }
  call.SetApiPath(apiPath);

  sender.Perform(call, response);
  core.CaptureSessionCookie(response);
  const int status = response.GetStatus();
  if (status == -1 || status >= 300)
    sender.ThrowHttpError(response);

  if (!StartsWith(response.GetHeader("content-type"), "text/xml", false))
    return;
  // A document left for the caller takes the body over (the reply is held
  // once); one of its own is parsed from the body, which stays the
  // caller's.
  qixXmlDocument own;
  qixXmlDocument& document = into.document ? *into.document : own;
  qixBuffer* body = response.GetBody();
  // Must run before the parse, since ParseServeBodyTaken empties the body.
  if (into.check && body && body->GetData())
    (*into.check)(std::string_view(reinterpret_cast<const char*>(body->GetData()), body->GetSize()));
  if (into.document && body)
    ParseServeBodyTaken(call.GetCommand(), *body, document, false);
  else
    ParseServeBody(call.GetCommand(), body, document, false);
  if (into.parsed)
    *into.parsed = into.document != nullptr;
  const qixXmlNode* errorElement = FindServeError(document);
  if (!errorElement)
    return;
  const qixRemoteException remote(errorElement);
  const qixString& command = call.GetCommand();
  // Without the "signin" exception, a 5637 in reply to a sign-in would start another sign-in.
  if (remote.GetRemoteCode() != 5637 || !maySignInAgain || command == "signin" || command == "signout" ||
      core.GetUserName().empty())
    throw remote;
  qixServeSignInResult result;
  core.SignIn(result, -1, false);
  if (result.result != qixServeSignInResult::SignedIn)
    throw remote;
  // Passing false limits a command to two exchanges: a second 5637 is thrown.
  SendRequestOnce(sender, request, response, apiPath, core, false, into);
}

qixServeSlaveConnection::qixServeSlaveConnection(qixServeCoreConnection& core, const qixUrl& url,
                                                 const qixString& apiPath,
                                                 const qixInternetConnectionSettings& settings)
    : qixServeStandardConnection(url, settings), m_core(core), m_apiPath(apiPath)
{
  // Sending from the constructor works because m_core and m_apiPath are initialised before its
  // body runs, and Send already resolves to this class.
  const qixXmlDocument reply = RequestServeXml(*this, qixServeRequest("getversion"), "getversion");
  // A reply that is not XML arrives as an empty document and so ends here too.
  if (!FindXmlElement(&reply, "versioninfo"))
    throw qixImageException(1039, "does not appear to be a Orbisync or QIX.serve server.");
}

void qixServeSlaveConnection::Send(const qixInternetRequest& request, qixInternetResponse& response)
{
  SendRequest(*this, request, response, m_apiPath, m_core);
}
