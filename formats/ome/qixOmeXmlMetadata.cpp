/*
 * Reads an OME-XML document and answers questions about one image, channel or TiffData element at
 * a time, with lengths converted to whole nanometres. Parse comes first; it finds the root and
 * fills the magnification table from the instruments. NextImage then selects an image and its
 * Pixels, and NextChannel and NextTiffData step independently through that image's children, while
 * the getters read from whichever elements are current. The selected nodes point into the parsed
 * document, which has to stay unchanged while they are in use. Moving to another image resets both
 * inner cursors.
 */
#include "formats/ome/qixOmeXmlMetadata.h"

#include "formats/common/qixLengthUnits.h"
#include "foundation/qixColor.h"
#include "foundation/qixException.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

std::int32_t IntAttribute(const qixXmlNode* node, const char* name)
{
  return GetXmlAttribute(node, name).GetInt();
}

bool ContainsNoCase(const qixString& text, const char* word)
{
  return ContainsText(text, word, false);
}

// Rounds halves away from zero, so 324.5 gives 325 and -0.5 gives -1. The range test comes before
// the cast because converting an infinity, a NaN or a too large value to an integer is undefined
// in C++. The attribute name goes into the message so that a refused document can be traced to its
// element.
std::int32_t RoundToInt32(float value, const char* attribute)
{
  const double rounded = std::round(static_cast<double>(value));
  if (!std::isfinite(rounded) || rounded < std::numeric_limits<std::int32_t>::min() ||
      rounded > std::numeric_limits<std::int32_t>::max())
    throw qixImageException(1037, qixString("OME length out of range: ") + attribute);
  return static_cast<std::int32_t>(rounded);
}

}  // namespace

// Cuts the last byte, leaving the prefix: "nm" gives "n" and "m" gives an empty string, which is a
// valid result. Empty input has no symbol to cut and throws.
qixString StripUnitSymbol(const qixString& text)
{
  if (text.empty())
    throw qixImageException(8, "empty unit string");
  return text.substr(0, text.size() - 1);
}

// Looks up the prefix first and the whole text second, so a unit whose shortened form is a key
// never reaches the second lookup. An unknown unit gives 0 instead of an exception; callers then
// see a value of 0. With both arguments empty the call throws from StripUnitSymbol.
float GetOmeUnitFactor(const qixString& unit, const qixString& defaultUnit)
{
  const qixString& text = unit.empty() ? defaultUnit : unit;
  const qixPodMap<float>& table = LengthUnitFactors();
  const qixString prefix = StripUnitSymbol(text);
  if (const auto it = table.find(prefix); it != table.end())
    return it->second;
  if (const auto it = table.find(text); it != table.end())
    return it->second;
  return 0.0f;
}

// The unit is read from the attribute's companion, for example PhysicalSizeXUnit for
// PhysicalSizeX, and defaultUnit applies when that is empty. Since the factor depends on the
// prefix, this also serves times: "us" and "s" look up the same keys as "um" and "m". The target
// must be a known unit, as its factor is the divisor.
float ConvertOmeUnitValue(const qixXmlNode* element, const char* attribute, const char* targetUnit,
                          const char* defaultUnit)
{
  const qixString unit = GetXmlAttribute(element, qixString(attribute) + "Unit").GetString(false);
  const float value = GetXmlAttribute(element, attribute).GetFloat();
  const float from = GetOmeUnitFactor(unit, defaultUnit);
  const float to = GetOmeUnitFactor(targetUnit, qixString());
  return value * from / to;
}

std::int32_t GetOmeLength(const qixXmlNode* element, const char* attribute, const char* defaultUnit)
{
  return RoundToInt32(ConvertOmeUnitValue(element, attribute, "nm", defaultUnit), attribute);
}

void qixOmeXmlMetadata::Parse(const qixString& text)
{
  m_document.Parse(text, true);
  m_root = FindXmlElement(&m_document, "OME");
  if (!m_root)
    throw qixImageException(1037, "OME tag not found");
  ReadInstruments();
}

// Files each magnification under "instrument|objective", and also under the bare objective ID if
// the document has a single Instrument. GetMagnification uses the bare key for images without an
// InstrumentRef. With two instruments that both define "Objective:0", a bare key would be
// ambiguous, so none is stored.
void qixOmeXmlMetadata::ReadInstruments()
{
  bool several = false;
  for (qixXmlNode* instrument = FindXmlElement(m_root, "Instrument"); instrument;
       instrument = FindXmlNextSibling(instrument, "Instrument")) {
    const qixString id = GetXmlAttribute(instrument, "ID").GetString(false);
    // Tested before the ID check, so an instrument without an ID still counts. The flag is set
    // while the first of several is being read, before its objectives are stored, and it stays set
    // for the last one, which has no next sibling.
    if (FindXmlNextSibling(instrument, "Instrument"))
      several = true;
    if (id.empty())
      continue;
    for (qixXmlNode* objective = FindXmlElement(instrument, "Objective"); objective;
         objective = FindXmlNextSibling(objective, "Objective")) {
      const qixString objectiveId = GetXmlAttribute(objective, "ID").GetString(false);
      if (objectiveId.empty())
        continue;
      const float magnification = GetXmlAttribute(objective, "NominalMagnification").GetFloat();
      m_magnifications[id + "|" + objectiveId] = magnification;
      if (!several)
        m_magnifications[objectiveId] = magnification;
    }
  }
}

// The started flag separates "not begun" from "past the end", both of which have a null m_image. A
// document without an Image throws on the first call; after the last image further calls keep
// returning false instead of starting over.
bool qixOmeXmlMetadata::NextImage()
{
  if (!m_imagesStarted) {
    m_imagesStarted = true;
    m_image = FindXmlElement(m_root, "Image");
    if (!m_image)
      throw qixImageException(1037, "OME Image tag not found");
  } else if (m_image) {
    m_image = FindXmlNextSibling(m_image, "Image");
  }
  if (m_image)
    SelectPixels();
  return m_image != nullptr;
}

void qixOmeXmlMetadata::SelectPixels()
{
  // Without these resets the channel getters would go on answering from the previous image's
  // elements, and channel numbers would continue from its count.
  m_channel = nullptr;
  m_tiffData = nullptr;
  m_channelsStarted = false;
  m_tiffDataStarted = false;
  m_channelNumber = 0;
  m_pixels = FindXmlElement(m_image, "Pixels");
  if (!m_pixels)
    throw qixImageException(1037, "OME Pixels tag not found");
  // A pure time series is presented as a stack: SizeZ 1 with SizeT 20 gives 20 layers.
  // GetLayerCount, GetTiffDataLayer and GetTiffDataPlanes must all follow this flag, or their
  // layer numbers would disagree.
  m_tStandsForZ = IntAttribute(m_pixels, "SizeZ") == 1 && IntAttribute(m_pixels, "SizeT") > 1;
}

bool qixOmeXmlMetadata::NextChannel()
{
  const qixXmlNode& pixels = Pixels();
  // One-based number of the current channel, used for the fallback name and to match a Plane's
  // TheC. It also advances on the call that returns false, so it is not a channel count after the
  // loop.
  ++m_channelNumber;
  if (!m_channelsStarted) {
    m_channelsStarted = true;
    m_channel = FindXmlElement(&pixels, "Channel");
    if (!m_channel)
      throw qixImageException(1037, "OME Channel tag not found");
  } else if (m_channel) {
    m_channel = FindXmlNextSibling(m_channel, "Channel");
  }
  return m_channel != nullptr;
}

bool qixOmeXmlMetadata::NextTiffData()
{
  const qixXmlNode& pixels = Pixels();
  if (!m_tiffDataStarted) {
    m_tiffDataStarted = true;
    m_tiffData = FindXmlElement(&pixels, "TiffData");
    if (!m_tiffData)
      throw qixImageException(1037, "OME Tiff Data tag not found");
  } else if (m_tiffData) {
    m_tiffData = FindXmlNextSibling(m_tiffData, "TiffData");
  }
  return m_tiffData != nullptr;
}

const qixXmlNode& qixOmeXmlMetadata::Pixels() const
{
  if (!m_pixels)
    throw qixImageException(8, "OME image not set");
  return *m_pixels;
}

const qixXmlNode& qixOmeXmlMetadata::Channel() const
{
  if (!m_channel)
    throw qixImageException(8, "OME channel not set");
  return *m_channel;
}

const qixXmlNode& qixOmeXmlMetadata::TiffData() const
{
  if (!m_tiffData)
    throw qixImageException(8, "TIFF data not set");
  return *m_tiffData;
}

// A lone Channel element counts as one channel whatever SizeC says, since an RGB image has one
// Channel with SizeC 3. With two or more elements SizeC decides, not the number of elements.
std::int32_t qixOmeXmlMetadata::GetChannelCount() const
{
  const qixXmlNode& pixels = Pixels();
  const qixXmlNode* first = FindXmlElement(&pixels, "Channel");
  if (!first)
    throw qixImageException(1028, "image does not contain any channels");
  if (!FindXmlNextSibling(first, "Channel"))
    return 1;
  const std::int32_t count = IntAttribute(&pixels, "SizeC");
  if (count <= 0)
    throw qixImageException(1028, "image does not contain any channels");
  return count;
}

std::int32_t qixOmeXmlMetadata::GetLayerCount() const
{
  const std::int32_t count = IntAttribute(&Pixels(), m_tStandsForZ ? "SizeT" : "SizeZ");
  if (count <= 0)
    throw qixImageException(1028, "image does not contain any Z-layers");
  return count;
}

void qixOmeXmlMetadata::GetPixelSize(std::int32_t& width, std::int32_t& height) const
{
  width = IntAttribute(&Pixels(), "SizeX");
  height = IntAttribute(&Pixels(), "SizeY");
}

void qixOmeXmlMetadata::GetPhysicalPixelSize(std::int32_t& x, std::int32_t& y) const
{
  x = GetOmeLength(&Pixels(), "PhysicalSizeX");
  y = GetOmeLength(&Pixels(), "PhysicalSizeY");
}

std::int32_t qixOmeXmlMetadata::GetPhysicalSizeZ() const
{
  return GetOmeLength(&Pixels(), "PhysicalSizeZ");
}

// Looks at the first Plane alone and needs both coordinates. Callers need this test because
// GetPlanePosition answers 0, 0 without a Plane, which is also a valid position.
bool qixOmeXmlMetadata::HasPlanePositions() const
{
  const qixXmlNode* plane = FindXmlElement(&Pixels(), "Plane");
  return plane && FindXmlAttribute(plane, "PositionX") && FindXmlAttribute(plane, "PositionY");
}

void qixOmeXmlMetadata::GetPlanePosition(std::int32_t& x, std::int32_t& y) const
{
  const qixXmlNode* plane = FindXmlElement(&Pixels(), "Plane");
  x = plane ? GetOmeLength(plane, "PositionX") : 0;
  y = plane ? GetOmeLength(plane, "PositionY") : 0;
}

std::int32_t qixOmeXmlMetadata::GetTiffDataIfd() const
{
  return IntAttribute(&TiffData(), "IFD");
}

std::int32_t qixOmeXmlMetadata::GetTiffDataChannel() const
{
  const std::int32_t c = IntAttribute(&TiffData(), "FirstC");
  if (c < 0 || c >= GetChannelCount())
    throw qixImageException(14, "channel out of range");
  return c;
}

std::int32_t qixOmeXmlMetadata::GetTiffDataLayer() const
{
  const std::int32_t z = IntAttribute(&TiffData(), m_tStandsForZ ? "FirstT" : "FirstZ");
  if (z < 0 || z >= GetLayerCount())
    throw qixImageException(14, "z-layer out of range");
  return z;
}

// Treats the planes as one linear sequence in DimensionOrder, turns the First attributes into a
// start index and decodes each following index back. Example: XYZCT with 3 layers, 2 channels, 1
// time point, FirstZ 2, PlaneCount 2 and IFD 5 starts at index 2, giving layer 2 of channel 0 in
// directory 5, then layer 0 of channel 1 in directory 6.
std::vector<qixOmeXmlMetadata::PlaneRef> qixOmeXmlMetadata::GetTiffDataPlanes() const
{
  const qixXmlNode& data = TiffData();
  const qixXmlNode& pixels = Pixels();
  // Uses GetChannelCount rather than SizeC, so that an RGB plane takes one step in the sequence
  // and not three.
  const std::int64_t sizeC = std::max(1, GetChannelCount());
  const std::int64_t sizeZ = std::max(1, IntAttribute(&pixels, "SizeZ"));
  const std::int64_t sizeT = std::max(1, IntAttribute(&pixels, "SizeT"));
  const std::int64_t total = sizeC * sizeZ * sizeT;
  const std::int64_t count = FindXmlAttribute(&data, "PlaneCount") ? IntAttribute(&data, "PlaneCount") : 1;
  if (count < 1 || count > total)
    throw qixImageException(1037, FormatString("OME TiffData PlaneCount out of range (%lld)", static_cast<long long>(count)));
  // The three dimensions after XY, fastest first.
  qixString order = GetXmlAttribute(&pixels, "DimensionOrder").GetString(false);
  // Three letters remain after XY and three different ones must occur, so passing this test means
  // each appears exactly once. Anything else falls back to XYZCT.
  const bool known = order.size() == 5 && order.substr(0, 2) == "XY" && order.find('C') != qixString::npos &&
                     order.find('Z') != qixString::npos && order.find('T') != qixString::npos;
  if (!known)
    order = "XYZCT";
  const auto sizeOf = [&](char letter) { return letter == 'C' ? sizeC : letter == 'Z' ? sizeZ : sizeT; };
  std::int64_t first[3] = {};
  std::int64_t sizes[3] = {};
  for (int k = 0; k < 3; ++k) {
    const char letter = order[static_cast<std::size_t>(2 + k)];
    sizes[k] = sizeOf(letter);
    first[k] = IntAttribute(&data, letter == 'C' ? "FirstC" : letter == 'Z' ? "FirstZ" : "FirstT");
    if (first[k] < 0 || first[k] >= sizes[k])
      throw qixImageException(14, letter == 'C' ? "channel out of range" : "z-layer out of range");
  }
  std::int64_t start = first[0] + sizes[0] * (first[1] + sizes[1] * first[2]);
  // A count within the total can still run past the end when it starts late: 6 planes, start 4 and
  // count 3 are refused.
  if (start + count > total)
    throw qixImageException(1037, FormatString("OME TiffData PlaneCount out of range (%lld)", static_cast<long long>(count)));
  const std::int64_t ifd = IntAttribute(&data, "IFD");
  std::vector<PlaneRef> planes;
  planes.reserve(static_cast<std::size_t>(count));
  for (std::int64_t k = 0; k < count; ++k, ++start) {
    std::int64_t index[3] = {start % sizes[0], (start / sizes[0]) % sizes[1], start / (sizes[0] * sizes[1])};
    std::int64_t c = 0, z = 0, t = 0;
    for (int d = 0; d < 3; ++d) {
      const char letter = order[static_cast<std::size_t>(2 + d)];
      (letter == 'C' ? c : letter == 'Z' ? z : t) = index[d];
    }
    PlaneRef plane;
    // Added in 64 bits and capped, so an IFD near the 32-bit limit cannot wrap to a negative
    // number.
    plane.ifd = static_cast<std::int32_t>(std::min<std::int64_t>(ifd + k, INT32_MAX));
    plane.channel = static_cast<std::int32_t>(c);
    // When time stands for depth SizeZ is 1, so the z dropped here is 0 and no information is
    // lost.
    plane.layer = static_cast<std::int32_t>(m_tStandsForZ ? t : z);
    plane.time = static_cast<std::int32_t>(m_tStandsForZ ? 0 : t);
    planes.push_back(plane);
  }
  return planes;
}

// Sums what the elements declare without moving the TiffData cursor. A PlaneCount below 1 counts
// as 1 here, whereas GetTiffDataPlanes refuses it.
std::int64_t qixOmeXmlMetadata::CountTiffDataPlanes() const
{
  std::int64_t planes = 0;
  for (const qixXmlNode* t = FindXmlElement(&Pixels(), "TiffData"); t; t = FindXmlNextSibling(t, "TiffData"))
    planes += FindXmlAttribute(t, "PlaneCount") ? std::max(1, IntAttribute(t, "PlaneCount")) : 1;
  return planes;
}

namespace {

// An empty result means the planes are in this file: there is no UUID element, it repeats the
// document's own UUID, or it carries no FileName. Both identifiers are trimmed first, as element
// text may be surrounded by line breaks.
qixString TiffDataFileName(const qixXmlNode* root, const qixXmlNode* tiffData)
{
  const qixXmlNode* uuid = FindXmlElement(tiffData, "UUID");
  if (!uuid)
    return qixString();
  qixString own = GetXmlAttribute(root, "UUID").GetString(false);
  qixString named = GetXmlElementValue(tiffData, "UUID").GetString(false);
  TrimLeft(TrimRight(own));
  TrimLeft(TrimRight(named));
  if (!own.empty() && named == own)
    return qixString();
  return GetXmlAttribute(uuid, "FileName").GetString(false);
}

}  // namespace

qixString qixOmeXmlMetadata::GetTiffDataFileName() const
{
  return TiffDataFileName(m_root, &TiffData());
}

// Lists each name once, in order of first appearance, without moving the TiffData cursor.
std::vector<qixString> qixOmeXmlMetadata::GetTiffDataFileNames() const
{
  std::vector<qixString> names;
  for (const qixXmlNode* t = FindXmlElement(&Pixels(), "TiffData"); t; t = FindXmlNextSibling(t, "TiffData")) {
    const qixString name = TiffDataFileName(m_root, t);
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  }
  return names;
}

// Answers false without a current channel, where the other channel getters throw. The word test
// also accepts "Epifluorescence"; failing that, a nonzero Color is enough.
bool qixOmeXmlMetadata::IsFluorescenceChannel() const
{
  if (!m_channel)
    return false;
  if (ContainsNoCase(GetXmlAttribute(m_channel, "IlluminationType").GetString(false), "fluo"))
    return true;
  return GetXmlAttribute(m_channel, "Color").GetInt() != 0;
}

qixString qixOmeXmlMetadata::GetChannelName() const
{
  const qixXmlNode& channel = Channel();
  qixString name = GetXmlAttribute(&channel, "Name").GetString(false);
  if (name.empty())
    name = GetXmlAttribute(&channel, "ID").GetString(false);
  if (name.empty())
    name = FormatString("Channel %d", m_channelNumber);
  return name;
}

std::int32_t qixOmeXmlMetadata::GetChannelWavelength() const
{
  const qixXmlNode& channel = Channel();
  // Tested as a number, so that a wavelength given in micrometres (0.52)
  // counts as present.
  if (GetXmlAttribute(&channel, "EmissionWavelength").GetDouble() != 0.0)
    return GetOmeLength(&channel, "EmissionWavelength", "nm");
  const qixVariant colour = GetXmlAttribute(&channel, "Color");
  if (!colour.GetBool())
    return 0;
  // OME order: red in the most significant byte, then green, blue, alpha.
  const auto rgba = static_cast<std::uint32_t>(colour.GetInt());
  // Color is a signed number in the document, hence the unsigned cast before shifting: -16776961
  // is 0xFF0000FF, pure red with full alpha. Alpha plays no part in the wavelength.
  const float red = static_cast<float>((rgba >> 24) & 0xFF) / 255.0f;
  const float green = static_cast<float>((rgba >> 16) & 0xFF) / 255.0f;
  const float blue = static_cast<float>((rgba >> 8) & 0xFF) / 255.0f;
  const float wavelength = std::round(WavelengthFromColor(red, green, blue));
  // A negative result becomes 0, the same answer as for a channel without a colour.
  return wavelength < 0.0f ? 0 : static_cast<std::int32_t>(wavelength);
}

float qixOmeXmlMetadata::GetChannelExposureTime() const
{
  const qixXmlNode& pixels = Pixels();
  for (const qixXmlNode* plane = FindXmlElement(&pixels, "Plane"); plane;
       plane = FindXmlNextSibling(plane, "Plane")) {
    // TheC counts from 0 and m_channelNumber from 1. The sum is made in 64 bits because adding 1
    // to the largest 32-bit value would overflow. The first matching Plane decides, even if later
    // layers or time points differ; the result is in microseconds.
    if (static_cast<std::int64_t>(IntAttribute(plane, "TheC")) + 1 == m_channelNumber)
      return ConvertOmeUnitValue(plane, "ExposureTime", "us", "s");
  }
  return 0.0f;
}

qixString qixOmeXmlMetadata::GetImageName() const
{
  return GetXmlAttribute(m_image, "Name").GetString(false);
}

float qixOmeXmlMetadata::GetMagnification() const
{
  if (!m_image)
    throw qixImageException(8, "OME image not set");
  const qixXmlNode* instrument = FindXmlElement(m_image, "InstrumentRef");
  const qixXmlNode* objective = FindXmlElement(m_image, "ObjectiveSettings");
  if (!objective)
    return 0.0f;
  const qixString objectiveId = GetXmlAttribute(objective, "ID").GetString(false);
  // Must build the key exactly as ReadInstruments does, separator included.
  if (instrument)
    return m_magnifications.Get(GetXmlAttribute(instrument, "ID").GetString(false) + "|" + objectiveId);
  return m_magnifications.Get(objectiveId);
}

// The first annotation that names a vendor wins, and within one annotation Leica is tested first.
// The search starts at the document, so it does not depend on the current image.
int qixOmeXmlMetadata::GetScannerVendor() const
{
  const qixXmlNode* first = FindXmlDocumentPath(&m_document, {"OME", "StructuredAnnotations", "XMLAnnotation"});
  for (const qixXmlNode* annotation = first; annotation;
       annotation = FindXmlNextSibling(annotation, "XMLAnnotation")) {
    const qixXmlNode* value = FindXmlNodeByPath(annotation, {"Value", "OriginalMetadata", "Value"});
    const qixString text = value ? qixString(value->value(), value->value_size()) : qixString();
    if (ContainsNoCase(text, "Leica"))
      return kVendorLeica;
    if (ContainsNoCase(text, "PerkinElmer"))
      return kVendorPerkinElmer;
  }
  return kVendorNone;
}
