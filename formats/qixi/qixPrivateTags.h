/*
 * Gives compile-time names to 16-bit TIFF tag numbers, so that readers compare directory entries
 * against one shared set of constants. There is no state and no code to run; the constants are
 * inline, so each including source file refers to the same object. Apart from the first entry the
 * numbers rise steadily, with gaps such as 65428, 65429 and 65440.
 */
#pragma once
// The numbers of the maker's private TIFF tags (65324 .. 65535 and the older
// 5437 for the green gain), named once for every reader that looks at them:
// the tag reader (qixTiffPrivateTags.cpp), the single-file reader
// (qixQixiReader.cpp), the OME-TIFF reader.
#include <cstdint>

namespace qixPrivateTag {

// The green gain has two numbers, this one and GainGreen (65437); code that looks for one of them
// alone misses the value stored under the other.
inline constexpr std::uint16_t OldGainGreen = 5437;
inline constexpr std::uint16_t TileOffsetsHigh = 65324;
inline constexpr std::uint16_t TileByteCountsHigh = 65325;
inline constexpr std::uint16_t FileVersion = 65420;
inline constexpr std::uint16_t Lens = 65421;
inline constexpr std::uint16_t OffsetX = 65422;
inline constexpr std::uint16_t OffsetY = 65423;
inline constexpr std::uint16_t PhysicalZ = 65424;
inline constexpr std::uint16_t TissueIndex = 65425;
// Its counterpart RestartOffsetsHigh is 65432, not the next number, so neither can be computed
// from the other by adding one.
inline constexpr std::uint16_t RestartOffsetsLow = 65426;
inline constexpr std::uint16_t Reference = 65427;
inline constexpr std::uint16_t ViewingAngle = 65430;
inline constexpr std::uint16_t AlwaysShowCopyright = 65431;
inline constexpr std::uint16_t RestartOffsetsHigh = 65432;
inline constexpr std::uint16_t FocalPlaneTolerance = 65433;
inline constexpr std::uint16_t FilterSetName = 65434;
inline constexpr std::uint16_t ExposureRatio = 65435;
// Red, green and blue are consecutive, 65436 to 65438.
inline constexpr std::uint16_t GainRed = 65436;
inline constexpr std::uint16_t GainGreen = 65437;
inline constexpr std::uint16_t GainBlue = 65438;
inline constexpr std::uint16_t FocusPoints = 65439;
inline constexpr std::uint16_t IlluminationMode = 65441;
inline constexpr std::uint16_t HardwareSerial = 65442;
inline constexpr std::uint16_t MergedPixels = 65443;
inline constexpr std::uint16_t JpegQuality = 65444;
inline constexpr std::uint16_t RefocusInterval = 65445;
inline constexpr std::uint16_t FocusOffset = 65446;
inline constexpr std::uint16_t FirmwareVersion = 65448;
inline constexpr std::uint16_t CalibrationInfo = 65449;
inline constexpr std::uint16_t LabelObscured = 65450;
inline constexpr std::uint16_t Wavelength = 65451;
inline constexpr std::uint16_t LampAge = 65453;
inline constexpr std::uint16_t ExposureTime = 65454;
inline constexpr std::uint16_t FocusTime = 65455;
inline constexpr std::uint16_t ScanTime = 65456;
inline constexpr std::uint16_t WriteTime = 65457;
inline constexpr std::uint16_t FullyAutomaticFocus = 65458;
inline constexpr std::uint16_t FocusScore = 65460;
inline constexpr std::uint16_t FocusScoreTiles = 65461;
inline constexpr std::uint16_t FocusScoreMap = 65462;
inline constexpr std::uint16_t FocusScoreAlgorithm = 65463;
inline constexpr std::uint16_t CondenserNA = 65465;
// The eight barcode tags are consecutive, so number n is Barcode1 + n - 1; for n = 5 that is 65468
// + 4 = 65472, which is Barcode5. Keep them together if code counts through them.
inline constexpr std::uint16_t Barcode1 = 65468;
inline constexpr std::uint16_t Barcode2 = 65469;
inline constexpr std::uint16_t Barcode3 = 65470;
inline constexpr std::uint16_t Barcode4 = 65471;
inline constexpr std::uint16_t Barcode5 = 65472;
inline constexpr std::uint16_t Barcode6 = 65473;
inline constexpr std::uint16_t Barcode7 = 65474;
inline constexpr std::uint16_t Barcode8 = 65475;
inline constexpr std::uint16_t MedicalRegulation = 65476;
inline constexpr std::uint16_t ScanInfo = 65477;
inline constexpr std::uint16_t DefaultGamma = 65500;
// The largest value a 16-bit tag number can have; nothing can be numbered after it.
inline constexpr std::uint16_t PrivateDirectory = 65535;

}  // namespace qixPrivateTag
