#include "viewer/documents/qixvConferenceDocument.h"

qixvConferenceDocument::qixvConferenceDocument(qixvDocumentContainer* owner, qixvDocumentServices* services,
                                               qixServeStandardConnection* connection,
                                               const qixString& conferenceId, const qixString& objectId)
    : qixvDocument(owner, services),
      m_connection(connection),
      m_conferenceId(conferenceId),
      m_imageObjectId(objectId),
      m_layoutChanged(!objectId.empty())
{
}

qixvConferenceDocument::~qixvConferenceDocument() = default;

qixvConferenceDocument* qixvConferenceDocument::From(qixvDocument* document)
{
  return dynamic_cast<qixvConferenceDocument*>(document);
}

std::unique_ptr<qixvDocument> qixvConferenceDocument::Clone(qixvDocumentContainer& container)
{
  return std::make_unique<qixvConferenceDocument>(&container, GetServices(), m_connection, m_conferenceId,
                                                  GetImageObjectId());
}

void qixvConferenceDocument::Update(qixvRenderDevice& device)
{
  if (m_wrapped) m_wrapped->Update(device);
}

std::int32_t qixvConferenceDocument::Render(qixvRenderDevice& device, Rocket::Core::Element* element)
{
  return m_wrapped ? m_wrapped->Render(device, element) : 0;
}

std::int32_t qixvConferenceDocument::RenderOverlays(qixvRenderDevice& device, Rocket::Core::Element* element)
{
  return m_wrapped ? m_wrapped->RenderOverlays(device, element) : 0;
}

void qixvConferenceDocument::RequestTiles(qixvRenderDevice& device)
{
  if (m_wrapped) m_wrapped->RequestTiles(device);
}

qixvDocument* qixvConferenceDocument::GetImageDocument()
{
  return m_wrapped ? m_wrapped->GetImageDocument() : nullptr;
}

qixString qixvConferenceDocument::GetTitle() { return "[ConferenceTab|" + m_conferenceId + "]"; }

void qixvConferenceDocument::RequestStop()
{
  if (m_wrapped) m_wrapped->RequestStop();
}

void qixvConferenceDocument::OnMouseEvent(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t button,
                                          std::int32_t modifiers)
{
  if (m_wrapped) m_wrapped->OnMouseEvent(kind, x, y, button, modifiers);
}

void qixvConferenceDocument::OnMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta, std::int32_t modifiers)
{
  if (m_wrapped) m_wrapped->OnMouseWheel(x, y, delta, modifiers);
}

void qixvConferenceDocument::OnKey(std::int32_t kind, std::int32_t key, std::int32_t modifiers)
{
  if (m_wrapped) m_wrapped->OnKey(kind, key, modifiers);
}

bool qixvConferenceDocument::IsPlaceholder() { return m_wrapped && m_wrapped->IsPlaceholder(); }

std::unique_ptr<qixvDocument> qixvConferenceDocument::GetReplacementDocument(bool& resetElement)
{
  return m_wrapped ? m_wrapped->GetReplacementDocument(resetElement) : nullptr;
}

qixvDocumentError qixvConferenceDocument::GetError()
{
  return m_wrapped ? m_wrapped->GetError() : qixvDocumentError{};
}

qixvNavigator* qixvConferenceDocument::GetPosition() { return m_wrapped ? m_wrapped->GetPosition() : nullptr; }

qixvTileRenderState* qixvConferenceDocument::GetRenderState()
{
  return m_wrapped ? m_wrapped->GetRenderState() : nullptr;
}

qixvTrackMapControl* qixvConferenceDocument::GetTrackMapControl()
{
  return m_wrapped ? m_wrapped->GetTrackMapControl() : nullptr;
}

qixImage* qixvConferenceDocument::GetImage(bool atPointer)
{
  return m_wrapped ? m_wrapped->GetImage(atPointer) : nullptr;
}

void qixvConferenceDocument::SetInsets(std::int32_t left, std::int32_t top)
{
  qixvDocument::SetInsets(left, top);
  if (m_wrapped) m_wrapped->SetInsets(left, top);
}

qixvDocumentTooltip qixvConferenceDocument::GetTooltip(qixAnnotationState* state)
{
  return m_wrapped ? m_wrapped->GetTooltip(state) : qixvDocumentTooltip{};
}

bool qixvConferenceDocument::IsOverlayActive() { return m_wrapped && m_wrapped->IsOverlayActive(); }

void qixvConferenceDocument::SetWrappedDocument(std::unique_ptr<qixvDocument> document)
{
  m_wrapped = std::move(document);
}

void qixvConferenceDocument::SetImageObjectId(const qixString& objectId)
{
  const std::lock_guard<std::mutex> guard(m_lock);
  m_imageObjectId = objectId;
  m_layoutChanged = true;
}

qixString qixvConferenceDocument::GetImageObjectId() const
{
  const std::lock_guard<std::mutex> guard(m_lock);
  return m_imageObjectId;
}

bool qixvConferenceDocument::IsLayoutChangePending() const
{
  const std::lock_guard<std::mutex> guard(m_lock);
  return m_layoutChanged;
}

bool qixvConferenceDocument::TakeLayoutChange()
{
  const std::lock_guard<std::mutex> guard(m_lock);
  const bool pending = m_layoutChanged;
  m_layoutChanged = false;
  return pending;
}
