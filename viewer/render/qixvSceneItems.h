#pragma once
// What the scene renderer draws over the slide, seen from the renderer:
// small interfaces that the layers above implement (annotation states, the
// scale bar), so that rendering knows nothing of annotation classes or GUI
// windows.
//
// Main thread only.
#include "foundation/qixGeometry.h"
#include "foundation/qixString.h"
#include "viewer/render/qixvRenderDevice.h"

#include <cstdint>
#include <vector>

namespace Rocket::Core {
class Element;
}
class qixvSceneView;

// A drawable form of an annotation: the vertex buffer and the lengths of
// the consecutive triangle strips in it (both borrowed from the
// annotation; valid until its shape changes).
struct qixvSceneGeometry {
  qixvVertexBuffer* buffer = nullptr;
  const std::vector<std::int32_t>* stripCounts = nullptr;
};

// An annotation as the scene renderer draws it. Line shapes are drawn in
// world space (image pixels from the image centre) with soft line
// profiles, icons in screen space around their anchor with the icon atlas.
class qixvSceneAnnotation {
 public:
  virtual ~qixvSceneAnnotation() = default;

  // False when there is nothing to draw (no shape).
  virtual bool HasSceneShape() const = 0;
  virtual bool IsDrawnInWorldSpace() const = 0;
  // World space: the line geometry for the power-of-two level scale;
  // screen space: the icon geometry, large when selected. An empty buffer
  // when there is nothing to draw. Device failures pass on.
  virtual qixvSceneGeometry GetSceneGeometry(float levelScale, qixvRenderDevice& device, bool selected) = 0;
  // 0x00RRGGBB.
  virtual std::uint32_t GetSceneColour() const = 0;
  // The selection fade: drawing opacity and tag visibility, 0 to 1.
  virtual float GetSceneOpacity() const = 0;
  virtual float GetSceneTagVisibility() const = 0;
  virtual void SetSceneFade(float opacity, float tagVisibility) = 0;
  // Drawn at reduced alpha (not the user's own, or an outline of a core).
  virtual bool IsSceneDimmed() const = 0;
  // The world point an icon is drawn around.
  virtual qixPointF GetSceneAnchor() const = 0;
  // Where the icon was drawn, in pixels of the whole view.
  virtual void StoreSceneScreenPosition(const qixPoint& point) = 0;
  // The world points of the shape's edit handles, in handle order.
  virtual std::vector<qixPointF> GetSceneHandlePoints() const = 0;
  // Places the annotation's title tag (if it has one) under the element at
  // its anchor on the camera's screen and shows it while the tag
  // visibility is above 0.
  virtual void UpdateSceneTag(Rocket::Core::Element* tagElement, const qixvSceneView& camera) = 0;
  // False when the annotation has no tag to place (after UpdateSceneTag).
  virtual bool HasSceneTag() const { return true; }
  // World-space line shapes that may be drawn together with others from
  // one buffer: the version of the shape's geometry, which changes with
  // every change of it and is never that of another shape; 0 for an item
  // drawn on its own (GetSceneGeometry).
  virtual std::uint64_t GetSceneBatchVersion() const { return 0; }
  // What the renderer reads of a gathered item each frame, in one call
  // (tens of thousands of items are asked every frame).
  struct SceneLine {
    std::uint64_t version = 0;  // GetSceneBatchVersion
    std::uint32_t colour = 0;   // GetSceneColour
    float opacity = 1.0f;       // GetSceneOpacity
    bool dimmed = false;        // IsSceneDimmed
  };
  virtual SceneLine GetSceneLine() const
  {
    return {GetSceneBatchVersion(), GetSceneColour(), GetSceneOpacity(), IsSceneDimmed()};
  }
  // For such an item: the line strips for the level scale (as
  // GetSceneGeometry's), appended to `out` with one length per strip;
  // false when there is nothing to draw.
  virtual bool AppendSceneVertices(float levelScale, std::vector<qixvVertex>& out,
                                   std::vector<std::int32_t>& stripCounts) const
  {
    (void)levelScale;
    (void)out;
    (void)stripCounts;
    return false;
  }
};

// The scale bar of a view, placed by the renderer.
class qixvSceneScaleBar {
 public:
  virtual ~qixvSceneScaleBar() = default;
  // The bar's width in pixels and its text ("50 µm").
  virtual void SetLength(std::int32_t width, const qixString& text)
  {
    (void)width;
    (void)text;
  }
  // The bar's top-left corner in pixels of the GUI overlay.
  virtual void SetPosition(std::int32_t x, std::int32_t y)
  {
    (void)x;
    (void)y;
  }
};

// Builds the triangle strip of a polyline of constant width (vertex pairs,
// left then right edge, u 0 to 1 across); count receives how many of the
// returned vertices are used.
using qixvStripBuilder = std::vector<qixvVertex> (*)(const std::vector<qixPointF>& points, float width,
                                                     bool closed, std::int32_t& count);
