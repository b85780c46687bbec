#pragma once
// Reading the header files of VMS and VMU slides (INI text): the values both
// readers take, a whole number (0, or the fallback, when absent) and a text.
#include "files/qixIniFile.h"
#include "foundation/qixGeometry.h"

#include <memory>

#include <cstdint>

class qixImage;

inline std::int64_t IniInt(const qixIniFile& ini, const char* key, std::int64_t fallback = 0)
{
  return ini.FindValue(key, fallback).GetInt64();
}

inline qixString IniText(const qixIniFile& ini, const qixString& key)
{
  return ini.FindValue(key).GetString(false);
}

// The focal depth in nanometres of the layer at the index (counted from the
// middle layer) of a VMS or VMU header: LayerSpacing x (LayerOffset +
// index). A depth that does not fit a 32-bit value is refused with
// qixImageException 1037 naming the header, rather than clamped: clamped
// depths of distinct layers could coincide.
std::int32_t VmsLayerDepth(std::int64_t spacing, std::int64_t offset, std::int64_t index, const qixString& file);

// LayerSpacing (at least 1) and LayerOffset of a header with two layers or
// more; both 0 for a single layer.
struct qixVmsLayerSpacing {
  std::int64_t spacing = 0;
  std::int64_t offset = 0;
};
qixVmsLayerSpacing ReadLayerSpacing(const qixIniFile& ini, std::int64_t layers);

// Places the macro image of a VMS or VMU slide: its physical bounds, the
// label in its left third, then it becomes the slide's "SlideImage" and the
// label image is cut from it (ExtractLabelImage, no profile).
void AttachSlideMacro(qixImage& slide, std::unique_ptr<qixImage> macro, const qixRect& physicalBounds);
