#pragma once
// qixvAnnotationTag: the title tag of an annotation on the image, a "div"
// of class "annotationTag" in a GUI document holding
// <span id='tagtext'>text</span> with the text escaped (it is shown, never
// read as markup). The element's id is the tag object's address ("%p"), so
// tags of equal texts are still distinct elements.
//
// Made by the annotation state when its tag text is not empty; placed by
// the scene renderer each frame next to the shape. Destroying the tag
// removes its element from the document unless the tag was told to forget
// it (its state moved to another document).
//
// Main thread only (the UI tree).
#include "foundation/qixString.h"

#include <cstdint>

namespace Rocket::Core {
class Element;
}

class qixvAnnotationTag final {
 public:
  // Borrows the parent (the GUI document), which must outlive the tag
  // unless Forget is called first. No element until Create.
  qixvAnnotationTag(Rocket::Core::Element* parent, const qixString& text);
  ~qixvAnnotationTag();
  qixvAnnotationTag(const qixvAnnotationTag&) = delete;
  qixvAnnotationTag& operator=(const qixvAnnotationTag&) = delete;

  // Builds the element, appends it to the parent and fixes its width to
  // the laid-out text width plus 1 pixel so the text does not wrap.
  void Create();
  // Moves the tag next to the anchor (pixels of the GUI context): side 0
  // right and below, 1 left and below, 2 right and above, 3 left and above,
  // 2 pixels off the anchor. A tag that would cross an edge of the parent
  // (the pane) while its anchor is inside goes to the anchor's other side
  // on that axis, or is pushed inside when it fits on neither. Re-creates the element when something
  // removed it.
  void Place(std::int32_t x, std::int32_t y, std::int32_t side);
  // One axis of Place: the tag's start for an anchor, the tag's size on the
  // axis, whether the side asked for lies before the anchor (left or
  // above), and the parent's room (0 when not laid out: no edge then).
  static std::int32_t PlaceOnAxis(std::int32_t anchor, float size, bool before, float room);
  // "display" "block" or "none".
  void SetVisible(bool show);
  // Drops the references to the document and element: the destructor then
  // removes nothing.
  void Forget();

  Rocket::Core::Element* GetParent() const { return m_parent; }
  Rocket::Core::Element* GetElement() const { return m_element; }
  const qixString& GetText() const { return m_text; }
  // The element id: this object's address as "%p".
  qixString GetId() const;

 private:
  Rocket::Core::Element* FindElement() const;

  Rocket::Core::Element* m_parent = nullptr;
  Rocket::Core::Element* m_element = nullptr;
  qixString m_text;
};
