#pragma once
// The top element of one document: the "body" of an RML file, living as a
// child of its context's root element.
//
// A document is hidden when it is made; Show makes it visible and may give
// it the focus, Hide hides it. Documents are made by Context::LoadDocument
// and Context::CreateDocument (one reference for the caller, one held by
// the context) and leave their context with Close or
// Context::UnloadDocument. Main thread only.
#include "rocket/Core/DocumentHeader.h"
#include "rocket/Core/Element.h"

#include <memory>

namespace Rocket::Core {

class ElementText;
class StyleSheet;

class ElementDocument : public Element {
 public:
  enum FocusFlags { NONE = 0, FOCUS = 1 << 1, MODAL = 1 << 2 };

  explicit ElementDocument(const String& tag);
  ~ElementDocument() override;

  void SetTitle(const String& new_title) { title = new_title; }
  const String& GetTitle() const { return title; }
  // The path or name the document was loaded from; empty when made in code.
  const String& GetSourceURL() const { return source_url; }
  void SetSourceURL(const String& url) { source_url = url; }

  // Takes what the document's head declared: the title, the source and the
  // style sheets. The linked sheets (in order) and then the inline ones are
  // combined into the document's style sheet, later rules winning ties; a
  // sheet that cannot be loaded is logged and left out.
  void ProcessHeader(const DocumentHeader& document_header);
  const DocumentHeader& GetHeader() const { return header; }

  // --- Style and layout ------------------------------------------------------
  // The combined sheet of the document; null when it has none.
  const StyleSheet* GetStyleSheet() const { return style_sheet.get(); }
  std::shared_ptr<StyleSheet> GetSharedStyleSheet() const { return style_sheet; }
  // Replaces the sheet and restyles the document.
  void SetStyleSheet(std::shared_ptr<StyleSheet> sheet);
  // Lays "overrides.css" from the document's folder over the sheet the
  // document had before the first override, and restyles it. False (and
  // nothing changes) when the document has no sheet or no source, or the
  // file does not load.
  bool ApplyStyleOverrides();

  // Brings the styles and boxes of the document up to date: only the
  // subtrees that something changed are laid out again. Does nothing while
  // the layout is locked.
  void UpdateLayout();
  // Nested locks: while any is held, UpdateLayout does nothing (the changes
  // are kept for the layout after the last unlock).
  void LockLayout(bool lock);
  bool IsLayoutLocked() const { return layout_locks > 0; }

  // Makes the document visible and sends "show". With FOCUS or MODAL the
  // focus goes to the first Tab stop of the document, or to the document
  // itself when it has none; MODAL also keeps the focus (and the mouse) in
  // this document until it is hidden or shown without MODAL.
  void Show(int focus_flags = FOCUS);
  // Hides the document, gives the focus back to the document focused before
  // it, and sends "hide".
  void Hide();
  // Unloads the document from its context.
  void Close();
  // Moves the document above (below) the other documents of its context.
  void PullToFront();
  void PushToBack();
  bool IsModal() const { return modal; }

  // A new element or text node made through the factory, not yet in the
  // tree; one reference for the caller.
  Element* CreateElement(const String& name);
  ElementText* CreateTextNode(const String& text);

  // The element that last had the focus inside this document (the document
  // itself when none has, or that element has left the document).
  Element* GetFocusLeafNode();

  // Moves the focus to the next (previous) Tab stop after (before) the
  // element in document order, wrapping around at the end (start) of the
  // document; from the document itself, to its first (last) Tab stop.
  // Inside an element of class "focusBlock" the search wraps around within
  // that element and never leaves it. False when no element takes it.
  bool FocusNextTabElement(Element* current_element, bool forward);
  // Focuses the first (last) Tab stop in the element's subtree: an element
  // with "tab-index: auto" that is visible and not disabled.
  bool SearchFocusSubtree(Element* element, bool forward);

 protected:
  // Tab and Shift+Tab move the focus; Return and numeric-pad Enter click
  // the focused Tab stop. Heard at the target and while bubbling.
  void ProcessEvent(Event& event) override;

 private:
  friend class Context;
  friend class Element;

  // A subtree is leaving the document: forget elements inside it.
  void OnElementDetach(Element* element);

  String title;
  String source_url;
  DocumentHeader header;
  std::shared_ptr<StyleSheet> style_sheet;
  std::shared_ptr<StyleSheet> base_style_sheet;  // before the first override
  int layout_locks = 0;
  bool modal = false;
  Element* focus_leaf = nullptr;
};

}  // namespace Rocket::Core
