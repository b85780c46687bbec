#pragma once
// qixCaseViewImage: several slides of one case side by side as one image.
// The slides are laid out on a grid in one physical coordinate space and
// the case view is otherwise a sparse image (image/qixSparseImage.h):
// drawing a region draws every slide that lies in it.
//
// Layout for n slides: start with one row and one column; while rows x
// columns < n add a column when rows equal columns, else a row (2 slides:
// 1 x 2, 3-4: 2 x 2, 5-6: 2 x 3, 7-9: 3 x 3, 10-12: 3 x 4, rows x
// columns). Slides fill the grid row by row; each column is as wide as its
// widest slide and each row as tall as its tallest (physical sizes), cells
// touch, and each slide is centred in its cell (the half cell truncated).
//
// Annotations are not stored here: each stays with its slide. Identifiers
// seen through the case view are "<slide index>:<slide's identifier>"
// ("2:17"); an identifier without ":" or starting with it names no slide.
// Saving stores the annotation in the slide under its position, and an
// annotation dragged from one slide into another is stored in the new slide
// first and deleted from the old one only when that succeeded (if the
// deletion fails, the new copy is removed again), so no failure loses it.
//
// Failures: the construction refuses a slide that is not open (1029
// "<class>::GetPhysicalBounds") or has no physical size (8 "all images in a
// case view must contain physical size data; NAME has none", the slide's
// name or file, else "slide N"), and a layout beyond 32-bit
// nanometres (1037); saving at a place without a slide throws
// qixImageException 1036 "no image at this point" before anything changes;
// FindSubImage refuses an index outside the slides with 8; the slides' own
// annotation errors pass on.
//
// Ownership: the case view owns the slides from the constructor on, also
// when it throws (they are deleted then). Returned images are borrowed.
// Threads: drawing as the sparse image; annotation operations on one thread.
#include "image/qixSparseImage.h"

#include <cstdint>
#include <memory>
#include <vector>

// What the case view does with the annotation states it passes between the
// viewer and its slides; defined with the states themselves
// (annotations/qixAnnotationState.cpp), which sit above the image model.
namespace qixAnnotationStateAccess {
// A copy of the state, annotation included.
std::shared_ptr<qixAnnotationState> Copy(const qixAnnotationState& state);
const qixString& GetIdentifier(const qixAnnotationState& state);
void SetIdentifier(qixAnnotationState& state, const qixString& identifier);
// The slide point (nanometres) the state stands at: its annotation's
// centre, else its own centre.
qixPoint GetPosition(const qixAnnotationState& state);
// Re-expresses the state's coordinates in the frame of a view, moved by
// the offset in nanometres.
void Move(qixAnnotationState& state, const qixDefaultView& frame, const qixPoint& offsetNm);
}  // namespace qixAnnotationStateAccess

class qixCaseViewImage final : public qixSparseImage {
 public:
  explicit qixCaseViewImage(Images slides);
  ~qixCaseViewImage() override;

  // The grid of n slides: {rows, columns}.
  static qixSize GridSize(std::size_t slides);
  // The placements of the slides (still owned by the list's entries, which
  // move into the placements), filling the column widths and row heights.
  static Placements LayOut(Images slides, std::vector<std::int32_t>& columnWidths,
                           std::vector<std::int32_t>& rowHeights);

  const std::vector<std::int32_t>& GetColumnWidths() const { return m_columnWidths; }
  const std::vector<std::int32_t>& GetRowHeights() const { return m_rowHeights; }

  const qixString& GetClassName() const override;
  // Returns the identifier in case-view form.
  qixString SaveAnnotation(qixAnnotationState& state) override;
  // Every slide's states, in slide order, moved into the case view's frame
  // and renamed "<k>:<id>".
  qixAnnotationStateList LoadAnnotations() override;
  void DeleteAnnotationObject(const qixAnnotationState& state) override;
  // Identifiers naming no slide are ignored.
  void DeleteAnnotation(const qixString& identifier) override;
  // Grouped per slide, in slide order; the list is emptied.
  void DeleteAnnotations(qixAnnotationStateList& states) override;
  // BackgroundColor, Lens, NoSubImages and keys with "SubImage": the sparse
  // image's; Title "[CaseView]"; FilterSetName and Exposure joined;
  // DefaultGamma the common value or 1.8; DefaultViewingAngle, Orientation
  // and DefaultOrientation the common value or 0; DenyCopyAndExport true
  // when any slide says so; any other key null.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  // Each slide's rectangle in the case view's pixels.
  std::vector<qixRect> GetSubRegions() const override;
  // The first slide whose placement holds the pixel; the case view itself
  // between slides.
  qixImage* GetSubImageAt(const qixPoint& position) override;
  std::vector<qixImage*> GetSubImages() override;
  // The slide named by the identifier's prefix; the case view without one.
  qixImage* FindSubImage(const qixString& identifier) override;

 private:
  // The slide index and rest of an identifier; false without a prefix.
  static bool SplitIdentifier(const qixString& identifier, std::int64_t& slide, qixString& rest);
  // Placement centre minus the slide's own centre, nanometres.
  qixPoint SlideOffset(std::size_t slide) const;
  // The slide under a physical position (nearest edge cell outside the
  // grid); may be beyond the last slide.
  std::size_t SlideAt(const qixPoint& physical) const;

  std::vector<std::int32_t> m_columnWidths;
  std::vector<std::int32_t> m_rowHeights;
};
