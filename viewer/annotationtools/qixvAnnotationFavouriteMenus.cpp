// The favourite menus: the favourites sub-menu of the create drop-down, the
// shortcut menu and its sub-menu.
#include "annotations/qixAnnotationTransform.h"
#include "foundation/qixException.h"
#include "foundation/qixStringHelpers.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/annotationtools/qixvAnnotationFavourites.h"

#include <optional>
#include <vector>

namespace {

// What a favourite's menu item shows: the icon class of its shape, its
// title and the shape's name key for an untitled one.
struct FavouriteLook {
  qixString icon;
  qixString title;
  qixString nameKey;
};

// None when the first element has no "annotation" child or the model
// cannot read it: the favourite gets no item, the others keep their
// positions.
std::optional<FavouriteLook> LookOf(const qixvAnnotationFavourite& favourite)
{
  const qixXmlNode* element = favourite.GetElement();
  if (element == nullptr || FindXmlElement(element, "annotation") == nullptr)
    return std::nullopt;
  try {
    const qixvState state(element, qixAnnotationTransform{});
    const qixAnnotation* annotation = state.GetAnnotation();
    if (annotation == nullptr)
      return std::nullopt;
    return FavouriteLook{annotation->GetIconClass(), state.GetTitle(), "[" + annotation->GetDisplayNameKey() + "]"};
  } catch (const qixException&) {
    return std::nullopt;
  }
}

// The item of a favourite. Titles are outside text: the menu escapes them,
// except one that begins with "[", which it would take for a translation
// key; that one goes in with a stand-in first character, put back after
// escaping.
qixvMenuItem FavouriteItem(const qixString& id, const qixString& icon, const FavouriteLook& look,
                           const qixString& key)
{
  if (look.title.empty())
    return qixvMenu::MakeItem(id, icon, look.nameKey, key, "");
  if (look.title[0] != '[')
    return qixvMenu::MakeItem(id, icon, look.title, key, "");
  qixvMenuItem item = qixvMenu::MakeItem(id, icon, "\x01" + look.title.substr(1), key, "");
  const std::size_t at = item.markup.find('\x01');
  if (at != qixString::npos)
    item.markup[at] = '[';
  return item;
}

bool EndsWithW(const qixString& icon) { return !icon.empty() && (icon.back() == 'W' || icon.back() == 'w'); }

// "anno" -> "shape" everywhere in the class.
qixString ShapeClass(const qixString& icon)
{
  qixString out;
  for (std::size_t i = 0; i < icon.size();) {
    if (icon.compare(i, 4, "anno") == 0) {
      out += "shape";
      i += 4;
    } else {
      out += icon[i++];
    }
  }
  return out;
}

// The favourite items of both lists, with the divider before the first
// user favourite that follows an item.
template <class MakeFn>
std::vector<qixvMenuItem> FavouriteItems(const qixvAnnotationFavouritesManager& favourites, MakeFn make)
{
  std::vector<qixvMenuItem> items;
  bool divided = false;
  for (std::size_t p = 0; p < favourites.GetCount(); ++p) {
    const qixvAnnotationFavourite& favourite = *favourites.GetFavourite(p);
    const std::optional<FavouriteLook> look = LookOf(favourite);
    if (!look)
      continue;
    if (!favourite.builtIn && !divided) {
      divided = true;
      if (!items.empty())
        items.push_back(qixvMenu::MakeDivider(""));
    }
    items.push_back(make(static_cast<std::int32_t>(p), favourite, *look));
  }
  return items;
}

}  // namespace

// ---------------------------------------------------------------------------
// The favourites sub-menu

void qixvAnnotationSubMenu::CreateAsSubMenu(Rocket::Core::Context* context, Rocket::Core::Element* holder,
                                            qixvMenu* root, qixvMenu* parent, std::int32_t zIndex)
{
  qixvMenu::CreateAsSubMenu(context, holder, root, parent, zIndex);
  m_shortcutMenu.CreateAsSubMenu(context, holder, root, parent, zIndex + 1);
}

void qixvAnnotationSubMenu::ShowNear(const qixString& entryId, std::int32_t x, std::int32_t y, std::int32_t w)
{
  m_openedFromFavourites = entryId == "faveannotations";
  if (m_favourites == nullptr || m_favourites->GetCount() == 0)
    return;
  if (m_built && m_favourites->GetChangeCount() != m_changeCount)
    m_built = false;
  qixvMenu::ShowNear(entryId, x, y, w);
}

void qixvAnnotationSubMenu::BuildItems()
{
  if (!m_built) {
    std::vector<qixvMenuItem> items;
    if (m_favourites != nullptr) {
      m_changeCount = m_favourites->GetChangeCount();
      items = FavouriteItems(*m_favourites, [](std::int32_t p, const qixvAnnotationFavourite& favourite,
                                               const FavouriteLook& look) {
        const qixString icon =
            EndsWithW(look.icon) && look.icon.size() >= 4 ? qixString("shape" + look.icon.substr(4)) : look.icon;
        return FavouriteItem("annosubmenu" + std::to_string(p), icon, look, favourite.builtIn ? "" : "[Remove]");
      });
    }
    items.push_back(MakeDivider("configureshortcutsd"));
    qixvMenuItem shortcuts = MakeItem("configureshortcuts", "annoShortcuts", "[AnnotationShortcut]", "[Dropdown]", "");
    shortcuts.subMenu = &m_shortcutMenu;
    items.push_back(shortcuts);
    SetItems(items, true, false);
    m_built = true;
  }
  SetItemVisible("configureshortcutsd", m_openedFromFavourites);
  SetItemVisible("configureshortcuts", m_openedFromFavourites);
}

// ---------------------------------------------------------------------------
// The shortcut menu

void qixvFaveAnnoShortcutMenu::CreateAsSubMenu(Rocket::Core::Context* context, Rocket::Core::Element* holder,
                                               qixvMenu* root, qixvMenu* parent, std::int32_t zIndex)
{
  qixvMenu::CreateAsSubMenu(context, holder, root, parent, zIndex);
  m_subMenu.CreateAsSubMenu(context, holder, root, this, zIndex + 1);
}

void qixvFaveAnnoShortcutMenu::CreateAsRoot(Rocket::Core::Context* context)
{
  qixvMenu::CreateAsRoot(context);
  m_subMenu.CreateAsSubMenu(context, GetHolderElement(), this, this, kRootZIndex + 1);
}

void qixvFaveAnnoShortcutMenu::BuildItems()
{
  if (m_built)
    return;
  std::vector<qixvMenuItem> items;
  for (int slot = 1; slot <= 5; ++slot) {
    qixvMenuItem item = MakeItem("c" + std::to_string(slot), "annoShortcuts", "Ctrl + " + std::to_string(slot),
                                 "[Dropdown]", "");
    item.subMenu = &m_subMenu;
    items.push_back(item);
  }
  SetItems(items, true, false);
  m_built = true;
}

// ---------------------------------------------------------------------------
// The shortcut sub-menu

void qixvFaveAnnoSubMenu::ShowNear(const qixString& entryId, std::int32_t x, std::int32_t y, std::int32_t w)
{
  m_slotId = entryId;
  if (m_favourites == nullptr || m_favourites->GetCount() == 0)
    return;
  if (m_built && m_favourites->GetChangeCount() != m_changeCount)
    m_built = false;
  qixvMenu::ShowNear(entryId, x, y, w);
}

void qixvFaveAnnoSubMenu::BuildItems()
{
  if (m_built)
    return;
  std::vector<qixvMenuItem> items;
  if (m_favourites != nullptr) {
    m_changeCount = m_favourites->GetChangeCount();
    items = FavouriteItems(*m_favourites, [](std::int32_t p, const qixvAnnotationFavourite&,
                                             const FavouriteLook& look) {
      const bool shaped = StartsWithNoCase(look.icon, "annoCircle") || StartsWithNoCase(look.icon, "annoFreehand") ||
                          StartsWithNoCase(look.icon, "annoRectangle");
      return FavouriteItem("setfaveshortcut" + std::to_string(p), shaped ? ShapeClass(look.icon) : look.icon, look,
                           "");
    });
  }
  SetItems(items, true, false);
  m_built = true;
}
