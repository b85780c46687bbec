/*
 * Adds up the edge widths around an element's content to give the sizes and positions of its
 * nested areas. Areas are numbered from the margin inwards, so a sum runs from the requested area
 * up to NUM_AREAS; CONTENT has that same value and adds nothing.
 */
#include "rocket/Core/Box.h"

namespace Rocket::Core {

void Box::SetEdge(Area area, Edge edge, float size)
{
  // CONTENT is rejected too, as it has no edges of its own.
  if (area < MARGIN || area >= NUM_AREAS || edge < TOP || edge >= NUM_EDGES) return;
  area_edges[area][edge] = size;
}

float Box::GetEdge(Area area, Edge edge) const
{
  if (area < MARGIN || area >= NUM_AREAS || edge < TOP || edge >= NUM_EDGES) return 0;
  return area_edges[area][edge];
}

float Box::GetCumulativeEdge(Area area, Edge edge) const
{
  float size = 0;
  for (int a = (area < MARGIN ? MARGIN : area); a < NUM_AREAS; ++a) size += area_edges[a][edge];
  return size;
}

Vector2f Box::GetPosition(Area area) const
{
  // Areas outside the border (the margin) lie at negative offsets.
  Vector2f position;
  if (area == MARGIN) {
    position.x = -area_edges[MARGIN][LEFT];
    position.y = -area_edges[MARGIN][TOP];
    return position;
  }
  // Sums the edges outside the area: border 1 and padding 4 on the left put the content at x = 5.
  for (int a = BORDER; a < area && a < NUM_AREAS; ++a) {
    position.x += area_edges[a][LEFT];
    position.y += area_edges[a][TOP];
  }
  return position;
}

Vector2f Box::GetSize(Area area) const
{
  Vector2f size = content_size;
  for (int a = (area < MARGIN ? MARGIN : area); a < NUM_AREAS; ++a) {
    size.x += area_edges[a][LEFT] + area_edges[a][RIGHT];
    size.y += area_edges[a][TOP] + area_edges[a][BOTTOM];
  }
  return size;
}

bool Box::operator==(const Box& other) const
{
  if (!(content_size == other.content_size) || !(offset == other.offset)) return false;
  for (int a = 0; a < NUM_AREAS; ++a)
    for (int e = 0; e < NUM_EDGES; ++e)
      if (area_edges[a][e] != other.area_edges[a][e]) return false;
  return true;
}

}  // namespace Rocket::Core
