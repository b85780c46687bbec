#pragma once
// The view's modal question or notice: a title, a message and a row of
// buttons of equal width, centred over the view. The chosen button is
// reported to a listener together with the box's title, so that one
// listener can tell several boxes apart.
//
// Buttons are named by translation keys: a button shows "[<key>]" and its
// element's id, the id reported, is the key in lower case ("Ok" -> "ok").
// The close button of the title bar hides the box and reports nothing.
//
// Markup: the title and the message are RML (normally translation keys,
// "[CountDeleteAll]"). Text from outside the program (exception
// descriptions, file names, URLs, server and user texts) must be escaped
// with EscapeXmlText before it is put into them: the UI translates any text
// holding "<" as markup, so an unescaped "<img src=...>" would load a
// picture. ShowException does that for an exception.
//
// The document "messagebox" must hold "title", "messagebuttons" (the
// buttons' container) and "messageboxmessage".
//
// Entry point for the view: Show (or ShowException) on the view's one
// message box; the window set creates and loads it. Main thread only.
#include "viewer/gui/qixvGuiWindow.h"

#include <vector>

class qixException;

class qixvMessageBoxListener {
 public:
  virtual ~qixvMessageBoxListener() = default;
  // title: the title as passed to Show; button: the button's id (its key in
  // lower case).
  virtual void OnMessageBoxResult(const qixString& title, const qixString& button) = 0;

 protected:
  qixvMessageBoxListener() = default;
  qixvMessageBoxListener(const qixvMessageBoxListener&) = default;
  qixvMessageBoxListener& operator=(const qixvMessageBoxListener&) = default;
};

class qixvMessageBox final : public qixvGuiWindow {
 public:
  using Buttons = std::vector<qixString>;
  // The common button lists (any other list of keys may be passed).
  static const Buttons ButtonsYesNo;        // "Yes", "No"
  static const Buttons ButtonsAgreeCancel;  // "Agree", "Cancel"
  static const Buttons ButtonsYesNoCancel;  // "Yes", "No", "Cancel"
  static const Buttons ButtonsOkCancel;     // "Ok", "Cancel"
  static const Buttons ButtonsOk;           // "Ok"

  // Not addressable: the window set's show-by-name does not find it.
  qixvMessageBox(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages);

  qixString GetName() const override { return "messagebox"; }
  // Switches the window to automatic height.
  void BuildContent() override;
  // A click on one of the box's buttons hides it and reports the button;
  // every event then goes on to the frame (close button, drags).
  void ProcessEvent(Rocket::Core::Event& event) override;

  // Fills the box and shows it modally, centred in the view. The listener
  // is borrowed until the next Show (null: nobody hears the answer). title
  // and message are markup (see above); icon is the class name of the
  // title-bar icon ("info", "goToUrl"). Earlier buttons and their bindings
  // go. Button widths: (W - (n - 1) * gap) / n - allowance, cut to whole
  // pixels, where W is the content width of "messagebuttons", the gap 8 dp
  // and the allowance 32 dp (both in pixels, rounded up). keys binds the
  // document's key presses to the box (capture phase); no key chooses a
  // button. Does nothing without a document.
  void Show(qixvMessageBoxListener* listener, const qixString& title, const qixString& icon,
            const Buttons& buttons, const qixString& message, bool keys);
  // Show with the exception's description in the current language,
  // escaped for markup, as the message; one "Ok" button.
  void ShowException(qixvMessageBoxListener* listener, const qixString& title, const qixException& e);

  using qixvGuiWindow::Show;

  const qixString& GetTitle() const { return m_title; }
  bool GetKeysFlag() const { return m_keys; }
  qixvMessageBoxListener* GetListener() const { return m_listener; }

 private:
  qixvMessageBoxListener* m_listener = nullptr;
  qixString m_title;
  bool m_keys = false;
};
