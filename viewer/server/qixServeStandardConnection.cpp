#include "viewer/server/qixServeStandardConnection.h"

#include "files/qixRemoteException.h"
#include "foundation/qixException.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/server/qixServeRequest.h"

#include <utility>

namespace {

// Where the next send of this thread leaves the reply's document
// (SendParsed); taken by that send alone, not by requests it makes itself.
struct ParseTarget {
  qixXmlDocument* document = nullptr;
  bool* parsed = nullptr;
};
thread_local ParseTarget t_parseTarget;

}  // namespace

void qixServeStandardConnection::SendRequest(qixServeStandardConnection& sender, const qixInternetRequest& request,
                                             qixInternetResponse& response, const qixString& apiPath,
                                             qixServeCoreConnection& core)
{
  const ParseTarget target = std::exchange(t_parseTarget, ParseTarget{});
  SendRequestOnce(sender, request, response, apiPath, core, true, target.document, target.parsed);
}

void qixServeStandardConnection::SendParsed(const qixInternetRequest& request, qixInternetResponse& response,
                                            qixXmlDocument& document, bool& parsed)
{
  parsed = false;
  t_parseTarget = {&document, &parsed};
  try {
    Send(request, response);
  } catch (...) {
    t_parseTarget = {};
    throw;
  }
  t_parseTarget = {};
}

void qixServeStandardConnection::SendRequestOnce(qixServeStandardConnection& sender,
                                                 const qixInternetRequest& request, qixInternetResponse& response,
                                                 const qixString& apiPath, qixServeCoreConnection& core,
                                                 bool maySignInAgain, qixXmlDocument* into, bool* parsed)
{
  const auto* serveRequest = dynamic_cast<const qixServeRequest*>(&request);
  if (!serveRequest)
    throw qixInternetException(8, "a slide-server command must be sent as a qixServeRequest");
  qixServeRequest call(*serveRequest);
  qixString session;
  qixString userId;
  {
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
  // Parsed from the body itself: the reply's text is held once more, as
  // the document's.
  qixXmlDocument own;
  qixXmlDocument& document = into ? *into : own;
  ParseServeBody(call.GetCommand(), response.GetBody(), document, false);
  if (parsed)
    *parsed = into != nullptr;
  const qixXmlNode* errorElement = FindServeError(document);
  if (!errorElement)
    return;
  const qixRemoteException remote(errorElement);
  const qixString& command = call.GetCommand();
  if (remote.GetRemoteCode() != 5637 || !maySignInAgain || command == "signin" || command == "signout" ||
      core.GetUserName().empty())
    throw remote;
  qixServeSignInResult result;
  core.SignIn(result, -1, false);
  if (result.result != qixServeSignInResult::SignedIn)
    throw remote;
  SendRequestOnce(sender, request, response, apiPath, core, false, into, parsed);
}

qixServeSlaveConnection::qixServeSlaveConnection(qixServeCoreConnection& core, const qixUrl& url,
                                                 const qixString& apiPath,
                                                 const qixInternetConnectionSettings& settings)
    : qixServeStandardConnection(url, settings), m_core(core), m_apiPath(apiPath)
{
  const qixXmlDocument reply = RequestServeXml(*this, qixServeRequest("getversion"), "getversion");
  if (!FindXmlElement(&reply, "versioninfo"))
    throw qixImageException(1039, "does not appear to be a Orbisync or QIX.serve server.");
}

void qixServeSlaveConnection::Send(const qixInternetRequest& request, qixInternetResponse& response)
{
  SendRequest(*this, request, response, m_apiPath, m_core);
}
