// Layout: block formatting (CSS 2.1 sections 9.4.1, 9.5, 10.3.3, 10.6.3,
// 8.3.1): blocks stacked with collapsing margins, floats, clearance and
// the boxes that start a formatting context of their own.
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/ElementScroll.h"
#include "rocket/Core/ElementText.h"
#include "rocket/Core/layout/LayoutDetail.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace Rocket::Core::LayoutDetail {
namespace {

bool IsBlockLevel(const ComputedValues& v)
{
  return v.display == Style::Display::Block;
}

// The horizontal box of an in-flow block: content width and the left edge
// of its border box, given the space [x, x + width].
void ResolveBlockWidth(const ComputedValues& v, Edges& e, float x, float width, float& content,
                       float& border_left)
{
  const float inner = e.InnerWidth();
  if (v.width.IsAuto()) {
    // Auto margins count as zero while the width is worked out, so an auto width fills the space.
    // They get a share below only when something is left: in a space of 400 with the content
    // clamped to 300 and no border or padding, two auto margins become 50 each.
    e.margin[1] = e.auto_margin[1] ? 0 : e.margin[1];
    e.margin[3] = e.auto_margin[3] ? 0 : e.margin[3];
    content = ClampWidth(v, width - e.MarginWidth() - inner, width);
  } else {
    content = ClampWidth(v, v.width.Resolve(width, 0), width);
  }
  // Auto margins share what is left over; with both set the right one
  // gives way (left-to-right text).
  const float rest = width - content - inner;
  if (e.auto_margin[3] && e.auto_margin[1]) {
    // The floor at zero keeps a box wider than its space at the left edge instead of letting it
    // stick out on both sides.
    e.margin[3] = e.margin[1] = std::max(0.0f, rest / 2);
  } else if (e.auto_margin[3]) {
    e.margin[3] = rest - e.margin[1];
  } else if (e.auto_margin[1]) {
    e.margin[1] = rest - e.margin[3];
  }
  border_left = x + e.margin[3];
}

// Formats one in-flow block and moves `flow` past it. Margins first go into a strut and become a
// position only when something resolves it, so the top of a box without top border and padding may
// be known only after its content is formatted. That is why its final box and its children's
// offsets are set near the end.
void FormatBlockChild(Formatter& f, Element* child, float x, float width, float cb_height,
                      FloatArea& floats, Flow& flow, std::vector<Placed>& placed)
{
  const ComputedValues& v = child->GetComputedValues();
  Edges e = ResolveEdges(v, width);
  Vector2f replaced;
  if (ReplacedSize(child, width, cb_height, replaced)) {
    // A replaced block: its own size, placed like any block.
    flow.strut.Add(e.margin[0]);
    // Resolving here ends the collapsing, so the top and bottom margins of a replaced block do not
    // merge, even at zero height.
    const float top = flow.Resolve();
    f.SetContaining(child, width, cb_height);
    child->SetBox(MakeBox(e, replaced));
    placed.push_back({child, Vector2f(x + e.margin[3], top)});
    flow.y = top + replaced.y + e.InnerHeight();
    flow.strut.Add(e.margin[2]);
    f.Done(child);
    return;
  }
  const bool root = EstablishesBfc(child);
  const float floats_before = floats.Bottom();
  float content_w = 0, border_left = x;
  ResolveBlockWidth(v, e, x, width, content_w, border_left);

  // Clearance puts the border edge below the floats it clears.
  bool cleared = false;
  if (v.clear != Style::Clear::None) {
    const float clear_y = floats.ClearY(v.clear);
    // The test works on a copy, since flow.strut must stay as it was if clearance turns out to be
    // needed.
    MarginStrut with_margin = flow.strut;
    with_margin.Add(e.margin[0]);
    if (flow.y + with_margin.Get() < clear_y) {
      // Resolve fixes the waiting ancestors at the position before the clearance. The border edge
      // then goes exactly to clear_y, without the top margin: with flow.y 20, a margin of 10 and a
      // float ending at 50, 30 is less than 50 and the edge lands at 50, not 60.
      flow.Resolve();
      flow.y = clear_y;
      cleared = true;
    }
  }
  if (!cleared) flow.strut.Add(e.margin[0]);

  const bool top_collapses = !root && e.border[0] == 0 && e.padding[0] == 0;
  // Where the border edge stands when nothing inside collapses through it.
  const float own_top = flow.y + flow.strut.Get();
  // NaN stands for "not known yet". When the top margin collapses through, the first Resolve
  // inside the content writes the value through a pointer in inner.waiting.
  float top = kNoBaseline;
  Flow inner;
  if (!top_collapses) {
    top = flow.Resolve();
    // A new formatting context may not overlap the floats beside it.
    // Its border box keeps clear of the floats' margin boxes, while its own
    // margins may lie beside them: the border edge is the farther of its
    // margin edge and the float's edge, on either side.
    if (root && !floats.Empty()) {
      const float margin_left = e.auto_margin[3] ? 0 : e.margin[3];
      const float margin_right = e.auto_margin[1] ? 0 : e.margin[1];
      for (int guard = 0; guard < 1000; ++guard) {
        float left = 0, right = 0;
        // The height of the box is not known yet, so only a band one pixel high is tested at each
        // candidate top.
        floats.Space(top, 1, x, x + width, left, right);
        const float border_min = std::max(x + margin_left, left);
        const float border_max = std::min(x + width - margin_right, right);
        // An auto width takes the free span of the first band and does not move down. With x 0, a
        // left margin of 20 and a float reaching to 100, the border edge is at 100, not 120.
        if (v.width.IsAuto()) {
          content_w = ClampWidth(v, border_max - border_min - e.InnerWidth(), width);
          border_left = border_min;
          break;
        }
        // A given width moves down from float bottom to float bottom until it fits. A band free of
        // floats is accepted even if the box is too wide for it, as going lower would gain
        // nothing.
        if (border_max - border_min >= content_w + e.InnerWidth() ||
            (left == x && right == x + width)) {
          border_left = std::max(border_left, left);
          break;
        }
        const float next = floats.NextBottomAfter(top);
        if (!std::isfinite(next)) break;
        top = next;
      }
      flow.y = top;
    }
    inner.y = top + e.border[0] + e.padding[0];
  } else {
    // The content carries on with the parent's pending margins, so a first child's top margin
    // merges with them. The waiting list moves along with this box's own top added, and one
    // Resolve then places the whole chain of nested boxes at the same height.
    inner.y = flow.y;
    inner.strut = flow.strut;
    inner.waiting = std::move(flow.waiting);
    inner.waiting.push_back(&top);
    flow.strut = MarginStrut();
    flow.waiting.clear();
  }

  const float specified_h = SpecifiedHeight(v, cb_height);
  // Must come before the content is formatted: FormatRootContent reads containing_width to resolve
  // the edges again.
  Formatter::SetContaining(child, width, cb_height);
  const float content_x = border_left + e.border[3] + e.padding[3];
  std::vector<Placed> child_placed;
  float root_height = 0, root_baseline = kNoBaseline;
  if (root) {
    // This may take a scroll bar's room off content_w and add it to the padding in `e`, so the
    // final box has to be made from both after the call.
    root_height = f.FormatScrollableContent(child, e, content_w, specified_h, cb_height,
                                            root_baseline);
  } else {
    // A block that is no BFC root shares the caller's floats and coordinates, so its floats also
    // push aside the content that follows it.
    f.FormatBlockContent(child, content_x, content_w, specified_h, floats, inner, child_placed);
  }

  const bool bottom_collapses =
      !root && e.border[2] == 0 && e.padding[2] == 0 && v.height.IsAuto();
  if (top_collapses && std::isnan(top)) {
    // Nothing inside ended the collapsing of the top margin.
    const float min_h = ClampHeight(v, 0, cb_height);
    // `top` is a local variable. Its address must leave the list before the list returns to the
    // caller's flow, or a later Resolve would write to a variable that no longer exists.
    std::erase(inner.waiting, &top);
    // The box stays at the strut as it stands, but flow.y does not advance and the strut stays
    // open. After a bottom margin of 15, an empty box with margins 10 and 20 sits 15 below the
    // previous content, and the next block without a margin starts 20 below it.
    if (bottom_collapses && min_h <= 0) {
      // The margins collapse through the empty box.
      top = inner.y + inner.strut.Get();
      child->SetBox(MakeBox(e, Vector2f(content_w, 0)));
      placed.push_back({child, Vector2f(border_left, top)});
      f.SetOffsets(child, Vector2f(border_left, top), child_placed);
      flow.y = inner.y;
      flow.strut = inner.strut;
      flow.strut.Add(e.margin[2]);
      flow.waiting = std::move(inner.waiting);
      f.Done(child);
      return;
    }
    // A height above zero, or a bottom border or padding, separates the margins, so the box and
    // the ancestors still waiting get their position here.
    top = inner.Resolve();
  }
  const float content_top = top_collapses ? top : top + e.border[0] + e.padding[0];
  float auto_h = 0;
  if (root) auto_h = root_height;
  else if (bottom_collapses) auto_h = inner.y - content_top;
  else auto_h = inner.y + inner.strut.Get() - content_top;
  const float h = ClampHeight(v, specified_h >= 0 ? specified_h : auto_h, cb_height);

  const bool bottom_through = bottom_collapses && h == auto_h && inner.strut.Get() != 0;
  // Records whether margins from inside moved the top edge away from where the box's own margin
  // put it, or leave through the bottom edge.
  Formatter::SetMarginThrough(child, (top_collapses && content_top != own_top) || bottom_through);
  // The last child's margin goes on collapsing with what follows only if the height is the
  // content's own. If clamping changed the height, that margin is dropped and a new strut starts.
  if (bottom_collapses && h == auto_h) {
    flow.y = content_top + h;
    flow.strut = inner.strut;
  } else {
    flow.y = content_top + h + e.padding[2] + e.border[2];
    flow.strut = MarginStrut();
  }
  flow.strut.Add(e.margin[2]);
  flow.waiting = std::move(inner.waiting);

  const Vector2f border_pos(border_left, content_top - e.padding[0] - e.border[0]);
  child->SetBox(MakeBox(e, Vector2f(content_w, h)));
  placed.push_back({child, border_pos});
  if (!root) {
    // The children of a BFC root already got their offsets in FormatRootContent; the others are in
    // the caller's coordinates and are converted here.
    f.SetOffsets(child, border_pos, child_placed);
    if (!std::isnan(inner.baseline)) flow.baseline = inner.baseline;
  } else if (!std::isnan(root_baseline) && v.overflow_y == Style::Overflow::Visible) {
    // root_baseline counts from the root's own content top, so it is shifted into this flow's
    // coordinates. A box that clips or scrolls vertically passes no baseline on.
    flow.baseline = content_top + root_baseline;
  }
  // Done clears the float-isolated flag, so the flag has to be set after it.
  f.Done(child);
  // No float from before reaches into the box, and none from inside below it.
  Formatter::SetFloatIsolated(
      child, root || floats.Empty() ||
                 (floats_before <= border_pos.y &&
                  floats.Bottom() <= border_pos.y + h + e.InnerHeight()));
}

}  // namespace

// --- Floats ---------------------------------------------------------------------------

void FloatArea::Add(float left, float top, float right, float bottom, bool left_side)
{
  // Callers must add floats with tops that do not decrease, as PlaceFloat does by starting at
  // LastTop; Space stops its search early on the strength of that order.
  floats.push_back({left, top, right, bottom, left_side});
  running_bottom.push_back(running_bottom.empty() ? bottom : std::max(running_bottom.back(), bottom));
  last_top = std::max(last_top, top);
  float& side = max_bottom[left_side ? 1 : 0];
  side = std::max(side, bottom);
}

size_t FloatArea::FirstReachingBelow(float y) const
{
  // The running maximum never decreases, which makes a binary search possible. Bottoms of 50, 30
  // and 80 give 50, 50, 80: for y 40 the result is 0, and for y 50 it is 2, as a float ending
  // exactly at y does not count. Floats after the result may still end above y, so callers check
  // each one.
  return static_cast<size_t>(
      std::upper_bound(running_bottom.begin(), running_bottom.end(), y) - running_bottom.begin());
}

void FloatArea::Space(float top, float height, float min_x, float max_x, float& left,
                      float& right) const
{
  left = min_x;
  right = max_x;
  // The minimum height lets a band of zero height still meet a float that starts exactly at its
  // top.
  const float bottom = top + std::max(height, 0.01f);
  for (size_t i = FirstReachingBelow(top); i < floats.size(); ++i) {
    const Rect& r = floats[i];
    if (r.top >= bottom) break;  // so do all later ones
    // Floats with no height, or a negative one, take no room. If floats fill the span, `left` can
    // end up beyond `right`; callers see that as a width too small to fit.
    if (r.bottom <= top || r.bottom <= r.top) continue;
    if (r.left_side) left = std::max(left, r.right);
    else right = std::min(right, r.left);
  }
}

float FloatArea::ClearY(Style::Clear clear) const
{
  switch (clear) {
    case Style::Clear::Left: return max_bottom[1];
    case Style::Clear::Right: return max_bottom[0];
    case Style::Clear::Both: return std::max(max_bottom[0], max_bottom[1]);
    // Minus infinity has no effect in the callers' maximum and "less than" tests.
    default: return -kInfinity;
  }
}

float FloatArea::NextBottomAfter(float y) const
{
  float next = kInfinity;
  // There is no early exit by top here, because a float that starts later can still have the
  // nearest bottom.
  for (size_t i = FirstReachingBelow(y); i < floats.size(); ++i)
    if (floats[i].bottom > y) next = std::min(next, floats[i].bottom);
  return next;
}

void Formatter::PlaceFloat(Element* element, float x, float width, float cb_height,
                           FloatArea& floats, float min_y, std::vector<Placed>& placed)
{
  const ComputedValues& v = element->GetComputedValues();
  // The float is laid out first, since finding a place needs the size of its margin box.
  FormatIndependent(element, width, cb_height);
  const Box& box = element->GetBox();
  const float margin_w = box.GetSize(Box::MARGIN).x;
  const float margin_h = box.GetSize(Box::MARGIN).y;
  const bool left_side = v.float_ == Style::Float::Left;

  // Starting no higher than the last float keeps the tops in order, which FloatArea relies on.
  float y = std::max(min_y, floats.LastTop());
  if (v.clear != Style::Clear::None) y = std::max(y, floats.ClearY(v.clear));
  float left = x, right = x + width;
  for (int guard = 0; guard < 1000; ++guard) {
    floats.Space(y, margin_h, x, x + width, left, right);
    // In a width of 300 with a left float 200 wide ending at 40, a float 150 wide finds only 100
    // free at the top, steps to 40 and fits there. A float wider than the container is accepted in
    // the first band without floats.
    if (right - left >= margin_w || (left == x && right == x + width)) break;
    const float next = floats.NextBottomAfter(y);
    if (!std::isfinite(next)) break;
    y = next;
  }
  const float margin_left = left_side ? left : right - margin_w;
  floats.Add(margin_left, y, margin_left + margin_w, y + margin_h, left_side);
  // FloatArea holds margin boxes while Placed holds border boxes, hence the added margins.
  placed.push_back({element, Vector2f(margin_left + box.GetEdge(Box::MARGIN, Box::LEFT),
                                      y + box.GetEdge(Box::MARGIN, Box::TOP))});
}

// --- Block containers -------------------------------------------------------------------

void Formatter::FormatBlockContent(Element* container, float x, float width, float cb_height,
                                   FloatArea& floats, Flow& flow, std::vector<Placed>& placed)
{
  // Neighbouring inline children gather in `run` and are formatted together. The run must be
  // flushed before a block child and once more after the loop, so that lines and blocks keep
  // document order and no trailing text is lost.
  std::vector<Element*> run;
  auto flush = [&]() {
    if (run.empty()) return;
    FormatInlineRun(container, run, x, width, cb_height, floats, flow, placed);
    run.clear();
  };
  const int n = container->GetNumChildren(true);
  for (int i = 0; i < n; ++i) {
    Element* child = container->GetChild(i);
    const ComputedValues& v = child->GetComputedValues();
    // Text children join the inline run whatever their computed display, float or position says,
    // hence the `!text` tests below.
    const bool text = dynamic_cast<ElementText*>(child) != nullptr;
    if (IsScrollbar(container, child)) {
      continue;  // placed with the container's scroll offsets
    } else if (v.display == Style::Display::None && !text) {
      HideSubtree(child);
    } else if (!text && (v.IsOutOfFlow() || v.float_ != Style::Float::None) && !run.empty()) {
      run.push_back(child);  // placed where it stands among the inline content
    } else if (!text && v.IsOutOfFlow()) {
      // With no inline content open, the place the box would have had is the current flow
      // position. The strut is read but not resolved, so margins before and after the box still
      // collapse with each other. Finish formats the box later.
      placed.push_back({child, Vector2f(x, flow.y + flow.strut.Get())});
      deferred.push_back(child);
    } else if (!text && v.float_ != Style::Float::None) {
      // Here too the pending margins are only read: a float does not end the collapsing between
      // the blocks around it.
      PlaceFloat(child, x, width, cb_height, floats, flow.y + flow.strut.Get(), placed);
    } else if (!text && IsBlockLevel(v)) {
      flush();
      FormatBlockChild(*this, child, x, width, cb_height, floats, flow, placed);
    } else {
      run.push_back(child);
    }
  }
  flush();
}

float Formatter::FormatRootContent(Element* root, float content_width, float cb_height,
                                   float& baseline)
{
  // A fresh FloatArea and Flow are what separate a formatting context: floats and margins from
  // outside do not act in here, and those inside do not get out.
  FloatArea floats;
  Flow flow;
  std::vector<Placed> placed;
  FormatBlockContent(root, 0, content_width, cb_height, floats, flow, placed);
  // Children are placed from the content box; offsets count from the border box.
  const Edges e = ResolveEdges(root->GetComputedValues(), root->containing_width);
  // With a border of 2 and a padding of 10 the origin is -12, so a child at 0 in the content gets
  // the offset 12. Only the left and top edges count, so a scroll bar's room in the right padding
  // does not matter.
  const Vector2f origin(-e.border[Box::LEFT] - e.padding[Box::LEFT],
                        -e.border[Box::TOP] - e.padding[Box::TOP]);
  SetOffsets(root, origin, placed);
  baseline = flow.baseline;
  // Trailing margins stay inside the root and add to its height, but a negative sum does not
  // shorten it. Floats reaching lower than the blocks stretch the height as well.
  const float end = flow.y + std::max(0.0f, flow.strut.Get());
  return std::max(end, floats.Bottom());
}

float Formatter::FormatIndependent(Element* element, float containing_width, float cb_height,
                                   float forced_width)
{
  const ComputedValues& v = element->GetComputedValues();
  Edges e = ResolveEdges(v, containing_width);
  // These boxes do not centre through auto margins, which count as zero.
  for (int i = 0; i < 4; ++i)
    if (e.auto_margin[i]) e.margin[i] = 0;
  SetContaining(element, containing_width, cb_height);
  Vector2f replaced;
  if (ReplacedSize(element, containing_width, cb_height, replaced)) {
    // A replaced box has no content to lay out; its baseline is its bottom.
    element->SetBox(MakeBox(e, replaced));
    Done(element);
    return element->GetBox().GetSize(Box::MARGIN).y;
  }
  float content_w = forced_width;
  // A forced width is used as it is; the width limits apply only to a width worked out here.
  if (content_w < 0) {
    if (v.width.IsAuto()) {
      const float available = containing_width - e.MarginWidth() - e.InnerWidth();
      content_w = ShrinkToFit(element, std::max(0.0f, available));
    } else {
      content_w = v.width.Resolve(containing_width, 0);
    }
    content_w = ClampWidth(v, content_w, containing_width);
  }
  element->containing_width = containing_width;
  element->containing_height = cb_height;
  // The padding of the box is needed for the children's offsets.
  element->SetBox(MakeBox(e, Vector2f(content_w, 0)));
  const float specified_h = SpecifiedHeight(v, cb_height);
  float baseline = kNoBaseline;
  const float auto_h =
      FormatScrollableContent(element, e, content_w, specified_h, cb_height, baseline);
  // The specified height wins over the content's, and the limits apply to either.
  const float h = ClampHeight(v, specified_h >= 0 ? specified_h : auto_h, cb_height);
  element->SetBox(MakeBox(e, Vector2f(content_w, h)));
  Done(element);
  const float margin_h = h + e.InnerHeight() + e.MarginHeight();
  // Without a line, or when the box clips or scrolls vertically, the bottom margin edge serves as
  // the baseline. Otherwise a top margin of 5, a border of 1, a padding of 4 and a content
  // baseline of 12 give 22.
  if (std::isnan(baseline) || v.overflow_y != Style::Overflow::Visible) return margin_h;
  return e.margin[0] + e.border[0] + e.padding[0] + baseline;
}

bool Formatter::IsScrollbar(const Element* container, const Element* child)
{
  return container->scroll != nullptr && container->scroll->IsScrollbar(child);
}

float Formatter::FormatScrollableContent(Element* root, Edges& edges, float& content_width,
                                         float specified_height, float containing_height,
                                         float& baseline)
{
  const ComputedValues& v = root->GetComputedValues();
  ElementScroll* scroll = root->scroll.get();
  const bool may_scroll =
      v.overflow_y == Style::Overflow::Scroll || v.overflow_y == Style::Overflow::Auto;
  // Zero means there is no bar to make room for, and both reserving steps below are skipped.
  const float bar =
      scroll != nullptr && may_scroll ? scroll->GetScrollbarSize(ElementScroll::VERTICAL) : 0;
  bool reserved = false;
  auto reserve = [&]() {
    reserved = true;
    // Both values are the caller's own, so its final box includes the change. With a content width
    // of 200 and a bar of 16, the content becomes 184 and the right padding grows by 16, which
    // leaves the border box as wide as before.
    content_width = std::max(0.0f, content_width - bar);
    edges.padding[Box::RIGHT] += bar;
    root->SetBox(MakeBox(edges, Vector2f(content_width, 0)));
  };
  // "scroll" takes the room before the first pass, so its content is formatted only once.
  if (bar > 0 && v.overflow_y == Style::Overflow::Scroll) reserve();
  float height = FormatRootContent(root, content_width, specified_height, baseline);
  if (bar > 0 && !reserved) {
    // "auto" shows the bar only when the content does not fit.
    const float box_height = ClampHeight(v, specified_height >= 0 ? specified_height : height,
                                         containing_height);
    // Half a pixel of tolerance keeps rounding from bringing up a bar: in a box 100 high, content
    // of 100.4 shows none and content of 101 does. The second pass then replaces the height, the
    // baseline and the offsets of the first, as narrower content may break differently.
    if (height > box_height + 0.5f) {
      reserve();
      height = FormatRootContent(root, content_width, specified_height, baseline);
    }
  }
  if (scroll != nullptr) scroll->SetVisible(ElementScroll::VERTICAL, reserved);
  return height;
}

// --- Offsets and bookkeeping -------------------------------------------------------------

void Formatter::SetOffsets(Element* container, const Vector2f& origin,
                           const std::vector<Placed>& placed)
{
  // A placed element's parent can be an inline element placed in the same call, and its offset
  // then counts from that parent. The map holds positions before any relative shift, so a shifted
  // parent carries its children along without the shift being counted twice.
  std::unordered_map<const Element*, Vector2f> positions;
  for (const Placed& p : placed) positions.emplace(p.element, p.position);
  for (const Placed& p : placed) {
    Element* parent = p.element->GetParentNode();
    Vector2f base = origin;
    if (parent != container) {
      auto it = positions.find(parent);
      if (it != positions.end()) base = it->second;
    }
    Vector2f offset = p.position - base;
    const ComputedValues& v = p.element->GetComputedValues();
    if (v.IsOutOfFlow()) {
      // An out-of-flow box only remembers where it would have stood; its offset is not set here.
      p.element->static_position = offset;
      continue;
    }
    if (v.position == Style::Position::Relative) {
      const float cw = p.element->containing_width;
      const float ch = p.element->containing_height;
      // When both sides are given, "left" wins over "right" and "top" over "bottom". The shift
      // touches only this offset, so the neighbours stay where the flow put them.
      if (!v.left.IsAuto()) offset.x += v.left.Resolve(cw, 0);
      else if (!v.right.IsAuto()) offset.x -= v.right.Resolve(cw, 0);
      if (!v.top.IsAuto()) offset.y += v.top.Resolve(ch, 0);
      else if (!v.bottom.IsAuto()) offset.y -= v.bottom.Resolve(ch, 0);
    }
    p.element->SetOffset(offset, parent);
  }
}

void Formatter::HideSubtree(Element* element)
{
  element->SetBox(Box());
  element->SetOffset(Vector2f(), element->GetParentNode());
  // The subtree counts as laid out, so its flags ask for no further layout.
  element->layout_dirty = false;
  element->layout_descendant_dirty = false;
  element->geometry_dirty = true;
  element->content_extent = Vector2f();
  if (auto* text = dynamic_cast<ElementText*>(element)) text->ClearLines();
  const int n = element->GetNumChildren(true);
  for (int i = 0; i < n; ++i) HideSubtree(element->GetChild(i));
}

Vector2f Formatter::ReachOf(Element* element, Element* clipper)
{
  // Starting from minus the padding position and adding the offsets up to the clipper gives the
  // element's border corner measured from the clipper's padding box. The clipper must be an
  // ancestor, or the sum runs up to the top of the tree.
  Vector2f origin = -clipper->GetBox().GetPosition(Box::PADDING);
  for (Element* e = element; e != nullptr && e != clipper; e = e->GetParentNode())
    origin += e->GetRelativeOffset(Box::BORDER);
  const Box& box = element->GetBox();
  Vector2f far = origin + box.GetSize(Box::BORDER);
  FarCorner(element, origin, far);
  return far;
}

bool Formatter::FormatLocalContent(Element* root)
{
  // The nearest clipping ancestor keeps the extent of what it scrolls.
  Element* clipper = root->GetParentNode();
  // The root must have a parent. The climb ends at the first ancestor that clips or scrolls on
  // either axis, or at the document.
  while (clipper->GetParentNode() != nullptr && clipper != clipper->GetOwnerDocument() &&
         clipper->GetComputedValues().overflow_x == Style::Overflow::Visible &&
         clipper->GetComputedValues().overflow_y == Style::Overflow::Visible)
    clipper = clipper->GetParentNode();
  // Has to be measured before formatting, which overwrites the offsets and boxes it is built from.
  const Vector2f reach_before = ReachOf(root, clipper);
  const Box box = root->GetBox();
  const float width = box.GetSize(Box::CONTENT).x, height = box.GetSize(Box::CONTENT).y;
  const ComputedValues& v = root->GetComputedValues();
  const bool auto_height = v.height.IsAuto();
  FloatArea floats;
  Flow inner;
  // A child's top margin that would collapse through the box's top edge
  // moves the box itself: then this is no place to start.
  float collapsed_top = kNoBaseline;
  // collapsed_top plays the part that `top` plays in FormatBlockChild: it receives the place where
  // the first content ends the margin collapsing.
  inner.waiting.push_back(&collapsed_top);
  std::vector<Placed> placed;
  FormatBlockContent(root, 0, width, auto_height ? -1.0f : height, floats, inner, placed);
  std::erase(inner.waiting, &collapsed_top);
  const bool top_collapses =
      box.GetEdge(Box::BORDER, Box::TOP) == 0 && box.GetEdge(Box::PADDING, Box::TOP) == 0;
  // A first child with a top margin of 8 gives 8 here when the box has no top border or padding,
  // so the box itself would have to move down.
  if (top_collapses && !std::isnan(collapsed_top) && collapsed_top != 0) return false;
  if (auto_height) {
    // The box keeps its height only when its content comes to the same,
    // with no margin leaving through its bottom edge.
    const bool bottom_collapses =
        box.GetEdge(Box::BORDER, Box::BOTTOM) == 0 && box.GetEdge(Box::PADDING, Box::BOTTOM) == 0;
    // Content that never ends the top margin's collapsing may let margins
    // through the whole box.
    if (top_collapses && std::isnan(collapsed_top)) return false;
    if (bottom_collapses && inner.strut.Get() != 0) return false;
    const float auto_h = inner.y + inner.strut.Get();
    // Any difference in height would shift what follows, so the match must be exact.
    if (ClampHeight(v, auto_h, root->containing_height) != height) return false;
  }
  // A float reaching below the bottom border edge would push aside content outside this box.
  if (floats.Bottom() > height + box.GetEdge(Box::PADDING, Box::BOTTOM) +
                            box.GetEdge(Box::BORDER, Box::BOTTOM))
    return false;
  SetOffsets(root, -box.GetPosition(Box::CONTENT), placed);
  Done(root);
  // Set after Done, which clears the flag.
  root->layout_float_isolated = true;
  root->layout_margin_through = false;
  // Out-of-flow boxes must have their places before the new reach is measured below.
  Finish();
  // The extent is the largest reach of all the content: it changes without
  // a walk over all of it unless this box reached farthest and now reaches
  // less far.
  const ComputedValues& cv = clipper->GetComputedValues();
  if (cv.overflow_x == Style::Overflow::Visible && cv.overflow_y == Style::Overflow::Visible)
    return true;  // a document that does not clip keeps its own box as extent
  const Vector2f reach = ReachOf(root, clipper);
  const Box& clip_box = clipper->GetBox();
  // The extent includes the clipper's right and bottom padding, which comes off to make it
  // comparable with the reaches.
  const Vector2f far(clipper->content_extent.x - clip_box.GetEdge(Box::PADDING, Box::RIGHT),
                     clipper->content_extent.y - clip_box.GetEdge(Box::PADDING, Box::BOTTOM));
  // If the old extent was 500 and this box reached 500 but now reaches 450, another box might end
  // at 480, so everything is measured again. If it had reached only 300, shrinking cannot change
  // the extent, and growth is covered by taking the larger value.
  const bool shrank = (reach.x < reach_before.x && reach_before.x >= far.x) ||
                      (reach.y < reach_before.y && reach_before.y >= far.y);
  if (shrank) ComputeExtent(clipper);
  else ApplyExtent(clipper, Vector2f(std::max(far.x, reach.x), std::max(far.y, reach.y)));
  return true;
}

// Call this only after the element's box is set, since the extent below is read from it.
void Formatter::Done(Element* element)
{
  ++element->layout_count;
  element->layout_dirty = false;
  element->layout_box_dirty = false;
  // Cleared by default; a caller that has established that no float crosses the box's edges sets
  // it again afterwards.
  element->layout_float_isolated = false;
  element->layout_descendant_dirty = false;
  element->geometry_dirty = true;
  const ComputedValues& v = element->GetComputedValues();
  // What a clipping box can scroll depends on content that may not be placed yet, so it is only
  // noted here. For other boxes the extent is simply the padding box.
  if (v.overflow_x != Style::Overflow::Visible || v.overflow_y != Style::Overflow::Visible)
    clippers.push_back(element);
  else
    element->content_extent = element->GetBox().GetSize(Box::PADDING);
  element->OnLayout();
}

}  // namespace Rocket::Core::LayoutDetail
