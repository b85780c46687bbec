// The browser window itself: construction, content, the per-frame update,
// settings, filter, clicks and the favourites' rename box. Navigation is in
// qixvBrowserNavigation.cpp, opening in qixvBrowserOpening.cpp.
#include "viewer/browser/qixvBrowser.h"

#include "foundation/qixLogger.h"
#include "foundation/qixTextCodecs.h"
#include "rocket/Controls/ElementFormControlInput.h"
#include "rocket/Controls/ElementFormControlSelect.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/Input.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvRocketRenderInterface.h"
#include "viewer/browser/qixvThumbnailLoader.h"

#include <algorithm>

using Rocket::Core::Element;

namespace {

// The second click of a double click within this time is not acted on.
constexpr std::int64_t kDoubleClickMs = 250;

// Keys typed into the filter box or another text field are its own.
bool IsTextField(const Element* element)
{
  // An input without a type attribute counts as text. Check boxes are excepted because the list's
  // entries contain them: with the focus on one, the arrow keys and Return must still reach the
  // browser.
  if (element == nullptr) return false;
  const qixString tag = element->GetTagName();
  if (tag == "textarea" || tag == "select") return true;
  return tag == "input" && element->GetAttribute("type", "text") != qixString("checkbox");
}

// Whether the element lies inside the search form.
bool IsInSearchForm(const Element* element)
{
  // The walk starts at the element itself, so the form counts as inside. A null element gives
  // false.
  for (; element != nullptr; element = element->GetParentNode())
    if (element->GetId() == "searchPopup") return true;
  return false;
}

}  // namespace

// One value shared by all browsers: a sort column chosen in one is taken up by the others when
// their Update next calls SetSort.
qixString qixvBrowser::SortColumn = "default";

// The listed ids must match the cases of OnSettingVariantChanged; an id missing here is not
// reported there. The sort settings 47 and 48 and the follow setting 50 are not listened to but
// read when needed.
qixvBrowser::qixvBrowser(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages,
                         qixvBrowserHost* host, qixvOpening* opening)
    : qixvGuiWindow(view, settings, languages, true), qixSettingsChangeListener(&settings, std::vector<int>{49, 1000, 46, 51}),
      m_host(host), m_opening(opening), m_favourites(&settings), m_filterBox(this)
{
  // The toolbar and the menu exist from here on but have no elements yet; BuildContent gives them
  // those once the document is there.
  m_toolbar = std::make_unique<qixvBrowserToolbar>(view, this, &settings);
  m_fileMenu = std::make_unique<qixvFileMenu>(this);
  m_favourites.Load();
  m_thumbnailType = Setting(1000, qixVariant("default")).GetString();
  SortColumn = Setting(47, qixVariant("default")).GetString();
}

qixvBrowser::~qixvBrowser()
{
  Detach();
  // The design's rows leave through the browser while all of it is there.
  m_design.reset();
  // Comes after the design is gone, because its rows release their bindings through
  // ReleaseEntryElement, which still works on this list.
  RemoveAllEventBindings(m_entryBindings);
  // The menus' documents go before the toolbar that listens to them.
  m_fileMenu.reset();
  m_toolbar.reset();
}

// Reads a setting without letting a qixException out: an unset value and a failed read both give
// the fallback. Update relies on this, since it reads settings every frame.
qixVariant qixvBrowser::Setting(int id, const qixVariant& fallback)
{
  try {
    const qixVariant value = GetSettingsManager().GetSetting(id);
    return value.IsNull() ? fallback : value;
  } catch (const qixException&) {
    return fallback;
  }
}

// Turns a comma-separated list into file types, keeping their order. Blank parts are dropped, so
// "SVS, ,Dcm" gives "svs" and "dcm" when no expander is set; an expander gets the trimmed names in
// their original case and decides the result alone.
std::vector<qixString> qixvBrowser::ExpandFileTypes(const qixString& list) const
{
  std::vector<qixString> names;
  for (qixString part : qixString::Split(list, ",", false)) {
    // Both trims work in place, which is why the loop takes each part by value.
    TrimLeft(TrimRight(part));
    if (!part.empty()) names.push_back(part);
  }
  if (m_expandFileTypes) return m_expandFileTypes(names);
  for (qixString& name : names) MakeLower(name);
  return names;
}

qixvThumbnailLoader* qixvBrowser::GetThumbnailLoader() const
{
  // An override wins over the loader found through the context. Without one, a missing context,
  // another kind of render interface or another kind of thumbnail source gives null, so callers
  // have to test the result.
  if (m_loaderOverride != nullptr) return m_loaderOverride;
  Rocket::Core::Context* context = GetContext();
  auto* render = context != nullptr ? dynamic_cast<qixvRocketRenderInterface*>(context->GetRenderInterface()) : nullptr;
  return render != nullptr ? dynamic_cast<qixvThumbnailLoader*>(render->GetThumbnailSource()) : nullptr;
}

void qixvBrowser::ReplaceDesign()
{
  // The new design is created before the old one is destroyed by the assignment. It starts without
  // the current listing, so the callers go on to list the folder again.
  m_design = qixvBrowserDesign::Create(this, &GetSettingsManager());
}

void qixvBrowser::BuildContent()
{
  SetIcon("browse");
  Rocket::Core::ElementDocument* document = GetDocument();
  m_entryContainer = document->GetElementById("browserlist");
  // A document without a list element still gets a working browser: the container is then added to
  // the window's content.
  if (m_entryContainer == nullptr) m_entryContainer = CreateChildElement(GetContent(), "browserlist", "", "div");
  // The file types and the design have to be in place before the first BrowseTo below, which lists
  // with them.
  m_fileTypes = ExpandFileTypes(Setting(49, qixVariant("qixi,vmu,vms,dcm,qixis,svs,scn,czi,mrxs")).GetString());
  ReplaceDesign();
  m_filterBox.Create(document, m_entryContainer, {"bdtext"});
  if (Element* head = document->GetElementById("head"))
    m_toolbar->Build(head, SortColumn, static_cast<bool>(Setting(48, qixVariant(true))));
  if (Rocket::Core::Context* context = GetContext()) {
    try {
      m_fileMenu->CreateAsRoot(context);
    } catch (const qixException& error) {
      // A missing menu costs only the menu; the browser goes on and lists its folder.
      LogMessage(qixString("The browser's entry menu is missing: ") + error.what());
    }
  }
  // Qualified because the browser has a Refresh of its own, which lists the folder again; this one
  // belongs to the settings listener.
  qixSettingsChangeListener::Refresh();
  try {
    // With setting 51 on, the browser returns to its stored title and path; otherwise it starts at
    // the empty path. A location that cannot be listed is logged and does not stop the window from
    // being built.
    if (static_cast<bool>(Setting(51, qixVariant(true)))) {
      m_title = GetSetting("title", qixVariant("")).GetString();
      BrowseTo(GetSetting("path", qixVariant("")).GetString(), true);
    } else {
      BrowseTo("", true);
    }
  } catch (const qixException& error) {
    LogMessage(qixString("The browser's first location could not be listed: ") + error.what());
  }
  // While this flag is set, a new file-type list is stored without listing again, and setting 51
  // does not store the location. Clearing it after the first listing keeps the start-up from
  // overwriting what it is about to read.
  m_startupPending = false;
  m_firstBrowse = false;
  if (m_host != nullptr) {
    const qixString pending = m_host->GetBrowserPendingFolder();
    // Kept for later instead of browsed at once: Update goes there when the window is visible.
    if (!pending.empty()) SetPendingPath(pending);
  }
  // The window keeps its size and scrolls its list: a long listing would
  // otherwise grow it past the screen.
  AddEventListener(document, "resize", false);
  // Bound to the document, so that keys arrive whichever element of the window has the focus;
  // ProcessEvent sorts out those that belong to text fields.
  AddEventListener(document, "keydown", false);
  AddEventListener(m_entryContainer, "click", false);
  if (Element* confirm = document->GetElementById("searchPopupConfirm")) AddEventListener(confirm, "click", false);
  CreateDragArea(GetContent());
  m_clickTimer.Start();
}

void qixvBrowser::Show(int mode, bool store, bool modal)
{
  qixvGuiWindow::Show(mode, store, modal);
  // Focusing the list lets the arrow keys work without a click first. Both steps follow the base
  // class's Show, because they depend on the window being visible.
  if (IsVisible() && m_entryContainer != nullptr) m_entryContainer->Focus();
  if (IsVisible() && m_design) m_design->Layout(m_entryContainer, GetDocument()->GetClientWidth());
}

void qixvBrowser::Update(qixvRenderDevice&)
{
  if (GetDocument() == nullptr) return;
  const qixString type = Setting(1000, qixVariant("default")).GetString();
  bool refresh = false;
  // A refresh is due only if the setting differs both from the design's thumbnail type and from
  // the type remembered by the browser. Metadata is then left with the loader for this frame, as
  // the rows are about to be replaced.
  if ((!m_design || m_design->GetThumbnailType() != type) && m_thumbnailType != type) refresh = true;
  if (!refresh) {
    qixvThumbnailLoader* loader = GetThumbnailLoader();
    if (loader != nullptr && loader->IsMetadataPending() && m_design) {
      qixvMetadataFieldMap results;
      loader->TakeNewMetadata(results);
      m_design->OnMetadata(results);
    }
  }
  if (m_design) m_design->AddPendingEntries();
  // A sort chosen in the design is stored in the shared column and the settings first. The SetSort
  // below then passes the same values back, so it does not undo the user's choice.
  if (m_design && m_design->SortChanged()) {
    bool ascending = true;
    SortColumn = m_design->GetSort(ascending);
    GetSettingsManager().SetSetting(47, qixVariant(SortColumn));
    GetSettingsManager().SetSetting(48, qixVariant(ascending));
    Refresh(false);
  }
  if (m_design) m_design->SetSort(SortColumn, static_cast<bool>(Setting(48, qixVariant(true))));
  m_toolbar->UpdateButtons();
  if (Rocket::Core::Context* context = GetContext()) {
    const Rocket::Core::Vector2i mouse = context->GetMousePosition();
    // Ticked every frame with the current mouse position, so the selection does not depend on drag
    // events alone.
    m_dragSelection.Tick({mouse.x, mouse.y});
  }
  if (IsVisible()) {
    // A hidden browser leaves the pending folder untouched until it is shown.
    const qixString pending = GetPendingPath();
    if (!pending.empty()) BrowseTo(pending, true);
  }
  if (refresh) Refresh(true);
  // Finished results are shown after any browsing or refresh of this frame has been started, and
  // the case view is completed last.
  if (m_jobs.GetFinishedCurrentJob() != nullptr) ShowResults();
  FinishCaseView();
}

void qixvBrowser::OnSettingVariantChanged(int id, const qixVariant& value)
{
  switch (id) {
    case 46:
      // Nothing is rebuilt when the design already has this kind. Without a document there is
      // nothing to rebuild either: BuildContent creates the design from the settings.
      if (m_design && m_design->GetKind() == static_cast<std::int32_t>(value)) return;
      if (GetDocument() == nullptr) return;
      ReplaceDesign();
      Refresh(true);
      return;
    case 49: {
      std::vector<qixString> types = ExpandFileTypes(value.GetString());
      // Compared after expansion, so a change that yields the same types, such as other spacing,
      // does not list the folder again.
      if (types == m_fileTypes) return;
      m_fileTypes = std::move(types);
      if (GetDocument() != nullptr && !m_startupPending) Refresh(true);
      return;
    }
    case 51:
      // Switching the option on stores the present location at once, without waiting for the next
      // move to another folder.
      if (!m_startupPending && static_cast<bool>(value)) StoreLocation();
      return;
    case 1000:
      if (m_design && m_design->GetThumbnailType() == value.GetString()) return;
      if (GetDocument() == nullptr) return;
      ReplaceDesign();
      Refresh(true);
      return;
    default: return;
  }
}

bool qixvBrowser::ApplyFilter(const qixString& text) { return m_design ? m_design->Filter(text) : false; }

void qixvBrowser::AddEntryBinding(Element* element, const qixString& event)
{
  // The rows' bindings have a list of their own, so that one row's can be released in
  // ReleaseEntryElement without touching the window's other listeners.
  AddEventBinding(m_entryBindings, element, event, this, false);
}

// Called for a row that still exists: its listeners are really removed, and every pointer to the
// row or to its check boxes is dropped, since the selection would otherwise point to elements that
// are gone.
void qixvBrowser::ReleaseEntryElement(Element* element)
{
  if (element == nullptr) return;
  RemoveEventBindings(m_entryBindings, element);
  RemoveBindingsWithin(element);  // the window's own, on its check box
  Rocket::Core::ElementList inputs;
  element->GetElementsByTagName(inputs, "input");
  for (Element* input : inputs) {
    m_checked.erase(std::remove(m_checked.begin(), m_checked.end(), input), m_checked.end());
    m_checkBoxes.erase(std::remove(m_checkBoxes.begin(), m_checkBoxes.end(), input), m_checkBoxes.end());
  }
  m_selectedEntries.erase(std::remove(m_selectedEntries.begin(), m_selectedEntries.end(), element),
                          m_selectedEntries.end());
  if (m_anchor == element) m_anchor = nullptr;
  if (m_rangeEnd == element) m_rangeEnd = nullptr;
  // Removing boxes shifts the indices behind them, so the focused index is no longer reliable.
  m_focused = -1;
}

void qixvBrowser::OnElementReleased(Element* element)
{
  qixvGuiWindow::OnElementReleased(element);
  // Here the bindings are merely forgotten, not removed as in ReleaseEntryElement. The element may
  // be a row, a check box or one of the single kept elements, so each place that could hold it is
  // searched.
  ForgetEventBindings(m_entryBindings, element);
  const auto before = m_checkBoxes.size();
  std::erase(m_checkBoxes, element);
  if (m_checkBoxes.size() != before) m_focused = -1;
  std::erase(m_checked, element);
  std::erase(m_selectedEntries, element);
  for (Element** kept : {&m_anchor, &m_rangeEnd, &m_promptElement, &m_loadingElement})
    if (*kept == element) *kept = nullptr;
}

void qixvBrowser::RebuildCheckBoxes()
{
  // The focus is an index, which a new listing order would make point to another box. It is
  // therefore held as an element across the rebuild: a box that moves from index 5 to 2 keeps the
  // focus as 2, and one that is gone gives -1. The old pointer is only compared, never followed.
  Element* focused =
      m_focused >= 0 && m_focused < static_cast<std::int32_t>(m_checkBoxes.size()) ? m_checkBoxes[m_focused] : nullptr;
  m_checkBoxes.clear();
  if (m_entryContainer != nullptr) {
    Rocket::Core::ElementList inputs;
    m_entryContainer->GetElementsByTagName(inputs, "input");
    for (Element* input : inputs)
      if (input->GetId() == "bdcheckbox") m_checkBoxes.push_back(input);
  }
  const auto at = std::find(m_checkBoxes.begin(), m_checkBoxes.end(), focused);
  m_focused = focused != nullptr && at != m_checkBoxes.end() ? static_cast<std::int32_t>(at - m_checkBoxes.begin()) : -1;
}

void qixvBrowser::FocusEntry(std::int32_t index)
{
  // The previously focused entry is unchecked before the new index is tested, so an index out of
  // range, such as -1, simply clears the focus.
  if (m_focused >= 0 && m_focused < static_cast<std::int32_t>(m_checkBoxes.size()))
    SetEntryChecked(EntryOfBox(m_checkBoxes[m_focused]), false, false);
  m_focused = -1;
  if (index < 0 || index >= static_cast<std::int32_t>(m_checkBoxes.size())) return;
  SetEntryChecked(EntryOfBox(m_checkBoxes[index]), true, false);
}

void qixvBrowser::ShowEntryMenu(std::int32_t x, std::int32_t y)
{
  m_fileMenu->ShowFor(x, y, m_hasFolder, m_hasFile, m_selectedPaths, m_selectedEntries);
}

void qixvBrowser::OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t, Element*, Element*)
{
  // Items of other menus are ignored, as is a choice made with nothing selected; the front() calls
  // below rely on the list not being empty.
  if (menu != m_fileMenu.get() || m_selectedPaths.empty()) return;
  // A copy, because browsing or opening may change the selection while the paths are still in use.
  const std::vector<qixString> paths = m_selectedPaths;
  if (id == "open" || id == "openinnewtab") {
    if (m_opening != nullptr) m_opening->Open({qixvOpenWay::Browser, paths, id == "open" ? -2 : -1, true});
  } else if (id == "openfolder") {
    BrowseTo(paths.front(), true);
  } else if (id == "caseview") {
    OpenPaths(paths);
  } else if (id == "renamefavourite") {
    RenameFavourite(paths.front());
  } else if (id == "deletefavourite") {
    DeleteFavourite(paths.front());
  }
}

Element* qixvBrowser::SearchFormElement(const char* id) const
{
  Rocket::Core::ElementDocument* document = GetDocument();
  return document != nullptr ? document->GetElementById(id) : nullptr;
}

bool qixvBrowser::IsSearchFormShown() const
{
  Element* form = SearchFormElement("searchPopup");
  if (form == nullptr) return false;
  // Only the element's own property is looked at, the one that ShowSearchForm and HideSearchForm
  // set. A form without it counts as shown.
  const Rocket::Core::Property* display = form->GetLocalProperty("display");
  return display == nullptr || display->ToString() != "none";
}

void qixvBrowser::ToggleSearchForm()
{
  if (IsSearchFormShown())
    HideSearchForm();
  else
    ShowSearchForm();
}

void qixvBrowser::ShowSearchForm()
{
  Element* form = SearchFormElement("searchPopup");
  if (form == nullptr) return;
  // The scopes: the three fixed ones, then the metadata columns met so far
  // (the built-in fields below -1000 are no scope of a search).
  if (auto* scope = dynamic_cast<Rocket::Controls::ElementFormControlSelect*>(SearchFormElement("searchMetadata"))) {
    while (scope->GetNumOptions() > 3) scope->Remove(scope->GetNumOptions() - 1);
    // The labels are escaped because an option's text is parsed as markup; the option's value is
    // the field's id in decimal, which ReadSearchForm returns as the metadata scope.
    for (const qixMetadataDisplayItem& field : m_toolbar->GetSortMenu().Fields)
      if (field.Id > -1000)
        scope->Add(Rocket::Core::String(EscapeXmlText(field.LabelKey)), Rocket::Core::String(FormatString("%d", field.Id)));
    // The earlier choice may have been one of the removed options; the first scope then takes its
    // place.
    if (scope->GetSelection() < 0) scope->SetSelection(0);
  }
  form->SetProperty("display", "block");
  if (Element* words = SearchFormElement("searchPopupInput")) {
    words->Focus();
    // The previous words stay in the box but are selected, so typing replaces them.
    if (auto* input = dynamic_cast<Rocket::Controls::ElementFormControlInput*>(words)) input->SelectAll();
  }
}

void qixvBrowser::HideSearchForm()
{
  if (Element* form = SearchFormElement("searchPopup")) form->SetProperty("display", "none");
}

qixvBrowserSearchQuery qixvBrowser::ReadSearchForm() const
{
  qixvBrowserSearchQuery query;
  query.Text = GetFormControlValue(SearchFormElement("searchPopupInput"));
  Element* like = SearchFormElement("searchLike");
  Element* all = SearchFormElement("searchAnd");
  // A missing check box falls back differently: "like" counts as on, "and" as off.
  query.Like = like == nullptr || !like->HasAttribute("checked");
  query.And = all != nullptr && all->HasAttribute("checked");
  query.Metadata = GetSelectValue(SearchFormElement("searchMetadata"));
  return query;
}

void qixvBrowser::SearchFromForm()
{
  const qixvBrowserSearchQuery query = ReadSearchForm();
  HideSearchForm();
  Search(query);
}

void qixvBrowser::ProcessEvent(Rocket::Core::Event& event)
{
  Element* current = event.GetCurrentElement();
  Element* target = event.GetTargetElement();
  const qixString type = event.GetType();
  // The current element is the one whose listener runs, the target the one actually hit. Clicks
  // are told apart by the current element's id, as a click on a row usually hits something inside
  // it; drags go by the target.
  const qixString id = current != nullptr ? qixString(current->GetId()) : qixString();
  const qixString targetId = target != nullptr ? qixString(target->GetId()) : qixString();
  const qixvDragPoint mouse{event.GetParameter<int>("mouse_x", 0), event.GetParameter<int>("mouse_y", 0)};
  if (type == "click") {
    const int button = event.GetParameter<int>("button", -1);
    // The release that ends a rubber band also clicks the empty page: that
    // click keeps what the band selected.
    const qixvDragRect& band = m_dragSelection.Drawn;
    // Has to be worked out before Hide, as band refers to the live rectangle. A press without
    // movement leaves a band without width or height, so its click still clears the selection.
    const bool banded = m_dragSelection.Active && (band.right > band.left || band.bottom > band.top);
    m_dragSelection.Hide();
    if (id == "searchPopupConfirm") {
      SearchFromForm();
      event.StopPropagation();
      return;
    }
    if (id == "openUrlPrompt") {
      BrowseTo(current->GetAttribute("data-url", ""), true);
      return;
    }
    if (id == "closeUrlPrompt") {
      RemovePrompt();
      event.StopPropagation();
      return;
    }
    // A single click on a folder already browses it: the second click of a
    // double click must not act on whatever the new page shows there.
    const bool repeated = m_clickTimer.GetElapsed() < kDoubleClickMs && button == m_lastClickButton &&
                          (StartsWith(m_lastClickId, "folder:", false) || id == m_lastClickId);
    // After a click on a folder at 0 ms, any click of the same button at 120 ms is ignored,
    // whatever it hits; after a file, only one on the same id is. An ignored click does not
    // restart the timer, so a third one at 300 ms acts again.
    if (!repeated && current != nullptr) {
      m_lastClickButton = button;
      m_lastClickId = id;
      m_clickTimer.Start();
      if (StartsWith(id, "folder:", false) || StartsWith(id, "file:", false)) {
        OnEntryClick(event);
      } else if (id == "content" && !banded) {
        UncheckAll();
      }
    }
  } else if (type == "resize") {
    // Resize events of elements inside the document are left out, as the layout depends only on
    // the document's width.
    if (m_design && target == GetDocument()) m_design->Layout(m_entryContainer, GetDocument()->GetClientWidth());
  } else if (type == "keydown" && IsInSearchForm(target)) {
    // The form's keys are the form's: Return searches, Escape closes it.
    const int key = event.GetParameter<int>("key_identifier", 0);
    if (key == Rocket::Core::Input::KI_RETURN || key == Rocket::Core::Input::KI_NUMPADENTER) {
      // During a composition Return confirms the input method's text and must not start the
      // search.
      if (target == nullptr || !target->IsComposing()) SearchFromForm();
    } else if (key == Rocket::Core::Input::KI_ESCAPE) {
      HideSearchForm();
    }
  } else if (type == "keydown" && !IsTextField(target)) {
    OnKeyDown(event.GetParameter<int>("key_modifier_state", 0), event.GetParameter<int>("key_identifier", 0));
  } else if (type == "dragstart" && !m_currentPath.empty()) {
    if (targetId != "content") {
      // Dragging an unselected entry drops the old selection, whereas dragging a selected one
      // keeps it, so that the whole selection moves together.
      if (target != nullptr && target->IsClassSet("bdentry") && !target->IsClassSet("bdselected")) UncheckAll();
    } else {
      UncheckAll();
      m_dragSelection.Start(mouse);
    }
  } else if (type == "drag" && !m_currentPath.empty()) {
    if (targetId != "content") {
      if (target != nullptr && target->IsClassSet("bdentry")) MakeCounterClone();
    } else {
      m_dragSelection.CurrentPoint = m_dragSelection.ToContent(mouse);
      std::vector<Element*> covered;
      if (m_dragSelection.Update(&covered)) {
        // The loop runs over a copy, so it stays valid even if checking an entry changes the
        // member list.
        const std::vector<Element*> boxes = m_checkBoxes;
        for (Element* box : boxes) {
          Element* entry = EntryOfBox(box);
          const bool inside = std::find(covered.begin(), covered.end(), entry) != covered.end();
          SetEntryChecked(entry, inside, true);
        }
        // The ends of an earlier range no longer match what is selected, so they are dropped.
        m_anchor = m_rangeEnd = nullptr;
      }
    }
  } else if (type == "dragend" && !m_currentPath.empty()) {
    if (targetId == "content") m_dragSelection.Hide();
  }
  // Reached by everything that did not return above, keys already acted on included; the base
  // class sees those events too.
  qixvGuiWindow::ProcessEvent(event);
}

void qixvBrowser::OnKeyDown(int modifiers, int key)
{
  using namespace Rocket::Core::Input;
  const bool ctrl = (modifiers & KM_CTRL) != 0;
  const bool shift = (modifiers & KM_SHIFT) != 0;
  const bool alt = (modifiers & KM_ALT) != 0;
  const bool lines = m_design && (m_design->GetKind() == 0 || m_design->GetKind() == 3);
  // The modifiers are tested in the order Ctrl, Alt, Shift, and each ends the handling.
  // Ctrl+Alt+Left therefore does nothing, and shifted keys have no effect here.
  if (ctrl) {
    if (key == KI_A) CheckAll();
    return;
  }
  if (alt) {
    if (key == KI_LEFT) Back();
    if (key == KI_RIGHT) Forward();
    if (key == KI_UP) Up();
    return;
  }
  if (shift) return;
  switch (key) {
    case KI_RETURN:
    case KI_NUMPADENTER: OpenSelection(); return;
    case KI_BACK: Back(); return;
    case KI_ESCAPE: UncheckAll(); return;
    // In the designs of kind 0 and 3 up and down step to the neighbouring entry; in the others
    // they move by MoveUp and MoveDown, while left and right step through the entries.
    case KI_UP: lines ? MovePrevious() : MoveUp(); return;
    case KI_DOWN: lines ? MoveNext() : MoveDown(); return;
    case KI_LEFT: MovePrevious(); return;
    case KI_RIGHT: MoveNext(); return;
    case KI_F5: Refresh(true); return;
    default: return;
  }
}

void qixvBrowser::OpenSelection()
{
  // A selection containing a file is opened as a whole. One made of folders alone falls through to
  // the focused entry, which is browsed if it is a folder and opened otherwise.
  if (!m_selectedPaths.empty() && m_hasFile) {
    if (m_opening != nullptr) m_opening->Open({qixvOpenWay::Browser, m_selectedPaths, -2, true});
    return;
  }
  if (m_focused < 0 || m_focused >= static_cast<std::int32_t>(m_checkBoxes.size())) return;
  bool isFolder = false;
  const qixString path = GetEntryPath(m_checkBoxes[static_cast<std::size_t>(m_focused)], isFolder);
  if (isFolder)
    BrowseTo(path, true);
  else if (m_opening != nullptr)
    m_opening->Open({qixvOpenWay::Browser, {path}, -2});
}

void qixvBrowser::MakeCounterClone()
{
  Rocket::Core::Context* context = GetContext();
  if (context == nullptr || context->GetDragElement() == nullptr) return;
  Element* clone = context->GetDragClone();
  // Drag events keep coming while the mouse moves; the inner element shows that the clone was
  // already turned into a counter. A single entry keeps its ordinary clone.
  if (clone == nullptr || m_checked.size() < 2 || qixvGui::FindDescendantById(clone, "multipleinner") != nullptr) return;
  // The clone still carries the row's id, classes and width; they are replaced or removed so that
  // it looks like a counter and not like the row.
  clone->SetId("multipledrag");
  clone->SetClassNames("");
  clone->RemoveProperty("width");
  const std::size_t count = m_checked.size();
  clone->SetInnerRML("<div id='multipleinner' class='slide'></div><div id='multiplenumber' class='" +
                     std::string(count >= 10 ? "big" : "") + "'>" + std::to_string(count) + "</div>");
}

void qixvBrowser::OnInputBoxResult(const qixString& text, bool isOk, const qixString&)
{
  // Cancelling, an empty name or no rename in progress leaves the favourite as it was.
  if (text.empty() || !isOk || m_renamePath.empty()) return;
  if (m_design)
    if (Element* entry = m_design->FindEntryElement(PathLocation(m_renamePath)))
      for (int i = 0; i < entry->GetNumChildren(); ++i)
        if (entry->GetChild(i)->IsClassSet("bdtext")) entry->GetChild(i)->SetInnerRML(EscapeXmlText(text));
  // The name is stored as typed and escaped only for display: "A & B" is kept as such, while the
  // row gets "A &amp; B". It is saved even when the current page has no row for it.
  m_favourites.Items[PathLocation(m_renamePath)] = text;
  m_favourites.Save();
}

bool qixvBrowser::IsBusy() const
{
  // A hidden browser counts as idle even with work outstanding, because Update browses to a
  // pending folder only while the window is visible.
  if (!IsVisible() || GetDocument() == nullptr) return false;
  if (IsLoading() || m_caseJob || (m_design && !m_design->GetPending().empty())) return true;
  const qixvThumbnailLoader* loader = GetThumbnailLoader();
  return loader != nullptr && (!loader->IsIdle() || loader->HasUploadsPending() || loader->IsMetadataPending());
}

qixString qixvBrowser::GetPendingPath() const
{
  qixScopedLock lock(m_pendingLock);
  // Returned as a copy made under the lock, so the caller can use it while another folder is being
  // set.
  return m_pendingPath;
}

void qixvBrowser::SetPendingPath(const qixString& folder)
{
  // Read before the lock: the settings manager has its own.
  const bool follow = static_cast<bool>(Setting(50, qixVariant(true)));
  // With setting 50 off the folder is dropped, not remembered for later. Otherwise a newer folder
  // replaces one not yet browsed, so only the latest is visited.
  if (!follow) return;
  qixScopedLock lock(m_pendingLock);
  m_pendingPath = folder;
}
