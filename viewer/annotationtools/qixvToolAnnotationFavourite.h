#pragma once
// qixvToolAnnotationFavourite: places copies of a favourite annotation (a
// saved "qixviewstate" template of the view's favourites manager). On
// activation a copy is made in the image document under the pointer (else
// the active one) and follows the pointer; a left click puts it down, and
// a sticky tool lets the next copy follow at once. Any other click drops the
// copy and returns to the pointer tool. Every other event goes to the
// pointer tool, which carries the following copy.
//
// The copy is the manager's current state (BeginPlacement with
// movesWithPointer) until it is placed through the document's
// AddAnnotation (details flag set, no details window). The favourites
// manager is found through the tool manager it is attached to
// (qixvAnnotationFavouritesManager::Of).
//
// Main thread only.
#include "annotations/qixAnnotationTransform.h"
#include "foundation/qixXmlDocument.h"
#include "viewer/annotationtools/qixvTool.h"

#include <functional>
#include <memory>
#include <optional>

class qixvAnnotationFavouritesManager;
class qixvState;

// The parameters of a switch to the favourite tool. The document is
// borrowed from the favourites manager (null when a toolbar button chose
// the favourite: the button id then names the tool); the favourite id is
// the manager's, never a list position.
class qixvToolAnnoationFavouriteConstructParams final : public qixvToolConstructParams {
 public:
  qixvToolAnnoationFavouriteConstructParams(const qixXmlDocument* document_, const qixString& buttonId_,
                                            std::int32_t favouriteId_)
      : document(document_), buttonId(buttonId_), favouriteId(favouriteId_)
  {
  }
  const qixXmlDocument* document = nullptr;
  qixString buttonId;
  std::int32_t favouriteId = -1;
};

class qixvToolAnnotationFavourite final : public qixvTool {
 public:
  // showAnnotations turns the setting "annotations" / "show" on (may be
  // empty); it runs whenever a copy is made.
  explicit qixvToolAnnotationFavourite(qixvToolManager& manager, std::function<void()> showAnnotations = {});

  // With parameters: the tool's name and favourite id from them, then a
  // copy of that favourite follows the pointer (any copy following before
  // is deleted). Without: a new copy of the favourite kept from before. A
  // favourite the manager no longer has places nothing.
  void Activate(std::int32_t reserved, qixvToolConstructParams* params) override;
  // A following copy is dropped.
  void Deactivate(std::int32_t reserved) override;
  void Reactivate(qixvToolConstructParams* params) override { Activate(0, params); }
  std::int32_t GetToolId() const override { return qixvToolFavouriteId; }

  void OnWheel(const qixPoint& panePoint, const qixPointF& imagePoint, std::int32_t wheelDelta,
               std::int32_t modifiers, bool anchored) override;
  // Moves, presses, releases and drags are the pointer tool's.
  qixvTool* GetPassOnTool(std::int32_t kind) const override;
  // Left: PlaceFavourite; any other button: the pointer tool (the copy is
  // dropped on the way).
  void OnClick(const qixvPointerEvent& event) override;
  void OnKeyDown(std::int32_t key, std::int32_t modifiers) override;
  void OnKeyUp(std::int32_t key, std::int32_t modifiers) override;

  // Puts the following copy into its document; a sticky tool then lets the
  // next copy follow, else the pointer tool becomes current.
  void PlaceFavourite();

  // The favourite's id in the manager; -1 before the first activation.
  std::int32_t GetFavouriteIndex() const { return m_favouriteIndex; }

  // A copy of the template for the image document: the element read with
  // the document's transform, turned by the view angle minus the template's
  // "angle", centred on the point, without identifier. Null when the
  // element holds no annotation the viewer draws. Throws the reading errors
  // of the annotation model (size and nesting limits, malformed values).
  static std::unique_ptr<qixvState> MakeCopy(const qixXmlNode* element, const qixAnnotationTransform& transform,
                                             float viewAngle, const std::optional<qixPointF>& centre);

 private:
  qixvTool* PointerTool() const;
  qixvAnnotationFavouritesManager* Favourites() const;
  // Deletes any following copy, then makes a new one of the favourite.
  void BeginCopy();

  std::int32_t m_favouriteIndex = -1;
  std::function<void()> m_showAnnotations;
};
