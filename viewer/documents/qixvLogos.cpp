#include "viewer/documents/qixvLogos.h"

#include "files/qixFile.h"
#include "files/qixFilename.h"
#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "image/qixImage.h"
#include "image/qixImageFormatRegistry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

std::unique_ptr<qixvTexture> LoadGuiTexture(qixvRenderDevice& device, const qixString& name,
                                            std::unique_ptr<qixvTextureData>* pixels)
{
  const qixFilename path = GetResourceFolder("gui").Join(name);
  if (!EqualsNoCase(path.GetExtension(), "bmp")) return device.CreateTgaTexture(qixString(path));
  std::unique_ptr<qixFileImage> image = OpenImage(qixString(path));
  if (!image) throw qixException(6, qixString(path), true);
  if (pixels == nullptr) return device.CreateTexture(*image);
  auto data = std::make_unique<qixvTextureData>(device.MakeTextureData(*image));
  std::unique_ptr<qixvTexture> texture = device.CreateTexture(*data, 0, "LoadGuiTexture");
  texture->SetDevice(&device);
  *pixels = std::move(data);
  return texture;
}

namespace {

// The header of an uncompressed true-colour TGA of 24 or 32 bits and where
// its pixels are, rows as shown (top first).
struct TgaPicture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bytesPerPixel = 0;
  // Null when the file is too short for its pixels.
  const std::uint8_t* pixels = nullptr;
  std::uint64_t rowBytes = 0;
  bool topDown = false;

  const std::uint8_t* Row(std::int32_t y) const
  {
    const std::int32_t stored = topDown ? y : height - 1 - y;
    return pixels + rowBytes * static_cast<std::uint64_t>(stored);
  }
  std::uint8_t Alpha(const std::uint8_t* row, std::int32_t x) const
  {
    return row[static_cast<std::size_t>(x) * 4u + 3u];
  }
};

// False for a file that is no such TGA.
bool ReadTgaHeader(const qixBuffer& file, TgaPicture& picture)
{
  constexpr std::uint64_t kHeaderSize = 18;
  const std::uint8_t* bytes = file.GetData();
  if (bytes == nullptr || file.GetSize() < kHeaderSize) return false;
  const auto le16 = [&](std::size_t at) { return static_cast<std::int32_t>(bytes[at] | (bytes[at + 1] << 8)); };
  picture.width = static_cast<std::int16_t>(le16(12));
  picture.height = static_cast<std::int16_t>(le16(14));
  if (bytes[2] != 2 || (bytes[16] != 24 && bytes[16] != 32) || picture.width <= 0 || picture.height <= 0)
    return false;
  picture.bytesPerPixel = bytes[16] / 8;
  const std::uint64_t colourMapBytes = bytes[1] != 0 ? static_cast<std::uint64_t>(le16(5)) * ((bytes[7] + 7u) / 8u) : 0;
  const std::uint64_t start = kHeaderSize + bytes[0] + colourMapBytes;
  picture.rowBytes = static_cast<std::uint64_t>(picture.width) * static_cast<std::uint64_t>(picture.bytesPerPixel);
  picture.topDown = (bytes[17] & 0x20) != 0;
  if (start + picture.rowBytes * static_cast<std::uint64_t>(picture.height) <= file.GetSize())
    picture.pixels = bytes + start;
  return true;
}

// The tallest band the cover's choice of bands tries, in texel rows.
constexpr std::int32_t kMaxBandRows = 128;

qixvRect Clamped(const qixvRect& region, std::int32_t width, std::int32_t height)
{
  return {std::clamp(region.left, 0, width), std::clamp(region.top, 0, height), std::clamp(region.right, 0, width),
          std::clamp(region.bottom, 0, height)};
}

// Pixel coordinates as integers, kept far inside the integer range (a
// quad placed far off the target covers none of it either way).
constexpr float kFar = 1 << 28;
std::int32_t FloorToInt(float value) { return static_cast<std::int32_t>(std::floor(std::clamp(value, -kFar, kFar))); }
std::int32_t CeilToInt(float value) { return static_cast<std::int32_t>(std::ceil(std::clamp(value, -kFar, kFar))); }

// The grid line of the parts at or before (at or after) a pixel coordinate.
std::int32_t GridFloor(std::int32_t pixel)
{
  const std::int32_t grid = qixvPictureCover::kGridPixels;
  return pixel >= 0 ? pixel / grid * grid : -((-pixel + grid - 1) / grid * grid);
}
std::int32_t GridCeil(std::int32_t pixel) { return -GridFloor(-pixel); }

}  // namespace

qixvRect TgaOpaqueBounds(const qixBuffer& file, const qixvRect& region)
{
  TgaPicture picture;
  if (!ReadTgaHeader(file, picture)) return region;
  const qixvRect clamped = Clamped(region, picture.width, picture.height);
  if (picture.pixels == nullptr || picture.bytesPerPixel != 4 || clamped.Width() <= 0 || clamped.Height() <= 0)
    return clamped;
  qixvRect bounds{clamped.right, clamped.bottom, clamped.left, clamped.top};
  for (std::int32_t y = clamped.top; y < clamped.bottom; ++y) {
    const std::uint8_t* row = picture.Row(y);
    for (std::int32_t x = clamped.left; x < clamped.right; ++x) {
      if (picture.Alpha(row, x) == 0) continue;
      bounds.left = std::min(bounds.left, x);
      bounds.right = std::max(bounds.right, x + 1);
      bounds.top = std::min(bounds.top, y);
      bounds.bottom = std::max(bounds.bottom, y + 1);
    }
  }
  if (bounds.left >= bounds.right) return qixvRect();
  return bounds;
}

qixvPictureCover qixvPictureCover::FromTga(const qixBuffer& file, const qixvRect& region, std::int32_t partCost)
{
  qixvPictureCover cover;
  TgaPicture picture;
  if (!ReadTgaHeader(file, picture) || picture.pixels == nullptr || picture.bytesPerPixel != 4) return cover;
  const qixvRect clamped = Clamped(region, picture.width, picture.height);
  if (clamped.Width() <= 0 || clamped.Height() <= 0) return cover;
  cover.m_region = clamped;
  cover.m_measured = Clamped({clamped.left - 1, clamped.top - 1, clamped.right + 1, clamped.bottom + 1}, picture.width,
                             picture.height);
  const qixvRect& measured = cover.m_measured;
  cover.m_words = (measured.Width() + 63) / 64;
  const auto words = static_cast<std::size_t>(cover.m_words);
  cover.m_masks.assign(static_cast<std::size_t>(measured.Height()) * words, 0);
  for (std::int32_t y = measured.top; y < measured.bottom; ++y) {
    const std::uint8_t* row = picture.Row(y);
    std::uint64_t* mask = cover.m_masks.data() + static_cast<std::size_t>(y - measured.top) * words;
    for (std::int32_t x = measured.left; x < measured.right; ++x)
      if (picture.Alpha(row, x) != 0) {
        const auto bit = static_cast<std::size_t>(x - measured.left);
        mask[bit / 64] |= std::uint64_t{1} << (bit % 64);
      }
  }

  // The bands: the rows of the region a filtered quad can show a visible
  // texel in (a visible row, or one beside it) ...
  const auto visible = [&](std::int32_t y) {
    if (y < measured.top || y >= measured.bottom) return false;
    const std::uint64_t* mask = cover.Row(y);
    return std::any_of(mask, mask + words, [](std::uint64_t w) { return w != 0; });
  };
  std::int32_t first = clamped.bottom;
  std::int32_t last = clamped.top;
  for (std::int32_t y = clamped.top; y < clamped.bottom; ++y)
    if (visible(y - 1) || visible(y) || visible(y + 1)) {
      first = std::min(first, y);
      last = std::max(last, y + 1);
    }
  if (first >= last) return cover;
  // ... cut into bands at the fewest texels drawn, a band costing its rows
  // times the width of its runs of visible columns (each widened by a
  // column on either side, as filtering reads them), plus partCost a run.
  // Band [i, j) reads rows i - 1 to j. Bands of more than kMaxBandRows rows
  // are not tried, which bounds the work for tall pictures.
  const std::int32_t rows = last - first;
  std::vector<std::int64_t> best(static_cast<std::size_t>(rows) + 1, std::numeric_limits<std::int64_t>::max());
  std::vector<std::int32_t> from(static_cast<std::size_t>(rows) + 1, 0);
  best[0] = 0;
  std::vector<std::uint64_t> band(words);
  std::vector<std::uint64_t> widened(words);
  const auto readRow = [&](std::int32_t y) {
    if (y < measured.top || y >= measured.bottom) return;
    const std::uint64_t* mask = cover.Row(y);
    for (std::size_t w = 0; w < words; ++w) band[w] |= mask[w];
  };
  for (std::int32_t i = 0; i < rows; ++i) {
    std::fill(band.begin(), band.end(), 0);
    readRow(first + i - 1);
    readRow(first + i);
    for (std::int32_t j = i + 1; j <= std::min(rows, i + kMaxBandRows); ++j) {
      readRow(first + j);
      std::int64_t width = 0;
      std::int64_t runs = 0;
      for (std::size_t w = 0; w < words; ++w) {
        const std::uint64_t below = w > 0 ? band[w - 1] >> 63 : 0;
        const std::uint64_t above = w + 1 < words ? band[w + 1] << 63 : 0;
        widened[w] = band[w] | (band[w] << 1) | below | (band[w] >> 1) | above;
      }
      for (std::size_t w = 0; w < words; ++w) {
        const std::uint64_t previous = w > 0 ? widened[w - 1] >> 63 : 0;
        width += std::popcount(widened[w]);
        runs += std::popcount(widened[w] & ~((widened[w] << 1) | previous));
      }
      const std::int64_t cost = best[static_cast<std::size_t>(i)] + width * (j - i) + runs * partCost;
      if (cost < best[static_cast<std::size_t>(j)]) {
        best[static_cast<std::size_t>(j)] = cost;
        from[static_cast<std::size_t>(j)] = i;
      }
    }
  }
  for (std::int32_t j = rows; j > 0; j = from[static_cast<std::size_t>(j)]) cover.m_bands.push_back(first + j);
  cover.m_bands.push_back(first);
  std::reverse(cover.m_bands.begin(), cover.m_bands.end());
  return cover;
}

bool qixvPictureCover::IsVisible(std::int32_t x, std::int32_t y) const
{
  if (!IsMeasured() || x < m_measured.left || x >= m_measured.right || y < m_measured.top || y >= m_measured.bottom)
    return false;
  const auto bit = static_cast<std::size_t>(x - m_measured.left);
  return (Row(y)[bit / 64] >> (bit % 64) & 1u) != 0;
}

std::vector<qixvRect> qixvPictureCover::GetParts(float left, float top, float scale, const qixvRect& clip) const
{
  if (!IsMeasured()) return {clip};
  std::vector<qixvRect> parts;
  if (IsEmpty() || !(scale > 0.0f) || !std::isfinite(scale) || !std::isfinite(left) || !std::isfinite(top) ||
      clip.Width() <= 0 || clip.Height() <= 0)
    return parts;
  const auto words = static_cast<std::size_t>(m_words);
  std::vector<std::uint64_t> band(words);
  // Pixel p's centre p + 0.5 lies at texel coordinate (p + 0.5 - origin) /
  // scale (texel centres at half units): filtering reads the texels at
  // floor of that minus 0.5 and the next one.
  const auto pixelOf = [&](float origin, std::int32_t start, std::int32_t texel) {
    return origin + static_cast<float>(texel - start) * scale;
  };
  const auto texelOf = [&](float origin, std::int32_t start, std::int32_t pixel) {
    return (static_cast<float>(pixel) + 0.5f - origin) / scale + static_cast<float>(start) - 0.5f;
  };
  const std::size_t last = m_bands.size() - 1;
  // The first band starts a pixel above the first row's edge, the last ends
  // a pixel below its end; bands meet at the grid line nearest their
  // boundary.
  std::int32_t r0 = GridFloor(FloorToInt(pixelOf(top, m_region.top, m_bands.front())) - 1);
  for (std::size_t k = 1; k <= last; ++k) {
    const float boundary = pixelOf(top, m_region.top, m_bands[k]);
    const std::int32_t r1 = k == last ? GridCeil(CeilToInt(boundary) + 1)
                                      : FloorToInt(boundary / kGridPixels + 0.5f) * kGridPixels;
    if (k < last && r1 - r0 < kMinBandPixels) continue;
    const std::int32_t y0 = std::max(r0, clip.top);
    const std::int32_t y1 = std::min(r1, clip.bottom);
    r0 = r1;
    if (y0 >= y1) continue;
    // The texel rows the band's pixels read, a row more on either side for
    // rounding.
    const std::int32_t t0 = std::max(m_measured.top, FloorToInt(texelOf(top, m_region.top, y0)) - 1);
    const std::int32_t t1 = std::min(m_measured.bottom, FloorToInt(texelOf(top, m_region.top, y1 - 1)) + 3);
    std::fill(band.begin(), band.end(), 0);
    for (std::int32_t y = t0; y < t1; ++y) {
      const std::uint64_t* mask = Row(y);
      for (std::size_t w = 0; w < words; ++w) band[w] |= mask[w];
    }
    const std::size_t bandStart = parts.size();
    const auto bits = static_cast<std::int32_t>(m_measured.Width());
    const auto isSet = [&](std::int32_t bit) {
      return (band[static_cast<std::size_t>(bit) / 64] >> (static_cast<std::size_t>(bit) % 64) & 1u) != 0;
    };
    for (std::int32_t bit = 0; bit < bits;) {
      if (!isSet(bit)) {
        ++bit;
        continue;
      }
      const std::int32_t a = bit;
      while (bit < bits && isSet(bit)) ++bit;
      // Texels a to bit (exclusive) are read by the pixels whose centres
      // lie within half a texel of them; a texel and a pixel more for
      // rounding.
      const std::int32_t x0 =
          std::max(clip.left, GridFloor(FloorToInt(pixelOf(left, m_region.left, m_measured.left + a - 1)) - 1));
      const std::int32_t x1 =
          std::min(clip.right, GridCeil(CeilToInt(pixelOf(left, m_region.left, m_measured.left + bit + 1)) + 1));
      if (x0 >= x1) continue;
      if (parts.size() > bandStart && x0 - parts.back().right < kJoinGapPixels)
        parts.back().right = std::max(parts.back().right, x1);
      else
        parts.push_back({x0, y0, x1, y1});
    }
  }
  return parts;
}

void qixvPictureCover::Draw(qixvRenderDevice& device, float left, float top, float scale, std::int32_t first) const
{
  if (!IsMeasured()) {
    device.Draw(qixvTriangleStrip, first, 4);
    return;
  }
  const qixvRect viewport = device.GetViewport();
  const std::vector<qixvRect> parts = GetParts(static_cast<float>(viewport.left) + left,
                                               static_cast<float>(viewport.top) + top, scale, viewport);
  if (parts.empty()) return;
  device.EnableScissor(true);
  for (const qixvRect& part : parts) {
    device.SetScissorRect(part);
    device.Draw(qixvTriangleStrip, first, 4);
  }
  device.EnableScissor(false);
}

qixvLogos::~qixvLogos() { Release(); }

void qixvLogos::Release()
{
  m_logo.reset();
  m_logoOpaque = kLogoRegion;
  m_logoCover = qixvPictureCover();
  m_background.reset();
  m_backgroundPixels.reset();
  m_working.reset();
}

void qixvLogos::Load(qixvRenderDevice& device)
{
  m_device = &device;
  // The file is read once for both the texture and its opaque bounds.
  qixLocalFile file{GetResourceFolder("gui").Join("logos.tga")};
  const qixBuffer bytes = file.OpenRead().ReadBuffer("TGA buffer");
  m_logo = device.CreateTgaTexture(bytes);
  m_logoOpaque = m_logo ? TgaOpaqueBounds(bytes, kLogoRegion) : kLogoRegion;
  m_logoCover = m_logo ? qixvPictureCover::FromTga(bytes, kLogoRegion) : qixvPictureCover();
  m_working = LoadGuiTexture(device, "working.tga");
}

qixvTexture* qixvLogos::GetBackground(qixvRenderDevice& device)
{
  if (!m_background) m_background = LoadGuiTexture(device, "background.bmp", &m_backgroundPixels);
  return m_background.get();
}
