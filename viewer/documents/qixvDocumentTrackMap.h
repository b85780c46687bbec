#pragma once
// The track map of an image document: the record of the visited areas
// (qixvTrackMap), whether it is drawn over the slide, and the frames for
// which a full-pane map of the slide hides the small one. It is what an
// overview map of the slide switches (qixvTrackMapControl). The document
// owns one and feeds it the tiles each frame draws. Main thread only.
#include "viewer/documents/qixvTrackMap.h"
#include "viewer/documents/qixvTrackMapControl.h"

#include <cstdint>

class qixvImageDocument;
class qixvSceneRenderer;

class qixvDocumentTrackMap final : public qixvTrackMapControl {
 public:
  explicit qixvDocumentTrackMap(qixvImageDocument& document);
  qixvDocumentTrackMap(const qixvDocumentTrackMap&) = delete;
  qixvDocumentTrackMap& operator=(const qixvDocumentTrackMap&) = delete;
  ~qixvDocumentTrackMap() = default;

  // qixvTrackMapControl. The track map is handed out while it is shown;
  // exporting it is the document's export job (AskExportTrackMap).
  bool IsTracking() override { return m_trackMap.IsRecording(); }
  void SetTracking(bool on) override { m_trackMap.SetRecording(on); }
  bool IsTrackMapShown() override { return m_shown; }
  void SetTrackMapShown(bool shown) override { m_shown = shown; }
  // Empties the record and clears the fed-to-track-map mark of every tile
  // of the document's loaders, so that the tiles drawn from now on are
  // recorded again.
  void ResetTrackMap() override;
  void ExportTrackMap() override;
  qixvTrackMap* GetTrackMap() override { return m_shown ? &m_trackMap : nullptr; }
  void SuppressSmallMap(std::int32_t frames) override { m_smallMapSuppressed = frames; }

  // The record itself, shown or not.
  qixvTrackMap& GetTrackMapData() { return m_trackMap; }
  // The frames the small map is still to hide for; taking them clears them.
  std::int32_t GetSmallMapSuppressed() const { return m_smallMapSuppressed; }
  std::int32_t TakeSmallMapSuppressed();
  // Records the tiles the frame's renderer drew (each tile once).
  void Feed(const qixvSceneRenderer& renderer);
  // The renderer draws the track map when show is set.
  void SetScene(qixvSceneRenderer& renderer, bool show);

 private:
  qixvImageDocument& m_document;
  qixvTrackMap m_trackMap;
  bool m_shown = false;
  std::int32_t m_smallMapSuppressed = 0;
};
