#pragma once
// What the CZI reader takes from the file's metadata XML (root element
// "ImageDocument"): the pixel size, the channel descriptions, the display
// gamma, the file-wide bit depth and the image's metadata values.
//
// Element and attribute names match exactly, with case. A path follows the
// first element of each name only. Missing paths are not errors: each
// reader states its default.
//
// Failures (qixImageException): 11 "No channels info" from the two channel
// list readers when they find no channel; 1037 "Information channel and
// display setting channel count mismatch. ..." when both lists have
// channels but not the same number; the qixVariant range error (code 9) for
// a bit count beyond 32 bits.
//
// Plain functions over a document that belongs to the caller's thread.
#include "foundation/qixString.h"
#include "foundation/qixXmlDocument.h"

#include <cstdint>
#include <vector>

class qixImage;

// One channel of the file, in document order; the reader's channel list is
// indexed by the start of the "C" dimension.
struct CziChannelInfo {
  qixString name;
  std::int32_t bits = -1;         // bits per channel; -1 (or 0) when not given
  std::int32_t fluorescence = 0;  // 1 emitted light, 0 transmitted or polarised light
  float wavelength = 0.0f;        // emission wavelength, nanometres; 0 when not given
  float gamma = -1.0f;            // no per-channel gamma is carried
  bool operator==(const CziChannelInfo&) const = default;
};

struct CziScaling {
  double x = 1e-5;  // metres per pixel
  double y = 1e-5;
};

// "Metadata/Scaling/Items/Distance" elements with Id "X" and "Y": their
// "Value" in metres per pixel. One axis given sets both; a later Distance
// of an Id replaces the earlier value; a Value of 0 is ignored; a Distance
// without Value, or no path, gives (1e-5, 1e-5).
CziScaling ReadCziScaling(const qixXmlNode* document);
// The first "Gamma" of the "Metadata/DisplaySetting/Channels/Channel"
// elements, in order; 1.0 when none.
double ReadCziDisplayGamma(const qixXmlNode* document);
// "Metadata/Information/Image/Dimensions/Channels/Channel/ComponentBitCount"
// as an integer (empty text 0); -1 when missing.
std::int32_t ReadCziComponentBitCount(const qixXmlNode* document);

// The channels of "Metadata/Information/Image/Dimensions/Channels": name
// (attribute "Name"), fluorescence from "ContrastMethod" ("Brightfield",
// "PolarizedLight": 0; "Fluorescence", "MultiPhotonFluorescence" or none:
// 1; any other method is logged and read as 0, transmitted light),
// "EmissionWavelength" and "ComponentBitCount" (0 when missing). Throws 11
// "No channels info" when there is none.
std::vector<CziChannelInfo> ReadCziInformationChannels(const qixXmlNode* document);
// The channels of "Metadata/DisplaySetting/Channels": name from
// "ShortName", wavelength from "DyeMaxEmission", bits -1, fluorescence 1.
// Throws 11 "No channels info" when there is none.
std::vector<CziChannelInfo> ReadCziDisplayChannels(const qixXmlNode* document);
// The two lists merged by position: the information wavelength when it is
// 380 nm or more, else the display one; the information bits when at least
// 1, else -1; the information name unless empty, else the display one;
// the information fluorescence. A list that is missing takes default
// records (no name, bits -1, fluorescence 0, wavelength 0) in the merge, so
// a file with neither list gives an empty list: the reader then gives every
// "C" value a default record. Throws 1037 when both lists have channels but
// not the same number.
std::vector<CziChannelInfo> ReadCziChannels(const qixXmlNode* document);

// Stores the image's metadata values (category qixImage): DefaultGamma (1 /
// the display gamma), Creator, CreationDateTime, ScanTime (the acquisition
// duration in milliseconds / 1000, only when below 100000000), JpegQuality,
// ExposureTime (first channel), Lens, HardwareMake, HardwareModel and
// HardwareSerial, each as the text the document holds.
void ReadCziMetadataValues(const qixXmlNode* document, qixImage& image);
