#pragma once
// qixvOffscreenImageExporter: the image export job. It renders a region of
// an image document's view at an output size off screen, one tile of at
// most 1920 x 1200 pixels per frame, into a render target of the device the
// document is drawn with, reads each complete tile back and hands it to a
// tiled image builder, whose writer thread streams the file while the next
// tiles are drawn. A tile whose image tiles are still loading is drawn
// again on the next frame (its requests go to the document's loader).
//
// The output is the whole enlarged view (output size) of which only the
// region is written. The region is split into a grid of equal tiles whose
// sides are multiples of 8, centred on the region, so the file can be a few
// pixels larger than the region on each axis.
//
// The annotations (those not hidden; a borrowed list, or copies of the
// states handed over), the grid and the track map handed to
// the job are drawn over the slide in each tile as the view draws them; the
// scale bar is laid out once for the picture and painted into the tiles it
// covers (qixvExportScaleBar). Annotation title tags are not drawn.
//
// Main thread only (the builder's writer aside). Errors while rendering are
// caught and reported through HasFailed / GetErrorText; a write failure
// deletes the file when the job is destroyed, a cancelled or render-failed
// export keeps what was written.
#include "viewer/documents/qixvImageDocumentParts.h"
#include "viewer/export/qixTiledImageBuilder.h"
#include "viewer/export/qixvExportScaleBar.h"
#include "viewer/render/qixvRenderDevice.h"

#include <cstdint>
#include <memory>
#include <vector>

class qixLanguageManager;
class qixvImageDocument;

class qixvOffscreenImageExporter final : public qixvImageExporter {
 public:
  // Largest tile drawn at once.
  static constexpr std::int32_t kTileWidth = 1920, kTileHeight = 1200;

  // The document (borrowed) lends its tile loader and scene assets for the
  // device of each Update.
  qixvOffscreenImageExporter(qixvImageDocument& document, qixLanguageManager* languages);
  // Stops the builder first (it waits for the writer).
  ~qixvOffscreenImageExporter() override;

  // qixvImageExporter
  void Start(const qixString& file, const qixPosition& position, const qixSize& outputSize, std::uint16_t dpi,
             const qixRect& region) override;
  void SetAnnotations(const std::vector<std::unique_ptr<qixvState>>* annotations) override { m_annotations = annotations; }
  void SetAnnotationStates(const std::vector<const qixAnnotationState*>& states) override;
  void SetScaleBar(const qixString& style, std::int32_t length, std::int32_t availableWidth) override;
  void SetGrid(const qixvExportGrid& grid) override
  {
    m_grid = grid;
    m_hasGrid = true;
  }
  void SetTrackMap(const qixvTrackMap* trackMap) override { m_trackMap = trackMap; }

  // qixvExporter
  bool Update(qixvRenderDevice& device) override;
  std::vector<qixvTileNode*> GetCurrentTileRequests() const override { return m_nowRequests; }
  std::vector<qixvTileNode*> GetLaterTileRequests() const override { return m_laterRequests; }
  qixString GetProgressText() const override;
  float GetProgress() const override;
  bool HasFailed() const override;
  qixString GetErrorText() const override;

  // What Start computed and the copies drawn, for the tests.
  const std::vector<std::unique_ptr<qixvState>>* GetAnnotations() const { return m_annotations; }
  const std::vector<qixRect>& GetTiles() const { return m_tiles; }
  std::int32_t GetQueuedCount() const { return m_queued; }
  const qixTiledImageBuilder* GetBuilder() const { return m_builder.get(); }
  const qixPosition& GetPosition() const { return m_position; }
  const qixSize& GetOutputSize() const { return m_outputSize; }
  std::uint16_t GetDpi() const { return m_dpi; }
  const qixvTrackMap* GetTrackMap() const { return m_trackMap; }
  const qixvExportScaleBar& GetScaleBar() const { return m_scaleBar; }

 private:
  qixvImageDocument& m_document;
  qixLanguageManager* m_languages;
  qixPosition m_position;
  qixSize m_outputSize;
  qixRect m_region;
  std::uint16_t m_dpi = 96;
  std::vector<qixRect> m_tiles;
  std::size_t m_next = 0;
  std::int32_t m_queued = 0;
  std::unique_ptr<qixTiledImageBuilder> m_builder;
  std::unique_ptr<qixvRenderTarget> m_target;
  std::vector<qixvTileNode*> m_nowRequests;
  std::vector<qixvTileNode*> m_laterRequests;
  const std::vector<std::unique_ptr<qixvState>>* m_annotations = nullptr;
  // The copies of SetAnnotationStates.
  std::vector<std::unique_ptr<qixvState>> m_ownAnnotations;
  qixString m_scaleBarStyle;
  std::int32_t m_scaleBarLength = 0;
  std::int32_t m_scaleBarWidth = 0;
  qixvExportScaleBar m_scaleBar;
  qixvExportGrid m_grid;
  bool m_hasGrid = false;
  const qixvTrackMap* m_trackMap = nullptr;
  qixString m_error;
};

// Puts the off-screen exporter into the parts the view hands to its image
// documents.
void AttachImageExporter(qixvImageDocumentParts& parts);
