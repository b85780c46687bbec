// The pointer tool's keyboard shortcuts: continuous zoom, pan and rotation
// while keys are held, quarter turns, lens zoom, fitting the sub-regions or
// the whole image, the history, the display toggles, copy and export,
// paste, the review player and closing the document.
//
// A held key sets a navigator rate on key down and clears it on key up;
// auto-repeated key downs find the rate set and change nothing.
#include "viewer/annotationtools/qixvToolPointer.h"

#include "foundation/qixAngle.h"
#include "foundation/qixException.h"
#include "foundation/qixRounding.h"
#include "foundation/qixSettingsManager.h"
#include "image/qixImage.h"
#include "rocket/Core/Input.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/documents/qixvDocumentAnnotations.h"
#include "viewer/documents/qixvDocumentExports.h"
#include "viewer/documents/qixvDocumentInput.h"
#include "viewer/documents/qixvDocumentReview.h"
#include "viewer/documents/qixvDocumentWidgets.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/gui/qixvLensWidget.h"
#include "viewer/render/qixvTileRenderState.h"

#include <cmath>
#include <numbers>

namespace {

using namespace Rocket::Core::Input;

constexpr std::int32_t kCtrl = KM_CTRL;
constexpr std::int32_t kShift = KM_SHIFT;
constexpr std::int32_t kAlt = KM_ALT;
// The modifiers word carries these held-arrow bits beside the KM_ flags. UpdateArrowPan rebuilds
// the pan from them, so two arrows held together combine and opposite ones cancel.
constexpr std::int32_t kHeldLeft = 0x80;
constexpr std::int32_t kHeldRight = 0x100;
constexpr std::int32_t kHeldUp = 0x200;
constexpr std::int32_t kHeldDown = 0x400;

constexpr int kGridShown = 3;            // "grid" / "show"
constexpr int kInvertArrowKeys = 15;     // "navigation" / "invertarrowkeys"
constexpr int kInvertRotation = 16;      // "navigation" / "invertrotation"
constexpr int kFixedArrowKeys = 20;      // "navigation" / "fixedarrowkeys"
constexpr int kArrowKeyDistance = 21;    // "navigation" / "arrowkeydistance"
constexpr int kWidgetsShown = 53;        // "widgets" / "show"
constexpr int kMapShown = 70;            // "map" / "show"
constexpr int kAnnotationsShown = 72;    // "annotations" / "show"

constexpr float kArrowPanSpeed = 10.0f;  // pane pixels a frame
// Scale counts image units for one pane pixel, so zooming in divides by this step and zooming out
// multiplies by it.
constexpr float kZoomStep = 1.03f;
constexpr float kRotationRate = 1.5f;    // degrees a frame
// The magnification of key 0: so small that the zoom stops at the whole
// image.
constexpr float kWholeImageMagnification = 0.000001f;

// Where the view is going: the pending target while an animation runs,
// else where it is.
const qixPosition& TargetOrCurrent(const qixvNavigator& navigator)
{
  // Both conditions must hold before the destination is used. QuarterTurn relies on this to add a
  // further turn to one that is still running.
  return navigator.IsMoving() && navigator.IsDestinationValid() ? navigator.GetDestination()
                                                                 : navigator.GetPosition();
}

// |(a - b) / a| < 1 %, a being the position's value (equal values count as
// near even at 0).
bool Near(float a, float b)
{
  // Catches 0 against 0 before the division, which would give NaN and so compare as not near.
  if (a == b)
    return true;
  // The tolerance is relative to a: 100 against 100.5 gives 0.005 and is near, 100 against 102
  // gives 0.02 and is not. With a at 0 and b different the quotient is infinite, so the result is
  // false.
  return std::fabs((static_cast<double>(a) - b) / a) < 0.01;
}

// The keys' view of an image document: its exports, paste, review, focus
// and player, and the rights that its slide grants.
class ImageDocumentKeys final : public qixvToolPointer::KeyTarget {
 public:
  explicit ImageDocumentKeys(qixvImageDocument& document) : m_document(document) {}

  std::int32_t GetRights() override { return RightsOfImage(AsDocument(m_document).GetImage(false)); }
  void ExportImage(const qixString& target) override { ExportsOf(m_document).ExportImage(target, false); }
  void ExportAnnotations() override { ExportsOf(m_document).ExportAnnotations(); }
  void PasteAnnotation() override { AnnotationsOf(m_document).PasteAnnotation(""); }
  void OpenReviewSettings(bool startAtOnce) override { ReviewOf(m_document).OpenReviewSettings(nullptr, startAtOnce); }
  void StepFocus(std::int32_t delta) override { InputOf(m_document).StepFocus(delta); }
  void StepReviewPlayer(std::int32_t delta) override
  {
    qixvReviewPlayback& player = ReviewOf(m_document).GetPlayback();
    player.Seek(player.GetCurrentFrame() + delta, true);
  }
  // The lens widget's list, while the document has its widgets; it has no
  // scan overlay of its own yet.
  std::optional<std::vector<float>> GetLensMagnifications() override
  {
    // An absent list differs from an empty one: without the widget column LensZoom ignores the
    // digit keys, 0 included, while with an empty list key 0 still works.
    if (WidgetsOf(m_document).GetWidgetColumn() == nullptr) return std::nullopt;
    return qixvLensWidgetBase::GetLensMagnifications(NavigatorOf(m_document).GetLensMagnification());
  }
  void ToggleScanFocusPoints() override {}
  void RequestClose() override { RequestDocumentClose(m_document); }

 private:
  qixvImageDocument& m_document;
};

// Runs the action with the keys' view of the document (its image document
// first); nothing for a document that offers none.
template <typename Action>
void WithKeyTarget(qixvDocument* document, Action&& action)
{
  if (document == nullptr)
    return;
  // The swap comes before the casts below, so a document that wraps an image document has its keys
  // answered by that inner document.
  if (qixvDocument* image = document->GetImageDocument())
    document = image;
  // A document that implements KeyTarget itself answers directly and takes precedence over the
  // ImageDocumentKeys adapter.
  if (auto* target = dynamic_cast<qixvToolPointer::KeyTarget*>(document)) {
    action(*target);
    return;
  }
  if (auto* image = ToImageDocument(document)) {
    // The adapter lives on the stack for the length of the call, so an action must not keep a
    // pointer or reference to its target.
    ImageDocumentKeys keys(*image);
    action(keys);
  }
}

std::int32_t DigitOf(std::int32_t key)
{
  // Both digit ranges map to 0 to 9, so the main row and the numeric pad act alike; -1 tells
  // OnKeyDown to go on to its switch.
  if (key >= KI_0 && key <= KI_9)
    return key - KI_0;
  if (key >= KI_NUMPAD0 && key <= KI_NUMPAD9)
    return key - KI_NUMPAD0;
  return -1;
}

// The history commit: motion stops and the current entry is kept.
void CommitHistory(qixvNavigator& navigator)
{
  navigator.Stop(true);
  navigator.ReleaseHold();
}

// Key up of a held zoom or rotation key: the rate stops (with the
// synchroniser told) and any pending target is dropped.
void StopZoom(qixvNavigator& navigator)
{
  // The zoom rate is a factor, yet a standstill is set as 0 and not as 1. A locked navigator is
  // left untouched.
  if (!navigator.IsLocked())
    navigator.SetZoomRate(0.0f, 0.0f, false, {});
}

void StopRotation(qixvNavigator& navigator)
{
  if (!navigator.IsLocked())
    navigator.SetRotationRate(0.0f, 0.0f);
}

}  // namespace

std::int32_t qixvToolPointer::KeyTarget::RightsOfImage(qixImage* image)
{
  constexpr std::int32_t all = kExportImageRight | kCopyRight | kExportAnnotationsRight;
  // An image grants the three rights together or not at all. They are separate bits because
  // CopyOrExport tests them one by one, and another KeyTarget can grant them singly.
  return DeniesCopyAndExport(image) ? 0 : all;
}

qixvNavigator* qixvToolPointer::KeyNavigator() const
{
  // The active document is preferred, but if it has no navigator the document under the pointer
  // steps in. The result is null when neither offers one, and both key handlers then do nothing.
  qixvDocument* document = GetManager().GetActiveDocument();
  if (document == nullptr || document->GetPosition() == nullptr)
    document = GetManager().GetPointerDocument();
  return document != nullptr ? document->GetPosition() : nullptr;
}

bool qixvToolPointer::ReadKeyFlag(int id, bool fallback) const
{
  return m_readFlag ? m_readFlag(id, fallback) : fallback;
}

void qixvToolPointer::ToggleKeySetting(int id)
{
  if (keySettings == nullptr)
    return;
  try {
    const qixVariant value = keySettings->GetSetting(id);
    // A null value counts as off, so the first toggle writes true; a stored true becomes false.
    keySettings->SetSetting(id, qixVariant(!(!value.IsNull() && value.GetBool())));
  } catch (const qixException&) {
    // A setting this view does not register: nothing to toggle.
  }
}

// The navigator can belong to the pointer document while the commands sent through WithKeyTarget
// mostly go to the active one. With no navigator the keys are ignored, even those that would not
// use it.
void qixvToolPointer::OnKeyDown(std::int32_t key, std::int32_t modifiers)
{
  qixvNavigator* navigator = KeyNavigator();
  if (navigator == nullptr)
    return;
  qixvToolManager& manager = GetManager();
  qixvDocument* active = manager.GetActiveDocument();
  const bool ctrl = (modifiers & kCtrl) != 0;
  const bool shift = (modifiers & kShift) != 0;
  const bool alt = (modifiers & kAlt) != 0;

  // Digits are taken before the switch and whatever modifiers are down.
  if (const std::int32_t digit = DigitOf(key); digit >= 0) {
    LensZoom(*navigator, digit);
    return;
  }
  switch (key) {
    case KI_SPACE:
      FitSubRegionOrImage(*navigator);
      return;
    case KI_A:
      ToggleKeySetting(kAnnotationsShown);
      // The flag is read after the toggle, so an edit in progress ends when the annotations have
      // just been hidden, not when they are shown again.
      if (!ReadKeyFlag(kAnnotationsShown, true) && manager.GetCurrentState() != nullptr)
        EndAnnotationEdit();
      return;
    case KI_C:
    case KI_E:
      CopyOrExport(key, modifiers);
      return;
    case KI_F:
      if (alt) {
        // The commit comes before the jump and is made even on a locked navigator; the lock
        // prevents just the half turn itself.
        CommitHistory(*navigator);
        if (!navigator->IsLocked()) {
          qixPosition turned = navigator->GetPosition();
          turned.angle = NormalizeAngle(turned.angle + 180.0f);
          navigator->JumpTo(turned, false);
        }
      } else if (ctrl && shift) {
        WithKeyTarget(active, [](KeyTarget& target) { target.ToggleScanFocusPoints(); });
      }
      return;
    case KI_G:
      if (ctrl)
        ToggleKeySetting(kGridShown);
      return;
    case KI_M:
      if (alt)
        CommitHistory(*navigator);
      else
        ToggleKeySetting(kMapShown);
      return;
    case KI_Q:
      if (qixvTileRenderState* state = active != nullptr ? active->GetRenderState() : nullptr) {
        // The lock spans both the read and the write, so the flag cannot change between them under
        // another holder of the lock.
        qixScopedLock lock(state->GetLock());
        state->SetDebugTileGrid(!state->GetDebugTileGrid());
      }
      return;
    case KI_R:
      QuarterTurn(*navigator, modifiers);
      return;
    case KI_T:
      ToggleKeySetting(kWidgetsShown);
      return;
    case KI_V:
      if (!ctrl) {
        WithKeyTarget(active, [shift](KeyTarget& target) { target.OpenReviewSettings(shift); });
      } else if (manager.GetCurrentState() == nullptr) {
        // Pasting prefers the document under the pointer, falling back to the active one, and is
        // skipped while an annotation state is current.
        qixvDocument* pointer = manager.GetPointerDocument();
        WithKeyTarget(pointer != nullptr ? pointer : active, [](KeyTarget& target) { target.PasteAnnotation(); });
      }
      return;
    case KI_W:
    case KI_OEM_5:
      UserTookOver(*navigator);
      // An elevation of exactly 0 tilts to -90; any other value returns to 0, so pressing again
      // midway, at -37 for example, brings the view back level.
      navigator->AnimateElevation(navigator->GetPosition().elevation == 0.0f ? -90.0f : 0.0f, 20);
      return;
    case KI_OEM_PLUS:
    case KI_ADD:
    case KI_OEM_MINUS:
    case KI_SUBTRACT: {
      const float rate = key == KI_OEM_PLUS || key == KI_ADD ? 1.0f / kZoomStep : kZoomStep;
      // An auto-repeated key stops here, before UserTookOver. The exact comparison works because
      // the same constants produce the rate on each press. Changing from plus to minus gives a
      // different factor and replaces the running rate.
      if (navigator->GetZoomRate() == rate)
        return;
      UserTookOver(*navigator);
      if (!navigator->IsLocked())
        navigator->SetZoomRate(rate, 0.0f, false, {});
      return;
    }
    case KI_OEM_4:
    case KI_OEM_6:
      WithKeyTarget(active, [key](KeyTarget& target) { target.StepReviewPlayer(key == KI_OEM_4 ? -1 : 1); });
      return;
    case KI_BACK:
    case KI_BROWSER_BACK:
      // With Ctrl the jump back is complete on key down. Without it a held step begins, which
      // OnKeyUp must end.
      if (ctrl)
        navigator->HistoryBackToMark();
      else
        navigator->BeginHistoryBack();
      return;
    case KI_TAB:
      StepSubRegion(shift);
      return;
    case KI_ESCAPE:
      // Escape closes at most one thing per press: a current annotation state is ended first, and
      // the document is asked to close when there is none.
      if (manager.GetCurrentState() != nullptr)
        EndAnnotationEdit();
      else
        WithKeyTarget(active, [](KeyTarget& target) { target.RequestClose(); });
      return;
    case KI_PRIOR:
    case KI_NEXT:
      WithKeyTarget(active, [key](KeyTarget& target) { target.StepFocus(key == KI_PRIOR ? 1 : -1); });
      return;
    case KI_LEFT:
    case KI_RIGHT:
    case KI_UP:
    case KI_DOWN:
      ArrowKeyDown(*navigator, key, modifiers);
      return;
    case KI_LCONTROL:
    case KI_LMENU:
      // With Ctrl or Alt in the modifiers the pan computes to zero, so arrows already held stop
      // moving the view. Rotation then waits for the next arrow key down.
      UpdateArrowPan(modifiers);
      StopRotation(*navigator);
      return;
    default:
      return;
  }
}

void qixvToolPointer::OnKeyUp(std::int32_t key, std::int32_t modifiers)
{
  qixvNavigator* navigator = KeyNavigator();
  if (navigator == nullptr)
    return;
  switch (key) {
    case KI_OEM_PLUS:
    case KI_ADD:
    case KI_OEM_MINUS:
    case KI_SUBTRACT:
      StopZoom(*navigator);
      return;
    case KI_BACK:
    case KI_BROWSER_BACK:
      // Only a held step ends here: after Ctrl+Backspace has already gone
      // back to the kept view, the release must not start another step.
      if (navigator->GetBackStep() >= 0)
        navigator->EndHistoryBack();
      return;
    case KI_LEFT:
    case KI_RIGHT:
    case KI_LCONTROL:
    case KI_LMENU:
      // The pan is recomputed, not just cleared: if Right is still held when Left goes up, the
      // view goes on to the right. Releasing Ctrl or Alt likewise lets held arrows pan again.
      UpdateArrowPan(modifiers);
      StopRotation(*navigator);
      return;
    case KI_UP:
    case KI_DOWN:
      UpdateArrowPan(modifiers);
      if (!navigator->IsLocked())
        navigator->SetElevationRate(0.0f, 0.0f);
      return;
    default:
      return;
  }
}

void qixvToolPointer::UpdateArrowPan(std::int32_t modifiers)
{
  // With fixed arrow keys ArrowKeyDown moves the view in steps, so no pan velocity is set here.
  if (ReadKeyFlag(kFixedArrowKeys, false))
    return;
  qixvNavigator* navigator = KeyNavigator();
  if (navigator == nullptr)
    return;
  const bool shift = (modifiers & kShift) != 0;
  const bool turning = (modifiers & (kCtrl | kAlt)) != 0;
  // The value a serves left and up, b right and down. Shift doubles both: Left with Up and Shift
  // gives (-20, -20), and Left with Right gives 0 across.
  const float a = turning ? 0.0f : (shift ? -2.0f : -1.0f);
  const float b = -a;
  qixPointF pan{(((modifiers & kHeldLeft) != 0 ? a : 0.0f) + ((modifiers & kHeldRight) != 0 ? b : 0.0f)) *
                    kArrowPanSpeed,
                (((modifiers & kHeldUp) != 0 ? a : 0.0f) + ((modifiers & kHeldDown) != 0 ? b : 0.0f)) *
                    kArrowPanSpeed};
  if (ReadKeyFlag(kInvertArrowKeys, false))
    pan = {-pan.x, -pan.y};
  const qixPosition& position = navigator->GetPosition();
  // The mirror flip belongs to the pane's horizontal axis, so it must be applied before the pan is
  // rotated into image directions; swapping the two steps would send a turned, mirrored view the
  // wrong way.
  if (position.mirror)
    pan.x = -pan.x;
  pan = RotatePoint(pan, {0.0f, 0.0f}, position.angle);
  const qixPointF current = navigator->GetPanVelocity();
  // Leaving here when nothing changes keeps auto-repeated keys, and releases that had no pan to
  // stop, from calling UserTookOver.
  if (current.x == pan.x && current.y == pan.y)
    return;
  UserTookOver(*navigator);
  if (!navigator->IsLocked())
    navigator->SetPanVelocity(pan, {0.0f, 0.0f});
}

void qixvToolPointer::ArrowKeyDown(qixvNavigator& navigator, std::int32_t key, std::int32_t modifiers)
{
  const bool horizontal = key == KI_LEFT || key == KI_RIGHT;
  const qixPosition& position = navigator.GetPosition();
  if ((modifiers & (kCtrl | kAlt)) != 0) {
    // Up and Down do not rotate: the call sees the Ctrl or Alt bit and brings the pan to zero.
    if (!horizontal) {
      UpdateArrowPan(modifiers);
      return;
    }
    // The inverted setting and a mirrored view each flip the sign, so together they cancel out.
    float rate = (key == KI_LEFT ? 1.0f : -1.0f) * kRotationRate;
    if (ReadKeyFlag(kInvertRotation, false))
      rate = -rate;
    if (position.mirror)
      rate = -rate;
    // The navigator is given the negated rate, so the check for a repeated key has to compare with
    // -rate as well: plain Left computes 1.5 and sets -1.5.
    if (navigator.GetRotationRate() == -rate)
      return;
    UserTookOver(navigator);
    navigator.SetRotationRate(-rate, 0.0f);
    return;
  }
  if (!ReadKeyFlag(kFixedArrowKeys, false)) {
    UpdateArrowPan(modifiers);
    return;
  }
  // One step of a whole view (times the step distance) in the key's
  // direction.
  const qixvRect& view = navigator.GetViewRect();
  const float width = static_cast<float>(view.Width());
  const float height = static_cast<float>(view.Height());
  qixPointF step = key == KI_LEFT    ? qixPointF{-width, 0.0f}
                   : key == KI_RIGHT ? qixPointF{width, 0.0f}
                   : key == KI_UP    ? qixPointF{0.0f, -height}
                                     : qixPointF{0.0f, height};
  if (ReadKeyFlag(kInvertArrowKeys, false))
    step = {-step.x, -step.y};
  if (position.mirror)
    step.x = -step.x;
  step = RotatePoint(step, {0.0f, 0.0f}, position.angle);
  const qixPointF velocity = navigator.GetPanVelocity();
  // A zero velocity has no direction, and atan2 would report it as 0 degrees, so the comparison is
  // made only for a moving view.
  if (velocity.x != 0.0f || velocity.y != 0.0f) {
    // A key repeated while the view already flies that way changes nothing.
    const double degrees = 180.0 / std::numbers::pi;
    double difference = (std::atan2(velocity.y, velocity.x) - std::atan2(step.y, step.x)) * degrees;
    // Brings the difference into 0 to 360, where equal directions lie near either end: 179.5
    // against -179.5 gives 359, and the reverse gives 1. Both count as the same way.
    difference = std::fmod(difference + 720.0, 360.0);
    if (difference < 2.0 || difference > 358.0)
      return;
  }
  float distance = 1.0f;
  if (keySettings != nullptr) {
    try {
      const qixVariant value = keySettings->GetSetting(kArrowKeyDistance);
      if (!value.IsNull())
        distance = static_cast<float>(value.GetDouble());
    } catch (const qixException&) {
      // Not registered: the default step.
    }
  }
  UserTookOver(navigator);
  // The step is in pane pixels and the scale turns it into image units: a view 1000 wide at scale
  // 4 with distance 0.5 moves 2000 units. The scale itself is kept.
  navigator.MoveAndZoomTo({position.x + step.x * distance * position.scale,
                           position.y + step.y * distance * position.scale},
                          position.scale, 30);
}

void qixvToolPointer::FitSubRegionOrImage(qixvNavigator& navigator)
{
  qixvSubRegions& regions = GetManager().subRegions;
  const std::int32_t selected = regions.GetSelected();
  UserTookOver(navigator);
  // The selection is -1 when no region is selected, and the upper bound guards the index; in
  // either case the whole image is fitted.
  if (selected >= 0 && static_cast<std::size_t>(selected) < regions.GetRegions().size()) {
    const qixRect& r = regions.GetRegions()[static_cast<std::size_t>(selected)];
    const float fit = navigator.FitScale({r.right - r.left, r.bottom - r.top});
    const qixPosition& now = navigator.GetPosition();
    const auto cx = static_cast<std::int32_t>(qixRounding::RoundHalfAway(now.x));
    const auto cy = static_cast<std::int32_t>(qixRounding::RoundHalfAway(now.y));
    const bool inside = cx >= r.left && cx < r.right && cy >= r.top && cy < r.bottom;
    // The region is the goal if the view's centre lies in it and the zoom is at least as close as
    // the fit, or if the chosen flag is set, which works from anywhere.
    if ((inside && now.scale <= fit) || regions.WasChosen()) {
      const qixPosition& target = TargetOrCurrent(navigator);
      regions.SetChosen(true);
      const qixPointF centre{static_cast<float>(qixRounding::RoundHalfAway((r.left + r.right) / 2.0)),
                             static_cast<float>(qixRounding::RoundHalfAway((r.top + r.bottom) / 2.0))};
      // Makes the key alternate. From inside the region the first press fits it and clears the
      // flag. The next finds the view already there, falls through to the whole image and sets the
      // flag, and that flag leads the third press back to the region.
      if (!(Near(target.scale, fit) && Near(target.x, centre.x) && Near(target.y, centre.y))) {
        navigator.MoveTo(centre, fit, 0.0f, 30);
        regions.SetChosen(false);
        return;
      }
    }
  }
  navigator.MoveTo({0.0f, 0.0f}, navigator.ImageFitScale(), 0.0f, 30);
  regions.SetChosen(selected != -1);
}

void qixvToolPointer::LensZoom(qixvNavigator& navigator, std::int32_t digit)
{
  // Stays empty when no key target exists or the target offers no list, and the key then does
  // nothing.
  std::optional<std::vector<float>> lenses;
  WithKeyTarget(GetManager().GetActiveDocument(),
                [&lenses](KeyTarget& target) { lenses = target.GetLensMagnifications(); });
  if (!lenses)
    return;
  float magnification = kWholeImageMagnification;
  if (digit != 0) {
    // Digit n takes entry n - 1, so key 5 with four lenses has no effect.
    if (lenses->size() < static_cast<std::size_t>(digit))
      return;
    magnification = (*lenses)[static_cast<std::size_t>(digit - 1)];
    // A button without a magnification zooms nowhere.
    if (!(magnification > 0.0f))
      return;
  }
  float objective = navigator.GetLensMagnification();
  // An unknown objective counts as 1, which makes the scale simply the inverse of the
  // magnification.
  if (objective == 0.0f)
    objective = 1.0f;
  UserTookOver(navigator);
  // An objective of 40 and a magnification of 10 give scale 4. Key 0 divides by the tiny constant
  // instead and asks for a huge scale.
  navigator.ZoomTo(objective / magnification, 30, true);
}

void qixvToolPointer::QuarterTurn(qixvNavigator& navigator, std::int32_t modifiers)
{
  // The angle is taken before UserTookOver, so a second press during a turn to 90 counts on from
  // 90 and not from the angle reached so far.
  const float angle = TargetOrCurrent(navigator).angle;
  const double quarters = qixRounding::RoundHalfAway(angle / 90.0);
  UserTookOver(navigator);
  // Off a quarter, the key just straightens the view to the nearest one, whatever the modifiers:
  // 130 goes to 90. Rounding to whole degrees first lets 89.8 pass as 90, so that view turns on to
  // the next quarter.
  if (std::fmod(qixRounding::RoundHalfAway(angle), 90.0) != 0.0) {
    navigator.RotateTo(static_cast<float>(quarters * 90.0), 15, 0);
    return;
  }
  bool backwards = ReadKeyFlag(kInvertRotation, false);
  if (navigator.GetPosition().mirror)
    backwards = !backwards;
  // Ctrl and Shift together reverse once, as either does alone. The setting, the mirror and this
  // reversal each flip the direction, so two of them cancel.
  if ((modifiers & (kCtrl | kShift)) != 0)
    backwards = !backwards;
  const std::int32_t direction = backwards ? -1 : 1;
  // The target is not wrapped: from 270 forwards it is 360, and from 0 backwards it is -90, with
  // the direction passed alongside.
  navigator.RotateTo(static_cast<float>((quarters + direction) * 90.0), 30, direction);
}

void qixvToolPointer::StepSubRegion(bool backwards)
{
  qixvToolManager& manager = GetManager();
  const auto count = static_cast<std::int32_t>(manager.subRegions.GetRegions().size());
  // Without sub-regions the key moves between files instead, if the view has set the hook.
  if (count == 0) {
    if (openNeighbourFile)
      openNeighbourFile(backwards);
    return;
  }
  // The selection runs through a ring in which -1, no region, is one of the stops. With three
  // regions, forwards gives 0, 1, 2, -1, 0; backwards from -1 computes -2, which wraps to 2.
  std::int32_t next = manager.subRegions.GetSelected() + (backwards ? -1 : 1);
  if (next >= count)
    next = -1;
  else if (next < -1)
    next = count - 1;
  manager.subRegions.Select(manager, next, true);
}

void qixvToolPointer::CopyOrExport(std::int32_t key, std::int32_t modifiers)
{
  const bool ctrl = (modifiers & kCtrl) != 0;
  const bool alt = (modifiers & kAlt) != 0;
  WithKeyTarget(GetManager().GetActiveDocument(), [&](KeyTarget& target) {
    const std::int32_t rights = target.GetRights();
    if (key == KI_C) {
      if (ctrl && (rights & KeyTarget::kCopyRight) != 0)
        target.ExportImage("|clipboard|");
      return;
    }
    // A missing image right does not end the call, so E with both Ctrl and Alt can still export
    // the annotations if that right is granted.
    if (ctrl && (rights & KeyTarget::kExportImageRight) != 0) {
      target.ExportImage("");
      return;
    }
    if (alt && (rights & KeyTarget::kExportAnnotationsRight) != 0)
      target.ExportAnnotations();
  });
}
