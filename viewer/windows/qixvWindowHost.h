#pragma once
// What the GUI windows ask of the view that shows them, beyond the GUI's
// own qixvUiView: its tools, its current tab and active document, the focus
// back on the active pane, the other windows of its set by name and its
// message line. The
// view implements it; a window reaches it by casting the view it was given
// (none when that view is another, as in tests). Main thread only.
#include "foundation/qixString.h"

class qixException;
class qixvDocument;
class qixvGuiDocument;
class qixvTab;
class qixvToolManager;

class qixvWindowHost {
 public:
  virtual ~qixvWindowHost() = default;

  virtual qixvToolManager* GetTools() const = 0;
  virtual qixvTab* GetCurrentTab() const = 0;
  virtual qixvDocument* GetActiveDocument() = 0;
  virtual void FocusActivePane() = 0;
  // The set's window of the name as qixvWindowSet::Find finds it; none
  // when there is no such window.
  virtual qixvGuiDocument* FindWindow(const qixString& name) const = 0;
  // The view's message line (kinds "error", "warning", "info"); nothing by
  // default.
  virtual void ShowMessage(const qixString& /*kind*/, const qixString& /*text*/) {}
  virtual void ShowError(const qixString& /*kind*/, const qixException& /*error*/) {}

 protected:
  qixvWindowHost() = default;
  qixvWindowHost(const qixvWindowHost&) = default;
  qixvWindowHost& operator=(const qixvWindowHost&) = default;
};
