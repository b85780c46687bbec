/*
 * Fills the column menu with its three entries on the first call; a member flag makes later calls
 * return without touching them.
 */
#include "viewer/tools/qixvCountColumnMenu.h"

void qixvCountColumnMenu::BuildItems()
{
  if (m_itemsBuilt) return;
  SetItems({MakeItem("editColumn", "edit", "[CountEditColumn]", qixString(), qixString()),
            MakeItem("duplicateColumn", "copy", "[CountDuplicateColumn]", qixString(), qixString()),
            MakeItem("removeColumn", "delete", "[CountRemoveColumn]", qixString(), qixString())},
           false, false);
  m_itemsBuilt = true;
}
