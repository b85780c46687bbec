#pragma once
// qixvTabSet: the tabs of one view with their strip, overview and menus.
// The set owns the tabs (in strip order), the tab strip with its message
// line, the tab overview, the tab, multi-open, sync and window menus and the
// tab-deletion thread; what every tab asks of its view is the view's tab
// host (qixvTabHost), which the tabs are given.
//
// Tabs: numbered from the last tab's number plus one (0 for the first). A
// closed tab leaves the strip, releases its documents and elements on the
// main thread (qixvTab::CleanUp) and goes to the deletion thread; closing
// the only tab closes the window, and the tab is deleted with the view.
//
// Drops: files dropped on the tab strip open in a new tab (one) or offer the
// multi-open menu (several); lower, the current tab takes them. A browser
// entry dropped on a pane (position -2 and the pane) or on the strip (-1):
// "multipledrag" offers the ticked entries in the multi-open menu, "file:"
// entries are opened, others ignored. Openings go to the view's opening
// service.
//
// Settings 11, 61 and 62 (the strip's and the toolbar's automatic hiding)
// place the strip again; 37, 38, 77 and 88 take effect later and say so in
// the message line. A document activated elsewhere becomes the current
// tab's active pane when the tab shows it. Main thread only, except the
// deletion thread.
#include "foundation/qixGeometry.h"
#include "foundation/qixSettingsManager.h"
#include "foundation/qixString.h"
#include "viewer/app/qixvApp.h"
#include "viewer/documents/qixvMenuListener.h"
#include "viewer/gui/qixvTab.h"

#include <cstdint>
#include <memory>
#include <vector>

class qixvAppBase;
class qixvAppServices;
class qixvCaptureController;
class qixvLogos;
class qixvOpening;
class qixvMultiOpenMenu;
class qixvRenderingResources;
class qixvSyncMenu;
class qixvTabMenu;
class qixvTabOverview;
class qixvTabStrip;
class qixvTabStripOwner;
class qixvToolSet;
class qixvViewMessages;
class qixvWindowMenu;
class qixvWindowSet;
struct qixvViewSurface;

// The menus whose items reach the view.
enum class qixvViewMenu { Tab, Window, MultiOpen };

class qixvTabSet final : public qixvMenuListener,
                         public qixSettingsChangeListener,
                         public qixvDocumentEventListener {
 public:
  // Everything is borrowed from the view root, which owns the set: the
  // host the tabs are given, the tools (the toolbar beside the strip), the
  // GUI windows, the opening, the capture (the window menu's screenshot),
  // the surface and message line, and what the tabs are built with.
  struct Links {
    qixvTabView& host;
    qixvToolSet& tools;
    qixvWindowSet& windows;
    qixvOpening& opening;
    qixvCaptureController& capture;
    const qixvViewSurface& surface;
    qixvViewMessages& messages;
    qixvAppBase& app;
    qixvAppServices& services;
    qixvRenderingResources& resources;
    qixvLogos& logos;
  };

  explicit qixvTabSet(const Links& links);
  ~qixvTabSet() override;
  qixvTabSet(const qixvTabSet&) = delete;
  qixvTabSet& operator=(const qixvTabSet&) = delete;

  // qixSettingsChangeListener, qixvDocumentEventListener
  void OnSettingVariantChanged(int id, const qixVariant& value) override;
  void OnAppEvent(const qixvAppEvent& event) override;

  // The strip and the overview in the view's context.
  void CreateStrip(Rocket::Core::Context* context);
  // The view goes: the deletion thread's tabs first, then the menus; the
  // tabs release their documents on this thread.
  void BeginClosing();
  void ReleaseTabs();
  void ReleaseStrip();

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
  // The queued close, if any, done now; true when a tab was closed.
  bool ProcessCloseRequest();
  bool HasCloseRequest() const { return m_closeRequest != nullptr; }
  qixvTab* GetCurrentTab() const { return m_currentTab; }
  std::vector<qixvTab*> GetTabs() const;
  // The tab after (or before) the current one, round.
  void StepTab(bool back);
  // The tab's number, -1 for a tab of no view.
  std::int32_t GetTabNumber(const qixvTab* tab) const;
  // Every non-empty pane document of every tab, tabs in order, panes in order.
  std::vector<qixvDocument*> GetAllDocuments();
  qixvTabDeletionThread* GetDeletionThread() const { return m_deletion.get(); }
  bool IsClosing() const { return m_closing; }

  // ---- The strip and the overview ---------------------------------------
  qixvTabStrip* GetTabStrip() const { return m_tabStrip.get(); }
  qixvTabOverview* GetTabOverview() const { return m_tabOverview.get(); }
  void ShowTabOverview();
  // The strip's auto-hide for the mouse at the point (each frame).
  void UpdateStrip(const qixPoint& mouse);
  // The strip still moves, or its auto-hide would decide otherwise now than
  // in the last frame: more frames are needed.
  bool IsStripMoving(const qixPoint& mouse) const;
  // The frames the tab strip stays shown for at least (0 without a strip).
  std::int32_t GetTabStripKeepShown() const;
  // A new tab keeps an automatically hidden strip shown for 180 frames.
  void MakeStripAppear();
  // The strip's height plus one dp, in pixels.
  std::int32_t TabStripHeightPixels() const;

  // ---- Drops ------------------------------------------------------------
  void OnFilesDropped(const std::vector<qixString>& paths, const qixPoint& point);
  void OnBrowserDrop(Rocket::Core::Element* element, const qixPoint& point, std::int32_t position,
                     std::int32_t pane);
  // The multi-open menu's content: the paths, the position and the pane.
  void SetMultiOpen(std::vector<qixString> paths, std::int32_t position, std::int32_t pane);

  // ---- Menus ------------------------------------------------------------
  qixvTabMenu& GetTabMenu();
  qixvMultiOpenMenu& GetMultiOpenMenu();
  qixvSyncMenu& ShowSyncMenu(const qixPoint& point);
  // The window menu, made at the first call, its flags set from the window
  // and the application, its items built.
  qixvWindowMenu& OpenWindowMenu();
  void ShowWindowMenu(const qixPoint& point);
  qixvWindowMenu* GetWindowMenu() const { return m_windowMenu.get(); }
  qixvTab* GetTabMenuTab() const { return m_tabMenuTab; }
  void OnTabClicked(qixvTab* tab, int button, const qixPoint& point);
  // The chosen item of one of the view's menus; the tab menu's items act on
  // `tab` (the tab the menu was opened for; null: the current tab).
  void OnMenuItem(qixvViewMenu menu, const qixString& item, qixvTab* tab = nullptr);
  void OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t button, Rocket::Core::Element* target,
                  Rocket::Core::Element* current) override;
  // The drawing area of the current tab (none without one).
  qixvRect DocumentArea() const;

  // The view's tab host, which every tab is given.
  qixvTabView& GetHost() const { return m_in.host; }
  // The multi-open menu at the point with the paths, for the position and
  // the pane.
  void OfferMultiOpen(const std::vector<qixString>& paths, std::int32_t position, std::int32_t pane, std::int32_t x,
                      std::int32_t y);
  // Unless the view is going, the window ends its synchronisation.
  void DesyncAll();

 private:
  struct TabEntry {
    std::unique_ptr<qixvTab> tab;
    std::int32_t number = 0;
  };
  struct AutoHideInputs {
    bool modal = false;
    bool overlay = false;
    std::int32_t images = 0;
  };

  void ReleaseTab(std::unique_ptr<qixvTab> tab);
  std::vector<TabEntry>::iterator FindTab(const qixvTab* tab);
  AutoHideInputs GetAutoHideInputs() const;
  Rocket::Core::Context* Context() const;

  Links m_in;
  qixvAppBase& m_app;
  qixvAppServices& m_services;
  std::unique_ptr<qixvTabDeletionThread> m_deletion;
  std::vector<TabEntry> m_tabs;
  qixvTab* m_currentTab = nullptr;
  qixvTab* m_closeRequest = nullptr;
  bool m_closing = false;
  std::unique_ptr<qixvTabStripOwner> m_stripOwner;
  std::unique_ptr<qixvTabStrip> m_tabStrip;
  std::unique_ptr<qixvTabOverview> m_tabOverview;
  std::unique_ptr<qixvTabMenu> m_tabMenu;
  std::unique_ptr<qixvMultiOpenMenu> m_multiOpenMenu;
  std::unique_ptr<qixvSyncMenu> m_syncMenu;
  std::unique_ptr<qixvWindowMenu> m_windowMenu;
  qixvTab* m_tabMenuTab = nullptr;
};

// The current tab's active document; none without a current tab.
inline qixvDocument* qixvActiveDocument(const qixvTabSet& tabs)
{
  return tabs.GetCurrentTab() != nullptr ? tabs.GetCurrentTab()->GetActiveDocument() : nullptr;
}
