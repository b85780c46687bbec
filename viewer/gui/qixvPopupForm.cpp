/*
 * Shows a small form over a blocker element and reports its answer to a listener. The first Show
 * creates the container and the blocker, and later calls refill the same two, so all pointers to
 * elements inside the form are renewed each time. Clicks and keys reach ProcessEvent, which turns
 * them into Confirm or Cancel. Confirm gathers the controls' values by id and lets the listener
 * decide whether the form closes; Cancel always hides it.
 */
#include "viewer/gui/qixvPopupForm.h"

#include "foundation/qixException.h"
#include "rocket/Controls/ElementFormControlInput.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvGuiWindow.h"
#include "viewer/gui/qixvInputBox.h"

#include <algorithm>
#include <cmath>

namespace {

std::vector<Rocket::Core::Element*> ElementsByTag(Rocket::Core::Element* root, const char* tag)
{
  Rocket::Core::ElementList elements;
  root->GetElementsByTagName(elements, tag);
  return elements;
}

}  // namespace

qixvPopupForm::qixvPopupForm(qixvPopupFormListener& listener) : m_listener(listener) {}

qixvPopupForm::~qixvPopupForm()
{
  // The bindings name this object as their receiver and must not outlive it.
  RemoveAllEventBindings(m_bindings);
}

qixString qixvPopupForm::BlockerColour(float transparency)
{
  // NaN is caught separately because std::clamp would let it through, and converting it to
  // unsigned is undefined. It counts as 0, fully opaque. Example: 0.5 gives 127.5, cut to 127, so
  // the colour is #0000007F.
  const float clear = std::isnan(transparency) ? 0.0f : std::clamp(transparency, 0.0f, 1.0f);
  return FormatString("#000000%02X", static_cast<unsigned>((1.0f - clear) * 255.0f));
}

// The parent matters only on the first call; afterwards it may be null and is ignored. The context
// is not looked into, just kept for the listener's confirm call. left and top are pixels and give
// way when the form would not fit.
Rocket::Core::Element* qixvPopupForm::Show(Rocket::Core::Element* parent, std::int32_t left, std::int32_t top,
                                           const qixString& markup, void* context, float transparency)
{
  if (parent == nullptr && m_container == nullptr) throw qixViewException(8, "qixvPopupForm::Show - no parent");
  m_context = context;
  if (m_container != nullptr) {
    m_container->SetProperty("display", "block");
    m_blocker->SetProperty("display", "block");
  } else {
    m_container = CreateChildElement(parent, "", "popupContainer focusBlock", "div");
    m_blocker = CreateChildElement(parent, "", "popupBlocker", "div");
  }
  // Removes the last form's bindings while its inputs still exist; SetInnerRML below destroys
  // them.
  RemoveAllEventBindings(m_bindings);
  AddEventBinding(m_bindings, m_blocker, "click", this, false);
  AddEventBinding(m_bindings, m_container, "click", this, false);
  AddEventBinding(m_bindings, m_container, "keydown", this, false);

  // The width left from the last form would otherwise constrain the new content when it is
  // measured.
  m_container->RemoveProperty("width");
  m_container->SetInnerRML(markup);
  if (Rocket::Core::ElementDocument* document = m_container->GetOwnerDocument()) document->UpdateLayout();
  if (Rocket::Core::Element* first = m_container->GetFirstChild())
    m_container->SetProperty("width", qixvGui::Length(static_cast<float>(qixvGui::Truncate(first->GetClientWidth())), "px"));

  m_blocker->SetProperty("background-color", BlockerColour(transparency));

  // Looked for in this form only: the document's search would find the
  // confirm element of another (hidden) form of the same document first.
  m_confirm = qixvGui::FindDescendantById(m_container, "popupConfirm");
  if (m_confirm == nullptr) m_confirm = CreateChildElement(m_container, "popupConfirm", "button", "button");
  AddEventBinding(m_bindings, m_confirm, "click", this, false);

  // A second pass, because the width and perhaps a new confirm button have changed the form since
  // the first one.
  if (Rocket::Core::ElementDocument* document = m_container->GetOwnerDocument()) document->UpdateLayout();
  const float formWidth = m_container->GetOffsetWidth();
  const float formHeight = m_container->GetOffsetHeight();
  std::int32_t x = left;
  std::int32_t y = top;
  // A form 300 pixels wide at left 900 under a blocker of 1000 is moved to 700, against the right
  // edge. One wider than the blocker gets a negative position.
  if (formWidth + static_cast<float>(left) > m_blocker->GetOffsetWidth())
    x = qixvGui::Truncate(m_blocker->GetClientWidth() - formWidth);
  if (formHeight + static_cast<float>(top) > m_blocker->GetOffsetHeight())
    y = qixvGui::Truncate(m_blocker->GetClientHeight() - formHeight);
  m_container->SetProperty("left", qixvGui::Length(static_cast<float>(x), "px"));
  m_container->SetProperty("top", qixvGui::Length(static_cast<float>(y), "px"));

  const std::vector<Rocket::Core::Element*> inputs = ElementsByTag(m_container, "input");
  if (!inputs.empty()) {
    // The first input takes the focus with its text selected, so that typing replaces the preset
    // value.
    inputs.front()->Focus();
    if (auto* text = dynamic_cast<Rocket::Controls::ElementFormControlInput*>(inputs.front())) text->SelectAll();
  }
  for (Rocket::Core::Element* input : inputs) AddEventBinding(m_bindings, input, "keydown", this, false);
  return m_container;
}

// The elements are only undisplayed and stay for the next Show.
void qixvPopupForm::Hide()
{
  if (m_container != nullptr) m_container->SetProperty("display", "none");
  if (m_blocker != nullptr) m_blocker->SetProperty("display", "none");
}

void qixvPopupForm::Cancel()
{
  m_listener.OnPopupFormCancel(*this);
  Hide();
}

// Control ids are the keys of the map, so they must differ within a form: a later control replaces
// an earlier one, and selects come after inputs.
void qixvPopupForm::Confirm()
{
  qixObjectMap<qixVariant> values;
  for (Rocket::Core::Element* input : ElementsByTag(m_container, "input"))
    values[input->GetId()] = qixVariant(GetFormControlValue(input));
  for (Rocket::Core::Element* select : ElementsByTag(m_container, "select"))
    values[select->GetId()] = qixVariant(GetSelectValue(select));
  // A listener that returns false keeps the form open with what was entered, for instance to have
  // a value corrected.
  if (m_listener.OnPopupFormConfirm(*this, values, m_context)) Hide();
}

void qixvPopupForm::ProcessEvent(Rocket::Core::Event& event)
{
  if (m_container == nullptr) return;
  bool confirm = false;
  bool cancel = false;
  if (event == "keydown") {
    const qixString action = qixvIsDialogKey(event) ? qixvDialogAction(event) : qixString();
    confirm = action == "ok";
    cancel = action == "cancel";
  } else {
    Rocket::Core::Element* target = qixvDialogTarget(event);
    // A click on the confirm element is bound there and at the container, and the target is the
    // same for both; the stop below keeps it to one answer.
    confirm = target != nullptr && target == m_confirm;
    cancel = target != nullptr && target == m_blocker;
  }
  // Other keys and clicks inside the form go on undisturbed, so typing in an input still works.
  if (!confirm && !cancel) return;
  // The input's own keydown and the container's reach here for one key
  // press: stop it at the first so that the form answers once.
  if (event.IsInterruptible()) event.StopPropagation();
  if (cancel)
    Cancel();
  else
    Confirm();
}
