// The view's favourite annotations: the manager made and loaded with the
// view, failed saves shown in the message box, the toolbar's favourite
// buttons kept up to date, and the toolbar's shortcut menu.
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "viewer/annotationtools/qixvAnnotationFavourites.h"
#include "viewer/app/qixvView.h"
#include "viewer/app/qixvViewToolbarHost.h"
#include "viewer/gui/qixvMessageBox.h"
#include "viewer/gui/qixvToolbar.h"

void qixvView::BuildFavourites()
{
  m_favourites = std::make_unique<qixvAnnotationFavouritesManager>();
  try {
    m_favourites->Load();
  } catch (const qixException& e) {
    // A favourites folder that cannot be listed costs the favourites, not
    // the window.
    LogMessage("Favourite annotations not read: " + e.GetMessage());
  }
  m_favourites->onStored = [this] {
    if (!m_toolbar) return;
    m_toolbar->RebuildFavourites();
    m_toolbar->FitSections();
  };
  m_favourites->reportFailure = [this](const qixException& e) {
    if (auto* box = dynamic_cast<qixvMessageBox*>(m_windows.Find("messagebox")))
      box->ShowException(nullptr, "[AnnotationNameSave]", e);
    else
      ShowError("error", e);
  };
}

void qixvView::ShowFavouriteShortcutMenu(std::int32_t x, std::int32_t y)
{
  if (m_context == nullptr || !m_favourites) return;
  if (!m_faveShortcutMenu) {
    auto menu = std::make_unique<qixvFaveAnnoShortcutMenu>(m_toolbar.get(), m_favourites.get());
    menu->CreateAsRoot(m_context);
    m_faveShortcutMenu = std::move(menu);
  }
  m_faveShortcutMenu->Show(x, y, qixvMenuHandle::kModal);
}

void qixvView::OnFavouriteShortcutItem(const qixString& itemId)
{
  if (!m_favourites || !m_faveShortcutMenu) return;
  m_favourites->SetShortcut(m_faveShortcutMenu->GetSlotId(), m_favourites->GetFavouriteId(itemId));
}

std::vector<qixvToolbarFavourite> qixvViewToolbarHost::GetFavourites()
{
  std::vector<qixvToolbarFavourite> list;
  const qixvAnnotationFavouritesManager* favourites = m_view.GetFavourites();
  if (favourites == nullptr) return list;
  for (std::size_t p = 0; p < favourites->GetCount(); ++p) {
    const qixvAnnotationFavourite* favourite = favourites->GetFavourite(p);
    list.push_back({favourite->id, PrintXmlNode(favourite->GetElement())});
  }
  return list;
}

void qixvViewToolbarHost::ShowFavouriteShortcutMenu(std::int32_t x, std::int32_t y)
{
  m_view.ShowFavouriteShortcutMenu(x, y);
}

void qixvViewToolbarHost::OnFavouriteShortcutItem(const qixString& itemId) { m_view.OnFavouriteShortcutItem(itemId); }
