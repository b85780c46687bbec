#pragma once
// qixvCaptureController: the capture the view's next frame takes. Request 1
// (image copy or export) is drawn without the GUI windows and never
// presented; request 2 (screenshot) is the frame as shown. "|clipboard|"
// puts the picture on the clipboard; a file is written by its ending ("bmp"
// BMP, "tif"/"tiff" TIFF, "png" PNG, anything else JPEG) under a temporary
// name in its folder and renamed when whole, so a failed write leaves no
// partial file and shows its error. An export whose file was asked for in
// the save dialog waits one frame (deferred).
//
// The view's render pass asks IsImageCapture before drawing, Take after the
// frame is drawn and FrameDone once it is presented. Main thread only.
#include "foundation/qixString.h"
#include "viewer/render/qixvRenderDevice.h"

#include <cstdint>
#include <functional>

class qixRawBufferImage;
class qixvWindowView;

class qixvCaptureController final {
 public:
  static constexpr const char* kClipboard = "|clipboard|";

  // The messages about a capture go to the view's message line.
  explicit qixvCaptureController(qixvWindowView& messages) : m_messages(messages) {}

  // The whole next frame, to the clipboard.
  void RequestScreenshot();
  // An image copy ("|clipboard|") or export (a path; empty: askFile names
  // it, and an empty answer asks for nothing) of the rectangle (empty: the
  // whole frame).
  void Request(const qixString& target, const qixvRect& rect, const std::function<qixString()>& askFile);

  // 0 none, 1 image copy or export, 2 screenshot.
  std::int32_t GetRequest() const { return m_request; }
  bool IsDeferred() const { return m_deferred; }
  const qixString& GetTarget() const { return m_target; }
  // This frame is taken without the GUI (and is not presented).
  bool IsImageCapture() const { return m_request == 1 && !m_deferred; }
  // This frame is taken (after it is drawn, before it is presented).
  bool IsDue() const { return m_request != 0 && !m_deferred; }

  // Reads the frame back from the device and delivers it; the message line
  // tells how it went. A device error clears the request and passes on.
  void Take(qixvRenderDevice& device);
  // The frame was not presented: the image capture is over.
  void FrameSkipped() { m_request = 0; }
  // The frame was presented: a deferred capture is taken in the next one,
  // any other is over.
  void FramePresented();

  // Writes the picture by the target's ending through a temporary file in
  // the same folder (errors name the target).
  static void WriteFile(qixRawBufferImage& image, const qixString& target);

 private:
  qixvWindowView& m_messages;
  std::int32_t m_request = 0;
  qixString m_target;
  qixvRect m_rect;
  bool m_deferred = false;
};
