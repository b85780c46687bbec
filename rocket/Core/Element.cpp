// Element: identity, classes, attributes and the tree. Events, geometry
// and markup live in ElementEvents.cpp, ElementGeometry.cpp and
// ElementRml.cpp.
#include "rocket/Core/Element.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/ElementInstancer.h"
#include "rocket/Core/ElementScroll.h"
#include "rocket/Core/ElementUtilities.h"
#include "rocket/Core/EventListener.h"
#include "rocket/Core/Log.h"
#include "rocket/Core/StringUtilities.h"
#include "rocket/Core/layout/Geometry.h"
#include "rocket/Core/style/ElementStyle.h"
#include "rocket/Core/style/StyleSheet.h"

#include <algorithm>

namespace Rocket::Core {

// Members are initialised in declaration order, so ElementStyle receives this pointer before
// scroll, computed and boxes have been constructed; its constructor must not read them.
Element::Element(const String& element_tag)
    : tag(element_tag), style(std::make_unique<ElementStyle>(this))
{
}

Element::~Element()
{
  scroll.reset();  // its bars are children, still alive here
  // Every registration still in place ends with the element.
  std::vector<ListenerEntry> ending;
  // The list is emptied before the first OnDetach, so a listener that unregisters itself from
  // there cannot disturb the loop.
  ending.swap(listeners);
  for (const ListenerEntry& entry : ending) entry.listener->OnDetach(this);

  ReleaseRemovedChildren();
  std::vector<Element*> owned;
  // Code that runs while a child is released sees an element without children. The non-DOM count
  // is zeroed along with the list, or GetNumChildren would go negative.
  owned.swap(children);
  num_non_dom_children = 0;
  for (Element* child : owned) {
    // A child may outlive this element when someone else holds a reference, so its parent pointer
    // is cleared before the parent's reference is dropped.
    child->parent = nullptr;
    child->RemoveReference();
  }
  if (instancer != nullptr) instancer->RemoveReference();
}

void Element::OnReferenceDeactivate()
{
  if (instancer == nullptr) {
    delete this;
    return;
  }
  // The instancer deletes the element, whose destructor drops the
  // element's reference on the instancer; keep the instancer alive until
  // its ReleaseElement has returned.
  ElementInstancer* owner = instancer;
  owner->AddReference();
  owner->ReleaseElement(this);
  owner->RemoveReference();
}

void Element::SetInstancer(ElementInstancer* element_instancer)
{
  if (element_instancer == instancer) return;
  // The new instancer is referenced before the old one is let go; passing null only drops the old
  // one.
  if (element_instancer != nullptr) element_instancer->AddReference();
  if (instancer != nullptr) instancer->RemoveReference();
  instancer = element_instancer;
}

// --- Identity and classes -----------------------------------------------

void Element::SetId(const String& new_id)
{
  // The id member is not written here: OnAttributeChange copies it from the attribute, which keeps
  // the two equal.
  SetAttribute("id", new_id);
}

String Element::GetAddress(bool include_pseudo_classes) const
{
  String address = tag;
  if (!id.empty()) address += "#" + id;
  for (const String& c : classes) address += "." + c;
  if (include_pseudo_classes)
    for (const String& p : pseudo_classes) address += ":" + p;
  if (parent != nullptr) address += " < " + parent->GetAddress(include_pseudo_classes);
  return address;
}

void Element::SetClass(const String& class_name, bool activate)
{
  if (class_name.empty()) return;
  // classes and class_index hold the same names. Returning here when nothing would change keeps
  // duplicates out and guarantees that the find below succeeds, so erase is not handed end().
  if (activate == (class_index.count(class_name) != 0)) return;
  if (activate) {
    classes.push_back(class_name);
    class_index.insert(class_name);
  } else {
    classes.erase(std::find(classes.begin(), classes.end(), class_name));
    class_index.erase(class_name);
  }
  OnSelectorKeyChange('.', class_name);
}

void Element::OnSelectorKeyChange(char kind, const String& name)
{
  // Without a document there is no sheet to ask, so only this element's own style is marked. That
  // is enough for a detached tree, because OnTreeChange marks the whole subtree when it is
  // attached.
  ElementDocument* document = GetOwnerDocument();
  const StyleSheet* sheet = document != nullptr ? document->GetStyleSheet() : nullptr;
  style->DirtyDefinition(sheet != nullptr && sheet->AffectsDescendants(kind, name));
}

bool Element::IsClassSet(const String& class_name) const
{
  return class_index.count(class_name) != 0;
}

void Element::SetClassNames(const String& class_names)
{
  SetAttribute("class", class_names);
}

String Element::GetClassNames() const
{
  return StringUtilities::JoinString(classes, " ");
}

void Element::SetPseudoClass(const String& pseudo_class, bool activate)
{
  // Both branches report whether the set really changed, so setting a pseudo-class that is already
  // on costs no restyle.
  const bool changed = activate ? pseudo_classes.insert(pseudo_class).second
                                : pseudo_classes.erase(pseudo_class) != 0;
  if (changed) OnSelectorKeyChange(':', pseudo_class);
}

bool Element::IsPseudoClassSet(const String& pseudo_class) const
{
  return pseudo_classes.count(pseudo_class) != 0;
}

bool Element::ArePseudoClassesSet(const PseudoClassList& list) const
{
  // An empty list counts as set.
  return std::all_of(list.begin(), list.end(),
                     [this](const String& p) { return pseudo_classes.count(p) != 0; });
}

// --- Attributes ------------------------------------------------------------

void Element::SetAttributeVariant(const String& name, const Variant& value)
{
  // The value is stored before the notification because OnAttributeChange reads it back from the
  // attributes. The call is made even when the value is the same as before.
  attributes.Set(name, value);
  OnAttributeChange(AttributeNameList{name});
}

void Element::RemoveAttribute(const String& name)
{
  if (!attributes.Remove(name)) return;
  OnAttributeChange(AttributeNameList{name});
}

void Element::SetAttributes(const ElementAttributes& new_attributes)
{
  if (new_attributes.Empty()) return;
  AttributeNameList changed;
  // Attributes not named in new_attributes keep their values. All values are in place before the
  // single notification, so a handler that reads several of them sees the new state of each.
  for (const auto& [name, value] : new_attributes) {
    attributes.Set(name, value);
    changed.insert(name);
  }
  OnAttributeChange(changed);
}

// Each branch reads the attribute with an empty default, so removing an attribute clears what was
// derived from it. An override that does not call this version leaves id, classes, tooltip and
// inline style stale.
void Element::OnAttributeChange(const AttributeNameList& changed)
{
  if (changed.count("id")) {
    const String old_id = id;
    id = GetAttribute<String>("id", String());
    if (id != old_id) {
      // Rules keyed on the old id may stop matching and rules keyed on the new one may start, so
      // both are reported.
      OnSelectorKeyChange('#', old_id);
      OnSelectorKeyChange('#', id);
    }
  }
  if (changed.count("tooltip")) tooltip = GetAttribute<String>("tooltip", String());
  if (changed.count("class")) {
    // The attribute replaces the whole class list, so classes added at run time through SetClass
    // are lost unless the new value names them.
    StringList names = StringUtilities::SplitWhitespace(GetAttribute<String>("class", String()));
    StringList old_classes;
    std::unordered_set<String> old_index;
    old_classes.swap(classes);
    old_index.swap(class_index);
    class_index.reserve(names.size());
    classes.reserve(names.size());
    // Duplicates keep their first place: "a b a" gives a, b. The index takes its copy of the name
    // before the string is moved into the list.
    for (String& c : names)
      if (class_index.insert(c).second) classes.push_back(std::move(c));
    // One restyle for all the names that came or went, reaching the
    // descendants when a rule keyed on any of them does.
    ElementDocument* document = GetOwnerDocument();
    const StyleSheet* sheet = document != nullptr ? document->GetStyleSheet() : nullptr;
    bool restyle = false, descendants = false;
    auto note = [&](const String& c) {
      restyle = true;
      if (!descendants && sheet != nullptr) descendants = sheet->AffectsDescendants('.', c);
    };
    // Only the differences count: going from "b c" to "a b" notes c as gone and a as new, while b
    // costs nothing. A mere change of order causes no restyle.
    for (const String& c : old_classes)
      if (class_index.count(c) == 0) note(c);
    for (const String& c : classes)
      if (old_index.count(c) == 0) note(c);
    if (restyle) style->DirtyDefinition(descendants);
  }
  if (changed.count("style")) style->SetInlineStyle(GetAttribute<String>("style", String()));
}

// --- Tooltips ----------------------------------------------------------------

String Element::GetTooltip(Element** holder)
{
  // The walk stops at the topmost element instead of running off the tree, so the holder is never
  // null. GetTooltipMinWidth relies on this when it dereferences it unchecked.
  Element* e = this;
  while (e->tooltip.empty() && e->parent != nullptr) e = e->parent;
  if (holder != nullptr) *holder = e;
  return e->tooltip;
}

int Element::GetTooltipMinWidth()
{
  Element* holder = nullptr;
  GetTooltip(&holder);
  return holder->tooltip_min_width;
}

// --- Tree ------------------------------------------------------------------

ElementDocument* Element::GetOwnerDocument() const
{
  // The search starts at this element, so a document is its own owner. The is_document flag is
  // what justifies the downcast.
  for (const Element* e = this; e != nullptr; e = e->parent)
    if (e->is_document) return static_cast<ElementDocument*>(const_cast<Element*>(e));
  return nullptr;
}

Context* Element::GetContext() const
{
  // Only the top element of a tree carries the context pointer, so moving a subtree needs no
  // per-element update; the price is a walk to the top on each call.
  const Element* top = this;
  while (top->parent != nullptr) top = top->parent;
  return top->root_of_context;
}

int Element::GetNumChildren(bool include_non_dom_elements) const
{
  const int all = static_cast<int>(children.size());
  // With 5 children of which 2 are non-DOM, the default count is 3, and indices 0 to 2 are the DOM
  // children.
  return include_non_dom_elements ? all : all - num_non_dom_children;
}

Element* Element::GetChild(int index) const
{
  if (index < 0 || index >= static_cast<int>(children.size())) return nullptr;
  return children[static_cast<size_t>(index)];
}

Element* Element::GetFirstChild() const
{
  // An element with only non-DOM children has no first child here, although GetChild(0) would
  // return one.
  return GetNumChildren() > 0 ? children.front() : nullptr;
}

Element* Element::GetLastChild() const
{
  const int n = GetNumChildren();
  return n > 0 ? children[static_cast<size_t>(n - 1)] : nullptr;
}

Element* Element::GetNextSibling() const
{
  if (parent == nullptr) return nullptr;
  // The count covers DOM children only, so the last DOM child has no next sibling and a non-DOM
  // child finds none either. Each call scans the parent's list from the front.
  const int n = parent->GetNumChildren();
  for (int i = 0; i < n - 1; ++i)
    if (parent->children[static_cast<size_t>(i)] == this)
      return parent->children[static_cast<size_t>(i + 1)];
  return nullptr;
}

Element* Element::GetPreviousSibling() const
{
  if (parent == nullptr) return nullptr;
  const int n = parent->GetNumChildren();
  for (int i = 1; i < n; ++i)
    if (parent->children[static_cast<size_t>(i)] == this)
      return parent->children[static_cast<size_t>(i - 1)];
  return nullptr;
}

bool Element::Contains(const Element* element) const
{
  // A null element gives false, which RemoveChild relies on when nothing has the focus.
  for (const Element* e = element; e != nullptr; e = e->parent)
    if (e == this) return true;
  return false;
}

void Element::SetParent(Element* new_parent)
{
  parent = new_parent;
}

void Element::InsertChildAt(Element* child, size_t index, bool dom_element)
{
  if (child == nullptr) {
    Log::Message(Log::LT_ERROR, "Cannot add a null child to %s.", GetAddress().c_str());
    return;
  }
  // Contains is also true for the element itself, so this refuses both a cycle and adding an
  // element to itself.
  if (child->Contains(this)) {
    Log::Message(Log::LT_ERROR, "Cannot add %s below itself.", child->GetAddress().c_str());
    return;
  }
  // Removing the child from its old parent runs handlers that may drop other references; this one
  // keeps it alive until it is linked in.
  ScopedReference keep_child(child);
  if (child->parent != nullptr) {
    Element* old_parent = child->parent;
    // Moving A before C in [A, B, C] asks for index 2 with A at 0. Once A is gone the list is [B,
    // C], so the index becomes 1 and the result is [B, A, C].
    const bool same_parent = old_parent == this;
    size_t old_index = 0;
    while (same_parent && old_parent->children[old_index] != child) ++old_index;
    old_parent->RemoveChild(child);
    // Removing from this element shifts the later children down by one.
    if (same_parent && old_index < index) --index;
    if (child->parent != nullptr) return;  // a handler re-attached it elsewhere
  }
  // Counted only now, since the removal and its handlers may have changed the children. The
  // clamping keeps DOM children in front: with 3 DOM and 2 non-DOM children, a DOM index of 5
  // becomes 3, and so does a non-DOM index of 1.
  const size_t dom_count = static_cast<size_t>(GetNumChildren());
  if (dom_element) index = std::min(index, dom_count);
  else index = std::clamp(index, dom_count, children.size());

  child->AddReference();
  children.insert(children.begin() + static_cast<std::ptrdiff_t>(index), child);
  if (!dom_element) ++num_non_dom_children;
  child->SetParent(this);
  // A subtree that already waits for an Update must be reachable from its new ancestors.
  // MarkUpdatePath starts at the parent pointer, so this has to follow SetParent.
  if (child->NeedsUpdate()) child->MarkUpdatePath();
  OnTreeChange(child);
  // Sent last, so that overrides on the child and its ancestors find it fully linked.
  child->OnChildAdd(child);
}

void Element::AppendChild(Element* child, bool dom_element)
{
  InsertChildAt(child, dom_element ? static_cast<size_t>(GetNumChildren()) : children.size(),
                dom_element);
}

void Element::InsertBefore(Element* child, Element* adjacent)
{
  auto it = std::find(children.begin(), children.end(), adjacent);
  if (adjacent == nullptr || it == children.end() || adjacent == child) {
    AppendChild(child);
    return;
  }
  const size_t index = static_cast<size_t>(it - children.begin());
  // The index tells which group adjacent belongs to: with 3 DOM children, index 3 or higher is
  // non-DOM, and the new child becomes non-DOM too.
  InsertChildAt(child, index, static_cast<int>(index) < GetNumChildren());
}

bool Element::ReplaceChild(Element* inserted, Element* replaced)
{
  if (inserted == replaced) return std::find(children.begin(), children.end(), replaced) != children.end();
  if (std::find(children.begin(), children.end(), replaced) == children.end()) return false;
  // The new element goes in first because replaced marks the place. The reference keeps replaced
  // alive through the handlers that the insertion may run.
  ScopedReference keep(replaced);
  InsertBefore(inserted, replaced);
  return RemoveChild(replaced);
}

bool Element::RemoveChild(Element* child)
{
  if (child == nullptr || child->parent != this) return false;
  // The focus events and OnChildRemove may run code that releases this element or the child; both
  // must last until the end of the call.
  ScopedReference keep_this(this);
  ScopedReference keep_child(child);

  Context* context = GetContext();
  if (context != nullptr && child->Contains(context->GetFocusElement())) {
    // The focus leaves with the child; this element takes it, with the
    // usual blur and focus events, while the child is still attached.
    Focus();
    if (child->parent != this) return false;  // a handler moved it already
  }
  // Called while the parent link still exists, since the notification climbs through it. An
  // override may itself move the child, hence the second check.
  child->OnChildRemove(child);
  if (child->parent != this) return false;

  if (context != nullptr) context->OnElementDetach(child);
  if (ElementDocument* document = GetOwnerDocument()) document->OnElementDetach(child);

  // Looked up only after the handlers have run, as they may have changed the list. Whether it is a
  // DOM child must be settled before the erase, because GetNumChildren depends on the list's size.
  auto it = std::find(children.begin(), children.end(), child);
  const bool dom_child = (it - children.begin()) < GetNumChildren();
  children.erase(it);
  if (!dom_child) --num_non_dom_children;
  child->SetParent(nullptr);
  OnTreeChange(child);
  // The parent's reference is dropped at the next Update.
  removed_children.push_back(child);
  // This element's next Update releases it.
  MarkUpdatePath();
  return true;
}

void Element::ReleaseRemovedChildren()
{
  std::vector<Element*> released;
  // Releasing a child may destroy it and run code that removes further children; those land in the
  // emptied list and wait for the next call.
  released.swap(removed_children);
  for (Element* child : released) child->RemoveReference();
}

void Element::OnTreeChange(Element* child)
{
  // The child (re)enters or leaves a document: its style and this
  // element's layout must be worked out again.
  child->style->DirtyDefinition(true);
  child->DirtyLayout();
  DirtyLayoutContent();
  child->DirtySubtreeBounds();
  DirtySubtreeBounds();
  ElementDocument* document = GetOwnerDocument();
  // Structural selectors depend on a child's position among its siblings, so adding or removing
  // one can change the match of the others; this element's whole subtree is then restyled.
  const StyleSheet* sheet = document != nullptr ? document->GetStyleSheet() : nullptr;
  if (sheet != nullptr && sheet->HasStructuralSelectors()) style->DirtyDefinition(true);
}

void Element::OnChildAdd(Element* child)
{
  // The same child is passed on to each ancestor. An override that does not call the base version
  // ends the climb there.
  if (parent != nullptr) parent->OnChildAdd(child);
}

void Element::OnChildRemove(Element* child)
{
  if (parent != nullptr) parent->OnChildRemove(child);
}

Element* Element::GetElementById(const String& element_id)
{
  if (element_id == "#self") return this;
  if (element_id == "#document") return GetOwnerDocument();
  if (element_id == "#parent") return parent;
  // A detached tree has no document, so "#document" gives null while an ordinary id is still
  // searched for below this element.
  Element* search_root = GetOwnerDocument();
  return ElementUtilities::GetElement(search_root != nullptr ? search_root : this, element_id);
}

void Element::GetElementsByTagName(ElementList& elements, const String& tag_name)
{
  ElementUtilities::GetElementsByTagName(elements, this, tag_name);
}

void Element::GetElementsByClassName(ElementList& elements, const String& class_name)
{
  ElementUtilities::GetElementsByClassName(elements, this, class_name);
}

// --- Focus -------------------------------------------------------------------

bool Element::Focus()
{
  if (computed.focus == Style::Focus::None) return false;
  Context* context = GetContext();
  return context != nullptr && context->OnFocusChange(this);
}

void Element::Blur()
{
  Context* context = GetContext();
  // Acts only when this very element has the focus, not a descendant. If the parent's style
  // refuses focus, the focus stays where it is.
  if (parent != nullptr && context != nullptr && context->GetFocusElement() == this)
    parent->Focus();
}

void Element::Click()
{
  if (Context* context = GetContext()) context->GenerateClickEvent(this);
}

bool Element::IsVisible() const
{
  // Looks at this element's own computed values only; "display: none" on an ancestor is not
  // checked here.
  return computed.visibility == Style::Visibility::Visible &&
         computed.display != Style::Display::None;
}

// --- Update --------------------------------------------------------------------

void Element::Update()
{
  if (!NeedsUpdate()) return;
  ScopedReference keep(this);
  // Released before OnUpdate, so children that OnUpdate removes from this element stay alive until
  // its next Update.
  ReleaseRemovedChildren();
  if (wants_update) OnUpdate();
  // Updates may add or remove children; walk by index and hold each child
  // that is visited. What is marked meanwhile marks this element again.
  update_below = false;
  for (size_t i = 0; i < children.size(); ++i) {
    Element* child = children[i];
    if (!child->NeedsUpdate()) continue;
    ScopedReference keep_child(child);
    child->Update();
    // update_below was cleared above, and an element that wants updates every frame does not mark
    // its path again by itself. This carries the mark up for the next frame.
    if (child->parent == this && child->NeedsUpdate()) update_below = true;
  }
}

void Element::OnUpdate() {}

void Element::SetWantsUpdate(bool wants)
{
  // Turning updates off leaves the ancestors marked; their next Update finds nothing to do and
  // clears the marks.
  wants_update = wants;
  if (wants) MarkUpdatePath();
}

void Element::MarkUpdatePath()
{
  // The climb ends at the first marked ancestor, which relies on everything above a marked element
  // being marked too. Repeated calls from the same branch therefore cost almost nothing.
  for (Element* e = parent; e != nullptr && !e->update_below; e = e->parent) e->update_below = true;
}

}  // namespace Rocket::Core
