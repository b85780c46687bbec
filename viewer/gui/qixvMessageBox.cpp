/*
 * Fills one reusable modal box and reports the button clicked in it. Show replaces the texts and
 * buttons left from the last use, sizes the new buttons from the laid-out row and hands over to
 * the base window to display them. Each button's id is its lower-cased key, and ProcessEvent
 * passes that id with the stored title to the listener. The box is hidden before the listener
 * hears, so a listener may call Show again from its callback.
 */
#include "viewer/gui/qixvMessageBox.h"

#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixTextCodecs.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/Factory.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvInputBox.h"

#include <algorithm>
#include <cctype>

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which the
// bytes of non-ASCII text can be where char is signed.
qixString LowerAscii(qixString text)
{
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// The order in a list is the order of the buttons in the row. A changed key also changes the id
// that listeners compare with.
const qixvMessageBox::Buttons qixvMessageBox::ButtonsYesNo{"Yes", "No"};
const qixvMessageBox::Buttons qixvMessageBox::ButtonsAgreeCancel{"Agree", "Cancel"};
const qixvMessageBox::Buttons qixvMessageBox::ButtonsYesNoCancel{"Yes", "No", "Cancel"};
const qixvMessageBox::Buttons qixvMessageBox::ButtonsOkCancel{"Ok", "Cancel"};
const qixvMessageBox::Buttons qixvMessageBox::ButtonsOk{"Ok"};

qixvMessageBox::qixvMessageBox(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages)
    : qixvGuiWindow(view, settings, languages, false)
{
}

void qixvMessageBox::BuildContent()
{
  AutoSizeHeight();
}

void qixvMessageBox::Show(qixvMessageBoxListener* listener, const qixString& title, const qixString& icon,
                          const Buttons& buttons, const qixString& message, bool keys)
{
  Rocket::Core::ElementDocument* document = GetDocument();
  if (document == nullptr) return;
  Rocket::Core::Element* container = document->GetElementById("messagebuttons");
  const std::int32_t gap = DpToPixels(8.0f);
  m_listener = listener;
  m_title = title;
  // Must come before the old buttons are removed, as their click bindings refer to those elements.
  RemoveAllEventBindings(GetWindowBindings());
  if (container != nullptr)
    while (container->GetNumChildren(true) > 0) container->RemoveChild(container->GetChild(0));
  if (Rocket::Core::Element* text = document->GetElementById("messageboxmessage")) text->SetInnerRML(message);
  if (Rocket::Core::Element* heading = document->GetElementById("title")) heading->SetInnerRML(title);
  SetIcon(icon);
  document->UpdateLayout();
  document->UpdateLayout();

  // The test for an empty list also keeps the width formula from dividing by zero; such a box is
  // shown without buttons.
  if (container != nullptr && !buttons.empty()) {
    const auto count = static_cast<float>(buttons.size());
    const float width = container->GetBox().GetSize(Rocket::Core::Box::CONTENT).x;
    // At one pixel per dp, a row of 400 pixels with three buttons gives (400 - 16) / 3 - 32 = 96
    // pixels each.
    const std::int32_t buttonWidth =
        qixvGui::Truncate((width - (count - 1) * static_cast<float>(gap)) / count - static_cast<float>(DpToPixels(32.0f)));
    bool first = true;
    for (const qixString& key : buttons) {
      Rocket::Core::Element* button = CreateChildElement(container, LowerAscii(key), "button", "div");
      Rocket::Core::Factory::InstanceElementText(button, "[" + key + "]");
      button->SetProperty("width", qixvGui::Length(static_cast<float>(buttonWidth), "px"));
      // The gap stands before every button but the first, which makes the n - 1 gaps of the
      // formula.
      if (!first) button->SetProperty("margin-left", qixvGui::Length(static_cast<float>(gap), "px"));
      first = false;
      AddEventListener(button, "click", false);
    }
  }
  m_keys = keys;
  if (keys) AddEventListener(document, "keydown", true);
  ApplyPosition();
  qixvGuiWindow::Show(kShow, false, true);
}

// Only the description is escaped; the title is taken as markup, as in Show.
void qixvMessageBox::ShowException(qixvMessageBoxListener* listener, const qixString& title, const qixException& e)
{
  Show(listener, title, "info", ButtonsOk, EscapeXmlText(e.GetDescription(GetLanguageManager().GetLanguageName())),
       false);
}

void qixvMessageBox::ProcessEvent(Rocket::Core::Event& event)
{
  // A click is heard at its button and again at the document (the frame's
  // binding): only the button's own binding answers, and only a shown box
  // with the button still in its row (an answer may have shown the next
  // box, replacing the buttons, while the click is still on its way).
  Rocket::Core::Element* target = qixvDialogTarget(event);
  Rocket::Core::ElementDocument* document = GetDocument();
  Rocket::Core::Element* row = document != nullptr ? document->GetElementById("messagebuttons") : nullptr;
  if (IsVisible() && event == "click" && target != nullptr && target == event.GetCurrentElement() &&
      target->IsClassSet("button") && row != nullptr && target->GetParentNode() == row) {
    // A copy, since the listener may show the next box, which removes the button that holds the
    // id.
    const qixString id = target->GetId();
    if (!id.empty()) {
      // Hiding comes first: done after the callback, it would close a box the listener had just
      // shown.
      qixvGuiWindow::Show(kHide, false, false);
      if (m_listener != nullptr) m_listener->OnMessageBoxResult(m_title, id);
    }
  }
  qixvGuiWindow::ProcessEvent(event);
}
