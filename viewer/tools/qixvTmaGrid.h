#pragma once
// One block of a tissue micro-array: a lattice of rows x columns circular
// core markers laid over the slide, and the closed four-point outline
// around it. The user fits a grid by dragging a few cores (they become
// anchors, "fixed"); Relayout places every other core by interpolating
// between the anchors, row by row and column by column.
//
// Frames and units: points are image pixels from the image centre, x to
// the right and y downwards (the document's annotation frame); radii are
// given in nanometres and kept in pixels by the mean pixel size; angles in
// degrees.
//
// Ownership: the grid owns its cores, each core its marker state (a
// qixvState holding a circle), and the outline state (a qixvState holding a
// closed freehand). They are drawn by the document but never enter its
// annotation list. The grid set (qixvTmaArray) owns the grids.
//
// A grid has at least one row and one column once built; the corner cores
// are always fixed. Main thread only.
#include "annotations/qixAnnotationTransform.h"
#include "annotations/qixCircleAnnotation.h"
#include "foundation/qixGeometry.h"
#include "foundation/qixMap.h"
#include "foundation/qixString.h"
#include "foundation/qixXmlDocument.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/render/qixPosition.h"

#include <cstdint>
#include <memory>
#include <vector>

class qixvTmaArray;

// One core of a grid.
class qixvTmaCore final {
 public:
  // The marker (its title is the core's label); owned.
  std::unique_ptr<qixvState> state;
  // Scratch of Relayout: where the row pass put the core.
  qixPointF rowPassPosition;
  std::int32_t columnNumber = 0;
  std::int32_t rowNumber = 0;
  // An anchor: placed by the user or read from a layout.
  bool fixed = false;
  // Left out of the visiting order and the export; drawn faded.
  bool hidden = false;
  // Score field id -> value text (keys without case).
  qixObjectMap<qixString> scores;

  // The marker's circle (never null once the grid is built).
  qixCircleAnnotation* GetCircle() const;
  qixPointF GetCentre() const;
  // Scored: the value of the first field (smallest id) is not empty.
  bool IsScored() const;
};

class qixvTmaGrid final {
 public:
  // An empty grid of the set: no cores, all numbers zero.
  qixvTmaGrid(qixvTmaArray& owner, const qixString& id);
  ~qixvTmaGrid();
  qixvTmaGrid(const qixvTmaGrid&) = delete;
  qixvTmaGrid& operator=(const qixvTmaGrid&) = delete;

  // The lattice: columns x rows cores (each at least 1; refused with
  // qixException 8 otherwise) of the radius, 2.25 radii apart, core (0, 0)
  // at the image centre, laid out along the angle (mirrored: columns run
  // to the left); numbered from (1, 1), the corners fixed, the outline
  // faded. The view position's centre and scale go into the new states.
  void Build(std::int32_t columns, std::int32_t rows, std::int32_t radiusNm, const qixAnnotationTransform& transform,
             const qixPosition& position, const qixString& colour, float angle, bool mirrored);
  // Both radii and every circle; centres and outline stay. The transform
  // must be calibrated (the grid set refuses other images).
  void SetRadius(std::int32_t radiusNm, const qixAnnotationTransform& transform);
  // Numbers the cores from the offset (block mode: always 1, 1), relabels,
  // updates the set's number range and rebuilds its order.
  void SetOffset(std::int32_t firstRow, std::int32_t firstColumn);
  // "Row: %d  Col: %d", in block mode after "Block: " and the id.
  void UpdateLabels();
  // Indices outside the lattice are ignored by the four core setters.
  void SetCoreVisible(std::int32_t column, std::int32_t row, bool visible);
  void SetCoreFixed(std::int32_t column, std::int32_t row, bool fixed, const qixPointF& point, bool relayout);
  // Four interpolation passes from the anchors, then UpdateOutline.
  void Relayout();
  // The four outline points from the corner cores, then the set's order.
  void UpdateOutline();
  // Every anchor turned about the pivot by the first angle, mirrored in x
  // when flip is set, turned by the second angle; then Relayout.
  void Reorient(const qixPointF& pivot, float firstAngle, float secondAngle, bool flip);
  // Every core by the offset, then UpdateOutline.
  void MoveBy(const qixPointF& offset);
  // The mean of the four corner centres.
  qixPointF GetCentre() const;
  // The outline near its edge at the scale (onOutline set, null returned),
  // else the first core containing the point (column and row set), else
  // null.
  qixvTmaCore* HitTest(const qixPointF& point, float scale, std::int32_t& column, std::int32_t& row,
                       bool& onOutline) const;
  // The core states in row-major order but the skipped core's (whose tag
  // is released), then the outline state.
  void CollectDrawStates(std::vector<qixvState*>& states, const qixvTmaCore* skipped) const;

  // XML form of one grid (see qixvTmaArray for the set's element). Reading
  // clamps the cell counts to 1..50 and ignores fixes and hidden cells
  // outside the lattice; integers outside int32 throw qixException 9.
  // Without sizedCircles the cores' circles keep radius 0 (and no outline
  // polygon) until SetRadius: the grid set sizes them once it has placed
  // every grid it reads.
  void ReadXml(const qixXmlNode* element, const qixAnnotationTransform& transform, const qixPosition& position,
               const qixString& colour, bool sizedCircles = true);
  void WriteXml(qixXmlNode* element, qixXmlDom* document, const qixAnnotationTransform& transform) const;
  // One line per visible core: quoted id, row, column, physical y and x,
  // then each field's quoted value and ","; a field a core lacks is written
  // empty (and not added to its scores, so writing never changes whether a
  // core counts as scored).
  void WriteCsvRows(qixString& output, const std::vector<qixString>& fieldIds) const;

  // ---- State -----------------------------------------------------------------
  qixvTmaArray& GetOwner() const { return m_owner; }
  const qixString& GetId() const { return m_id; }
  void SetId(const qixString& id) { m_id = id; }
  float GetRadiusPixels() const { return m_radiusPixels; }
  std::int32_t GetRadiusNm() const { return m_radiusNm; }
  std::int32_t GetFirstColumn() const { return m_firstColumn; }
  std::int32_t GetFirstRow() const { return m_firstRow; }
  std::int32_t GetColumns() const { return m_columns; }
  std::int32_t GetRows() const { return m_rows; }
  // Null outside the lattice.
  qixvTmaCore* GetCore(std::int32_t column, std::int32_t row) const;
  qixvState* GetOutline() const { return m_outline.get(); }
  // The outline's four points (empty before Build).
  std::vector<qixPointF> GetOutlinePoints() const;

  // For the copy of a grid set: the plain values and the lattice without
  // states (each core's state is then given by the caller).
  void CopyShape(const qixvTmaGrid& source);
  std::vector<std::vector<std::unique_ptr<qixvTmaCore>>>& GetCoreRows() { return m_cores; }
  void SetOutline(std::unique_ptr<qixvState> outline) { m_outline = std::move(outline); }

 private:
  void RowPass(std::int32_t row);
  void ColumnPass(std::int32_t column, bool averaging);

  qixvTmaArray& m_owner;
  // Build makes circles of radius 0 (ReadXml without sizedCircles).
  bool m_unsizedCircles = false;
  qixString m_id;
  float m_radiusPixels = 0.0f;
  std::int32_t m_radiusNm = 0;
  std::int32_t m_firstColumn = 0;
  std::int32_t m_firstRow = 0;
  std::int32_t m_columns = 0;
  std::int32_t m_rows = 0;
  std::vector<std::vector<std::unique_ptr<qixvTmaCore>>> m_cores;
  std::unique_ptr<qixvState> m_outline;
};

// The largest number of columns or rows a grid read from a layout keeps.
inline constexpr std::int32_t kTmaMaxCells = 50;
// The most grids a set reads from layouts: a slide holds a few blocks, a
// row-and-column layout a few dozen pieces of one array; at 50 x 50 cores
// each, this many grids are some 1.3 million cores.
inline constexpr std::int32_t kTmaMaxGrids = 500;
// The most cores a set reads from layouts: each core is an annotation state
// of its own (about 1 KB), and a layout names a whole lattice in a few
// bytes, so the cores and not the layout's size bound the memory it takes.
// A hundred full grids of 50 x 50, some 250 MB; real arrays hold hundreds
// to a few thousand cores.
inline constexpr std::int64_t kTmaMaxCores = 100LL * kTmaMaxCells * kTmaMaxCells;
// The cores a layout's "grid" element makes when it is read (its counts
// held to 1 ... kTmaMaxCells as ReadXml holds them).
std::int64_t CountTmaLayoutCores(const qixXmlNode* gridElement);
