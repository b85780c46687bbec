/*
 * Builds an owner's scrollbars from ordinary elements, places them and turns mouse events on them
 * into scrolling. EnableScrollbar creates a bar and registers this object as listener on its
 * parts, and SetVisible decides whether it shows. FormatScrollbars then derives the boxes of the
 * parts from the owner's box and scroll position, and must run after both visibilities are settled
 * because each bar's length depends on the other. ProcessEvent goes the opposite way, from mouse
 * position to scroll offset. The owner holds the scroll position; the bars store only the values
 * from the start of a drag.
 */
#include "rocket/Core/ElementScroll.h"

#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/Factory.h"
#include "rocket/Core/layout/LayoutEngine.h"

#include <algorithm>

namespace Rocket::Core {
namespace {

// The new part comes with one reference for the caller, which is given up once the parent has it.
// The returned pointer is therefore borrowed and lasts only while the part stays in the tree.
Element* MakePart(Element* parent, const char* tag)
{
  Element* part = Factory::InstanceElement(parent, "*", tag, XMLAttributes());
  if (part == nullptr) return nullptr;
  parent->AppendChild(part, false);
  part->RemoveReference();
  return part;
}

float Along(const Vector2f& v, int orientation)
{
  return orientation == ElementScroll::VERTICAL ? v.y : v.x;
}

// Builds a vector from a length along the bar and one across it: 100 and 16 give (16, 100) for a
// vertical bar and (100, 16) for a horizontal one.
Vector2f Make(int orientation, float along, float across)
{
  return orientation == ElementScroll::VERTICAL ? Vector2f(across, along) : Vector2f(along, across);
}

}  // namespace

ElementScroll::ElementScroll(Element* scroll_owner) : owner(scroll_owner) {}

ElementScroll::~ElementScroll()
{
  // The parts can outlive this object, so they must not keep it as a listener.
  Detach();
}

void ElementScroll::Detach()
{
  for (Bar& bar : bars) {
    // EnableScrollbar keeps no half-built bar, so a bar with an element has all four parts and
    // they need no check of their own.
    if (bar.element == nullptr) continue;
    bar.track->RemoveEventListener("click", this);
    bar.slider->RemoveEventListener("dragstart", this);
    bar.slider->RemoveEventListener("drag", this);
    bar.decrease->RemoveEventListener("mousedown", this);
    bar.increase->RemoveEventListener("mousedown", this);
    bar = Bar();
  }
}

void ElementScroll::EnableScrollbar(Orientation orientation)
{
  Bar& bar = bars[orientation];
  // A second call for the same orientation changes nothing, so listeners are not registered twice.
  if (bar.element != nullptr) return;
  bar.element = MakePart(owner, orientation == VERTICAL ? "scrollbarvertical" : "scrollbarhorizontal");
  if (bar.element == nullptr) return;
  // Bars lie over the padding box: above the content, not clipped by it.
  bar.element->SetProperty("z-index", "1");
  bar.element->SetProperty("clip", "1");
  bar.element->SetProperty("display", "block");
  bar.track = MakePart(bar.element, "slidertrack");
  bar.slider = MakePart(bar.element, "sliderbar");
  bar.decrease = MakePart(bar.element, "sliderarrowdec");
  bar.increase = MakePart(bar.element, "sliderarrowinc");
  if (bar.track == nullptr || bar.slider == nullptr || bar.decrease == nullptr ||
      bar.increase == nullptr) {
    // Removing the bar takes the parts already made with it, and the reset lets a later call start
    // afresh.
    owner->RemoveChild(bar.element);
    bar = Bar();
    return;
  }
  // Without this property the slider would not receive the drag events listened for below.
  bar.slider->SetProperty("drag", "drag");
  bar.track->AddEventListener("click", this);
  bar.slider->AddEventListener("dragstart", this);
  bar.slider->AddEventListener("drag", this);
  bar.decrease->AddEventListener("mousedown", this);
  bar.increase->AddEventListener("mousedown", this);
}

float ElementScroll::GetScrollbarSize(Orientation orientation) const
{
  const Bar& bar = bars[orientation];
  if (bar.element == nullptr) return 0;
  const ComputedValues& v = bar.element->GetComputedValues();
  const Style::Length& size = orientation == VERTICAL ? v.width : v.height;
  // Only a pixel length counts as a thickness. Any other type gives 0, and SetVisible then keeps
  // the bar hidden.
  return size.type == Style::Length::Px ? std::max(0.0f, size.value) : 0;
}

void ElementScroll::SetVisible(Orientation orientation, bool visible)
{
  bars[orientation].visible = visible && GetScrollbarSize(orientation) > 0;
}

bool ElementScroll::IsScrollbar(const Element* element) const
{
  // The null test matters because a bar that was never enabled has a null element, which a null
  // argument would match. The parts inside a bar do not count.
  return element != nullptr && (element == bars[0].element || element == bars[1].element);
}

float ElementScroll::Scroll(Orientation orientation) const
{
  return orientation == VERTICAL ? owner->GetScrollTop() : owner->GetScrollLeft();
}

// The distance the content can scroll: its full size less the visible size. Zero or less means
// there is nothing to scroll.
float ElementScroll::Room(Orientation orientation) const
{
  return orientation == VERTICAL ? owner->GetScrollHeight() - owner->GetClientHeight()
                                 : owner->GetScrollWidth() - owner->GetClientWidth();
}

void ElementScroll::ScrollTo(Orientation orientation, float value)
{
  if (orientation == VERTICAL) owner->SetScrollTop(value);
  else owner->SetScrollLeft(value);
}

void ElementScroll::FormatScrollbars()
{
  const Box& box = owner->GetBox();
  const Vector2f padding_pos = box.GetPosition(Box::PADDING);
  const Vector2f padding_size = box.GetSize(Box::PADDING);
  // The index doubles as an Orientation, both for `bars` and for the helpers Along and Make.
  for (int o = 0; o < 2; ++o) {
    Bar& bar = bars[o];
    if (bar.element == nullptr) continue;
    Element* parts[] = {bar.element, bar.track, bar.slider, bar.decrease, bar.increase};
    // A hidden bar keeps its elements but gets empty boxes, so it takes up no space.
    if (!bar.visible) {
      for (Element* part : parts) {
        part->SetBox(Box());
        part->SetOffset(Vector2f(), part->GetParentNode(), true);
      }
      // Placed here, never by the layout: a bar left marked would make
      // every later change inside the owner lay out the whole document.
      LayoutEngine::SetLaidOut(bar.element);
      continue;
    }
    const auto orientation = static_cast<Orientation>(o);
    const float thickness = GetScrollbarSize(orientation);
    // The other bar, when shown, shortens this one.
    const Orientation other = orientation == VERTICAL ? HORIZONTAL : VERTICAL;
    const float corner = bars[other].visible ? GetScrollbarSize(other) : 0;
    // With a padding box of 300 by 200 and two bars 16 thick, the vertical bar is 184 long and
    // starts 284 from the left, leaving the corner free.
    const float length = std::max(0.0f, Along(padding_size, o) - corner);
    const Vector2f origin =
        padding_pos + (o == VERTICAL ? Vector2f(padding_size.x - thickness, 0)
                                     : Vector2f(0, padding_size.y - thickness));
    bar.element->SetBox(Box(Make(o, length, thickness)));
    bar.element->SetOffset(origin, owner, true);

    auto arrow_length = [&](Element* arrow) {
      const ComputedValues& v = arrow->GetComputedValues();
      const Style::Length& l = o == VERTICAL ? v.height : v.width;
      return l.type == Style::Length::Px ? std::max(0.0f, l.value) : 0.0f;
    };
    // Each arrow gets at most half the bar, so the two cannot overlap. On a bar 20 long, arrows of
    // 16 shrink to 10 each and leave no track.
    const float dec = std::min(arrow_length(bar.decrease), length / 2);
    const float inc = std::min(arrow_length(bar.increase), length / 2);
    const float track = std::max(0.0f, length - dec - inc);
    bar.decrease->SetBox(Box(Make(o, dec, thickness)));
    bar.decrease->SetOffset(Vector2f(), bar.element, true);
    bar.increase->SetBox(Box(Make(o, inc, thickness)));
    bar.increase->SetOffset(Make(o, length - inc, 0), bar.element, true);
    bar.track->SetBox(Box(Make(o, track, thickness)));
    bar.track->SetOffset(Make(o, dec, 0), bar.element, true);

    // The slider's length shows the visible share; its place the offset.
    const float client = Along(Vector2f(owner->GetClientWidth(), owner->GetClientHeight()), o);
    const float total = Along(Vector2f(owner->GetScrollWidth(), owner->GetScrollHeight()), o);
    const ComputedValues& sv = bar.slider->GetComputedValues();
    const float min_length = (o == VERTICAL ? sv.min_height : sv.min_width).Resolve(track, 0);
    // A track of 168 with 200 of 800 visible gives a slider of 42. The minimum is capped at the
    // track because std::clamp requires a lower bound no greater than the upper one. With no
    // content size the slider fills the track.
    const float slider = total > 0 ? std::clamp(track * client / total, std::min(min_length, track), track)
                                   : track;
    const float room = Room(orientation);
    // The free part of the track stands for the whole scroll range: with 126 free, a room of 600
    // and a scroll of 300, the slider sits 63 into the track.
    const float position = room > 0 ? (track - slider) * Scroll(orientation) / room : 0;
    bar.slider->SetBox(Box(Make(o, slider, thickness)));
    bar.slider->SetOffset(Make(o, dec + position, 0), bar.element, true);
    LayoutEngine::SetLaidOut(bar.element);
  }
}

void ElementScroll::ProcessEvent(Event& event)
{
  // The current element is the one whose listener is running, so it can be compared directly with
  // the parts that were registered.
  Element* target = event.GetCurrentElement();
  for (int o = 0; o < 2; ++o) {
    Bar& bar = bars[o];
    if (bar.element == nullptr || !bar.visible) continue;
    const auto orientation = static_cast<Orientation>(o);
    const int mouse = o == VERTICAL ? event.GetParameter<int>("mouse_y", 0)
                                    : event.GetParameter<int>("mouse_x", 0);
    // One press of an arrow scrolls by this much: 18 pixels for a font size of 15.
    const float line = owner->GetComputedValues().font_size * 1.2f;
    if (target == bar.slider && event == "dragstart") {
      // Drags are measured from these two values, not from the previous event, so the slider stays
      // with the mouse even after scrolling has stopped at an end.
      bar.drag_start_mouse = mouse;
      bar.drag_start_scroll = Scroll(orientation);
    } else if (target == bar.slider && event == "drag") {
      const float track = Along(bar.track->GetBox().GetSize(), o);
      const float slider = Along(bar.slider->GetBox().GetSize(), o);
      // The reverse of the slider placement in FormatScrollbars: with 126 free and a room of 600,
      // 21 pixels of mouse travel scroll by 100. A slider as long as its track has no travel, and
      // the test avoids dividing by zero.
      if (track > slider)
        ScrollTo(orientation, bar.drag_start_scroll + static_cast<float>(mouse - bar.drag_start_mouse) *
                                                          Room(orientation) / (track - slider));
    } else if (target == bar.track && event == "click") {
      // A click on the track scrolls by one visible page, back when it lies before the slider's
      // start and forward otherwise. The slider's absolute offset is used because the mouse
      // position is not relative to the bar.
      const float client = o == VERTICAL ? owner->GetClientHeight() : owner->GetClientWidth();
      const float slider_start = Along(bar.slider->GetAbsoluteOffset(Box::BORDER), o);
      ScrollTo(orientation, Scroll(orientation) +
                                (static_cast<float>(mouse) < slider_start ? -client : client));
    } else if (target == bar.decrease && event == "mousedown") {
      ScrollTo(orientation, Scroll(orientation) - line);
    } else if (target == bar.increase && event == "mousedown") {
      ScrollTo(orientation, Scroll(orientation) + line);
    }
  }
}

}  // namespace Rocket::Core
