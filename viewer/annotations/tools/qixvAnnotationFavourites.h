#pragma once
// Favourite annotations: the view's list of saved annotations that can be
// placed again, their ".ano" files in the built-in and the user folder,
// the five Ctrl+digit shortcut slots, and the favourites sub-menu of the
// create drop-down with its shortcut menus.
#include "foundation/qixString.h"
#include "viewer/gui/qixvMenu.h"

#include <cstddef>
#include <cstdint>

class qixvMenuListener;

class qixvAnnotationFavouritesManager {
 public:
  qixvAnnotationFavouritesManager() = default;
  virtual ~qixvAnnotationFavouritesManager() = default;
  qixvAnnotationFavouritesManager(const qixvAnnotationFavouritesManager&) = delete;
  qixvAnnotationFavouritesManager& operator=(const qixvAnnotationFavouritesManager&) = delete;

  // Favourites held now.
  std::size_t GetCount() const { return 0; }
  // Moves on every change of the list or the shortcuts.
  std::int32_t GetChangeCount() const { return 0; }
};

// The favourites sub-menu under the create drop-down's "faveannotations".
class qixvAnnotationSubMenu final : public qixvMenu {
 public:
  qixvAnnotationSubMenu(qixvMenuListener* listener, qixvAnnotationFavouritesManager* favourites)
      : qixvMenu(listener), m_favourites(favourites)
  {
  }

  void BuildItems() override {}

 private:
  qixvAnnotationFavouritesManager* m_favourites = nullptr;
};
