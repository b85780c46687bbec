/*
 * Keeps the count model bound to one image document at a time and turns window events into
 * counting, deletion, paging and column edits. SetDocument is the centre: it lets go of the old
 * document, takes a snapshot of the new one's image grid, binds the model and passes the row count
 * to the page bar. Update then looks for an expired life token or a snapshot that no longer
 * matches, and unbinds or binds again. The flag m_counting is shared by the toolbar, the tool
 * callbacks and the Escape key.
 */
#include "viewer/tools/qixvCountTracker.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/annotationtools/qixvToolCounter.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/documents/qixvDocumentAnnotations.h"
#include "viewer/documents/qixvDocumentExports.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/documents/qixvImageGrid.h"
#include "viewer/gui/qixvElementHelpers.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int32_t kEscapeKey = 81;

}  // namespace

// The toolbar receives the tracker while it is still being constructed; its constructor just keeps
// the reference and calls nothing on it.
qixvCountTracker::qixvCountTracker(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages)
    : qixvGuiWindow(view, settings, languages, true),
      qixvCountModel(settings, languages),
      qixSettingsChangeListener(&settings, std::vector<int>{kCountRatioSetting, kGridSpacingSetting}),
      m_toolbar(view, *this),
      m_menu(this)
{
  // The grid must page by the same constant that the page arithmetic below uses, or the arrows and
  // the label would disagree with the rows shown.
  m_grid.SetPageSize(kPageSize);
}

qixvCountTracker::~qixvCountTracker()
{
  // The token goes first, so a callback that checks it finds the tracker gone before anything else
  // is taken down.
  m_lifeToken.reset();
  Unbind();
  RemoveAllEventBindings(m_pageBindings);
  // The bar hangs beside the content element, under its parent, so it is taken out here
  // explicitly.
  if (m_pageBar != nullptr && m_pageBar->GetParentNode() != nullptr) m_pageBar->GetParentNode()->RemoveChild(m_pageBar);
}

void qixvCountTracker::BuildContent()
{
  SetIcon("count");
  Rocket::Core::ElementDocument* document = GetDocument();
  if (Rocket::Core::Element* head = qixvGui::FindDescendantById(document, "toolbarholder"))
    m_toolbar.Build(head);
  m_listElement = qixvGui::FindDescendantById(document, "countlist");
  try {
    if (GetContext() != nullptr) m_menu.CreateAsRoot(GetContext());
  } catch (const qixException& e) {
    // The window works without its column menu.
    LogMessage("The count tracker's column menu could not be made: " + e.GetMessage());
  }
  // Hovering and Escape are heard at the document rather than at the rows, so rows that paging
  // creates and removes need no hover listeners of their own.
  AddEventListener(document, "mouseover", false);
  AddEventListener(document, "mouseout", false);
  AddEventListener(document, "keyup", false);
  // This comes after m_listElement is set, because ShowNoImage hides the list through that
  // pointer.
  ShowNoImage(true);
}

void qixvCountTracker::ShowNoImage(bool shown)
{
  if (GetDocument() == nullptr) return;
  if (Rocket::Core::Element* noImage = qixvGui::FindDescendantById(GetDocument(), "noimage"))
    noImage->SetProperty("display", shown ? "block" : "none");
  if (m_listElement != nullptr) m_listElement->SetProperty("display", shown ? "none" : "block");
}

// ---------------------------------------------------------------------------
// The document

qixvImageDocument* qixvCountTracker::GetBoundDocument() const
{
  // An expired token gives null even while m_document still holds the old pointer. Update relies
  // on that difference to notice a document that went away.
  return m_documentAlive.expired() ? nullptr : m_document;
}

// Reduces the image grid to what the rows depend on. The anchor is the centre, moved by half a
// cell when the number of columns or rows is odd: with a centre x of 100 and cells 10 wide, 4
// columns give 100 and 5 give 105. Growing from 5 to 7 columns around the same centre therefore
// leaves the snapshot equal and causes no new binding.
qixvCountTracker::GridSnapshot qixvCountTracker::TakeSnapshot(const qixvImageGrid& grid)
{
  GridSnapshot s;
  s.shown = grid.IsShown() && grid.GetColumns() > 0 && grid.GetRows() > 0;
  const qixvGridPoint centre = grid.GetCentre();
  s.anchorX = centre.x + (grid.GetColumns() % 2 != 0 ? grid.GetCellWidth() / 2 : 0.0f);
  s.anchorY = centre.y + (grid.GetRows() % 2 != 0 ? grid.GetCellHeight() / 2 : 0.0f);
  s.cellSizeNm = grid.GetSpacing();
  return s;
}

// Leaves the model as it is; SetDocument follows up with Bind. The listener is taken off only
// while the document is alive, as the stored pointer must not be used after that.
void qixvCountTracker::Unbind()
{
  if (qixvImageDocument* document = GetBoundDocument()) AnnotationsOf(*document).RemoveAnnotationEventListener(this);
  m_document = nullptr;
  m_documentAlive.reset();
  m_hoveredKey.clear();
}

void qixvCountTracker::SetDocument(qixvDocument* document, bool force)
{
  auto* image = ImageDocumentOf(document);
  // A null request is skipped only when m_document is null too. If the pointer is still set but
  // its token has expired, the call goes on and clears the leftovers.
  if (!force && image == GetBoundDocument() && (image != nullptr || m_document == nullptr)) return;
  // Counting ends when the document is taken away, but not on a forced null, which Update uses as
  // the first half of a rebind.
  if (image == nullptr && !force && m_counting) ToggleCounting();
  Unbind();
  // Zeroing the count first makes the coming row count differ from it: 61 rows after this reset
  // make SetRowCount measure the label again, even if the last document had 61 as well.
  m_rowCount = 0;
  UpdatePagination(0);
  if (image == nullptr) {
    Bind({});
    ShowNoImage(true);
    if (GetDocument() != nullptr) FitContent();
    return;
  }
  m_document = image;
  m_documentAlive = LifeTokenOf(*image);
  AnnotationsOf(*image).AddAnnotationEventListener(this);
  // Update compares against this snapshot, so it is taken from the same grid state that the scope
  // below is filled from.
  m_snapshot = TakeSnapshot(GridOf(*image));
  ShowNoImage(false);
  // The data grid is built with the first image document and then kept; later documents just bind
  // new contents to it.
  if (m_listElement != nullptr && !m_gridBuilt) {
    m_grid.Build(m_listElement, this);
    m_gridBuilt = true;
    // The window pages with its own bar.
    if (Rocket::Core::Element* bar = m_grid.GetPagingBar()) bar->SetProperty("display", "none");
  }
  Scope scope;
  scope.document = image;
  scope.annotations = &AnnotationsOf(*image).GetAnnotations();
  // A hidden image grid, or one without columns or rows, is passed as null.
  scope.grid = m_snapshot.shown ? &GridOf(*image) : nullptr;
  scope.cellSizeNm = m_snapshot.cellSizeNm;
  // Updates are held back while the model is bound, so the grid does not refresh from a
  // half-changed set of rows.
  if (m_gridBuilt) m_grid.SetUpdatesSuspended(true);
  Bind(scope);
  if (m_gridBuilt) {
    m_grid.SetUpdatesSuspended(false);
    if (Rocket::Core::Element* bar = m_grid.GetPagingBar()) bar->SetProperty("display", "none");
  }
  // Reports the count directly once updates run again. If the grid has already reported the same
  // number through OnVisibleRowCount, this changes nothing.
  SetRowCount(GetRowCount());
  if (GetDocument() != nullptr) FitContent();
}

void qixvCountTracker::Update(qixvRenderDevice&)
{
  if (m_document != nullptr && m_documentAlive.expired()) {
    // The document went without being handed over.
    m_document = nullptr;
    // Must follow the clearing of m_document, so that the tool change made here no longer finds
    // the old pointer in the tracker.
    if (m_counting) ToggleCounting();
    Bind({});
    ShowNoImage(true);
  }
  m_toolbar.UpdateButtons();
  qixvImageDocument* document = GetBoundDocument();
  if (document == nullptr) return;
  if (TakeSnapshot(GridOf(*document)) == m_snapshot) return;
  // The forced null unbinds without ending counting, so a user who moves or respaces the grid
  // while counting can carry on. The second call binds the same document with a fresh snapshot.
  SetDocument(nullptr, true);
  SetDocument(&AsDocument(*document), true);
}

void qixvCountTracker::OnSettingVariantChanged(int id, const qixVariant&)
{
  if (id == kGridSpacingSetting && IsGridMode()) Rebuild();
}

// ---------------------------------------------------------------------------
// Counting, deleting, exporting

void qixvCountTracker::ToggleCounting()
{
  // The flag flips first: the counter tool, left while counting is already
  // off, does not toggle again.
  m_counting = !m_counting;
  // Without a tool manager the flag and the toolbar still change; just the tool steps are left
  // out.
  qixvToolManager* tools = m_links.tools ? m_links.tools() : nullptr;
  if (tools != nullptr) {
    if (m_counting) {
      try {
        // Marks placed while annotations are hidden could not be seen. A failure here is logged
        // and counting starts all the same.
        GetSettingsManager().SetSetting(kAnnotationsShownSetting, qixVariant(true));
      } catch (const qixException& e) {
        LogMessage("Annotations not shown for counting: " + e.GetMessage());
      }
      tools->SetTool(qixvToolCounterId, nullptr, true);
      m_lastModifiers = 0;
    } else {
      // When the user has already gone back to the pointer, it is not set a second time.
      if (tools->GetCurrentToolId() != qixvToolPointerId) tools->SetTool(qixvToolPointerId, nullptr, true);
      tools->EndAnnotationEdit();
    }
  }
  m_toolbar.SetCountingState();
}

// Clears the flag directly instead of calling ToggleCounting, which would choose the pointer tool
// over the tool the user has just picked.
void qixvCountTracker::OnCounterLeft()
{
  if (!m_counting) return;
  m_counting = false;
  m_toolbar.SetCountingState();
}

void qixvCountTracker::OnModifierKeys(std::int32_t modifiers)
{
  if (!m_counting) return;
  m_toolbar.SetMousePair(modifiers);
  qixvToolManager* tools = m_links.tools ? m_links.tools() : nullptr;
  auto* counter = tools != nullptr ? dynamic_cast<qixvToolCounter*>(tools->GetTool(qixvToolCounterId)) : nullptr;
  if (counter == nullptr) return;
  // The indicator and the tool both take their pair from PairFor, so what is shown matches what is
  // placed. The numbers are list positions, not class ids: Ctrl gives 2 and 3, which stand for
  // classes 11 and 12.
  const qixvCountToolbar::Pair pair = qixvCountToolbar::PairFor(modifiers);
  counter->leftClass = pair.left;
  counter->rightClass = pair.right;
}

void qixvCountTracker::ConfirmDeleteAll()
{
  if (GetBoundDocument() == nullptr) return;
  // Nothing is deleted here; the tracker passes itself as listener and the answer arrives in
  // OnMessageBoxResult.
  qixvMessageBox* box = m_links.messageBox ? m_links.messageBox() : nullptr;
  if (box != nullptr) box->Show(this, "[CountDeleteAll]", "info", {"Ok", "Cancel"}, "[CountDeleteAllConfirm]", true);
}

void qixvCountTracker::OnMessageBoxResult(const qixString&, const qixString& button)
{
  if (button != "ok") return;
  // The document is looked up again, because it may have gone while the box was open.
  if (qixvImageDocument* document = GetBoundDocument()) {
    // The marks are copied into a list first, so the deletion works on a fixed list even if
    // annotation events change the model's own set meanwhile.
    const std::vector<qixvState*> marks(GetAllMarks().begin(), GetAllMarks().end());
    if (!marks.empty()) AnnotationsOf(*document).DeleteAnnotations(marks);
  }
  Rebuild();
}

void qixvCountTracker::ExportCounts()
{
  if (qixvImageDocument* document = GetBoundDocument()) ExportsOf(*document).ExportCounts();
}

qixvState* qixvCountTracker::GetHoveredAnnotation() const
{
  qixvImageDocument* document = GetBoundDocument();
  if (document == nullptr || m_hoveredKey.empty()) return nullptr;
  // The pointer is turned into text with the same format that OnRowCreated uses for "rowkey"; the
  // two formats must stay alike or no row is ever found. The key itself is never turned back into
  // a pointer.
  for (const qixvCountRow& row : GetContainerRows())
    if (FormatString("%p", static_cast<const void*>(row.annotation)) == m_hoveredKey) return row.annotation;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Rows and paging

void qixvCountTracker::OnRowCreated(std::int32_t row, Rocket::Core::Element* element)
{
  // The listener sits on the row, so a click on any part of it arrives with the row as current
  // element. OnRowRemoved takes the binding off again.
  AddEventListener(element, "click", false);
  // Container rows name their state, for the hover highlight.
  if (row >= 0 && row < static_cast<std::int32_t>(GetContainerRows().size())) {
    element->SetClass("annotationEntry", true);
    element->SetAttribute("rowkey", FormatString("%p", static_cast<const void*>(
                                                           GetContainerRows()[static_cast<std::size_t>(row)].annotation)));
  }
}

void qixvCountTracker::OnRowRemoved(std::int32_t, Rocket::Core::Element* element) { RemoveBindingsWithin(element); }

void qixvCountTracker::SetRowCount(std::int32_t count)
{
  if (count != m_rowCount) UpdatePagination(count);
}

// The first call that finds a content element builds the bar; later calls just refresh it. The
// count is stored before either path, since RefreshPagination reads it from the member.
void qixvCountTracker::UpdatePagination(std::int32_t count)
{
  const bool changed = count != m_rowCount;
  m_rowCount = count;
  if (m_pageBar != nullptr) {
    RefreshPagination(changed);
    return;
  }
  Rocket::Core::Element* content = GetContent();
  if (content == nullptr || content->GetParentNode() == nullptr) return;
  m_pageBar = CreateChildElement(content->GetParentNode(), "browserPagination", qixString(), "div");
  AddEventBinding(m_pageBindings, CreateChildElement(m_pageBar, "paginationLeft", "paginationLeft left", "div"), "click",
                  this, false);
  CreateChildElement(m_pageBar, "", "paginationLeft leftDisabled", "div");
  m_pageLabel = CreateChildElement(m_pageBar, "paginationPage", qixString(), "div");
  RefreshPagination(true);
  AddEventBinding(m_pageBindings, CreateChildElement(m_pageBar, "paginationRight", "paginationRight right", "div"),
                  "click", this, false);
  CreateChildElement(m_pageBar, "", "paginationRight rightDisabled", "div");
}

void qixvCountTracker::RefreshPagination(bool measure)
{
  if (m_pageBar == nullptr || m_pageLabel == nullptr) return;
  m_pageBar->SetProperty("display", m_rowCount > kPageSize ? "block" : "none");
  if (m_rowCount <= kPageSize) return;
  // Rounds up: 61 and 120 rows give 2 pages, 121 give 3. With 60 rows or fewer the bar is hidden
  // and this line is not reached.
  const std::int32_t pages = (m_rowCount - 1) / kPageSize + 1;
  if (measure) {
    // The width is measured with the last page number on both sides, for example "12 / 12", and
    // then fixed, so the bar keeps its size while the user pages from 1 to 12.
    m_pageLabel->SetInnerRML(FormatString("%d / %d", pages, pages));
    m_pageLabel->SetProperty("width", "100%");
    // The layout has to be brought up to date before the text's width is read, or the offset width
    // would belong to the earlier text.
    if (GetDocument() != nullptr) GetDocument()->UpdateLayout();
    Rocket::Core::Element* first = m_pageLabel->GetFirstChild();
    m_pageLabelWidth = first != nullptr ? first->GetOffsetWidth() : 0.0f;
  }
  m_pageLabel->SetProperty("width", qixvGui::Length(m_pageLabelWidth, "px"));
  m_pageBar->SetProperty("width", qixvGui::Length(m_pageLabelWidth + static_cast<float>(DpToPixels(56.0f)), "px"));
  // The grid counts pages from 0, the label from 1.
  m_pageLabel->SetInnerRML(FormatString("%d / %d", m_grid.GetPage() + 1, pages));
}

bool qixvCountTracker::IsPaginationShown() const
{
  return m_pageBar != nullptr && qixvGui::IsShownInWindow(m_pageBar);
}

qixString qixvCountTracker::GetPageText() const
{
  return IsPaginationShown() && m_pageLabel != nullptr ? qixvDataView::TextContent(m_pageLabel) : qixString();
}

// ---------------------------------------------------------------------------
// Events

void qixvCountTracker::ProcessEvent(Rocket::Core::Event& event)
{
  Rocket::Core::Element* current = event.GetCurrentElement();
  Rocket::Core::Element* target = event.GetTargetElement();
  const qixString type = event.GetType();
  const bool bound = GetBoundDocument() != nullptr;
  if (type == "click" && bound && current != nullptr && event.GetParameter<int>("button", -1) == 0) {
    const qixString id = current->GetId();
    // The close element of a row's "new" cell (the row hears the click;
    // the target may be a part of the close element).
    Rocket::Core::Element* close = target;
    while (close != nullptr && close != current && !close->IsClassSet("ceClose")) close = close->GetParentNode();
    // The climb also ends at the row itself, or at null. Neither is a close element, so the click
    // then falls through to the paging test.
    if (close == nullptr || !close->IsClassSet("ceClose")) close = nullptr;
    if (close != nullptr && close->GetParentNode() != nullptr) {
      Rocket::Core::Element* parent = close->GetParentNode();
      // The id of the cell around the close element selects the marks to delete.
      const std::vector<qixvState*> marks = GetRowMarks(qixString(parent->GetId()));
      if (!marks.empty()) AnnotationsOf(*GetBoundDocument()).DeleteAnnotations(marks);
      parent->SetClass("hideCount", true);
      event.StopPropagation();
      // The hover key is dropped, so no container stays highlighted after its marks were deleted.
      m_hoveredKey.clear();
    } else if (EqualsNoCase(id, "paginationLeft") || EqualsNoCase(id, "paginationRight")) {
      const std::int32_t page = m_grid.GetPage();
      // Pages are held between 0 and the last index. With 130 rows the last index is 129 / 60 = 2;
      // with no rows, -1 / 60 is 0 in integer division, so the page stays at 0.
      const std::int32_t next = EqualsNoCase(id, "paginationLeft") ? std::max(0, page - 1)
                                                                    : std::min((m_rowCount - 1) / kPageSize, page + 1);
      if (next != page) {
        m_grid.SetPage(next);
        m_grid.UpdateRows();
      }
      // Only the page number changed, so the label width measured earlier is used again.
      RefreshPagination(false);
    }
  } else if ((type == "mouseover" || type == "mouseout") && bound && target != nullptr) {
    Rocket::Core::Element* entry = target;
    while (entry != nullptr && !entry->IsClassSet("annotationEntry")) entry = entry->GetParentNode();
    // Moving between parts of one row sends a mouseout and then a mouseover; the second sets the
    // key again, so the row stays hovered.
    if (entry != nullptr) m_hoveredKey = type == "mouseover" ? qixString(entry->GetAttribute("rowkey", "")) : qixString();
  } else if (type == "keyup" && m_counting && event.GetParameter<int>("key_identifier", 0) == kEscapeKey) {
    ToggleCounting();
  }
  qixvGuiWindow::ProcessEvent(event);
}

// ---------------------------------------------------------------------------
// Columns

void qixvCountTracker::OpenEditor(const qixString& caption, const qixString& kind, std::int32_t index)
{
  qixvCountTrackerColumnEditor* editor = m_links.columnEditor ? m_links.columnEditor() : nullptr;
  if (editor != nullptr) editor->Open(this, caption, kind, index);
}

void qixvCountTracker::OnAddColumnClicked() { OpenEditor(qixString(), qixString(), 0); }

void qixvCountTracker::OnColumnContextClick(Rocket::Core::Event& event, std::int32_t column)
{
  // Just user columns have a menu; a right click on another header does nothing.
  if (column < 0 || column >= GetColumnCount() || !IsUserColumn(GetColumns()[static_cast<std::size_t>(column)])) return;
  Rocket::Core::Element* header = event.GetCurrentElement();
  if (header == nullptr) return;
  const Rocket::Core::Vector2f at = header->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  float left = at.x;
  // A header scrolled out to the left would open the menu outside the list: with the header at -20
  // and the content at 10, the menu opens at 10.
  if (GetContent() != nullptr) left = std::max(left, GetContent()->GetAbsoluteOffset(Rocket::Core::Box::BORDER).x);
  const auto x = static_cast<std::int32_t>(left);
  const auto y = static_cast<std::int32_t>(at.y + header->GetOffsetHeight());
  // Has to be remembered, because OnMenuItem is told the chosen item but not the column.
  m_menuColumn = column;
  m_menu.Show(x, y, 4);
}

void qixvCountTracker::OnMenuItem(qixvMenu*, const qixString& id, std::int32_t, Rocket::Core::Element*,
                                  Rocket::Core::Element*)
{
  // The index is checked again, since the columns may have changed while the menu was open.
  if (m_menuColumn < 0 || m_menuColumn >= GetColumnCount()) return;
  // A copy, not a reference: the steps below can change the list of columns.
  const qixvDataColumn column = GetColumns()[static_cast<std::size_t>(m_menuColumn)];
  const std::vector<qixString> parts = SplitColumnId(column.id);
  const qixString kind = parts.size() >= 3 ? parts[2] : qixString();
  // Editing passes the column's index, while duplicating passes 0, which the editor treats as a
  // new column filled in with the old caption and kind.
  if (id == "editColumn")
    OpenEditor(column.caption, kind, m_menuColumn);
  else if (id == "duplicateColumn")
    OpenEditor(column.caption, kind, 0);
  else if (id == "removeColumn")
    RemoveUserColumn(m_menuColumn);
}
