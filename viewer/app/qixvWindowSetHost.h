#pragma once
// qixvWindowSetHost: what the GUI windows of a view ask of their view
// (qixvWindowHost, qixvSettingsHost, qixvImageControlsHost,
// qixvBrowserHost): the tools, tabs and message line, the settings window's
// layouts and full screen, the image controls' graph loader, and the
// browser's openings, folders and slide servers. The GUI's own calls
// (qixvUiView) go on to the view.
//
// Built by the view root with the siblings it reaches and handed to the
// window set (qixvWindowSet::SetHost), whose windows are given it as their
// view. Main thread only.
#include "viewer/browser/qixvBrowser.h"
#include "viewer/gui/qixvUiView.h"
#include "viewer/windows/qixvImageControls.h"
#include "viewer/windows/qixvSettings.h"
#include "viewer/windows/qixvWindowHost.h"

class qixvAppBase;
class qixvOpeningService;
class qixvTabSet;
class qixvToolSet;
class qixvViewGraphs;
class qixvViewMessages;
class qixvWindowSet;
struct qixvViewSurface;

class qixvWindowSetHost final : public qixvUiView,
                                public qixvWindowHost,
                                public qixvSettingsHost,
                                public qixvImageControlsHost,
                                public qixvBrowserHost {
 public:
  // All borrowed from the view root, which outlives the host.
  struct Links {
    qixvWindowSet& windows;
    // The GUI's calls (cursor, toolbar buttons, focus).
    qixvUiView& view;
    qixvToolSet& tools;
    qixvTabSet& tabs;
    qixvOpeningService& opening;
    const qixvViewSurface& surface;
    qixvViewMessages& messages;
    // The window layouts.
    qixvAppBase& app;
    qixvViewGraphs& graphs;
  };

  explicit qixvWindowSetHost(const Links& links) : m_in(links) {}
  qixvWindowSetHost(const qixvWindowSetHost&) = delete;
  qixvWindowSetHost& operator=(const qixvWindowSetHost&) = delete;

  // ---- qixvUiView: to the view ---------------------------------------------
  void SetCursorByName(const qixString& name) override;
  void SetWindowButtonState(bool shown, const qixString& name) override;
  void TakeBackFocus() override;
  // ---- qixvWindowHost -----------------------------------------------------
  qixvToolManager* GetTools() const override;
  qixvTab* GetCurrentTab() const override;
  qixvDocument* GetActiveDocument() override;
  void FocusActivePane() override;
  qixvGuiDocument* FindWindow(const qixString& name) const override;
  void ShowMessage(const qixString& kind, const qixString& text) override;
  void ShowError(const qixString& kind, const qixException& error) override;
  // ---- qixvSettingsHost ---------------------------------------------------
  qixvWindowLayoutManager* GetSettingsLayoutManager() override;
  void SaveSettingsLayout() override;
  void RefreshFullScreen() override;
  void ShowSettingsMessage(const qixString& kind, const qixString& text) override { ShowMessage(kind, text); }
  qixvBrowser* GetSettingsBrowser() override;
  // ---- qixvImageControlsHost ----------------------------------------------
  qixvGraphLoader* GetGraphLoader() override;
  // ---- qixvBrowserHost (the browser's openings go to the opening) --------
  bool ScheduleUrlAt(const qixString& url, std::int32_t target) override;
  qixServeConnectionManager* GetServeConnections() override;
  void ShowGoToUrl(const qixString& location) override;
  qixString ChooseSlideFile(const qixString& titleKey) override;
  bool OpenInActivePane(const qixString& path) override;
  qixString GetBrowserPendingFolder() const override;
  void ShowAccountMenu(std::unique_ptr<qixvMenu>& menu, qixvMenuListener* listener, Rocket::Core::Context* context,
                       std::int32_t x, std::int32_t y, const qixString& location) override;

 private:
  Links m_in;
};
