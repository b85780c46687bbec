// What an image document hangs over its pane: the overview map (qixvMap,
// made with the first overlay pass and drawn in each one), the label and
// title tags (a GUI object the parts make, updated every frame), and the
// widget column, magnifier and regulation banner (made from the view's
// parts at the first frame, updated with every frame, drawn over the view,
// and asked whether the pointer is on them).
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvDocumentWidgets.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/documents/qixvMap.h"

#include "foundation/qixException.h"
#include "foundation/qixString.h"
#include "rocket/Core/Element.h"

#include <algorithm>

namespace {

// The image knows its size on the slide (the scale bar needs one).
bool HasSlideSize(const qixImage& image)
{
  try {
    const qixRect bounds = image.GetPhysicalBounds();
    return bounds.right > bounds.left && bounds.bottom > bounds.top;
  } catch (const qixException&) {
    return false;
  }
}

}  // namespace

qixvDocumentWidgets::qixvDocumentWidgets(qixvImageDocument& document) : m_document(document) {}

qixvDocumentWidgets::~qixvDocumentWidgets() = default;

void qixvDocumentWidgets::Release()
{
  m_map.reset();
  m_tags.reset();
  m_scaleBar.reset();
}

qixString qixvDocumentWidgets::GetScaleBarStyle() const
{
  return m_scaleBar ? m_scaleBar->GetStyleName() : GetSceneScaleBarStyle();
}

void qixvDocumentWidgets::RenderMapOverlay(qixvRenderDevice& device, Rocket::Core::Element* element)
{
  if (m_document.GetImage(false) == nullptr) return;
  if (!m_map) {
    qixSettingsManager* settings = m_document.GetServices() != nullptr ? m_document.GetServices()->GetSettingsManager() : nullptr;
    m_map = std::make_unique<qixvMap>(m_document, settings);
    m_map->Attach(m_document.GetImage(false));
  }
  if (element != nullptr) m_map->MakeMenu(element->GetContext());
  // A full-pane map of this slide hides the small one meanwhile.
  qixvDocumentTrackMap& trackMap = m_document.TrackMap();
  if (trackMap.GetSmallMapSuppressed() > 0) m_map->SetSkipFrames(trackMap.TakeSmallMapSuppressed());
  m_map->Render(device);
}

void qixvDocumentWidgets::CollectCoveredRects(qixvRenderDevice& device, std::vector<qixvRect>& rects)
{
  const qixvRect pane = device.GetViewport();
  qixvRect rect;
  if (m_magnifier && m_magnifier->GetCoveredRect(pane, rect)) rects.push_back(rect);
  // A full-pane map about to hide the small one: no box this frame.
  if (m_map && m_document.TrackMap().GetSmallMapSuppressed() == 0 && m_map->GetCoveredRect(pane, rect)) rects.push_back(rect);
}

void qixvDocumentWidgets::UpdateTags(Rocket::Core::Element* element)
{
  if (!m_tags && !m_tagsTried && element != nullptr && m_document.GetImage(false) != nullptr) {
    m_tagsTried = true;
    if (m_document.GetParts()->makeTags) m_tags = m_document.GetParts()->makeTags(m_document, element);
  }
  if (m_tags) m_tags->Update(m_document.IsTabStripShown(), {std::max(0, m_document.GetInsetLeft()), std::max(0, m_document.GetInsetTop())});
}

bool qixvDocumentWidgets::IsToolsDocument() const
{
  qixvImageToolHost* host = m_document.Input().GetToolHost();
  return host == nullptr || host->GetCurrentImageDocument() == &m_document;
}

void qixvDocumentWidgets::UpdateWidgetColumn(Rocket::Core::Element* element)
{
  if (element == nullptr || m_document.GetParts() == nullptr) return;
  if (!m_widgetColumn && m_document.GetParts()->makeWidgetSet)
    m_widgetColumn = m_document.GetParts()->makeWidgetSet(m_document);
  if (!m_magnifier && m_document.GetParts()->makeMagnifier) {
    m_magnifier = m_document.GetParts()->makeMagnifier(m_document);
    if (m_magnifier) m_magnifier->Create(element);
  }
  if (!m_regulationBanner && m_document.GetImage(false) != nullptr && m_document.GetParts()->makeRegulationBanner) {
    m_regulationBanner = m_document.GetParts()->makeRegulationBanner(m_document);
    if (m_regulationBanner) m_regulationBanner->Build(element, m_document.GetImage(false));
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

void qixvDocumentWidgets::RenderMagnifier(qixvRenderDevice& device, Rocket::Core::Element*)
{
  if (m_magnifier && m_document.GetImage(false) != nullptr) m_magnifier->Render(device, device.GetViewport());
}

bool qixvDocumentWidgets::IsHovered() const
{
  return (m_tags && m_tags->IsUnderPointer()) || (m_widgetColumn && m_widgetColumn->IsHovered()) || (m_magnifier && m_magnifier->IsHovered()) ||
         (m_regulationBanner && m_regulationBanner->IsUnderPointer());
}

bool qixvDocumentWidgets::AreMoving() const
{
  return (m_widgetColumn && m_widgetColumn->IsAnimating()) || (m_magnifier && m_magnifier->IsAnimating());
}

qixString qixvDocumentWidgets::GetSceneScaleBarStyle() const
{
  const qixImage* image = m_document.GetImage(false);
  if (image == nullptr || !m_document.Setting(qixvImageDocument::kScaleBarShow, qixVariant(false)).GetBool() ||
      !HasSlideSize(*image))
    return {};
  qixString style = m_document.Setting(qixvImageDocument::kScaleBarStyle, qixVariant("block")).GetString(false);
  if (EndsWithNoCase(style, "ticked")) style = style.substr(0, style.size() - 6);
  return style;
}

void qixvDocumentWidgets::UpdateScaleBar(Rocket::Core::Element* element)
{
  if (!m_document.Setting(qixvImageDocument::kScaleBarShow, qixVariant(false)).GetBool()) {
    m_scaleBar.reset();
    return;
  }
  qixString style = m_document.Setting(qixvImageDocument::kScaleBarStyle, qixVariant("block")).GetString(false);
  if (EndsWithNoCase(style, "ticked")) style = style.substr(0, style.size() - 6);
  if (m_scaleBar && m_scaleBar->GetStyleName() == style)
    m_scaleBar->SetDocument(&m_document);
  else
    m_scaleBar.reset();
  if (m_scaleBar || !m_document.GetParts()->makeScaleBar || !HasSlideSize(*m_document.GetImage(false))) return;
  bool recognised = true;
  m_scaleBar = m_document.GetParts()->makeScaleBar(element, style, recognised);
  if (!m_scaleBar) return;
  m_scaleBar->SetDocument(&m_document);
  if (!recognised)
    if (qixSettingsManager* settings = m_document.GetServices() != nullptr ? m_document.GetServices()->GetSettingsManager() : nullptr)
      settings->SetSetting(qixvImageDocument::kScaleBarStyle, qixVariant(m_scaleBar->GetStyleName()));
}

