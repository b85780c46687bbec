#pragma once
// qixOmeXmlMetadata: the OME-XML document of an OME-TIFF file (the image
// description of its first directory) as the OME-TIFF reader asks it. The
// text is parsed once; forward-only cursors then walk the Image elements
// of the OME root, each image's first Pixels, and the Channel and TiffData
// children of those Pixels. Everything else of the schema is ignored.
//
// Document read (element names in nesting order, attributes in brackets):
//   OME
//     Instrument [ID] / Objective [ID, NominalMagnification]
//     Image [Name]
//       InstrumentRef [ID]; ObjectiveSettings [ID]
//       Pixels [SizeX, SizeY, SizeZ, SizeC, SizeT, DimensionOrder,
//               PhysicalSizeX/Y/Z(Unit)]
//         Channel [Name, ID, Color, IlluminationType, EmissionWavelength(Unit)]
//         TiffData [IFD, FirstC, FirstZ, FirstT, PlaneCount]
//         Plane [TheC, PositionX/Y(Unit), ExposureTime(Unit)]
//     StructuredAnnotations / XMLAnnotation / Value / OriginalMetadata / Value
// Names compare exactly; a missing attribute reads as null (0, 0.0, "").
// Integers are read with the variant's checked 32-bit conversion (code 9
// for text outside that range).
//
// Units: lengths come back in whole nanometres, times in microseconds.
// A length without its unit attribute is in micrometres and a time in
// seconds, as the schema says; an emission wavelength without its unit is
// in nanometres (the schema's default for EmissionWavelengthUnit), so
// that 520 reads as 520 nm and not as 520 um. A unit outside the table
// (pixel, Angstrom, inch) gives 0.
//
// When the Pixels have SizeZ 1 and SizeT above 1, the time points stand for
// the focal layers (GetLayerCount, GetTiffDataLayer).
//
// Failures (qixImageException unless said):
//   1037 "OME tag not found" (Parse), "OME Image tag not found" (first
//        NextImage), "OME Pixels tag not found", "OME Channel tag not found"
//        (first NextChannel), "OME Tiff Data tag not found" (first
//        NextTiffData); "OME length out of range: <attribute>" for a length
//        that is not finite or beyond 32 bits in nanometres;
//   1028 "image does not contain any channels", "image does not contain any
//        Z-layers";
//   8    "TIFF data not set", "empty unit string"; also for operations that
//        need a current image or channel before one is selected;
//   14   "channel out of range", "z-layer out of range";
//   kXmlErrorCode for malformed text (foundation/qixXmlDocument.h).
//
// Ownership and threads: the object owns its document; every cursor points
// into it. One object belongs to one open, on one thread.
#include "foundation/qixMap.h"
#include "foundation/qixXmlDocument.h"

#include <cstdint>
#include <vector>

class qixOmeXmlMetadata final {
 public:
  // Scanner vendors recognised in the stored original metadata.
  static constexpr int kVendorNone = 0;
  static constexpr int kVendorLeica = 2;
  static constexpr int kVendorPerkinElmer = 3;

  qixOmeXmlMetadata() = default;
  qixOmeXmlMetadata(const qixOmeXmlMetadata&) = delete;
  qixOmeXmlMetadata& operator=(const qixOmeXmlMetadata&) = delete;

  // Parses the text, finds the OME root and reads the instruments.
  void Parse(const qixString& text);

  // The next Image of the root (the first on the first call) and its
  // Pixels; false when there is none after the first.
  bool NextImage();
  // The next Channel of the Pixels; counts every call (channel number).
  bool NextChannel();
  // The next TiffData of the Pixels.
  bool NextTiffData();

  // 1 when the Pixels hold exactly one Channel element, else SizeC.
  std::int32_t GetChannelCount() const;
  // SizeT when the time points stand for the layers, else SizeZ.
  std::int32_t GetLayerCount() const;
  bool TimeStandsForZ() const { return m_tStandsForZ; }
  // SizeX and SizeY of the Pixels.
  void GetPixelSize(std::int32_t& width, std::int32_t& height) const;
  // PhysicalSizeX and PhysicalSizeY, nanometres per pixel (0 when absent).
  void GetPhysicalPixelSize(std::int32_t& x, std::int32_t& y) const;
  // PhysicalSizeZ in nanometres (0 when absent).
  std::int32_t GetPhysicalSizeZ() const;
  // Whether the first Plane has both PositionX and PositionY.
  bool HasPlanePositions() const;
  // PositionX and PositionY of the first Plane, nanometres; (0, 0) without.
  void GetPlanePosition(std::int32_t& x, std::int32_t& y) const;

  // Attributes of the current TiffData: the directory number (IFD, 0 when
  // absent), the channel (FirstC) and the layer (FirstT or FirstZ), the
  // last two checked against the counts.
  std::int32_t GetTiffDataIfd() const;
  std::int32_t GetTiffDataChannel() const;
  std::int32_t GetTiffDataLayer() const;
  // The planes of the current TiffData: PlaneCount (1 when absent)
  // consecutive directories from its IFD, holding consecutive planes in the
  // Pixels' DimensionOrder (XYZCT when absent or unknown) from its first
  // channel, layer and time point (writers store a whole stack in one
  // TiffData this way). Each plane's channel and layer are checked as
  // GetTiffDataChannel and GetTiffDataLayer check them; time is the time
  // point (0 when the time points stand for the layers). 1037 "OME TiffData
  // PlaneCount out of range (<n>)" for a count below 1 or beyond the
  // Pixels' planes.
  struct PlaneRef {
    std::int32_t ifd = 0;
    std::int32_t channel = 0;
    std::int32_t layer = 0;
    std::int32_t time = 0;
  };
  std::vector<PlaneRef> GetTiffDataPlanes() const;
  // The planes all TiffData of the Pixels name (PlaneCount, else 1 each).
  std::int64_t CountTiffDataPlanes() const;
  // The file of the current TiffData's planes: the FileName of its UUID
  // element (a multi-file set names each TIFF file of the set so), empty
  // when it has none or when the UUID is the document's own (the root's
  // UUID attribute), i.e. the planes lie in the file that holds the document.
  qixString GetTiffDataFileName() const;
  // The distinct non-empty file names of all TiffData of the Pixels, as
  // GetTiffDataFileName gives them, in document order.
  std::vector<qixString> GetTiffDataFileNames() const;

  // Of the current channel.
  bool IsFluorescenceChannel() const;
  qixString GetChannelName() const;
  // Nanometres (emission wavelength, else from the channel's colour, else 0).
  std::int32_t GetChannelWavelength() const;
  // Microseconds, from the first Plane of this channel; 0 without one.
  float GetChannelExposureTime() const;

  // The Image's Name attribute.
  qixString GetImageName() const;
  // The objective magnification of the current image, 0 when unknown.
  float GetMagnification() const;
  int GetScannerVendor() const;

  const qixXmlNode* GetPixelsNode() const { return m_pixels; }

 private:
  void ReadInstruments();
  void SelectPixels();
  const qixXmlNode& Pixels() const;
  const qixXmlNode& Channel() const;
  const qixXmlNode& TiffData() const;

  qixXmlDocument m_document;
  qixXmlNode* m_root = nullptr;
  qixXmlNode* m_image = nullptr;
  qixXmlNode* m_pixels = nullptr;
  qixXmlNode* m_channel = nullptr;
  qixXmlNode* m_tiffData = nullptr;
  std::int32_t m_channelNumber = 0;
  bool m_tStandsForZ = false;
  bool m_imagesStarted = false;
  bool m_channelsStarted = false;
  bool m_tiffDataStarted = false;
  qixPodMap<float> m_magnifications;
};

// The attribute converted to nanometres ("nm"), an absent unit read as the
// default unit, rounded half away from zero. Throws 1037 for a result that
// is not finite or beyond 32 bits, 8 when both units are empty.
std::int32_t GetOmeLength(const qixXmlNode* element, const char* attribute, const char* defaultUnit = "um");
// The attribute's value converted from its unit (the attribute name +
// "Unit", else the default unit) to the target unit, single precision.
float ConvertOmeUnitValue(const qixXmlNode* element, const char* attribute, const char* targetUnit,
                          const char* defaultUnit);
// The factor of a unit relative to nano (nm 1, um 1000, s 1e9, ...): the
// unit's prefix (text less its last byte) looked up in the length-unit
// table, else the whole text, else 0. An empty unit takes the default;
// both empty throw 8 "empty unit string".
float GetOmeUnitFactor(const qixString& unit, const qixString& defaultUnit);
// The text without its last byte; 8 "empty unit string" for empty text.
qixString StripUnitSymbol(const qixString& text);
