/*
 * Drives a progress window through elements looked up by id in its document at each call. Show
 * clears the cancel flag and resets the bar before the window appears, and SetProgress then sizes
 * the bar and writes the status line. A cancel event only sets a flag that the owner polls; hiding
 * the window is left to Hide.
 */
#include "viewer/gui/qixvProgress.h"

#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "viewer/gui/qixvInputBox.h"

#include <algorithm>
#include <cmath>

qixvProgress::qixvProgress(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages)
    : qixvGuiWindow(view, settings, languages, false)
{
}

void qixvProgress::BuildContent()
{
  SetIcon("waiting");
  if (Rocket::Core::Element* cancel = GetDocument()->GetElementById("cancelprogress"))
    AddEventListener(cancel, "click", false);
  AutoSizeHeight();
}

void qixvProgress::ProcessEvent(Rocket::Core::Event& event)
{
  Rocket::Core::Element* target = qixvDialogTarget(event);
  if (target != nullptr && target->GetId() == "cancelprogress") m_cancelled = true;
  qixvGuiWindow::ProcessEvent(event);
}

void qixvProgress::Show(const qixString& title)
{
  // Cleared before the document check, so a cancel from an earlier job can't carry over even when
  // there is no document.
  m_cancelled = false;
  Rocket::Core::ElementDocument* document = GetDocument();
  if (document == nullptr) return;
  if (Rocket::Core::Element* heading = document->GetElementById("title")) heading->SetInnerRML(title);
  SetProgress(0.0f, "&nbsp;");
  ApplyPosition();
  qixvGuiWindow::Show(kShow, false, true);
}

void qixvProgress::SetProgress(float fraction, const qixString& status)
{
  Rocket::Core::ElementDocument* document = GetDocument();
  if (document == nullptr) return;
  // A fraction outside 0 to 1 (or NaN) from a miscounting job draws no bar
  // beyond its frame.
  const float part = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
  Rocket::Core::Element* outer = document->GetElementById("progressouter");
  Rocket::Core::Element* inner = document->GetElementById("progressinner");
  if (outer != nullptr && inner != nullptr) {
    // The layout must be current before the frame is measured. A 200 pixel frame at 0.333 gives
    // 66.6, so the bar becomes 66 pixels wide.
    document->UpdateLayout();
    inner->SetProperty("width", qixvGui::Length(static_cast<float>(qixvGui::Truncate(outer->GetClientWidth() * part)), "px"));
  }
  if (Rocket::Core::Element* line = document->GetElementById("status")) line->SetInnerRML(status);
}

void qixvProgress::Hide()
{
  qixvGuiWindow::Show(kHide, true, false);
}
