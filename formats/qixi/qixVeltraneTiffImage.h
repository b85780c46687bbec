#pragma once
// qixVeltraneTiffImage: the image base of the maker's TIFF-based formats.
// It holds the scan's focus points, which the private tags locate:
// qixImage.NoFocusPoints records of 12 bytes {i32 x, i32 y, i32 z},
// little-endian, at qixQixiImage.FocusPointsOffset of this image's file.
// Pixel operations are left to the derived class.
//
// Threads: the points are loaded once, under the image's focus-point lock,
// on the first GetFocusPoint; afterwards they are only read.
#include "image/qixFileImage.h"

#include <array>
#include <mutex>
#include <vector>

class qixVeltraneTiffImage : public virtual qixFileImage {
 public:
  using FocusPoint = std::array<std::int32_t, 3>;

  // Reads the points that the metadata of source describe (nothing when it
  // has none). A count beyond what the file can hold throws 1037; a short
  // read throws the accessor's error (label "focus points").
  virtual void LoadFocusPoints(qixImage& source);
  // The coordinate that the key's attributes "PointNo" and "Axis" (0 x,
  // 1 y, 2 z) select, loading the points first; the null variant for an
  // axis above 2 or a point number outside the list.
  qixVariant GetFocusPoint(qixImage& source, const qixMetadataKey& key);

 protected:
  std::mutex m_focusLock;
  std::vector<FocusPoint> m_focusPoints;
};
