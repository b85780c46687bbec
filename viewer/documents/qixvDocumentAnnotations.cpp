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
#include "annotations/qixAnnotationFile.h"
#include "annotations/qixAnnotationXml.h"
#include "foundation/qixClipboard.h"
#include "foundation/qixException.h"
#include "foundation/qixGuid.h"
#include "foundation/qixLogger.h"
#include "viewer/annotations/qixvAnnotationTag.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvDocumentAnnotations.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/documents/qixvLoaderDocument.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

qixvDocumentAnnotations::qixvDocumentAnnotations(qixvImageDocument& document) : m_document(document) {}

qixvDocumentAnnotations::qixvDocumentAnnotations(qixvImageDocument& document, qixvDocumentAnnotations& source)
    : m_document(document),
      m_annotations(std::move(source.m_annotations)),
      m_hiddenStates(std::move(source.m_hiddenStates)),
      m_unsavedEdits(std::move(source.m_unsavedEdits)),
      m_annotationsShown(source.m_annotationsShown),
      m_nextAnnotationNumber(source.m_nextAnnotationNumber)
{
  source.m_annotations.clear();
  source.m_hiddenStates.clear();
  source.m_unsavedEdits.clear();
}

qixvDocumentAnnotations* GetDocumentAnnotations(qixvDocument* document)
{
  auto* image = dynamic_cast<qixvImageDocument*>(document);
  return image != nullptr ? &image->Annotations() : nullptr;
}

qixvAnnotationHost* GetAnnotationHost(qixvDocument* document)
{
  if (qixvDocumentAnnotations* annotations = GetDocumentAnnotations(document)) return annotations;
  return dynamic_cast<qixvAnnotationHost*>(document);
}

const qixvAnnotationHost* GetAnnotationHost(const qixvDocument* document)
{
  return GetAnnotationHost(const_cast<qixvDocument*>(document));
}

void qixvDocumentAnnotations::LoadStates()
{
  // States without a form the view can draw stay in the image's store (they
  // are not deleted there); the document simply does not show them.
  qixAnnotationStateList stored;
  try {
    stored = m_document.GetImage(false)->LoadAnnotations();
  } catch (const qixAnnotationsPartlyReadException& e) {
    // The states that could be read are shown; the message names the rest.
    LogFormat("Annotations of '%s' loaded in part: %s", RedactSource(m_document.GetImage(false)->GetName()).c_str(),
              e.GetMessage().c_str());
    stored = e.GetStates();
    m_loadError = std::current_exception();
  } catch (const qixException& e) {
    LogFormat("Annotations of '%s' not loaded: %s", RedactSource(m_document.GetImage(false)->GetName()).c_str(),
              e.GetMessage().c_str());
    m_loadError = std::current_exception();
  }
  for (auto& state : CopyStateList(stored)) {
    if (state->GetViewerAnnotation() == nullptr) continue;
    state->SetSerialNumber(m_nextAnnotationNumber++);
    m_annotations.push_back(std::move(state));
  }
}

void qixvDocumentAnnotations::SetShown(bool shown)
{
  // The tags are built again when next drawn.
  m_annotationsShown = shown;
  ReleaseStateTags(m_annotations, m_annotationsShown, m_hiddenStates);
}

void qixvDocumentAnnotations::Clear(bool storePending)
{
  // States that could not be stored get a last chance while the image is
  // still here.
  if (storePending) StorePendingStates(nullptr);
  m_hiddenStates.clear();
  m_annotations.clear();
}

qixAnnotationTransform qixvDocumentAnnotations::GetAnnotationTransform() const
{
  // The frame the image reads its stored states in: pixel 0 is the image
  // centre, which lies at the default view's centre on the slide.
  const qixDefaultView& view = m_document.GetDefaultView();
  return {view.centreX, view.centreY, view.nmPerPixelX, view.nmPerPixelY, view.magnification};
}

// ---------------------------------------------------------------------------
// Adding and storing

void qixvDocumentAnnotations::AddAnnotation(std::unique_ptr<qixvState> state, bool detailsFlag, bool offerDetails)
{
  // What the tools hand back has been edited or is new: it is stored (an
  // edited state replaces its stored copy under its identifier).
  TakeAnnotation(std::move(state), true, detailsFlag, offerDetails);
}

void qixvDocumentAnnotations::AddStoredAnnotation(std::unique_ptr<qixvState> state)
{
  TakeAnnotation(std::move(state), false, false, false);
}

void qixvDocumentAnnotations::TakeAnnotation(std::unique_ptr<qixvState> state, bool store, bool detailsFlag,
                                       bool offerDetails)
{
  if (!state) return;
  const qixString& identifier = state->GetIdentifier();
  if (!identifier.empty()) {
    const auto same = std::find_if(m_annotations.begin(), m_annotations.end(),
                                   [&](const std::unique_ptr<qixvState>& s) { return s->GetIdentifier() == identifier; });
    if (same != m_annotations.end()) {
      qixvState* old = same->get();
      for (qixvAnnotationEventListener* listener : m_annotationListeners) listener->OnAnnotationDeleted(m_document, old, true);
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
          listener->OnAnnotationChanged(m_document, added, true);
      return;
    }
  }
  if (state->GetViewerAnnotation() == nullptr) return;
  if (state->GetSerialNumber() == 0) state->SetSerialNumber(m_nextAnnotationNumber++);
  qixvState* added = state.get();
  m_annotations.push_back(std::move(state));

  if (offerDetails && store) {
    const bool details = m_document.Setting(kShowAnnotationDetails, qixVariant(true)).GetBool();
    if (details && m_document.GetParts()->openAnnotationDetails) {
      if (m_document.GetParts()->hideTips) m_document.GetParts()->hideTips();
      m_document.GetParts()->openAnnotationDetails(m_document, added, detailsFlag);
      return;
    }
    SaveAnnotation(added);
    if (qixvImageToolHost* host = m_document.Input().GetToolHost(); host != nullptr && host->GetCurrentToolId() == 1)
      host->OnAnnotationComplete();
    return;
  }
  if (store)
    SaveAnnotation(added);
  else
    for (qixvAnnotationEventListener* listener : m_annotationListeners) listener->OnAnnotationChanged(m_document, added, true);
}

void qixvDocumentAnnotations::StoreState(qixvState& state)
{
  // A locally made identifier was never given by the store: the state goes
  // in as new. Should that fail again it keeps its local identifier.
  const qixString local = state.HasLocalIdentifier() ? state.GetIdentifier() : qixString();
  if (state.HasLocalIdentifier()) state.SetIdentifier(qixString());
  try {
    const qixString identifier = m_document.GetImage(false)->SaveAnnotation(state);
    state.SetIdentifier(identifier);
    state.SetLocalIdentifier(false);
  } catch (...) {
    if (!local.empty()) state.SetIdentifier(local);
    throw;
  }
}

void qixvDocumentAnnotations::SaveAnnotation(qixvState* state)
{
  if (state == nullptr) return;
  bool stored = false;
  if (m_document.GetImage(false) != nullptr) {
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
  for (qixvAnnotationEventListener* listener : m_annotationListeners) listener->OnAnnotationChanged(m_document, state, true);
  // The store works again: what failed before follows now.
  if (stored) StorePendingStates(state);
}

void qixvDocumentAnnotations::StorePendingStates(const qixvState* except)
{
  if (m_document.GetImage(false) == nullptr) return;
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
      listener->OnAnnotationChanged(m_document, state.get(), true);
  }
}

void qixvDocumentAnnotations::ShowLoadError()
{
  if (!m_loadError) return;
  const std::exception_ptr error = std::exchange(m_loadError, nullptr);
  try {
    std::rethrow_exception(error);
  } catch (const qixException& e) {
    ShowAnnotationWarning(e);
  }
}

void qixvDocumentAnnotations::ShowAnnotationWarning(const qixException& e)
{
  if (qixvDocumentContainer* owner = m_document.GetOwner()) owner->ShowError("warning", e);
}

// ---------------------------------------------------------------------------
// Deleting

std::unique_ptr<qixvState> qixvDocumentAnnotations::RemoveFromList(const qixvState* state)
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

void qixvDocumentAnnotations::DeleteAnnotation(qixvState* state, bool keepState)
{
  if (state == nullptr) return;
  m_unsavedEdits.erase(state);
  std::unique_ptr<qixvState> taken;
  if (!keepState) {
    for (qixvAnnotationEventListener* listener : m_annotationListeners)
      listener->OnAnnotationDeleted(m_document, state, false);
    taken = RemoveFromList(state);
  }
  // A state that only holds a locally made identifier was never stored.
  if (m_document.GetImage(false) != nullptr && !state->HasLocalIdentifier() && !state->GetIdentifier().empty()) {
    try {
      m_document.GetImage(false)->DeleteAnnotationObject(*state);
    } catch (const qixException& e) {
      ShowAnnotationWarning(e);
    }
  }
  taken.reset();
}

void qixvDocumentAnnotations::RemoveStoredAnnotation(qixvState* state)
{
  if (state == nullptr) return;
  m_unsavedEdits.erase(state);
  for (qixvAnnotationEventListener* listener : m_annotationListeners)
    listener->OnAnnotationDeleted(m_document, state, false);
  std::unique_ptr<qixvState> taken = RemoveFromList(state);
}

void qixvDocumentAnnotations::DeleteAnnotations(const std::vector<qixvState*>& states)
{
  const std::vector<qixvState*> copy = states;
  for (qixvAnnotationEventListener* listener : m_annotationListeners)
    listener->OnAnnotationsDeleted(m_document, copy, false);
  if (m_document.GetImage(false) != nullptr) {
    qixAnnotationStateList stored;
    for (qixvState* state : copy)
      if (state != nullptr && !state->HasLocalIdentifier() && !state->GetIdentifier().empty())
        stored.push_back(Borrowed(state));
    try {
      if (!stored.empty()) m_document.GetImage(false)->DeleteAnnotations(stored);
    } catch (const qixException& e) {
      ShowAnnotationWarning(e);
    }
  }
  for (qixvState* state : copy) RemoveFromList(state);
  if (qixvImageToolHost* host = m_document.Input().GetToolHost()) host->SetTool(0);
}

bool qixvDocumentAnnotations::HasCountMarks() const
{
  return std::any_of(m_annotations.begin(), m_annotations.end(),
                     [](const std::unique_ptr<qixvState>& s) { return IsCountMark(*s); });
}

void qixvDocumentAnnotations::ConfirmDeleteAllAnnotations()
{
  if (!m_document.GetParts()->showMessageBox) {
    LogMessage("No message box: the annotations are not deleted");
    return;
  }
  const bool counts = HasCountMarks();
  const std::weak_ptr<int> alive = m_document.GetLifeToken();
  auto answer = [this, alive](const qixString& title, const qixString& button) {
    if (!alive.expired()) OnMessageBoxButton(title, button);
  };
  if (counts)
    m_document.GetParts()->showMessageBox(kDeleteAllTitle, "info", "[DeleteAllAnnotationsConfirmKorvel]",
                            {"AnnotationDeleteAllIncCounters", "AnnotationDeleteAllExcCounters", "Cancel"}, answer);
  else
    m_document.GetParts()->showMessageBox(kDeleteAllTitle, "info", "[DeleteAllAnnotationsConfirm]", {"Yes", "No"}, answer);
}

void qixvDocumentAnnotations::OnMessageBoxButton(const qixString& title, const qixString& button)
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

qixvState* qixvDocumentAnnotations::GetAnnotationAt(const qixPointF& image, const qixPoint& view)
{
  if (!m_annotationsShown) return nullptr;
  qixvImageToolHost* host = m_document.Input().GetToolHost();
  if (host != nullptr)
    if (qixvState* held = host->GetPointerToolState()) return held;

  Rocket::Core::Element* tag = nullptr;
  Rocket::Core::Element* pane = m_document.Frame().GetElement();
  if (pane != nullptr && pane->GetContext() != nullptr) {
    Rocket::Core::Element* hover = pane->GetContext()->GetHoverElement();
    if (hover != nullptr) {
      // Over a window: the hover element lies in another GUI document than
      // the pane's own.
      Rocket::Core::ElementDocument* document = hover->GetOwnerDocument();
      if (document != nullptr && document != pane->GetOwnerDocument() && document->GetId() != "imagearea")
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
  const float scale = m_document.GetNavigator().GetPosition().scale;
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

void qixvDocumentAnnotations::MoveAnnotation(qixvState* state, bool moveToMouse)
{
  qixvImageToolHost* host = m_document.Input().GetToolHost();
  // Nobody to carry it: the state stays where it is.
  if (state == nullptr || host == nullptr) return;
  const auto listed = std::find_if(m_annotations.begin(), m_annotations.end(),
                                   [&](const std::unique_ptr<qixvState>& s) { return s.get() == state; });
  if (listed == m_annotations.end()) return;

  qixPoint pane = m_document.Input().GetPointerRecords().lastPanePoint;
  if (Rocket::Core::Element* element = m_document.Frame().GetElement();
      element != nullptr && element->GetContext() != nullptr) {
    const Rocket::Core::Vector2i mouse = element->GetContext()->GetMousePosition();
    pane = {mouse.x, mouse.y};
  }
  const qixPointF image = m_document.Input().ToImagePoint(pane);
  qixAnnotation* annotation = state->GetAnnotation();
  std::unique_ptr<qixvState> taken = RemoveFromList(state);
  if (moveToMouse) {
    if (annotation != nullptr) {
      const qixPointF centre = annotation->GetCentre();
      annotation->MoveBy({image.x - centre.x, image.y - centre.y});
    }
    host->SendMouseMove(m_document, pane, image);
    host->BeginAnnotationEdit(std::move(taken), true, m_document);
  } else {
    host->BeginAnnotationEdit(std::move(taken), true, m_document);
    host->SendMouseMove(m_document, pane, image);
  }
  for (qixvAnnotationEventListener* listener : m_annotationListeners)
    listener->OnAnnotationDeleted(m_document, state, true);
}

void qixvDocumentAnnotations::PasteAnnotation(const qixString& text)
{
  const qixString source = text.empty() ? GetClipboardText() : text;
  if (source.empty()) return;
  // Size and nesting are checked before the text is parsed; errors pass on.
  qixXmlDocument document;
  ParseAnnotationXml(document, source);
  const qixXmlNode* element = FindXmlElement(&document, "qixviewstate");
  if (element == nullptr) return;
  const float savedAngle = ReadXmlChildFloat(element, "angle");
  const float rotation = m_document.GetNavigator().GetPosition().angle - savedAngle;
  auto state = std::make_unique<qixvState>(element, GetAnnotationTransform());
  qixAnnotation* annotation = state->GetViewerAnnotation();
  if (annotation == nullptr) return;
  if (rotation != 0.0f || std::isnan(rotation)) annotation->Rotate(rotation);
  qixPoint pane;
  qixPointF mouse;
  qixvImageToolHost* host = m_document.Input().GetToolHost();
  if (host == nullptr || !host->GetPointerPoints(pane, mouse)) {
    const auto last = m_document.Input().GetPointerRecords().last.find(&m_document);
    mouse = last != m_document.Input().GetPointerRecords().last.end() ? last->second : qixPointF{};
  }
  const qixPointF centre = annotation->GetCentre();
  annotation->MoveBy({mouse.x - centre.x, mouse.y - centre.y});
  state->SetIdentifier(qixString());
  state->SetLocalIdentifier(false);
  if (qixSettingsManager* settings = m_document.GetServices() != nullptr ? m_document.GetServices()->GetSettingsManager() : nullptr) {
    try {
      settings->SetSetting(qixvImageDocument::kAnnotationsShown, qixVariant(true));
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
  host->BeginAnnotationEdit(std::move(state), true, m_document);
}

void qixvDocumentAnnotations::GoToAnnotation(qixvState* state)
{
  if (state == nullptr) return;
  m_document.GetNavigator().MarkHistory();
  if (qixvSynchroniser* synchroniser = m_document.GetNavigator().GetSynchroniser()) synchroniser->OnHistoryMarked();
  m_document.GetNavigator().MoveAndZoomTo(state->GetCentre(), state->GetScale(), 30);
}

// ---------------------------------------------------------------------------
// Hidden states, listeners

void qixvDocumentAnnotations::SetAnnotationHidden(qixvState* state, bool hidden)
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

void qixvDocumentAnnotations::AddAnnotationEventListener(qixvAnnotationEventListener* listener)
{
  if (listener && std::find(m_annotationListeners.begin(), m_annotationListeners.end(), listener) ==
                      m_annotationListeners.end())
    m_annotationListeners.push_back(listener);
}

void qixvDocumentAnnotations::RemoveAnnotationEventListener(qixvAnnotationEventListener* listener)
{
  m_annotationListeners.erase(std::remove(m_annotationListeners.begin(), m_annotationListeners.end(), listener),
                              m_annotationListeners.end());
}
