#pragma once
// qixvLoaderDocument: stands in a pane while a slide opens. Its thread, the
// "Image document loader thread", opens the source and, once the render
// device's pixel format is known (the first overlay draw captures it),
// builds the slide's document. The loader then lets that document draw
// beneath a fading, growing loading indicator for 20 frames and hands it
// over in the 21st call of GetReplacementDocument; the container puts it
// into the pane and deletes the loader. Over the slide, the hand-over
// frames lay the background picture, the logo strip and the logo at the
// indicator's opacity; the background is the container's (stretched over
// the whole back buffer) but only the pane's part of it is drawn. It is
// drawn as vertex colours of a coarse mesh (BackgroundMesh), not as the
// stretched texture: the picture is a smooth gradient, the mesh shows it
// within a level of the texture's bilinear samples, and a coloured pixel
// costs the software rasteriser a third of a textured one.
//
// Sources (OpenSource):
//   - several joined by "|": each opened in turn into one case view; a part
//     that gives nothing is skipped, a part that throws fails the whole;
//   - a slide-server URL: the registry's connection; while it needs a
//     sign-in (the view's sign-in window asks the user) the thread waits,
//     ending on cancel ("[SignInCancelled]") or stop; with "contextid" in
//     the query and setting 50 ("loadparent") on, the slide's parent object
//     is queued as well; then the server image (the rendering resources'
//     opener);
//   - a name whose base name is "mandelbrot" (any case) that names no
//     existing file: the built-in 1048576 x 786432 slide;
//   - anything else: the format registry (paths, link files, file sets).
//
// Load status: the caller's integer (starting at 0, outliving the loader)
// becomes 1 at the hand-over, 2 when an error is reported and 2 when the
// loader is destroyed while it is still 0.
//
// Deviations kept on purpose:
//   - The built-in slide opens only for a source that names no existing
//     file, so a real "mandelbrot.svs" opens as itself.
//   - "[CantOpen|...]" carries the source with credentials redacted and
//     with "|" and "]" replaced by look-alikes, so the message is not cut;
//     every logged source is redacted the same way.
//   - The parent URL is built with qixUrl: "objectid" and "auth" are
//     URL-encoded, and a "contextid" that is not a plain identifier
//     (letters, digits, "-", "_", ".") is refused (nothing is queued).
//   - An error recorded while the rest of the source opened (a "|" list
//     with one cancelled sign-in) does not end the loader: it is reported
//     as a warning in the frame of the hand-over, and the slide stays.
//
// Threads: the loader thread touches only the source, the error text, the
// finished document and the image it opens. The stop flag, the
// pixel-format-known flag and the finished document cross threads as
// atomics (release stores, acquire loads); the error text is read by the
// main thread only after the thread has ended. Deleting a loader waits for
// its thread: a slow file or server read is not interrupted (the HTTP
// layer's stall time-out bounds a stalled server).
#include "foundation/qixString.h"
#include "foundation/qixThread.h"
#include "image/qixPixelFormat.h"
#include "viewer/documents/qixvDocument.h"
#include "viewer/render/qixvRenderDevice.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class qixImage;
class qixUrl;
class qixvLogos;
class qixvPlaceholderDocument;
struct qixvRenderingResources;

// The source for logs and messages: each "|" part that is a URL in its
// redacted form (no user, password or credential-like parameter values).
qixString RedactSource(const qixString& source);
// The text made safe as an argument of a translation token: "|" becomes
// U+00A6 and "]" U+FF3D.
qixString EscapeTranslationArgument(const qixString& text);
// "[CantOpen|" + the redacted, escaped source + "]".
qixString CantOpenText(const qixString& source);
// The URL of the parent object of a server slide whose query holds
// "contextid": same server and path, query "objectid=<id>" and, when the
// slide's query has a non-empty "auth", "&auth=<auth>", both URL-encoded.
// False (parent empty) when there is no context id or it is not a plain
// identifier.
// text: the URL as written (its query is read before any decoding).
bool BuildParentUrl(const qixString& text, qixString& parent);

// Where the loading sprite goes in a pane of w x h pixels: its centre and
// its scale (min(1, 0.8 h / 256, 0.8 w / 512) x zoom). The centre sits
// 224 pixels below the pane's middle in panes at least 640 pixels high.
struct qixvSpritePlacement {
  float x = 0.0f;
  float y = 0.0f;
  float scale = 1.0f;
};
qixvSpritePlacement PlaceSprite(std::int32_t w, std::int32_t h, float zoom);

// The background picture (pixels of 4 bytes: blue, green, red, unused)
// stretched over a back buffer of the given size, as the texture's bilinear
// samples with clamped edges would show it, for the pane's part: a triangle
// list in pane pixels (z 1, origin at the pane's top left) over a grid of
// cells, each vertex coloured with the picture's bilinear sample at its
// place and the given alpha. Empty for an empty pane or picture.
// A cell is at most kBackgroundCellWidth x kBackgroundCellHeight pixels and
// at most kBackgroundCellTexels x 2 kBackgroundCellTexels texels of the
// stretched picture: the picture's colour changes faster across than down,
// and the software rasteriser pays for every triangle in each of its bins
// (a pass at 1280 x 800 costs 3.9 ms in cells of 64 x 64, 3.2 ms in these,
// 2.2 ms as one quad), so the cells are as large as showing the picture
// within about a level lets them be.
constexpr std::int32_t kBackgroundCellWidth = 128;
constexpr std::int32_t kBackgroundCellHeight = 256;
constexpr std::int32_t kBackgroundCellTexels = 16;
std::vector<qixvVertex> BackgroundMesh(const qixvTextureData& picture, const qixvSize& backBuffer,
                                       const qixvRect& pane, std::uint8_t alpha);

class qixvLoaderDocument final : public qixvDocument {
 public:
  static constexpr std::int32_t kHandOverFrames = 20;
  // While the opened slide fades in, its frames stay short: it uploads at
  // most two tiles a frame (a view of a few dozen tiles is still up before
  // the fade ends, whose last frame uploads every tile that has come), and
  // its workers load at most half as many tiles at once as the processors
  // the program may run on (at least one), so that the frames, and the
  // rasteriser of a software device, keep the others.
  static constexpr std::size_t kHandOverUploads = 2;
  static std::int32_t HandOverLoads();

  // Stores everything and starts the thread. status: see the file comment.
  // Throws qixException 1 when the thread cannot start.
  qixvLoaderDocument(const qixString& source, qixvDocumentServices& services, qixvRenderingResources& resources,
                     qixvDocumentContainer& owner, qixvLogos& logos, std::int32_t* status);
  // Stops the thread and waits for it; deletes what was not handed over.
  ~qixvLoaderDocument() override;

  // A new loader of the same source for the container, without a status.
  std::unique_ptr<qixvDocument> Clone(qixvDocumentContainer& container) override;
  // Lets the finished document draw; answers 0.
  std::int32_t Render(qixvRenderDevice& device, Rocket::Core::Element* element) override;
  // The loading indicator (captures the pixel format on the first call).
  std::int32_t RenderOverlays(qixvRenderDevice& device, Rocket::Core::Element* element) override;
  void RequestTiles(qixvRenderDevice& device) override;
  qixString GetTitle() override { return "[Loading]"; }
  void RequestStop() override;
  void OnMouseEvent(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void OnMouseWheel(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void OnKey(std::int32_t, std::int32_t, std::int32_t) override {}
  // True while there is no finished document.
  bool IsPlaceholder() override;
  // Counts the 20 hand-over frames, then gives the document up (status 1).
  std::unique_ptr<qixvDocument> GetReplacementDocument(bool& resetElement) override;
  // Empty while the thread runs; then the recorded error (status 2), or,
  // for an error beside a finished document, a warning in the hand-over
  // frame.
  qixvDocumentError GetError() override;
  // Ends a wait on this load (status 2 when still open): the pane went out
  // of sight, where the hand-over frames do not run.
  void ReleaseStatus();
  void SetInsets(std::int32_t left, std::int32_t top) override;

  // For tests and the view.
  const qixString& GetSource() const { return m_source; }
  bool IsThreadRunning() const { return m_thread.IsRunning(); }
  bool HasFinishedDocument() const { return m_finished.load(std::memory_order_acquire) != nullptr; }
  std::int32_t GetHandOverCounter() const { return m_handOver; }
  std::int32_t GetFrameCounter() const { return m_frames; }
  float GetZoom() const { return m_zoom; }
  // The finished document while the loader still owns it.
  qixvDocument* GetFinishedDocument() const { return m_finished.load(std::memory_order_acquire); }
  // The sprite's placement of the last overlay draw.
  const qixvSpritePlacement& GetLastSprite() const { return m_lastSprite; }

  // The thread's body.
  void ThreadMethod(const std::atomic<bool>& stop);

 private:
  // Opens one source text (recursive for "|"); none for nothing.
  std::unique_ptr<qixImage> OpenSource(const qixString& text, const std::atomic<bool>& stop);
  std::unique_ptr<qixImage> OpenServerSource(const qixString& text, const std::atomic<bool>& stop);
  void SetError(const qixString& text);
  void BuildIndicatorQuads(qixvRenderDevice& device);
  void DrawHandOverBackground(qixvRenderDevice& device, const qixvRect& viewport, float alpha, float g);

  qixString m_source;
  // Written by the loader thread; read by the main thread once it ended.
  qixString m_errorText;
  bool m_errorWarning = true;
  std::atomic<qixvDocument*> m_finished{nullptr};
  // After the hand-over: the error still to report as a warning.
  qixString m_pendingWarning;
  std::unique_ptr<qixvPlaceholderDocument> m_empty;
  qixvLogos& m_logos;
  std::unique_ptr<qixvVertexBuffer> m_spriteQuads;
  // The background mesh of the pane and back buffer it was made for, and
  // the alpha of its colours.
  std::vector<qixvVertex> m_backgroundMesh;
  std::unique_ptr<qixvVertexBuffer> m_backgroundBuffer;
  std::uint8_t m_backgroundAlpha = 0;
  qixvRect m_targetPane;
  qixvSize m_targetSize;
  std::int32_t m_frames = 0;
  qixvRenderingResources& m_resources;
  std::int32_t m_handOver = 0;
  float m_zoom = 1.0f;
  float m_zoomStep = 0.0f;
  qixPixelFormat m_pixelFormat;
  std::atomic<bool> m_pixelFormatKnown{false};
  std::int32_t* m_status = nullptr;
  qixvRect m_firstRect;
  qixvRect m_currentRect;
  qixvSpritePlacement m_lastSprite;
  bool m_reported = false;
  qixThread<qixvLoaderDocument> m_thread;
};
