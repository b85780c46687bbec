#pragma once
// An element of a document tree: tag, id, classes, pseudo-classes,
// attributes, children, event listeners, its box and its computed values.
//
// Ownership. Elements are reference counted and always heap allocated. An
// element starts with one reference, owned by its creator (usually the one
// who called Factory::InstanceElement). A parent holds one reference on
// each child; after appending, the creator normally drops its own:
//     Element* e = Factory::InstanceElement(parent, "*", "div", {});
//     parent->AppendChild(e);
//     e->RemoveReference();   // the parent now holds the only reference
// A removed child stays alive until its former parent's next Update (or
// the parent's destruction), so code that removes an element from inside
// an event handler may still touch it until the frame ends. At the last
// reference an element made by an instancer is handed back to it; others
// delete themselves.
//
// Children. An element's children are DOM children (markup, inner RML,
// GetNumChildren()) followed by non-DOM children that widgets add for their
// own parts (AppendChild(child, false)); GetChild(i) counts both, DOM first.
//
// Every operation runs on the main thread.
#include "rocket/Core/Box.h"
#include "rocket/Core/ComputedValues.h"
#include "rocket/Core/Dictionary.h"
#include "rocket/Core/ReferenceCountable.h"
#include "rocket/Core/Types.h"
#include "rocket/Core/style/Property.h"

#include <cstdint>
#include <memory>
#include <unordered_set>

namespace Rocket::Core {

class ElementInstancer;
class ElementScroll;
class ElementStyle;
class Geometry;
class LayoutEngine;
namespace LayoutDetail {
class Formatter;
}

class Element : public ReferenceCountable {
 public:
  explicit Element(const String& tag);
  ~Element() override;

  // --- Identity -----------------------------------------------------------
  const String& GetTagName() const { return tag; }
  const String& GetId() const { return id; }
  // Sets the "id" attribute.
  void SetId(const String& new_id);
  // A readable address for logs: "div#id.class < body#doc".
  String GetAddress(bool include_pseudo_classes = false) const;

  // --- Classes ------------------------------------------------------------
  // Adds or removes one class. Run-time class changes are not written back
  // to the "class" attribute; GetClassNames and GetInnerRML report them.
  void SetClass(const String& class_name, bool activate);
  bool IsClassSet(const String& class_name) const;
  // Replaces every class (sets the "class" attribute).
  void SetClassNames(const String& class_names);
  // The classes in the order they were set, joined with single blanks.
  String GetClassNames() const;

  // --- Pseudo-classes -----------------------------------------------------
  // The context keeps "hover", "active" and "focus"; controls keep their own
  // ("checked", "disabled", "selected", ...).
  void SetPseudoClass(const String& pseudo_class, bool activate);
  bool IsPseudoClassSet(const String& pseudo_class) const;
  bool ArePseudoClassesSet(const PseudoClassList& pseudo_classes) const;
  const PseudoClassList& GetActivePseudoClasses() const { return pseudo_classes; }

  // --- Attributes ---------------------------------------------------------
  // Setting or removing an attribute calls OnAttributeChange: "id" sets the
  // id, "class" the classes; subclasses react to their own.
  template <typename T>
  void SetAttribute(const String& name, const T& value)
  {
    SetAttributeVariant(name, Variant(value));
  }
  Variant* GetAttribute(const String& name) { return attributes.Get(name); }
  const Variant* GetAttribute(const String& name) const { return attributes.Get(name); }
  template <typename T>
  T GetAttribute(const String& name, const T& default_value) const
  {
    return attributes.Get(name, default_value);
  }
  String GetAttribute(const String& name, const char* default_value) const
  {
    return attributes.Get(name, default_value);
  }
  bool HasAttribute(const String& name) const { return attributes.Contains(name); }
  void RemoveAttribute(const String& name);
  // Sets several at once with one OnAttributeChange.
  void SetAttributes(const ElementAttributes& new_attributes);
  const ElementAttributes& GetAttributes() const { return attributes; }
  int GetNumAttributes() const { return attributes.Size(); }

  // --- Tree ---------------------------------------------------------------
  Element* GetParentNode() const { return parent; }
  // The nearest document at or above this element; null when detached.
  ElementDocument* GetOwnerDocument() const;
  // The context whose tree holds this element; null when it is in none.
  Context* GetContext() const;

  // DOM children only, unless include_non_dom_elements.
  int GetNumChildren(bool include_non_dom_elements = false) const;
  // Any child by index (DOM children first); null when out of range.
  Element* GetChild(int index) const;
  Element* GetFirstChild() const;
  Element* GetLastChild() const;
  Element* GetNextSibling() const;
  Element* GetPreviousSibling() const;
  bool HasChildNodes() const { return GetNumChildren() > 0; }
  // Whether `element` is this element or lies somewhere below it.
  bool Contains(const Element* element) const;

  // Adds a reference to the child and appends it (a DOM child after the
  // last DOM child, a non-DOM child at the end). A child that has a parent
  // is first removed from it. Refused (logged) when the child is null, this
  // element or one of its ancestors.
  void AppendChild(Element* child, bool dom_element = true);
  // Inserts before `adjacent`, taking its DOM-ness; appends as a DOM child
  // when `adjacent` is null or not a child.
  void InsertBefore(Element* child, Element* adjacent);
  // Puts `inserted` in place of `replaced`; false when `replaced` is no child.
  bool ReplaceChild(Element* inserted, Element* replaced);
  // Detaches the child; its reference is dropped at this element's next
  // Update. A focused element inside it gives the focus to this element.
  // False when it is no child.
  bool RemoveChild(Element* child);

  // "#self", "#document" and "#parent" name this element, its document and
  // its parent; any other id is searched breadth-first in the owner
  // document (in this element's subtree when it has none).
  Element* GetElementById(const String& element_id);
  // Descendants in document order (this element excluded).
  void GetElementsByTagName(ElementList& elements, const String& tag_name);
  void GetElementsByClassName(ElementList& elements, const String& class_name);

  // --- Markup -------------------------------------------------------------
  // The markup of the DOM children.
  String GetInnerRML() const;
  void GetInnerRML(String& content) const;
  // Replaces the DOM children with the markup, read through the factory's
  // text handling (translation, then markup or a text node). Malformed
  // markup is logged and leaves the element without DOM children.
  void SetInnerRML(const String& rml);
  // The copy that follows the mouse while the element is dragged, made
  // through this element's instancer (or the factory) with the same tag,
  // attributes (its id among them), current classes and inner RML, plus the
  // class "dragged". It looks like the element away from the element's
  // document: it is as wide as the element's content box (its overflow
  // hidden), and each descendant of the copy takes, as values of its own,
  // the properties its counterpart declares (own and style-sheet ones, at
  // their current values), a visible overflow, and when its first child is
  // text, that text's widest line as its width. One reference for the
  // caller, or null.
  Element* Clone();

  // --- Tooltips -------------------------------------------------------------
  // The element's own tooltip text: the "tooltip" attribute's value (empty
  // without one). Often a translation key or markup.
  const String& GetTooltipText() const { return tooltip; }
  // The tooltip that applies here: the own text of this element or of the
  // nearest ancestor that has one. `holder`, when given, receives the
  // element whose text it is (the topmost element reached when none has
  // one, and then the text is empty).
  String GetTooltip(Element** holder = nullptr);
  // The minimum width, in pixels, to give the box that shows the tooltip of
  // this element: that of the element whose tooltip applies (of the topmost
  // element when none has a tooltip). 0 unless set.
  int GetTooltipMinWidth();
  void SetTooltipMinWidth(int width) { tooltip_min_width = width; }
  // A delayed tooltip waits longer before it is shown.
  bool IsTooltipDelayed() const { return tooltip_delayed; }
  void SetTooltipDelayed(bool delayed) { tooltip_delayed = delayed; }

  // --- Events -------------------------------------------------------------
  // The listener is borrowed; see EventListener for attach/detach calls.
  // The same listener may be added more than once.
  void AddEventListener(const String& event, EventListener* listener,
                        bool in_capture_phase = false);
  // Removes every registration of the listener for that event and phase.
  void RemoveEventListener(const String& event, EventListener* listener,
                           bool in_capture_phase = false);
  // Sends an event through the tree (see Event). Returns true when it was
  // not stopped. Listeners may add, remove and destroy elements, this one
  // included; the dispatch keeps what it walks alive until it ends.
  bool DispatchEvent(const String& event, const Dictionary& parameters,
                     bool interruptible = false);
  // The element's default action for an event, run at the target and when
  // bubbling, after the element's listeners and only while the event
  // propagates. The base does nothing.
  virtual void ProcessEvent(Event& event);
  // Whether an input method is composing text in the element (a text
  // field's composition); windows leave keys alone meanwhile.
  virtual bool IsComposing() const { return false; }
  // The document's Tab search gave the element the focus (a text field
  // then selects its text).
  virtual void OnTabFocus() {}

  // --- Focus and clicks ---------------------------------------------------
  // Asks the context for the keyboard focus. False when the element is in
  // no context, does not take focus ("focus: none") or a modal document
  // holds the focus.
  bool Focus();
  // Gives a focused element's focus to its parent.
  void Blur();
  // Sends "click" (button 0) as the context does for a mouse click.
  void Click();

  // --- Geometry (filled by the layout pass) -------------------------------
  void SetBox(const Box& box);
  void AddBox(const Box& box);
  const Box& GetBox(int index = 0) const;
  int GetNumBoxes() const { return static_cast<int>(boxes.size()); }
  // Places the element's border box at `offset` pixels from the top left
  // of the offset parent's border box (an ancestor; null for the top).
  void SetOffset(const Vector2f& offset, Element* offset_parent, bool offset_fixed = false);
  // Top-left of an area relative to the offset parent's border box.
  Vector2f GetRelativeOffset(Box::Area area = Box::CONTENT) const;
  // Top-left of an area in context pixels: the offset parent's border box
  // plus the relative offset, less the offset parent's scroll offset
  // (fixed elements ignore every scroll offset).
  Vector2f GetAbsoluteOffset(Box::Area area = Box::CONTENT) const;
  // The offset parent when it is still an ancestor, else null.
  Element* GetOffsetParent() const;
  // GetAbsoluteOffset(Box::BORDER), given the parent's: read at once when
  // the parent is the offset parent (walking a long list's rows).
  Vector2f GetAbsoluteBorderFrom(const Vector2f& parent_border) const;
  float GetOffsetLeft() const;
  float GetOffsetTop() const;
  float GetOffsetWidth() const;
  float GetOffsetHeight() const;
  float GetClientLeft() const;
  float GetClientTop() const;
  float GetClientWidth() const;
  float GetClientHeight() const;
  // Whether a point (context pixels) lies in one of the element's border
  // boxes; right and bottom edges are outside.
  bool IsPointWithinElement(const Vector2f& point) const;
  // The rectangle around the non-empty border boxes of the element and its
  // displayed descendants, from the top left of its own border box (empty,
  // top left beyond bottom right, when there are none). False when some
  // descendant does not move with the element: positioned, with a z-index
  // or a "clip" of its own, or offset from a box outside it; the rectangle
  // then says nothing. Kept until a box, offset, scroll offset, style or
  // child in the subtree changes.
  bool GetSubtreeBounds(Vector2f& top_left, Vector2f& bottom_right);

  // --- Scrolling ------------------------------------------------------------
  // Scroll offsets in pixels, kept within 0 and the scroll size less the
  // client size; a change sends "scroll" (no parameters, bubbling).
  float GetScrollLeft() const { return scroll_offset.x; }
  float GetScrollTop() const { return scroll_offset.y; }
  void SetScrollLeft(float scroll_left);
  void SetScrollTop(float scroll_top);
  // The size of the element's content and padding, at least the client
  // size: what the scroll offsets move over.
  float GetScrollWidth() const;
  float GetScrollHeight() const;
  // The element's scroll bars (made on first use).
  ElementScroll* GetElementScroll();
  // Scrolls every scrollable ancestor so that the element's border box
  // comes into its view: its top to the top (or its bottom to the bottom).
  void ScrollIntoView(bool align_with_top = true);

  // --- Style -----------------------------------------------------------------
  // Sets one of the element's own declarations from text (a shorthand sets
  // its longhands). Own values rank above every style-sheet rule. A name
  // the engine does not know is kept as free-form text (never inherited).
  // False (logged) when the value does not parse.
  bool SetProperty(const String& name, const String& value);
  // Sets an already parsed value as one of the element's own.
  void SetProperty(const String& name, const Property& value);
  void RemoveProperty(const String& name);
  // The value after the cascade: own, style sheet, inherited, initial; null
  // when nothing gives the property a value (an unset free-form property).
  // Reflects class and pseudo-class changes at once.
  const Property* GetProperty(const String& name);
  // A length property in pixels: "em" and "dp" resolved, percentages of
  // `base`; 0 for anything else.
  float ResolveProperty(const String& name, float base);
  const Property* GetLocalProperty(const String& name) const;
  const PropertyDictionary& GetLocalProperties() const;
  // Every property declared for the element (own and style sheet, the
  // winner of each name), without inherited or initial values.
  void GetDeclaredProperties(PropertyDictionary& properties);
  // Marks the style of this element and its descendants stale and its
  // layout (and its document's) dirty; the next update resolves it again.
  void RefreshStyle();

  // --- Computed values (written by the style system) -----------------------
  const ComputedValues& GetComputedValues() const { return computed; }
  void SetComputedValues(const ComputedValues& values)
  {
    computed = values;
    DirtySubtreeBounds();
  }
  // Not "visibility: hidden" and not "display: none".
  bool IsVisible() const;

  // --- Layout ------------------------------------------------------------------
  // The element's box must be computed again; the owner document relays
  // out the smallest subtree that holds the change at its next layout.
  void DirtyLayout();
  // How often the layout engine has formatted this element (for tests and
  // diagnostics).
  int GetLayoutCount() const { return layout_count; }
  // Replaced elements (images, form controls) give their natural size in
  // pixels here and are laid out as one box of that size; others return
  // false. The layout does not look inside a replaced element: it places
  // its children itself when OnLayout tells it its box.
  virtual bool GetIntrinsicDimensions(Vector2f& dimensions);
  // Whether a replaced element given only a width (or height) by its style
  // keeps the proportions of its natural size; images do, form controls
  // keep their natural height (width) instead.
  virtual bool HasIntrinsicRatio() const { return true; }

  // --- Drawing -------------------------------------------------------------------
  // Draws the element's background and borders (and, in subclasses, their
  // own content) through the context's render interface; the context calls
  // it in stacking order with the clipping region set.
  virtual void OnRender();

  // --- Lifecycle ----------------------------------------------------------
  // Per frame: drops removed children, runs OnUpdate, then updates the
  // children. Only the branches that need it are visited: those holding an
  // element that asked for updates (SetWantsUpdate) or children removed
  // since the last Update; a long list of plain rows costs nothing here.
  void Update();
  ElementInstancer* GetInstancer() const { return instancer; }
  // Records the instancer that made the element (holds a reference).
  void SetInstancer(ElementInstancer* element_instancer);

 protected:
  // Called on an element and then on each ancestor when a child is added
  // to or removed from the tree below it.
  virtual void OnChildAdd(Element* child);
  virtual void OnChildRemove(Element* child);
  // Called with the names of attributes just set or removed.
  virtual void OnAttributeChange(const AttributeNameList& changed_attributes);
  // Runs each frame while the element wants updates (SetWantsUpdate):
  // subclasses that override it say so when they are made.
  virtual void OnUpdate();
  void SetWantsUpdate(bool wants);
  // Called after the layout pass gave the element a new box.
  virtual void OnLayout();
  // Appends this element's markup (tag, attributes, DOM children).
  virtual void GetRML(String& content) const;
  void OnReferenceDeactivate() override;

 private:
  friend class Context;
  friend class ElementDocument;
  friend class ElementStyle;
  friend class LayoutEngine;
  friend class LayoutDetail::Formatter;

  struct ListenerEntry {
    String event;
    EventListener* listener;
    bool in_capture_phase;
    std::uint64_t serial;  // identifies the registration during dispatch
  };

  void SetAttributeVariant(const String& name, const Variant& value);
  // A class, id ('#') or pseudo-class (':') changed: the style must match
  // again, below this element too when some selector depends on it there.
  void OnSelectorKeyChange(char kind, const String& name);
  // The content changed but not the element's own style: its box may keep
  // its size (see LayoutEngine).
  void DirtyLayoutContent();
  void SetParent(Element* new_parent);
  void OnTreeChange(Element* child);
  void InsertChildAt(Element* child, size_t index, bool dom_element);
  void ReleaseRemovedChildren();
  // Calls the listeners of this element for the event's phase; returns
  // after the first that stops it.
  void CallListeners(Event& event);
  bool IsListenerRegistered(std::uint64_t serial) const;

  String tag;
  String id;
  String tooltip;
  int tooltip_min_width = 0;
  bool tooltip_delayed = false;
  StringList classes;  // in the order they were set
  std::unordered_set<String> class_index;  // the same names, for lookups
  PseudoClassList pseudo_classes;
  ElementAttributes attributes;

  Element* parent = nullptr;
  std::vector<Element*> children;
  int num_non_dom_children = 0;
  bool wants_update = false;  // OnUpdate runs each frame
  bool update_below = false;  // some element below wants an Update
  bool NeedsUpdate() const { return wants_update || update_below || !removed_children.empty(); }
  // Marks the ancestors as leading to an element that needs an Update.
  void MarkUpdatePath();
  std::vector<Element*> removed_children;
  Context* root_of_context = nullptr;  // set on a context's root element
  bool is_document = false;

  ElementInstancer* instancer = nullptr;
  std::vector<ListenerEntry> listeners;

  std::unique_ptr<ElementStyle> style;
  std::unique_ptr<ElementScroll> scroll;
  ComputedValues computed;
  std::vector<Box> boxes{Box()};
  Vector2f relative_offset;
  Element* offset_parent = nullptr;  // compared, never followed, until found among the ancestors
  bool offset_fixed = false;  // fixed elements ignore their ancestors' scrolling

  Vector2f scroll_offset;
  // GetSubtreeBounds, kept; an element whose bounds are kept has those of
  // all its descendants kept too, so that marking them stale climbs only
  // while it finds kept ones.
  void DirtySubtreeBounds();
  void UpdateSubtreeBounds();
  Vector2f subtree_top_left, subtree_bottom_right;
  bool subtree_bounds_kept = false;
  bool subtree_moves_along = false;
  Vector2f content_extent;  // far corner of the content and its overflow, from the padding box
  bool layout_dirty = true;           // this element's box must be computed again
  bool layout_box_dirty = true;       // its own style changed, not only its content
  // Formatted last as a block whose content shares no float with the boxes
  // around it (its content alone may then be formatted again).
  bool layout_float_isolated = false;
  // Formatted last with a margin of its content collapsing through its top
  // or bottom edge, which then placed the box or its followers.
  bool layout_margin_through = false;
  bool layout_descendant_dirty = true;  // some element below is dirty
  int layout_count = 0;
  float containing_width = -1;  // the containing block the last layout used
  float containing_height = -1;
  Vector2f static_position;      // out-of-flow boxes: where they would have been
  std::unique_ptr<Geometry> geometry;  // background and borders, built when drawn
  bool geometry_dirty = true;
  unsigned geometry_generation = 0;    // TextureDatabase generation it was built at
};

}  // namespace Rocket::Core
