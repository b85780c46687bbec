#pragma once
// The image view's context menu over an empty spot of the slide and its
// drop-downs:
//   qixvAnnotateMenu             sign in, paste, the grid cell, create an
//                                annotation, delete all, export, copy the
//                                view, review, the conference's sync
//                                commands and the show/hide menu;
//   qixvCreateAnnotationSubMenu  the seven kinds of annotation, the
//                                favourites and "annobydim";
//   qixvExportSubMenu            the exports of the slide (view image,
//                                report, annotations, label, slide image).
// The owner (the pointer tool) sets the condition flags before each
// showing and hears every chosen entry id; the menus only build entries
// and decide which show. The annotate menu makes its entries again at
// every showing; the create drop-down makes them once, at its first
// showing (a view without favourites then keeps a drop-down without the
// favourites entry); the export sub-menu makes them once and only changes
// their visibility.
//
// Main thread only.
#include "viewer/gui/qixvImageGridSubMenu.h"
#include "viewer/gui/qixvMenu.h"
#include "viewer/gui/qixvViewMenus.h"

#include <cstdint>
#include <memory>

class qixvAnnotationFavouritesManager;
class qixvAnnotationSubMenu;
class qixvImageGrid;

class qixvExportSubMenu final : public qixvMenu {
 public:
  explicit qixvExportSubMenu(qixvMenuListener* listener) : qixvMenu(listener) {}

  void BuildItems() override;
  // True when at least one entry shows for the flags (every entry needs
  // exportAllowed, and "exportimage" needs nothing else).
  bool HasEnabledItems() const;

  bool hasAnnotations = false;
  bool hasNonCountAnnotations = false;
  bool exportAllowed = false;
  bool hasLabelImage = false;
  bool hasSlideImage = false;

 private:
  bool m_built = false;
};

class qixvCreateAnnotationSubMenu final : public qixvMenu {
 public:
  // The favourites manager is borrowed (null: no favourites entry).
  qixvCreateAnnotationSubMenu(qixvMenuListener* listener, qixvAnnotationFavouritesManager* favourites);
  ~qixvCreateAnnotationSubMenu() override;

  // The base's creation, then the favourites sub-menu beside it (one
  // z-index higher, this menu its parent).
  void CreateAsSubMenu(Rocket::Core::Context* context, Rocket::Core::Element* holder, qixvMenu* root,
                       qixvMenu* parent, std::int32_t zIndex) override;
  void BuildItems() override;

  qixvAnnotationSubMenu* GetFavouritesMenu() const { return m_favouritesMenu.get(); }

 private:
  bool m_built = false;
  qixvAnnotationFavouritesManager* m_favourites;
  std::unique_ptr<qixvAnnotationSubMenu> m_favouritesMenu;
};

class qixvAnnotateMenu final : public qixvMenu {
 public:
  qixvAnnotateMenu(qixvMenuListener* listener, qixvAnnotationFavouritesManager* favourites);
  ~qixvAnnotateMenu() override;

  // The base's creation, then the show/hide menu, the grid sub-menu, the
  // create drop-down and the export sub-menu as sub-menus (z-index 31).
  void CreateAsRoot(Rocket::Core::Context* context) override;
  // The entries are made again at every showing.
  void Refresh() override;
  void BuildItems() override;

  qixvShowHideMenu& GetShowHideMenu() { return m_showHide; }
  qixvExportSubMenu& GetExportMenu() { return m_export; }
  qixvCreateAnnotationSubMenu& GetCreateMenu() { return m_create; }
  qixvImageGridSubMenu& GetGridMenu() { return m_grid; }

  // Condition flags, set by the owner before each showing.
  bool signInOffered = false;
  bool pasteOffered = false;
  bool hasAnnotations = false;
  bool resyncOffered = false;
  bool forceSyncOffered = false;
  bool unforceSyncOffered = false;
  bool copyAllowed = false;
  // The active document's grid (borrowed; null for none) and the name of
  // its cell under the click point (empty outside the grid).
  const qixvImageGrid* imageGrid = nullptr;
  qixString gridCellName;

 private:
  bool m_built = false;
  qixvShowHideMenu m_showHide;
  qixvImageGridSubMenu m_grid;
  qixvCreateAnnotationSubMenu m_create;
  qixvExportSubMenu m_export;
};

// Whether clipboard text offers an annotation to paste: after leading and
// trailing white space it begins with "<", it is no larger than annotation
// XML may be, parses as XML, and one of its top-level nodes is a
// "qixviewstate" element.
bool IsAnnotationClipboardText(const qixString& text);
