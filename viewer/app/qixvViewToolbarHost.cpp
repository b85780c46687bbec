/*
 * Answers the toolbar by asking the borrowed tab set, window set and surface anew at each call, so
 * no state is cached here that could go stale. A missing tab or window gives false or no action.
 * Synchronising has two levels: the current tab has its own synchroniser, while the windows are
 * joined through the surface's window.
 */
#include "viewer/app/qixvViewToolbarHost.h"

#include "image/qixZStackImage.h"
#include "rocket/Core/ElementDocument.h"
#include "viewer/app/qixvTabSet.h"
#include "viewer/app/qixvToolSet.h"
#include "viewer/app/qixvViewSurface.h"
#include "viewer/app/qixvViewWindowSet.h"
#include "viewer/gui/qixvWindow.h"

void qixvViewToolbarHost::ToggleWindow(const qixString& name) { m_windows.ShowByName(name, 2); }

bool qixvViewToolbarHost::HasCurrentTab() { return m_tabs.GetCurrentTab() != nullptr; }

qixvDocument* qixvViewToolbarHost::GetActiveDocument() { return qixvActiveDocument(m_tabs); }

void qixvViewToolbarHost::FocusActivePane()
{
  qixvTab* tab = m_tabs.GetCurrentTab();
  if (tab == nullptr) return;
  // A pane may have no element, in which case the focus stays where it is.
  if (Rocket::Core::ElementDocument* element = tab->GetPane(tab->GetActivePane()).element) element->Focus();
}

bool qixvViewToolbarHost::TabCanSynchronise()
{
  qixvTab* tab = m_tabs.GetCurrentTab();
  return tab != nullptr && tab->CanSynchronise();
}

bool qixvViewToolbarHost::TabHasSynchroniser()
{
  qixvTab* tab = m_tabs.GetCurrentTab();
  return tab != nullptr && tab->GetSynchroniser() != nullptr;
}

void qixvViewToolbarHost::StartTabSynchronising()
{
  if (qixvTab* tab = m_tabs.GetCurrentTab()) tab->StartSynchronising();
}

void qixvViewToolbarHost::StopTabSynchronising()
{
  if (qixvTab* tab = m_tabs.GetCurrentTab()) tab->StopSynchronising();
}

bool qixvViewToolbarHost::AreWindowsSynchronised()
{
  qixvWindow* window = m_surface.window;
  return window != nullptr && window->IsSyncedAll();
}

bool qixvViewToolbarHost::CanSynchroniseWindows()
{
  qixvWindow* window = m_surface.window;
  return window != nullptr && window->CanSyncAll();
}

void qixvViewToolbarHost::SynchroniseWindows()
{
  if (qixvWindow* window = m_surface.window) window->SyncAll();
}

// Goes through the tab set, where SynchroniseWindows uses the window, so it also works while the
// surface has none.
void qixvViewToolbarHost::DesynchroniseWindows() { m_tabs.DesyncAll(); }

bool qixvViewToolbarHost::IsViewBeingDestroyed() { return m_tabs.IsClosing(); }

std::int32_t qixvViewToolbarHost::GetFocalPlaneCount(qixvDocument* imageDocument)
{
  if (imageDocument == nullptr) return 1;
  // The cast also gives null for a missing image, so that counts as one plane like any image that
  // is not a stack.
  const auto* stack = dynamic_cast<const qixZStackImageBase*>(imageDocument->GetImage(false));
  return stack != nullptr ? stack->GetLayerCount() : 1;
}
