#pragma once
// The sign-in window of a slide-server connection ("signin", not
// addressable): the view shows it for the first connection that asks for a
// sign-in and was not cancelled, the pointer menu's "menusignin" for the
// connection of a server slide.
//
// Pages, one shown at a time: "signinUserPass" (outcome 0: user name and
// password), "signinAuth" (5: the one-time code, with "rememberotp" unless
// the server offers no remembering) and "signinWebsite" (3 and 4: the user
// acts on the server's website). Outcome 2 (signed in) hides the window;
// a failed attempt keeps the page and shows the error.
//
// Keys: Return or keypad Enter sign in (with the code when the code field
// has the focus), Escape cancels: the connection is marked cancelled and
// the view does not ask again. "signinasguest" signs in as "Guest" with an
// empty password.
//
// Safe forms: texts from outside (the server's address and message) are
// escaped before they become markup, and "|" and "]" are removed from the
// translation argument; the server's "<br/>" line breaks stay. The code is
// sent as the digits typed; a code with anything else shows an error and
// sends nothing. "website" opens only http and https addresses, with
// xdg-open started directly (the address one argument, no shell).
//
// Main thread only; the sign-in request runs on it, with the wait cursor.
#include "viewer/gui/qixvGuiWindow.h"

#include <functional>
#include <memory>

class qixException;
class qixServeConnection;
struct qixServeSignInResult;

class qixvSignIn final : public qixvGuiWindow {
 public:
  qixvSignIn(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages);
  ~qixvSignIn() override;

  qixString GetName() const override { return "signin"; }
  // Icon "signIn"; binds the buttons' clicks and the document's key presses
  // (capture); the height follows the content.
  void BuildContent() override;
  void ProcessEvent(Rocket::Core::Event& event) override;
  // Hides the window (without cancelling) once its connection no longer
  // asks for a sign-in.
  void Update(qixvRenderDevice& device) override;

  // Shows the window for the connection on the user-name page.
  void Show(const std::shared_ptr<qixServeConnection>& connection);
  using qixvGuiWindow::Show;
  // The page and message of an outcome (see the file comment).
  void ShowPage(const qixServeSignInResult& result);

  // The id of the page shown, or empty.
  qixString GetShownPage() const;
  const std::shared_ptr<qixServeConnection>& GetConnection() const { return m_connection; }
  // Sign-in failures also go to the view's message line through this.
  std::function<void(const qixException& error)> onWarning;

 private:
  void SignIn(const qixString& target);
  void OpenWebsite();
  void Cancel();
  void Hide();
  void WriteWelcome(const qixString& message);
  void WriteError(const qixString& text);
  void SetValue(const char* id, const qixString& value);

  std::shared_ptr<qixServeConnection> m_connection;
  Rocket::Core::Element* m_userName = nullptr;
  Rocket::Core::Element* m_password = nullptr;
  Rocket::Core::Element* m_code = nullptr;
  Rocket::Core::Element* m_remember = nullptr;
};

// True when the text is one or more ASCII digits.
bool IsCodeDigits(const qixString& text);
