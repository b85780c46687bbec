// The receiving side of the conference client (GetUpdates and the streams
// it applies), rename notices, and the per-frame step on the main thread
// (Tick, OnNavigate, Resync).
#include "viewer/documents/qixvConferenceClient.h"

#include "foundation/qixException.h"
#include "foundation/qixVariant.h"
#include "image/qixZStackImage.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/server/qixServeRequest.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

const char* const kZeroId = "00000000-0000-0000-0000-000000000000";

qixString ChildText(const qixXmlNode* node, const qixString& name)
{
  const qixXmlNode* child = FindXmlElement(node, name);
  return child != nullptr ? qixString(child->value(), child->value_size()) : qixString();
}

bool ChildBool(const qixXmlNode* node, const qixString& name)
{
  const qixString text = ChildText(node, name);
  return !text.empty() && qixVariant(text).GetBool();
}

std::int32_t ToInt32(std::int64_t value)
{
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
}

// The "step" attribute of a stream element; 0 when missing.
std::int32_t StepOf(const qixXmlNode* node)
{
  const qixVariant step = GetXmlAttribute(node, "step");
  return step.IsNull() ? 0 : ToInt32(step.GetInt64());
}

std::int32_t RoundAway(double value)
{
  if (!std::isfinite(value)) return 0;
  const double rounded = value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5);
  return ToInt32(static_cast<std::int64_t>(std::clamp(rounded, -2147483648.0, 2147483647.0)));
}

void AppendStep(qixXmlNode* streams, const qixString& name, std::int32_t step)
{
  AppendXmlElement(AppendEmptyXmlElement(streams, name), "step", FormatString("%d", step));
}

}  // namespace

qixString RewriteRenameNotice(const qixString& message)
{
  const std::size_t t = message.find('~');
  if (t == qixString::npos || t == 0) return message;
  std::int64_t n = 0;
  for (std::size_t i = 0; i < t; ++i) {
    const char c = message[i];
    if (c < '0' || c > '9') return message;
    n = n * 10 + (c - '0');
    if (n > 30) return message;
  }
  const std::size_t oldStart = t + 13;
  qixString oldName = oldStart < message.size() ? message.substr(oldStart, static_cast<std::size_t>(n)) : qixString();
  const std::size_t newStart = t + static_cast<std::size_t>(n) + 14;
  qixString newName = newStart < message.size() ? message.substr(newStart) : qixString();
  oldName.erase(std::remove(oldName.begin(), oldName.end(), '|'), oldName.end());
  newName.erase(std::remove(newName.begin(), newName.end(), '|'), newName.end());
  qixString result = "[ConferenceGuestRename|" + oldName + "|" + newName + "]";
  ReplaceAll(result, "[Guest]", "Guest");
  return result;
}

// ------------------------------------------------------------ GetUpdates

void qixvConferenceClient::GetUpdates(std::int32_t timeoutMs)
{
  qixServeRequest request = NewRequest("getupdates");
  if (timeoutMs != 0) request.SetParameter("timeout", timeoutMs);
  qixXmlDocument body("streams");
  qixXmlNode* streams = FindXmlElement(&body, "streams");
  {
    const Guard guard(streamLock);
    AppendStep(streams, "participants", participantsStep);
    AppendStep(streams, "layout", layoutStep);
    AppendStep(streams, "chat", chatStep);
    AppendStep(streams, "status", statusStep);
    AppendStep(streams, "image." + imageObjectId, imageStep);
    for (const qixvConferenceParticipant& p : participants)
      if (!p.isMe) AppendStep(streams, "mousepos." + p.id, p.pointerStep);
  }
  request.SetXmlBody("streams", streams);
  const qixXmlDocument reply = Send(false, request);
  const qixXmlNode* received = FindXmlElement(&reply, "streams");
  if (received == nullptr) return;

  const Guard guard(streamLock);
  ApplyLayoutLocked(received);
  ApplyImageLocked(received);
  ApplyParticipantsLocked(received);
  ApplyChatLocked(received);
  ApplyStatusLocked(received);
  ApplyPointersLocked(received);
  ++receivedRevision;
}

void qixvConferenceClient::ApplyLayoutLocked(const qixXmlNode* streams)
{
  const qixXmlNode* layout = FindXmlElement(streams, "layout");
  if (layout == nullptr) return;
  const std::int32_t step = StepOf(layout);
  if (step <= layoutStep) return;
  layoutStep = step;
  const qixString type = ChildText(layout, "layouttype");
  if ((type.empty() ? 0 : qixVariant(type).GetInt64()) != 11)
    throw qixViewException(2048, FormatString("Multi-image layouts in QIX.conference are not supported by this "
                                              "version of %s, please check for an updated version",
                                              "QIX.view"));
  if (const qixXmlNode* image = FindXmlNode(layout, {"images", "image"})) {
    imageObjectId = ChildText(image, "objectid");
    outgoingView.Reset();
    imageStep = 0;
  }
  if (ChildBool(layout, "ended")) ended = true;
}

void qixvConferenceClient::ApplyImageLocked(const qixXmlNode* streams)
{
  const qixXmlNode* image = FindXmlElement(streams, "image." + imageObjectId);
  if (image == nullptr) return;
  const std::int32_t step = StepOf(image);
  if (step <= imageStep) return;
  if (!(detached && !canControl && !forcedSync && (imageUpdateInFlight || outgoingView.HasChanges())))
    detached = false;
  imageStep = step;
  incomingView.ReadXml(image);
  qixXmlNode* root = FindXmlElement(&incomingAnnotations, "annotations");
  if (incomingAnnotationsImageId != imageObjectId) {
    incomingAnnotationsImageId = imageObjectId;
    while (qixXmlNode* child = root->first_node()) root->remove_node(child);
  }
  const qixXmlNode* annotations = FindXmlElement(image, "annotations");
  for (const qixXmlNode* state = FindXmlElement(annotations, "qixviewstate"); state != nullptr;
       state = FindXmlNextSibling(state, "qixviewstate")) {
    annotationOwners[GetXmlAttribute(state, "id").GetString(false)] = GetXmlAttribute(state, "owner").GetString(false);
    CloneAndAppendXmlNode(root, state, &incomingAnnotations);
  }
}

void qixvConferenceClient::ApplyParticipantsLocked(const qixXmlNode* streams)
{
  const qixXmlNode* list = FindXmlElement(streams, "participants");
  if (list == nullptr) return;
  participantsStep = std::max(participantsStep, StepOf(list));
  std::vector<qixvConferenceParticipant> fresh;
  for (const qixXmlNode* node = FindXmlElement(list, ""); node != nullptr; node = FindXmlNextSibling(node, "")) {
    qixvConferenceParticipant p;
    p.id = ChildText(node, "id");
    p.avatar = ChildText(node, "avatar");
    p.name = ChildText(node, "name");
    p.isGuest = ChildBool(node, "isguest");
    p.canControl = ChildBool(node, "cancontrol");
    // Present is enough; the text is not looked at.
    p.isMe = FindXmlElement(node, "isme") != nullptr;
    p.pointerStep = 0;
    if (p.isMe) {
      myParticipantId = p.id;
      myName = p.name;
      myAvatar = p.avatar;
      if (!canControl && p.canControl) controlGranted = true;
      canControl = p.canControl;
    }
    if (p.id == ownerId) hostName = p.name;
    const auto old = std::find_if(participants.begin(), participants.end(),
                                  [&p](const qixvConferenceParticipant& o) { return o.id == p.id; });
    if (old != participants.end()) {
      p.pointerX = old->pointerX;
      p.pointerY = old->pointerY;
      p.colourIndex = old->colourIndex;
      p.pointerVisible = p.canControl && !p.isMe;
    } else if (p.isMe) {
      p.colourIndex = -1;
      p.pointerVisible = false;
    } else {
      std::array<int, 7> used{};
      for (const qixvConferenceParticipant& q : fresh)
        if (q.colourIndex >= 0 && q.colourIndex < 7) ++used[static_cast<std::size_t>(q.colourIndex)];
      p.colourIndex = static_cast<std::int32_t>(std::min_element(used.begin(), used.end()) - used.begin());
      p.pointerVisible = p.canControl;
    }
    fresh.push_back(p);
  }
  participants = std::move(fresh);
  participantsChanged = true;
}

void qixvConferenceClient::ApplyChatLocked(const qixXmlNode* streams)
{
  const qixXmlNode* chat = FindXmlElement(streams, "chat");
  if (chat == nullptr) return;
  chatStep = std::max(chatStep, StepOf(chat));
  for (const qixXmlNode* node = FindXmlElement(chat, ""); node != nullptr; node = FindXmlNextSibling(node, "")) {
    const bool unique = FindXmlElement(node, "uniqueparticipantid") != nullptr;
    const qixString sender = ChildText(node, unique ? "uniqueparticipantid" : "participantid");
    const bool zeroGuest = !unique && sender == kZeroId;
    qixvConferenceChatEntry entry;
    const auto match =
        std::find_if(participants.begin(), participants.end(), [&](const qixvConferenceParticipant& p) {
          return p.id == sender || (zeroGuest && p.isGuest);
        });
    if (match != participants.end()) {
      entry.participant = *match;
    } else {
      entry.participant.id = sender;
      entry.participant.avatar = ChildText(node, "avatar");
      entry.participant.name = ChildText(node, "name");
      entry.participant.isMe = false;
    }
    entry.dateTime = ChildText(node, "datetime");
    entry.message = ChildText(node, "message");
    entry.type = ChildText(node, "type");
    if (entry.type == "namechange") entry.message = RewriteRenameNotice(entry.message);
    newChat.push_back(entry);
  }
}

void qixvConferenceClient::ApplyStatusLocked(const qixXmlNode* streams)
{
  const qixXmlNode* status = FindXmlElement(streams, "status");
  if (status == nullptr) return;
  statusStep = std::max(statusStep, StepOf(status));
  // A local switch still on its way wins over what the server sent before
  // it arrived.
  if (!forcedSyncChanged) forcedSync = ChildBool(status, "forcedsync");
  SetStatus("info", forcedSync ? "[ConForceSyncEnabled]" : "[ConForceSyncDisabled]");
  // The jump itself moves the navigator and the render state, which
  // belong to the main thread: the next Tick makes it.
  if (forcedSync && !canControl && navigator != nullptr) forcedJumpPending = true;
}

void qixvConferenceClient::ApplyPointersLocked(const qixXmlNode* streams)
{
  for (qixvConferenceParticipant& p : participants) {
    const qixXmlNode* mouse = FindXmlElement(streams, "mousepos." + p.id);
    if (mouse == nullptr) continue;
    p.pointerX = RoundAway(qixVariant(ChildText(mouse, "x")).GetDouble());
    p.pointerY = RoundAway(qixVariant(ChildText(mouse, "y")).GetDouble());
    p.pointerStep = StepOf(mouse);
  }
}

// ------------------------------------------------------------ main thread

qixPosition qixvConferenceClient::CurrentPositionLocked(bool& hasZ) const
{
  qixPosition position = navigator->GetPosition();
  hasZ = zStackImage != nullptr;
  position.z = 0;
  if (zStackImage != nullptr && imageDocument != nullptr) {
    const std::int32_t index = imageDocument->GetRenderSettings().GetZIndex();
    const std::vector<std::int32_t>& layers = zStackImage->GetLayers();
    if (index >= 0 && static_cast<std::size_t>(index) < layers.size()) position.z = layers[static_cast<std::size_t>(index)];
  }
  return position;
}

void qixvConferenceClient::ApplyIncomingControlsLocked()
{
  if (imageDocument == nullptr) return;
  qixvTileRenderState& state = imageDocument->GetRenderSettings();
  const qixvImageControlsState controls = incomingView.GetImageControls();
  qixScopedLock lock(state.GetLock());
  state.CopySharedValues(controls);
  state.MarkChanged();
  ++state.revision;
}

void qixvConferenceClient::ApplyIncomingPlaneLocked()
{
  if (zStackImage == nullptr || imageDocument == nullptr) return;
  // A plane the image does not have leaves the current one.
  const int index = zStackImage->GetLayerIndex(incomingView.GetPosition().z);
  if (index >= 0) imageDocument->GetRenderSettings().SetZIndex(index);
}

void qixvConferenceClient::ForcedJumpLocked()
{
  const bool locked = navigator->IsLocked();
  navigator->SetLocked(false);
  applyingIncoming = true;
  navigator->JumpTo(incomingView.GetPosition(), true);
  applyingIncoming = false;
  navigator->SetLocked(locked);
  ApplyIncomingControlsLocked();
  ApplyIncomingPlaneLocked();
}

void qixvConferenceClient::Tick()
{
  const Guard guard(streamLock);
  if (navigator == nullptr) return;
  ticked = true;
  navigator->Tick(true);
  if (forcedJumpPending) {
    forcedJumpPending = false;
    if (forcedSync && !canControl) ForcedJumpLocked();
  }
  if (myPointerPending || outgoingView.HasChanges()) updatePending = true;
  if (!detached) {
    const bool positionChanged = incomingView.IsPositionChanged();
    const bool controlsChanged = incomingView.AreImageControlsChanged();
    if (positionChanged) {
      applyingIncoming = true;
      const qixPosition target = incomingView.GetPosition();
      minimumScale = std::min(minimumScale, target.scale);
      maximumScale = std::max(maximumScale, target.scale);
      navigator->SetLocked(false);
      if (incomingView.TakeJump())
        navigator->JumpTo(target, false);
      else
        navigator->AnimateTo(target, 30);
      ApplyIncomingPlaneLocked();
    }
    if (controlsChanged && imageDocument != nullptr) {
      ApplyIncomingControlsLocked();
      outgoingView.SetImageControls(incomingView.GetImageControls(), false);
    }
    if (positionChanged || controlsChanged) {
      incomingView.ClearChanges();
      lastUpdatedBy = incomingView.GetUpdatedBy();
      applyingIncoming = false;
    }
  } else if (canControl) {
    bool hasZ = false;
    const qixPosition position = CurrentPositionLocked(hasZ);
    outgoingView.SetPosition(position, hasZ);
  }
  navigator->SetLocked(forcedSync && !canControl);
}

void qixvConferenceClient::OnNavigate(qixvNavigator&)
{
  const Guard guard(streamLock);
  if (applyingIncoming || navigator == nullptr) return;
  bool hasZ = false;
  outgoingView.SetPosition(CurrentPositionLocked(hasZ), hasZ);
  detached = true;
}

float qixvConferenceClient::GetMinimumScale(const qixvNavigator&)
{
  const Guard guard(streamLock);
  return minimumScale;
}

float qixvConferenceClient::GetMaximumScale(const qixvNavigator& nav)
{
  const Guard guard(streamLock);
  const float fit = nav.ImageFitScale();
  return std::isfinite(fit) ? std::max(maximumScale, fit) : std::max(maximumScale, minimumScale);
}

void qixvConferenceClient::OnJump()
{
  const Guard guard(streamLock);
  // Jumps made to follow others are not published again.
  if (!applyingIncoming) outgoingView.SetJump(true);
}

void qixvConferenceClient::ReplaceNavigator(qixvNavigator& oldNavigator, qixvNavigator& newNavigator)
{
  const Guard guard(streamLock);
  if (&oldNavigator == navigator) SetNavigator(&newNavigator, imageName);
}

void qixvConferenceClient::Resync()
{
  const Guard guard(streamLock);
  if (!(detached && !canControl && !forcedSync)) return;
  if (navigator != nullptr) {
    const bool locked = navigator->IsLocked();
    navigator->SetLocked(false);
    applyingIncoming = true;
    navigator->JumpTo(incomingView.GetPosition(), false);
    applyingIncoming = false;
    navigator->SetLocked(locked);
  }
  outgoingView.SetImageControls(incomingView.GetImageControls(), true);
  ApplyIncomingControlsLocked();
  ApplyIncomingPlaneLocked();
  detached = false;
}
