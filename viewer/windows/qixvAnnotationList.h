#pragma once
// qixvAnnotationList: the window ("annotationlist") that lists the
// annotations of the active image document as the rows of a data grid, one
// row per state (count marks are never listed), in the document's order.
// Hovering a row marks its state; a left click flies the view to it, any
// other click marks the row "bdselected" and opens the annotation's menu on
// the pointer tool (the mark goes on the first frame after the menu
// forgot the state). Changes that arrive while the window is hidden are
// queued and applied when it is shown.
//
// Columns: "type", ("region" while setting 30 is on), "name",
// "histogram", "owner", "length", "area", "description"; every text from a
// user (titles, details, owner names) is escaped before it becomes cell
// markup. The "length" and "area" columns offer the ranges "tiny" ...
// "gigantic" as filters. The filter box in the window's head searches the
// name column; each slide keeps its own filter text and column filters
// while the list shows another one (column filters are dropped when the
// columns changed meanwhile). With setting 31 on, the annotations whose
// rows the filters exclude are hidden on the slide.
//
// Graphs: a row whose annotation shows a histogram or line profile gets a
// graph button once the view's graph is ready; the button shows or hides
// the picture in the row.
//
// The toolbar (qixvAnnotationListToolbar) sits in the head as well; the
// grid's own paging bar pages by 60 rows.
//
// Main thread only; one per view, made by the view's window set. The
// listed document is followed through its life token, so a document that
// went without being handed over is never touched again.
#include "foundation/qixSettingsManager.h"
#include "viewer/gui/qixvDocumentWindow.h"
#include "viewer/documents/qixvAnnotationEventListener.h"
#include "viewer/gui/qixvDataSource.h"
#include "viewer/gui/qixvDataView.h"
#include "viewer/gui/qixvFilterBox.h"
#include "viewer/gui/qixvGuiWindow.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

class qixvAnnotationListToolbar;
class qixvImageDocument;
class qixvState;
class qixvWindowHost;

class qixvAnnotationList final : public qixvGuiWindow,
                                 public qixvAnnotationEventListener,
                                 public qixvDataSource,
                                 public qixvDocumentWindow,
                                 public qixSettingsChangeListener,
                                 public qixvCustomWindowFilter {
 public:
  // Addressable.
  qixvAnnotationList(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages);
  ~qixvAnnotationList() override;
  qixString GetName() const override { return "annotationlist"; }
  // Icon "annoList"; the grid's container "annotationlist".
  void BuildContent() override;
  void ProcessEvent(Rocket::Core::Event& event) override;
  // The window's show, then the queued changes when it is shown.
  void Show(int mode, bool store, bool modal) override;
  using qixvGuiWindow::Show;
  // The toolbar's states, the graphs that arrived, the selection's end
  // once the annotation menu forgot its state; a listed document that went
  // is dropped.
  void Update(qixvRenderDevice& device) override;

  // qixvDocumentWindow: the active document's image document is listed.
  void SetDocument(qixvDocument* document) override;

  // qixvAnnotationEventListener
  void OnAnnotationsDeleted(qixvImageDocument& document, const std::vector<qixvState*>& states, bool flag) override;
  void OnAnnotationDeleted(qixvImageDocument& document, qixvState* state, bool temporary) override;
  void OnAnnotationChanged(qixvImageDocument& document, qixvState* state, bool flag) override;

  // qixvDataSource
  qixvDataRow GetRow(std::int32_t row) override;
  std::int32_t GetRowCount() override { return static_cast<std::int32_t>(m_rows.size()); }
  void OnRowCreated(std::int32_t row, Rocket::Core::Element* element) override;
  void OnRowRemoved(std::int32_t row, Rocket::Core::Element* element) override;
  void OnRowUpdated(std::int32_t row, Rocket::Core::Element* element) override;
  std::vector<qixvFilterValue> GetFilterValues(std::int32_t column) override;
  qixString GetFilterText() override { return m_filterText; }
  // Hides the excluded annotations (setting 31) and keeps the slide's
  // filters.
  void OnFiltersApplied() override;

  // qixvCustomWindowFilter: the filter box's text (lower case).
  bool ApplyFilter(const qixString& text) override;
  // Settings 30 (the "region" column) and 31 (hiding by the filters).
  void OnSettingVariantChanged(int id, const qixVariant& value) override;

  // The grid column the free text searches: "name".
  std::int32_t GetNameColumn() const;
  qixvAnnotationListToolbar* GetToolbar() const { return m_toolbar.get(); }
  qixvFilterBox& GetFilterBox() { return m_filterBox; }
  // The graph markup shown for the state, empty while none.
  qixString GetGraphMarkup(const qixvState* state) const;

  qixvImageDocument* GetListedDocument() const;
  const std::vector<qixvState*>& GetRowStates() const { return m_rows; }
  // The state of the row under the pointer; none while the list is hidden
  // (a list closed under the pointer gets no mouseout, and its row would
  // keep its annotation highlighted, tooltip and all, wherever the pointer
  // went).
  qixvState* GetHoveredState() const { return IsVisible() ? m_hovered : nullptr; }
  qixvState* GetSelectedState() const { return m_selected; }
  qixvDataView& GetGrid() { return m_grid; }

 private:
  qixvWindowHost* View() const;
  void AddOrUpdateRow(qixvState* state, bool notify);
  void RemoveRow(qixvState* state);
  qixvState* StateOfRow(Rocket::Core::Element* row) const;
  void ClearSelection();
  void ShowNoImage(bool shown);
  void Detach();
  void ApplyGroupHiding();
  void UpdateGraphs();
  void PutGraph(Rocket::Core::Element* row, const qixString& markup) const;

  qixvImageDocument* m_document = nullptr;
  std::weak_ptr<int> m_alive;
  std::vector<qixvState*> m_rows;
  std::vector<qixvState*> m_pending;
  qixvDataView m_grid;
  Rocket::Core::Element* m_container = nullptr;
  qixvState* m_hovered = nullptr;
  qixvState* m_selected = nullptr;
  Rocket::Core::Element* m_selectedRow = nullptr;
  bool m_built = false;

  std::unique_ptr<qixvAnnotationListToolbar> m_toolbar;
  qixvFilterBox m_filterBox;
  qixString m_filterText;
  // While a slide's filters are put back, applying them stores nothing.
  bool m_restoring = false;
  struct SavedFilters {
    std::weak_ptr<int> alive;
    qixvFilterSelections selections;
    qixString text;
    std::int32_t columns = -1;
  };
  std::map<const qixvImageDocument*, SavedFilters> m_saved;
  std::map<const qixvState*, qixString> m_graphs;
  // The listed states that asked for a graph when they arrived or changed:
  // the only ones each frame looks at. They stay while listed, since an
  // edit turns the flags off and a cancel back on without a notice.
  std::set<qixvState*> m_graphStates;
};
