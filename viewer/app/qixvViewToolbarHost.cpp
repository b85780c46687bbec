#include "viewer/app/qixvViewToolbarHost.h"

#include "image/qixZStackImage.h"
#include "rocket/Core/ElementDocument.h"
#include "viewer/app/qixvView.h"

void qixvViewToolbarHost::ToggleWindow(const qixString& name) { m_view.GetWindowSet().ShowByName(name, 2); }

bool qixvViewToolbarHost::HasCurrentTab() { return m_view.GetTabSet().GetCurrentTab() != nullptr; }

qixvDocument* qixvViewToolbarHost::GetActiveDocument() { return m_view.GetActiveDocument(); }

void qixvViewToolbarHost::FocusActivePane()
{
  qixvTab* tab = m_view.GetTabSet().GetCurrentTab();
  if (tab == nullptr) return;
  if (Rocket::Core::ElementDocument* element = tab->GetPane(tab->GetActivePane()).element) element->Focus();
}

bool qixvViewToolbarHost::TabCanSynchronise()
{
  qixvTab* tab = m_view.GetTabSet().GetCurrentTab();
  return tab != nullptr && tab->CanSynchronise();
}

bool qixvViewToolbarHost::TabHasSynchroniser()
{
  qixvTab* tab = m_view.GetTabSet().GetCurrentTab();
  return tab != nullptr && tab->GetSynchroniser() != nullptr;
}

void qixvViewToolbarHost::StartTabSynchronising()
{
  if (qixvTab* tab = m_view.GetTabSet().GetCurrentTab()) tab->StartSynchronising();
}

void qixvViewToolbarHost::StopTabSynchronising()
{
  if (qixvTab* tab = m_view.GetTabSet().GetCurrentTab()) tab->StopSynchronising();
}

bool qixvViewToolbarHost::AreWindowsSynchronised()
{
  qixvWindow* window = m_view.GetWindow();
  return window != nullptr && window->IsSyncedAll();
}

bool qixvViewToolbarHost::CanSynchroniseWindows()
{
  qixvWindow* window = m_view.GetWindow();
  return window != nullptr && window->CanSyncAll();
}

void qixvViewToolbarHost::SynchroniseWindows()
{
  if (qixvWindow* window = m_view.GetWindow()) window->SyncAll();
}

void qixvViewToolbarHost::DesynchroniseWindows() { m_view.GetTabSet().DesyncAll(); }

bool qixvViewToolbarHost::IsViewBeingDestroyed() { return m_view.GetTabSet().IsBeingDestroyed(); }

std::int32_t qixvViewToolbarHost::GetFocalPlaneCount(qixvDocument* imageDocument)
{
  if (imageDocument == nullptr) return 1;
  const auto* stack = dynamic_cast<const qixZStackImageBase*>(imageDocument->GetImage(false));
  return stack != nullptr ? stack->GetLayerCount() : 1;
}
