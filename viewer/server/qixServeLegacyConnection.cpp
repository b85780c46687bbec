/*
 * Each command goes to the server with the last known session as a cookie, and a reply that turns
 * out to be a sign-in page is answered by sending the command again with the stored credentials as
 * form fields. Send holds this logic, with CheckErrorPage deciding between throwing and trying the
 * form. Signing in is therefore no command of its own: SignIn stores the credentials and asks for
 * the version, and the form is posted only if the server demands it. Sessions, version, user name
 * and sign-in flag are shared state that later requests depend on.
 */
#include "viewer/server/qixServeLegacyConnection.h"

#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "foundation/qixLogger.h"
#include "viewer/server/qixServeLegacyRequest.h"

#include <cstdio>

namespace {

const qixVersion kMinimumVersion(1, 0, 8, 0);

// The length comes from the buffer, so the body needs no terminating zero. A missing body gives an
// empty text, which CheckErrorPage then reports as a plain HTTP error.
qixString BodyText(const qixInternetResponse& response)
{
  const qixBuffer* body = response.GetBody();
  return body && body->GetData() ? qixString(reinterpret_cast<const char*>(body->GetData()), body->GetSize())
                                 : qixString();
}

// The status -1 means that no reply came and needs its own test, as it is also below 300. A
// redirect such as 302 counts as failure, since it is not followed.
bool Succeeded(const qixInternetResponse& response)
{
  return response.GetStatus() != -1 && response.GetStatus() < 300;
}

// "Unlicensed", or a leading "%d-%d".
bool IsLicenceReply(const qixString& text)
{
  if (text == "Unlicensed")
    return true;
  // Both numbers start at -1 to show whether sscanf stored anything: "5-10" sets both, "5" only
  // the first, and an HTML page neither, so it is rejected.
  int first = -1;
  int second = -1;
  std::sscanf(text.c_str(), "%d-%d", &first, &second);
  return first != -1 || second != -1;
}

}  // namespace

qixString SignInMessageText(const qixString& serverText)
{
  static const struct {
    const char* server;
    const char* message;
  } kMessages[] = {
      {"Please sign in", "[SignInMessage]"},
      {"Too many users logged inPlease try again later...", "[SignInMessageTooManyUsers]<br/>[SignInMessageTryLater]"},
      {"This account has been disabled,please try a different account...",
       "[SignInMessageAccountDisabled]<br/>[SignInMessageTryDifferentAccount]"},
      {"This account has been disabled,please sign in using a different account...",
       "[SignInMessageAccountDisabled]<br/>[SignInMessageTryDifferentAccount]"},
      {"Incorrect password,please try again...", "[SignInMessageIncorrectPassword]<br/>[SignInMessageRetry]"},
      {"Unrecognised username,please try again...", "[SignInMessageUnrecognisedUsername]<br/>[SignInMessageRetry]"},
      {"Invalid username or password,please try again...",
       "[SignInMessageInvalidUsernameOrPassword]<br/>[SignInMessageRetry]"},
      {"Your session has timed-out,please sign back in...", "[SignInMessageSessionTimeout]<br/>[SignInMessageSignBackIn]"},
  };
  for (const auto& entry : kMessages)
    if (serverText == entry.server)
      return entry.message;
  return serverText;
}

// With skipProbe nothing is sent, and a wrong server shows only at the first real command.
qixServeLegacyConnection::qixServeLegacyConnection(const qixUrl& url, const qixInternetConnectionSettings& settings,
                                                   bool skipProbe)
    : qixInternetConnectionWin32(url, settings)
{
  if (!skipProbe && !IsLicenceReply(SendToString(qixServeLegacyRequest("GetLicense"), qixLimits::kMaxXmlBytes)))
    throw qixImageException(1039, "does not appear to be a legacy QIX.serve server.");
  SetServerName(url.GetHost());
  SetProductName("QIX.serve 2");
}

// One call makes at most two exchanges. After a failed second one CheckErrorPage is told that
// credentials are missing, which leaves it no way to return, so the lines below it run only after
// a success.
void qixServeLegacyConnection::Send(const qixInternetRequest& request, qixInternetResponse& response)
{
  const auto* legacyRequest = dynamic_cast<const qixServeLegacyRequest*>(&request);
  if (!legacyRequest)
    throw qixInternetException(8, "a legacy slide-server command must be sent as a qixServeLegacyRequest");
  // The cookie and the form fields go into a copy, because the caller's request is const and must
  // stay as it was.
  qixServeLegacyRequest call(*legacyRequest);
  qixString userName;
  qixString password;
  {
    qixScopedLock lock(GetLock());
    const qixVersion version = GetVersion();
    // The version is itself read by a command that passes through here, so the check waits until
    // no sign-in is needed.
    if (!IsSignInNeeded() && version < kMinimumVersion)
      throw qixImageException(1041, FormatString("%s < %s", version.ToString(0).c_str(),
                                                 kMinimumVersion.ToString(0).c_str()));
    const qixString session = GetLastSession();
    if (!session.empty())
      call.SetHeader("cookie", "SessionID=" + session + "; ");
    userName = GetUserName();
    password = GetPassword();
  }

  Perform(call, response);
  if (Succeeded(response)) {
    CaptureSessionCookie(response);
    return;
  }
  // "guest" with an empty password still tries the form, while any other name with an empty
  // password does not.
  const bool credentialsMissing = userName.empty() || (password.empty() && !EqualsNoCase(userName, "Guest"));
  CheckErrorPage(response, credentialsMissing);

  // The fields join the copy that already holds the command and the cookie, so the reply to this
  // post answers the command itself.
  call.AppendBody("Username", qixVariant(userName), qixInternetRequest::BodyForm);
  call.AppendBody("Password", qixVariant(password), qixInternetRequest::BodyForm);
  call.AppendBody("SignIn", qixVariant("Sign in"), qixInternetRequest::BodyForm);
  std::fill(password.begin(), password.end(), '\0');
  Perform(call, response);
  if (!Succeeded(response))
    CheckErrorPage(response, true);
  SetSignInNeeded(false);
  CaptureSessionCookie(response);
}

void qixServeLegacyConnection::CheckErrorPage(const qixInternetResponse& response, bool credentialsMissing)
{
  const qixString text = ExtractHtmlBody(BodyText(response));
  if (StartsWith(text, "QIX.serve - Error", true))
    throw qixImageException(1039, text);
  if (response.GetStatus() == -1 || !StartsWith(text, "NeedSignIn", false))
    ThrowHttpError(response);
  // "NeedSignIn" has 10 characters and one separator follows: "NeedSignIn Please sign in" leaves
  // "Please sign in". The size test keeps substr from throwing on a bare "NeedSignIn".
  const qixString message = SignInMessageText(text.size() > 11 ? qixString(text.substr(11)) : qixString());
  qixScopedLock lock(GetLock());
  SetSignInMessage(message);
  if (credentialsMissing) {
    SetSignInNeeded(true);
    throw qixImageException(1040, message);
  }
}

void qixServeLegacyConnection::CaptureSessionCookie(const qixInternetResponse& response)
{
  const qixString session = GetCookie(response, "SessionID");
  if (!session.empty())
    AddSession(session, 0);
}

void qixServeLegacyConnection::SignIn(qixServeSignInResult& result, const qixString& userName,
                                      const qixString& password, std::int32_t, bool)
{
  SetCredentials(userName, password);
  LogFormat("Attempting to sign in to '%s' with username '%s' and password is %sblank", GetServerName().c_str(),
            userName.c_str(), password.empty() ? "" : "not ");
  // The reset comes before the exchange, so an exception leaves no earlier result behind.
  result.Reset();
  qixVersion version;
  version.Parse(SendToString(qixServeLegacyRequest("GetServerVersion"), qixLimits::kMaxXmlBytes), true);
  SetVersion(version);
  result.result = qixServeSignInResult::SignedIn;
}

// A reply that cannot be parsed throws before SetVersion, so the version recorded earlier stays.
qixVersion qixServeLegacyConnection::ReadServerVersion()
{
  qixVersion version;
  version.Parse(SendToString(qixServeLegacyRequest("GetServerVersion"), qixLimits::kMaxXmlBytes), true);
  SetVersion(version);
  return version;
}

void qixServeLegacyConnection::GetCurrentUser(const qixString& sessionId)
{
  // The session must be known first, so that the two commands below can carry it.
  AddSession(sessionId, 0);
  try {
    qixVersion version;
    version.Parse(SendToString(qixServeLegacyRequest("GetServerVersion"), qixLimits::kMaxXmlBytes), true);
    SetVersion(version);
    const qixString user = SendToString(qixServeLegacyRequest("GetCurrentUserName"), qixLimits::kMaxXmlBytes);
    // Locked only after both exchanges, because Send takes the same lock.
    qixScopedLock lock(GetLock());
    SetUserName(user);
    SetSignInNeeded(false);
  } catch (...) {
    RemoveSession(sessionId);
    throw;
  }
}
