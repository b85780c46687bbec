// qixvState as the scene renderer draws it: its viewer annotation's
// geometry, colour, fade and handles, and its title tag.
#include "foundation/qixColor.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/style/Property.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/render/qixvSceneView.h"

// The accessors below test the same pointer themselves and answer with neutral values when it is
// null, such as no geometry, colour 0 and opacity 1, so they can be called without asking here
// first.
bool qixvState::HasSceneShape() const
{
  return GetViewerAnnotation() != nullptr;
}

bool qixvState::IsDrawnInWorldSpace() const
{
  return !GetViewerForm().icon;
}

// An icon or a state without a viewer annotation gives 0. GetSceneLine and AppendSceneVertices
// apply the same two tests, so the three must be changed together to agree on which shapes have
// line vertices.
std::uint64_t qixvState::GetSceneBatchVersion() const
{
  const ViewerForm& form = GetViewerForm();
  return form.viewer != nullptr && !form.icon ? form.viewer->GetGeometryVersion() : 0;
}

qixvSceneAnnotation::SceneLine qixvState::GetSceneLine() const
{
  const ViewerForm& form = GetViewerForm();
  if (form.viewer == nullptr || form.icon) return {};
  const qixColor colour = form.viewer->GetColour();
  // The colour is packed as 0xRRGGBB: red 255, green 128 and blue 0 give 0xFF8000. Opacity travels
  // as its own field, so a fade leaves the packed colour as it is.
  return {form.viewer->GetGeometryVersion(),
          static_cast<std::uint32_t>(colour.GetRed8() << 16 | colour.GetGreen8() << 8 | colour.GetBlue8()),
          form.viewer->opacity, m_sceneDimmed};
}

bool qixvState::AppendSceneVertices(float levelScale, std::vector<qixvVertex>& out,
                                    std::vector<std::int32_t>& stripCounts) const
{
  const ViewerForm& form = GetViewerForm();
  // The tests short-circuit, so for an icon or a missing annotation both output vectors stay
  // untouched and the result is false.
  return form.viewer != nullptr && !form.icon && form.viewer->AppendLevelVertices(levelScale, out, stripCounts);
}

qixvSceneGeometry qixvState::GetSceneGeometry(float levelScale, qixvRenderDevice& device, bool selected)
{
  qixvAnnotation* annotation = GetViewerAnnotation();
  if (!annotation)
    return {};
  // A world-space shape is asked for at the caller's level scale and ignores the selection. An
  // icon is asked for at the fixed scale 1 and passes the selection as 1 or 0 instead.
  const qixvAnnotationGeometry* geometry = IsDrawnInWorldSpace()
                                               ? annotation->GetGeometry(levelScale, device, true, 0)
                                               : annotation->GetGeometry(1.0f, device, false, selected ? 1 : 0);
  if (!geometry)
    return {};
  // Both pointers are borrowed from the geometry object that the annotation returned, so the
  // caller must not free them or keep them beyond its life.
  return {geometry->buffer.get(), &geometry->stripCounts};
}

std::uint32_t qixvState::GetSceneColour() const
{
  const qixvAnnotation* annotation = GetViewerAnnotation();
  if (!annotation)
    return 0;
  const qixColor colour = annotation->GetColour();
  return colour.GetRed8() << 16 | colour.GetGreen8() << 8 | colour.GetBlue8();
}

float qixvState::GetSceneOpacity() const
{
  const qixvAnnotation* annotation = GetViewerAnnotation();
  return annotation ? annotation->opacity : 1.0f;
}

float qixvState::GetSceneTagVisibility() const
{
  const qixvAnnotation* annotation = GetViewerAnnotation();
  return annotation ? annotation->tagOpacity : 1.0f;
}

void qixvState::SetSceneFade(float opacity, float tagVisibility)
{
  if (qixvAnnotation* annotation = GetViewerAnnotation()) {
    // The fade shows in every picture of the shape (a magnifier's kept one).
    if (opacity != annotation->opacity || tagVisibility != annotation->tagOpacity)
      qixAnnotation::NoteChange();
    annotation->opacity = opacity;
    annotation->tagOpacity = tagVisibility;
  }
}

qixPointF qixvState::GetSceneAnchor() const
{
  const qixvAnnotation* annotation = GetViewerAnnotation();
  // A dynamic_cast of a null pointer gives null, so a missing annotation falls through to the
  // second return and yields a default point.
  if (const auto* icon = dynamic_cast<const qixvBitmapAnnotation*>(annotation))
    return icon->GetPosition();
  return annotation ? annotation->GetCentre() : qixPointF{};
}

void qixvState::StoreSceneScreenPosition(const qixPoint& point)
{
  if (qixvAnnotation* annotation = GetViewerAnnotation())
    annotation->screenPosition = point;
}

std::vector<qixPointF> qixvState::GetSceneHandlePoints() const
{
  const qixvAnnotation* annotation = GetViewerAnnotation();
  return annotation ? annotation->GetHandles() : std::vector<qixPointF>{};
}

void qixvState::UpdateSceneTag(Rocket::Core::Element* tagElement, const qixvSceneView& camera)
{
  const qixvAnnotation* annotation = GetViewerAnnotation();
  if (!tagElement || !annotation)
    return;
  qixvAnnotationTag* tag = GetTag(tagElement);
  if (!tag)
    return;
  // GetTagScreenPosition is handed this variable along with the camera, and Place then receives it
  // with the anchor, so the position must be computed first.
  std::int32_t side = 0;
  const qixPoint anchor = annotation->GetTagScreenPosition(camera, side);
  tag->Place(anchor.x, anchor.y, side);
  Rocket::Core::Element* element = tagElement->GetElementById(tag->GetId().c_str());
  if (!element)
    return;
  // Visibility is read back from the element rather than remembered here. No display property
  // counts as shown, and SetVisible is called only on a difference: a tag opacity of 0.2 on a
  // shown tag changes nothing, while 0 hides it.
  const Rocket::Core::Property* display = element->GetProperty("display");
  const bool shown = display == nullptr || !display->IsKeyword("none");
  const bool wanted = annotation->tagOpacity > 0.0f;
  if (shown != wanted)
    tag->SetVisible(wanted);
}
