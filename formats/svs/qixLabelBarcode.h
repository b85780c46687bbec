#pragma once
// Reading the barcode printed on a slide's label.
//
// The barcode layer (platform/barcode/Barcode.h, libqix_barcode.so) is
// loaded on the first read, by its full path beside the program or shared
// library that holds this code (GetProgramFile), never by a bare name that
// the loader's search path could resolve elsewhere. It stays loaded for the
// rest of the process. When it is not there, labels simply have no barcode.
//
// Settings of every scan: Code 128, Code 39, interleaved 2 of 5, EAN-13,
// EAN-8, UPC-A, UPC-E, PDF417, Data Matrix, DataBar and QR codes (not
// Codabar), in any direction, texts of 4 to 999 bytes, one barcode at most.
//
// Threads: the load runs under a process-wide lock, tested once before and
// again inside it, so only one thread loads; scans run without a lock.
#include "files/qixFilename.h"
#include "foundation/qixString.h"
#include "image/qixImage.h"

// The text of the label's barcode; "" when the label shows none or the
// barcode layer is absent. The label is converted to 24-bit blue-first
// pixels (limits of foundation/qixLimits.h checked first, 1037) and scanned.
// Throws qixImageException 6 "Missing functions in libqix_barcode.so" when
// the layer lacks its function (a later call tries the load again), 1
// "Failed to read barcode (%d, %d)" (the layer's error code, then 0) when
// the scan fails, and the errors of the label's conversion.
qixString ReadLabelBarcode(qixImage& label);

// Loads the layer when that has not happened yet: true when it is loaded,
// false when the library could not be opened (the next call tries again);
// throws 6 as above when its function is missing.
bool LoadBarcodeLibrary();

// The full path the loader opens, by default GetProgramFile of the
// library's name. Setting another (tests) forgets an earlier load, so the
// next read loads from the new path; the old module stays mapped.
qixFilename GetBarcodeLibraryPath();
void SetBarcodeLibraryPath(const qixFilename& path);
