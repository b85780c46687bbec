#include "foundation/qixClipboard.h"

#include "foundation/qixLimits.h"
#include "platform/clipboard/Clipboard.h"

#include <cstdlib>

void SetClipboardText(const qixString& text)
{
  // The text is stored as far as its first NUL, as a UTF-16 clipboard
  // string would end there.
  platform::clipboard::SetText(Utf16ToUtf8(Utf8ToUtf16(text)));
}

qixString GetClipboardText()
{
  std::optional<std::string> text = platform::clipboard::GetText();
  return text ? qixString(*text) : qixString();
}

void SetClipboardDib(const qixDibHeader& header, const std::uint8_t* pixels, std::size_t byteCount)
{
  if (header.size != 40 || header.compression != 0 || header.planes != 1)
    return;
  if (header.bitCount != 24 && header.bitCount != 32)
    return;
  const std::int64_t width = header.width;
  const std::int64_t height = std::llabs(static_cast<long long>(header.height));
  const int sourceBytes = header.bitCount / 8;
  if (!qixLimits::ImageFits(width, height, sourceBytes) || pixels == nullptr)
    return;
  const std::int64_t rowStep = (width * sourceBytes + 3) / 4 * 4;
  if (static_cast<std::uint64_t>(rowStep * height) > byteCount)
    return;

  platform::PixelImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.channels = 3;
  image.pixels.resize(static_cast<std::size_t>(width * height * 3));
  const bool topDown = header.height < 0;
  for (std::int64_t y = 0; y < height; ++y) {
    const std::uint8_t* src = pixels + (topDown ? y : height - 1 - y) * rowStep;
    std::uint8_t* dst = image.pixels.data() + y * width * 3;
    for (std::int64_t x = 0; x < width; ++x, src += sourceBytes, dst += 3) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
  }
  platform::clipboard::SetImage(image);
}
