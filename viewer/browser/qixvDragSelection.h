#pragma once
// The browser's rubber band: the rectangle element "dragarea" drawn from
// where a drag began on the empty part of the list to the pointer, kept in
// the content coordinates of the scrolling area (the rectangle's parent),
// redrawn only when an edge moved by more than 4 pixels, clamped to the
// scrolled area (its bottom stays 5 pixels short of the end), and scrolling
// that area by up to 20 pixels a frame while the pointer is held below or
// more than 5 pixels above its visible part. Update reports the direct
// children of the entry container of class "bdentry" that the rectangle
// touches. Main thread only.
#include <cstdint>
#include <vector>

namespace Rocket::Core {
class Element;
}  // namespace Rocket::Core

struct qixvDragPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct qixvDragRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

class qixvDragSelection {
 public:
  // Mouse positions are context pixels.
  void Start(const qixvDragPoint& mouse);
  void Hide();
  void Tick(const qixvDragPoint& mouse);
  // True when the rectangle was redrawn; then the touched entries are
  // appended to the list when one is given.
  bool Update(std::vector<Rocket::Core::Element*>* entries);
  void Clamp(qixvDragRect& rect) const;
  // The mouse position in the scrolling area's content coordinates.
  qixvDragPoint ToContent(const qixvDragPoint& mouse) const;

  Rocket::Core::Element* Rect = nullptr;
  Rocket::Core::Element* EntryContainer = nullptr;
  Rocket::Core::Element* ScrollParent = nullptr;
  qixvDragPoint StartPoint;
  qixvDragPoint CurrentPoint;
  bool Active = false;
  qixvDragRect Drawn;
  qixvDragRect Latest;

 private:
  qixvDragRect Normalised() const;
  // Whether the element's border box overlaps the rectangle, both in the
  // scrolling area's content coordinates.
  bool Overlaps(Rocket::Core::Element* element, const qixvDragRect& rect) const;
};
