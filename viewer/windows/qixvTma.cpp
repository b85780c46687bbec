// The TMA window itself: construction, build, showing, the per-frame
// update, the document hand-over, events and scoring.
#include "viewer/windows/qixvTma.h"

#include "foundation/qixException.h"
#include "foundation/qixSettingsManager.h"
#include "rocket/Controls/ElementFormControlSelect.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/gui/qixvUiView.h"
#include "viewer/windows/qixvWindowHost.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/documents/qixvImageDocumentParts.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvInputBox.h"
#include "viewer/tools/qixvTmaArray.h"
#include "viewer/tools/qixvToolTma.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The order fixes the slots of m_elements: BuildContent pushes one pointer per id in this order,
// and GetElement pairs slot i with id i. Every id listed here must exist in the window's document,
// since a missing one makes BuildContent throw. An id left out, such as "tmaScoreSetupSave", is
// still found, but by a search of the document on each call.
constexpr const char* kElementIds[] = {
    "tmaSize",         "tmaNotAvailable",  "tmaMain",        "tmaLoad",
    "tmaProgress",     "tmaClear",         "tmaLock",        "tmaNewLayout",
    "tmaLoadBt",       "tmaSave",          "tmaNew",         "tmaRandomMode",
    "tmaScoreBody",    "tmaScoreSetup",    "tmaScoreSetupNew", "tmaScoreSetupNewFields",
    "tmaScoring",      "tmaScoreSetupAddField", "scoreModeList",
};

// The leading decimal number of the text (0 when it has none), kept in
// 32 bits.
std::int32_t LeadingNumber(const qixString& text)
{
  // Parsing stops at the first character that is no digit, so "1200 um" gives 1200 and "abc" gives
  // 0. strtoll saturates on overflow and the clamp then brings the value into 32 bits, so a very
  // long number ends at INT32_MAX instead of wrapping.
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

qixvTmaArray* ImageDocumentArray(qixvDocument* document)
{
  auto* image = ImageDocumentOf(document);
  // A set of another type fails the cast and counts as no grid set, the same as a document without
  // an image.
  return image != nullptr ? dynamic_cast<qixvTmaArray*>(TmaSetOf(*image)) : nullptr;
}

qixvDocumentContainer* OwnerOf(qixvDocument* document)
{
  auto* image = ImageDocumentOf(document);
  return image != nullptr ? AsDocument(*image).GetOwner() : nullptr;
}

}  // namespace

// Fills the hooks with their defaults, which a caller may replace afterwards. Each default looks
// up its target when it is called, not here, so it follows the document that is current at that
// moment.
qixvTma::qixvTma(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages)
    : qixvGuiWindow(view, settings, languages, true), m_toolbar(view, *this), m_csvMenu(this)
{
  for (auto& popup : m_popups) popup = std::make_unique<qixvPopupForm>(*this);
  m_csvMenu.SetEncoding(settings.GetSettingByName("general", "csv", qixVariant(qixString("local"))).GetString(true));
  findArray = ImageDocumentArray;
  findTools = [view]() -> qixvToolManager* {
    auto* owner = dynamic_cast<qixvWindowHost*>(view);
    // The cast runs on each call; a view that is not a window host gives null, and the callers
    // treat that as no tools.
    return owner != nullptr ? owner->GetTools() : nullptr;
  };
  showMessage = [this](const qixString& kind, const qixString& text) {
    // Without a current document, or with one that has no owner, the message is dropped.
    if (qixvDocumentContainer* owner = OwnerOf(GetCurrentDocument())) owner->ShowMessage(kind, text);
  };
  saveDialog = [this](const qixString& title, const qixString& proposed, const qixString& extension) {
    qixString file;
    qixvDocumentContainer* owner = OwnerOf(GetCurrentDocument());
    // An empty name stands for a cancelled dialog and also for a document without an owner to show
    // it.
    if (owner == nullptr || !owner->ShowFileDialog(file, 1, title, proposed, extension)) return qixString();
    return file;
  };
  findInputBox = [view]() -> qixvInputBox* {
    auto* owner = dynamic_cast<qixvWindowHost*>(view);
    return owner != nullptr ? dynamic_cast<qixvInputBox*>(owner->FindWindow("inputbox")) : nullptr;
  };
}

qixvTma::~qixvTma()
{
  // Only the tool manager reachable now can be cleared here. A hook left in the tool of another
  // manager does no harm, because it tests the m_life token before it touches the window.
  if (qixvToolManager* tools = GetToolManager())
    if (auto* tool = dynamic_cast<qixvToolTma*>(tools->GetTool(qixvToolTmaId))) tool->scoreByShortcut = nullptr;
}

// ---------------------------------------------------------------------------
// Helpers

qixvDocument* qixvTma::GetCurrentDocument() const
{
  // An empty weak pointer also reads as expired, so m_watched tells a document that has no token
  // from one whose image document has died. An unwatched document is returned as it was set; its
  // setter must take it away before it is destroyed.
  if (m_watched && m_documentAlive.expired()) return nullptr;
  return m_document;
}

// The array is looked up again on each call and not cached, so it turns null as soon as the
// watched document dies.
qixvTmaArray* qixvTma::GetTmaArray()
{
  qixvDocument* document = GetCurrentDocument();
  return document != nullptr && findArray ? findArray(document) : nullptr;
}

qixvToolManager* qixvTma::GetToolManager()
{
  // The grid set's own manager comes first, so that the tools belong to the same image as the
  // grids.
  if (qixvTmaArray* array = GetTmaArray())
    if (qixvToolManager* tools = array->GetToolManager()) return tools;
  return findTools ? findTools() : nullptr;
}

Rocket::Core::Element* qixvTma::GetElement(const char* id) const
{
  // Before BuildContent has run the list is empty and the document is searched instead. The result
  // can be null for an id that is not in kElementIds.
  for (std::size_t i = 0; i < m_elements.size(); ++i)
    if (qixString(kElementIds[i]) == id) return m_elements[i];
  return GetDocument() != nullptr ? GetDocument()->GetElementById(id) : nullptr;
}

bool qixvTma::HasGrids()
{
  qixvTmaArray* array = GetTmaArray();
  return array != nullptr && !array->GetGrids().empty();
}

void qixvTma::SetDisabled(const char* id, bool disabled)
{
  Rocket::Core::Element* element = GetElement(id);
  // Leaving when nothing changes matters for drawing too: RefreshButtons calls this on updates,
  // and asking for frames each time would keep the view drawing without end.
  if (element == nullptr || element->IsClassSet("disabled") == disabled) return;
  element->SetClass("disabled", disabled);
  m_framesWanted = 2;
}

bool qixvTma::IsDisabled(Rocket::Core::Element* element) const
{
  // Null counts as disabled, so one test covers a missing element as well.
  return element == nullptr || element->IsClassSet("disabled");
}

void qixvTma::Message(const qixString& kind, const qixString& text)
{
  if (showMessage) showMessage(kind, text);
}

qixString qixvTma::ValueOf(const char* id) const { return GetFormControlValue(GetElement(id)); }

// Makes the TMA tool current. With withParams false the remaining arguments are ignored.
void qixvTma::SwitchToTma(bool withParams, bool scoring, bool keepGrids, std::int32_t columns, std::int32_t rows,
                          std::int32_t radiusUm)
{
  qixvToolManager* tools = GetToolManager();
  if (tools == nullptr) return;
  // The hook is set on every switch, as the manager, and with it the tool, can differ from one
  // document to the next. It is in place before the tool becomes current.
  if (auto* tool = dynamic_cast<qixvToolTma*>(tools->GetTool(qixvToolTmaId))) {
    std::weak_ptr<int> alive = m_life;
    // The token is captured as a weak pointer: a shared one would keep it alive and the test would
    // never see the window go.
    tool->scoreByShortcut = [this, alive](std::int32_t index) {
      if (!alive.expired()) ScoreByShortcut(index);
    };
  }
  if (!withParams) {
    tools->SetTool(qixvToolTmaId, nullptr, true);
    return;
  }
  auto* params = new qixvToolTmaConstructParams;  // the tool manager deletes it after the switch
  params->scoring = scoring;
  params->keepGrids = keepGrids;
  params->columns = columns;
  params->rows = rows;
  params->coreRadiusUm = static_cast<float>(radiusUm);
  tools->SetTool(qixvToolTmaId, params, true);
}

// ---------------------------------------------------------------------------
// Build, show, update

void qixvTma::BuildContent()
{
  SetIcon("tma");
  Rocket::Core::ElementDocument* document = GetDocument();
  m_toolbar.Create(document->GetElementById("head"));
  if (GetContext() != nullptr) m_csvMenu.CreateAsRoot(GetContext());
  // An empty m_elements means "not built yet" to Update, RefreshButtons and SetDocument. The list
  // is therefore filled completely before SetState and the calls below rely on it.
  m_elements.clear();
  for (const char* id : kElementIds) {
    Rocket::Core::Element* element = document->GetElementById(id);
    if (element == nullptr) throw qixViewException(8, qixString("The TMA window has no element ") + id);
    m_elements.push_back(element);
  }
  SetState(1, true);
  FillLayoutList();
  GetElement("tmaSize")->SetAttribute("value", FormatString("%d", m_coreSize));
  for (const char* id : {"tmaClear", "tmaLock", "tmaNewLayout", "tmaLoadBt", "tmaSave", "tmaNew", "tmaRandomMode",
                         "tmaScoreSetupAddField", "tmaScoreSetupSave", "tmaScoreSetupDelete"})
    AddEventListener(document->GetElementById(id), "click", false);
  AddEventListener(document, "keydown", true);
  AddEventListener(GetElement("tmaSize"), "change", false);
  AddEventListener(GetElement("tmaSize"), "blur", false);
  AddEventListener(GetElement("scoreModeList"), "change", false);
  AddEventListener(GetElement("tmaRandomMode"), "change", false);
  AutoSizeHeight();
}

void qixvTma::Show(int mode, bool store, bool modal)
{
  // The base class goes first, because IsVisible below must already report the new state.
  qixvGuiWindow::Show(mode, store, modal);
  m_framesWanted = 2;
  qixvTmaArray* array = GetTmaArray();
  qixvToolManager* tools = GetToolManager();
  if (IsVisible()) {
    if (array != nullptr) {
      array->SetShown(true);
      array->RebuildOrder();
      if (tools != nullptr) tools->subRegions.Select(*tools, -1, true);
    }
    return;
  }
  if (array != nullptr) array->SetShown(false);
  // With another tool current, hiding leaves that tool and the regions alone, as they may not
  // belong to the TMA work.
  if (tools == nullptr || tools->GetCurrentToolId() != qixvToolTmaId) return;
  tools->SetTool(qixvToolPointerId, nullptr, true);
  if (array != nullptr) tools->subRegions.Replace(*tools, {}, true);
}

void qixvTma::Update(qixvRenderDevice& device)
{
  qixvGuiWindow::Update(device);
  if (!IsVisible() || m_elements.empty()) return;
  // Counted down before the work below, so a change made later in this same update still gets its
  // full two frames.
  if (m_framesWanted > 0) --m_framesWanted;
  if (Rocket::Core::Element* content = GetContent()) {
    // The half pixel absorbs rounding of fractional sizes, which would otherwise pass for
    // overflowing content.
    const bool scrolled = content->GetScrollHeight() > content->GetClientHeight() + 0.5f;
    const bool before = content->IsClassSet("shortContent");
    content->SetClass("shortContent", scrolled);
    // The layout is marked only when the content starts to overflow; marking it on each update
    // would lay the window out again every frame.
    if (scrolled && !before) GetDocument()->DirtyLayout();
  }
  // SetDocument starts the count at 0. The first update makes it 1 and waits; the second makes it
  // 2, ends the wait and sets the state. A document set in between puts it back to -1.
  if (m_framesWithoutDocument >= 0 && ++m_framesWithoutDocument > 1) {
    m_framesWithoutDocument = -1;
    SetState(1, true);
  }
  qixvToolManager* tools = GetToolManager();
  const std::int32_t current = tools != nullptr ? tools->subRegions.GetSelected() : -1;
  // Only a change of the selected core moves the state, so a state chosen by a button or the
  // toolbar stays until then. Going from core 3 to core 7 sets 4; going from 7 to none sets 2 with
  // grids present and 1 without.
  if (current != m_lastCoreIndex) {
    m_lastCoreIndex = current;
    if (current == -1)
      SetState(HasGrids() ? 2 : 1, false);
    else if (GetCurrentDocument() != nullptr)
      SetState(4, true);
  }
  // While the grid panel is in view the pointer tool gives way to the TMA tool, but any other tool
  // the user picked is kept. Nothing is switched while a document change is pending.
  if (m_framesWithoutDocument < 0 && qixvGui::IsShownInWindow(GetElement("tmaLock")) && tools != nullptr &&
      tools->GetCurrentToolId() == qixvToolPointerId)
    SwitchToTma(false, false, false, 0, 0, 0);
  RefreshButtons();
  m_toolbar.Refresh();
}

void qixvTma::RefreshButtons()
{
  // The "tmaLock" button stands for the whole grid panel: when it is out of view, the buttons need
  // no upkeep.
  if (m_elements.empty() || !qixvGui::IsShownInWindow(GetElement("tmaLock"))) return;
  qixvTmaArray* array = GetTmaArray();
  const bool noSet = array == nullptr;
  // The order of the test matters: noSet ends it before the null array is read.
  const bool noGrid = noSet || array->GetGrids().empty();
  SetDisabled("tmaNew", noSet || m_layoutName.empty());
  SetDisabled("tmaLoadBt", noSet || m_layoutFiles.empty());
  SetDisabled("tmaNewLayout", noSet);
  SetDisabled("tmaSave", noSet || m_layoutName.empty() || noGrid);
  SetDisabled("tmaLock", noGrid);
  SetDisabled("tmaClear", noGrid);
}

void qixvTma::SetDocument(qixvDocument* document)
{
  // The window works on the pane's image document: a pane without one (a
  // slide still loading, an empty or failed pane) is no document here, so
  // that "not available" is said only of a slide known to be unable to
  // carry grids.
  if (document != nullptr && document->GetImageDocument() == nullptr) document = nullptr;
  // The comparison uses the living document, not m_document: a new document at the address of a
  // dead one is thus not mistaken for it. Null goes on even when there was none before, and so
  // starts the wait again.
  if (document == GetCurrentDocument() && document != nullptr) return;
  // Must come before m_document changes, since GetTmaArray finds the old set through it.
  if (qixvTmaArray* old = GetTmaArray()) old->SetShown(false);
  m_document = document;
  auto* image = ImageDocumentOf(document);
  // The watch flag and the token change together with m_document; a stale token would make
  // GetCurrentDocument hide the new document.
  m_watched = image != nullptr;
  m_documentAlive = image != nullptr ? LifeTokenOf(*image) : std::weak_ptr<int>();
  qixvToolManager* tools = GetToolManager();
  // Taking over the selection of the new document's tools keeps the next update from seeing the
  // switch itself as a change of core, which would jump to scoring.
  m_lastCoreIndex = tools != nullptr ? tools->subRegions.GetSelected() : -1;
  qixvTmaArray* array = GetTmaArray();
  if (array != nullptr) array->SetShown(IsVisible());
  // A document may arrive before the window is built; everything below needs the elements.
  if (m_elements.empty()) return;
  RefreshLayoutLabel();
  const bool none = document == nullptr;
  const bool noGrid = array == nullptr || array->GetGrids().empty();
  SetDisabled("tmaSave", none);
  SetDisabled("tmaLoadBt", none || m_layoutFiles.empty());
  SetDisabled("tmaNewLayout", none);
  SetDisabled("tmaNew", none || m_layoutName.empty());
  SetDisabled("tmaClear", noGrid);
  SetDisabled("tmaLock", noGrid);
  // An open popup was filled for the previous document, so it must not be confirmed against this
  // one.
  for (auto& popup : m_popups)
    if (popup->GetContainer() != nullptr) popup->Hide();
  // Only a visible window that loses its document waits. A hidden one, or one that gets a
  // document, has its state set at once.
  m_framesWithoutDocument = none && IsVisible() ? 0 : -1;
  if (m_framesWithoutDocument < 0) SetState(1, true);
}

// ---------------------------------------------------------------------------
// Events

void qixvTma::ProcessEvent(Rocket::Core::Event& event)
{
  // OnSizeBlur sets this flag while it rewrites the size box, so that a change event raised by the
  // rewriting is not handled as typing.
  if (m_busy) return;
  // The handlers below use the array without testing it and rely on this check. Without a grid set
  // only the base window's handling remains.
  if (GetTmaArray() == nullptr) {
    qixvGuiWindow::ProcessEvent(event);
    return;
  }
  Rocket::Core::Element* element = event.GetCurrentElement();
  const qixString type(event.GetType());
  if (type == "click") {
    HandleClick(event, element);
    RefreshButtons();
  } else if (type == "change") {
    HandleChange(element);
  } else if (type == "blur" && element == GetElement("tmaSize")) {
    OnSizeBlur();
  } else if (type == "keydown") {
    // False means that the key was used up by scoring, so the base window does not see it.
    if (!HandleKey(event)) return;
  }
  qixvGuiWindow::ProcessEvent(event);
}

void qixvTma::HandleClick(Rocket::Core::Event& event, Rocket::Core::Element* element)
{
  if (element == nullptr) return;
  qixvTmaArray* array = GetTmaArray();
  // Fixed buttons are told apart by id; the buttons inside list options share a class instead and
  // are matched at the end of the chain.
  const qixString id(element->GetId());
  if (id == "tmaNew") {
    if (!IsDisabled(element)) ShowAddGridPopup();
  } else if (id == "tmaClear") {
    // The grids themselves are tested here, not the look of the button. Without any grid nothing
    // happens, and a placement under way is not cancelled either.
    if (!array->GetGrids().empty()) {
      array->RemoveAllGrids();
      qixvToolManager* tools = GetToolManager();
      auto* tool = tools != nullptr ? dynamic_cast<qixvToolTma*>(tools->GetCurrentTool()) : nullptr;
      if (tool != nullptr && tool->IsPlacing()) tool->CancelPlacement(array);
    }
  } else if (id == "tmaLock") {
    if (!IsDisabled(element) && !array->GetGrids().empty()) SetState(2, true);
  } else if (id == "tmaNewLayout") {
    if (!IsDisabled(element)) ShowNewLayoutPopup();
  } else if (id == "tmaLoadBt") {
    if (!IsDisabled(element)) ShowLoadPopup();
  } else if (id == "tmaSave") {
    if (!IsDisabled(element))
      if (qixvInputBox* box = findInputBox ? findInputBox() : nullptr) box->Show(this, "[TmaSaveAs]", "info", m_layoutName);
  } else if (id == "tmaScoreSetupSave") {
    if (!IsDisabled(element)) SaveEditedScoreMode();
  } else if (id == "tmaScoreSetupDelete") {
    if (!IsDisabled(element)) {
      SetState(2, true);
      Rocket::Core::Element* fields = GetElement("tmaScoreSetupNewFields");
      Rocket::Core::Element* nameRow = fields != nullptr ? fields->GetFirstChild() : nullptr;
      Rocket::Core::ElementList inputs;
      if (nameRow != nullptr) nameRow->GetElementsByClassName(inputs, "text");
      // The mode to delete is the one named in the editor: the first "text" input of its first
      // row.
      if (!inputs.empty()) DeleteScoreMode(GetFormControlValue(inputs.front()));
    }
  } else if (id == "tmaScoreSetupAddField") {
    if (!IsDisabled(element)) AddScoreFieldRow(qixString(), qixString());
  } else if (element->IsClassSet("tmaEditModeBtn")) {
    // The button sits directly inside its option, so its parent is compared with the list's
    // options to make sure that it belongs to this list.
    Rocket::Core::Element* option = element->GetParentNode();
    auto* list = dynamic_cast<Rocket::Controls::ElementFormControlSelect*>(GetElement("scoreModeList"));
    for (int i = 0; list != nullptr && i < list->GetNumOptions(); ++i)
      if (list->GetOption(i) == option) {
        // Keeps the click on the button from travelling on as a click on the option or the list.
        event.StopPropagation();
        EditScoreMode(qixString(option->GetAttribute<Rocket::Core::String>("value", "")));
        return;
      }
  } else if (element->IsClassSet("tmaDeleteLayoutBtn")) {
    Rocket::Core::Element* option = element->GetParentNode();
    Rocket::Core::Element* holder = option;
    // Climbs from the option to the select that holds it, as this list is found by position and
    // not by an id.
    while (holder != nullptr && dynamic_cast<Rocket::Controls::ElementFormControlSelect*>(holder) == nullptr)
      holder = holder->GetParentNode();
    auto* select = dynamic_cast<Rocket::Controls::ElementFormControlSelect*>(holder);
    if (select == nullptr) return;
    for (int i = 0; i < select->GetNumOptions(); ++i) {
      if (select->GetOption(i) != option) continue;
      event.StopPropagation();
      // The order counts: the value is read while the option exists, and the bindings go before
      // Remove destroys the elements they refer to.
      DeleteLayout(qixString(option->GetAttribute<Rocket::Core::String>("value", "")));
      RemoveBindingsWithin(option);
      select->Remove(i);
      if (select->GetNumOptions() == 0) {
        SetDisabled("tmaLoadBt", true);
        GetPopup(kLoadPopup).Hide();
      }
      // Leaves at once, because the option is gone and the later indices have moved down by one.
      return;
    }
  }
}

void qixvTma::HandleChange(Rocket::Core::Element* element)
{
  if (element == nullptr) return;
  qixvTmaArray* array = GetTmaArray();
  const qixString id(element->GetId());
  if (id == "tmaRandomMode") {
    const bool random = GetSelectValue(element) == "random";
    // The order is rebuilt only for a real change; choosing the current mode again leaves it
    // untouched.
    if (random != array->IsRandomOrder()) {
      array->SetRandomOrder(random);
      array->RebuildOrder();
    }
    SyncRandomMode();
  } else if (id == "tmaSize") {
    // Only the member is clamped while the user types: "50" stores 100 and "9000" stores 5000, but
    // the box keeps the typed text until it loses focus. Correcting it here would disturb the
    // typing.
    m_coreSize = std::clamp(LeadingNumber(GetFormControlValue(element)), 100, 5000);
  } else if (id == "scoreModeList") {
    if (GetCurrentDocument() == nullptr) return;
    const qixString value = GetSelectValue(element);
    // This value marks the list entry that opens the editor; it is not the name of a mode.
    if (value == "qixCreate")
      SetState(3, true);
    else
      SelectScoreMode(GetElement("tmaScoreBody"), value);
  } else if (m_fieldElements.count(id) != 0) {
    // What is left is a field of the scoring form, whose element id is also the id its score is
    // stored under.
    SetCoreScore(id, GetFormControlValue(element));
  }
}

void qixvTma::OnSizeBlur()
{
  Rocket::Core::Element* box = GetElement("tmaSize");
  const std::int32_t typed = LeadingNumber(GetFormControlValue(box));
  // The box is about to change only when its number differs from the stored size, as after "50",
  // which is rewritten to "100". Text with the same number keeps the flag clear.
  m_busy = typed != m_coreSize;
  box->SetAttribute("value", FormatString("%d", m_coreSize));
  m_busy = false;
  qixvTmaArray* array = GetTmaArray();
  // The size is a diameter in micrometres: 1000 gives 500 * 1000 = 500000 nm. The division comes
  // first, so 1001 gives the same radius, and the largest size of 5000 gives 2500000, well within
  // 32 bits.
  const std::int32_t radiusNm = m_coreSize / 2 * 1000;
  // Applies to every grid of the set, even when the size did not change.
  for (const auto& grid : array->GetGrids()) grid->SetRadius(radiusNm, array->GetTransform());
}

bool qixvTma::HandleKey(Rocket::Core::Event& event)
{
  const int key = event.GetParameter<int>("key_identifier", 0);
  if (key == kKeyEscape) {
    qixvToolManager* tools = GetToolManager();
    auto* tool = tools != nullptr ? dynamic_cast<qixvToolTma*>(tools->GetCurrentTool()) : nullptr;
    if (tool != nullptr && tool->IsPlacing()) tool->CancelPlacement(GetTmaArray());
    // Escape is passed on to the base window whether or not a placement was cancelled.
    return true;
  }
  if (m_state != 4) return true;
  if (key == kKeyReturn || key == kKeyEnter) {
    Rocket::Core::Context* context = GetContext();
    Rocket::Core::Element* focus = context != nullptr ? context->GetFocusElement() : nullptr;
    // During text composition Return confirms the composed text and must not move to the next
    // core.
    if (focus != nullptr && focus->IsComposing()) return true;
    NextCore();
    event.StopPropagation();
    return true;
  }
  if (key >= kKeyF5 && key <= kKeyF12) {
    // F5 (111) gives index 0 and F12 (118) gives 7.
    ScoreByShortcut(key - kKeyF5);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Scoring

void qixvTma::SetCoreScore(const qixString& fieldId, const qixString& value)
{
  qixvTmaArray* array = GetTmaArray();
  qixvToolManager* tools = GetToolManager();
  const std::int32_t current = tools != nullptr ? tools->subRegions.GetSelected() : -1;
  // The score goes to the core selected now, so a value set with none selected is lost, not kept
  // for later.
  if (array == nullptr || current == -1) return;
  array->SetCoreScore(current, fieldId, value);
}

void qixvTma::ScoreByShortcut(std::int32_t index)
{
  // With several fields a function key could not tell which one is meant.
  if (m_fieldIds.size() != 1) return;
  const auto found = m_fieldElements.find(m_fieldIds.front());
  Rocket::Core::Element* element = found != m_fieldElements.end() ? found->second : nullptr;
  auto* select = dynamic_cast<Rocket::Controls::ElementFormControlSelect*>(element);
  if (select == nullptr || !element->IsClassSet("selectDefault") || select->GetNumOptions() == 0) return;
  // With five options F5 to F9 choose 0 to 4, and F12 (index 7) also ends at 4.
  select->SetSelection(std::clamp(index, 0, select->GetNumOptions() - 1));
  const qixString value(select->GetValue());
  SetCoreScore(m_fieldIds.front(), value);
  Message("info", "[TmaScoreSet|" + value + "]");
  // Must come last: the score is stored in the selected core, so moving on earlier would score the
  // wrong one.
  NextCore();
}

void qixvTma::NextCore()
{
  qixvToolManager* tools = GetToolManager();
  if (!HasGrids() || tools == nullptr || tools->GetCurrentTool() == nullptr) return;
  // Moving is left to the current tool's own Tab handling, so this follows the same core order as
  // the key itself. The tool is fetched again for each call.
  auto tab = [tools] {
    tools->GetCurrentTool()->OnKey(1, kKeyTab, 0);
    tools->GetCurrentTool()->OnKey(2, kKeyTab, 0);
  };
  tab();
  // Tried once more only, so a set in which no core can be selected does not loop.
  if (tools->subRegions.GetSelected() == -1) tab();
}

void qixvTma::OnInputBoxClosed(const qixString& text, bool confirmed)
{
  if (confirmed && !text.empty()) SaveLayoutAs(text);
}

void qixvTma::OnInputBoxResult(const qixString& text, bool isOk, const qixString&)
{
  // The action is not needed, because saving a layout is the one request this window makes of the
  // box here.
  OnInputBoxClosed(text, isOk);
}
