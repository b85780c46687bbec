/*
 * Draws a second, magnified view of the slide in a box over the pane and handles the box's
 * opening, closing, dragging and menu. In each frame Prepare steps the animation, lays out the box
 * and leaves the picture's rectangle in m_drawRect; Render then aims the magnifier's own navigator
 * and draws. GetCoveredRect may run Prepare earlier in the frame, and m_prepared keeps Render from
 * doing it again. Menu choices for size, zoom and hiding are only written as settings and take
 * effect from there. m_centre holds the box's place, in the same coordinates as the pane.
 */
#include "viewer/gui/qixvMagnifier.h"

#include "annotations/qixAnnotation.h"
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "foundation/qixRounding.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/RenderInterface.h"
#include "viewer/documents/qixvDocumentAnnotations.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvDocumentExports.h"
#include "viewer/documents/qixvDocumentFrame.h"
#include "viewer/documents/qixvDocumentInput.h"
#include "viewer/documents/qixvDocumentWidgets.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/render/qixvSceneRenderer.h"
#include "viewer/render/qixvSceneView.h"
#include "viewer/render/qixvTileRenderState.h"

#include <algorithm>
#include <cmath>

namespace {

qixString Px(std::int32_t v) { return FormatString("%dpx", v); }

}  // namespace

// The entries are made once, but the ticks are set at every call from size and zoom, which
// ProcessEvent copies from the settings before it shows the menu. The ids must match those
// compared in OnMenuItem.
void qixvMagnifierMenu::BuildItems()
{
  if (!m_built) {
    std::vector<qixvMenuItem> items;
    items.push_back(MakeItem("smallmagnifier", "magSizeS", "[SmallMagnifier]", "", ""));
    items.push_back(MakeItem("mediummagnifier", "magSizeM", "[MediumMagnifier]", "", ""));
    items.push_back(MakeItem("largemagnifier", "magSizeL", "[LargeMagnifier]", "", ""));
    items.push_back(MakeDivider(""));
    items.push_back(MakeItem("zoom2", "magZoom2", "[Zoom|2x]", "", ""));
    items.push_back(MakeItem("zoom3", "magZoom3", "[Zoom|3x]", "", ""));
    items.push_back(MakeItem("zoom4", "magZoom4", "[Zoom|4x]", "", ""));
    items.push_back(MakeDivider(""));
    items.push_back(MakeItem("copy", "copyToClipboard", "[Copy]", "", ""));
    items.push_back(MakeDivider(""));
    items.push_back(MakeItem("hidemagnifier", "hide", "[HideMagnifier]", "", ""));
    SetItems(items, false, false);
    m_built = true;
  }
  SetItemChecked("smallmagnifier", size == 1);
  SetItemChecked("mediummagnifier", size == 2);
  SetItemChecked("largemagnifier", size == 3);
  SetItemChecked("zoom2", zoom == 2);
  SetItemChecked("zoom3", zoom == 3);
  SetItemChecked("zoom4", zoom == 4);
}

// ---------------------------------------------------------------------------
// Construction

qixvMagnifier::qixvMagnifier(qixvImageDocument& owner, qixSettingsManager* settings, CopyRequest copy)
    : qixSettingsChangeListener(settings, std::vector<int>{kSize, kMinScale, 55, 56, 58, 54, 57, kWidgets, kBanner}),
      m_owner(owner),
      m_settings(settings),
      m_menu(this),
      m_copy(std::move(copy))
{
  m_navigator.SetElevationMinimum(-60.0f);
  try {
    // A setting that cannot be read is logged and does not stop construction; ReadBool and
    // ReadFloat supply fallbacks when the values are needed later.
    Refresh();
  } catch (const qixException& e) {
    LogFormat("Magnifier settings not read: %s", e.what());
  }
}

qixvMagnifier::~qixvMagnifier()
{
  // The bindings go while the reference taken in Create still keeps the element alive; releasing
  // it first could leave them pointing at a destroyed element.
  RemoveAllEventBindings(m_bindings);
  if (m_element != nullptr) m_element->RemoveReference();
}

void qixvMagnifier::Create(Rocket::Core::Element* parent)
{
  // A second call does nothing, so there is one element with one set of bindings. It starts with
  // display none and first appears when Prepare shows it.
  if (parent == nullptr || m_element != nullptr) return;
  m_element = CreateChildElement(parent, "magnifier", "widget", "div");
  // Held, so that the bindings can be removed whatever goes first.
  m_element->AddReference();
  m_element->SetProperty("display", "none");
  m_element->SetProperty("position", "absolute");
  m_element->SetProperty("z-index", "1000");
  // Drags move the magnifier, not the pane behind it.
  m_element->SetProperty("drag", "drag");
  for (const char* event : {"dragstart", "drag", "click", "dragend", "mouseover", "mouseout"})
    AddEventBinding(m_bindings, m_element, event, this, false);
  try {
    if (Rocket::Core::Context* context = parent->GetContext()) m_menu.CreateAsRoot(context);
  } catch (const qixException& e) {
    LogFormat("Magnifier menu not made: %s", e.what());
  }
}

// ---------------------------------------------------------------------------
// Settings and sizes

bool qixvMagnifier::ReadBool(int id, bool fallback) const
{
  if (m_settings == nullptr) return fallback;
  try {
    return m_settings->GetSetting(id).GetBool();
  } catch (const qixException&) {
    return fallback;
  }
}

float qixvMagnifier::ReadFloat(int id, float fallback) const
{
  if (m_settings == nullptr) return fallback;
  try {
    return m_settings->GetSetting(id).GetFloat();
  } catch (const qixException&) {
    return fallback;
  }
}

// Read afresh at every call, so StateChanges can notice a switch by comparing with the value of
// the frame before.
bool qixvMagnifier::IsShown() const { return ReadBool(kShow, true); }

// Converts dp to whole pixels through the context's render interface. Without one it rounds up by
// the interface scale: at 1.5, 1 dp becomes 2 pixels and the 4 dp margin 6.
std::int32_t qixvMagnifier::Dp(float v) const
{
  Rocket::Core::Context* context = m_element != nullptr ? m_element->GetContext() : nullptr;
  if (context != nullptr && context->GetRenderInterface() != nullptr)
    return context->GetRenderInterface()->DpToPixels(v);
  return static_cast<std::int32_t>(std::ceil(v * Rocket::Core::GetUiScale()));
}

std::int32_t qixvMagnifier::Margin() const { return Dp(4); }

qixSize qixvMagnifier::WidgetColumn() const
{
  qixvDocumentWidgetColumn* column = WidgetsOf(m_owner).GetWidgetColumn();
  return column != nullptr ? column->GetTotalSize() : qixSize{0, 0};
}

// Sizes 1, 2 and 3 give about an eighth, a quarter and three eighths of the pane each way.
// Rounding up before doubling keeps both sides even, so halving them around the centre is exact: a
// 1600 x 900 pane at size 2 gives 400 x 226.
qixSize qixvMagnifier::BoxSize(const qixvSize& pane, std::int32_t size)
{
  return {2 * static_cast<std::int32_t>(std::ceil(pane.width * size / 16.0)),
          2 * static_cast<std::int32_t>(std::ceil(pane.height * size / 16.0))};
}

float qixvMagnifier::ZoomOf(float setting) { return std::max(std::min(setting, 4.0f), 2.0f); }

// Puts the box in the pane's top right corner, left of the widget column, and so discards a place
// it was dragged to. t is the frame and margin of both sides: with 1 dp as 1 pixel it is 10, and a
// box 226 high has its centre 118 below the pane's top.
void qixvMagnifier::Layout(const qixvRect& pane)
{
  const std::int32_t size = std::clamp(static_cast<std::int32_t>(ReadFloat(kSize, 2.0f)), 1, 3);
  const qixSize box = BoxSize({pane.Width(), pane.Height()}, size);
  m_width = box.width;
  m_height = box.height;
  const std::int32_t m = Margin();
  const std::int32_t t = 2 * (Dp(1) + m);
  const qixSize column = WidgetColumn();
  const std::int32_t g = ReadBool(kWidgets, true) ? m : 0;
  m_centre.x = pane.right - (m_width + t) / 2 - (g + Dp(static_cast<float>(column.width + 2)));
  // The regulation banner is not drawn over panes yet: no room kept for it.
  m_centre.y = pane.top + (m_height + t) / 2;
  if (m_element != nullptr) {
    m_element->SetProperty("width", Px(m_width));
    m_element->SetProperty("height", Px(m_height));
  }
  m_layoutDirty = false;
  m_pane = pane;
}

// ---------------------------------------------------------------------------
// The frame

void qixvMagnifier::StateChanges(bool withdrawn)
{
  const bool shown = IsShown();
  // Starts at a fifth of the size only from rest. An animation already running keeps its factor,
  // so a box caught while closing grows again from its present size, and a second call in the same
  // frame changes nothing.
  auto open = [this] {
    if (!m_opening && !m_closing) m_factor = 0.2f;
    m_opening = true;
    m_closing = false;
    m_closed = false;
  };
  auto close = [this] {
    if (!m_opening && !m_closing) m_factor = 1.0f;
    m_closing = true;
    m_opening = false;
    m_closed = false;
  };
  // The steps below react to changes, not states, and run in this order because the last call
  // decides the direction: a change of the show setting overrides one of withdrawn.
  if (withdrawn != m_lastWithdrawn && shown) {
    if (withdrawn)
      close();
    else
      open();
  }
  if (!m_initialised && shown) open();
  if (shown != m_lastShown) {
    if (shown)
      open();
    else
      close();
  }
  m_initialised = true;
  m_lastShown = shown;
  m_lastWithdrawn = withdrawn;
}

void qixvMagnifier::SetDisplay(bool shown)
{
  if (m_element != nullptr) m_element->SetProperty("display", shown ? "block" : "none");
}

bool qixvMagnifier::Prepare(const qixvRect& pane)
{
  m_prepared = true;
  m_preparedPane = pane;
  m_drawRect = {};
  if (m_element == nullptr) return false;
  const qixPosition& view = NavigatorOf(m_owner).GetPosition();
  // Scale is image pixels per view pixel, so a small one means zoomed in. The box withdraws near
  // the closest zoom, unless the view is tilted by a degree or more: with a minimum of 0.25 it
  // withdraws below 0.3125.
  const bool withdrawn =
      view.scale < 1.25f * NavigatorOf(m_owner).GetMinimumScale() && view.elevation > -1.0f;
  if (m_bannerPending) m_bannerPending = false;
  StateChanges(withdrawn);

  // Each call moves the factor by a tenth, so opening from 0.2 or closing from 1 takes about nine
  // frames. Closing ends with m_closed set and m_hiddenApplied cleared, which asks for one last
  // frame at the smallest size.
  if (m_opening) {
    m_factor += 0.1f;
    if (m_factor > 1.0f) {
      m_factor = 1.0f;
      m_opening = false;
    }
  } else if (m_closing) {
    m_factor -= 0.1f;
    if (m_factor < 0.2f) {
      m_factor = 0.2f;
      m_closing = false;
      m_closed = true;
      m_hiddenApplied = false;
    }
  }

  // That last closing frame skips this block and is still drawn; Render hides the element after
  // it. Otherwise a box neither animating nor open is hidden here, with m_drawRect left empty so
  // that Render draws nothing and no tiles are waited for.
  if (!(m_closed && !m_hiddenApplied)) {
    if (m_opening || m_closing || (IsShown() && !m_closed)) {
      SetDisplay(true);
    } else {
      m_waiting = false;
      if (!m_element->IsVisible()) return false;
      SetDisplay(false);
      return false;
    }
  }

  if (!(pane == m_pane) || m_layoutDirty) Layout(pane);

  std::int32_t w = m_width, h = m_height;
  if (m_opening || m_closing || (m_closed && !m_hiddenApplied)) {
    w = static_cast<std::int32_t>(static_cast<float>(w) * m_factor);
    h = static_cast<std::int32_t>(static_cast<float>(h) * m_factor);
  }
  // The right and bottom edges are taken from the left and top plus the full size, so an odd size
  // loses no pixel: a width of 83 spans 41 left and 42 right of the centre.
  const qixvRect box{m_centre.x - w / 2, m_centre.y - h / 2, m_centre.x - w / 2 + w, m_centre.y - h / 2 + h};
  m_element->SetProperty("width", Px(w));
  m_element->SetProperty("height", Px(h));
  // The element is placed relative to the pane, so the pane's origin is subtracted, and its 1 dp
  // frame lies outside the picture's box.
  m_element->SetProperty("top", Px(m_centre.y - Dp(1) - h / 2 - pane.top));
  m_element->SetProperty("left", Px(m_centre.x - Dp(1) - w / 2 - pane.left));

  m_drawRect = {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
  return m_drawRect.Width() > 0 && m_drawRect.Height() > 0;
}

// Advances the animation through Prepare, so call it at most once before each Render. When it
// returns false, rect is left untouched.
bool qixvMagnifier::GetCoveredRect(const qixvRect& pane, qixvRect& rect)
{
  if (!Prepare(pane)) return false;
  rect = m_drawRect;
  return true;
}

void qixvMagnifier::Render(qixvRenderDevice& device, const qixvRect& pane)
{
  // Prepared already this frame when the document asked what the picture
  // covers (and drew the slide around it).
  if (!m_prepared) Prepare(pane);
  m_prepared = false;
  if (m_element == nullptr) return;
  const qixvRect draw = m_drawRect;
  if (draw.Width() > 0 && draw.Height() > 0) {
    device.SetViewport(draw);
    try {
      PlaceMagnifiedView(pane);
      m_copyRect = device.GetViewport();
      m_navigator.SetViewRect(draw);
      // The document's minimum must be in place before the position is set again, so that
      // ClampScale limits the magnified scale by this frame's value.
      m_navigator.SetMinimumScale(NavigatorOf(m_owner).GetMinimumScale());
      const qixPosition p = m_navigator.GetPosition();
      m_navigator.SetPosition({p.x, p.y}, m_navigator.ClampScale(p.scale), p.angle, p.elevation, p.mirror != 0);
      m_navigator.Tick(false);
      DrawPicture(device, draw);
    } catch (...) {
      // Restores the pane's viewport on failure too, or whatever is drawn next would be confined
      // to the box.
      device.SetViewport(pane);
      throw;
    }
    device.SetViewport(pane);
  }

  // Runs once after the last closing frame; from then on Prepare finds the box closed and takes
  // its hidden path.
  if (m_closed && !m_hiddenApplied) {
    SetDisplay(false);
    m_hiddenApplied = true;
  }
}

void qixvMagnifier::DrawPicture(qixvRenderDevice& device, const qixvRect& draw)
{
  qixvTileLoader& loader = FrameOf(m_owner).GetTileLoader(device);
  const qixPosition position = m_navigator.GetPosition();
  std::vector<qixvSceneAnnotation*> annotations;
  if (AnnotationsOf(m_owner).AreAnnotationsShown()) FrameOf(m_owner).AddShownAnnotations(annotations, AnnotationsOf(m_owner).GetAnnotations());
  const std::uint64_t changeCount = qixAnnotation::GetChangeCount();
  // One drawing pass, into the kept copy or straight to the box. Only a pass hands tile requests
  // to the loader, and it returns whether the picture came out complete.
  const auto render = [&](const qixvRect& viewport) {
    qixvSceneRenderer renderer(&loader, &FrameOf(m_owner).GetSceneAssets(device), FrameOf(m_owner).GetPhysicalTransform(), false);
    renderer.viewport = viewport;
    renderer.position = position;
    renderer.annotations = annotations;
    // Its own kept reading of the shapes, which it draws at its own level.
    renderer.annotationChangeCount = changeCount;
    renderer.annotationWalkSlot = 1;
    renderer.Render(device, nullptr, qixvSceneRenderer::kDraw);
    loader.SetRequests(renderer.nowRequests, renderer.laterRequests);
    return renderer.complete;
  };
  // The picture is kept while the magnified place, the zoom, the box and
  // the slide's display stay as they are: a pan with the pointer resting
  // on the slide, or the pointer still over a settled view, draws it from
  // the kept copy. The annotations are kept in it while the same are shown
  // and none of them changed (the shapes' change count, which a fade step
  // moves too); the opening and closing boxes are drawn anew every frame.
  const bool animating = m_opening || m_closing || (m_closed && !m_hiddenApplied);
  // The list comparison sees only which annotations are shown and in what order; an edit to one of
  // them shows up in the change count.
  if (annotations != m_pictureAnnotations || changeCount != m_pictureChangeCount) m_picture.Forget();
  m_pictureAnnotations = annotations;
  m_pictureChangeCount = changeCount;
  qixvCachedPicture::Plan plan = qixvCachedPicture::kDrawDirect;
  if (animating) {
    m_picture.Forget();
  } else {
    qixvTileRenderState* state = loader.GetRenderState();
    // The box's place is not part of the key, so moving the box alone does not call for a new
    // picture. Without a render state, -1 stands for both of its counters.
    const qixvCachedPicture::Key key{position.x,
                                     position.y,
                                     static_cast<double>(position.z),
                                     position.scale,
                                     position.angle,
                                     position.elevation,
                                     static_cast<double>(position.mirror),
                                     state != nullptr ? static_cast<double>(state->GetGeneration()) : -1.0,
                                     state != nullptr ? static_cast<double>(state->GetChangeCount()) : -1.0};
    plan = m_picture.PlanFrame(device, {draw.Width(), draw.Height()}, key);
  }
  if (plan == qixvCachedPicture::kDrawKept) {
    if (m_picture.BeginDrawing(device)) {
      // The kept copy starts at its own origin; Compose puts it where the box is.
      const bool complete = render({0, 0, draw.Width(), draw.Height()});
      m_picture.EndDrawing(device, complete);
      m_waiting = !complete;
    } else {
      plan = qixvCachedPicture::kDrawDirect;
    }
  }
  // Also reached when BeginDrawing refused, so the viewport is set to the box again before drawing
  // there.
  if (plan == qixvCachedPicture::kDrawDirect) {
    device.SetViewport(draw);
    m_waiting = !render(draw);
    m_picture.DrewDirect(!m_waiting);
    return;
  }
  // After kDrawKept, m_waiting keeps what the pass found; a frame that is only composed renders
  // nothing and waits for nothing.
  if (plan == qixvCachedPicture::kCompose) m_waiting = false;
  m_picture.Compose(device, draw);
}

// Aims the magnifier's navigator at one image point: the one under the box's centre, or the
// pointer's when the pointer is elsewhere on the slide.
void qixvMagnifier::PlaceMagnifiedView(const qixvRect& pane)
{
  if (m_copyPending) {
    // The picture being copied stays where it was asked for.
    m_copyPending = false;
    return;
  }
  const qixvNavigator& document = NavigatorOf(m_owner);
  m_navigator.SetImageExtent(document.GetImageExtent());
  m_navigator.SetLensMagnification(document.GetLensMagnification());
  m_navigator.SetElevationMinimum(-60.0f);
  const float zoom = ZoomOf(ReadFloat(kZoom, 3.0f));
  const qixPosition& view = NavigatorOf(m_owner).GetPosition();
  const qixvSceneView camera(view, {pane.Width(), pane.Height()});
  qixPointF point = camera.ScreenToImage({m_centre.x - pane.left, m_centre.y - pane.top});
  // While the box is hovered, dragged or has its menu open, it magnifies what lies beneath it.
  // Otherwise, in the tools document, the pointer's last recorded image point for this document
  // wins.
  if (!(m_hovered || m_dragging || m_menu.IsVisible()) && WidgetsOf(m_owner).IsToolsDocument()) {
    const qixvPointerRecords& records = InputOf(m_owner).GetPointerRecords();
    if (auto it = records.last.find(&AsDocument(m_owner)); it != records.last.end()) {
      point = it->second;
    } else if (Rocket::Core::Context* context = m_element != nullptr ? m_element->GetContext() : nullptr) {
      // A slide just opened under a resting pointer has no point of the
      // pointer's yet: the one under it, not the corner under the box.
      const Rocket::Core::Vector2i mouse = context->GetMousePosition();
      if (mouse.x >= pane.left && mouse.x < pane.right && mouse.y >= pane.top && mouse.y < pane.bottom)
        point = camera.ScreenToImage({mouse.x - pane.left, mouse.y - pane.top});
    }
  }
  // Dividing the scale magnifies: a view scale of 2 at zoom 3 becomes about 0.67 image pixels per
  // view pixel. Angle and mirroring follow the view, but the elevation is 0, so the picture stays
  // flat over a tilted view.
  m_navigator.SetPosition(point, view.scale / zoom, view.angle, 0.0f, view.mirror != 0);
}

// ---------------------------------------------------------------------------
// Events, menu and settings

void qixvMagnifier::KeepClear(qixPoint& p, const qixvRect& r) const
{
  const std::int32_t m = Margin();
  const std::int32_t t = 2 * (Dp(1) + m);
  const std::int32_t hw = qixRounding::RoundToInt32((m_width + t) / 2.0), hh = qixRounding::RoundToInt32((m_height + t) / 2.0);
  // p is the pointer and q the offset from it to the centre, so p + q is the box's new centre.
  // With a right edge of 1600, a half width of 205 and an offset of 20, p.x stops at 1375, which
  // puts the centre at 1395.
  const qixPoint q = m_grab;
  if (p.x > r.right - hw - q.x)
    p.x = r.right - hw - q.x;
  else if (p.x < r.left + hw - q.x)
    p.x = r.left + hw - q.x;
  if (p.y > r.bottom - hh - q.y)
    p.y = r.bottom - hh - q.y;
  else if (p.y < r.top + hh - q.y)
    p.y = r.top + hh - q.y;
  if (!ReadBool(kWidgets, true)) return;
  const qixSize column = WidgetColumn();
  const std::int32_t x0 = r.right - m - (Dp(static_cast<float>(column.width - 2)) + m);
  const std::int32_t xRight = r.right - m;
  const std::int32_t y1 = r.top + Dp(static_cast<float>(column.height + 1));
  // m_centre still holds the place before this move, and that decides the way out of the widget
  // column: a box that was beside the column is held to its left, one that was below it is held
  // below. The box thus slides along the column instead of jumping across its corner.
  const std::int32_t currentTop = m_centre.y - qixRounding::RoundToInt32(m_height / 2.0);
  if (p.x + q.x + hw >= x0 && p.y + q.y - hh < y1 && p.y >= r.top && p.x < xRight) {
    if (p.x + q.x + hw > x0 && currentTop < y1)
      p.x = x0 - hw - q.x;
    else if (p.y + q.y - hh < y1 && currentTop >= y1)
      p.y = y1 + hh - q.y;
  }
}

void qixvMagnifier::ProcessEvent(Rocket::Core::Event& event)
{
  const Rocket::Core::Element* target = event.GetTargetElement();
  // Events that bubble up from child elements are ignored; only those aimed at the box itself
  // count.
  if (target == nullptr || target->GetId() != "magnifier") return;
  const Rocket::Core::String& type = event.GetType();
  const qixPoint pointer{event.GetParameter<int>("mouse_x", 0), event.GetParameter<int>("mouse_y", 0)};
  if (type == "dragstart") {
    m_dragStart = pointer;
    // Keeps the grabbed spot under the pointer: with the centre at 1319, 118 and the pointer at
    // 1300, 100 the offset is 19, 18, and a pointer at 1200, 300 asks for the centre 1219, 318.
    m_grab = {m_centre.x - pointer.x, m_centre.y - pointer.y};
    m_dragging = true;
  } else if (type == "drag" && m_dragging) {
    const qixvRect& r = NavigatorOf(m_owner).GetViewRect();
    qixPoint p = pointer;
    KeepClear(p, r);
    m_centre = {p.x + m_grab.x, p.y + m_grab.y};
    m_element->SetProperty("left", Px(m_centre.x - r.left - Dp(1) - m_width / 2));
    m_element->SetProperty("top", Px(m_centre.y - r.top - Dp(1) - m_height / 2));
  } else if (type == "dragend") {
    m_dragging = false;
  } else if (type == "mouseover") {
    m_hovered = true;
  } else if (type == "mouseout") {
    // Button 1 is Rocket's right button; the default of -1 keeps an event without a button from
    // opening the menu.
    m_hovered = false;
  } else if (type == "click" && event.GetParameter<int>("button", -1) == 1) {
    m_menu.zoom = static_cast<std::int32_t>(ReadFloat(kZoom, 3.0f));
    m_menu.size = static_cast<std::int32_t>(ReadFloat(kSize, 2.0f));
    if (m_menu.GetMenuElement() != nullptr) m_menu.Show(pointer.x, pointer.y, qixvMenuHandle::kModal);
  }
}

// Size, zoom and hiding are not applied here. A new size comes back through
// OnSettingVariantChanged, the zoom is read when the view is next placed, and hiding is noticed by
// StateChanges, which plays the closing animation.
void qixvMagnifier::OnMenuItem(qixvMenu*, const qixString& id, std::int32_t, Rocket::Core::Element*,
                               Rocket::Core::Element*)
{
  if (m_settings == nullptr) return;
  try {
    if (id == "zoom2") m_settings->SetSetting(kZoom, qixVariant(2));
    if (id == "zoom3") m_settings->SetSetting(kZoom, qixVariant(3));
    if (id == "zoom4") m_settings->SetSetting(kZoom, qixVariant(4));
    if (id == "smallmagnifier") m_settings->SetSetting(kSize, qixVariant(1));
    if (id == "mediummagnifier") m_settings->SetSetting(kSize, qixVariant(2));
    if (id == "largemagnifier") m_settings->SetSetting(kSize, qixVariant(3));
    if (id == "hidemagnifier") m_settings->SetSetting(kShow, qixVariant(false));
  } catch (const qixException& e) {
    LogFormat("Magnifier setting not written: %s", e.what());
  }
  if (id == "copy") {
    // The view refuses such slides too; the refusal is checked here as
    // well, so no capture is ever armed for them.
    if (!ExportsOf(m_owner).MayCopyOrExport()) return;
    if (m_copy) m_copy(m_copyRect);
    // Makes the next PlaceMagnifiedView leave the navigator alone, since the pointer has moved to
    // the menu entry and would otherwise change the picture being copied.
    m_copyPending = true;
  }
}

void qixvMagnifier::KeepClearOfWidgets()
{
  // A width of 0 means that Layout has not run yet, so there is no box to move.
  if (m_element == nullptr || m_width == 0) return;
  const qixvRect& r = m_pane;
  const std::int32_t m = Margin();
  const std::int32_t bw = m_width + 2 * Dp(5), bh = m_height + 2 * Dp(5);
  const qixvRect b{m_centre.x - bw / 2, m_centre.y - bh / 2, m_centre.x - bw / 2 + bw, m_centre.y - bh / 2 + bh};
  const qixvRect test{b.left + m / 2, b.top + m / 2, b.right - (m - m / 2), b.bottom - (m - m / 2)};
  if (!ReadBool(kWidgets, true)) return;
  const qixSize column = WidgetColumn();
  const std::int32_t x0 = r.right - Dp(static_cast<float>(column.width - 2)) - m;
  // The tested rectangle is about half a margin smaller on each side, so a slight touch does not
  // count. An overlapping box moves left until its right edge is one margin short of the column:
  // with x0 at 1528, an edge at 1540 and a margin of 4 it moves 16, to 1524.
  if (test.right >= x0 && test.right < r.right && test.top >= r.top &&
      test.top < r.top + Dp(static_cast<float>(column.height)) + m)
    m_centre.x -= b.right - x0 + m;
}

void qixvMagnifier::OnSettingVariantChanged(int id, const qixVariant& value)
{
  switch (id) {
    case kMinScale: m_navigator.SetMinimumScale(value.GetFloat()); break;
    case kWidgets: KeepClearOfWidgets(); break;
    case kBanner: m_bannerPending = true; break;
    // Only marks the layout as stale; the next Prepare that shows the box lays it out with the
    // current pane and column size, back in the corner.
    case kSize:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58: m_layoutDirty = true; break;
    default: break;
  }
}
