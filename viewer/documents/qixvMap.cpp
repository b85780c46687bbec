/*
 * Draws a small picture of the whole slide in the bottom right corner of a document's pane, with
 * the view's area outlined on it and a frame around it. GetCoveredRect may run before the slide is
 * drawn and fixes the turn and size that the following Render uses, so both work with the same
 * box. Render then places the box, draws or reuses the picture, and lays the track map, outline
 * and frame over it. The pane and box it stores serve the hit test and the menu's position until
 * the next frame. Menu choices change the size factor, the settings or the track map, and Render
 * picks them up.
 */
#include "viewer/documents/qixvMap.h"

#include "annotations/qixAnnotationTransform.h"
#include "foundation/qixAngle.h"
#include "foundation/qixColor.h"
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "foundation/qixRounding.h"
#include "foundation/qixSettingsManager.h"
#include "image/qixImage.h"
#include "image/qixMetadataKeys.h"
#include "viewer/annotations/qixvPolylineGeometry.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/documents/qixvTrackMap.h"
#include "viewer/render/qixvSceneRenderer.h"
#include "viewer/render/qixvSceneRendererAssets.h"
#include "viewer/render/qixvSceneView.h"
#include "viewer/render/qixvTileLoader.h"
#include "viewer/render/qixvTileRenderState.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

constexpr std::uint32_t kOutlineColour = 0xFFFF0000u;
// Index handed to GetWhiteLine for the frame; the outline picks its own index from the scale
// instead.
constexpr std::int32_t kFrameTexture = 4;

// One maker shared by every map. The function-local static is built on first use, so a maker can
// be set at any point of start-up.
qixvMapMenuMaker& MenuMaker()
{
  static qixvMapMenuMaker maker;
  return maker;
}

// The frame colour: white around a dark slide background, else black.
std::uint32_t FrameColourOf(qixImage* image)
{
  if (image == nullptr) return 0xFF000000u;
  const qixVariant value = image->GetMetadata(qixImageKeys::BackgroundColor);
  if (value.IsNull()) return 0xFF000000u;
  // The cast keeps the low 32 bits of the stored number as the colour value.
  const qixColor background(static_cast<std::uint32_t>(value.GetInt64()));
  return background.IsDark() ? 0xFFFFFFFFu : 0xFF000000u;
}

// The points turned about the origin by the angle (degrees).
qixPointF Turn(const qixPointF& p, float angle)
{
  // Takes degrees and works in double. A positive angle turns the x axis towards the y axis: (10,
  // 0) turned by 90 gives (0, 10), which is clockwise where y points down.
  const double a = angle * 3.14159265358979323846 / 180.0;
  return {static_cast<float>(p.x * std::cos(a) - p.y * std::sin(a)),
          static_cast<float>(p.x * std::sin(a) + p.y * std::cos(a))};
}

}  // namespace

// Takes effect for menus made afterwards; a map that already has its menu keeps it.
void qixvMap::SetMenuMaker(qixvMapMenuMaker maker) { MenuMaker() = std::move(maker); }

qixvMap::qixvMap(qixvImageDocument& document, qixSettingsManager* settings)
    : m_document(document), m_settings(settings)
{
}

qixvMap::~qixvMap() = default;

// A null image is accepted: the map counts as attached, but GetCoveredRect and Render return early
// as long as there is no image.
void qixvMap::Attach(qixImage* image)
{
  if (m_settings != nullptr) {
    const qixVariant size = m_settings->GetSettingByName("map", "size", qixVariant(3.0));
    const double factor = size.IsNull() ? 3.0 : size.GetDouble();
    // The factor divides the pane's size, so it has to stay well above 0. Anything outside 1 to
    // 100 becomes 3, and so does NaN, because both comparisons fail for it.
    m_factor = factor >= 1.0 && factor <= 100.0 ? static_cast<float>(factor) : 3.0f;
  }
  m_drawFactor = m_factor;
  m_image = image;
  // The key that Render compares names no image, so a picture kept from the previous image could
  // otherwise pass as current.
  m_picture.Forget();
  m_frameColour = FrameColourOf(image);
  if (image != nullptr) {
    const qixSize size = image->GetRawPixelDimensions();
    m_imageSize = size;
    const qixVariant lens = image->GetMetadata(qixImageKeys::Lens);
    if (!lens.IsNull()) m_navigator.SetLensMagnification(static_cast<float>(lens.GetDouble()));
    m_navigator.SetImageExtent({size.width, size.height});
    m_navigator.SetElevationMinimum(-60.0f);
    // Centred on the image, whose origin is its middle. Asking for FLT_MAX yields the largest
    // scale the navigator allows, which is the furthest zoomed out.
    m_navigator.SetPosition({0.0f, 0.0f}, m_navigator.ClampScale(FLT_MAX), 0.0f, 0.0f, false);
  }
  m_attached = true;
}

// Does nothing without a context or a maker, or once a menu exists, so it can be called
// repeatedly.
void qixvMap::MakeMenu(Rocket::Core::Context* context)
{
  if (context != nullptr && !m_menu && !m_menuFailed && MenuMaker()) {
    // Set before the attempt and cleared only after success, so any exception, even one not caught
    // here, stops further tries. A maker that returns null counts as no failure and is asked again
    // next time.
    m_menuFailed = true;
    try {
      m_menu = MenuMaker()(*this, m_menuState);
      if (m_menu) m_menu->CreateAsRoot(context);
      m_menuFailed = false;
    } catch (const qixException& e) {
      LogMessage("Map menu not available: " + e.GetMessage());
      // Drops a menu that was made but whose CreateAsRoot threw, so ShowMenu never sees a
      // half-made one.
      m_menu.reset();
    }
  }
}

// Without a settings manager the map is shown. The setting is read afresh on each call, so hiding
// the map needs no other notice.
bool qixvMap::Shown() const
{
  if (m_settings == nullptr) return true;
  try {
    return m_settings->GetSetting(kMapShown).GetBool();
  } catch (const qixException&) {
    return false;  // a settings store without the viewer's table
  }
}

// The largest box with the image's proportions inside the pane divided by factor. A pane of 1200 x
// 900 with factor 3 gives 400 x 300; an image of 2000 x 1000 is wider than that, so the height
// shrinks to 200, while one of 1000 x 2000 keeps the height and gets a width of 150.
qixSize qixvMap::MapSize(const qixSize& pane, float factor, const qixSize& image)
{
  std::int32_t bw = qixRounding::RoundToInt32(pane.width / static_cast<double>(factor));
  std::int32_t bh = qixRounding::RoundToInt32(pane.height / static_cast<double>(factor));
  // Guards the divisions below: an image without a size, or a pane too low, keeps the unfitted
  // box.
  if (image.width > 0 && image.height > 0 && bh > 0) {
    if (static_cast<double>(bw) / bh > static_cast<double>(image.width) / image.height)
      bw = qixRounding::RoundToInt32(static_cast<double>(image.width) * bh / image.height);
    else
      bh = qixRounding::RoundToInt32(static_cast<double>(bw) * image.height / image.width);
  }
  // Rounding can reach 0 for a tiny pane or a very long, thin image; callers get at least one
  // pixel each way.
  return {std::max(bw, 1), std::max(bh, 1)};
}

qixSize qixvMap::TurnedSize(const qixSize& size, float angle)
{
  // The fourth corner is the origin, which turning leaves in place; starting the limits at 0
  // accounts for it. A size of 400 x 200 turned by 90 spans x from -200 to 0 and y from 0 to 400,
  // giving 200 x 400.
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (const qixPointF& corner : {qixPointF{static_cast<float>(size.width), static_cast<float>(size.height)},
                                  qixPointF{0.0f, static_cast<float>(size.height)},
                                  qixPointF{static_cast<float>(size.width), 0.0f}}) {
    const qixPointF t = Turn(corner, angle);
    minX = std::min(minX, t.x);
    maxX = std::max(maxX, t.x);
    minY = std::min(minY, t.y);
    maxY = std::max(maxY, t.y);
  }
  return {qixRounding::RoundToInt32(maxX - minX), qixRounding::RoundToInt32(maxY - minY)};
}

// Cuts the segment at each image edge in turn, in coordinates whose origin is the image's centre.
// The ends are changed in place, and may already have been moved when it returns false for a
// segment that lies outside.
bool qixvMap::ClipSegmentToImage(qixPointF& a, qixPointF& b, const qixSize& image)
{
  const float hx = static_cast<float>(image.width / 2);
  const float hy = static_cast<float>(image.height / 2);
  // Each edge as (axis, limit, beyond-when-greater).
  const struct {
    bool vertical;  // the edge is x = limit
    float limit;
    bool above;
  } edges[] = {{false, hy, true}, {false, -hy, false}, {true, hx, true}, {true, -hx, false}};
  for (const auto& edge : edges) {
    auto coord = [&edge](const qixPointF& p) { return edge.vertical ? p.x : p.y; };
    auto beyond = [&](const qixPointF& p) { return edge.above ? coord(p) > edge.limit : coord(p) < edge.limit; };
    const bool outA = beyond(a), outB = beyond(b);
    // Both ends beyond the same edge means that no part can be inside. A point exactly on the edge
    // counts as inside.
    if (outA && outB) return false;
    if (!outA && !outB) continue;
    qixPointF& moved = outA ? a : b;
    const qixPointF& kept = outA ? b : a;
    // Exactly one end is beyond here, so the two coordinates differ and the divisor is not 0. With
    // the limit x = 100, kept (50, 0) and moved (150, 40), t is 0.5 and the new end is (100, 20).
    const float t = (edge.limit - coord(kept)) / (coord(moved) - coord(kept));
    const qixPointF onEdge{kept.x + (moved.x - kept.x) * t, kept.y + (moved.y - kept.y) * t};
    // The coordinate across the edge is then set to the limit itself, so rounding cannot leave the
    // end slightly outside.
    moved = onEdge;
    (edge.vertical ? moved.x : moved.y) = edge.limit;
  }
  return true;
}

std::int32_t qixvMap::LineTextureIndex(float scale)
{
  // Finds the first power of two, from 1 up, that is not below scale, so above 0.5 the quotient
  // scale / d lies in (0.5, 1].
  float d = 1.0f;
  while (d < scale) d *= 2.0f;
  // Splits that range into eighths, giving an index from 0 to 7. Scale 3 has d = 4, so (0.75 -
  // 0.5) * 16 = 4 and the index is 4; scale 1 gives 8 and index 0; scale 1.1 gives 0 and index 7,
  // as does any scale up to 0.5.
  const auto e = static_cast<std::int32_t>((scale / d - 0.5f) * 16.0f);
  return e < 1 ? 7 : 8 - e;
}

// Sits kInset pixels from the pane's right and bottom edges, in the same coordinates as pane. The
// turned size is the same for an angle and its negative, so mirroring does not matter here.
qixvRect qixvMap::BoxIn(const qixvRect& pane, float angle, float factor) const
{
  const qixSize box = TurnedSize(MapSize({pane.Width(), pane.Height()}, factor, m_imageSize), angle);
  return {pane.right - box.width - kInset, pane.bottom - box.height - kInset, pane.right - kInset,
          pane.bottom - kInset};
}

// When it returns false through the first check, rect is untouched and nothing is recorded for
// Render. It does not count m_skipFrames down; only Render does.
bool qixvMap::GetCoveredRect(const qixvRect& pane, qixvRect& rect)
{
  if (!Shown() || !m_attached || m_image == nullptr || m_skipFrames > 0) return false;
  m_prepared = true;
  m_preparedAngle = NormalizeAngle(m_document.GetNavigator().GetPosition().angle);
  m_preparedFactor = m_factor;
  rect = BoxIn(pane, m_preparedAngle, m_preparedFactor);
  return rect.Width() > 0 && rect.Height() > 0;
}

// The box of the last rendered frame, relative to the pane's top left corner instead of the render
// target's.
qixvRect qixvMap::GetMapRect() const
{
  return {m_mapRect.left - m_pane.left, m_mapRect.top - m_pane.top, m_mapRect.right - m_pane.left,
          m_mapRect.bottom - m_pane.top};
}

void qixvMap::Render(qixvRenderDevice& device)
{
  if (!Shown() || !m_attached || m_image == nullptr) return;
  if (m_skipFrames > 0) {
    --m_skipFrames;
    return;
  }
  // Kept for the hit test and the menu, and set again as the viewport before the frame is drawn.
  m_pane = device.GetViewport();
  const qixPosition& view = m_document.GetNavigator().GetPosition();
  // The turn of the view the slide was drawn with this frame, when the
  // document asked for the map's box before drawing it.
  const float angle = m_prepared ? m_preparedAngle : NormalizeAngle(view.angle);
  // A size chosen in the menu since then is drawn from the next frame.
  m_drawFactor = m_prepared ? m_preparedFactor : m_factor;
  // The recorded values serve one frame only; a frame without a GetCoveredRect call uses the live
  // angle and factor.
  m_prepared = false;
  m_mapRect = BoxIn(m_pane, angle, m_drawFactor);
  m_navigator.SetViewRect(m_mapRect);
  if (!m_navigator.IsLocked()) {
    // The box and the turn go in before ClampScale is asked, so the scale is worked out again for
    // this frame's geometry. A locked navigator keeps its position.
    m_navigator.SetPosition({0.0f, 0.0f}, m_navigator.GetPosition().scale, angle, 0.0f, view.mirror != 0);
    m_navigator.SetScale(m_navigator.ClampScale(FLT_MAX));
  }
  m_navigator.Tick(false);

  qixvTileLoader& loader = m_document.Frame().GetTileLoader(device);
  qixvSceneRendererAssets& assets = m_document.Frame().GetSceneAssets(device);
  // The slide's picture changes only with the map's size and turn and the
  // slide's display; the track map and the view's outline go over it
  // every frame.
  const qixPosition& position = m_navigator.GetPosition();
  const qixvSize pictureSize{m_mapRect.Width(), m_mapRect.Height()};
  qixvTileRenderState* state = loader.GetRenderState();
  // Whatever changes the picture has to be part of this key, or an outdated picture would be
  // reused. The value -1 stands for a loader without a render state.
  const qixvCachedPicture::Key key{position.x,
                                   position.y,
                                   position.scale,
                                   position.angle,
                                   position.elevation,
                                   static_cast<double>(position.mirror),
                                   state != nullptr ? static_cast<double>(state->GetGeneration()) : -1.0,
                                   state != nullptr ? static_cast<double>(state->GetChangeCount()) : -1.0};
  const qixvCachedPicture::Plan plan = m_picture.PlanFrame(device, pictureSize, key);
  // Also hands the loader the tile requests of this drawing, so a frame that reuses the kept
  // picture leaves the loader's requests as they were.
  const auto drawPicture = [&](const qixvRect& viewport) {
    qixvSceneRenderer renderer(&loader, &assets);
    renderer.position = position;
    renderer.viewport = viewport;
    renderer.Render(device, nullptr, qixvSceneRenderer::kDraw);
    loader.SetRequests(renderer.nowRequests, renderer.laterRequests);
    return renderer.complete;
  };
  bool direct = plan == qixvCachedPicture::kDrawDirect;
  if (plan == qixvCachedPicture::kDrawKept) {
    // The kept picture has its own origin, hence the viewport at 0, 0. If drawing into it cannot
    // begin, the frame is drawn straight to the target instead.
    if (m_picture.BeginDrawing(device)) {
      const bool complete = drawPicture({0, 0, pictureSize.width, pictureSize.height});
      m_picture.EndDrawing(device, complete);
    } else {
      direct = true;
    }
  }
  // Set only after the kept picture has been drawn, as that uses a viewport of its own.
  device.SetViewport(m_mapRect);
  if (direct) {
    m_picture.DrewDirect(drawPicture(m_mapRect));
  } else {
    m_picture.Compose(device, m_mapRect);
    // The matrices of the map's camera for what goes over the picture.
    qixvSceneView camera(position, pictureSize, {0, 0, pictureSize.width, pictureSize.height});
    const qixvMatrix projection = camera.GetProjectionMatrix();
    device.SetMatrix(2, camera.GetViewMatrix(false));
    device.SetMatrix(0, projection);
    device.SetMatrix(1, qixvMatrix::Identity());
  }
  if (m_document.TrackMap().IsTrackMapShown()) m_document.TrackMap().GetTrackMapData().Render(device, false);
  DrawOutline(device, assets);
  device.SetViewport(m_pane);
  DrawFrame(device, assets);
}

// Works in image coordinates under the matrices Render has left for the map's camera, so it has to
// run before DrawFrame replaces them.
void qixvMap::DrawOutline(qixvRenderDevice& device, const qixvSceneRendererAssets& assets)
{
  const float s = m_navigator.GetPosition().scale;
  // Written as a negated comparison so that NaN is turned away too, before LineTextureIndex would
  // convert it to an integer.
  if (!(s <= 1073741824.0f)) return;
  const qixvNavigator& viewNavigator = m_document.GetNavigator();
  const qixvRect& viewRect = viewNavigator.GetViewRect();
  const std::int32_t w = viewRect.Width(), h = viewRect.Height();
  if (w <= 0 || h <= 0) return;
  qixvTexture* texture = assets.GetWhiteLine(LineTextureIndex(s));
  if (texture == nullptr) return;
  const qixvSceneView camera(viewNavigator.GetPosition(), {w, h});
  // The view's corners in order around it, so that corner i and the next one, wrapping at 4, form
  // a side. They come from the view's own camera, which carries its turn and mirroring.
  const std::array<qixPointF, 4> corners{camera.ScreenToImage({0, 0}), camera.ScreenToImage({w, 0}),
                                         camera.ScreenToImage({w, h}), camera.ScreenToImage({0, h})};
  std::vector<qixvVertex> vertices;
  std::vector<std::pair<std::int32_t, std::int32_t>> strips;
  for (std::size_t i = 0; i < 4; ++i) {
    qixPointF a = corners[i], b = corners[(i + 1) % 4];
    if (!ClipSegmentToImage(a, b, m_imageSize)) continue;
    std::int32_t count = 0;
    // s is image units per map pixel, so the line stays 3 pixels thick at any zoom: at s = 40 it
    // is 120 units wide.
    std::vector<qixvVertex> strip = BuildPolylineVertices({a, b}, 3.0f * s, false, count);
    if (count < 3) continue;
    // Sides share one buffer but are drawn as separate strips; a single strip would join them with
    // stray triangles where clipping has left gaps.
    strips.emplace_back(static_cast<std::int32_t>(vertices.size()), count);
    vertices.insert(vertices.end(), strip.begin(), strip.begin() + count);
  }
  if (vertices.empty()) return;
  std::unique_ptr<qixvVertexBuffer> buffer =
      device.CreateVertexBuffer(vertices.data(), static_cast<std::int32_t>(vertices.size()));
  if (!buffer) return;
  device.SetTexture(texture);
  device.SetDrawMode(qixvDrawFactor, kOutlineColour);
  device.SetVertexBuffer(buffer.get());
  for (const auto& [first, count] : strips) device.Draw(qixvTriangleStrip, first, count);
}

void qixvMap::DrawFrame(qixvRenderDevice& device, const qixvSceneRendererAssets& assets)
{
  const qixSize size = GetMapSize();
  const float angle = m_navigator.GetPosition().angle;
  const bool mirror = m_navigator.GetPosition().mirror != 0;
  const qixSize pane{m_pane.Width(), m_pane.Height()};
  // The vertices are kept between frames and built again only when one of these values differs or
  // there is no buffer.
  if (!m_frameBuffer || m_frameBuiltFor != pane || m_frameFactor != m_drawFactor || m_frameAngle != angle ||
      m_frameMirror != mirror) {
    std::vector<qixPointF> polygon{{0.0f, 0.0f},
                                   {0.0f, static_cast<float>(size.height)},
                                   {static_cast<float>(size.width), static_cast<float>(size.height)},
                                   {static_cast<float>(size.width), 0.0f}};
    float maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (qixPointF& p : polygon) {
      // Mirroring reverses the sense of the turn.
      p = Turn(p, mirror ? angle : -angle);
      maxX = std::max(maxX, p.x);
      maxY = std::max(maxY, p.y);
    }
    // Turning about the corner moves the polygon away from its place; this shifts its rightmost
    // and lowest points to kInset from the pane's edges, matching BoxIn.
    const float dx = static_cast<float>(pane.width - kInset) - maxX;
    const float dy = static_cast<float>(pane.height - kInset) - maxY;
    for (qixPointF& p : polygon) p = {p.x + dx, p.y + dy};
    std::int32_t count = 0;
    std::vector<qixvVertex> vertices = BuildPolylineVertices(polygon, 2.0f, true, count);
    m_frameBuffer = count > 0 ? device.CreateVertexBuffer(vertices.data(), count) : nullptr;
    m_frameCount = count;
    m_frameBuiltFor = pane;
    m_frameFactor = m_drawFactor;
    m_frameAngle = angle;
    m_frameMirror = mirror;
  }
  qixvTexture* texture = assets.GetWhiteLine(kFrameTexture);
  if (!m_frameBuffer || texture == nullptr) return;
  // The frame is given in pane pixels, so the map camera's matrices are replaced.
  device.SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(pane.width), static_cast<float>(pane.height)));
  device.SetMatrix(1, qixvMatrix::Identity());
  device.SetMatrix(2, qixvMatrix::Identity());
  device.SetTexture(texture);
  device.SetDrawMode(qixvDrawFactor, m_frameColour);
  device.SetVertexBuffer(m_frameBuffer.get());
  device.Draw(qixvTriangleStrip, 0, m_frameCount);
}

// Relies on the pane and box of the last Render. image is written even when the result is false,
// so callers have to check the result.
bool qixvMap::GetImagePointAt(const qixPoint& panePoint, qixPointF& image) const
{
  image = {0.0f, 0.0f};
  const qixvRect& rect = m_navigator.GetViewRect();
  if (rect.Width() <= 0 || rect.Height() <= 0) return false;
  // From pane to target to map box: with the pane's left at 100, the box's at 900 and a point at x
  // = 950, the local x is 150.
  const qixPoint local{m_pane.left + panePoint.x - rect.left, m_pane.top + panePoint.y - rect.top};
  image = qixvSceneView(m_navigator.GetPosition(), {rect.Width(), rect.Height()}).ScreenToImage(local);
  // The image's bounds decide, not the box's: the empty corners around a turned image give false.
  return m_skipFrames == 0 && Shown() && std::fabs(image.x) < static_cast<float>(m_imageSize.width / 2) &&
         std::fabs(image.y) < static_cast<float>(m_imageSize.height / 2);
}

void qixvMap::ShowMenu(const qixPoint& panePoint)
{
  if (!m_menu) return;
  // Filled in on each showing, since size and tracking can change between two of them.
  m_menuState.sizeFactor = m_factor;
  m_menuState.tracking = m_document.TrackMap().IsTracking();
  m_menuState.trackMapShown = m_document.TrackMap().IsTrackMapShown();
  m_menuState.available = true;
  m_menu->Show(m_pane.left + panePoint.x, m_pane.top + panePoint.y, qixvMenuHandle::kModal);
}

// The factor is stored unchecked; the range check happens when Attach reads the setting back. The
// box itself follows in a later Render.
void qixvMap::SetSize(float factor)
{
  m_factor = factor;
  if (m_settings != nullptr) m_settings->SetSettingByName("map", "size", qixVariant(static_cast<double>(factor)));
}

void qixvMap::OnMenuItem(qixvMenu* /*menu*/, const qixString& id, std::int32_t /*button*/,
                         Rocket::Core::Element* /*target*/, Rocket::Core::Element* /*current*/)
{
  // The factor is a divisor, so a larger one makes a smaller map: a pane 1200 wide allows 400, 300
  // or 240 pixels. Unknown ids are ignored.
  if (id == "largemap")
    SetSize(3.0f);
  else if (id == "mediummap")
    SetSize(4.0f);
  else if (id == "smallmap")
    SetSize(5.0f);
  else if (id == "hidemap") {
    if (m_settings != nullptr) m_settings->SetSetting(kMapShown, qixVariant(false));
  } else if (id == "resettrackmap")
    m_document.TrackMap().ResetTrackMap();
  else if (id == "enabletracking") {
    // Turning tracking on also shows the track map; turning it off leaves the track map's
    // visibility as it is.
    const bool on = !m_document.TrackMap().IsTracking();
    m_document.TrackMap().SetTracking(on);
    if (on) m_document.TrackMap().SetTrackMapShown(true);
  } else if (id == "showtrackmap")
    m_document.TrackMap().SetTrackMapShown(!m_document.TrackMap().IsTrackMapShown());
  else if (id == "exporttrackmap")
    m_document.TrackMap().ExportTrackMap();
}
