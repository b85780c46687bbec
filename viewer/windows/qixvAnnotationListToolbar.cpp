/*
 * Builds a strip of four buttons and keeps its icon and enabled states in step with setting 72 and
 * with the annotations of the active document. A click is first resolved to a button id, and the
 * id then decides which document is used: deleting works on the view's active document, while
 * export and report work on the one the list gives. The visibility button goes through the
 * settings manager, so a change made elsewhere reaches the same icon by way of the listener
 * callback.
 */
#include "viewer/windows/qixvAnnotationListToolbar.h"

#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "viewer/gui/qixvUiView.h"
#include "viewer/windows/qixvWindowHost.h"
#include "viewer/documents/qixvDocument.h"
#include "viewer/documents/qixvDocumentAnnotations.h"
#include "viewer/documents/qixvDocumentExports.h"
#include "viewer/export/qixvExportReport.h"
#include "viewer/windows/qixvAnnotationList.h"

namespace {

constexpr std::int32_t kButtonWidth = 28;
constexpr int kShowAnnotations = 72;

}  // namespace

qixvAnnotationListToolbar::qixvAnnotationListToolbar(qixvUiView* view, qixSettingsManager* settings,
                                                     qixvAnnotationList& list)
    : qixvWindowToolbar(view), qixSettingsChangeListener(settings, kShowAnnotations), m_list(list)
{
}

void qixvAnnotationListToolbar::Create(Rocket::Core::Element* parent)
{
  qixvWindowToolbar::Create(parent);
  Rocket::Core::Element* strip = GetToolbarElement();
  // The order of the pairs matters: icon 0 stands for hidden and icon 1 for shown, and the code
  // that sets or reads the icon index relies on that.
  AddButton(strip, "showannotation", kButtonWidth,
            {{"[AnnotateShow]", "visibilityOff"}, {"[AnnotateHide]", "visibilityOn"}});
  AddButton(strip, "deleteall", kButtonWidth,
            {{"[AnnotateDeleteAll]", "delete"}, {"[AnnotateDeleteAll]", "deleteDisabled"}});
  AddButton(strip, "export", kButtonWidth,
            {{"[ExportAnnotationsTitle]", "export"}, {"[ExportAnnotationsTitle]", "exportDisabled"}});
  AddButton(strip, "report", kButtonWidth,
            {{"[ExportReportWindowTitle]", "report"}, {"[ExportReportWindowTitle]", "reportDisabled"}});
  // The starting icon comes from the stored setting; without a manager the button keeps the icon
  // it was created with.
  if (qixvToolbarButton* show = FindButton("showannotation"); show != nullptr && GetManager() != nullptr)
    SetButtonIcon(*show, GetManager()->GetSetting(kShowAnnotations).GetBool() ? 1 : 0);
  // Four buttons of 28 give 112, so the factor has to follow the number of AddButton calls above.
  AddTotalWidth(4 * kButtonWidth);
  UpdateButtons();
}

void qixvAnnotationListToolbar::UpdateButtons()
{
  // A null at any step, be it the host, the active document or its annotations, ends with the
  // three buttons disabled.
  auto* view = dynamic_cast<qixvWindowHost*>(GetView());
  qixvDocument* active = view != nullptr ? view->GetActiveDocument() : nullptr;
  qixvDocumentAnnotations* annotations = active != nullptr ? GetDocumentAnnotations(active->GetImageDocument()) : nullptr;
  const bool enabled =
      m_list.GetListedDocument() != nullptr && annotations != nullptr && !annotations->GetAnnotations().empty();
  for (const char* id : {"deleteall", "export", "report"})
    if (qixvToolbarButton* button = FindButton(id)) SetButtonEnabled(*button, enabled);
}

void qixvAnnotationListToolbar::OnSettingVariantChanged(int id, const qixVariant& value)
{
  if (id != kShowAnnotations) return;
  // This changes the icon and does not write the setting back, so a notification cannot start
  // another one.
  if (qixvToolbarButton* show = FindButton("showannotation")) SetButtonIcon(*show, value.GetBool() ? 1 : 0);
}

void qixvAnnotationListToolbar::ProcessEvent(Rocket::Core::Event& event)
{
  qixString id;
  qixvToolbarButton* button = ClickedButton(event, id);
  if (button == nullptr) return;
  auto* view = dynamic_cast<qixvWindowHost*>(GetView());
  if (id == "showannotation") {
    // The new state is taken from the icon, not from the setting, so the toggle also works without
    // a manager: icon 0 gives shown = 1 and stores true.
    const std::int32_t shown = button->iconIndex == 0 ? 1 : 0;
    SetButtonIcon(*button, shown);
    if (GetManager() != nullptr) GetManager()->SetSetting(kShowAnnotations, qixVariant(shown != 0));
    return;
  }
  if (id == "deleteall") {
    // The active slide's, as the list shows it.
    qixvDocument* active = view != nullptr ? view->GetActiveDocument() : nullptr;
    if (qixvDocumentAnnotations* annotations = active != nullptr ? GetDocumentAnnotations(active->GetImageDocument()) : nullptr)
      annotations->ConfirmDeleteAllAnnotations();
    return;
  }
  // From here on the listed document counts, which need not be the active one.
  qixvImageDocument* listed = m_list.GetListedDocument();
  if (listed == nullptr) return;
  if (id == "export") {
    GetDocumentExports(*listed).ExportAnnotations();
  } else if (id == "report" && view != nullptr) {
    // If the view has no such window, or it is of another type, the click has no effect.
    if (auto* report = dynamic_cast<qixvExportReport*>(view->FindWindow("exportreport")))
      report->Open(*listed);
  }
}
