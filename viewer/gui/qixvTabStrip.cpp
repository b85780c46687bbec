// The tab strip: its document, the tab elements, their widths, titles and
// tooltips, the closing animation and the events. Position, auto-hide and
// the message line are in qixvTabStripMessage.cpp.
#include "viewer/gui/qixvTabStrip.h"

#include "files/qixFilename.h"
#include "foundation/qixLogger.h"
#include "foundation/qixSettingsManager.h"
#include "foundation/qixTextCodecs.h"
#include "image/qixImage.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/Factory.h"
#include "rocket/Core/RenderInterface.h"
#include "viewer/documents/qixvPaneLayouts.h"
#include "viewer/gui/qixvGuiWindow.h"
#include "viewer/gui/qixvTab.h"
#include "files/qixInternetConnection.h"
#include "files/qixUrl.h"
#include "viewer/server/qixServeConnection.h"
#include "viewer/server/qixServeImage.h"

#include <algorithm>
#include <cmath>

using qixvGui::Truncate;

namespace {

constexpr int kSettingUiScale = 77;
// The class names are used again in the code: UpdateTabText looks for "tabtext", while AddTab and
// UnbindTab look for "closeTab". The close button must stay a direct child of the tab, because
// ProcessEvent finds the tab through its parent.
const char* const kTabMarkup = "<div class='tabtext'></div><div class='closeTab'></div><div class='tabSep'></div>";

// Null for a null element as well as for no match, so callers test the result only once.
Rocket::Core::Element* FirstOfClass(Rocket::Core::Element* element, const char* name)
{
  if (element == nullptr) return nullptr;
  Rocket::Core::ElementList found;
  element->GetElementsByClassName(found, name);
  return found.empty() ? nullptr : found.front();
}

// Falls back to 1 without settings, on an exception while reading, and for a scale that is not
// above zero, so that the preview size derived from it stays positive.
float ReadUiScale(qixSettingsManager* settings)
{
  if (settings == nullptr) return 1.0f;
  try {
    const float scale = settings->GetSetting(kSettingUiScale).GetFloat();
    return scale > 0 ? scale : 1.0f;
  } catch (const std::exception&) {
    return 1.0f;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Widths and markup

namespace qixvTabStripMetrics {

// What the tabs may share, in dp: a window of 1280 with 40 for the logo, 120 for buttons, 30 for
// the new-tab section and 40 for the regulation mark leaves 1280 - 230 - 8 = 1042. A very narrow
// window gives a negative result, which TabWidth raises to the least tab width.
std::int32_t AvailableWidth(float windowDp, const qixvTabStripWidths& w)
{
  return static_cast<std::int32_t>(windowDp - static_cast<float>(w.logo) - static_cast<float>(w.buttons) -
                                   static_cast<float>(w.newTab) - static_cast<float>(w.regulation) - 8.0f);
}

// An equal share within the two limits: 1042 for 7 tabs gives 148 before limiting. The minimum is
// applied last and wins, so many tabs can together be wider than the available room. A count of 0
// is taken as 1 to avoid dividing by zero.
std::int32_t TabWidth(std::int32_t available, std::size_t count)
{
  const auto n = static_cast<std::int32_t>(std::max<std::size_t>(count, 1));
  return std::max(std::min(available / n, kMaxTabWidth), kMinTabWidth);
}

// Tabs at full width may leave room behind them, and the section follows the last one: were the
// maximum 200, a logo of 40 and 3 tabs would put it at 640. Narrower tabs share the whole room, so
// it goes to the end of that.
std::int32_t NewTabLeft(const qixvTabStripWidths& w, std::int32_t available, std::int32_t tabWidth, std::size_t count)
{
  return w.logo + (tabWidth >= kMaxTabWidth ? tabWidth * static_cast<std::int32_t>(count) : available);
}

// Works on the escaped text, since escaping later would turn the inserted breaks into visible
// text. Only the pair of carriage return and line feed becomes a break; either one alone is
// copied. "a/b", the pair and "c" give "a/", the zero-width space and "b<br/>c".
qixString MessageMarkup(const qixString& text)
{
  // The ampersand first, so that the text cannot name entities of its own.
  qixString escaped = EscapeXmlText(text);
  qixString out;
  out.reserve(escaped.size());
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\r' && i + 1 < escaped.size() && escaped[i + 1] == '\n') {
      out += "<br/>";
      ++i;
    } else {
      out += escaped[i];
      // A long path may break after its separators (a zero-width space).
      if (escaped[i] == '/' || escaped[i] == '\\') out += "\xE2\x80\x8B";
    }
  }
  return out;
}

qixString PreviewSection(std::int32_t thumbnailSize, const qixString& source, const qixString& location)
{
  const qixString src = EscapeQuotes(EscapeXmlText(source));
  const qixString loc = EscapeQuotes(EscapeXmlText(location));
  return FormatString("<div class='previewSection'><div class='previewImg'><img src='thumbnail://d2%d?%s' /></div>"
                      "<div class='previewLocContainer'><span class='previewLoc'>%s</span></div></div>",
                      thumbnailSize, src.c_str(), loc.c_str());
}

}  // namespace qixvTabStripMetrics

// ---------------------------------------------------------------------------
// Life cycle

qixvTabStrip::qixvTabStrip(qixvTabStripOwner& owner, qixSettingsManager* settings)
    : m_owner(owner), m_settings(settings)
{
}

// Bindings go while their elements still exist. The document is unloaded only if it is still in
// the strip's context, but the strip's own reference is given up in either case.
qixvTabStrip::~qixvTabStrip()
{
  RemoveAllEventBindings(m_tabBindings);
  RemoveAllEventBindings(m_stripBindings);
  if (m_document != nullptr) {
    if (m_context != nullptr && m_document->GetContext() == m_context) m_context->UnloadDocument(m_document);
    m_document->RemoveReference();
  }
}

float qixvTabStrip::PixelsToDp(float pixels) const
{
  Rocket::Core::RenderInterface* render =
      m_context != nullptr ? m_context->GetRenderInterface() : Rocket::Core::GetRenderInterface();
  return render != nullptr ? render->PixelsToDp(pixels) : pixels / Rocket::Core::GetUiScale();
}

// Without a render interface the result is rounded up: 10 dp at a scale of 1.25 are 12.5 and
// become 13 pixels.
std::int32_t qixvTabStrip::DpToPixels(float dp) const
{
  Rocket::Core::RenderInterface* render =
      m_context != nullptr ? m_context->GetRenderInterface() : Rocket::Core::GetRenderInterface();
  if (render != nullptr) return render->DpToPixels(dp);
  return static_cast<std::int32_t>(std::ceil(dp * Rocket::Core::GetUiScale()));
}

bool qixvTabStrip::IsShown() const { return m_document != nullptr && m_document->IsVisible(); }

Rocket::Core::Element* qixvTabStrip::Find(const char* id) const
{
  return m_document != nullptr ? m_document->GetElementById(id) : nullptr;
}

// Ignores a null element, so that Create can pass on what Find returns for optional parts without
// testing it.
void qixvTabStrip::SetDp(Rocket::Core::Element* element, const char* property, float dp) const
{
  if (element != nullptr) element->SetProperty(property, qixvGui::Length(dp, "dp"));
}

// Runs once: with a document in place a second call does nothing, while after a failed loading it
// may be tried again. Elements are bound and measured first, since the closing Layout needs the
// widths gathered on the way.
void qixvTabStrip::Create(Rocket::Core::Context* context, bool exclusiveFullScreen)
{
  if (context == nullptr || m_document != nullptr) return;
  m_context = context;
  m_exclusiveFullScreen = exclusiveFullScreen;
  m_document = LoadPaneDocument(*context, "tabstrip.rml");
  if (m_document == nullptr) {
    LogMessage("The tab strip's document 'tabstrip.rml' could not be loaded");
    return;
  }
  m_strip = Find("tabstrip");
  m_tabs = Find("tabs");
  m_newTabSection = Find("newtabSection");
  m_message = Find("message");
  m_messageText = Find("messagetext");
  m_messageIcon = Find("messageicon");
  // Later methods test only m_document before they use these three elements, so a document that
  // lacks one must not be kept.
  if (m_strip == nullptr || m_tabs == nullptr || m_newTabSection == nullptr) {
    LogMessage("The tab strip's document lacks 'tabstrip', 'tabs' or 'newtabSection'");
    context->UnloadDocument(m_document);
    m_document->RemoveReference();
    m_document = nullptr;
    return;
  }

  AddEventBinding(m_stripBindings, m_strip, "dragdrop", this, false);
  AddEventBinding(m_stripBindings, m_strip, "click", this, false);
  AddEventBinding(m_stripBindings, m_strip, "mouseout", this, false);
  AddEventBinding(m_stripBindings, m_strip, "dblclick", this, false);
  // These buttons are optional; one that the document lacks is simply not bound.
  for (const char* id : {"close", "minimize", "restoremaximize", "logo", "newtab", "tabswitch"})
    if (Rocket::Core::Element* e = Find(id)) AddEventBinding(m_stripBindings, e, "click", this, false);

  // The strip's box has no valid size before the layout has run. m_height is read from it in dp
  // and also places the window menu.
  m_document->UpdateLayout();
  m_height = Truncate(PixelsToDp(m_strip->GetBox().GetSize(Rocket::Core::Box::BORDER).y));
  m_document->SetProperty("z-index", "0");

  Rocket::Core::Element* buttons = Find("exitstrip");
  Rocket::Core::Element* regulation = Find("tsregulation");
  m_widths.newTab = Truncate(qixvGui::PropertyNumber(m_newTabSection, "width"));
  SetDp(Find("logo"), "left", 4);
  if (Rocket::Core::Element* e = Find("close")) e->SetClassNames("iconwind close");
  if (Rocket::Core::Element* e = Find("restoremaximize")) e->SetClassNames("iconwind maximize");
  if (Rocket::Core::Element* e = Find("minimize")) e->SetClassNames("iconwind minimize");
  m_widths.buttons = buttons != nullptr ? Truncate(qixvGui::PropertyNumber(buttons, "width")) : 0;
  Rocket::Core::Element* logoContainer = Find("logoContainer");
  m_widths.logo = logoContainer != nullptr ? Truncate(qixvGui::PropertyNumber(logoContainer, "width")) : 0;
  SetDp(buttons, "right", 0);
  SetDp(regulation, "right", static_cast<float>(m_widths.buttons + 4));
  SetDp(m_tabs, "left", static_cast<float>(m_widths.logo));

  if (exclusiveFullScreen && buttons != nullptr) {
    Rocket::Core::Element* restore = Find("restoremaximize");
    Rocket::Core::Element* minimise = Find("minimize");
    if (restore != nullptr && minimise != nullptr) {
      restore->SetProperty("visibility", "hidden");
      // The hidden button goes where the minimise button was, so that
      // minimise stays beside close.
      restore->AddReference();
      minimise->AddReference();
      buttons->RemoveChild(restore);
      buttons->InsertBefore(restore, minimise);
      buttons->RemoveChild(minimise);
      buttons->InsertBefore(minimise, Find("close"));
      restore->RemoveReference();
      minimise->RemoveReference();
    }
  }

  m_document->Show(Rocket::Core::ElementDocument::FOCUS);
  m_logo.Attach(logoContainer, this, m_owner.GetToolbar());

  if (regulation != nullptr) {
    regulation->SetInnerRML("RUO");
    regulation->SetAttribute("tooltip", qixString("[ResearchUseOnly]"));
    if (Rocket::Core::Element* text = regulation->GetFirstChild()) {
      // The text must be laid out before it can be measured. A text of 30 dp reserves 36 in
      // m_widths but sets the element to 30, which leaves a gap of 6 beside it.
      m_document->UpdateLayout();
      m_widths.regulation = Truncate(PixelsToDp(text->GetBox().GetSize(Rocket::Core::Box::BORDER).x)) + 6;
      SetDp(regulation, "width", static_cast<float>(m_widths.regulation - 6));
    }
  }
  Layout();
}

// Recomputes everything that depends on the window's width. The available room comes first,
// because the tab width and the place of the new-tab section are derived from it.
void qixvTabStrip::Layout()
{
  if (m_document == nullptr) return;
  if (m_strip->GetParentNode() != nullptr) {
    SetDp(m_strip, "left", 0);
    SetDp(m_strip, "top", static_cast<float>(static_cast<std::int32_t>(m_topOffset)));
  }
  const float windowDp = PixelsToDp(static_cast<float>(m_context->GetDimensions().x));
  m_available = qixvTabStripMetrics::AvailableWidth(windowDp, m_widths);
  m_tabWidth = qixvTabStripMetrics::TabWidth(m_available, m_elements.size());
  SetDp(m_tabs, "width", static_cast<float>(m_available));
  UpdateTabWidths(false);
  SetStripPosition(true);
  LayoutMessage();
}

// ---------------------------------------------------------------------------
// Tab elements

Rocket::Core::Element* qixvTabStrip::GetTabElement(qixvTab* tab) const
{
  const auto it = m_elements.find(tab);
  return it != m_elements.end() ? it->second : nullptr;
}

// Searches by element, as events name elements and the map is keyed by tab. Null for an element
// that is no tab.
qixvTab* qixvTabStrip::TabOf(const Rocket::Core::Element* element) const
{
  for (const auto& [tab, e] : m_elements)
    if (e == element) return tab;
  return nullptr;
}

void qixvTabStrip::PlaceNewTabSection()
{
  // Without tabs the section stays where it was until the next one is added.
  if (m_elements.empty()) return;
  SetDp(m_newTabSection, "left",
        static_cast<float>(qixvTabStripMetrics::NewTabLeft(m_widths, m_available, m_tabWidth, m_elements.size())));
}

// With keepWidth the tabs keep their size and only the new-tab section and the visible row are
// brought up to date. RemoveTab asks for this, so that the remaining tabs do not change width
// under the pointer.
void qixvTabStrip::UpdateTabWidths(bool keepWidth)
{
  if (m_document == nullptr) return;
  if (!keepWidth) {
    m_tabWidth = qixvTabStripMetrics::TabWidth(m_available, m_elements.size());
    const bool narrow = m_tabWidth < qixvTabStripMetrics::kNarrowTabWidth;
    for (const auto& [tab, element] : m_elements) {
      SetDp(element, "width", static_cast<float>(m_tabWidth));
      element->SetClass("narrowTab", narrow);
    }
    // Hover states follow the moved elements.
    const Rocket::Core::Vector2i mouse = m_context->GetMousePosition();
    m_context->ProcessMouseMove(mouse.x, mouse.y, 0);
  }
  PlaceNewTabSection();
  ShowCurrentRow();
}

void qixvTabStrip::ShowCurrentRow()
{
  // Tabs that do not fit at their least width wrap into rows below the
  // first, which the strip's height hides: the row that holds the current
  // tab is scrolled into the strip. Without a current tab (it has just
  // been removed) the rows stay where they are until the next one is set.
  Rocket::Core::Element* current = nullptr;
  for (const auto& [tab, element] : m_elements)
    if (element->IsClassSet("tabactive")) current = element;
  if (current == nullptr) return;
  m_document->UpdateLayout();
  // The absolute offset already includes the scrolling, so the scroll position is added back: a
  // row 60 pixels down in a strip scrolled by 30 appears at 30, and 30 + 30 gives 60 again.
  const float top = current->GetAbsoluteOffset(Rocket::Core::Box::BORDER).y -
                    m_tabs->GetAbsoluteOffset(Rocket::Core::Box::PADDING).y + m_tabs->GetScrollTop();
  m_tabs->SetScrollTop(top);
}

// A tab that is already present is ignored, so it never gets a second element or double bindings.
// The element enters the map before UpdateTabText, which looks it up there, and gets its markup
// before the close button is searched for.
void qixvTabStrip::AddTab(qixvTab* tab)
{
  if (m_document == nullptr || tab == nullptr || m_elements.count(tab) != 0) return;
  Rocket::Core::Element* element = Rocket::Core::Factory::InstanceElement(m_tabs, "*", "div", {});
  if (element == nullptr) return;
  m_tabs->AppendChild(element);
  element->RemoveReference();  // the parent holds it
  m_elements[tab] = element;
  element->SetInnerRML(kTabMarkup);
  element->SetClassNames("tab");
  UpdateTabText(tab);
  AddEventBinding(m_tabBindings, element, "click", this, false);
  if (Rocket::Core::Element* close = FirstOfClass(element, "closeTab"))
    AddEventBinding(m_tabBindings, close, "click", this, false);
  UpdateTabWidths(false);
}

// The close button has a binding of its own, which must be removed with the tab's, before the
// element leaves the document.
void qixvTabStrip::UnbindTab(Rocket::Core::Element* element)
{
  RemoveEventBindings(m_tabBindings, element);
  if (Rocket::Core::Element* close = FirstOfClass(element, "closeTab")) RemoveEventBindings(m_tabBindings, close);
}

// May be called from within StepClosing through the owner's CloseTab. The queue entry is therefore
// only marked as done: erasing it here would shift the entries under that loop, which erases them
// itself at its end.
void qixvTabStrip::RemoveTab(qixvTab* tab)
{
  const auto it = m_elements.find(tab);
  if (it == m_elements.end()) return;
  Rocket::Core::Element* element = it->second;
  UnbindTab(element);
  m_elements.erase(it);
  if (Rocket::Core::Element* parent = element->GetParentNode()) parent->RemoveChild(element);
  if (m_lastClicked == tab) m_lastClicked = nullptr;
  // A tab removed some other way than by its animation leaves the queue
  // too, so that no entry names a tab that is gone.
  for (PendingClose& pending : m_pendingCloses)
    if (pending.tab == tab) pending.done = true;
  // The freed room is shared out later: m_shrinkPending makes ProcessEvent widen the tabs once the
  // pointer leaves the strip.
  UpdateTabWidths(true);
  m_shrinkPending = true;
}

// Unlike RemoveTab it drops the whole queue and sets the new widths at once. The kept tab retains
// its element and bindings; if the tab is unknown, the strip ends up empty.
void qixvTabStrip::RemoveAllTabsExcept(qixvTab* tab)
{
  Rocket::Core::Element* kept = GetTabElement(tab);
  for (const auto& [other, element] : m_elements) {
    if (other == tab) continue;
    UnbindTab(element);
    if (Rocket::Core::Element* parent = element->GetParentNode()) parent->RemoveChild(element);
  }
  m_elements.clear();
  if (kept != nullptr) m_elements[tab] = kept;
  if (m_lastClicked != tab) m_lastClicked = nullptr;
  m_pendingCloses.clear();
  UpdateTabWidths(false);
}

// Goes through all tabs, so the former one loses its mark in the same pass, and null leaves none
// marked. First and last are read from the siblings in the document, because the map is ordered by
// address.
void qixvTabStrip::SetActiveTab(qixvTab* tab)
{
  for (const auto& [owner, element] : m_elements) {
    element->SetClass("tabactive", owner == tab);
    element->SetClass("firstTab", element->GetPreviousSibling() == nullptr);
    element->SetClass("lastTab", element->GetNextSibling() == nullptr);
    element->SetProperty("z-index", owner == tab ? "2" : "1");
  }
  if (m_document != nullptr) ShowCurrentRow();
}

// One section per pane that shows an image, at 128 pixels times the scale: 192 for 1.5.
qixString qixvTabStrip::PreviewMarkup(qixvTab* tab) const
{
  const auto size = static_cast<std::int32_t>(ReadUiScale(m_settings) * 128.0f);
  qixString markup;
  for (qixvDocument* document : tab->GetDocuments()) {
    qixvDocument* imageDocument = document != nullptr ? document->GetImageDocument() : nullptr;
    // A document that only passes on the image document of another one is left out.
    if (imageDocument == nullptr || imageDocument != document) continue;
    qixImage* image = imageDocument->GetImage(false);
    if (image == nullptr) continue;
    const qixFilename path(image->GetFilename());
    qixString server;
    if (auto* serve = dynamic_cast<qixServeImage*>(image); serve != nullptr && serve->GetConnection())
      server = serve->GetConnection()->GetInternetConnection().GetUrl().GetRedactedUrl();
    // Path and server travel as one text joined by "|". For an image without a server connection
    // the part after the bar is empty.
    markup += qixvTabStripMetrics::PreviewSection(size, qixString(path) + "|" + server, path.GetShortenedPath(30));
  }
  return markup;
}

void qixvTabStrip::UpdateTabText(qixvTab* tab)
{
  Rocket::Core::Element* element = GetTabElement(tab);
  if (element == nullptr) return;
  qixString title;
  // Codes below 20 stand for a single pane, such as 11, and take the title of its document. Larger
  // ones show the number of visible panes: 4 gives "[NImages|4]".
  if (tab->GetLayout() < 20) {
    qixvDocument* first = tab->GetDocument(0);
    title = first != nullptr ? first->GetTitle() : qixString();
  } else {
    title = FormatString("[NImages|%d]", tab->GetVisiblePaneCount());
  }
  Rocket::Core::Element* text = FirstOfClass(element, "tabtext");
  if (text == nullptr) return;
  text->SetInnerRML(EscapeXmlText(title));
  // A tab with this title returns before any previews are gathered for its tooltip.
  if (title == "[NewTab]") return;
  text->SetAttribute("tooltip", PreviewMarkup(tab));
  if (!text->IsClassSet("ttpreview")) text->SetClass("ttpreview", true);
}

// ---------------------------------------------------------------------------
// Closing and the frame

void qixvTabStrip::QueueTabClose(qixvTab* tab)
{
  // One tab closes at a time: a request made while another tab is shrinking is dropped, not kept
  // for later.
  if (!m_pendingCloses.empty() || GetTabElement(tab) == nullptr) return;
  m_pendingCloses.push_back({tab, false});
}

// Narrows the closing tab by kCloseStep per call and closes it when no more than one step is left.
// Were the step 20, a tab of 50 would go to 30, then 10, and be closed by the third call.
void qixvTabStrip::StepClosing()
{
  if (m_pendingCloses.empty()) return;
  // The widths set in the last frame must be laid out before they are read.
  m_document->UpdateLayout();
  Rocket::Core::Element* shrinking = nullptr;
  for (std::size_t i = 0; i < m_pendingCloses.size(); ++i) {
    if (m_pendingCloses[i].done) continue;
    qixvTab* tab = m_pendingCloses[i].tab;
    Rocket::Core::Element* element = GetTabElement(tab);
    // The tab has gone by another way, so there is nothing left to shrink or to close.
    if (element == nullptr) {
      m_pendingCloses[i].done = true;
      continue;
    }
    const std::int32_t w = Truncate(PixelsToDp(element->GetBox().GetSize(Rocket::Core::Box::BORDER).x));
    if (w > kCloseStep) {
      SetDp(element, "width", static_cast<float>(w - kCloseStep));
      shrinking = element;
    } else {
      SetDp(element, "width", 0);
      // Marked before the owner is called, because CloseTab changes the strip's map and queue. The
      // entry is not touched again after the call.
      m_pendingCloses[i].done = true;
      m_owner.CloseTab(tab);  // calls RemoveTab
    }
  }
  if (!m_elements.empty()) {
    if (m_pendingCloses.front().done || shrinking == nullptr) {
      PlaceNewTabSection();
    } else if (m_tabWidth >= qixvTabStripMetrics::kMaxTabWidth) {
      const auto count = static_cast<std::int32_t>(m_elements.size());
      const std::int32_t current = Truncate(qixvGui::PropertyNumber(shrinking, "width"));
      // The closing tab still counts in m_elements, so the others are count - 1: with 3 tabs of
      // 200, a logo of 40 and 150 left of the closing one, the section stands at 400 + 40 + 150 =
      // 590.
      SetDp(m_newTabSection, "left", static_cast<float>((count - 1) * m_tabWidth + m_widths.logo + current));
    } else {
      // Narrower tabs fill the whole room, so the section stays at its end while one shrinks.
      SetDp(m_newTabSection, "left", static_cast<float>(m_available + m_widths.logo));
    }
  }
  // Erased only after the loop, which walks the queue by index.
  std::erase_if(m_pendingCloses, [](const PendingClose& p) { return p.done; });
  // A shrinking tab lets the following ones move up a row.
  ShowCurrentRow();
}

void qixvTabStrip::Update()
{
  if (m_document == nullptr) return;
  // The steps run after the frame has been drawn: what they change shows
  // in the next frame, which must be drawn even when nothing moves on.
  const MovingState before = GetMovingState();
  m_sliding = StepSlide();
  StepMessage();
  StepClosing();
  m_changedAfterDrawing = !(GetMovingState() == before);
  m_logo.Update();
}

// ---------------------------------------------------------------------------
// Events

void qixvTabStrip::SetMaximised(bool maximised)
{
  m_maximised = maximised;
  // The button shows what a click will do: "restore" while maximised, otherwise "maximize".
  if (Rocket::Core::Element* button = Find("restoremaximize")) {
    button->SetClass("maximize", !maximised);
    button->SetClass("restore", maximised);
  }
  SetStripPosition(true);
}

// Clicks are told apart by the current element, the one whose binding fired, so a hit on a tab's
// text counts for the tab. Double clicks and "mouseout" look at the target instead. A click that
// reaches the strip itself matches no branch and has no effect.
void qixvTabStrip::ProcessEvent(Rocket::Core::Event& event)
{
  Rocket::Core::Element* current = event.GetCurrentElement();
  Rocket::Core::Element* target = event.GetTargetElement();
  if (current == nullptr || current->IsClassSet("disabled")) return;
  const qixString& type = event.GetType();
  if (type == "dragdrop") {
    auto* dragged = static_cast<Rocket::Core::Element*>(event.GetParameter<void*>("drag_element", nullptr));
    m_owner.OnStripDrop(dragged, {event.GetParameter<int>("mouse_x", 0), event.GetParameter<int>("mouse_y", 0)});
    return;
  }
  const qixString targetId = target != nullptr ? qixString(target->GetId()) : qixString();
  if (type == "dblclick") {
    // Only the free area of the strip reacts; a double click on a tab has another target and is
    // ignored.
    if (targetId == "tabstrip" || targetId == "tabs") m_owner.ToggleMaximised();
    return;
  }
  if (type == "mouseout") {
    // The strip also hears this event from its children. Only with the strip as target has the
    // pointer left it, and the widths postponed by RemoveTab may change.
    if (m_shrinkPending && target == m_strip) {
      // Cleared first, because UpdateTabWidths sends a mouse move through the context, which can
      // raise further events here.
      m_shrinkPending = false;
      UpdateTabWidths(false);
    }
    return;
  }
  if (type != "click") return;
  // An event without a button gives -1, which fails the tests for button 0, so it cannot close a
  // window or a tab. The logo, "newtab" and "tabswitch" do not look at the button.
  const int button = event.GetParameter<int>("button", -1);
  const qixString id = current->GetId();
  if (id == "close") {
    if (button == 0) m_owner.CloseWindow();
  } else if (id == "minimize") {
    if (button == 0) m_owner.MinimiseWindow();
  } else if (id == "restoremaximize") {
    if (button == 0) m_owner.ToggleMaximised();
  } else if (id == "logo") {
    m_owner.ShowWindowMenu({2, m_height + 1});
  } else if (id == "newtab") {
    m_owner.OpenNewTab();
  } else if (id == "tabswitch") {
    m_owner.ShowTabOverview();
  } else if (current->IsClassSet("tab")) {
    if (qixvTab* tab = TabOf(current)) {
      m_lastClicked = tab;
      // A missing button is reported as 0 here, so the owner gets no negative number.
      m_owner.OnTabClicked(tab, std::max(button, 0),
                           {event.GetParameter<int>("mouse_x", 0), event.GetParameter<int>("mouse_y", 0)});
    }
  } else if (current->IsClassSet("closeTab")) {
    // Only starts the shrinking; the owner hears of the closing when StepClosing has finished it.
    if (button == 0)
      if (qixvTab* tab = TabOf(current->GetParentNode())) QueueTabClose(tab);
    // Otherwise the click would travel on to the tab element and be reported as a click on the tab
    // as well. This holds for the other buttons too, which close nothing.
    event.StopPropagation();
  }
}
