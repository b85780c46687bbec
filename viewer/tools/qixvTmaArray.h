#pragma once
// qixvTmaArray: the tissue micro-array grids of one image document. It
// keeps the grids (qixvTmaGrid) in creation order, numbers their cores,
// puts the visible cores into a visiting order (block by block, or by row
// and column numbers across the grids; optionally shuffled), hands the
// cores' squares to the view's tool manager as the regions that Tab steps
// through, colours the markers for editing and scoring, opens the offset
// and grid-id popups, and reads and writes the grids as the children of a
// layout element.
//
// Frames: core positions are image pixels from the image centre (the
// document's annotation frame); the regions handed on are counted from the
// image's top-left corner (and converted back for the tool manager).
//
// Only calibrated images (nanometres per pixel above 0 on both axes) get a
// grid set: radii and layout coordinates divide by the pixel size, so
// Available answers false for any other transform, and AddGrid and
// ReadXml refuse such an image with qixViewException 8.
//
// XML form (element texts, never attributes): "type" ("rowcol" or block
// mode; written by the layout's caller), "angle" (%f), "flipped" (1/0) and
// "grids" with one "grid" per grid: "cells" ("x" columns, "y" rows),
// "offset" ("row", "column"), "id", "radius" (nanometres), "fixes" ("fix":
// "cell" x/y indices and "coord" x/y whole nanometres) and "hiddencells"
// ("cell" x/y). Layout text from a file goes through ParseLayoutXml, which
// checks the size and nesting limits of annotation XML before parsing.
//
// Ownership: the document outlives the set; the set owns the grids. Main
// thread only.
#include "annotations/qixAnnotationTransform.h"
#include "foundation/qixGeometry.h"
#include "foundation/qixMap.h"
#include "foundation/qixVariant.h"
#include "foundation/qixXmlDocument.h"
#include "viewer/documents/qixvImageDocumentParts.h"
#include "viewer/gui/qixvPopupForm.h"
#include "viewer/tools/qixvTmaGrid.h"

#include <cstdint>
#include <memory>
#include <vector>

class qixvDocument;
class qixvToolManager;

class qixvTmaArray final : public qixvPopupFormListener, public qixvDocumentTmaSet {
 public:
  // An empty set: block mode, no random order, angle 0, not mirrored; the
  // core colour "white" or "black" (see CoreColourFor).
  qixvTmaArray(qixvDocument& document, const qixString& coreColour);
  // A copy for a cloned document: modes, range, orientation and colour;
  // each grid with its numbers, flags, scores and states (copied through
  // their XML form with the new document's transform); then RebuildOrder.
  qixvTmaArray(qixvDocument& document, const qixvTmaArray& other);
  ~qixvTmaArray() override;
  qixvTmaArray(const qixvTmaArray&) = delete;
  qixvTmaArray& operator=(const qixvTmaArray&) = delete;

  // The transform can carry grids.
  static bool Available(const qixAnnotationTransform& transform);
  // "white" when fewer than two channels of the background (packed
  // 0x00BBGGRR) exceed 0.5, else "black".
  static qixString CoreColourFor(std::uint32_t background);
  // The document's set made by the view: none for a case view or an image
  // without a pixel size.
  static std::unique_ptr<qixvTmaArray> MakeFor(qixvDocument& document, const qixvTmaArray* source);

  // ---- Grids ---------------------------------------------------------------
  // Appends and builds a grid ("1", "2", ... by count); the first grid takes
  // the view's angle and mirror as the set's orientation.
  qixvTmaGrid* AddGrid(std::int32_t columns, std::int32_t rows, std::int32_t radiusNm);
  // A grid not in the set is ignored.
  void RemoveGrid(qixvTmaGrid* grid);
  void RemoveAllGrids();
  const std::vector<std::unique_ptr<qixvTmaGrid>>& GetGrids() const { return m_grids; }
  bool Contains(const qixvTmaGrid* grid) const;

  // ---- Order and scores ------------------------------------------------------
  void SetRandomOrder(bool random);
  bool IsRandomOrder() const { return m_randomOrder; }
  // The visible cores in visiting order; the regions handed on.
  void RebuildOrder();
  const std::vector<qixvTmaCore*>& GetCoreOrder() const { return m_coreOrder; }
  const std::vector<std::int32_t>& GetPermutation() const { return m_permutation; }
  // The squares of the cores in order, from the image's top left.
  const std::vector<qixRect>& GetCoreRegions() const { return m_coreRegions; }
  // Index outside the order: nothing (scores: an empty map).
  void SetCoreScore(std::int32_t index, const qixString& field, const qixString& value);
  qixObjectMap<qixString> GetCoreScores(std::int32_t index) const;
  qixObjectMap<qixString>* GetCoreScoresRef(std::int32_t index);
  qixString GetCoreTitle(std::int32_t index) const;
  // Colours and title flags for the pointer at the point.
  void DrawCores(const qixPointF& point, bool scoring);

  // ---- Popups ----------------------------------------------------------------
  void ShowOffsetPopup(qixvTmaGrid* grid, const qixPoint& position);
  void ShowGridIdPopup(qixvTmaGrid* grid, const qixPoint& position);
  bool OnPopupConfirm(const qixObjectMap<qixVariant>& values, qixvTmaGrid* grid);
  bool OnPopupFormConfirm(qixvPopupForm& form, const qixObjectMap<qixVariant>& values, void* context) override;
  void OnPopupFormCancel(qixvPopupForm&) override {}
  qixvPopupForm& GetPopupForm() { return m_popup; }
  // The popup is open.
  bool IsPopupShown() const;
  // The markup of the two popups (for the grid's values).
  static qixString OffsetPopupMarkup(const qixvTmaGrid& grid);
  static qixString GridIdPopupMarkup(const qixvTmaGrid& grid);

  // ---- XML and CSV -------------------------------------------------------------
  // Adds the grids of a layout element; true when the set then holds a grid.
  // A layout whose grids would take the set past kTmaMaxGrids, or its
  // cores past kTmaMaxCores, is refused before any grid is made
  // (qixException 7 naming both counts). The order
  // and the number range are rebuilt once, after the last grid.
  bool ReadXml(const qixXmlNode* element);
  void WriteXml(qixXmlNode* element, qixXmlDom* document) const;
  // Parses layout text after checking it against the annotation XML limits
  // (qixException 7 too large, kXmlErrorCode malformed or too deep).
  static void ParseLayoutXml(qixXmlDocument& document, const qixString& text);

  // ---- qixvDocumentTmaSet ------------------------------------------------------
  bool IsDrawn() const override { return m_shown && !m_grids.empty(); }
  void CollectDrawStates(std::vector<qixvState*>& states) override;
  // The same with the core at the index of the order left out (-1: none).
  void CollectDrawStates(std::vector<qixvState*>& states, std::int32_t skippedCoreIndex);
  // The TMA window shows the grids while it is shown.
  void SetShown(bool shown) { m_shown = shown; }

  // ---- State -------------------------------------------------------------------
  qixvDocument& GetDocument() const { return m_document; }
  bool IsBlockMode() const { return m_blockMode; }
  void SetBlockMode(bool block) { m_blockMode = block; }
  const qixString& GetLayoutName() const { return m_layoutName; }
  void SetLayoutName(const qixString& name) { m_layoutName = name; }
  float GetOrientationAngle() const { return m_angle; }
  bool IsMirrored() const { return m_mirrored; }
  const qixString& GetCoreColour() const { return m_coreColour; }
  // Smallest column, smallest row, largest column, largest row number.
  const std::int32_t* GetNumberRange() const { return m_range; }
  void UpdateNumberRange();

  // What the set reads of its document.
  qixAnnotationTransform GetTransform() const;
  qixPosition GetViewPosition() const;
  qixvSize GetImageExtent() const;
  // The view's tool manager: the document's owner's, else the one given
  // (tests); null when neither.
  qixvToolManager* GetToolManager() const;
  void SetToolManager(qixvToolManager* manager) { m_toolManager = manager; }

 private:
  // While a batch is open (ReadXml), RebuildOrder and UpdateNumberRange only
  // note that they are due; closing the last batch runs them once.
  class Batch;
  void HandRegionsOn();
  qixvTmaGrid* AppendGrid();
  void RequireCalibrated(const char* operation) const;

  qixvDocument& m_document;
  std::vector<std::unique_ptr<qixvTmaGrid>> m_grids;
  std::int32_t m_range[4] = {0, 0, 0, 0};
  std::vector<qixvTmaCore*> m_coreOrder;
  std::vector<std::int32_t> m_permutation;
  std::vector<qixRect> m_coreRegions;
  qixvPopupForm m_popup;
  bool m_blockMode = true;
  qixString m_layoutName;
  bool m_randomOrder = false;
  float m_angle = 0.0f;
  bool m_mirrored = false;
  qixString m_coreColour;
  bool m_shown = false;
  qixvToolManager* m_toolManager = nullptr;
  std::int32_t m_batchDepth = 0;
  bool m_rangeDue = false;
  bool m_orderDue = false;
};

// The image documents' maker of grid sets (qixvImageDocumentParts::makeTmaSet).
std::unique_ptr<qixvDocumentTmaSet> qixvMakeTmaSet(qixvDocument& document, const qixvDocumentTmaSet* source);
