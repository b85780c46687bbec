#pragma once
// The input handling of an image document: the pointer's position in
// image coordinates recorded with the view's tool host, the event passed
// to the current tool (or the document's own pan and zoom tool when the
// view has no tools), right-button drags made from mouse moves, and the
// focus-plane commands. The document owns one and passes its pointer, wheel
// and key events here. Main thread only.
#include "foundation/qixGeometry.h"

#include <cstdint>
#include <memory>

namespace Rocket::Core {
class Event;
}
class qixvImageDocument;
class qixvImageDocumentPanTool;
class qixvImageTool;
class qixvImageToolHost;
struct qixvPointerRecords;

class qixvDocumentInput {
 public:
  explicit qixvDocumentInput(qixvImageDocument& document);
  ~qixvDocumentInput();
  qixvDocumentInput(const qixvDocumentInput&) = delete;
  qixvDocumentInput& operator=(const qixvDocumentInput&) = delete;

  void OnMouseEvent(std::int32_t kind, const qixPoint& pane, std::int32_t button, std::int32_t modifiers);
  void OnMouseWheel(const qixPoint& pane, std::int32_t delta, std::int32_t modifiers);
  void OnKey(std::int32_t kind, std::int32_t key, std::int32_t modifiers);

  // The view's tool host (null without one).
  qixvImageToolHost* GetToolHost() const;
  // The pointer records of the view's tool host, or the process's own.
  qixvPointerRecords& GetPointerRecords() const;
  // The pane point in image pixels from the centre, by the current view.
  qixPointF ToImagePoint(const qixPoint& pane) const;
  // The event's "mouse_x", "mouse_y" less the image area's border-box
  // offset, truncated.
  qixPoint GetMousePosition(Rocket::Core::Event& event) const;

  // ---- Focus planes
  // Steps the plane (clamped to the list; silent at the ends).
  void StepFocus(std::int32_t delta);
  // A plane index or one of the flattened-view codes; shows the change in
  // the message line. Nothing on a plane-less image or a locked view.
  void SetFocusPlane(std::int32_t index);
  // The sharpest plane under the point (image pixels from the centre).
  void FocusAtPoint(const qixPoint& point);

 private:
  void RecordPointer(const qixPoint& pane, const qixPointF& image);
  qixvImageTool& GetCurrentTool();
  void AnnounceNavigation();
  // The GUI engine drags with the left button only: while the right button
  // is held over the pane, moves make the tool's drag, and the click after
  // its release is not passed on (the drag's end decided already).
  void FollowRightDrag(std::int32_t kind, const qixPoint& pane, const qixPointF& image, std::int32_t button,
                       std::int32_t modifiers, bool& passOn);

  qixvImageDocument& m_document;
  std::unique_ptr<qixvImageDocumentPanTool> m_panTool;
  struct RightDrag {
    bool held = false;
    bool running = false;
    bool swallowClick = false;
    qixPoint from;
    qixPointF fromImage;
  } m_rightDrag;
};
