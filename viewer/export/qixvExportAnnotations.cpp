/*
 * Turns the choices held by the window's controls into one output text and hands it to the
 * clipboard or a file. LoadOptions fills the controls from the settings, the getters read them
 * back, BuildOutput makes m_output from them and SaveOptions writes them to the settings again. A
 * change rebuilds m_output through UpdatePreview, so copying and saving use the text as last
 * built. The annotation states and the image are borrowed, so ProcessEvent and Update check the
 * document's life token before anything else.
 */
#include "viewer/export/qixvExportAnnotations.h"

#include "foundation/qixClipboard.h"
#include "foundation/qixException.h"
#include "image/qixImage.h"
#include "image/qixMetadataKeys.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/documents/qixvDocumentAnnotations.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/export/qixvExportControls.h"
#include "viewer/export/qixvCsvExportMenu.h"
#include "viewer/gui/qixvInputBox.h"
#include "viewer/gui/qixvUiView.h"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr std::size_t kPreviewBytes = 2000;
// File kinds of the save dialog.
constexpr std::int32_t kFileCsv = 1;
constexpr std::int32_t kFileAnnotations = 2;

// Each value is both the tail of a control id ("origin" + "slidecentre") and the text that is
// stored and passed on, so the two must change together. "default" is not listed because GetOrigin
// returns it when none of these is checked.
const char* const kOrigins[] = {"imagetopleft", "imagecentre", "slidecentre"};
const char* const kEncodings[] = {"local", "utf8bom", "utf8"};

}  // namespace

qixvExportAnnotations::qixvExportAnnotations(qixvUiView* view, qixSettingsManager& settings,
                                             qixLanguageManager& languages)
    : qixvGuiWindow(view, settings, languages, false)
{
}

Rocket::Core::Element* qixvExportAnnotations::Find(const qixString& id) const { return FindExportControl(GetDocument(), id); }

bool qixvExportAnnotations::IsChecked(const qixString& id) const { return IsExportControlChecked(GetDocument(), id); }

void qixvExportAnnotations::Check(const qixString& id, bool checked) { CheckExportControl(GetDocument(), id, checked); }

void qixvExportAnnotations::BuildContent()
{
  SetIcon("exportAnno");
  // The local encoding is named for what it is on this system.
  if (Rocket::Core::Element* label = Find("encodinglocallabel"))
    label->SetInnerRML(Rocket::Core::String(LocalCsvEncodingCaption()));
  for (const char* id : {"save", "copy", "cancel"})
    if (Rocket::Core::Element* button = Find(id)) AddEventListener(button, "click", false);
  // The check box ids are "field_" plus the column key; the same key without the prefix names the
  // stored setting.
  for (const qixvAnnotationField& field : AnnotationExportFields())
    if (Rocket::Core::Element* box = Find(qixString("field_") + field.key)) AddEventListener(box, "change", false);
  if (GetDocument() != nullptr) AddEventListener(GetDocument(), "keydown", true);
}

void qixvExportAnnotations::SetSource(const std::vector<std::unique_ptr<qixvState>>* states, qixImage* image,
                                      SaveDialog dialog, ErrorReporter reporter)
{
  m_states = states;
  m_image = image;
  m_dialog = std::move(dialog);
  m_reporter = std::move(reporter);
  // Tracking is cleared here, so a source set directly never counts as gone. OpenFor has to set
  // the token after this call, not before.
  m_sourceAlive.reset();
  m_sourceTracked = false;
}

// An empty weak_ptr also reports expired, which is why m_sourceTracked is tested first: without
// it, a source given through SetSource alone would be dropped at once. Dropping the source clears
// the tracking too, so true is returned once per lost document.
bool qixvExportAnnotations::SourceGone()
{
  if (!m_sourceTracked || !m_sourceAlive.expired()) return false;
  SetSource(nullptr, nullptr, {}, {});
  return true;
}

void qixvExportAnnotations::Update(qixvRenderDevice& device)
{
  // SourceGone comes first in the condition so that the borrowed pointers are dropped even while
  // the window is hidden.
  if (SourceGone() && IsVisible()) Close(false);
  qixvGuiWindow::Update(device);
}

void qixvExportAnnotations::OpenFor(qixvImageDocument& document)
{
  qixvDocumentContainer* owner = AsDocument(document).GetOwner();
  SaveDialog dialog;
  ErrorReporter reporter;
  // Without an owner both functions stay empty, and Save then returns false before writing.
  if (owner != nullptr) {
    dialog = [owner](qixString& file, std::int32_t kind, const qixString& title, const qixString& proposed,
                     const qixString& extension) {
      return owner->ShowFileDialog(file, kind, title, proposed, extension);
    };
    reporter = [owner](const qixException& error) { owner->ShowError("error", error); };
  }
  SetSource(&AnnotationsOf(document).GetAnnotations(), AsDocument(document).GetImage(false), std::move(dialog), std::move(reporter));
  m_sourceAlive = LifeTokenOf(document);
  m_sourceTracked = true;
  Open();
}

void qixvExportAnnotations::Open()
{
  if (GetDocument() == nullptr) return;
  LoadOptions();
  // The preview reads the controls, so the options must be loaded before it. Forcing it fits the
  // height to the view's present size even when the format is the same as at the last opening.
  UpdatePreview(true);
  Show(kShow, false, true);
  if (GetContext() != nullptr) GetContext()->PullDocumentToFront(GetDocument());
  if (GetView() != nullptr) GetView()->SetWindowButtonState(true, GetName());
}

void qixvExportAnnotations::Close(bool store)
{
  // Options are read from the controls here. Emptying the preview below leaves m_output as it is.
  if (store) SaveOptions();
  if (Rocket::Core::Element* preview = Find("exportannotationspreview")) preview->SetInnerRML("");
  Show(kHide, false, false);
  if (GetView() != nullptr) GetView()->SetWindowButtonState(false, GetName());
  SetSetting("visible", qixVariant(false));
}

void qixvExportAnnotations::ProcessEvent(Rocket::Core::Event& event)
{
  if (SourceGone()) {
    Close(false);
    qixvGuiWindow::ProcessEvent(event);
    return;
  }
  Rocket::Core::Element* current = event.GetCurrentElement();
  qixString id = current != nullptr ? qixString(current->GetId()) : qixString();
  // The key listener sits on the whole document, so the current element's id says nothing about
  // the key. It is replaced by "cancel" for the cancel action and by an empty id for other keys,
  // which then match no button.
  if (event == "keydown") id = qixvDialogAction(event) == "cancel" ? qixString("cancel") : qixString();
  const bool click = event == "click" || event == "keydown";
  if (click && id == "cancel") {
    Close(false);
  } else if (click && id == "copy") {
    SetClipboardText(m_output);
    Close(true);
  } else if (click && id == "save") {
    try {
      Save();
      Close(true);
    } catch (const qixException& e) {
      if (m_reporter) m_reporter(e);
    }
  }
  // LoadOptions sets m_loading while it checks controls, so change events arriving in between do
  // not rebuild the output from half-loaded choices; Open builds it once afterwards.
  if (!m_loading && event == "change") UpdatePreview(false);
  qixvGuiWindow::ProcessEvent(event);
}

bool qixvExportAnnotations::IsCsv() const { return !IsChecked("qixa"); }

// The group is the id prefix, "coord" or "measurement", so "coord" tests "coordpixels", "coordmm"
// and "coordum"; with none checked the answer is "nm". With display set, micrometres come back
// with the UTF-8 micro sign, which must not reach the settings or the table options, where "um" is
// the key.
qixString qixvExportAnnotations::GetUnitName(const qixString& group, bool display) const
{
  if (Find(group + "pixels") != nullptr && IsChecked(group + "pixels")) return "pixels";
  if (IsChecked(group + "mm")) return "mm";
  if (IsChecked(group + "um")) return display ? "\xC2\xB5m" : "um";
  return "nm";
}

qixString qixvExportAnnotations::GetOrigin() const
{
  for (const char* origin : kOrigins)
    if (IsChecked(qixString("origin") + origin)) return origin;
  return "default";
}

qixString qixvExportAnnotations::GetEncoding() const
{
  // The encoding controls count only for CSV; an annotation file ignores whatever they hold.
  if (IsChecked("qixa")) return "utf8";
  for (const char* encoding : kEncodings)
    if (IsChecked(qixString("encoding") + encoding)) return encoding;
  return "local";
}

qixvAnnotationTableOptions qixvExportAnnotations::GetTableOptions() const
{
  qixvAnnotationTableOptions options;
  // The columns are positional: one flag for each field, unchecked ones included, in the order of
  // AnnotationExportFields.
  for (const qixvAnnotationField& field : AnnotationExportFields())
    options.columns.push_back(IsChecked(qixString("field_") + field.key));
  options.coordUnit = GetUnitName("coord", false);
  options.measurementUnit = GetUnitName("measurement", false);
  options.origin = GetOrigin();
  return options;
}

// The returned pointers are borrowed from m_states and are valid only as long as its entries;
// without a source the list is empty.
std::vector<const qixAnnotationState*> qixvExportAnnotations::States() const
{
  std::vector<const qixAnnotationState*> states;
  if (m_states != nullptr)
    for (const auto& state : *m_states) states.push_back(state.get());
  return states;
}

void qixvExportAnnotations::BuildOutput()
{
  m_output = IsCsv() ? BuildAnnotationCsv(States(), m_image, GetTableOptions(), &GetLanguageManager())
                     : BuildAnnotationFileText(States());
}

void qixvExportAnnotations::UpdatePreview(bool force)
{
  BuildOutput();
  const bool csv = IsCsv();
  if (Rocket::Core::Element* preview = Find("exportannotationspreview"))
    preview->SetInnerRML(Rocket::Core::String(AnnotationPreviewMarkup(m_output, kPreviewBytes)));
  Rocket::Core::Element* settings = Find("csvsettings");
  if (settings == nullptr) return;
  const char* wanted = csv ? "block" : "none";
  const Rocket::Core::Property* shown = settings->GetProperty("display");
  // A missing display property counts as different, so the layout is set rather than left unknown.
  // A change of a column or unit leaves the display as it was and skips the resizing below.
  const bool differs = shown == nullptr || shown->ToString() != wanted;
  if (!differs && !force) return;
  settings->SetProperty("display", wanted);
  // The annotation file's window is shorter: its preview shrinks with it.
  if (Rocket::Core::Element* preview = Find("exportannotationspreview"))
    preview->SetProperty("height", csv ? "330dp" : "230dp");
  FitHeight(csv);
}

void qixvExportAnnotations::FitHeight(bool csv)
{
  Rocket::Core::ElementDocument* document = GetDocument();
  Rocket::Core::Context* context = GetContext();
  if (document == nullptr || context == nullptr) return;
  const std::int32_t target = DpToPixels(csv ? 800.0f : 394.0f);
  // If 800dp comes to 800 pixels and the view is 720 high, the height is min(800, 704) = 704. The
  // floor of 100 wins over the cut: a view 90 high still gives 100.
  const std::int32_t available = context->GetDimensions().y;
  // A window taller than the view is cut to the view (16 pixels spare).
  const std::int32_t height = std::max<std::int32_t>(100, std::min(target, available - 16));
  document->SetProperty("height", Rocket::Core::String(qixvGui::Length(static_cast<float>(height), "px")));
  FitContent();
  ApplyPosition();
}

void qixvExportAnnotations::LoadOptions()
{
  m_loading = true;
  // Any stored value other than "qixa" selects CSV.
  const qixString format = GetSetting("format", qixVariant("csv")).GetString(false);
  Check(format == "qixa" ? "qixa" : "csv", true);
  Check(format == "qixa" ? "csv" : "qixa", false);
  for (const qixvAnnotationField& field : AnnotationExportFields())
    Check(qixString("field_") + field.key, GetSetting(field.key, qixVariant(field.onByDefault)).GetBool());
  // One choice of each group: the others are cleared first.
  const auto select = [this](const qixString& group, const qixString& value,
                             std::initializer_list<const char*> choices) {
    // If the stored value is none of the choices, all of them end up cleared and the getters fall
    // back to "nm", "default" or "local".
    for (const char* choice : choices) Check(group + choice, false);
    Check(group + value, true);
  };
  select("measurement", GetSetting("measurementunit", qixVariant("um")).GetString(false), {"pixels", "mm", "um", "nm"});
  select("coord", GetSetting("coordunit", qixVariant("um")).GetString(false), {"pixels", "mm", "um", "nm"});
  select("origin", GetSetting("origin", qixVariant("default")).GetString(false),
         {"default", "imagetopleft", "imagecentre", "slidecentre"});
  select("encoding", GetSetting("encoding", qixVariant("local")).GetString(false), {"local", "utf8bom", "utf8"});
  m_loading = false;
}

void qixvExportAnnotations::SaveOptions()
{
  const bool csv = IsCsv();
  SetSetting("format", qixVariant(csv ? "csv" : "qixa"));
  // For an annotation file only the format is stored, so the CSV choices saved earlier survive.
  // Going on would also store the fixed "utf8" of GetEncoding over the user's CSV encoding.
  if (!csv) return;
  for (const qixvAnnotationField& field : AnnotationExportFields())
    SetSetting(field.key, qixVariant(IsChecked(qixString("field_") + field.key)));
  SetSetting("measurementunit", qixVariant(GetUnitName("measurement", false)));
  SetSetting("coordunit", qixVariant(GetUnitName("coord", false)));
  SetSetting("origin", qixVariant(GetOrigin()));
  SetSetting("encoding", qixVariant(GetEncoding()));
}

bool qixvExportAnnotations::Save()
{
  const bool csv = IsCsv();
  // An annotation file is proposed under the image's base name, so "slide7" gives "slide7.qixa".
  // CSV, or an empty base name, takes the image title without an extension added here; without an
  // image the proposal stays empty.
  qixString proposed;
  if (m_image != nullptr) {
    if (!csv) {
      const qixString base = m_image->GetMetadata(qixImageKeys::BaseFilename).GetString(false);
      if (!base.empty()) proposed = base + ".qixa";
    }
    if (proposed.empty()) proposed = m_image->GetMetadata(qixImageKeys::Title).GetString(false);
  }
  qixString file;
  if (!m_dialog || !m_dialog(file, csv ? kFileCsv : kFileAnnotations, "[ExportAnnotations]", proposed,
                             csv ? "csv" : "qixa") ||
      file.empty())
    return false;
  // m_output is written whole, not cut to the preview's length. The same writer serves both
  // formats, since GetEncoding yields "utf8" for an annotation file.
  WriteCsvFile(m_output, qixFilename(file), GetEncoding());
  return true;
}
