#pragma once
// The frame part of an image document: the tile loader and the scene assets
// of each render device that draws it (made on first use; the loader the
// document's constructor starts serves the first device), the first
// frame's set-up, the frame itself (Render and the tile request pass), the
// scene each frame hands the renderer, the overlays the frame and the image
// exports draw alike, and the tab overview's thumbnail. The document owns
// one; the part owns the state of the frame (the loaders and assets, the
// current device and pane element, the highlight, the frame counters, the
// requests ahead and the thumbnail's quad). Main thread only, but for the
// loaders' workers.
//
// Order of release: the loaders stop (their workers read the image and the
// adjustments, which the document holds, and fill textures of the devices)
// before the scene assets and the overview quad go. The members are
// declared so that the implicit destruction keeps that order too.
#include "image/qixPixelFormat.h"
#include "viewer/render/qixPosition.h"
#include "viewer/render/qixvSceneRendererAssets.h"
#include "viewer/render/qixvTileLoader.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Rocket::Core {
class Element;
}
class qixAnnotationState;
class qixvImageDocument;
class qixvRenderDevice;
class qixvSceneAnnotation;
class qixvSceneRenderer;
class qixvState;
class qixvTextureCache;
struct qixvExportGrid;
struct qixvPhysicalTransform;

class qixvDocumentFrame final {
 public:
  // The view's texture cache (borrowed) and the display's pixel format,
  // which the tile loaders prepare tiles for.
  qixvDocumentFrame(qixvImageDocument& document, qixvTextureCache* textureCache, const qixPixelFormat& pixelFormat);
  // A clone of the document: the cache and the pixel format are the
  // source's; no loader, no assets, the first frame still to come.
  qixvDocumentFrame(qixvImageDocument& document, const qixvDocumentFrame& source);
  ~qixvDocumentFrame();
  qixvDocumentFrame(const qixvDocumentFrame&) = delete;
  qixvDocumentFrame& operator=(const qixvDocumentFrame&) = delete;

  // ---- The frame (the document's Render and RequestTiles) ----------------
  // 1 when the document is to leave its pane (a close was asked for, there
  // is no image, or drawing failed: the error is shown), else 0.
  std::int32_t Render(qixvRenderDevice& device, Rocket::Core::Element* element);
  // One export step, then the current loader's request pass.
  void RequestTiles(qixvRenderDevice& device);
  // For the next frames the tiles of the position are requested instead
  // of those of the view shown; StopRequestsAhead ends it.
  void RequestTilesAt(const qixPosition& position, std::int32_t frames);
  void StopRequestsAhead() { m_aheadFrames = 0; }
  // The current loader's upload and load budgets from the next request
  // pass on (see qixvTileLoader::SetUploadBudget and SetLoadBudget; 0:
  // none).
  void SetTileBudgets(std::size_t uploads, std::int32_t loads)
  {
    m_uploadBudget = uploads;
    m_loadBudget = loads;
  }
  // The next Render answers 1.
  void RequestClose() { m_closeRequested = true; }

  // ---- Loaders and assets ------------------------------------------------
  // The loader and assets of the device, made on first use.
  qixvTileLoader& GetTileLoader(qixvRenderDevice& device);
  qixvSceneRendererAssets& GetSceneAssets(qixvRenderDevice& device);
  std::size_t GetTileLoaderCount() const;
  // The loader and assets of the device that drew last; null before the
  // first frame (and the loader after the loaders stopped).
  qixvTileLoader* GetCurrentTileLoader() const { return m_currentTileLoader; }
  qixvSceneRendererAssets* GetCurrentSceneAssets() const { return m_currentSceneAssets; }
  // Starts the loader the first device will take. loadRootHere: the root
  // tile is read on the calling thread (the document's constructor, on the
  // loader thread, so that the first frame shows it); otherwise (a clone,
  // made on the main thread) the workers read it and frames never wait.
  void StartSpareTileLoader(bool loadRootHere) { m_spareTileLoader = StartTileLoader(loadRootHere); }
  // Every worker of every loader is asked to stop; nothing waits.
  void RequestStop();
  // Every loader stops (waiting for its workers) and goes.
  void StopTileLoaders();
  // The loaders stop and go, then the scene assets.
  void ReleaseLoadersAndAssets();
  // The highlighted state is forgotten and the thumbnail's quad goes.
  void ReleaseFrameState();
  // Calls the function with the loader of every device that drew (not
  // the spare one).
  template <typename Function>
  void ForEachTileLoader(Function function)
  {
    for (auto& [number, loader] : m_tileLoaders) function(*loader);
  }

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

  // ---- The frame's state, for the view, the parts and the tests ----------
  // The pane's image-area element of the last frame (null before it).
  Rocket::Core::Element* GetElement() const { return m_element; }
  // The first frame's set-up is still to come.
  bool IsFirstFramePending() const { return m_firstFrame; }
  // The last frame drew every visible tile with a current texture.
  bool WasLastFrameComplete() const { return m_lastComplete; }
  std::int32_t GetHighlightFrame() const { return m_highlightFrame; }
  const qixAnnotationState* GetHighlightedState() const { return m_highlightedState; }
  std::int32_t GetFrameCount() const { return m_frameCounter; }
  // Frames whose scene requests went to the tile loader (none while an
  // export runs).
  std::int32_t GetRequestFrameCount() const { return m_requestFrames; }

 private:
  std::unique_ptr<qixvTileLoader> StartTileLoader(bool loadRootHere);
  void FirstFrameSetup(qixvRenderDevice& device);
  void PrepareSceneRenderer(qixvSceneRenderer& renderer, qixvRenderDevice& device);
  void UpdateHighlight();
  void ShowMessage(const char* kind, const qixString& text);

  qixvImageDocument& m_document;
  qixvTextureCache* m_textureCache = nullptr;
  qixPixelFormat m_pixelFormat;
  qixvRenderDevice* m_currentDevice = nullptr;
  Rocket::Core::Element* m_element = nullptr;
  // Device resources: declared before the loaders, so that they go after.
  std::unique_ptr<qixvVertexBuffer> m_overviewQuad;
  qixvSize m_overviewSize;
  std::map<std::int32_t, std::unique_ptr<qixvSceneRendererAssets>> m_sceneAssets;
  qixvSceneRendererAssets* m_currentSceneAssets = nullptr;
  std::map<std::int32_t, std::unique_ptr<qixvTileLoader>> m_tileLoaders;
  qixvTileLoader* m_currentTileLoader = nullptr;
  std::unique_ptr<qixvTileLoader> m_spareTileLoader;
  bool m_firstFrame = true;
  bool m_closeRequested = false;
  bool m_lastComplete = false;
  std::int32_t m_highlightFrame = -1;
  const qixAnnotationState* m_highlightedState = nullptr;
  std::int32_t m_frameCounter = 0;
  std::int32_t m_requestFrames = 0;
  // RequestTilesAt: the position, the frames left, and whether this
  // frame's requests were that position's.
  qixPosition m_aheadPosition;
  std::int32_t m_aheadFrames = 0;
  bool m_requestedAhead = false;
  std::size_t m_uploadBudget = 0;
  std::int32_t m_loadBudget = 0;
};
