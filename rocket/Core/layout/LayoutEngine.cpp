// Layout: the document, positioned boxes (CSS 2.1 sections 10.3.7 and
// 10.6.4) and the choice of what to lay out again.
#include "rocket/Core/layout/LayoutEngine.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/ElementScroll.h"
#include "rocket/Core/layout/LayoutDetail.h"

#include <algorithm>
#include <cmath>

namespace Rocket::Core {

using LayoutDetail::Edges;
using LayoutDetail::Formatter;

namespace LayoutDetail {
namespace {

bool IsPositioned(const Element* e)
{
  return e->GetComputedValues().position != Style::Position::Static ||
         e->GetOwnerDocument() == e || e->GetParentNode() == nullptr;
}

// The border box of `element` relative to the border box of `ancestor`
// (the context's origin for null), from the offsets, ignoring scrolling.
Vector2f PositionIn(const Element* element, const Element* ancestor)
{
  Vector2f position;
  for (const Element* e = element; e != nullptr && e != ancestor; e = e->GetOffsetParent())
    position += e->GetRelativeOffset(Box::BORDER);
  return position;
}

// One axis of an absolutely positioned box: solves start, size and the
// margins from the containing block's length (CSS 2.1 10.3.7 and 10.6.4).
struct Axis {
  float start = 0, size = 0, margin_start = 0, margin_end = 0;
};

Axis SolveAxis(const Style::Length& start_length, const Style::Length& end_length, float size,
               bool size_auto, float margin_start, float margin_end, bool auto_start,
               bool auto_end, float inner, float cb, float static_start)
{
  Axis a;
  a.size = size;
  a.margin_start = auto_start ? 0 : margin_start;
  a.margin_end = auto_end ? 0 : margin_end;
  const bool start_auto = start_length.IsAuto(), end_auto = end_length.IsAuto();
  const float start = start_length.Resolve(cb, 0), end = end_length.Resolve(cb, 0);
  if (start_auto && end_auto) {
    a.start = static_start;
  } else if (start_auto) {
    a.start = cb - end - a.size - inner - a.margin_start - a.margin_end;
  } else if (end_auto || size_auto) {
    a.start = start;
  } else {
    a.start = start;
    const float rest = cb - start - end - a.size - inner;
    if (auto_start && auto_end) {
      a.margin_start = a.margin_end = rest / 2;
      if (a.margin_start < 0) {
        a.margin_start = 0;
        a.margin_end = rest;
      }
    } else if (auto_start) {
      a.margin_start = rest - a.margin_end;
    }
  }
  return a;
}

}  // namespace

Formatter::Formatter(const Vector2f& viewport_size)
    : viewport(viewport_size), metrics(GetFontMetrics())
{
}

void Formatter::FormatDocument(ElementDocument* document)
{
  if (document->GetComputedValues().display == Style::Display::None) {
    HideSubtree(document);
    return;
  }
  FormatOutOfFlow(document);
  Finish();
}

void Formatter::FormatContentOf(Element* root)
{
  // The box keeps its size; only the room of a scroll bar may move.
  const Box old = root->GetBox();
  Edges e = ResolveEdges(root->GetComputedValues(), root->containing_width);
  for (int i = 0; i < 4; ++i) e.margin[i] = old.GetEdge(Box::MARGIN, static_cast<Box::Edge>(i));
  float width = old.GetSize(Box::CONTENT).x + old.GetEdge(Box::PADDING, Box::RIGHT) -
                e.padding[Box::RIGHT];
  const float height = old.GetSize(Box::CONTENT).y;
  float baseline = 0;
  FormatScrollableContent(root, e, width, height, root->containing_height, baseline);
  root->SetBox(MakeBox(e, Vector2f(width, height)));
  Done(root);
  Finish();
}

void Formatter::FormatOutOfFlow(Element* element)
{
  const ComputedValues& v = element->GetComputedValues();
  const bool document = element->GetOwnerDocument() == element;
  const bool fixed = v.position == Style::Position::Fixed && !document;

  // The containing block: the viewport for fixed boxes, else the padding
  // box of the nearest positioned ancestor (the context's root box for a
  // document).
  Element* block = nullptr;
  Vector2f cb_origin, cb_size = viewport;
  if (!fixed) {
    block = element->GetParentNode();
    while (block != nullptr && !IsPositioned(block)) block = block->GetParentNode();
    if (block != nullptr && block->GetParentNode() != nullptr) {
      cb_origin = block->GetBox().GetPosition(Box::PADDING);
      cb_size = block->GetBox().GetSize(Box::PADDING);
    } else if (block != nullptr && block != element) {
      cb_size = block->GetBox().GetSize(Box::CONTENT);
    }
  }
  // Where the box would have stood in the flow, in the containing block.
  Vector2f static_pos;
  if (!document) {
    static_pos = element->static_position + PositionIn(element->GetParentNode(), block) - cb_origin;
  }

  Edges e = ResolveEdges(v, cb_size.x);
  const float inner_w = e.InnerWidth(), inner_h = e.InnerHeight();
  // A replaced box (an image, a control) has its own size.
  Vector2f replaced;
  const bool is_replaced = ReplacedSize(element, cb_size.x, cb_size.y, replaced);
  float width = is_replaced ? replaced.x : v.width.Resolve(cb_size.x, 0);
  const bool width_auto = v.width.IsAuto() && !is_replaced;
  if (width_auto) {
    const float start = v.left.IsAuto() ? 0 : v.left.Resolve(cb_size.x, 0);
    const float end = v.right.IsAuto() ? 0 : v.right.Resolve(cb_size.x, 0);
    const float margins = (e.auto_margin[3] ? 0 : e.margin[3]) + (e.auto_margin[1] ? 0 : e.margin[1]);
    const float room = cb_size.x - start - end - margins - inner_w;
    const bool stretch = document || (!v.left.IsAuto() && !v.right.IsAuto());
    width = stretch ? room : ShrinkToFit(element, std::max(0.0f, room));
  }
  width = ClampWidth(v, width, cb_size.x);
  const Axis h = SolveAxis(v.left, v.right, width, width_auto, e.margin[3], e.margin[1],
                           e.auto_margin[3], e.auto_margin[1], inner_w, cb_size.x, static_pos.x);
  e.margin[3] = h.margin_start;
  e.margin[1] = h.margin_end;

  // Lay out the content for the width, then settle the height.
  element->containing_width = cb_size.x;
  element->containing_height = cb_size.y;
  element->SetBox(MakeBox(e, Vector2f(width, 0)));
  float height = is_replaced ? replaced.y : SpecifiedHeight(v, cb_size.y);
  const bool height_auto = height < 0;
  if (height_auto && !v.top.IsAuto() && !v.bottom.IsAuto()) {
    height = cb_size.y - v.top.Resolve(cb_size.y, 0) - v.bottom.Resolve(cb_size.y, 0) -
             (e.auto_margin[0] ? 0 : e.margin[0]) - (e.auto_margin[2] ? 0 : e.margin[2]) - inner_h;
  }
  float baseline = 0;
  const float content_h =
      is_replaced ? height : FormatScrollableContent(element, e, width, height, cb_size.y, baseline);
  if (height < 0) height = content_h;
  height = ClampHeight(v, height, cb_size.y);
  const Axis vert = SolveAxis(v.top, v.bottom, height, height_auto, e.margin[0], e.margin[2],
                              e.auto_margin[0], e.auto_margin[2], inner_h, cb_size.y, static_pos.y);
  e.margin[0] = vert.margin_start;
  e.margin[2] = vert.margin_end;
  element->SetBox(MakeBox(e, Vector2f(width, height)));

  const Vector2f position(h.start + h.margin_start, vert.start + vert.margin_start);
  if (fixed) element->SetOffset(position, nullptr, true);
  else element->SetOffset(position + cb_origin, block);
  Done(element);
}

void Formatter::Finish()
{
  // Boxes met later may hold more out-of-flow boxes; go on until none is left.
  for (size_t i = 0; i < deferred.size(); ++i) FormatOutOfFlow(deferred[i]);
  deferred.clear();
  for (Element* e : clippers) ComputeExtent(e);
  clippers.clear();
}

void Formatter::FarCorner(Element* element, const Vector2f& origin, Vector2f& far)
{
  const int n = element->GetNumChildren(true);
  for (int i = 0; i < n; ++i) {
    Element* child = element->GetChild(i);
    const ComputedValues& v = child->GetComputedValues();
    if (v.display == Style::Display::None || v.position == Style::Position::Fixed ||
        IsScrollbar(element, child))
      continue;
    const Vector2f position = origin + child->GetRelativeOffset(Box::BORDER);
    for (int b = 0; b < child->GetNumBoxes(); ++b) {
      const Box& box = child->GetBox(b);
      const Vector2f corner = position + box.GetOffset() + box.GetSize(Box::BORDER);
      far.x = std::max(far.x, corner.x);
      far.y = std::max(far.y, corner.y);
    }
    if (v.overflow_x == Style::Overflow::Visible && v.overflow_y == Style::Overflow::Visible)
      FarCorner(child, position, far);
  }
}

void Formatter::ComputeExtent(Element* element)
{
  // The far corner of everything inside, from the padding box, not looking
  // into descendants that clip their own content.
  Vector2f far;
  FarCorner(element, -element->GetBox().GetPosition(Box::PADDING), far);
  ApplyExtent(element, far);
}

void Formatter::ApplyExtent(Element* element, const Vector2f& far)
{
  const Box& box = element->GetBox();
  Vector2f extent = box.GetSize(Box::PADDING);
  extent.x = std::max(extent.x, far.x + box.GetEdge(Box::PADDING, Box::RIGHT));
  extent.y = std::max(extent.y, far.y + box.GetEdge(Box::PADDING, Box::BOTTOM));
  element->content_extent = extent;
  // Content that shrank pulls the scroll offsets back within range.
  const Vector2f scrolled = element->scroll_offset;
  element->scroll_offset.x = std::clamp(element->scroll_offset.x, 0.0f,
                                        std::max(0.0f, extent.x - box.GetSize(Box::PADDING).x));
  element->scroll_offset.y = std::clamp(element->scroll_offset.y, 0.0f,
                                        std::max(0.0f, extent.y - box.GetSize(Box::PADDING).y));
  if (element->scroll_offset != scrolled) element->DirtySubtreeBounds();
  if (ElementScroll* scroll = element->scroll.get()) {
    const ComputedValues& v = element->GetComputedValues();
    scroll->SetVisible(ElementScroll::HORIZONTAL,
                       v.overflow_x == Style::Overflow::Scroll ||
                           (v.overflow_x == Style::Overflow::Auto &&
                            extent.x > box.GetSize(Box::PADDING).x + 0.5f));
    scroll->FormatScrollbars();
  }
}

}  // namespace LayoutDetail

namespace {

Vector2f ViewportOf(const ElementDocument* document)
{
  if (const Element* root = document->GetParentNode()) return root->GetBox().GetSize(Box::CONTENT);
  // A document outside the tree (the cursor proxy) still sees its context.
  if (const Context* context = document->GetContext())
    return Vector2f(static_cast<float>(context->GetDimensions().x),
                    static_cast<float>(context->GetDimensions().y));
  return Vector2f();
}

// A box whose size and place cannot change with its content. A replaced
// element is none: its content is placed by the element itself, when the
// layout gives it its box.
bool IsStableRoot(Element* e)
{
  Vector2f natural;
  if (e->GetIntrinsicDimensions(natural)) return false;
  const ComputedValues& v = e->GetComputedValues();
  const bool fixed_size = !v.width.IsAuto() && !v.height.IsAuto() &&
                          v.height.type != Style::Length::Percent;
  const bool clips = v.overflow_x != Style::Overflow::Visible ||
                     v.overflow_y != Style::Overflow::Visible;
  return fixed_size && clips &&
         (v.display == Style::Display::Block || v.display == Style::Display::InlineBlock) &&
         e->GetNumBoxes() == 1;
}

// An in-flow block whose content alone may be formatted again: its style
// unchanged, no float or margin crossed its edges at its last layout, its
// height fixed or (checked once formatted) kept by the new content, and its width
// comes from above (every block up to its formatting context's root is in
// the flow, and that root does not shrink to fit its content).
bool IsLocalRoot(Element* e, ElementDocument* document)
{
  const ComputedValues& v = e->GetComputedValues();
  Vector2f natural;
  if (e == document || Formatter::BoxDirty(e) || !Formatter::FloatIsolated(e) ||
      Formatter::MarginThrough(e) || LayoutDetail::EstablishesBfc(e) ||
      v.display != Style::Display::Block || v.height.type == Style::Length::Percent ||
      e->GetNumBoxes() != 1 || e->GetIntrinsicDimensions(natural))
    return false;
  for (Element* up = e->GetParentNode(); up != nullptr; up = up->GetParentNode()) {
    if (up == document) return true;
    const ComputedValues& u = up->GetComputedValues();
    if (u.display != Style::Display::Block || Formatter::BoxDirty(up)) return false;
    if ((u.float_ != Style::Float::None || u.IsOutOfFlow()) && u.width.IsAuto()) return false;
    if (LayoutDetail::EstablishesBfc(up)) return true;
  }
  return false;
}

// The smallest subtree to format again for a change at `element`.
Element* RelayoutRoot(Element* element, ElementDocument* document)
{
  for (Element* e = element; e != nullptr; e = e->GetParentNode()) {
    if (e == document) return document;
    if (e->GetComputedValues().IsOutOfFlow()) return e;
    if (IsLocalRoot(e, document)) return e;
    Element* parent = e->GetParentNode();
    if (parent != nullptr && parent != document && IsStableRoot(parent) &&
        parent->GetComputedValues().display != Style::Display::None)
      return parent;
  }
  return document;
}

}  // namespace

void LayoutEngine::CollectRoots(Element* element, ElementDocument* document,
                                std::vector<Element*>& roots)
{
  if (element->layout_dirty) roots.push_back(RelayoutRoot(element, document));
  if (!element->layout_descendant_dirty) return;
  element->layout_descendant_dirty = false;
  const int n = element->GetNumChildren(true);
  for (int i = 0; i < n; ++i) CollectRoots(element->GetChild(i), document, roots);
}

void LayoutEngine::FormatDocument(ElementDocument* document)
{
  Formatter formatter(ViewportOf(document));
  formatter.FormatDocument(document);
}

void LayoutEngine::FormatElement(Element* element, const Vector2f& containing_block,
                                 float content_width)
{
  ElementDocument* document = element->GetOwnerDocument();
  Formatter formatter(document != nullptr ? ViewportOf(document) : containing_block);
  formatter.FormatIndependent(element, containing_block.x, containing_block.y, content_width);
  formatter.Finish();
}

void LayoutEngine::SetLaidOut(Element* element)
{
  element->layout_dirty = false;
  element->layout_descendant_dirty = false;
  element->geometry_dirty = true;
  const int n = element->GetNumChildren(true);
  for (int i = 0; i < n; ++i) SetLaidOut(element->GetChild(i));
}

void LayoutEngine::UpdateDocumentLayout(ElementDocument* document)
{
  if (!document->layout_dirty && !document->layout_descendant_dirty) return;
  if (document->layout_dirty || document->GetParentNode() == nullptr) {
    FormatDocument(document);
    return;
  }
  std::vector<Element*> roots;
  CollectRoots(document, document, roots);
  // Keep the outermost roots only; the document covers everything.
  std::vector<Element*> outer;
  for (Element* r : roots) {
    if (r == document) {
      FormatDocument(document);
      return;
    }
    bool covered = false;
    for (Element* other : roots)
      if (other != r && other->Contains(r) && !r->Contains(other)) covered = true;
    if (!covered && std::find(outer.begin(), outer.end(), r) == outer.end()) outer.push_back(r);
  }
  Formatter formatter(ViewportOf(document));
  for (Element* r : outer) {
    if (r->GetComputedValues().IsOutOfFlow()) {
      formatter.FormatOutOfFlow(r);
      formatter.Finish();
    } else if (!LayoutDetail::EstablishesBfc(r)) {
      if (!formatter.FormatLocalContent(r)) {
        FormatDocument(document);
        return;
      }
    } else {
      formatter.FormatContentOf(r);
    }
  }
}

}  // namespace Rocket::Core
