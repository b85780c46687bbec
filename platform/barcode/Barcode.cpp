// The one exported function of libqix_barcode.so: the symbologies asked for
// mapped onto zxing-cpp's, a scan of the picture, and the texts filtered by
// length.
#include "platform/barcode/Barcode.h"

// Must precede the zxing-cpp header: it makes Result::text() return UTF-8 in a std::string, which
// the copying and the length checks rely on.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <cstring>
#include <exception>
#include <string>

namespace {

ZXing::BarcodeFormats ToZxingFormats(std::uint32_t symbologies)
{
  using ZXing::BarcodeFormat;
  struct Pair {
    std::uint32_t bit;
    BarcodeFormat format;
  };
  // One bit may add several formats: QIX_BARCODE_DATABAR has two rows. Bits without a row are
  // ignored.
  const Pair pairs[] = {
      {QIX_BARCODE_CODE128, BarcodeFormat::Code128},
      {QIX_BARCODE_CODE39, BarcodeFormat::Code39},
      {QIX_BARCODE_CODE25, BarcodeFormat::ITF},
      {QIX_BARCODE_EAN13, BarcodeFormat::EAN13},
      {QIX_BARCODE_EAN8, BarcodeFormat::EAN8},
      {QIX_BARCODE_UPCA, BarcodeFormat::UPCA},
      {QIX_BARCODE_UPCE, BarcodeFormat::UPCE},
      {QIX_BARCODE_CODABAR, BarcodeFormat::Codabar},
      {QIX_BARCODE_PDF417, BarcodeFormat::PDF417},
      {QIX_BARCODE_DATAMATRIX, BarcodeFormat::DataMatrix},
      {QIX_BARCODE_DATABAR, BarcodeFormat::DataBar},
      {QIX_BARCODE_DATABAR, BarcodeFormat::DataBarExpanded},
      {QIX_BARCODE_QRCODE, BarcodeFormat::QRCode},
  };
  ZXing::BarcodeFormats formats;
  for (const Pair& p : pairs)
    if (symbologies & p.bit)
      formats |= p.format;
  return formats;
}

// Capacity must be at least 1, or capacity - 1 would wrap to a huge size; the scan checks this
// first. With capacity 4, "12345" becomes "123".
void CopyText(const std::string& from, char* text, std::size_t capacity)
{
  const std::size_t n = from.size() < capacity - 1 ? from.size() : capacity - 1;
  std::memcpy(text, from.data(), n);
  text[n] = '\0';
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int qixBarcodeScan(const qixBarcodeImage* image,
                                                                      const qixBarcodeSettings* settings, char* text,
                                                                      std::size_t capacity)
{
  if (!text || capacity == 0)
    return QIX_BARCODE_ERROR_ARGUMENTS;
  text[0] = '\0';
  // Dividing rowBytes avoids the overflow that width * 3 could cause: for width 5, 15 / 3 gives 5
  // and passes, while 14 / 3 gives 4 and is refused.
  if (!image || !settings || !image->pixels || image->width < 1 || image->height < 1 ||
      image->rowBytes / 3 < image->width)
    return QIX_BARCODE_ERROR_ARGUMENTS;
  const ZXing::BarcodeFormats formats = ToZxingFormats(settings->symbologies);
  // zxing-cpp takes an empty format set as a request for every format, so the scan has to end
  // here.
  if (formats.empty())
    return 0;
  try {
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    hints.setTryHarder(true);
    hints.setTryRotate(settings->anyRotation != 0);
    // The hint holds eight bits, so 0, negative values and 300 all become 255; a plain cast would
    // turn 256 into 0.
    hints.setMaxNumberOfSymbols(static_cast<std::uint8_t>(
        settings->maxBarcodes <= 0 || settings->maxBarcodes > 255 ? 255 : settings->maxBarcodes));
    const ZXing::ImageView view(image->pixels, image->width, image->height, ZXing::ImageFormat::BGR,
                                image->rowBytes);
    int count = 0;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
      if (!result.isValid())
        continue;
      const std::string found = result.text();
      const auto length = static_cast<std::int64_t>(found.size());
      // Lengths count UTF-8 bytes, not characters; a maxLength of 0 or less sets no upper limit.
      if (length < settings->minLength || (settings->maxLength > 0 && length > settings->maxLength))
        continue;
      ++count;
      CopyText(found, text, capacity);
    }
    return count;
  } catch (const std::exception&) {
    // Exceptions must not cross the C interface. An earlier result may already have been copied,
    // so the text is emptied again.
    text[0] = '\0';
    return QIX_BARCODE_ERROR_DECODER;
  }
}
