#pragma once
// The objective magnification that a scan of a given pixel size was most
// likely made with, for slide formats that store the pixel size but no lens.
#include <cstdint>

// 0 for a size of 0 (or less). Otherwise 230 / size x 40 (a 40x objective
// gives about 230 nm per pixel) matched to the nearest of the presets 0, 1,
// 1.25, 2.5, 5, 10, 20, 40, 63, 80, 100, 120, 160 and 200, scanned upwards:
// a later preset wins only when strictly nearer, and the scan stops at the
// first preset above the value that is not nearer. 200 (the value is beyond
// every objective) gives 0.
float LensFromPixelSize(std::int32_t nanometresPerPixel);
