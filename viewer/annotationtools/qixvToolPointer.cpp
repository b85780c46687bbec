/*
 * Turns pointer and wheel events into navigator motions, annotation placement and menus. A drag
 * passes through OnDragStart, which sets a flag for its kind (map, pan or zoom rectangle), OnDrag,
 * which acts on that flag, and OnDragEnd, which clears it and finishes the motion. The drag's
 * start and end are kept in image coordinates, so they stay valid while the view moves beneath
 * them. The navigator is looked up again for each event, except during a synchronisation point
 * drag, which keeps the one it began with.
 */
#include "viewer/annotationtools/qixvToolPointer.h"

#include "annotations/qixRectangleAnnotation.h"
#include "viewer/annotations/qixvAnnotation.h"
#include "viewer/annotations/qixvAnnotationHost.h"
#include "viewer/documents/qixvDocumentAnnotations.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/annotationtools/qixvToolPan.h"
#include "viewer/documents/qixvDocumentWidgets.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/documents/qixvMap.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/render/qixvSceneView.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

constexpr std::int32_t kCtrl = 1;
constexpr int kSyncPointsSetting = 73;      // "syncpoints" / "show"
constexpr int kInvertWheelSetting = 18;     // "navigation" / "invertmousewheel"
constexpr int kStepWheelSetting = 19;       // "navigation" / "stepmousewheel"
constexpr float kZoomStep = 1.03f;
constexpr float kZoomDecay = -0.008f;
// The two limits lie exactly 12 halvings apart (320 / 4096 = 0.078125), and halving is exact in
// binary. OnWheel therefore meets the same steps from either end: 320, 160, 80, 40, 20, 10, 5 and
// so on. Changing one limit alone would break that.
constexpr float kHighestMagnification = 320.0f;
constexpr float kLowestMagnification = 0.078125f;
constexpr std::int32_t kSyncHoverSquared = 1296;  // 36 pixels

// The corner of the rectangle with diagonal a-b whose sides follow the view
// axes: the midpoint plus (+-d/2, 0) turned by 2 x angle + 180 - phi.
qixPointF SideCorner(const qixPointF& a, const qixPointF& b, float angle, bool second)
{
  // The corners of a rectangle are equally far from its centre, so the arm is half the diagonal,
  // and the second corner takes the opposite arm. For a (0, 0), b (6, 8) and angle 0 the arm is 5
  // long from the midpoint (3, 4), and the corners are (0, 8) and (6, 0). With a equal to b all of
  // them coincide.
  const double d = std::hypot(static_cast<double>(b.x - a.x), static_cast<double>(b.y - a.y));
  const double phi =
      std::atan2(static_cast<double>(b.y - a.y), static_cast<double>(b.x - a.x)) * 180.0 / std::numbers::pi;
  const qixPointF arm =
      RotatePoint({static_cast<float>(second ? -d / 2 : d / 2), 0.0f}, {0.0f, 0.0f}, 2.0 * angle + 180.0 - phi);
  return {(a.x + b.x) / 2 + arm.x, (a.y + b.y) / 2 + arm.y};
}

}  // namespace

std::unique_ptr<qixvState> MakeRectangleState(const qixRect& rectangle, const qixAnnotationTransform& transform,
                                              const qixColor& colour)
{
  qixRectangleAnnotation model(static_cast<float>(rectangle.left), static_cast<float>(rectangle.top),
                               static_cast<float>(rectangle.right), static_cast<float>(rectangle.bottom), 0,
                               transform, 0.0f);
  model.SetColour(colour);
  return std::make_unique<qixvState>(qixPointF{0.0f, 0.0f}, 1.0f, transform, WrapAnnotation(model));
}

qixvToolPointer::qixvToolPointer(qixvToolManager& manager, std::function<bool(int, bool)> readFlag)
    : qixvTool(manager), m_readFlag(std::move(readFlag))
{
  name = "tpointer";
}

qixvToolPointer::~qixvToolPointer() = default;

// The result can differ from one event to the next as the pointer crosses documents, and is null
// when neither document has a navigator, so callers check it each time.
qixvNavigator* qixvToolPointer::Navigator() const
{
  qixvDocument* document = GetManager().GetPointerDocument();
  if (document == nullptr || document->GetPosition() == nullptr)
    document = GetManager().GetActiveDocument();
  return document != nullptr ? document->GetPosition() : nullptr;
}

std::optional<qixPointF> qixvToolPointer::GetDragAnchor() const
{
  // OnDragStart fills m_dragStartImage before it sets the flag, so the anchor is valid whenever it
  // is reported.
  if (m_panDrag)
    return m_dragStartImage;
  return std::nullopt;
}

qixvMap* qixvToolPointer::Map() const
{
  qixvDocument* document = GetManager().GetPointerDocument();
  if (document == nullptr || document->GetPosition() == nullptr)
    document = GetManager().GetActiveDocument();
  auto* image = ImageDocumentOf(document);
  return image != nullptr ? WidgetsOf(*image).GetMap() : nullptr;
}

// Without a map the image point is left as the caller set it; OnDoubleClick relies on this for its
// fallback.
bool qixvToolPointer::OnMap(const qixPoint& panePoint, qixPointF& image) const
{
  const qixvMap* map = Map();
  return map != nullptr && map->GetImagePointAt(panePoint, image);
}

void qixvToolPointer::UserTookOver(qixvNavigator& navigator) const
{
  navigator.ReleaseHold();
}

void qixvToolPointer::StartPanTool(const qixPoint& panePoint)
{
  GetManager().SetTool(qixvToolPanId, new qixvToolPanConstructParams(panePoint), true);
}

void qixvToolPointer::OnMouseMove(const qixvPointerEvent& event)
{
  qixvState* state = GetManager().GetCurrentState();
  qixAnnotation* annotation = state != nullptr ? state->GetAnnotation() : nullptr;
  if (annotation != nullptr && !annotation->IsDrawing()) {
    // The annotation is brought with its centre under the pointer, and the state's centre moves by
    // the same offset so that the two keep their distance. With the centre at (100, 50) and the
    // pointer at (130, 40) both move by (30, -10).
    const qixPointF anchor = annotation->GetCentre();
    const qixPointF offset{event.image.x - anchor.x, event.image.y - anchor.y};
    state->SetCentre({state->GetCentre().x + offset.x, state->GetCentre().y + offset.y});
    annotation->MoveBy(offset);
    return;
  }
  // OnDrag uses the hovered index to name the point being dragged, so it must not be searched anew
  // during the drag.
  if (m_syncDrag != nullptr)
    return;
  // Cleared before the checks below, so that switching the points off or losing the navigator also
  // ends the hover.
  m_hoveredSyncPoint = -1;
  const qixvNavigator* navigator = Navigator();
  if (navigator == nullptr || !(m_readFlag ? m_readFlag(kSyncPointsSetting, true) : true))
    return;
  const qixvRect& rect = navigator->GetViewRect();
  const qixvSceneView view(navigator->GetPosition(), {rect.Width(), rect.Height()});
  const qixPoint pointer = GetPointerPanePoint();
  const std::vector<qixPointF>& points = navigator->GetSyncPoints();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const qixPoint p = view.ImageToScreen(points[i]);
    if (p.x < 0 || p.y < 0 || p.x > rect.Width() || p.y > rect.Height())
      continue;
    const std::int64_t dx = p.x - pointer.x;
    const std::int64_t dy = p.y - pointer.y;
    // The comparison is strict and the first match wins, not the nearest. Distances of (20, 29)
    // give 1241 and hover; (36, 0) gives 1296 and does not.
    if (dx * dx + dy * dy < kSyncHoverSquared) {
      m_hoveredSyncPoint = static_cast<std::int32_t>(i);
      break;
    }
  }
}

void qixvToolPointer::OnMouseDown(const qixvPointerEvent& event)
{
  qixvNavigator* navigator = Navigator();
  if (navigator == nullptr)
    return;
  // A press of any button ends a running motion; the rest of the method is for the left button.
  UserTookOver(*navigator);
  navigator->Stop(true);
  if (event.button != 0)
    return;
  qixPointF mapPoint;
  // A hovered synchronisation point goes before the map, so a point lying over the map can still
  // be grabbed.
  if (m_hoveredSyncPoint >= 0) {
    m_syncDrag = navigator;
  } else if (OnMap(event.pane, mapPoint)) {
    // A press on the overview map: the view jumps there.
    UserTookOver(*navigator);
    navigator->SetCentre(navigator->ClampCentre(mapPoint), true);
  }
  // A left press during a right drag cancels the zoom rectangle: OnDragEnd then finds the flag
  // cleared and neither zooms nor opens the menu.
  m_rightDragZoom = false;
}

void qixvToolPointer::OnMouseUp(const qixvPointerEvent&)
{
  // Until this release the flag keeps OnDragStart from turning the second press of a double click
  // into a drag.
  m_doubleClickZoom = false;
  if (m_syncDrag != nullptr) {
    m_syncDrag = nullptr;
    m_hoveredSyncPoint = -1;
  }
}

void qixvToolPointer::DropCurrentState()
{
  qixvToolManager& manager = GetManager();
  qixvState* state = manager.GetCurrentState();
  if (state == nullptr)
    return;
  if (manager.GetImageDocument(true) == manager.GetOriginDocument()) {
    // Back where it came from: an existing annotation is stored again (the
    // document replaces its copy by identifier), a new one is added.
    CommitPlacement(true, false);
  } else {
    // Into another document as a new annotation. The stored copy leaves the
    // origin only once the target has taken the state, so a drop that lands
    // nowhere loses nothing.
    auto* origin = ToImageDocument(manager.GetOriginDocument());
    // The copy is read from the snapshot before the state gives up its identifier below, as the
    // deletion needs the stored one. States without an identifier, or with a local one, have
    // nothing to remove from the origin.
    std::unique_ptr<qixvState> storedCopy;
    if (origin != nullptr && !state->GetIdentifier().empty() && !state->HasLocalIdentifier() &&
        manager.GetSnapshotElement() != nullptr)
      storedCopy = std::make_unique<qixvState>(manager.GetSnapshotElement(), AnnotationsOf(*origin).GetAnnotationTransform());
    state->SetIdentifier("");
    state->SetLocalIdentifier(false);
    CommitPlacement(true, true);
    // A changed current state is the sign that the target took the placement. From the commit on,
    // the state pointer is compared but not followed, since the object may no longer exist.
    if (storedCopy && manager.GetCurrentState() != state && !storedCopy->GetIdentifier().empty())
      AnnotationsOf(*origin).DeleteAnnotation(storedCopy.get(), true);
  }
  // A state the document did not take (no document under the pointer) is
  // released with the placement.
  if (manager.GetCurrentState() == state)
    manager.BeginPlacement(nullptr, false, nullptr);
}

void qixvToolPointer::OnClick(const qixvPointerEvent& event)
{
  qixPointF mapPoint;
  const bool onMap = OnMap(event.pane, mapPoint);
  if (event.button == 1) {
    // While a right drag is still marked as running, the menu is left to OnDragEnd, which opens it
    // for short drags.
    if (m_rightDragZoom || m_mapRightDrag)
      return;
    if (onMap) {
      if (qixvMap* map = Map())
        map->ShowMenu(event.pane);
    } else {
      OpenContextMenu(event.pane, event.image);
    }
    return;
  }
  if (event.button == 2) {
    StartPanTool(event.pane);
    return;
  }
  if (event.button != 0)
    return;
  // A carried state uses up the left click, even with Ctrl held, so dropping it does not also
  // choose a focal plane.
  if (GetManager().GetCurrentState() != nullptr) {
    DropCurrentState();
    return;
  }
  if ((event.modifiers & kCtrl) != 0 && focusAtPoint && !onMap)
    focusAtPoint({static_cast<std::int32_t>(std::lround(event.image.x)),
                  static_cast<std::int32_t>(std::lround(event.image.y))});
}

void qixvToolPointer::OnDoubleClick(const qixvPointerEvent& event)
{
  qixvNavigator* navigator = Navigator();
  if (event.button != 0 || navigator == nullptr)
    return;
  UserTookOver(*navigator);
  // The point under the pointer is the default; over the overview map OnMap replaces it with the
  // slide point shown there.
  qixPointF target = event.image;
  OnMap(event.pane, target);
  navigator->MoveAndZoomTo(target, navigator->GetPosition().scale / 2.0f, 30);
  m_doubleClickZoom = true;
}

void qixvToolPointer::OnDragStart(const qixvPointerEvent& event)
{
  if (m_doubleClickZoom)
    return;
  if (event.button == 2) {
    StartPanTool(event.pane);
    return;
  }
  qixvNavigator* navigator = Navigator();
  if (navigator == nullptr)
    return;
  m_dragStartPane = event.pane;
  UserTookOver(*navigator);
  m_dragStartImage = event.image;
  if (qixPointF mapPoint; OnMap(event.pane, mapPoint) && (event.button == 0 || event.button == 1)) {
    // On the map the start is the slide point pictured there, not the view's image point beneath
    // it, because FollowMapDrag compares it with later map points. The return keeps a pan or zoom
    // rectangle from starting as well.
    m_dragStartImage = mapPoint;
    (event.button == 0 ? m_mapLeftDrag : m_mapRightDrag) = true;
    return;
  }
  // Pan and zoom rectangle exclude each other: whichever drag began first keeps the other from
  // starting.
  if (event.button == 1 && !m_panDrag && !navigator->IsLocked()) {
    m_rightDragZoom = true;
    // The rectangle starts empty; otherwise the end of the previous drag would be its far corner
    // until the first OnDrag.
    m_dragEndImage = event.image;
  } else if (event.button == 0 && !m_rightDragZoom) {
    m_panDrag = true;
  }
}

void qixvToolPointer::FollowMapDrag(qixvNavigator& navigator, const qixPoint& panePoint)
{
  const qixvMap* map = Map();
  qixPointF point;
  if (map == nullptr || navigator.IsLocked())
    return;
  map->GetImagePointAt(panePoint, point);
  if (m_mapLeftDrag) {
    navigator.SetCentre(navigator.ClampCentre(point), false);
    return;
  }
  // The rectangle from the drag's start to the pointer, fitted: the view's
  // own rectangle turned by the view angle gives the room it has.
  const qixvRect& rect = navigator.GetViewRect();
  const qixvRect turned = RotateRectCorners({0, 0, rect.Width(), rect.Height()}, navigator.GetPosition().angle);
  if (turned.Width() <= 0 || turned.Height() <= 0)
    return;
  // The larger ratio makes the whole rectangle fit. In an unturned view of 800 x 600, a rectangle
  // of 4000 x 1500 gives 5 and 2.5, so the scale is 5.
  const float scale = std::max(std::abs(point.x - m_dragStartImage.x) / static_cast<float>(turned.Width()),
                               std::abs(point.y - m_dragStartImage.y) / static_cast<float>(turned.Height()));
  const qixPointF middle{(m_dragStartImage.x + point.x) / 2, (m_dragStartImage.y + point.y) / 2};
  // A drag that has not left its start point has scale 0 and is skipped.
  if (scale > 0.0f) {
    navigator.MoveAndZoomTo(middle, scale, 10);
    navigator.AnimateElevation(0.0f, 10);
  }
}

void qixvToolPointer::OnDrag(const qixvPointerEvent& event)
{
  if (m_mapLeftDrag || m_mapRightDrag) {
    if (qixvNavigator* navigator = Navigator())
      FollowMapDrag(*navigator, event.pane);
    return;
  }
  qixvToolManager& manager = GetManager();
  qixvState* state = manager.GetCurrentState();
  qixAnnotation* annotation = state != nullptr ? state->GetAnnotation() : nullptr;
  if (annotation != nullptr && !annotation->IsDrawing()) {
    const qixvDocument* document =
        manager.MovesWithPointer() ? manager.GetPointerDocument() : manager.GetActiveDocument();
    // There is no return after this, so a pan drag in progress goes on moving the view along with
    // the annotation.
    annotation->MoveBy(manager.GetPointerDelta(document));
  } else if (event.button == 0 && m_syncDrag != nullptr && m_hoveredSyncPoint >= 0) {
    m_syncDrag->SetSyncPoint(event.image, m_hoveredSyncPoint);
    return;
  }
  qixvNavigator* navigator = Navigator();
  if (navigator == nullptr)
    return;
  if (m_panDrag) {
    if (!navigator->IsLocked()) {
      const qixPosition& position = navigator->GetPosition();
      // Moves the centre by as much as the grabbed point has slipped from the pointer. With the
      // centre at x 1000, the grab at 1100 and the pointer now over 1120, the centre goes to 980,
      // which brings 1100 back under the pointer.
      navigator->SetCentre({position.x + m_dragStartImage.x - event.image.x,
                            position.y + m_dragStartImage.y - event.image.y},
                           false);
    }
  } else if (m_rightDragZoom) {
    m_dragEndImage = event.image;
    m_rectangleAlpha = 1.0f;
  }
}

void qixvToolPointer::OnDragEnd(const qixvPointerEvent& event)
{
  if (m_mapLeftDrag || m_mapRightDrag) {
    // FollowMapDrag has already moved or zoomed the view with each drag event, so nothing is left
    // to do at the end.
    m_mapLeftDrag = m_mapRightDrag = false;
    return;
  }
  qixvNavigator* navigator = Navigator();
  if (m_panDrag) {
    m_panDrag = false;
    if (navigator != nullptr)
      navigator->ApplyInertia();
  }
  if (!m_rightDragZoom)
    return;
  // Cleared before the exits below, so the rectangle starts to fade in GetZoomRectangle whichever
  // way the drag ends.
  m_rightDragZoom = false;
  if (navigator == nullptr)
    return;
  const double moved = std::hypot(static_cast<double>(event.pane.x - m_dragStartPane.x),
                                  static_cast<double>(event.pane.y - m_dragStartPane.y));
  // Measured in pane pixels between the two ends, not along the path: an offset of (0, 12) still
  // opens the menu, (5, 12) is 13 and zooms.
  if (moved <= 12.0) {
    OpenContextMenu(event.pane, event.image);
    return;
  }
  UserTookOver(*navigator);
  const qixPosition& position = navigator->GetPosition();
  // The rectangle measured along the view axes: image vectors turn back by
  // the view angle into pane directions.
  const qixPointF span = RotatePoint({m_dragStartImage.x - m_dragEndImage.x, m_dragStartImage.y - m_dragEndImage.y},
                                     {0.0f, 0.0f}, -position.angle);
  const qixvRect& rect = navigator->GetViewRect();
  if (rect.Width() <= 0 || rect.Height() <= 0)
    return;
  // As in FollowMapDrag the larger ratio decides, but here the span has been turned instead of the
  // view's rectangle. A span of 1600 x 600 in a view of 800 x 600 gives 2 and 1, so the scale is
  // 2.
  const float scale = std::max(std::abs(span.x) / static_cast<float>(rect.Width()),
                               std::abs(span.y) / static_cast<float>(rect.Height()));
  const qixPointF middle{(m_dragStartImage.x + m_dragEndImage.x) / 2, (m_dragStartImage.y + m_dragEndImage.y) / 2};
  navigator->MoveAndZoomTo(middle, scale, 30);
  navigator->AnimateElevation(0.0f, 40);
}

float qixvToolPointer::GetZoomRectangle(std::vector<qixPointF>& vertices)
{
  const qixvNavigator* navigator = Navigator();
  const float angle = navigator != nullptr ? navigator->GetPosition().angle : 0.0f;
  vertices.push_back(m_dragStartImage);
  vertices.push_back(SideCorner(m_dragStartImage, m_dragEndImage, angle, false));
  vertices.push_back(m_dragEndImage);
  vertices.push_back(SideCorner(m_dragStartImage, m_dragEndImage, angle, true));
  // The opacity is read before it fades, so after a drag at full opacity the first call still
  // answers 1, the second 31/32 and the 33rd 0. The fade counts calls, not time, so extra calls
  // per frame shorten it.
  const float alpha = m_rectangleAlpha;
  if (!m_rightDragZoom)
    m_rectangleAlpha = std::max(0.0f, m_rectangleAlpha - 1.0f / 32.0f);
  return alpha;
}

void qixvToolPointer::SetRegionHighlight(const qixRect& rectangle, qixvDocument* document)
{
  // Dropped before the host is checked, so a document without an annotation host also ends up with
  // no highlight.
  m_regionHighlight.reset();
  auto* host = GetAnnotationHost(document);
  if (host == nullptr)
    return;
  // Packed 0x00BBGGRR 0xFF80C1: red 0xC1, green 0x80, blue 0xFF.
  m_regionHighlight = MakeRectangleState(rectangle, host->GetAnnotationTransform(), qixColor(0xC1, 0x80, 0xFF, 8));
}

void qixvToolPointer::OnWheel(const qixPoint& panePoint, const qixPointF&, std::int32_t wheelDelta,
                              std::int32_t modifiers, bool anchored)
{
  qixvNavigator* navigator = Navigator();
  if (navigator == nullptr)
    return;
  // Over the overview map the wheel zooms about the view's centre.
  qixPoint centre = panePoint;
  if (qixPointF mapPoint; OnMap(panePoint, mapPoint)) {
    const qixvRect& rect = navigator->GetViewRect();
    centre = {static_cast<std::int32_t>(std::lround(rect.Width() / 2.0)),
              static_cast<std::int32_t>(std::lround(rect.Height() / 2.0))};
  }
  std::int32_t delta = wheelDelta;
  // The inversion comes before the Ctrl branch and so also reverses the focal-plane steps.
  if (m_readFlag && m_readFlag(kInvertWheelSetting, false))
    delta = -delta;
  // With Ctrl held the wheel does not zoom, even when no focus hook is set.
  if ((modifiers & kCtrl) != 0) {
    if (stepFocus)
      stepFocus(delta >= 0 ? 1 : -1);
    return;
  }
  const float scale = navigator->GetPosition().scale;
  if (m_readFlag && m_readFlag(kStepWheelSetting, false)) {
    float objective = navigator->GetLensMagnification();
    // Written as a negation so that a NaN magnification falls back to 40 as well.
    if (!(objective > 0.0f))
      objective = 40.0f;
    // With an objective of 40 and scale 3 the magnification is about 13.3. Wheeling in finds 20 as
    // the next step and targets scale 2; wheeling out finds 10 and targets scale 4.
    const float magnification = objective / scale;
    float step = 0.0f;
    if (delta < 1) {
      // Once the image fits the view, or is smaller still, there is no further step out.
      if (scale >= navigator->ImageFitScale())
        return;
      step = kLowestMagnification;
      for (float s = kHighestMagnification; s >= kLowestMagnification; s /= 2.0f)
        if (s < magnification) {
          step = s;
          break;
        }
    } else {
      if (scale <= navigator->GetMinimumScale())
        return;
      step = kHighestMagnification;
      for (float s = kLowestMagnification; s <= kHighestMagnification; s *= 2.0f)
        if (s > magnification) {
          step = s;
          break;
        }
    }
    const float target = objective / step;
    UserTookOver(*navigator);
    // The larger scale over the smaller is at least 1 in both directions, so the duration grows
    // with the size of the change: a full doubling takes 30 frames, a ratio of 1.5 takes 15, and a
    // tiny one is held at 1.
    const float ratio = std::max(scale, target) / std::min(scale, target);
    const std::int32_t frames = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround((ratio - 1.0f) * 30.0f)));
    if (anchored)
      navigator->ZoomTo(target, frames, true);
    else
      navigator->ZoomAbout(target, frames, centre);
    return;
  }
  // A rate above 1 enlarges the scale and so zooms out. A delta of 0 counts as zooming in here,
  // but as zooming out in the stepped branch.
  const float rate = delta < 0 ? kZoomStep : 1.0f / kZoomStep;
  // Notches multiply while a zoom is running: two backward ones give 1.03 x 1.03 = 1.0609 before
  // decay, and an opposite notch takes one of them back.
  if (navigator->GetZoomRate() != 0.0f && !navigator->IsLocked()) {
    // The running zoom keeps its anchor.
    navigator->SetZoomRate(navigator->GetZoomRate() * rate, kZoomDecay, false, centre);
    return;
  }
  UserTookOver(*navigator);
  // An anchored zoom leaves the current motion running, which lets the pan tool zoom while it
  // pans.
  if (!anchored)
    navigator->Stop(true);
  navigator->SetZoomRate(rate, kZoomDecay, !anchored, centre);
}
