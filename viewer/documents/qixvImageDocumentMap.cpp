// The image document's overview map (qixvMap): made with the first overlay
// pass, once the pane's GUI exists, and drawn in each pass after that.
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/documents/qixvMap.h"

#include "rocket/Core/Element.h"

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
