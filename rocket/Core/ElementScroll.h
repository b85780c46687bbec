#pragma once
// The scroll bars of an element whose overflow is "auto" or "scroll".
//
// Each bar is a non-DOM child of the element: "scrollbarvertical" or
// "scrollbarhorizontal", holding "slidertrack", "sliderbar" (draggable),
// "sliderarrowdec" and "sliderarrowinc". The style sheet gives them their
// look and size: the vertical bar's "width" (the horizontal bar's "height")
// is the room the layout takes from the element's content for it, and the
// arrows' height (width) is their length; a bar without a size takes no
// room and is not shown. A bar shows for "scroll", and for "auto" when the
// content overflows that way. It lies inside the element's padding box at
// its right (bottom) edge and does not scroll with the content.
//
// Dragging the bar scrolls in proportion; a click on the track scrolls a
// page towards the click, a press on an arrow one line. Owned by its
// element; main thread only.
#include "rocket/Core/EventListener.h"
#include "rocket/Core/Types.h"

namespace Rocket::Core {

class ElementScroll final : public EventListener {
 public:
  enum Orientation { VERTICAL = 0, HORIZONTAL = 1 };

  explicit ElementScroll(Element* owner);
  ~ElementScroll() override;
  ElementScroll(const ElementScroll&) = delete;
  ElementScroll& operator=(const ElementScroll&) = delete;

  // Makes the bar's elements (once).
  void EnableScrollbar(Orientation orientation);
  // The room a shown bar takes, in pixels; 0 when it has no size.
  float GetScrollbarSize(Orientation orientation) const;
  // Shows or hides the bar for the coming layout.
  void SetVisible(Orientation orientation, bool visible);
  bool IsVisible(Orientation orientation) const { return bars[orientation].visible; }
  // Places the bars' parts for the element's box and scroll offsets.
  void FormatScrollbars();
  // Whether the element is one of the bars.
  bool IsScrollbar(const Element* element) const;

  void ProcessEvent(Event& event) override;

 private:
  struct Bar {
    Element* element = nullptr;
    Element* track = nullptr;
    Element* slider = nullptr;
    Element* decrease = nullptr;
    Element* increase = nullptr;
    bool visible = false;
    float drag_start_scroll = 0;
    int drag_start_mouse = 0;
  };
  void Detach();
  float Scroll(Orientation orientation) const;
  void ScrollTo(Orientation orientation, float value);
  float Room(Orientation orientation) const;  // scroll size less client size

  Element* owner;
  Bar bars[2];
};

}  // namespace Rocket::Core
