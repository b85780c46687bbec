#pragma once
// Searches over element trees and the binding of event attributes.
#include "rocket/Core/Types.h"

namespace Rocket::Core {

class RenderInterface;

class ElementUtilities {
 public:
  // Breadth-first over the DOM tree from `root` (itself included): the
  // first element with the id, or null.
  static Element* GetElement(Element* root, const String& id);
  // DOM descendants of `root` (itself excluded) in document order.
  static void GetElementsByTagName(ElementList& elements, Element* root, const String& tag);
  static void GetElementsByClassName(ElementList& elements, Element* root,
                                     const String& class_name);
  // For every attribute "on<event>" of the element, adds the listener the
  // factory makes for the attribute's value (when it makes one).
  static void BindEventAttributes(Element* element);

  // The region (context pixels) outside which the element is clipped: the
  // intersection of the content boxes of the ancestors that clip
  // ("overflow" other than visible) and either have content that overflows
  // them or carry the free-form property "forceclip". The element's "clip"
  // property skips that many clipping ancestors ("none": all). False when
  // nothing clips the element.
  static bool GetClippingRegion(Vector2i& origin, Vector2i& size, Element* element);
  // Sets the render interface's scissor to the element's clipping region
  // (or disables it).
  static void ApplyClippingRegion(Element* element, RenderInterface* render_interface);
};

}  // namespace Rocket::Core
