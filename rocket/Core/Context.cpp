// Context: documents, focus, hit testing and the bookkeeping that keeps
// every remembered element inside the tree. Input is in ContextInput.cpp.
#include "rocket/Core/Context.h"

#include "rocket/Core/Core.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/ElementUtilities.h"
#include "rocket/Core/Factory.h"
#include "rocket/Core/Log.h"
#include "rocket/Core/RenderInterface.h"
#include "rocket/Core/Stream.h"
#include "rocket/Core/style/ElementStyle.h"

#include <algorithm>

namespace Rocket::Core {
namespace {

// Removes the elements of `chain` that lie in `subtree`, clearing the
// pseudo-class the chain stands for on them.
void PurgeChain(std::vector<Element*>& chain, const Element* subtree, const char* pseudo_class)
{
  // The predicate both decides and acts: elements inside the subtree lose the pseudo-class as they
  // are dropped, the rest keep their order. A null `pseudo_class` only removes.
  std::erase_if(chain, [&](Element* e) {
    if (!subtree->Contains(e)) return false;
    if (pseudo_class != nullptr) e->SetPseudoClass(pseudo_class, false);
    return true;
  });
}

}  // namespace

// Builds the two trees the context owns, the root and the cursor proxy. The root is never null
// afterwards, and the other methods use it unchecked; the proxy may be null and is tested before
// each use.
Context::Context(const String& context_name, RenderInterface* interface)
    : name(context_name), render_interface(interface)
{
  // Held for the context's whole life; the destructor gives it back last, after both trees have
  // been released.
  if (render_interface != nullptr) render_interface->AddReference();
  root = Factory::InstanceElement(nullptr, "*", "#root", XMLAttributes());
  if (root == nullptr) root = new Element("#root");
  root->SetId(name);
  root->root_of_context = this;
  // "display" is set twice on purpose. The property makes the value last when styles are resolved
  // later; the computed value below makes it hold at once, in place of the initial inline.
  root->SetProperty("display", "block");
  ComputedValues values = root->GetComputedValues();
  values.display = Style::Display::Block;
  root->SetComputedValues(values);
  // The cursor proxy belongs to this context without being in its tree.
  Element* proxy = Factory::InstanceElement(nullptr, "body", "body", XMLAttributes());
  // If the instancer made something other than a document, the element is released and the context
  // runs without a cursor proxy.
  cursor_proxy = dynamic_cast<ElementDocument*>(proxy);
  if (cursor_proxy == nullptr && proxy != nullptr) proxy->RemoveReference();
  if (cursor_proxy != nullptr) {
    cursor_proxy->root_of_context = this;
    cursor_proxy->SetProperty("visibility", "visible");
  }
}

Context::~Context()
{
  // Must come first: "unload" listeners run here and may call back into the context, so the root,
  // the focus and the chains still have to be usable.
  UnloadAllDocuments();
  focus = hover = active = drag = drag_hover = last_click_element = nullptr;
  std::fill(std::begin(pressed), std::end(pressed), nullptr);
  hover_chain.clear();
  active_chain.clear();
  drag_hover_chain.clear();
  document_focus_history.clear();
  // Someone else may hold a reference to the root, so it may outlive this object; clearing the
  // back pointer keeps it from leading to a destroyed context. The proxy gets the same treatment
  // below.
  root->root_of_context = nullptr;
  root->RemoveReference();
  if (cursor_proxy != nullptr) {
    drag_clone = nullptr;
    cursor_proxy->root_of_context = nullptr;
    cursor_proxy->RemoveReference();
  }
  if (render_interface != nullptr) render_interface->RemoveReference();
}

void Context::OnReferenceDeactivate()
{
  // Listeners run while the context unloads its documents; a reference
  // they take and drop must not destroy it a second time.
  if (destroying) return;
  // Set before the delete because UnloadDocument, reached from the destructor, takes a
  // ScopedReference itself: the count goes from 0 to 1 and back to 0, which calls this method
  // again.
  destroying = true;
  ReleaseContext(this);
  delete this;
}

void Context::SetDimensions(const Vector2i& new_dimensions)
{
  // An unchanged size is skipped only once the root's box has a size, so a first call that happens
  // to match the stored dimensions still sets the box.
  if (new_dimensions == dimensions && root->GetBox().GetSize() != Vector2f()) return;
  dimensions = new_dimensions;
  root->SetBox(Box(Vector2f(static_cast<float>(dimensions.x), static_cast<float>(dimensions.y))));
  ScopedReference keep(this);
  // Works on a referenced copy of the child list, since a "resize" listener may remove, destroy or
  // reorder documents during the loop.
  std::vector<Element*> documents;
  for (int i = 0; i < root->GetNumChildren(true); ++i) documents.push_back(root->GetChild(i));
  for (Element* e : documents) e->AddReference();
  for (Element* e : documents) {
    e->DirtyLayout();
    // A document that an earlier listener removed is still marked dirty but gets no event.
    if (e->GetParentNode() == root) e->DispatchEvent("resize", Dictionary());
  }
  for (Element* e : documents) e->RemoveReference();
}

bool Context::Update()
{
  ScopedReference keep(this);
  // The order matters: removed elements are released first, then styles are resolved, and only
  // then are documents laid out, because layout reads the computed values.
  root->Update();
  ElementStyle::UpdateTree(root);
  std::vector<ElementDocument*> documents;
  for (int i = 0; i < root->GetNumChildren(true); ++i) {
    Element* child = root->GetChild(i);
    if (child->GetOwnerDocument() == child) documents.push_back(child->GetOwnerDocument());
  }
  for (ElementDocument* document : documents) document->UpdateLayout();
  // The proxy is not a child of the root, so the passes above do not reach it.
  if (cursor_proxy != nullptr) {
    cursor_proxy->Update();
    cursor_proxy->UpdateLayout();
  }
  return true;
}

// --- Documents -------------------------------------------------------------------

ElementDocument* Context::CreateDocument(const String& tag)
{
  // The reference that comes with the new element goes to the caller, who must release it. Unlike
  // LoadDocument, this sends no "load" and does no layout.
  Element* element = Factory::InstanceElement(nullptr, tag, "body", XMLAttributes());
  auto* document = dynamic_cast<ElementDocument*>(element);
  if (document == nullptr) {
    Log::Message(Log::LT_ERROR, "Instancer '%s' made no document.", tag.c_str());
    if (element != nullptr) element->RemoveReference();
    return nullptr;
  }
  root->AppendChild(document);
  return document;
}

ElementDocument* Context::LoadDocument(const String& document_path)
{
  auto* stream = new StreamFile();
  ElementDocument* document = nullptr;
  if (stream->Open(document_path)) document = LoadDocument(stream);
  else Log::Message(Log::LT_ERROR, "Cannot open document '%s'.", document_path.c_str());
  // Drops the creating reference whether or not the file opened.
  stream->RemoveReference();
  return document;
}

ElementDocument* Context::LoadDocumentFromMemory(const String& rml)
{
  auto* stream = new StreamMemory(rml);
  stream->SetSourceURL("[document from memory]");
  ElementDocument* document = LoadDocument(stream);
  stream->RemoveReference();
  return document;
}

ElementDocument* Context::LoadDocument(Stream* stream)
{
  // A "load" listener may release the context; this keeps it alive until the method returns.
  ScopedReference keep(this);
  ElementDocument* document = Factory::InstanceDocumentStream(this, stream);
  if (document == nullptr) return nullptr;
  // The document joins the tree before its attributes are bound and "load" is sent, so listeners
  // already find it in the context.
  root->AppendChild(document);
  ElementUtilities::BindEventAttributes(document);
  document->DispatchEvent("load", Dictionary(), false);
  // A "load" listener may have unloaded the document. It is then not laid out, but it is still
  // returned, as the caller's reference keeps it valid.
  if (document->GetParentNode() == root) document->UpdateLayout();
  return document;
}

void Context::UnloadDocument(ElementDocument* document)
{
  // Null, a document of another context and one already unloaded are all ignored, so a repeated
  // call does nothing.
  if (document == nullptr || document->GetParentNode() != root) return;
  ScopedReference keep(this);
  ScopedReference keep_document(document);
  document->DispatchEvent("unload", Dictionary(), false);
  if (document->GetParentNode() != root) return;  // a listener removed it already
  // Done while the document is still in the tree, so that "blur" and "focus" are sent. Left to
  // OnElementDetach, the focus would just be dropped without events.
  UnfocusDocument(document);
  root->RemoveChild(document);
  Dictionary parameters;
  GenerateMouseEventParameters(parameters, -1);
  GenerateKeyModifierEventParameters(parameters, 0);
  // The pointer has not moved, so the current position also serves as the old one; what changed is
  // the element beneath it.
  UpdateHoverChain(parameters, parameters, mouse_position);
}

void Context::UnloadAllDocuments()
{
  std::vector<Element*> documents;
  for (int i = 0; i < root->GetNumChildren(true); ++i) documents.push_back(root->GetChild(i));
  // All references are taken before the first unload, because one document's listener may remove
  // another that comes later in the list. The parent test below skips those.
  for (Element* e : documents) e->AddReference();
  for (Element* e : documents) {
    if (e->GetParentNode() != root) continue;
    if (ElementDocument* document = e->GetOwnerDocument(); document == e) UnloadDocument(document);
    else root->RemoveChild(e);
  }
  for (Element* e : documents) e->RemoveReference();
  // Release now, not at the next Update: the context may be going away.
  root->ReleaseRemovedChildren();
}

// Searches from the bottom up, so of two documents with the same id the lower one is found.
// Pulling or pushing documents can change which one that is.
ElementDocument* Context::GetDocument(const String& id)
{
  for (int i = 0; i < root->GetNumChildren(true); ++i) {
    Element* child = root->GetChild(i);
    if (child->GetId() == id && child->GetOwnerDocument() == child) return child->GetOwnerDocument();
  }
  return nullptr;
}

ElementDocument* Context::GetDocument(int index)
{
  // The index counts every child of the root. One out of range, or one that names a child that is
  // no document, gives null.
  Element* child = root->GetChild(index);
  return child != nullptr && child->GetOwnerDocument() == child ? child->GetOwnerDocument() : nullptr;
}

int Context::GetNumDocuments() const
{
  // Counts all children of the root, matching the indices GetDocument takes; a loop over them
  // should expect null entries.
  return root->GetNumChildren(true);
}

void Context::PullDocumentToFront(ElementDocument* document)
{
  auto& children = root->children;
  // Only the DOM children take part; any others sit behind `dom_end` and keep their place. With A,
  // B, C, pulling A gives B, C, A.
  const auto dom_end = children.begin() + root->GetNumChildren();
  auto it = std::find(children.begin(), dom_end, document);
  if (it == dom_end) return;
  // Reorder in place: the document stays a DOM child of the root.
  std::rotate(it, it + 1, dom_end);
}

void Context::PushDocumentToBack(ElementDocument* document)
{
  // The mirror of PullDocumentToFront: with A, B, C, pushing C gives C, A, B.
  auto& children = root->children;
  const auto dom_end = children.begin() + root->GetNumChildren();
  auto it = std::find(children.begin(), dom_end, document);
  if (it == dom_end) return;
  std::rotate(children.begin(), it, it + 1);
}

void Context::AddEventListener(const String& event, EventListener* listener,
                               bool in_capture_phase)
{
  root->AddEventListener(event, listener, in_capture_phase);
}

void Context::RemoveEventListener(const String& event, EventListener* listener,
                                  bool in_capture_phase)
{
  root->RemoveEventListener(event, listener, in_capture_phase);
}

// --- Focus -----------------------------------------------------------------------

bool Context::OnFocusChange(Element* new_focus, bool force)
{
  // A detached element or one of another context is refused. Asking for the element that already
  // has the focus succeeds without any event.
  if (new_focus == nullptr || new_focus->GetContext() != this) return false;
  if (new_focus == focus) return true;
  ElementDocument* old_document = focus != nullptr ? focus->GetOwnerDocument() : nullptr;
  ElementDocument* new_document = new_focus->GetOwnerDocument();
  // A shown modal document keeps the focus unless another modal one asks.
  if (!force && old_document != nullptr && old_document != new_document &&
      old_document->IsModal() && old_document->IsVisible() &&
      (new_document == nullptr || !new_document->IsModal()))
    return false;

  ScopedReference keep(this);
  // Both elements are kept alive, as the listeners called below may destroy either of them.
  Element* old_focus = focus;
  ScopedReference keep_old(old_focus);
  ScopedReference keep_new(new_focus);

  // The new state is in place before any listener hears about it.
  focus = new_focus;
  if (old_focus != nullptr) old_focus->SetPseudoClass("focus", false);
  new_focus->SetPseudoClass("focus", true);
  if (new_document != nullptr) {
    // Remembered per document, so that UnfocusDocument can later return to this very element.
    new_document->focus_leaf = new_focus;
    if (new_document->GetComputedValues().z_index_auto) PullDocumentToFront(new_document);
    if (old_document != new_document) {
      // Erasing before appending keeps each document in the history once, most recent last: with
      // A, B, focusing A gives B, A.
      std::erase(document_focus_history, new_document);
      document_focus_history.push_back(new_document);
    }
  }

  if (old_focus != nullptr) old_focus->DispatchEvent("blur", Dictionary(), false);
  // A "blur" listener may have moved the focus on; "focus" is then not sent to an element that no
  // longer has it.
  if (focus == new_focus) new_focus->DispatchEvent("focus", Dictionary(), false);
  return true;
}

void Context::RefreshHoverAfterHide(ElementDocument* document)
{
  // If the hovered element lies outside the document, hiding it leaves the chain as it is. During
  // destruction no hover events are wanted.
  if (destroying || hover == nullptr || !document->Contains(hover)) return;
  ScopedReference keep(this);
  Dictionary parameters;
  GenerateMouseEventParameters(parameters, -1);
  GenerateKeyModifierEventParameters(parameters, 0);
  UpdateHoverChain(parameters, parameters, mouse_position);
}

void Context::UnfocusDocument(ElementDocument* document)
{
  // Removed first so the document cannot be picked as its own successor. With history A, B, C,
  // unfocusing C while B is hidden moves the focus to A.
  std::erase(document_focus_history, document);
  if (focus == nullptr || !document->Contains(focus)) return;
  // Back to the most recent other document that is still shown.
  for (auto it = document_focus_history.rbegin(); it != document_focus_history.rend(); ++it) {
    ElementDocument* previous = *it;
    // OnFocusChange edits the history being walked here. That is sound because it returns false
    // only before touching it, and true ends the loop.
    if (previous->IsVisible() && OnFocusChange(previous->GetFocusLeafNode(), true)) return;
  }
  // No shown document took the focus, so it rests on the root.
  OnFocusChange(root, true);
}

// Runs for any subtree leaving the tree and dispatches no focus event itself. The remembered
// pointers hold no references, so one missed here could dangle or match a new element at the same
// address.
void Context::OnElementDetach(Element* element)
{
  if (element->Contains(focus)) {
    focus->SetPseudoClass("focus", false);
    focus = nullptr;
  }
  if (element->Contains(hover)) hover = nullptr;
  if (element->Contains(active)) active = nullptr;
  if (element->Contains(drag)) {
    // The drag ends with its element, so the started flag and the clone go too.
    drag = nullptr;
    drag_started = false;
    ReleaseDragClone();
  }
  if (element->Contains(drag_hover)) drag_hover = nullptr;
  if (element->Contains(last_click_element)) last_click_element = nullptr;
  for (Element*& p : pressed)
    if (element->Contains(p)) p = nullptr;
  PurgeChain(hover_chain, element, "hover");
  PurgeChain(active_chain, element, "active");
  PurgeChain(drag_hover_chain, element, nullptr);
  std::erase_if(document_focus_history,
                [&](ElementDocument* d) { return element->Contains(d); });
}

// --- Hit testing -----------------------------------------------------------------

Element* Context::GetElementAtPoint(const Vector2f& point, const Element* ignore_element,
                                    Element* element)
{
  // Only a search without a start element is narrowed to the modal document; an explicit `element`
  // is searched as given.
  if (element == nullptr) {
    element = root;
    if (focus != nullptr) {
      ElementDocument* focus_document = focus->GetOwnerDocument();
      if (focus_document != nullptr && focus_document->IsModal() && focus_document->IsVisible())
        element = focus_document;
    }
  }
  return HitTest(element, point, ignore_element);
}

Element* Context::HitTest(Element* element, const Vector2f& point, const Element* ignore_element)
{
  // The topmost element is the one painted last: test in reverse paint order.
  std::vector<Element*> order;
  if (element == root) {
    // The root goes in first and is therefore tested last: it is hit only where no document is.
    order.push_back(root);
    for (Element* document : DocumentsInOrder())
      if (document->GetComputedValues().display != Style::Display::None)
        StackingOrder(document, order);
  } else if (element->GetComputedValues().display != Style::Display::None) {
    StackingOrder(element, order);
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Element* candidate = *it;
    if (ignore_element != nullptr && ignore_element->Contains(candidate)) continue;
    // A hidden element lets its visible descendants be hit, not itself.
    if (candidate->GetComputedValues().visibility != Style::Visibility::Visible ||
        !candidate->IsPointWithinElement(point))
      continue;
    Vector2i clip_origin, clip_size;
    // The region is half-open: with origin 10 and size 20, x from 10 up to but not including 30 is
    // inside. Without a clipping region the box test alone decides.
    if (ElementUtilities::GetClippingRegion(clip_origin, clip_size, candidate) &&
        (point.x < static_cast<float>(clip_origin.x) || point.y < static_cast<float>(clip_origin.y) ||
         point.x >= static_cast<float>(clip_origin.x + clip_size.x) ||
         point.y >= static_cast<float>(clip_origin.y + clip_size.y)))
      continue;
    return candidate;
  }
  return nullptr;
}

}  // namespace Rocket::Core
