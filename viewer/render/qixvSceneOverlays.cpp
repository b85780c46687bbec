// What the scene renderer draws over the tiles: grid, annotations with
// their shadows, fading and tags, edit handles, sync points, the tool
// outline and the scale bar's length.
#include "annotations/qixAnnotationTransform.h"
#include "foundation/qixRounding.h"
#include "foundation/qixUnits.h"
#include "viewer/render/qixvSceneRenderer.h"
#include "viewer/render/qixvSceneRendererAssets.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr float kAtlasSide = 512.0f;
// StepFade spreads a fade over this many steps; fadeFrame counts them up from 0, and a negative
// fadeFrame means that nothing is fading.
constexpr std::int32_t kFadeFrames = 30;
constexpr float kFadedOpacity = 0.35f;
// A ceiling on the alpha, not a factor: a dimmed shape at full opacity gets 70, while one already
// faded below 70 keeps its own lower value.
constexpr std::uint32_t kDimmedAlpha = 70;
constexpr float kHandleSide = 10.0f;
constexpr std::uint32_t kHandleColour = 0xFFFFFFFFu;
constexpr std::uint32_t kHighlightedHandleColour = 0xFF43538Fu;
constexpr std::uint32_t kExtraHandleColour = 0xFF7686C2u;
constexpr std::uint32_t kEditFrameColour = 0x647686FFu;
constexpr float kSyncLarge = 48.0f;
constexpr float kSyncSmall = 36.0f;
// Pixels an icon's quad reaches from its point at most (the largest, a
// selected icon at the highest interface scale, reaches well below it).
constexpr std::int32_t kIconReach = 128;

// Takes texel positions in the atlas and divides them by its side, so the rectangles below can be
// written in whole texels and still give 0 to 1 texture coordinates.
qixvRectF AtlasRect(float left, float top, float right, float bottom)
{
  return {left / kAtlasSide, top / kAtlasSide, right / kAtlasSide, bottom / kAtlasSide};
}

const qixvRectF kHandleTexture = AtlasRect(1, 337, 43, 379);
const qixvRectF kSyncATexture = AtlasRect(-1, 239, 97, 337);
const qixvRectF kSyncBTexture = AtlasRect(95, 239, 193, 337);

// Turns an opacity into an 8-bit alpha by truncation, clamped at both ends before the limit is
// applied. The faded opacity 0.35 gives 89, which a limit of 70 cuts to 70; 0.2 gives 51 and
// passes that limit unchanged.
std::uint32_t AlphaOf(float opacity, std::uint32_t limit)
{
  const float scaled = opacity * 255.0f;
  const std::uint32_t alpha = scaled <= 0.0f ? 0u : static_cast<std::uint32_t>(std::min(scaled, 255.0f));
  return std::min(alpha, limit);
}

// The quad is centred on (x, y), and its colour is written into every vertex, so quads of
// different colours can share one buffer and one draw.
std::array<qixvVertex, 4> Quad(float x, float y, float side, const qixvRectF& texture, std::uint32_t colour)
{
  const float half = side / 2.0f;
  std::array<qixvVertex, 4> quad =
      qixvRenderDevice::MakeQuadVertices({x - half, y - half, x + half, y + half}, texture);
  for (qixvVertex& v : quad)
    v.colour = colour;
  return quad;
}

// The closed polygon clipped to the rectangle (Sutherland-Hodgman, one
// edge of the rectangle at a time); empty when nothing of it is inside.
std::vector<qixPointF> ClipToBox(const std::vector<qixPointF>& polygon, const qixPointF& low, const qixPointF& high)
{
  std::vector<qixPointF> points = polygon;
  // Each pass clips the previous pass's result against one side, in the order left, right, low y,
  // high y. The loop condition also ends the work as soon as a pass leaves no points.
  for (int edge = 0; edge < 4 && !points.empty(); ++edge) {
    auto inside = [&](const qixPointF& p) {
      switch (edge) {
        case 0: return p.x >= low.x;
        case 1: return p.x <= high.x;
        case 2: return p.y >= low.y;
        default: return p.y <= high.y;
      }
    };
    // Only called for two points on different sides of the bound, so their coordinates along the
    // tested axis differ and the division is never by zero. With the bound x = 0, a = (-2, 0) and
    // b = (2, 4), t is 0.5 and the crossing is (0, 2). The bound itself is stored as the
    // coordinate, so rounding cannot put the new point outside it.
    auto cross = [&](const qixPointF& a, const qixPointF& b) {
      const bool vertical = edge < 2;
      const float bound = edge == 0 ? low.x : edge == 1 ? high.x : edge == 2 ? low.y : high.y;
      const float t = vertical ? (bound - a.x) / (b.x - a.x) : (bound - a.y) / (b.y - a.y);
      return vertical ? qixPointF{bound, a.y + t * (b.y - a.y)} : qixPointF{a.x + t * (b.x - a.x), bound};
    };
    std::vector<qixPointF> out;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const qixPointF& a = points[i];
      // The modulo closes the polygon: the last point's edge leads back to the first.
      const qixPointF& b = points[(i + 1) % points.size()];
      const bool aIn = inside(a);
      const bool bIn = inside(b);
      if (aIn)
        out.push_back(a);
      if (aIn != bIn)
        out.push_back(cross(a, b));
    }
    points = std::move(out);
  }
  return points;
}

}  // namespace

// Splits a scale into a power-of-two level, for which line geometry is built, and one of eight
// line textures for the remainder within that level. The level is the smallest power of two not
// below the scale, starting at 1 and ending at 2^30. Scale 3 gives level 4, a ratio of 0.75, k = 4
// and index 4; scale 1 gives level 1 and index 0.
std::int32_t qixvSceneRenderer::ProfileIndex(float scale, float& levelScale)
{
  levelScale = 1.0f;
  while (levelScale < scale && levelScale < 1073741824.0f)
    levelScale *= 2.0f;
  const float k = (scale / levelScale - 0.5f) * 16.0f;
  // Catches ratios just above one half, and scales of one half or less, where the level stays at 1
  // and k is zero or negative. Scale 1.1 has level 2 and k = 0.8, so it takes index 7.
  if (k < 1.0f)
    return 7;
  return std::clamp(8 - static_cast<std::int32_t>(k), 0, 7);
}

// Finds a round length for a bar of which `length` pixels measure `distance`. It prefers the first
// step at or above the distance and goes down to smaller steps while the resulting bar would reach
// maxWidth. With distance 60 and length 100, step 100 needs 166 pixels: it is chosen for a
// maxWidth of 200, but at 150 the choice falls to 50, which needs 83.
std::int32_t qixvSceneRenderer::ChooseScaleBarLength(double distance, std::int32_t length, std::int32_t maxWidth)
{
  static const std::array<std::int32_t, 25> kLengthSteps = [] {
    std::array<std::int32_t, 25> steps{};
    std::int32_t decade = 10;
    // Eight decades of 1, 2.5 and 5 fill entries 0 to 23 (10, 25, 50, 100, 250 and so on up to
    // 500000000). The last entry is set separately, and the largest product still fits 32 bits.
    for (std::size_t i = 0; i + 1 < steps.size(); i += 3, decade *= 10) {
      steps[i] = decade;
      steps[i + 1] = decade * 5 / 2;
      steps[i + 2] = decade * 5;
    }
    steps[24] = 1000000000;
    return steps;
  }();
  std::int32_t previous = kLengthSteps.back();
  // Walks down from the largest step with `previous` one step above `value`, so the first value
  // under the distance makes `previous` the step that rounds it up. Index 0 is not visited.
  for (std::size_t i = kLengthSteps.size(); i-- > 1;) {
    const std::int32_t value = kLengthSteps[i];
    if (value < distance && previous / distance * length < maxWidth)
      return previous;
    previous = value;
  }
  // Reached when no step qualified, for instance for a distance of 25 or less: 18.7 becomes 18,
  // unrounded to any step.
  return static_cast<std::int32_t>(distance);
}

void qixvSceneRenderer::DrawGrid(qixvRenderDevice& device)
{
  // A zero width or height means that there is no grid.
  if (grid.width * grid.height == 0.0f)
    return;
  const float scale = position.scale;
  const qixvFloat4 a{2.0f * scale + grid.width, 2.0f * scale + grid.height, visibleMax.x - visibleMin.x,
                     static_cast<float>(viewport.Width())};
  // Dividing the spacing by the physical size of an image pixel turns it into image pixels,
  // separately for each axis because the pixels need not be square.
  const qixvFloat4 b{grid.originX, grid.originY, static_cast<float>(grid.spacing) / physicalTransform.sizeX,
                     static_cast<float>(grid.spacing) / physicalTransform.sizeY};
  const qixvFloat4 c{static_cast<float>(grid.colour & 0xFF) / 255.0f,
                     static_cast<float>((grid.colour >> 8) & 0xFF) / 255.0f,
                     static_cast<float>((grid.colour >> 16) & 0xFF) / 255.0f,
                     static_cast<float>((grid.colour >> 24) & 0xFF) / 255.0f};
  device.SetGridParameters(true, a, b, c);
  // The quad has unit size and is centred on the origin, so it is created once and kept; the
  // scaling matrix below fits it to the current grid. The view and projection matrices are the
  // ones the caller has set.
  if (!gridQuad) {
    const auto quad = qixvRenderDevice::MakeQuadVertices({-0.5f, -0.5f, 0.5f, 0.5f}, {});
    gridQuad = device.CreateVertexBuffer(quad.data(), 4);
  }
  device.SetDrawMode(qixvDrawGrid, 0xFFFFFFFFu);
  device.SetTexture(nullptr);
  device.SetVertexBuffer(gridQuad.get());
  device.SetMatrix(1, qixvMatrix::Scaling(grid.width, grid.height));
  device.Draw(qixvTriangleStrip, 0, 4);
  // Grid parameters are switched off again so that later draws on the same device are not affected
  // by them.
  device.SetGridParameters(false, a, b, c);
}

// Sets up drawing in pixels of the whole view. The viewport may show only a part of that view,
// starting at the view offset, so the offset is subtracted before the pixel projection of the
// viewport's size. Matrix 1 is left to the caller to place each item.
void qixvSceneRenderer::SetScreenMatrices(qixvRenderDevice& device)
{
  const qixvRect deviceViewport = device.GetViewport();
  device.SetMatrix(2, qixvMatrix::Translation(static_cast<float>(-viewOffsetX), static_cast<float>(-viewOffsetY)));
  device.SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(deviceViewport.Width()),
                                                  static_cast<float>(deviceViewport.Height())));
}

// Moves an item one step towards its target by covering 1/n of the remaining way, with n the steps
// left, which makes the whole fade linear without storing its start. From 1 to 0.35 the first step
// takes off 0.65/30, and at frame 29 n is 1 and the target is reached. Calling it twice for an
// item in one frame would make its fade run ahead.
void qixvSceneRenderer::StepFade(qixvSceneAnnotation& item, bool selected) const
{
  // With nothing selected every item returns to full opacity with its tag visible; otherwise only
  // the selected one does.
  const bool full = selected || selectedAnnotation == nullptr;
  const float opacityTarget = full ? 1.0f : kFadedOpacity;
  const float tagTarget = full ? 1.0f : 0.0f;
  const std::int32_t n = kFadeFrames - fadeFrame;
  float opacity = item.GetSceneOpacity();
  float tagVisibility = item.GetSceneTagVisibility();
  if (n <= 0) {
    opacity = opacityTarget;
    tagVisibility = tagTarget;
  } else {
    opacity += (opacityTarget - opacity) / static_cast<float>(n);
    tagVisibility += (tagTarget - tagVisibility) / static_cast<float>(n);
  }
  item.SetSceneFade(opacity, tagVisibility);
}

namespace {

// One step of the line shapes' rounds: an item drawn on its own, or a run
// of gathered items of one colour and alpha (vertices [first, end) of a
// chunk's buffer).
struct LineStep {
  qixvSceneAnnotation* item = nullptr;
  std::int32_t chunk = -1;
  std::int32_t first = 0;
  std::int32_t end = 0;
  std::uint32_t colour = 0;
  std::uint32_t alpha = 0;
};

// A run goes on over gathered items off the view of up to this many
// vertices (drawing them costs less than another draw). A software
// rasteriser transforms every vertex of a draw: a small view (the
// magnifier, a strip that entered the view) meets one shape in hundreds
// along a buffer, and runs over thousands of vertices would cost it more
// than the draws they save.
constexpr std::int32_t kRunGapVertices = 256;

// Touching edges count as an overlap, so a shape with bounds of no width or height is still found.
bool Overlaps(const qixRectF& r, const qixPointF& min, const qixPointF& max)
{
  return r.right >= min.x && r.left <= max.x && r.bottom >= min.y && r.top <= max.y;
}

// A gathered shape as this frame draws it: its range in the batches, its
// colour (0xRRGGBB) and alpha.
using GatheredDraw = qixvSceneRendererAssets::AnnotationWalk::Draw;

// The runs of the gathered shapes whose bounds meet the world box (every
// shape when unbounded).
std::vector<LineStep> GatheredSteps(const std::vector<GatheredDraw>& draws,
                                    const std::vector<qixvAnnotationBatches::Range>& ranges, const qixPointF& min,
                                    const qixPointF& max, bool bounded)
{
  std::vector<LineStep> steps;
  for (const GatheredDraw& draw : draws) {
    const qixvAnnotationBatches::Range& range = ranges[static_cast<std::size_t>(draw.range)];
    if (range.count == 0 || (bounded && !Overlaps(range.bounds, min, max)))
      continue;
    LineStep* last = steps.empty() ? nullptr : &steps.back();
    // Only the latest run can be extended, so a visible shape of another colour ends it and the
    // drawing order is kept. If a run ends at vertex 300, a matching shape starting at 500 joins
    // it (gap 200), while one starting at 600 (gap 300) opens a new run.
    if (last != nullptr && last->chunk == range.chunk && last->colour == draw.colour && last->alpha == draw.alpha &&
        range.first - last->end <= kRunGapVertices) {
      last->end = range.first + range.count;
      continue;
    }
    steps.push_back({nullptr, range.chunk, range.first, range.first + range.count, draw.colour, draw.alpha});
  }
  return steps;
}

// The world box of a rectangle of the camera's screen (pixels of the whole
// view), widened by the margin.
void WorldBox(const qixvSceneView& camera, const qixvRect& rect, float margin, qixPointF& min, qixPointF& max)
{
  // All four corners are needed because a rotated or mirrored view can put the smallest and
  // largest world coordinates at any of them. The margin is in world units.
  min = max = camera.ScreenToImage({rect.left, rect.top});
  for (const qixPoint& corner : {qixPoint{rect.right, rect.top}, qixPoint{rect.left, rect.bottom},
                                 qixPoint{rect.right, rect.bottom}}) {
    const qixPointF p = camera.ScreenToImage(corner);
    min = {std::min(min.x, p.x), std::min(min.y, p.y)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y)};
  }
  min = {min.x - margin, min.y - margin};
  max = {max.x + margin, max.y + margin};
}

}  // namespace

void qixvSceneRenderer::DrawAnnotations(qixvRenderDevice& device, Rocket::Core::Element* tagElement,
                                        const qixvSceneView& camera, const qixvMatrix& view,
                                        const qixvMatrix& projection)
{
  if (annotations.empty())
    return;
  device.SetMatrix(2, view);
  device.SetMatrix(0, projection);
  device.SetDrawMode(qixvDrawTexture, 0xFFFFFFFFu);

  // The line shapes that are neither selected nor edited are drawn from
  // the assets' gathered buffers: a run of them of one colour is one draw,
  // and those off the view are passed over; with a kept layer they are
  // drawn into it only when they or the camera change. The selected and
  // the edited shape (which change from frame to frame) and any not
  // gathered are drawn one by one over them, in drawing order.
  float levelScale = 1.0f;
  const std::int32_t profile = ProfileIndex(position.scale, levelScale);
  // A frame of the same shapes, change count, selection, edit and level,
  // while nothing fades, draws what the last frame read of them; only the
  // tags that exist are placed again.
  const bool keep = keepAnnotationLayer;
  qixvSceneRendererAssets::AnnotationWalk& kept = assets->GetAnnotationWalk(annotationWalkSlot);
  // Every input that the kept lists depend on must be compared here. A change count of 0 never
  // allows reuse, and neither does a running fade, since each of its frames has to step the
  // opacities.
  const bool reuse = annotationChangeCount != 0 && fadeFrame < 0 && kept.changeCount == annotationChangeCount &&
                     kept.selected == selectedAnnotation && kept.edited == editedAnnotation &&
                     kept.tagElement == tagElement && kept.levelScale == levelScale && kept.keep == keep &&
                     kept.annotations == annotations;
  // A new walk is built apart from the kept one and replaces it only at the end, so a device
  // failure on the way leaves the kept walk as it was.
  qixvSceneRendererAssets::AnnotationWalk fresh;
  qixvSceneRendererAssets::AnnotationWalk& walk = reuse ? kept : fresh;
  std::vector<qixvSceneAnnotation*>& gathered = walk.gathered;
  std::vector<std::uint64_t>& versions = walk.versions;
  std::vector<qixvSceneAnnotation::SceneLine> lines;
  if (!reuse) {
    for (qixvSceneAnnotation* item : annotations) {
      if (!item)
        continue;
      // The edited item is kept out of the gathered buffers, where every change of its shape would
      // alter the gathered versions. It goes on to the shape test below instead.
      if (item != editedAnnotation)
        if (qixvSceneAnnotation::SceneLine line = item->GetSceneLine(); line.version != 0) {
          gathered.push_back(item);
          versions.push_back(line.version);
          lines.push_back(line);
          // The selected shape stays in the gathered list as well, so that changing the selection
          // does not change what the buffers hold. The loop over the gathered items leaves it out
          // of their draws.
          if (item == selectedAnnotation)
            walk.live.push_back(item);
          continue;
        }
      if (!item->HasSceneShape())
        continue;
      if (item->IsDrawnInWorldSpace())
        walk.live.push_back(item);
      else
        walk.icons.push_back(item);
    }
  }
  qixvAnnotationBatches& batches = assets->GetAnnotationBatches();
  // This runs on reused frames too, because the kept draws hold indices into these ranges.
  // `gathered`, `versions`, `lines` and `ranges` are parallel: index g means the same item in
  // each.
  const std::vector<qixvAnnotationBatches::Range>& ranges = batches.Update(levelScale, gathered, versions, device);

  const qixvSceneView tagCamera(position, viewSize,
                                {overlayRect.left, overlayRect.top, overlayRect.left + viewport.Width(),
                                 overlayRect.top + viewport.Height()});
  std::vector<GatheredDraw>& draws = walk.draws;
  std::vector<qixvAnnotationLayer::Entry> content;
  if (reuse) {
    if (tagElement)
      for (qixvSceneAnnotation* item : walk.tagged)
        item->UpdateSceneTag(tagElement, tagCamera);
    // A copy, since DrawAnnotationLayer takes the list by non-const reference and the kept one has
    // to serve later frames.
    content = walk.content;
  } else {
    for (std::size_t g = 0; g < gathered.size(); ++g) {
      qixvSceneAnnotation* item = gathered[g];
      if (item == selectedAnnotation)
        continue;
      // The fade and the tag move once a frame, as for a shape drawn alone.
      float opacity = lines[g].opacity;
      if (fadeFrame >= 0) {
        StepFade(*item, false);
        opacity = item->GetSceneOpacity();
      }
      if (tagElement) {
        item->UpdateSceneTag(tagElement, tagCamera);
        if (item->HasSceneTag())
          walk.tagged.push_back(item);
      }
      if (ranges[g].count == 0)
        continue;
      // The edited item is never in this list, so while an edit is running every gathered shape is
      // dimmed.
      const bool dimmed = lines[g].dimmed || editedAnnotation != nullptr;
      const std::uint32_t alpha = AlphaOf(opacity, dimmed ? kDimmedAlpha : 255u);
      const std::uint32_t colour = lines[g].colour & 0xFFFFFFu;
      draws.push_back({static_cast<std::int32_t>(g), colour, alpha});
      // The entry combines the item, its geometry version and its colour with alpha, so a change
      // in any of these makes the list differ from the one given to the layer before.
      if (keep)
        content.push_back({item, versions[g], alpha << 24 | colour});
    }
    // During a fade these fields stay unset, because opacities read in the middle of it must not
    // be taken for a settled frame.
    if (annotationChangeCount != 0 && fadeFrame < 0) {
      fresh.changeCount = annotationChangeCount;
      fresh.annotations = annotations;
      fresh.selected = selectedAnnotation;
      fresh.edited = editedAnnotation;
      fresh.tagElement = tagElement;
      fresh.levelScale = levelScale;
      fresh.keep = keep;
      fresh.content = content;
    }
  }
  std::vector<LineStep> live;
  live.reserve(walk.live.size());
  for (qixvSceneAnnotation* item : walk.live)
    live.push_back({item});
  const std::vector<qixvSceneAnnotation*>& icons = walk.icons;

  // Shadows first, two screen pixels down and to the right on screen
  // whatever the view's angle, then the shapes.
  const qixPointF r = RotatePoint({2.0f * position.scale, 0.0f}, {0.0f, 0.0f}, position.angle + 45.0);
  const float m = position.mirror ? -1.0f : 1.0f;
  const auto drawRounds = [&](const std::vector<LineStep>& steps) {
    // All shadows of the given steps are drawn before any of their shapes, so no shadow darkens a
    // neighbour in the same group. The live shapes form a second group, and their shadows do fall
    // on the gathered ones.
    for (const bool shadow : {true, false}) {
      device.SetMatrix(1, shadow ? qixvMatrix::Translation(m * r.x, r.y) : qixvMatrix::Identity());
      for (const LineStep& step : steps) {
        if (step.item != nullptr) {
          // The tag is passed in the second round only, so it is placed once a frame although the
          // item is drawn twice.
          DrawAnnotation(device, *step.item, shadow, shadow ? nullptr : tagElement, true, camera);
          continue;
        }
        qixvTexture* line = shadow ? assets->GetBlackLine(profile) : assets->GetWhiteLine(profile);
        qixvVertexBuffer* buffer = batches.GetBuffer(step.chunk);
        if (line == nullptr || buffer == nullptr)
          continue;
        device.SetTexture(line);
        device.SetDrawMode(qixvDrawFactor, step.alpha << 24 | (shadow ? 0u : step.colour));
        device.SetVertexBuffer(buffer);
        device.Draw(qixvTriangleStrip, step.first, step.end - step.first);
      }
    }
  };
  // The gathered shapes that meet a rectangle of the camera's screen, with
  // a margin for the lines' shadow; a tilted view is not bounded by its
  // corners.
  const float margin = 4.0f * position.scale;
  const bool bounded = position.elevation == 0.0f;
  // The camera is a parameter because the kept layer may hold a picture of another position than
  // the current one; the box must be computed with the camera that is being drawn.
  const auto drawGathered = [&](const qixvSceneView& at, const qixvRect& rect) {
    qixPointF min, max;
    WorldBox(at, rect, margin, min, max);
    drawRounds(GatheredSteps(draws, ranges, min, max, bounded));
  };
  const qixvRect whole{viewOffsetX, viewOffsetY, viewOffsetX + viewport.Width(), viewOffsetY + viewport.Height()};
  // The layer is tried only if it is wanted and there is something to put in it. When it returns
  // false, the shapes are drawn directly, and the matrices are set again first because an attempt
  // at the layer may have changed them.
  if (!keep || draws.empty() || !DrawAnnotationLayer(device, content, whole, drawGathered)) {
    device.SetMatrix(2, view);
    device.SetMatrix(0, projection);
    drawGathered(camera, whole);
  }
  device.SetMatrix(2, view);
  device.SetMatrix(0, projection);
  drawRounds(live);
  SetScreenMatrices(device);
  for (qixvSceneAnnotation* item : icons)
    DrawAnnotation(device, *item, false, tagElement, false, camera);
  // This has to stay last: `draws`, `gathered` and `icons` refer into `fresh`, and moving it
  // empties them.
  if (!reuse && annotationChangeCount != 0)
    kept = std::move(fresh);
}

// Draws the gathered shapes through the kept picture and returns false when the caller has to draw
// them directly. Depending on the plan, the picture is used as it is, redrawn completely, or
// shifted with only the newly exposed parts drawn. A begin that fails leaves `ready` false and so
// also ends in direct drawing.
bool qixvSceneRenderer::DrawAnnotationLayer(
    qixvRenderDevice& device, std::vector<qixvAnnotationLayer::Entry>& content, const qixvRect& whole,
    const std::function<void(const qixvSceneView&, const qixvRect&)>& drawGathered)
{
  qixvAnnotationLayer& layer = assets->GetAnnotationLayer();
  const qixvAnnotationLayer::Plan plan = layer.PlanFrame(
      device, {position, viewSize, viewOffsetX, viewOffsetY, {viewport.Width(), viewport.Height()}}, content);
  if (plan == qixvAnnotationLayer::kDirect)
    return false;
  try {
    bool ready = plan == qixvAnnotationLayer::kCompose;
    const bool redraw = plan == qixvAnnotationLayer::kRedraw && layer.BeginRedraw(device);
    const bool shift = plan == qixvAnnotationLayer::kShift && layer.BeginShift(device);
    if (redraw || shift) {
      // The camera of the picture the layer is to hold.
      qixvSceneView at(layer.GetLayerPosition(), viewSize, whole);
      const qixvMatrix projection = at.GetProjectionMatrix();
      device.SetMatrix(2, at.GetViewMatrix(false));
      device.SetMatrix(0, projection);
      if (redraw) {
        drawGathered(at, whole);
      } else {
        // Only what entered the view, each part within its rectangle.
        device.EnableScissor(true);
        for (const qixvRect& part : layer.GetExposed()) {
          device.SetScissorRect(part);
          // The exposed parts are in the layer's own pixels, which the scissor uses, while
          // drawGathered expects pixels of the whole view. With whole.left at 500, a part starting
          // at 20 is therefore passed as 520.
          drawGathered(at, {part.left + whole.left, part.top + whole.top, part.right + whole.left,
                            part.bottom + whole.top});
        }
        device.EnableScissor(false);
      }
      layer.End(device);
      ready = true;
    }
    // The viewport is put back on both outcomes, before composing and before the caller's direct
    // drawing.
    device.SetViewport(viewport);
    if (!ready)
      return false;
    layer.Compose(device, viewport);
    annotationLayerExact = layer.IsExact();
    return true;
  } catch (...) {
    // On a failure the layer is abandoned and the scissor and viewport are restored before the
    // exception goes on, so that later drawing is not confined to an exposed part.
    layer.Abort();
    device.EnableScissor(false);
    device.SetViewport(viewport);
    throw;
  }
}

// Draws one item in one round. For a world-space item the caller must have set matrix 1 to the
// shadow offset or to identity; an icon sets its own. The fade step comes before the opacity is
// read, so the shadow and the shape of a line use the same value.
void qixvSceneRenderer::DrawAnnotation(qixvRenderDevice& device, qixvSceneAnnotation& item, bool shadow,
                                       Rocket::Core::Element* tagElement, bool worldSpace,
                                       const qixvSceneView& camera)
{
  const bool selected = &item == selectedAnnotation;
  float levelScale = 1.0f;
  // A selected line takes the level and texture of a view at 1.5 times the scale. At scale 3 an
  // unselected shape has level 4 and index 4, while the selected one uses 4.5, which gives level 8
  // and index 7.
  const std::int32_t profile = ProfileIndex(selected ? position.scale * 1.5f : position.scale, levelScale);
  const qixvSceneGeometry geometry = item.GetSceneGeometry(levelScale, device, selected);
  if (geometry.buffer && geometry.stripCounts) {
    // The fade moves once a frame: in the shadow round of line shapes, in
    // the only round of icons.
    if (fadeFrame >= 0 && (shadow || !worldSpace))
      StepFade(item, selected);
    bool draw = true;
    if (worldSpace) {
      const bool dimmed = item.IsSceneDimmed() || (editedAnnotation != nullptr && editedAnnotation != &item);
      const std::uint32_t alpha = AlphaOf(item.GetSceneOpacity(), dimmed ? kDimmedAlpha : 255u);
      qixvTexture* line = shadow ? assets->GetBlackLine(profile) : assets->GetWhiteLine(profile);
      device.SetTexture(line);
      device.SetDrawMode(qixvDrawFactor, alpha << 24 | (shadow ? 0u : (item.GetSceneColour() & 0xFFFFFFu)));
      draw = line != nullptr;
    } else {
      const qixPoint screen = camera.ImageToScreen(item.GetSceneAnchor());
      // The position is stored before the visibility test, so an icon outside the viewport gets
      // one too.
      if (storeScreenPositions)
        item.StoreSceneScreenPosition(screen);
      device.SetMatrix(1, qixvMatrix::Translation(static_cast<float>(screen.x), static_cast<float>(screen.y)));
      device.SetTexture(assets->GetAtlas());
      device.SetDrawMode(qixvDrawFactor, AlphaOf(item.GetSceneOpacity(), 255u) << 24 | 0xFFFFFFu);
      // An icon whose point lies further off the viewport than any icon
      // reaches (thousands of count marks over a slide) is not drawn.
      const bool near = screen.x >= viewOffsetX - kIconReach && screen.x < viewOffsetX + viewport.Width() + kIconReach &&
                        screen.y >= viewOffsetY - kIconReach && screen.y < viewOffsetY + viewport.Height() + kIconReach;
      draw = assets->GetAtlas() != nullptr && near;
    }
    if (draw) {
      device.SetVertexBuffer(geometry.buffer);
      std::int32_t first = 0;
      // The strips lie one after another in the buffer and each needs its own draw; a single draw
      // over all of them would join their ends with triangles.
      for (const std::int32_t count : *geometry.stripCounts) {
        device.Draw(qixvTriangleStrip, first, count);
        first += count;
      }
    }
  }
  // Outside the geometry test, so the tag follows its anchor even when the item itself was not
  // drawn.
  if (tagElement) {
    const qixvSceneView tagCamera(position, viewSize,
                                  {overlayRect.left, overlayRect.top, overlayRect.left + viewport.Width(),
                                   overlayRect.top + viewport.Height()});
    item.UpdateSceneTag(tagElement, tagCamera);
  }
}

// Collects handles and the edit frame as quads in one buffer and draws them with a single indexed
// call. Positions are in pixels of the whole view, so the matrices of SetScreenMatrices must
// already be in place.
void qixvSceneRenderer::DrawEditHandles(qixvRenderDevice& device, const qixvSceneView& camera)
{
  if (!editedAnnotation)
    return;
  const std::vector<qixPointF> points = editedAnnotation->GetSceneHandlePoints();
  const auto count = static_cast<std::int32_t>(points.size());
  std::vector<qixvVertex> vertices;
  auto add = [&](const std::array<qixvVertex, 4>& quad) { vertices.insert(vertices.end(), quad.begin(), quad.end()); };
  bool highlightedDrawn = false;
  for (const std::int32_t index : editHandles) {
    // Indices that do not match a current handle point are skipped, so the list may be longer than
    // the shape's present set of points.
    if (index < 0 || index >= count)
      continue;
    const qixPoint p = camera.ImageToScreen(points[static_cast<std::size_t>(index)]);
    const bool highlighted = index == highlightedHandle;
    highlightedDrawn = highlightedDrawn || highlighted;
    add(Quad(static_cast<float>(p.x), static_cast<float>(p.y), kHandleSide, kHandleTexture,
             highlighted ? kHighlightedHandleColour : kHandleColour));
  }
  // A highlighted handle that is not in the list of shown handles is still drawn, in a colour of
  // its own.
  if (!highlightedDrawn && highlightedHandle >= 0 && highlightedHandle < count) {
    const qixPoint p = camera.ImageToScreen(points[static_cast<std::size_t>(highlightedHandle)]);
    add(Quad(static_cast<float>(p.x), static_cast<float>(p.y), kHandleSide, kHandleTexture, kExtraHandleColour));
  }
  if (editFrame.size() == 4) {
    // The corners are reordered to suit the index pattern below: its two triangles become corners
    // 1, 0, 2 and 0, 3, 2, which share the diagonal from 0 to 2 and fill the frame.
    const qixPointF order[4] = {editFrame[1], editFrame[0], editFrame[2], editFrame[3]};
    // These texels lie within the handle's own atlas rectangle, four in from its edges, so the
    // frame needs no other texture and fits the same draw.
    const float uv[4][2] = {{5, 341}, {5, 375}, {39, 375}, {39, 341}};
    for (int i = 0; i < 4; ++i) {
      const qixPoint p = camera.ImageToScreen(order[i]);
      qixvVertex v;
      v.x = static_cast<float>(p.x);
      v.y = static_cast<float>(p.y);
      v.z = 1.0f;
      v.colour = kEditFrameColour;
      v.u = uv[i][0] / kAtlasSide;
      v.v = uv[i][1] / kAtlasSide;
      vertices.push_back(v);
    }
  }
  if (vertices.empty())
    return;
  std::vector<std::uint16_t> indices;
  // Each group of four vertices becomes two triangles, so separate quads can share a triangle
  // list. The indices have 16 bits, which covers up to 16384 quads.
  for (std::size_t o = 0; o + 3 < vertices.size(); o += 4) {
    const auto b = static_cast<std::uint16_t>(o);
    for (const int step : {0, 1, 2, 1, 3, 2})
      indices.push_back(static_cast<std::uint16_t>(b + step));
  }
  std::unique_ptr<qixvVertexBuffer> vertexBuffer = device.CreateVertexBuffer(vertices);
  std::unique_ptr<qixvIndexBuffer> indexBuffer = device.CreateIndexBuffer(indices);
  device.SetVertexBuffer(vertexBuffer.get());
  device.SetIndexBuffer(indexBuffer.get());
  device.SetTexture(assets->GetAtlas());
  device.SetDrawMode(qixvDrawDiffuse, 0xFFFFFFFFu);
  device.SetMatrix(1, qixvMatrix::Identity());
  device.DrawIndexed(qixvTriangleList, static_cast<std::int32_t>(indices.size()));
}

void qixvSceneRenderer::DrawSyncPoints(qixvRenderDevice& device, const qixvSceneView& camera)
{
  if (syncPoints.empty() || !assets->GetAtlas())
    return;
  std::vector<qixvVertex> vertices;
  // Both quads are built around the origin even if only one point is set, so that point i always
  // finds its quad at vertex 4 * i. The active point's quad is the larger one.
  for (const auto& [side, texture] : {std::pair{activeSyncPoint == 0 ? kSyncLarge : kSyncSmall, kSyncATexture},
                                      std::pair{activeSyncPoint == 1 ? kSyncLarge : kSyncSmall, kSyncBTexture}}) {
    const auto quad = Quad(0.0f, 0.0f, side, texture, 0xFFFFFFFFu);
    vertices.insert(vertices.end(), quad.begin(), quad.end());
  }
  std::unique_ptr<qixvVertexBuffer> buffer = device.CreateVertexBuffer(vertices);
  SetScreenMatrices(device);
  device.SetDrawMode(qixvDrawFactor, 0xFFFFFFFFu);
  device.SetVertexBuffer(buffer.get());
  // At most two points are drawn, and in reverse, so the first lies on top where they overlap.
  for (std::size_t i = std::min<std::size_t>(syncPoints.size(), 2); i-- > 0;) {
    const qixPoint p = camera.ImageToScreen(syncPoints[i]);
    device.SetMatrix(1, qixvMatrix::Translation(static_cast<float>(p.x), static_cast<float>(p.y)));
    device.SetTexture(assets->GetAtlas());
    device.Draw(qixvTriangleStrip, static_cast<std::int32_t>(4 * i), 4);
  }
}

void qixvSceneRenderer::DrawToolOutline(qixvRenderDevice& device)
{
  if (toolOutline.empty() || toolOutlineOpacity == 0.0f || !stripBuilder)
    return;
  float levelScale = 1.0f;
  const std::int32_t profile = ProfileIndex(position.scale, levelScale);
  // Clipped to the visible area with a margin of twice the line's width,
  // so the edges the clipping adds stay off screen.
  const float width = 6.0f * levelScale;
  const float margin = 2.0f * width;
  const std::vector<qixPointF> outline =
      ClipToBox(toolOutline, {visibleMin.x - margin, visibleMin.y - margin},
                {visibleMax.x + margin, visibleMax.y + margin});
  std::int32_t count = 0;
  const std::vector<qixvVertex> vertices = stripBuilder(outline, width, true, count);
  // Fewer than three vertices make no triangle, as when clipping leaves nothing of the outline.
  if (count < 3 || !assets->GetWhiteLine(profile))
    return;
  std::unique_ptr<qixvVertexBuffer> buffer = device.CreateVertexBuffer(vertices.data(), count);
  device.SetTexture(assets->GetWhiteLine(profile));
  device.SetDrawMode(qixvDrawFactor, AlphaOf(toolOutlineOpacity, 255u) << 24 | 0xFF0000u);
  device.SetVertexBuffer(buffer.get());
  // Matrices are not set here, so the caller's world-space ones must be active.
  device.Draw(qixvTriangleStrip, 0, count);
}

void qixvSceneRenderer::UpdateScaleBar()
{
  if (!scaleBar)
    return;
  // Measured with the rotation removed, so the bar's text does not depend on how the view is
  // turned.
  qixPosition flat = position;
  flat.angle = 0.0f;
  const qixvSceneView camera(flat, viewSize);
  const std::int32_t w = viewSize.width;
  const std::int32_t h = viewSize.height;
  const std::int32_t y = 10 - h - qixRounding::RoundToInt32(h / 2.0);
  const qixPointF a = camera.ScreenToImage({10 - qixRounding::RoundToInt32(w / 2.0), y});
  // This point lies exactly scaleBarLength screen pixels to the right of the first one on the same
  // row; the distance between them is what a bar of that length measures.
  const qixPointF b = camera.ScreenToImage({scaleBarLength - qixRounding::RoundToInt32(w / 2.0) + 10, y});
  auto physical = [&](const qixPointF& p) {
    return std::pair{static_cast<double>(qixRounding::RoundToInt32(p.x * physicalTransform.sizeX + physicalTransform.offsetX)),
                     static_cast<double>(qixRounding::RoundToInt32(p.y * physicalTransform.sizeY + physicalTransform.offsetY))};
  };
  const auto [ax, ay] = physical(a);
  const auto [bx, by] = physical(b);
  const double distance = std::hypot(bx - ax, by - ay);
  // A view without physical size measures nothing.
  if (!(distance > 0.0) || !std::isfinite(distance))
    return;
  const std::int32_t length = ChooseScaleBarLength(distance, scaleBarLength, scaleBarMaxWidth);
  // Rescales the bar to the rounded length. If 100 pixels measure 60 and the chosen length is 100,
  // the bar becomes 166 pixels wide.
  scaleBar->SetLength(static_cast<std::int32_t>(length / distance * scaleBarLength),
                      FormatLength(length, "", true));
  if (overlayRect.Width() > 0 && overlayRect.Height() > 0)
    scaleBar->SetPosition(overlayRect.left, overlayRect.top);
}
