// The TMA window's states, layout files, popups and CSV export.
#include "viewer/windows/qixvTma.h"

#include "files/qixFile.h"
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "foundation/qixSettingsManager.h"
#include "foundation/qixTextCodecs.h"
#include "rocket/Controls/ElementFormControlSelect.h"
#include "rocket/Core/ElementDocument.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/documents/qixvDocument.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/tools/qixvTmaArray.h"
#include "viewer/windows/qixvTmaFiles.h"

#include <algorithm>

namespace {

using Select = Rocket::Controls::ElementFormControlSelect;

void SetDisplay(Rocket::Core::Element* element, const char* display)
{
  // A panel missing from the markup is passed over, so SetState can run through its whole table
  // without testing each one.
  if (element != nullptr) element->SetProperty("display", display);
}

// A layout file's text parsed within the annotation XML limits; false (and
// the log entry) on a parse error.
bool ReadLayoutFile(const qixFilename& path, qixXmlDocument& document, const char* context, bool& opened)
{
  qixSimpleFile file(path, FileRead | FileNoThrow);
  // FileNoThrow turns a failed open into this flag, which lets the caller tell it from a parse
  // error; no log entry is written for it. The read itself happens inside the try, so an exception
  // from it is logged as a parse error too.
  opened = file.IsOpen();
  if (!opened) return false;
  try {
    qixvTmaArray::ParseLayoutXml(document, file.ReadString());
    return true;
  } catch (const qixException&) {
    LogMessage(FormatString("%s(%s) parse error", context, path.c_str()));
    return false;
  }
}

// The node can be changed although the document is taken as const; SaveLayoutAs appends to it. It
// is null when there is no "tmaprefs" element.
qixXmlNode* LayoutRoot(const qixXmlDocument& document) { return FindXmlElement(&document, "tmaprefs"); }

std::int32_t ToInt(const qixVariant& value)
{
  // Text without a leading number gives 0 and "12abc" gives 12. The clamp comes before the
  // narrowing, so a huge number ends at 1000000 instead of wrapping round in 32 bits.
  const long long number = std::strtoll(value.GetString(true).c_str(), nullptr, 10);
  return static_cast<std::int32_t>(std::clamp<long long>(number, -1000000, 1000000));
}

}  // namespace

// ---------------------------------------------------------------------------
// States

bool qixvTma::CanCarryGrids()
{
  qixvTmaArray* array = GetTmaArray();
  if (GetCurrentDocument() == nullptr || array == nullptr) return false;
  const float lens = array->GetTransform().lens;
  // The lens is tested first, so Available is not asked about a transform whose lens is 0.
  return lens != 0.0f && qixvTmaArray::Available(array->GetTransform());
}

void qixvTma::SetState(std::int32_t state, bool flag)
{
  if (m_elements.empty()) return;
  static constexpr const char* kPanels[] = {"tmaNotAvailable", "tmaMain", "tmaScoreSetup", "tmaScoreSetupNew",
                                            "tmaScoring"};
  // Any requested state falls back to 0 when grids cannot be carried. Past this test a state other
  // than 0 implies a document and an array, which is why the branches below use array without a
  // null check, while tools is still tested.
  if (!CanCarryGrids()) {
    GetElement("tmaNotAvailable")
        ->SetInnerRML(GetCurrentDocument() != nullptr ? "[TmaNotAvailable]" : "[ImageControlsNoImage]");
    state = 0;
  }
  // The position in kPanels is the state number, so the two must be kept in step: state 3 shows
  // "tmaScoreSetupNew" and hides the other four.
  for (std::int32_t i = 0; i < 5; ++i) SetDisplay(GetElement(kPanels[i]), i == state ? "block" : "none");
  SetDisplay(GetElement("tmaProgress"), state == 4 ? "inline-block" : "none");
  m_state = state;
  m_framesWanted = 2;
  // The toolbar follows at once, not only at the next frame: a click on
  // "next" that arrives in the same frame as the lock must find it usable.
  m_toolbar.Refresh();
  if (state == 0) return;
  qixvTmaArray* array = GetTmaArray();
  qixvToolManager* tools = GetToolManager();
  if (state == 1) {
    if (IsVisible()) SwitchToTma(false, false, false, 0, 0, 0);
    array->DrawCores({-1.0e9f, -1.0e9f}, false);
  } else if (state == 2) {
    // The flag matters in this state alone: it drops the selected sub-region by selecting -1.
    if (flag && tools != nullptr) tools->subRegions.Select(*tools, -1, true);
    SwitchToTma(true, true, false, 0, 0, 0);
    // The list takes the array's order before the array is set from the list. The other way round,
    // a stale list entry would overwrite the array's order.
    SyncRandomMode();
    array->DrawCores({-1.0e9f, -1.0e9f}, true);
    array->SetRandomOrder(ValueOf("tmaRandomMode") == "random");
    PrepareScoring();
    auto* list = dynamic_cast<Select*>(GetElement("scoreModeList"));
    if (list != nullptr && list->GetSelection() == 0) list->SetSelection(1);
  } else if (state == 3) {
    Rocket::Core::Element* remove = GetElement("tmaScoreSetupDelete");
    if (remove != nullptr) remove->SetProperty("visibility", "hidden");
    Rocket::Core::Element* fields = GetElement("tmaScoreSetupNewFields");
    // The first child is the name row and stays. Rows are removed from the end, each with its
    // bindings taken off while the element is still attached, so no binding is left pointing at a
    // removed row.
    while (fields->GetNumChildren() > 1) {
      Rocket::Core::Element* last = fields->GetChild(fields->GetNumChildren() - 1);
      RemoveBindingsWithin(last);
      fields->RemoveChild(last);
    }
    Rocket::Core::ElementList inputs;
    if (Rocket::Core::Element* nameRow = fields->GetFirstChild()) nameRow->GetElementsByClassName(inputs, "text");
    if (!inputs.empty()) {
      // The name field may have been left disabled, so it is opened and emptied; one blank field
      // row then follows as the starting point for a new mode.
      inputs.front()->RemoveAttribute("disabled");
      inputs.front()->SetAttribute("value", "");
    }
    AddScoreFieldRow(qixString(), qixString());
  } else if (state == 4) {
    PrepareScoring();
    const std::int32_t core = m_lastCoreIndex;
    Rocket::Core::Element* body = GetElement("tmaScoreBody");
    if (Rocket::Core::Element* title = body->GetElementById("tmaCurrentCore"))
      title->SetInnerRML(EscapeXmlText(array->GetCoreTitle(core)));
    // Every field is blanked before the stored scores go in. Otherwise a field this core has no
    // score for would go on showing the value of the core before it.
    for (auto& [id, element] : m_fieldElements) {
      if (auto* select = dynamic_cast<Select*>(element))
        select->SetSelection(-1);
      else
        element->SetAttribute("value", "");
    }
    for (const auto& [id, value] : array->GetCoreScores(core)) {
      const auto found = m_fieldElements.find(id);
      // A score whose field is not among the present elements is passed over on screen; the
      // array's copy is not touched.
      if (found == m_fieldElements.end()) continue;
      if (auto* select = dynamic_cast<Select*>(found->second))
        select->SetValue(value);
      else
        found->second->SetAttribute("value", value);
    }
    const std::int32_t count = tools != nullptr ? static_cast<std::int32_t>(tools->subRegions.GetRegions().size()) : 0;
    const std::int32_t selected = tools != nullptr ? tools->subRegions.GetSelected() : -1;
    // The selection counts from 0 and is -1 for none: index 4 of 12 regions reads "5 / 12", and no
    // selection reads "0 / 12".
    GetElement("tmaProgress")->SetInnerRML(FormatString("%d / %d", selected + 1, count));
  }
}

// The score modes are read once, the first time scoring is prepared.
void qixvTma::PrepareScoring()
{
  if (m_scoreModesLoaded) return;
  LoadScoreModeList();
  SelectScoreMode(GetElement("tmaScoreBody"), qixvTmaFiles::kDefaultMode);
}

void qixvTma::SyncRandomMode()
{
  qixvTmaArray* array = GetTmaArray();
  auto* select = dynamic_cast<Select*>(GetElement("tmaRandomMode"));
  // Entry 1 of the list has to be the random order and entry 0 the other, since SetState reads the
  // entry's value back and compares it with "random".
  if (array != nullptr && select != nullptr) select->SetSelection(array->IsRandomOrder() ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Layout files

void qixvTma::FillLayoutList()
{
  const std::vector<qixFilename> entries = qixvTmaFiles::ListFiles();
  bool listed = false;
  // Found layouts are added to m_layoutFiles without clearing it first. One usable file is enough
  // to leave the load button as it was.
  for (const qixFilename& entry : entries)
    if (entry.GetExtension() == "tmap" && LoadTmapToOptionsList(entry)) listed = true;
  if (!listed) SetDisabled("tmaLoadBt", true);
}

bool qixvTma::LoadTmapToOptionsList(const qixFilename& path)
{
  qixXmlDocument document;
  bool opened = false;
  if (!ReadLayoutFile(path, document, "LoadTmapToOptionsList", opened)) return false;
  qixXmlNode* root = LayoutRoot(document);
  // A layout without a single grid is not offered for loading; SaveLayoutAs applies the same rule
  // when it adds its own file to the list.
  if (root == nullptr || FindXmlNode(root, {"grids", "grid"}) == nullptr) return false;
  const qixString name = GetXmlChildValue(root, "name").GetString(true);
  // The key is the name inside the file, not the file's own name. When two files carry the same
  // name, the one read later takes the entry.
  m_layoutFiles[name] = path;
  return true;
}

bool qixvTma::SaveLayoutAs(const qixString& name)
{
  qixvTmaArray* array = GetTmaArray();
  if (array == nullptr) return false;
  // The name is tested before it becomes part of a path, so a refused name leaves the folder, the
  // array and the list untouched.
  if (!qixvTmaFiles::IsUsableName(name)) {
    Message("warning", "[TmaNameRefused|" + EscapeXmlText(name) + "]");
    return false;
  }
  const qixFilename folder = qixvTmaFiles::Folder();
  // The folder has to exist before the write, because the temporary file is made in it.
  folder.CreateFolder();
  const qixFilename path = folder.Join(name + ".tmap");
  qixXmlDocument document("tmaprefs");
  qixXmlNode* root = LayoutRoot(document);
  AppendXmlElement(root, "name", qixVariant(name), &document);
  AppendXmlElement(root, "type", qixVariant(qixString(array->IsBlockMode() ? "block" : "rowcol")), &document);
  array->WriteXml(root, &document);
  // The array takes the name before the write is tried, so the label shows it even after a
  // failure; the message and the result report the failure.
  array->SetLayoutName(name);
  bool written = true;
  try {
    qixvTmaFiles::WriteXmlFile(path, document);
  } catch (const qixException& error) {
    written = false;
    Message("error", "[TmaWriteFailed|" + EscapeXmlText(path) + "]");
  }
  if (written && !array->GetGrids().empty()) m_layoutFiles[name] = path;
  RefreshLayoutLabel();
  return written;
}

void qixvTma::LoadLayout(const qixString& name)
{
  // ShowLoadPopup puts names through EscapeQuotes for the option values, while m_layoutFiles is
  // keyed by the plain name. Without undoing the quoting, a name containing a quote would not be
  // found.
  const qixString plain = UnescapeQuotes(name);
  // Only a listed layout is loaded, from the path it was listed with.
  const auto found = m_layoutFiles.find(plain);
  if (found == m_layoutFiles.end()) return;
  LoadTmapFile(plain, found->second);
}

void qixvTma::LoadTmapFile(const qixString& name, const qixFilename& path)
{
  qixvTmaArray* array = GetTmaArray();
  if (array == nullptr) return;
  qixXmlDocument document;
  bool opened = false;
  // Parsing fills a separate document, so a file that cannot be opened or parsed ends here with
  // the array's present layout unchanged.
  if (!ReadLayoutFile(path, document, "LoadTmapFile", opened)) return;
  bool read = false;
  try {
    read = array->ReadXml(LayoutRoot(document));
  } catch (const qixException& error) {
    Message("error", "[TmaLayoutUnreadable|" + EscapeXmlText(name) + "]");
  }
  if (read) SwitchToTma(true, false, true, 0, 0, 0);
  const auto& grids = array->GetGrids();
  // The size shown is the last grid's core diameter in micrometres: a radius of 300000 nm gives
  // 600. Fractions are dropped, and without grids it is 0.
  const std::int32_t size = grids.empty() ? 0 : 2 * grids.back()->GetRadiusNm() / 1000;
  m_busy = true;
  GetElement("tmaSize")->SetAttribute("value", FormatString("%d", size));
  m_busy = false;
  array->SetLayoutName(name);
  RefreshLayoutLabel();
}

void qixvTma::DeleteLayout(const qixString& name)
{
  const qixString plain = UnescapeQuotes(name);
  const auto found = m_layoutFiles.find(plain);
  if (found == m_layoutFiles.end()) return;
  // The path lives in the map entry, so the file is deleted before the entry is erased; after the
  // erase, found is no longer valid.
  qixFilename(found->second).Delete();
  m_layoutFiles.erase(found);
}

void qixvTma::RefreshLayoutLabel()
{
  qixvTmaArray* array = GetTmaArray();
  m_layoutName = array != nullptr ? array->GetLayoutName() : qixString();
  Rocket::Core::Element* label = GetElement("tmaLoad");
  if (label == nullptr) return;
  // The buttons follow at once: the view draws again only on the next event.
  RefreshButtons();
  // Without an array the name is empty and the function ends here, so the array is known to exist
  // where its block mode is read below.
  if (m_layoutName.empty()) {
    label->SetInnerRML("");
    return;
  }
  label->SetInnerRML(FormatString("<span>%s</span><span> (%s)</span>", EscapeXmlText(m_layoutName).c_str(),
                                  array->IsBlockMode() ? "[TmaModeBlock]" : "[TmaModeRowCol]"));
}

// ---------------------------------------------------------------------------
// Popups

void qixvTma::ShowPopup(std::int32_t index, const qixString& markup)
{
  Rocket::Core::Element* parent = GetDocument();
  if (parent == nullptr) return;
  qixvPopupForm& form = GetPopup(index);
  // The bindings of the popup's earlier content are taken off before Show puts in the new markup.
  if (form.GetContainer() != nullptr) RemoveBindingsWithin(form.GetContainer());
  Rocket::Core::Element* popup = form.Show(parent, 0, 0, markup, nullptr, 0.5f);
  if (popup == nullptr) return;
  // The popup is first placed at 0, 0 and laid out, since its size is needed to centre it. With a
  // parent 1000 wide and a popup 300 wide, left becomes 350; a popup wider than its parent starts
  // at 0 instead of a negative offset.
  GetDocument()->UpdateLayout();
  const float left = (parent->GetClientWidth() - popup->GetOffsetWidth()) * 0.5f;
  const float top = (parent->GetClientHeight() - popup->GetOffsetHeight()) * 0.5f;
  popup->SetProperty("left", qixvGui::Length(std::max(0.0f, left), "px"));
  popup->SetProperty("top", qixvGui::Length(std::max(0.0f, top), "px"));
}

void qixvTma::ShowAddGridPopup()
{
  // The fields start with the numbers last confirmed. Two digits allow up to 99, so
  // OnPopupFormConfirm still has to bring the values down to 50.
  ShowPopup(kAddGridPopup,
            FormatString("<div id='tmaOffsetPopup'><label><span class='labelName'>[TmaColumns]</span><input "
                         "type='text' class='text' id='tmaCols' value='%d' maxlength='2' "
                         "chars='natural'></input></label><label><span class='labelName'>[TmaRows]</span><input "
                         "type='text' class='text' id='tmaRows' value='%d' maxlength='2' "
                         "chars='natural'></input></label><button class='button' "
                         "id='popupConfirm'>[TmaAdd]</button></div>",
                         m_newGridColumns, m_newGridRows));
}

void qixvTma::ShowLoadPopup()
{
  qixString markup = "<div id='tmaLoadPopup'><select class='selectDefault' id='tmaLoadName'>";
  bool first = true;
  for (const auto& [name, path] : m_layoutFiles) {
    // The name is written twice with different escaping: for quotes inside the value attribute,
    // and as XML text for the visible caption. The first entry is preselected.
    markup += FormatString("<option value='%s' %s>%s<div class='optionInner delete tmaDeleteLayoutBtn'></div></option>",
                           EscapeQuotes(name).c_str(), first ? "selected" : "", EscapeXmlText(name).c_str());
    first = false;
  }
  markup += "</select><button class='button' id='popupConfirm'>[TmaLoad]</button></div>";
  ShowPopup(kLoadPopup, markup);
  Rocket::Core::Element* container = GetPopup(kLoadPopup).GetContainer();
  if (container == nullptr) return;
  Rocket::Core::ElementList buttons;
  container->GetElementsByClassName(buttons, "tmaDeleteLayoutBtn");
  // The delete buttons exist only once the popup has been shown, so their listeners are added
  // afterwards. The next ShowPopup on this form removes them again.
  for (Rocket::Core::Element* button : buttons) AddEventListener(button, "click", false);
}

void qixvTma::ShowNewLayoutPopup()
{
  // The length limit of the input does not replace IsUsableName, which counts bytes and also
  // refuses path separators. The two option values are the same words SaveLayoutAs writes as the
  // layout's type.
  ShowPopup(kNewLayoutPopup,
            "<div id='tmaNewLayoutPopup'><label><span class='labelName'>[Name]</span><input type='text' class='text' "
            "id='tmaLayoutName' value='' maxlength='50'></input></label><label><span "
            "class='labelName'>[TmaMode]</span><select class='selectDefault' id='tmaMode'><option value='block' "
            "selected>[TmaModeBlock]</option><option value='rowcol'>[TmaModeRowCol]</option></select></label><button "
            "class='button' id='popupConfirm'>[TmaAdd]</button></div>");
}

bool qixvTma::OnPopupFormConfirm(qixvPopupForm& form, const qixObjectMap<qixVariant>& values, void*)
{
  qixvTmaArray* array = GetTmaArray();
  if (array == nullptr) return true;
  // The form is recognised by its address among the window's popups. False is returned just for a
  // new layout whose name is empty or refused, before the array has been changed.
  if (&form == &GetPopup(kAddGridPopup)) {
    const std::int32_t typedColumns = ToInt(values.Get("tmaCols"));
    const std::int32_t typedRows = ToInt(values.Get("tmaRows"));
    // The limited numbers are kept for the next popup as well as used now. Typing 75 columns makes
    // 50 and an empty field makes 1; either way the message names the values really used.
    m_newGridColumns = std::clamp(typedColumns, 1, 50);
    m_newGridRows = std::clamp(typedRows, 1, 50);
    if (m_newGridColumns != typedColumns || m_newGridRows != typedRows)
      Message("info", FormatString("[TmaNewGridError|%d|%d]", m_newGridColumns, m_newGridRows));
    SwitchToTma(true, false, false, m_newGridColumns, m_newGridRows, m_coreSize / 2);
    return true;
  }
  if (&form == &GetPopup(kLoadPopup)) {
    const qixString name = values.Get("tmaLoadName").GetString(true);
    // The present grids are removed only when a name was chosen, so confirming an empty list
    // leaves them in place.
    if (!name.empty()) {
      array->RemoveAllGrids();
      LoadLayout(name);
    }
    return true;
  }
  if (&form == &GetPopup(kNewLayoutPopup)) {
    const qixString name = values.Get("tmaLayoutName").GetString(true);
    if (name.empty()) return false;
    if (!qixvTmaFiles::IsUsableName(name)) {
      Message("warning", "[TmaNameRefused|" + EscapeXmlText(name) + "]");
      return false;
    }
    array->RemoveAllGrids();
    // Name and mode are set before SaveLayoutAs, which writes the mode it reads from the array.
    // With the grids just removed, the new file is written but not added to m_layoutFiles; a later
    // save with a grid adds it.
    array->SetLayoutName(name);
    const bool block = values.Get("tmaMode").GetString(true) == "block";
    if (block != array->IsBlockMode()) {
      array->SetBlockMode(block);
      for (const auto& grid : array->GetGrids()) grid->UpdateLabels();
    }
    RefreshLayoutLabel();
    SaveLayoutAs(name);
    return true;
  }
  return true;
}

// ---------------------------------------------------------------------------
// CSV

void qixvTma::ShowExportMenu(std::int32_t x, std::int32_t y) { m_csvMenu.Show(x, y, 0); }

void qixvTma::OnMenuItem(qixvMenu*, const qixString& id, std::int32_t, Rocket::Core::Element*, Rocket::Core::Element*)
{
  GetSettingsManager().SetSettingByName("general", "csv", qixVariant(id));
  // The encoding is set before ExportCsv, which writes through this same menu object. The choice
  // is also stored in the settings, under "general" and "csv".
  m_csvMenu.SetEncoding(id);
  ExportCsv();
}

qixString qixvTma::BuildCsv()
{
  qixString text = qixvTmaFiles::CsvHeader(m_fieldIds);
  if (const qixvTmaArray* array = GetTmaArray())
    for (const auto& grid : array->GetGrids()) grid->WriteCsvRows(text, m_fieldIds);
  return text;
}

bool qixvTma::ExportCsv()
{
  qixvDocument* document = GetCurrentDocument();
  if (document == nullptr || GetTmaArray() == nullptr || !saveDialog) return false;
  const qixString file = saveDialog("[TmaExport]", document->GetTitle(), "csv");
  // An empty path means no file was chosen, and this returns false without a message. The CSV text
  // is built only after a path is known, inside the try, so an exception while building it is
  // reported like a failed write.
  if (file.empty()) return false;
  try {
    m_csvMenu.WriteFile(BuildCsv(), qixFilename(file));
  } catch (const qixException& error) {
    Message("error", "[TmaWriteFailed|" + EscapeXmlText(file) + "]");
    return false;
  }
  return true;
}
