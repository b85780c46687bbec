/*
 * Drives a window whose list entries each show one pane of a shared content area. BuildContent
 * looks up the area and the list, collects the "category" elements and hands over to
 * LayoutCategories, which measures the entries, sets the sizes and ends by selecting the first
 * entry. Clicks arrive in ProcessEvent and lead to SelectCategory, which hides the old pane, finds
 * or makes the new one and informs OnCategorySelected. Layout, selection and event handling share
 * the raw pointers in m_categoryElements, so that vector has to change together with the elements
 * and their bindings.
 */
#include "viewer/gui/qixvCategorisedGuiWindow.h"

#include "foundation/qixException.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "viewer/gui/qixvElementHelpers.h"

#include <algorithm>
#include <deque>

using namespace qixvGui;

qixvCategorisedGuiWindow::qixvCategorisedGuiWindow(qixvUiView* view, qixSettingsManager& settings,
                                                   qixLanguageManager& languages)
    : qixvGuiWindow(view, settings, languages, true)
{
}

qixvCategorisedGuiWindow::~qixvCategorisedGuiWindow()
{
  for (Rocket::Core::Element* element : m_categoryElements) RemoveEventBindings(GetWindowBindings(), element);
}

void qixvCategorisedGuiWindow::BuildContent()
{
  Rocket::Core::ElementDocument* document = GetDocument();
  if (document == nullptr) return;
  m_minWidth = Truncate(PropertyNumber(document, "min-width"));
  m_minHeight = Truncate(PropertyNumber(document, "min-height"));
  m_area = document->GetElementById("categoryContent");
  if (m_area == nullptr) throw qixException(11, "Category Window used without categoryContent", true);
  m_list = document->GetElementById("categoryList");
  if (m_list == nullptr) throw qixException(11, "Category Window used without categoryList", true);
  // When the content is built again, the bindings of the earlier entries must go before the vector
  // is overwritten, as it holds the only record of them here. On the first build the loop does
  // nothing.
  for (Rocket::Core::Element* element : m_categoryElements) RemoveEventBindings(GetWindowBindings(), element);
  m_categoryElements = DescendantsByTag(document, "category");
  for (Rocket::Core::Element* element : m_categoryElements) AddEventListener(element, "click", false);
  LayoutCategories();
}

bool qixvCategorisedGuiWindow::InCategoryEntry(Rocket::Core::Element* element) const
{
  for (Rocket::Core::Element* e = element; e != nullptr; e = e->GetParentNode())
    if (std::find(m_categoryElements.begin(), m_categoryElements.end(), e) != m_categoryElements.end()) return true;
  return false;
}

void qixvCategorisedGuiWindow::ProcessEvent(Rocket::Core::Event& event)
{
  Rocket::Core::Element* current = event.GetCurrentElement();
  // The current element is the one whose binding is being served, not the one hit: a click on the
  // span inside an entry still arrives here with the entry as current.
  if (current != nullptr && current->GetTagName() == "category") {
    SelectCategory(current->GetId());
    return;
  }
  // The same click heard again further up (by the document's binding) was
  // the entry's.
  if (event == "click" && InCategoryEntry(event.GetTargetElement())) return;
  if (ProcessCategoryEvent(m_current, event)) {
    if (event.IsInterruptible()) event.StopPropagation();
    return;
  }
  qixvGuiWindow::ProcessEvent(event);
}

void qixvCategorisedGuiWindow::OnCategorySelected(const qixString&, Rocket::Core::Element*, bool) {}

bool qixvCategorisedGuiWindow::ProcessCategoryEvent(const qixString&, Rocket::Core::Event&)
{
  return false;
}

void qixvCategorisedGuiWindow::SetCategories(const std::vector<Entry>& entries)
{
  for (Rocket::Core::Element* element : m_categoryElements) {
    // Its own click and whatever the window bound inside it (the frame's
    // "change" of a check box a derived window put there).
    RemoveBindingsWithin(element);
    if (Rocket::Core::Element* parent = element->GetParentNode()) parent->RemoveChild(element);
  }
  m_categoryElements.clear();
  // Without a list the old entries are already gone, and neither layout nor selection changes.
  if (m_list == nullptr) return;
  for (const Entry& entry : entries) {
    Rocket::Core::Element* category = CreateChildElement(m_list, entry.first, "", "category");
    Rocket::Core::Element* text = CreateChildElement(category, "", "", "span");
    // The text goes in as markup, so a caller with plain text has to escape it first.
    text->SetInnerRML(entry.second);
    AddEventListener(category, "click", false);
    m_categoryElements.push_back(category);
  }
  // With no entries this selects nothing: m_current keeps its old name and that pane stays
  // visible.
  LayoutCategories();
}

void qixvCategorisedGuiWindow::LayoutCategories()
{
  Rocket::Core::ElementDocument* document = GetDocument();
  if (document == nullptr || m_list == nullptr || m_area == nullptr) return;
  std::int32_t listWidth = 0;
  std::int32_t heightSum = 0;
  // A single entry offers no choice, so the list is hidden and both listWidth and heightSum stay
  // 0.
  if (m_categoryElements.size() < 2) {
    m_list->SetProperty("display", "none");
  } else {
    m_list->SetProperty("display", "block");
    // The entries are measured as the list now lays them out.
    document->UpdateLayout();
    listWidth = 100;
    for (Rocket::Core::Element* category : m_categoryElements) {
      Rocket::Core::Element* text = category->GetNumChildren() > 0 ? category->GetChild(0) : nullptr;
      if (text == nullptr) continue;
      const Rocket::Core::Vector2f size = text->GetBox().GetSize(Rocket::Core::Box::CONTENT);
      // The left padding is counted for both sides. A text 120 dp wide with a padding of 10 needs
      // 120 + 20 = 140; if that is the widest entry, the list becomes 148 dp wide and the area's
      // left margin 149.
      const std::int32_t width = Truncate(PixelsToDp(static_cast<float>(Truncate(size.x)))) +
                                 Truncate(2 * PropertyNumber(category, "padding-left"));
      listWidth = std::max(listWidth, width);
      heightSum += Truncate(static_cast<float>(Truncate(PixelsToDp(static_cast<float>(Truncate(size.y))))) +
                         2 * PropertyNumber(category, "padding-top"));
    }
    listWidth += 8;
  }
  document->UpdateLayout();
  m_list->SetProperty("width", Length(static_cast<float>(listWidth), "dp"));
  m_area->SetProperty("margin-left", Length(static_cast<float>(listWidth + 1), "dp"));

  // The minimum sizes are those the document's style sheet gave when the
  // content was built: the sizes set below must not count as such at the
  // next layout.
  if (m_minWidth > 0) {
    m_area->SetProperty("width", Length(static_cast<float>(m_minWidth), "dp"));
    // The width read back is the one just set on the area. With a minimum of 600 and a list of 148
    // the document gets 600 + 148 + 1 = 749 dp, and equal minimum and maximum keep it there.
    const qixString fixed =
        Length(PropertyNumber(m_area, "width") + static_cast<float>(listWidth) + 1.0f, "dp");
    document->SetProperty("min-width", fixed);
    document->SetProperty("max-width", fixed);
  } else {
    // Both lengths in pixels.
    document->SetProperty("min-width",
                          Length(static_cast<float>(DpToPixels(200) + DpToPixels(static_cast<float>(listWidth))), "px"));
  }
  if (m_minHeight > 0) {
    m_area->SetProperty("height", Length(static_cast<float>(m_minHeight), "dp"));
    // The summed height of the entries plays no part here: a base height of 400 gives 433 dp
    // however long the list is.
    const qixString fixed = Length(static_cast<float>(m_minHeight + 33), "dp");
    document->SetProperty("min-height", fixed);
    document->SetProperty("max-height", fixed);
  } else {
    document->SetProperty("min-height", Length(static_cast<float>(DpToPixels(static_cast<float>(heightSum))), "px"));
  }
  // Each layout goes back to the first entry, whatever was selected before.
  if (!m_categoryElements.empty()) SelectCategory(m_categoryElements.front()->GetId());
  FitContent();
}

Rocket::Core::Element* qixvCategorisedGuiWindow::FindPane(const qixString& name) const
{
  if (m_area == nullptr || name.empty()) return nullptr;
  // Searching level by level lets a pane win over its own content, so an element deep inside a
  // pane may carry a category's name as a class once that category's pane exists.
  std::deque<Rocket::Core::Element*> queue{m_area};
  while (!queue.empty()) {
    Rocket::Core::Element* element = queue.front();
    queue.pop_front();
    if (element->IsClassSet(name)) return element;
    for (int i = 0; i < element->GetNumChildren(); ++i) queue.push_back(element->GetChild(i));
  }
  return nullptr;
}

Rocket::Core::Element* qixvCategorisedGuiWindow::GetCategoryPane()
{
  if (m_area == nullptr) return nullptr;
  if (Rocket::Core::Element* pane = FindPane(m_current)) return pane;
  // Expects a category to be selected: an empty m_current matches no pane, and another div would
  // be added on each call.
  return CreateChildElement(m_area, "", "categoryContent " + m_current, "div");
}

void qixvCategorisedGuiWindow::SelectCategory(const qixString& name)
{
  // Selecting the current category again hides its pane, shows it again below and still calls
  // OnCategorySelected.
  if (!m_current.empty())
    if (Rocket::Core::Element* previous = FindPane(m_current)) previous->SetProperty("display", "none");
  // Must be set before GetCategoryPane, which finds or makes the pane by m_current.
  m_current = name;
  Rocket::Core::Element* pane = GetCategoryPane();
  if (pane == nullptr) return;
  pane->SetProperty("display", "block");
  for (Rocket::Core::Element* category : m_categoryElements) {
    const bool selected = category->GetId() == name;
    if (category->IsClassSet("selected") != selected) category->SetClass("selected", selected);
  }
  // Emptiness is tested anew at each selection, so a pane that the derived window leaves empty is
  // reported as empty again next time.
  OnCategorySelected(name, pane, pane->GetNumChildren() == 0);
}
