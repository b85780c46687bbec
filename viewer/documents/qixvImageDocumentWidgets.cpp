// What the image document hangs over its pane: the overview map (qixvMap,
// made with the first overlay pass and drawn in each one), the label and
// title tags (a GUI object the parts make, updated every frame), and the
// widget column, magnifier and regulation banner (made from the view's
// parts at the first frame, updated with every frame, drawn over the view,
// and asked whether the pointer is on them).
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/documents/qixvMap.h"

#include "rocket/Core/Element.h"

#include <algorithm>

void qixvImageDocument::RenderMapOverlay(qixvRenderDevice& device, Rocket::Core::Element* element)
{
  if (!m_image) return;
  if (!m_map) {
    qixSettingsManager* settings = GetServices() != nullptr ? GetServices()->GetSettingsManager() : nullptr;
    m_map = std::make_unique<qixvMap>(*this, settings);
    m_map->Attach(m_image.get());
  }
  if (element != nullptr) m_map->MakeMenu(element->GetContext());
  // A full-pane map of this slide hides the small one meanwhile.
  if (m_trackMap.GetSmallMapSuppressed() > 0) m_map->SetSkipFrames(m_trackMap.TakeSmallMapSuppressed());
  m_map->Render(device);
}

void qixvImageDocument::CollectCoveredRects(qixvRenderDevice& device, std::vector<qixvRect>& rects)
{
  const qixvRect pane = device.GetViewport();
  qixvRect rect;
  if (m_magnifier && m_magnifier->GetCoveredRect(pane, rect)) rects.push_back(rect);
  // A full-pane map about to hide the small one: no box this frame.
  if (m_map && m_trackMap.GetSmallMapSuppressed() == 0 && m_map->GetCoveredRect(pane, rect)) rects.push_back(rect);
}

void qixvImageDocument::UpdateTags(Rocket::Core::Element* element)
{
  if (!m_tags && !m_tagsTried && element != nullptr && m_image) {
    m_tagsTried = true;
    if (m_parts->makeTags) m_tags = m_parts->makeTags(*this, element);
  }
  if (m_tags) m_tags->Update(IsTabStripShown(), {std::max(0, GetInsetLeft()), std::max(0, GetInsetTop())});
}

bool qixvImageDocument::IsToolsDocument()
{
  qixvImageToolHost* host = m_input.GetToolHost();
  return host == nullptr || host->GetCurrentImageDocument() == this;
}

void qixvImageDocument::UpdateWidgetColumn(Rocket::Core::Element* element)
{
  if (element == nullptr || !m_parts) return;
  if (!m_widgetColumn && m_parts->makeWidgetSet) m_widgetColumn = m_parts->makeWidgetSet(*this);
  if (!m_magnifier && m_parts->makeMagnifier) {
    m_magnifier = m_parts->makeMagnifier(*this);
    if (m_magnifier) m_magnifier->Create(element);
  }
  if (!m_regulationBanner && m_image && m_parts->makeRegulationBanner) {
    m_regulationBanner = m_parts->makeRegulationBanner(*this);
    if (m_regulationBanner) m_regulationBanner->Build(element, m_image.get());
  }
  bool widgetsShown = false;
  if (m_widgetColumn) {
    const bool active = IsToolsDocument();
    // A value still being typed into the grid's pane is applied when the
    // document stops being the one the tools work on.
    if (m_widgetsActive && !active) m_widgetColumn->CommitGridInputs();
    m_widgetsActive = active;
    widgetsShown = m_widgetColumn->Update(element, active);
  }
  if (m_regulationBanner) m_regulationBanner->SetRightOffset(widgetsShown);
}

void qixvImageDocument::RenderMagnifier(qixvRenderDevice& device, Rocket::Core::Element*)
{
  if (m_magnifier && m_image) m_magnifier->Render(device, device.GetViewport());
}

bool qixvImageDocument::IsOwnOverlayHovered() const
{
  return (m_widgetColumn && m_widgetColumn->IsHovered()) || (m_magnifier && m_magnifier->IsHovered()) ||
         (m_regulationBanner && m_regulationBanner->IsUnderPointer());
}

bool qixvImageDocument::AreOwnOverlaysMoving() const
{
  return (m_widgetColumn && m_widgetColumn->IsAnimating()) || (m_magnifier && m_magnifier->IsAnimating());
}
