/*
 * Drives one document: its style sheets, layout, showing and hiding, and keyboard focus. A header
 * yields one combined sheet, and each change of sheet goes through SetStyleSheet, which restyles
 * the document. Show and Hide set the visibility property, update the computed styles, and only
 * then deal with focus and send their event. Stacking and unloading are passed on to the context
 * and do nothing without one. Tab presses arrive in ProcessEvent and walk the tree through
 * FocusNextTabElement and SearchFocusSubtree, while Return clicks the element remembered in
 * focus_leaf.
 */
#include "rocket/Core/ElementDocument.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/ElementText.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/Factory.h"
#include "rocket/Core/Input.h"
#include "rocket/Core/Log.h"
#include "rocket/Core/StringUtilities.h"
#include "rocket/Core/layout/LayoutEngine.h"
#include "rocket/Core/style/ElementStyle.h"
#include "rocket/Core/style/StyleSheet.h"
#include "rocket/Core/style/StyleSheetFactory.h"

#include <algorithm>

namespace Rocket::Core {

ElementDocument::ElementDocument(const String& element_tag) : Element(element_tag)
{
  is_document = true;
  SetProperty("visibility", "hidden");
  // The computed values are written directly too, so that they already say block, absolute and
  // hidden before a style update has run.
  ComputedValues values = GetComputedValues();
  values.display = Style::Display::Block;
  values.position = Style::Position::Absolute;
  values.visibility = Style::Visibility::Hidden;
  SetComputedValues(values);
}

ElementDocument::~ElementDocument() = default;

void ElementDocument::ProcessHeader(const DocumentHeader& document_header)
{
  header = document_header;
  // An empty title or source in the header leaves the value set earlier in place.
  if (!header.title.empty()) title = header.title;
  if (!header.source.empty()) source_url = header.source;

  // Documents loaded from one file share one sheet.
  std::vector<std::pair<String, int>> blocks;
  blocks.reserve(header.rcss_inline.size());
  for (const DocumentHeader::InlineStyle& block : header.rcss_inline) blocks.emplace_back(block.text, block.line);
  std::shared_ptr<StyleSheet> sheet =
      header.rcss_external.empty() && blocks.empty()
          ? nullptr
          : StyleSheetFactory::LoadDocumentSheet(header.rcss_external, header.source, blocks);
  // A null sheet is still applied when an older one is present, so a header without styles clears
  // it. Only when both are null is the restyle skipped.
  if (sheet != nullptr || style_sheet != nullptr) SetStyleSheet(sheet);
}

void ElementDocument::SetStyleSheet(std::shared_ptr<StyleSheet> sheet)
{
  style_sheet = std::move(sheet);
  RefreshStyle();
}

bool ElementDocument::ApplyStyleOverrides()
{
  if (style_sheet == nullptr || source_url.empty()) return false;
  // Kept from the first call on, so repeated calls combine with the original sheet and overrides
  // do not pile up on one another.
  if (base_style_sheet == nullptr) base_style_sheet = style_sheet;
  // The overrides file sits beside the document.
  const size_t slash = source_url.find_last_of("/\\");
  // The separator stays in the path: "ui/menu.rml" has its slash at 2, so the first 3 characters
  // give "ui/overrides.css". A bare "menu.rml" gives "overrides.css".
  const String path =
      (slash == String::npos ? String() : source_url.substr(0, slash + 1)) + "overrides.css";
  std::shared_ptr<StyleSheet> overrides = StyleSheetFactory::LoadFile(path, false, false);
  if (overrides == nullptr) return false;
  SetStyleSheet(base_style_sheet->Combine(*overrides));
  return true;
}

void ElementDocument::UpdateLayout()
{
  if (layout_locks > 0) return;
  ScopedReference keep(this);
  // Styles come first because layout works from the computed values.
  ElementStyle::UpdateTree(this);
  LayoutEngine::UpdateDocumentLayout(this);
}

void ElementDocument::LockLayout(bool lock)
{
  // The count stops at zero, so a surplus unlock cannot cancel a later lock: 0 - 1 becomes 0, and
  // the next lock makes it 1. Unlocking runs no layout itself.
  layout_locks = std::max(0, layout_locks + (lock ? 1 : -1));
}

void ElementDocument::Show(int focus_flags)
{
  ScopedReference keep(this);
  // Set anew on each call, so showing a modal document again with plain FOCUS ends its modal
  // state.
  modal = (focus_flags & MODAL) != 0;
  SetProperty("visibility", "visible");
  ElementStyle::UpdateTree(this);  // the subtree sees the change at once
  // Must follow the style update: the search skips elements that are not visible, and with stale
  // styles the whole document would still count as hidden.
  if ((focus_flags & (FOCUS | MODAL)) != 0) {
    if (!FocusNextTabElement(this, true)) Focus();
  }
  DispatchEvent("show", Dictionary(), false);
}

void ElementDocument::Hide()
{
  ScopedReference keep(this);
  SetProperty("visibility", "hidden");
  ElementStyle::UpdateTree(this);
  // A document outside a context has no focus or hover to give back, but still sends "hide".
  if (Context* context = GetContext()) {
    context->UnfocusDocument(this);
    context->RefreshHoverAfterHide(this);
  }
  DispatchEvent("hide", Dictionary(), false);
}

void ElementDocument::Close()
{
  if (Context* context = GetContext()) context->UnloadDocument(this);
}

void ElementDocument::PullToFront()
{
  if (Context* context = GetContext()) context->PullDocumentToFront(this);
}

void ElementDocument::PushToBack()
{
  if (Context* context = GetContext()) context->PushDocumentToBack(this);
}

Element* ElementDocument::CreateElement(const String& name)
{
  return Factory::InstanceElement(nullptr, name, name, XMLAttributes());
}

ElementText* ElementDocument::CreateTextNode(const String& text)
{
  Element* element = Factory::InstanceElement(nullptr, "#text", "#text", XMLAttributes());
  if (element == nullptr) return nullptr;
  auto* text_element = dynamic_cast<ElementText*>(element);
  if (text_element == nullptr) {
    Log::Message(Log::LT_ERROR, "The \"#text\" instancer made no text element.");
    // The element came with a reference for the caller; since it is not handed on, it is released
    // here.
    element->RemoveReference();
    return nullptr;
  }
  text_element->SetText(StringUtilities::ToUTF16(text));
  return text_element;
}

Element* ElementDocument::GetFocusLeafNode()
{
  return focus_leaf != nullptr ? focus_leaf : this;
}

void ElementDocument::OnElementDetach(Element* element)
{
  // focus_leaf is a plain pointer that keeps nothing alive, so it has to be dropped before the
  // subtree can go away. Contains also counts the element itself.
  if (element->Contains(focus_leaf)) focus_leaf = nullptr;
}

bool ElementDocument::SearchFocusSubtree(Element* element, bool forward)
{
  // Cuts off the whole subtree: Tab stops below a disabled or invisible element are not reached.
  if (element->IsPseudoClassSet("disabled") || !element->IsVisible()) return false;
  if (element->GetComputedValues().tab_index == Style::TabIndex::Auto) {
    // Focus handlers may release the element or move it out of the document, hence the reference
    // and the owner check before OnTabFocus.
    ScopedReference keep(element);
    if (element->Focus() && element->GetOwnerDocument() == this) element->OnTabFocus();
    return true;
  }
  const int n = element->GetNumChildren();
  for (int i = 0; i < n; ++i) {
    Element* child = element->GetChild(forward ? i : n - 1 - i);
    if (child != nullptr && SearchFocusSubtree(child, forward)) return true;
  }
  return false;
}

bool ElementDocument::FocusNextTabElement(Element* current_element, bool forward)
{
  if (current_element == nullptr || !Contains(current_element)) return false;
  ScopedReference keep(this);
  const int step = forward ? 1 : -1;
  // Forwards, the current element's own subtree comes first; from the
  // document itself that is the whole document, in either direction.
  if (forward || current_element == this) {
    const int n = current_element->GetNumChildren();
    for (int i = forward ? 0 : n - 1; i >= 0 && i < n; i += step)
      if (SearchFocusSubtree(current_element->GetChild(i), forward)) return true;
    if (current_element == this) return false;
  }
  // Climb towards the document, searching on each level the siblings after
  // (before) the branch that holds the element. At the document the search
  // wraps around to the first (last) child and ends with the element's own
  // branch.
  // An element of class "focusBlock" keeps the search inside it, wrapping
  // around as the document does.
  for (Element* child = current_element; child != this;) {
    // Only the starting element can meet this test, since a parent of this class ends the search
    // below before the climb reaches it.
    if (child->IsClassSet("focusBlock")) return false;
    Element* parent = child->GetParentNode();
    const int n = parent->GetNumChildren();
    int index = 0;
    while (parent->GetChild(index) != child) ++index;  // a non-DOM child sorts after the DOM ones
    // For a non-DOM child index is n or more: with n 4 and index 6, going forwards finds nothing
    // here, and going backwards starts at the last DOM child, 3.
    for (int i = forward ? index + 1 : std::min(index, n) - 1; i >= 0 && i < n; i += step)
      if (SearchFocusSubtree(parent->GetChild(i), forward)) return true;
    if (parent == this || parent->IsClassSet("focusBlock")) {
      // With n 5, index 2 and going forwards, the loop above tried 3 and 4; this one tries 0, 1
      // and 2 and stops at 3. Backwards it tries 4, 3 and 2 and stops at 1.
      for (int i = forward ? 0 : n - 1; i >= 0 && i < n && i != index + step; i += step)
        if (SearchFocusSubtree(parent->GetChild(i), forward)) return true;
      return false;
    }
    child = parent;
  }
  return false;
}

void ElementDocument::ProcessEvent(Event& event)
{
  // The base class handles wheel scrolling, so it must run before the early return for other event
  // types.
  Element::ProcessEvent(event);
  if (event.GetPhase() == Event::PHASE_CAPTURE || event != "keydown") return;
  const int key = event.GetParameter<int>("key_identifier", Input::KI_UNKNOWN);
  if (key == Input::KI_TAB) {
    const bool backwards = event.GetParameter<int>("shift_key", 0) != 0;
    FocusNextTabElement(event.GetTargetElement(), !backwards);
  } else if (key == Input::KI_RETURN || key == Input::KI_NUMPADENTER) {
    Element* focus = GetFocusLeafNode();
    // The document stands in when no element holds the focus, and it is not clicked.
    if (focus != this && focus->GetComputedValues().tab_index == Style::TabIndex::Auto)
      focus->Click();
  }
}

}  // namespace Rocket::Core
