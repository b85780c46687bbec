#pragma once
// qixvAnnotationLayer: the picture of a view's line shapes (those neither
// selected nor edited) kept in a render target of the device, premultiplied
// by its alpha, so that a frame in which they have not changed draws one
// blended quad over the tiles instead of every shape's shadow and line
// (tens of thousands of them for a cell count).
//
// The scene renderer describes each frame by the camera (the position and
// the view's geometry) and the shapes' content (per shape: its address,
// geometry version, colour and alpha, in drawing order), and asks what to
// do (Plan):
//   - kCompose: the layer shows that content for this camera; compose it;
//   - kRedraw: draw every shape into the layer (BeginRedraw, the draws,
//     End), then compose;
//   - kShift: only the position moved, by whole screen pixels: the layer is
//     moved (BeginShift) and the shapes are drawn again only in the
//     rectangles that entered the view (GetExposed, in layer pixels, with
//     the camera of GetLayerPosition), then composed;
//   - kDirect: draw the shapes straight onto the frame (a tilted view, a
//     device whose targets cannot be sampled, or keeping switched off).
// While the view moves by fractions of a pixel (a scale that is not a power
// of two), the layer moves by the nearest whole pixels and is drawn for the
// position it then shows (GetLayerPosition), up to half a pixel from the
// view's; IsExact answers false then, and the first frame at rest draws it
// again for the view's own position.
//
// The targets belong to one device; another device or size makes new ones.
// Main thread only; the targets must go before their device (Clear).
#include "viewer/render/qixPosition.h"
#include "viewer/render/qixvRenderDevice.h"

#include <cstdint>
#include <memory>
#include <vector>

class qixvAnnotationLayer final {
 public:
  enum Plan { kDirect, kCompose, kRedraw, kShift };

  // One shape of the layer as drawn.
  struct Entry {
    const void* item = nullptr;
    std::uint64_t version = 0;
    std::uint32_t colourAlpha = 0;  // 0xAARRGGBB of its line
    bool operator==(const Entry&) const = default;
  };
  // Where the layer lies: the view's position and geometry (the renderer's
  // fields of the same names), and the size of the layer (the viewport's).
  struct Camera {
    qixPosition position;
    qixvSize viewSize;
    std::int32_t viewOffsetX = 0;
    std::int32_t viewOffsetY = 0;
    qixvSize size;
  };

  qixvAnnotationLayer() = default;
  qixvAnnotationLayer(const qixvAnnotationLayer&) = delete;
  qixvAnnotationLayer& operator=(const qixvAnnotationLayer&) = delete;

  // What to do this frame. `content` is taken (the caller's vector is left
  // empty or as it was).
  Plan PlanFrame(qixvRenderDevice& device, const Camera& camera, std::vector<Entry>& content);
  // The position the layer is to show after this frame's plan (the view's
  // own but while it moves by fractions of a pixel).
  const qixPosition& GetLayerPosition() const { return m_layerPosition; }
  // Whether the layer shows the view's own position.
  bool IsExact() const { return m_exact; }

  // kRedraw: draws of the device go into the layer, cleared to transparent,
  // viewport {0, 0, width, height}; false (draw directly instead) when no
  // target could be made.
  bool BeginRedraw(qixvRenderDevice& device);
  // kShift: the kept layer moved into the other target, whose rectangles
  // that entered the view are cleared; draws go there. False as above.
  bool BeginShift(qixvRenderDevice& device);
  // The rectangles of the layer drawn anew after BeginShift.
  const std::vector<qixvRect>& GetExposed() const { return m_exposed; }
  // Back to the device's frame (viewport and matrices are the caller's to
  // set again); the layer is kept.
  void End(qixvRenderDevice& device);
  // Back to the device's frame after a failed draw; the layer is drawn
  // anew next time.
  void Abort();
  // Draws the layer over the rectangle (device pixels, the layer's size);
  // the viewport is left on it, the matrices on the quad's.
  void Compose(qixvRenderDevice& device, const qixvRect& rect);

  // The layer is drawn anew at the next frame.
  void Forget();
  // Drops the targets (before their device goes).
  void Clear();

  // Process-wide: off, every frame draws the shapes directly (for the
  // benchmarks' comparison and the tests). On by default.
  static void SetKeeping(bool on);
  static bool IsKeeping();

  // For the tests: how many times the layer was drawn whole, and moved.
  std::int64_t GetRedrawCount() const { return m_redraws; }
  std::int64_t GetShiftCount() const { return m_shifts; }

 private:
  bool MakeTargets(qixvRenderDevice& device);
  void ClearRects(qixvRenderDevice& device, const std::vector<qixvRect>& rects);
  void DrawTexture(qixvRenderDevice& device, qixvRenderTarget& source, float x, float y, qixvDrawMode mode);

  std::unique_ptr<qixvRenderTarget> m_targets[2];
  int m_front = 0;  // the target that holds the layer
  std::unique_ptr<qixvTexture> m_transparent;
  qixvRenderDevice* m_device = nullptr;
  std::int32_t m_deviceNumber = -1;
  qixvSize m_size;
  bool m_unsupported = false;  // the device's targets cannot be sampled

  bool m_valid = false;  // the front target shows m_content for m_shown
  Camera m_shown;        // the camera the front target was drawn with
  std::vector<Entry> m_content;
  qixPosition m_lastFramePosition;
  bool m_haveLastFrame = false;

  // This frame's plan.
  Camera m_next;
  qixPosition m_layerPosition;
  bool m_exact = true;
  std::int32_t m_shiftX = 0;
  std::int32_t m_shiftY = 0;
  std::vector<qixvRect> m_exposed;
  bool m_drawing = false;

  std::int64_t m_redraws = 0;
  std::int64_t m_shifts = 0;
};
