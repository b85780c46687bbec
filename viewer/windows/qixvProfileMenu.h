#pragma once
// The account menu of a slide server: one entry per open connection to the
// server (id: the connection's user id, icon: the account's avatar, caption:
// the user name, a remove box "[Remove]"), a divider, and "int-other"
// ("[OtherAccount]"). The browser's toolbar opens it from its profile
// button; the chosen id goes to the menu's listener.
//
// Avatars: the current protocol's "getextendeduserinfo" picture of the user
// id (asked once per user and connection); the default picture for other
// connections and "int-other". User names and avatars are escaped by the
// menu and the avatar markup.
//
// Main thread only.
#include "files/qixUrl.h"
#include "viewer/gui/qixvMenu.h"

class qixServeConnectionManager;

class qixvProfileMenu final : public qixvMenu {
 public:
  using qixvMenu::qixvMenu;

  // Entries are made by Open.
  void BuildItems() override {}
  // Makes the entries for the connections of the URL's host and shows the
  // menu at the point (pixels). The menu must have been created
  // (CreateAsRoot).
  void Open(std::int32_t x, std::int32_t y, qixServeConnectionManager& connections, const qixUrl& server);
};
