/*
 * Reads a saved annotation template, turns it to suit the view and lets the copy follow the
 * pointer until a click places or drops it. Activate takes over the favourite's id and name, then
 * BeginCopy builds a copy with MakeCopy and gives it to the tool manager through BeginPlacement.
 * From there the manager holds the copy as its current state, and this tool keeps just the id from
 * which the next one can be made. PlaceFavourite commits the copy and either starts another, when
 * the tool is sticky, or switches to the pointer tool.
 */
#include "viewer/annotationtools/qixvToolAnnotationFavourite.h"

#include "annotations/qixAnnotationState.h"
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "viewer/annotations/qixvAnnotationHost.h"
#include "viewer/documents/qixvDocumentAnnotations.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/annotationtools/qixvAnnotationFavourites.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/documents/qixvNavigator.h"

#include <cmath>
#include <utility>

qixvToolAnnotationFavourite::qixvToolAnnotationFavourite(qixvToolManager& manager,
                                                         std::function<void()> showAnnotations)
    : qixvTool(manager), m_showAnnotations(std::move(showAnnotations))
{
}

qixvTool* qixvToolAnnotationFavourite::PointerTool() const { return GetManager().GetTool(qixvToolPointerId); }

qixvAnnotationFavouritesManager* qixvToolAnnotationFavourite::Favourites() const
{
  return qixvAnnotationFavouritesManager::Of(&GetManager());
}

std::unique_ptr<qixvState> qixvToolAnnotationFavourite::MakeCopy(const qixXmlNode* element,
                                                                const qixAnnotationTransform& transform,
                                                                float viewAngle,
                                                                const std::optional<qixPointF>& centre)
{
  if (element == nullptr)
    return nullptr;
  // Printed and read back through the model's size and nesting checks, as
  // any annotation text from outside is.
  float templateAngle = 0.0f;
  // The parser also hands back the template's own angle, which the rotation below needs.
  std::unique_ptr<qixAnnotationState> model =
      ParseAnnotationStateText(PrintXmlNode(element), transform, &templateAngle);
  if (!model)
    return nullptr;
  auto state = std::make_unique<qixvState>(std::move(*model));
  qixvAnnotation* annotation = state->GetViewerAnnotation();
  if (annotation == nullptr)
    return nullptr;
  // A template angle that is no number would turn every vertex into one.
  const float rotation = viewAngle - templateAngle;
  // A template angle of 30 in a view at 90 gives a turn of 60. Equal angles need no call.
  if (std::isfinite(rotation) && rotation != 0.0f)
    annotation->Rotate(rotation);
  // Moving comes after turning, so the copy ends on the given point whatever the rotation did to
  // its position. Without a point it stays where the template puts it.
  if (centre)
    annotation->MoveTo(*centre);
  // Copies of one template would otherwise all carry the template's identifier.
  state->SetIdentifier(qixString());
  state->SetLocalIdentifier(false);
  return state;
}

void qixvToolAnnotationFavourite::Activate(std::int32_t, qixvToolConstructParams* params)
{
  // Null parameters fail the cast, so the name and id from the last activation stay in use.
  if (auto* p = dynamic_cast<qixvToolAnnoationFavouriteConstructParams*>(params)) {
    // The button id is the name unless the document below yields an element.
    name = p->buttonId;
    const qixXmlNode* element = p->document != nullptr ? FindXmlElement(p->document, "") : nullptr;
    if (element != nullptr) {
      qixString icon;
      try {
        // A throwaway state, read with a default transform just to learn the icon class; the copy
        // to be placed is made separately in BeginCopy.
        const qixvState shape(element, qixAnnotationTransform{});
        if (const qixAnnotation* annotation = shape.GetAnnotation())
          icon = annotation->GetIconClass();
      } catch (const qixException&) {
        // A template the model cannot read names no icon; BeginCopy skips it.
      }
      // Without an icon, favourite 7 is named "tfaveannotation-7".
      name = FormatString("tfaveannotation%s-%d", icon.c_str(), p->favouriteId);
    }
    m_favouriteIndex = p->favouriteId;
  }
  BeginCopy();
}

void qixvToolAnnotationFavourite::BeginCopy()
{
  qixvAnnotationFavouritesManager* favourites = Favourites();
  const qixvAnnotationFavourite* favourite =
      favourites != nullptr ? favourites->FindFavourite(m_favouriteIndex) : nullptr;
  if (favourite == nullptr)
    return;
  qixvToolManager& manager = GetManager();
  // A copy still following is given up first, so two never follow at once.
  if (manager.GetCurrentState() != nullptr)
    manager.BeginPlacement(nullptr, false, nullptr);
  qixvDocument* document = manager.GetImageDocument(true);
  auto* host = GetAnnotationHost(document);
  if (host == nullptr)
    return;
  const qixvNavigator* navigator = document->GetPosition();
  const float viewAngle = navigator != nullptr ? navigator->GetPosition().angle : 0.0f;
  std::unique_ptr<qixvState> copy;
  try {
    // Reading the template can throw. The failure is logged and ends the attempt, so a malformed
    // favourite does not carry an exception into the event handling.
    copy = MakeCopy(favourite->GetElement(), host->GetAnnotationTransform(), viewAngle,
                    manager.GetPointerImagePoint(false, false));
  } catch (const qixException& e) {
    LogMessage("Favourite annotation " + std::to_string(m_favouriteIndex) + " not placed: " + e.GetMessage());
    return;
  }
  if (!copy)
    return;
  // Runs only once a copy exists, so a favourite that cannot be read does not change the setting.
  if (m_showAnnotations)
    m_showAnnotations();
  // Ownership passes to the manager here, and the local pointer is empty afterwards.
  manager.BeginPlacement(std::move(copy), true, document);
}

void qixvToolAnnotationFavourite::Deactivate(std::int32_t)
{
  // Applies when the tool is left with a copy still following, as after a click with another
  // button.
  if (GetManager().GetCurrentState() != nullptr)
    EndAnnotationEdit();
}

void qixvToolAnnotationFavourite::PlaceFavourite()
{
  // There may be no copy, for example when the template could not be read. The click then still
  // counts: a sticky tool tries again and any other returns to the pointer tool.
  if (GetManager().GetCurrentState() != nullptr)
    CommitPlacement(true, true);
  if (!sticky) {
    GetManager().SetTool(qixvToolPointerId, nullptr, true);
    return;
  }
  BeginCopy();
}

qixvTool* qixvToolAnnotationFavourite::GetPassOnTool(std::int32_t kind) const
{
  // Clicks and double clicks are this tool's (a double click does nothing).
  return kind == qixvMouseClick || kind == qixvMouseDoubleClick ? nullptr : PointerTool();
}

void qixvToolAnnotationFavourite::OnClick(const qixvPointerEvent& event)
{
  if (event.button == 0)
    PlaceFavourite();
  else
    GetManager().SetTool(qixvToolPointerId, nullptr, true);
}

void qixvToolAnnotationFavourite::OnWheel(const qixPoint& panePoint, const qixPointF& imagePoint,
                                          std::int32_t wheelDelta, std::int32_t modifiers, bool anchored)
{
  PointerTool()->OnWheel(panePoint, imagePoint, wheelDelta, modifiers, anchored);
}

void qixvToolAnnotationFavourite::OnKeyDown(std::int32_t key, std::int32_t modifiers)
{
  PointerTool()->OnKeyDown(key, modifiers);
}

void qixvToolAnnotationFavourite::OnKeyUp(std::int32_t key, std::int32_t modifiers)
{
  PointerTool()->OnKeyUp(key, modifiers);
}
