#pragma once
// The frame part of an image document: the tile loader and the scene assets
// of each render device that draws it (made on first use; the loader the
// document's constructor starts serves the first device), the first
// frame's set-up, the scene each frame hands the renderer, the overlays the
// frame and the image exports draw alike, and the tab overview's
// thumbnail. The document owns one and keeps the state; main thread only.
#include "viewer/render/qixvTileLoader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class qixAnnotationState;
class qixvImageDocument;
class qixvRenderDevice;
class qixvSceneAnnotation;
class qixvSceneRenderer;
class qixvSceneRendererAssets;
class qixvState;
struct qixvExportGrid;
struct qixvPhysicalTransform;

class qixvDocumentFrame final {
 public:
  explicit qixvDocumentFrame(qixvImageDocument& document);
  qixvDocumentFrame(const qixvDocumentFrame&) = delete;
  qixvDocumentFrame& operator=(const qixvDocumentFrame&) = delete;

  // The loader and assets of the device, made on first use.
  qixvTileLoader& GetTileLoader(qixvRenderDevice& device);
  qixvSceneRendererAssets& GetSceneAssets(qixvRenderDevice& device);
  std::size_t GetTileLoaderCount() const;
  // The tile-overview thumbnail: the whole image fitted into the viewport.
  void DrawOverviewThumbnail(qixvRenderDevice& device);

  // ---- Overlays the frame and the image exports draw alike ---------------
  // World pixels to nanometres by the default view's pixel size (the grid's
  // spacing and the scale bar's lengths are in nanometres).
  qixvPhysicalTransform GetPhysicalTransform() const;
  // The grid as drawn over the slide; false when it is hidden, has no cells
  // or the image has no physical size. Origin: the grid's offset from the
  // image centre plus half a cell on an axis with an odd count.
  bool GetSceneGrid(qixvExportGrid& grid) const;
  static void SetSceneGrid(qixvSceneRenderer& renderer, const qixvExportGrid& grid);
  // Appends the states of the list that are not hidden (nor skip), each once.
  void AddShownAnnotations(std::vector<qixvSceneAnnotation*>& out,
                           const std::vector<std::unique_ptr<qixvState>>& states,
                           const qixvState* skip = nullptr) const;

  // ---- The frame's state, for the view and the tests ---------------------
  std::int32_t GetHighlightFrame() const;
  const qixAnnotationState* GetHighlightedState() const;
  std::int32_t GetFrameCount() const;
  // Frames whose scene requests went to the tile loader (none while an
  // export runs).
  std::int32_t GetRequestFrameCount() const;

 private:
  friend class qixvImageDocument;

  std::unique_ptr<qixvTileLoader> StartTileLoader();
  void FirstFrameSetup(qixvRenderDevice& device);
  void PrepareSceneRenderer(qixvSceneRenderer& renderer, qixvRenderDevice& device);
  void UpdateHighlight();

  qixvImageDocument& m_document;
};
