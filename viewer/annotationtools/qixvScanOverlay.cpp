/*
 * Builds circle and outline states for a scan and keeps them in two lists that Toggle fills or
 * empties together. Focus points are read key by key through a metadata reader, moved from
 * nanometres to pixels and given a colour and title by their z value. Outlines arrive in pixels
 * and are only traced. Unreadable metadata never stops the overlay: numbers fall back to 0 and the
 * lens to that of the transform.
 */
#include "viewer/annotationtools/qixvScanOverlay.h"

#include "annotations/qixCircleAnnotation.h"
#include "annotations/qixFreehandAnnotation.h"
#include "foundation/qixException.h"
#include "image/qixImage.h"
#include "viewer/annotations/qixvAnnotation.h"

#include <cstdio>
#include <memory>

namespace {

constexpr float kFocusPointRadius = 20.0f;

// A null value and one that fails to convert both give 0. An unreadable count therefore adds no
// points, and an unreadable z gives the "Unchecked" outcome.
std::int64_t ReadInteger(const qixvMetadataReader& metadata, const qixMetadataKey& key)
{
  try {
    const qixVariant value = metadata(key);
    return value.IsNull() ? 0 : value.GetInt();
  } catch (const qixException&) {
    return 0;  // not a number: treated as missing
  }
}

qixAnnotationTransform WithLens(const qixvMetadataReader& metadata, qixAnnotationTransform transform)
{
  try {
    const qixVariant lens = metadata(qixMetadataKey("qixImage", "Lens"));
    if (!lens.IsNull())
      transform.lens = static_cast<float>(lens.GetDouble());
  } catch (const qixException&) {
    // no usable lens: keep the transform's
  }
  return transform;
}

// The origin is subtracted as an integer before the conversion to float, which keeps precision for
// large slide positions. Example: 5000 nm with origin 1000 and 250 nm per pixel gives 16.
float ToPixels(std::int64_t nanometres, std::int32_t origin, float nmPerPixel)
{
  // Written as a negated comparison so that NaN is caught as well as zero and negative scales; the
  // offset then stays in nanometres.
  if (!(nmPerPixel > 0.0f))
    return static_cast<float>(nanometres - origin);
  return static_cast<float>(nanometres - origin) / nmPerPixel;
}

}  // namespace

qixvFocusOutcome GetFocusOutcome(std::int32_t z)
{
  switch (z) {
    case 0:
      return {qixColor(255, 255, 0, 8), "Unchecked"};
    case -1:
      return {qixColor(255, 0, 0, 8), "Failed"};
    case -2:
      return {qixColor(0, 192, 0, 8), "Not used"};
    case -3:
      return {qixColor(192, 192, 0, 8), "Not checked, focus area not used"};
    case -4:
      return {qixColor(192, 0, 0, 8), "Failed"};
    // Everything but the five codes is a position, including values below -4: 12345 gives "12.3
    // µm" and -2500 gives "-2.5 µm". The two escaped bytes are the micro sign in UTF-8.
    default: {
      char text[48];
      std::snprintf(text, sizeof text, "%.1f %sm", z / 1000.0, "\xC2\xB5");
      return {qixColor(0, 255, 0, 8), text};
    }
  }
}

void AddScanFocusPoints(qixvStateList& list, const qixvMetadataReader& metadata,
                        const qixAnnotationTransform& imageTransform)
{
  const qixMetadataKey countKey("qixImage", "NoFocusPoints");
  if (ReadInteger(metadata, countKey) <= 0)
    return;
  const qixAnnotationTransform transform = WithLens(metadata, imageTransform);
  for (std::int64_t i = 0; i < ReadInteger(metadata, countKey); ++i) {
    qixMetadataKey key("qixImage", "FocusPoint");
    // Points are numbered from 0. Axis 0 and 1 become the pixel position, while axis 2 stays
    // unscaled because it may hold a status code.
    key.SetAttribute("PointNo", qixVariant(static_cast<int>(i)));
    std::int64_t axis[3];
    for (int a = 0; a < 3; ++a) {
      key.SetAttribute("Axis", qixVariant(a));
      axis[a] = ReadInteger(metadata, key);
    }
    const qixPointF point{ToPixels(axis[0], transform.originX, transform.nmPerPixelX),
                          ToPixels(axis[1], transform.originY, transform.nmPerPixelY)};
    const qixvFocusOutcome outcome = GetFocusOutcome(static_cast<std::int32_t>(axis[2]));
    qixCircleAnnotation circle(transform, 0);
    circle.SetCircle(point, kFocusPointRadius);
    circle.SetColour(outcome.colour);
    auto state = std::make_unique<qixvState>(point, 1.0f, transform, WrapAnnotation(circle));
    state->SetTitle(outcome.title);
    state->SetDetails("");
    state->SetShowTitle(true);
    list.push_back(std::move(state));
  }
}

void AddScanFocusPoints(qixvStateList& list, qixImage& image, const qixAnnotationTransform& transform)
{
  // Capturing the image by reference is enough, as the reader is only used during this call.
  AddScanFocusPoints(
      list, [&image](const qixMetadataKey& key) { return image.GetMetadata(key); }, transform);
}

void AddScanAreaOutlines(qixvStateList& list, const std::vector<std::vector<qixPointF>>& outlines,
                         const qixAnnotationTransform& transform)
{
  for (const std::vector<qixPointF>& outline : outlines) {
    if (outline.empty())
      continue;
    qixFreehandAnnotation line(transform, 0, false);
    line.StartDrawing(outline.front(), qixColor(0, 255, 0, 8), true);
    // Starts at 1 because StartDrawing has already taken the first point.
    for (std::size_t i = 1; i < outline.size(); ++i) line.DrawTo(outline[i], true, 0.0f, 1.0f);
    line.EndDrawing();
    list.push_back(std::make_unique<qixvState>(qixPointF{0.0f, 0.0f}, 1.0f, transform, WrapAnnotation(line)));
  }
}

void qixvScanOverlay::Toggle(const qixvMetadataReader& metadata, const qixAnnotationTransform& transform,
                             const std::vector<std::vector<qixPointF>>& outlines)
{
  // Switching on appends to the lists, so they have to be emptied here or the next switch would
  // show each state twice.
  if (shown) {
    ClearStateList(focusPoints);
    ClearStateList(areaOutlines);
    shown = false;
    return;
  }
  AddScanFocusPoints(focusPoints, metadata, transform);
  // The lens is applied here because the outline function has no metadata; the focus point
  // function above applies it itself.
  AddScanAreaOutlines(areaOutlines, outlines, WithLens(metadata, transform));
  shown = true;
}
