#pragma once
// The resolved style values of one element: what the core acts on (hit
// tests, dragging, focus and Tab stops, stacking, the cursor) and what the
// layout and drawing read.
//
// The style system writes these whenever it resolves an element's
// properties (Element::SetComputedValues); everything else only reads
// them. An element that no style has touched holds the defaults below,
// which are the initial values of the matching properties. Lengths are in
// pixels: "em" and "dp" are resolved when the values are computed;
// percentages stay percentages until the layout knows their base.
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
enum class Position { Static, Relative, Absolute, Fixed };
enum class Float { None, Left, Right };
enum class Clear { None, Left, Right, Both };
enum class Overflow { Visible, Hidden, Auto, Scroll };
enum class WhiteSpace { Normal, Pre, NoWrap, PreWrap, PreLine };
enum class TextAlign { Left, Right, Center, Justify };
enum class TextDecoration { None, Underline, Overline, LineThrough };
enum class TextTransform { None, Capitalize, Uppercase, Lowercase };
enum class FontStyle { Normal, Italic };
enum class VerticalAlign { Baseline, Middle, Sub, Super, TextTop, TextBottom, Top, Bottom, Length };
enum class Clip { Auto, None, Number };

// A length as the layout sees it.
struct Length {
  enum Type : std::uint8_t { Px, Percent, Auto, None, Number };
  Type type = Px;
  float value = 0;

  constexpr Length() = default;
  constexpr Length(Type t, float v = 0) : type(t), value(v) {}
  bool IsAuto() const { return type == Auto; }
  // Pixels against a base for percentages; `fallback` for auto, none and
  // for percentages of an unknown (negative) base.
  float Resolve(float base, float fallback = 0) const
  {
    if (type == Px) return value;
    if (type == Percent && base >= 0) return value * base / 100.0f;
    return fallback;
  }
  bool operator==(const Length& other) const = default;
};
}  // namespace Style

struct ComputedValues {
  // --- What the core acts on ---------------------------------------------
  Style::Display display = Style::Display::Inline;
  // "display" as declared, before floats and positioned boxes became
  // blocks: an absolute box declared as a block takes its static position
  // below the line it follows.
  Style::Display declared_display = Style::Display::Inline;
  Style::Visibility visibility = Style::Visibility::Visible;
  Style::Drag drag = Style::Drag::None;
  Style::Focus focus = Style::Focus::Auto;
  Style::TabIndex tab_index = Style::TabIndex::None;
  // "z-index"; with z_index_auto the element stacks in document order and a
  // focused document comes to the front of its context. "top" and "bottom"
  // are the largest and lowest values a float holds.
  bool z_index_auto = true;
  float z_index = 0;
  // "cursor"; empty for auto (the context asks for no cursor change).
  String cursor;

  // --- Box and position -----------------------------------------------------
  Style::Position position = Style::Position::Static;
  Style::Float float_ = Style::Float::None;
  Style::Clear clear = Style::Clear::None;
  Style::Length top{Style::Length::Auto}, right{Style::Length::Auto},
      bottom{Style::Length::Auto}, left{Style::Length::Auto};
  Style::Length width{Style::Length::Auto}, height{Style::Length::Auto};
  Style::Length min_width, min_height;
  Style::Length max_width{Style::Length::None}, max_height{Style::Length::None};
  Style::Length margin[4];   // top, right, bottom, left (Box::Edge order)
  Style::Length padding[4];
  float border_width[4] = {};
  Style::Overflow overflow_x = Style::Overflow::Visible;
  Style::Overflow overflow_y = Style::Overflow::Visible;
  Style::Clip clip = Style::Clip::Auto;
  int clip_depth = 0;  // "clip" as a number: ancestors whose clipping is ignored
  float scrollbar_margin = 0;

  // --- Text and fonts ----------------------------------------------------------
  String font_family;
  float font_size = 12;
  int font_weight = 400;
  Style::FontStyle font_style = Style::FontStyle::Normal;
  // "normal" is Length::Auto, a factor Length::Number, else pixels.
  Style::Length line_height{Style::Length::Number, 1.2f};
  Style::VerticalAlign vertical_align = Style::VerticalAlign::Baseline;
  Style::Length vertical_align_length;
  Style::WhiteSpace white_space = Style::WhiteSpace::Normal;
  Style::TextAlign text_align = Style::TextAlign::Left;
  Style::TextDecoration text_decoration = Style::TextDecoration::None;
  Style::TextTransform text_transform = Style::TextTransform::None;

  // --- Colours -------------------------------------------------------------------
  Colourb color{255, 255, 255, 255};
  Colourb background_color{0, 0, 0, 0};
  Colourb border_color[4];
  float opacity = 1;

  bool operator==(const ComputedValues& other) const = default;

  // Whether the difference between two value sets can move or resize a box.
  bool AffectsLayout(const ComputedValues& other) const;
  bool IsOutOfFlow() const
  {
    return position == Style::Position::Absolute || position == Style::Position::Fixed;
  }
};

}  // namespace Rocket::Core
