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
// The annotations, the grid and the track map handed to the job are drawn
// over the slide in each tile as the view draws them. The annotations are
// always the job's own copies (written to XML and read back), also those
// of a list handed over with SetAnnotations (only the ones the document
// shows), so the job never moves the view's own title tags and a selection
// in the view fades nothing in the picture.
//
// The GUI overlay - the scale bar (the view's own element, by the same
// style word) and the annotations' title tags - lives in an off-screen UI
// document of the job: a context of its own named "export" and a serial
// number, so two panes can export at once, holding gui/imagearea.rml as
// large as the region. The context is laid out at the whole output's size
// and drawn over each complete tile, moved by the tile's corner. Without a
// started UI library (some headless uses) the tiles carry no GUI overlay.
//
// At most qixTiledImageBuilder::kMaxQueued tiles wait for the writer: while
// its queue is full the job renders nothing and waits for the next frame.
// The file is written under a temporary name and renamed into place after
// its last byte, so a cancelled or failed export leaves an earlier file of
// the target's name as it was.
//
// Main thread only (the builder's writer aside). Errors while rendering are
// caught and reported through HasFailed / GetErrorText.
#include "viewer/documents/qixvImageDocumentParts.h"
#include "viewer/export/qixTiledImageBuilder.h"
#include "viewer/render/qixvRenderDevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Rocket::Core {
class Context;
class ElementDocument;
}  // namespace Rocket::Core
class qixLanguageManager;
class qixvImageDocument;
class qixvRocketRenderInterface;
class qixvScaleBarElement;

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
  // Copies the states of the list the document shows (null: none drawn).
  void SetAnnotations(const std::vector<std::unique_ptr<qixvState>>* annotations) override;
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

  // The builder for a file, in place of the one its extension names
  // (tests: a writer of their own); set before Start.
  using BuilderMaker = std::function<std::unique_ptr<qixTiledImageBuilder>(const qixString& file)>;
  void SetBuilderMaker(BuilderMaker maker) { m_makeBuilder = std::move(maker); }

  // What Start computed and the copies drawn, for the tests.
  const std::vector<std::unique_ptr<qixvState>>* GetAnnotations() const { return m_annotations; }
  // The job's UI context and its document (null before the first tile or
  // without a UI library), and the scale bar made in it.
  Rocket::Core::Context* GetUiContext() const { return m_context; }
  Rocket::Core::ElementDocument* GetUiDocument() const { return m_overlay; }
  const qixvScaleBarElement* GetScaleBar() const { return m_scaleBar.get(); }
  const std::vector<qixRect>& GetTiles() const { return m_tiles; }
  std::int32_t GetQueuedCount() const { return m_queued; }
  const qixTiledImageBuilder* GetBuilder() const { return m_builder.get(); }
  const qixPosition& GetPosition() const { return m_position; }
  const qixSize& GetOutputSize() const { return m_outputSize; }
  std::uint16_t GetDpi() const { return m_dpi; }
  const qixvTrackMap* GetTrackMap() const { return m_trackMap; }

 private:
  // The job's UI context and document on the first tile; false without a
  // UI library or when the library refused them (logged).
  bool EnsureOverlay(qixvRenderDevice& device);
  // The overlay drawn into the current target over the tile.
  void RenderOverlay(qixvRenderDevice& device, const qixRect& tile);
  void ReleaseOverlay();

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
  BuilderMaker m_makeBuilder;
  bool m_overlayTried = false;
  Rocket::Core::Context* m_context = nullptr;
  bool m_contextOfShell = false;
  std::unique_ptr<qixvRocketRenderInterface> m_renderInterface;
  Rocket::Core::ElementDocument* m_overlay = nullptr;
  std::unique_ptr<qixvScaleBarElement> m_scaleBar;
  qixvExportGrid m_grid;
  bool m_hasGrid = false;
  const qixvTrackMap* m_trackMap = nullptr;
  qixString m_error;
};

// Puts the off-screen exporter into the parts the view hands to its image
// documents.
void AttachImageExporter(qixvImageDocumentParts& parts);
