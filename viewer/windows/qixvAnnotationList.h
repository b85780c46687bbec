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
// Columns: "type", "name", "histogram", "owner", "length", "area",
// "description"; every text from a user (titles, details, owner names) is
// escaped before it becomes cell markup. The "length" and "area" columns
// offer the ranges "tiny" ... "gigantic" as filters.
//
// Main thread only; one per view, made by the view's window set. The
// listed document is followed through its life token, so a document that
// went without being handed over is never touched again.
#include "viewer/app/qixvViewWindowSet.h"
#include "viewer/documents/qixvAnnotationEventListener.h"
#include "viewer/gui/qixvDataSource.h"
#include "viewer/gui/qixvDataView.h"
#include "viewer/gui/qixvGuiWindow.h"

#include <memory>
#include <vector>

class qixvImageDocument;
class qixvState;
class qixvView;

class qixvAnnotationList final : public qixvGuiWindow,
                                 public qixvAnnotationEventListener,
                                 public qixvDataSource,
                                 public qixvDocumentWindow {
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
  // The selection's end once the annotation menu forgot its state; a
  // listed document that went is dropped.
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
  std::vector<qixvFilterValue> GetFilterValues(std::int32_t column) override;

  qixvImageDocument* GetListedDocument() const;
  const std::vector<qixvState*>& GetRowStates() const { return m_rows; }
  qixvState* GetHoveredState() const { return m_hovered; }
  qixvState* GetSelectedState() const { return m_selected; }
  qixvDataView& GetGrid() { return m_grid; }

 private:
  qixvView* View() const;
  void AddOrUpdateRow(qixvState* state, bool notify);
  void RemoveRow(qixvState* state);
  qixvState* StateOfRow(Rocket::Core::Element* row) const;
  void ClearSelection();
  void ShowNoImage(bool shown);
  void Detach();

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
};
