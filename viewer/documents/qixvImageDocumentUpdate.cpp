// The image document's per-frame update (the coloured frames around the
// sub-images of a case view), whether the pointer is over one of its own
// overlays, the tooltip of the annotation under the pointer, and the mouse
// position of a GUI event in the image area.
//
// The on-image label and title tags and the on-view widgets do not exist
// yet: the update builds only the frames, and the overlay question is
// answered by what does exist (nothing of the document's own covers the
// view so far).
#include "annotations/qixRectangleAnnotation.h"
#include "foundation/qixRounding.h"
#include "foundation/qixTextCodecs.h"
#include "image/qixCaseViewImage.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvImageDocument.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/RenderInterface.h"

#include <array>
#include <cmath>
#include <utility>

namespace {

}  // namespace

// #87CBFF, #FF8787, #87FF8D, #FFF387.
const std::uint32_t qixvImageDocument::kSubImageFrameColours[4] = {0x00FFCB87, 0x008787FF, 0x008DFF87,
                                                                   0x0087F3FF};

void qixvImageDocument::Update(qixvRenderDevice&)
{
  m_annotations.ShowLoadError();
  m_transientStates.clear();
  if (!m_image) return;
  if (dynamic_cast<qixCaseViewImage*>(m_image.get()) == nullptr) return;
  const std::vector<qixRect> regions = m_image->GetSubRegions();
  const std::size_t n = regions.size();
  std::size_t rows = 1, columns = 1;
  while (rows * columns < n) {
    if (rows == columns)
      ++columns;
    else
      ++rows;
  }
  std::array<std::uint32_t, 4> colours{kSubImageFrameColours[0], kSubImageFrameColours[1],
                                       kSubImageFrameColours[2], kSubImageFrameColours[3]};
  const float scale = m_navigator.GetPosition().scale;
  if (scale != m_frameScale) {
    m_subImageFrames.clear();
    m_frameScale = scale;
  }
  const qixvSize& extent = m_navigator.GetImageExtent();
  const std::int32_t hw = qixRounding::RoundToInt32(extent.width * 0.5);
  const std::int32_t hh = qixRounding::RoundToInt32(extent.height * 0.5);
  const std::int32_t inset = static_cast<std::int32_t>(scale + 0.75f);
  const qixAnnotationTransform transform = m_annotations.GetAnnotationTransform();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && i % columns == 0) {
      std::swap(colours[0], colours[2]);
      std::swap(colours[1], colours[3]);
    }
    const std::uint32_t colour = colours[(i % columns) % 4];
    const qixRect& r = regions[i];
    const qixRect frame{r.left - hw + inset, r.top - hh + inset, r.right - hw - inset, r.bottom - hh - inset};
    bool exists = false;
    for (const std::unique_ptr<qixvState>& state : m_subImageFrames)
      if (state->GetAnnotation() != nullptr && state->GetAnnotation()->GetBoundingRect() == frame) exists = true;
    if (exists) continue;
    qixRectangleAnnotation model(static_cast<float>(frame.left), static_cast<float>(frame.top),
                                 static_cast<float>(frame.right), static_cast<float>(frame.bottom), 0, transform,
                                 0.0f);
    model.SetColour(qixColor(colour));
    m_subImageFrames.push_back(
        std::make_unique<qixvState>(qixPointF{0.0f, 0.0f}, 1.0f, transform, WrapAnnotation(model)));
  }
}

bool qixvImageDocument::IsOverlayActive()
{
  // The label and title tags, the widgets, the magnifier or the shown
  // regulation banner under the pointer.
  return m_widgets.IsHovered();
}

namespace {

// The tools keep the last point the pane heard; over a window, or with a
// modal window open, the pane hears no moves and that point stays behind.
// The GUI's pointer, taken into the pane as its events are, tells whether
// the pointer is still there. Without a GUI the point is taken as it is.
bool IsPointerStillAt(Rocket::Core::Element* pane, const qixPoint& point)
{
  Rocket::Core::Context* context = pane != nullptr ? pane->GetContext() : nullptr;
  if (context == nullptr) return true;
  const Rocket::Core::Vector2f offset = pane->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  const Rocket::Core::Vector2i& mouse = context->GetMousePosition();
  return static_cast<std::int32_t>(static_cast<float>(mouse.x) - offset.x) == point.x &&
         static_cast<std::int32_t>(static_cast<float>(mouse.y) - offset.y) == point.y;
}

}  // namespace

qixvDocumentTooltip qixvImageDocument::GetTooltip(qixAnnotationState* given)
{
  qixvDocumentTooltip result;
  qixAnnotationState* state = given;
  qixvImageToolHost* host = m_input.GetToolHost();
  if (state == nullptr && host != nullptr && host->GetCurrentImageDocument() == this) {
    qixPoint pane;
    qixPointF image;
    if (host->GetPointerPoints(pane, image) && IsPointerStillAt(m_frame.GetElement(), pane))
      state = m_annotations.GetAnnotationAt(image, pane);
  }
  if (state == nullptr) return result;
  if (host != nullptr && host->GetEditedState() == state) return result;

  qixString title = state->GetTitle();
  const qixString& details = state->GetDetails();
  const qixString& ownerName = state->GetOwnerName();
  const bool graphs = state->GetShowHistogram() || state->GetShowLineProfile();
  if (title.empty()) {
    if (details.empty() && ownerName.empty() && !graphs) return result;
    const qixAnnotation* annotation = state->GetAnnotation();
    if (annotation == nullptr) return result;
    title = "[" + annotation->GetDisplayNameKey() + "]";
  }
  qixString converted = EscapeXmlText(details);
  ReplaceAll(converted, "\r\n", "<br/>");
  ReplaceAll(converted, "\r", "<br/>");
  ReplaceAll(converted, "\n", "<br/>");

  qixString graph;
  auto* viewerState = dynamic_cast<qixvState*>(state);
  if (graphs && viewerState != nullptr && m_parts->graphMarkup) {
    float widthDp = 0.0f;
    graph = m_parts->graphMarkup(*this, *viewerState, widthDp);
    if (!graph.empty()) {
      float pixelsPerDp = 1.0f;
      Rocket::Core::Element* element = m_frame.GetElement();
      Rocket::Core::Context* context = element != nullptr ? element->GetContext() : nullptr;
      if (context != nullptr && context->GetRenderInterface() != nullptr)
        pixelsPerDp = context->GetRenderInterface()->GetUiScale();
      result.minimumWidth = static_cast<std::int32_t>(std::ceil(widthDp * pixelsPerDp));
    }
  }

  qixString markup = "<div class='annotationicon' /><span class='annotationtitle' id='tagtextpadded'>";
  markup += EscapeXmlText(title) + "</span><div class='clear'/>";
  if (!ownerName.empty()) {
    markup += "<div class='tooltipDivider'/>";
    if (m_parts->avatarMarkup) markup += m_parts->avatarMarkup(state->GetAvatar(), state->GetOwnerFriendlyName());
    // Owner names come from outside (a server, a conference): escaped.
    markup += "<span class='annotationownertext'>" + EscapeXmlText(ownerName) + "</span><div class='clear' />";
  }
  if (!details.empty()) markup += "<div class='tooltipDivider'/><span class='tooltipDesc'>" + converted + "</span>";
  if (!graph.empty()) markup += "<div class='tooltipDivider'/>" + graph;
  result.markup = markup;
  return result;
}
