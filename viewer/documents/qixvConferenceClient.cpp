// The conference client's life, its operations for the document and window,
// the two worker loops and the sending side (SendUpdates). The receiving
// side and the per-frame step are in qixvConferenceClientUpdates.cpp.
#include "viewer/documents/qixvConferenceClient.h"

#include "files/qixRemoteException.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "foundation/qixVariant.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/server/qixServeCoreConnection.h"
#include "viewer/server/qixServeRequest.h"
#include "viewer/server/qixServeStandardConnection.h"

#include <chrono>
#include <cmath>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

class ConnectionTransport final : public qixvConferenceTransport {
 public:
  explicit ConnectionTransport(qixServeSlaveConnection& connection) : m_connection(connection) {}

  qixXmlDocument Request(bool mainConnection, const qixServeRequest& request) override
  {
    qixServeStandardConnection& sender =
        mainConnection ? static_cast<qixServeStandardConnection&>(m_connection.GetCore()) : m_connection;
    // The reply is held once: its bounds are checked on the received text
    // and the document takes that text over. Strict: a reply that does not
    // parse is a failure of the exchange, never an empty answer.
    qixBuffer body;
    qixInternetResponse response(&body);
    response.SetMaxBodyBytes(qixLimits::kMaxXmlBytes);
    qixXmlDocument reply;
    bool parsed = false;
    sender.SendParsed(request, response, reply, parsed, GetReplyCheck());
    if (!parsed) {
      if (body.GetData() != nullptr)
        CheckReply(std::string_view(reinterpret_cast<const char*>(body.GetData()), body.GetSize()));
      ParseServeBodyTaken(request.GetCommand(), body, reply, false);
    }
    if (const qixXmlNode* error = FindServeError(reply)) throw qixRemoteException(error);
    return reply;
  }

  qixString GetSignedInUserId() override { return m_connection.GetCore().GetUserId(); }
  qixString GetBaseUrl() override { return m_connection.GetUrl().GetUrl(true); }
  qixServeSlaveConnection* GetConnection() override { return &m_connection; }

 private:
  qixServeSlaveConnection& m_connection;
};

qixString ChildText(const qixXmlNode* node, const qixString& name)
{
  const qixXmlNode* child = FindXmlElement(node, name);
  return child != nullptr ? qixString(child->value(), child->value_size()) : qixString();
}

qixString BoolText(bool value) { return value ? "1" : "0"; }

std::int64_t NowMs()
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Sleeps the milliseconds in short slices, ending early once stop is set.
void PauseUnlessStopped(std::uint32_t milliseconds, const std::atomic<bool>* stop)
{
  for (std::uint32_t slept = 0; slept < milliseconds; slept += 10) {
    if (stop != nullptr && *stop) return;
    SleepMs(10);
  }
}

}  // namespace

std::unique_ptr<qixvConferenceTransport> MakeConnectionTransport(qixServeSlaveConnection& connection)
{
  return std::make_unique<ConnectionTransport>(connection);
}

qixvConferenceClient::qixvConferenceClient(qixServeSlaveConnection& connection, const qixString& conference,
                                           const qixString& layoutImageId, const qixvConferenceTimings& timings)
    : qixvConferenceClient(MakeConnectionTransport(connection), conference, layoutImageId, true, timings)
{
}

qixvConferenceClient::qixvConferenceClient(std::unique_ptr<qixvConferenceTransport> transport,
                                           const qixString& conference, const qixString& layoutImageId,
                                           bool startThreads, const qixvConferenceTimings& timings)
    : conferenceId(conference),
      m_transport(std::move(transport)),
      m_timings(timings),
      m_getThread(this, &qixvConferenceClient::GetLoop, "Get QIX.conference Updates"),
      m_sendThread(this, &qixvConferenceClient::SendLoop, "Send QIX.conference Updates")
{
  m_transport->SetReplyCheck(&qixvConferenceClient::CheckReplyBounds);
  StartUp(layoutImageId, startThreads);
}

qixvConferenceClient::~qixvConferenceClient()
{
  m_sendThread.RequestStop();
  m_getThread.RequestStop();
  // The poll only waits for others' changes: it goes at once.
  m_getCancel.Cancel();
  // A last update still goes out, unless the server keeps it waiting.
  const std::int64_t graceEnd = NowMs() + kLeaveGraceMs;
  while (m_sendThread.IsRunning() && NowMs() < graceEnd) SleepMs(1);
  m_sendCancel.Cancel();
  m_sendThread.Stop();
  m_getThread.Stop();
}

qixvConferenceClient::OpenRequest::Watch::Watch(OpenRequest& request, std::int64_t allowed) : m_request(request)
{
  m_request.allowedMs = allowed;
  m_request.warned = false;
  m_request.sinceMs = NowMs();
}

void qixvConferenceClient::CheckAnswering(OpenRequest& request)
{
  const std::int64_t since = request.sinceMs;
  if (since == 0 || request.warned || NowMs() - since <= request.allowedMs + m_timings.retryMs) return;
  request.warned = true;
  SetStatus("warning", kNotAnsweringStatus);
}

void qixvConferenceClient::StartUp(const qixString& layoutImageId, bool startThreads)
{
  qixServeRequest request("getobject");
  request.SetParameter("objectid", conferenceId);
  const qixXmlDocument reply = Send(true, request);
  {
    const Guard guard(streamLock);
    const qixXmlNode* object = FindXmlElement(&reply, "object");
    conferenceName = ChildText(object, "name");
    conferenceDescription = ChildText(FindXmlNode(object, {"content", "conference"}), "description");
    ownerId = ChildText(FindXmlElement(object, "owner"), "id");
  }
  if (!layoutImageId.empty()) {
    SetLayoutImage(layoutImageId);
    SendUpdates();
  }
  m_lastPollMs = NowMs();
  GetUpdates(0);
  if (startThreads) {
    m_getThread.Start();
    m_sendThread.Start();
  }
}

qixServeRequest qixvConferenceClient::NewRequest(const qixString& command) const
{
  qixServeRequest request(command);
  request.SetParameter("conferenceid", conferenceId);
  return request;
}

qixXmlDocument qixvConferenceClient::Send(bool mainConnection, const qixServeRequest& request)
{
  return m_transport->Request(mainConnection, request);
}

// ------------------------------------------------------------ operations

void qixvConferenceClient::SetNavigator(qixvNavigator* nav, const qixString& name)
{
  const Guard guard(streamLock);
  navigator = nav;
  imageName = name;
  if (nav != nullptr) {
    minimumScale = nav->GetMinimumScale();
    const float fit = nav->ImageFitScale();
    maximumScale = std::isfinite(fit) ? fit : 0.0f;
  }
}

void qixvConferenceClient::SetLayoutImage(const qixString& imageId)
{
  const Guard guard(streamLock);
  pendingLayoutImageId = imageId;
  updatePending = true;
}

void qixvConferenceClient::SetForcedSync(bool forced)
{
  const Guard guard(streamLock);
  if (forced != forcedSync) {
    forcedSyncChanged = true;
    // Sent at once rather than with whatever goes next.
    updatePending = true;
  }
  forcedSync = forced;
}

bool qixvConferenceClient::IsForcedSync()
{
  const Guard guard(streamLock);
  return forcedSync;
}

void qixvConferenceClient::SetControl(const qixString& participantId, bool canControlValue)
{
  qixServeRequest request = NewRequest("setcontrol");
  request.SetParameter("conferenceuserid", participantId);
  request.SetParameter("cancontrol", BoolText(canControlValue));
  Send(false, request);
}

bool qixvConferenceClient::IsHost()
{
  qixString me;
  qixString owner;
  {
    const Guard guard(streamLock);
    me = myParticipantId;
    owner = ownerId;
  }
  // The user id is asked outside the stream lock: it takes the
  // connection's own lock.
  if (me.empty()) me = m_transport->GetSignedInUserId();
  return !owner.empty() && me == owner;
}

bool qixvConferenceClient::CanResync()
{
  const Guard guard(streamLock);
  return detached && !canControl && !forcedSync;
}

void qixvConferenceClient::SendChatMessage(const qixString& text)
{
  qixWideString wide = Utf8ToUtf16(text);
  TrimWideRight(TrimWideLeft(wide));
  if (wide.empty()) return;
  qixvConferenceChatEntry entry;
  entry.message = Utf16ToUtf8(wide);
  const Guard guard(streamLock);
  outgoingChat.push_back(entry);
  updatePending = true;
}

void qixvConferenceClient::SetPointerPosition(std::int32_t x, std::int32_t y)
{
  const Guard guard(streamLock);
  if (x == myPointerX && y == myPointerY) return;
  myPointerX = x;
  myPointerY = y;
  myPointerPending = true;
}

qixXmlDocument qixvConferenceClient::TakeReceivedAnnotations(const qixString& objectId)
{
  qixXmlDocument result;
  std::vector<HeldAnnotations> held;
  {
    const Guard guard(streamLock);
    if (objectId != incomingAnnotationsImageId) return result;
    held.swap(m_received);
    m_receivedCount = 0;
  }
  if (held.empty()) return result;
  // The copies go to the caller's document; the replies are freed here.
  result = qixXmlDocument("annotations");
  qixXmlNode* root = FindXmlElement(&result, "annotations");
  for (const HeldAnnotations& h : held)
    for (const qixXmlNode* state = FindXmlElement(h.annotations, "qixviewstate"); state != nullptr;
         state = FindXmlNextSibling(state, "qixviewstate"))
      CloneAndAppendXmlNode(root, state, &result);
  return result;
}

std::size_t qixvConferenceClient::HeldAnnotationCount()
{
  const Guard guard(streamLock);
  return m_receivedCount;
}

bool qixvConferenceClient::WasImageOffered(const qixString& objectId)
{
  const Guard guard(streamLock);
  return offeredImages.count(objectId) != 0;
}

bool qixvConferenceClient::TakeStatus(qixString& kind, qixString& text)
{
  CheckAnswering(m_openPoll);
  CheckAnswering(m_openUpdate);
  const Guard guard(statusLock);
  kind = statusKind;
  text = statusText;
  statusKind.clear();
  statusText.clear();
  return !text.empty();
}

void qixvConferenceClient::SetLanguage(const qixString& language)
{
  const Guard guard(statusLock);
  m_language = language;
}

void qixvConferenceClient::SetStatus(const qixString& kind, const qixString& text)
{
  const Guard guard(statusLock);
  statusKind = kind;
  statusText = text;
}

void qixvConferenceClient::ReportError(const qixException& error, const std::atomic<bool>* stop)
{
  {
    const Guard guard(statusLock);
    statusKind = "error";
    statusText = error.GetDescription(m_language);
  }
  PauseUnlessStopped(m_timings.retryMs, stop);
}

// ------------------------------------------------------------ loops

void qixvConferenceClient::GetLoop(const std::atomic<bool>& stop)
{
  while (!stop) {
    // However soon the server answered, the next poll waits out the least
    // interval from the start of the last one.
    const std::int64_t due = m_lastPollMs + m_timings.minPollIntervalMs;
    const std::int64_t now = NowMs();
    if (now < due) {
      PauseUnlessStopped(static_cast<std::uint32_t>(due - now), &stop);
      continue;
    }
    m_lastPollMs = now;
    try {
      GetUpdates(m_timings.pollTimeoutMs);
    } catch (const qixException& e) {
      ReportError(e, &stop);
    } catch (...) {
      ReportError(qixException(1, "error getting conference updates"), &stop);
    }
  }
}

void qixvConferenceClient::SendLoop(const std::atomic<bool>& stop)
{
  for (;;) {
    while (!updatePending && !stop) SleepMs(1);
    // A stop with work pending still posts it once.
    if (!updatePending) return;
    try {
      SendUpdates();
    } catch (const qixException& e) {
      ReportError(e, &stop);
    } catch (...) {
      ReportError(qixException(1, "error sending conference updates"), &stop);
    }
    if (stop) return;
  }
}

// ------------------------------------------------------------ sending

void qixvConferenceClient::SendUpdates()
{
  qixServeRequest request = NewRequest("update");
  request.SetCancelToken(&m_sendCancel);
  qixXmlDocument body("streams");
  qixXmlNode* streams = FindXmlElement(&body, "streams");

  // What this update carries, so that it can be taken off the queues once
  // the server answered, or sent again after a transport failure.
  bool pointer = false;
  std::int32_t pointerX = 0;
  std::int32_t pointerY = 0;
  bool sentChat = false;
  bool sentForced = false;
  bool forcedValue = false;
  qixString sentLayout;
  std::size_t sentAnnotations = 0;
  bool sentImage = false;
  bool sentPosition = false;
  bool sentControls = false;
  bool sentJump = false;
  qixString sentImageId;
  {
    const Guard guard(streamLock);
    pointer = myPointerPending;
    pointerX = myPointerX;
    pointerY = myPointerY;
    myPointerPending = false;

    if (!outgoingChat.empty()) {
      qixXmlNode* chat = AppendEmptyXmlElement(streams, "chat");
      AppendXmlElement(chat, "message", outgoingChat.front().message);
      sentChat = true;
    }
    updatePending = outgoingChat.size() > 1;

    if (forcedSyncChanged) {
      qixXmlNode* status = AppendEmptyXmlElement(streams, "status");
      AppendXmlElement(status, "forcedsync", BoolText(forcedSync));
      sentForced = true;
      forcedValue = forcedSync;
    }

    if (!pendingLayoutImageId.empty()) {
      if (IsHost()) {
        qixXmlNode* layout = AppendEmptyXmlElement(streams, "layout");
        qixXmlNode* image = AppendEmptyXmlElement(AppendEmptyXmlElement(layout, "images"), "image");
        AppendXmlElement(image, "id", pendingLayoutImageId);
        AppendXmlElement(image, "index", qixString("0"));
        AppendXmlElement(image, "objectid", pendingLayoutImageId);
        AppendXmlElement(layout, "layouttype", qixString("11"));
        sentLayout = pendingLayoutImageId;
      } else {
        SetStatus("warning", hostName.empty() ? qixString("[ConOnlyHost]") : "[ConOnlyUser|" + hostName + "]");
      }
      pendingLayoutImageId.clear();
    }

    qixXmlNode* outgoingRoot = FindXmlElement(&outgoingAnnotations, "annotations");
    const bool annotationsWaiting = FindXmlElement(outgoingRoot, "") != nullptr;
    if (canControl && (outgoingView.HasChanges() || annotationsWaiting)) {
      sentImage = true;
      sentPosition = outgoingView.IsPositionChanged();
      sentControls = outgoingView.AreImageControlsChanged();
      sentJump = sentPosition && outgoingView.IsJump();
      sentImageId = imageObjectId;
      qixXmlNode* image = outgoingView.WriteXml(streams, imageObjectId);
      if (annotationsWaiting) {
        CloneAndAppendXmlNode(image, outgoingRoot, &body);
        for (const qixXmlNode* child = FindXmlElement(outgoingRoot, ""); child != nullptr;
             child = FindXmlNextSibling(child, ""))
          ++sentAnnotations;
      }
      imageUpdateInFlight = true;
    } else if (!canControl || (navigator != nullptr && navigator->IsLocked())) {
      // Changes that may not be published are dropped: kept, they would
      // only keep this view from following the others for good.
      outgoingView.ClearChanges();
    }
  }

  if (pointer) {
    qixXmlNode* mouse = AppendEmptyXmlElement(streams, "mousepos");
    AppendXmlElement(mouse, "imageid", sentImageId.empty() ? imageObjectId : sentImageId);
    AppendXmlElement(mouse, "x", FormatString("%f", static_cast<double>(pointerX)));
    AppendXmlElement(mouse, "y", FormatString("%f", static_cast<double>(pointerY)));
  }
  request.SetXmlBody("streams", streams);

  // Takes what was delivered (or refused by the server) off the queues.
  auto dequeue = [&] {
    if (sentChat && !outgoingChat.empty()) outgoingChat.pop_front();
    if (sentForced && forcedSync == forcedValue) forcedSyncChanged = false;
    qixXmlNode* root = FindXmlElement(&outgoingAnnotations, "annotations");
    for (std::size_t i = 0; i < sentAnnotations; ++i) {
      qixXmlNode* child = FindXmlElement(root, "");
      if (child == nullptr) break;
      root->remove_node(child);
    }
    // Nodes are not freed one by one: an emptied store starts afresh.
    if (sentAnnotations != 0 && FindXmlElement(root, "") == nullptr) outgoingAnnotations = qixXmlDocument("annotations");
    updatePending = updatePending || !outgoingChat.empty();
  };

  qixXmlDocument reply;
  try {
    const OpenRequest::Watch watch(m_openUpdate, 0);
    reply = Send(false, request);
  } catch (const qixRemoteException&) {
    const Guard guard(streamLock);
    dequeue();
    imageUpdateInFlight = false;
    throw;
  } catch (const qixException&) {
    // Nothing was taken: everything goes again with the next update.
    const Guard guard(streamLock);
    if (sentImage && sentImageId == imageObjectId) outgoingView.Restore(sentPosition, sentControls, sentJump);
    if (pointer && !myPointerPending) myPointerPending = true;
    if (!sentLayout.empty() && pendingLayoutImageId.empty()) pendingLayoutImageId = sentLayout;
    imageUpdateInFlight = false;
    updatePending = true;
    throw;
  }

  const Guard guard(streamLock);
  dequeue();
  if (imageUpdateInFlight) {
    imageUpdateInFlight = false;
    if (sentImageId == imageObjectId) {
      const qixXmlNode* step = FindXmlDocumentPath(&reply, {"streams", "image." + sentImageId, "step"});
      const std::int32_t value =
          step != nullptr ? static_cast<std::int32_t>(qixVariant(qixString(step->value(), step->value_size())).GetInt64()) : 0;
      if (value < imageStep) {
        if (!outgoingView.HasChanges()) detached = false;
      } else {
        imageStep = value;
      }
    }
  }
}

// ------------------------------------------------------------ annotations

void qixvConferenceClient::OnAnnotationChanged(qixvImageDocument&, qixvState* state, bool)
{
  if (state != nullptr) ShareAnnotation(*state);
}

void qixvConferenceClient::ShareAnnotation(qixvState& state)
{
  const Guard guard(streamLock);
  if (state.GetAnnotation() == nullptr || applyingAnnotations) return;
  if (canControl && !state.IsConferenceShared()) {
    state.SetOwner(myParticipantId, myName, myAvatar, myName);
    qixXmlNode* root = FindXmlElement(&outgoingAnnotations, "annotations");
    const qixXmlNode* element = state.WriteXml(root, &outgoingAnnotations, true, 0.0f);
    annotationOwners[GetXmlAttribute(element, "id").GetString(false)] = myParticipantId;
    updatePending = true;
    state.SetConferenceShared(true);
  }
  state.SetConferenceKnown(true);
}

void qixvConferenceClient::AddRemovalNotice(const qixString& annotationId)
{
  if (annotationId.empty()) return;
  const Guard guard(streamLock);
  qixXmlNode* root = FindXmlElement(&outgoingAnnotations, "annotations");
  qixXmlNode* notice = AppendEmptyXmlElement(root, "qixviewstate", &outgoingAnnotations);
  AppendXmlAttribute(notice, "id", annotationId, &outgoingAnnotations);
  updatePending = true;
}

void qixvConferenceClient::OnAnnotationDeleted(qixvImageDocument&, qixvState* state, bool temporary)
{
  const Guard guard(streamLock);
  if (temporary || applyingAnnotations) return;
  if (state != nullptr) AddRemovalNotice(state->GetIdentifier());
}

void qixvConferenceClient::OnAnnotationsDeleted(qixvImageDocument&, const std::vector<qixvState*>& states, bool flag)
{
  const Guard guard(streamLock);
  if (flag || applyingAnnotations) return;
  for (const qixvState* state : states)
    if (state != nullptr) AddRemovalNotice(state->GetIdentifier());
}
