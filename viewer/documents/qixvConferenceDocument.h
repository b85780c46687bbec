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
// Main thread only, but for the image id and the layout flag.
#include "viewer/documents/qixvDocument.h"

#include <mutex>

class qixServeStandardConnection;

class qixvConferenceDocument final : public qixvDocument {
 public:
  // The connection is borrowed (its core connection outlives the tab); a
  // non-empty object id is the conference's first image, marked to be sent.
  qixvConferenceDocument(qixvDocumentContainer* owner, qixvDocumentServices* services,
                         qixServeStandardConnection* connection, const qixString& conferenceId,
                         const qixString& objectId);
  ~qixvConferenceDocument() override;

  // The conference document itself, or null for any other document.
  static qixvConferenceDocument* From(qixvDocument* document);

  // The same conference for another tab, with no wrapped document.
  std::unique_ptr<qixvDocument> Clone(qixvDocumentContainer& container) override;
  void Update(qixvRenderDevice& device) override;
  // The wrapped document's result; 0 without one.
  std::int32_t Render(qixvRenderDevice& device, Rocket::Core::Element* element) override;
  std::int32_t RenderOverlays(qixvRenderDevice& device, Rocket::Core::Element* element) override;
  void RequestTiles(qixvRenderDevice& device) override;
  qixvDocument* GetImageDocument() override;
  // "[ConferenceTab|<conference id>]".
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

  // Makes the document the wrapped one; the previous one is destroyed.
  void SetWrappedDocument(std::unique_ptr<qixvDocument> document);
  qixvDocument* GetWrappedDocument() const { return m_wrapped.get(); }

  qixServeStandardConnection* GetConnection() const { return m_connection; }
  const qixString& GetConferenceId() const { return m_conferenceId; }
  // The conference's image becomes the object, and the layout change is
  // marked to be sent.
  void SetImageObjectId(const qixString& objectId);
  qixString GetImageObjectId() const;
  bool IsLayoutChangePending() const;
  // Answers the layout flag and clears it.
  bool TakeLayoutChange();

 private:
  qixServeStandardConnection* m_connection = nullptr;
  const qixString m_conferenceId;
  std::unique_ptr<qixvDocument> m_wrapped;

  mutable std::mutex m_lock;
  qixString m_imageObjectId;
  bool m_layoutChanged = false;
};
