// The image document's widget column and magnifier: made from the view's
// parts at the first frame, updated with every frame, drawn over the view,
// and asked whether the pointer is on them.
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvImageDocument.h"

bool qixvImageDocument::IsToolsDocument()
{
  qixvImageToolHost* host = GetToolHost();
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
  if (!m_widgetColumn) return;
  const bool active = IsToolsDocument();
  // A value still being typed into the grid's pane is applied when the
  // document stops being the one the tools work on.
  if (m_widgetsActive && !active) m_widgetColumn->CommitGridInputs();
  m_widgetsActive = active;
  m_widgetColumn->Update(element, active);
}

void qixvImageDocument::RenderMagnifier(qixvRenderDevice& device, Rocket::Core::Element*)
{
  if (m_magnifier && m_image) m_magnifier->Render(device, device.GetViewport());
}

bool qixvImageDocument::IsOwnOverlayHovered() const
{
  return (m_widgetColumn && m_widgetColumn->IsHovered()) || (m_magnifier && m_magnifier->IsHovered());
}

bool qixvImageDocument::AreOwnOverlaysMoving() const
{
  return (m_widgetColumn && m_widgetColumn->IsAnimating()) || (m_magnifier && m_magnifier->IsAnimating());
}
