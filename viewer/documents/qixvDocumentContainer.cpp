/*
 * Runs the panes of one tab: draws them each frame and passes UI events to their documents. The
 * layout step fills the rectangle list, and rectangle i belongs to slot i of the fixed slot array,
 * so drawing, overlays and tooltips pair the two by index. A frame updates the documents first,
 * then swaps in replacements, reports errors, places the elements and draws, and leaves closing
 * until the loop is done. Input goes the other way: the element that raised an event is looked up
 * in the slots, and its document gets the pointer in pane coordinates. Decisions about layout,
 * replacement and closing are left to virtual methods.
 */
#include "viewer/documents/qixvDocumentContainer.h"

#include "foundation/qixColor.h"
#include "foundation/qixLogger.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "viewer/documents/qixvLoaderDocument.h"
#include "viewer/documents/qixvLogos.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/documents/qixvNullDocument.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixStringHelpers.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvConferenceClient.h"

#include <algorithm>
#include <cmath>

namespace {

// The mouse kinds of the pane events; 0 for other events.
std::int32_t MouseKind(const Rocket::Core::String& type)
{
  // The order is part of the contract with the documents, because the position plus one is the
  // kind handed to OnMouseEvent: "mousedown" gives 2, "dragend" gives 8. The loop bound must
  // follow the table's length.
  static const char* const kKinds[] = {"mousemove", "mousedown", "mouseup", "click",
                                       "dblclick",  "dragstart", "drag",    "dragend"};
  for (std::int32_t i = 0; i < 8; ++i)
    if (type == kKinds[i]) return i + 1;
  return 0;
}

// Whether a pointer event on this target reaches the pane's document: the
// pane element itself, or one of the document's own tags and widgets.
bool DeliversMouse(const Rocket::Core::Element* target, const Rocket::Core::Element* pane)
{
  if (target == nullptr) return false;
  if (target == pane) return true;
  // The drawing area fills the whole pane, so it is what the mouse hits.
  if (target->GetParentNode() == pane && target->GetId() == "imagearea") return true;
  // Neither this test nor the id tests below look at the parent, so such an element counts at
  // whatever depth it sits in the pane.
  if (target->IsClassSet("annotationTag")) return true;
  const Rocket::Core::String& id = target->GetId();
  if (id == "tagtext" || id == "mapbackground" || id == "mapcontainer" || id == "playercontrolscontainer")
    return true;
  return StartsWithNoCase(id, "labeltitlecont");
}

// Gives the element a document draws into: the child with the id "imagearea", or the pane element
// itself when there is none, as after ResetPaneElement has emptied it. The result is null only for
// a null element, so documents must cope with that when there is no UI context.
Rocket::Core::Element* ImageArea(Rocket::Core::ElementDocument* element)
{
  if (element == nullptr) return nullptr;
  Rocket::Core::Element* area = element->GetElementById("imagearea");
  return area != nullptr ? area : element;
}

}  // namespace

std::unique_ptr<qixvDocument> MakeEmptyDocument(qixvDocumentContainer& owner, qixvDocumentServices& services,
                                                qixvLogos& logos)
{
  return std::make_unique<qixvNullDocument>(&owner, &services, logos);
}

qixvDocumentContainer::qixvDocumentContainer(Rocket::Core::Context* context, qixvDocumentServices& services,
                                             qixvRenderingResources& resources, qixvLogos& logos)
    : m_context(context), m_services(services), m_resources(resources), m_logos(logos)
{
  FillDropRules(m_dropRules);
  m_layout = 11;
  // The container is still being built here, so the empty document's constructor may keep the
  // reference but must not call the container's pure virtual methods.
  for (PaneSlot& slot : m_panes) slot.document = MakeEmptyDocument(*this, services, logos);
}

// The derived part is already destroyed at this point, so ReleaseGui must not come to depend on
// the virtual methods.
qixvDocumentContainer::~qixvDocumentContainer() { ReleaseGui(); }

qixvConferenceClient* qixvDocumentContainer::StartConference(qixServeSlaveConnection& connection,
                                                             const qixString& conferenceId,
                                                             const qixString& layoutImageId)
{
  // Without this reset the new client would be constructed while the previous one still lived,
  // since the assignment deletes the old one only afterwards. It also leaves the pointer null if
  // the constructor throws.
  m_conferenceClient.reset();
  m_conferenceClient = std::make_unique<qixvConferenceClient>(connection, conferenceId, layoutImageId);
  if (qixLanguageManager* languages = m_services.GetLanguageManager())
    m_conferenceClient->SetLanguage(languages->GetLanguageName());
  return m_conferenceClient.get();
}

// Bindings go first, so no event reaches a container that is being taken apart. The pane elements
// themselves are left alone; ResetPaneElement releases those. With the background quad gone, a
// later DrawBackground builds both quads again.
void qixvDocumentContainer::ReleaseGui()
{
  for (PaneSlot& slot : m_panes) RemoveElementBindings(slot.bindings);
  RemoveElementBindings(m_containerBindings);
  m_backgroundQuad.reset();
  m_logoQuad.reset();
  DestroyDropZones(m_dropZones, m_dropRules);
}

std::unique_ptr<qixvDocument> qixvDocumentContainer::OpenImage(const qixString& path, std::int32_t* status)
{
  LogFormat("Opening image '%s'", RedactSource(path).c_str());
  return std::make_unique<qixvLoaderDocument>(path, m_services, m_resources, *this, m_logos, status);
}

// ------------------------------------------------------------------ frame

std::int32_t qixvDocumentContainer::Render(qixvRenderDevice& device)
{
  const qixvRect viewport = device.GetViewport();
  // Must come before the loops, which index the slots by rectangle; the layout may therefore never
  // give more than kPaneCount rectangles.
  LayoutPanes({viewport.Width(), viewport.Height()});
  DrawBackground(device, viewport);
  if (m_synchroniser) m_synchroniser->Update();

  const std::size_t count = m_paneRects.size();
  for (std::size_t i = 0; i < count; ++i) {
    qixvDocument* document = m_panes[i].document.get();
    if (document == nullptr) continue;
    device.SetViewport(m_paneRects[i].ToRect());
    document->Update(device);
  }
  UpdateActiveDocument(device);

  std::vector<qixvPaneCloseRequest> closing;
  // The virtual calls since the count was taken, and those within this loop, may lay the panes out
  // again. The second test stops the loop when the list has shrunk, and the rectangle is copied
  // for the same reason.
  for (std::size_t i = 0; i < count && i < m_paneRects.size(); ++i) {
    const auto pane = static_cast<std::int32_t>(i);
    const qixvPaneRect rect = m_paneRects[i];
    device.SetViewport(rect.ToRect());
    if (m_panes[i].document) {
      bool reset = false;
      std::unique_ptr<qixvDocument> replacement = m_panes[i].document->GetReplacementDocument(reset);
      // Read before ReplaceDocument, which may delete the document that holds the error. The flag
      // below is likewise taken before the move, which leaves the pointer empty.
      const qixvDocumentError error = m_panes[i].document->GetError();
      const bool replaced = replacement != nullptr;
      if (replaced) {
        ReplaceDocument(pane, std::move(replacement), reset);
        m_changed = true;
      }
      if (!error.text.empty()) {
        if (replaced)
          ShowMessage("warning", error.text);
        else
          ShowPaneError(pane, error);
        m_changed = true;
      }
      // The slot and its document are looked up only now, so a replacement that has just been put
      // in is drawn in this same frame.
      PaneSlot& slot = m_panes[i];
      if (slot.element == nullptr) CreatePaneElement(pane);
      if (slot.element != nullptr) {
        slot.element->SetProperty("left", FormatString("%dpx", rect.left));
        slot.element->SetProperty("top", FormatString("%dpx", rect.top));
        slot.element->SetProperty("width", FormatString("%dpx", rect.Width()));
        slot.element->SetProperty("height", FormatString("%dpx", rect.Height()));
        if (!slot.element->IsVisible()) slot.element->Show(Rocket::Core::ElementDocument::NONE);
      }
      if (qixvDocument* document = slot.document.get()) {
        const qixvInsets insets = GetInsets();
        document->SetInsets(insets.left, insets.top);
        const std::int32_t result = document->Render(device, ImageArea(slot.element));
        // Only collected here: closing a pane inside the loop could change the slots and
        // rectangles still to be visited. Results other than 1 and 2 close nothing.
        if (result == 1) closing.push_back({pane, true});
        if (result == 2) closing.push_back({pane, false});
        if (document->ConsumeChanged()) m_changed = true;
      }
    }
    AfterPane(device, pane);
  }
  AfterPane(device, -1);
  device.SetViewport(viewport);
  if (!closing.empty()) ClosePanes(closing);
  // Read after ClosePanes, so a change flagged while closing counts for this frame. A change
  // flagged between two frames is kept and answered by the next one.
  const bool changed = m_changed;
  m_changed = false;
  return changed ? 3 : 0;
}

void qixvDocumentContainer::RenderOverlays(qixvRenderDevice& device)
{
  const qixvRect viewport = device.GetViewport();
  LayoutPanes({viewport.Width(), viewport.Height()});
  for (std::size_t i = 0; i < m_paneRects.size(); ++i) {
    device.SetViewport(m_paneRects[i].ToRect());
    PaneSlot& slot = m_panes[i];
    // A pane whose element has not been made yet is skipped, unlike in Render, which draws the
    // document even without one.
    if (slot.element != nullptr && slot.document) slot.document->RenderOverlays(device, ImageArea(slot.element));
  }
  device.SetViewport(viewport);
}

void qixvDocumentContainer::RequestTiles(qixvRenderDevice& device)
{
  for (std::int32_t i = 0; i < GetVisiblePaneCount(); ++i)
    if (qixvDocument* document = GetDocument(i)) document->RequestTiles(device);
}

qixvDocumentTooltip qixvDocumentContainer::GetTooltipAt(std::int32_t x, std::int32_t y)
{
  // The rectangles date from the last layout pass and may not match a layout code changed since,
  // so the smaller of the two counts is used.
  const std::size_t shown = std::min(m_paneRects.size(), static_cast<std::size_t>(GetVisiblePaneCount()));
  for (std::size_t i = 0; i < shown; ++i) {
    const qixvPaneRect& rect = m_paneRects[i];
    // Right and bottom edges are exclusive, so neighbouring panes never both claim a point: with
    // panes from 0 to 400 and 400 to 800, x = 400 belongs to the second.
    if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) continue;
    qixvDocument* document = GetDocument(static_cast<std::int32_t>(i));
    return document != nullptr ? document->GetTooltip(nullptr) : qixvDocumentTooltip{};
  }
  return {};
}

qixvRectF qixvDocumentContainer::LogoQuadRect(std::int32_t w, std::int32_t h)
{
  // A viewport of 1920 x 1080 gives left 1392, top 1022, right 1904, bottom 1064. Below 528 pixels
  // of width the left edge turns negative and the logo runs out of the viewport.
  return {static_cast<float>(w - 528), static_cast<float>(h - 58), static_cast<float>(w - 16),
          static_cast<float>(h - 16)};
}

void qixvDocumentContainer::BuildQuads(qixvRenderDevice& device, const qixvRect& viewport)
{
  m_backgroundQuad.reset();
  m_logoQuad.reset();
  const std::int32_t w = viewport.Width();
  const std::int32_t h = viewport.Height();
  const auto background = qixvRenderDevice::MakeQuadVertices(
      {0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)}, {0.0f, 0.0f, 1.0f, 1.0f});
  m_backgroundQuad = device.CreateVertexBuffer(background.data(), 4);
  const auto logo = qixvRenderDevice::MakeQuadVertices(LogoQuadRect(w, h), kLogoStripTexture);
  m_logoQuad = device.CreateVertexBuffer(logo.data(), 4);
  ++m_quadBuilds;
}

void qixvDocumentContainer::DrawBackground(qixvRenderDevice& device, const qixvRect& viewport)
{
  bool placeholder = false;
  for (std::int32_t i = 0; i < GetVisiblePaneCount() && !placeholder; ++i)
    if (qixvDocument* document = GetDocument(i)) placeholder = document->IsPlaceholder();
  // With no placeholder on screen nothing is cleared or drawn, and the quads keep their old size
  // until they are needed again.
  if (!placeholder) return;

  // One rebuild when the insets or the viewport changed (both at once
  // included).
  const qixvInsets insets = GetInsets();
  const bool rebuild = !m_backgroundQuad || !(insets == m_lastInsets) || !(viewport == m_lastViewport);
  device.Clear(qixColor(0.0f, 0.0f, 0.0f));
  if (rebuild) {
    BuildQuads(device, viewport);
    // Remembered only after the build, so if it throws on a changed size, the next frame still
    // sees the difference and tries again.
    m_lastInsets = insets;
    m_lastViewport = viewport;
  }
  const float texel = device.GetTexelOffset();
  device.SetMatrix(2, qixvMatrix::Identity());
  // Maps quad coordinates to viewport pixels one to one, which is why the quads must be rebuilt
  // when the viewport changes size.
  device.SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(viewport.Width()),
                                                  static_cast<float>(viewport.Height())));
  device.SetMatrix(1, qixvMatrix::Translation(texel, texel));
  device.SetDrawMode(qixvDrawOpaque, 0);
  device.SetTexture(m_logos.GetBackground(device));
  device.SetVertexBuffer(m_backgroundQuad.get());
  device.Draw(qixvTriangleStrip, 0, 4);
  device.SetMatrix(2, qixvMatrix::Identity());
  device.SetDrawMode(qixvDrawTexture, 0);
  if (qixvTexture* logo = m_logos.GetLogo()) {
    device.SetTexture(logo);
    device.SetVertexBuffer(m_logoQuad.get());
    device.Draw(qixvTriangleStrip, 0, 4);
  }
}

// ---------------------------------------------------------- pane elements

void qixvDocumentContainer::CreatePaneElement(std::int32_t pane)
{
  if (m_context == nullptr) return;
  PaneSlot& slot = GetPane(pane);
  // Loading again would overwrite the pointer and lose the reference the slot holds.
  if (slot.element != nullptr) return;
  slot.element = LoadPaneDocument(*m_context, "imagearea.rml");
  if (slot.element == nullptr) return;
  slot.element->SetProperty("z-index", "bottom");
  // The UI library sends drag events only for elements whose drag property allows it; without this
  // the drag bindings would stay silent.
  slot.element->SetProperty("drag", "drag");
  slot.element->SetProperty("forceclip", "clip");
  RegisterPaneEvents(pane);
  slot.element->Show(Rocket::Core::ElementDocument::NONE);
}

void qixvDocumentContainer::RegisterPaneEvents(std::int32_t pane)
{
  PaneSlot& slot = GetPane(pane);
  if (slot.element == nullptr) return;
  for (const char* event : {"mousemove", "mousedown", "mouseup", "drag"})
    AddElementBinding(slot.bindings, slot.element, event, this);
  // "dragstart" and "dragend" are bound here too, so a document gets mouse kinds 6 and 8 only
  // where drops are accepted, while "drag" (kind 7) is bound in either case.
  if (AcceptsDrops())
    for (const char* event : {"dragstart", "dragover", "dragout", "dragend", "dragdrop"})
      AddElementBinding(slot.bindings, slot.element, event, this);
  for (const char* event : {"mousescroll", "click", "dblclick", "keyup", "keydown", "focus", "blur"})
    AddElementBinding(slot.bindings, slot.element, event, this);
}

void qixvDocumentContainer::ResetPaneElement(std::int32_t pane, bool destroy)
{
  PaneSlot& slot = GetPane(pane);
  // Removed in both cases: before unloading, so the dying element no longer calls the container,
  // and before rebinding, so that no event is delivered twice.
  RemoveElementBindings(slot.bindings);
  if (slot.element == nullptr) return;
  if (destroy) {
    // The context gives up the document first, then the slot drops its own reference. The element
    // must not be touched after that, hence the null, which also lets CreatePaneElement load a new
    // one.
    if (Rocket::Core::Context* context = slot.element->GetContext()) context->UnloadDocument(slot.element);
    slot.element->RemoveReference();
    slot.element = nullptr;
    return;
  }
  while (slot.element->GetNumChildren(true) > 0) slot.element->RemoveChild(slot.element->GetChild(0));
  slot.element->SetInnerRML("");
  RegisterPaneEvents(pane);
}

// ----------------------------------------------------------------- events

std::int32_t qixvDocumentContainer::FindPane(const Rocket::Core::Element* element) const
{
  // Slots not drawn yet hold a null element, so without this test a null argument would match the
  // first of them.
  if (element == nullptr) return -1;
  for (std::int32_t i = 0; i < kPaneCount; ++i)
    if (m_panes[static_cast<std::size_t>(i)].element == element) return i;
  return -1;
}

void qixvDocumentContainer::ProcessEvent(Rocket::Core::Event& event)
{
  const std::int32_t pane = FindPane(event.GetCurrentElement());
  const Rocket::Core::String& type = event.GetType();
  // Handled before the pane test because drop zones are not pane elements: their events arrive
  // with pane -1 and would be dropped below.
  if (type == "dragover" || type == "dragout" || type == "dragdrop") {
    OnDragEvent(event, pane);
    return;
  }
  if (pane < 0) return;
  PaneSlot& slot = GetPane(pane);
  // The event carries positions in the UI context; taking off the pane's corner makes them local.
  // A pointer at 650 over a pane starting at 400 becomes 250, and a drag that leaves the pane can
  // give negative values.
  const Rocket::Core::Vector2f offset = slot.element->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  const auto x = static_cast<std::int32_t>(event.GetParameter<int>("mouse_x", 0) - offset.x);
  const auto y = static_cast<std::int32_t>(event.GetParameter<int>("mouse_y", 0) - offset.y);
  const std::int32_t modifiers = event.GetParameter<int>("key_modifier_state", 0);

  if (const std::int32_t kind = MouseKind(type); kind != 0) {
    // A mouse event on some other element is swallowed here. The button is -1 when the event
    // carries none.
    if (slot.document && DeliversMouse(event.GetTargetElement(), slot.element))
      slot.document->OnMouseEvent(kind, x, y, event.GetParameter<int>("button", -1), modifiers);
    return;
  }
  if (type == "mousescroll") {
    // Moves keyboard input to the pane under the pointer. When the focus really changes,
    // ProcessEvent is entered again with "focus" and makes the pane active before the document
    // sees the wheel.
    slot.element->Focus();
    // Focusing may have run other listeners: take the document afresh.
    if (qixvDocument* document = GetDocument(pane))
      document->OnMouseWheel(x, y, event.GetParameter<int>("wheel_delta", 0), modifiers);
    return;
  }
  if (type == "focus") {
    SetActivePane(pane);
    return;
  }
  if (type == "keydown" || type == "keyup") {
    if (slot.document)
      slot.document->OnKey(type == "keydown" ? 1 : 2, event.GetParameter<int>("key_identifier", 0), modifiers);
  }
}
