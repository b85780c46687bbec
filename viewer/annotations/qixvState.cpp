/*
 * Keeps a state's annotation in viewer form and manages its title tag and its end. The
 * constructors all finish in WrapStateAnnotation, and GetViewerForm caches the cast that later
 * lookups need. GetTag makes or replaces the tag on demand, while the destructor tells the
 * watchers before the tag goes.
 */
#include "viewer/annotations/qixvState.h"

qixvState::qixvState(const qixXmlNode* element, const qixAnnotationTransform& transform)
    : qixAnnotationState(element, transform)
{
  WrapStateAnnotation();
}

qixvState::qixvState(const qixPointF& viewPoint, float scale, const qixAnnotationTransform& transform,
                     std::unique_ptr<qixAnnotation> annotation)
    : qixAnnotationState(transform, viewPoint, scale, std::move(annotation))
{
  WrapStateAnnotation();
}

qixvState::qixvState(qixAnnotationState&& source) : qixvState(TakeAnnotation(source)) {}

qixvState::Taken qixvState::TakeAnnotation(qixAnnotationState& source)
{
  // Out of the source before it is copied, so that the copy clones nothing.
  std::unique_ptr<qixAnnotation> annotation = source.ReleaseAnnotation();
  return {&source, std::move(annotation)};
}

// Just the model part is copied; tag, order number, watchers and conference marks start at their
// defaults.
qixvState::qixvState(Taken&& taken) : qixAnnotationState(*taken.source)
{
  SetAnnotation(std::move(taken.annotation));
  WrapStateAnnotation();
}

qixvState::~qixvState()
{
  // The set may change while watchers are told (a watcher that removes
  // itself); tell a copy.
  const std::set<qixvStateWatcher*> watchers = m_watchers;
  // A watcher removed during this loop is still told, so each must stay alive until it ends.
  for (qixvStateWatcher* watcher : watchers)
    watcher->OnStateDestroyed(this);
  ReleaseTag();
}

void qixvState::WrapStateAnnotation()
{
  qixAnnotation* annotation = GetAnnotation();
  if (annotation == nullptr || dynamic_cast<qixvAnnotation*>(annotation) != nullptr)
    return;
  // The argument is evaluated first, so the model object still exists while it is converted.
  SetAnnotation(WrapAnnotation(*annotation));
}

const qixvState::ViewerForm& qixvState::GetViewerForm() const
{
  // The same address with the same class is the same object or one whose
  // viewer part lies at the same offset: the cast's answer holds.
  const qixAnnotation* annotation = GetAnnotation();
  // The class is compared too because a new annotation can reuse a deleted one's address.
  const std::type_info* type = annotation != nullptr ? &typeid(*annotation) : nullptr;
  if (annotation != m_viewerForm.annotation || type != m_viewerForm.type) {
    m_viewerForm.annotation = annotation;
    m_viewerForm.type = type;
    m_viewerForm.viewer = dynamic_cast<qixvAnnotation*>(GetAnnotation());
    m_viewerForm.icon = dynamic_cast<const qixvBitmapAnnotation*>(m_viewerForm.viewer) != nullptr;
  }
  return m_viewerForm;
}

qixvAnnotation* qixvState::GetViewerAnnotation() const
{
  return GetViewerForm().viewer;
}

qixvAnnotationTag* qixvState::GetTag(Rocket::Core::Element* document)
{
  const qixString text = GetLabelText();
  if (m_tag) {
    // The document is checked first: a tag of another document must not reach into its old parent,
    // which may be gone. A mere text change removes the old element, and a new tag follows below
    // unless the text is empty.
    if (m_tag->GetParent() != document) {
      DropTag();
    } else if (m_tag->GetText() != text) {
      ReleaseTag();
    }
  }
  if (!m_tag && !text.empty() && document != nullptr) {
    m_tag = std::make_unique<qixvAnnotationTag>(document, text);
    m_tag->Create();
  }
  return m_tag.get();
}

void qixvState::ReleaseTag()
{
  // The tag's destructor looks its element up through the parent, so the document must still exist
  // here.
  m_tag.reset();
}

void qixvState::DropTag()
{
  // Forget clears the parent, which makes the tag's destructor return at once.
  if (m_tag)
    m_tag->Forget();
  m_tag.reset();
}

qixvAnnotation* GetViewerAnnotation(const qixAnnotationState* state)
{
  return state != nullptr ? dynamic_cast<qixvAnnotation*>(state->GetAnnotation()) : nullptr;
}

qixvStateList CopyStateList(const qixAnnotationStateList& states)
{
  qixvStateList out;
  out.reserve(states.size());
  // The const list does not protect the states it points to: a second call would yield states
  // without annotations. Skipped nulls shift later indices.
  for (const auto& state : states) {
    if (state)
      out.push_back(std::make_unique<qixvState>(std::move(*state)));
  }
  return out;
}

void ClearStateList(qixvStateList& states)
{
  // Runs each state's destructor, so watchers are told from within this call.
  states.clear();
}

void ReleaseStateTags(const qixvStateList& states, bool onlyInSet, const std::set<const qixvState*>& set)
{
  for (const auto& state : states) {
    if (state && (!onlyInSet || set.contains(state.get())))
      state->ReleaseTag();
  }
}
