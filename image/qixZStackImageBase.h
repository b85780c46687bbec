#pragma once
// qixZStackImageBase: the capability of images captured at several focal
// planes. It keeps the planes' physical z positions (nanometres, distinct,
// ascending) and resolves which plane a request means from its options:
// "zindex" - the plane's index in the list (codes below qixFocusCodeLimit
// are special requests, passed through); "physicalz" - the plane's
// physical z, which wins over an index.
//
// The planes are set while the image is opened and only read afterwards;
// no locks.
#include "image/qixImage.h"

#include <cstdint>
#include <vector>

// GetPhysicalZ results below this are special requests (focus codes).
inline constexpr std::int32_t qixFocusCodeLimit = -2147483644;

class qixZStackImageBase : public virtual qixImage {
 public:
  ~qixZStackImageBase() override;

  // Empties the planes, then qixImage::Close.
  void Close() override;

  int GetLayerCount() const { return static_cast<int>(m_layers.size()); }
  const std::vector<std::int32_t>& GetLayers() const { return m_layers; }
  // The index of the plane at z, or -1.
  int GetLayerIndex(std::int32_t z) const;
  // The plane nearest z = 0 (the lower index on a tie); 0 without planes.
  int GetDefaultLayerIndex() const;
  // Adds a plane unless it is listed; the list stays ascending.
  void AddLayer(std::int32_t z);

  // "zindex" (else the default plane's index): a code below
  // qixFocusCodeLimit is returned as it is; otherwise "physicalz" when
  // given, else the z of the plane at that index (0 for an index outside
  // the list). An option that is not a 32-bit integer throws qixException 9.
  std::int32_t GetPhysicalZ(const qixImageOptions& options) const;

 protected:
  std::vector<std::int32_t> m_layers;
};
