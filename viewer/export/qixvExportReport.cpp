/*
 * Fills the report dialog from the stored settings and an image document, then reads its controls
 * back into a qixvReportRequest for the document's exports. BuildContent gathers the count inputs
 * that Open and ReadCountNames later index, so it has to run before them. Open sets the document
 * that StartExport works on, and DocumentGoing clears it. Close stores the paper and the check
 * boxes of the parts, while the count names are stored when an export reads them.
 */
#include "viewer/export/qixvExportReport.h"

#include "foundation/qixLanguageManager.h"
#include "image/qixImage.h"
#include "image/qixMetadataKeys.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvDocumentExports.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/export/qixvExportControls.h"
#include "viewer/export/qixvReportCounts.h"
#include "viewer/export/qixvReportExporter.h"
#include "viewer/tools/qixvCountModel.h"
#include "viewer/gui/qixvUiView.h"

#include <set>

namespace {

constexpr std::int32_t kFilePdf = 4;
// Added to an input's index to get its class: input 0 names class 9, input 5 names class 14.
constexpr std::int32_t kFirstCountClass = 9;
const char* const kDefaultCountNames[] = {"[ExportReportCountNameRed]",    "[ExportReportCountNameBlue]",
                                          "[ExportReportCountNameGreen]",  "[ExportReportCountNameYellow]",
                                          "[ExportReportCountNameWhite]",  "[ExportReportCountNameBlack]"};

// Index 2 gives "count\count2". Open reads and ReadCountNames writes through this one function, so
// the keys cannot drift apart.
qixString CountKey(std::size_t index) { return FormatString("count\\count%d", static_cast<int>(index)); }

}  // namespace

qixvExportReport::qixvExportReport(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages)
    : qixvGuiWindow(view, settings, languages, false)
{
}

Rocket::Core::Element* qixvExportReport::Find(const qixString& id) const { return FindExportControl(GetDocument(), id); }

bool qixvExportReport::IsChecked(const qixString& id) const { return IsExportControlChecked(GetDocument(), id); }

void qixvExportReport::SetChecked(const qixString& id, bool checked) { CheckExportControl(GetDocument(), id, checked); }

qixString qixvExportReport::Value(const qixString& id) const
{
  Rocket::Core::Element* element = Find(id);
  return element == nullptr ? qixString() : qixString(element->GetAttribute("value", ""));
}

qixString qixvExportReport::DefaultCountName(std::size_t index) const
{
  // Guards the table against a document with more inputs than default names; the extra inputs get
  // an empty name.
  if (index >= std::size(kDefaultCountNames)) return {};
  return GetLanguageManager().TranslateText(kDefaultCountNames[index]);
}

void qixvExportReport::BuildContent()
{
  SetIcon("report");
  const qixString paper = GetSetting("paper", qixVariant("a4")).GetString(false);
  SetChecked("paperLetter", paper == "letter");
  // Tested as "not letter" rather than as "a4", so an unexpected stored value still leaves exactly
  // one of the two radios checked.
  SetChecked("paperA4", paper != "letter");
  SetChecked("includeContents", GetSetting("contents", qixVariant(false)).GetBool());
  SetChecked("includeOverview", GetSetting("overview", qixVariant(false)).GetBool());
  SetChecked("includeSlideImage", GetSetting("slide", qixVariant(false)).GetBool());
  // These are plain pointers into the document, so a rebuild has to drop the old ones first. Their
  // order in the list is what ties an input to its settings key and its class.
  m_countInputs.clear();
  if (Rocket::Core::Element* container = Find("exportReportCountContainer")) {
    Rocket::Core::ElementList inputs;
    container->GetElementsByClassName(inputs, "exportReportCountText");
    m_countInputs.assign(inputs.begin(), inputs.end());
  }
  // Both listeners lead to ProcessEvent, which tells them apart by event type and element id; a
  // renamed id has to change there too.
  if (Rocket::Core::Element* button = Find("exportReport")) AddEventListener(button, "click", false);
  if (Rocket::Core::Element* counts = Find("includeCounts")) AddEventListener(counts, "change", false);
  AutoSizeHeight();
}

std::vector<qixImage*> qixvExportReport::CollectSlideImages(qixImage* image)
{
  std::vector<qixImage*> slides;
  if (image == nullptr) return slides;
  // Null parts and parts without a slide image are skipped, so the result can be shorter than the
  // list of parts and its indexes do not match theirs.
  for (qixImage* part : image->GetSubImages())
    if (qixImage* slide = part != nullptr ? part->GetMetaImage(qixImageKeys::SlideImage) : nullptr)
      slides.push_back(slide);
  return slides;
}

bool qixvExportReport::Open(qixvImageDocument& document)
{
  // Tested before m_document is set, so a refused document leaves the dialog with the one it had.
  if (GetDocument() == nullptr || !ExportsOf(document).MayCopyOrExport()) return false;
  m_document = &document;
  const std::vector<qixImage*> slides = CollectSlideImages(AsDocument(document).GetImage(false));
  if (Rocket::Core::Element* container = Find("includeSlideImageContainer")) {
    if (slides.empty()) {
      container->SetProperty("display", "none");
    } else {
      container->SetProperty("display", "inline");
      if (Rocket::Core::Element* label = Find("includeSlideImageLabel"))
        label->SetInnerRML(slides.size() > 1 ? "[ExportReportGuiIncludeSlideImages]" : "[ExportReportGuiIncludeSlideImage]");
    }
  }
  // The colour classes of which the count tracker's container rows hold
  // marks.
  std::set<std::int32_t> classes;
  // The tracker function is tested before it is called, because calling an empty std::function
  // throws. The set gathers classes over all the models the callback is given, so a class found
  // twice counts once.
  ReadTrackerCounts(m_tracker ? m_tracker() : nullptr, document, GetSettingsManager(), &GetLanguageManager(),
                    [&classes](const qixvCountModel& model) {
                      for (const qixvCountRow& row : model.GetContainerRows()) row.CollectClasses(classes);
                    });
  if (Rocket::Core::Element* container = Find("exportReportCountContainer"))
    container->SetProperty("display", !classes.empty() ? "block" : "none");
  // Each name is refreshed on every Open, the stored one first and the translated default where
  // that is empty. Names typed earlier but not exported are therefore replaced.
  for (std::size_t i = 0; i < m_countInputs.size(); ++i) {
    qixString name = GetSetting(CountKey(i), qixVariant("")).GetString(false);
    if (name.empty()) name = DefaultCountName(i);
    m_countInputs[i]->SetAttribute("value", Rocket::Core::String(name));
    // With classes 9 and 11 marked, the rows of inputs 0 and 2 show and the others are hidden; a
    // hidden input still holds its name.
    const bool counted = classes.count(static_cast<std::int32_t>(i) + kFirstCountClass) != 0;
    if (Rocket::Core::Element* row = m_countInputs[i]->GetParentNode())
      row->SetProperty("display", counted ? "block" : "none");
  }
  // The "change" event covers only later toggles, so the state the check box has on opening is
  // applied here.
  if (Rocket::Core::Element* inner = Find("exportReportCountContainerInner"))
    inner->SetProperty("display", IsChecked("includeCounts") ? "block" : "none");
  ApplyPosition();
  RestoreGeometry();
  Show(kShow, false, true);
  if (GetContext() != nullptr) GetContext()->PullDocumentToFront(GetDocument());
  if (GetView() != nullptr) GetView()->SetWindowButtonState(true, GetName());
  return true;
}

void qixvExportReport::SaveSettings()
{
  // The keys and the fallback to "a4" mirror BuildContent, which reads these values back.
  SetSetting("paper", qixVariant(IsChecked("paperLetter") ? "letter" : "a4"));
  SetSetting("contents", qixVariant(IsChecked("includeContents")));
  SetSetting("overview", qixVariant(IsChecked("includeOverview")));
  SetSetting("slide", qixVariant(IsChecked("includeSlideImage")));
}

void qixvExportReport::Close()
{
  SaveSettings();
  Show(kHide, false, false);
  if (GetView() != nullptr) GetView()->SetWindowButtonState(false, GetName());
  SetSetting("visible", qixVariant(false));
}

void qixvExportReport::DocumentGoing(const qixvImageDocument* document)
{
  // The null test comes first because m_document may be null as well, and two nulls would
  // otherwise match and close the dialog.
  if (document == nullptr || document != m_document) return;
  // Forgotten before Close, which works on the controls and the view alone and needs no document.
  m_document = nullptr;
  if (IsVisible()) Close();
}

std::map<std::int32_t, qixString> qixvExportReport::ReadCountNames()
{
  // Goes through every input, rows hidden by Open included, so the map has one entry for each
  // input whether or not its class has marks.
  std::map<std::int32_t, qixString> names;
  for (std::size_t i = 0; i < m_countInputs.size(); ++i) {
    qixString name(m_countInputs[i]->GetAttribute("value", ""));
    if (name.empty()) name = DefaultCountName(i);
    names[static_cast<std::int32_t>(i) + kFirstCountClass] = name;
    SetSetting(CountKey(i), qixVariant(name));
  }
  return names;
}

bool qixvExportReport::StartExport()
{
  if (m_document == nullptr) return false;
  qixvReportRequest request;
  request.title = Value("reportTitle");
  // A title left empty falls back to the document's own, which may be a translation key and is
  // translated first. The proposed file name builds on the result: "Sample" gives "Sample -
  // Report".
  if (request.title.empty()) request.title = GetLanguageManager().TranslateText(AsDocument(*m_document).GetTitle());
  request.includeContents = IsChecked("includeContents");
  request.includeOverview = IsChecked("includeOverview");
  request.includeSlideImage = IsChecked("includeSlideImage");
  request.introduction = Value("reportIntroduction");
  request.conclusion = Value("reportConclusion");
  const qixString proposed = FormatString("%s - Report", request.title.c_str());
  qixString file;
  bool chosen = false;
  // A dialog set by SetSaveDialog takes precedence over the owner's. With neither, chosen stays
  // false and nothing is exported.
  if (m_dialog) {
    chosen = m_dialog(file, "[ExportReportWindowTitle]", proposed);
  } else if (qixvDocumentContainer* owner = AsDocument(*m_document).GetOwner()) {
    chosen = owner->ShowFileDialog(file, kFilePdf, "[ExportReportWindowTitle]", proposed, "pdf");
  }
  const qixvRect view = NavigatorOf(*m_document).GetViewRect();
  request.viewRect = {view.left, view.top, view.right, view.bottom};
  // Stands before the test for a cancelled dialog, so the names typed are stored even when the
  // user picks no file. Unchecked counts leave the map empty.
  if (IsChecked("includeCounts") && !m_countInputs.empty()) request.countNames = ReadCountNames();
  // An empty path is treated like a cancel; the dialog stays open with what was typed.
  if (!chosen || file.empty()) return false;
  request.outputFile = file;
  request.paperSize = IsChecked("paperLetter") ? 0 : 3;
  // The answer is kept across Close, since the dialog closes whether or not the report started.
  const bool started = ExportsOf(*m_document).StartReportExport(request);
  Close();
  return started;
}

void qixvExportReport::ProcessEvent(Rocket::Core::Event& event)
{
  // The current element is the one whose listener is running, so a click on a child of the button
  // still carries the button's id. Without an element the id is empty and matches neither branch.
  Rocket::Core::Element* current = event.GetCurrentElement();
  const qixString id = current != nullptr ? qixString(current->GetId()) : qixString();
  if (event == "change" && id == "includeCounts") {
    if (Rocket::Core::Element* inner = Find("exportReportCountContainerInner"))
      inner->SetProperty("display", IsChecked("includeCounts") ? "block" : "none");
  } else if (event == "click" && id == "exportReport") {
    StartExport();
  }
  // The base window gets every event, those handled above included.
  qixvGuiWindow::ProcessEvent(event);
}
