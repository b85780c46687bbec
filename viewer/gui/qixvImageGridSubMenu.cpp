/*
 * Fills the menu with its two entries on the first BuildItems call; later calls return early.
 */
#include "viewer/gui/qixvImageGridSubMenu.h"

void qixvImageGridSubMenu::BuildItems()
{
  if (m_built) return;
  SetItems({MakeItem("exportcell", "export", "[Export]", "", ""),
            MakeItem("copycell", "copyToClipboard", "[Copy]", "", "")},
           false, false);
  m_built = true;
}
