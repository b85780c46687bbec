#pragma once
// The main toolbar's host in a view: the current tab and its active pane,
// the GUI windows, the synchronisation of the tab and of the windows, the
// view's tools (pointer and drawing tools; the favourite tool joins with
// the favourites), the image document's focal planes and review, and the
// lens button, which shows and opens the lens widget's list. Main thread
// only.
#include "viewer/gui/qixvFocusWidget.h"
#include "viewer/gui/qixvLensWidget.h"
#include "viewer/gui/qixvToolbarHost.h"

#include <memory>

class qixvTabSet;
class qixvToolSet;
class qixvWindowSet;
struct qixvViewSurface;

class qixvViewToolbarHost final : public qixvToolbarHost {
 public:
  // All borrowed from the view root, which outlives the host: the tools
  // (which own the host), the tabs, the GUI windows and the view's surface.
  qixvViewToolbarHost(qixvToolSet& tools, qixvTabSet& tabs, qixvWindowSet& windows, const qixvViewSurface& surface)
      : m_tools(tools), m_tabs(tabs), m_windows(windows), m_surface(surface)
  {
  }

  void ToggleWindow(const qixString& name) override;
  bool HasCurrentTab() override;
  qixvDocument* GetActiveDocument() override;
  void FocusActivePane() override;
  bool TabCanSynchronise() override;
  bool TabHasSynchroniser() override;
  void StartTabSynchronising() override;
  void StopTabSynchronising() override;
  bool AreWindowsSynchronised() override;
  bool CanSynchroniseWindows() override;
  void SynchroniseWindows() override;
  void DesynchroniseWindows() override;
  bool IsViewBeingDestroyed() override;
  // The layers of a z-stack image, else 1.
  std::int32_t GetFocalPlaneCount(qixvDocument* imageDocument) override;
  // The view's favourites and their shortcut menu (qixvViewToolWiring.cpp).
  std::vector<qixvToolbarFavourite> GetFavourites() override;
  void ShowFavouriteShortcutMenu(std::int32_t x, std::int32_t y) override;
  void OnFavouriteShortcutItem(const qixString& itemId) override;

  // ---- The view's tools and the image document (qixvViewToolWiring.cpp) ----
  // The pointer, or the drawing tool of the kind (sticky when locked).
  void SetTool(const qixvToolbarToolRequest& request) override;
  bool IsCurrentToolLocked() override;
  // The image document's focus index; its steps, the sharpest plane at the
  // view's centre and the plane's depth (or the flattened view) in the
  // button's text, written as the focus widget writes it.
  std::int32_t GetFocusPlane(qixvDocument* imageDocument) override;
  void StepFocus(qixvDocument* imageDocument, std::int32_t delta) override;
  void FocusAtPoint(qixvDocument* imageDocument) override;
  void UpdateFocusText(qixvDocument* imageDocument, std::int32_t plane, Rocket::Core::Element* text) override;
  void OpenReviewSettings(qixvDocument* imageDocument, bool startAtOnce) override;

  // ---- The lens button (qixvViewToolWiring.cpp) ---------------------------
  // The lens widget's text, its menu (choices go to the toolbar, which
  // hands them back to ApplyLensItem) and its zoom.
  void UpdateLensText(qixvDocument* imageDocument, Rocket::Core::Element* text,
                      Rocket::Core::Element* button) override;
  void ShowLensMenu(qixvDocument* imageDocument, std::int32_t x, std::int32_t y) override;
  void ApplyLensItem(qixvDocument* imageDocument, const qixString& itemId) override;
  qixvMenu* GetLensMenu() const { return m_lensMenu.get(); }

 private:
  qixvToolSet& m_tools;
  qixvTabSet& m_tabs;
  qixvWindowSet& m_windows;
  const qixvViewSurface& m_surface;
  std::unique_ptr<qixvLensWidgetBase> m_lens;
  std::unique_ptr<qixvMenu> m_lensMenu;
  qixvFocusWidgetBase m_focusText;
};
