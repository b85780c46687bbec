/*
 * Keeps a document's set of tissue core grids and the order in which their cores are visited. The
 * grids own the cores; the visiting order holds plain pointers to them, and the regions and score
 * indexes follow that order, so a change of the grids has to be followed by a new number range and
 * then a new order. RebuildOrder derives the order and its regions and hands them to the tool
 * manager, whose selected region in turn tells which core to leave out when drawing. Reading a
 * layout puts these rebuilds off until the whole layout is in. Popups carry a grid pointer that is
 * looked up again on confirmation.
 */
#include "viewer/tools/qixvTmaArray.h"

#include "annotations/qixAnnotationXml.h"
#include "foundation/qixColor.h"
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "image/qixCaseViewImage.h"
#include "image/qixImage.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Element.h"
#include "viewer/annotations/qixvAnnotationHost.h"
#include "viewer/documents/qixvDocumentAnnotations.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/documents/qixvDocument.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/gui/qixvMenu.h"
#include "viewer/tools/qixvTmaRandom.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace {

// The same rounding is used to add half of the extent to the regions and to take it off again, so
// an odd extent leaves no shift of one pixel between the two.
std::int32_t Half(std::int32_t value) { return RoundToInt32(value / 2.0); }

// A state copied through its XML form into another frame.
std::unique_ptr<qixvState> CopyState(const qixvState& source, const qixAnnotationTransform& transform)
{
  // The scratch document owns the written element, so it has to live until the new state has been
  // built from it.
  qixXmlDocument scratch("copy");
  qixXmlNode* root = FindXmlElement(&scratch, "copy");
  const qixXmlNode* element = source.WriteXml(root, &scratch, true, 0.0f);
  return std::make_unique<qixvState>(element, transform);
}

}  // namespace

// Puts off renumbering and reordering while it lives. Inside it UpdateNumberRange and RebuildOrder
// just mark themselves due; batches may nest, and the outermost one does the due work once when it
// ends, also when an exception leaves the scope.
class qixvTmaArray::Batch final {
 public:
  explicit Batch(qixvTmaArray& array) : m_array(array) { ++m_array.m_batchDepth; }
  ~Batch()
  {
    // The depth has to drop before the calls below, which would otherwise mark themselves due
    // again and do nothing.
    if (--m_array.m_batchDepth > 0) return;
    try {
      // The range comes first because the order by numbers compares the grids' first numbers with
      // m_range.
      if (m_array.m_rangeDue) m_array.UpdateNumberRange();
      if (m_array.m_orderDue) m_array.RebuildOrder();
    } catch (const std::exception& e) {
      // Only the allocations of the order can fail here.
      LogFormat("The TMA order was not rebuilt: %s", e.what());
    }
  }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

 private:
  qixvTmaArray& m_array;
};

// ---------------------------------------------------------------------------
// Construction

qixvTmaArray::qixvTmaArray(qixvDocument& document, const qixString& coreColour)
    : m_document(document), m_popup(*this), m_coreColour(coreColour)
{
}

// Makes a deep copy for another document: shapes are copied, while states and outlines go through
// XML into this document's frame. Order and regions are built anew, since the source's order
// points at the source's cores. With random order on, that means a fresh shuffle, so the copy may
// visit its cores in another sequence.
qixvTmaArray::qixvTmaArray(qixvDocument& document, const qixvTmaArray& other)
    : m_document(document),
      m_popup(*this),
      m_blockMode(other.m_blockMode),
      m_randomOrder(other.m_randomOrder),
      m_angle(other.m_angle),
      m_mirrored(other.m_mirrored),
      m_coreColour(other.m_coreColour),
      m_shown(other.m_shown)
{
  // The range is taken over as it is because this constructor does not compute it, and
  // RebuildOrder needs it at the end.
  std::copy(std::begin(other.m_range), std::end(other.m_range), std::begin(m_range));
  const qixAnnotationTransform transform = GetTransform();
  for (const auto& source : other.m_grids) {
    auto grid = std::make_unique<qixvTmaGrid>(*this, source->GetId());
    grid->CopyShape(*source);
    auto& rows = grid->GetCoreRows();
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        qixvTmaCore& core = *rows[r][c];
        // Rows come first in the core table, but GetCore takes the column first.
        core.state = CopyState(*source->GetCore(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r))->state,
                               transform);
        core.state->SetSceneDimmed(core.hidden);
      }
    if (source->GetOutline() != nullptr) {
      grid->SetOutline(CopyState(*source->GetOutline(), transform));
      grid->GetOutline()->SetSceneDimmed(true);
    }
    m_grids.push_back(std::move(grid));
  }
  RebuildOrder();
}

qixvTmaArray::~qixvTmaArray() = default;

bool qixvTmaArray::Available(const qixAnnotationTransform& transform) { return transform.IsCalibrated(); }

qixString qixvTmaArray::CoreColourFor(std::uint32_t background)
{
  const qixColor colour(background);
  // Counts the channels above one half. White counts 3 and gets black cores, yellow counts 2 and
  // gets black, pure blue counts 1 and gets white.
  const int bright = (colour.GetRed() > 0.5f) + (colour.GetGreen() > 0.5f) + (colour.GetBlue() > 0.5f);
  return bright < 2 ? "white" : "black";
}

// A source is copied without the checks below. Otherwise the result is null when there is no
// image, when the image is a case view, or when the document has no annotation host or no
// calibration.
std::unique_ptr<qixvTmaArray> qixvTmaArray::MakeFor(qixvDocument& document, const qixvTmaArray* source)
{
  if (source != nullptr) return std::make_unique<qixvTmaArray>(document, *source);
  qixImage* image = document.GetImage(false);
  if (image == nullptr || dynamic_cast<qixCaseViewImage*>(image) != nullptr) return nullptr;
  const auto* host = GetAnnotationHost(&document);
  if (host == nullptr || !Available(host->GetAnnotationTransform())) return nullptr;
  // Stays zero when the metadata is missing or cannot be read; that counts as a dark background
  // and gives white cores.
  std::uint32_t background = 0;
  try {
    const qixVariant value = image->GetMetadata(qixMetadataKey("qixImage", "BackgroundColor"));
    if (!value.IsNull()) background = static_cast<std::uint32_t>(value.GetInt64());
  } catch (const qixException& e) {
    LogFormat("No background colour for the TMA cores: %s", e.GetMessage().c_str());
  }
  return std::make_unique<qixvTmaArray>(document, CoreColourFor(background));
}

// ---------------------------------------------------------------------------
// The document

qixAnnotationTransform qixvTmaArray::GetTransform() const
{
  const auto* host = GetAnnotationHost(&m_document);
  return host != nullptr ? host->GetAnnotationTransform() : qixAnnotationTransform{};
}

qixPosition qixvTmaArray::GetViewPosition() const
{
  const qixvNavigator* navigator = m_document.GetPosition();
  return navigator != nullptr ? navigator->GetPosition() : qixPosition{};
}

qixvSize qixvTmaArray::GetImageExtent() const
{
  const qixvNavigator* navigator = m_document.GetPosition();
  return navigator != nullptr ? navigator->GetImageExtent() : qixvSize{};
}

qixvToolManager* qixvTmaArray::GetToolManager() const
{
  // The manager of the document's container wins; m_toolManager serves when there is no container
  // or its manager is of another type.
  if (qixvDocumentContainer* owner = m_document.GetOwner())
    if (auto* manager = dynamic_cast<qixvToolManager*>(owner->GetToolManager())) return manager;
  return m_toolManager;
}

void qixvTmaArray::RequireCalibrated(const char* operation) const
{
  if (!Available(GetTransform()))
    throw qixViewException(8, FormatString("%s: the image has no pixel size", operation));
}

// ---------------------------------------------------------------------------
// Grids

qixvTmaGrid* qixvTmaArray::AppendGrid()
{
  // The id is the grid's place in the list at this moment, counted from 1: with two grids present
  // the new one is called 3.
  m_grids.push_back(std::make_unique<qixvTmaGrid>(*this, FormatString("%d", static_cast<int>(m_grids.size() + 1))));
  return m_grids.back().get();
}

qixvTmaGrid* qixvTmaArray::AddGrid(std::int32_t columns, std::int32_t rows, std::int32_t radiusNm)
{
  RequireCalibrated("qixvTmaArray::AddGrid");
  qixvTmaGrid* grid = AppendGrid();
  const qixPosition position = GetViewPosition();
  // The new grid is already in the list, so a size of 1 means it is the first. The first grid
  // takes its angle and mirroring from the view, and later ones reuse the stored values to line up
  // with it even if the view has turned since.
  if (m_grids.size() == 1) {
    m_angle = position.angle;
    m_mirrored = position.mirror != 0;
  }
  try {
    grid->Build(columns, rows, radiusNm, GetTransform(), position, m_coreColour, m_angle, m_mirrored);
  } catch (...) {
    // A grid that could not be built is taken out again, which also brings range and order up to
    // date, before the caller sees the exception.
    RemoveGrid(grid);
    throw;
  }
  return grid;
}

// Compares addresses and does not look into the grid, so it can be asked about a pointer whose
// grid may have been removed.
bool qixvTmaArray::Contains(const qixvTmaGrid* grid) const
{
  return std::any_of(m_grids.begin(), m_grids.end(), [grid](const auto& g) { return g.get() == grid; });
}

void qixvTmaArray::RemoveGrid(qixvTmaGrid* grid)
{
  auto it = std::find_if(m_grids.begin(), m_grids.end(), [grid](const auto& g) { return g.get() == grid; });
  if (it == m_grids.end()) return;
  // The order points at the grid's cores: it goes first.
  m_coreOrder.clear();
  m_grids.erase(it);
  UpdateNumberRange();
  RebuildOrder();
}

void qixvTmaArray::RemoveAllGrids()
{
  m_coreOrder.clear();
  m_grids.clear();
  m_angle = 0.0f;
  m_mirrored = false;
  // With no grids left this empties the regions too and hands the empty list on. The number range
  // keeps its last values, as it does in UpdateNumberRange when there are no cores.
  RebuildOrder();
}

// The range holds smallest column, smallest row, largest column, largest row, hidden cores
// included. Three columns by two rows starting at 1, 1 next to two by two starting at column 4,
// row 1 give 1, 1, 5, 2.
void qixvTmaArray::UpdateNumberRange()
{
  if (m_batchDepth > 0) {
    m_rangeDue = true;
    return;
  }
  m_rangeDue = false;
  bool any = false;
  std::int32_t range[4] = {0, 0, 0, 0};
  for (const auto& grid : m_grids)
    for (std::int32_t r = 0; r < grid->GetRows(); ++r)
      for (std::int32_t c = 0; c < grid->GetColumns(); ++c) {
        const qixvTmaCore* core = grid->GetCore(c, r);
        if (core == nullptr) continue;
        if (!any) {
          range[0] = range[2] = core->columnNumber;
          range[1] = range[3] = core->rowNumber;
          any = true;
        }
        range[0] = std::min(range[0], core->columnNumber);
        range[1] = std::min(range[1], core->rowNumber);
        range[2] = std::max(range[2], core->columnNumber);
        range[3] = std::max(range[3], core->rowNumber);
      }
  if (any) std::copy(std::begin(range), std::end(range), std::begin(m_range));
}

// ---------------------------------------------------------------------------
// Order

void qixvTmaArray::SetRandomOrder(bool random)
{
  // Setting the same value again keeps the present shuffle; turning random order off and on draws
  // a new one.
  if (random == m_randomOrder) return;
  m_randomOrder = random;
  RebuildOrder();
}

// Works in four steps: list the cores by grid or by number, drop the hidden ones, permute the rest
// if asked, then compute one region per core. m_coreOrder and m_coreRegions are filled together,
// so one index fits both.
void qixvTmaArray::RebuildOrder()
{
  if (m_batchDepth > 0) {
    m_orderDue = true;
    return;
  }
  m_orderDue = false;
  struct Visit {
    qixvTmaCore* core;
    const qixvTmaGrid* grid;
  };
  std::vector<Visit> visits;
  if (m_blockMode) {
    for (const auto& grid : m_grids)
      for (std::int32_t r = 0; r < grid->GetRows(); ++r)
        for (std::int32_t c = 0; c < grid->GetColumns(); ++c)
          if (qixvTmaCore* core = grid->GetCore(c, r)) visits.push_back({core, grid.get()});
  } else {
    // By numbers, row by row, each number once (the first grid in list
    // order that covers it); nothing unless a grid starts at the smallest
    // column and row numbers.
    const bool started = std::any_of(m_grids.begin(), m_grids.end(), [this](const auto& g) {
      // Both smallest numbers must belong to the same grid. With grids starting at column 1, row 3
      // and at column 4, row 1 the smallest are 1 and 1, no grid starts there, and the order stays
      // empty.
      return g->GetFirstColumn() == m_range[0] && g->GetFirstRow() == m_range[1] && g->GetCore(0, 0) != nullptr;
    });
    if (started) {
      std::vector<std::tuple<std::int32_t, std::int32_t, std::size_t, qixvTmaCore*>> numbered;
      for (std::size_t g = 0; g < m_grids.size(); ++g)
        for (std::int32_t r = 0; r < m_grids[g]->GetRows(); ++r)
          for (std::int32_t c = 0; c < m_grids[g]->GetColumns(); ++c)
            if (qixvTmaCore* core = m_grids[g]->GetCore(c, r))
              numbered.emplace_back(core->rowNumber, core->columnNumber, g, core);
      // Sorting by row, column and then grid index puts equal numbers side by side with the
      // earliest grid in front, so the loop below needs to compare neighbours alone.
      std::stable_sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
               std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
      });
      for (std::size_t i = 0; i < numbered.size(); ++i) {
        if (i > 0 && std::get<0>(numbered[i]) == std::get<0>(numbered[i - 1]) &&
            std::get<1>(numbered[i]) == std::get<1>(numbered[i - 1]))
          continue;
        visits.push_back({std::get<3>(numbered[i]), m_grids[std::get<2>(numbered[i])].get()});
      }
    }
  }
  // Hidden cores go after the duplicates have been dropped. A hidden core therefore still claims
  // its number, and a visible core with that number in a later grid is not visited in its place.
  std::vector<Visit> collected;
  for (const Visit& v : visits)
    if (!v.core->hidden) collected.push_back(v);

  const auto n = static_cast<std::int32_t>(collected.size());
  m_permutation.resize(static_cast<std::size_t>(n));
  // Place i of the visit is taken by collected core m_permutation[i]; without the shuffle this is
  // the identity.
  for (std::int32_t i = 0; i < n; ++i) m_permutation[static_cast<std::size_t>(i)] = i;
  if (m_randomOrder) qixvTmaShuffle(m_permutation, qixvTmaRandom::Shared());

  const qixvSize extent = GetImageExtent();
  m_coreOrder.clear();
  m_coreRegions.clear();
  for (std::int32_t i = 0; i < n; ++i) {
    const Visit& v = collected[static_cast<std::size_t>(m_permutation[static_cast<std::size_t>(i)])];
    m_coreOrder.push_back(v.core);
    const qixPointF centre = v.core->GetCentre();
    const std::int32_t x = RoundToInt32(centre.x) + Half(extent.width);
    const std::int32_t y = RoundToInt32(centre.y) + Half(extent.height);
    // A square of 2.4 radii leaves a margin of a fifth of a radius around the circle. Radius 100
    // gives side 240; a centre at 0, 0 in an extent of 1000 by 800 moves to 500, 400 and the
    // region is 380, 280, 620, 520. Right and bottom are counted from left and top, so an odd side
    // keeps its full length.
    const std::int32_t side = TruncateToInt32(v.grid->GetRadiusPixels() * 2.4);
    const std::int32_t h = Half(side);
    m_coreRegions.push_back({x - h, y - h, x - h + side, y - h + side});
  }
  HandRegionsOn();
}

void qixvTmaArray::HandRegionsOn()
{
  qixvToolManager* manager = GetToolManager();
  if (manager == nullptr) return;
  qixvDocument* active = manager->GetActiveDocument();
  // The manager's regions belong to its active document. They are replaced when that is this
  // document or one that shows this document's image; otherwise another document's regions would
  // be overwritten.
  if (active == nullptr || (active != &m_document && active->GetImageDocument() != &m_document)) return;
  const qixvSize extent = GetImageExtent();
  std::vector<qixRect> centred;
  // Moves the origin from the image's corner back to its centre: 380, 280, 620, 520 in an extent
  // of 1000 by 800 becomes -120, -120, 120, 120.
  for (qixRect r : m_coreRegions) {
    r.left -= Half(extent.width);
    r.right -= Half(extent.width);
    r.top -= Half(extent.height);
    r.bottom -= Half(extent.height);
    centred.push_back(r);
  }
  manager->subRegions.Replace(*manager, std::move(centred), false);
}

// The index is a place in the current visiting order, not a grid cell, so it may mean another core
// after RebuildOrder. An index out of range is ignored.
void qixvTmaArray::SetCoreScore(std::int32_t index, const qixString& field, const qixString& value)
{
  if (index < 0 || static_cast<std::size_t>(index) >= m_coreOrder.size()) return;
  qixvTmaCore* core = m_coreOrder[static_cast<std::size_t>(index)];
  core->scores[field] = value;
  core->state->GetAnnotation()->SetColour(qixColor("green"));
}

qixObjectMap<qixString> qixvTmaArray::GetCoreScores(std::int32_t index) const
{
  if (index < 0 || static_cast<std::size_t>(index) >= m_coreOrder.size()) return {};
  return m_coreOrder[static_cast<std::size_t>(index)]->scores;
}

// The pointer leads into the core itself, so it must not be kept past the removal of its grid.
// Null for an index out of range.
qixObjectMap<qixString>* qixvTmaArray::GetCoreScoresRef(std::int32_t index)
{
  if (index < 0 || static_cast<std::size_t>(index) >= m_coreOrder.size()) return nullptr;
  return &m_coreOrder[static_cast<std::size_t>(index)]->scores;
}

qixString qixvTmaArray::GetCoreTitle(std::int32_t index) const
{
  if (index < 0 || static_cast<std::size_t>(index) >= m_coreOrder.size()) return {};
  return m_coreOrder[static_cast<std::size_t>(index)]->state->GetTitle();
}

void qixvTmaArray::DrawCores(const qixPointF& point, bool scoring)
{
  std::set<std::int64_t> used;
  // The number of columns in the range makes row and column one unique key. For columns 1 to 5 the
  // width is 5: row 1, column 5 gives 10 and row 2, column 1 gives 11. The 64-bit type keeps large
  // numbers from overflowing.
  const std::int64_t width = static_cast<std::int64_t>(m_range[2]) - m_range[0] + 1;
  for (const auto& grid : m_grids)
    for (std::int32_t r = 0; r < grid->GetRows(); ++r)
      for (std::int32_t c = 0; c < grid->GetColumns(); ++c) {
        qixvTmaCore* core = grid->GetCore(c, r);
        if (core == nullptr) continue;
        const bool first = used.insert(width * core->rowNumber + core->columnNumber).second;
        const bool hovered = core->GetCircle() != nullptr && core->GetCircle()->ContainsPoint(point);
        core->state->SetShowTitle(hovered);
        // Hovering beats everything else. In numbered mode a core whose number an earlier one has
        // already used falls back to the plain core colour, which shows that it is a duplicate; in
        // block mode numbers may repeat and each core gets its status colour.
        const char* colour = nullptr;
        if (hovered)
          colour = "magenta";
        else if (first || m_blockMode)
          colour = scoring ? (core->IsScored() ? "green" : "red") : (core->fixed ? "#44aaaa" : "green");
        core->state->GetAnnotation()->SetColour(colour != nullptr ? qixColor(colour) : qixColor(m_coreColour));
      }
}

void qixvTmaArray::CollectDrawStates(std::vector<qixvState*>& states)
{
  std::int32_t skipped = -1;
  if (qixvToolManager* manager = GetToolManager()) {
    qixvDocument* active = manager->GetActiveDocument();
    // The selected region's index is a place in m_coreOrder only while the manager works on this
    // document or its image; for another document no core is skipped.
    if (active != nullptr && (active == &m_document || active->GetImageDocument() == &m_document))
      skipped = manager->subRegions.GetSelected();
  }
  CollectDrawStates(states, skipped);
}

void qixvTmaArray::CollectDrawStates(std::vector<qixvState*>& states, std::int32_t skippedCoreIndex)
{
  // An index of -1, or one past the end of the order, skips no core.
  const qixvTmaCore* skipped = skippedCoreIndex >= 0 && static_cast<std::size_t>(skippedCoreIndex) < m_coreOrder.size()
                                   ? m_coreOrder[static_cast<std::size_t>(skippedCoreIndex)]
                                   : nullptr;
  for (const auto& grid : m_grids) grid->CollectDrawStates(states, skipped);
}

// ---------------------------------------------------------------------------
// Popups

qixString qixvTmaArray::OffsetPopupMarkup(const qixvTmaGrid& grid)
{
  // The input ids are the keys under which OnPopupConfirm looks the values up, so they have to
  // change together.
  return FormatString(
      "<div id='tmaOffsetPopup'><label><span class='labelName'>[TmaRow]</span><input type='text' class='text' "
      "id='tmaOffsetRow' maxlength='4' chars='natural' value='%d'></input></label><label><span "
      "class='labelName'>[TmaColumn]</span><input type='text' class='text' id='tmaOffsetCol' maxlength='4' "
      "chars='natural' value='%d'></input></label><div class='button' id='popupConfirm'>[Save]</div></div>",
      grid.GetFirstRow(), grid.GetFirstColumn());
}

qixString qixvTmaArray::GridIdPopupMarkup(const qixvTmaGrid& grid)
{
  // The id is text the user can type, so it is escaped before it is put into the value attribute.
  return qixString("<div id='tmaBlockPopup'><label><span class='labelName'>[TmaBlockId]</span><input type='text' "
                   "class='text' id='tmaBlockId' value='") +
         EscapeMenuText(grid.GetId()) +
         "'></input></label><div class='button' id='popupConfirm'>[Save]</div></div>";
}

namespace {

constexpr float kPopupBlockerOpacity = 0.86666f;

}  // namespace

void qixvTmaArray::ShowOffsetPopup(qixvTmaGrid* grid, const qixPoint& position)
{
  qixvToolManager* manager = GetToolManager();
  if (grid == nullptr || !Contains(grid) || manager == nullptr || manager->uiContext == nullptr) return;
  // The grid travels as the form's context and comes back in OnPopupFormConfirm as an untyped
  // pointer, which is cast to the same type there.
  m_popup.Show(manager->uiContext->GetRootElement(), position.x, position.y, OffsetPopupMarkup(*grid), grid,
               kPopupBlockerOpacity);
}

void qixvTmaArray::ShowGridIdPopup(qixvTmaGrid* grid, const qixPoint& position)
{
  qixvToolManager* manager = GetToolManager();
  if (grid == nullptr || !Contains(grid) || manager == nullptr || manager->uiContext == nullptr) return;
  m_popup.Show(manager->uiContext->GetRootElement(), position.x, position.y, GridIdPopupMarkup(*grid), grid,
               kPopupBlockerOpacity);
}

bool qixvTmaArray::IsPopupShown() const
{
  Rocket::Core::Element* container = m_popup.GetContainer();
  return container != nullptr && container->IsVisible();
}

bool qixvTmaArray::OnPopupFormConfirm(qixvPopupForm&, const qixObjectMap<qixVariant>& values, void* context)
{
  return OnPopupConfirm(values, static_cast<qixvTmaGrid*>(context));
}

bool qixvTmaArray::OnPopupConfirm(const qixObjectMap<qixVariant>& values, qixvTmaGrid* grid)
{
  // The grid may have gone while the form was open.
  if (grid == nullptr || !Contains(grid)) return true;
  // Large input is held at the 32-bit limits instead of wrapping: 5000000000 becomes 2147483647.
  auto toInt = [](const qixVariant& v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v.GetInt64(), INT32_MIN, INT32_MAX));
  };
  // Both popups confirm here, and the presence of the block id tells them apart. Saving an id also
  // sets the grid's numbering back to start at row 1, column 1.
  auto id = values.find("tmaBlockId");
  if (id == values.end()) {
    grid->SetOffset(toInt(values.Get("tmaOffsetRow")), toInt(values.Get("tmaOffsetCol")));
  } else {
    grid->SetId(id->second.GetString(true));
    grid->SetOffset(1, 1);
  }
  return true;
}

// ---------------------------------------------------------------------------
// XML

void qixvTmaArray::ParseLayoutXml(qixXmlDocument& document, const qixString& text)
{
  ParseAnnotationXml(document, text);
}

bool qixvTmaArray::ReadXml(const qixXmlNode* element)
{
  RequireCalibrated("qixvTmaArray::ReadXml");
  // Any type other than rowcol counts as block mode. Grids already in the set are relabelled at
  // once, since the mode belongs to the whole set.
  const bool block = ReadXmlChildText(element, "type") != "rowcol";
  if (block != m_blockMode) {
    m_blockMode = block;
    for (const auto& grid : m_grids) grid->UpdateLabels();
  }
  const qixXmlNode* grids = FindXmlElement(element, "grids");
  // A layout without a grids element adds nothing; the result then tells whether the set already
  // held grids.
  if (grids == nullptr) return !m_grids.empty();
  std::size_t count = 0;
  std::int64_t cores = 0;
  // A first pass counts grids and cores, so a layout that is too large together with what the set
  // holds is refused before any grid is made for it.
  for (const qixXmlNode* child = FindXmlElement(grids, ""); child != nullptr; child = FindXmlNextSibling(child, "")) {
    ++count;
    cores += CountTmaLayoutCores(child);
  }
  if (m_grids.size() + count > static_cast<std::size_t>(kTmaMaxGrids))
    throw qixException(7, FormatString("qixvTmaArray::ReadXml: the layout holds %zu grids and the set %zu, at most %d "
                                       "grids accepted",
                                       count, m_grids.size(), kTmaMaxGrids));
  std::int64_t held = 0;
  // Widened before multiplying, so the product of columns and rows cannot overflow 32 bits.
  for (const auto& grid : m_grids) held += static_cast<std::int64_t>(grid->GetColumns()) * grid->GetRows();
  if (held + cores > kTmaMaxCores)
    throw qixException(7, FormatString("qixvTmaArray::ReadXml: the layout holds %lld cores and the set %lld, at most "
                                       "%lld cores accepted",
                                       static_cast<long long>(cores), static_cast<long long>(held),
                                       static_cast<long long>(kTmaMaxCores)));
  const qixAnnotationTransform transform = GetTransform();
  const qixPosition position = GetViewPosition();
  const std::size_t before = m_grids.size();
  // Each grid's numbering and layout would otherwise renumber and reorder
  // every core of the set.
  Batch batch(*this);
  qixPointF sum;
  for (const qixXmlNode* child = FindXmlElement(grids, ""); child != nullptr; child = FindXmlNextSibling(child, "")) {
    qixvTmaGrid* grid = AppendGrid();
    try {
      // Circles are sized once the grid is placed (each move of a sized
      // circle rebuilds its outline).
      grid->ReadXml(child, transform, position, m_coreColour, false);
    } catch (...) {
      // A layout is read whole or not at all: the grids of this layout go
      // (the batch then renumbers and reorders what is left).
      m_coreOrder.clear();
      m_grids.resize(before);
      UpdateNumberRange();
      RebuildOrder();
      throw;
    }
    // Centres are summed as laid out, before any grid turns, because the pivot must be the same
    // for the whole layout.
    const qixPointF centre = grid->GetCentre();
    sum.x += centre.x;
    sum.y += centre.y;
  }
  // The grids read now turn about their own mean centre; grids already in
  // the set were laid out for the current view and stay where they are.
  const std::size_t added = m_grids.size() - before;
  if (added > 0) {
    // Two grids centred at 0, 0 and 10, 20 turn about 5, 10, which keeps their places relative to
    // one another.
    const qixPointF pivot{sum.x / static_cast<float>(added), sum.y / static_cast<float>(added)};
    const float angle = ReadXmlChildFloat(element, "angle");
    // Mirroring is needed when the view and the saved layout differ; a layout saved mirrored and
    // read into a mirrored view is not flipped.
    const bool flip = (position.mirror != 0) != ReadXmlChildFlag(element, "flipped");
    for (std::size_t g = before; g < m_grids.size(); ++g) {
      m_grids[g]->Reorient(pivot, -angle, position.angle, flip);
      m_grids[g]->SetRadius(m_grids[g]->GetRadiusNm(), transform);
    }
  }
  // From here on the set's orientation is that of the view the layout was turned to; WriteXml
  // saves it and AddGrid gives it to further grids.
  m_angle = position.angle;
  m_mirrored = position.mirror != 0;
  return !m_grids.empty();
}

void qixvTmaArray::WriteXml(qixXmlNode* element, qixXmlDom* document) const
{
  // Angle and mirroring are saved with the grids because ReadXml needs them to turn the layout
  // from its saved orientation to that of the view at reading time.
  AppendXmlFloatChild(element, "angle", m_angle);
  AppendXmlFlagChild(element, "flipped", m_mirrored);
  qixXmlNode* grids = AppendEmptyXmlElement(element, "grids", document);
  const qixAnnotationTransform transform = GetTransform();
  for (const auto& grid : m_grids) grid->WriteXml(AppendEmptyXmlElement(grids, "grid", document), document, transform);
}

std::unique_ptr<qixvDocumentTmaSet> qixvMakeTmaSet(qixvDocument& document, const qixvDocumentTmaSet* source)
{
  // A source that is null or of another type becomes null in the cast, and an empty set is then
  // made for the document if it qualifies.
  return qixvTmaArray::MakeFor(document, dynamic_cast<const qixvTmaArray*>(source));
}
