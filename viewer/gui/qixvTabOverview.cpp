/*
 * Shows the tabs of a window as a grid of sections and lets the mouse or the keyboard choose one.
 * Show builds the sections and ends in Layout, which sizes them; DrawPreviews then paints the
 * panes and darkens the layer step by step. ProcessEvent turns input into Move, which shifts the
 * choice, or Choose, which tells the owner and hides the overview. The methods share a map from
 * tabs to sections, while the choice itself is kept only as a class on the section's element. The
 * map holds plain pointers, so a closing tab has to pass through ForgetTab.
 */
#include "viewer/gui/qixvTabOverview.h"

#include "files/qixFilename.h"
#include "foundation/qixColor.h"
#include "foundation/qixLogger.h"
#include "foundation/qixTextCodecs.h"
#include "image/qixImage.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/Input.h"
#include "rocket/Core/RenderInterface.h"
#include "viewer/documents/qixvPaneLayouts.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvGuiWindow.h"
#include "viewer/gui/qixvTab.h"
#include "viewer/gui/qixvTabStrip.h"

#include <algorithm>
#include <cmath>

using qixvGui::Truncate;

namespace {

// DrawPreviews adds the step while the alpha is below kAlphaTop, so the top is a threshold and not
// the final value: 200 is still below 208 and becomes 225, where it stays. The largest possible
// sum, 207 + 25 = 232, still fits the eight bits of m_alpha.
constexpr std::uint8_t kAlphaStep = 25;
constexpr std::uint8_t kAlphaTop = 208;

// The file name of the slide in the tab's current pane, or empty.
qixString CurrentPath(qixvTab* tab)
{
  qixvDocument* document = tab->GetActiveDocument();
  qixvDocument* imageDocument = document != nullptr ? document->GetImageDocument() : nullptr;
  if (imageDocument == nullptr) return {};
  qixImage* image = imageDocument->GetImage(false);
  return image != nullptr ? image->GetFilename() : qixString();
}

}  // namespace

// Both limits are strict: 1000 x 800 is exactly 1.25 and still gets 4 x 4, while 1920 x 1080
// (1.78) gets 5 x 3. A height of zero or less is answered before the division.
qixvTabOverview::Grid qixvTabOverview::ChooseGrid(std::int32_t width, std::int32_t height)
{
  if (height <= 0) return {4, 4};
  const double ratio = static_cast<double>(width) / static_cast<double>(height);
  if (ratio > 1.25) return {5, 3};
  if (ratio < 0.75) return {3, 5};
  return {4, 4};
}

qixvTabOverview::~qixvTabOverview()
{
  // The bindings name this object as listener, so they go first, while the document's elements are
  // still held.
  RemoveAllEventBindings(m_bindings);
  // The context keeps the document; the reference of its loading goes.
  if (m_document != nullptr) m_document->RemoveReference();
}

// Pixels per dp, from the context's render interface when there is one. Layout and DrawPreviews
// must use the same ratio, or the miniatures would not match their sections.
float qixvTabOverview::DpRatio() const
{
  Rocket::Core::RenderInterface* render =
      m_context != nullptr ? m_context->GetRenderInterface() : Rocket::Core::GetRenderInterface();
  return render != nullptr ? render->GetUiScale() : Rocket::Core::GetUiScale();
}

Rocket::Core::Element* qixvTabOverview::GetSection(qixvTab* tab) const
{
  const auto it = m_sections.find(tab);
  return it != m_sections.end() ? it->second : nullptr;
}

// The map is ordered by tab address, not by position in the grid, which does not matter as long as
// at most one section has the class. Move and ForgetTab keep it so by clearing or removing the old
// one before they mark the next.
Rocket::Core::Element* qixvTabOverview::GetActiveSection() const
{
  for (const auto& [tab, section] : m_sections)
    if (section->IsClassSet("tabSectionActive")) return section;
  return nullptr;
}

qixvTab* qixvTabOverview::TabOf(const Rocket::Core::Element* section) const
{
  for (const auto& [tab, e] : m_sections)
    if (e == section) return tab;
  return nullptr;
}

void qixvTabOverview::Show(Rocket::Core::Context* context, const std::vector<qixvTab*>& tabs, qixvTab* current,
                           qixvTabStripOwner& owner)
{
  if (context == nullptr) return;
  m_owner = &owner;
  // The map is emptied ahead of the loading, so that a failed Show leaves no sections from an
  // earlier one.
  m_sections.clear();
  // The context is stored only while there is no document; a later Show reuses the document in the
  // context of its loading. After a failed loading m_document is null, and the next Show tries
  // again.
  if (m_document == nullptr) {
    m_context = context;
    m_document = LoadPaneDocument(*context, "taboverview.rml");
    if (m_document == nullptr) {
      LogMessage("The tab overview's document 'taboverview.rml' could not be loaded");
      return;
    }
    m_overview = m_document->GetElementById("tabOverview");
    if (m_overview == nullptr) {
      LogMessage("The tab overview's document lacks 'tabOverview'");
      context->UnloadDocument(m_document);
      m_document->RemoveReference();
      m_document = nullptr;
      return;
    }
    m_document->SetProperty("z-index", "46");
  }
  // The focus brings key presses to the document, where "keydown" is bound.
  m_document->Show(Rocket::Core::ElementDocument::FOCUS);
  m_overview->SetProperty("background-color", "#00000000");
  // Layout returns at once unless this is set, so it has to precede the call at the end.
  m_visible = true;
  m_alpha = 0;

  // Bindings of an earlier Show name sections that SetInnerRML("") is about to destroy, so they
  // are removed before it.
  RemoveAllEventBindings(m_bindings);
  AddEventBinding(m_bindings, m_overview, "click", this, false);
  AddEventBinding(m_bindings, m_document, "keydown", this, false);
  // The context tells its documents of a new size: the overview is laid
  // out again for it.
  AddEventBinding(m_bindings, m_document, "resize", this, false);
  m_overview->SetInnerRML("");

  for (qixvTab* tab : tabs) {
    Rocket::Core::Element* section = CreateChildElement(
        m_overview, "", tab == current ? "tabOverviewSection tabSectionActive" : "tabOverviewSection", "div");
    AddEventBinding(m_bindings, section, "click", this, false);
    m_sections[tab] = section;
    // The caption's text is set by the layout, shortened to the cell; the
    // full name is an attribute value, which is not markup.
    Rocket::Core::Element* caption = CreateButtonElement(section, "", "textContainer", qixString(), false);
    caption->SetAttribute("path", CurrentPath(tab));
  }
  // The footer lacks the class "tabOverviewSection" and stays the last child: Layout skips it, and
  // Move recognises the end of the row of sections by it.
  CreateChildElement(m_overview, "tabOverviewFooter", "clear", "div");
  Layout();
}

void qixvTabOverview::Layout()
{
  if (!m_visible || m_overview == nullptr || m_context == nullptr) return;
  const Rocket::Core::Vector2i size = m_context->GetDimensions();
  const auto width = Truncate(m_overview->ResolveProperty("width", static_cast<float>(size.x)));
  // The grid gets 92/98 of the overview's height: of 980 pixels, 920 are shared among the rows.
  const auto height =
      Truncate(m_overview->ResolveProperty("height", static_cast<float>(size.y)) * 92.0f / 98.0f);
  m_grid = ChooseGrid(width, height);
  // 16 tabs in a 5 x 3 grid exceed its 15 cells and force the scroll bar.
  const bool scrolls = m_sections.size() > static_cast<std::size_t>(m_grid.columns * m_grid.rows);
  m_overview->SetProperty("overflow-y", scrolls ? "scroll" : "auto");
  const auto cellHeight = static_cast<std::int32_t>(std::lround(static_cast<double>(height) / m_grid.rows));
  const float dp = DpRatio();
  const auto place = [&](std::int32_t room) {
    // Whole pixels down: cells rounded up would overfill a row, and its
    // last section would wrap into the next.
    const std::int32_t cellWidth = room / m_grid.columns;
    std::int32_t i = 0;
    for (Rocket::Core::Element* section = m_overview->GetFirstChild(); section != nullptr;
         section = section->GetNextSibling()) {
      if (!section->IsClassSet("tabOverviewSection")) continue;
      // Only the first row has the top margin. It is removed from the others because a new grid
      // with fewer columns moves sections out of the first row.
      if (i++ < m_grid.columns)
        section->SetProperty("margin-top", "4%");
      else
        section->RemoveProperty("margin-top");
      // 22 dp of each cell stay outside the section's own size: at a ratio of 1.5 a cell 200
      // pixels wide gives a section of 167.
      section->SetProperty("height", qixvGui::Length(static_cast<float>(cellHeight) - 22.0f * dp, "px"));
      section->SetProperty("width", qixvGui::Length(static_cast<float>(cellWidth) - 22.0f * dp, "px"));
      Rocket::Core::ElementList captions;
      section->GetElementsByClassName(captions, "textContainer");
      if (captions.empty()) continue;
      const qixString path(captions.front()->GetAttribute("path", ""));
      // The name is shortened to one character per 8 pixels of the cell, so 25 for 200 pixels, and
      // escaped afterwards, so that the shortening cannot cut an entity in two.
      captions.front()->SetInnerRML(
          path.empty() ? qixString() : EscapeXmlText(qixFilename(path).ShortenForDisplay(cellWidth / 8)));
    }
  };
  place(width);
  // A scroll bar ("scroll", or "auto" when the rows with their margins
  // overflow) takes its width from the room of the sections: the cells
  // share what is left, so that each row still holds all columns.
  m_document->UpdateLayout();
  const auto content = Truncate(m_overview->GetBox().GetSize(Rocket::Core::Box::CONTENT).x);
  if (content < width) {
    place(content);
    m_document->UpdateLayout();
  }
  if (Rocket::Core::Element* active = GetActiveSection()) active->ScrollIntoView(true);
}

// Sections and bindings stay until the next Show; m_visible keeps events and drawing from using
// them meanwhile.
void qixvTabOverview::Hide()
{
  if (m_document != nullptr) m_document->Hide();
  m_visible = false;
}

// The class is read and the bindings are removed before RemoveChild, which may destroy the
// element. If the chosen section goes, the first in map order takes over, so that the keys still
// have a starting point. The remaining cells keep their size.
void qixvTabOverview::ForgetTab(qixvTab* tab)
{
  const auto it = m_sections.find(tab);
  if (it == m_sections.end()) return;
  Rocket::Core::Element* section = it->second;
  m_sections.erase(it);
  const bool active = section->IsClassSet("tabSectionActive");
  RemoveEventBindings(m_bindings, section);
  if (Rocket::Core::Element* parent = section->GetParentNode()) parent->RemoveChild(section);
  if (active && !m_sections.empty()) m_sections.begin()->second->SetClass("tabSectionActive", true);
}

// A null tab just closes the overview, as when Return is pressed with no section chosen.
void qixvTabOverview::Choose(qixvTab* tab)
{
  if (tab != nullptr && m_owner != nullptr) m_owner->SwitchToTab(tab);
  Hide();
}

// Wraps at both ends. With sections A, B, C and the footer, going forward from C meets the footer
// and returns to A; going back from A finds no sibling and takes the one before the footer, C. A
// single section leads back to itself.
void qixvTabOverview::Move(bool forward)
{
  Rocket::Core::Element* active = GetActiveSection();
  if (active == nullptr || m_overview == nullptr) return;
  active->SetClass("tabSectionActive", false);
  Rocket::Core::Element* next = nullptr;
  if (forward) {
    next = active->GetNextSibling();
    if (next == nullptr || !next->IsClassSet("tabOverviewSection")) next = m_overview->GetFirstChild();
  } else {
    next = active->GetPreviousSibling();
    if (next == nullptr) {
      Rocket::Core::Element* footer = m_overview->GetLastChild();
      next = footer != nullptr ? footer->GetPreviousSibling() : nullptr;
    }
  }
  if (next == nullptr) next = active;
  next->SetClass("tabSectionActive", true);
  next->ScrollIntoView(true);
}

void qixvTabOverview::ProcessEvent(Rocket::Core::Event& event)
{
  // Sections and overview both listen for clicks. Once a section's click has hidden the overview,
  // this test stops the same click from being handled again on its way up.
  if (!m_visible) return;
  if (event.GetType() == "click") {
    Rocket::Core::Element* target = event.GetTargetElement();
    if (qixvTab* tab = TabOf(target)) {
      Choose(tab);
    } else if (target == m_overview) {
      Hide();
    }
    return;
  }
  if (event.GetType() == "resize") {
    Layout();
    return;
  }
  if (event.GetType() != "keydown") return;
  using namespace Rocket::Core::Input;
  const int key = event.GetParameter<int>("key_identifier", KI_UNKNOWN);
  // The context sends the modifier keys one by one; a whole bit set is
  // taken as well.
  const int modifiers = event.GetParameter<int>("key_modifier", 0) |
                        (event.GetParameter<int>("ctrl_key", 0) != 0 ? KM_CTRL : 0) |
                        (event.GetParameter<int>("shift_key", 0) != 0 ? KM_SHIFT : 0);
  if (key == KI_LEFT) {
    Move(false);
  } else if (key == KI_TAB) {
    // Ctrl turns the Tab key backwards just as Shift does.
    Move((modifiers & (KM_CTRL | KM_SHIFT)) == 0);
  } else if (key == KI_RIGHT) {
    Move(true);
  } else if (key == KI_RETURN) {
    Choose(TabOf(GetActiveSection()));
  }
}

// Changes the device's viewport for each section and pane and puts the caller's back at the end.
// The fade advances once per call, so its speed follows the frame rate.
void qixvTabOverview::DrawPreviews(qixvRenderDevice& device)
{
  if (!m_visible || m_overview == nullptr) return;
  const qixvRect saved = device.GetViewport();
  const float dp = DpRatio();
  if (m_alpha < kAlphaTop) m_alpha = static_cast<std::uint8_t>(m_alpha + kAlphaStep);
  // The format does not pad, and the alpha must have two digits: the first step, 25, gives
  // "#00000019" and the last, 225, "#000000e1". A step below 16 would break the colour.
  m_overview->SetProperty("background-color", FormatString("#000000%x", m_alpha));
  for (const auto& [tab, section] : m_sections) {
    const Rocket::Core::Vector2f at = section->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    const std::int32_t left = Truncate(at.x + dp);
    const std::int32_t top = Truncate(at.y + dp);
    const std::int32_t width = Truncate(section->GetClientWidth());
    // 32 dp at the bottom are left out of the miniature: 48 pixels at a ratio of 1.5.
    const std::int32_t height =
        Truncate(section->GetBox().GetSize(Rocket::Core::Box::BORDER).y - 32.0f * dp);
    if (width <= 0 || height <= 0) continue;
    const qixvRect area{left, top, left + width, top + height};
    device.SetViewport(area);
    const std::vector<qixvPaneRect> panes = ComputeLayoutRects(tab->GetLayout(), {left, top, left + width, top + height, 1});
    for (std::size_t i = 0; i < panes.size(); ++i) {
      // Rectangle i of the layout belongs to document i of the tab. A pane without an image
      // document, or with no area, is left unpainted.
      qixvDocument* document = tab->GetDocument(static_cast<std::int32_t>(i));
      qixvDocument* imageDocument = document != nullptr ? document->GetImageDocument() : nullptr;
      if (imageDocument == nullptr || panes[i].Width() <= 0 || panes[i].Height() <= 0) continue;
      device.SetViewport(panes[i].ToRect());
      if (m_drawer)
        m_drawer(*imageDocument, device);
      else
        device.Clear(qixColor(96, 104, 112, 8));
    }
    device.SetViewport(area);
  }
  device.SetViewport(saved);
}
