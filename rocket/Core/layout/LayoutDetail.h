#pragma once
// Internals of the layout engine shared by its source files: resolved box
// edges, margin collapsing, float areas and the formatter that walks an
// element tree. Not part of the engine's interface.
//
// Coordinates. A block formatting context (BFC) has one coordinate system,
// pixels from the top left of its root's content box. Blocks, lines and
// floats are placed in it; when a container is finished the positions of
// its children become offsets from the container's border box.
#include "rocket/Core/Box.h"
#include "rocket/Core/ComputedValues.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/layout/FontMetrics.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace Rocket::Core::LayoutDetail {

inline constexpr float kNoBaseline = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Margins, borders and padding of a box in pixels (Box::Edge order).
struct Edges {
  float margin[4] = {};
  bool auto_margin[4] = {};
  float border[4] = {};
  float padding[4] = {};

  float InnerWidth() const { return border[1] + border[3] + padding[1] + padding[3]; }
  float InnerHeight() const { return border[0] + border[2] + padding[0] + padding[2]; }
  float MarginWidth() const { return margin[1] + margin[3]; }
  float MarginHeight() const { return margin[0] + margin[2]; }
};

// Percentages of margins and padding refer to the containing block's width.
Edges ResolveEdges(const ComputedValues& values, float containing_width);
Box MakeBox(const Edges& edges, const Vector2f& content);
float ClampWidth(const ComputedValues& values, float width, float containing_width);
float ClampHeight(const ComputedValues& values, float height, float containing_height);
// The content height a "height" gives; negative for auto (or a percentage
// of an unknown height).
float SpecifiedHeight(const ComputedValues& values, float containing_height);
// Whether the element's content lays out in a formatting context of its own.
bool EstablishesBfc(const Element* element);
// The content size of a replaced element (an image): its natural size,
// scaled to keep its proportions when only one of "width" and "height" is
// given; false for other elements.
bool ReplacedSize(Element* element, float containing_width, float containing_height,
                  Vector2f& size);
// The line height in pixels.
float LineHeight(const ComputedValues& values, FontMetrics& metrics);
// Whether a line may break between two neighbouring characters that are
// not blanks: around Chinese and Japanese characters (ideographs, kana,
// CJK punctuation, full-width forms), except before closing punctuation,
// small kana and the prolonged-sound mark, and after opening brackets.
bool BreakBetween(char16_t before, char16_t after);
// U+200B, a break opportunity of no width that is never drawn.
constexpr char16_t kZeroWidthSpace = u'\u200B';

// Adjoining vertical margins: the largest positive plus the most negative.
struct MarginStrut {
  float positive = 0;
  float negative = 0;
  void Add(float margin)
  {
    if (margin > positive) positive = margin;
    if (margin < negative) negative = margin;
  }
  float Get() const { return positive + negative; }
};

// Where block flow stands inside a container.
struct Flow {
  float y = 0;              // bottom of the last in-flow content
  MarginStrut strut;        // margins that still collapse
  std::vector<float*> waiting;  // tops of boxes whose top margin collapses through
  float baseline = kNoBaseline;  // baseline of the last line box

  // Ends margin collapsing: the next content starts here.
  float Resolve()
  {
    const float top = y + strut.Get();
    for (float* t : waiting) *t = top;
    waiting.clear();
    strut = MarginStrut();
    y = top;
    return top;
  }
};

// The floats of one BFC, as margin boxes. Floats are added in the order of
// their tops (no float is placed above an earlier one), so a query for a
// vertical band looks only at the floats that can reach into it: those
// from the first whose running maximum bottom passes the band's top, up to
// the last that starts above the band's bottom.
class FloatArea {
 public:
  void Add(float left, float top, float right, float bottom, bool left_side);
  // The free span within [min_x, max_x] beside the floats that reach into
  // the band [top, top + height).
  void Space(float top, float height, float min_x, float max_x, float& left, float& right) const;
  // The lowest bottom of the floats a "clear" value clears; -inf for none.
  float ClearY(Style::Clear clear) const;
  // The nearest float bottom below y; infinity for none.
  float NextBottomAfter(float y) const;
  // Floats are never placed above the top of an earlier float.
  float LastTop() const { return last_top; }
  float Bottom() const { return std::max({0.0f, max_bottom[0], max_bottom[1]}); }
  bool Empty() const { return floats.empty(); }

 private:
  struct Rect {
    float left, top, right, bottom;
    bool left_side;
  };
  // The first float whose bottom, or an earlier float's, lies below y.
  size_t FirstReachingBelow(float y) const;

  std::vector<Rect> floats;
  std::vector<float> running_bottom;  // the largest bottom of floats[0..i]
  float last_top = -kInfinity;
  float max_bottom[2] = {-kInfinity, -kInfinity};  // right, left side
};

// A box placed while its container is being formatted: its border box's top
// left (first box for inline elements) in the container's BFC coordinates.
struct Placed {
  Element* element;
  Vector2f position;
};

struct Intrinsic {
  float min = 0;  // narrowest without overflow (longest word, widest atomic box)
  float max = 0;  // widest without breaking lines
};

class Formatter {
 public:
  explicit Formatter(const Vector2f& viewport);

  // The whole document, positioned against the context.
  void FormatDocument(ElementDocument* document);
  // The content of a BFC root whose box does not depend on its content.
  void FormatContentOf(Element* root);
  // The content of an in-flow block whose floats stay inside it
  // (Element::layout_float_isolated), against its present box: a fixed
  // height, or an auto height that the new content must keep. False, with
  // the content partly formatted, when the content would move or size the
  // box or reach its neighbours: the caller formats more.
  bool FormatLocalContent(Element* root);
  // An absolute or fixed element against its containing block.
  void FormatOutOfFlow(Element* element);
  // Out-of-flow boxes found while formatting, then scroll extents.
  void Finish();

  // --- Block formatting (LayoutBlock.cpp) ---------------------------------------
  void FormatBlockContent(Element* container, float x, float width, float containing_height,
                          FloatArea& floats, Flow& flow, std::vector<Placed>& placed);
  // Formats a BFC root's content for a content width; children get their
  // offsets. Returns the content's auto height; `baseline` is the last
  // line's baseline from the content top (kNoBaseline for none).
  float FormatRootContent(Element* root, float content_width, float containing_height,
                          float& baseline);
  // FormatRootContent for a box that may show a vertical scroll bar: its
  // room comes off the content width and goes to the right padding.
  float FormatScrollableContent(Element* root, Edges& edges, float& content_width,
                                float specified_height, float containing_height,
                                float& baseline);
  // Whether the child is one of the container's scroll bars (not in the flow).
  static bool IsScrollbar(const Element* container, const Element* child);
  // Formats a float, inline-block or absolute box whose width is
  // `forced_width` (content box) or, when negative, shrinks to fit
  // `containing_width`. Sets the box; returns the baseline from the margin
  // top (the bottom margin edge when there is no line).
  float FormatIndependent(Element* element, float containing_width, float containing_height,
                          float forced_width = -1);
  void PlaceFloat(Element* element, float x, float width, float containing_height,
                  FloatArea& floats, float min_y, std::vector<Placed>& placed);

  // --- Inline formatting (LayoutInline.cpp) --------------------------------------
  void FormatInlineRun(Element* container, const std::vector<Element*>& run, float x,
                       float width, float containing_height, FloatArea& floats, Flow& flow,
                       std::vector<Placed>& placed);

  // --- Sizing (LayoutSizing.cpp) -------------------------------------------------------
  Intrinsic IntrinsicContent(Element* element);
  Intrinsic IntrinsicOuter(Element* element);
  float ShrinkToFit(Element* element, float available);
  // The element's text with references decoded, transformed and (for
  // collapsing white space) with blank runs made single spaces.
  static WString ProcessedText(Element* text_element);
  // Whether ProcessedText gives the element's text unchanged (no
  // reference, transform, or blank that collapses), so that the text itself
  // can be read instead.
  static bool ProcessingKeepsText(Element* text_element);

  // Turns placed positions into offsets from the container's border box,
  // whose top left is `origin` in the same coordinates.
  void SetOffsets(Element* container, const Vector2f& origin, const std::vector<Placed>& placed);
  // Gives a hidden subtree empty boxes.
  void HideSubtree(Element* element);
  // Bookkeeping once an element has its box.
  void Done(Element* element);

  FontMetrics& Metrics() { return metrics; }
  // The containing block the element was laid out in (relative offsets
  // and percentages of relayouts refer to it).
  static void SetContaining(Element* element, float width, float height)
  {
    element->containing_width = width;
    element->containing_height = height;
  }
  // Relayout bookkeeping kept on elements (see FormatLocalContent).
  static bool BoxDirty(const Element* element) { return element->layout_box_dirty; }
  static bool FloatIsolated(const Element* element) { return element->layout_float_isolated; }
  static void SetFloatIsolated(Element* element, bool isolated)
  {
    element->layout_float_isolated = isolated;
  }
  static bool MarginThrough(const Element* element) { return element->layout_margin_through; }
  static void SetMarginThrough(Element* element, bool through)
  {
    element->layout_margin_through = through;
  }
  // An out-of-flow box met in the flow; formatted by Finish.
  void Deferred(Element* element) { deferred.push_back(element); }

 private:
  void ComputeExtent(Element* element);
  // Sets the scrollable extent from the far corner of the content.
  void ApplyExtent(Element* element, const Vector2f& far);
  // Widens `far` by the boxes of the element's subtree (not the element's
  // own), whose border box lies at `origin`; clipping descendants count
  // with their own box only.
  static void FarCorner(Element* element, const Vector2f& origin, Vector2f& far);
  // The far corner of an element and its subtree from the padding box of
  // `clipper`, an ancestor.
  static Vector2f ReachOf(Element* element, Element* clipper);

  Vector2f viewport;
  FontMetrics& metrics;
  std::vector<Element*> deferred;  // out-of-flow boxes in the order they were met
  std::vector<Element*> clippers;  // formatted elements whose overflow is not visible
};

}  // namespace Rocket::Core::LayoutDetail
