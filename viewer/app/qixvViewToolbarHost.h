#pragma once
// The main toolbar's host in a view: the current tab and its active pane,
// the GUI windows, the synchronisation of the tab and of the windows, and
// the focal planes of a z-stack slide. The tool manager, the favourites and
// the image document's focus, review and lens operations join here as
// they come; until then those buttons do nothing. Main thread only.
#include "viewer/gui/qixvToolbarHost.h"

class qixvView;

class qixvViewToolbarHost final : public qixvToolbarHost {
 public:
  // The view is borrowed and outlives the host.
  explicit qixvViewToolbarHost(qixvView& view) : m_view(view) {}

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
  // The view's favourites and their shortcut menu (qixvViewFavourites.cpp).
  std::vector<qixvToolbarFavourite> GetFavourites() override;
  void ShowFavouriteShortcutMenu(std::int32_t x, std::int32_t y) override;
  void OnFavouriteShortcutItem(const qixString& itemId) override;

 private:
  qixvView& m_view;
};
