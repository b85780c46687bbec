// The image document's frame draws its annotation states over the slide:
// shown states in their colour, hidden ones not at all.
#include "ImageDocumentTestSupport.h"
#include "annotations/qixCircleAnnotation.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/render/qixvSceneView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using imagedoctest::ImageDocumentTest;

bool IsGreen(std::uint32_t p)
{
  return ((p >> 8) & 0xFF) > 170 && ((p >> 16) & 0xFF) < 90 && (p & 0xFF) < 90;
}

TEST_F(ImageDocumentTest, ItsShownAnnotationStatesAreDrawnOverTheSlide)
{
  auto document = Make(imagedoctest::SmallSlide());
  ASSERT_TRUE(Settle(*document));
  const qixPosition position = document->GetViewPosition();
  const qixvSceneView camera(position, {400, 300});

  // A green circle 60 screen pixels in radius around the view's centre.
  const qixPointF centre{position.x, position.y};
  qixCircleAnnotation model(document->Annotations().GetAnnotationTransform(), 0);
  model.SetCircle(centre, 60.0f * position.scale);
  model.SetColour(qixColor(0.0f, 1.0f, 0.0f));
  auto owned = std::make_unique<qixvState>(centre, 1.0f, document->Annotations().GetAnnotationTransform(), WrapAnnotation(model));
  qixvState* state = owned.get();
  document->Annotations().AddStoredAnnotation(std::move(owned));

  const qixPoint middle = camera.ImageToScreen(centre);
  const qixPoint rim[] = {{middle.x + 60, middle.y}, {middle.x - 61, middle.y}, {middle.x, middle.y - 61},
                          {middle.x, middle.y + 60}};
  Frames(*document);
  for (const qixPoint& p : rim)
    EXPECT_TRUE(IsGreen(device.inner.GetPixel(p.x, p.y))) << p.x << "," << p.y << " "
                                                           << std::hex << device.inner.GetPixel(p.x, p.y);

  document->Annotations().SetAnnotationHidden(state, true);
  Frames(*document);
  for (const qixPoint& p : rim) EXPECT_FALSE(IsGreen(device.inner.GetPixel(p.x, p.y))) << p.x << "," << p.y;
}

}  // namespace
