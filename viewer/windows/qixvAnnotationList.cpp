/*
 * Keeps a data grid in step with the annotation states of one image document. SetDocument
 * registers as listener and fills m_rows; later listener calls edit m_rows and notify the grid by
 * row index, and the grid reads cells back through GetRow. Filter runs end in OnFiltersApplied,
 * which hides annotations on the slide and stores the filters for that document. States are bare
 * pointers, so a deleted one has to leave the containers through RemoveRow, and the document is
 * reached through GetListedDocument, which tests its life token. Update does the per-frame work on
 * graphs and the selection.
 */
#include "viewer/windows/qixvAnnotationList.h"

#include "annotations/qixBitmapAnnotation.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixTextCodecs.h"
#include "foundation/qixUnits.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/annotationtools/qixvAnnotationMenu.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/annotationtools/qixvToolPointer.h"
#include "viewer/gui/qixvUiView.h"
#include "viewer/windows/qixvWindowHost.h"
#include "viewer/documents/qixvDocumentAnnotations.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/documents/qixvImageDocumentParts.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/windows/qixvAnnotationListToolbar.h"

#include <algorithm>
#include <set>

namespace {

constexpr int kIndexes = 30;
constexpr int kGroupHiding = 31;

// Reads the flags as they are now. They can differ from what they were when the state entered
// m_graphStates, so the graph code asks again each time.
bool ShowsGraph(const qixvState& state) { return state.GetShowHistogram() || state.GetShowLineProfile(); }

// The first element of the class in the subtree, the root included.
Rocket::Core::Element* FirstWithClass(Rocket::Core::Element* root, const char* className)
{
  // A null root gives null, so a caller can pass on the result of a failed lookup.
  if (root == nullptr) return nullptr;
  if (root->IsClassSet(className)) return root;
  Rocket::Core::ElementList found;
  root->GetElementsByClassName(found, className);
  return found.empty() ? nullptr : found.front();
}

// One filter step, holding only its lower bound in nm and square nm. The upper bound is the next
// entry's lower one, so kRanges has to stay in ascending order.
struct Range {
  const char* id;
  const char* key;
  double length;
  double area;
};
// Each area bound is the square of the length bound beside it: 10000 nm gives 1e8 square nm. A new
// step has to fill both.
constexpr Range kRanges[] = {
    {"tiny", "FilterNumericTiny", 0, 0},
    {"small", "FilterNumericSmall", 10000, 1e8},
    {"medium", "FilterNumericMedium", 100000, 1e10},
    {"large", "FilterNumericLarge", 1000000, 1e12},
    {"huge", "FilterNumericHuge", 10000000, 1e14},
    {"gigantic", "FilterNumericGigantic", 100000000, 1e16},
};

// The cast to int holds for the bounds in kRanges, the largest being 100000000; a length above
// 2147483647 nm would not fit.
qixString Length(double nm) { return FormatLength(static_cast<int>(nm), "", true); }

// Builds the cell for kind 1 (length) or kind 2 (area). A negative measure leaves the value an
// empty variant, while the text is still whatever the annotation formats.
qixvDataCell Measurement(const qixAnnotation& annotation, int kind)
{
  // Measure demands this output argument; the kind already tells the column, so it is not read.
  bool isArea = false;
  const double value = annotation.Measure(kind, isArea);
  return {EscapeXmlText(annotation.FormatMeasurement(kind)), value >= 0 ? qixVariant(value) : qixVariant()};
}

}  // namespace

// The toolbar receives a reference to this list while m_filterBox and the members after it are not
// yet constructed, so its constructor must not reach for them.
qixvAnnotationList::qixvAnnotationList(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages)
    : qixvGuiWindow(view, settings, languages, true),
      qixvDataSource("annotationlist"),
      qixSettingsChangeListener(&settings, std::vector<int>{kIndexes, kGroupHiding}),
      m_toolbar(std::make_unique<qixvAnnotationListToolbar>(view, &settings, *this)),
      m_filterBox(this)
{
  const auto caption = [&](const char* key) { return languages.GetTerm(key); };
  // The extra widths keep short titles and measurements readable: a column
  // fitted to "gland" alone leaves no room to read or click its filter.
  std::vector<qixvDataColumn> columns = {
      {"type", caption("AnnoType"), true, 1, 40, true, false, true},
      {"name", caption("AnnoName"), true, 1, 140, true, false, true},
      {"histogram", "<div class='aeGraphIcon annoGraph' tooltip='" + EscapeXmlText(caption("AnnoHistogram")) + "'></div>",
       false, 1, 0, true, false, false},
      {"owner", caption("AnnoOwner"), true, 1, 80, true, false, false},
      {"length", caption("AnnoLength"), true, 2, 80, true, false, false},
      {"area", caption("AnnoArea"), true, 3, 90, true, false, false},
      {"description", caption("AnnoDescription"), true, 1, 140, true, false, false},
  };
  SetColumns(columns);
  if (settings.GetSetting(kIndexes).GetBool())
    InsertColumn({"region", caption("AnnoRegion"), true, 2, 40, true, false, false}, "name");
  // Looked up after the optional insert, because "region" moves "name" from index 1 to 2.
  m_grid.SetTextColumn(GetNameColumn());
}

// Finds the column by id, since its index depends on setting 30. Gives -1 if there is no such
// column.
std::int32_t qixvAnnotationList::GetNameColumn() const
{
  const auto& columns = GetColumns();
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].id == "name") return static_cast<std::int32_t>(i);
  return -1;
}

// Defined here, where the toolbar's type is complete, as the unique_ptr needs for its deletion.
// Detach keeps a living document from calling a destroyed listener.
qixvAnnotationList::~qixvAnnotationList() { Detach(); }

// Null when the view is not a qixvWindowHost; callers test for it.
qixvWindowHost* qixvAnnotationList::View() const { return dynamic_cast<qixvWindowHost*>(GetView()); }

// Once the token has expired m_document may still hold the old address until Update or SetDocument
// clears it, so other methods ask here instead of using the field.
qixvImageDocument* qixvAnnotationList::GetListedDocument() const { return m_alive.expired() ? nullptr : m_document; }

// Unregisters only from a document that still lives. The rows, the selection and the pending
// states are left for the caller to clear.
void qixvAnnotationList::Detach()
{
  if (qixvImageDocument* document = GetListedDocument()) AnnotationsOf(*document).RemoveAnnotationEventListener(this);
  m_document = nullptr;
  m_alive.reset();
}

void qixvAnnotationList::BuildContent()
{
  SetIcon("annoList");
  if (Rocket::Core::Element* content = GetContent()) content->SetProperty("padding-right", "0px");
  // Below the document: its body must not be taken for the container.
  m_container = qixvGui::FindDescendantById(GetDocument(), "annotationlist");
  if (Rocket::Core::Element* head = GetDocument()->GetElementById("head")) m_toolbar->Create(head);
  m_filterBox.Create(GetDocument(), m_container, {"aeTitle", "aeDescription"});
  // Hover is heard on the whole document, and ProcessEvent climbs from the target to its row, so
  // rows need no hover listeners of their own.
  AddEventListener(GetDocument(), "mouseover", false);
  AddEventListener(GetDocument(), "mouseout", false);
  ShowNoImage(true);
}

// Does nothing before the window has its document or when the notice element is absent.
void qixvAnnotationList::ShowNoImage(bool shown)
{
  if (GetDocument() == nullptr) return;
  if (Rocket::Core::Element* noImage = GetDocument()->GetElementById("noimage"))
    noImage->SetProperty("display", shown ? "block" : "none");
}

// ---------------------------------------------------------------------------
// The document

void qixvAnnotationList::SetDocument(qixvDocument* document)
{
  auto* image = ImageDocumentOf(document);
  // Returns early when the same living document is set again, or when nothing is set and nothing
  // was listed. If the old document died and null arrives, m_document is still set, so the cleanup
  // below runs.
  if (image == GetListedDocument() && (image != nullptr || m_document == nullptr)) return;
  Detach();
  ClearSelection();
  m_hovered = nullptr;
  m_rows.clear();
  m_pending.clear();
  m_graphStates.clear();
  m_filterText.clear();
  // Entries of dead documents go before the lookup below. The map is keyed by address, and a new
  // document allocated at an old address would otherwise take over the dead one's filters.
  for (auto it = m_saved.begin(); it != m_saved.end();)
    it = it->second.alive.expired() ? m_saved.erase(it) : std::next(it);
  const SavedFilters* saved = nullptr;
  if (image != nullptr) {
    m_document = image;
    m_alive = LifeTokenOf(*image);
    AnnotationsOf(*image).AddAnnotationEventListener(this);
    // Without notification the rows go straight into m_rows even while the window is hidden; the
    // grid learns of them all at once from Build or NotifyRowsReset.
    for (const auto& state : AnnotationsOf(*image).GetAnnotations()) AddOrUpdateRow(state.get(), false);
    // Rows of a hidden window are taken over when it shows.
    if (!IsVisible()) {
      // The states move to the queue, but m_graphStates keeps those that want a graph, so their
      // pictures can be fetched before the window is shown.
      m_pending = m_rows;
      m_rows.clear();
    }
    if (const auto it = m_saved.find(image); it != m_saved.end()) saved = &it->second;
    if (saved != nullptr) m_filterText = saved->text;
  }
  // Set while the grid is built and filtered, so that an OnFiltersApplied call in between cannot
  // overwrite the entry that saved points to.
  m_restoring = true;
  if (m_container != nullptr) {
    // The grid is built once, for the first document set after the container exists; later
    // documents only reset its rows.
    if (!m_built) {
      m_grid.Build(m_container, this);
      m_built = true;
    } else {
      NotifyRowsReset();
    }
    // Column filters of another set of columns would filter the wrong ones.
    const bool sameColumns = saved != nullptr && saved->columns == GetColumnCount();
    // Without a usable entry, empty selections are set, which clears those of the previous slide.
    // Example: filters saved with 7 columns are dropped once "region" makes it 8, though the saved
    // text stays.
    m_grid.GetFilterMenu().SetFilters(sameColumns ? saved->selections : qixvFilterSelections{});
  }
  m_restoring = false;
  if (Rocket::Core::Element* input = m_filterBox.GetInput())
    input->SetAttribute("value", Rocket::Core::String(m_filterText));
  ShowNoImage(image == nullptr);
  if (GetDocument() != nullptr) FitContent();
}

// Passing the filter menu its own selections again makes it filter anew, now with the text that
// GetFilterText returns. Before the grid is built the text is just kept.
bool qixvAnnotationList::ApplyFilter(const qixString& text)
{
  m_filterText = text;
  if (m_built) m_grid.GetFilterMenu().SetFilters(m_grid.GetFilterMenu().GetSelections());
  return true;
}

void qixvAnnotationList::OnFiltersApplied()
{
  // Runs during a restore too, so that the slide's annotations match the filters just put back;
  // only the storing below is skipped.
  ApplyGroupHiding();
  qixvImageDocument* document = GetListedDocument();
  if (m_restoring || document == nullptr) return;
  // The token lets SetDocument discard the entry after the document's death, and the column count
  // tells whether the selections still fit.
  m_saved[document] = {m_alive, m_grid.GetFilterMenu().GetSelections(), m_filterText, GetColumnCount()};
}

// Sets the hidden flag of every annotation in the document to match the filters. One that was
// hidden by other means is shown again here unless its row is excluded.
void qixvAnnotationList::ApplyGroupHiding()
{
  qixvImageDocument* document = GetListedDocument();
  if (document == nullptr) return;
  std::set<const qixvState*> excluded;
  // With the setting off the set stays empty, so the loop below shows everything again. Displayed
  // rows whose index lies outside m_rows are passed over.
  if (GetSettingsManager().GetSetting(kGroupHiding).GetBool())
    for (const qixvDisplayedRow& row : m_grid.GetDisplayedRows())
      if (!row.passesFilters && row.row >= 0 && static_cast<std::size_t>(row.row) < m_rows.size())
        excluded.insert(m_rows[static_cast<std::size_t>(row.row)]);
  for (const auto& state : AnnotationsOf(*document).GetAnnotations()) {
    const bool hide = excluded.count(state.get()) != 0;
    // The document is told only of real changes, so a filter run that alters nothing makes no
    // calls to it.
    if (AnnotationsOf(*document).IsAnnotationHidden(state.get()) != hide) AnnotationsOf(*document).SetAnnotationHidden(state.get(), hide);
  }
}

void qixvAnnotationList::OnSettingVariantChanged(int id, const qixVariant& value)
{
  if (id == kIndexes) {
    // Compares with the columns actually present, so that receiving the same value twice neither
    // inserts "region" twice nor removes it when absent.
    const bool shown = std::any_of(GetColumns().begin(), GetColumns().end(),
                                   [](const qixvDataColumn& c) { return c.id == "region"; });
    if (value.GetBool() && !shown)
      InsertColumn({"region", GetLanguageManager().GetTerm("AnnoRegion"), true, 2, 40, true, false, false}, "name");
    else if (!value.GetBool() && shown)
      RemoveColumn("region");
    m_grid.SetTextColumn(GetNameColumn());
    // Selections belong to column positions, which have just shifted, so they are cleared rather
    // than applied to the wrong columns.
    if (m_built) m_grid.GetFilterMenu().SetFilters({});
  } else if (id == kGroupHiding) {
    ApplyGroupHiding();
  }
}

// Serves new and changed states alike: an unknown state is appended, a known one has its row
// refreshed. Pass notify as false only when the grid is told of the rows in another way
// afterwards.
void qixvAnnotationList::AddOrUpdateRow(qixvState* state, bool notify)
{
  // A state without an annotation passes this test and is listed; GetRow copes with the null.
  if (state == nullptr || dynamic_cast<qixCountAnnotation*>(state->GetAnnotation()) != nullptr) return;
  // Its graph is asked for while the window is hidden too.
  if (ShowsGraph(*state)) m_graphStates.insert(state);
  if (notify && !IsVisible()) {
    // A state changed twice while hidden is queued twice. On showing, the first entry adds the row
    // and the second merely refreshes it.
    m_pending.push_back(state);
    return;
  }
  const auto at = std::find(m_rows.begin(), m_rows.end(), state);
  if (at == m_rows.end()) {
    m_rows.push_back(state);
    if (notify) NotifyRowsInserted(static_cast<std::int32_t>(m_rows.size()) - 1, 1);
  } else if (notify) {
    NotifyRowsChanged(static_cast<std::int32_t>(at - m_rows.begin()), 1);
  }
}

// Drops the pointers the list holds to the state, apart from its graph markup, which the callers
// erase. Needed even if the state has no row yet.
void qixvAnnotationList::RemoveRow(qixvState* state)
{
  // Erases all copies, as the queue may hold duplicates.
  m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), state), m_pending.end());
  if (state == m_selected) ClearSelection();
  if (state == m_hovered) m_hovered = nullptr;
  m_graphStates.erase(state);
  const auto at = std::find(m_rows.begin(), m_rows.end(), state);
  if (at == m_rows.end()) return;
  // The index is taken before the erase, which invalidates the iterator. The grid is notified
  // afterwards, so GetRowCount already gives the new count when it asks.
  const auto index = static_cast<std::int32_t>(at - m_rows.begin());
  m_rows.erase(at);
  NotifyRowsRemoved(index, 1);
}

void qixvAnnotationList::OnAnnotationChanged(qixvImageDocument& document, qixvState* state, bool)
{
  if (&document == GetListedDocument()) AddOrUpdateRow(state, true);
}

void qixvAnnotationList::OnAnnotationDeleted(qixvImageDocument& document, qixvState* state, bool)
{
  // m_graphs is not emptied when another document is listed, so the markup is erased before the
  // documents are compared.
  m_graphs.erase(state);
  if (&document == GetListedDocument()) RemoveRow(state);
}

void qixvAnnotationList::OnAnnotationsDeleted(qixvImageDocument& document, const std::vector<qixvState*>& states, bool)
{
  if (&document != GetListedDocument()) return;
  // Each RemoveRow sends its own notification; suspending updates around the loop spares the grid
  // a refresh per row when many go together.
  m_grid.SetUpdatesSuspended(true);
  for (qixvState* state : states) {
    m_graphs.erase(state);
    RemoveRow(state);
  }
  m_grid.SetUpdatesSuspended(false);
}

void qixvAnnotationList::Show(int mode, bool store, bool modal)
{
  // The base runs first, so that IsVisible below tells the outcome of this call.
  qixvGuiWindow::Show(mode, store, modal);
  if (IsVisible() && !m_pending.empty()) {
    // The queue is moved to a local because AddOrUpdateRow can itself append to m_pending; the
    // clear then gives the moved-from vector a definite empty state.
    const std::vector<qixvState*> pending = std::move(m_pending);
    m_pending.clear();
    m_grid.SetUpdatesSuspended(true);
    for (qixvState* state : pending) AddOrUpdateRow(state, true);
    m_grid.SetUpdatesSuspended(false);
  }
  if (GetContent() != nullptr && IsVisible()) GetContent()->Focus();
}

void qixvAnnotationList::Update(qixvRenderDevice&)
{
  m_toolbar->UpdateButtons();
  // An empty token also counts as expired, so m_document has to be tested first; otherwise this
  // would run every frame while nothing is listed.
  if (m_document != nullptr && m_alive.expired()) {
    // The document went without being handed over: nothing of it stays.
    m_document = nullptr;
    // The pointers are only reset here, since the states may have gone with their document and
    // must not be read.
    m_selected = m_hovered = nullptr;
    m_selectedRow = nullptr;
    m_rows.clear();
    m_pending.clear();
    m_graphStates.clear();
    if (m_built) NotifyRowsReset();
    ShowNoImage(true);
  }
  UpdateGraphs();
  if (m_selected == nullptr) return;
  qixvWindowHost* view = View();
  qixvToolManager* tools = view != nullptr ? view->GetTools() : nullptr;
  if (tools == nullptr) return;
  // While a row is marked, the pointer tool is put back each frame if another tool was chosen,
  // because the menu's context state lives in it.
  if (tools->GetCurrentToolId() != qixvToolPointerId) tools->SetTool(qixvToolPointerId, nullptr, true);
  auto* pointer = dynamic_cast<qixvToolPointer*>(tools->GetTool(qixvToolPointerId));
  // The mark lasts exactly as long as the pointer tool keeps this state as its context.
  if (pointer == nullptr || pointer->GetContextState() != m_selected) ClearSelection();
}

// Ends only the list's own mark; the pointer tool's context state is left alone.
void qixvAnnotationList::ClearSelection()
{
  if (m_selectedRow != nullptr) m_selectedRow->SetClass("bdselected", false);
  m_selectedRow = nullptr;
  m_selected = nullptr;
}

// ---------------------------------------------------------------------------
// Rows

qixvDataRow qixvAnnotationList::GetRow(std::int32_t row)
{
  qixvDataRow out;
  // An index out of range gives a row with no cells.
  if (row < 0 || row >= GetRowCount()) return out;
  const qixvState* state = m_rows[static_cast<std::size_t>(row)];
  const qixAnnotation* annotation = state->GetAnnotation();
  const qixString name = annotation != nullptr ? GetLanguageManager().GetTerm(annotation->GetDisplayNameKey()) : "";
  // Each column pushes exactly one cell, an empty one if nothing matches (a length without an
  // annotation, say), so cells stay aligned with the columns whether or not "region" is there.
  for (const qixvDataColumn& column : GetColumns()) {
    qixvDataCell cell;
    if (column.id == "type") {
      // The shape's icon and, for drawn shapes, a swatch of its colour (a
      // pin's icon has its colour already).
      qixString text = "<div class='aeIcon toolbarButtonIcon " +
                       (annotation != nullptr ? annotation->GetIconClass() : qixString()) + "'></div>";
      if (annotation != nullptr && dynamic_cast<const qixBitmapAnnotation*>(annotation) == nullptr)
        text += "<div class='aeSwatch' style='background-color: " + annotation->GetColour().GetHexString() + ";'></div>";
      // The value is the shape's translated name, as the markup is only an icon and a swatch.
      cell = {text, qixVariant(name)};
    } else if (column.id == "name") {
      // An untitled annotation shows the name of its shape instead.
      cell.text = state->GetTitle().empty() ? EscapeXmlText(name) : EscapeXmlText(state->GetTitle());
      cell.value = qixVariant(qixString());
    } else if (column.id == "region") {
      cell = {FormatString("%d", state->GetSerialNumber()), qixVariant(static_cast<std::int64_t>(state->GetSerialNumber()))};
    } else if (column.id == "histogram") {
      // Wanting a graph is not enough: the button waits until UpdateGraphs has stored markup,
      // whose arrival refreshes the row.
      const bool graph = ShowsGraph(*state) && m_graphs.count(state) != 0;
      cell = {graph ? qixString("<div class='aeGraphButton aeGraphButtonOn'></div>") : qixString(),
              qixVariant(qixString(graph ? "1" : "0"))};
    } else if (column.id == "owner") {
      // The friendly name wins; the plain owner name is the fallback when it is empty.
      const qixString& owner =
          state->GetOwnerFriendlyName().empty() ? state->GetOwnerName() : state->GetOwnerFriendlyName();
      cell = {EscapeXmlText(owner), qixVariant(qixString())};
    } else if (column.id == "length" && annotation != nullptr) {
      cell = Measurement(*annotation, 1);
    } else if (column.id == "area" && annotation != nullptr) {
      cell = Measurement(*annotation, 2);
    } else if (column.id == "description") {
      qixString details = EscapeXmlText(state->GetDetails());
      // Comes after the escaping, which would otherwise turn the inserted break tags into visible
      // text.
      ReplaceAll(details, "\n", "<br />");
      cell = {details, qixVariant(qixString())};
    }
    out.cells.push_back(cell);
  }
  return out;
}

void qixvAnnotationList::OnRowCreated(std::int32_t row, Rocket::Core::Element* element)
{
  // Bound once per row element and released in OnRowRemoved; updates of the row must not bind it
  // again.
  AddEventListener(element, "click", false);
  OnRowUpdated(row, element);
}

void qixvAnnotationList::OnRowUpdated(std::int32_t row, Rocket::Core::Element* element)
{
  if (row < 0 || row >= GetRowCount() || element == nullptr) return;
  const qixvState* state = m_rows[static_cast<std::size_t>(row)];
  const qixString markup = GetGraphMarkup(state);
  if (!markup.empty()) {
    PutGraph(element, markup);
  } else if (Rocket::Core::Element* graph = FirstWithClass(element, "aeGraph")) {
    // A row whose state no longer has a graph to show loses the picture an earlier update put
    // there.
    if (graph->GetParentNode() != nullptr) graph->GetParentNode()->RemoveChild(graph);
  }
}

// ---------------------------------------------------------------------------
// Graphs

qixString qixvAnnotationList::GetGraphMarkup(const qixvState* state) const
{
  // Tests the flags as well as the map, so a graph switched off disappears even if its markup has
  // not been erased yet.
  const auto it = state != nullptr && ShowsGraph(*state) ? m_graphs.find(state) : m_graphs.end();
  return it != m_graphs.end() ? it->second : qixString();
}

void qixvAnnotationList::PutGraph(Rocket::Core::Element* row, const qixString& markup) const
{
  Rocket::Core::Element* graph = FirstWithClass(row, "aeGraph");
  // An existing graph element is reused, so the display setting made by the graph button survives
  // a new picture. Equal markup is not set again, which avoids rebuilding its children.
  if (graph == nullptr) graph = CreateChildElement(row, "", "aeGraph", "div");
  if (graph != nullptr && qixString(graph->GetInnerRML()) != markup) graph->SetInnerRML(Rocket::Core::String(markup));
}

void qixvAnnotationList::UpdateGraphs()
{
  qixvImageDocument* document = GetListedDocument();
  const qixvImageDocumentParts* parts = document != nullptr ? PartsOf(*document) : nullptr;
  if (parts == nullptr || !parts->graphMarkup) return;
  // Only the rows that asked for a graph: a frame over thousands of plain
  // annotations touches none of them.
  const auto changed = [this](const qixvState* state) {
    // A state still waiting in m_pending has no row; its markup is stored all the same and used
    // once the row is made.
    const auto at = std::find(m_rows.begin(), m_rows.end(), state);
    if (at != m_rows.end()) NotifyRowsChanged(static_cast<std::int32_t>(at - m_rows.begin()), 1);
  };
  // The grid calls set off by changed must not add to or remove from m_graphStates, which is being
  // iterated.
  for (qixvState* state : m_graphStates) {
    if (!ShowsGraph(*state)) {
      // The erase succeeds only once, so the row is refreshed on the first frame after the flags
      // went off and not on each one after.
      if (m_graphs.erase(state) != 0) changed(state);
      continue;
    }
    // The view's graphs request a new picture when the adjustments, the
    // plane or the shape changed, and keep the markup of the last one.
    float widthDp = 0.0f;
    const qixString markup = parts->graphMarkup(*document, *state, widthDp);
    // Empty markup means no picture yet; the last one stays in place meanwhile.
    if (markup.empty()) continue;
    // The first access creates an empty string, which differs from the non-empty markup, so a
    // first picture always counts as a change.
    qixString& kept = m_graphs[state];
    if (kept == markup) continue;
    // Stored before the notification, because the row's refresh reads m_graphs.
    kept = markup;
    changed(state);
  }
}

void qixvAnnotationList::OnRowRemoved(std::int32_t, Rocket::Core::Element* element)
{
  // Only the element is forgotten. The state stays selected, with its menu, although its row
  // element is gone.
  if (element == m_selectedRow) m_selectedRow = nullptr;
  RemoveBindingsWithin(element);
}

// Columns other than "length" and "area" offer no preset values, and neither does an index out of
// range.
std::vector<qixvFilterValue> qixvAnnotationList::GetFilterValues(std::int32_t column)
{
  std::vector<qixvFilterValue> values;
  if (column < 0 || column >= GetColumnCount()) return values;
  const qixString& id = GetColumns()[static_cast<std::size_t>(column)].id;
  if (id != "length" && id != "area") return values;
  const bool area = id == "area";
  constexpr std::size_t n = std::size(kRanges);
  for (std::size_t i = 0; i < n; ++i) {
    const double low = area ? kRanges[i].area : kRanges[i].length;
    const auto text = [area](double v) { return area ? FormatArea(v) : Length(v); };
    // Example for lengths: "medium" (i = 2) runs from 100000 to 1000000 nm, the bound of "large";
    // "gigantic" (i = 5) has no successor and becomes "> " with 100000000 nm.
    const qixString argument = i + 1 < n ? text(low) + " - " + text(area ? kRanges[i + 1].area : kRanges[i + 1].length)
                                         : "> " + text(low);
    values.push_back({kRanges[i].id, "[" + qixString(kRanges[i].key) + "|" + argument + "]",
                      area ? qixVariant(low) : qixVariant(static_cast<std::int64_t>(low))});
  }
  return values;
}

// Finds the state by comparing elements row by row. The row must not be null, as a row without an
// element could then match; both callers check this.
qixvState* qixvAnnotationList::StateOfRow(Rocket::Core::Element* row) const
{
  // Only the shown page's rows have elements.
  const std::int32_t count = std::min(m_grid.GetRowCount(), static_cast<std::int32_t>(m_rows.size()));
  for (std::int32_t index = 0; index < count; ++index)
    if (m_grid.GetRowElement(index) == row) return m_rows[static_cast<std::size_t>(index)];
  return nullptr;
}

void qixvAnnotationList::ProcessEvent(Rocket::Core::Event& event)
{
  Rocket::Core::Element* target = event.GetTargetElement();
  Rocket::Core::Element* current = event.GetCurrentElement();
  if ((event == "mouseover" || event == "mouseout") && target != nullptr) {
    Rocket::Core::Element* row = target;
    while (row != nullptr && !row->IsClassSet("dataRow")) row = row->GetParentNode();
    // The header carries the row class too and has no state. Moving between cells of one row
    // clears the mark on mouseout and sets it again on the next mouseover.
    if (row != nullptr && !row->IsClassSet("dataHeader"))
      m_hovered = event == "mouseover" ? StateOfRow(row) : nullptr;
  } else if (event == "click" && current != nullptr && current->IsClassSet("dataRow") && target != nullptr &&
             target->IsClassSet("aeGraphButtonOn")) {
    // Handled ahead of the plain row click, so pressing the graph button does not also fly the
    // view to the annotation.
    if (Rocket::Core::Element* graph = FirstWithClass(current, "aeGraph")) {
      const Rocket::Core::Property* display = graph->GetProperty("display");
      // With no display property set, the graph counts as shown, so the first click hides it.
      const bool shown = display == nullptr || !display->IsKeyword("none");
      graph->SetProperty("display", shown ? "none" : "block");
    }
  } else if (event == "click" && current != nullptr && current->IsClassSet("dataRow")) {
    qixvState* state = StateOfRow(current);
    qixvImageDocument* document = GetListedDocument();
    if (state != nullptr && document != nullptr) {
      // A click that carries no button gives -1 and so opens the menu instead of moving the view.
      const int button = event.GetParameter<int>("button", -1);
      if (button == 0) {
        AnnotationsOf(*document).GoToAnnotation(state);
      } else {
        // Takes the mark off the previous row before the fields are overwritten; afterwards its
        // element would be unknown.
        ClearSelection();
        m_selected = state;
        m_selectedRow = current;
        current->SetClass("bdselected", true);
        const int x = event.GetParameter<int>("mouse_x", 0), y = event.GetParameter<int>("mouse_y", 0);
        qixvWindowHost* view = View();
        qixvToolManager* tools = view != nullptr ? view->GetTools() : nullptr;
        if (tools != nullptr) {
          if (tools->GetCurrentToolId() != qixvToolPointerId) tools->SetTool(qixvToolPointerId, nullptr, true);
          if (auto* pointer = dynamic_cast<qixvToolPointer*>(tools->GetTool(qixvToolPointerId))) {
            // Has to be set before the next Update, which clears the selection if the pointer
            // tool's context is not this state.
            pointer->SetContextState(state);
            pointer->GetAnnotationMenu().ShowForAnnotation(x, y, 1, *state, nullptr);
          }
        }
      }
    }
  }
  // The base window receives every event as well, including those handled above.
  qixvGuiWindow::ProcessEvent(event);
}
