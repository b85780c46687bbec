#pragma once
// qixvView: the root of everything drawn in one top-level window. The view
// owns the window's UI context, its GUI windows (qixvWindowSet), the window
// menu, the tabs with their documents, the logos and texture pool its
// documents draw with, the tab-deletion thread and the input-method handler
// of its window.
//
// Life cycle: constructed with the application and its services (the
// tab-deletion thread starts); Attach (the window and its render device
// exist) and Initialise (client size): the context, the GUI windows, the
// logos and one empty tab; Render once per main-loop pass; Detach (or the
// destructor) lets go of everything that belongs to the device or context.
//
// Tabs: numbered from the last tab's number plus one (0 for the first). A
// closed tab leaves the strip, releases its documents and elements on the
// main thread (qixvTab::CleanUp) and goes to the deletion thread; closing
// the only tab closes the window, and the tab is deleted with the view.
//
// The frame (Render): the URL opener's queue is worked off (the command
// runner's "open" goes there, placed automatically); then the current
// tab's panes, the GUI in two layers with the tab's overlays between them,
// the tooltip, a pending capture, the tiles asked for, and the present.
// Captures: request 1 (image copy or export) is drawn without the GUI
// windows and never presented; request 2 (screenshot) is the frame as
// shown. "|clipboard|" puts the picture on the clipboard; a file is written
// by its ending ("bmp" BMP, "tif"/"tiff" TIFF, "png" PNG, anything else
// JPEG) under a temporary name in its folder and renamed when whole, so a
// failed write leaves no partial file and shows its error.
//
// Members of subsystems that are not part of the program yet (tool manager,
// browser and the other GUI windows, scale bars, graph loader) are absent:
// their calls are skipped. Messages go to the tab strip's message line, and
// are logged and kept for GetMessages.
//
// Main thread only, except the tab-deletion thread (qixvTabDeletionThread).
#include "foundation/qixSettingsManager.h"
#include "foundation/qixTimer.h"
#include "viewer/app/qixvApp.h"
#include "viewer/app/qixvCaptureController.h"
#include "viewer/app/qixvNavigatorAdapter.h"
#include "viewer/app/qixvOpeningService.h"
#include "viewer/app/qixvViewWindowMenu.h"
#include "viewer/app/qixvViewWindowSet.h"
#include "viewer/browser/qixvBrowser.h"
#include "viewer/gui/qixvGoToUrl.h"
#include "viewer/gui/qixvScaleBarElement.h"
#include "viewer/gui/qixvTooltip.h"
#include "viewer/documents/qixvLogos.h"
#include "viewer/documents/qixvMenuListener.h"
#include "viewer/documents/qixvRenderingResources.h"
#include "viewer/gui/qixvTab.h"
#include "viewer/gui/qixvUiView.h"
#include "viewer/render/qixvTextureCache.h"
#include "viewer/windows/qixvImageControls.h"
#include "viewer/windows/qixvSettings.h"
#include "viewer/windows/qixvWindowHost.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class qixServeConnection;
class qixvImeHandler;
class qixvViewGraphs;
class qixvImageDocument;
class qixvTabOverview;
class qixvTabStrip;
class qixvTabStripOwner;
class qixvViewCommands;
class qixvMultiOpenMenu;
class qixvSyncMenu;
class qixvTabMenu;
class qixvToolbar;
class qixvViewToolbarHost;
class qixvToolManager;
class qixvAnnotationFavouritesManager;
class qixvFaveAnnoShortcutMenu;
class qixvToolChangeListener;

// What the view's tooltip shows: markup, minimum width, long delay.
struct qixvTooltipInfo {
  qixString text;
  std::int32_t minimumWidth = 0;
  bool slow = false;
};

// The menus whose items reach the view.
enum class qixvViewMenu { Tab, Window, MultiOpen };

class qixvView final : public qixvAppView,
                       public qixvTabView,
                       public qixvUiView,
                       public qixSettingsChangeListener,
                       public qixvDocumentEventListener,
                       public qixvMenuListener,
                       public qixvSettingsHost,
                       public qixvImageControlsHost,
                       public qixvBrowserHost,
                       public qixvWindowHost {
 public:
  static constexpr const char* kClipboard = qixvCaptureController::kClipboard;
  static constexpr std::int32_t kTooltipFrames = 40;
  static constexpr std::int32_t kSlowTooltipFrames = 80;

  // Registers for settings 11, 61, 38, 62, 37, 77, 88; starts the
  // tab-deletion thread. Both are borrowed.
  qixvView(qixvAppBase& app, qixvAppServices& services);
  ~qixvView() override;
  qixvView(const qixvView&) = delete;
  qixvView& operator=(const qixvView&) = delete;

  // Set-up without a system window (tests, and the window's path through
  // Attach and Initialise): stores the window and device, builds the UI
  // context, the GUI windows, the logos and the first tab.
  void Setup(qixvWindow& window, qixvRenderDevice& device, int width, int height);

  // ---- qixvAppView ------------------------------------------------------
  void Attach(qixvWin32Window& window) override;
  void Detach() override;
  qixvCommandView* GetCommandTarget() override;
  qixvDocument* GetActiveDocument() override;
  // The active image document's navigator, for the 3D mouse; null without one.
  qixvNavigatorTarget* GetNavigator() override;
  void ShowBrowser() override;
  void RefreshScreensPage() override;
  bool IsBusy() override;
  // Whether the next frames must be drawn (anything moving or loading);
  // IsBusy also while windows wait to be made.
  bool NeedsFrames();
  int GetPollMs() override;
  bool ExitRequested() override { return m_exitRequested; }

  // ---- qixvSettingsHost (qixvViewSettingsHost.cpp) ---------------------
  qixvWindowLayoutManager* GetSettingsLayoutManager() override;
  void SaveSettingsLayout() override;
  void RefreshFullScreen() override;
  void ShowSettingsMessage(const qixString& kind, const qixString& text) override;
  qixvBrowser* GetSettingsBrowser() override;

  // ---- qixvWindowView ---------------------------------------------------
  void Initialise(qixvWindow& window, int width, int height) override;
  void Render() override;
  void OnResize(int width, int height) override;
  void OnMouseMove(const qixPoint& point, int modifiers) override;
  void OnMouseButtonDown(int button, int modifiers) override;
  void OnKeyDown(int key, int modifiers) override;
  void OnModifiersChanged(int modifiers) override;
  void RequestScreenshot() override;
  void OnAppCommand(int code) override;
  void ShowError(const qixString& kind, const qixException& error) override;
  void ShowMessage(const qixString& kind, const qixString& text) override;
  qixvDocumentReferences* GetToolManager() override;
  bool HasContext() const override { return m_context != nullptr; }
  void ProcessMouseButtonUp(int button, int modifiers) override;
  void ProcessMouseWheel(int delta, int modifiers) override;
  void ProcessTextInput(char32_t character) override;
  void ProcessKeyUp(int key, int modifiers) override;
  qixString GetElementIdAtPoint(float x, float y) override;
  void SetMaximized(bool maximized) override;
  bool HasImageDocument() override;
  bool HasDocuments() override;

  // ---- qixvTabView ------------------------------------------------------
  bool ExportScreen(const qixString& file, const qixvRect& rect) override;
  bool ShowFileDialog(qixString& result, std::int32_t kind, const qixString& titleKey, const qixString& initialName,
                      const qixString& defaultExtension) override;
  void ScheduleUrl(const qixString& url) override;
  bool ScheduleUrlAt(const qixString& url, std::int32_t target) override;
  qixvDocument* GetApplicationDocument() override { return m_app.GetCurrentDocument(); }
  void SetApplicationDocument(qixvDocument* document) override;
  void DocumentRemoved(qixvDocument* document) override;
  // qixvImageControlsHost: the view's graph loader.
  qixvGraphLoader* GetGraphLoader() override;
  void NotifyDocument(std::int32_t kind, qixvDocument* document) override;
  void SetWindowsDocument(qixvDocument* document) override { m_windows.SetCurrentDocument(document); }
  qixvDocument* GetWindowsDocument() override { return m_windows.GetCurrentDocument(); }
  // The slide-image panel follows the view's turn and mirror
  // (qixvViewSlideImage.cpp).
  void UpdateSlideImage(qixImage* image, float angle, bool mirror) override;
  void DesynchroniseWindows() override { DesyncAll(); }
  bool IsBeingDestroyed() override { return m_closing; }
  // The tab strip's height (top) and the main toolbar's width (left) while
  // they are shown: pixels in the bars, dp in the insets.
  qixvPaneBars GetBars() override;
  qixvInsets GetInsets() override;
  void UpdateSyncButton() override;

  // ---- qixvUiView -------------------------------------------------------
  // Cursor ids: "main" 0, "text" 1, "pan" 2, "crosshair" 3, "resizeh" 4,
  // "resizev" 5, "resizetlbr" 6, "resizebltr" 7; other names keep the last.
  // Nothing while the mouse is on the view's border (x 0 or the width, y 0
  // or the height): the window keeps its own cursor there.
  void SetCursorByName(const qixString& name) override;
  void SetWindowButtonState(bool shown, const qixString& name) override;
  // The active pane takes the focus (unless a modal window keeps it).
  void TakeBackFocus() override;

  // ---- qixSettingsChangeListener, qixvDocumentEventListener ------------
  void OnSettingVariantChanged(int id, const qixVariant& value) override;
  void OnAppEvent(const qixvAppEvent& event) override;

  // ---- The slide of the current tab's active pane ------------------------
  void Open(const qixString& path, std::int32_t* loadDone);
  bool HasSlide() const;
  qixPosition GetPosition() const;
  void JumpTo(const qixPosition& position);
  void AnimateTo(const qixPosition& position, int frames);
  void ExportScreen(const qixString& file) { ExportScreen(file, {}); }
  void Exit() { m_exitRequested = true; }

  // ---- Tabs -------------------------------------------------------------
  // A new tab (a copy of source's documents when given), appended and made
  // current; its number.
  std::int32_t NewTab(qixvTab* source = nullptr);
  void SetCurrentTab(qixvTab* tab);
  void CloseTab(qixvTab* tab);
  // Null: nothing.
  void CloseOtherTabs(qixvTab* tab);
  // Queues closing the tab for the next frame (one request at a time).
  void RequestCloseTab(qixvTab* tab);
  qixvTab* GetCurrentTab() const override { return m_currentTab; }
  std::vector<qixvTab*> GetTabs() const;
  // The tab's number, -1 for a tab of no view.
  std::int32_t GetTabNumber(const qixvTab* tab) const;
  // Every non-empty pane document of every tab, tabs in order, panes in order.
  std::vector<qixvDocument*> GetAllDocuments();
  // Joins a conference: a tab whose active document is that conference
  // becomes current (a non-empty object id its image); otherwise the
  // current tab joins when it is one empty pane, else a new tab does
  // (qixvTab::OpenConference; its errors reach the caller).
  void OpenConference(qixServeStandardConnection& connection, const qixString& conferenceId,
                      const qixString& objectId);
  void DesyncAll();

  // ---- Menus ------------------------------------------------------------
  // The window menu, made at the first call, its flags set from the window
  // and the application, its items built.
  qixvWindowMenu& OpenWindowMenu();
  // OpenWindowMenu, then the menu shown modally at the point.
  void ShowWindowMenu(const qixPoint& point);
  qixvWindowMenu* GetWindowMenu() const { return m_windowMenu.get(); }
  // The tab strip (with the message line) and the tab overview; none
  // without a UI context.
  qixvTabStrip* GetTabStrip() const { return m_tabStrip.get(); }
  qixvTabOverview* GetTabOverview() const { return m_tabOverview.get(); }
  void ShowTabOverview();
  // The chosen item of one of the view's menus; the tab menu's items act on
  // `tab` (the tab the menu was opened for; null: the current tab).
  void OnMenuItem(qixvViewMenu menu, const qixString& item, qixvTab* tab = nullptr);
  // The multi-open menu's content: the paths, the position and the pane.
  void SetMultiOpen(std::vector<qixString> paths, std::int32_t position, std::int32_t pane);
  // A click on a tab: button 0 makes it current, button 1 shows the tab
  // menu for it at the point.
  void OnTabClicked(qixvTab* tab, int button, const qixPoint& point);
  // qixvMenuListener: the choices of the tab, multi-open, window and sync
  // menus.
  void OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t button, Rocket::Core::Element* target,
                  Rocket::Core::Element* current) override;
  // The tab menu and the multi-open menu (qixvViewPlacing.cpp): made at the
  // first call with the view as listener, built in the view's context when
  // there is one.
  qixvTabMenu& GetTabMenu();
  qixvMultiOpenMenu& GetMultiOpenMenu();
  // The sync button's menu, shown modally at the point: "sync" the current
  // tab's panes, "syncall" every window.
  qixvSyncMenu& ShowSyncMenu(const qixPoint& point);
  // The tab the tab menu was last shown for.
  qixvTab* GetTabMenuTab() const { return m_tabMenuTab; }

  // ---- Placing documents (qixvViewPlacing.cpp) --------------------------
  // Files dropped on the window at the client point: on the tab strip (one
  // path: a new tab; more: the multi-open menu), else the current tab's.
  void OnFilesDropped(const std::vector<qixString>& paths, const qixPoint& point) override;
  // A browser entry dropped on a pane (position -2 and the pane) or on the
  // tab strip (-1): "multipledrag" offers the ticked entries in the
  // multi-open menu, "file:" entries are placed, others ignored.
  void OnBrowserDrop(Rocket::Core::Element* element, const qixPoint& point, std::int32_t position,
                     std::int32_t pane);
  // The frames the tab strip stays shown for at least (0 without a strip).
  std::int32_t GetTabStripKeepShown() const;

  // ---- Opening ------------------------------------------------------------
  // The one way slides reach the view, with the view's URL opener.
  qixvOpeningService& GetOpening() { return *m_opening; }
  qixvUrlOpener& GetUrlOpener() { return m_opening->GetUrlOpener(); }
  // The view's browser window, made now if it still waits; none without
  // the windows.
  qixvBrowser* GetBrowser() const;
  // The browser if it has been made (making it takes a while): none otherwise.
  qixvBrowser* GetMadeBrowser() const;
  qixServeConnectionManager* GetServeConnections() override;
  void SetDropFolder(const qixString& folder) override { m_opening->SetBrowserPendingFolder(folder); }
  qixString GetBrowserPendingFolder() const override { return m_opening->GetBrowserPendingFolder(); }
  // Tip 0 when the browser lists the opened path beside the old slide.
  void OfferNeighbourTip(qixvDocument* old, const qixString& opened) override;
  // The slides ticked in the browser, in the order they were ticked.
  std::vector<qixString> GetTickedPaths() override;
  // qixvBrowserHost: the browser toolbar's go-to-location, open dialog,
  // opening in the active pane and account menu.
  void ShowGoToUrl(const qixString& location) override;
  qixString ChooseSlideFile(const qixString& titleKey) override;
  bool OpenInActivePane(const qixString& path) override;
  void ShowAccountMenu(std::unique_ptr<qixvMenu>& menu, qixvMenuListener* listener, Rocket::Core::Context* context,
                       std::int32_t x, std::int32_t y, const qixString& location) override;
  // qixvTabView: drops and new tabs asked for by a tab.
  void DropOnPane(Rocket::Core::Element* dragged, std::int32_t x, std::int32_t y, std::int32_t pane) override;
  void OfferMultiOpen(const std::vector<qixString>& paths, std::int32_t position, std::int32_t pane, std::int32_t x,
                      std::int32_t y) override;
  void PlaceInNewTab(const std::vector<qixString>& paths) override;

  // ---- Captures and tooltips (the render pass) --------------------------
  qixvTooltipInfo GetTooltip();
  // The frame itself, without Render's error boundary.
  void RenderFrame();
  // The render pass's sign-in prompt: the sign-in window for the first
  // connection that asks for a sign-in and was not cancelled, unless the
  // window is shown already (qixvViewSignIn.cpp).
  void PromptForSignIn();
  // The sign-in window for a connection (null: nothing).
  void ShowSignIn(const std::shared_ptr<qixServeConnection>& connection);

  // ---- State for the tests and the window -------------------------------
  Rocket::Core::Context* GetContext() const { return m_context; }
  qixvWindowSet& GetWindowSet() { return m_windows; }
  // qixvWindowHost
  qixvGuiDocument* FindWindow(const qixString& name) const override { return m_windows.Find(name); }
  qixvWindow* GetWindow() const { return m_window; }
  qixvRenderDevice* GetDevice() const { return m_device; }
  std::int32_t GetCursorId() const { return m_cursorId; }
  // The capture the next frame takes.
  qixvCaptureController& GetCapture() { return m_capture; }
  bool IsTooltipShown() const { return m_tooltipShown; }
  // The tooltip document; none without a UI context or "tooltip.rml".
  qixvTooltip* GetTooltipWindow() const { return m_tooltip.get(); }
  const qixvTooltipInfo& GetShownTooltip() const { return m_shownTooltip; }
  bool IsStartupLogged() const { return m_startupLogged; }
  std::int32_t GetPresentedFrames() const { return m_presentedFrames; }
  qixvTabDeletionThread* GetDeletionThread() const { return m_deletion.get(); }
  qixvImeHandler* GetImeHandler() const { return m_ime.get(); }
  qixvTextureCache* GetTextureCache() const { return m_cache.get(); }
  qixvToolbar* GetToolbar() const { return m_toolbar.get(); }
  // Favourite annotations (qixvViewFavourites.cpp): the view's favourites,
  // loaded when the view is made; the toolbar's shortcut menu at a point
  // (made on first use, the toolbar its listener) and its choices.
  qixvAnnotationFavouritesManager* GetFavourites() const { return m_favourites.get(); }
  void ShowFavouriteShortcutMenu(std::int32_t x, std::int32_t y);
  void OnFavouriteShortcutItem(const qixString& itemId);
  qixvImageDocument* GetSlideDocument() const;
  // Gives the keyboard focus to the current tab's active pane.
  void FocusActivePane() override;
  // The messages shown (kind, text), oldest first; at most 64 kept.
  struct Message {
    qixString kind;
    qixString text;
  };
  const std::deque<Message>& GetMessages() const { return m_messages; }

  // ---- The view's tools (qixvViewToolWiring.cpp) ---------------------------
  qixvToolManager* GetTools() const override { return m_tools.get(); }
  // The cursor for the window: the current tool's while it overrides the
  // cursor and the pointer is over a document, else the GUI's.
  std::int32_t GetEffectiveCursor() const;
  // Touch gestures (window pixels) go to the current tool.
  void OnGestureZoom(const qixPoint& point, std::int32_t distance, bool begin) override;
  void OnGestureRotate(const qixPoint& point, double degrees) override;

 private:
  struct TabEntry {
    std::unique_ptr<qixvTab> tab;
    std::int32_t number = 0;
  };

  void BuildInterface();
  void BuildToolbar();
  std::int32_t ToolbarPixels() const;
  void ReleaseTab(std::unique_ptr<qixvTab> tab);
  std::vector<TabEntry>::iterator FindTab(const qixvTab* tab);
  void RenderGui();
  void CreateTabStrip();  // qixvViewTabStrip.cpp, as the strip's operations
  void UpdateTabStrip();
  // What the strip's auto-hide decides on.
  struct AutoHideInputs {
    bool modal = false;
    bool overlay = false;
    std::int32_t images = 0;
  };
  AutoHideInputs GetAutoHideInputs() const;
  // The strip still moves, or its auto-hide would decide otherwise now than
  // in the last frame: more frames are needed.
  bool IsTabStripMoving() const;
  void ToggleWindow(const char* name);
  void ToggleSync();
  void CycleScaleBar(bool ctrl);
  // Ctrl+R: the report dialog for the active image document when it holds
  // an annotation that is not a count mark.
  void OpenReportForActive();
  bool IsModalFocus() const;
  bool IsTextFocus() const;
  // Whether the focus lies in one of the current tab's panes.
  bool IsPaneFocus() const;
  qixvRect DocumentArea() const;
  std::int32_t TabStripHeightPixels() const;
  bool ProcessCloseRequest();
  void PassKeyToContext(int key, int modifiers);
  void BuildFavourites();
  // The tools meet the view: focus hooks, the toolbar's listener.
  void WireTools();
  // Tab and Shift+Tab over a slide without sub-regions step through the
  // browser's listing (qixvViewBrowser.cpp).
  void WireBrowserNeighbours();
  // The sign-in window meets the view: its warnings, "menusignin".
  void WireSignIn();
  // Per frame: the active document told to the tools, the tool's cursor.
  void UpdateTools();

  qixvAppBase& m_app;
  qixvAppServices& m_services;
  qixvWindow* m_window = nullptr;
  qixvWin32Window* m_systemWindow = nullptr;
  qixvRenderDevice* m_device = nullptr;
  Rocket::Core::Context* m_context = nullptr;
  qixSize m_size;

  std::unique_ptr<qixvTextureCache> m_cache;
  qixvRenderingResources m_resources;
  qixvLogos m_logos;
  std::unique_ptr<qixvTabDeletionThread> m_deletion;
  std::vector<TabEntry> m_tabs;
  qixvTab* m_currentTab = nullptr;
  qixvTab* m_closeRequest = nullptr;
  bool m_closing = false;
  bool m_detached = false;

  qixvWindowSet m_windows;
  // The window set for the documents' parts; emptied when the view goes.
  std::shared_ptr<qixvWindowSet*> m_windowsCell = std::make_shared<qixvWindowSet*>(&m_windows);
  // The view's graph loader and annotation graphs; documents reach them
  // while the view lives.
  std::shared_ptr<qixvViewGraphs> m_graphs;
  // The scale bar being dragged; shared with the panes' bar maker.
  std::shared_ptr<qixvScaleBarDragRecord> m_scaleBarDrag = std::make_shared<qixvScaleBarDragRecord>();
  std::unique_ptr<qixvWindowMenu> m_windowMenu;
  std::unique_ptr<qixvTabStripOwner> m_stripOwner;
  std::unique_ptr<qixvTabStrip> m_tabStrip;
  std::unique_ptr<qixvTabOverview> m_tabOverview;
  std::unique_ptr<qixvTabMenu> m_tabMenu;
  std::unique_ptr<qixvMultiOpenMenu> m_multiOpenMenu;
  std::unique_ptr<qixvSyncMenu> m_syncMenu;
  qixvTab* m_tabMenuTab = nullptr;
  std::unique_ptr<qixvOpeningService> m_opening;
  qixvNavigatorAdapter m_navigatorTarget;
  std::unique_ptr<qixvImeHandler> m_ime;
  std::unique_ptr<qixvViewToolbarHost> m_toolbarHost;
  std::unique_ptr<qixvToolbar> m_toolbar;
  std::unique_ptr<qixvAnnotationFavouritesManager> m_favourites;  // before the tools, which use it
  std::unique_ptr<qixvFaveAnnoShortcutMenu> m_faveShortcutMenu;
  std::unique_ptr<qixvToolChangeListener> m_toolListener;  // outlives m_tools
  std::unique_ptr<qixvToolManager> m_tools;  // the view's mouse and keyboard tools
  std::int32_t m_shownCursor = -1;  // the cursor last given to the window

  qixString m_lastTooltip;
  std::int32_t m_tooltipFrames = 0;
  bool m_tooltipShown = false;
  qixvTooltipInfo m_shownTooltip;
  std::unique_ptr<qixvTooltip> m_tooltip;

  std::int32_t m_modifiers = 0;
  qixPoint m_mouse;
  qixvCaptureController m_capture{*this};
  bool m_startupLogged = false;
  qixTimer m_startupTimer;
  std::int32_t m_cursorId = 0;
  std::int32_t m_presentedFrames = 0;
  bool m_exitRequested = false;
  std::int32_t m_browserLoad = 0;
  std::deque<Message> m_messages;
  std::unique_ptr<qixvViewCommands> m_commands;
};
