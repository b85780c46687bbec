/*
 * Finds the barcode library, opens it at most once per configured path and runs its scan function
 * over a label image. The process-wide state behind Loader() carries the path and the function
 * pointer from LoadBarcodeLibrary to ReadLabelBarcode, which turns a failed open into an empty
 * text and a negative scan result into an exception.
 */
#include "formats/svs/qixLabelBarcode.h"

#include "files/qixFileSystem.h"
#include "foundation/qixCriticalSection.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "image/qixRawBufferImage.h"
#include "platform/barcode/Barcode.h"

#include <atomic>
#include <vector>

#include <dlfcn.h>

namespace {

// The lock guards path and pathSet; loaded and scan are atomic because they are also read without
// it.
struct LoaderState {
  qixCriticalSection lock;
  std::atomic<bool> loaded{false};
  std::atomic<qixBarcodeScanFunction> scan{nullptr};
  qixFilename path;
  bool pathSet = false;
};

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive together.
LoaderState& Loader()
{
  static LoaderState state;
  return state;
}

// Sized for the longest text a scan accepts (999 bytes) with room to spare.
constexpr std::size_t kTextCapacity = 4096;

qixBarcodeSettings LabelSettings()
{
  qixBarcodeSettings settings{};
  settings.symbologies = QIX_BARCODE_CODE128 | QIX_BARCODE_CODE39 | QIX_BARCODE_CODE25 | QIX_BARCODE_EAN13 |
                         QIX_BARCODE_EAN8 | QIX_BARCODE_UPCA | QIX_BARCODE_UPCE | QIX_BARCODE_PDF417 |
                         QIX_BARCODE_DATAMATRIX | QIX_BARCODE_DATABAR | QIX_BARCODE_QRCODE;
  settings.minLength = 4;
  settings.maxLength = 999;
  settings.maxBarcodes = 1;
  settings.anyRotation = 1;
  return settings;
}

}  // namespace

qixFilename GetBarcodeLibraryPath()
{
  LoaderState& state = Loader();
  qixScopedLock guard(state.lock);
  return state.pathSet ? state.path : GetProgramFile(QIX_BARCODE_LIBRARY_NAME);
}

void SetBarcodeLibraryPath(const qixFilename& path)
{
  LoaderState& state = Loader();
  qixScopedLock guard(state.lock);
  state.path = path;
  state.pathSet = true;
  state.loaded = false;
  state.scan = nullptr;
}

bool LoadBarcodeLibrary()
{
  LoaderState& state = Loader();
  if (state.loaded)
    return true;
  qixScopedLock guard(state.lock);
  if (state.loaded)
    return true;
  const qixFilename path = state.pathSet ? state.path : GetProgramFile(QIX_BARCODE_LIBRARY_NAME);
  // A full path only: a bare name would let the loader's search path decide.
  if (path.empty() || path[0] != '/')
    return false;
  // RTLD_NOW makes unresolved functions fail here rather than during a scan; RTLD_LOCAL keeps the
  // module's symbols out of later lookups by other libraries.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module)
    return false;
  auto* scan = reinterpret_cast<qixBarcodeScanFunction>(::dlsym(module, QIX_BARCODE_SCAN_FUNCTION));
  if (!scan)
    throw qixImageException(6, "Missing functions in " QIX_BARCODE_LIBRARY_NAME);
  // The pointer is stored before the flag, so a thread that passes the unlocked test above finds
  // the function already in place.
  state.scan = scan;
  state.loaded = true;
  return true;
}

qixString ReadLabelBarcode(qixImage& label)
{
  if (!LoadBarcodeLibrary())
    return qixString();
  const qixBarcodeScanFunction scan = Loader().scan.load();

  const qixSize size = label.GetRawPixelDimensions();
  if (!qixLimits::ImageFits(size.width, size.height, 3))
    throw qixImageException(1037, FormatString("label image of %d x %d pixels is too large for a barcode scan",
                                               size.width, size.height));
  // The layout of a top-down 24-bit device-independent bitmap.
  qixRawBufferImage bitmap(size, qixPixelFormat{8, 3, qixPixelFormat::PackingBytes, 4, qixPixelFormat::ModelBGR});
  label.ConvertTo(bitmap, qixEmptyOptions);

  // The row step goes along because rows are padded to 4 bytes: 101 pixels take 303 bytes but the
  // next row starts after 304.
  const qixBarcodeImage image{bitmap.GetPixelAddress({0, 0}, true), size.width, size.height, bitmap.GetRowStep()};
  const qixBarcodeSettings settings = LabelSettings();
  std::vector<char> text(kTextCapacity, '\0');
  const int count = scan(&image, &settings, text.data(), text.size());
  // Negative is an error code, 0 means no barcode, and a positive count returns the text up to its
  // first zero byte.
  if (count < 0)
    throw qixImageException(1, FormatString("Failed to read barcode (%d, %d)", count, 0));
  return count == 0 ? qixString() : qixString(text.data());
}
