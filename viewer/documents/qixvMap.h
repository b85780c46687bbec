#pragma once
// qixvMap: the small overview map in the bottom right corner of an image
// pane. It draws the whole slide (from the coarse levels, through the
// document's tile loader), turned and mirrored like the view, 16 pixels
// from the pane's right and bottom edges, at a third, a quarter or a fifth
// of the pane ("map"/"size": 3 large, 4 medium, 5 small), with the area
// the view shows outlined in red and, when the document shows it, the
// track map over it. The slide's picture is kept in a render target while
// it does not change (qixvCachedPicture) and drawn from there; the track
// map, the outline and the frame are drawn anew each frame. It has no
// element of its own: the pointer tool asks
// it (GetImagePointAt) whether the pointer is on the slide's picture and
// which image point lies there, and opens its menu (ShowMenu).
//
// The image document owns one map and draws it in its overlay pass. The
// menu is a GUI object made through the maker the GUI layer registers
// (SetMenuMaker); without one the map has no menu.
//
// Coordinates: pane points are pixels from the pane's top left; image
// points are full-resolution pixels from the image centre.
// Main thread only.
#include "foundation/qixGeometry.h"
#include "viewer/documents/qixvMapDocument.h"
#include "viewer/documents/qixvMenuListener.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/render/qixvCachedPicture.h"
#include "viewer/render/qixvRenderDevice.h"

#include <cstdint>
#include <memory>

namespace Rocket::Core {
class Context;
}
class qixImage;
class qixSettingsManager;
class qixvImageDocument;

class qixvMap final : public qixvMenuListener {
 public:
  static constexpr int kMapShown = 70;
  // Pixels between the map's box and the pane's right and bottom edges.
  static constexpr std::int32_t kInset = 16;

  // The GUI's maker of the map menu in widget mode (process-wide).
  static void SetMenuMaker(qixvMapMenuMaker maker);

  // The document and settings are borrowed and outlive the map.
  qixvMap(qixvImageDocument& document, qixSettingsManager* settings);
  ~qixvMap() override;
  qixvMap(const qixvMap&) = delete;
  qixvMap& operator=(const qixvMap&) = delete;

  // Reads the size, takes the image (the map's navigator shows the whole
  // image at the fit scale) and marks the map attached.
  void Attach(qixImage* image);
  // Makes the menu in the pane's context once (null: not yet).
  void MakeMenu(Rocket::Core::Context* context);
  bool IsAttached() const { return m_attached; }

  // Once per frame from the document's overlay pass, the viewport set to
  // the pane. Draws nothing unless "map"/"show" is on, the map is attached
  // and no skip frames are left.
  void Render(qixvRenderDevice& device);
  // Before the view's slide is drawn in a frame whose Render follows: the
  // box (window pixels) the map's opaque picture will cover in the pane,
  // false when it draws nothing. Render then uses the view's turn of this
  // call, so the box is the same.
  bool GetCoveredRect(const qixvRect& pane, qixvRect& rect);
  // The map stays hidden for the frames (the full-pane map of the same
  // slide).
  void SetSkipFrames(std::int32_t frames) { m_skipFrames = frames; }

  // The picture's unrotated size for the last frame's pane.
  qixSize GetMapSize() const { return MapSize({m_pane.Width(), m_pane.Height()}, m_drawFactor, m_imageSize); }
  // The box on the pane the map drew into last (the turned picture's
  // bounding box), in pane pixels; empty before the first frame.
  qixvRect GetMapRect() const;
  // Whether the pane point lies on the slide's picture, with the image
  // point under it (false for every point while the map is hidden or not
  // yet drawn).
  bool GetImagePointAt(const qixPoint& panePoint, qixPointF& image) const;

  // The right-click menu at the pane point, its state refreshed first.
  void ShowMenu(const qixPoint& panePoint);
  void OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t button, Rocket::Core::Element* target,
                  Rocket::Core::Element* current) override;
  // Stores the size divisor (3, 4, 5) and writes "map"/"size".
  void SetSize(float factor);
  float GetFactor() const { return m_factor; }
  const qixvNavigator& GetNavigator() const { return m_navigator; }
  // The slide's picture, kept between frames while it does not change.
  const qixvCachedPicture& GetPicture() const { return m_picture; }

  // ---- Geometry, shared with the tests -----------------------------------
  // The pane divided by the factor, fitted to the image's proportions
  // (each side at least 1).
  static qixSize MapSize(const qixSize& pane, float factor, const qixSize& image);
  // The bounding box of the map size turned by the angle (degrees).
  static qixSize TurnedSize(const qixSize& size, float angle);
  // Clips the segment to the image rectangle [-w/2, w/2] x [-h/2, h/2]
  // (integer halves): bottom, top, right, left edge in turn; false when
  // nothing remains.
  static bool ClipSegmentToImage(qixPointF& a, qixPointF& b, const qixSize& image);
  // The index of the line texture for a scale (full-resolution pixels per
  // map pixel): 7 near a power of two, down to 0 towards the next.
  static std::int32_t LineTextureIndex(float scale);

 private:
  // The map's box in the pane for the view's turn.
  qixvRect BoxIn(const qixvRect& pane, float angle, float factor) const;
  void DrawOutline(qixvRenderDevice& device, const qixvSceneRendererAssets& assets);
  void DrawFrame(qixvRenderDevice& device, const qixvSceneRendererAssets& assets);
  bool Shown() const;

  qixvImageDocument& m_document;
  qixSettingsManager* m_settings;
  qixImage* m_image = nullptr;
  qixSize m_imageSize;
  bool m_attached = false;
  float m_factor = 4.0f;
  qixvRect m_pane;
  qixvRect m_mapRect;  // window pixels, empty before the first frame
  std::unique_ptr<qixvVertexBuffer> m_frameBuffer;
  std::int32_t m_frameCount = 0;
  qixSize m_frameBuiltFor;
  float m_frameFactor = 0.0f;
  float m_frameAngle = -1.0f;
  bool m_frameMirror = false;
  std::uint32_t m_frameColour = 0xFF000000u;
  std::unique_ptr<qixvMenuHandle> m_menu;
  bool m_menuFailed = false;
  qixvMapMenuState m_menuState;
  std::int32_t m_skipFrames = 0;
  qixvNavigator m_navigator;
  qixvCachedPicture m_picture;
  bool m_prepared = false;
  float m_preparedAngle = 0.0f;
  float m_preparedFactor = 4.0f;
  // The size divisor the last frame was drawn with.
  float m_drawFactor = 4.0f;
};
