// The browser's selection: clicks on entries and their check boxes, shift
// ranges, select-all, the arrow keys, the rubber band over the empty part
// of the list and the counter clone of a drag of several slides.
#include "foundation/qixTextCodecs.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "viewer/browser/qixvBrowser.h"
#include "viewer/gui/qixvElementHelpers.h"

#include <algorithm>

using Rocket::Core::Element;

namespace {

// The state is the presence of the attribute, not its value, so a box is checked by setting an
// empty text and unchecked by removing the attribute.
bool IsChecked(const Element* box) { return box != nullptr && box->HasAttribute("checked"); }
bool IsDisabled(const Element* box) { return box != nullptr && box->HasAttribute("disabled"); }

// "fo…" folders and "fi…" slides, without regard to case.
bool StartsFolder(const qixString& id) { return id.size() >= 2 && CompareNoCase(id.substr(0, 2), "fo") == 0; }
bool StartsFile(const qixString& id) { return id.size() >= 2 && CompareNoCase(id.substr(0, 2), "fi") == 0; }

}  // namespace

// The entry is the parent of the box, except in the design of kind 3, where it is the grandparent.
// Null when the box is null or has no such ancestor, so callers have to test the result.
Element* qixvBrowser::EntryOfBox(Element* box) const
{
  if (box == nullptr) return nullptr;
  Element* entry = box->GetParentNode();
  if (entry != nullptr && m_design && m_design->GetKind() == 3) entry = entry->GetParentNode();
  return entry;
}

// Empties the lists and pointers without writing to the entries or boxes themselves; UncheckAll is
// the one that also changes them on the page.
void qixvBrowser::ForgetSelection()
{
  m_checkBoxes.clear();
  m_checked.clear();
  m_selectedPaths.clear();
  m_selectedEntries.clear();
  m_hasFolder = m_hasFile = false;
  m_anchor = m_rangeEnd = nullptr;
  m_rangeActive = false;
  m_dragSelection.Hide();
  m_focused = -1;
}

void qixvBrowser::OnEntryClick(Rocket::Core::Event& event)
{
  Element* current = event.GetCurrentElement();
  Element* target = event.GetTargetElement();
  const bool shift = (event.GetParameter<int>("key_modifier_state", 0) & 2) != 0;
  const int button = event.GetParameter<int>("button", -1);
  // An event without a button parameter reads as -1 and comes here too.
  if (button != 0) {
    // Comes first because the tests below read what it fills. An unchecked entry under the pointer
    // becomes the whole selection, while a checked one keeps the selection as it is.
    CollectSelection(&event);
    if (!m_selectedPaths.empty()) {
      // CollectSelection does not mark an entry whose box is disabled, so a single folder gets its
      // class here.
      if (m_selectedPaths.size() == 1 && m_hasFolder && !m_selectedEntries.empty())
        m_selectedEntries.front()->SetClass("bdselected", true);
      ShowEntryMenu(event.GetParameter<int>("mouse_x", 0), event.GetParameter<int>("mouse_y", 0));
    }
  } else if (target == nullptr || target->GetId() != "bdcheckbox") {
    const qixString id = current->GetId();
    if (StartsFolder(id)) {
      BrowseTo(id.substr(7), true);
    } else if (!m_checked.empty()) {
      // As long as something is checked, a click on a slide toggles it and does not open it.
      // fromBox is false because the click missed the box, so its state has not changed yet.
      ToggleEntry(qixvGui::FindDescendantById(current, "bdcheckbox"), shift, false);
    } else if (StartsFile(id)) {
      const bool ctrl = event.GetParameter<int>("ctrl_key", 0) != 0;
      if (m_opening != nullptr) m_opening->Open({qixvOpenWay::Browser, {id.substr(5)}, ctrl ? -1 : -2});
      // With ctrl held the browser stays, whatever setting 45 says.
      if (!ctrl && static_cast<bool>(Setting(45, qixVariant(false)))) Show(kHide, true, false);
    }
  } else if (target->IsClassSet("bdcheckboxbar")) {
    // The bar's box already holds its state after the click here, so checked means check
    // everything.
    if (IsChecked(target))
      CheckAll();
    else
      UncheckAll();
  } else {
    ToggleEntry(target, shift, true);
  }
  event.StopPropagation();
}

// A plain click makes the entry the anchor and flips it. A shift click gives all entries from the
// anchor to this one the anchor's state and leaves the anchor in place, so that the next shift
// click measures from the same entry.
void qixvBrowser::ToggleEntry(Element* box, bool shift, bool fromBox)
{
  Element* entry = EntryOfBox(box);
  if (entry == nullptr) return;
  if (shift && m_anchor != nullptr) {
    bool anchorState = true;
    if (entry != m_anchor) anchorState = IsChecked(qixvGui::FindDescendantById(m_anchor, "bdcheckbox"));
    // The last range is undone first, so a shorter one leaves no rest: with the anchor at 2 and
    // the range end at 6, a shift click on 4 clears 2 to 6 and then checks 2 to 4. anchorState
    // must be read before this, because the undoing flips the anchor as well.
    if (m_rangeActive) SetEntryRange(m_anchor, m_rangeEnd, !anchorState);
    SetEntryRange(m_anchor, entry, anchorState);
    m_rangeActive = true;
    m_rangeEnd = entry;
    return;
  }
  m_anchor = entry;
  m_rangeActive = false;
  // An entry with a disabled box cannot be checked and is browsed to, as a folder is. The pointers
  // are cleared first, so they do not go on naming entries of the page being left.
  if (IsDisabled(box)) {
    m_anchor = nullptr;
    m_focused = -1;
    m_rangeEnd = nullptr;
    BrowseTo(qixString(entry->GetId()).substr(7), true);
    return;
  }
  // A click on the box has already changed it, so its state is taken as it stands; otherwise the
  // state is inverted.
  const bool state = fromBox ? IsChecked(box) : !IsChecked(box);
  SetEntryChecked(m_anchor, state, false);
}

// Accepts the entry or its box. With onlyIfDifferent a box already in the wanted state is left
// alone, and m_focused and the focus do not move.
void qixvBrowser::SetEntryChecked(Element* element, bool check, bool onlyIfDifferent)
{
  if (element == nullptr) return;
  Element* box = element->GetId() == "bdcheckbox" ? element : qixvGui::FindDescendantById(element, "bdcheckbox");
  if (box == nullptr) return;
  if (onlyIfDifferent && IsChecked(box) == check) return;
  if (Element* entry = EntryOfBox(box)) {
    entry->SetClass("bdselected", check);
    entry->Focus();
  }
  if (!IsDisabled(box)) {
    // Removing before adding keeps a box from being listed twice; one checked again moves to the
    // end, so m_checked is in the order of checking.
    m_checked.erase(std::remove(m_checked.begin(), m_checked.end(), box), m_checked.end());
    if (check) {
      box->SetAttribute("checked", Rocket::Core::String(""));
      m_checked.push_back(box);
    } else {
      box->RemoveAttribute("checked");
    }
    UpdateSelectedPaths();
  }
  // A disabled box has no state of its own, so the class follows the request, and stays off when
  // onlyIfDifferent is set.
  element->SetClass("bdselected", IsDisabled(box) ? (check && !onlyIfDifferent) : IsChecked(box));
  // The last box handled becomes the start for the arrow keys, even when it was unchecked.
  // MoveFocus relies on this and handles the new box last.
  const auto at = std::find(m_checkBoxes.begin(), m_checkBoxes.end(), box);
  m_focused = at == m_checkBoxes.end() ? -1 : static_cast<std::int32_t>(at - m_checkBoxes.begin());
}

// The ends may come in either order: the walk starts at whichever is listed first and includes
// both, so 4 and 1 set the entries 1, 2, 3 and 4.
void qixvBrowser::SetEntryRange(Element* a, Element* b, bool check)
{
  if (a == b) {
    SetEntryChecked(a, check, false);
    return;
  }
  bool inside = false;
  // Copied: checking changes nothing in the list of boxes, but keep the
  // walk independent of it.
  const std::vector<Element*> boxes = m_checkBoxes;
  for (Element* box : boxes) {
    Element* entry = EntryOfBox(box);
    const bool edge = entry == a || entry == b;
    if (!inside && edge) {
      inside = true;
      SetEntryChecked(entry, check, false);
      continue;
    }
    if (!inside) continue;
    SetEntryChecked(entry, check, false);
    if (edge) break;
  }
}

// Goes through all boxes and not only m_checked, since an entry with a disabled box can carry the
// selected class without being listed there. m_focused stays, so the arrow keys go on from the
// same entry.
void qixvBrowser::UncheckAll()
{
  m_checked.clear();
  for (Element* box : m_checkBoxes) {
    if (IsChecked(box) && !IsDisabled(box)) box->RemoveAttribute("checked");
    if (Element* entry = EntryOfBox(box)) entry->SetClass("bdselected", false);
  }
  m_anchor = m_rangeEnd = nullptr;
  UpdateSelectedPaths();
}

void qixvBrowser::CheckAll()
{
  m_checked.clear();
  for (Element* box : m_checkBoxes) {
    if (IsDisabled(box)) continue;
    box->SetAttribute("checked", Rocket::Core::String(""));
    if (Element* entry = EntryOfBox(box)) entry->SetClass("bdselected", true);
    m_checked.push_back(box);
  }
  m_anchor = m_rangeEnd = nullptr;
  UpdateSelectedPaths();
}

// Follows m_checked, hence the order of checking; CollectSelection builds the same lists in the
// order of the listing.
void qixvBrowser::UpdateSelectedPaths()
{
  m_selectedPaths.clear();
  m_selectedEntries.clear();
  m_hasFolder = m_hasFile = false;
  for (Element* box : m_checked) {
    Element* entry = EntryOfBox(box);
    if (entry == nullptr) continue;
    const qixString id = entry->GetId();
    if (StartsFolder(id)) {
      m_selectedEntries.push_back(entry);
      // The minimum keeps substr inside the text when an id is shorter than its prefix: "fo" gives
      // an empty path.
      m_selectedPaths.push_back(id.substr(std::min<std::size_t>(7, id.size())));
      m_hasFolder = true;
    } else if (StartsFile(id)) {
      m_selectedEntries.push_back(entry);
      m_selectedPaths.push_back(id.substr(std::min<std::size_t>(5, id.size())));
      m_hasFile = true;
    }
  }
}

void qixvBrowser::ClearSelection()
{
  m_selectedPaths.clear();
  m_selectedEntries.clear();
  UncheckAll();
}

// With an event the entry under the pointer may first replace the selection; with null the checks
// stay as they are and are only gathered.
void qixvBrowser::CollectSelection(Rocket::Core::Event* event)
{
  Element* box = nullptr;
  if (event != nullptr && event->GetCurrentElement() != nullptr)
    box = qixvGui::FindDescendantById(event->GetCurrentElement(), "bdcheckbox");
  m_selectedPaths.clear();
  m_selectedEntries.clear();
  m_hasFolder = m_hasFile = false;
  if (box != nullptr && !IsChecked(box)) {
    m_checked.clear();
    for (Element* other : m_checkBoxes) {
      other->RemoveAttribute("checked");
      if (m_design && m_design->GetKind() == 3)
        if (Element* entry = EntryOfBox(other)) entry->SetClass("bdselected", false);
    }
    if (!IsDisabled(box)) {
      box->SetAttribute("checked", Rocket::Core::String(""));
      if (Element* entry = EntryOfBox(box)) entry->SetClass("bdselected", true);
      m_checked = {box};
      m_anchor = EntryOfBox(box);
    }
  }
  // Walking m_checkBoxes, not m_checked, puts the paths in listing order whatever the order of the
  // clicks.
  for (Element* other : m_checkBoxes) {
    if (std::find(m_checked.begin(), m_checked.end(), other) == m_checked.end()) continue;
    Element* entry = EntryOfBox(other);
    const qixString id = entry != nullptr ? qixString(entry->GetId()) : qixString();
    if (StartsFolder(id)) {
      m_selectedEntries.push_back(entry);
      m_selectedPaths.push_back(id.substr(7));
      m_hasFolder = true;
    } else if (StartsFile(id)) {
      m_selectedEntries.push_back(entry);
      m_selectedPaths.push_back(id.substr(5));
      m_hasFile = true;
    }
  }
  // The entry hit has a disabled box, which is not checked above; it is still selected here, as a
  // folder, so that a menu can act on it.
  if (box != nullptr && m_checked.empty()) {
    Element* entry = EntryOfBox(box);
    const qixString id = entry != nullptr ? qixString(entry->GetId()) : qixString();
    m_selectedEntries.push_back(entry);
    m_selectedPaths.push_back(id.substr(std::min<std::size_t>(7, id.size())));
    m_hasFolder = true;
  }
}

std::vector<qixString> qixvBrowser::GetCheckedPaths() const
{
  std::vector<qixString> paths;
  for (Element* box : m_checked) {
    if (!IsChecked(box)) continue;
    bool isFolder = false;
    const qixString path = GetEntryPath(box, isFolder);
    if (!isFolder) paths.push_back(path);
  }
  return paths;
}

// Any id that is not a folder's loses five characters, the length of "file:".
qixString qixvBrowser::GetEntryPath(Element* box, bool& isFolder) const
{
  Element* entry = EntryOfBox(box);
  const qixString id = entry != nullptr ? qixString(entry->GetId()) : qixString();
  isFolder = StartsFolder(id);
  return id.substr(std::min<std::size_t>(isFolder ? 7 : 5, id.size()));
}

// Needs two or more entries with at least one slide among them; folders alone do not count. The
// path is empty on the home page, which therefore never qualifies.
bool qixvBrowser::CanOpenSelection() const
{
  return !m_currentPath.empty() && m_selectedPaths.size() >= 2 && m_hasFile;
}

// ---- Keyboard moves ------------------------------------------------------------------

std::int32_t qixvBrowser::EntriesPerRow()
{
  if (m_design && m_design->GetKind() == 3) return 1;
  if (m_checkBoxes.empty()) return 0;
  // The offsets read below come from the layout, so it has to be up to date first.
  if (Rocket::Core::ElementDocument* document = GetDocument()) document->UpdateLayout();
  Element* first = EntryOfBox(m_checkBoxes.front());
  if (first == nullptr) return 0;
  const float top = first->GetAbsoluteOffset(Rocket::Core::Box::BORDER).y;
  std::int32_t count = 0;
  // Entries of the first row share one top offset, and the count ends at the first that differs:
  // tops of 10, 10, 10 and 90 give 3.
  for (Element* box : m_checkBoxes) {
    Element* entry = EntryOfBox(box);
    if (entry == nullptr || entry->GetAbsoluteOffset(Rocket::Core::Box::BORDER).y != top) break;
    ++count;
  }
  return count;
}

namespace {

// Leaves exactly the box at `to` selected.
void MoveFocus(qixvBrowser& browser, const std::vector<Element*>& boxes, std::int32_t from, std::int32_t to)
{
  // from is -1 when no entry had the focus, and then there is nothing to uncheck.
  if (from >= 0 && from < static_cast<std::int32_t>(boxes.size()))
    browser.SetEntryChecked(browser.EntryOfBox(boxes[static_cast<std::size_t>(from)]), false, false);
  browser.SetEntryChecked(browser.EntryOfBox(boxes[static_cast<std::size_t>(to)]), true, false);
}

}  // namespace

// next gets the focused index and the number of entries and returns the target; a negative result
// means stay. It is not asked while no valid entry is focused: the first entry is selected then.
void qixvBrowser::MoveFocusWith(const std::function<std::int32_t(std::int32_t, std::int32_t)>& next)
{
  if (m_checkBoxes.empty()) return;
  // Several checked entries are cleared first, because the move itself unchecks only the one it
  // leaves.
  if (m_checked.size() > 1) UncheckAll();
  const auto count = static_cast<std::int32_t>(m_checkBoxes.size());
  if (m_focused < 0 || m_focused >= count) {
    MoveFocus(*this, m_checkBoxes, -1, 0);
    return;
  }
  const std::int32_t to = next(m_focused, count);
  if (to >= 0 && to != m_focused) MoveFocus(*this, m_checkBoxes, m_focused, to);
}

void qixvBrowser::MoveNext()
{
  MoveFocusWith([](std::int32_t focused, std::int32_t count) { return focused + 1 < count ? focused + 1 : -1; });
}

void qixvBrowser::MovePrevious()
{
  // On the first entry this gives -1, so the focus stays.
  MoveFocusWith([](std::int32_t focused, std::int32_t) { return focused - 1; });
}

void qixvBrowser::MoveDown()
{
  const std::int32_t n = EntriesPerRow();
  // Past the last row: the last entry.
  MoveFocusWith([n](std::int32_t focused, std::int32_t count) { return focused + n >= count ? count - 1 : focused + n; });
}

void qixvBrowser::MoveUp()
{
  const std::int32_t n = EntriesPerRow();
  // In the first row the focus stays and does not jump to the first entry: with 4 in a row, 5
  // moves to 1 but 2 stays.
  MoveFocusWith([n](std::int32_t focused, std::int32_t) { return focused >= n ? focused - n : -1; });
}

// ---- The rubber band -------------------------------------------------------------------

void qixvBrowser::CreateDragArea(Element* content)
{
  // The area is made once; a second call returns here and so does not bind the four events again.
  if (m_dragArea != nullptr || content == nullptr) return;
  m_dragArea = CreateChildElement(content, "dragarea", "", "div");
  m_dragSelection.Rect = m_dragArea;
  m_dragSelection.EntryContainer = m_entryContainer;
  for (const char* type : {"click", "dragstart", "drag", "dragend"})
    AddEventBinding(GetWindowBindings(), content, type, this, false);
}
