#pragma once
// A small form written by its caller as markup (labels, text inputs,
// selections, a confirm button "popupConfirm") and laid over part of a GUI
// document: a dimming overlay ("popupBlocker") covers the parent element
// and catches clicks, and the form ("popupContainer") sits at a given
// point, pushed back inside the overlay when it would stick out. On
// confirmation the values of all its inputs and selections, by element id,
// go to the listener, which decides whether the form closes.
//
// Keys: Return and the keypad's Enter confirm, Escape cancels, unless the
// focused field is composing with an input method. A click on the overlay
// cancels; a click on the confirm element confirms.
//
// The markup is the caller's: text from outside the program in it (names,
// server texts) must be escaped with EscapeXmlText.
//
// Lifecycle: nothing exists before the first Show; the container and the
// overlay are then reused (shown and hidden), the content replaced by each
// Show. Destruction removes the form's bindings; its elements stay in the
// document, which must outlive the form's bindings (destroy the form
// before its document). Main thread only.
#include "foundation/qixMap.h"
#include "foundation/qixVariant.h"
#include "rocket/Core/EventListener.h"
#include "viewer/gui/qixvEventBinding.h"

#include <cstdint>

class qixvPopupForm;

class qixvPopupFormListener {
 public:
  virtual ~qixvPopupFormListener() = default;
  // values: the text of every input and the selected option's value of
  // every select in the form, keyed by element id (without case; a later
  // element with the same id wins). context: as passed to Show. True closes
  // the form.
  virtual bool OnPopupFormConfirm(qixvPopupForm& form, const qixObjectMap<qixVariant>& values, void* context) = 0;
  // The form was dismissed; it is hidden whatever this does.
  virtual void OnPopupFormCancel(qixvPopupForm& form) = 0;

 protected:
  qixvPopupFormListener() = default;
  qixvPopupFormListener(const qixvPopupFormListener&) = default;
  qixvPopupFormListener& operator=(const qixvPopupFormListener&) = default;
};

class qixvPopupForm final : public Rocket::Core::EventListener {
 public:
  // The listener is borrowed for the form's life.
  explicit qixvPopupForm(qixvPopupFormListener& listener);
  ~qixvPopupForm() override;
  qixvPopupForm(const qixvPopupForm&) = delete;
  qixvPopupForm& operator=(const qixvPopupForm&) = delete;

  // Shows the form inside the parent at left, top (pixels, pushed inside
  // the overlay), filled with the markup; transparency 0 (opaque black
  // overlay) to 1 (clear). The first text input gets the focus with its
  // text selected. Returns the container; throws qixViewException 8 for a
  // null parent (or when the UI library makes no element).
  Rocket::Core::Element* Show(Rocket::Core::Element* parent, std::int32_t left, std::int32_t top,
                              const qixString& markup, void* context, float transparency);
  // "display: none" on the container and the overlay.
  void Hide();

  void ProcessEvent(Rocket::Core::Event& event) override;
  void OnAttach(Rocket::Core::Element*) override {}
  void OnDetach(Rocket::Core::Element*) override {}

  // "#000000" and the overlay's alpha (1 - transparency) x 255, cut toward
  // zero, as two upper-case hexadecimal digits; transparency is clamped to
  // 0..1.
  static qixString BlockerColour(float transparency);

  Rocket::Core::Element* GetContainer() const { return m_container; }
  Rocket::Core::Element* GetBlocker() const { return m_blocker; }
  Rocket::Core::Element* GetConfirm() const { return m_confirm; }

 private:
  void Confirm();
  void Cancel();

  qixvPopupFormListener& m_listener;
  Rocket::Core::Element* m_container = nullptr;
  Rocket::Core::Element* m_blocker = nullptr;
  Rocket::Core::Element* m_confirm = nullptr;
  qixvEventBindingList m_bindings;
  void* m_context = nullptr;
};
