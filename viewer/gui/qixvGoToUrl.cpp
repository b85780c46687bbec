#include "viewer/gui/qixvGoToUrl.h"

#include "rocket/Controls/ElementFormControlInput.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvInputBox.h"

qixvGoToUrl::qixvGoToUrl(qixvUiView* view, qixvUrlOpenTarget* opener, qixSettingsManager& settings,
                         qixLanguageManager& languages)
    : qixvGuiWindow(view, settings, languages, false), m_opener(opener)
{
}

void qixvGoToUrl::BuildContent()
{
  SetIcon("goToUrl");
  Rocket::Core::ElementDocument* document = GetDocument();
  for (const char* id : {"ok", "cancel"})
    if (Rocket::Core::Element* button = document->GetElementById(id)) AddEventListener(button, "click", false);
  AddEventListener(document, "keydown", true);
}

qixString qixvGoToUrl::GetUrl() const
{
  return GetDocument() != nullptr ? GetFormControlValue(GetDocument()->GetElementById("url")) : qixString();
}

void qixvGoToUrl::Show(const qixString& url)
{
  Rocket::Core::ElementDocument* document = GetDocument();
  if (document == nullptr) return;
  auto* input = dynamic_cast<Rocket::Controls::ElementFormControlInput*>(document->GetElementById("url"));
  if (input != nullptr) input->SetValue(url);
  ApplyPosition();
  qixvGuiWindow::Show(kShow, false, true);
  if (input != nullptr) {
    input->Focus();
    input->SelectAll();
  }
}

void qixvGoToUrl::ProcessEvent(Rocket::Core::Event& event)
{
  const qixString action = qixvDialogAction(event);
  // Only a shown window answers, a click only at its button's own binding
  // (it is heard again at the document, through the frame's binding).
  const bool key = event == "keydown";
  if (IsVisible() && (key || qixvDialogTarget(event) == event.GetCurrentElement()) &&
      (action == "ok" || action == "cancel")) {
    // A key that ends the window goes no further: the document would press
    // the focused button with it once more.
    if (key && event.IsInterruptible()) event.StopPropagation();
    if (action == "ok" && m_opener != nullptr) m_opener->OpenUrl(GetUrl());
    qixvGuiWindow::Show(kHide, false, false);
  }
  qixvGuiWindow::ProcessEvent(event);
}
