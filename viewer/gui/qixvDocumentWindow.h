#pragma once
// A window that shows data of the view's active document: the view's window
// set (qixvViewWindowSet.h) hands every change of the active document to
// each such member, in list order. Main thread only.
class qixvDocument;

class qixvDocumentWindow {
 public:
  virtual ~qixvDocumentWindow() = default;
  // The active document, or none when it went away.
  virtual void SetDocument(qixvDocument* document) = 0;

 protected:
  qixvDocumentWindow() = default;
  qixvDocumentWindow(const qixvDocumentWindow&) = default;
  qixvDocumentWindow& operator=(const qixvDocumentWindow&) = default;
};
