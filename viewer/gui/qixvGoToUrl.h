#pragma once
// The view's modal window that asks for the address of a slide ("url",
// with "ok" and "cancel") and hands it to the view's URL opener on "ok".
// Keys as in the input box (qixvDialogAction).
//
// Entry point for the view: Show with the address to prefill (the browser's
// toolbar passes its current address). Main thread only.
#include "viewer/gui/qixvGuiWindow.h"

// What the window needs of its view: the queue of paths and URLs to open.
class qixvUrlOpenTarget {
 public:
  virtual ~qixvUrlOpenTarget() = default;
  // Queues the text for opening in the automatic pane, without completion
  // flag (the view's URL opener, target 0).
  virtual void OpenUrl(const qixString& url) = 0;

 protected:
  qixvUrlOpenTarget() = default;
  qixvUrlOpenTarget(const qixvUrlOpenTarget&) = default;
  qixvUrlOpenTarget& operator=(const qixvUrlOpenTarget&) = default;
};

class qixvGoToUrl final : public qixvGuiWindow {
 public:
  // The opener is borrowed (null: "ok" only closes the window). Not
  // addressable.
  qixvGoToUrl(qixvUiView* view, qixvUrlOpenTarget* opener, qixSettingsManager& settings,
              qixLanguageManager& languages);

  qixString GetName() const override { return "gotourl"; }
  // Icon "goToUrl"; binds "ok", "cancel" and the document's key presses.
  void BuildContent() override;
  // "ok" queues the field's text (empty included) and hides; "cancel"
  // hides.
  void ProcessEvent(Rocket::Core::Event& event) override;

  // Shows the window modally, centred, with the URL selected whole.
  void Show(const qixString& url);
  using qixvGuiWindow::Show;

  qixString GetUrl() const;

 private:
  qixvUrlOpenTarget* m_opener;
};
