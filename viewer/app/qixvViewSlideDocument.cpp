/*
 * Shows one slide by keeping a view position in the navigator and drawing the tiles for it each
 * frame. Mouse, wheel and keys work out a new position and pass it to SetViewPosition, which marks
 * the view as moved; MoveTo does the same, or stores a path that Update walks one frame at a time.
 * Render then draws at the navigator's position and hands the tiles the renderer asks for to the
 * loader. The loader reads the image and the render state held here, so both must outlive it.
 */
#include "viewer/app/qixvViewSlideDocument.h"

#include "files/qixFilename.h"
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "image/qixImage.h"
#include "rocket/Core/Input.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/render/qixvSceneRenderer.h"
#include "viewer/render/qixvSceneView.h"

#include <algorithm>
#include <cmath>

namespace {

// The closest the view comes: 8 screen pixels per slide pixel.
constexpr float kMinScale = 0.125f;

// Tiles are kept in 8-bit, three-channel form in the device's channel order.
qixPixelFormat TileFormat(const qixPixelFormat& device)
{
  // A device that is not RGB gets BGR tiles, so there is no third case for callers to handle.
  const std::int32_t model =
      device.colourModel == qixPixelFormat::ModelRGB ? qixPixelFormat::ModelRGB : qixPixelFormat::ModelBGR;
  return {8, 3, qixPixelFormat::PackingBytes, 0, model};
}

}  // namespace

qixvViewSlideDocument::qixvViewSlideDocument(std::unique_ptr<qixImage> image, qixvDocumentServices& services,
                                             qixvRenderingResources& resources, qixvDocumentContainer& container,
                                             const qixPixelFormat& format, std::int32_t threads)
    : qixvDocument(&container, &services), m_image(std::move(image))
{
  // The member is tested because the move has already emptied the parameter. The lines below use
  // the image unchecked.
  if (!m_image) throw qixException(8, "qixvViewSlideDocument: no image");
  m_size = m_image->GetRawPixelDimensions();
  m_state.SetBitDepth(m_image->GetBitsPerChannel());
  m_loader = std::make_unique<qixvTileLoader>(resources.textureCache, TileFormat(format), threads, nullptr);
  // The loader gets bare pointers to the image and to m_state. Both must be in place, with the bit
  // depth set, before BuildTree loads the root tile.
  m_loader->SetImage(m_image.get());
  m_loader->SetRenderState(&m_state);
  m_loader->BuildTree();
  m_navigator.SetImageExtent({m_size.width, m_size.height});
  m_navigator.SetElevationMinimum(-60.0f);
  m_navigator.SetMinimumScale(kMinScale);
}

// Resetting the loader here ends it before the other members go, the scene assets included. Left
// to member order, the assets would be destroyed first.
qixvViewSlideDocument::~qixvViewSlideDocument()
{
  // The workers read the image and the render state.
  m_loader.reset();
}

qixvImageDocumentBuilder qixvViewSlideDocument::Builder()
{
  return [](std::unique_ptr<qixImage> image, qixvDocumentServices& services, qixvRenderingResources& resources,
            qixvDocumentContainer& container, const qixPixelFormat& format) -> std::unique_ptr<qixvDocument> {
    // Read once for each document as it is built and then passed to the loader as a fixed number.
    const std::int32_t threads = qixvTileLoader::ThreadCountFromSettings(services.GetSettingsManager());
    return std::make_unique<qixvViewSlideDocument>(std::move(image), services, resources, container, format,
                                                   threads);
  };
}

std::unique_ptr<qixvDocument> qixvViewSlideDocument::Clone(qixvDocumentContainer&) { return nullptr; }

qixString qixvViewSlideDocument::GetTitle()
{
  // An image without a name still needs a title for its tab, hence the fixed one.
  const qixString name = m_image->GetName();
  return name.empty() ? qixString("Mandelbrot") : qixFilename(name).GetName();
}

void qixvViewSlideDocument::RequestStop() {}

qixImage* qixvViewSlideDocument::GetImage(bool) { return m_image.get(); }

// Slide pixels per screen pixel at which the whole slide fits. The larger ratio wins, so the
// tighter side decides: 100000 x 50000 in a 1000 x 800 pane gives 100 and 62.5, so 100. A pane
// without a size gives 1 instead of dividing by zero.
float qixvViewSlideDocument::FitScale() const
{
  const std::int32_t w = m_viewport.Width(), h = m_viewport.Height();
  if (w <= 0 || h <= 0) return 1.0f;
  return std::max(static_cast<float>(m_size.width) / static_cast<float>(w),
                  static_cast<float>(m_size.height) / static_cast<float>(h));
}

// Move the view through here and not by the navigator alone. Without m_moved, IsSettled could
// report a settled view that has yet to be drawn, and the loader would be told that the view stood
// still.
void qixvViewSlideDocument::SetViewPosition(const qixPosition& position)
{
  m_navigator.JumpTo(position, false);
  m_moved = true;
}

void qixvViewSlideDocument::MoveTo(const qixPosition& position, std::int32_t frames)
{
  // Set even for an animated move, so that the first Render does not fit the slide over the
  // position asked for.
  m_positioned = true;
  if (frames < 1) {
    m_animationFrames = 0;
    SetViewPosition(position);
    return;
  }
  // Starts from wherever the view is now, so a new move may interrupt a running one. Nothing moves
  // until the next Update.
  m_animationStart = m_navigator.GetPosition();
  m_animationEnd = position;
  m_animationFrames = frames;
  m_animationFrame = 0;
}

// Steps a move by one frame. With 4 frames, the first three calls give t = 0.25, 0.5 and 0.75, and
// the fourth jumps to the stored end itself, so rounding cannot leave the view slightly off.
void qixvViewSlideDocument::AdvanceAnimation()
{
  if (m_animationFrames == 0) return;
  ++m_animationFrame;
  if (m_animationFrame >= m_animationFrames) {
    m_animationFrames = 0;
    SetViewPosition(m_animationEnd);
    return;
  }
  const float t = static_cast<float>(m_animationFrame) / static_cast<float>(m_animationFrames);
  const qixPosition& a = m_animationStart;
  const qixPosition& b = m_animationEnd;
  // Starting from the end position gives the scale a value when either scale is not positive and
  // the power below cannot be used. From scale 16 to 1, t = 0.5 gives 4, two halvings from either
  // end, where a straight line would give 8.5.
  qixPosition p = b;
  p.x = a.x + (b.x - a.x) * t;
  p.y = a.y + (b.y - a.y) * t;
  // Zoom at an even pace: the scale moves along a geometric path.
  if (a.scale > 0 && b.scale > 0) p.scale = a.scale * std::pow(b.scale / a.scale, t);
  p.angle = a.angle + (b.angle - a.angle) * t;
  SetViewPosition(p);
}

void qixvViewSlideDocument::Start(qixvRenderDevice& device)
{
  // The flag is set last, so when building the assets throws, the next Render tries again.
  m_assets.Build(device, *m_loader, 1.0f);
  m_loader->Start();
  m_started = true;
}

void qixvViewSlideDocument::Update(qixvRenderDevice& device)
{
  // The navigator needs the pane's present size before the animation moves it.
  m_viewport = device.GetViewport();
  m_navigator.SetViewRect(m_viewport);
  AdvanceAnimation();
}

std::int32_t qixvViewSlideDocument::Render(qixvRenderDevice& device, Rocket::Core::Element*)
{
  try {
    m_viewport = device.GetViewport();
    m_navigator.SetViewRect(m_viewport);
    if (!m_started) Start(device);
    // The fit waits for a pane with a size. Fitting earlier would take FitScale's fallback of 1
    // and, with m_positioned set, keep it.
    if (!m_positioned && m_viewport.Width() > 0 && m_viewport.Height() > 0) {
      qixPosition fitted;
      fitted.scale = FitScale();
      SetViewPosition(fitted);
      m_positioned = true;
    }
    device.Clear(qixColor(48, 48, 48, 8));
    const qixPosition& position = m_navigator.GetPosition();
    qixvSceneRenderer renderer(m_loader.get(), &m_assets);
    renderer.position = position;
    renderer.viewport = m_viewport;
    renderer.Render(device, nullptr, qixvSceneRenderer::kDraw);
    m_complete = renderer.complete;
    // The requests come from the frame just drawn, so they must be set before they are processed.
    // The last argument of ProcessRequests is true when the view has not moved since the previous
    // frame, so m_moved is cleared only afterwards; it starts as true, which makes the first frame
    // count as moved.
    m_loader->SetRequests(renderer.nowRequests, renderer.laterRequests);
    m_loader->ProcessRequests(device, position.x, position.y, !m_moved);
    m_moved = false;
    // Loader errors are only logged, and drawing goes on; an exception thrown in this method is
    // shown through the owner instead.
    const qixString error = m_loader->TakeLastError();
    if (!error.empty()) LogMessage(error);
  } catch (const qixException& e) {
    if (qixvDocumentContainer* owner = GetOwner()) owner->ShowError("error", e);
  }
  return 0;
}

// Render passes the requests to the loader itself, which leaves nothing to do here.
void qixvViewSlideDocument::RequestTiles(qixvRenderDevice&) {}

// Zooms so that the slide point under (x, y) stays there; a factor above 1 zooms in. The centre's
// distance from that point shrinks with the scale. With the centre at x = 1000, the point at 1400
// and the scale going from 4 to 2, keep is 0.5 and the new centre is 1400 - 400 * 0.5 = 1200.
void qixvViewSlideDocument::ZoomAbout(std::int32_t x, std::int32_t y, float factor)
{
  if (factor <= 0) return;
  const qixPosition& current = m_navigator.GetPosition();
  if (current.scale <= 0) return;
  // Out to four times the fitted scale, and at least to 4 for slides smaller than the pane, so the
  // upper bound always lies above kMinScale, as std::clamp requires.
  const float maxScale = 4.0f * std::max(FitScale(), 1.0f);
  const float scale = std::clamp(current.scale / factor, kMinScale, maxScale);
  qixvSceneView camera(current, {m_viewport.Width(), m_viewport.Height()});
  const qixPointF anchor = camera.ScreenToImage({x, y});
  // Taken from the clamped scale, not from the factor. At a limit it is 1 and the centre stays put
  // instead of drifting.
  const float keep = scale / current.scale;
  qixPosition p = current;
  p.x = anchor.x + (current.x - anchor.x) * keep;
  p.y = anchor.y + (current.y - anchor.y) * keep;
  p.scale = scale;
  // A move still running would overwrite this position at the next Update.
  m_animationFrames = 0;
  SetViewPosition(p);
}

void qixvViewSlideDocument::OnMouseEvent(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t button,
                                         std::int32_t)
{
  if (kind == qixvMouseDown && button == 0) {
    m_dragging = true;
    m_dragFrom = {x, y};
  } else if (kind == qixvMouseUp || kind == qixvMouseDragEnd) {
    // The release of any button ends the drag, not just that of the left one.
    m_dragging = false;
  } else if ((kind == qixvMouseMove || kind == qixvMouseDrag) && m_dragging) {
    const qixPosition& current = m_navigator.GetPosition();
    // The pointer moves in screen pixels, so the step is turned by the view's angle and scaled to
    // slide pixels. At 90 degrees and scale 2, a drag 10 to the right changes y by -20 and leaves
    // x alone. Subtracting makes the slide follow the pointer.
    const float a = current.angle * 3.1415927f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    const float dx = static_cast<float>(x - m_dragFrom.x), dy = static_cast<float>(y - m_dragFrom.y);
    qixPosition p = current;
    p.x -= (dx * c - dy * s) * current.scale;
    p.y -= (dx * s + dy * c) * current.scale;
    // The next move is measured from here; otherwise the distance already covered would be added
    // again.
    m_dragFrom = {x, y};
    m_animationFrames = 0;
    SetViewPosition(p);
  }
}

// Several notches in one event multiply: a delta of -2 zooms in by 1.25 * 1.25 = 1.5625.
void qixvViewSlideDocument::OnMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta, std::int32_t)
{
  // The UI library reports one step per notch, negative away from the user.
  if (delta != 0) ZoomAbout(x, y, std::pow(kWheelStep, static_cast<float>(-delta)));
}

void qixvViewSlideDocument::OnKey(std::int32_t kind, std::int32_t key, std::int32_t)
{
  if (kind != 1) return;
  using namespace Rocket::Core::Input;
  const std::int32_t w = m_viewport.Width(), h = m_viewport.Height();
  const qixPosition& current = m_navigator.GetPosition();
  float dx = 0, dy = 0;
  switch (key) {
    case KI_LEFT: dx = -0.1f * static_cast<float>(w); break;
    case KI_RIGHT: dx = 0.1f * static_cast<float>(w); break;
    case KI_UP: dy = -0.1f * static_cast<float>(h); break;
    case KI_DOWN: dy = 0.1f * static_cast<float>(h); break;
    case KI_OEM_PLUS:
    case KI_ADD: ZoomAbout(w / 2, h / 2, 2.0f); return;
    case KI_OEM_MINUS:
    case KI_SUBTRACT: ZoomAbout(w / 2, h / 2, 0.5f); return;
    default: return;
  }
  const float a = current.angle * 3.1415927f / 180.0f;
  const float c = std::cos(a), s = std::sin(a);
  qixPosition p = current;
  // Added, where a drag subtracts: the key moves the view, not the slide. In a pane 1000 wide at
  // scale 4 and angle 0, the right arrow adds 100 * 4 = 400 slide pixels.
  p.x += (dx * c - dy * s) * current.scale;
  p.y += (dx * s + dy * c) * current.scale;
  m_animationFrames = 0;
  SetViewPosition(p);
}
