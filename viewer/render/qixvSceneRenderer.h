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
// Over the tiles it draws the overlays the caller filled in
// (qixvSceneOverlays.cpp): the image grid; the annotations, line shapes
// with a drop shadow two pixels down and right and icons at a fixed screen
// size, the others faded while one is selected; the handles of the edited
// annotation; the sync points; the track map; the active tool's outline;
// and it sets the scale bar's length and places the annotation tags.
//
// Main thread only; device and image failures pass on.
#include "viewer/render/qixPosition.h"
#include "viewer/render/qixvAnnotationLayer.h"
#include "viewer/render/qixvRenderDevice.h"
#include "viewer/render/qixvSceneItems.h"
#include "viewer/render/qixvSceneView.h"
#include "viewer/render/qixvTileLoader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
  ~qixvSceneRenderer();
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
  // Device rectangles of the viewport that opaque pictures drawn later in
  // the same frame cover wholly (the magnifier's, the overview map's): the
  // tiles are not drawn there (they are drawn through scissor rectangles
  // around them). The caller's scissor must be off.
  std::vector<qixvRect> coveredRects;
  // The line shapes go through the assets' kept layer (qixvAnnotationLayer):
  // for the one view of a document that draws every frame, not for
  // pictures of other sizes and places (magnifier, export tiles).
  bool keepAnnotationLayer = false;
  // The shapes' change count (qixAnnotation::GetChangeCount) for a view
  // whose every change to its shapes' look bumps it or changes the fields
  // below: a frame of the same count reuses the last frame's reading of
  // the shapes. 0: every shape is read.
  std::uint64_t annotationChangeCount = 0;
  // Which of the assets' kept readings this view keeps
  // (qixvSceneRendererAssets::GetAnnotationWalk).
  std::size_t annotationWalkSlot = 0;

  // --- Overlays (all borrowed; empty or null draws nothing of the kind).
  std::vector<qixvSceneAnnotation*> annotations;  // in drawing order
  qixvSceneAnnotation* selectedAnnotation = nullptr;  // the others fade
  std::int32_t fadeFrame = -1;                        // 0 to 30 while fading, -1 steady
  qixvSceneAnnotation* editedAnnotation = nullptr;    // its handles are drawn
  std::vector<qixPointF> editFrame;                   // four corners, else none
  std::vector<std::int32_t> editHandles;              // handle indices to draw
  std::int32_t highlightedHandle = -1;
  std::vector<qixPointF> syncPoints;  // the first two are drawn (A, B)
  std::int32_t activeSyncPoint = -1;  // drawn large
  // Draws the track map with the camera's matrices; told whether the
  // render waits for complete pictures.
  std::function<void(qixvRenderDevice& device, bool completeOnly)> trackMap;
  bool showTrackMap = false;
  std::vector<qixPointF> toolOutline;  // closed, world points
  float toolOutlineOpacity = 0.0f;
  qixvStripBuilder stripBuilder = nullptr;  // builds the tool outline's strip
  struct Grid {
    float width = 0.0f;  // world pixels; 0 means no grid
    float height = 0.0f;
    std::int32_t spacing = 0;  // physical units
    float originX = 0.0f;
    float originY = 0.0f;
    std::uint32_t colour = 0;  // bytes red, green, blue, alpha in memory order
  } grid;
  std::unique_ptr<qixvVertexBuffer> gridQuad;  // made on first use
  qixvSceneScaleBar* scaleBar = nullptr;
  std::int32_t scaleBarLength = 0;    // screen pixels the bar measures over
  std::int32_t scaleBarMaxWidth = 0;  // widest bar allowed

  // The line profile (0 widest to 7) and power-of-two level scale that
  // lines are drawn with at a view scale.
  static std::int32_t ProfileIndex(float scale, float& levelScale);
  // The physical length a scale bar shows when `length` screen pixels span
  // `distance` physical units and the bar may be at most maxWidth wide: the
  // smallest round length (1, 2.5, 5 x 10^n from 10 to 10^9) not below the
  // distance unless its bar would be too wide; the distance itself below
  // the round lengths.
  static std::int32_t ChooseScaleBarLength(double distance, std::int32_t length, std::int32_t maxWidth);
  // The rectangles minus the hole, as disjoint rectangles (none empty).
  static std::vector<qixvRect> SubtractRect(const std::vector<qixvRect>& from, const qixvRect& hole);
  // Whether a quad (the world rectangle, its texture rectangle on a texture
  // of the size) under the matrix (world to clip space) lands texel for
  // pixel on the viewport's pixel grid: its corners on whole pixels and on
  // texel edges, its sides along the axes and as many pixels long as they
  // hold texels. The nearest texel is then the filtered colour exactly.
  static bool IsTexelForPixel(const qixvMatrix& worldToClip, const qixvRectF& rect, const qixvRectF& texture,
                              const qixvSize& textureSize, const qixvRect& viewport);

  // Outputs of Render.
  std::vector<qixvTileNode*> nowRequests;    // tiles to load
  std::vector<qixvTileNode*> laterRequests;  // tiles to upload
  bool complete = false;                     // every visible tile current
  // False while the kept layer shows the shapes up to half a pixel from
  // where they lie (the view moving by fractions of a pixel): a frame at
  // rest draws them exactly.
  bool annotationLayerExact = true;
  std::vector<qixvTileNode*> selection;      // the nodes the view needs
  std::vector<qixvTileNode*> drawList;       // coarsest first, as drawn
  std::vector<qixvTrackingPair> trackingPairs;
  qixPointF visibleMin;  // world bounding box of the viewport
  qixPointF visibleMax;

 private:
  void Select(qixvTileNode* node, const qixPointF (&quad)[4], const qixvFloat4& eye, const qixvFloat4& target,
              float focal);
  // The tiles of the draw list; worldToClip is the camera's view and
  // projection.
  void DrawTiles(qixvRenderDevice& device, const qixvMatrix& worldToClip);

  // qixvSceneOverlays.cpp
  void DrawGrid(qixvRenderDevice& device);
  void DrawAnnotations(qixvRenderDevice& device, Rocket::Core::Element* tagElement, const qixvSceneView& camera,
                       const qixvMatrix& view, const qixvMatrix& projection);
  // The gathered shapes through the kept layer, composed over the
  // viewport; false (nothing drawn) when they are to be drawn directly.
  bool DrawAnnotationLayer(qixvRenderDevice& device, std::vector<qixvAnnotationLayer::Entry>& content,
                           const qixvRect& whole,
                           const std::function<void(const qixvSceneView&, const qixvRect&)>& drawGathered);
  void DrawAnnotation(qixvRenderDevice& device, qixvSceneAnnotation& item, bool shadow,
                      Rocket::Core::Element* tagElement, bool worldSpace, const qixvSceneView& camera);
  // One step of the selection fade of an item.
  void StepFade(qixvSceneAnnotation& item, bool selected) const;
  void SetScreenMatrices(qixvRenderDevice& device);
  void DrawEditHandles(qixvRenderDevice& device, const qixvSceneView& camera);
  void DrawSyncPoints(qixvRenderDevice& device, const qixvSceneView& camera);
  void DrawToolOutline(qixvRenderDevice& device);
  void UpdateScaleBar();
};
