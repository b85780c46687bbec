#pragma once
// The label-barcode layer: a small shared library of ours (libqix_barcode.so,
// built into bin/ beside the programs) that finds barcodes in a picture
// through zxing-cpp. The image library never links it: it loads the
// library at run time by its full path and looks up the one function below
// (formats/svs/qixLabelBarcode.h), so a build or an installation without it
// simply reads no barcodes.
//
// Plain C, so that the loader needs nothing but this header.
#include <stddef.h>
#include <stdint.h>

#define QIX_BARCODE_LIBRARY_NAME "libqix_barcode.so"
#define QIX_BARCODE_SCAN_FUNCTION "qixBarcodeScan"

#ifdef __cplusplus
extern "C" {
#endif

// Symbologies to look for (bits of qixBarcodeSettings.symbologies).
enum {
  QIX_BARCODE_CODE128 = 1 << 0,
  QIX_BARCODE_CODE39 = 1 << 1,
  QIX_BARCODE_CODE25 = 1 << 2,  // interleaved two of five
  QIX_BARCODE_EAN13 = 1 << 3,
  QIX_BARCODE_EAN8 = 1 << 4,
  QIX_BARCODE_UPCA = 1 << 5,
  QIX_BARCODE_UPCE = 1 << 6,
  QIX_BARCODE_CODABAR = 1 << 7,
  QIX_BARCODE_PDF417 = 1 << 8,
  QIX_BARCODE_DATAMATRIX = 1 << 9,
  QIX_BARCODE_DATABAR = 1 << 10,  // GS1 DataBar and DataBar Expanded
  QIX_BARCODE_QRCODE = 1 << 11,
};

// Errors (negative results of the scan).
enum {
  QIX_BARCODE_ERROR_ARGUMENTS = -1,  // null pointers, sizes below 1, rows too short
  QIX_BARCODE_ERROR_DECODER = -2,    // the decoder failed (out of memory and the like)
};

// The picture: top-down rows of 24-bit pixels in blue, green, red order,
// rowBytes apart (at least width x 3).
typedef struct qixBarcodeImage {
  const uint8_t* pixels;
  int32_t width;
  int32_t height;
  int32_t rowBytes;
} qixBarcodeImage;

typedef struct qixBarcodeSettings {
  uint32_t symbologies;  // QIX_BARCODE_* bits
  int32_t minLength;     // texts shorter than this (bytes) are not barcodes
  int32_t maxLength;     // nor are longer ones
  int32_t maxBarcodes;   // stop after this many; 0 for no limit
  int32_t anyRotation;   // non-zero: look in every direction, not only upright
} qixBarcodeSettings;

// Scans the picture. Returns the number of barcodes found (0 or more) and
// copies the text of the last one found (UTF-8, NUL-terminated, cut to
// capacity - 1 bytes) into text; with none found text is "". A negative
// result is one of the errors above, text then "". Thread-safe: every call
// works on its own state.
typedef int (*qixBarcodeScanFunction)(const qixBarcodeImage* image, const qixBarcodeSettings* settings, char* text,
                                      size_t capacity);

// The exported function (the loader finds it by QIX_BARCODE_SCAN_FUNCTION).
int qixBarcodeScan(const qixBarcodeImage* image, const qixBarcodeSettings* settings, char* text, size_t capacity);

#ifdef __cplusplus
}
#endif
