// Case views: the grid layout, metadata, geometry and annotations kept by
// the slides.
#include "CompositeTestSupport.h"
#include "ImageTestSupport.h"
#include "annotations/qixAnnotationState.h"
#include "image/qixCaseViewImage.h"

#include <gtest/gtest.h>

#include <map>

using imagetest::FakeImage;
using imagetest::Thrown;

namespace {

constexpr std::int32_t kMm = 1000000;  // nanometres

// A slide that keeps its annotations in memory and can be told to fail.
class Slide final : public FakeImage {
 public:
  Slide(qixSize pixels, qixRect bounds) : FakeImage("slide", pixels) { SetBounds(bounds); }

  std::map<std::string, std::shared_ptr<qixAnnotationState>> store;
  int nextIdentifier = 1;
  bool failSave = false;
  bool failDelete = false;

  qixString SaveAnnotation(qixAnnotationState& state) override
  {
    if (failSave)
      throw qixException(5, "the slide's store failed");
    const qixString identifier =
        state.GetIdentifier().empty() ? qixString(std::to_string(nextIdentifier++)) : state.GetIdentifier();
    auto copy = std::make_shared<qixAnnotationState>(state);
    copy->SetIdentifier(identifier);
    store[identifier] = copy;
    return identifier;
  }
  qixAnnotationStateList LoadAnnotations() override
  {
    qixAnnotationStateList list;
    for (const auto& [identifier, state] : store)
      list.push_back(std::make_shared<qixAnnotationState>(*state));
    return list;
  }
  void DeleteAnnotation(const qixString& identifier) override
  {
    if (failDelete)
      throw qixException(5, "the slide's delete failed");
    store.erase(identifier);
  }
};

// n slides of 10 x 10 mm at 100 000 nm a pixel, one of them (index wide)
// 20 x 5 mm.
std::vector<Slide*> MakeSlides(std::size_t n, qixSparseImage::Images& images, std::size_t wide = 99)
{
  std::vector<Slide*> slides;
  for (std::size_t k = 0; k < n; ++k) {
    const bool isWide = k == wide;
    auto slide = std::make_unique<Slide>(isWide ? qixSize{200, 50} : qixSize{100, 100},
                                         isWide ? qixRect{0, 0, 20 * kMm, 5 * kMm} : qixRect{0, 0, 10 * kMm, 10 * kMm});
    slides.push_back(slide.get());
    images.push_back(std::move(slide));
  }
  return slides;
}

// A state without a shape at a case-view position in nanometres.
qixAnnotationState StateAt(const qixString& identifier, qixPoint nm)
{
  qixAnnotationState state(qixAnnotationTransform{0, 0, 1.0f, 1.0f, 0.0f},
                           qixPointF{static_cast<float>(nm.x), static_cast<float>(nm.y)}, 1.0f, nullptr);
  state.SetIdentifier(identifier);
  return state;
}

qixPoint PositionOf(const qixAnnotationState& state)
{
  return TransformPointRounded(state.GetTransform(), state.GetCentre());
}

}  // namespace

TEST(CaseView, LaysOneToTwelveSlidesOutOnAGrid)
{
  const qixSize grids[] = {{1, 1}, {1, 2}, {2, 2}, {2, 2}, {2, 3}, {2, 3},
                           {3, 3}, {3, 3}, {3, 3}, {3, 4}, {3, 4}, {3, 4}};
  for (std::size_t n = 1; n <= 12; ++n) {
    EXPECT_EQ(qixCaseViewImage::GridSize(n), grids[n - 1]) << n;
    qixSparseImage::Images images;
    MakeSlides(n, images);
    const qixCaseViewImage view(std::move(images));
    const auto columns = static_cast<std::size_t>(grids[n - 1].height);
    ASSERT_EQ(view.GetPlacements().size(), n);
    for (std::size_t k = 0; k < n; ++k) {
      const auto x = static_cast<std::int32_t>(k % columns) * 10 * kMm;
      const auto y = static_cast<std::int32_t>(k / columns) * 10 * kMm;
      EXPECT_EQ(view.GetPlacements()[k].rectangle, (qixRect{x, y, x + 10 * kMm, y + 10 * kMm})) << n << " " << k;
    }
    EXPECT_EQ(view.GetColumnWidths().size(), columns) << n;
    const qixSize pixels{static_cast<std::int32_t>(columns) * 100, grids[n - 1].width * 100};
    EXPECT_EQ(view.GetRawPixelDimensions(), pixels) << n;
  }

  // Five slides, slide 1 of 20 x 5 mm: centred in a wider column.
  qixSparseImage::Images images;
  MakeSlides(5, images, 1);
  qixCaseViewImage view(std::move(images));
  EXPECT_EQ(view.GetColumnWidths(), (std::vector<std::int32_t>{10 * kMm, 20 * kMm, 10 * kMm}));
  EXPECT_EQ(view.GetRowHeights(), (std::vector<std::int32_t>{10 * kMm, 10 * kMm}));
  EXPECT_EQ(view.GetPlacements()[1].rectangle, (qixRect{10 * kMm, 2500000, 30 * kMm, 7500000}));
  EXPECT_EQ(view.GetPlacements()[4].rectangle, (qixRect{15 * kMm, 10 * kMm, 25 * kMm, 20 * kMm}));
  EXPECT_EQ(view.GetSubRegions()[1], (qixRect{100, 25, 300, 75}));
  EXPECT_EQ(view.GetSubImageAt({200, 10}), &view);  // above the narrow slide, in its cell
  EXPECT_EQ(view.GetSubImageAt({200, 50}), view.GetSubImages()[1]);
  EXPECT_EQ(view.FindSubImage("3:17"), view.GetSubImages()[3]);
  EXPECT_EQ(view.FindSubImage("17"), &view);
  EXPECT_EQ(Thrown([&] { view.FindSubImage("5:1"); }).first, 8);
}

TEST(CaseView, RefusesSlidesWithoutPhysicalSize)
{
  qixSparseImage::Images images;
  MakeSlides(2, images)[1]->SetBounds({0, 0, 0, 0});
  // The refusal names the slide (by its place when it has no name).
  EXPECT_EQ(Thrown([&] { qixCaseViewImage view(std::move(images)); }),
            (std::pair<int, std::string>{8, "all images in a case view must contain physical size data; slide 2 has none"}));
  qixSparseImage::Images closed;
  MakeSlides(2, closed)[0]->SetOpen(false);
  EXPECT_EQ(Thrown([&] { qixCaseViewImage view(std::move(closed)); }).first, 1029);
}

TEST(CaseView, Metadata)
{
  qixSparseImage::Images images;
  std::vector<Slide*> slides = MakeSlides(3, images);
  slides[0]->Set(qixImageKeys::DefaultGamma, 2.2);
  slides[1]->Set(qixImageKeys::DefaultGamma, 2.2);
  slides[2]->Set(qixImageKeys::DefaultGamma, 1.0);
  slides[1]->Set(qixImageKeys::DenyCopyAndExport, true);
  qixCaseViewImage view(std::move(images));
  EXPECT_EQ(view.GetMetadata(qixImageKeys::Title).GetString(), "[CaseView]");
  EXPECT_FLOAT_EQ(view.GetMetadata(qixImageKeys::DefaultGamma).GetFloat(), 1.8f);
  EXPECT_TRUE(view.GetMetadata(qixImageKeys::DenyCopyAndExport).GetBool());
  EXPECT_TRUE(view.GetMetadata(qixImageKeys::UncompressedDataSize).IsNull());
  EXPECT_EQ(view.GetClassName(), "qixCaseViewImage");
  slides[2]->Set(qixImageKeys::DefaultGamma, 2.2);
  EXPECT_FLOAT_EQ(view.GetMetadata(qixImageKeys::DefaultGamma).GetFloat(), 2.2f);
}

TEST(CaseView, AnnotationsMoveBetweenSlidesWithoutLoss)
{
  qixSparseImage::Images images;
  std::vector<Slide*> slides = MakeSlides(5, images, 1);
  qixCaseViewImage view(std::move(images));

  // Stored into slide 0 under its position, read back in the case view's
  // frame under "0:<id>".
  qixAnnotationState first = StateAt("", {4 * kMm, 6 * kMm});
  EXPECT_EQ(view.SaveAnnotation(first), "0:1");
  ASSERT_EQ(slides[0]->store.size(), 1u);
  qixAnnotationStateList loaded = view.LoadAnnotations();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0]->GetIdentifier(), "0:1");
  const qixPoint back = PositionOf(*loaded[0]);
  EXPECT_NEAR(back.x, 4 * kMm, 1);
  EXPECT_NEAR(back.y, 6 * kMm, 1);

  // An empty cell holds no slide: refused, nothing changes.
  qixAnnotationState nowhere = StateAt("0:1", {35 * kMm, 15 * kMm});
  EXPECT_EQ(Thrown([&] { view.SaveAnnotation(nowhere); }),
            (std::pair<int, std::string>{1036, "no image at this point"}));
  EXPECT_EQ(slides[0]->store.count("1"), 1u);

  // Dragged into slide 1's cell while slide 1 cannot store: it stays.
  qixAnnotationState dragged = StateAt("0:1", {20 * kMm, 5 * kMm});
  slides[1]->failSave = true;
  EXPECT_EQ(Thrown([&] { view.SaveAnnotation(dragged); }).first, 5);
  EXPECT_EQ(slides[0]->store.count("1"), 1u);
  EXPECT_TRUE(slides[1]->store.empty());

  // Slide 0 cannot let it go: the new copy goes again.
  slides[1]->failSave = false;
  slides[0]->failDelete = true;
  EXPECT_EQ(Thrown([&] { view.SaveAnnotation(dragged); }).first, 5);
  EXPECT_EQ(slides[0]->store.count("1"), 1u);
  EXPECT_TRUE(slides[1]->store.empty());

  // Both work: a new annotation of slide 1, gone from slide 0.
  slides[0]->failDelete = false;
  EXPECT_EQ(view.SaveAnnotation(dragged), "1:2");
  EXPECT_TRUE(slides[0]->store.empty());
  ASSERT_EQ(slides[1]->store.count("2"), 1u);
  const qixAnnotationStateList moved = view.LoadAnnotations();
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0]->GetIdentifier(), "1:2");
  EXPECT_NEAR(PositionOf(*moved[0]).x, 20 * kMm, 1);

  // Saved again in the same slide: updated under its identifier.
  qixAnnotationState again = StateAt("1:2", {21 * kMm, 5 * kMm});
  EXPECT_EQ(view.SaveAnnotation(again), "1:2");
  EXPECT_EQ(slides[1]->store.size(), 1u);

  // An identifier without a slide prefix is a new annotation of the slide
  // under its position.
  qixAnnotationState loose = StateAt("7", {5 * kMm, 15 * kMm});
  EXPECT_EQ(view.SaveAnnotation(loose), "3:1");

  qixAnnotationStateList gone{std::make_shared<qixAnnotationState>(StateAt("3:1", {})),
                              std::make_shared<qixAnnotationState>(StateAt("1:2", {})),
                              std::make_shared<qixAnnotationState>(StateAt("9:1", {})),
                              std::make_shared<qixAnnotationState>(StateAt("1", {}))};
  view.DeleteAnnotations(gone);
  EXPECT_TRUE(gone.empty());
  EXPECT_TRUE(slides[1]->store.empty());
  EXPECT_TRUE(slides[3]->store.empty());
  view.DeleteAnnotation(":1");
  view.DeleteAnnotation("x");
}
