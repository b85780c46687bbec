#pragma once
// The resolved style values that the core itself acts on: whether an element
// takes part in hit tests, whether and how it drags, whether it takes focus
// and Tab stops, its stacking and its cursor.
//
// The style system writes these whenever it resolves an element's
// properties (Element::SetComputedValues); the core only reads them. An
// element that no style has touched holds the defaults below, which are the
// initial values of the matching properties.
#include "rocket/Core/Types.h"

namespace Rocket::Core {

namespace Style {
enum class Display { None, Block, Inline, InlineBlock };
enum class Visibility { Visible, Hidden };
// "drag": none passes the drag to the parent, block stops the search,
// drag/drag-drop/clone start one (drag-drop and clone also send
// "dragover", "dragout" and "dragdrop" to what lies under the pointer).
enum class Drag { None, Block, Drag, DragDrop, Clone };
enum class Focus { None, Auto };
enum class TabIndex { None, Auto };
}  // namespace Style

struct ComputedValues {
  Style::Display display = Style::Display::Inline;
  Style::Visibility visibility = Style::Visibility::Visible;
  Style::Drag drag = Style::Drag::None;
  Style::Focus focus = Style::Focus::Auto;
  Style::TabIndex tab_index = Style::TabIndex::None;
  // "z-index"; with z_index_auto the element stacks in document order and a
  // focused document comes to the front of its context.
  bool z_index_auto = true;
  float z_index = 0;
  // "cursor"; empty for auto (the context asks for no cursor change).
  String cursor;

  bool operator==(const ComputedValues& other) const = default;
};

}  // namespace Rocket::Core
