// What the image document hangs over its pane: the overview map (qixvMap,
// made with the first overlay pass and drawn in each one) and the label and
// title tags (a GUI object the parts make, updated every frame).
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
  if (m_smallMapSuppressed > 0) {
    m_map->SetSkipFrames(m_smallMapSuppressed);
    m_smallMapSuppressed = 0;
  }
  m_map->Render(device);
}

void qixvImageDocument::UpdateTags(Rocket::Core::Element* element)
{
  if (!m_tags && !m_tagsTried && element != nullptr && m_image) {
    m_tagsTried = true;
    if (m_parts->makeTags) m_tags = m_parts->makeTags(*this, element);
  }
  if (m_tags) m_tags->Update(IsTabStripShown(), {std::max(0, GetInsetLeft()), std::max(0, GetInsetTop())});
}
