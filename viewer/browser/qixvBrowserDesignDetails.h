#pragma once
// The browser's table layout (style 3): every entry a row of a data grid
// that the design owns and feeds as its data source ("browser"). Columns:
// "icon" (the check box and the scan image), "name" and one column per
// metadata field met so far (one per identifier, in the order first met),
// shown as the sort menu's column choice says. The grid pages, filters and
// shows the sort state; the browser sorts the entries (a header click is
// read back through SortChanged and GetSort).
//
// Names, cell values and image sources are escaped before they become
// markup. Main thread only.
#include "viewer/browser/qixvBrowserDesign.h"
#include "viewer/gui/qixvDataSource.h"
#include "viewer/gui/qixvDataView.h"

#include <memory>

class qixvBrowserDesignDetails final : public qixvBrowserDesign, public qixvDataSource {
 public:
  qixvBrowserDesignDetails(qixvBrowser* browser, const qixString& thumbnailType, qixSettingsManager* settings);
  ~qixvBrowserDesignDetails() override;

  int GetKind() const override { return 3; }
  bool UsesPaging() const override { return false; }
  void Begin(Rocket::Core::Element* container, bool newRequest) override;
  void AfterBuild(Rocket::Core::Element* container) override;
  Rocket::Core::Element* CreateEntryElement(Rocket::Core::Element* container, const qixvBrowserGroup& group,
                                            const qixvBrowserEntry& entry) override;
  void OnMetadata(const qixvMetadataResults& results) override;
  bool Filter(const qixString& text) override;
  bool SortChanged() override;
  qixString GetSort(bool& ascending) const override;
  void SetSort(const qixString& column, bool ascending) override;
  void GoToPage(std::int32_t page) override;
  void UpdateColumnVisibility(const qixString& columnKey) override;
  Rocket::Core::Element* FindEntryElement(const qixString& id) override;
  bool Matches(Rocket::Core::Element* element, const qixString& text) override;

  // ---- qixvDataSource ------------------------------------------------------
  qixvDataRow GetRow(std::int32_t row) override;
  std::int32_t GetRowCount() override { return static_cast<std::int32_t>(m_rows.size()); }
  void OnRowCreated(std::int32_t row, Rocket::Core::Element* element) override;
  void OnRowRemoved(std::int32_t row, Rocket::Core::Element* element) override;
  std::vector<qixvFilterValue> GetFilterValues(std::int32_t column) override;
  qixString GetFilterText() override { return m_filterText; }
  void OnVisibleRowCount(std::int32_t count) override;

  // The grid's filter kind of a metadata format.
  static std::int32_t ColumnKind(qixMetadataFormat format);
  // The buckets of a format (datasize six, physsize three, others none).
  static std::vector<qixvFilterValue> Buckets(qixMetadataFormat format);
  const std::vector<qixvBrowserEntry>& GetRows() const { return m_rows; }
  const std::vector<qixMetadataDisplayItem>& GetFields() const { return m_fields; }
  qixvDataView* GetGrid() const { return m_grid.get(); }

 private:
  // Appends the fields of new identifiers; true when one was appended.
  bool MergeKnown(const std::vector<qixMetadataDisplayItem>& fields);
  void RebuildColumns();
  bool ColumnVisible(const qixString& key) const;

  std::unique_ptr<qixvDataView> m_grid;
  std::vector<qixvBrowserEntry> m_rows;
  std::vector<qixMetadataDisplayItem> m_fields;
  qixString m_filterText;
  bool m_suspended = false;
};
