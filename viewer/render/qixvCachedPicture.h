#pragma once
// qixvCachedPicture: a picture of an on-view widget (the magnifier's
// magnified slide, the overview map's slide) kept in a render target of the
// device, so that a frame in which the picture has not changed draws one
// textured quad instead of the scene behind it (its clear, its tiles and
// their coarser stand-ins).
//
// The owner describes what the picture shows by a key (sizes, the
// position, the display generation and look-up state of the slide: any
// list of numbers) and asks each frame what to do (Plan):
//   - kCompose: the kept picture shows the key and is complete; draw it
//     with Compose;
//   - kDrawKept: the key has stood still since the last frame but the
//     picture is missing or was drawn with tiles missing: draw the scene
//     between BeginDrawing and EndDrawing (into the target), then Compose;
//     after a kept draw that came out with tiles missing, the picture is
//     drawn straight onto the frame (kDrawDirect, the owner telling
//     DrewDirect whether that came out complete) until one comes out
//     complete: composing a target drawn in the same frame makes a device
//     that draws behind the processor (a software rasteriser, a tiled
//     GPU) finish everything drawn so far first, and while tiles are
//     still coming every frame would wait so for a picture it throws away;
//   - kDrawDirect: the key moved since the last frame (the picture changes
//     from frame to frame, as while the view pans under a magnifier that
//     follows it, or while a widget opens): draw the scene straight onto
//     the frame as before, which costs nothing more than drawing it.
// A device whose targets cannot be sampled always gets kDrawDirect.
//
// The target belongs to one device; another device (or another size)
// makes a new one. Forget drops the picture (a new slide, a change the key
// does not show). Main thread only; the target must go before its device.
#include "viewer/render/qixvRenderDevice.h"

#include <memory>
#include <vector>

class qixvCachedPicture {
 public:
  enum Plan { kDrawDirect, kDrawKept, kCompose };
  using Key = std::vector<double>;

  qixvCachedPicture() = default;
  qixvCachedPicture(const qixvCachedPicture&) = delete;
  qixvCachedPicture& operator=(const qixvCachedPicture&) = delete;

  // What to do this frame for a picture of the size showing the key.
  Plan PlanFrame(qixvRenderDevice& device, const qixvSize& size, const Key& key);
  // Draws of the device go into the picture's target, viewport {0, 0,
  // width, height}; false (nothing changed) when no target could be made.
  bool BeginDrawing(qixvRenderDevice& device);
  // Back to the device's frame, whose viewport the caller sets again; the
  // picture is kept, and is drawn again next frame unless complete.
  void EndDrawing(qixvRenderDevice& device, bool complete);
  // After a kDrawDirect of a still key: whether the picture came out with
  // every tile it shows (the next still frame draws it into the target).
  void DrewDirect(bool complete);
  // Draws the kept picture into the rectangle (window pixels, the
  // picture's size) as an opaque quad; the device's viewport is left on
  // the rectangle and its matrices on the quad's.
  void Compose(qixvRenderDevice& device, const qixvRect& rect);
  // The picture is drawn anew at the next frame.
  void Forget();

  // Process-wide: off, every picture is drawn straight onto the frame (for
  // the frame benchmarks' comparison). On by default.
  static void SetKeeping(bool on);
  static bool IsKeeping();

  // For the tests: whether a complete picture is kept, and how many times
  // it was drawn into the target.
  bool IsKept() const { return m_valid; }
  std::int64_t GetDrawCount() const { return m_draws; }

 private:
  std::unique_ptr<qixvRenderTarget> m_target;
  qixvRenderDevice* m_device = nullptr;
  std::int32_t m_deviceNumber = -1;
  qixvSize m_size;
  Key m_key;            // the key of the last frame asked for
  bool m_haveKey = false;
  bool m_valid = false;  // the target shows m_key completely
  bool m_awaitingTiles = false;  // the last kept draw had tiles missing
  std::unique_ptr<qixvVertexBuffer> m_quad;
  qixvSize m_quadSize;
  qixvRectF m_quadTexture;
  std::int64_t m_draws = 0;
};
