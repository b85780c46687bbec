/*
 * Shows one slide on a render device and opens the next one on a worker thread. Open starts the
 * thread, and Render picks up the finished slide, builds its device assets, draws, and then passes
 * the tiles the renderer asked for to the loader. Position changes from jumps, animations, drags
 * and zooms all end in one position that Render reads. The caller's load flag is written here on
 * the calling thread, never by the worker: 1 once the slide can be seen, 2 if it failed or was
 * replaced.
 */
#include "viewer/app/qixvShellView.h"

#include "foundation/qixException.h"
#include "foundation/qixGeometry.h"
#include "foundation/qixLogger.h"
#include "foundation/qixThread.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMandelbrotImage.h"
#include "image/qixRawBufferImage.h"
#include "viewer/app/qixvScreenExport.h"
#include "viewer/render/qixvSceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The closest the view comes: 8 screen pixels per slide pixel.
constexpr float kMinScale = 0.125f;

void Report(const qixString& text)
{
  LogMessage(text);
  std::fprintf(stderr, "QIXView2: %s\n", text.c_str());
}

std::unique_ptr<qixImage> OpenSlideImage(const qixString& path)
{
  if (qixMandelbrotImage::IsMandelbrotName(path))
    return std::make_unique<qixMandelbrotImage>(qixMandelbrotImage::kSlideWidth, qixMandelbrotImage::kSlideHeight);
  return OpenImage(path);
}

}  // namespace

qixvShellView::qixvShellView(qixvRenderDevice& device, qixvTextureCache& sharedCache, std::int32_t threadCount)
    : m_device(device),
      m_sharedCache(sharedCache),
      m_threadCount(threadCount),
      m_tileFormat(qixvTileLoader::TilePixelFormatFor(device))
{
}

// Destroying a std::thread that is still joinable ends the program, and the worker writes into the
// Opening, so it has to finish first.
qixvShellView::~qixvShellView()
{
  if (m_opening && m_opening->thread.joinable())
    m_opening->thread.join();
}

void qixvShellView::Open(const qixString& path, std::int32_t* loadDone)
{
  if (m_opening) {
    // One opening at a time: the earlier one is given up once it ends.
    m_opening->thread.join();
    // When the caller passes the same flag again it is already waiting for the new opening;
    // writing 2 would end that wait early.
    if (m_opening->loadDone && m_opening->loadDone != loadDone)
      *m_opening->loadDone = 2;
  }
  LogMessage("Opening '" + path + "'");
  m_opening = std::make_unique<Opening>();
  m_opening->loadDone = loadDone;
  Opening* opening = m_opening.get();
  qixvTextureCache* shared = &m_sharedCache;
  const qixPixelFormat format = m_tileFormat;
  const std::int32_t threads = m_threadCount;
  // The worker gets copies and pointers to the Opening and the pool, not the view itself. The
  // Opening stays at its address until the thread has been joined.
  opening->thread = std::thread([opening, path, shared, format, threads] {
    SetThreadName("Image document loader thread");
    try {
      auto slide = std::make_unique<Slide>();
      slide->image = OpenSlideImage(path);
      slide->size = slide->image->GetRawPixelDimensions();
      slide->state.SetBitDepth(slide->image->GetBitsPerChannel());
      slide->loader = std::make_unique<qixvTileLoader>(shared, format, threads, nullptr);
      slide->loader->SetImage(slide->image.get());
      slide->loader->SetRenderState(&slide->state);
      slide->loader->BuildTree();
      // Handed over only when complete. After an exception the slide stays empty, which
      // TakeOverOpening takes as failure.
      opening->slide = std::move(slide);
    } catch (const qixException& e) {
      opening->error = "cannot open '" + path + "': " + e.GetDescription("English");
    } catch (const std::exception& e) {
      opening->error = "cannot open '" + path + "': " + e.what();
    }
    // Set last, because the main thread looks at slide and error only after seeing it.
    opening->done = true;
  });
}

void qixvShellView::TakeOverOpening()
{
  // Returns without blocking while the worker is busy, so frames of the current slide go on.
  if (!m_opening || !m_opening->done)
    return;
  m_opening->thread.join();
  std::unique_ptr<Opening> opening = std::move(m_opening);
  if (!opening->slide) {
    Report(opening->error);
    if (opening->loadDone)
      *opening->loadDone = 2;
    // A failed opening leaves the slide shown before in place.
    return;
  }
  if (m_loadDone && m_loadDone != opening->loadDone)
    *m_loadDone = 2;  // a slide replaced before it was ever drawn
  m_slide.reset();
  m_slide = std::move(opening->slide);
  // Needs the device, so it is done here during Render and not by the worker.
  m_slide->assets.Build(m_device, *m_slide->loader, 1.0f);
  m_slide->loader->Start();
  m_loadDone = opening->loadDone;
  m_animationFrames = 0;
  m_position = Fitted();
  m_moved = true;
}

qixvSize qixvShellView::ViewSize() const
{
  return m_device.GetSize();
}

// Takes the larger of both ratios so that the whole slide fits: 40000 x 30000 in a view of 1280 x
// 800 gives 31.25 and 37.5, so 37.5. Without a slide or with an empty view the default position is
// returned, which avoids dividing by zero.
qixPosition qixvShellView::Fitted() const
{
  const qixvSize view = ViewSize();
  qixPosition position;
  if (m_slide && view.width > 0 && view.height > 0)
    position.scale = std::max(static_cast<float>(m_slide->size.width) / static_cast<float>(view.width),
                              static_cast<float>(m_slide->size.height) / static_cast<float>(view.height));
  return position;
}

void qixvShellView::JumpTo(const qixPosition& position)
{
  m_animationFrames = 0;
  m_position = position;
  m_moved = true;
}

void qixvShellView::AnimateTo(const qixPosition& position, int frames)
{
  if (frames < 1) {
    JumpTo(position);
    return;
  }
  // Starts from the current position, so a new animation can take over smoothly in the middle of
  // another.
  m_animationStart = m_position;
  m_animationEnd = position;
  m_animationFrames = frames;
  m_animationFrame = 0;
}

void qixvShellView::AdvanceAnimation()
{
  if (m_animationFrames == 0)
    return;
  ++m_animationFrame;
  m_moved = true;
  // The last frame takes the exact goal, free of rounding. Over 4 frames a scale going from 16 to
  // 1 passes 8, 4 and 2.
  if (m_animationFrame >= m_animationFrames) {
    m_position = m_animationEnd;
    m_animationFrames = 0;
    return;
  }
  const float t = static_cast<float>(m_animationFrame) / static_cast<float>(m_animationFrames);
  const qixPosition& a = m_animationStart;
  const qixPosition& b = m_animationEnd;
  m_position.x = a.x + (b.x - a.x) * t;
  m_position.y = a.y + (b.y - a.y) * t;
  // Zoom at an even pace: the scale moves along a geometric path.
  if (a.scale > 0 && b.scale > 0)
    m_position.scale = a.scale * std::pow(b.scale / a.scale, t);
  m_position.angle = a.angle + (b.angle - a.angle) * t;
}

void qixvShellView::Render()
{
  // Comes first, so a slide that has just finished loading is drawn in this very frame.
  TakeOverOpening();
  const qixvSize size = ViewSize();
  m_device.SetViewport({0, 0, size.width, size.height});
  if (!m_slide) {
    m_device.Clear(qixColor(48, 48, 48, 8));
    m_complete = false;
    return;
  }
  AdvanceAnimation();
  // Looked up before drawing and before new tiles are processed, so the load flag is set only if
  // this frame could already draw the root tile.
  const bool rootShown = m_slide->loader->GetRoot() && m_slide->loader->GetRoot()->textureEntry;

  qixvSceneRenderer renderer(m_slide->loader.get(), &m_slide->assets);
  renderer.position = m_position;
  renderer.viewport = {0, 0, size.width, size.height};
  renderer.Render(m_device, nullptr, qixvSceneRenderer::kDraw);
  m_complete = renderer.complete;
  m_slide->loader->SetRequests(renderer.nowRequests, renderer.laterRequests);
  m_slide->loader->ProcessRequests(m_device, m_position.x, m_position.y, !m_moved);
  // Cleared after ProcessRequests, which is told whether the view stood still since the last
  // frame.
  m_moved = false;

  const qixString error = m_slide->loader->TakeLastError();
  if (!error.empty())
    Report(error);
  if (rootShown && m_loadDone) {
    *m_loadDone = 1;
    m_loadDone = nullptr;
  }
}

void qixvShellView::FinishFrame()
{
  if (m_exportFile.empty())
    return;
  const qixString file = std::move(m_exportFile);
  // A moved-from string may still hold text. Clearing it before the export also means that a
  // failure is reported once and not tried again on each frame.
  m_exportFile.clear();
  try {
    std::unique_ptr<qixRawBufferImage> frame = m_device.ReadBack({});
    WriteScreenImage(*frame, file);
    LogMessage("Exported the screen to '" + file + "'");
  } catch (const qixException& e) {
    Report("cannot export the screen to '" + file + "': " + e.GetDescription("English"));
  } catch (const std::exception& e) {
    Report("cannot export the screen to '" + file + "': " + e.what());
  }
}

void qixvShellView::DragBy(int dx, int dy)
{
  if (!m_slide || (dx == 0 && dy == 0))
    return;
  // A screen step (dx, dy) is the world step rotated by the view's angle.
  const qixPointF turned =
      RotatePoint({static_cast<float>(dx), static_cast<float>(dy)}, {0.0f, 0.0f}, m_position.angle);
  const float wx = turned.x * m_position.scale;
  const float wy = turned.y * m_position.scale;
  m_animationFrames = 0;
  // Subtracted so that the slide follows the pointer: at scale 4 and angle 0, a drag of 10 pixels
  // to the right moves the centre 40 slide pixels to the left.
  m_position.x -= wx;
  m_position.y -= wy;
  m_moved = true;
}

void qixvShellView::ZoomAbout(int x, int y, float factor)
{
  if (!m_slide || factor <= 0)
    return;
  // The farthest zoom is four times the fitted scale, but at least 4: a fitted 37.5 allows 150, a
  // small slide fitted at 0.5 allows 4. This also keeps the upper limit above kMinScale, as
  // std::clamp requires.
  const float maxScale = 4.0f * std::max(Fitted().scale, 1.0f);
  const float scale = std::clamp(m_position.scale / factor, kMinScale, maxScale);
  qixvSceneView camera(m_position, ViewSize());
  // The slide point under (x, y), taken before the scale changes; it must stay under the pointer.
  const qixPointF anchor = camera.ScreenToImage({x, y});
  // The centre's distance from the anchor shrinks with the scale: from 4 to 2 it halves, so a
  // centre at 0 with the anchor at 100 moves to 50. At a zoom limit the ratio is 1 and nothing
  // moves.
  const float keep = scale / m_position.scale;
  m_animationFrames = 0;
  m_position.x = anchor.x + (m_position.x - anchor.x) * keep;
  m_position.y = anchor.y + (m_position.y - anchor.y) * keep;
  m_position.scale = scale;
  m_moved = true;
}

void qixvShellView::PanByViewFraction(float fx, float fy)
{
  const qixvSize size = ViewSize();
  // Moving the view right means dragging the slide left, hence the minus: 0.1 of 1280 pixels drags
  // by -128. Fractions below one pixel are cut to 0, which DragBy ignores.
  DragBy(static_cast<int>(-fx * static_cast<float>(size.width)), static_cast<int>(-fy * static_cast<float>(size.height)));
}
