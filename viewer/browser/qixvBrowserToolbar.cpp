/*
 * Builds the browser's row of buttons, keeps their state in step with the browser and turns
 * presses and menu choices into calls on it. Build has to run first, as it makes the strip and the
 * menus. Clicks go through ProcessEvent to Press; menu choices go through OnMenuItem to
 * ChooseStyle, ChooseSort or ChooseAccount. The profile button shows the first connection found
 * for the current server, and m_connection remembers it, so that a change can refresh the browser.
 * View style, sort column and sort direction are stored in settings 46, 47 and 48.
 */
#include "viewer/browser/qixvBrowserToolbar.h"

#include "files/qixUrl.h"
#include "foundation/qixSettingsManager.h"
#include "foundation/qixTextCodecs.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "viewer/browser/qixvBrowser.h"
#include "viewer/browser/qixvBrowserSearchQuery.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvRocketRenderInterface.h"
#include "viewer/server/qixServeConnection.h"
#include "viewer/server/qixServeConnectionManager.h"

#include <filesystem>
#include <system_error>

using Rocket::Core::Element;

namespace {

// The order of the variants matters because SetButtonIcon chooses by index: 0 and 1 are off and on
// for the favourite, ascending and descending for the sort direction, and 0 to 3 are the view
// styles. The profile button has width 0 here, since its real width depends on the user name and
// is added by SetMinWidth.
struct ButtonRow {
  const char* id;
  std::vector<qixvToolbarButtonVariant> variants;
  std::int32_t width;
};

std::vector<ButtonRow> ButtonTable()
{
  return {
      {"bthome", {{"[BrowseHomeTooltip]", "home"}}, 28},
      {"btback", {{"[BrowseBackTooltip]", "left"}}, 28},
      {"btforward", {{"[BrowseForwardTooltip]", "right"}}, 28},
      {"btrefresh", {{"[BrowseRefreshTooltip]", "refresh"}}, 28},
      {"btup", {{"[BrowseUpToParentTooltip]", "up"}}, 28},
      {"btfavourite",
       {{"[BrowseAddFavouriteTooltip]", "favouriteOff"}, {"[BrowseRemoveFavouriteTooltip]", "favouriteOn"}},
       28},
      {"btviewmode",
       {{"[BrowseViewMode]", "browseStyleOverview"},
        {"[BrowseViewMode]", "browseStyleIcons"},
        {"[BrowseViewMode]", "browseStyleList"},
        {"[BrowseViewMode]", "browseStyleDetails"}},
       28},
      {"btsortby", {{"[BrowseSortBy]", "sortBy"}}, 28},
      {"btsortdir", {{"[BrowseSortDir]", "sortAsc"}, {"[BrowseSortDir]", "sortDesc"}}, 28},
      {"btcaseview", {{"[BrowseCase]", "case"}}, 28},
      {"btgotourl", {{"[BrowseGotoURLTooltip]", "goToUrl"}}, 28},
      {"btsearch", {{"[BrowseSearchTooltip]", "search"}}, 28},
      {"btopen", {{"[BrowseOpenFile]", "systemOpen"}}, 28},
      {"btprofile", {{"[BrowseSelectServeProfile]", "btprofile"}}, 0},
  };
}

// Missing settings, a null value and a qixException while reading all give the fallback, so the
// toolbar works without stored settings.
bool ReadBool(qixSettingsManager* settings, int id, bool fallback)
{
  if (settings == nullptr) return fallback;
  try {
    const qixVariant value = settings->GetSetting(id);
    return value.IsNull() ? fallback : static_cast<bool>(value);
  } catch (const qixException&) {
    return fallback;
  }
}

}  // namespace

qixvBrowserToolbar::qixvBrowserToolbar(qixvUiView* view, qixvBrowser* browser, qixSettingsManager* settings)
    : qixvWindowToolbar(view), m_browser(browser), m_settings(settings), m_viewMenu(this),
      m_sortMenu(this, browser, settings, qixString("windows\\") + "browse" + "\\details")
{
}

// Read from the settings at each call, so a style changed elsewhere is seen; 1 stands in when
// there is none to read.
std::int32_t qixvBrowserToolbar::Style() const
{
  if (m_settings == nullptr) return 1;
  try {
    const qixVariant value = m_settings->GetSetting(46);
    return value.IsNull() ? 1 : static_cast<std::int32_t>(value);
  } catch (const qixException&) {
    return 1;
  }
}

void qixvBrowserToolbar::Build(Element* parent, const qixString& sortKey, bool ascending)
{
  Create(parent);
  Element* strip = GetToolbarElement();
  for (const ButtonRow& row : ButtonTable()) AddButton(strip, row.id, row.width, row.variants);
  UpdateButtons();
  if (m_browser->GetParentPath() == kBrowserNoParent) {
    SetButtonEnabled(*FindButton("btup"), false);
    SetButtonVisible(*FindButton("btfavourite"), false);
  }
  SetButtonIcon(*FindButton("btsortdir"), ascending ? 0 : 1);
  // Hidden until UpdateState is given a server connection.
  SetButtonEnabled(*FindButton("btprofile"), false);
  SetButtonVisible(*FindButton("btprofile"), false);
  std::int32_t width = 0;
  for (const ButtonRow& row : ButtonTable()) width += row.width;
  // The thirteen buttons of 28 make 364, the profile button adds 0, and with the 8 the total is
  // 372.
  AddTotalWidth(width + 8);
  if (Rocket::Core::Context* context = strip != nullptr ? strip->GetContext() : nullptr) {
    try {
      m_viewMenu.CreateAsRoot(context);
      m_sortMenu.CreateAsRoot(context);
      m_menusMade = true;
    } catch (const qixException&) {
      // ShowMenuBelow tests this flag and does nothing while it is false.
      m_menusMade = false;  // no menu document: the buttons stay without menus
    }
  }
  m_sortMenu.CurrentKey = sortKey;
  m_sortMenu.ApplyVisibility();
}

void qixvBrowserToolbar::UpdateButtons()
{
  if (GetToolbarElement() == nullptr) return;
  // A location without parent counts as the home page: going up and the view mode are disabled
  // there, and the favourite button is hidden.
  const bool home = m_browser->GetParentPath() == kBrowserNoParent;
  const qixString& current = m_browser->GetCurrentPath();
  SetButtonEnabled(*FindButton("bthome"), !current.empty());
  SetButtonEnabled(*FindButton("btback"), m_browser->CanGoBack());
  SetButtonEnabled(*FindButton("btforward"), m_browser->CanGoForward());
  SetButtonVisible(*FindButton("btcaseview"), true);
  SetButtonEnabled(*FindButton("btcaseview"), m_browser->CanOpenSelection());
  SetButtonVisible(*FindButton("btup"), true);
  SetButtonEnabled(*FindButton("btup"), !home);
  qixvToolbarButton& viewMode = *FindButton("btviewmode");
  SetButtonEnabled(viewMode, !home);
  const std::int32_t style = Style();
  // Any style other than 0, 1 and 2, a negative one included, shows the last icon.
  SetButtonIcon(viewMode, style == 0 ? 0 : style == 1 ? 1 : style == 2 ? 2 : 3);
  qixvToolbarButton& favourite = *FindButton("btfavourite");
  SetButtonVisible(favourite, !home);
  SetButtonIcon(favourite, m_browser->GetFavourites().Items.count(current) != 0 ? 1 : 0);
  for (const char* id : {"btgotourl", "btsearch", "btopen"}) SetButtonVisible(*FindButton(id), true);
}

void qixvBrowserToolbar::UpdateState(const std::shared_ptr<qixServeConnection>& connection)
{
  qixvToolbarButton* profile = FindButton("btprofile");
  // -1 means leave the minimum width alone. It remains when UpdateProfileButton changes nothing
  // and shown stays 0; without a connection the width becomes 0, which takes the button's share
  // away again.
  std::int32_t width = -1;
  if (profile != nullptr && connection) {
    SetButtonEnabled(*profile, true);
    SetButtonVisible(*profile, true);
    std::int32_t shown = 0;
    UpdateProfileButton(nullptr, false, shown);
    if (shown > 0) width = shown;
  } else if (profile != nullptr) {
    SetButtonEnabled(*profile, false);
    SetButtonVisible(*profile, false);
    m_connection.reset();
    width = 0;
  }
  // Reset after the button was updated, so a suppression set beforehand covers one update only.
  SuppressRefresh = false;
  if (width >= 0) SetMinWidth(width);
}

void qixvBrowserToolbar::SetMinWidth(std::int32_t buttonWidth)
{
  // The last width is remembered to avoid setting the same property again. A total of 372 and a
  // button of 120 give "492px".
  if (buttonWidth + GetTotalWidth() == m_lastMinWidth || GetToolbarElement() == nullptr) return;
  m_lastMinWidth = buttonWidth + GetTotalWidth();
  if (Rocket::Core::ElementDocument* document = GetToolbarElement()->GetOwnerDocument())
    document->SetProperty("min-width", std::to_string(m_lastMinWidth) + "px");
}

// During a search the current path is the "search?" text, which names no server itself; the
// location searched is in its "in" parameter.
qixString qixvBrowserToolbar::ServerLocation() const
{
  const qixString& current = m_browser->GetCurrentPath();
  return IsSearchPath(current) ? GetSearchLocation(current) : current;
}

// True only when the button's content was rewritten. width is written only once the new text has
// been measured, so callers preset it to 0 and test it. The connection passed in matters only with
// makeFirst; what is shown is the first one the manager finds for the host.
bool qixvBrowserToolbar::UpdateProfileButton(const std::shared_ptr<qixServeConnection>& connection, bool makeFirst,
                                             std::int32_t& width)
{
  qixvToolbarButton* button = FindButton("btprofile");
  qixServeConnectionManager* manager = m_browser->GetHost() != nullptr ? m_browser->GetHost()->GetServeConnections()
                                                                       : nullptr;
  if (button == nullptr || button->element == nullptr || manager == nullptr) return false;
  std::shared_ptr<qixServeConnection> first;
  try {
    const qixUrl server(ServerLocation());
    // Done before the lookup, so that the list read next already reflects the new preference.
    if (makeFirst && connection) manager->MakePreferred(server, connection->GetUserName());
    const std::vector<std::shared_ptr<qixServeConnection>> all = manager->FindConnections(server.GetHost());
    if (!all.empty()) first = all.front();
  } catch (const qixException&) {
    // A location that does not parse as a URL has no account to show; the button stays as it is.
    return false;
  }
  if (!first) return false;
  const qixString user = first->GetUserName();
  Element* text = qixvGui::FindDescendantById(button->element, "btprofiletext");
  // The name is escaped for the comparison because the element returns markup. When it is already
  // shown, nothing is rebuilt or measured again.
  if (text != nullptr && text->GetInnerRML() == EscapeXmlText(user)) return false;
  qixString avatar;
  // The avatar is optional: if it cannot be made, the button shows the name alone.
  try {
    avatar = AvatarMarkup("", user);
  } catch (const qixException&) {
  }
  button->element->SetInnerRML(avatar + "<div id='btprofiletext'>" + EscapeXmlText(user) + "</div>");
  // The new content must be laid out before its width is read, and the text element looked up
  // again, because SetInnerRML has replaced the earlier one.
  if (Rocket::Core::ElementDocument* document = button->element->GetOwnerDocument()) document->UpdateLayout();
  text = qixvGui::FindDescendantById(button->element, "btprofiletext");
  if (text != nullptr && text->GetNumChildren() > 0) {
    // A name 80 wide makes the button 120px.
    width = static_cast<std::int32_t>(text->GetOffsetWidth()) + 40;
    button->element->SetProperty("width", std::to_string(width) + "px");
  }
  if (first != m_connection) {
    // Stored before the refresh, so that an update made during it finds the same connection and
    // does not refresh once more.
    m_connection = first;
    if (!SuppressRefresh) m_browser->Refresh(true);
  }
  return true;
}

void qixvBrowserToolbar::ShowMenuBelow(qixvMenu& menu, const qixString& buttonId)
{
  qixvToolbarButton* button = FindButton(buttonId);
  if (!m_menusMade || button == nullptr || button->element == nullptr) return;
  const Rocket::Core::Vector2f at = button->element->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  // The menu's top is the lower edge of the button, and its left side lies 5 to the left of the
  // button's.
  menu.Show(static_cast<std::int32_t>(at.x) - 5, static_cast<std::int32_t>(at.y + button->element->GetOffsetHeight()),
            qixvMenuHandle::kModal);
}

void qixvBrowserToolbar::ProcessEvent(Rocket::Core::Event& event)
{
  qixString id;
  if (ClickedButton(event, id) == nullptr) return;
  Press(id);
}

void qixvBrowserToolbar::Press(const qixString& id)
{
  qixvToolbarButton* button = FindButton(id);
  // Tested here as well, so that a press given by id obeys the same state as the button on the
  // page.
  if (button == nullptr || !button->visible || !button->enabled) return;
  qixvBrowser& browser = *m_browser;
  if (id == "bthome") {
    browser.BrowseTo("", true);
  } else if (id == "btback") {
    browser.Back();
  } else if (id == "btforward") {
    browser.Forward();
  } else if (id == "btrefresh") {
    browser.Refresh(true);
  } else if (id == "btup") {
    browser.Up();
  } else if (id == "btfavourite") {
    qixvBrowserFavourites& favourites = browser.GetFavourites();
    const qixString& current = browser.GetCurrentPath();
    // Taken before the change, as both the toggling and the new icon depend on it. A page without
    // a title is stored under its path as the name.
    const bool was = favourites.Items.count(current) != 0;
    if (was)
      favourites.Items.erase(current);
    else
      favourites.Items[current] = browser.GetTitle().empty() ? current : browser.GetTitle();
    favourites.Save();
    SetButtonIcon(*button, was ? 0 : 1);
  } else if (id == "btviewmode") {
    m_viewMenu.CurrentStyle = Style();
    ShowMenuBelow(m_viewMenu, id);
  } else if (id == "btsortby") {
    const std::int32_t style = Style();
    m_sortMenu.ShowVisibility = style == 3 || style == 0;
    ShowMenuBelow(m_sortMenu, id);
  } else if (id == "btsortdir") {
    // The stored direction is inverted; if none is stored it counts as ascending, so the first
    // press sorts descending.
    const bool ascending = !ReadBool(m_settings, 48, true);
    if (m_settings != nullptr) m_settings->SetSetting(48, qixVariant(ascending));
    browser.ClearSelection();
    browser.Refresh(false);
    // The design of kind 3 is given the column and direction directly, besides the refresh.
    if (browser.GetDesign() != nullptr && browser.GetDesign()->GetKind() == 3)
      browser.GetDesign()->SetSort(qixvBrowser::SortColumn, ascending);
    SetButtonIcon(*button, ascending ? 0 : 1);
  } else if (id == "btcaseview") {
    // No entry was clicked, so null is passed: the checks are gathered in listing order and none
    // of them changes. If they do not make a case, the current folder is opened as one.
    browser.CollectSelection(nullptr);
    if (browser.CanOpenSelection())
      browser.OpenPaths(browser.GetSelectedPaths());
    else
      browser.OpenPath(browser.GetCurrentPath());
  } else if (id == "btgotourl") {
    if (browser.GetHost() != nullptr) browser.GetHost()->ShowGoToUrl(browser.GetCurrentPath());
  } else if (id == "btsearch") {
    browser.ToggleSearchForm();
  } else if (id == "btopen") {
    if (browser.GetHost() == nullptr) return;
    const qixString path = browser.GetHost()->ChooseSlideFile("[BrowseOpen]");
    // An empty path means that no slide was chosen.
    if (path.empty()) return;
    // Gone since the dialog listed it: the pane keeps what it shows.
    std::error_code error;
    // The overload with an error code does not throw: a path that cannot be examined counts as not
    // existing and gives the message.
    if (!std::filesystem::exists(std::filesystem::path(std::string(path)), error)) {
      browser.GetHost()->ShowMessage("error", "[InvalidUrl] (" + path + ")");
      return;
    }
    browser.GetHost()->OpenInActivePane(path);
  } else if (id == "btprofile") {
    if (browser.GetHost() == nullptr || button->element == nullptr) return;
    const Rocket::Core::Vector2f at = button->element->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    browser.GetHost()->ShowAccountMenu(m_accountMenu, this, button->element->GetContext(),
                                       static_cast<std::int32_t>(at.x) - 5,
                                       static_cast<std::int32_t>(at.y + button->element->GetOffsetHeight()),
                                       ServerLocation());
  }
}

void qixvBrowserToolbar::ChooseStyle(std::int32_t style)
{
  // A negative style is no choice, so neither the setting nor the icon changes.
  if (style < 0) return;
  if (m_settings != nullptr) m_settings->SetSetting(46, qixVariant(style));
  SetButtonIcon(*FindButton("btviewmode"), style);
  m_sortMenu.ApplyVisibility();
}

void qixvBrowserToolbar::ChooseSort(const qixString& id)
{
  m_sortMenu.ClearChecks();
  m_sortMenu.SetItemChecked(id, true);
  // Compared before SortColumn is overwritten, and the refresh follows the assignment, so the
  // listing sees the new column. Choosing the same column again does not refresh. SortColumn is
  // static and therefore shared by all browsers.
  const bool changed = qixvBrowser::SortColumn != id;
  qixvBrowser::SortColumn = id;
  if (changed) m_browser->Refresh(false);
  if (m_settings != nullptr) m_settings->SetSetting(47, qixVariant(id));
  if (m_browser->GetDesign() != nullptr && m_browser->GetDesign()->GetKind() == 3)
    m_browser->GetDesign()->SetSort(id, ReadBool(m_settings, 48, true));
  m_browser->ClearSelection();
  m_sortMenu.CurrentKey = id;
}

void qixvBrowserToolbar::OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t, Element* target, Element*)
{
  if (menu == &m_viewMenu) {
    ChooseStyle(qixvChooseViewMenu::StyleOfItem(id));
  } else if (menu == &m_sortMenu) {
    ChooseSort(id);
  } else if (menu != nullptr && menu == m_accountMenu.get()) {
    try {
      ChooseAccount(id, target);
    } catch (const qixException& error) {
      // A further connection that could not be made, or a location that
      // does not parse: said on the message line.
      if (m_browser->GetHost() != nullptr) m_browser->GetHost()->ShowError("error", error);
    }
  }
}

void qixvBrowserToolbar::ChooseAccount(const qixString& id, Element* target)
{
  qixServeConnectionManager* manager = m_browser->GetHost() != nullptr ? m_browser->GetHost()->GetServeConnections()
                                                                       : nullptr;
  if (manager == nullptr) return;
  const qixUrl server(ServerLocation());
  const std::vector<std::shared_ptr<qixServeConnection>> all = manager->FindConnections(server.GetHost());
  if (all.empty()) return;
  if (id == "int-other") {
    // The new connection goes first: the server's others move behind it in
    // their order, and listing the page again asks for its sign-in.
    manager->CreateViewConnection(all.front());
    // The list was fetched before the new connection was made, so the loop moves only the older
    // ones: with A and B there and N new, the order ends as N, A, B.
    for (const auto& other : all) {
      manager->Remove(other);
      manager->Add(other);
    }
    m_browser->Refresh(true);
    return;
  }
  const std::shared_ptr<qixServeConnection> chosen = manager->FindConnectionByUserId(server, id);
  if (!chosen) return;
  if (target != nullptr && target->IsClassSet("menuremove")) {
    manager->Remove(chosen);
    // Only the first connection is the one on the button, so removing another leaves the page
    // alone. The list still holds the order from before the removal.
    if (chosen != all.front()) return;
    qixvToolbarButton* profile = FindButton("btprofile");
    if (profile != nullptr) {
      SetButtonEnabled(*profile, false);
      SetButtonVisible(*profile, false);
    }
    // Forgotten, so the toolbar does not keep the removed connection alive and the next one found
    // counts as a change.
    m_connection.reset();
    m_browser->SetFirstBrowse();
    m_browser->Refresh(true);
    return;
  }
  std::int32_t width = 0;
  // UpdateProfileButton makes the choice the preferred one and refreshes the browser itself when
  // the connection differs; only the minimum width is left to do here.
  if (UpdateProfileButton(chosen, true, width) && width > 0) SetMinWidth(width);
}
