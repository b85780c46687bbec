#include "viewer/gui/qixvInputBox.h"

#include "rocket/Controls/ElementFormControlInput.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/ElementText.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/Input.h"
#include "viewer/gui/qixvElementHelpers.h"

namespace {

// The key of a key press (-1 for other events), or -1 while the focused
// element of the event's context is composing.
int DialogKey(Rocket::Core::Event& event)
{
  if (event != "keydown") return -1;
  Rocket::Core::Element* target = event.GetTargetElement();
  Rocket::Core::Context* context = target != nullptr ? target->GetContext() : nullptr;
  Rocket::Core::Element* focus = context != nullptr ? context->GetFocusElement() : nullptr;
  if (focus != nullptr && focus->IsComposing()) return -1;
  return event.GetParameter<int>("key_identifier", Rocket::Core::Input::KI_UNKNOWN);
}

}  // namespace

Rocket::Core::Element* qixvDialogTarget(Rocket::Core::Event& event)
{
  Rocket::Core::Element* target = event.GetTargetElement();
  // Text nodes are hit by the pointer too: a click on a button's caption is
  // a click on the button.
  while (target != nullptr && dynamic_cast<Rocket::Core::ElementText*>(target) != nullptr)
    target = target->GetParentNode();
  return target;
}

bool qixvIsDialogKey(Rocket::Core::Event& event)
{
  const int key = DialogKey(event);
  return key == Rocket::Core::Input::KI_ESCAPE || key == Rocket::Core::Input::KI_RETURN ||
         key == Rocket::Core::Input::KI_NUMPADENTER;
}

qixString qixvDialogAction(Rocket::Core::Event& event)
{
  if (event == "keydown") {
    // Other keys, and every key while composing, choose nothing: a Tab from
    // one button to the next must not press the first.
    const int key = DialogKey(event);
    if (key == Rocket::Core::Input::KI_ESCAPE) return "cancel";
    if (key == Rocket::Core::Input::KI_RETURN || key == Rocket::Core::Input::KI_NUMPADENTER) return "ok";
    return qixString();
  }
  Rocket::Core::Element* target = qixvDialogTarget(event);
  return target != nullptr ? qixString(target->GetId()) : qixString();
}

qixvInputBox::qixvInputBox(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages)
    : qixvGuiWindow(view, settings, languages, false)
{
}

void qixvInputBox::BuildContent()
{
  Rocket::Core::ElementDocument* document = GetDocument();
  for (const char* id : {"ok", "cancel"})
    if (Rocket::Core::Element* button = document->GetElementById(id)) AddEventListener(button, "click", false);
  AddEventListener(document, "keydown", true);
  if (Rocket::Core::Element* input = document->GetElementById("genericinput")) AddEventListener(input, "change", false);
  AutoSizeHeight();
}

qixString qixvInputBox::GetText() const
{
  return GetDocument() != nullptr ? GetFormControlValue(GetDocument()->GetElementById("genericinput")) : qixString();
}

void qixvInputBox::UpdateOkState()
{
  if (GetDocument() == nullptr) return;
  if (Rocket::Core::Element* ok = GetDocument()->GetElementById("ok")) ok->SetClass("disabled", GetText().empty());
}

void qixvInputBox::Show(qixvInputBoxListener* listener, const qixString& title, const qixString& icon,
                        const qixString& text)
{
  Rocket::Core::ElementDocument* document = GetDocument();
  if (document == nullptr) return;
  m_listener = listener;
  ++m_shows;
  SetIcon(icon);
  if (Rocket::Core::Element* heading = document->GetElementById("title")) heading->SetInnerRML(title);
  auto* input = dynamic_cast<Rocket::Controls::ElementFormControlInput*>(document->GetElementById("genericinput"));
  if (input != nullptr) input->SetValue(text);
  UpdateOkState();
  ApplyPosition();
  qixvGuiWindow::Show(kShow, false, true);
  if (input != nullptr) {
    input->Focus();
    input->SelectAll();
  }
}

void qixvInputBox::ProcessEvent(Rocket::Core::Event& event)
{
  qixString action;
  if (event == "change") {
    UpdateOkState();
    Rocket::Core::Element* target = qixvDialogTarget(event);
    if (target != nullptr) action = target->GetId();
  } else {
    action = qixvDialogAction(event);
  }
  Rocket::Core::Element* target = qixvDialogTarget(event);
  Rocket::Core::Element* parent = target != nullptr ? target->GetParentNode() : nullptr;
  // Only a shown box answers, a click only at its button's own binding (it
  // is heard again at the document, through the frame's binding, possibly
  // after the answer has shown the box anew).
  const bool key = event == "keydown";
  const bool atTarget = key || event == "change" || target == event.GetCurrentElement();
  if (IsVisible() && atTarget && !action.empty() && parent != nullptr && parent->GetId() == "gobuttons" &&
      !target->HasAttribute("disabled")) {
    const qixString text = GetText();
    if (!(action == "ok" && text.empty())) {
      // A key that ends the box goes no further: the document would press
      // the focused button with it once more.
      if (key && event.IsInterruptible()) event.StopPropagation();
      // The listener hears the answer while the box is still shown; a
      // listener that shows the box again (asking anew) keeps it shown.
      const std::uint64_t shows = m_shows;
      if (m_listener != nullptr) m_listener->OnInputBoxResult(text, action == "ok", action);
      if (m_shows == shows) qixvGuiWindow::Show(kHide, false, false);
    }
  }
  qixvGuiWindow::ProcessEvent(event);
}

void qixvInputBox::SetContainerClasses()
{
  Rocket::Core::Element* ok = GetDocument()->GetElementById("ok");
  Rocket::Core::Element* container = ok != nullptr ? ok->GetParentNode() : nullptr;
  if (container != nullptr) {
    container->SetClass("twobuttoncontainer", m_buttons == 2);
    container->SetClass("threebuttoncontainer", m_buttons > 2);
  }
}

Rocket::Core::Element* qixvInputBox::AddButton(const qixString& id, const qixString& caption)
{
  Rocket::Core::ElementDocument* document = GetDocument();
  if (document == nullptr) return nullptr;
  Rocket::Core::Element* container = document->GetElementById("gobuttons");
  if (container == nullptr) return nullptr;
  ++m_buttons;
  SetContainerClasses();
  if (m_buttons == 4) document->SetClass("inputBoxFour", true);
  Rocket::Core::Element* button = CreateButtonElement(container, id, "button thirdButton", caption, false);
  AddEventListener(button, "click", false);
  return button;
}

void qixvInputBox::RemoveButton(const qixString& id)
{
  Rocket::Core::ElementDocument* document = GetDocument();
  if (document == nullptr || id == "ok" || id == "cancel") return;
  Rocket::Core::Element* container = document->GetElementById("gobuttons");
  if (container == nullptr) return;
  Rocket::Core::Element* button = nullptr;
  for (int i = 0; i < container->GetNumChildren(); ++i)
    if (container->GetChild(i)->GetId() == id) button = container->GetChild(i);
  if (button == nullptr) return;
  --m_buttons;
  SetContainerClasses();
  if (m_buttons < 4) document->SetClass("inputBoxFour", false);
  RemoveEventBindings(GetWindowBindings(), button);
  container->RemoveChild(button);
}
