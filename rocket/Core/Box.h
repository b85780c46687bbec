#pragma once
// The box of an element: its content size surrounded by padding, border and
// margin edges, in pixels. The layout pass fills boxes; until an element
// has been laid out its box is empty (all zero).
#include "rocket/Core/Types.h"

namespace Rocket::Core {

class Box {
 public:
  enum Area { MARGIN = 0, BORDER = 1, PADDING = 2, CONTENT = 3, NUM_AREAS = 3 };
  enum Edge { TOP = 0, RIGHT = 1, BOTTOM = 2, LEFT = 3, NUM_EDGES = 4 };

  Box() = default;
  explicit Box(const Vector2f& content) : content_size(content) {}

  // Offset of this box from the element's first box (inline elements that
  // wrap have several); 0 for the first.
  const Vector2f& GetOffset() const { return offset; }
  void SetOffset(const Vector2f& value) { offset = value; }

  void SetContent(const Vector2f& content) { content_size = content; }
  // The width of one edge of one of the areas MARGIN, BORDER or PADDING.
  void SetEdge(Area area, Edge edge, float size);
  float GetEdge(Area area, Edge edge) const;
  // The sum of one edge over the areas from `area` inwards to the content.
  float GetCumulativeEdge(Area area, Edge edge) const;

  // Top-left of an area relative to the top-left of the border area.
  Vector2f GetPosition(Area area = CONTENT) const;
  // Size of an area (the content plus the edges inside the area).
  Vector2f GetSize(Area area = CONTENT) const;

  bool operator==(const Box& other) const;

 private:
  Vector2f content_size;
  Vector2f offset;
  float area_edges[NUM_AREAS][NUM_EDGES] = {};
};

}  // namespace Rocket::Core
