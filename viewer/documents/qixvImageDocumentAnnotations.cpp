// The image document's annotation list and the operations on it: adding,
// storing, deleting (one, several, all after a question), picking, lifting
// a state out for the tools to carry, pasting and visiting.
//
// Storing goes through the image (the side-car file of a file image, the
// server of a served one). A new state that could not be stored keeps a
// locally made identifier and is stored as new later; an edit of a stored
// state that could not be stored keeps the stored identifier and is sent
// again as an edit (as new it would leave the stored copy beside it). Both
// are tried at the state's own next save, after any later save that
// worked, and when the document closes.
#include "annotations/qixAnnotationXml.h"
#include "foundation/qixClipboard.h"
#include "foundation/qixException.h"
#include "foundation/qixGuid.h"
#include "foundation/qixLogger.h"
#include "viewer/annotations/qixvAnnotationTag.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvImageDocument.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kShowAnnotationDetails = 29;
const char* const kDeleteAllTitle = "[AnnotateDeleteAll]";

// A state of the list, not owned: for the image's list operations.
std::shared_ptr<qixAnnotationState> Borrowed(qixAnnotationState* state)
{
  return std::shared_ptr<qixAnnotationState>(std::shared_ptr<void>(), state);
}

bool IsCountMark(const qixvState& state)
{
  return dynamic_cast<const qixvCountAnnotation*>(state.GetViewerAnnotation()) != nullptr;
}

}  // namespace

qixAnnotationTransform qixvImageDocument::GetAnnotationTransform() const
{
  // The frame the image reads its stored states in: pixel 0 is the image
  // centre, which lies at the default view's centre on the slide.
  return {m_defaultView.centreX, m_defaultView.centreY, m_defaultView.nmPerPixelX, m_defaultView.nmPerPixelY,
          m_defaultView.magnification};
}

// ---------------------------------------------------------------------------
// Adding and storing

void qixvImageDocument::AddAnnotation(std::unique_ptr<qixvState> state, bool detailsFlag, bool offerDetails)
{
  // What the tools hand back has been edited or is new: it is stored (an
  // edited state replaces its stored copy under its identifier).
  TakeAnnotation(std::move(state), true, detailsFlag, offerDetails);
}

void qixvImageDocument::AddStoredAnnotation(std::unique_ptr<qixvState> state)
{
  TakeAnnotation(std::move(state), false, false, false);
}

void qixvImageDocument::TakeAnnotation(std::unique_ptr<qixvState> state, bool store, bool detailsFlag,
                                       bool offerDetails)
{
  if (!state) return;
  const qixString& identifier = state->GetIdentifier();
  if (!identifier.empty()) {
    const auto same = std::find_if(m_annotations.begin(), m_annotations.end(),
                                   [&](const std::unique_ptr<qixvState>& s) { return s->GetIdentifier() == identifier; });
    if (same != m_annotations.end()) {
      qixvState* old = same->get();
      for (qixvAnnotationEventListener* listener : m_annotationListeners) listener->OnAnnotationDeleted(*this, old, true);
      const bool hidden = m_hiddenStates.erase(old) != 0;
      // The listener may have changed the list: look again.
      const auto at = std::find_if(m_annotations.begin(), m_annotations.end(),
                                   [&](const std::unique_ptr<qixvState>& s) { return s.get() == old; });
      std::unique_ptr<qixvState> replaced;
      std::ptrdiff_t position = static_cast<std::ptrdiff_t>(m_annotations.size());
      if (at != m_annotations.end()) {
        position = at - m_annotations.begin();
        replaced = std::move(*at);
        m_annotations.erase(at);
      }
      m_unsavedEdits.erase(old);
      replaced.reset();
      if (state->GetViewerAnnotation() == nullptr) return;
      qixvState* added = state.get();
      m_annotations.insert(m_annotations.begin() + position, std::move(state));
      if (hidden) m_hiddenStates.insert(added);
      if (store)
        SaveAnnotation(added);
      else
        for (qixvAnnotationEventListener* listener : m_annotationListeners)
          listener->OnAnnotationChanged(*this, added, true);
      return;
    }
  }
  if (state->GetViewerAnnotation() == nullptr) return;
  if (state->GetSerialNumber() == 0) state->SetSerialNumber(m_nextAnnotationNumber++);
  qixvState* added = state.get();
  m_annotations.push_back(std::move(state));

  if (offerDetails && store) {
    const bool details = Setting(kShowAnnotationDetails, qixVariant(true)).GetBool();
    if (details && m_parts->openAnnotationDetails) {
      if (m_parts->hideTips) m_parts->hideTips();
      m_parts->openAnnotationDetails(*this, added, detailsFlag);
      return;
    }
    SaveAnnotation(added);
    if (qixvImageToolHost* host = GetToolHost(); host != nullptr && host->GetCurrentToolId() == 1)
      host->OnAnnotationComplete();
    return;
  }
  if (store)
    SaveAnnotation(added);
  else
    for (qixvAnnotationEventListener* listener : m_annotationListeners) listener->OnAnnotationChanged(*this, added, true);
}

void qixvImageDocument::StoreState(qixvState& state)
{
  // A locally made identifier was never given by the store: the state goes
  // in as new. Should that fail again it keeps its local identifier.
  const qixString local = state.HasLocalIdentifier() ? state.GetIdentifier() : qixString();
  if (state.HasLocalIdentifier()) state.SetIdentifier(qixString());
  try {
    const qixString identifier = m_image->SaveAnnotation(state);
    state.SetIdentifier(identifier);
    state.SetLocalIdentifier(false);
  } catch (...) {
    if (!local.empty()) state.SetIdentifier(local);
    throw;
  }
}

void qixvImageDocument::SaveAnnotation(qixvState* state)
{
  if (state == nullptr) return;
  bool stored = false;
  if (m_image) {
    try {
      StoreState(*state);
      m_unsavedEdits.erase(state);
      stored = true;
    } catch (const qixException& e) {
      if (!state->HasLocalIdentifier() && !state->GetIdentifier().empty()) {
        // An edit of a stored state: reported once, retried as an edit.
        if (m_unsavedEdits.insert(state).second)
          ShowAnnotationWarning(e);
        else
          LogFormat("Annotation edit still not stored: %s", e.GetMessage().c_str());
      } else if (!state->HasLocalIdentifier()) {
        state->SetIdentifier(qixGuid(true).ToString());
        state->SetLocalIdentifier(true);
        ShowAnnotationWarning(e);
      } else {
        LogFormat("Annotation still not stored: %s", e.GetMessage().c_str());
      }
    }
  }
  const bool listed = std::any_of(m_annotations.begin(), m_annotations.end(),
                                  [&](const std::unique_ptr<qixvState>& s) { return s.get() == state; });
  if (!listed) m_annotations.emplace_back(state);
  for (qixvAnnotationEventListener* listener : m_annotationListeners) listener->OnAnnotationChanged(*this, state, true);
  // The store works again: what failed before follows now.
  if (stored) StorePendingStates(state);
}

void qixvImageDocument::StorePendingStates(const qixvState* except)
{
  if (!m_image) return;
  for (const std::unique_ptr<qixvState>& state : m_annotations) {
    if (state.get() == except || (!state->HasLocalIdentifier() && m_unsavedEdits.count(state.get()) == 0)) continue;
    try {
      StoreState(*state);
      m_unsavedEdits.erase(state.get());
    } catch (const qixException& e) {
      LogFormat("Annotation still not stored: %s", e.GetMessage().c_str());
      return;  // the store still fails: the rest waits for the next save
    }
    for (qixvAnnotationEventListener* listener : m_annotationListeners)
      listener->OnAnnotationChanged(*this, state.get(), true);
  }
}

void qixvImageDocument::ShowAnnotationWarning(const qixException& e)
{
  if (qixvDocumentContainer* owner = GetOwner()) owner->ShowError("warning", e);
}

// ---------------------------------------------------------------------------
// Deleting

std::unique_ptr<qixvState> qixvImageDocument::RemoveFromList(const qixvState* state)
{
  const auto at = std::find_if(m_annotations.begin(), m_annotations.end(),
                               [&](const std::unique_ptr<qixvState>& s) { return s.get() == state; });
  if (at == m_annotations.end()) return nullptr;
  std::unique_ptr<qixvState> taken = std::move(*at);
  m_annotations.erase(at);
  m_hiddenStates.erase(state);
  m_unsavedEdits.erase(state);
  return taken;
}

void qixvImageDocument::DeleteAnnotation(qixvState* state, bool keepState)
{
  if (state == nullptr) return;
  m_unsavedEdits.erase(state);
  std::unique_ptr<qixvState> taken;
  if (!keepState) {
    for (qixvAnnotationEventListener* listener : m_annotationListeners)
      listener->OnAnnotationDeleted(*this, state, false);
    taken = RemoveFromList(state);
  }
  // A state that only holds a locally made identifier was never stored.
  if (m_image && !state->HasLocalIdentifier() && !state->GetIdentifier().empty()) {
    try {
      m_image->DeleteAnnotationObject(*state);
    } catch (const qixException& e) {
      ShowAnnotationWarning(e);
    }
  }
  taken.reset();
}

void qixvImageDocument::RemoveStoredAnnotation(qixvState* state)
{
  if (state == nullptr) return;
  m_unsavedEdits.erase(state);
  for (qixvAnnotationEventListener* listener : m_annotationListeners)
    listener->OnAnnotationDeleted(*this, state, false);
  std::unique_ptr<qixvState> taken = RemoveFromList(state);
}

void qixvImageDocument::DeleteAnnotations(const std::vector<qixvState*>& states)
{
  const std::vector<qixvState*> copy = states;
  for (qixvAnnotationEventListener* listener : m_annotationListeners)
    listener->OnAnnotationsDeleted(*this, copy, false);
  if (m_image) {
    qixAnnotationStateList stored;
    for (qixvState* state : copy)
      if (state != nullptr && !state->HasLocalIdentifier() && !state->GetIdentifier().empty())
        stored.push_back(Borrowed(state));
    try {
      if (!stored.empty()) m_image->DeleteAnnotations(stored);
    } catch (const qixException& e) {
      ShowAnnotationWarning(e);
    }
  }
  for (qixvState* state : copy) RemoveFromList(state);
  if (qixvImageToolHost* host = GetToolHost()) host->SetTool(0);
}

bool qixvImageDocument::HasCountMarks() const
{
  return std::any_of(m_annotations.begin(), m_annotations.end(),
                     [](const std::unique_ptr<qixvState>& s) { return IsCountMark(*s); });
}

void qixvImageDocument::ConfirmDeleteAllAnnotations()
{
  if (!m_parts->showMessageBox) {
    LogMessage("No message box: the annotations are not deleted");
    return;
  }
  const bool counts = HasCountMarks();
  const std::weak_ptr<int> alive = m_lifeToken;
  auto answer = [this, alive](const qixString& title, const qixString& button) {
    if (!alive.expired()) OnMessageBoxButton(title, button);
  };
  if (counts)
    m_parts->showMessageBox(kDeleteAllTitle, "info", "[DeleteAllAnnotationsConfirmKorvel]",
                            {"AnnotationDeleteAllIncCounters", "AnnotationDeleteAllExcCounters", "Cancel"}, answer);
  else
    m_parts->showMessageBox(kDeleteAllTitle, "info", "[DeleteAllAnnotationsConfirm]", {"Yes", "No"}, answer);
}

void qixvImageDocument::OnMessageBoxButton(const qixString& title, const qixString& button)
{
  if (title != kDeleteAllTitle) return;
  std::vector<qixvState*> states;
  if (button == "yes" || button == "annotationdeleteallinccounters") {
    for (const std::unique_ptr<qixvState>& s : m_annotations) states.push_back(s.get());
  } else if (button == "annotationdeleteallexccounters") {
    for (const std::unique_ptr<qixvState>& s : m_annotations)
      if (!IsCountMark(*s)) states.push_back(s.get());
  } else {
    return;
  }
  DeleteAnnotations(states);
}

// ---------------------------------------------------------------------------
// Picking, lifting, pasting, visiting

qixvState* qixvImageDocument::GetAnnotationAt(const qixPointF& image, const qixPoint& view)
{
  if (!m_annotationsShown) return nullptr;
  qixvImageToolHost* host = GetToolHost();
  if (host != nullptr)
    if (qixvState* held = host->GetPointerToolState()) return held;

  Rocket::Core::Element* tag = nullptr;
  if (m_element != nullptr && m_element->GetContext() != nullptr) {
    Rocket::Core::Element* hover = m_element->GetContext()->GetHoverElement();
    if (hover != nullptr) {
      // Over a window: the hover element lies in another GUI document than
      // the pane's own.
      Rocket::Core::ElementDocument* document = hover->GetOwnerDocument();
      if (document != nullptr && document != m_element->GetOwnerDocument() && document->GetId() != "imagearea")
        return nullptr;
      // The pointer over a tag's text hovers the text's own node: the tag
      // is the nearest element of the tag class above it.
      for (Rocket::Core::Element* e = hover; e != nullptr && e != document; e = e->GetParentNode())
        if (e->IsClassSet("annotationTag")) {
          tag = e;
          break;
        }
    }
  }
  const float scale = m_navigator.GetPosition().scale;
  for (auto it = m_annotations.rbegin(); it != m_annotations.rend(); ++it) {
    qixvState* state = it->get();
    if (m_hiddenStates.count(state) != 0) continue;
    if (tag != nullptr) {
      // The tag under the pointer exists already: the lookup makes none.
      const qixvAnnotationTag* own = state->PeekTag();
      if (own != nullptr && tag->GetId() == own->GetId()) return state;
    } else if (const qixAnnotation* annotation = state->GetAnnotation();
               annotation != nullptr && annotation->HitTest(image, view, scale)) {
      return state;
    }
  }
  return nullptr;
}

void qixvImageDocument::MoveAnnotation(qixvState* state, bool moveToMouse)
{
  qixvImageToolHost* host = GetToolHost();
  // Nobody to carry it: the state stays where it is.
  if (state == nullptr || host == nullptr) return;
  const auto listed = std::find_if(m_annotations.begin(), m_annotations.end(),
                                   [&](const std::unique_ptr<qixvState>& s) { return s.get() == state; });
  if (listed == m_annotations.end()) return;

  qixPoint pane = GetPointerRecords().lastPanePoint;
  if (m_element != nullptr && m_element->GetContext() != nullptr) {
    const Rocket::Core::Vector2i mouse = m_element->GetContext()->GetMousePosition();
    pane = {mouse.x, mouse.y};
  }
  const qixPointF image = ToImagePoint(pane);
  qixAnnotation* annotation = state->GetAnnotation();
  std::unique_ptr<qixvState> taken = RemoveFromList(state);
  if (moveToMouse) {
    if (annotation != nullptr) {
      const qixPointF centre = annotation->GetCentre();
      annotation->MoveBy({image.x - centre.x, image.y - centre.y});
    }
    host->SendMouseMove(*this, pane, image);
    host->BeginAnnotationEdit(std::move(taken), true, *this);
  } else {
    host->BeginAnnotationEdit(std::move(taken), true, *this);
    host->SendMouseMove(*this, pane, image);
  }
  for (qixvAnnotationEventListener* listener : m_annotationListeners)
    listener->OnAnnotationDeleted(*this, state, true);
}

void qixvImageDocument::PasteAnnotation(const qixString& text)
{
  const qixString source = text.empty() ? GetClipboardText() : text;
  if (source.empty()) return;
  // Size and nesting are checked before the text is parsed; errors pass on.
  qixXmlDocument document;
  ParseAnnotationXml(document, source);
  const qixXmlNode* element = FindXmlElement(&document, "qixviewstate");
  if (element == nullptr) return;
  const float savedAngle = ReadXmlChildFloat(element, "angle");
  const float rotation = m_navigator.GetPosition().angle - savedAngle;
  auto state = std::make_unique<qixvState>(element, GetAnnotationTransform());
  qixAnnotation* annotation = state->GetViewerAnnotation();
  if (annotation == nullptr) return;
  if (rotation != 0.0f || std::isnan(rotation)) annotation->Rotate(rotation);
  qixPoint pane;
  qixPointF mouse;
  qixvImageToolHost* host = GetToolHost();
  if (host == nullptr || !host->GetPointerPoints(pane, mouse)) {
    const auto last = GetPointerRecords().last.find(this);
    mouse = last != GetPointerRecords().last.end() ? last->second : qixPointF{};
  }
  const qixPointF centre = annotation->GetCentre();
  annotation->MoveBy({mouse.x - centre.x, mouse.y - centre.y});
  state->SetIdentifier(qixString());
  state->SetLocalIdentifier(false);
  if (qixSettingsManager* settings = GetServices() != nullptr ? GetServices()->GetSettingsManager() : nullptr) {
    try {
      settings->SetSetting(kAnnotationsShown, qixVariant(true));
    } catch (const qixException& e) {
      LogFormat("Annotations not shown: %s", e.GetMessage().c_str());
    }
  }
  m_annotationsShown = true;
  // Without tools to place it, the pasted state is added where it lies.
  if (host == nullptr) {
    AddAnnotation(std::move(state), false, false);
    return;
  }
  host->BeginAnnotationEdit(std::move(state), true, *this);
}

void qixvImageDocument::GoToAnnotation(qixvState* state)
{
  if (state == nullptr) return;
  m_navigator.MarkHistory();
  if (qixvSynchroniser* synchroniser = m_navigator.GetSynchroniser()) synchroniser->OnHistoryMarked();
  m_navigator.MoveAndZoomTo(state->GetCentre(), state->GetScale(), 30);
}

// ---------------------------------------------------------------------------
// Hidden states, listeners

void qixvImageDocument::SetAnnotationHidden(qixvState* state, bool hidden)
{
  if (hidden) {
    m_hiddenStates.insert(state);
    // A hidden annotation is not drawn, so nothing would move or hide its
    // title tag: it is hidden now and shown again with the next drawing.
    if (qixvAnnotationTag* tag = state != nullptr ? state->PeekTag() : nullptr)
      tag->SetVisible(false);
  } else {
    m_hiddenStates.erase(state);
  }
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
