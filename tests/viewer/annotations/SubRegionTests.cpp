// The sub-regions of the active image: selecting flies the view and lays
// the pointer tool's highlight over the region; -1 and a changed list
// clear the selection.
#include "MouseToolTestSupport.h"

#include "viewer/annotationtools/qixvToolPointer.h"

#include <gtest/gtest.h>

namespace {

class SubRegionTest : public tooltest::ViewToolTest {
 protected:
  SubRegionTest() : ViewToolTest(8.0f) {}

  qixvToolPointer& Pointer() { return *dynamic_cast<qixvToolPointer*>(manager->GetTool(qixvToolPointerId)); }
  void Settle()
  {
    for (int i = 0; i < 60; ++i) document.navigator.Tick(false);
  }
};

TEST_F(SubRegionTest, SelectingAWalkOfRegionsFliesToEachAndHighlightsIt)
{
  qixvSubRegions& regions = manager->subRegions;
  regions.Replace(*manager, {{-1000, -500, 600, 700}, {2000, 2000, 2400, 2300}}, false);
  EXPECT_EQ(regions.GetSelected(), -1);
  EXPECT_TRUE(regions.WasChosen());

  for (const std::int32_t index : {0, 1}) {
    SCOPED_TRACE(index);
    const qixRect r = regions.GetRegions()[static_cast<std::size_t>(index)];
    regions.Select(*manager, index, true);
    Settle();
    EXPECT_EQ(regions.GetSelected(), index);
    EXPECT_NEAR(document.navigator.GetPosition().x, (r.left + r.right) / 2.0f, 1.0);
    EXPECT_NEAR(document.navigator.GetPosition().y, (r.top + r.bottom) / 2.0f, 1.0);
    EXPECT_NEAR(document.navigator.GetPosition().scale,
                document.navigator.FitScale({r.right - r.left, r.bottom - r.top}), 0.05);
    ASSERT_NE(Pointer().GetRegionHighlight(), nullptr);
    EXPECT_EQ(Pointer().GetRegionHighlight()->GetAnnotation()->GetBoundingRect(), r);
  }
}

TEST_F(SubRegionTest, MinusOneClearsWithoutMovingUnlessAnimated)
{
  qixvSubRegions& regions = manager->subRegions;
  regions.Replace(*manager, {{0, 0, 100, 100}}, false);
  regions.Select(*manager, 0, false);
  ASSERT_NE(Pointer().GetRegionHighlight(), nullptr);
  const qixPosition before = document.navigator.GetPosition();

  regions.Select(*manager, -1, false);
  EXPECT_EQ(Pointer().GetRegionHighlight(), nullptr);
  EXPECT_EQ(regions.GetSelected(), -1);
  EXPECT_FALSE(document.navigator.IsMoving());
  EXPECT_EQ(document.navigator.GetPosition().x, before.x);

  // A list of another length drops the selection and, animated, shows the
  // whole image.
  regions.Select(*manager, 0, false);
  regions.Replace(*manager, {}, true);
  EXPECT_EQ(regions.GetSelected(), -1);
  Settle();
  EXPECT_NEAR(document.navigator.GetPosition().scale, document.navigator.ImageFitScale(), 0.5);
  EXPECT_NEAR(document.navigator.GetPosition().x, 0.0f, 1.0);

  // Without an image the list is empty.
  regions.Update(*manager, false);
  EXPECT_TRUE(regions.GetRegions().empty());
}

}  // namespace
