/*
 * Gives documents their default behaviour, so a concrete kind overrides just what it supports: the
 * queries answer null, zero, false or empty, and the setters store values for the header's
 * getters. Destruction runs through the owner to the tool manager, which drops its pointers to the
 * dying document.
 */
#include "viewer/documents/qixvDocument.h"

#include "viewer/documents/qixvDocumentContainer.h"

void qixvDocumentReferences::Forget(const qixvDocument* document)
{
  if (document == nullptr) return;
  // The state is cleared together with its document, so neither is left set without the other.
  if (stateDocument == document) {
    currentState = nullptr;
    stateDocument = nullptr;
  }
  // Tested separately because one document can fill both roles: a state lifted from A and edited
  // in A clears all three pointers.
  if (originDocument == document) originDocument = nullptr;
}

qixvDocument::qixvDocument(qixvDocumentContainer* owner, qixvDocumentServices* services)
    : m_owner(owner), m_services(services)
{
}

qixvDocument::~qixvDocument()
{
  if (m_owner == nullptr) return;
  // Derived parts are already destroyed here, so the pointer serves for comparing addresses, not
  // for calling overrides.
  if (qixvDocumentReferences* tools = m_owner->GetToolManager()) tools->Forget(this);
}

void qixvDocument::Update(qixvRenderDevice&) {}

std::int32_t qixvDocument::RenderOverlays(qixvRenderDevice&, Rocket::Core::Element*) { return 0; }

qixvDocument* qixvDocument::GetImageDocument() { return nullptr; }

std::unique_ptr<qixvDocument> qixvDocument::GetReplacementDocument(bool&) { return nullptr; }

qixvDocumentError qixvDocument::GetError() { return qixvDocumentError{qixString(), true}; }

qixvNavigator* qixvDocument::GetPosition() { return nullptr; }

qixvTileRenderState* qixvDocument::GetRenderState() { return nullptr; }
qixvTrackMapControl* qixvDocument::GetTrackMapControl() { return nullptr; }

qixImage* qixvDocument::GetImage(bool) { return nullptr; }

void qixvDocument::SetInsets(std::int32_t left, std::int32_t top)
{
  m_insetLeft = left;
  m_insetTop = top;
}

bool qixvDocument::IsEmpty() { return false; }

qixvDocumentTooltip qixvDocument::GetTooltip(qixAnnotationState*) { return qixvDocumentTooltip{}; }

void qixvDocument::SetTabStripShown(bool shown) { m_tabStripShown = shown; }

bool qixvDocument::IsOverlayActive() { return false; }

bool qixvDocument::ConsumeChanged() { return false; }

void qixvDocument::SetCapturing(bool capturing) { m_capturing = capturing; }
