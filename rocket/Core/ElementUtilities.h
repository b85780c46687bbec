#pragma once
// Searches over element trees and the binding of event attributes.
#include "rocket/Core/Types.h"

namespace Rocket::Core {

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
};

}  // namespace Rocket::Core
