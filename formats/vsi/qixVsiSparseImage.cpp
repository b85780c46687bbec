/*
 * Turns the stacks of a document into sparse images, one per filter-set name.
 * CreateVsiSparseImages asks CreateVsiStackImages for one z-stack image per channel of a stack,
 * groups these by name across stacks and hands each group to a qixVsiSparseImage. That class takes
 * its wavelength and background colour from its first placement, so the order of images within a
 * group matters.
 */
#include "formats/vsi/qixVsiSparseImage.h"

#include "formats/vsi/qixVsiImages.h"
#include "foundation/qixException.h"
#include "foundation/qixMap.h"
#include "image/qixMetadataKeys.h"

qixVsiSparseImage::qixVsiSparseImage(Images images) : qixSparseImage(std::move(images), qixSize{0, 0})
{
  // The channel's colour follows its first image's wavelength.
  if (!GetPlacements().empty())
    SetWavelength(GetPlacements().front().image->GetWavelength(qixEmptyOptions));
}

qixVariant qixVsiSparseImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  // Answered by the first image, without asking the base; an empty sparse image falls through to
  // the base.
  if (key == qixImageKeys::BackgroundColor && !GetPlacements().empty())
    return GetPlacements().front().image->GetMetadata(key, options);
  return qixSparseImage::GetMetadata(key, options);
}

std::vector<qixRect> qixVsiSparseImage::GetSubRegions() const
{
  std::vector<qixRect> regions;
  const qixRect bounds = m_physicalBounds;
  const qixSize size = GetRawPixelDimensions();
  // One rectangle per placement, in placement order, converted from physical units to pixels of
  // the whole image.
  for (const Placement& placement : GetPlacements()) {
    const qixRect& r = placement.rectangle;
    CheckOperation("PixelToPhysical", true);
    const qixPoint topLeft = PhysicalToPixel({r.left, r.top}, bounds, size);
    CheckOperation("PixelToPhysical", true);
    const qixPoint bottomRight = PhysicalToPixel({r.right, r.bottom}, bounds, size);
    regions.push_back({topLeft.x, topLeft.y, bottomRight.x, bottomRight.y});
  }
  return regions;
}

std::vector<std::unique_ptr<qixImage>> CreateVsiStackImages(const qixVsiStack& stack)
{
  std::vector<std::unique_ptr<qixImage>> images;
  const qixVsiFrameFile& frameFile = stack.frames->frameFile;
  const std::int32_t bits = stack.properties.GetBitsPerChannel();
  // Samples are read as one or two bytes each.
  if (bits < 1 || bits > 16)
    throw qixImageException(1037, FormatString("Unsupported bits per sample (%d)", static_cast<int>(bits)));
  // A present mask is passed on as maskedOnly, so levels without any mask tile are then left out.
  for (std::int32_t i = 0; i < frameFile.GetChannelCount(); ++i)
    images.push_back(std::make_unique<qixVsiZStackImage>(frameFile, stack.dimensions, stack.properties,
                                                         stack.frames->properties.frame, bits, stack.zStep,
                                                         stack.mask->IsPresent(), i));
  return images;
}

std::vector<std::unique_ptr<qixVsiSparseImage>> CreateVsiSparseImages(const qixVsiDocument& document)
{
  // Filter-set name (no case) to the images of that name; the index keeps
  // the groups in name order.
  std::vector<std::vector<std::unique_ptr<qixImage>>> groups;
  // Holds positions in groups rather than pointers, since groups may reallocate as it grows.
  qixPodMap<int> index;
  for (const auto& stack : document.stacks) {
    // A stack without chunks has no tiles to show and is skipped before any image is built for it.
    if (stack->frames->frameFile.GetChunks().empty())
      continue;
    for (auto& image : CreateVsiStackImages(*stack)) {
      const qixString name = image->GetMetadata(qixImageKeys::FilterSetName).GetString(false);
      const auto found = index.find(name);
      if (found == index.end()) {
        // The size is taken before the new group is appended, so it is that group's position.
        // Names DAPI, FITC, dapi give group 0 with the first and third image and group 1 with the
        // second.
        index[name] = static_cast<int>(groups.size());
        groups.emplace_back();
        groups.back().push_back(std::move(image));
      } else {
        groups[static_cast<std::size_t>(found->second)].push_back(std::move(image));
      }
    }
  }
  // Reached with no groups when the document has no stacks or none of them yields an image.
  if (groups.empty())
    throw qixImageException(1028, "No image data in stacks");
  std::vector<std::unique_ptr<qixVsiSparseImage>> result;
  // Walks the index, not groups, so the result follows the names and not the order of first
  // appearance: FITC read before DAPI still comes out second.
  for (const auto& [name, group] : index)
    result.push_back(std::make_unique<qixVsiSparseImage>(std::move(groups[static_cast<std::size_t>(group)])));
  return result;
}
