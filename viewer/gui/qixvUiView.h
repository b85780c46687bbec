#pragma once
// What the GUI needs of the view that owns a UI context: the mouse cursor,
// the windows' toolbar buttons and the keyboard focus of hidden windows.
// The view derives from it and hands itself to ShellSystemInterface::
// CreateContext; the context's render interface forwards the cursor names
// that the UI library asks for ("main", "text", "crosshair", "pan",
// "resizeh", "resizev", "resizetlbr", "resizebltr"...). Main thread only.
#include "foundation/qixString.h"

class qixvUiView {
 public:
  virtual ~qixvUiView() = default;

  // Shows the named mouse cursor over the view's window.
  virtual void SetCursorByName(const qixString& name) = 0;
  // A GUI window of the name was shown or hidden: its button on the view's
  // main toolbar follows. Nothing by default.
  virtual void SetWindowButtonState(bool /*shown*/, const qixString& /*name*/) {}
  // A window that held the keyboard focus was hidden: the keys go to the
  // view again (not to whichever other window the UI library would pick).
  // Nothing by default.
  virtual void TakeBackFocus() {}

 protected:
  qixvUiView() = default;
  qixvUiView(const qixvUiView&) = default;
  qixvUiView& operator=(const qixvUiView&) = default;
};
