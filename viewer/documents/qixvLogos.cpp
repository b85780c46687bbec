#include "viewer/documents/qixvLogos.h"

#include "files/qixFile.h"
#include "files/qixFilename.h"
#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "image/qixImage.h"
#include "image/qixImageFormatRegistry.h"

#include <algorithm>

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

qixvRect TgaOpaqueBounds(const qixBuffer& file, const qixvRect& region)
{
  constexpr std::uint64_t kHeaderSize = 18;
  const std::uint8_t* bytes = file.GetData();
  if (bytes == nullptr || file.GetSize() < kHeaderSize) return region;
  const auto le16 = [&](std::size_t at) { return static_cast<std::int32_t>(bytes[at] | (bytes[at + 1] << 8)); };
  const std::int32_t width = static_cast<std::int16_t>(le16(12));
  const std::int32_t height = static_cast<std::int16_t>(le16(14));
  if (bytes[2] != 2 || (bytes[16] != 24 && bytes[16] != 32) || width <= 0 || height <= 0) return region;
  const qixvRect clamped{std::clamp(region.left, 0, width), std::clamp(region.top, 0, height),
                         std::clamp(region.right, 0, width), std::clamp(region.bottom, 0, height)};
  const std::int32_t bytesPerPixel = bytes[16] / 8;
  const std::uint64_t colourMapBytes = bytes[1] != 0 ? static_cast<std::uint64_t>(le16(5)) * ((bytes[7] + 7u) / 8u) : 0;
  const std::uint64_t start = kHeaderSize + bytes[0] + colourMapBytes;
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bytesPerPixel);
  if (start + rowBytes * static_cast<std::uint64_t>(height) > file.GetSize()) return clamped;
  if (bytesPerPixel != 4 || clamped.Width() <= 0 || clamped.Height() <= 0) return clamped;
  const bool topDown = (bytes[17] & 0x20) != 0;
  qixvRect bounds{clamped.right, clamped.bottom, clamped.left, clamped.top};
  for (std::int32_t y = clamped.top; y < clamped.bottom; ++y) {
    const std::int32_t storedRow = topDown ? y : height - 1 - y;
    const std::uint8_t* row = bytes + start + rowBytes * static_cast<std::uint64_t>(storedRow);
    for (std::int32_t x = clamped.left; x < clamped.right; ++x) {
      if (row[static_cast<std::size_t>(x) * 4u + 3u] == 0) continue;
      bounds.left = std::min(bounds.left, x);
      bounds.right = std::max(bounds.right, x + 1);
      bounds.top = std::min(bounds.top, y);
      bounds.bottom = std::max(bounds.bottom, y + 1);
    }
  }
  if (bounds.left >= bounds.right) return qixvRect();
  return bounds;
}

qixvLogos::~qixvLogos() { Release(); }

void qixvLogos::Release()
{
  m_logo.reset();
  m_logoOpaque = kLogoRegion;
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
  m_working = LoadGuiTexture(device, "working.tga");
}

qixvTexture* qixvLogos::GetBackground(qixvRenderDevice& device)
{
  if (!m_background) m_background = LoadGuiTexture(device, "background.bmp", &m_backgroundPixels);
  return m_background.get();
}
