/*
 * Loads the focus points on demand from the position and count that ReadMakerPrivateTags left in
 * the source image's metadata, and hands out single coordinates. GetFocusPoint holds the lock over
 * both loading and lookup; LoadFocusPoints takes no lock itself, so a direct caller must rule out
 * concurrent use.
 */
#include "formats/qixi/qixVeltraneTiffImage.h"

#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "image/qixMetadataKeys.h"

#include <cinttypes>

void qixVeltraneTiffImage::LoadFocusPoints(qixImage& source)
{
  const std::int64_t count = source.GetMetadata(qixImageKeys::NoFocusPoints).GetInt64();
  if (count <= 0)
    return;
  const std::int64_t offset = source.GetMetadata(qixQixiImageKeys::FocusPointsOffset).GetInt64();
  qixFile* file = GetFile();
  if (!file)
    throw qixImageException(1029, "LoadFocusPoints");
  const std::int64_t fileSize = file->GetSize();
  // Dividing the remaining bytes avoids overflow in count * 12: with 100 bytes left, 8 points pass
  // and 9 are refused. The second limit bounds the allocation.
  if (offset < 0 || offset > fileSize || count > (fileSize - offset) / 12 || count > qixLimits::kMaxTileBytes / 12)
    throw qixImageException(1037, FormatString("%" PRId64 " focus points at offset %" PRId64
                                               " lie beyond the end of the file",
                                               count, offset));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * 12);
  qixFileAccessor accessor = file->OpenRead(0, offset);
  accessor.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()), "focus points");
  std::vector<FocusPoint> points(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < points.size(); ++i)
    for (std::size_t a = 0; a < 3; ++a) {
      const std::uint8_t* p = bytes.data() + i * 12 + a * 4;
      // Assembled byte by byte, so the result does not depend on the host's byte order.
      points[i][a] = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                               (static_cast<std::uint32_t>(p[2]) << 16) |
                                               (static_cast<std::uint32_t>(p[3]) << 24));
    }
  // Replaced only after a complete read; a failure leaves the old list.
  m_focusPoints = std::move(points);
}

qixVariant qixVeltraneTiffImage::GetFocusPoint(qixImage& source, const qixMetadataKey& key)
{
  const qixVariant pointNo = key.GetAttribute("PointNo");
  const qixVariant axis = key.GetAttribute("Axis");
  std::lock_guard<std::mutex> lock(m_focusLock);
  // An empty list counts as not loaded, so a source without points is asked again on each call.
  if (m_focusPoints.empty())
    LoadFocusPoints(source);
  const std::int64_t a = axis.GetInt64();
  const std::int64_t n = pointNo.GetInt64();
  if (axis.IsNull() || pointNo.IsNull() || a < 0 || a > 2 || n < 0 || n >= static_cast<std::int64_t>(m_focusPoints.size()))
    return qixVariant();
  return qixVariant(m_focusPoints[static_cast<std::size_t>(n)][static_cast<std::size_t>(a)]);
}
