#pragma once
// qixvToolPointer: the view's tool while nothing is drawn, edited or
// placed. Left drags pan (with inertia at the end), the wheel zooms
// (stepped or continuous), a double click zooms in two times, a right drag
// of 13 pixels or more zooms to the rectangle drawn along the view axes
// (shorter ones open the context menu), the middle button starts the
// joystick pan, the synchronisation points are hovered and dragged, and a
// state that follows the pointer is carried and dropped by a left click.
//
// The view's menus, the overview map and the focal planes are reached
// through the hooks below (empty hooks do nothing). Main thread only.
#include "annotations/qixAnnotationTransform.h"
#include "foundation/qixColor.h"
#include "viewer/annotationtools/qixvTool.h"

#include <functional>
#include <memory>
#include <vector>

class qixImage;
class qixSettingsManager;
class qixvNavigator;
// Context menus (qixvToolPointerMenu.cpp).
class qixvAnnotateMenu;
class qixvAnnotationFavouritesManager;
class qixvAnnotationMenu;
class qixvImageDocument;
class qixvMap;
class qixvMenu;
class qixvSyncPointMenu;
namespace Rocket::Core {
class Element;
}

// A new state holding a rectangle annotation over the integer rectangle
// (left, top, right, bottom) in the transform, in the colour.
std::unique_ptr<qixvState> MakeRectangleState(const qixRect& rectangle, const qixAnnotationTransform& transform,
                                              const qixColor& colour);

class qixvToolPointer final : public qixvTool {
 public:
  // readFlag answers a boolean setting by id with its default.
  qixvToolPointer(qixvToolManager& manager, std::function<bool(int id, bool fallback)> readFlag);
  ~qixvToolPointer() override;

  void Activate(std::int32_t, qixvToolConstructParams*) override {}
  void Deactivate(std::int32_t) override {}
  void Reactivate(qixvToolConstructParams*) override {}
  std::int32_t GetToolId() const override { return qixvToolPointerId; }
  std::optional<qixPointF> GetDragAnchor() const override;

  void OnWheel(const qixPoint& panePoint, const qixPointF& imagePoint, std::int32_t wheelDelta,
               std::int32_t modifiers, bool anchored) override;
  void OnMouseMove(const qixvPointerEvent& event) override;
  void OnMouseDown(const qixvPointerEvent& event) override;
  void OnMouseUp(const qixvPointerEvent& event) override;
  void OnClick(const qixvPointerEvent& event) override;
  void OnDoubleClick(const qixvPointerEvent& event) override;
  void OnDragStart(const qixvPointerEvent& event) override;
  void OnDrag(const qixvPointerEvent& event) override;
  void OnDragEnd(const qixvPointerEvent& event) override;

  // Appends the zoom rectangle's four corners (start, side corner, end,
  // side corner) and answers its opacity; outside a right drag every call
  // fades it by 1/32.
  float GetZoomRectangle(std::vector<qixPointF>& vertices);
  // The highlight of the selected sub-region (replacing the last), or none
  // with an empty document.
  void SetRegionHighlight(const qixRect& rectangle, qixvDocument* document);
  void ClearRegionHighlight() { m_regionHighlight.reset(); }
  qixvState* GetRegionHighlight() const { return m_regionHighlight.get(); }
  std::int32_t GetHoveredSyncPoint() const { return m_hoveredSyncPoint; }
  bool IsPanDragging() const { return m_panDrag; }
  bool IsMapDragging() const { return m_mapLeftDrag || m_mapRightDrag; }

  // Hooks: the context menu at a pane point; a focal-plane step (+1 or -1)
  // of the image document; the focal plane chosen at an image point.
  std::function<void(const qixPoint& panePoint, const qixPointF& imagePoint)> openContextMenu;
  std::function<void(std::int32_t step)> stepFocus;
  std::function<void(const qixPoint& imagePoint)> focusAtPoint;

  // ---- Context menus and their commands (qixvToolPointerMenu.cpp) -------
  // A right click (or a short right drag) opens the annotation menu of the
  // annotation under the point, else the annotate menu, or the sync-point
  // menu over a hovered synchronisation point; the menus report to
  // OnMenuItem. The hook openContextMenu above, when set, replaces this.
  // The menus are made at the first opening once the manager has a UI
  // context; without an image document nothing opens.
  void OpenContextMenu(const qixPoint& panePoint, const qixPointF& imagePoint);
  // Carries out a command word of the menus for the active image document
  // (see the file comment of qixvToolPointerMenu.cpp); the button is the
  // one the entry was chosen with (0 left, 1 right). Without an image
  // document nothing happens. The context state is cleared afterwards.
  void OnMenuItem(qixvMenu* menu, const qixString& word, std::int32_t button, Rocket::Core::Element* target,
                  Rocket::Core::Element* current);
  void OnMenuClosed();
  // The state the annotation menu acts on (borrowed; forgotten when the
  // state is destroyed). The annotation list sets it when it opens the
  // annotation menu for a row.
  void SetContextState(qixvState* state);
  qixvState* GetContextState() const;
  // The menus, made on first use (never null).
  qixvAnnotateMenu& GetAnnotateMenu();
  qixvAnnotationMenu& GetAnnotationMenu();
  qixvSyncPointMenu& GetSyncPointMenu();
  // The view's favourites (borrowed; set by the view before the first
  // opening; null: no favourites entry).
  qixvAnnotationFavouritesManager* favourites = nullptr;
  // What the commands open in the view (empty hooks do nothing):
  // "menusignin" the sign-in window for the document's server slide;
  // "annobydim" the annotation size window; "exportreport" the report
  // dialog; "editannotation" the annotation details window;
  // "saveannotation" the favourites' name box for the state.
  struct MenuWindows {
    std::function<void(qixvImageDocument& document)> signIn;
    std::function<void()> annotationSize;
    std::function<void(qixvImageDocument& document)> exportReport;
    std::function<void(qixvImageDocument& document, qixvState& state)> annotationDetails;
    std::function<void(qixvState& state)> saveFavourite;
  };
  MenuWindows menuWindows;

 private:
  struct ContextMenus;
  struct ContextMenusDeleter {
    void operator()(ContextMenus* menus) const;
  };
  ContextMenus& Menus();
  void RunMenuCommand(qixvImageDocument& document, qixvMenu* menu, const qixString& word, std::int32_t button,
                      Rocket::Core::Element* target);
  void PrepareAnnotateMenu(qixvImageDocument& document, const qixPointF& imagePoint);
  // The favourites' part of the commands.
  void SaveFavourite(qixvState& state);
  qixvAnnotationFavouritesManager* Favourites();
  void RemoveFavourite(const qixString& word);
  void ActivateFavourite(const qixString& word);
  void SetFavouriteShortcut(qixvMenu* menu, const qixString& word);
  std::unique_ptr<ContextMenus, ContextMenusDeleter> m_menus;
  // ---- End of the context menus -----------------------------------------

 private:
  qixvNavigator* Navigator() const;
  void UserTookOver(qixvNavigator& navigator) const;
  void StartPanTool(const qixPoint& panePoint);
  void DropCurrentState();
  // The overview map of the document under the pointer (else the active
  // one), or null.
  qixvMap* Map() const;
  // Whether the pane point lies on that map's picture of the slide, with
  // the image point under it.
  bool OnMap(const qixPoint& panePoint, qixPointF& image) const;
  // One drag event of a map drag.
  void FollowMapDrag(qixvNavigator& navigator, const qixPoint& panePoint);

  // Drags that started on the overview map: a left drag moves the view
  // with the pointer, a right drag shows the rectangle drawn on the map.
  bool m_mapLeftDrag = false;
  bool m_mapRightDrag = false;
  bool m_rightDragZoom = false;
  bool m_panDrag = false;
  bool m_doubleClickZoom = false;
  qixPoint m_dragStartPane;
  qixPointF m_dragStartImage;
  qixPointF m_dragEndImage;
  float m_rectangleAlpha = 0.0f;
  std::int32_t m_hoveredSyncPoint = -1;
  qixvNavigator* m_syncDrag = nullptr;
  std::unique_ptr<qixvState> m_regionHighlight;
  std::function<bool(int, bool)> m_readFlag;

  // --- Keyboard shortcuts (qixvToolPointerKeys.cpp) ----------------------
  // Keys are the GUI's key identifiers; modifiers the view's bits (0x1
  // Ctrl, 0x2 Shift, 0x4 Alt, 0x80/0x100/0x200/0x400 Left/Right/Up/Down
  // held). The keys drive the navigator of the active document (else the
  // pointer document's) and ask the rest of the active document.
 public:
  // What the keys ask of a document besides its navigator. The image
  // document is reached through an adapter of the tool; other documents
  // may offer it themselves.
  class KeyTarget {
   public:
    static constexpr std::int32_t kExportImageRight = 0x4;
    static constexpr std::int32_t kCopyRight = 0x8;
    static constexpr std::int32_t kExportAnnotationsRight = 0x20;
    virtual ~KeyTarget() = default;
    // The rights of a slide: none of the three when its metadata denies
    // copy and export, all of them otherwise (a file slide, or no image).
    static std::int32_t RightsOfImage(qixImage* image);
    // The rights bits above that the slide grants.
    virtual std::int32_t GetRights() = 0;
    // "|clipboard|", or empty for the export window.
    virtual void ExportImage(const qixString& target) = 0;
    virtual void ExportAnnotations() = 0;
    // An annotation from the clipboard that follows the pointer.
    virtual void PasteAnnotation() = 0;
    // The review settings for the whole image; startAtOnce starts the
    // review with the window's current settings.
    virtual void OpenReviewSettings(bool startAtOnce) = 0;
    virtual void StepFocus(std::int32_t delta) = 0;
    virtual void StepReviewPlayer(std::int32_t delta) = 0;
    // The objective magnifications of the lens widget's buttons; none
    // without a lens widget.
    virtual std::optional<std::vector<float>> GetLensMagnifications() = 0;
    // Shows the scan's focus points, or hides them when shown.
    virtual void ToggleScanFocusPoints() = 0;
    // The document reports the request at its next frame; its tab closes it.
    virtual void RequestClose() = 0;
  };

  void OnKeyDown(std::int32_t key, std::int32_t modifiers) override;
  void OnKeyUp(std::int32_t key, std::int32_t modifiers) override;
  // The continuous pan of the held arrow keys, 10 pane pixels a frame (20
  // with Shift), opposite keys cancelling; none while Ctrl or Alt is held
  // and nothing at all with fixed arrow keys.
  void UpdateArrowPan(std::int32_t modifiers);

  // The settings the keys read and toggle (borrowed). Null: booleans come
  // from the read hook, other values are their defaults and toggles are
  // dropped.
  qixSettingsManager* keySettings = nullptr;
  // Tab over an image without sub-regions: the file after the active
  // image's file in the browser's listing (before it with previous).
  std::function<void(bool previous)> openNeighbourFile;

 private:
  qixvNavigator* KeyNavigator() const;
  bool ReadKeyFlag(int id, bool fallback) const;
  void ToggleKeySetting(int id);
  void FitSubRegionOrImage(qixvNavigator& navigator);
  void LensZoom(qixvNavigator& navigator, std::int32_t digit);
  void QuarterTurn(qixvNavigator& navigator, std::int32_t modifiers);
  void ArrowKeyDown(qixvNavigator& navigator, std::int32_t key, std::int32_t modifiers);
  void StepSubRegion(bool backwards);
  void CopyOrExport(std::int32_t key, std::int32_t modifiers);
};
