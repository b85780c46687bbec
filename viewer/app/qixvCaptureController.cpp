/*
 * Keeps a single pending capture, which a later request overwrites, and delivers it from the drawn
 * frame. Request and RequestScreenshot fill in the target and rectangle, and Take reads the
 * picture back and copies or writes it. After a successful read-back the request stays set until
 * FrameSkipped or FramePresented ends it.
 */
#include "viewer/app/qixvCaptureController.h"

#include "foundation/qixException.h"
#include "image/qixRawBufferImage.h"
#include "viewer/app/qixvScreenExport.h"
#include "viewer/documents/qixvLoaderDocument.h"
#include "viewer/gui/qixvWindow.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

void qixvCaptureController::RequestScreenshot()
{
  m_request = 2;
  m_target = kClipboard;
  m_rect = {};
  m_deferred = false;
}

void qixvCaptureController::Request(const qixString& target, const qixvRect& rect,
                                    const std::function<qixString()>& askFile)
{
  if (target.empty()) {
    const qixString answer = askFile ? askFile() : qixString();
    // An empty answer returns before a field changes, so a capture already pending stays.
    if (answer.empty()) return;
    m_target = answer;
    m_deferred = true;
  } else {
    m_target = target;
    m_deferred = false;
  }
  m_rect = rect;
  m_request = 1;
}

void qixvCaptureController::FramePresented()
{
  // A deferred export needs two calls: the first lifts the deferral, the second ends the request.
  if (m_deferred)
    m_deferred = false;
  else
    m_request = 0;
}

void qixvCaptureController::Take(qixvRenderDevice& device)
{
  std::unique_ptr<qixRawBufferImage> image;
  try {
    image = device.ReadBack(m_rect);
  } catch (...) {
    // Otherwise IsDue would stay true and the failing capture would be tried again.
    m_request = 0;
    throw;
  }
  const std::int32_t request = m_request;
  if (m_target == kClipboard) {
    try {
      image->CopyToClipboard(qixEmptyOptions);
    } catch (...) {
      m_request = 0;
      throw;
    }
    m_messages.ShowMessage("info", request == 1 ? "[ImageCopied]" : "[ScreenshotTaken]");
    return;
  }
  const qixString target = m_target;
  try {
    WriteFile(*image, target);
    m_messages.ShowMessage("info", "[Exported|" + EscapeTranslationArgument(target) + "]");
  } catch (const qixException& e) {
    m_messages.ShowError("error", e);
  } catch (const std::exception& e) {
    m_messages.ShowMessage("error", e.what());
  }
}

void qixvCaptureController::WriteFile(qixRawBufferImage& image, const qixString& target)
{
  // "/a/b.png" is first written as "/a/.~capture-b.png"; sharing the folder lets the rename put
  // the whole file in place in one step.
  const fs::path final(target.c_str());
  // The temporary name ends as the target does, so the same writer is chosen.
  const fs::path partial = final.parent_path() / (".~capture-" + final.filename().string());
  std::error_code ignored;
  try {
    WriteScreenImage(image, partial.string());
  } catch (const qixException& e) {
    // The error_code form does not throw on a file system error, so the write error is the one
    // reported.
    fs::remove(partial, ignored);
    // The message names the file asked for, not the temporary one.
    throw qixException(e.GetErrorCode(), target);
  } catch (...) {
    fs::remove(partial, ignored);
    throw;
  }
  std::error_code error;
  fs::rename(partial, final, error);
  if (error) {
    fs::remove(partial, ignored);
    throw qixException(6, "Writing " + target + " failed: " + error.message());
  }
}
