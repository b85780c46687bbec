/*
 * Shows several slides as one image by placing them in a near-square grid, row by row, each
 * centred in its cell. The slide's index in that order is the key to everything else: it prefixes
 * annotation identifiers, as in "1:7", and selects the placement that a call is passed on to.
 * Annotations are shifted by the slide's offset on loading and shifted back on saving. The column
 * widths and row heights found by the layout are kept, because they later decide which slide a
 * position belongs to.
 */
#include "image/qixCaseViewImage.h"

#include "foundation/qixException.h"
#include "image/qixMetadataKeys.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

namespace A = qixAnnotationStateAccess;

const qixString kCaseViewImageClassName = "qixCaseViewImage";

// Adding in double keeps the sum of two large coordinates from overflowing 32 bits. Halves round
// away from zero: 0 and 5 give 3, -5 and 0 give -3.
std::int64_t RoundedCentre(std::int32_t low, std::int32_t high)
{
  return std::llround((static_cast<double>(low) + high) * 0.5);
}

// The number of cells before the position along one axis: the largest k up
// to count - 1 whose running sum of the first k extents lies below it.
std::size_t CellIndex(const std::vector<std::int32_t>& extents, std::int64_t position)
{
  std::size_t index = 0;
  std::int64_t sum = 0;
  for (std::size_t k = 1; k < extents.size(); ++k) {
    sum += extents[k - 1];
    // With extents 100, 50, 80, position 120 gives cell 1, while position 100 still gives cell 0,
    // as the comparison is strict. Positions before the first cell give 0 and those past the end
    // give the last cell.
    if (sum < position)
      index = k;
  }
  return index;
}

// The name a refusal gives a slide: its file or its own name, else its
// place among the slides (counted from 1).
qixString SlideName(const qixImage& slide, std::size_t index)
{
  const qixString name = slide.GetName();
  return name.empty() ? FormatString("slide %zu", index + 1) : name;
}

}  // namespace

qixCaseViewImage::qixCaseViewImage(Images slides)
{
  Reset();
  // The layout fills the width and height members as it makes the placements; SlideAt depends on
  // both describing the same grid.
  Placements placements = LayOut(std::move(slides), m_columnWidths, m_rowHeights);
  SetPlacements(std::move(placements), qixSize{0, 0});
}

qixCaseViewImage::~qixCaseViewImage() = default;

const qixString& qixCaseViewImage::GetClassName() const
{
  return kCaseViewImageClassName;
}

// Returns the rows in width and the columns in height, which LayOut relies on. Columns grow first:
// 2 slides give 1 row of 2, 3 give 2 by 2, 5 give 2 rows of 3. No slides still give a 1 by 1 grid,
// so the column count is never 0 as a divisor.
qixSize qixCaseViewImage::GridSize(std::size_t slides)
{
  std::size_t rows = 1;
  std::size_t columns = 1;
  while (rows * columns < slides) {
    if (rows == columns)
      ++columns;
    else
      ++rows;
  }
  return {static_cast<std::int32_t>(rows), static_cast<std::int32_t>(columns)};
}

// Works in two passes: the first checks and measures every slide, since a cell's size is known
// only after its whole row and column have been seen; the second moves the slides into their
// placements.
qixSparseImage::Placements qixCaseViewImage::LayOut(Images slides, std::vector<std::int32_t>& columnWidths,
                                                    std::vector<std::int32_t>& rowHeights)
{
  const qixSize grid = GridSize(slides.size());
  const auto rows = static_cast<std::size_t>(grid.width);
  const auto columns = static_cast<std::size_t>(grid.height);
  columnWidths.assign(columns, 0);
  rowHeights.assign(rows, 0);
  std::vector<qixSize> sizes;
  for (std::size_t k = 0; k < slides.size(); ++k) {
    if (!slides[k])
      throw qixImageException(8, kCaseViewImageClassName + "::LayOut");
    const qixRect bounds = slides[k]->GetPhysicalBounds();
    // The 64-bit difference cannot overflow, even for bounds at opposite ends of the 32-bit range,
    // so the checks below see the true extent.
    const std::int64_t width = static_cast<std::int64_t>(bounds.right) - bounds.left;
    const std::int64_t height = static_cast<std::int64_t>(bounds.bottom) - bounds.top;
    if (width < 1 || height < 1)
      throw qixImageException(8, "all images in a case view must contain physical size data; " +
                                     SlideName(*slides[k], k) + " has none");
    if (width > std::numeric_limits<std::int32_t>::max() || height > std::numeric_limits<std::int32_t>::max())
      throw qixImageException(1037, kCaseViewImageClassName + ": a slide is too large to lay out");
    sizes.push_back({static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)});
    // With 3 columns, slide 4 falls into column 1 and row 1. Each column takes the width of its
    // widest slide and each row the height of its tallest.
    std::int32_t& columnWidth = columnWidths[k % columns];
    std::int32_t& rowHeight = rowHeights[k / columns];
    columnWidth = std::max(columnWidth, sizes.back().width);
    rowHeight = std::max(rowHeight, sizes.back().height);
  }
  std::int64_t totalWidth = 0;
  std::int64_t totalHeight = 0;
  for (std::int32_t w : columnWidths)
    totalWidth += w;
  for (std::int32_t h : rowHeights)
    totalHeight += h;
  // This check must come before the second pass, whose 32-bit x and y run up to exactly these
  // totals.
  if (totalWidth > std::numeric_limits<std::int32_t>::max() || totalHeight > std::numeric_limits<std::int32_t>::max())
    throw qixImageException(1037, kCaseViewImageClassName + ": the slides do not fit into one coordinate space");

  Placements placements;
  std::int32_t y = 0;
  for (std::size_t row = 0; row < rows; ++row) {
    std::int32_t x = 0;
    for (std::size_t column = 0; column < columns; ++column) {
      const std::size_t k = row * columns + column;
      // The last cells stay empty when the slides do not fill the grid, as with 3 slides in a 2 by
      // 2 grid.
      if (k < slides.size()) {
        // A column that starts at x = 100 and is 40 wide has its centre at 120, whatever the width
        // of the slide in it.
        const qixPoint centre{x + columnWidths[column] / 2, y + rowHeights[row] / 2};
        placements.push_back({std::move(slides[k]), CentredRect(centre, sizes[k])});
      }
      x += columnWidths[column];
    }
    y += rowHeights[row];
  }
  return placements;
}

// ---------------------------------------------------------------------------
// Identifiers and positions

bool qixCaseViewImage::SplitIdentifier(const qixString& identifier, std::int64_t& slide, qixString& rest)
{
  const std::size_t colon = identifier.find(':');
  if (colon == qixString::npos || colon == 0)
    return false;
  slide = qixVariant(identifier.substr(0, colon)).GetInt64();
  rest = identifier.substr(colon + 1);
  return true;
}

// The shift from the slide's own physical coordinates to those of the case view, taken between the
// two centres. A slide with own bounds 0 to 60, placed around 150, has offset 120. SaveAnnotation
// negates it to go back.
qixPoint qixCaseViewImage::SlideOffset(std::size_t slide) const
{
  const Placement& placement = GetPlacements().at(slide);
  const qixRect own = placement.image->GetPhysicalBounds();
  const qixRect& place = placement.rectangle;
  return {static_cast<std::int32_t>(RoundedCentre(place.left, place.right) - RoundedCentre(own.left, own.right)),
          static_cast<std::int32_t>(RoundedCentre(place.top, place.bottom) - RoundedCentre(own.top, own.bottom))};
}

// Goes by grid cells, not by slide rectangles, so a point in the margin around a small slide still
// belongs to that slide. The index may name an empty cell; the caller must compare it with the
// number of placements.
std::size_t qixCaseViewImage::SlideAt(const qixPoint& physical) const
{
  const std::size_t column = CellIndex(m_columnWidths, physical.x);
  const std::size_t row = CellIndex(m_rowHeights, physical.y);
  return m_columnWidths.size() * row + column;
}

// ---------------------------------------------------------------------------
// Annotations

qixAnnotationStateList qixCaseViewImage::LoadAnnotations()
{
  const qixDefaultView frame = GetDefaultView();
  qixAnnotationStateList result;
  const Placements& placements = GetPlacements();
  for (std::size_t k = 0; k < placements.size(); ++k) {
    const qixPoint offset = SlideOffset(k);
    for (const auto& state : placements[k].image->LoadAnnotations()) {
      A::Move(*state, frame, offset);
      // The prefix makes identifiers from different slides distinct: annotation "7" of slide 1
      // becomes "1:7", which SplitIdentifier takes apart again when saving or deleting.
      A::SetIdentifier(*state, FormatString("%d:%s", static_cast<int>(k), A::GetIdentifier(*state).c_str()));
      result.push_back(state);
    }
  }
  return result;
}

// Stores the annotation in the slide under its position, which need not be the slide it came from.
// If "0:7" now lies over slide 1, slide 1 stores it first, then slide 0 deletes "7", and the
// result is "1:" plus the identifier slide 1 gave. The caller has to take over the returned
// identifier, as the changes here are made to a copy.
qixString qixCaseViewImage::SaveAnnotation(qixAnnotationState& state)
{
  const std::shared_ptr<qixAnnotationState> copyHeld = A::Copy(state);
  qixAnnotationState& copy = *copyHeld;
  std::int64_t from = -1;
  qixString rest;
  if (!SplitIdentifier(A::GetIdentifier(copy), from, rest))
    from = -1;

  // The position must be read before the copy is moved, while it is still in the case view's
  // coordinates.
  const qixPoint position = A::GetPosition(copy);
  const std::size_t target = SlideAt(position);
  const Placements& placements = GetPlacements();
  if (target >= placements.size())
    throw qixImageException(1036, "no image at this point");

  const bool moves = from >= 0 && from < static_cast<std::int64_t>(placements.size()) &&
                     static_cast<std::size_t>(from) != target;
  // An annotation that changes slides goes without its identifier, which has meaning only in the
  // old slide and could name another annotation in the new one.
  A::SetIdentifier(copy, moves ? qixString() : rest);
  const qixPoint offset = SlideOffset(target);
  qixImage& slide = *placements[target].image;
  A::Move(copy, slide.GetDefaultView(), {-offset.x, -offset.y});
  const qixString stored = slide.SaveAnnotation(copy);

  // The old slide gives the annotation up only once the new one holds it;
  // when it cannot, the new copy goes again, so it stays where it was.
  if (moves) {
    try {
      placements[static_cast<std::size_t>(from)].image->DeleteAnnotation(rest);
    } catch (...) {
      try {
        slide.DeleteAnnotation(stored);
      } catch (...) {  // NOLINT(bugprone-empty-catch): the first failure is the one to report
      }
      // The inner handler has ended by now, so this rethrows the old slide's failure, not one from
      // the clean-up.
      throw;
    }
  }
  return FormatString("%d:%s", static_cast<int>(target), stored.c_str());
}

void qixCaseViewImage::DeleteAnnotation(const qixString& identifier)
{
  std::int64_t slide = -1;
  qixString rest;
  // An identifier without a slide prefix, or with a slide number out of range, is ignored
  // silently; FindSubImage throws for such a number.
  if (!SplitIdentifier(identifier, slide, rest))
    return;
  const Placements& placements = GetPlacements();
  if (slide < 0 || slide >= static_cast<std::int64_t>(placements.size()))
    return;
  placements[static_cast<std::size_t>(slide)].image->DeleteAnnotation(rest);
}

void qixCaseViewImage::DeleteAnnotationObject(const qixAnnotationState& state)
{
  DeleteAnnotation(A::GetIdentifier(state));
}

// Deletes slide by slide, and within a slide in list order. Null states and identifiers that match
// no slide are passed over, yet the list is emptied of them too. When a slide's deletion throws,
// the list keeps all its entries, including those already deleted.
void qixCaseViewImage::DeleteAnnotations(qixAnnotationStateList& states)
{
  const Placements& placements = GetPlacements();
  for (std::size_t k = 0; k < placements.size(); ++k) {
    for (const auto& state : states) {
      std::int64_t slide = -1;
      qixString rest;
      if (state && SplitIdentifier(A::GetIdentifier(*state), slide, rest) && slide == static_cast<std::int64_t>(k))
        placements[k].image->DeleteAnnotation(rest);
    }
  }
  states.clear();
}

// ---------------------------------------------------------------------------
// Metadata and geometry

qixVariant qixCaseViewImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  using namespace qixImageKeys;
  // This test comes first so that a key with a SubImage attribute reaches the base class even when
  // its name is handled below.
  if (key == BackgroundColor || key == Lens || key == NoSubImages || key.GetAttribute("SubImage").IsSet())
    return qixSparseImage::GetMetadata(key, MapSubImageOptions(options));
  if (key == Title)
    return qixVariant("[CaseView]");
  if (key == FilterSetName || key == Exposure)
    return JoinSubImageMetadata(key, MapSubImageOptions(options));
  if (key == DefaultGamma)
    return GetCommonSubImageMetadata(key, qixVariant(1.8f), MapSubImageOptions(options));
  if (key == DefaultViewingAngle || key == Orientation || key == DefaultOrientation)
    return GetCommonSubImageMetadata(key, qixVariant(0.0f), MapSubImageOptions(options));
  // One slide that denies copying denies it for the whole case view.
  if (key == DenyCopyAndExport) {
    for (const Placement& placement : GetPlacements()) {
      if (placement.image->GetMetadata(key, qixEmptyOptions).GetBool())
        return qixVariant(true);
    }
    return qixVariant(false);
  }
  return qixVariant();
}

// The regions come in placement order, as the images of GetSubImages do, so the same index means
// the same slide in both.
std::vector<qixRect> qixCaseViewImage::GetSubRegions() const
{
  std::vector<qixRect> regions;
  const qixSize size = GetRawPixelDimensions();
  for (const Placement& placement : GetPlacements()) {
    const qixRect& r = placement.rectangle;
    CheckOperation("PixelToPhysical", true);
    const qixPoint topLeft = PhysicalToPixel({r.left, r.top}, m_physicalBounds, size);
    CheckOperation("PixelToPhysical", true);
    const qixPoint bottomRight = PhysicalToPixel({r.right, r.bottom}, m_physicalBounds, size);
    regions.push_back({topLeft.x, topLeft.y, bottomRight.x, bottomRight.y});
  }
  return regions;
}

qixImage* qixCaseViewImage::GetSubImageAt(const qixPoint& position)
{
  const qixPoint physical = PixelToPhysical(position);
  for (const Placement& placement : GetPlacements()) {
    const qixRect& r = placement.rectangle;
    // Right and bottom edges are excluded, so a point on an edge shared by two slides belongs to
    // just one. Unlike SlideAt, this tests the slide's rectangle: a point in a cell's margin gives
    // the case view itself.
    if (r.left <= physical.x && physical.x < r.right && r.top <= physical.y && physical.y < r.bottom)
      return placement.image.get();
  }
  return this;
}

std::vector<qixImage*> qixCaseViewImage::GetSubImages()
{
  std::vector<qixImage*> images;
  // These are plain pointers; the placements hold the slides, so the pointers must not be deleted
  // or kept beyond them.
  for (const Placement& placement : GetPlacements())
    images.push_back(placement.image.get());
  return images;
}

qixImage* qixCaseViewImage::FindSubImage(const qixString& identifier)
{
  std::int64_t slide = -1;
  qixString rest;
  // An identifier without a slide prefix means the case view itself. With one, only the number
  // counts: "1:7" gives slide 1, and the remainder is not looked up.
  if (!SplitIdentifier(identifier, slide, rest))
    return this;
  const Placements& placements = GetPlacements();
  if (slide < 0 || slide >= static_cast<std::int64_t>(placements.size()))
    throw qixImageException(8, FormatString("%s::FindSubImage: no slide %lld", kCaseViewImageClassName.c_str(),
                                            static_cast<long long>(slide)));
  return placements[static_cast<std::size_t>(slide)].image.get();
}
