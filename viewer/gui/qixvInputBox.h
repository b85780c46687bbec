#pragma once
// The view's modal one-line question: a title, a prefilled text field
// ("genericinput") and the buttons "ok" and "cancel" in the container
// "gobuttons", optionally a third and a fourth button. The text and the
// button that ended the box go to a listener.
//
// Keys: Escape means "cancel", Return and the keypad's Enter mean "ok",
// except while the focused field is composing with an input method (the
// keys then belong to the composition). A key ends the box only when the
// focus is on one of its buttons; "ok" is refused (class "disabled") while
// the text is empty.
//
// The title is markup (normally a translation key); text from outside the
// program must be escaped with EscapeXmlText before it is put into it.
//
// Entry point for the view: Show on the view's one input box (the window
// set creates and loads it). Main thread only.
#include "viewer/gui/qixvGuiWindow.h"

#include <cstdint>

namespace Rocket::Core {
class Element;
class Event;
}  // namespace Rocket::Core

class qixvInputBoxListener {
 public:
  virtual ~qixvInputBoxListener() = default;
  // text: the field's text; isOk: whether the action is "ok"; action: the
  // id of the button that ended the box ("ok", "cancel" or an extra one).
  virtual void OnInputBoxResult(const qixString& text, bool isOk, const qixString& action) = 0;

 protected:
  qixvInputBoxListener() = default;
  qixvInputBoxListener(const qixvInputBoxListener&) = default;
  qixvInputBoxListener& operator=(const qixvInputBoxListener&) = default;
};

// The element an event is about: its target, or, for a text node (the
// caption of a button under the pointer), the element holding the text.
Rocket::Core::Element* qixvDialogTarget(Rocket::Core::Event& event);
// The action of a dialog event: for "keydown", unless the focused element
// of the event's context is composing, "cancel" for Escape and "ok" for
// Return or the keypad's Enter, nothing for other keys; otherwise the id
// of the event's target (qixvDialogTarget; empty when it has none).
qixString qixvDialogAction(Rocket::Core::Event& event);
// Whether the event is a key press of Return, keypad Enter or Escape and the
// focused element of its context is not composing.
bool qixvIsDialogKey(Rocket::Core::Event& event);

class qixvInputBox final : public qixvGuiWindow {
 public:
  // Not addressable.
  qixvInputBox(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages);

  qixString GetName() const override { return "inputbox"; }
  // Binds "ok", "cancel", the document's key presses (capture) and the
  // field's "change"; automatic height.
  void BuildContent() override;
  void ProcessEvent(Rocket::Core::Event& event) override;

  // Shows the box modally, centred, with the title (markup), the title-bar
  // icon class and the text, selected whole. The listener is borrowed until
  // the next Show. A listener may call Show from its answer to ask again:
  // the box then stays shown.
  void Show(qixvInputBoxListener* listener, const qixString& title, const qixString& icon, const qixString& text);
  using qixvGuiWindow::Show;

  // Adds a button after the others (class "button thirdButton", the
  // caption escaped as text) and returns it; the container of "ok" carries
  // "threebuttoncontainer" from three buttons on, the document
  // "inputBoxFour" from four. Null without a document.
  Rocket::Core::Element* AddButton(const qixString& id, const qixString& caption);
  // Removes an added button; "ok", "cancel" and unknown ids change nothing.
  void RemoveButton(const qixString& id);
  // "disabled" on "ok" exactly while the field is empty.
  void UpdateOkState();

  qixString GetText() const;
  int GetButtonCount() const { return m_buttons; }

 private:
  void SetContainerClasses();

  qixvInputBoxListener* m_listener = nullptr;
  int m_buttons = 2;
  std::uint64_t m_shows = 0;
};
