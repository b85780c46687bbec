#pragma once
// The VSI document: the image collection volume of a .vsi file (its field
// 2000 of the root volume) read into records - the display process flow,
// the image stacks (dimensions, properties, mask, frame volume and ETS
// frame file), the collection property set with the document properties and
// reference text, and the writing software's version.
//
// Tree read (tags decimal; * may repeat):
//   2000 image collection: 2011 display flow (2012* layers, 2013* entries);
//     2001* stacks (additional word: stack index): 2005 stack properties
//     (value groups 2043 and 10048, volume 21000), 2003 dimension sizes,
//     2007* dimensions (2008* property volumes), 2023 mask, 2002 frame
//     volume (2006 attributes, 2018 frame properties, 2016, 2019);
//     2004 property set (2109 document properties, 2062 reference);
//     2035 version pair.
//
// Failures: qixImageException 1037 for missing mandatory parts ("Display
// process flow not present", "No stacks present", "Stack properties not
// present", "Stack size not present", "Dimension properties not present",
// "No frames present", "Invalid data organisation", "Image collection
// property set not present", "Document properties not present",
// "Unexpected dimension (%d)"); 1028 for content the viewer does not show
// ("No usable stacks", "Time-stack images are not supported", "Wavelength
// images are not supported", "Phase images are not supported",
// "Unsupported unit"); and those of the frame file and volume readers.
//
// Threads: read once while the slide opens, then only read.
#include "formats/vsi/qixVsiFrameFile.h"
#include "formats/vsi/qixVsiMask.h"
#include "formats/vsi/qixVsiValues.h"
#include "formats/vsi/qixVsiVolume.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// One value group of the stack properties (2043 or 10048).
struct qixVsiValueGroup {
  qixVsiVolume volume;
  std::int32_t integer = 8;  // kind-0 value: bits per channel
  double real = 0.0;         // kind-20000 value: objective magnification
  bool hasInteger = false;
  bool hasReal = false;
};

struct qixVsiStackProperties {
  qixVsiVolume volume;
  std::pair<double, double> range{0.0, 255.0};  // 2003
  std::vector<qixColor> colours;                // 2004
  double gamma = 1.0;                           // 2005
  std::pair<double, double> pair2006{0.0, 0.0};
  std::pair<double, double> pair2007{0.0, 0.0};
  qixColor colour;                              // 2008
  qixDateTime time{0, qixDateTime::KindUtc};    // 2015
  std::pair<double, double> origin{0.0, 0.0};   // 2018, in the unit of 2020
  std::pair<double, double> pixelSize{0.0, 0.0};  // 2019, in the unit of 2020
  qixString unit;                               // 2020
  qixString text2030;
  std::uint32_t value2031 = 0xFFFFFFFFu;
  qixVsiValueGroup first;                       // 2043
  std::uint32_t kind = 1024;                    // 2074
  std::pair<double, double> pair10047{1.0, 1.0};
  qixVsiValueGroup second;                      // 10048
  qixVsiVolume volume21000;

  // Nanometres per unit of tag 2020: empty and "10^-6m^1" 1000, "10^-3m^1"
  // 1000000, "10^-9m^1" 1; other texts 1028 "Unsupported unit".
  std::int32_t GetUnitFactor() const;
  // The bits per channel of raw and JPEG 2000 tiles: the first group's
  // integer when its volume was read, else the second's when it holds one,
  // else 8.
  std::int32_t GetBitsPerChannel() const;
};

struct qixVsiFrameVolume {
  explicit qixVsiFrameVolume(std::shared_ptr<qixVsiTransparencyMask> mask) : frameFile(std::move(mask)) {}

  qixVsiVolume volume;
  qixVsiVolume attributes;       // 2006
  double attributeValues[5] = {0.0, 0.0, 0.0, 0.0, 0.0};  // 2014, 2017, 2041, 20069, 20070
  qixVsiVolume attributes21000;
  qixVsiFrameProperties properties;  // 2018
  qixVsiFrameFile frameFile;
  std::int64_t position2016 = -1;
  std::int64_t position2019 = -1;
};

struct qixVsiStack {
  qixVsiStack();

  qixVsiVolume volume;
  std::uint32_t index = 0;
  std::shared_ptr<qixVsiTransparencyMask> mask;
  std::unique_ptr<qixVsiFrameVolume> frames;
  qixVsiDimensions dimensions;
  qixVsiStackProperties properties;
  std::int32_t zStep = 1;  // nanometres
};

struct qixVsiDisplayLayer {
  qixVsiVolume volume;
  std::vector<qixVsiVolume> entries;
};

struct qixVsiDocumentProperties {
  qixVsiVolume volume;
  qixString texts11to13[3];
  qixDateTime creationTime{0, qixDateTime::KindUtc};  // 14
  qixString texts15to17[3];
  std::uint32_t group18to21[4] = {0, 0, 0, 0};
  std::uint32_t value22 = 0;
  qixDateTime time23{0, qixDateTime::KindUtc};
  qixString text33;
  qixString creatorName;     // 34
  qixString creatorVersion;  // 35
  std::uint32_t value37 = 0;
};

struct qixVsiCollectionProperties {
  qixVsiVolume volume;
  qixVsiDocumentProperties document;
  qixVsiVolume reference;
  qixString referenceText;
};

class qixVsiDocument {
 public:
  qixVsiDocument();
  ~qixVsiDocument();

  qixVsiVolume collection;
  qixVsiVolume displayFlow;
  std::vector<qixVsiDisplayLayer> displayLayers;
  qixVsiCollectionProperties properties;
  std::vector<std::unique_ptr<qixVsiStack>> stacks;  // usable, in field order
  std::unique_ptr<qixVsiStack> slideStack;           // the kind-256 slot
  std::uint64_t frameTotal = 0;
  std::int32_t version[2] = {0, 0};
  // The slide's cache of decoded tiles, shared by the frame files of every
  // stack (made when the stacks are read).
  std::shared_ptr<qixTileCache> tileCache;

  // "<34> <35>" when the document properties name the software, then
  // " (Build <n>)" for a build number that is not 0; empty when the
  // property set was not read.
  qixString GetVersionText() const;
  // The reference text when the collection and the reference volume were
  // read, else empty.
  qixString GetReferenceText() const;
};

// Fills the document from the image collection volume at the offset of the
// .vsi file; the ETS frame files are found beside the accessor's file.
void ReadVsiImageCollection(qixVsiDocument& document, qixFileAccessor& accessor, std::uint64_t offset);
void ReadVsiStacks(qixVsiDocument& document, qixFileAccessor& accessor);
void ReadVsiStack(qixVsiStack& stack, qixFileAccessor& accessor);
void ReadVsiStackProperties(qixVsiStackProperties& properties, qixFileAccessor& accessor, std::uint64_t offset);
