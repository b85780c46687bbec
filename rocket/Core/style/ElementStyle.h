#pragma once
// The style of one element: its own declarations (the "style" attribute
// and values set from code), the declarations its document's style sheet
// gives it, and the resolution of both into ComputedValues.
//
// Resolution order for a property: the element's own value; the winning
// style-sheet declaration; for an inherited property the parent's value;
// the property's initial value. Free-form properties (names the engine does
// not know) stop after the style sheet: they never inherit and have no
// initial value.
//
// Owned by its Element; main thread only.
#include "rocket/Core/ComputedValues.h"
#include "rocket/Core/style/Property.h"

namespace Rocket::Core {

class RenderInterface;
class StyleSheet;

class ElementStyle final {
 public:
  explicit ElementStyle(Element* owner);

  // Parses and sets a value of the element's own (highest ranking). False
  // (logged) when the value does not fit the property.
  bool SetProperty(const String& name, const String& value);
  // Sets an already parsed value.
  void SetProperty(const String& name, const Property& value);
  void RemoveProperty(const String& name);
  // Replaces the declarations that came from the "style" attribute.
  void SetInlineStyle(const String& declarations);

  const Property* GetLocalProperty(const String& name) const;
  // Own and style-sheet declarations merged by the cascade.
  void GetDeclared(PropertyDictionary& properties);
  const PropertyDictionary& GetLocalProperties() const { return local; }
  // The value after the cascade and inheritance (see above); null when
  // nothing gives the property a value.
  const Property* GetProperty(const String& name);

  // Style sheet matches must be made again (class, id, pseudo-class or tree
  // changed). With `descendants` the subtree's must too.
  void DirtyDefinition(bool descendants);
  // Values must be computed again (a declaration of the element's own
  // changed).
  void DirtyValues();

  // Brings the computed values of `root` and every dirty element below it up
  // to date. Elements whose values change in a way that moves boxes have
  // their layout marked dirty.
  static void UpdateTree(Element* root);

  // Computes values from declarations over the parent's values (null for
  // none). Density-independent lengths become pixels through the render
  // interface (the UI scale, rounded up, without one).
  static ComputedValues Compute(const PropertyDictionary& declared, const ComputedValues* parent,
                                RenderInterface* render_interface);

 private:
  friend class Element;
  const PropertyDictionary& GetMatched();
  void Update(const ComputedValues* parent, bool parent_changed);
  void MarkAncestorsDirty();

  Element* element;
  PropertyDictionary local;
  StringList inline_names;  // local names the "style" attribute set
  PropertyDictionary matched;
  const StyleSheet* matched_sheet = nullptr;
  bool definition_dirty = true;
  bool values_dirty = true;
  bool subtree_dirty = true;    // some element below needs work
  bool descendants_dirty = true;  // every element below must match again
};

}  // namespace Rocket::Core
