#pragma once
// The image document's own tool, used while the view offers none: a drag
// with the left button pans, the wheel zooms about the pointer, the arrow
// keys pan by a tenth of the view and + and - zoom about its centre. Every
// change goes through the navigator, so it announces itself (a running
// review stops). Main thread.
#include "viewer/documents/qixvImageDocumentParts.h"

class qixvImageDocumentPanTool final : public qixvImageTool {
 public:
  static constexpr float kWheelStep = 1.25f;  // zoom factor per wheel notch
  static constexpr std::int32_t kZoomFrames = 5;

  void OnMouseEvent(qixvImageDocument& document, std::int32_t kind, const qixPoint& pane, const qixPointF& image,
                    std::int32_t button, std::int32_t modifiers) override;
  void OnMouseWheel(qixvImageDocument& document, const qixPointF& pane, const qixPointF& image, std::int32_t delta,
                    std::int32_t modifiers) override;
  void OnKey(qixvImageDocument& document, std::int32_t kind, std::int32_t key, std::int32_t modifiers) override;

 private:
  bool m_dragging = false;
  qixPoint m_dragFrom;
};
