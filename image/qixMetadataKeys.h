/*
 * Defines the shared metadata keys as constant objects, each built from its namespace's kCategory
 * string and a field name. Within a namespace the category comes first, then the keys made from
 * it, then an array of pointers to those keys. Code that knows which field it wants uses the
 * constant, while code that handles a whole category walks kAll. There is no combined list, so
 * visiting all 128 keys means walking the six arrays in turn. The constants say nothing about
 * whether an image has a value for a key or what type that value has.
 */
#pragma once
// The built-in metadata keys that readers, the image base and the viewer
// share. Each namespace holds the keys of one category, named after it
// ("qixImageKeys::Lens" is the key "qixImage.Lens"); kAll lists them in their
// fixed order.
//
// The constants are inline variables: every translation unit that includes
// this header sees them initialised before its own static objects, so they
// may be used from the initialisers of other constants. Read-only; any
// thread may read them.
#include "foundation/qixMetadataKey.h"

#include <array>

namespace qixImageKeys {
// Must stay above the keys: variables in a header are initialised in the order they are defined,
// and each key below reads this string in its constructor. Every namespace here has its own
// kCategory and kAll, so code that opens two of them with using directives must qualify these two
// names.
inline const qixString kCategory = "qixImage";
// The quoted name, not the C++ identifier, becomes part of the key. Renaming the constant only
// affects source code, while changing the literal makes a different key. The Mandelbrot slide
// stores a float here (160.0f), and the lens display format reads its value with GetFloat.
inline const qixMetadataKey Lens{kCategory, "Lens"};
inline const qixMetadataKey PhysicalZ{kCategory, "PhysicalZ"};
// The Mandelbrot slide stores this as an integer, 0, not as a colour name.
inline const qixMetadataKey BackgroundColor{kCategory, "BackgroundColor"};
inline const qixMetadataKey Reference{kCategory, "Reference"};
inline const qixMetadataKey Creator{kCategory, "Creator"};
inline const qixMetadataKey HardwareMake{kCategory, "HardwareMake"};
inline const qixMetadataKey HardwareModel{kCategory, "HardwareModel"};
inline const qixMetadataKey HardwareModelName{kCategory, "HardwareModelName"};
// Treat the value as text: the Mandelbrot slide stores a formula here, including a non-ASCII
// superscript two in UTF-8.
inline const qixMetadataKey HardwareSerial{kCategory, "HardwareSerial"};
inline const qixMetadataKey FirmwareVersion{kCategory, "FirmwareVersion"};
// Date and time share one key here, whereas the DICOM category keeps StudyDate and StudyTime
// apart.
inline const qixMetadataKey CreationDateTime{kCategory, "CreationDateTime"};
inline const qixMetadataKey CalibrationInfo{kCategory, "CalibrationInfo"};
inline const qixMetadataKey DefaultViewingAngle{kCategory, "DefaultViewingAngle"};
inline const qixMetadataKey DefaultMirror{kCategory, "DefaultMirror"};
inline const qixMetadataKey Orientation{kCategory, "Orientation"};
inline const qixMetadataKey DefaultOrientation{kCategory, "DefaultOrientation"};
inline const qixMetadataKey Copyright{kCategory, "Copyright"};
inline const qixMetadataKey AlwaysShowCopyright{kCategory, "AlwaysShowCopyright"};
inline const qixMetadataKey FocalPlaneTolerance{kCategory, "FocalPlaneTolerance"};
inline const qixMetadataKey FilterSetName{kCategory, "FilterSetName"};
// Exposure, ExposureRatio and ExposureTime are three independent keys. Nothing here derives one
// from another, so setting one leaves the others as they were.
inline const qixMetadataKey Exposure{kCategory, "Exposure"};
inline const qixMetadataKey ExposureRatio{kCategory, "ExposureRatio"};
inline const qixMetadataKey ExposureTime{kCategory, "ExposureTime"};
// The gains, like the Lut keys further down, are listed in the order red, green, blue. This is not
// the blue-first order of the pixel format the Mandelbrot image reports.
inline const qixMetadataKey GainRed{kCategory, "GainRed"};
inline const qixMetadataKey GainGreen{kCategory, "GainGreen"};
inline const qixMetadataKey GainBlue{kCategory, "GainBlue"};
inline const qixMetadataKey WaveLength{kCategory, "WaveLength"};
inline const qixMetadataKey LampAge{kCategory, "LampAge"};
inline const qixMetadataKey LedPower{kCategory, "LedPower"};
inline const qixMetadataKey IlluminationMode{kCategory, "IlluminationMode"};
inline const qixMetadataKey MergedPixels{kCategory, "MergedPixels"};
inline const qixMetadataKey JpegQuality{kCategory, "JpegQuality"};
inline const qixMetadataKey RefocusInterval{kCategory, "RefocusInterval"};
inline const qixMetadataKey FocusOffset{kCategory, "FocusOffset"};
inline const qixMetadataKey LabelObscured{kCategory, "LabelObscured"};
// The sides come in the order top, left, bottom, right, at kAll[35] to kAll[38]. A qixRect is
// filled as left, top, right, bottom, so code that copies these values into one must pick them by
// name and not by position.
inline const qixMetadataKey LabelTop{kCategory, "LabelTop"};
inline const qixMetadataKey LabelLeft{kCategory, "LabelLeft"};
inline const qixMetadataKey LabelBottom{kCategory, "LabelBottom"};
inline const qixMetadataKey LabelRight{kCategory, "LabelRight"};
inline const qixMetadataKey LabelAngle{kCategory, "LabelAngle"};
inline const qixMetadataKey FocusTime{kCategory, "FocusTime"};
inline const qixMetadataKey ScanTime{kCategory, "ScanTime"};
inline const qixMetadataKey WriteTime{kCategory, "WriteTime"};
inline const qixMetadataKey FullyAutomaticFocus{kCategory, "FullyAutomaticFocus"};
// A separate key from UncompressedDataSize below. The two names differ in one word only, so check
// which one a caller means.
inline const qixMetadataKey UncompressedFileSize{kCategory, "UncompressedFileSize"};
inline const qixMetadataKey Name{kCategory, "Name"};
inline const qixMetadataKey DenyCopyAndExport{kCategory, "DenyCopyAndExport"};
// The value is free text and not limited to codec names: the Mandelbrot slide stores "Fractal".
inline const qixMetadataKey CompressionType{kCategory, "CompressionType"};
inline const qixMetadataKey Title{kCategory, "Title"};
inline const qixMetadataKey BaseFilename{kCategory, "BaseFilename"};
inline const qixMetadataKey NoSubImages{kCategory, "NoSubImages"};
inline const qixMetadataKey DefaultGamma{kCategory, "DefaultGamma"};
inline const qixMetadataKey Description{kCategory, "Description"};
inline const qixMetadataKey NoFocusPoints{kCategory, "NoFocusPoints"};
inline const qixMetadataKey FocusPoint{kCategory, "FocusPoint"};
// The barcodes are eight separate keys counted from 1, not one key with a list. They are adjacent
// in kAll, so Barcode n is at kAll[54 + n]: Barcode1 at 55, Barcode8 at 62. A key inserted before
// them shifts these positions.
inline const qixMetadataKey Barcode1{kCategory, "Barcode1"};
inline const qixMetadataKey Barcode2{kCategory, "Barcode2"};
inline const qixMetadataKey Barcode3{kCategory, "Barcode3"};
inline const qixMetadataKey Barcode4{kCategory, "Barcode4"};
inline const qixMetadataKey Barcode5{kCategory, "Barcode5"};
inline const qixMetadataKey Barcode6{kCategory, "Barcode6"};
inline const qixMetadataKey Barcode7{kCategory, "Barcode7"};
inline const qixMetadataKey Barcode8{kCategory, "Barcode8"};
inline const qixMetadataKey MedicalRegulation{kCategory, "MedicalRegulation"};
inline const qixMetadataKey ScanInfo{kCategory, "ScanInfo"};
inline const qixMetadataKey HasScanInfo{kCategory, "HasScanInfo"};
// Inside qixMetadataDisplayItem's methods a plain Format means that class's own member, even under
// a using directive for this namespace. Write qixImageKeys::Format there to get the key.
inline const qixMetadataKey Format{kCategory, "Format"};
inline const qixMetadataKey DataSize{kCategory, "DataSize"};
inline const qixMetadataKey UncompressedDataSize{kCategory, "UncompressedDataSize"};
inline const qixMetadataKey ServeID{kCategory, "ServeID"};
inline const qixMetadataKey BitsPerChannel{kCategory, "BitsPerChannel"};
// The image method of the same name, GetNoChannels, returns a count (3 for the Mandelbrot slide),
// not a yes or no.
inline const qixMetadataKey NoChannels{kCategory, "NoChannels"};
inline const qixMetadataKey ColorProfileSource{kCategory, "ColorProfileSource"};
inline const qixMetadataKey ColorProfileSourceDetails{kCategory, "ColorProfileSourceDetails"};
inline const qixMetadataKey ColorProfileFormatted{kCategory, "ColorProfileFormatted"};
inline const qixMetadataKey PyramidRatio{kCategory, "PyramidRatio"};
inline const qixMetadataKey CondenserNA{kCategory, "CondenserNA"};
inline const qixMetadataKey FocusScore{kCategory, "FocusScore"};
// The two tile counts are keys of their own, directly after this one in kAll.
inline const qixMetadataKey FocusScoreMap{kCategory, "FocusScoreMap"};
inline const qixMetadataKey FocusScoreMapTileCountX{kCategory, "FocusScoreMapTileCountX"};
inline const qixMetadataKey FocusScoreMapTileCountY{kCategory, "FocusScoreMapTileCountY"};
inline const qixMetadataKey FocusScoreAlgorithm{kCategory, "FocusScoreAlgorithm"};
inline const qixMetadataKey LutRed{kCategory, "LutRed"};
inline const qixMetadataKey LutGreen{kCategory, "LutGreen"};
inline const qixMetadataKey LutBlue{kCategory, "LutBlue"};
inline const qixMetadataKey InitialPosition{kCategory, "InitialPosition"};
inline const qixMetadataKey ProcessedImage{kCategory, "ProcessedImage"};
inline const qixMetadataKey SlideImage{kCategory, "SlideImage"};
inline const qixMetadataKey LabelImage{kCategory, "LabelImage"};
inline const qixMetadataKey BlobMap{kCategory, "BlobMap"};
// The pointers follow the order of the definitions above, from Lens at 0 to BlobMap at 89. The
// size is written by hand: a new key needs both an entry and a larger count. Too many entries do
// not compile, but too few leave null pointers at the end, which a loop would then dereference. An
// image need not have a value for each key; the Mandelbrot constructor sets seven of the 90.
// Because the keys are inline, these addresses are the same in every translation unit.
inline const std::array<const qixMetadataKey*, 90> kAll = {
    &Lens, &PhysicalZ, &BackgroundColor, &Reference,
    &Creator, &HardwareMake, &HardwareModel, &HardwareModelName,
    &HardwareSerial, &FirmwareVersion, &CreationDateTime, &CalibrationInfo,
    &DefaultViewingAngle, &DefaultMirror, &Orientation, &DefaultOrientation,
    &Copyright, &AlwaysShowCopyright, &FocalPlaneTolerance, &FilterSetName,
    &Exposure, &ExposureRatio, &ExposureTime, &GainRed,
    &GainGreen, &GainBlue, &WaveLength, &LampAge,
    &LedPower, &IlluminationMode, &MergedPixels, &JpegQuality,
    &RefocusInterval, &FocusOffset, &LabelObscured, &LabelTop,
    &LabelLeft, &LabelBottom, &LabelRight, &LabelAngle,
    &FocusTime, &ScanTime, &WriteTime, &FullyAutomaticFocus,
    &UncompressedFileSize, &Name, &DenyCopyAndExport, &CompressionType,
    &Title, &BaseFilename, &NoSubImages, &DefaultGamma,
    &Description, &NoFocusPoints, &FocusPoint, &Barcode1,
    &Barcode2, &Barcode3, &Barcode4, &Barcode5,
    &Barcode6, &Barcode7, &Barcode8, &MedicalRegulation,
    &ScanInfo, &HasScanInfo, &Format, &DataSize,
    &UncompressedDataSize, &ServeID, &BitsPerChannel, &NoChannels,
    &ColorProfileSource, &ColorProfileSourceDetails, &ColorProfileFormatted, &PyramidRatio,
    &CondenserNA, &FocusScore, &FocusScoreMap, &FocusScoreMapTileCountX,
    &FocusScoreMapTileCountY, &FocusScoreAlgorithm, &LutRed, &LutGreen,
    &LutBlue, &InitialPosition, &ProcessedImage, &SlideImage,
    &LabelImage, &BlobMap,
};
}  // namespace qixImageKeys

namespace qixQixiImageKeys {
// A category of its own keeps these three keys apart from the general ones: FileVersion here is
// "qixQixiImage.FileVersion".
inline const qixString kCategory = "qixQixiImage";
inline const qixMetadataKey FileVersion{kCategory, "FileVersion"};
inline const qixMetadataKey TissueIndex{kCategory, "TissueIndex"};
inline const qixMetadataKey FocusPointsOffset{kCategory, "FocusPointsOffset"};
// Holds only this category's keys. The general image keys are not repeated, so a reader that wants
// both must walk both arrays.
inline const std::array<const qixMetadataKey*, 3> kAll = {
    &FileVersion, &TissueIndex, &FocusPointsOffset,
};
}  // namespace qixQixiImageKeys

namespace qixScnImageKeys {
inline const qixString kCategory = "qixScnImage";
inline const qixMetadataKey OCR{kCategory, "OCR"};
// Singular, unlike SoftwareVersions in the DICOM category. The categories differ too, so a value
// stored under one is not found under the other.
inline const qixMetadataKey SoftwareVersion{kCategory, "SoftwareVersion"};
inline const qixMetadataKey CollectionNumber{kCategory, "CollectionNumber"};
// The count of 3 must grow together with the list, as for the other arrays.
inline const std::array<const qixMetadataKey*, 3> kAll = {
    &OCR, &SoftwareVersion, &CollectionNumber,
};
}  // namespace qixScnImageKeys

namespace qixDicomImageKeys {
// The names below follow DICOM attributes of the study, specimen, series, optical path, patient
// and institution.
inline const qixString kCategory = "qixDicomImage";
inline const qixMetadataKey AccessionNumber{kCategory, "AccessionNumber"};
inline const qixMetadataKey StudyDescription{kCategory, "StudyDescription"};
// DICOM keeps the date and the time of a study in separate attributes, so a full time stamp has to
// be put together from this key and StudyTime.
inline const qixMetadataKey StudyDate{kCategory, "StudyDate"};
inline const qixMetadataKey StudyTime{kCategory, "StudyTime"};
inline const qixMetadataKey StudyId{kCategory, "StudyId"};
inline const qixMetadataKey SpecimenIdentifier{kCategory, "SpecimenIdentifier"};
inline const qixMetadataKey SpecimenShortDescription{kCategory, "SpecimenShortDescription"};
inline const qixMetadataKey SpecimenDetailedDescription{kCategory, "SpecimenDetailedDescription"};
inline const qixMetadataKey ContainerIdentifier{kCategory, "ContainerIdentifier"};
inline const qixMetadataKey ContainerDescription{kCategory, "ContainerDescription"};
inline const qixMetadataKey SeriesDescription{kCategory, "SeriesDescription"};
inline const qixMetadataKey SeriesNumber{kCategory, "SeriesNumber"};
inline const qixMetadataKey OpticalPathIdentifier{kCategory, "OpticalPathIdentifier"};
inline const qixMetadataKey OpticalPathDescription{kCategory, "OpticalPathDescription"};
// This key and the three after it describe the patient. Code that shows or copies everything in
// kAll therefore handles personal data as well.
inline const qixMetadataKey PatientId{kCategory, "PatientId"};
inline const qixMetadataKey PatientName{kCategory, "PatientName"};
inline const qixMetadataKey PatientBirthDate{kCategory, "PatientBirthDate"};
inline const qixMetadataKey PatientSex{kCategory, "PatientSex"};
inline const qixMetadataKey ReferringPhysicianName{kCategory, "ReferringPhysicianName"};
inline const qixMetadataKey InstitutionName{kCategory, "InstitutionName"};
inline const qixMetadataKey InstitutionalDepartmentName{kCategory, "InstitutionalDepartmentName"};
inline const qixMetadataKey InstitutionAddress{kCategory, "InstitutionAddress"};
inline const qixMetadataKey StationName{kCategory, "StationName"};
inline const qixMetadataKey SoftwareVersions{kCategory, "SoftwareVersions"};
// Six rows of four make the 24 entries, in the order of the definitions, with the patient keys at
// 14 to 17.
inline const std::array<const qixMetadataKey*, 24> kAll = {
    &AccessionNumber, &StudyDescription, &StudyDate, &StudyTime,
    &StudyId, &SpecimenIdentifier, &SpecimenShortDescription, &SpecimenDetailedDescription,
    &ContainerIdentifier, &ContainerDescription, &SeriesDescription, &SeriesNumber,
    &OpticalPathIdentifier, &OpticalPathDescription, &PatientId, &PatientName,
    &PatientBirthDate, &PatientSex, &ReferringPhysicianName, &InstitutionName,
    &InstitutionalDepartmentName, &InstitutionAddress, &StationName, &SoftwareVersions,
};
}  // namespace qixDicomImageKeys

namespace qixOmeImageKeys {
inline const qixString kCategory = "qixOmeImage";
inline const qixMetadataKey FluoEnv{kCategory, "FluoEnv"};
// Distinct from qixImageKeys::FilterSetName: both the category and the name differ, so setting one
// does not set the other.
inline const qixMetadataKey FluoEnvFilterSetName{kCategory, "FluoEnvFilterSetName"};
inline const qixMetadataKey LibraryInfo{kCategory, "LibraryInfo"};
// LibraryInfo is in the same list as the two FluoEnv keys, so a loop meant only for the latter has
// to leave it out.
inline const std::array<const qixMetadataKey*, 3> kAll = {
    &FluoEnv, &FluoEnvFilterSetName, &LibraryInfo,
};
}  // namespace qixOmeImageKeys

namespace qixServeImageKeys {
inline const qixString kCategory = "qixServeImage";
// Username, Hostname and Address are separate keys, so none of them has to be parsed out of
// another.
inline const qixMetadataKey Username{kCategory, "Username"};
inline const qixMetadataKey Hostname{kCategory, "Hostname"};
inline const qixMetadataKey EncryptionStrength{kCategory, "EncryptionStrength"};
inline const qixMetadataKey Address{kCategory, "Address"};
inline const qixMetadataKey Custom{kCategory, "Custom"};
// These five belong to their own category; ServeID, despite its name, is a qixImage key and is not
// listed here.
inline const std::array<const qixMetadataKey*, 5> kAll = {
    &Username, &Hostname, &EncryptionStrength, &Address,
    &Custom,
};
}  // namespace qixServeImageKeys
