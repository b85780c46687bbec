#include "viewer/gui/qixvDrawingMenu.h"

#include <vector>

void qixvDrawingMenu::SetFreehand(bool freehand)
{
  if (freehand == m_freehand)
    return;
  m_freehand = freehand;
  m_built = false;
}

void qixvDrawingMenu::BuildItems()
{
  if (m_built)
    return;
  std::vector<qixvMenuItem> items;
  items.push_back(MakeItem("finishdrawing", "ok",
                           m_freehand ? "[AnnotationFinishDrawingFreehand]" : "[AnnotationFinishDrawing]", "", ""));
  items.push_back(MakeItem("canceldrawing", "hide", "[AnnotationCancelDrawing]", "Esc", ""));
  if (m_freehand)
    items.push_back(MakeItem("undodrawing", "undo", "[AnnotationUndoDrawing]", "Z", "Ctrl"));
  SetItems(items, false, false);
  m_built = true;
  ++m_buildCount;
}
