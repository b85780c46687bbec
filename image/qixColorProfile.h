#pragma once
// qixColorProfile: an immutable ICC colour profile (display name, profile
// bytes, source kind) that images share through qixColorProfilePtr.
//
// This header holds what the image model's core calls: the profile value and
// the two transforms (one colour; the pixels of an image rectangle). The
// colour engine behind the transforms is not part of this build yet: both
// transforms throw qixImageException 1044 "colour transforms are not
// available" until it is.
#include "foundation/qixBuffer.h"
#include "foundation/qixColor.h"
#include "foundation/qixGeometry.h"
#include "foundation/qixString.h"

#include <cstdint>
#include <vector>

class qixRawBufferImage;

class qixColorProfile final {
 public:
  // A profile from bytes in memory (source kind 2). The bytes are copied
  // into a buffer labelled "embedded color profile" and not parsed here.
  // Throws qixException 2 when the buffer cannot be allocated.
  qixColorProfile(const qixString& name, const std::vector<std::uint8_t>& bytes);

  const qixString& GetName() const { return m_name; }
  const qixBuffer& GetBytes() const { return m_bytes; }
  // 1 read from an ".icc" file, 2 made from bytes in memory.
  std::int32_t GetSourceKind() const { return m_sourceKind; }

 private:
  qixBuffer m_bytes;
  std::int32_t m_sourceKind = 2;
  qixString m_name;
};

// The colour passed through the profile's transform (16-bit channels).
qixColor TransformColor(const qixColorProfile& profile, const qixColor& colour);

// Transforms the pixels of the rectangle of the image in place, row by row,
// with the profile's transform for the image's pixel format.
void ApplyColorProfileToRect(const qixColorProfile& profile, qixRawBufferImage& image, const qixRect& rect);
