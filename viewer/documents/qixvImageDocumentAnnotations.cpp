// The image document's annotation list and the operations on it.
#include "viewer/annotations/qixvState.h"
#include "viewer/documents/qixvImageDocument.h"

#include <algorithm>

qixAnnotationTransform qixvImageDocument::GetAnnotationTransform() const
{
  return GetReviewTransform();
}

void qixvImageDocument::AddAnnotation(std::unique_ptr<qixvState> state, bool, bool)
{
  if (!state) return;
  if (state->GetSerialNumber() == 0) state->SetSerialNumber(m_nextAnnotationNumber++);
  m_annotations.push_back(std::move(state));
}

void qixvImageDocument::SaveAnnotation(qixvState*) {}

void qixvImageDocument::DeleteAnnotation(qixvState*, bool) {}

void qixvImageDocument::DeleteAnnotations(const std::vector<qixvState*>&) {}

void qixvImageDocument::ConfirmDeleteAllAnnotations() {}

void qixvImageDocument::OnMessageBoxButton(const qixString&, const qixString&) {}

qixvState* qixvImageDocument::GetAnnotationAt(const qixPointF&, const qixPoint&)
{
  return nullptr;
}

void qixvImageDocument::MoveAnnotation(qixvState*, bool) {}

void qixvImageDocument::PasteAnnotation(const qixString&) {}

void qixvImageDocument::GoToAnnotation(qixvState*) {}

void qixvImageDocument::SetAnnotationHidden(qixvState* state, bool hidden)
{
  if (hidden)
    m_hiddenStates.insert(state);
  else
    m_hiddenStates.erase(state);
}

void qixvImageDocument::AddAnnotationEventListener(qixvAnnotationEventListener* listener)
{
  if (listener && std::find(m_annotationListeners.begin(), m_annotationListeners.end(), listener) ==
                      m_annotationListeners.end())
    m_annotationListeners.push_back(listener);
}

void qixvImageDocument::RemoveAnnotationEventListener(qixvAnnotationEventListener* listener)
{
  m_annotationListeners.erase(std::remove(m_annotationListeners.begin(), m_annotationListeners.end(), listener),
                              m_annotationListeners.end());
}
