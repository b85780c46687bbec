/*
 * Looks up fixed paths in the parsed metadata document and turns the text found there into
 * scaling, channel records and image metadata. MetadataPath supplies the common root of the paths,
 * and a missing element generally ends in a default, not an error. Two private functions collect
 * the channel lists and may return them empty; the public list readers turn an empty list into an
 * exception, while ReadCziChannels merges both lists and accepts either one missing.
 */
#include "formats/czi/qixCziMetadata.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "image/qixImage.h"
#include "image/qixMetadataKeys.h"

#include <algorithm>

namespace {

// The result is null when a step of the path is missing. Several callers pass it straight to
// FindXmlElement, so they depend on a null parent counting as one without children.
const qixXmlNode* MetadataPath(const qixXmlNode* document, const std::vector<const char*>& below)
{
  qixStringVector names{"ImageDocument", "Metadata"};
  for (const char* name : below)
    names.emplace_back(name);
  return FindXmlDocumentPath(document, names);
}

qixString ChildText(const qixXmlNode* node, const char* name)
{
  return GetXmlChildValue(node, name).GetString();
}

// Visits in document order, which fixes each channel's position in the list and therefore which C
// value it belongs to.
template <class Each>
void ForEachChild(const qixXmlNode* parent, const char* name, Each each)
{
  for (const qixXmlNode* child = FindXmlElement(parent, name); child; child = FindXmlNextSibling(child, name))
    each(child);
}

// A channel without a ContrastMethod counts as fluorescent (1), whereas a default CziChannelInfo,
// used where there is no channel element, has 0.
std::int32_t ReadFluorescence(const qixXmlNode* channel)
{
  const qixString method = ChildText(channel, "ContrastMethod");
  if (method == "Brightfield" || method == "PolarizedLight")
    return 0;
  if (method.empty() || method == "Fluorescence" || method == "MultiPhotonFluorescence")
    return 1;
  // Files written by some acquisition programs name methods such as "Other"
  // or "DIC"; they are shown as transmitted light rather than refused.
  LogFormat("CZI channel contrast method \"%s\" is not known; the channel is read as transmitted light",
            method.c_str());
  return 0;
}

std::vector<CziChannelInfo> InformationChannels(const qixXmlNode* document)
{
  std::vector<CziChannelInfo> channels;
  ForEachChild(MetadataPath(document, {"Information", "Image", "Dimensions", "Channels"}), "Channel",
               [&](const qixXmlNode* channel) {
                 CziChannelInfo info;
                 info.fluorescence = ReadFluorescence(channel);
                 info.wavelength = GetXmlChildValue(channel, "EmissionWavelength").GetFloat();
                 // A missing count arrives here as 0, not as the record's default of -1;
                 // ReadCziChannels maps both to -1.
                 info.bits = GetXmlChildValue(channel, "ComponentBitCount").GetInt();
                 info.name = GetXmlAttribute(channel, "Name").GetString();
                 channels.push_back(info);
               });
  return channels;
}

// Only the name and wavelength from these records reach the merged list; the fixed bits and
// fluorescence matter just to callers of ReadCziDisplayChannels.
std::vector<CziChannelInfo> DisplayChannels(const qixXmlNode* document)
{
  std::vector<CziChannelInfo> channels;
  ForEachChild(MetadataPath(document, {"DisplaySetting", "Channels"}), "Channel", [&](const qixXmlNode* channel) {
    CziChannelInfo info;
    info.name = ChildText(channel, "ShortName");
    info.wavelength = GetXmlChildValue(channel, "DyeMaxEmission").GetFloat();
    info.bits = -1;
    info.fluorescence = 1;
    channels.push_back(info);
  });
  return channels;
}

}  // namespace

CziScaling ReadCziScaling(const qixXmlNode* document)
{
  CziScaling scaling;
  const qixXmlNode* items = MetadataPath(document, {"Scaling", "Items"});
  bool xSeen = false;
  bool ySeen = false;
  for (const qixXmlNode* distance = FindXmlElement(items, "Distance"); distance;
       distance = FindXmlNextSibling(distance, "Distance")) {
    const qixXmlNode* value = FindXmlElement(distance, "Value");
    // One Distance without a Value discards the whole scaling, including an axis already read.
    if (!value)
      return CziScaling{};
    const qixString id = GetXmlAttribute(distance, "Id").GetString();
    const double metres = qixVariant(qixString(value->value(), value->value_size())).GetDouble();
    // Skipped before either flag is set, so a zero axis still takes the other one's value: X = 0
    // followed by Y = 5e-7 gives 5e-7 for both.
    if (metres == 0.0)
      continue;
    if (id == "X") {
      scaling.x = metres;
      xSeen = true;
      // The first axis fills the other only until that one is seen. X = 2.5e-7 sets both, then Y =
      // 5e-7 replaces y alone because xSeen protects x.
      if (!ySeen)
        scaling.y = metres;
    } else if (id == "Y") {
      scaling.y = metres;
      ySeen = true;
      if (!xSeen)
        scaling.x = metres;
    }
  }
  return scaling;
}

double ReadCziDisplayGamma(const qixXmlNode* document)
{
  const qixXmlNode* channels = MetadataPath(document, {"DisplaySetting", "Channels"});
  // Channels without a Gamma are passed over, and the search stops at the first that has one, so
  // differing gammas in later channels have no effect.
  for (const qixXmlNode* channel = FindXmlElement(channels, "Channel"); channel;
       channel = FindXmlNextSibling(channel, "Channel")) {
    const qixVariant gamma = GetXmlChildValue(channel, "Gamma");
    if (!gamma.IsNull())
      return gamma.GetDouble();
  }
  return 1.0;
}

std::int32_t ReadCziComponentBitCount(const qixXmlNode* document)
{
  // The path runs through the first Channel only: if that one has no ComponentBitCount the result
  // is -1, even when a later channel gives a count.
  const qixXmlNode* bits = MetadataPath(
      document, {"Information", "Image", "Dimensions", "Channels", "Channel", "ComponentBitCount"});
  if (!bits)
    return -1;
  return qixVariant(qixString(bits->value(), bits->value_size())).GetInt();
}

std::vector<CziChannelInfo> ReadCziInformationChannels(const qixXmlNode* document)
{
  std::vector<CziChannelInfo> channels = InformationChannels(document);
  if (channels.empty())
    throw qixImageException(11, "No channels info");
  return channels;
}

std::vector<CziChannelInfo> ReadCziDisplayChannels(const qixXmlNode* document)
{
  std::vector<CziChannelInfo> channels = DisplayChannels(document);
  if (channels.empty())
    throw qixImageException(11, "No channels info");
  return channels;
}

// Uses the private collectors because the public list readers would throw for a file that has just
// one of the lists.
std::vector<CziChannelInfo> ReadCziChannels(const qixXmlNode* document)
{
  const std::vector<CziChannelInfo> information = InformationChannels(document);
  const std::vector<CziChannelInfo> display = DisplayChannels(document);
  if (!information.empty() && !display.empty() && information.size() != display.size())
    throw qixImageException(1037, FormatString("Information channel and display setting channel count mismatch. "
                                               "Information channels: %d; Display setting channels: %d",
                                               static_cast<int>(information.size()),
                                               static_cast<int>(display.size())));
  const std::size_t count = std::max(information.size(), display.size());
  std::vector<CziChannelInfo> merged(count);
  for (std::size_t k = 0; k < count; ++k) {
    // With equal counts enforced above, a default record is needed only when one list is entirely
    // missing.
    const CziChannelInfo i = k < information.size() ? information[k] : CziChannelInfo{};
    const CziChannelInfo d = k < display.size() ? display[k] : CziChannelInfo{};
    CziChannelInfo& m = merged[k];
    // An information wavelength of 0, as read from a missing element, lets a display value of 520
    // through, while 509 would be kept.
    m.wavelength = i.wavelength >= 380.0f ? i.wavelength : d.wavelength;
    m.bits = i.bits >= 1 ? i.bits : -1;
    m.name = !i.name.empty() ? i.name : d.name;
    // Taken from the information list alone, so a file with only display channels gets 0 here
    // although those records say 1.
    m.fluorescence = i.fluorescence;
    m.gamma = -1.0f;
  }
  return merged;
}

void ReadCziMetadataValues(const qixXmlNode* document, qixImage& image)
{
  using namespace qixImageKeys;
  // Stored as the reciprocal: a display gamma of 2 gives 0.5, and a document without gamma gives
  // 1.
  image.SetMetadata(DefaultGamma, qixVariant(1.0 / ReadCziDisplayGamma(document)));
  struct Row {
    std::vector<const char*> path;
    const char* child;
    // Must stay a reference: the loop recognises the ScanTime row by comparing addresses, and a
    // copied key would never match.
    const qixMetadataKey& key;
  };
  const Row rows[] = {
      {{"Information", "Application"}, "Name", Creator},
      {{"Information", "Document"}, "CreationDate", CreationDateTime},
      {{"Information", "Image"}, "AcquisitionDuration", ScanTime},
      {{"Information", "Image"}, "OriginalEncodingQuality", JpegQuality},
      {{"Information", "Image", "Dimensions", "Channels", "Channel"}, "ExposureTime", ExposureTime},
      {{"Information", "Instrument", "Objectives", "Objective"}, "NominalMagnification", Lens},
      {{"HardwareSetting", "Microscope"}, "Manufacturer", HardwareMake},
      {{"HardwareSetting", "Microscope"}, "Model", HardwareModel},
      {{"HardwareSetting", "Microscope"}, "SerialNumber", HardwareSerial},
  };
  for (const Row& row : rows) {
    const qixXmlNode* node = MetadataPath(document, row.path);
    // A missing parent element leaves the key on the image untouched.
    if (!node)
      continue;
    const qixVariant value = GetXmlChildValue(node, row.child);
    if (&row.key == &ScanTime) {
      if (value.IsNull())
        continue;
      // Milliseconds become seconds, so 125000 is stored as 125. A duration of 100000000 or more
      // is dropped and ScanTime stays as it was.
      const double milliseconds = value.GetDouble();
      if (milliseconds < 100000000.0)
        image.SetMetadata(ScanTime, qixVariant(milliseconds / 1000.0));
      continue;
    }
    image.SetMetadata(row.key, value);
  }
}
