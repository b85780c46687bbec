#pragma once
// qixvView: the root of everything drawn in one top-level window. The view
// owns the window's UI context, the logos and texture pool its documents
// draw with, the input-method handler of its window, and builds the parts
// that each do one part of the work, handing each the siblings it reaches,
// the view's surface (window, device, context, size, pointer) and its
// message line (qixvViewSurface.h); then it only wires and forwards:
//   - the opening service (qixvOpeningService): the one way slides reach
//     the view, with its URL opener;
//   - the tab set (qixvTabSet): the tabs, the tab strip with the message
//     line, the tab overview, the tab, multi-open, sync and window menus and
//     the tab-deletion thread;
//   - the tab host (qixvTabHost): what the tabs ask of their view;
//   - the window set (qixvWindowSet): the GUI windows, with the window set
//     host (qixvWindowSetHost), what they ask of their view;
//   - the tool set (qixvToolSet): the tools, the main toolbar with its host
//     and the favourite annotations;
//   - the render pass (qixvRenderPass): the frame, with the tooltip;
//   - the capture controller (qixvCaptureController): the copy, export or
//     screenshot the next frame takes;
//   - the view commands (qixvViewCommands): what the command runner drives.
// No part holds the view itself.
//
// Life cycle: constructed with the application and its services (the
// tab-deletion thread starts); Attach (the window and its render device
// exist) and Initialise (client size): the context, the GUI windows, the
// logos and one empty tab; Render once per main-loop pass; Detach (or the
// destructor) lets go of everything that belongs to the device or context.
//
// The frame (Render, the render pass): a queued tab close, the URL
// opener's queue (the command runner's "open" goes there, placed
// automatically) and the sign-in prompt; then the current tab's panes, the
// GUI in two layers with the tab's overlays between them, the tooltip, a
// pending capture, the tiles asked for, and the present. An image copy or
// export is drawn without the GUI windows and never presented.
//
// Messages go to the tab strip's message line, and are logged and kept for
// GetMessages.
//
// Main thread only, except the tab-deletion thread (qixvTabDeletionThread).
#include "foundation/qixSettingsManager.h"
#include "foundation/qixTimer.h"
#include "viewer/app/qixvApp.h"
#include "viewer/app/qixvCaptureController.h"
#include "viewer/app/qixvNavigatorAdapter.h"
#include "viewer/app/qixvOpeningService.h"
#include "viewer/app/qixvRenderPass.h"
#include "viewer/app/qixvTabHost.h"
#include "viewer/app/qixvTabSet.h"
#include "viewer/app/qixvToolSet.h"
#include "viewer/app/qixvViewWindowMenu.h"
#include "viewer/tools/qixvViewGraphs.h"
#include "viewer/app/qixvViewSurface.h"
#include "viewer/app/qixvViewWindowSet.h"
#include "viewer/app/qixvWindowSetHost.h"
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

class qixvView final : public qixvAppView, public qixvUiView, public qixvViewMessages {
 public:
  static constexpr const char* kClipboard = qixvCaptureController::kClipboard;
  static constexpr std::int32_t kTooltipFrames = qixvRenderPass::kTooltipFrames;
  static constexpr std::int32_t kSlowTooltipFrames = qixvRenderPass::kSlowTooltipFrames;

  // The tab set registers for settings 11, 61, 38, 62, 37, 77, 88 and
  // starts the tab-deletion thread. Both are borrowed.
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
  // Whether the next frames must be drawn (the render pass's NeedsFrames),
  // or windows wait to be made.
  bool IsBusy() override;
  int GetPollMs() override;
  bool ExitRequested() override { return m_exitRequested; }

  // The application the view belongs to.
  qixvAppBase& GetApp() { return m_app; }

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
  bool HasContext() const override { return m_surface.context != nullptr; }
  void ProcessMouseButtonUp(int button, int modifiers) override;
  void ProcessMouseWheel(int delta, int modifiers) override;
  void ProcessTextInput(char32_t character) override;
  void ProcessKeyUp(int key, int modifiers) override;
  qixString GetElementIdAtPoint(float x, float y) override;
  void SetMaximized(bool maximized) override;
  bool HasImageDocument() override;
  bool HasDocuments() override;

  // A picture of the view into the file (asking for a name when empty).
  bool ExportScreen(const qixString& file, const qixvRect& rect);
  // The view's graph loader.
  qixvGraphLoader* GetGraphLoader();

  // ---- qixvUiView -------------------------------------------------------
  // Cursor ids: "main" 0, "text" 1, "pan" 2, "crosshair" 3, "resizeh" 4,
  // "resizev" 5, "resizetlbr" 6, "resizebltr" 7; other names keep the last.
  // Nothing while the mouse is on the view's border (x 0 or the width, y 0
  // or the height): the window keeps its own cursor there.
  void SetCursorByName(const qixString& name) override;
  void SetWindowButtonState(bool shown, const qixString& name) override;
  // The current tab's active pane takes the keyboard focus.
  void TakeBackFocus() override;

  void Exit() { m_exitRequested = true; }

  // ---- Tabs -------------------------------------------------------------
  // The tabs with their strip, overview and menus.
  qixvTabSet& GetTabSet() { return m_tabs; }
  std::int32_t NewTab(qixvTab* source = nullptr) { return m_tabs.NewTab(source); }
  void OnMenuItem(qixvViewMenu menu, const qixString& item, qixvTab* tab = nullptr)
  {
    m_tabs.OnMenuItem(menu, item, tab);
  }
  // Files dropped on the window at the client point: on the tab strip (one
  // path: a new tab; more: the multi-open menu), else the current tab's
  // (qixvTabSet::OnFilesDropped).
  void OnFilesDropped(const std::vector<qixString>& paths, const qixPoint& point) override;

  // ---- Opening ------------------------------------------------------------
  // The one way slides reach the view, with the view's URL opener.
  qixvOpeningService& GetOpening() { return m_opening; }
  // The folder the browser opens in when it is made.
  void SetDropFolder(const qixString& folder) override;

  // ---- The render pass -------------------------------------------------
  // The frame, its tooltip, its counts and the capture the next frame
  // takes.
  qixvRenderPass& GetRenderPass() { return m_pass; }

  // ---- State for the tests and the window -------------------------------
  Rocket::Core::Context* GetContext() const { return m_surface.context; }
  qixvWindowSet& GetWindowSet() { return m_windows; }
  qixvWindow* GetWindow() const { return m_surface.window; }
  qixvRenderDevice* GetDevice() const { return m_surface.device; }
  qixvImeHandler* GetImeHandler() const { return m_ime.get(); }
  qixvTextureCache* GetTextureCache() const { return m_cache.get(); }
  // The messages shown (kind, text), oldest first; at most 64 kept.
  struct Message {
    qixString kind;
    qixString text;
  };
  const std::deque<Message>& GetMessages() const { return m_messages; }

  // ---- The view's tools --------------------------------------------------
  // The tool manager, the main toolbar and the favourite annotations.
  qixvToolSet& GetToolSet() { return m_toolSet; }
  // Touch gestures (window pixels) go to the current tool.
  void OnGestureZoom(const qixPoint& point, std::int32_t distance, bool begin) override
  {
    m_toolSet.OnGestureZoom(point, distance, begin);
  }
  void OnGestureRotate(const qixPoint& point, double degrees) override { m_toolSet.OnGestureRotate(point, degrees); }

 private:
  void BuildInterface();

  qixvAppBase& m_app;
  qixvAppServices& m_services;
  qixvWin32Window* m_systemWindow = nullptr;
  // The window, device, context, size and pointer the parts read.
  qixvViewSurface m_surface;

  std::unique_ptr<qixvTextureCache> m_cache;
  qixvRenderingResources m_resources;
  qixvLogos m_logos;
  bool m_detached = false;

  // The view's graph loader and annotation graphs; documents reach them
  // while the view lives.
  std::shared_ptr<qixvViewGraphs> m_graphs = std::make_shared<qixvViewGraphs>();
  // What the GUI windows ask of their view; it outlives them.
  qixvWindowSetHost m_windowHost;
  qixvWindowSet m_windows;
  // The window set for the documents' parts; emptied when the view goes.
  std::shared_ptr<qixvWindowSet*> m_windowsCell = std::make_shared<qixvWindowSet*>(&m_windows);
  // The scale bar being dragged; shared with the panes' bar maker.
  std::shared_ptr<qixvScaleBarDragRecord> m_scaleBarDrag = std::make_shared<qixvScaleBarDragRecord>();
  // The copy, export or screenshot the next frame takes.
  qixvCaptureController m_capture{*this};
  // The parts below borrow each other; each is built with references to
  // its siblings, some of them built after it, and none reaches another
  // before the root's constructor has ended.
  qixvOpeningService m_opening;
  // What the tabs ask of their view; it outlives them.
  qixvTabHost m_tabHost;
  // The tabs' screen export for the documents' magnifiers; emptied when the
  // view goes.
  std::shared_ptr<qixvTabView*> m_screenCell = std::make_shared<qixvTabView*>(&m_tabHost);
  // The tabs, after the graphs they tell of documents that go.
  qixvTabSet m_tabs;
  qixvNavigatorAdapter m_navigatorTarget;
  std::unique_ptr<qixvImeHandler> m_ime;
  // The tools, the toolbar and the favourites (loaded with the view).
  qixvToolSet m_toolSet;
  // The frame: its tooltip, its counts, the start-up time.
  qixvRenderPass m_pass;

  std::int32_t m_modifiers = 0;
  bool m_exitRequested = false;
  std::int32_t m_browserLoad = 0;
  std::deque<Message> m_messages;
  std::unique_ptr<qixvViewCommands> m_commands;
};
