// Pictures cut out of a slide's meta images: the label picture out of the
// slide overview, and the outlines of the numbered blobs of a blob map.
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "foundation/qixRounding.h"
#include "image/qixImage.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"

#include <array>
#include <cmath>

namespace {

// The walk around one blob: it stands on pixels outside the blob and keeps
// the blob on its right-hand side. Positions outside the map never belong
// to the blob, so the walk may step onto them along the map's edges.
class BlobWalk final {
 public:
  BlobWalk(qixRawBufferImage& map, std::uint8_t blob) : m_blob(blob)
  {
    const qixSize size = map.GetRawPixelDimensions();
    m_width = size.width;
    m_height = size.height;
    m_pixelBytes = map.GetStoredPixelFormat().GetBytesPerPixelExact();
    m_rowStep = map.GetRowStep();
    m_pixels = map.GetBuffer().GetData();
  }

  bool IsBlob(const qixPoint& p) const
  {
    if (p.x < 0 || p.y < 0 || p.x >= m_width || p.y >= m_height)
      return false;
    return m_pixels[static_cast<std::int64_t>(p.y) * m_rowStep + static_cast<std::int64_t>(p.x) * m_pixelBytes] ==
           m_blob;
  }

  // One step from the current position: turn left while the blob is ahead
  // (at most four times), else move ahead and face right. False when the
  // walk has ended: back at the start, or unable to move.
  bool Step(const qixPoint& start)
  {
    const qixPoint before = m_position;
    for (int turn = 0; turn < 4; ++turn) {
      const qixPoint ahead{m_position.x + m_heading.x, m_position.y + m_heading.y};
      if (IsBlob(ahead)) {
        m_heading = {m_heading.y, -m_heading.x};
        continue;
      }
      m_position = ahead;
      m_heading = {-m_heading.y, m_heading.x};
      break;
    }
    return !(m_position == start || m_position == before);
  }

  void Begin(const qixPoint& start)
  {
    m_position = start;
    m_heading = {-1, 0};
  }
  const qixPoint& GetPosition() const { return m_position; }

 private:
  std::uint8_t m_blob;
  std::int32_t m_width = 0;
  std::int32_t m_height = 0;
  std::int64_t m_rowStep = 0;
  int m_pixelBytes = 1;
  const std::uint8_t* m_pixels = nullptr;
  qixPoint m_position;
  qixPoint m_heading;
};

}  // namespace

void ExtractLabelImage(qixImage& image, const qixColorProfilePtr& profile)
{
  using namespace qixImageKeys;
  if (image.GetMetadata(LabelObscured).GetBool())
    return;
  qixImage* slide = image.GetMetaImage(SlideImage);
  if (slide == nullptr)
    return;
  const std::int64_t left = slide->GetMetadata(LabelLeft).GetInt();
  const std::int64_t top = slide->GetMetadata(LabelTop).GetInt();
  const std::int64_t width = slide->GetMetadata(LabelRight).GetInt() - left;
  const std::int64_t height = slide->GetMetadata(LabelBottom).GetInt() - top;
  if (width <= 0 || height <= 0)
    return;
  // The rectangle comes from the file: refuse sizes beyond the limits
  // before anything is allocated for them.
  if (!qixLimits::ImageFits(width, height, 3))
    throw qixImageException(1037, FormatString("label rectangle of %lld x %lld pixels exceeds the image limits",
                                               static_cast<long long>(width), static_cast<long long>(height)));
  const qixSize slideSize = slide->GetRawPixelDimensions();
  if (slideSize.width <= 0 || slideSize.height <= 0)
    return;
  auto label = std::make_unique<qixRawBufferImage>(static_cast<std::int32_t>(width),
                                                   static_cast<std::int32_t>(height), qixPixelFormatDefault);
  // Parts of the rectangle beyond the slide picture stay black rather than
  // showing whatever the new buffer held.
  label->Cls(qixColor());
  slide->CopyFromROI(*label, {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top)}, qixEmptyOptions);

  const qixRect b = slide->GetPhysicalBounds();
  // The bounds come from the file too: widths in 64 bits, and a label whose
  // far edges do not fit is refused.
  const float spanX =
      static_cast<float>(width) * static_cast<float>(std::int64_t{b.right} - b.left) / slideSize.width;
  const float spanY =
      static_cast<float>(std::int64_t{b.bottom} - b.top) * static_cast<float>(height) / slideSize.height;
  const double right = static_cast<double>(b.left) + std::round(static_cast<double>(spanX));
  const double bottom = static_cast<double>(b.top) + std::round(static_cast<double>(spanY));
  if (!(right >= INT32_MIN && right <= INT32_MAX && bottom >= INT32_MIN && bottom <= INT32_MAX))
    throw qixImageException(1037, FormatString("label physical bounds out of range (%g, %g)", right, bottom));
  label->SetPhysicalBounds({b.left, b.top, static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom)});

  label->SetMetadata(DefaultGamma, slide->GetMetadata(DefaultGamma));
  label->SetColorProfile(profile ? profile : slide->GetColorProfile());
  label->SetMetadata(ColorProfileSource, slide->GetMetadata(ColorProfileSource));
  label->SetMetadata(ColorProfileSourceDetails, slide->GetMetadata(ColorProfileSourceDetails));
  image.SetMetaImage(LabelImage, std::move(label));
}

std::vector<qixBlobOutline> GetBlobOutlines(qixImage& image)
{
  qixImage* map = image.GetMetaImage(qixImageKeys::BlobMap);
  if (map == nullptr)
    return {};
  const qixSize mapSize = map->GetRawPixelDimensions();
  const qixPixelFormatRanges ranges = map->GetCompatiblePixelFormats();
  const float bytesPerPixel = ranges.empty() ? 1.0f : ranges.front().GetPreferred().GetBytesPerPixel();
  if (!qixLimits::ImageFits(mapSize.width, mapSize.height, std::max<std::int64_t>(1, std::lround(bytesPerPixel))))
    throw qixImageException(1037, FormatString("blob map of %d x %d pixels exceeds the image limits", mapSize.width,
                                               mapSize.height));
  const qixRawImageRef ref = map->CreateRawCopy(ranges, qixEmptyOptions);
  qixRawBufferImage& raw = ref.Get();
  const qixSize size = raw.GetRawPixelDimensions();
  const qixDefaultView view = image.GetDefaultView();
  const qixRect b = map->GetPhysicalBounds();

  // Start points: the pixel just below each lower edge of a blob, per blob
  // number in the order found. A flag per pixel marks the positions still
  // waiting, so that an outline's walk can strike off the ones it passes.
  std::array<std::vector<qixPoint>, 256> starts;
  std::vector<std::uint8_t> waiting(static_cast<std::size_t>(size.width) * size.height, 0);
  const auto index = [&](const qixPoint& p) {
    return static_cast<std::size_t>(p.y) * static_cast<std::size_t>(size.width) + static_cast<std::size_t>(p.x);
  };
  const int pixelBytes = raw.GetStoredPixelFormat().GetBytesPerPixelExact();
  const std::uint8_t* pixels = raw.GetBuffer().GetData();
  const std::int64_t rowStep = raw.GetRowStep();
  for (std::int32_t y = 0; y + 1 < size.height; ++y) {
    const std::uint8_t* row = pixels + y * rowStep;
    for (std::int32_t x = 0; x < size.width; ++x) {
      const std::uint8_t n = row[static_cast<std::int64_t>(x) * pixelBytes];
      if (n != 0 && row[rowStep + static_cast<std::int64_t>(x) * pixelBytes] != n) {
        starts[n].push_back({x, y + 1});
        waiting[index({x, y + 1})] = 1;
      }
    }
  }

  const auto toImage = [&](const qixPoint& p) {
    const float x = static_cast<float>(b.right - b.left) * static_cast<float>(p.x) / static_cast<float>(size.width);
    const float y = static_cast<float>(p.y) / static_cast<float>(size.height) * static_cast<float>(b.bottom - b.top);
    const std::int64_t nx = static_cast<std::int64_t>(b.left) + qixRounding::RoundToInt(x) - view.centreX;
    const std::int64_t ny = static_cast<std::int64_t>(qixRounding::RoundToInt(y)) + b.top - view.centreY;
    return qixPointF{static_cast<float>(nx) / view.nmPerPixelX, static_cast<float>(ny) / view.nmPerPixelY};
  };
  const auto strikeOff = [&](const qixPoint& p) {
    if (p.x >= 0 && p.y >= 0 && p.x < size.width && p.y < size.height)
      waiting[index(p)] = 0;
  };
  // Every state of a walk is a position next to the blob's bounds and one of
  // four headings, so a walk that has not ended after this many steps is
  // circling without meeting its start; it is cut off there.
  const std::int64_t maxSteps = 4 * (static_cast<std::int64_t>(size.width) + 2) * (size.height + 2);

  std::vector<qixBlobOutline> outlines;
  for (int n = 1; n < 256; ++n) {
    BlobWalk walk(raw, static_cast<std::uint8_t>(n));
    for (const qixPoint& start : starts[n]) {
      if (!waiting[index(start)])
        continue;
      qixBlobOutline outline;
      walk.Begin(start);
      outline.push_back(toImage(start));
      strikeOff(start);
      for (std::int64_t steps = 0; steps < maxSteps && walk.Step(start); ++steps) {
        outline.push_back(toImage(walk.GetPosition()));
        strikeOff(walk.GetPosition());
      }
      outline.push_back(outline.front());
      outlines.push_back(std::move(outline));
    }
  }
  return outlines;
}
