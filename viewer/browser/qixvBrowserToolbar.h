#pragma once
// The row of buttons at the top of the browser: home, back, forward,
// refresh, up, favourite, view mode, sort column, sort direction, case
// view, go to a location, the search form, open a file and the account of
// the slide server being browsed. It owns the layout menu and the sort and
// column menu that its buttons open. The browser builds it once into the
// document's "head", refreshes its buttons every frame and tells it the
// connection of every finished listing.
//
// A click counts only on a shown, enabled button. The profile button shows
// the server's first account (its name escaped) and opens the account menu,
// which the view makes and this toolbar keeps and listens to: an account
// chosen becomes the server's first, its remove box removes it, "int-other"
// puts a new, not yet signed-in connection first. On a search page the
// server is that of the searched location. "btopen" opens only what the
// dialog answered: a cancelled dialog opens nothing, a file gone since is
// reported ("[InvalidUrl]") and leaves the pane as it is. Main thread only.
#include "viewer/browser/qixvBrowserMenus.h"
#include "viewer/gui/qixvWindowToolbar.h"

#include <memory>

class qixServeConnection;
class qixSettingsManager;
class qixvBrowser;

class qixvBrowserToolbar final : public qixvMenuListener, public qixvWindowToolbar {
 public:
  qixvBrowserToolbar(qixvUiView* view, qixvBrowser* browser, qixSettingsManager* settings);

  void OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t button, Rocket::Core::Element* target,
                  Rocket::Core::Element* current) override;
  // The parent is the document's "head"; the sort key and direction those
  // the browser starts with.
  void Build(Rocket::Core::Element* parent, const qixString& sortKey, bool ascending);
  void ProcessEvent(Rocket::Core::Event& event) override;
  void UpdateButtons() override;
  // After a listing: the account button for its connection (null for local
  // locations).
  void UpdateState(const std::shared_ptr<qixServeConnection>& connection);
  // Shows the first account of the current server; true when the button
  // changed. width: the button's width in pixels.
  bool UpdateProfileButton(const std::shared_ptr<qixServeConnection>& connection, bool makeFirst,
                           std::int32_t& width);
  // The button's action (as a click on it).
  void Press(const qixString& id);

  qixvChooseViewMenu& GetViewMenu() { return m_viewMenu; }
  qixvGuiViewSortMenu& GetSortMenu() { return m_sortMenu; }
  const std::shared_ptr<qixServeConnection>& GetConnection() const { return m_connection; }
  // The account menu once the profile button has opened it, else null.
  qixvMenu* GetAccountMenu() const { return m_accountMenu.get(); }
  bool SuppressRefresh = false;

 private:
  std::int32_t Style() const;
  void ShowMenuBelow(qixvMenu& menu, const qixString& buttonId);
  void ChooseStyle(std::int32_t style);
  void ChooseSort(const qixString& id);
  void ChooseAccount(const qixString& id, Rocket::Core::Element* target);
  // The current location, or the searched one on a search page.
  qixString ServerLocation() const;
  void SetMinWidth(std::int32_t buttonWidth);

  qixvBrowser* m_browser;
  qixSettingsManager* m_settings;
  qixvChooseViewMenu m_viewMenu;
  qixvGuiViewSortMenu m_sortMenu;
  std::shared_ptr<qixServeConnection> m_connection;
  std::unique_ptr<qixvMenu> m_accountMenu;
  std::int32_t m_lastMinWidth = 0;
  bool m_menusMade = false;
};
