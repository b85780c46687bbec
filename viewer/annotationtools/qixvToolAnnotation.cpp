/*
 * Carries one annotation from the first press to its commit. A left press creates a state and
 * hands it to the manager; the following click or drag start begins the drawing, moves and drags
 * stretch the shape, and FinishAnnotation commits it and decides what comes next. The drawing mode
 * is not stored here but read from the manager's current annotation at each event, through
 * IsDrawing and IsPointByPoint. A pin differs: its state exists before any press, and a click
 * places it.
 */
#include "viewer/annotationtools/qixvToolAnnotation.h"

#include "annotations/qixBitmapAnnotation.h"
#include "annotations/qixCircleAnnotation.h"
#include "annotations/qixFreehandAnnotation.h"
#include "annotations/qixPointerAnnotation.h"
#include "annotations/qixRectangleAnnotation.h"
#include "annotations/qixRulerAnnotation.h"
#include "viewer/annotations/qixvAnnotation.h"
#include "viewer/annotations/qixvAnnotationHost.h"
#include "viewer/documents/qixvDocumentAnnotations.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/gui/qixvDrawingMenu.h"

#include <cctype>
#include <utility>
#include <vector>

namespace {

constexpr std::int32_t kKeyZ = 37;
constexpr std::int32_t kKeyReturn = 72;
constexpr std::int32_t kCtrl = 1;
// Far outside any image: the pin waits there until the pointer moves it.
constexpr float kPinParking = -200000.0f;

bool IsIcon(const qixAnnotation* annotation)
{
  return dynamic_cast<const qixBitmapAnnotation*>(annotation) != nullptr;
}

// A null pointer is not an icon either, so it is ruled out first; otherwise having no annotation
// would count as having a line shape.
bool IsLineShape(const qixAnnotation* annotation)
{
  return annotation != nullptr && !IsIcon(annotation);
}

}  // namespace

qixvToolAnnotation::qixvToolAnnotation(qixvToolManager& manager, std::function<void()> showAnnotations)
    : qixvTool(manager), m_showAnnotations(std::move(showAnnotations)),
      m_menu(std::make_unique<qixvDrawingMenu>(this))
{
}

qixvToolAnnotation::~qixvToolAnnotation() = default;

qixvTool* qixvToolAnnotation::PointerTool() const
{
  return GetManager().GetTool(qixvToolPointerId);
}

void qixvToolAnnotation::ShowAnnotations() const
{
  if (m_showAnnotations)
    m_showAnnotations();
}

qixvDocument* qixvToolAnnotation::TargetDocument() const
{
  return GetManager().GetImageDocument(true);
}

// The pointer document counts only if it has a navigator, else the active document is asked. The
// result can be null, and callers then use angle 0 and scale 1.
qixvNavigator* qixvToolAnnotation::PointerNavigator() const
{
  qixvDocument* document = GetManager().GetPointerDocument();
  if (document == nullptr || document->GetPosition() == nullptr)
    document = GetManager().GetActiveDocument();
  return document != nullptr ? document->GetPosition() : nullptr;
}

// Compares the first eight characters without regard to case, so "freehand" and "freehandline"
// both match, while a shorter kind such as "ruler" fails on its length.
bool qixvToolAnnotation::IsFreehandKind() const
{
  const std::string& kind = m_kind;
  if (kind.size() < 8)
    return false;
  static const char kFreehand[] = "freehand";
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, which a signed char can hold.
  for (std::size_t i = 0; i < 8; ++i)
    if (std::tolower(static_cast<unsigned char>(kind[i])) != kFreehand[i])
      return false;
  return true;
}

qixAnnotation* qixvToolAnnotation::CurrentAnnotation()
{
  qixvState* state = GetManager().GetCurrentState();
  return state != nullptr ? state->GetAnnotation() : nullptr;
}

// The kind is matched exactly here, case included. An unknown or still empty kind gives null,
// which NewState turns into a null state.
std::unique_ptr<qixvAnnotation> qixvToolAnnotation::CreateAnnotation(const qixAnnotationTransform& transform) const
{
  if (m_kind == "pointer")
    return WrapAnnotation(qixPointerAnnotation(transform));
  if (m_kind == "freehand")
    return WrapAnnotation(qixFreehandAnnotation(transform, 3, true));
  if (m_kind == "freehandline")
    return WrapAnnotation(qixFreehandAnnotation(transform, 1, false));
  if (m_kind == "circle")
    return WrapAnnotation(qixCircleAnnotation(transform, 3));
  if (m_kind == "rectangle")
    return WrapAnnotation(qixRectangleAnnotation(transform, 3));
  if (m_kind == "ruler")
    return WrapAnnotation(qixRulerAnnotation(transform, 1));
  if (m_kind == "pin")
    return WrapAnnotation(qixPinAnnotation(transform));
  return nullptr;
}

// Takes the annotation over in every case: when the target has no annotation host, the annotation
// is destroyed on return. The state records the view centre and scale of the pointer's navigator,
// or (0, 0) and 1 without one, but its transform comes from the target's host.
std::unique_ptr<qixvState> qixvToolAnnotation::NewState(std::unique_ptr<qixvAnnotation> annotation,
                                                        qixvDocument* target) const
{
  auto* host = GetAnnotationHost(target);
  if (host == nullptr || annotation == nullptr)
    return nullptr;
  qixPointF centre{0.0f, 0.0f};
  float scale = 1.0f;
  if (const qixvNavigator* navigator = PointerNavigator()) {
    centre = {navigator->GetPosition().x, navigator->GetPosition().y};
    scale = navigator->GetPosition().scale;
  }
  return std::make_unique<qixvState>(centre, scale, host->GetAnnotationTransform(), std::move(annotation));
}

void qixvToolAnnotation::Activate(std::int32_t, qixvToolConstructParams* params)
{
  // The cast also fails for null or for parameters of another type; the tool then keeps the kind
  // of its last activation.
  if (auto* annotation = dynamic_cast<qixvToolAnnotationConstructParams*>(params)) {
    m_kind = annotation->kind;
    name = "tannotation" + m_kind;
    ShowAnnotations();
  }
  // The GUI context may not exist at the first activation, so the attempt is repeated on each one
  // until it succeeds; the flag keeps the menu from being created twice.
  if (!m_menuAttached && GetManager().uiContext != nullptr) {
    m_menu->CreateAsRoot(GetManager().uiContext);
    m_menuAttached = true;
  }
  PrepareIconPlacement();
  qixvDocument* active = GetManager().GetActiveDocument();
  if (IsFreehandKind() && active != nullptr && active->GetImageDocument() != nullptr && showTip) showTip(1);
}

void qixvToolAnnotation::Deactivate(std::int32_t)
{
  m_dragging = false;
  // A shape still being drawn is ended here rather than committed. Finished shapes have to go
  // through FinishAnnotation.
  if (GetManager().GetCurrentState() != nullptr)
    EndAnnotationEdit();
}

void qixvToolAnnotation::BeginPin(bool movesWithPointer)
{
  qixvDocument* document = GetManager().GetImageDocument(false);
  auto* host = GetAnnotationHost(document);
  if (host == nullptr)
    return;
  std::unique_ptr<qixvState> state = NewState(CreateAnnotation(host->GetAnnotationTransform()), document);
  if (!state)
    return;
  // Ownership moves to the manager in the next call, so the raw pointer is taken first. It is used
  // afterwards and relies on the manager keeping the state.
  qixvState* pin = state.get();
  GetManager().BeginPlacement(std::move(state), movesWithPointer, document);
  if (qixAnnotation* annotation = pin->GetAnnotation()) {
    // Starting and ending at once gives the pin a position and colour without leaving it in
    // drawing mode. OnMouseMove then passes moves on to the pointer tool instead of stretching a
    // shape.
    annotation->StartDrawing({kPinParking, kPinParking}, qixColor(1.0f, 1.0f, 1.0f), false);
    annotation->EndDrawing();
  }
  StoreViewInState(*pin);
}

void qixvToolAnnotation::PrepareIconPlacement()
{
  if (m_kind == "pin") {
    BeginPin(true);
    return;
  }
  qixvState* state = GetManager().GetCurrentState();
  // An empty identifier marks a state that was never stored. A state with an identifier is left
  // alone.
  if (state != nullptr && state->GetIdentifier().empty())
    GetManager().BeginPlacement(nullptr, false, nullptr);  // deletes it
}

void qixvToolAnnotation::RepeatIconPlacement(const qixvState* finished)
{
  if (!sticky || finished == nullptr || !IsIcon(finished->GetAnnotation()))
    return;
  ShowAnnotations();
  BeginPin(false);
}

// The commit must come first, because what follows depends on the state it leaves behind. Example:
// with a sticky pin tool, a commit that already began the next pin leaves a current state, and
// PrepareIconPlacement is skipped; a sticky "circle" always runs it, and the next shape waits for
// a left press.
void qixvToolAnnotation::FinishAnnotation()
{
  m_dragging = false;
  CommitPlacement(false, false);
  if (sticky) {
    // The document may have begun the next pin already (RepeatIconPlacement
    // from inside the commit): exactly one follows the pointer.
    if (m_kind != "pin" || GetManager().GetCurrentState() == nullptr)
      PrepareIconPlacement();
  } else {
    GetManager().SetTool(qixvToolPointerId, nullptr, true);
  }
}

void qixvToolAnnotation::OnWheel(const qixPoint& panePoint, const qixPointF& imagePoint, std::int32_t wheelDelta,
                                 std::int32_t modifiers, bool anchored)
{
  // Wheel events go to the pointer tool even in the middle of a drawing, so the user need not
  // finish a shape first.
  PointerTool()->OnWheel(panePoint, imagePoint, wheelDelta, modifiers, anchored);
}

void qixvToolAnnotation::OnMouseMove(const qixvPointerEvent& event)
{
  qixAnnotation* annotation = CurrentAnnotation();
  // Button -1 means that no button is held, so this is the rubber band of click-by-click drawing;
  // with a button down, OnDrag stretches the shape instead.
  if (event.button == -1 && annotation != nullptr && !m_dragging && annotation->IsDrawing() && IsLineShape(annotation)) {
    const qixvNavigator* navigator = PointerNavigator();
    const float angle = navigator != nullptr ? navigator->GetPosition().angle : 0.0f;
    const float scale = navigator != nullptr ? navigator->GetPosition().scale : 1.0f;
    annotation->DrawTo(event.image, false, angle, scale);
    return;
  }
  // The pointer tool carries a pin that follows the pointer.
  PointerTool()->OnMouseMove(event);
}

void qixvToolAnnotation::OnMouseDown(const qixvPointerEvent& event)
{
  // Only the state is created here, and drawing does not start yet: the press may become a click
  // or a drag, and OnClick and OnDragStart start the two modes differently. A press while a state
  // exists goes to the pointer tool, so later clicks of the same shape do not replace it.
  if (event.button == 0 && GetManager().GetCurrentState() == nullptr) {
    qixvDocument* target = TargetDocument();
    auto* host = GetAnnotationHost(target);
    if (host == nullptr)
      return;
    if (cancelDetailsEdit) cancelDetailsEdit();
    std::unique_ptr<qixvState> state = NewState(CreateAnnotation(host->GetAnnotationTransform()), target);
    // There is no annotation for this kind, so the press is treated as the pointer tool's.
    if (!state) {
      PointerTool()->OnMouseDown(event);
      return;
    }
    ShowAnnotations();
    GetManager().BeginPlacement(std::move(state), false, target);
    return;
  }
  PointerTool()->OnMouseDown(event);
}

void qixvToolAnnotation::OnMouseUp(const qixvPointerEvent&)
{
  m_dragging = false;
}

void qixvToolAnnotation::OnClick(const qixvPointerEvent& event)
{
  qixAnnotation* annotation = CurrentAnnotation();
  if (event.button == 1) {
    // A right click with nothing being drawn is swallowed; it does not reach the pointer tool.
    if (annotation == nullptr || !annotation->IsDrawing())
      return;
    const bool freehand = IsFreehandKind();
    // The menu items depend on whether the kind is freehand, so a change marks them as not built
    // before the menu is shown.
    if (freehand != m_freehandMenu)
      m_menuBuilt = false;
    m_freehandMenu = freehand;
    if (showMenu) {
      showMenu(event.pane);
    } else if (m_menuAttached) {
      m_menu->SetFreehand(freehand);
      m_menu->Show(event.pane.x, event.pane.y, qixvMenuHandle::kModal);
    }
    return;
  }
  if (event.button != 0 || annotation == nullptr) {
    PointerTool()->OnClick(event);
    return;
  }
  if (IsLineShape(annotation)) {
    if (annotation->IsDrawing()) {
      const qixvNavigator* navigator = PointerNavigator();
      const float scale = navigator != nullptr ? navigator->GetPosition().scale : 1.0f;
      // The annotation decides whether this click completes it. On false it stays in drawing mode
      // and the next move continues the rubber band.
      if (annotation->OnPointerUp(event.image, scale))
        FinishAnnotation();
    } else {
      // First click of a new shape. The last argument is false here and true in OnDragStart, which
      // tells click-by-click drawing from dragging.
      annotation->StartDrawing(event.image, LineColour(), false);
      // A freehand drawn click by click: how to finish it or undo a vertex.
      if (IsFreehandKind() && annotation->IsPointByPoint() && showTip)
        showTip(isTipEnabled && isTipEnabled(2) ? 2 : 3);
    }
    return;
  }
  if (auto* icon = dynamic_cast<qixBitmapAnnotation*>(annotation))
    icon->SetPosition(event.image);
  FinishAnnotation();  // the pin is placed where it is
}

void qixvToolAnnotation::OnDoubleClick(const qixvPointerEvent&)
{
  qixAnnotation* annotation = CurrentAnnotation();
  // Shapes that are not drawn point by point ignore the double click; they end through OnPointerUp
  // or at the end of a drag.
  if (annotation != nullptr && annotation->IsPointByPoint())
    FinishAnnotation();
}

void qixvToolAnnotation::OnDragStart(const qixvPointerEvent& event)
{
  m_dragging = true;
  qixAnnotation* annotation = CurrentAnnotation();
  if (annotation == nullptr) {
    PointerTool()->OnDragStart(event);
    return;
  }
  // A drag during click-by-click drawing must not start the shape over, which would lose its
  // vertices. OnDrag then stretches the shape already begun.
  if (annotation->IsDrawing())
    return;
  annotation->StartDrawing(event.image, IsLineShape(annotation) ? LineColour() : qixColor(1.0f, 1.0f, 1.0f), true);
}

void qixvToolAnnotation::OnDrag(const qixvPointerEvent& event)
{
  qixAnnotation* annotation = CurrentAnnotation();
  if (annotation == nullptr) {
    PointerTool()->OnDrag(event);
    return;
  }
  if (!annotation->IsDrawing())
    return;
  const qixvNavigator* navigator = PointerNavigator();
  const float angle = navigator != nullptr ? navigator->GetPosition().angle : 0.0f;
  const float scale = navigator != nullptr ? navigator->GetPosition().scale : 1.0f;
  annotation->DrawTo(event.image, true, angle, scale);
}

void qixvToolAnnotation::OnDragEnd(const qixvPointerEvent& event)
{
  m_dragging = false;
  qixAnnotation* annotation = CurrentAnnotation();
  if (annotation == nullptr) {
    PointerTool()->OnDragEnd(event);
    return;
  }
  // A point-by-point shape outlives the drag and waits for a double click, Return or the menu.
  if (annotation->IsDrawing() && !annotation->IsPointByPoint())
    FinishAnnotation();
}

// Works on a copy of the polygon's points, whose last entry is the moving end of the rubber band
// and not a fixed vertex. With A, B, C and moving end P, C is erased and A, B, P remain, P being
// set to the current pointer position.
void qixvToolAnnotation::UndoLastVertex()
{
  qixAnnotation* annotation = CurrentAnnotation();
  auto* freehand = dynamic_cast<qixFreehandAnnotation*>(annotation);
  if (freehand == nullptr || !annotation->IsDrawing() || freehand->GetSpecialType() != 0)
    return;
  std::vector<qixPointF> points = freehand->GetPolygon().GetPoints();
  // With two points or fewer, just the first vertex and the moving end are left, and the first
  // vertex has to stay.
  if (points.size() < 3)
    return;
  // The last fixed vertex goes; the rubber band goes on from the pointer.
  points.erase(points.end() - 2);
  // Without a pointer image point the moving end keeps its old position.
  points.back() = GetPointerImagePoint(false, true).value_or(points.back());
  freehand->SetVertices(points);
}

void qixvToolAnnotation::OnKeyDown(std::int32_t key, std::int32_t modifiers)
{
  qixAnnotation* annotation = CurrentAnnotation();
  // Ctrl is tested as a bit, so Ctrl+Shift+Z or Ctrl+Z with Num Lock on also undoes. Both keys
  // still go on to the pointer tool below, and the annotation pointer must not be used there,
  // since FinishAnnotation may have ended its state.
  if (key == kKeyZ && (modifiers & kCtrl) != 0 && annotation != nullptr && annotation->IsDrawing())
    UndoLastVertex();
  else if (key == kKeyReturn && annotation != nullptr && annotation->IsPointByPoint())
    FinishAnnotation();
  PointerTool()->OnKeyDown(key, modifiers);
}

void qixvToolAnnotation::OnKeyUp(std::int32_t key, std::int32_t modifiers)
{
  PointerTool()->OnKeyUp(key, modifiers);
}

void qixvToolAnnotation::OnMenuItem(const qixString& id)
{
  // The state may have ended while the menu was open, so it is checked again when an item is
  // chosen.
  if (GetManager().GetCurrentState() == nullptr)
    return;
  if (id == "finishdrawing")
    FinishAnnotation();
  else if (id == "canceldrawing")
    EndAnnotationEdit();
  else if (id == "undodrawing")
    UndoLastVertex();
}

void qixvToolAnnotation::OnMenuItem(qixvMenu*, const qixString& id, std::int32_t, Rocket::Core::Element*,
                                    Rocket::Core::Element*)
{
  OnMenuItem(id);
}

// After "finishdrawing" or "canceldrawing" there is normally no freehand in drawing mode left, and
// nothing happens. Otherwise a freehand begun by dragging is switched to point-by-point mode.
void qixvToolAnnotation::OnMenuClosed()
{
  auto* freehand = dynamic_cast<qixFreehandAnnotation*>(CurrentAnnotation());
  if (freehand == nullptr || !freehand->IsDrawing() || freehand->GetSpecialType() != 0)
    return;
  if (!freehand->IsPointByPoint()) {
    // Carry on click by click from the last vertex: start point-by-point
    // drawing again over the vertices drawn so far.
    std::vector<qixPointF> points = freehand->GetPolygon().GetPoints();
    if (points.empty())
      return;
    // StartDrawing receives the last vertex as its starting point, so it is taken off the list
    // first and does not appear twice: A, B, C becomes vertices A, B and a start at C.
    const qixPointF last = points.back();
    points.pop_back();
    freehand->SetVertices(points);
    freehand->StartDrawing(last, freehand->GetColour(), false);
  }
  // Cleared so that OnMouseMove, which ignores moves during a drag, draws the rubber band again.
  m_dragging = false;
}
