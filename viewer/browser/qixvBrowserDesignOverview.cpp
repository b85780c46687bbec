/*
 * Builds one card per entry and fills it with metadata lines whose display follows the column
 * choice. CreateEntryElement makes the card and hands its fields to SetEntryMetadata, which
 * creates the lines and sets a height for the shown ones. AfterBuild then evens out the heights,
 * and Layout divides the container's width among the cards. UpdateColumnVisibility switches
 * existing lines on or off without creating them again, finding them by the ids that
 * SetEntryMetadata gave them.
 */
#include "viewer/browser/qixvBrowserDesignOverview.h"

#include "foundation/qixTextCodecs.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "viewer/browser/qixvBrowser.h"
#include "viewer/gui/qixvElementHelpers.h"

#include <algorithm>
#include <cmath>

using Rocket::Core::Element;

namespace {

float PixelsOf(Element* element, const char* property)
{
  const Rocket::Core::Property* value = element->GetProperty(property);
  return value != nullptr ? element->ResolveProperty(property, 0) : 0.0f;
}

void SetPixels(Element* element, const char* property, float pixels)
{
  element->SetProperty(property, qixvGui::Length(pixels, "px"));
}

}  // namespace

// Entering the unknown key matters beyond the answer: UpdateColumnVisibility walks this same map,
// so a line whose key is not in it would be passed over.
bool qixvBrowserDesignOverview::LineVisible(const qixString& key)
{
  qixPodMap<bool>& map = GetBrowser() != nullptr ? GetBrowser()->GetToolbar().GetSortMenu().Visibility
                                                 : m_localVisibility;
  const auto found = map.find(key);
  if (found == map.end()) {
    map[key] = false;
    return false;
  }
  return found->second;
}

// Three shown lines give 22 * 3 + 32 = 98 dp; a card with none keeps 32 dp.
void qixvBrowserDesignOverview::SetCardHeight(Element* card, std::int32_t lines)
{
  SetPixels(card, "height", DpToPixels(static_cast<float>(22 * lines + 32)));
}

Element* qixvBrowserDesignOverview::CreateEntryElement(Element* container, const qixvBrowserGroup&,
                                                       const qixvBrowserEntry& entry)
{
  // The first card's width is read before the new card is built, so a card added after Layout
  // matches its neighbours. In an empty container the width is 0 and is left for Layout to set.
  const float width = container->GetNumChildren() > 0 ? PixelsOf(container->GetChild(0), "width") : 0.0f;
  Element* card = BuildEntry(container, entry, "bdentryoverview", "bdtext bdoname");
  CreateChildElement(card, "bdmetadata", "bdmetadata", "div");
  SetEntryMetadata(card, entry.Path, entry.Metadata);
  if (width > 0) SetPixels(card, "width", width);
  return card;
}

void qixvBrowserDesignOverview::SetEntryMetadata(Element* card, const qixString&,
                                                 const std::vector<qixMetadataDisplayItem>& fields)
{
  if (card == nullptr) return;
  // Fields the column choice does not know yet get their default choice
  // first (the sort menu keeps it); without this the cards would show no
  // line until the details layout had been used once.
  if (GetBrowser() != nullptr) {
    // The field with Id -5000 sets the card's background colour and never becomes a line, so it
    // must not count as an unknown column.
    qixvGuiViewSortMenu& menu = GetBrowser()->GetToolbar().GetSortMenu();
    if (std::any_of(fields.begin(), fields.end(), [&](const qixMetadataDisplayItem& field) {
          return field.Id != -5000 && menu.Visibility.count(field.ColumnKey) == 0;
        }))
      menu.SetFields(fields);
  }
  Element* block = qixvGui::FindDescendantById(card, "bdmetadata");
  if (block == nullptr) return;
  while (block->GetNumChildren(true) > 0) block->RemoveChild(block->GetChild(0));
  block->SetInnerRML("");
  std::int32_t visible = 0;
  for (const qixMetadataDisplayItem& field : fields) {
    if (field.Id == -5000) {
      ApplyBackgroundColour(card, field.Value);
      continue;
    }
    // Hidden fields get a line too, so showing one later takes only a change of its display
    // property.
    Element* line = CreateChildElement(block, "meta" + field.ColumnKey, "metaentry", "div");
    qixString value;
    try {
      value = field.FormatValue();
    } catch (const qixException&) {
      // A value that cannot be formatted leaves an empty value beside the label; the line still
      // counts towards the height.
      value.clear();
    }
    CreateButtonElement(line, "", "overviewMetaValue", value, false);
    CreateButtonElement(line, "", "overviewMetaTitle", "(" + field.LabelKey + ")", false);
    const bool shown = LineVisible(field.ColumnKey);
    line->SetProperty("display", shown ? "block" : "none");
    visible += shown ? 1 : 0;
  }
  SetEntryTooltip(card, fields);
  SetCardHeight(card, visible);
}

// Ignores the key and applies the whole map to every card. Each card first gets the height of its
// own lines, which lets the common height shrink again when lines are hidden.
void qixvBrowserDesignOverview::UpdateColumnVisibility(const qixString&)
{
  Element* container = GetContainer();
  if (container == nullptr) return;
  const qixPodMap<bool>& map = GetBrowser() != nullptr ? GetBrowser()->GetToolbar().GetSortMenu().Visibility
                                                       : m_localVisibility;
  for (int i = 0; i < container->GetNumChildren(); ++i) {
    Element* card = container->GetChild(i);
    Element* block = qixvGui::FindDescendantById(card, "bdmetadata");
    std::int32_t count = 0;
    if (block != nullptr)
      for (const auto& [key, shown] : map)
        if (Element* line = qixvGui::FindDescendantById(block, "meta" + key)) {
          line->SetProperty("display", shown ? "block" : "none");
          count += shown ? 1 : 0;
        }
    SetCardHeight(card, count);
  }
  AfterBuild(nullptr);
}

// Takes the container from the design, not from the argument, so a null argument is fine. The
// maximum must be known before any height is written, hence two passes.
void qixvBrowserDesignOverview::AfterBuild(Element*)
{
  Element* container = GetContainer();
  if (container == nullptr) return;
  float tallest = 0;
  for (int i = 0; i < container->GetNumChildren(); ++i)
    tallest = std::max(tallest, PixelsOf(container->GetChild(i), "height"));
  for (int i = 0; i < container->GetNumChildren(); ++i) SetPixels(container->GetChild(i), "height", tallest);
}

void qixvBrowserDesignOverview::Layout(Element* container, float)
{
  if (container == nullptr || container->GetNumChildren() == 0) return;
  Rocket::Core::ElementDocument* document = container->GetOwnerDocument();
  // Brings the layout up to date first, since the content width read below comes from it.
  if (document != nullptr) document->UpdateLayout();
  const float available = container->GetBox().GetSize(Rocket::Core::Box::CONTENT).x - DpToPixels(4);
  // At one pixel per dp, a content width of 1604 leaves 1600, which gives 3 cards per line, each
  // 1600 / 3 - 20 = 513.3 wide. The minimum of 1 keeps a narrow container from dividing by zero.
  const auto count = std::max<std::int32_t>(1, static_cast<std::int32_t>(available / DpToPixels(500)));
  const float width = available / static_cast<float>(count) - 20;
  if (document != nullptr) document->LockLayout(true);
  for (int i = 0; i < container->GetNumChildren(); ++i) SetPixels(container->GetChild(i), "width", width);
  if (document != nullptr) document->LockLayout(false);
}

// The first child with the name class decides the result. The text must already be in lower case,
// as only the name is lowered.
bool qixvBrowserDesignOverview::Matches(Element* card, const qixString& text)
{
  if (card == nullptr) return false;
  for (int i = 0; i < card->GetNumChildren(); ++i) {
    Element* child = card->GetChild(i);
    if (!child->IsClassSet("bdoname")) continue;
    qixString name = child->GetInnerRML();
    MakeLower(name);
    return name.find(text) != qixString::npos;
  }
  return false;
}
