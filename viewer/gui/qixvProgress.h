#pragma once
// The progress of a long job of an image document that advances one step
// per rendered frame: a title, a bar ("progressouter" framing
// "progressinner"), a status line ("status") and a cancel button
// ("cancelprogress"). The window does no work: the job's owner shows it,
// sets the fraction and status after each step, reads IsCancelled before
// each step and hides the window when the job ends or was cancelled.
//
// Title and status are markup; text from outside the program (file names)
// must be escaped with EscapeXmlText before it is put into them.
//
// Entry point for the view: Show / SetProgress / Hide on the view's one
// progress window. Main thread only.
#include "viewer/gui/qixvGuiWindow.h"

class qixvProgress final : public qixvGuiWindow {
 public:
  // Not addressable.
  qixvProgress(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages);

  qixString GetName() const override { return "progress"; }
  // Icon "waiting"; binds the cancel button; automatic height.
  void BuildContent() override;
  // Any event whose target is "cancelprogress" sets the cancel flag (the
  // window stays until its owner hides it).
  void ProcessEvent(Rocket::Core::Event& event) override;

  // Clears the cancel flag, shows the title, an empty bar and a blank
  // status, and brings the window up modally, centred (not stored).
  void Show(const qixString& title);
  using qixvGuiWindow::Show;
  // fraction 0 to 1 (clamped): the inner bar's width is the frame's client
  // width times it, cut to whole pixels; status is markup.
  void SetProgress(float fraction, const qixString& status);
  // Hides the window and stores it hidden.
  void Hide();

  bool IsCancelled() const { return m_cancelled; }

 private:
  bool m_cancelled = false;
};
