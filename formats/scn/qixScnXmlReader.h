#pragma once
// qixScnXmlReader: the XML document that a Leica SCN file keeps in the
// ImageDescription of its first TIFF directory, with cursors on the
// collection (the glass slide), the current image element (one scanned
// region) and the current dimension element (one TIFF directory of it).
//
// Document read (element names in nesting order, attributes in brackets):
//   <any root>
//     collection [name, sizeX, sizeY, barcode, OCR]
//       barcode, OCR (texts)
//       image (one per scanned region)
//         creationDate; device [model, version]
//         pixels / dimension [ifd, c, z]
//         view [offsetX, offsetY, sizeX, sizeY, spacingZ]
//         scanSettings / objectiveSettings / objective
//         scanSettings / illuminationSettings / illuminationSource
//         scanSettings / channelSettings / channel [index, rgb]
//           fluorescenceCube / name, fluorescenceCube / suppressionFilter,
//           ccdGain, exposureTime
// Names compare exactly; a child of a name is the first child element of
// that name; a missing element or attribute reads as null ("" as text, 0 as
// a number). Numbers convert as qixVariant converts text: floats from the
// leading decimal number, integers with their range checked (an attribute
// outside the 32-bit range, or 64 bits for exposure times, throws the
// variant's range error, code 9).
//
// Failures: Parse throws the XML error (kXmlErrorCode) for malformed text.
// Lookups never throw except for the range errors above.
//
// Threads: one reader belongs to one open, on one thread.
#include "foundation/qixGeometry.h"
#include "foundation/qixXmlDocument.h"

#include <cstdint>
#include <vector>

class qixScnXmlReader final {
 public:
  qixScnXmlReader() = default;
  qixScnXmlReader(const qixScnXmlReader&) = delete;
  qixScnXmlReader& operator=(const qixScnXmlReader&) = delete;

  // Parses the text (errors rethrown), then Reset.
  void Parse(const qixString& text);

  // Collection := the first "collection" child of the document's first
  // element (none without one); image and dimension cursors cleared.
  void Reset();
  // The next image element (the first after Reset); false at the end or
  // without a collection.
  bool NextImage();
  // The next dimension of the current image's pixels (the first after
  // NextImage), its "ifd" attribute in ifd; false at the end, without a
  // current image or without pixels.
  bool NextDimension(std::int32_t& ifd);

  // The collection's barcode child's text, else its barcode attribute; null
  // when both are empty.
  qixVariant GetBarcode() const;
  // The OCR child's text, else the OCR attribute.
  qixString GetOcr() const;
  // Attributes of the device of the collection's first image.
  qixString GetDeviceVersion() const;
  qixString GetDeviceModel() const;
  // The creationDate text of the collection's first image.
  qixString GetCreationDate() const;
  // The collection's name after its first "_" (all of it without one).
  qixString GetCollectionNumber() const;
  // {0, 0, sizeX, sizeY} of the collection, nanometres.
  qixRect GetCollectionRect() const;
  // The current image's view {offsetX, offsetY, offsetX + sizeX, offsetY +
  // sizeY}, nanometres; all 0 without one.
  qixRect GetViewRect() const;
  std::int32_t GetSpacingZ() const;
  float GetObjective() const;
  qixString GetIlluminationSource() const;
  // The largest "c" (or "z") over the current image's dimensions plus one;
  // 0 without dimensions.
  std::int32_t GetChannelCount() const;
  std::int32_t GetZCount() const;
  // The current dimension's "c" and "z".
  std::int32_t GetChannel() const;
  std::int32_t GetZ() const;
  // 1 when the first three channels' rgb are exactly #ff0000, any, #0000ff
  // (red, green, blue), 2 for the reverse, otherwise 0 (also unless the
  // channel count is 3).
  int GetChannelColorOrder() const;
  // Of the first channel element whose index matches (and, for the filter
  // set name, that has a fluorescence cube): the cube's name, the gain, the
  // exposure time; "" or 0 when there is none.
  qixString GetFilterSetName(std::int32_t index) const;
  std::int32_t GetCcdGain(std::int32_t index) const;
  std::int64_t GetExposureTime(std::int32_t index) const;
  // The current channel's emission wavelength from its cube's suppression
  // filter text: the number that begins at its first digit 1 to 9 and runs
  // to the next "/" ("BP 525/50" gives 525, "ET 0605/70" 605); 0 without a
  // cube or without such a digit.
  float GetEmissionWavelength() const;

 private:
  qixXmlNode* FirstImage() const;
  std::vector<qixXmlNode*> Channels() const;
  qixXmlNode* FindChannel(std::int32_t index, bool needCube) const;
  std::int32_t LargestAttributePlusOne(const char* name) const;

  qixXmlDocument m_document;
  qixXmlNode* m_collection = nullptr;
  qixXmlNode* m_image = nullptr;
  qixXmlNode* m_dimension = nullptr;
};
