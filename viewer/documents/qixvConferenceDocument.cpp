/*
 * Runs a conference pane by doing the shared work around a wrapped document. Update notes the
 * client's revision, steps the wrapped document and publishes the local pointer; Render shows
 * status, opens the conference's image, moves the remote pointers, steps the synchroniser and adds
 * received annotations before it draws. SetWrappedDocument ties an image document to the client
 * through the navigator and the annotation listener, and DetachClient unties it, which has to
 * happen while the old image still exists. The client's shared fields are used under its
 * streamLock, in short scopes that copy values out; the image id and the layout flag have the
 * document's own m_lock.
 */
#include "viewer/documents/qixvConferenceDocument.h"

#include "files/qixUrl.h"
#include "image/qixZStackImage.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/Factory.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/server/qixServeConnection.h"
#include "viewer/server/qixServeImage.h"
#include "viewer/server/qixServeLegacyRequest.h"
#include "viewer/documents/qixvConferenceClient.h"
#include "foundation/qixRounding.h"

#include <algorithm>
#include <cmath>

namespace {

using StreamGuard = std::lock_guard<std::recursive_mutex>;

Rocket::Core::String Pixels(std::int32_t value) { return Rocket::Core::String(FormatString("%dpx", value)); }

}  // namespace

// From (100, 50) towards (200, 50) the rest is 100, an eighth is 12.5, which rounds to 13, so the
// next place is (113, 50). The steps shrink as the pointer comes closer.
qixPoint EaseRemotePointer(float x, float y, const qixPoint& target)
{
  const std::int32_t rx = qixRounding::RoundToInt32(x);
  const std::int32_t ry = qixRounding::RoundToInt32(y);
  const double distance = std::hypot(static_cast<double>(target.x - rx), static_cast<double>(target.y - ry));
  // The limit is the straight distance, not one per axis: a rest of (1, 1) is about 1.41 and
  // snaps, while (2, 0) is exactly 2 and takes one more step of a pixel first.
  if (distance < 2.0) return target;
  // An eighth of a rest below 4 pixels rounds to nothing: such a pointer
  // would stop short for ever, so it moves at least one pixel.
  auto step = [](std::int32_t rest) {
    const std::int32_t s = qixRounding::RoundToInt32(rest * 0.125);
    // An axis with no rest stays still, so a purely horizontal move does not drift vertically. A
    // rest of 3 gives 0.375, rounds to 0 and becomes 1; a rest of -3 becomes -1.
    return s != 0 || rest == 0 ? s : (rest > 0 ? 1 : -1);
  };
  // For whole x and y, which is what UpdatePointers stores, the ceiling changes nothing. It
  // matters for a fractional start only, where it moves the result up to the next whole pixel.
  return {static_cast<std::int32_t>(std::ceil(x + step(target.x - rx))),
          static_cast<std::int32_t>(std::ceil(y + step(target.y - ry)))};
}

// No document is wrapped yet. Until SetWrappedDocument is called, Render opens no conference
// image, even when the client already names one.
qixvConferenceDocument::qixvConferenceDocument(qixvDocumentContainer* owner, qixvDocumentServices* services,
                                               qixServeStandardConnection* connection,
                                               const qixString& conferenceId, const qixString& objectId,
                                               qixvConferenceClient* client)
    : qixvDocument(owner, services),
      m_connection(connection),
      m_client(client),
      m_conferenceId(conferenceId),
      m_imageObjectId(objectId),
      m_layoutChanged(!objectId.empty())
{
}

qixvConferenceDocument::~qixvConferenceDocument()
{
  // The map holds plain element pointers, so destroying it would not give back the references;
  // this call does.
  RemovePointers();
  // Needs m_wrapped alive, because it takes the listener and the synchroniser off that image.
  DetachClient();
  // The wrapped document goes first: it may still tell the client about
  // annotations while it ends.
  m_wrapped.reset();
}

// A null argument is fine: the cast of a null pointer gives null.
qixvConferenceDocument* qixvConferenceDocument::From(qixvDocument* document)
{
  return dynamic_cast<qixvConferenceDocument*>(document);
}

std::unique_ptr<qixvDocument> qixvConferenceDocument::Clone(qixvDocumentContainer& container)
{
  qixvConferenceClient* client = nullptr;
  // Without a client, or with one that has no connection, the copy gets a null client and only
  // forwards.
  if (m_client != nullptr && m_client->GetConnection() != nullptr) {
    qixString imageId;
    {
      const StreamGuard guard(m_client->streamLock);
      // Copied in a scope of its own, so that the stream lock is free again before the other
      // container starts its client.
      imageId = m_client->imageObjectId;
    }
    client = container.StartConference(*m_client->GetConnection(), m_conferenceId, imageId);
  }
  // The constructor sets the copy's layout flag whenever the image id is not empty, whatever the
  // state of this document's own flag.
  auto copy = std::make_unique<qixvConferenceDocument>(&container, GetServices(), m_connection, m_conferenceId,
                                                       GetImageObjectId(), client);
  // The copy counts this image as opened already, so its OpenConferenceImage opens nothing until
  // the conference names a different id. A pending question travels along and is asked once the
  // copy wraps an image document.
  copy->m_openedImageId = m_openedImageId;
  copy->m_askPending = m_askPending;
  return copy;
}

bool qixvConferenceDocument::NeedsFrames() const
{
  // A test for inequality, not for a greater value, so it still holds when the 32-bit counter
  // wraps around to 0.
  if (m_client != nullptr && m_client->receivedRevision.load() != m_seenRevision) return true;
  if (m_pointersMoving) return true;
  auto* image = dynamic_cast<qixvImageDocument*>(m_wrapped.get());
  // A wrapped document that is not an image document asks for no frames here.
  return image != nullptr && (!image->IsSettled() || image->Exports().NeedsFrames());
}

void qixvConferenceDocument::Update(qixvRenderDevice& device)
{
  // Read before this frame's step: a reply arriving meanwhile asks again.
  if (m_client != nullptr) m_seenRevision = m_client->receivedRevision.load();
  if (m_wrapped) m_wrapped->Update(device);
  auto* image = dynamic_cast<qixvImageDocument*>(m_wrapped.get());
  if (image == nullptr || m_client == nullptr) return;
  bool away = false;
  {
    const StreamGuard guard(m_client->streamLock);
    // The same three flags make UpdatePointers hide the remote pointers: a view that left the
    // shared one, without control and without forced synchronisation, neither shows a pointer nor
    // sees those of others.
    away = m_client->detached && !m_client->canControl && !m_client->forcedSync;
  }
  if (away) {
    m_client->SetPointerPosition(kConferencePointerAway, kConferencePointerAway);
    return;
  }
  const qixvRect& view = image->GetNavigator().GetViewRect();
  // The offset counts from the view's centre because the panes of the participants may differ in
  // size. In an 800 by 600 view the mouse at (500, 250) gives (100, -50); UpdatePointers adds half
  // of its own view to such an offset, so a 1000 by 800 view draws it at (600, 350).
  m_client->SetPointerPosition(m_mouseX - qixRounding::RoundToInt32(view.Width() * 0.5),
                               m_mouseY - qixRounding::RoundToInt32(view.Height() * 0.5));
}

std::int32_t qixvConferenceDocument::Render(qixvRenderDevice& device, Rocket::Core::Element* element)
{
  if (m_client != nullptr) {
    qixString kind;
    qixString text;
    // TakeStatus is called first, so a waiting status is taken even when there is no owner to show
    // it. It also comes before the check for the end, so that a last message still reaches the
    // tab.
    if (m_client->TakeStatus(kind, text) && GetOwner() != nullptr) GetOwner()->ShowMessage(kind, text);
    {
      const StreamGuard guard(m_client->streamLock);
      if (m_client->ended) return 2;
    }
    if (m_wrapped) OpenConferenceImage();
    // Looked up only after OpenConferenceImage, which may have replaced and deleted the wrapped
    // document; an earlier pointer could be dangling.
    auto* image = dynamic_cast<qixvImageDocument*>(m_wrapped.get());
    if (image != nullptr && element != nullptr) UpdatePointers(element, *image);
    // Runs for a null image too: a wrapped document with a navigator but no image still gets its
    // synchroniser stepped.
    StepSynchroniser(image);
    if (image != nullptr) AddReceivedAnnotations(*image);
  }
  return m_wrapped ? m_wrapped->Render(device, element) : 0;
}

void qixvConferenceDocument::OpenConferenceImage()
{
  qixString id;
  {
    const StreamGuard guard(m_client->streamLock);
    id = m_client->imageObjectId;
  }
  if (id.empty()) return;
  // The image is open already, so only a new grant of control matters. The flag is read and
  // cleared under one lock, so a grant is handled once and one that arrives later is kept for the
  // next frame.
  if (id == m_openedImageId) {
    bool granted = false;
    {
      const StreamGuard guard(m_client->streamLock);
      granted = m_client->controlGranted;
      m_client->controlGranted = false;
    }
    if (granted && !m_client->WasImageOffered(id)) AskAboutOwnAnnotations();
    return;
  }
  // Set before the opening, so an image that fails to open is not requested again in every frame.
  // AskAboutOwnAnnotations also files its answer under this id.
  m_openedImageId = id;
  // The values travel encoded: ids come from the server.
  qixObjectMap<qixVariant> query;
  query["objectid"] = id;
  query["conferenceid"] = m_conferenceId;
  const qixString url = JoinUrlPath(m_client->GetBaseUrl(), "serve/view") + "?" + BuildQueryString(query, true, true);
  if (GetOwner() != nullptr) {
    if (std::unique_ptr<qixvDocument> loader = GetOwner()->OpenImage(url, nullptr)) SetWrappedDocument(std::move(loader));
  }
  bool mayControl = false;
  {
    const StreamGuard guard(m_client->streamLock);
    mayControl = m_client->canControl;
  }
  // The question cannot be asked while only a loader is wrapped, as there are no annotations to
  // look at. The flag makes SetWrappedDocument ask when the image document arrives.
  m_askPending = mayControl && !m_client->WasImageOffered(id);
}

void qixvConferenceDocument::UpdatePointers(Rocket::Core::Element* area, qixvImageDocument& image)
{
  std::vector<qixvConferenceParticipant> people;
  bool hideAll = false;
  {
    const StreamGuard guard(m_client->streamLock);
    // A copy, so that the client's threads are not kept waiting while elements are created and
    // moved.
    people = m_client->participants;
    hideAll = m_client->detached && !m_client->canControl && !m_client->forcedSync;
  }
  const qixvRect& view = image.GetNavigator().GetViewRect();
  const std::int32_t cx = qixRounding::RoundToInt32(view.Width() * 0.5);
  const std::int32_t cy = qixRounding::RoundToInt32(view.Height() * 0.5);
  // Starts at false in each pass and is raised by pointers still under way; once all have arrived,
  // NeedsFrames lets the view rest.
  m_pointersMoving = false;
  for (const qixvConferenceParticipant& p : people) {
    if (p.isMe) continue;
    const qixPoint target{cx + p.pointerX, cy + p.pointerY};
    auto it = m_pointers.find(p.id);
    // A pane element made again leaves the old pointers behind.
    if (it != m_pointers.end() && it->second.element->GetParentNode() != area) {
      // Gives back the reference held on the old element. The entry is then made anew in the
      // current area.
      it->second.element->RemoveReference();
      m_pointers.erase(it);
      it = m_pointers.end();
    }
    // A new pointer starts at its target instead of gliding in from the corner.
    qixPoint place = target;
    if (it == m_pointers.end()) {
      Rocket::Core::Element* element =
          Rocket::Core::Factory::InstanceElement(area, "*", "div", Rocket::Core::XMLAttributes());
      // Nothing is stored, so the next frame tries again for this participant.
      if (element == nullptr) continue;
      element->SetAttribute("class", Rocket::Core::String(FormatString("remotecursor cursor%d", p.colourIndex)));
      element->SetProperty("display", "block");
      area->AppendChild(element);
      // The reference that came with InstanceElement stays with the map entry; the area takes its
      // own in AppendChild. Every path that erases an entry must therefore call RemoveReference.
      it = m_pointers.emplace(p.id, Pointer{element, 0.0f, 0.0f}).first;
    } else {
      place = EaseRemotePointer(it->second.x, it->second.y, target);
    }
    // Hidden pointers keep moving but do not ask for frames, since nobody would see the
    // difference.
    if (place != target && p.pointerVisible) m_pointersMoving = true;
    Pointer& pointer = it->second;
    pointer.x = static_cast<float>(place.x);
    pointer.y = static_cast<float>(place.y);
    pointer.element->SetProperty("display", p.pointerVisible ? "block" : "none");
    pointer.element->SetProperty("left", Pixels(place.x));
    pointer.element->SetProperty("top", Pixels(place.y));
  }
  for (auto it = m_pointers.begin(); it != m_pointers.end();) {
    // Entries whose participant has left, or turns out to be the local user, are dropped.
    const bool present = std::any_of(people.begin(), people.end(), [&](const qixvConferenceParticipant& p) {
      return !p.isMe && p.id == it->first;
    });
    if (present) {
      // Has to follow the first loop, which has just set the display by each participant's own
      // visibility.
      if (hideAll) it->second.element->SetProperty("display", "none");
      ++it;
      continue;
    }
    // The element is taken from its parent while the reference held here still keeps it alive; the
    // release comes second.
    if (Rocket::Core::Element* parent = it->second.element->GetParentNode()) parent->RemoveChild(it->second.element);
    it->second.element->RemoveReference();
    it = m_pointers.erase(it);
  }
}

// Steps whichever synchroniser the navigator has. Only when that is the conference client are the
// image controls and the image pointers handed over first.
void qixvConferenceDocument::StepSynchroniser(qixvImageDocument* image)
{
  qixvNavigator* navigator = m_wrapped ? m_wrapped->GetPosition() : nullptr;
  if (navigator == nullptr || navigator->GetSynchroniser() == nullptr) return;
  if (navigator->GetSynchroniser() == m_client && image != nullptr) {
    if (qixvTileRenderState* state = image->GetRenderState()) {
      std::unique_ptr<qixvImageControlsState> controls;
      {
        qixScopedLock lock(state->GetLock());
        // Copied under the render state's lock, which is released before the stream lock is taken.
        // The two are not held together here, so they cannot deadlock against a thread that takes
        // them in the other order.
        controls = std::make_unique<qixvImageControlsState>(*state);
      }
      const StreamGuard guard(m_client->streamLock);
      // Only a participant with control publishes its adjustments.
      if (m_client->outgoingView.SetImageControls(*controls, m_client->canControl) && m_client->ticked) {
        // Only a difference in what the conference shares detaches: the
        // local adjustments with the incoming shared values applied. The
        // rest (channels the other slide reader lists differently, LUT
        // ranges) never comes in and would keep the view detached.
        qixvImageControlsState shared(*controls);
        shared.CopySharedValues(m_client->incomingView.GetImageControls());
        // Assigned both ways: a shared value of 1.2 here against an incoming 1.0 detaches the
        // view, and equal values attach it again.
        m_client->detached = controls->Differs(shared);
      }
    }
    const StreamGuard guard(m_client->streamLock);
    // Refreshed before each step, so the client works with the image shown now. DetachClient
    // clears both pointers before that image goes.
    m_client->imageDocument = image;
    m_client->zStackImage = dynamic_cast<qixZStackImageBase*>(image->GetImage(false));
  }
  // The stream lock taken above is released by this point.
  navigator->GetSynchroniser()->Update();
}

void qixvConferenceDocument::AddReceivedAnnotations(qixvImageDocument& image)
{
  qixImage* picture = image.GetImage(false);
  // Leaves before the client is asked, so nothing is taken for an image that is not there yet.
  if (picture == nullptr) return;
  qixString objectId = qixServeLegacyRequest(picture->GetFilename()).GetParameter("objectid");
  // An image whose name carries no object id is the one this document
  // opened for the conference.
  if (objectId.empty()) objectId = m_openedImageId;
  const qixXmlDocument received = m_client->TakeReceivedAnnotations(objectId);
  const qixXmlNode* root = FindXmlElement(&received, "annotations");
  if (FindXmlElement(root, "qixviewstate") == nullptr) return;
  {
    const StreamGuard guard(m_client->streamLock);
    // The client listens to this image's annotations, so the flag is up while the loop below
    // stores and removes them.
    m_client->applyingAnnotations = true;
  }
  try {
    for (const qixXmlNode* node = FindXmlElement(root, "qixviewstate"); node != nullptr;
         node = FindXmlNextSibling(node, "qixviewstate")) {
      const qixString id = GetXmlAttribute(node, "id").GetString(false);
      if (FindXmlElement(node, "annotation") == nullptr) {
        // A removal notice: never an empty annotation.
        for (const std::unique_ptr<qixvState>& state : image.Annotations().GetAnnotations()) {
          // A notice without an id removes nothing, even if a stored annotation has an empty
          // identifier too.
          if (!id.empty() && state->GetIdentifier() == id) {
            image.Annotations().RemoveStoredAnnotation(state.get());
            // The removal changes the list being walked, so the loop must not go on.
            break;
          }
        }
        continue;
      }
      auto state = std::make_unique<qixvState>(node, image.Annotations().GetAnnotationTransform());
      // The marks are set before the annotation is stored, so listeners already see them when it
      // is added. The shared mark also keeps ShareOwnAnnotations from sending it back.
      state->SetConferenceReceived(true);
      state->SetConferenceShared(true);
      state->SetConferenceKnown(true);
      image.Annotations().AddStoredAnnotation(std::move(state));
    }
  } catch (const qixException& e) {
    // The first node that throws a qixException ends the loop: the annotations before it stay, the
    // ones after it are not added.
    if (GetOwner() != nullptr) GetOwner()->ShowError("warning", e);
  }
  const StreamGuard guard(m_client->streamLock);
  // Reached after a caught qixException as well, so the flag does not stay up.
  m_client->applyingAnnotations = false;
}

qixString qixvConferenceDocument::ServerUserName(qixvImageDocument& image)
{
  auto* served = dynamic_cast<qixServeImage*>(image.GetImage(false));
  if (served == nullptr || !served->GetConnection()) return qixString();
  return served->GetConnection()->GetUserName();
}

void qixvConferenceDocument::AskAboutOwnAnnotations()
{
  auto* image = dynamic_cast<qixvImageDocument*>(m_wrapped.get());
  // Returns with m_askPending untouched, so the question still waits for an image document.
  if (image == nullptr || m_client == nullptr) return;
  const qixString user = ServerUserName(*image);
  bool ask = false;
  if (!user.empty()) {
    const StreamGuard guard(m_client->streamLock);
    for (const std::unique_ptr<qixvState>& state : image->Annotations().GetAnnotations()) {
      // An annotation whose owner the conference already lists needs no question. One unlisted
      // annotation of the user is enough to ask.
      if (m_client->annotationOwners.count(state->GetIdentifier()) != 0) continue;
      if (state->GetOwner() == user) {
        ask = true;
        break;
      }
    }
  }
  if (ask && image->GetParts() != nullptr && image->GetParts()->showMessageBox) {
    image->GetParts()->showMessageBox("[ConYourAnnotations]", "goToUrl", "[ConExistingAnnotationMessageMine]",
                                      {"Yes", "No"}, [this](const qixString&, const qixString& button) {
                                        // The answer comes later, and ShareOwnAnnotations looks up
                                        // the image and the user again, so it acts on what the
                                        // pane shows by then.
                                        if (EqualsNoCase(button, "yes")) ShareOwnAnnotations();
                                      });
  }
  {
    const StreamGuard guard(m_client->streamLock);
    // Noted whether or not a box was shown and before any answer counts, so a later grant of
    // control does not bring the question back for this image.
    m_client->offeredImages[m_openedImageId] = true;
  }
  m_askPending = false;
}

void qixvConferenceDocument::ShareOwnAnnotations()
{
  auto* image = dynamic_cast<qixvImageDocument*>(m_wrapped.get());
  if (image == nullptr || m_client == nullptr) return;
  const qixString user = ServerUserName(*image);
  // Annotations already shared, which includes the received ones, are passed over, so a second
  // call does not repeat them.
  for (const std::unique_ptr<qixvState>& state : image->Annotations().GetAnnotations())
    if (!state->IsConferenceShared() && state->GetOwner() == user) m_client->ShareAnnotation(*state);
}

Rocket::Core::Element* qixvConferenceDocument::GetPointerElement(const qixString& participantId) const
{
  const auto it = m_pointers.find(participantId);
  // The pointer is borrowed: it holds until the participant leaves or the wrapped document
  // changes. A caller that keeps it longer needs its own reference.
  return it == m_pointers.end() ? nullptr : it->second.element;
}

// The next UpdatePointers builds the pointers again, each directly at its target.
void qixvConferenceDocument::RemovePointers()
{
  for (auto& [id, pointer] : m_pointers) {
    if (Rocket::Core::Element* parent = pointer.element->GetParentNode()) parent->RemoveChild(pointer.element);
    pointer.element->RemoveReference();
  }
  m_pointers.clear();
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

qixString qixvConferenceDocument::GetTitle()
{
  if (m_client != nullptr) {
    const StreamGuard guard(m_client->streamLock);
    // The copy to return is made while the lock is held. For a conference id of "7" without a name
    // the title is "[ConferenceTab|7]".
    if (!m_client->conferenceName.empty()) return m_client->conferenceName;
  }
  return "[ConferenceTab|" + m_conferenceId + "]";
}

void qixvConferenceDocument::RequestStop()
{
  if (m_wrapped) m_wrapped->RequestStop();
}

void qixvConferenceDocument::OnMouseEvent(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t button,
                                          std::int32_t modifiers)
{
  // Kept even with nothing wrapped. Update publishes the last place once per frame, however many
  // events came in between; wheel events do not change it.
  m_mouseX = x;
  m_mouseY = y;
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
  // Without a wrapped document resetElement keeps the caller's value.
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
  RemovePointers();
  // Must come before m_wrapped is assigned, since it unties the image still held there.
  DetachClient();
  // The slide shown so far goes: the tools and the windows that show or
  // borrowed it (image controls, annotation list, export, report, review
  // settings, maps, graphs) let it go before it is deleted.
  if (m_wrapped && GetOwner() != nullptr) GetOwner()->InnerDocumentGoing(m_wrapped.get());
  m_wrapped = std::move(document);
  // The windows that follow the pane show the new slide from this frame on.
  if (GetOwner() != nullptr) GetOwner()->InnerDocumentShown(this);
  auto* image = dynamic_cast<qixvImageDocument*>(m_wrapped.get());
  // A loader or a null document stays untied; its image document is tied when it is wrapped in
  // turn.
  if (m_client == nullptr || image == nullptr) return;
  qixString serveId;
  if (qixImage* picture = image->GetImage(false))
    serveId = picture->GetMetadata(qixMetadataKey("qixImage", "ServeID")).GetString(false);
  qixvNavigator& navigator = image->GetNavigator();
  // The client gets the navigator before it becomes the synchroniser, so it already knows it when
  // the navigator first turns to it. The id is empty when the image is missing.
  m_client->SetNavigator(&navigator, serveId);
  navigator.SetSynchroniser(m_client);
  navigator.ClearSyncPoints();
  image->Annotations().AddAnnotationEventListener(m_client);
  // Annotations that came with the image count as known, like the received ones.
  for (const std::unique_ptr<qixvState>& state : image->Annotations().GetAnnotations()) state->SetConferenceKnown(true);
  // Comes last, because the question reads the new m_wrapped and its annotations.
  if (m_askPending) AskAboutOwnAnnotations();
}

void qixvConferenceDocument::DetachClient()
{
  if (m_client == nullptr) return;
  // The image leaves the client before it goes: the client's threads must
  // never reach a navigator that is gone.
  if (auto* old = dynamic_cast<qixvImageDocument*>(m_wrapped.get())) {
    old->Annotations().RemoveAnnotationEventListener(m_client);
    // A synchroniser other than this client is left in place, and so is the navigator's lock.
    if (old->GetNavigator().GetSynchroniser() == m_client) {
      old->GetNavigator().SetSynchroniser(nullptr);
      old->GetNavigator().SetLocked(false);
    }
  }
  // Done for any wrapped document, also for none, so calling this twice does no harm.
  m_client->SetNavigator(nullptr, qixString());
  const StreamGuard guard(m_client->streamLock);
  // Cleared under the lock that the client's fields are shared by, so a thread holding it sees
  // either a living image or null.
  m_client->imageDocument = nullptr;
  m_client->zStackImage = nullptr;
}

void qixvConferenceDocument::SetImageObjectId(const qixString& objectId)
{
  {
    const std::lock_guard<std::mutex> guard(m_lock);
    m_imageObjectId = objectId;
    // Set even when the id is the same as before. The scope ends ahead of the call to the client,
    // so m_lock is not held while the client takes locks of its own.
    m_layoutChanged = true;
  }
  if (m_client != nullptr) m_client->SetLayoutImage(objectId);
}

qixString qixvConferenceDocument::GetImageObjectId() const
{
  const std::lock_guard<std::mutex> guard(m_lock);
  // Returned by value: a reference would be read after the lock is gone.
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
  // Read and cleared under one lock, so a change made by another thread is either answered now or
  // kept for the next call. Two changes in a row are answered once, and GetImageObjectId then
  // gives the later id.
  const bool pending = m_layoutChanged;
  m_layoutChanged = false;
  return pending;
}
