/*
 * Builds the elements of a slide listing and keeps their pages, filter and tooltips up to date.
 * Fill resets all state, builds the first page and queues the other entries in m_pending, which
 * AddPendingEntries drains in small batches. Each design supplies the element through
 * CreateEntryElement, while the base class records it in m_slots, by position in the listing, and
 * lists the slots on the current page in m_shown. GoToPage, Filter and AddPendingEntries all
 * change these two together with m_page and m_total, so a change to one has to respect the others.
 * Metadata arrives through OnMetadata, which finds the element by path and lets the design merge
 * the fields.
 */
#include "viewer/browser/qixvBrowserDesign.h"

#include "foundation/qixColor.h"
#include "foundation/qixSettingsManager.h"
#include "foundation/qixTextCodecs.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/RenderInterface.h"
#include "viewer/browser/qixvBrowser.h"
#include "viewer/browser/qixvBrowserDesignDetails.h"
#include "viewer/browser/qixvBrowserDesignOverview.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvGuiWindow.h"
#include "viewer/browser/qixvThumbnailLoader.h"

#include <algorithm>
#include <cmath>
#include <limits>

using Rocket::Core::Element;

namespace {

// Field id whose value colours the entry: MergeFields passes it to ApplyBackgroundColour instead
// of storing it.
constexpr std::int32_t kBackgroundColourId = -5000;

// Falls back when there are no settings and when the lookup or the conversion throws a
// qixException, so an unusable setting does not stop Fill.
std::int32_t ReadInt(qixSettingsManager* settings, const qixString& section, const qixString& key,
                     std::int32_t fallback)
{
  if (settings == nullptr) return fallback;
  try {
    const qixVariant value = settings->GetSettingByName(section, key, qixVariant(fallback));
    return static_cast<std::int32_t>(value);
  } catch (const qixException&) {
    return fallback;
  }
}

// Accepts null because a slot has no element until its entry has been built.
void SetDisplay(Element* element, bool shown)
{
  if (element != nullptr) element->SetProperty("display", shown ? "block" : "none");
}

// The value shown in an icon or overview tooltip: 100 UTF-16 units or more
// are cut to 98 and an ellipsis.
qixString CutForTooltip(const qixString& text)
{
  // The length is counted in UTF-16 units, not UTF-8 bytes: a text of 99 units stays whole, one of
  // 100 becomes 98 units plus the ellipsis.
  const qixWideString wide = Utf8ToUtf16(text);
  if (wide.size() < 100) return text;
  return Utf16ToUtf8(wide.substr(0, 98)) + "\xE2\x80\xA6";
}

// Sets the same tooltip on the element and its direct children, or with deep on the whole subtree.
void SetTooltipBelow(Element* element, const qixString& text, bool deep)
{
  element->SetAttribute("tooltip", Rocket::Core::String(text));
  for (int i = 0; i < element->GetNumChildren(); ++i) {
    Element* child = element->GetChild(i);
    if (deep)
      SetTooltipBelow(child, text, true);
    else
      child->SetAttribute("tooltip", Rocket::Core::String(text));
  }
}

// Label and value are escaped here because the line is joined with tags and used as markup;
// callers must not escape them again.
qixString TooltipLine(const qixMetadataDisplayItem& field, bool cut)
{
  const qixString value = EscapeXmlText(field.FormatValue());
  return "<b>" + EscapeXmlText(field.LabelKey) + ": </b>" + (cut ? CutForTooltip(value) : value);
}

// The first element with the class at or below the root, breadth first.
Element* FindByClass(Element* root, const qixString& className, bool includeRoot)
{
  if (root == nullptr) return nullptr;
  if (includeRoot && root->IsClassSet(className)) return root;
  std::vector<Element*> level{root};
  // A whole level is checked before the next is entered, so a match near the root wins over a
  // deeper one that comes earlier in the document.
  while (!level.empty()) {
    std::vector<Element*> next;
    for (Element* e : level)
      for (int i = 0; i < e->GetNumChildren(); ++i) {
        Element* child = e->GetChild(i);
        if (child->IsClassSet(className)) return child;
        next.push_back(child);
      }
    level = std::move(next);
  }
  return nullptr;
}

// Unlike a plain descendant search this also tests the root itself. A null root gives null, so it
// can be called with m_container before the first Fill.
Element* FindByIdFrom(Element* root, const qixString& id)
{
  if (root == nullptr) return nullptr;
  if (root->GetId() == id) return root;
  return qixvGui::FindDescendantById(root, id);
}

// The column by id in the container's document, or in the container's own
// subtree when it has no document.
Element* FindColumn(Element* container, const qixString& id)
{
  // This lookup covers the whole document and not just the container, so the column ids have to be
  // unique in it.
  if (Rocket::Core::ElementDocument* document = container->GetOwnerDocument()) return document->GetElementById(id);
  return FindByIdFrom(container, id);
}

// Only the markup is lower-cased. The text must already be lower-case, or its capitals match
// nothing.
bool MarkupContains(Element* element, const qixString& text)
{
  if (element == nullptr) return false;
  qixString markup = element->GetInnerRML();
  MakeLower(markup);
  return markup.find(text) != qixString::npos;
}

}  // namespace

// The result points into entry.Metadata and is valid only as long as that vector is neither
// changed nor destroyed.
const qixMetadataDisplayItem* FindEntryMetadata(const qixvBrowserEntry& entry, const qixString& columnKey)
{
  for (const qixMetadataDisplayItem& field : entry.Metadata)
    if (field.ColumnKey == columnKey) return &field;
  return nullptr;
}

// The type character falls back to 'd' because an empty type has no first character to take;
// MakeThumbnailSource writes it into each thumbnail reference.
qixvBrowserDesign::qixvBrowserDesign(qixvBrowser* browser, const qixString& thumbnailType,
                                     qixSettingsManager* settings)
    : m_thumbnailType(thumbnailType), m_thumbnailTypeChar(thumbnailType.empty() ? 'd' : thumbnailType[0]),
      m_browser(browser), m_settings(settings)
{
}

qixvBrowserDesign::~qixvBrowserDesign()
{
  // The bindings name this object as listener, so they go before the bar and before the object
  // itself.
  RemoveAllEventBindings(m_bindings);
  // The bar hangs on the container's parent, so emptying the container would not remove it.
  if (m_pagingBar != nullptr && m_pagingBar->GetParentNode() != nullptr)
    m_pagingBar->GetParentNode()->RemoveChild(m_pagingBar);
}

std::unique_ptr<qixvBrowserDesign> qixvBrowserDesign::Create(qixvBrowser* browser, qixSettingsManager* settings)
{
  std::int32_t style = 1;
  qixString type = "default";
  if (settings != nullptr) {
    // Both settings share one try: if the second read throws, the style already read is kept and
    // the type stays "default".
    try {
      style = static_cast<std::int32_t>(settings->GetSetting(46));
      type = settings->GetSetting(1000).GetString();
    } catch (const qixException&) {
    }
  }
  // Without a browser or a current path the home design is used, whatever the style says.
  if (browser == nullptr || browser->GetCurrentPath().empty())
    return std::make_unique<qixvBrowserDesignFavourites>(browser, type, settings);
  switch (style) {
    case 0: return std::make_unique<qixvBrowserDesignOverview>(browser, type, settings);
    case 1: return std::make_unique<qixvBrowserDesignIcons128>(browser, type, settings);
    case 3: return std::make_unique<qixvBrowserDesignDetails>(browser, type, settings);
    case 2: return std::make_unique<qixvBrowserDesignIcons32>(browser, type, settings);
    default: return std::make_unique<qixvBrowserDesignFavourites>(browser, type, settings);
  }
}

// Uses the renderer's own conversion when the container has a context. Otherwise it scales and
// rounds up: 5 dp at a scale of 1.5 is 7.5 and gives 8 pixels.
float qixvBrowserDesign::DpToPixels(float dp) const
{
  Rocket::Core::Context* context = m_container != nullptr ? m_container->GetContext() : nullptr;
  if (context != nullptr && context->GetRenderInterface() != nullptr)
    return static_cast<float>(context->GetRenderInterface()->DpToPixels(dp));
  return std::ceil(dp * Rocket::Core::GetUiScale());
}

// ---- Filling ------------------------------------------------------------------

void qixvBrowserDesign::Fill(Element* container, const qixvBrowserGroups& groups, bool newRequest)
{
  const int kind = GetKind();
  // The home design gets the largest possible page, so Fill builds all its entries at once and the
  // paging bar stays hidden. The lower limit also keeps the value above zero, which the divisions
  // in UpdatePagination and ProcessEvent need.
  m_perPage = kind == 4 ? std::numeric_limits<std::int32_t>::max()
                        : std::max(ReadInt(m_settings, "windows\\browse", "itemsperpage", 60), 30);
  // At least 1, or AddPendingEntries would never get any further. The doubling comes after the
  // limit, so a setting of 50 becomes 5 and then 10 for the icon designs.
  m_perUpdate = std::clamp(ReadInt(m_settings, "windows\\browse", "itemsperupdate", 5), 1, 5);
  if (kind == 1 || kind == 2) m_perUpdate *= 2;
  m_builtCount = 0;
  // Stored before the null check: after a Fill without a container AddPendingEntries returns at
  // once.
  m_container = container;
  if (container == nullptr) return;

  while (container->GetNumChildren(true) > 0) container->RemoveChild(container->GetChild(0));
  container->SetInnerRML("");
  m_filterText.clear();
  m_pending.clear();
  // The slots point at the elements just removed and m_shown holds indices into the slots, so both
  // must be emptied before anything uses them again.
  m_slots.clear();
  m_shown.clear();
  container->SetScrollTop(0);

  Rocket::Core::ElementDocument* document = container->GetOwnerDocument();
  if (document != nullptr) document->LockLayout(true);
  // Runs after the old elements are gone and before the first new one, so that designs can drop
  // column pointers or metadata that belong to the previous listing.
  Begin(container, newRequest);

  std::uint64_t total = 0;
  for (const qixvBrowserGroup& group : groups) total += group.Entries.size();
  // Slots exist for the pending entries too, with a null element, so an entry's index is its
  // position across all groups from the start.
  if (UsesPaging()) m_slots.resize(total);
  std::uint64_t i = 0;
  for (const qixvBrowserGroup& group : groups) {
    bool pendingGroup = false;
    for (const qixvBrowserEntry& entry : group.Entries) {
      // With 60 per page and groups of 40 and 50 entries, the first group and 20 entries of the
      // second are built now; the other 30 wait.
      if (i < static_cast<std::uint64_t>(m_perPage)) {
        Element* element = CreateEntryElement(container, group, entry);
        if (UsesPaging()) m_slots[i] = {entry.Path, element, true};
        m_shown.push_back(i);
        // Entries are built in listing order, so this count is also the slot index of the next
        // pending entry.
        ++m_builtCount;
      } else {
        // A pending group is opened only at its first waiting entry, so groups that fit on the
        // first page leave no empty one behind. It repeats title and id because CreateEntryElement
        // needs them later.
        if (!pendingGroup) {
          m_pending.push_back({group.Title, group.Id, {}});
          pendingGroup = true;
        }
        m_pending.back().Entries.push_back(entry);
      }
      ++i;
    }
  }
  if (document != nullptr) {
    document->LockLayout(false);
    document->UpdateLayout();
  }
  // The window's head (the toolbar, which each listing may widen or
  // wrap) is measured again, so that the content fitted after this
  // listing leaves the frame its real height. Measured here, after the
  // lock: while the layout is locked the head's boxes are not brought up
  // to date.
  if (m_browser != nullptr && m_browser->GetDocument() == document) m_browser->MeasureFrame();
  AfterBuild(container);
  Layout(container, document != nullptr ? document->GetClientWidth() : container->GetClientWidth());

  // The old bar is dropped completely. With m_pagingBar null, ResetPagination builds a new one and
  // measures the label for the new total.
  RemoveAllEventBindings(m_bindings);
  if (m_pagingBar != nullptr) {
    if (m_pagingBar->GetParentNode() != nullptr) m_pagingBar->GetParentNode()->RemoveChild(m_pagingBar);
    m_pagingBar = nullptr;
    m_pageLabel = nullptr;
  }
  ResetPagination(total, false);
}

// Builds the next batch of waiting entries. Each gets its slot, is tested against the current
// filter and is shown only if it falls on the current page.
void qixvBrowserDesign::AddPendingEntries()
{
  if (m_container == nullptr || m_pending.empty()) return;
  Rocket::Core::ElementDocument* document = m_container->GetOwnerDocument();
  if (document != nullptr) document->LockLayout(true);
  qixvThumbnailLoader* loader = m_browser != nullptr ? m_browser->GetThumbnailLoader() : nullptr;
  std::int32_t builtInPass = 0;
  // The limit is tested between groups, and each group may use all of it. With 10 per update, 3
  // entries left in the first group and 50 in the next, one pass builds 13.
  while (!m_pending.empty() && builtInPass < m_perUpdate) {
    qixvBrowserGroup& group = m_pending.front();
    std::int32_t built = 0;
    while (!group.Entries.empty() && built < m_perUpdate) {
      // A copy, because pop_front destroys the original while the entry is still needed below.
      const qixvBrowserEntry entry = group.Entries.front();
      group.Entries.pop_front();
      if (UsesPaging()) {
        const std::uint64_t idx = m_builtCount;
        // Growing the vector can move the slots, so the reference is taken only afterwards.
        if (idx >= m_slots.size()) m_slots.resize(idx + 1);
        qixvBrowserDesignSlot& slot = m_slots[idx];
        slot.Visible = true;
        slot.Path = entry.Path;
        slot.Element = CreateEntryElement(m_container, group, entry);
        // The entry's rank among the visible ones, which decides its page. Without a filter that
        // is the slot index; with one it is the number of matches so far, so after 12 matches the
        // next has rank 12 and the total becomes 13.
        std::uint64_t position = idx;
        if (!m_filterText.empty()) {
          slot.Visible = Matches(slot.Element, m_filterText);
          if (slot.Visible) {
            position = m_total;
            // Keeps the page, so that late matches do not send the user back to the first one.
            ResetPagination(m_total + 1, true);
          }
        }
        // On page 1 with 60 per page, ranks 60 to 119 are shown; others are built but hidden.
        const std::uint64_t first = static_cast<std::uint64_t>(m_page) * static_cast<std::uint64_t>(m_perPage);
        if (m_shown.size() < static_cast<std::size_t>(m_perPage) && slot.Visible && position >= first &&
            position < first + static_cast<std::uint64_t>(m_perPage))
          m_shown.push_back(idx);
        else
          SetDisplay(slot.Element, false);
      } else {
        CreateEntryElement(m_container, group, entry);
      }
      // The same reference that BuildEntry gives the image, requested without its 12-character
      // prefix, also for entries that are hidden for now.
      const qixString source = MakeThumbnailSource(entry.Image);
      if (loader != nullptr && source.size() > 12 && CompareNoCase(source.substr(0, 12), "thumbnail://") == 0)
        loader->GetTexture(source.substr(12));
      ++m_builtCount;
      ++built;
    }
    builtInPass += built;
    // Ends the life of the group reference, so this has to stay the last use of it in the loop.
    if (group.Entries.empty()) m_pending.pop_front();
  }
  if (document != nullptr) document->LockLayout(false);
  if (m_browser != nullptr) m_browser->RebuildCheckBoxes();
}

// ---- Paging ---------------------------------------------------------------------

void qixvBrowserDesign::ResetPagination(std::uint64_t total, bool keepPage)
{
  if (!keepPage) m_page = 0;
  m_total = total;
  if (m_pagingBar != nullptr) {
    UpdatePagination(false);
    return;
  }
  // Without a parent there is no bar, but page and total are already set, so GoToPage still works.
  Element* parent = m_container != nullptr ? m_container->GetParentNode() : nullptr;
  if (parent == nullptr) return;
  m_pagingBar = CreateChildElement(parent, "browserPagination", "", "div");
  // Only this arrow and its right counterpart have an id and a listener; ProcessEvent tells them
  // apart by the id. The disabled twins are plain elements.
  AddEventBinding(m_bindings, CreateChildElement(m_pagingBar, "paginationLeft", "paginationLeft left", "div"), "click",
                  this, false);
  CreateChildElement(m_pagingBar, "", "paginationLeft leftDisabled", "div");
  m_pageLabel = CreateChildElement(m_pagingBar, "paginationPage", "", "div");
  UpdatePagination(true);
  AddEventBinding(m_bindings, CreateChildElement(m_pagingBar, "paginationRight", "paginationRight right", "div"),
                  "click", this, false);
  CreateChildElement(m_pagingBar, "", "paginationRight rightDisabled", "div");
}

void qixvBrowserDesign::UpdatePagination(bool measure)
{
  if (m_pagingBar == nullptr || m_pageLabel == nullptr) return;
  const auto perPage = static_cast<std::uint64_t>(m_perPage);
  SetDisplay(m_pagingBar, perPage < m_total);
  if (perPage >= m_total) return;
  // Rounds up: at 60 per page, 120 entries give 2 pages and 121 give 3. The early return above
  // ensures that the total is not 0 here.
  const std::uint64_t pages = (m_total - 1) / perPage + 1;
  // Measured once per bar, with a high page number as sample text. Fill passes the total of the
  // whole listing, which filtering does not exceed, so the width suits later labels too.
  if (measure) {
    m_pageLabel->SetInnerRML(std::to_string(m_total / perPage + 1) + " / " + std::to_string(pages));
    m_pageLabel->SetProperty("width", "100%");
    // The offset widths below are only current after a layout.
    if (Rocket::Core::ElementDocument* document = m_pageLabel->GetOwnerDocument()) document->UpdateLayout();
    // The label box is stretched to 100% at this point, so the width is taken from the text inside
    // it when there is one.
    Element* text = m_pageLabel->GetFirstChild();
    m_pageLabelWidth = text != nullptr ? text->GetOffsetWidth() : m_pageLabel->GetOffsetWidth();
  }
  // A fixed width keeps the bar the same size while the page number changes.
  m_pageLabel->SetProperty("width", qixvGui::Length(m_pageLabelWidth, "px"));
  m_pagingBar->SetProperty("width", qixvGui::Length(m_pageLabelWidth + DpToPixels(56), "px"));
  m_pageLabel->SetInnerRML(std::to_string(m_page + 1) + " / " + std::to_string(pages));
}

// The page counts from 0 and must lie within the existing pages; ProcessEvent limits it before
// calling.
void qixvBrowserDesign::GoToPage(std::int32_t page)
{
  if (!UsesPaging() || page == m_page) return;
  Rocket::Core::ElementDocument* document = m_container != nullptr ? m_container->GetOwnerDocument() : nullptr;
  if (document != nullptr) document->LockLayout(true);
  // m_shown names the elements of the page being left, so the rest need not be touched.
  for (std::uint64_t index : m_shown) SetDisplay(m_slots[index].Element, false);
  m_shown.clear();
  // Counts visible slots, while i counts all of them; under a filter the two differ. Page 1 at 60
  // per page skips the first 60 visible slots and shows up to 60 after them.
  std::uint64_t j = 0;
  const std::uint64_t first = static_cast<std::uint64_t>(page) * static_cast<std::uint64_t>(m_perPage);
  for (std::uint64_t i = 0; i < m_slots.size() && m_shown.size() < static_cast<std::size_t>(m_perPage); ++i) {
    const qixvBrowserDesignSlot& slot = m_slots[i];
    // Entries not built yet are passed over. A page can therefore start short, and
    // AddPendingEntries fills it as they arrive.
    if (slot.Element == nullptr || !slot.Visible) continue;
    if (j >= first) {
      m_shown.push_back(i);
      SetDisplay(slot.Element, true);
    }
    ++j;
  }
  if (document != nullptr) document->LockLayout(false);
  // Set before UpdatePagination, which writes m_page into the label.
  m_page = page;
  UpdatePagination(false);
}

void qixvBrowserDesign::ProcessEvent(Rocket::Core::Event& event)
{
  Element* current = event.GetCurrentElement();
  if (current == nullptr) return;
  const qixString id = current->GetId();
  if (CompareNoCase(id, "paginationLeft") == 0) {
    // The limits at both ends turn a click on the first or last page into a call for the current
    // page, which GoToPage ignores.
    GoToPage(std::max(m_page - 1, 0));
  } else if (CompareNoCase(id, "paginationRight") == 0 && m_total > 0) {
    // The index of the last page: 121 entries at 60 per page give 120 / 60 = 2. The test for a
    // total above 0 keeps the unsigned subtraction from wrapping.
    const auto last = static_cast<std::int32_t>((m_total - 1) / static_cast<std::uint64_t>(m_perPage));
    GoToPage(std::min(last, m_page + 1));
  }
  if (m_container != nullptr && m_container->GetParentNode() != nullptr) m_container->GetParentNode()->SetScrollTop(0);
}

// ---- Filter and metadata ----------------------------------------------------------

bool qixvBrowserDesign::Filter(const qixString& text)
{
  if (!UsesPaging()) return false;
  // Kept so that AddPendingEntries can apply the filter to entries built later.
  m_filterText = text;
  m_shown.clear();
  std::uint64_t matched = 0;
  for (std::uint64_t i = 0; i < m_slots.size(); ++i) {
    qixvBrowserDesignSlot& slot = m_slots[i];
    if (slot.Element == nullptr) {
      // Only for now: AddPendingEntries decides again once the element exists.
      slot.Visible = false;
    } else if (text.empty() || Matches(slot.Element, text)) {
      slot.Visible = true;
      // Filtering starts at page 0, so the first m_perPage matches are shown. Later ones stay
      // visible in the slot sense but hidden until their page is chosen.
      const bool onPage = matched < static_cast<std::uint64_t>(m_perPage);
      SetDisplay(slot.Element, onPage);
      if (onPage) m_shown.push_back(i);
      ++matched;
    } else {
      slot.Visible = false;
      SetDisplay(slot.Element, false);
    }
  }
  // Without a filter the total includes pending entries; with one it counts the built matches and
  // grows as more are built.
  ResetPagination(text.empty() ? m_slots.size() : matched, false);
  return matched > 0;
}

void qixvBrowserDesign::OnMetadata(const qixvMetadataResults& results)
{
  // Collects one field for each column key over all results; the first one seen stays.
  for (const auto& [key, fields] : results)
    for (const qixMetadataDisplayItem& field : fields)
      if (std::none_of(m_knownFields.begin(), m_knownFields.end(),
                       [&](const qixMetadataDisplayItem& known) { return known.ColumnKey == field.ColumnKey; }))
        m_knownFields.push_back(field);
  for (const auto& [key, fields] : results) {
    // The key is cut at its first '|' to get the path; a key without one is taken as the path
    // itself.
    const std::size_t bar = key.find('|');
    const qixString path = bar == qixString::npos ? key : qixString(key.substr(0, bar));
    SetEntryMetadata(FindEntryElement(path), key, fields);
  }
  // Null stands for the current container, as the home design's AfterBuild resolves it.
  AfterBuild(nullptr);
}

Element* qixvBrowserDesign::FindEntryElement(const qixString& path)
{
  // BuildEntry uses the entry's Path as element id, so the prefix is part of the id. A file wins
  // over a folder of the same path.
  if (Element* file = FindByIdFrom(m_container, "file:" + path)) return file;
  return FindByIdFrom(m_container, "folder:" + path);
}

qixString qixvBrowserDesign::MakeThumbnailSource(const qixString& image) const
{
  // Characters 12 to 18 are overwritten below, so a reference needs at least 19; shorter ones and
  // other images are returned as they are.
  if (image.size() < 19 || CompareNoCase(image.substr(0, 12), "thumbnail://") != 0) return image;
  qixString source = image;
  char size[8];
  // Always three digits, to fill characters 14 to 16: a size of 256 gives "256", one of 64 would
  // give "064".
  std::snprintf(size, sizeof size, "%03d", m_thumbnailSize % 1000);
  source[12] = m_thumbnailTypeChar;
  source[13] = static_cast<char>(m_thumbnailFormat & 0xff);
  source[14] = size[0];
  source[15] = size[1];
  source[16] = size[2];
  source[17] = GetKind() == 4 ? '1' : '0';
  source[18] = m_browser != nullptr ? m_browser->GetThumbnailKeyChar() : '0';
  return source;
}

void qixvBrowserDesign::SetEntryTooltip(Element* element, const std::vector<qixMetadataDisplayItem>& fields)
{
  if (element == nullptr) return;
  qixString text;
  for (const qixMetadataDisplayItem& field : fields) {
    if (field.Id == kBackgroundColourId) continue;
    text += (text.empty() ? "" : "<br />") + TooltipLine(field, true);
  }
  SetTooltipBelow(element, text, true);
}

void qixvBrowserDesign::SetEntryTooltip(Element* element, const std::map<std::int32_t, qixMetadataDisplayItem>& fields)
{
  // The map is ordered by field id, so the tooltip lines come in ascending id order.
  std::vector<qixMetadataDisplayItem> list;
  for (const auto& [id, field] : fields) list.push_back(field);
  SetEntryTooltip(element, list);
}

void qixvBrowserDesign::ApplyBackgroundColour(Element* element, const qixVariant& value)
{
  if (element == nullptr) return;
  // The step through 64 bits lets a negative stored value keep its low 32 bits as the colour.
  const qixColor colour(static_cast<std::uint32_t>(static_cast<std::int64_t>(value)));
  element->SetProperty("background-color", colour.GetHexString());
  element->SetProperty("color", colour.IsDark() ? "#d0d0d0" : "#404040");
}

bool qixvBrowserDesign::MergeFields(std::map<std::int32_t, qixMetadataDisplayItem>& store, Element* element,
                                    const std::vector<qixMetadataDisplayItem>& fields)
{
  bool changed = false;
  for (const qixMetadataDisplayItem& field : fields) {
    // Colouring does not count as a change, so a new colour alone does not make the caller rebuild
    // the tooltip.
    if (field.Id == kBackgroundColourId) {
      ApplyBackgroundColour(element, field.Value);
      continue;
    }
    auto found = store.find(field.Id);
    if (found == store.end()) {
      store.emplace(field.Id, field);
      // Only the values are compared; a field that differs just in its label leaves the stored one
      // in place.
      changed = true;
    } else if (!(found->second.Value == field.Value)) {
      found->second = field;
      changed = true;
    }
  }
  return changed;
}

Element* qixvBrowserDesign::BuildEntry(Element* parent, const qixvBrowserEntry& entry, const qixString& entryClass,
                                       const qixString& textClass)
{
  Element* element =
      CreateChildElement(parent, entry.Path, "bdentry " + entryClass + " " + (entry.IsFolder ? "bdfolder" : "clonable"),
                         "div");
  Element* box = CreateChildElement(element, "bdcheckbox", "bdcheckbox browserCheckbox", "input", "input");
  box->SetAttribute("type", Rocket::Core::String("checkbox"));
  // The presence of the attribute is what disables the box, so its value can be empty.
  if (entry.IsFolder) box->SetAttribute("disabled", Rocket::Core::String(""));
  if (entry.IsFolder) {
    CreateChildElement(element, "", entry.Image + " bdicon", "div");
  } else {
    const qixString source = MakeThumbnailSource(entry.Image);
    CreateImageElement(element, "", source + " bdicon", source);
  }
  CreateButtonElement(element, "", textClass, entry.Name, false);
  // This binding is handed to the browser and not kept in m_bindings, so clearing the paging bar's
  // bindings in Fill leaves it alone.
  if (m_browser != nullptr) m_browser->AddEntryBinding(element, "click");
  return element;
}

// ---- Home design --------------------------------------------------------------------

Element* qixvBrowserDesignFavourites::CreateEntryElement(Element* container, const qixvBrowserGroup& group,
                                                         const qixvBrowserEntry& entry)
{
  const bool first = group.Id == "localdrives" || group.Id == "network";
  const qixString columnId = first ? "bdHomeColumnA" : "bdHomeColumnB";
  Element* column = FindColumn(container, columnId);
  Element* groupElement = column != nullptr ? FindByIdFrom(column, group.Id) : nullptr;
  if (column == nullptr) {
    // Column A may be needed when B already exists, if a group of B comes first in the listing; B
    // then serves as the reference for A's position.
    Element* second = first ? FindColumn(container, "bdHomeColumnB") : nullptr;
    column = CreateChildElement(container, columnId, "bdHomeColumn", "div", "*", second);
  }
  // Remembered for Layout, which sets the width of this column alone.
  if (!first) m_columnB = column;
  Element* content = nullptr;
  if (groupElement != nullptr) content = FindByClass(groupElement, "browserGroupContent", false);
  // Also true when the group box exists but has no content element; a new box is then added.
  if (content == nullptr) {
    groupElement = CreateChildElement(column, group.Id, "browserGroup", "div");
    CreateButtonElement(groupElement, "", "browserGroupTitle", group.Title, false);
    content = CreateChildElement(groupElement, "", "browserGroupContent", "div");
  }
  Element* element = BuildEntry(content, entry, first ? "bdentryicon32" : "bdentryicon128");
  SetEntryMetadata(element, entry.Path, entry.Metadata);
  return element;
}

void qixvBrowserDesignFavourites::Layout(Element*, float width)
{
  if (m_columnB == nullptr) return;
  Rocket::Core::Context* context = m_columnB->GetContext();
  Rocket::Core::RenderInterface* render = context != nullptr ? context->GetRenderInterface() : nullptr;
  const float dp = render != nullptr ? render->PixelsToDp(width) : width / Rocket::Core::GetUiScale();
  // A width of 800 dp gives the column 540 dp. At 300 dp or less the property is removed, so the
  // style sheet decides again.
  if (dp > 300)
    m_columnB->SetProperty("width", std::to_string(static_cast<std::int32_t>(dp - 260)) + "dp");
  else
    m_columnB->RemoveProperty("width");
}

void qixvBrowserDesignFavourites::AfterBuild(Element* container)
{
  if (container == nullptr) container = GetContainer();
  if (container == nullptr) return;
  Element* column = FindColumn(container, "bdHomeColumnB");
  // Repeated calls are harmless to the markup: once the message is in, the column is no longer
  // empty.
  if (column != nullptr && column->GetNumChildren() == 0)
    column->SetInnerRML("<div id='browseNoFaves'>[BrowseNoFavourites]</div>");
}

void qixvBrowserDesignFavourites::SetEntryMetadata(Element* element, const qixString& key,
                                                   const std::vector<qixMetadataDisplayItem>& fields)
{
  if (element == nullptr) return;
  auto& store = m_entryMetadata[key];
  // Results may carry only some of the fields, so the tooltip is built from the whole merged
  // store, and only if something in it changed.
  if (!MergeFields(store, element, fields)) return;
  qixString text;
  for (const auto& [id, field] : store) text += (text.empty() ? "" : "<br />") + TooltipLine(field, false);
  SetTooltipBelow(element, text, false);
}

bool qixvBrowserDesignFavourites::Matches(Element* element, const qixString& text)
{
  Rocket::Core::ElementList names;
  if (element != nullptr) element->GetElementsByClassName(names, "bdtext");
  return std::any_of(names.begin(), names.end(), [&](Element* name) { return MarkupContains(name, text); });
}

// ---- Icon designs -----------------------------------------------------------------

Element* qixvBrowserDesignIcons::CreateEntryElement(Element* container, const qixvBrowserGroup&,
                                                    const qixvBrowserEntry& entry)
{
  float width = 0;
  // Read before the new tile is added. Tiles built after Layout take the width of the first one,
  // so a batch from AddPendingEntries fits in without another Layout.
  if (container->GetNumChildren() > 0) width = qixvGui::PropertyNumber(container->GetChild(0), "width");
  Element* element = BuildEntry(container, entry, m_large ? "bdentryicon128" : "bdentryicon32");
  SetEntryMetadata(element, entry.Path, entry.Metadata);
  if (width != 0) element->SetProperty("width", qixvGui::Length(width, "px"));
  return element;
}

void qixvBrowserDesignIcons::Layout(Element* container, float)
{
  if (container == nullptr || container->GetNumChildren() == 0) return;
  Rocket::Core::ElementDocument* document = container->GetOwnerDocument();
  // The content box read below must be current.
  if (document != nullptr) document->UpdateLayout();
  const float available = container->GetBox().GetSize(Rocket::Core::Box::CONTENT).x - DpToPixels(4);
  const float minimum = DpToPixels(m_large ? 136 : 208);
  // With 1000 pixels available at one pixel per dp, large icons give 1000 / 136 = 7 columns and
  // tiles of about 134.9 pixels, with the icon moved in by about 3.4. A list narrower than one
  // tile still gets one column, at the minimum tile width.
  const auto columns = std::max<std::int32_t>(1, static_cast<std::int32_t>(available / minimum));
  const float tile = std::max(available / static_cast<float>(columns) - 8, DpToPixels(m_large ? 128 : 200));
  if (document != nullptr) document->LockLayout(true);
  for (int i = 0; i < container->GetNumChildren(); ++i) {
    Element* child = container->GetChild(i);
    if (m_large) {
      Element* icon = FindByClass(child, "bdicon", false);
      // A child without a picture is no tile and keeps its width.
      if (icon == nullptr) continue;
      child->SetProperty("width", qixvGui::Length(tile, "px"));
      icon->SetProperty("margin-left", qixvGui::Length((tile - DpToPixels(128)) * 0.5f, "px"));
    } else {
      child->SetProperty("width", qixvGui::Length(tile, "px"));
    }
  }
  if (document != nullptr) document->LockLayout(false);
}

void qixvBrowserDesignIcons::SetEntryMetadata(Element* element, const qixString& key,
                                              const std::vector<qixMetadataDisplayItem>& fields)
{
  if (element == nullptr) return;
  auto& store = m_entryMetadata[key];
  // Begin empties the store for each listing, so the first fields of a newly built entry count as
  // a change and set its tooltip.
  if (MergeFields(store, element, fields)) SetEntryTooltip(element, store);
}

bool qixvBrowserDesignIcons::Matches(Element* element, const qixString& text)
{
  if (element == nullptr) return false;
  for (int i = 0; i < element->GetNumChildren(); ++i)
    if (Element* child = element->GetChild(i); child->IsClassSet("bdtext")) return MarkupContains(child, text);
  return false;
}
