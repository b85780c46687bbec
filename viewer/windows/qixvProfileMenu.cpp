/*
 * Rebuilds the entry list from the server's open connections on each Open, then shows the menu at
 * the given point.
 */
#include "viewer/windows/qixvProfileMenu.h"

#include "foundation/qixException.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/server/qixServeConnectionManager.h"
#include "viewer/server/qixServeCoreConnection.h"

namespace {

qixString AvatarOf(qixServeConnection& connection)
{
  qixString avatar;
  // Only a core connection is asked for a picture; for another kind the cast gives null and avatar
  // stays empty.
  if (auto* core = dynamic_cast<qixServeCoreConnection*>(&connection)) {
    try {
      avatar = core->GetExtendedUserInfo(connection.GetUserId()).avatar;
    } catch (const qixException&) {
      avatar.clear();  // the default picture
    }
  }
  // The markup can fail on the avatar text itself, so the second try passes an empty one. A throw
  // from that try leaves Open before SetItems.
  try {
    return AvatarMarkup(avatar, connection.GetUserName());
  } catch (const qixException&) {
    return AvatarMarkup(qixString(), connection.GetUserName());
  }
}

}  // namespace

void qixvProfileMenu::Open(std::int32_t x, std::int32_t y, qixServeConnectionManager& connections,
                           const qixUrl& server)
{
  std::vector<qixvMenuItem> items;
  for (const auto& connection : connections.FindConnections(server.GetHost()))
    items.push_back(MakeItem(connection->GetUserId(), AvatarOf(*connection), connection->GetUserName(), "[Remove]",
                             qixString()));
  items.push_back(MakeDivider(qixString()));
  items.push_back(MakeItem("int-other", AvatarMarkup(qixString(), qixString()), "[OtherAccount]", qixString(),
                           qixString()));
  SetItems(items, true, false);
  Show(x, y, 0);
}
