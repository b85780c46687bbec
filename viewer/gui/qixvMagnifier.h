#pragma once
// qixvMagnifier: a box over an image pane that shows the slide at two,
// three or four times the view's zoom around the point under the pointer.
// It sits in the top right corner left of the widget column (the user may
// drag it), opens and closes with a growing or shrinking animation, and
// withdraws while the view is zoomed in near its limit (scale below 1.25
// times the minimum scale, no tilt). A right click opens its menu: size,
// zoom, copy to the clipboard, hide.
//
// It has no image data of its own: a navigator of its own holds the
// magnified position, and the picture is drawn by a scene renderer over the
// document's tile loader and assets into the device's viewport narrowed to
// the box; the element only frames it. While the magnified place, the box
// and the slide's display stand still the picture is kept in a render
// target and drawn from there (qixvCachedPicture).
//
// Settings: 74 shown, 75 size (1 small, 2 medium, 3 large), 76 zoom; it
// watches 75, 23, 55, 56, 58, 54, 57, 53 and 99. Pixels are window pixels;
// dp(v) = ceil(v x the UI scale). Main thread only.
#include "foundation/qixSettingsManager.h"
#include "rocket/Core/EventListener.h"
#include "viewer/documents/qixvDocumentOverlays.h"
#include "viewer/documents/qixvMenuListener.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/gui/qixvEventBinding.h"
#include "viewer/gui/qixvMenu.h"
#include "viewer/render/qixvCachedPicture.h"

#include <cstdint>
#include <functional>
#include <vector>

class qixvImageDocument;
class qixvSceneAnnotation;

class qixvMagnifierMenu final : public qixvMenu {
 public:
  explicit qixvMagnifierMenu(qixvMenuListener* listener) : qixvMenu(listener) {}
  void BuildItems() override;

  std::int32_t size = 2;
  std::int32_t zoom = 3;

 private:
  bool m_built = false;
};

class qixvMagnifier final : public qixvDocumentMagnifier,
                            public qixvMenuListener,
                            public Rocket::Core::EventListener,
                            public qixSettingsChangeListener {
 public:
  static constexpr int kShow = 74, kSize = 75, kZoom = 76, kMinScale = 23, kWidgets = 53, kBanner = 99;

  // The view's capture of a rectangle of the next frame to the clipboard
  // (null: copying does nothing).
  using CopyRequest = std::function<void(const qixvRect& rect)>;

  qixvMagnifier(qixvImageDocument& owner, qixSettingsManager* settings, CopyRequest copy = nullptr);
  ~qixvMagnifier() override;

  // qixvDocumentMagnifier
  void Create(Rocket::Core::Element* parent) override;
  void Render(qixvRenderDevice& device, const qixvRect& pane) override;
  bool GetCoveredRect(const qixvRect& pane, qixvRect& rect) override;
  bool IsHovered() const override { return m_hovered || m_dragging; }
  bool IsAnimating() const override { return m_opening || m_closing || (m_closed && !m_hiddenApplied) || m_waiting; }
  bool IsCopyPending() const override { return m_copyPending; }

  void ProcessEvent(Rocket::Core::Event& event) override;
  void OnAttach(Rocket::Core::Element*) override {}
  void OnDetach(Rocket::Core::Element*) override {}
  void OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t button, Rocket::Core::Element* target,
                  Rocket::Core::Element* current) override;
  void OnSettingVariantChanged(int id, const qixVariant& value) override;

  bool IsShown() const;

  // The full size (W, H) of the box for a pane and the size setting.
  static qixSize BoxSize(const qixvSize& pane, std::int32_t size);
  // The zoom factor the setting gives (2 to 4).
  static float ZoomOf(float setting);

  // ---- State, for the view and the tests -------------------------------------
  Rocket::Core::Element* GetElement() const { return m_element; }
  float GetFactor() const { return m_factor; }
  bool IsOpening() const { return m_opening; }
  bool IsClosing() const { return m_closing; }
  bool IsClosed() const { return m_closed; }
  qixPoint GetCentre() const { return m_centre; }
  void SetCentre(const qixPoint& centre) { m_centre = centre; }
  qixSize GetBox() const { return {m_width, m_height}; }
  const qixvRect& GetCopyRect() const { return m_copyRect; }
  const qixvNavigator& GetNavigator() const { return m_navigator; }
  const qixvCachedPicture& GetPicture() const { return m_picture; }
  qixvMagnifierMenu& GetMenu() { return m_menu; }
  std::int32_t Margin() const;

 private:
  std::int32_t Dp(float v) const;
  qixSize WidgetColumn() const;
  bool ReadBool(int id, bool fallback) const;
  float ReadFloat(int id, float fallback) const;
  void Layout(const qixvRect& pane);
  void StateChanges(bool withdrawn);
  // The frame's state: opening and closing, display, layout, the box and
  // the element's place (steps of the frame before the picture); whether a
  // picture is drawn, into m_drawRect.
  bool Prepare(const qixvRect& pane);
  void PlaceMagnifiedView(const qixvRect& pane);
  // The magnified picture into the drawing rectangle, kept or drawn anew.
  void DrawPicture(qixvRenderDevice& device, const qixvRect& draw);
  void KeepClearOfWidgets();
  void KeepClear(qixPoint& p, const qixvRect& r) const;
  void SetDisplay(bool shown);

  qixvImageDocument& m_owner;
  qixSettingsManager* m_settings;
  qixvEventBindingList m_bindings;
  float m_factor = 0.2f;
  bool m_opening = false;
  bool m_closing = false;
  bool m_lastShown = false;
  bool m_initialised = false;
  bool m_lastWithdrawn = false;
  bool m_closed = false;
  bool m_hiddenApplied = true;
  qixvRect m_pane;
  qixPoint m_dragStart;
  qixPoint m_grab;
  bool m_hovered = false;
  bool m_dragging = false;
  bool m_bannerPending = false;
  qixPoint m_centre;
  qixvMagnifierMenu m_menu;
  qixvNavigator m_navigator;
  qixvRect m_copyRect;
  Rocket::Core::Element* m_element = nullptr;
  std::int32_t m_width = 0;
  std::int32_t m_height = 0;
  bool m_layoutDirty = true;
  bool m_copyPending = false;
  // The last picture lacked tiles.
  bool m_waiting = false;
  CopyRequest m_copy;
  qixvCachedPicture m_picture;
  // The annotations the kept picture was drawn with, and their change count.
  std::vector<qixvSceneAnnotation*> m_pictureAnnotations;
  std::uint64_t m_pictureChangeCount = 0;
  // Prepare ran for this frame (Render clears it), for this pane.
  bool m_prepared = false;
  qixvRect m_preparedPane;
  qixvRect m_drawRect;
};
