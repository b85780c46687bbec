#pragma once
// qixvMapDocument: a pane turned into an overview map of the slide shown in
// another pane (the empty document's "useasmap"). The map draws the whole
// image of that slide, fitted to the pane and turned and mirrored like its
// view, with an outline two pixels outside the area the other pane shows
// and, when that slide shows it, its track map. Pointing on the map steers
// the other pane:
//   left press            the other view jumps to the point;
//   double click          zooms there to twice the magnification (30 frames);
//   right drag            shows the dragged region (10 frames); made from
//                         the mouse moves, as the UI library drags with the
//                         left button only;
//   wheel                 zooms the other view about its centre, smoothly or,
//                         with "stepmousewheel", by magnification steps; a
//                         turn it does not use (Ctrl held, a zoom limit)
//                         goes to the view's current tool;
//   right click           the map menu (tracking, track map, "hidemap");
//   Escape                closes the map while it shows a slide (an empty
//                         document takes the pane; "hidemap" always does);
//   other keys            the view's current tool, as over a slide.
// The map follows the tab's active pane (in a one-pane tab the application's
// current document), so it stays useful while the user works in the others;
// while the map itself is the active pane it keeps its slide, or, before it
// has shown any, takes the first slide of the tab's visible panes.
//
// The slide document is used only through qixvDocument: its image, its
// navigator, its render state and its track-map control. The map keeps a
// tile loader of its own over that image (the deep levels come from the
// shared texture cache); it is stopped before the slide document goes:
// whoever removes documents calls DocumentGoing first (the view does, for
// every document a tab gives up), and every frame checks the binding again.
//
// The right-click menu is a GUI object; it is made through the maker the
// GUI layer registers (SetMenuMaker) and reads the state the map keeps for
// it (qixvMapMenuState) every time it is shown.
//
// Main thread only; the tile loader's workers read the slide's image.
#include "foundation/qixGeometry.h"
#include "viewer/documents/qixvDocument.h"
#include "viewer/documents/qixvMenuListener.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/render/qixvRenderDevice.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace Rocket::Core {
class Context;
}
class qixvLogos;
class qixvSceneRendererAssets;
class qixvTileLoader;
class qixvTrackMapControl;
class qixvImageTool;

// What the map menu shows: the size ticked (5 small, 4 medium, 3 large, 0
// none), the tracking and track-map ticks, and whether the track-map
// entries are offered at all (something is mapped).
struct qixvMapMenuState {
  float sizeFactor = 0.0f;
  bool tracking = false;
  bool trackMapShown = false;
  bool available = false;
};

// Makes the map menu for its listener; the state is borrowed and outlives
// the menu. Throws qixException for what it cannot make.
using qixvMapMenuMaker =
    std::function<std::unique_ptr<qixvMenuHandle>(qixvMenuListener& listener, const qixvMapMenuState& state)>;

// Geometry shared with other views of a slide.
// {round(x cos a - y sin a), round(x sin a + y cos a)}, a in degrees, each
// rounded half away from zero.
qixPoint RotateIntPoint(const qixPoint& point, float angle);
// The bounding rectangle of the rectangle's four corners turned about the
// origin with RotateIntPoint.
qixvRect RotateRectCorners(const qixvRect& rect, float angle);
// The larger of the two; the first when they are equal.
float LargerOfPair(float a, float b);

class qixvMapDocument final : public qixvDocument, public qixvMenuListener {
 public:
  static constexpr float kWheelFactor = 1.03f;
  static constexpr float kWheelDecay = -0.008f;
  static constexpr std::int32_t kEscapeKey = 81;  // the UI library's identifier
  static constexpr std::int32_t kMaxBackground = 512;
  // Pixels the pointer moves with the right button held before a zoom drag.
  static constexpr std::int32_t kDragThreshold = 3;

  // The GUI's menu maker (process-wide; none: the map has no menu).
  static void SetMenuMaker(qixvMapMenuMaker maker);
  // A document is about to go: every map that shows it lets it go first.
  static void DocumentGoing(qixvDocument* document);

  // All borrowed; the owner outlives the map.
  qixvMapDocument(qixvDocumentContainer& owner, qixvDocumentServices& services, qixvLogos& logos);
  ~qixvMapDocument() override;

  // qixvDocument
  std::unique_ptr<qixvDocument> Clone(qixvDocumentContainer& container) override;
  // Chooses the document to map: the container's current one.
  void Update(qixvRenderDevice& device) override;
  std::int32_t Render(qixvRenderDevice& device, Rocket::Core::Element* element) override;
  void RequestTiles(qixvRenderDevice& device) override;
  qixvDocument* GetImageDocument() override { return m_mapped; }
  qixImage* GetImage(bool) override { return m_image; }
  // The map's own view of the image.
  qixvNavigator* GetPosition() override { return &m_navigator; }
  qixvTileRenderState* GetRenderState() override;
  // "[MapDoc]", or "[MapDoc] - " and the image's title.
  qixString GetTitle() override;
  void RequestStop() override;
  void OnMouseEvent(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t button,
                    std::int32_t modifiers) override;
  void OnMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta, std::int32_t modifiers) override;
  // Escape down closes the map; every other key goes to the view's current
  // tool, and so does a wheel turn the map leaves (Ctrl held, a zoom limit).
  void OnKey(std::int32_t kind, std::int32_t key, std::int32_t modifiers) override;
  bool IsPlaceholder() override { return m_mapped == nullptr; }
  // The empty document made when the map closed (reset flag true), once.
  std::unique_ptr<qixvDocument> GetReplacementDocument(bool& resetElement) override;
  bool ConsumeChanged() override;

  // qixvMenuListener
  void OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t button, Rocket::Core::Element* target,
                  Rocket::Core::Element* current) override;

  // Binds a slide document (one that shows its own image with a navigator),
  // or none; anything else counts as none.
  void SetMappedDocument(qixvDocument* document);
  // kind 1: the document goes away (unbound when it is the mapped one).
  void OnDocumentEvent(std::int32_t kind, qixvDocument* document);

  // Input on the map, in view pixels of the map and image pixels.
  bool HandleMouse(std::int32_t kind, const qixPoint& view, const qixPointF& image, std::int32_t button,
                   std::int32_t modifiers);
  bool HandleWheel(std::int32_t delta, std::int32_t modifiers);
  void ShowMenu(const qixPoint& view);

  // Inspection.
  qixvDocument* GetMappedDocument() const { return m_mapped; }
  qixvNavigator& GetMapNavigator() { return m_navigator; }
  bool IsCloseRequested() const { return m_closeRequested; }
  const qixvMapMenuState& GetMenuState() const { return m_menuState; }
  qixvMenuHandle* GetMenu() const { return m_menu.get(); }
  bool IsZoomDragging() const { return m_zoomDrag; }
  bool IsMenuSuppressed() const { return m_menuSuppressed; }
  const qixPoint& GetLastViewPoint() const { return m_lastView; }
  const qixPointF& GetLastImagePoint() const { return m_lastImage; }
  // The outline of the last frame, image pixels from the centre.
  const std::array<qixPointF, 4>& GetOutline() const { return m_outline; }
  // The image point under a view point of the map.
  qixPointF MapViewToImage(const qixPoint& view) const;

 private:
  void ChooseMapped();
  // The current tool of the view the map's container belongs to, if any.
  qixvImageTool* ViewTool() const;
  void FollowRightDrag(const qixPoint& view, const qixPointF& image);
  // Escape or "hidemap": the empty document that takes the pane is made.
  void RequestClose();
  void ReleaseTiles();
  void CreateMenu(Rocket::Core::Context* context);
  void PlaceBackground(Rocket::Core::Element* element, const qixvRect& viewport);
  void DrawMapped(qixvRenderDevice& device);
  void DrawOutline(qixvRenderDevice& device);
  qixvTrackMapControl* Tracking() const;
  float MappedAngle() const;
  qixPoint MappedCentre() const;

  qixvDocumentServices& m_services;
  qixvLogos& m_logos;
  qixvDocument* m_mapped = nullptr;
  qixImage* m_image = nullptr;
  qixvNavigator* m_mappedNavigator = nullptr;
  qixvNavigator m_navigator;
  qixString m_title;
  bool m_changed = false;
  bool m_closeRequested = false;
  std::unique_ptr<qixvDocument> m_replacement;
  bool m_replacementGiven = false;

  // Drawing.
  qixvRect m_viewport;
  Rocket::Core::Element* m_paneElement = nullptr;
  Rocket::Core::Context* m_context = nullptr;
  std::unique_ptr<qixvTileLoader> m_loader;
  std::unique_ptr<qixvSceneRendererAssets> m_assets;
  qixvRenderDevice* m_device = nullptr;
  std::unique_ptr<qixvVertexBuffer> m_outlineBuffer;
  std::array<qixPointF, 4> m_outline{};
  float m_outlineOpacity = 1.0f;

  // Menu.
  qixvMapMenuState m_menuState;
  std::unique_ptr<qixvMenuHandle> m_menu;
  bool m_menuPending = true;

  // Input.
  qixPoint m_lastView;
  qixPointF m_lastImage;
  bool m_panDrag = false;
  bool m_zoomDrag = false;
  bool m_zoomDragRan = false;
  bool m_menuSuppressed = false;
  bool m_rightReleased = false;
  bool m_rightDown = false;
  qixPoint m_rightDownView;
  qixPointF m_rightDownImage;
  std::int32_t m_pressedButton = -1;
  qixPoint m_dragStartView;
  qixPointF m_dragStartImage;
  qixPointF m_lastDragImage;
};
