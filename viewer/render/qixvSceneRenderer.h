#pragma once
// qixvSceneRenderer: draws one view of a slide into the current target of a
// render device - the tiles at the level the view needs, with coarser or
// finer tiles standing in where tiles are not loaded yet - and works out
// which tiles the view needs, nearest first, for the tile loader.
//
// A short-lived value: build one per frame, fill in the fields, call Render
// once, pass the request lists to the loader:
//   qixvSceneRenderer renderer(&loader, &assets);
//   renderer.position = ...; renderer.viewport = {0, 0, w, h};
//   renderer.Render(device, nullptr, qixvSceneRenderer::kDraw);
//   loader.SetRequests(renderer.nowRequests, renderer.laterRequests);
//   loader.ProcessRequests(device, position.x, position.y, atRest);
// `complete` tells afterwards whether every visible tile showed a current
// texture (the scene is finished).
//
// Main thread only; device and image failures pass on.
#include "viewer/documents/qixPosition.h"
#include "viewer/render/qixvRenderDevice.h"
#include "viewer/render/qixvSceneView.h"
#include "viewer/render/qixvTileLoader.h"

#include <cstdint>
#include <vector>

namespace Rocket::Core {
class Element;
}
class qixvSceneRendererAssets;

// World pixels to physical units per axis: physical = pixel x size + offset.
struct qixvPhysicalTransform {
  std::int32_t offsetX = 0;
  std::int32_t offsetY = 0;
  float sizeX = 1.0f;
  float sizeY = 1.0f;
};

class qixvSceneRenderer final {
 public:
  enum Mode : std::int32_t {
    kDraw = 0,          // draw whatever is there
    kDrawComplete = 1,  // draw only when every visible tile is current, else draw nothing
    kRequestsOnly = 2,  // only compute the requests
  };

  // Both borrowed for the renderer's life.
  qixvSceneRenderer(qixvTileLoader* loader, qixvSceneRendererAssets* assets,
                    const qixvPhysicalTransform& physical = {}, bool storeScreenPositions = false);
  ~qixvSceneRenderer() = default;
  qixvSceneRenderer(const qixvSceneRenderer&) = delete;
  qixvSceneRenderer& operator=(const qixvSceneRenderer&) = delete;

  // Renders (see Mode); false only in kDrawComplete while tiles are
  // missing. The tag element holds the GUI parts of the overlays (none
  // skips them).
  bool Render(qixvRenderDevice& device, Rocket::Core::Element* tagElement, std::int32_t mode);

  qixvTileLoader* tileLoader;
  qixvSceneRendererAssets* assets;
  qixvPhysicalTransform physicalTransform;
  bool storeScreenPositions;

  qixPosition position;
  qixvRect viewport;          // the pane's device viewport
  qixvSize viewSize;          // the whole view; {0, 0}: the viewport's size
  std::int32_t viewOffsetX = 0;  // where the viewport lies in the whole view
  std::int32_t viewOffsetY = 0;
  qixvRect overlayRect;
  bool clearBackground = true;

  // Outputs of Render.
  std::vector<qixvTileNode*> nowRequests;    // tiles to load
  std::vector<qixvTileNode*> laterRequests;  // tiles to upload
  bool complete = false;                     // every visible tile current
  std::vector<qixvTileNode*> selection;      // the nodes the view needs
  std::vector<qixvTileNode*> drawList;       // coarsest first, as drawn
  std::vector<qixvTrackingPair> trackingPairs;
  qixPointF visibleMin;  // world bounding box of the viewport
  qixPointF visibleMax;

 private:
  void Select(qixvTileNode* node, const qixPointF (&quad)[4], const qixvFloat4& eye, const qixvFloat4& target,
              float focal);
  void DrawTiles(qixvRenderDevice& device);
};
