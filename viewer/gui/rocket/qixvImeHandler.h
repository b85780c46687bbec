#pragma once
// Hands the input method's composition to the GUI, one per top-level
// window. The window system reports the whole composition and its cursor
// (SDL's text-editing events); the handler sends them to the context's
// focused element, or its root without one, as the interruptible event
// "imemessage" with "compositionstring" (UTF-8) and "cursorpos" (UTF-16
// units), but only while the focused element carries the style property
// "ime" (the text fields do, see qixvTextInputIme.h). The system reports no
// candidate list, so the input method keeps its own candidate window,
// placed at the composition's caret. Committed text arrives as ordinary
// text input. A change of the input language shows the translated
// "[InputLanguageChanged]" (kind "info") through the message sink and still
// sends an "imemessage". Main thread only.
#include "rocket/Core/Context.h"

#include <functional>
#include <string>

class qixvImeHandler {
 public:
  using MessageSink = std::function<void(const std::string& kind, const std::string& text)>;
  // The context is borrowed.
  qixvImeHandler(Rocket::Core::Context* context, MessageSink sink);

  // Whether the focused element takes compositions.
  bool IsImeFocused() const;
  // A composition update (empty text: it ended). False when nothing was
  // sent because the focused element does not take compositions.
  bool HandleComposition(const std::string& utf8, int cursorCharacters);
  void HandleInputLanguageChanged();
  // The composition's caret in context pixels, one line high; false while
  // no text field has the focus.
  bool GetCaretRect(int& x, int& y, int& w, int& h) const;

 private:
  bool Dispatch(const std::string& utf8, int cursorUnits);

  Rocket::Core::Context* m_context;
  MessageSink m_sink;
};
