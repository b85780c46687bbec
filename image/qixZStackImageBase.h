#pragma once
// qixZStackImageBase: the capability of images with focal layers (z-stacks,
// pyramids of z-stacks, mosaics of such images, the synthetic test image).
// It keeps the distinct layer depths, in nanometres, in ascending order and
// turns the rendering options "zindex" and "physicalz" into one depth.
//
// The list is filled by the image's owner while it opens the image and only
// read afterwards; like the rest of an image it is not synchronised.
#include "image/qixImage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class qixZStackImageBase : public virtual qixImage {
 public:
  // "zindex" values below this are special requests that GetZIndex passes
  // through unchanged.
  static constexpr std::int32_t kSpecialZIndexLimit = -2147483644;

  // Adds the depth unless it is present; the list stays ascending.
  void AddLayer(std::int32_t depth);
  // Empties the list.
  void ClearLayers() { m_layers.clear(); }
  // The depths, ascending and distinct.
  const std::vector<std::int32_t>& GetLayers() const { return m_layers; }

  // The index of the depth nearest to 0 (the first of equally near ones); 0
  // for an empty list.
  std::size_t GetDefaultLayerIndex() const;
  // The depth that the options ask for: "physicalz" when present; otherwise
  // the entry that "zindex" (by default GetDefaultLayerIndex) picks, 0 when
  // the index lies outside the list; a "zindex" below kSpecialZIndexLimit is
  // returned unchanged. Throws qixException 9 when an option is not a 32-bit
  // integer.
  std::int32_t GetZIndex(const qixImageOptions& options) const;

  // Empties the list, then qixImage::Close.
  void Close() override;

 private:
  std::vector<std::int32_t> m_layers;
};
