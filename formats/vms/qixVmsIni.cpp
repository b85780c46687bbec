/*
 * Supplies the header arithmetic and macro placement for slides described by INI text.
 * ReadLayerSpacing yields the two factors that VmsLayerDepth combines per layer, and
 * AttachSlideMacro hands the finished macro to the slide.
 */
#include "formats/vms/qixVmsIni.h"

#include "foundation/qixException.h"
#include "image/qixImage.h"
#include "image/qixMetadataKeys.h"

#include <algorithm>
#include <climits>

std::int32_t VmsLayerDepth(std::int64_t spacing, std::int64_t offset, std::int64_t index, const qixString& file)
{
  std::int64_t position = 0;
  std::int64_t depth = 0;
  // The operands run left to right: position must be filled before the product uses it, and the
  // range test sees only a product that did not overflow. Spacing 1000, offset 2 and index -1 give
  // depth 1000.
  if (__builtin_add_overflow(offset, index, &position) || __builtin_mul_overflow(spacing, position, &depth) ||
      depth < INT32_MIN || depth > INT32_MAX)
    throw qixImageException(1037, FormatString("layer depth out of range (LayerSpacing %lld, LayerOffset %lld) in %s",
                                               static_cast<long long>(spacing), static_cast<long long>(offset),
                                               file.c_str()));
  return static_cast<std::int32_t>(depth);
}

qixVmsLayerSpacing ReadLayerSpacing(const qixIniFile& ini, std::int64_t layers)
{
  qixVmsLayerSpacing result;
  if (layers >= 2) {
    result.spacing = std::max<std::int64_t>(1, IniInt(ini, "LayerSpacing"));
    result.offset = IniInt(ini, "LayerOffset");
  }
  return result;
}

void AttachSlideMacro(qixImage& slide, std::unique_ptr<qixImage> macro, const qixRect& physicalBounds)
{
  namespace K = qixImageKeys;
  macro->SetPhysicalBounds(physicalBounds);
  const qixSize size = macro->GetRawPixelDimensions();
  macro->SetMetadata(K::LabelLeft, 0);
  macro->SetMetadata(K::LabelTop, 0);
  // A macro 1000 pixels wide gets a label from 0 to 333.
  macro->SetMetadata(K::LabelRight, size.width / 3);
  macro->SetMetadata(K::LabelBottom, size.height);
  slide.SetMetaImage(K::SlideImage, std::move(macro));
  ExtractLabelImage(slide, nullptr);
}
