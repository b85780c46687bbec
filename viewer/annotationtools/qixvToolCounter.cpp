/*
 * Puts a count mark on the image for a left or right click, each button having its own class.
 * Activate turns counting on; Deactivate and EndCounting both turn it off, and the one that finds
 * it on runs the endCounting callback, so a session ends once. PlaceCount sends a mark through the
 * manager's placement, draws it and commits it in one call, so no mark is left following the
 * pointer between clicks.
 */
#include "viewer/annotationtools/qixvToolCounter.h"

#include "annotations/qixBitmapAnnotation.h"
#include "foundation/qixColor.h"
#include "viewer/annotations/qixvAnnotationHost.h"
#include "viewer/documents/qixvDocumentAnnotations.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/documents/qixvNavigator.h"

#include <memory>
#include <utility>

namespace {

constexpr std::int32_t kEscapeKey = 81;

}  // namespace

qixvToolCounter::qixvToolCounter(qixvToolManager& manager, std::function<void()> showAnnotations)
    : qixvTool(manager), m_showAnnotations(std::move(showAnnotations))
{
  name = "counter";
}

qixvTool* qixvToolCounter::PointerTool() const
{
  return GetManager().GetTool(qixvToolPointerId);
}

void qixvToolCounter::Activate(std::int32_t, qixvToolConstructParams*)
{
  counting = true;
  if (m_showAnnotations)
    m_showAnnotations();
}

void qixvToolCounter::Deactivate(std::int32_t)
{
  // After EndCounting the flag is already off, so the tool switch it makes does not run the
  // callback again.
  if (!counting)
    return;
  counting = false;
  if (endCounting)
    endCounting();
}

void qixvToolCounter::EndCounting()
{
  if (!counting)
    return;
  // Cleared before the callback and the tool switch, so a Deactivate reached from either returns
  // at once.
  counting = false;
  if (endCounting)
    endCounting();
  // The callback may already have switched to the pointer tool.
  if (GetManager().GetCurrentToolId() != qixvToolPointerId)
    GetManager().SetTool(qixvToolPointerId, nullptr, true);
}

void qixvToolCounter::OnWheel(const qixPoint& panePoint, const qixPointF& imagePoint, std::int32_t wheelDelta,
                              std::int32_t modifiers, bool anchored)
{
  PointerTool()->OnWheel(panePoint, imagePoint, wheelDelta, modifiers, anchored);
}

qixvTool* qixvToolCounter::GetPassOnTool(std::int32_t kind) const
{
  // Clicks and double clicks are this tool's (a double click does nothing).
  return kind == qixvMouseClick || kind == qixvMouseDoubleClick ? nullptr : PointerTool();
}

void qixvToolCounter::OnClick(const qixvPointerEvent& event)
{
  if (event.button == 0)
    PlaceCount(event.image, leftClass);
  else if (event.button == 1)
    PlaceCount(event.image, rightClass);
}

void qixvToolCounter::OnKeyDown(std::int32_t key, std::int32_t modifiers)
{
  // The press of this key is held back because its release ends the counting; the pointer tool
  // sees neither half.
  if (key != kEscapeKey)
    PointerTool()->OnKeyDown(key, modifiers);
}

void qixvToolCounter::OnKeyUp(std::int32_t key, std::int32_t modifiers)
{
  if (key == kEscapeKey)
    EndCounting();
  else
    PointerTool()->OnKeyUp(key, modifiers);
}

bool qixvToolCounter::PlaceCount(const qixPointF& imagePoint, std::int32_t classIndex)
{
  // A class index outside the icon table is refused before anything is created, so a button can be
  // left without a class by giving it -1.
  if (classIndex < 0 || classIndex >= static_cast<std::int32_t>(kClassIcons.size()))
    return false;
  qixvToolManager& manager = GetManager();
  qixvDocument* document = manager.GetImageDocument(false);
  auto* host = GetAnnotationHost(document);
  if (host == nullptr)
    return false;
  const qixAnnotationTransform transform = host->GetAnnotationTransform();
  // The scale comes from the document under the pointer, then from the target document, and stays
  // 1 when neither has a position.
  float scale = 1.0f;
  qixvDocument* pointer = manager.GetPointerDocument();
  if (pointer != nullptr && pointer->GetPosition() != nullptr)
    scale = pointer->GetPosition()->GetPosition().scale;
  else if (document->GetPosition() != nullptr)
    scale = document->GetPosition()->GetPosition().scale;

  auto mark = std::make_unique<qixCountAnnotation>(transform);
  mark->SetMeasureType(0);
  mark->SetIcon(kClassIcons[static_cast<std::size_t>(classIndex)]);
  auto state = std::make_unique<qixvState>(imagePoint, scale, transform, std::move(mark));
  // Taken before the state is moved into the manager, since the local pointer is null after that.
  qixAnnotation* annotation = state->GetAnnotation();
  manager.BeginPlacement(std::move(state), true, document);
  if (annotation != nullptr) {
    // Drawing starts and ends at once, which completes the mark without a drag. The clicked point
    // is used when the manager has no pointer position to give.
    annotation->StartDrawing(GetPointerImagePoint(false, true).value_or(imagePoint), qixColor(1.0f, 1.0f, 1.0f),
                             false);
    annotation->EndDrawing();
  }
  // The state is fetched back from the manager, its owner now, and the view is stored before the
  // commit so that the committed mark carries it.
  if (qixvState* placed = manager.GetCurrentState())
    StoreViewInState(*placed);
  CommitPlacement(true, false);
  return true;
}
