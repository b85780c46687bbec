#include "viewer/windows/qixvSignIn.h"

#include "files/qixInternetConnection.h"
#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixLogger.h"
#include "foundation/qixDesktopOpener.h"
#include "foundation/qixTextCodecs.h"
#include "rocket/Controls/ElementFormControl.h"
#include "rocket/Controls/ElementFormControlInput.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/Input.h"
#include "rocket/Core/style/Property.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvInputBox.h"
#include "viewer/gui/qixvUiView.h"
#include "viewer/server/qixServeConnection.h"
#include "viewer/server/qixServeCoreConnection.h"


#include <thread>
#include <vector>


namespace {

constexpr const char* kPages[] = {"signinUserPass", "signinAuth", "signinWebsite"};

const char* PageOf(std::int32_t outcome)
{
  switch (outcome) {
    case qixServeSignInResult::NotSignedIn: return "signinUserPass";
    case qixServeSignInResult::NeedsOneTimeCode: return "signinAuth";
    case qixServeSignInResult::NeedsNewPassword:
    case qixServeSignInResult::NeedsAuthenticatorSetup: return "signinWebsite";
    default: return nullptr;
  }
}

// Markup of a text from outside: escaped, with the server's "<br/>" line
// breaks kept.
qixString SafeMarkup(const qixString& text)
{
  qixString markup = EscapeXmlText(text);
  ReplaceAll(markup, "&lt;br/&gt;", "<br/>");
  ReplaceAll(markup, "&lt;br&gt;", "<br/>");
  return markup;
}

// A translation argument: no "|" or "]" (they would end the argument or
// the key), then escaped.
qixString SafeArgument(const qixString& text)
{
  qixString argument;
  for (const char c : text)
    if (c != '|' && c != ']')
      argument += c;
  return EscapeXmlText(argument);
}

}  // namespace

bool IsCodeDigits(const qixString& text)
{
  if (text.empty())
    return false;
  for (const char c : text)
    if (c < '0' || c > '9')
      return false;
  return true;
}

qixvSignIn::qixvSignIn(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages)
    : qixvGuiWindow(view, settings, languages, false)
{
}

qixvSignIn::~qixvSignIn()
{
  m_connection.reset();
}

void qixvSignIn::BuildContent()
{
  SetIcon("signIn");
  Rocket::Core::ElementDocument* document = GetDocument();
  m_userName = document->GetElementById("username");
  m_password = document->GetElementById("password");
  m_code = document->GetElementById("otp");
  m_remember = document->GetElementById("rememberotpcontainer");
  for (const char* id : {"signin", "cancel", "signinauth", "cancelauth", "cancelerror", "website", "signinasguest"})
    if (Rocket::Core::Element* button = document->GetElementById(id))
      AddEventListener(button, "click", false);
  AddEventListener(document, "keydown", true);
  AutoSizeHeight();
}

void qixvSignIn::SetValue(const char* id, const qixString& value)
{
  if (GetDocument() == nullptr)
    return;
  if (auto* control = dynamic_cast<Rocket::Controls::ElementFormControl*>(GetDocument()->GetElementById(id)))
    control->SetValue(value);
}

void qixvSignIn::Show(const std::shared_ptr<qixServeConnection>& connection)
{
  m_connection = connection;
  if (GetDocument() == nullptr || !m_connection)
    return;
  qixServeSignInResult start;
  ShowPage(start);
  if (auto* input = dynamic_cast<Rocket::Controls::ElementFormControl*>(m_userName))
    input->SetDisabled(!m_connection->GetUserName().empty());
  WriteWelcome(m_connection->GetSignInMessage());
  ApplyPosition();
  // Modal: the keys typed go to the form, not to the view's shortcuts,
  // also when a slide opening later asks for the focus.
  qixvGuiWindow::Show(kShow, false, true);
  GetDocument()->SetProperty("z-index", "100");
  if (m_userName != nullptr)
    m_userName->Focus();
}

void qixvSignIn::WriteWelcome(const qixString& message)
{
  WriteError(qixString());
  Rocket::Core::Element* welcome = GetDocument() ? GetDocument()->GetElementById("signinwelcome") : nullptr;
  if (welcome == nullptr || !m_connection)
    return;
  const qixString server = m_connection->GetInternetConnection().GetUrl().GetHost();
  const qixString text = message.empty() ? qixString("[SignInMessage]") : SafeMarkup(message);
  welcome->SetInnerRML(FormatString("[SignInWelcome|%s]<br/><br/>%s", SafeArgument(server).c_str(), text.c_str()));
  ApplyPosition();
}

void qixvSignIn::WriteError(const qixString& text)
{
  Rocket::Core::Element* error = GetDocument() ? GetDocument()->GetElementById("signinerror") : nullptr;
  if (error == nullptr)
    return;
  error->SetProperty("display", text.empty() ? "none" : "block");
  error->SetInnerRML(EscapeXmlText(text));
  ApplyPosition();
}

void qixvSignIn::ShowPage(const qixServeSignInResult& result)
{
  if (result.result == qixServeSignInResult::SignedIn) {
    Hide();
    return;
  }
  if (result.result == 1 || GetDocument() == nullptr)
    return;
  const char* shown = PageOf(result.result);
  for (const char* page : kPages)
    if (Rocket::Core::Element* element = GetDocument()->GetElementById(page))
      element->SetProperty("display", shown != nullptr && qixString(page) == shown ? "block" : "none");
  switch (result.result) {
    case qixServeSignInResult::NeedsOneTimeCode:
      WriteWelcome("[SignInMessageAuth]");
      if (m_remember != nullptr)
        m_remember->SetProperty("display", result.rememberAuth == -1 ? "none" : "block");
      SetValue("otp", qixString());
      if (m_code != nullptr)
        m_code->Focus();
      break;
    case qixServeSignInResult::NeedsNewPassword: WriteWelcome("[SignInMessageChangePassword]"); break;
    case qixServeSignInResult::NeedsAuthenticatorSetup: WriteWelcome("[SignInMessageAuthSetup]"); break;
    default:
      WriteWelcome("[SignInMessage]");
      SetValue("username", m_connection ? m_connection->GetUserName() : qixString());
      SetValue("password", qixString());
      SetValue("otp", qixString());
      break;
  }
}

qixString qixvSignIn::GetShownPage() const
{
  if (GetDocument() == nullptr || !IsVisible())
    return qixString();
  for (const char* page : kPages) {
    Rocket::Core::Element* element = GetDocument()->GetElementById(page);
    const Rocket::Core::Property* display = element != nullptr ? element->GetProperty("display") : nullptr;
    if (display != nullptr && display->ToString() != "none")
      return page;
  }
  return qixString();
}

void qixvSignIn::Hide()
{
  SetValue("password", qixString());
  SetValue("otp", qixString());
  if (GetDocument() != nullptr)
    GetDocument()->Blur();
  qixvGuiWindow::Show(kHide, false, false);
  if (GetContext() != nullptr)
    GetContext()->Update();
}

void qixvSignIn::Cancel()
{
  if (m_connection)
    m_connection->SetSignInCancelled(true);
  Hide();
}

void qixvSignIn::Update(qixvRenderDevice& device)
{
  qixvGuiWindow::Update(device);
  if (IsVisible() && m_connection && !m_connection->IsSignInNeeded())
    Hide();
}

void qixvSignIn::SignIn(const qixString& target)
{
  if (!m_connection)
    return;
  qixString user = "Guest";
  qixString password;
  qixString code;
  bool remember = false;
  if (target != "signinasguest") {
    user = GetFormControlValue(m_userName);
    password = GetFormControlValue(m_password);
    if (EndsWithNoCase(target, "auth")) {
      code = GetFormControlValue(m_code);
      TrimLeft(TrimRight(code));
      if (!IsCodeDigits(code)) {
        WriteError(GetLanguageManager().TranslateText("[SignInCodeNotDigits]"));
        return;
      }
      Rocket::Core::Element* box = GetDocument()->GetElementById("rememberotp");
      remember = box != nullptr && box->HasAttribute("checked");
    }
  }
  if (user.empty())
    return;
  if (GetView() != nullptr)
    GetView()->SetCursorByName("wait");
  qixServeSignInResult result;
  try {
    if (!code.empty()) {
      auto* core = dynamic_cast<qixServeCoreConnection*>(m_connection.get());
      if (core != nullptr)
        core->SignInWithCodeText(result, user, password, code, remember);
      else
        m_connection->SignIn(result, user, password, -1, remember);
    } else {
      m_connection->SignIn(result, user, password, -1, false);
    }
  } catch (const qixException& e) {
    result.result = 1;
    WriteError(e.GetDescription(GetLanguageManager().GetLanguageName()));
    if (onWarning)
      onWarning(e);
  }
  std::fill(password.begin(), password.end(), '\0');
  if (GetView() != nullptr)
    GetView()->SetCursorByName("main");
  ShowPage(result);
}

void qixvSignIn::OpenWebsite()
{
  if (!m_connection)
    return;
  const qixUrl url = m_connection->GetInternetConnection().GetUrl();
  const qixString scheme = url.GetWrittenScheme();
  if ((scheme != "http" && scheme != "https") || url.GetHost().empty()) {
    WriteError(GetLanguageManager().TranslateText("[SignInWebsiteRefused]"));
    return;
  }
  if (!StartDesktopOpener(url.GetUrl(true, true)))
    LogMessage("The website of the server could not be opened: xdg-open did not start");
}

void qixvSignIn::ProcessEvent(Rocket::Core::Event& event)
{
  qixString target;
  Rocket::Core::Element* current = event.GetCurrentElement();
  if (event == "keydown") {
    Rocket::Core::Context* context = GetContext();
    Rocket::Core::Element* focus = context != nullptr ? context->GetFocusElement() : nullptr;
    const int key = event.GetParameter<int>("key_identifier", Rocket::Core::Input::KI_UNKNOWN);
    if (IsVisible() && (focus == nullptr || !focus->IsComposing())) {
      if (key == Rocket::Core::Input::KI_RETURN || key == Rocket::Core::Input::KI_NUMPADENTER)
        target = (focus != nullptr && focus == m_code) ? "signinauth" : "signin";
      else if (key == Rocket::Core::Input::KI_ESCAPE)
        target = "cancel";
    }
    if (!target.empty() && event.IsInterruptible())
      event.StopPropagation();
  } else if (event == "click" && current != nullptr && current != GetDocument() &&
             qixvDialogTarget(event) == current) {
    target = current->GetId();
  }
  if (target == "signin" || target == "signinauth" || target == "signinasguest")
    SignIn(target);
  else if (target == "website")
    OpenWebsite();
  else if (target == "cancel")
    Cancel();
  else if (target == "cancelauth" || target == "cancelerror")
    ShowPage(qixServeSignInResult());
  qixvGuiWindow::ProcessEvent(event);
}
