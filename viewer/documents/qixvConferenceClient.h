#pragma once
// qixvConferenceClient: the viewer's end of a conference held on a slide
// server. It keeps the conference's shared state (participants, chat,
// layout, status, the current image's view, pointers, annotations) and
// exchanges it with the server's "conference/api" as numbered streams:
//
//   - the get thread ("Get QIX.conference Updates") long-polls
//     "getupdates" and applies every stream of each reply;
//   - the send thread ("Send QIX.conference Updates") posts "update" as
//     soon as something is pending;
//   - the main thread drives it once per frame as the synchroniser of the
//     conference image's navigator (Update = the per-frame Tick) and tells
//     it about the image document's annotation changes.
//
// Nothing typed is lost: chat messages, annotation changes, a forced-sync
// switch and a layout request stay queued until an "update" got an answer.
// A transport failure (time-out, refused, a reply that does not parse or
// is cut short) sends them again with the next update; a "qixerror" reply
// drops them and shows the server's error. A "getupdates" that fails
// advances no step.
//
// What one reply may bring is bounded (kMaxParticipants, kMaxChatEntries,
// kMaxAnnotations): a reply over a bound is refused whole, as a failure
// (status "error", nothing of it applied), from its text, before a
// document is built of it. The chat kept for the window
// is the last kMaxChatEntries entries. A request that is not answered
// within the time the server may take (the poll's hold, none for an
// update) plus the retry interval gives the status "warning"
// kNotAnsweringStatus once.
//
// Leaving (the destructor) never waits for the network: the poll is
// cancelled at once, a last update gets a short grace, and the threads
// are joined once their requests have ended.
//
// Locks: `streamLock` guards every shared member but the two status texts,
// which `statusLock` guards. Order: streamLock before statusLock. Both are
// re-entrant (Tick holds streamLock while the navigator calls back). No
// lock is held during a network exchange. The conference document and
// window read and write the public members below under these locks.
//
// Threads: construct, destroy, Tick and every synchroniser and annotation
// call on the main thread; SetControl on the caller's thread.
#include "foundation/qixMap.h"
#include "foundation/qixString.h"
#include "foundation/qixThread.h"
#include "foundation/qixXmlDocument.h"
#include "platform/http/Http.h"
#include "viewer/documents/qixvAnnotationEventListener.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/server/qixvConferenceViewState.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

class qixException;
class qixServeRequest;
class qixServeSlaveConnection;
class qixvImageDocument;
class qixZStackImageBase;

struct qixvConferenceParticipant {
  qixString id;
  qixString avatar;
  qixString name;
  bool isGuest = false;
  bool canControl = false;
  // The participant's pointer as last received (pixels from the centre of
  // the sender's view, rounded).
  std::int32_t pointerX = 0;
  std::int32_t pointerY = 0;
  std::int32_t pointerStep = 0;
  // Colour slot 0..6 of the pointer; -1 for the local user.
  std::int32_t colourIndex = -1;
  bool pointerVisible = false;
  bool isMe = false;
};

struct qixvConferenceChatEntry {
  qixString dateTime;  // ISO-8601 as the server gives it
  qixvConferenceParticipant participant;
  // The text as received; a guest's rename notice becomes the client's
  // own key "[ConferenceGuestRename|old|new]".
  qixString message;
  qixString type;
};

// How the client reaches the server. The product sends through the
// conference connection and its core connection (MakeConnectionTransport).
class qixvConferenceTransport {
 public:
  virtual ~qixvConferenceTransport() = default;
  // Sends the command on the core connection ("serve/api", mainConnection)
  // or on the conference connection, and returns the parsed reply. Throws
  // qixRemoteException for a "qixerror" reply, kXmlErrorCode for a reply
  // that does not parse, qixInternetException for transport failures.
  virtual qixXmlDocument Request(bool mainConnection, const qixServeRequest& request) = 0;
  // The user id that the core connection's sign-in gave.
  virtual qixString GetSignedInUserId() = 0;
  // The conference connection's base address ("http://host:port/base/").
  virtual qixString GetBaseUrl() = 0;
  // The conference connection, when there is one (null for others).
  virtual qixServeSlaveConnection* GetConnection() { return nullptr; }

  // What a reply's text must pass before it is parsed (the client's
  // bounds); Request calls CheckReply with the text it received.
  using ReplyCheck = std::function<void(std::string_view text)>;
  void SetReplyCheck(ReplyCheck check) { m_replyCheck = std::move(check); }

 protected:
  void CheckReply(std::string_view text) const
  {
    if (m_replyCheck) m_replyCheck(text);
  }
  const ReplyCheck& GetReplyCheck() const { return m_replyCheck; }

 private:
  ReplyCheck m_replyCheck;
};

std::unique_ptr<qixvConferenceTransport> MakeConnectionTransport(qixServeSlaveConnection& connection);

// The client's clock: how long the server may hold a poll, the least time
// from the start of one poll to the start of the next (a server that
// answers at once is not asked again and again: at most ten polls a second,
// while others' moves still arrive within a tenth of a second), and how
// long a loop pauses after a failure. Tests pass short ones.
struct qixvConferenceTimings {
  std::int32_t pollTimeoutMs = 10000;  // the "timeout" of every poll but the first
  std::uint32_t minPollIntervalMs = 100;
  std::uint32_t retryMs = 1000;
};

class qixvConferenceClient final : public qixvAnnotationEventListener, public qixvSynchroniser {
 public:
  // Joins: "getobject" of the conference on the core connection, with a
  // layout image one "update" publishing it, one "getupdates" without
  // time-out, then both threads. Every failure propagates (no thread runs
  // then).
  qixvConferenceClient(qixServeSlaveConnection& connection, const qixString& conferenceId,
                       const qixString& layoutImageId, const qixvConferenceTimings& timings = {});
  // The same over another transport; without startThreads the caller
  // drives GetUpdates and SendUpdates itself.
  qixvConferenceClient(std::unique_ptr<qixvConferenceTransport> transport, const qixString& conferenceId,
                       const qixString& layoutImageId, bool startThreads,
                       const qixvConferenceTimings& timings = {});
  // Stops both threads without waiting for the server: the poll is
  // cancelled at once; a pending update is posted once more, cancelled
  // unless answered within kLeaveGraceMs. Returns once both have ended.
  ~qixvConferenceClient() override;

  // The most one "getupdates" reply may bring: participants, chat entries,
  // annotations of one image (each far above what a conference of people
  // produces: a teaching session of some hundred viewers, a day's chat, the
  // annotations of a densely marked slide). Also the chat kept, and the
  // received annotations held until the document takes them.
  static constexpr std::size_t kMaxParticipants = 2000;
  static constexpr std::size_t kMaxChatEntries = 10000;
  static constexpr std::size_t kMaxAnnotations = 50000;
  // Refuses a reply whose text brings more than these, before it is parsed
  // (each element of the text would take a node of the document, several
  // times its bytes): the same error as a reply over a bound.
  static void CheckReplyBounds(std::string_view text);
  // How long a last update may take when leaving.
  static constexpr std::uint32_t kLeaveGraceMs = 250;
  // The status text of a request that the server does not answer in time.
  static constexpr const char* kNotAnsweringStatus = "The conference server is not answering";
  qixvConferenceClient(const qixvConferenceClient&) = delete;
  qixvConferenceClient& operator=(const qixvConferenceClient&) = delete;

  // ---- For the conference document and window -------------------------
  // With a navigator, the scale range starts at its own limits.
  void SetNavigator(qixvNavigator* navigator, const qixString& imageName);
  void SetLayoutImage(const qixString& imageId);
  // A change travels with the next update, which it asks for.
  void SetForcedSync(bool forced);
  bool IsForcedSync();
  // "setcontrol" on the caller's thread; failures propagate.
  void SetControl(const qixString& participantId, bool canControlValue);
  bool IsHost();
  bool CanResync();
  // The local view follows the received view now.
  void Resync();
  // Trimmed; blank text is dropped.
  void SendChatMessage(const qixString& text);
  void SetPointerPosition(std::int32_t x, std::int32_t y);
  // The received "qixviewstate" elements for that image, in the order
  // received, under a root "annotations" in a document of the caller's;
  // the client's store is emptied and its memory freed. An empty document
  // for another image, or when nothing was received.
  qixXmlDocument TakeReceivedAnnotations(const qixString& imageObjectId);
  bool WasImageOffered(const qixString& imageObjectId);
  // Shares the state when the local user has control and it is not
  // shared yet (owner fields set to the local user); marks it known.
  void ShareAnnotation(qixvState& state);
  // Queues the removal of a shared annotation (an empty "qixviewstate"
  // with its id); it travels with the next image update allowed.
  void AddRemovalNotice(const qixString& annotationId);
  // Takes the status (kind and text) and empties it; false when none.
  // A request open for longer than the server may take plus the retry
  // interval first sets the not-answering warning (once per request).
  bool TakeStatus(qixString& kind, qixString& text);
  // The received annotations held for the document (zero once taken).
  std::size_t HeldAnnotationCount();
  // The language of error descriptions ("English" by default).
  void SetLanguage(const qixString& language);
  qixString GetBaseUrl() { return m_transport->GetBaseUrl(); }
  qixServeSlaveConnection* GetConnection() { return m_transport->GetConnection(); }

  // ---- One exchange each (the threads' work; public for tests) ---------
  // timeoutMs 0 sends no "timeout".
  void GetUpdates(std::int32_t timeoutMs);
  void SendUpdates();

  // ---- qixvSynchroniser --------------------------------------------------
  // The per-frame Tick.
  void Update() override { Tick(); }
  // The user moves the view (OnViewMoved).
  void OnNavigate(qixvNavigator& navigator) override;
  void OnHistoryMarked() override {}
  float GetMinimumScale(const qixvNavigator& navigator) override;
  float GetMaximumScale(const qixvNavigator& navigator) override;
  void OnJump() override;
  void ReplaceNavigator(qixvNavigator& oldNavigator, qixvNavigator& newNavigator) override;
  void Tick();

  // ---- qixvAnnotationEventListener ---------------------------------------
  void OnAnnotationsDeleted(qixvImageDocument& document, const std::vector<qixvState*>& states,
                            bool flag) override;
  void OnAnnotationDeleted(qixvImageDocument& document, qixvState* state, bool temporary) override;
  void OnAnnotationChanged(qixvImageDocument& document, qixvState* state, bool flag) override;

  // ---- Shared state: streamLock guards everything below ------------------
  mutable std::recursive_mutex streamLock;
  mutable std::recursive_mutex statusLock;

  qixString conferenceId;
  qixString conferenceName;
  qixString conferenceDescription;
  qixString ownerId;
  qixString hostName;
  qixString myParticipantId;
  qixString myName;
  qixString myAvatar;
  bool forcedSync = true;
  bool forcedSyncChanged = false;
  qixvNavigator* navigator = nullptr;
  qixString imageName;
  std::atomic<bool> updatePending{false};
  qixString imageObjectId;
  qixString lastUpdatedBy;
  qixvConferenceViewState outgoingView;
  bool imageUpdateInFlight = false;
  bool applyingIncoming = false;
  bool detached = true;
  bool canControl = true;
  bool controlGranted = false;
  bool ticked = false;
  qixvConferenceViewState incomingView;
  std::int32_t imageStep = 0;
  std::int32_t layoutStep = 0;
  qixString pendingLayoutImageId;
  std::vector<qixvConferenceParticipant> participants;
  bool participantsChanged = false;
  std::int32_t participantsStep = 0;
  std::list<qixvConferenceChatEntry> outgoingChat;
  std::vector<qixvConferenceChatEntry> newChat;
  std::vector<qixvConferenceChatEntry> chatHistory;
  std::int32_t chatStep = 0;
  std::int32_t statusStep = 0;
  std::int32_t myPointerX = 0;
  std::int32_t myPointerY = 0;
  bool myPointerPending = false;
  float minimumScale = 0.0f;
  float maximumScale = 0.0f;
  qixXmlDocument outgoingAnnotations{"annotations"};
  // The image whose received annotations are held (see m_received).
  qixString incomingAnnotationsImageId;
  qixObjectMap<qixString> annotationOwners;
  bool applyingAnnotations = false;
  qixvImageDocument* imageDocument = nullptr;
  qixZStackImageBase* zStackImage = nullptr;
  bool ended = false;
  // A forced-sync status asked the view to jump; the next Tick does it on
  // the main thread.
  bool forcedJumpPending = false;
  qixPodMap<bool> offeredImages;
  // Counts the replies of "getupdates" that were applied (any stream): the
  // main thread draws frames until its per-frame step has seen the last one.
  std::atomic<std::uint32_t> receivedRevision{0};

  // Guarded by statusLock.
  qixString statusKind;
  qixString statusText;

 private:
  // The "annotations" element of one applied image stream, held with the
  // reply that holds it until the document takes it: no copy is made, and
  // the memory goes with the last reference.
  struct HeldAnnotations {
    std::shared_ptr<const qixXmlDocument> reply;
    const qixXmlNode* annotations = nullptr;
    std::size_t count = 0;
  };
  // One request under way of a loop, for the not-answering warning.
  struct OpenRequest {
    std::atomic<std::int64_t> sinceMs{0};  // steady clock; 0: none
    std::atomic<std::int64_t> allowedMs{0};
    std::atomic<bool> warned{false};
    // Watches the request from construction to destruction.
    class Watch {
     public:
      Watch(OpenRequest& request, std::int64_t allowed);
      ~Watch() { m_request.sinceMs = 0; }
      Watch(const Watch&) = delete;
      Watch& operator=(const Watch&) = delete;

     private:
      OpenRequest& m_request;
    };
  };
  struct PreparedReply;

  void StartUp(const qixString& layoutImageId, bool startThreads);
  void GetLoop(const std::atomic<bool>& stop);
  void SendLoop(const std::atomic<bool>& stop);
  // Shows the error and pauses one second (less when stopping).
  void ReportError(const qixException& error, const std::atomic<bool>* stop);
  void SetStatus(const qixString& kind, const qixString& text);
  // A request of the command with "conferenceid".
  qixServeRequest NewRequest(const qixString& command) const;
  qixXmlDocument Send(bool mainConnection, const qixServeRequest& request);

  // The parts of GetUpdates: reading the reply without a lock (throws for
  // a reply over a bound), then applying it with streamLock held.
  void Prepare(const std::shared_ptr<const qixXmlDocument>& reply, PreparedReply& prepared) const;
  // Throws when the received annotations held would grow past the bound.
  void CheckHeldRoomLocked(const PreparedReply& prepared);
  void ApplyLayoutLocked(const PreparedReply& prepared);
  void ApplyImageLocked(PreparedReply& prepared);
  void ApplyParticipantsLocked(PreparedReply& prepared);
  void ApplyChatLocked(PreparedReply& prepared);
  void ApplyStatusLocked(const PreparedReply& prepared);
  void ApplyPointersLocked(const PreparedReply& prepared);
  void CheckAnswering(OpenRequest& request);
  // The navigator's position with the current focal plane; streamLock held.
  qixPosition CurrentPositionLocked(bool& hasZ) const;
  // The focal plane and the image adjustments of the received view go to
  // the image document's render state; streamLock held.
  void ApplyIncomingControlsLocked();
  void ApplyIncomingPlaneLocked();
  void ForcedJumpLocked();

  std::unique_ptr<qixvConferenceTransport> m_transport;
  const qixvConferenceTimings m_timings;
  qixString m_language = "English";
  // Guarded by streamLock.
  std::vector<HeldAnnotations> m_received;
  std::size_t m_receivedCount = 0;
  // Cancel the requests of the get and the send loop when leaving.
  platform::http::CancelToken m_getCancel;
  platform::http::CancelToken m_sendCancel;
  OpenRequest m_openPoll;
  OpenRequest m_openUpdate;
  // When the last poll started (steady clock, ms); the get thread's own.
  std::int64_t m_lastPollMs = 0;
  qixThread<qixvConferenceClient> m_getThread;
  qixThread<qixvConferenceClient> m_sendThread;
};

// The rename notice of a guest ("N~" + 12 characters + old name (at most N
// characters) + 1 character + new name) as the client's key
// "[ConferenceGuestRename|old|new]"; a text that does not parse this way
// (no "~", N not a number, N below 0 or above 30) comes back unchanged.
qixString RewriteRenameNotice(const qixString& message);
