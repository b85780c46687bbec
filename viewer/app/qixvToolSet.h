#pragma once
// qixvToolSet: a view's mouse and keyboard tools with what they meet in the
// view: the tool manager and its wiring to the GUI windows (annotation
// details, export report, annotation size, sign-in, tips, the browser's
// neighbouring slides), the main toolbar with its host, and the favourite
// annotations with the toolbar's shortcut menu.
//
// The favourites are made and loaded with the set (with the view); Build
// makes the tool manager once the view has its UI context (or none), and
// BuildToolbar the toolbar in the context. The view lets go of the parts
// in its own order (ReleaseMenus, ReleaseTools, ReleaseToolbar).
//
// The window shows the current tool's cursor while the tool has one of its
// own and the pointer is over a document, else the GUI's. Main thread only.
#include "foundation/qixString.h"
#include "foundation/qixGeometry.h"

#include <cstdint>
#include <memory>

namespace Rocket::Core {
class Context;
}
class qixException;
class qixvTabSet;
class qixvUiView;
class qixvViewMessages;
class qixvWindowSet;
struct qixvViewSurface;
class qixvDocument;
class qixvWindow;
class qixvToolbar;
class qixvViewToolbarHost;
class qixvToolManager;
class qixvToolChangeListener;
class qixvAnnotationFavouritesManager;
class qixvFaveAnnoShortcutMenu;
class qixSettingsManager;

class qixvToolSet final {
 public:
  // All borrowed from the view root, which outlives the set: the GUI
  // windows, the tabs, the view's surface and message line, and the view
  // the toolbar is given (its focus and cursor). The favourites are loaded.
  qixvToolSet(qixvWindowSet& windows, qixvTabSet& tabs, const qixvViewSurface& surface, qixvViewMessages& messages,
              qixvUiView& view, qixSettingsManager* settings);
  ~qixvToolSet();
  qixvToolSet(const qixvToolSet&) = delete;
  qixvToolSet& operator=(const qixvToolSet&) = delete;

  // The tool manager for the context (or none) and its wiring.
  void Build(Rocket::Core::Context* context);
  // The main toolbar in the context; without it (a failed load) the view
  // works on and the message says why.
  void BuildToolbar(Rocket::Core::Context* context);
  void ReleaseMenus();
  void ReleaseTools();
  void ReleaseToolbar();

  qixvToolManager* GetTools() const { return m_tools.get(); }
  qixvToolbar* GetToolbar() const { return m_toolbar.get(); }
  qixvViewToolbarHost* GetToolbarHost() const { return m_toolbarHost.get(); }
  qixvAnnotationFavouritesManager* GetFavourites() const { return m_favourites.get(); }

  // Per frame: the active document told to the tools and the toolbar, the
  // tool's cursor shown.
  void Update(qixvDocument* active, qixvWindow* window);
  // The GUI's cursor by name: "main" 0, "text" 1, "pan" 2, "crosshair" 3,
  // "resizeh" 4, "resizev" 5, "resizetlbr" 6, "resizebltr" 7; other names
  // keep the last. The window shows the effective cursor.
  void SetCursorByName(const qixString& name, qixvWindow* window);
  std::int32_t GetCursorId() const { return m_cursorId; }
  // The cursor for the window: the current tool's while it overrides the
  // cursor and the pointer is over a document, else the GUI's.
  std::int32_t GetEffectiveCursor() const;

  // The toolbar's shortcut menu of favourites at a point (made on first
  // use, the toolbar its listener) and its choices.
  void ShowFavouriteShortcutMenu(std::int32_t x, std::int32_t y);
  void OnFavouriteShortcutItem(const qixString& itemId);

  // Touch gestures (window pixels) go to the current tool.
  void OnGestureZoom(const qixPoint& point, std::int32_t distance, bool begin);
  void OnGestureRotate(const qixPoint& point, double degrees);

 private:
  void BuildFavourites();
  // The tools meet the view: the toolbar's listener, the pointer's menu
  // windows, the drawing tool's tips and colours.
  void WireTools();
  // Tab and Shift+Tab over a slide without sub-regions step through the
  // browser's listing.
  void WireBrowserNeighbours();
  // The pointer menu's "menusignin": the sign-in window for the slide's
  // server.
  void WireSignIn();

  qixvWindowSet& m_windows;
  qixvTabSet& m_tabs;
  const qixvViewSurface& m_surface;
  qixvViewMessages& m_messages;
  qixvUiView& m_view;
  qixSettingsManager* m_settings;
  std::unique_ptr<qixvViewToolbarHost> m_toolbarHost;
  std::unique_ptr<qixvToolbar> m_toolbar;
  std::unique_ptr<qixvAnnotationFavouritesManager> m_favourites;  // before the tools, which use it
  std::unique_ptr<qixvFaveAnnoShortcutMenu> m_faveShortcutMenu;
  std::unique_ptr<qixvToolChangeListener> m_toolListener;  // outlives m_tools
  std::unique_ptr<qixvToolManager> m_tools;
  std::int32_t m_cursorId = 0;      // the GUI's
  std::int32_t m_shownCursor = -1;  // the cursor last given to the window
};
