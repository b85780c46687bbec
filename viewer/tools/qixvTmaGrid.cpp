/*
 * Lays out one grid of circular cores, outlines, numbers and hit-tests them, and saves them. Build
 * puts the cores on a regular lattice and fixes the four corners; afterwards Relayout derives the
 * free cores' positions from the fixed ones along rows and columns and ends in UpdateOutline.
 * Changes of position or numbering call the owning set, which rebuilds its visiting order. ReadXml
 * builds a straight grid first, then applies the stored fixes, hidden cells and offset before one
 * Relayout. Positions in memory are pixels, while the XML holds nanometres.
 */
#include "viewer/tools/qixvTmaGrid.h"

#include "annotations/qixAnnotationXml.h"
#include "annotations/qixFreehandAnnotation.h"
#include "foundation/qixException.h"
#include "foundation/qixTextCodecs.h"
#include "viewer/tools/qixvTmaArray.h"

#include <algorithm>
#include <cmath>

namespace {

// Lattice spacing in core radii.
constexpr float kSpacing = 2.25f;

qixPointF Add(const qixPointF& a, const qixPointF& b) { return {a.x + b.x, a.y + b.y}; }
qixPointF Sub(const qixPointF& a, const qixPointF& b) { return {a.x - b.x, a.y - b.y}; }
qixPointF Scale(const qixPointF& a, float f) { return {a.x * f, a.y * f}; }

// The vector divided by its length; (0, 0) for a zero vector (two corner
// cores on one spot), so that the outline never holds NaN.
qixPointF Unit(const qixPointF& v)
{
  const double length = std::hypot(static_cast<double>(v.x), static_cast<double>(v.y));
  if (length == 0.0) return {0.0f, 0.0f};
  return {static_cast<float>(v.x / length), static_cast<float>(v.y / length)};
}

// P + (Q - P) x (k - a) / (j - a).
qixPointF Interpolate(const qixPointF& p, const qixPointF& q, std::int32_t k, std::int32_t a, std::int32_t j)
{
  // The callers keep a < k < j, so the divisor is at least 2. With a = 0, j = 4 and k = 1 the
  // result lies a quarter of the way from p to q.
  const float t = static_cast<float>(k - a) / static_cast<float>(j - a);
  return Add(p, Scale(Sub(q, p), t));
}

// A count of 0 or below becomes 1, so a grid read from a file has at least one core and passes the
// size check in Build.
std::int32_t ClampCells(std::int32_t cells) { return std::clamp(cells, 1, kTmaMaxCells); }

}  // namespace

// ---------------------------------------------------------------------------
// Core

qixCircleAnnotation* qixvTmaCore::GetCircle() const
{
  // Null both for a core without a state, as CopyShape leaves it, and for a state whose annotation
  // is not a circle.
  return state ? dynamic_cast<qixCircleAnnotation*>(state->GetAnnotation()) : nullptr;
}

qixPointF qixvTmaCore::GetCentre() const
{
  const qixCircleAnnotation* circle = GetCircle();
  return circle != nullptr ? circle->GetCentre() : qixPointF{};
}

// The first entry of the map decides: a core whose first score is empty counts as unscored
// whatever the later fields hold.
bool qixvTmaCore::IsScored() const { return !scores.empty() && !scores.begin()->second.empty(); }

// ---------------------------------------------------------------------------
// Grid

qixvTmaGrid::qixvTmaGrid(qixvTmaArray& owner, const qixString& id) : m_owner(owner), m_id(id) {}

qixvTmaGrid::~qixvTmaGrid() = default;

// Replaces any cores and outline the grid had. The sizes are checked before anything is changed,
// so a refused call leaves the grid as it was.
void qixvTmaGrid::Build(std::int32_t columns, std::int32_t rows, std::int32_t radiusNm,
                        const qixAnnotationTransform& transform, const qixPosition& position, const qixString& colour,
                        float angle, bool mirrored)
{
  if (columns < 1 || rows < 1)
    throw qixException(8, FormatString("qixvTmaGrid::Build: %d x %d cores (at least 1 x 1)", columns, rows));
  // Must come before the lattice is laid, since the spacing is taken from the pixel radius. A
  // radius of 100 pixels gives cores 225 pixels apart, which leaves a gap of 25 pixels between
  // neighbouring circles.
  SetRadius(radiusNm, transform);
  const float d = m_radiusPixels * kSpacing;
  const float s = mirrored ? -1.0f : 1.0f;
  const qixPointF viewCentre{position.x, position.y};
  m_columns = columns;
  m_rows = rows;
  m_cores.clear();
  m_cores.resize(static_cast<std::size_t>(rows));
  for (std::int32_t r = 0; r < rows; ++r) {
    auto& row = m_cores[static_cast<std::size_t>(r)];
    for (std::int32_t c = 0; c < columns; ++c) {
      auto circle = std::make_unique<qixCircleAnnotation>(transform, 0);
      // Unsized circles get radius 0, but spacing and outline still use m_radiusPixels, so the
      // layout is the same in both cases.
      circle->SetCircle({0.0f, 0.0f}, m_unsizedCircles ? 0.0f : m_radiusPixels);
      auto core = std::make_unique<qixvTmaCore>();
      core->state = std::make_unique<qixvState>(viewCentre, position.scale, transform, std::move(circle));
      core->state->GetAnnotation()->SetColour(qixColor(colour));
      // Core (0, 0) sits on the image centre, and mirroring makes the columns run to the left: at
      // a spacing of 225, column 2 lies at x = 450, or at -450 when mirrored. The turn by the
      // angle is about the image centre too.
      const qixPointF local{s * static_cast<float>(c) * d, static_cast<float>(r) * d};
      core->state->GetAnnotation()->MoveBy(RotatePoint(local, {0.0f, 0.0f}, angle));
      row.push_back(std::move(core));
    }
  }
  // Numbers and titles need the finished core table. This also makes the owner rebuild its order,
  // before the outline exists.
  SetOffset(1, 1);
  // The corners are the anchors that Relayout interpolates between. In a grid of one row or column
  // some of these pairs name the same core, which does no harm as the flag is merely set again.
  for (const auto& [c, r] : {std::pair{0, 0}, std::pair{0, rows - 1}, std::pair{columns - 1, 0},
                             std::pair{columns - 1, rows - 1}})
    GetCore(c, r)->fixed = true;
  auto outline = std::make_unique<qixFreehandAnnotation>(transform, 0, true);
  m_outline = std::make_unique<qixvState>(viewCentre, position.scale, transform, std::move(outline));
  m_outline->SetSceneDimmed(true);
  m_outline->GetAnnotation()->SetColour(qixColor(colour));
  UpdateOutline();
}

void qixvTmaGrid::SetRadius(std::int32_t radiusNm, const qixAnnotationTransform& transform)
{
  m_radiusNm = radiusNm;
  // One radius serves both axes, so the mean pixel size is used: 600000 nm at 240 and 260 nm per
  // pixel gives 600000 / 250 = 2400 pixels.
  const float meanPixel = (transform.nmPerPixelX + transform.nmPerPixelY) * 0.5f;
  // The grid set takes calibrated images only; a zero size here would be a
  // caller's mistake, so the radius stays finite rather than dividing.
  m_radiusPixels = meanPixel > 0.0f ? static_cast<float>(radiusNm) / meanPixel : 0.0f;
  // Existing circles keep their centres, so a new radius does not change the spacing of cores
  // already placed. On the first Build there are no cores yet and the loop does nothing.
  for (auto& row : m_cores)
    for (auto& core : row)
      if (qixCircleAnnotation* circle = core->GetCircle()) circle->SetCircle(circle->GetCentre(), m_radiusPixels);
}

// Takes the row before the column. In block mode both arguments are replaced by 1, because there
// the block id tells the grids apart.
void qixvTmaGrid::SetOffset(std::int32_t firstRow, std::int32_t firstColumn)
{
  if (m_owner.IsBlockMode()) {
    firstRow = 1;
    firstColumn = 1;
  }
  m_firstRow = firstRow;
  m_firstColumn = firstColumn;
  for (std::int32_t r = 0; r < m_rows; ++r)
    for (std::int32_t c = 0; c < m_columns; ++c) {
      // A grid that starts at row 5, column 3 numbers its core at column index 2, row index 0 as
      // row 5, column 5.
      qixvTmaCore* core = GetCore(c, r);
      core->columnNumber = c + firstColumn;
      core->rowNumber = r + firstRow;
    }
  UpdateLabels();
  // The owner's range and order depend on the numbers just set, so both are refreshed after the
  // loop. While the owner has a batch open, it puts this work off until the batch closes.
  m_owner.UpdateNumberRange();
  m_owner.RebuildOrder();
}

void qixvTmaGrid::UpdateLabels()
{
  for (auto& row : m_cores)
    for (auto& core : row) {
      // In block mode with the id A, the first core is titled "Block: A  Row: 1  Col: 1";
      // otherwise the block part is left out.
      qixString label = FormatString("Row: %d  Col: %d", core->rowNumber, core->columnNumber);
      // The id is plain text, never part of a format.
      if (m_owner.IsBlockMode()) label = qixString("Block: ") + m_id + "  " + label;
      core->state->SetTitle(label);
      core->state->SetDetails(qixString());
    }
}

qixvTmaCore* qixvTmaGrid::GetCore(std::int32_t column, std::int32_t row) const
{
  // Null for an index outside the grid. The stored vectors are checked as well as the counts,
  // because Build and CopyShape set the counts before the cores are in place.
  if (column < 0 || row < 0 || column >= m_columns || row >= m_rows) return nullptr;
  if (static_cast<std::size_t>(row) >= m_cores.size()) return nullptr;
  const auto& cores = m_cores[static_cast<std::size_t>(row)];
  if (static_cast<std::size_t>(column) >= cores.size()) return nullptr;
  return cores[static_cast<std::size_t>(column)].get();
}

// Hiding keeps the core in the grid, where it still takes part in the layout. The visiting order
// is not rebuilt here; ReadXml gets that from the SetOffset and Relayout that follow.
void qixvTmaGrid::SetCoreVisible(std::int32_t column, std::int32_t row, bool visible)
{
  qixvTmaCore* core = GetCore(column, row);
  if (core == nullptr) return;
  core->hidden = !visible;
  core->state->SetSceneDimmed(core->hidden);
}

// The point is used when fixing and ignored when releasing: a released core stays where it is
// until the next Relayout places it between its fixed neighbours. Pass relayout as false to change
// several cores and lay the grid out once at the end.
void qixvTmaGrid::SetCoreFixed(std::int32_t column, std::int32_t row, bool fixed, const qixPointF& point,
                               bool relayout)
{
  qixvTmaCore* core = GetCore(column, row);
  if (core == nullptr) return;
  if (fixed) core->state->GetAnnotation()->MoveTo(point);
  core->fixed = fixed;
  if (relayout) Relayout();
}

// ---------------------------------------------------------------------------
// Layout

void qixvTmaGrid::RowPass(std::int32_t row)
{
  // With one or two columns there is no core between the ends, so nothing needs placing.
  const std::int32_t last = m_columns - 1;
  if (last < 2) return;
  auto place = [this, row](std::int32_t k, const qixPointF& at) {
    qixvTmaCore* core = GetCore(k, row);
    // Kept because ColumnPass moves the core afterwards and averages its own result with this one.
    core->rowPassPosition = at;
    core->state->GetAnnotation()->MoveTo(at);
  };
  // The pair a and p is the last anchor passed. Each fixed core closes a stretch and opens the
  // next: with columns 0 to 6 and core 4 fixed, cores 1 to 3 are spread between 0 and 4, and core
  // 5 between 4 and 6. The end cores serve as anchors whether fixed or not, and fixed cores are
  // not moved.
  std::int32_t a = 0;
  qixPointF p = GetCore(0, row)->GetCentre();
  for (std::int32_t j = 1; j < last; ++j) {
    if (!GetCore(j, row)->fixed) continue;
    const qixPointF q = GetCore(j, row)->GetCentre();
    for (std::int32_t k = a + 1; k < j; ++k) place(k, Interpolate(p, q, k, a, j));
    a = j;
    p = q;
  }
  const qixPointF l = GetCore(last, row)->GetCentre();
  for (std::int32_t k = a + 1; k < last; ++k) place(k, Interpolate(p, l, k, a, last));
}

// Works down a column as RowPass works along a row. With averaging, RowPass must already have run
// for the inner rows, since its stored positions are read here.
void qixvTmaGrid::ColumnPass(std::int32_t column, bool averaging)
{
  const std::int32_t last = m_rows - 1;
  if (last < 2) return;
  auto place = [this, column, averaging](std::int32_t k, qixPointF at) {
    qixvTmaCore* core = GetCore(column, k);
    // A core put at (310, 204) by its row and at (300, 200) by its column ends at (305, 202), so
    // fixed cores in both directions pull on it equally.
    if (averaging) at = Scale(Add(at, core->rowPassPosition), 0.5f);
    core->state->GetAnnotation()->MoveTo(at);
  };
  std::int32_t a = 0;
  qixPointF p = GetCore(column, 0)->GetCentre();
  for (std::int32_t j = 1; j < last; ++j) {
    if (!GetCore(column, j)->fixed) continue;
    const qixPointF q = GetCore(column, j)->GetCentre();
    for (std::int32_t k = a + 1; k < j; ++k) place(k, Interpolate(p, q, k, a, j));
    a = j;
    p = q;
  }
  const qixPointF l = GetCore(column, last)->GetCentre();
  for (std::int32_t k = a + 1; k < last; ++k) place(k, Interpolate(p, l, k, a, last));
}

// The order of the passes matters. The border rows and columns come first because their cores are
// the end anchors of the inner passes; the inner rows then store their positions, and the inner
// columns average with them. In a grid of one row or column the two border passes cover the same
// cores and the second repeats the first.
void qixvTmaGrid::Relayout()
{
  if (m_cores.empty()) return;
  RowPass(0);
  RowPass(m_rows - 1);
  ColumnPass(0, false);
  ColumnPass(m_columns - 1, false);
  for (std::int32_t r = 1; r < m_rows - 1; ++r) RowPass(r);
  for (std::int32_t c = 1; c < m_columns - 1; ++c) ColumnPass(c, true);
  UpdateOutline();
}

// Needs the corner cores in their final places, so it runs after any move. It returns early while
// the outline has not been made.
void qixvTmaGrid::UpdateOutline()
{
  if (m_cores.empty() || !m_outline) return;
  const float r2 = 2.0f * m_radiusPixels;
  const qixPointF tl = GetCore(0, 0)->GetCentre();
  const qixPointF bl = GetCore(0, m_rows - 1)->GetCentre();
  const qixPointF br = GetCore(m_columns - 1, m_rows - 1)->GetCentre();
  const qixPointF tr = GetCore(m_columns - 1, 0)->GetCentre();
  std::vector<qixPointF> points;
  if (m_rows >= 2 && m_columns >= 2) {
    // Each corner point is pushed out by two radii along both edges that meet there. With radius
    // 100 and a top-left core at (0, 0) in an upright grid, the point is (-200, -200), which
    // leaves one radius between the circle and the line.
    points = {Add(tl, Add(Scale(Unit(Sub(tl, bl)), r2), Scale(Unit(Sub(tl, tr)), r2))),
              Add(bl, Add(Scale(Unit(Sub(bl, tl)), r2), Scale(Unit(Sub(bl, br)), r2))),
              Add(br, Add(Scale(Unit(Sub(br, bl)), r2), Scale(Unit(Sub(br, tr)), r2))),
              Add(tr, Add(Scale(Unit(Sub(tr, tl)), r2), Scale(Unit(Sub(tr, br)), r2)))};
  } else if (m_rows == 1 && m_columns == 1) {
    // A single core gives no direction to follow, so the outline is an upright square reaching two
    // radii from the centre on each side.
    points = {{tl.x - r2, tl.y - r2}, {bl.x - r2, bl.y + r2}, {br.x + r2, br.y + r2}, {tr.x + r2, tr.y - r2}};
  } else {
    const qixPointF e1 = tl, e2 = br;
    // For a single row or column, u points from the last core to the first, and the four offsets
    // are diagonals to it, two radii long. With radius 100 and cores at (0, 0) and (225, 0), u is
    // (-1, 0) and the first point is about (-141, 141). The points run round the strip in order,
    // so the sides do not cross.
    const qixPointF u = Unit(Sub(e1, e2));
    points = {Add(e1, Scale(Unit({u.x + u.y, u.y - u.x}), r2)), Add(e1, Scale(Unit({u.x - u.y, u.y + u.x}), r2)),
              Add(e2, Scale(Unit({-u.x - u.y, u.x - u.y}), r2)), Add(e2, Scale(Unit({u.y - u.x, -u.y - u.x}), r2))};
  }
  if (auto* freehand = dynamic_cast<qixFreehandAnnotation*>(m_outline->GetAnnotation()))
    freehand->SetVertices(points);
  if (qixvAnnotation* drawn = m_outline->GetViewerAnnotation()) drawn->ReleaseGeometry();
  // The owner's regions follow the core positions, so they are rebuilt here for all the moves that
  // end in this method.
  m_owner.RebuildOrder();
}

std::vector<qixPointF> qixvTmaGrid::GetOutlinePoints() const
{
  if (!m_outline || m_outline->GetAnnotation() == nullptr) return {};
  return m_outline->GetAnnotation()->GetPolygon().GetPoints();
}

// Turns about the pivot, mirrors if asked, then turns again. The mirroring is about x = 0, the
// image centre, and not about the pivot.
void qixvTmaGrid::Reorient(const qixPointF& pivot, float firstAngle, float secondAngle, bool flip)
{
  for (auto& row : m_cores)
    for (auto& core : row) {
      // Free cores are skipped because Relayout works out their places again from the fixed ones.
      if (!core->fixed) continue;
      qixPointF p = RotatePoint(core->GetCentre(), pivot, firstAngle);
      if (flip) p.x = -p.x;
      p = RotatePoint(p, pivot, secondAngle);
      core->state->GetAnnotation()->MoveTo(p);
    }
  Relayout();
}

// Fixed and free cores shift alike, so their spacing holds and the outline alone has to be
// renewed. The stored row positions are not shifted; Relayout writes them afresh before it reads
// them.
void qixvTmaGrid::MoveBy(const qixPointF& offset)
{
  for (auto& row : m_cores)
    for (auto& core : row) core->state->GetAnnotation()->MoveBy(offset);
  UpdateOutline();
}

qixPointF qixvTmaGrid::GetCentre() const
{
  if (m_cores.empty()) return {};
  // The mean of the four corner cores. In a single row each end counts twice, so ends at x = 0 and
  // x = 450 still give 225.
  const qixPointF sum = Add(Add(GetCore(0, 0)->GetCentre(), GetCore(0, m_rows - 1)->GetCentre()),
                            Add(GetCore(m_columns - 1, 0)->GetCentre(), GetCore(m_columns - 1, m_rows - 1)->GetCentre()));
  return Scale(sum, 0.25f);
}

// The outline is tested before the cores and wins where both are hit; the result is then null with
// onOutline set. The column and row are written for a core hit and otherwise left as the caller
// had them. Where circles overlap, the first in row order is returned, and hidden cores can be hit
// too.
qixvTmaCore* qixvTmaGrid::HitTest(const qixPointF& point, float scale, std::int32_t& column, std::int32_t& row,
                                  bool& onOutline) const
{
  onOutline = false;
  if (m_outline && m_outline->GetAnnotation() != nullptr &&
      m_outline->GetAnnotation()->HitTest(point, qixPoint{}, scale)) {
    onOutline = true;
    return nullptr;
  }
  for (std::int32_t r = 0; r < m_rows; ++r)
    for (std::int32_t c = 0; c < m_columns; ++c) {
      qixvTmaCore* core = GetCore(c, r);
      if (core->GetCircle() != nullptr && core->GetCircle()->ContainsPoint(point)) {
        column = c;
        row = r;
        return core;
      }
    }
  return nullptr;
}

void qixvTmaGrid::CollectDrawStates(std::vector<qixvState*>& states, const qixvTmaCore* skipped) const
{
  for (const auto& row : m_cores)
    for (const auto& core : row) {
      // The skipped core's tag is released since its state is left out of the list. A null
      // argument matches no core, so none is left out.
      if (core.get() == skipped) {
        core->state->ReleaseTag();
        continue;
      }
      states.push_back(core->state.get());
    }
  if (m_outline) states.push_back(m_outline.get());
}

// Copies numbers, flags and scores but makes no states and no outline. The caller must give the
// cores their states before using methods such as UpdateLabels or MoveBy, which use the state
// without a check.
void qixvTmaGrid::CopyShape(const qixvTmaGrid& source)
{
  m_id = source.m_id;
  m_radiusPixels = source.m_radiusPixels;
  m_radiusNm = source.m_radiusNm;
  m_firstColumn = source.m_firstColumn;
  m_firstRow = source.m_firstRow;
  m_columns = source.m_columns;
  m_rows = source.m_rows;
  m_cores.clear();
  for (const auto& sourceRow : source.m_cores) {
    auto& row = m_cores.emplace_back();
    for (const auto& sourceCore : sourceRow) {
      auto core = std::make_unique<qixvTmaCore>();
      core->rowPassPosition = sourceCore->rowPassPosition;
      core->columnNumber = sourceCore->columnNumber;
      core->rowNumber = sourceCore->rowNumber;
      core->fixed = sourceCore->fixed;
      core->hidden = sourceCore->hidden;
      core->scores = sourceCore->scores;
      row.push_back(std::move(core));
    }
  }
}

// ---------------------------------------------------------------------------
// XML and CSV

void qixvTmaGrid::ReadXml(const qixXmlNode* element, const qixAnnotationTransform& transform,
                          const qixPosition& position, const qixString& colour, bool sizedCircles)
{
  const qixXmlNode* cells = FindXmlElement(element, "cells");
  // Counts from a file are held to what the add-grid form allows.
  const std::int32_t columns = ClampCells(ReadXmlChildInt(cells, "x"));
  const std::int32_t rows = ClampCells(ReadXmlChildInt(cells, "y"));
  m_id = ReadXmlChildText(element, "id");
  const std::int32_t radius = ReadXmlChildInt(element, "radius");
  // The flag applies to this one Build and is cleared on both the normal and the failing path, so
  // that a later Build makes full circles again.
  m_unsizedCircles = !sizedCircles;
  try {
    // Built straight and not mirrored: a stored grid's tilt and mirroring come back through the
    // coordinates of its fixed cores, applied below.
    Build(columns, rows, radius, transform, position, colour, 0.0f, false);
  } catch (...) {
    m_unsizedCircles = false;
    throw;
  }
  m_unsizedCircles = false;
  const qixXmlNode* fixes = FindXmlElement(element, "fixes");
  for (const qixXmlNode* fix = FindXmlElement(fixes, ""); fix != nullptr; fix = FindXmlNextSibling(fix, "")) {
    const qixXmlNode* cell = FindXmlElement(fix, "cell");
    const std::int32_t c = ReadXmlChildInt(cell, "x");
    const std::int32_t r = ReadXmlChildInt(cell, "y");
    const qixXmlNode* coord = FindXmlElement(fix, "coord");
    const qixPoint nm{ReadXmlChildInt(coord, "x"), ReadXmlChildInt(coord, "y")};
    // Indices outside the grid are passed over, which can also happen when the stored counts were
    // clamped. The layout waits until the end, so that it sees the complete set of fixed cores.
    if (c >= 0 && c < columns && r >= 0 && r < rows)
      SetCoreFixed(c, r, true, InverseTransformPoint(transform, nm), false);
  }
  const qixXmlNode* hidden = FindXmlElement(element, "hiddencells");
  for (const qixXmlNode* cell = FindXmlElement(hidden, ""); cell != nullptr; cell = FindXmlNextSibling(cell, "")) {
    const std::int32_t c = ReadXmlChildInt(cell, "x");
    const std::int32_t r = ReadXmlChildInt(cell, "y");
    if (c >= 0 && c < columns && r >= 0 && r < rows) SetCoreVisible(c, r, false);
  }
  if (const qixXmlNode* offset = FindXmlElement(element, "offset"))
    SetOffset(ReadXmlChildInt(offset, "row"), ReadXmlChildInt(offset, "column"));
  else
    SetOffset(1, 1);
  // Comes last, when the corners are in their stored places, and moves the free cores and the
  // outline to match.
  Relayout();
}

std::int64_t CountTmaLayoutCores(const qixXmlNode* gridElement)
{
  const qixXmlNode* cells = FindXmlElement(gridElement, "cells");
  // Uses the same clamping as ReadXml, so the count equals the cores that reading would make. The
  // product is formed in 64 bits so that it cannot overflow.
  return static_cast<std::int64_t>(ClampCells(ReadXmlChildInt(cells, "x"))) * ClampCells(ReadXmlChildInt(cells, "y"));
}

void qixvTmaGrid::WriteXml(qixXmlNode* element, qixXmlDom* /*document*/, const qixAnnotationTransform& transform) const
{
  qixXmlNode* cells = AppendEmptyXmlElement(element, "cells");
  qixXmlNode* offset = AppendEmptyXmlElement(element, "offset");
  AppendXmlTextChild(element, "id", m_id);
  AppendXmlIntChild(cells, "x", m_columns);
  AppendXmlIntChild(cells, "y", m_rows);
  AppendXmlIntChild(offset, "row", m_firstRow);
  AppendXmlIntChild(offset, "column", m_firstColumn);
  AppendXmlIntChild(element, "radius", m_radiusNm);
  qixXmlNode* fixes = AppendEmptyXmlElement(element, "fixes");
  qixXmlNode* hidden = AppendEmptyXmlElement(element, "hiddencells");
  for (std::int32_t r = 0; r < m_rows; ++r)
    for (std::int32_t c = 0; c < m_columns; ++c) {
      const qixvTmaCore* core = GetCore(c, r);
      // Positions are written for fixed cores alone, since Relayout recomputes the rest on
      // reading.
      if (core->fixed) {
        qixXmlNode* fix = AppendEmptyXmlElement(fixes, "fix");
        qixXmlNode* cell = AppendEmptyXmlElement(fix, "cell");
        AppendXmlIntChild(cell, "x", c);
        AppendXmlIntChild(cell, "y", r);
        // Single precision, as the layouts have always been written.
        const qixPointF p = core->GetCentre();
        // Pixels become nanometres from the transform's origin: x = 100 at 250 nm per pixel with
        // the origin at 5000 gives 30000. ReadXml takes the inverse way.
        const float x = p.x * transform.nmPerPixelX + static_cast<float>(transform.originX);
        const float y = p.y * transform.nmPerPixelY + static_cast<float>(transform.originY);
        qixXmlNode* coord = AppendEmptyXmlElement(fix, "coord");
        AppendXmlIntChild(coord, "x", RoundToInt32(x));
        AppendXmlIntChild(coord, "y", RoundToInt32(y));
      }
      if (core->hidden) {
        qixXmlNode* cell = AppendEmptyXmlElement(hidden, "cell");
        AppendXmlIntChild(cell, "x", c);
        AppendXmlIntChild(cell, "y", r);
      }
    }
}

void qixvTmaGrid::WriteCsvRows(qixString& output, const std::vector<qixString>& fieldIds) const
{
  for (std::int32_t r = 0; r < m_rows; ++r)
    for (std::int32_t c = 0; c < m_columns; ++c) {
      qixvTmaCore* core = GetCore(c, r);
      // Hidden cores get no row, so the number of rows can be smaller than columns times rows.
      if (core->hidden) continue;
      const qixPoint physical = core->state->GetAnnotation()->GetPhysicalCentre();
      output += QuoteCsvField(m_id);
      // Row comes before column, and to match, y before x. The scores follow in the order of
      // fieldIds, and each line ends with a comma, even without score fields.
      output += FormatString(",%d,%d,%d,%d,", core->rowNumber, core->columnNumber, physical.y, physical.x);
      for (const qixString& field : fieldIds) {
        output += QuoteCsvField(core->scores.Get(field));
        output += ",";
      }
      output += "\n";
    }
}
