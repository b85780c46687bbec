/*
 * Builds the context menu of the image view with its export and create drop-downs, and tests
 * whether clipboard text holds an annotation. The annotate menu owns its four sub-menus as members
 * and creates them in its own holder element. Its entries point to those members, so a menu must
 * outlive the entries made from it. BuildItems works in two steps: it makes the entries while
 * m_built is false, then, in the annotate and export menus, sets their visibility from the public
 * flags. Those flags therefore have to be set before the build, including the export menu's, which
 * the annotate menu reads.
 */
#include "viewer/annotationtools/qixvAnnotateMenu.h"

#include "annotations/qixAnnotationXml.h"
#include "foundation/qixException.h"
#include "viewer/annotationtools/qixvAnnotationFavourites.h"
#include "viewer/documents/qixvImageGrid.h"

#include <vector>

namespace {

// The four direct sub-menus share this level. The create drop-down adds 1 for its favourites menu,
// which lands on 32.
constexpr std::int32_t kSubMenuZIndex = 31;

}  // namespace

bool IsAnnotationClipboardText(const qixString& text)
{
  qixString trimmed = text;
  TrimLeft(trimmed);
  TrimRight(trimmed);
  // The emptiness test must come first because the next test reads the first character. Ordinary
  // text is turned away here without the cost of parsing.
  if (trimmed.empty() || trimmed[0] != '<')
    return false;
  // Declared outside the try block because the loop after it still walks the parsed nodes.
  qixXmlDocument document;
  try {
    // Size, nesting depth and characters are checked before anything is
    // built from the text.
    ParseAnnotationXml(document, trimmed);
  } catch (const qixException&) {
    // Text that fails to parse is an ordinary answer here, not an error, so the exception ends in
    // a plain refusal.
    return false;
  }
  // The walk covers top-level siblings and does not descend, so a "qixviewstate" inside another
  // element does not count. The type test passes over declarations and comments, and the name is
  // built with its explicit size because rapidxml names need not be zero-terminated.
  for (const qixXmlNode* node = document.first_node(); node != nullptr; node = node->next_sibling())
    if (node->type() == rapidxml::node_element && qixString(node->name(), node->name_size()) == "qixviewstate")
      return true;
  return false;
}

// ---------------------------------------------------------------- export

void qixvExportSubMenu::BuildItems()
{
  if (!m_built) {
    SetItems({MakeItem("exportimage", "export", "[Export]", "E", "Ctrl"),
              MakeItem("exportreport", "report", "[ExportReportWindowTitle]", "R", "Ctrl"),
              MakeItem("exportannotations", "exportAnno", "[AnnotateExportAnnotations]", "E", "Alt"),
              MakeItem("exportlabel", "labelM", "[ExportLabel]", "", ""),
              MakeItem("exportslideimage", "slideImage", "[ExportSlideImage]", "", "")},
             true, false);
    m_built = true;
  }
  // Visibility is set by entry id and so has to follow SetItems. It is outside the m_built block
  // because the flags can change between builds: with exportAllowed alone, just "exportimage"
  // shows.
  SetItemVisible("exportimage", exportAllowed);
  SetItemVisible("exportreport", exportAllowed && hasNonCountAnnotations);
  SetItemVisible("exportannotations", exportAllowed && hasAnnotations);
  SetItemVisible("exportlabel", exportAllowed && hasLabelImage);
  SetItemVisible("exportslideimage", exportAllowed && hasSlideImage);
}

bool qixvExportSubMenu::HasEnabledItems() const
{
  return exportAllowed;
}

// ---------------------------------------------------------------- create

qixvCreateAnnotationSubMenu::qixvCreateAnnotationSubMenu(qixvMenuListener* listener,
                                                         qixvAnnotationFavouritesManager* favourites)
    : qixvMenu(listener),
      m_favourites(favourites),
      m_favouritesMenu(std::make_unique<qixvAnnotationSubMenu>(listener, favourites))
{
}

// Defined here because the header only forward-declares qixvAnnotationSubMenu, and destroying the
// unique_ptr needs the complete type.
qixvCreateAnnotationSubMenu::~qixvCreateAnnotationSubMenu() = default;

void qixvCreateAnnotationSubMenu::CreateAsSubMenu(Rocket::Core::Context* context, Rocket::Core::Element* holder,
                                                  qixvMenu* root, qixvMenu* parent, std::int32_t zIndex)
{
  qixvMenu::CreateAsSubMenu(context, holder, root, parent, zIndex);
  // Beside this menu in the same holder, so that it is placed like every
  // other sub-menu.
  m_favouritesMenu->CreateAsSubMenu(context, holder, root, this, zIndex + 1);
}

void qixvCreateAnnotationSubMenu::BuildItems()
{
  if (m_built)
    return;
  std::vector<qixvMenuItem> items;
  // The count decides about the entry, not about the menu behind it: the favourites menu is
  // constructed and created even when there are none.
  if (m_favourites != nullptr && m_favourites->GetCount() > 0) {
    qixvMenuItem favourites =
        MakeItem("faveannotations", "favouriteAnno", "[AnnotateFavourites]", "[Dropdown]", "");
    // The entry borrows the menu, which stays owned by m_favouritesMenu.
    favourites.subMenu = m_favouritesMenu.get();
    items.push_back(favourites);
    items.push_back(MakeDivider(""));
  }
  // The order of this table is the order of the entries. The id is what identifies the chosen
  // kind, while the caption is a translation key.
  static const struct {
    const char* id;
    const char* icon;
    const char* caption;
  } kKinds[] = {{"pointer", "annoPointer", "[AnnotatePointer]"},
                {"freehand", "annoFreehandW", "[AnnotateFreehand]"},
                {"freehandline", "annoFreehandLineW", "[AnnotateFreehandLine]"},
                {"circle", "annoCircleW", "[AnnotateCircle]"},
                {"rectangle", "annoRectangleW", "[AnnotateRectangle]"},
                {"ruler", "annoRuler", "[AnnotateRuler]"},
                {"pin", "annoPinR", "[AnnotatePin]"}};
  for (const auto& kind : kKinds)
    items.push_back(MakeItem(kind.id, kind.icon, kind.caption, "", ""));
  items.push_back(MakeDivider(""));
  items.push_back(MakeItem("annobydim", "setSquare", "[AnnotationByDimension]", "", ""));
  SetItems(items, true, false);
  m_built = true;
}

// ---------------------------------------------------------------- annotate

qixvAnnotateMenu::qixvAnnotateMenu(qixvMenuListener* listener, qixvAnnotationFavouritesManager* favourites)
    : qixvMenu(listener), m_showHide(listener), m_grid(listener), m_create(listener, favourites), m_export(listener)
{
}

qixvAnnotateMenu::~qixvAnnotateMenu() = default;

void qixvAnnotateMenu::CreateAsRoot(Rocket::Core::Context* context)
{
  // The base creation runs first, since the holder element asked for next is the one the sub-menus
  // are placed in.
  qixvMenu::CreateAsRoot(context);
  Rocket::Core::Element* holder = GetHolderElement();
  m_showHide.CreateAsSubMenu(context, holder, this, this, kSubMenuZIndex);
  m_grid.CreateAsSubMenu(context, holder, this, this, kSubMenuZIndex);
  m_create.CreateAsSubMenu(context, holder, this, this, kSubMenuZIndex);
  m_export.CreateAsSubMenu(context, holder, this, this, kSubMenuZIndex);
}

void qixvAnnotateMenu::Refresh()
{
  // The flag is cleared before the base refresh, so that a build it leads to makes new entries
  // instead of keeping the old ones.
  m_built = false;
  qixvMenu::Refresh();
}

void qixvAnnotateMenu::BuildItems()
{
  if (!m_built) {
    // The item is taken by value, given its sub-menu and returned, which lets the list below stay
    // a single initializer. The pointers refer to members of this menu.
    const auto withSubMenu = [](qixvMenuItem item, qixvMenu* subMenu) {
      item.subMenu = subMenu;
      return item;
    };
    // Dividers that come and go with a group carry their own ids, so that SetItemVisible can hide
    // them together with the entries they set apart. Renaming an id here means changing it in the
    // visibility calls too.
    SetItems({MakeItem("menusignin", "signIn", "[SignInTitle]", "", ""),
              MakeDivider("signindivider"),
              MakeItem("paste", "paste", "[AnnotatePaste]", "V", "Ctrl"),
              MakeDivider("pastedivider"),
              withSubMenu(MakeItem("grid", "gridCell", "[GridCell]", "[Dropdown]", ""), &m_grid),
              MakeDivider("griddivider"),
              withSubMenu(MakeItem("createannotation", "anno", "[CreateAnnotation]", "[Dropdown]", ""), &m_create),
              MakeItem("deleteall", "delete", "[AnnotateDeleteAll]", "", ""),
              MakeDivider("annotationdivider"),
              withSubMenu(MakeItem("export", "export", "[ExportSubMenu]", "[Dropdown]", ""), &m_export),
              MakeItem("copy", "copyToClipboard", "[Copy]", "C", "Ctrl"),
              MakeDivider("exportdiv"),
              MakeItem("review", "review", "[Review]", "V", ""),
              MakeDivider("reviewdiv"),
              MakeItem("resync", "sync", "[ConResync]", "", ""),
              MakeItem("forcesync", "locked", "[ConEnableForceSync]", "", ""),
              MakeItem("disableforcesync", "unlocked", "[ConDisableForceSync]", "", ""),
              MakeDivider("syncdivider"),
              withSubMenu(MakeItem("show", "visibilityOn", "[ShowHide]", "[Dropdown]", ""), &m_showHide)},
             false, false);
    m_built = true;
  }
  // One offered sync command is enough to show both dividers around the group. With
  // forceSyncOffered alone, "reviewdiv", "forcesync" and "syncdivider" show while the other two
  // commands stay hidden.
  const bool conference = resyncOffered || forceSyncOffered || unforceSyncOffered;
  // The null test must precede IsShown. The grid entry also depends on copyAllowed, so a view that
  // may not be copied hides it even over a named cell.
  const bool grid = !gridCellName.empty() && imageGrid != nullptr && imageGrid->IsShown() && copyAllowed;
  SetItemVisible("menusignin", signInOffered);
  SetItemVisible("signindivider", signInOffered);
  SetItemVisible("paste", pasteOffered);
  SetItemVisible("pastedivider", pasteOffered);
  SetItemVisible("grid", grid);
  SetItemVisible("griddivider", grid);
  SetItemVisible("deleteall", hasAnnotations);
  // Asking the sub-menu keeps this entry in step with its contents: it disappears when the
  // drop-down would open empty.
  SetItemVisible("export", m_export.HasEnabledItems());
  SetItemVisible("copy", copyAllowed);
  SetItemVisible("exportdiv", copyAllowed);
  SetItemVisible("reviewdiv", conference);
  SetItemVisible("resync", resyncOffered);
  SetItemVisible("forcesync", forceSyncOffered);
  SetItemVisible("disableforcesync", unforceSyncOffered);
  SetItemVisible("syncdivider", conference);
}
