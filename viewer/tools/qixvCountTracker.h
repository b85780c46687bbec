#pragma once
// qixvCountTracker: the count tracker window ("counttracker", key X). It
// shows the count model (qixvCountModel) of the view's active image
// document in a data grid: the toolbar in "head" (qixvCountToolbar), the
// grid in "countlist", "noimage" while no image document is active. It
// binds the model to the active document (the window set hands it over),
// binds again when the document's image grid is shown, hidden, moved or
// respaced, pages the grid 60 rows at a time with its own bar
// ("browserPagination": "paginationLeft", "paginationPage" reading
// "1 / 2", "paginationRight"), starts and stops counting (the view's
// counter tool), asks before deleting every count mark, and connects the
// column menu and the column editor to the user columns.
//
// Safe forms: the hovered container is kept as the text of its row key and
// found again among the bound document's states whenever it is asked for,
// so a state deleted meanwhile is never touched; the bound document is
// followed through its life token.
//
// Main thread only; one per view, made by the view's window set.
#include "foundation/qixSettingsManager.h"
#include "viewer/gui/qixvDocumentWindow.h"
#include "viewer/documents/qixvMenuListener.h"
#include "viewer/gui/qixvDataView.h"
#include "viewer/gui/qixvGuiWindow.h"
#include "viewer/gui/qixvMessageBox.h"
#include "viewer/tools/qixvCountColumnMenu.h"
#include "viewer/tools/qixvCountModel.h"
#include "viewer/tools/qixvCountToolbar.h"
#include "viewer/tools/qixvCountTrackerColumnEditor.h"

#include <functional>
#include <memory>

class qixvToolManager;

class qixvCountTracker final : public qixvGuiWindow,
                               public qixvCountModel,
                               public qixvDocumentWindow,
                               public qixvMenuListener,
                               public qixvMessageBoxListener,
                               public qixvCountTrackerColumnEditorListener,
                               public qixSettingsChangeListener {
 public:
  static constexpr std::int32_t kPageSize = 60;
  static constexpr int kCountRatioSetting = 24, kGridSpacingSetting = 4, kAnnotationsShownSetting = 72;

  // What the tracker reaches of the view; each may be missing (tests).
  struct Links {
    std::function<qixvToolManager*()> tools;
    std::function<qixvMessageBox*()> messageBox;
    std::function<qixvCountTrackerColumnEditor*()> columnEditor;
  };

  // Addressable; listens to settings 24 and 4.
  qixvCountTracker(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages);
  ~qixvCountTracker() override;
  qixString GetName() const override { return "counttracker"; }
  void SetLinks(Links links) { m_links = std::move(links); }
  // Cleared when the tracker goes (for callbacks that may outlive it).
  std::weak_ptr<int> GetLifeToken() const { return m_lifeToken; }

  void BuildContent() override;
  void ProcessEvent(Rocket::Core::Event& event) override;
  // Toolbar buttons, a document that went, and a changed image grid.
  void Update(qixvRenderDevice& device) override;

  // ---- The document ----------------------------------------------------------
  // qixvDocumentWindow: the active document's image document, or none.
  void SetDocument(qixvDocument* document) override { SetDocument(document, false); }
  // The same document again does nothing unless forced.
  void SetDocument(qixvDocument* document, bool force);
  qixvImageDocument* GetBoundDocument() const;

  // ---- Counting, deleting, exporting -------------------------------------------
  void ToggleCounting();
  bool IsCounting() const { return m_counting; }
  // The counter tool was left (another tool chosen, or Escape): counting
  // ends without a further tool change.
  void OnCounterLeft();
  // The held modifier keys changed (bit 0 Ctrl, bit 1 Shift): while
  // counting, the indicator and the counter tool's two classes follow.
  void OnModifierKeys(std::int32_t modifiers);
  // Asks "[CountDeleteAllConfirm]" (only with a document).
  void ConfirmDeleteAll();
  void OnMessageBoxResult(const qixString& title, const qixString& button) override;
  // The bound document's count export (a file dialog, then ExportCsv).
  void ExportCounts();
  // The container row under the pointer, found among the document's
  // states; null when none or gone.
  qixvState* GetHoveredAnnotation() const;

  // ---- The grid ----------------------------------------------------------------
  void OnRowCreated(std::int32_t row, Rocket::Core::Element* element) override;
  void OnRowRemoved(std::int32_t row, Rocket::Core::Element* element) override;
  void OnVisibleRowCount(std::int32_t count) override { SetRowCount(count); }
  void OnAddColumnClicked() override;
  void OnColumnContextClick(Rocket::Core::Event& event, std::int32_t column) override;
  void SetRowCount(std::int32_t count);
  // The bar's page text ("2 / 3"); empty while the bar is hidden.
  qixString GetPageText() const;
  bool IsPaginationShown() const;
  qixvDataView& GetGrid() { return m_grid; }
  qixvCountToolbar& GetToolbar() { return m_toolbar; }
  qixvCountColumnMenu& GetColumnMenu() { return m_menu; }

  // ---- Columns -----------------------------------------------------------------
  void OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t button, Rocket::Core::Element* target,
                  Rocket::Core::Element* current) override;
  void OnColumnEdited(const qixString& caption, const qixString& kind, std::int32_t index) override
  {
    qixvCountModel::OnColumnEdited(caption, kind, index);
  }
  void OnSettingVariantChanged(int id, const qixVariant& value) override;
  void SetMenuColumn(std::int32_t column) { m_menuColumn = column; }

  // What the rows are derived from of a document's grid, taken at binding;
  // a change rebinds.
  struct GridSnapshot {
    bool shown = false;
    float anchorX = 0;
    float anchorY = 0;
    // The grid's cell size (its spacing, which the grid keeps in
    // nanometres).
    std::int32_t cellSizeNm = 0;
    bool operator==(const GridSnapshot&) const = default;
  };
  static GridSnapshot TakeSnapshot(const qixvImageGrid& grid);

 private:
  void Unbind();
  void UpdatePagination(std::int32_t count);
  void RefreshPagination(bool measure);
  void OpenEditor(const qixString& caption, const qixString& kind, std::int32_t index);
  void ShowNoImage(bool shown);

  Links m_links;
  qixvCountToolbar m_toolbar;
  qixvDataView m_grid;
  qixvCountColumnMenu m_menu;
  std::int32_t m_menuColumn = -1;
  Rocket::Core::Element* m_listElement = nullptr;
  bool m_counting = false;
  qixString m_hoveredKey;
  qixvImageDocument* m_document = nullptr;
  std::weak_ptr<int> m_documentAlive;
  GridSnapshot m_snapshot;
  std::int32_t m_rowCount = 0;
  std::int32_t m_lastModifiers = 0;
  Rocket::Core::Element* m_pageBar = nullptr;
  Rocket::Core::Element* m_pageLabel = nullptr;
  float m_pageLabelWidth = 0;
  qixvEventBindingList m_pageBindings;
  bool m_gridBuilt = false;
  std::shared_ptr<int> m_lifeToken = std::make_shared<int>(0);
};
