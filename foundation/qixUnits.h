#pragma once
// Display texts of measurements and sizes: lengths on the slide (signed
// 32-bit nanometres) and areas (square nanometres) with an automatically
// chosen unit, plain decimals and magnifications, and byte counts.
// Numbers follow the runtime locale's decimal separator; trailing zeros are
// removed whichever separator it is. All functions are pure, thread-safe and
// never throw (except std::bad_alloc).
#include "foundation/qixString.h"

#include <cstdint>

// Unit texts (UTF-8).
extern const char* const qixUnitPixels;             // "px"
extern const char* const qixUnitMillimetres;        // "mm"
extern const char* const qixUnitMicrometres;        // "µm"
extern const char* const qixUnitNanometres;         // "nm"
extern const char* const qixUnitSquareMillimetres;  // "mm²"
extern const char* const qixUnitSquareMicrometres;  // "µm²"
extern const char* const qixUnitSquareNanometres;   // "nm²"

// The unit that suits a length: "mm" from 1,000,000 nm in magnitude, "µm"
// from 1,000 nm, else "nm".
qixString GetLengthUnit(int lengthNm);

// The number, then a blank and the unit when the unit is not empty. With
// decimals 0 the count follows the magnitude: none from 100, one from 10,
// two from 1, ... five from 0.001; a magnitude below 0.001 (0 included)
// gives "0" with no unit. Trailing zeros and a dangling separator are
// removed.
qixString FormatNumberWithUnit(double value, const qixString& unit, int decimals);

// A length in the given unit ("px", "mm", "µm"; any other text, "cm" too,
// counts as "nm"); an empty unit picks GetLengthUnit. "px" prints the value
// as a whole number of pixels. The unit text follows when withUnit is set.
// decimals as for FormatNumberWithUnit ("px" ignores it).
qixString FormatLength(int lengthNm, const qixString& unit, bool withUnit, int decimals = 0);

// An area in "mm²" above 1e10 nm², "µm²" above 1e4 nm², else "nm²", always
// with the unit and automatic decimals.
qixString FormatArea(double areaNm2);

// The value with two decimals at most, trailing zeros removed, followed by
// "x" when withX is set (a magnification: 20 gives "20x", 2.5 "2.5x").
qixString FormatDecimal(float value, bool withX = false);

// A byte count as a file manager shows it: below 1024 "%u bytes"; above,
// three significant digits, truncated, in "KB", "MB", "GB", "TB", "PB" or
// "EB" (steps of 1024), the unit chosen so that the number stays below 1000
// (1340 gives "1.30 KB", 23506 "22.9 KB", 1048575 "0.99 MB").
qixString FormatByteSize(std::uint64_t bytes);
