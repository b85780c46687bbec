#pragma once
// qixvConferenceDocument: the document of a conference tab's first pane. It
// stands for one conference of a slide server (the conference connection
// and the conference id) and wraps the document that shows the
// conference's image: an empty document at first, later the image's loader
// and the image document it hands over. Every pane call is forwarded to the
// wrapped document; without one the calls answer their neutral values.
//
// The conference's image is named by a slide-server object id only. The id
// and the flag telling that the layout changed (and is to be sent to the
// other participants) are written under the document's lock, so that the
// threads that talk to the server may read them.
//
// The document stays in its pane while the conference lasts: the tab gives
// it a new wrapped document instead of replacing it.
//
// With a conference client (qixvDocumentContainer::StartConference), each
// frame the document also posts the client's status to the tab's message
// line, ends the pane once the conference ended, opens the conference's
// current image, eases the other participants' pointers towards their
// places (one eighth of the rest per frame, snapping within 2 pixels),
// publishes the local pointer, hands the image adjustments to the client,
// lets it take its per-frame step and adds the annotations it received (an
// empty "qixviewstate" removes the annotation of its id).
//
// Main thread only, but for the image id and the layout flag.
#include "foundation/qixGeometry.h"
#include "foundation/qixMap.h"
#include "viewer/documents/qixvDocument.h"

#include <map>
#include <mutex>

class qixServeStandardConnection;
class qixvConferenceClient;
class qixvImageDocument;

namespace Rocket::Core {
class Element;
}

// The offset a detached participant publishes: far outside any view.
inline constexpr std::int32_t kConferencePointerAway = 7300710;

// The next place of a remote pointer drawn at (x, y) on its way to the
// target: one eighth of the rest (rounded half away from zero, at least one
// pixel) per frame, the target itself once closer than 2 pixels.
qixPoint EaseRemotePointer(float x, float y, const qixPoint& target);

class qixvConferenceDocument final : public qixvDocument {
 public:
  // The connection is borrowed (its core connection outlives the tab); a
  // non-empty object id is the conference's first image, marked to be sent.
  // The client (borrowed: its container owns it) may be null: the
  // document then only forwards.
  qixvConferenceDocument(qixvDocumentContainer* owner, qixvDocumentServices* services,
                         qixServeStandardConnection* connection, const qixString& conferenceId,
                         const qixString& objectId, qixvConferenceClient* client = nullptr);
  ~qixvConferenceDocument() override;

  // The conference document itself, or null for any other document.
  static qixvConferenceDocument* From(qixvDocument* document);

  // The same conference for another tab, with no wrapped document.
  std::unique_ptr<qixvDocument> Clone(qixvDocumentContainer& container) override;
  void Update(qixvRenderDevice& device) override;
  // 2 once the conference ended; else the wrapped document's result, 0
  // without one.
  std::int32_t Render(qixvRenderDevice& device, Rocket::Core::Element* element) override;
  std::int32_t RenderOverlays(qixvRenderDevice& device, Rocket::Core::Element* element) override;
  void RequestTiles(qixvRenderDevice& device) override;
  qixvDocument* GetImageDocument() override;
  // The conference's name; "[ConferenceTab|<conference id>]" while none.
  qixString GetTitle() override;
  void RequestStop() override;
  void OnMouseEvent(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t button,
                    std::int32_t modifiers) override;
  void OnMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta, std::int32_t modifiers) override;
  void OnKey(std::int32_t kind, std::int32_t key, std::int32_t modifiers) override;
  bool IsPlaceholder() override;
  std::unique_ptr<qixvDocument> GetReplacementDocument(bool& resetElement) override;
  qixvDocumentError GetError() override;
  qixvNavigator* GetPosition() override;
  qixvTileRenderState* GetRenderState() override;
  qixvTrackMapControl* GetTrackMapControl() override;
  qixImage* GetImage(bool atPointer) override;
  void SetInsets(std::int32_t left, std::int32_t top) override;
  // Never empty: the pane holds a conference.
  bool IsEmpty() override { return false; }
  qixvDocumentTooltip GetTooltip(qixAnnotationState* state) override;
  bool IsOverlayActive() override;
  bool ConsumeChanged() override { return false; }

  // Makes the document the wrapped one; the previous one is destroyed and
  // the pointers go. An image document is tied to the client: its
  // navigator follows it, it hears its annotation changes.
  void SetWrappedDocument(std::unique_ptr<qixvDocument> document);
  qixvConferenceClient* GetClient() const { return m_client; }
  // The image the document last opened (empty before the first).
  const qixString& GetOpenedImageId() const { return m_openedImageId; }
  // Asks once per image whether the user's own annotations are shared.
  void AskAboutOwnAnnotations();
  void ShareOwnAnnotations();
  // The pointer element of a participant, or null.
  Rocket::Core::Element* GetPointerElement(const qixString& participantId) const;
  qixvDocument* GetWrappedDocument() const { return m_wrapped.get(); }

  qixServeStandardConnection* GetConnection() const { return m_connection; }
  const qixString& GetConferenceId() const { return m_conferenceId; }
  // The conference's image becomes the object, and the layout change is
  // marked to be sent (through the client, when there is one).
  void SetImageObjectId(const qixString& objectId);
  qixString GetImageObjectId() const;
  bool IsLayoutChangePending() const;
  // More frames are needed: a reply of the conference arrived that no frame
  // has applied yet, a remote pointer is still on its way, or the wrapped
  // slide is still moving or loading. The view keeps drawing while true;
  // an idle view would otherwise leave the shared view, chat and pointers
  // waiting for the next input event.
  bool NeedsFrames() const;
  // Answers the layout flag and clears it.
  bool TakeLayoutChange();

 private:
  struct Pointer {
    Rocket::Core::Element* element = nullptr;  // one reference held
    float x = 0.0f;
    float y = 0.0f;
  };
  void OpenConferenceImage();
  void UpdatePointers(Rocket::Core::Element* area, qixvImageDocument& image);
  void StepSynchroniser(qixvImageDocument* image);
  void AddReceivedAnnotations(qixvImageDocument& image);
  void RemovePointers();
  // The wrapped image no longer follows or tells the client.
  void DetachClient();
  // The user name of the image's server connection; empty for others.
  static qixString ServerUserName(qixvImageDocument& image);

  qixServeStandardConnection* m_connection = nullptr;
  qixvConferenceClient* m_client = nullptr;
  qixString m_openedImageId;
  bool m_askPending = false;
  std::map<qixString, Pointer> m_pointers;
  std::uint32_t m_seenRevision = 0;
  bool m_pointersMoving = false;
  std::int32_t m_mouseX = 0;
  std::int32_t m_mouseY = 0;
  const qixString m_conferenceId;
  std::unique_ptr<qixvDocument> m_wrapped;

  mutable std::mutex m_lock;
  qixString m_imageObjectId;
  bool m_layoutChanged = false;
};
