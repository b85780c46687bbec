#include "image/qixColorProfile.h"

#include "foundation/qixException.h"

qixColorProfile::qixColorProfile(const qixString& name, const std::vector<std::uint8_t>& bytes)
    : m_name(name)
{
  if (!bytes.empty())
    m_bytes.Assign(bytes.data(), bytes.size(), "embedded color profile");
}

qixColor TransformColor(const qixColorProfile&, const qixColor&)
{
  throw qixImageException(1044, "colour transforms are not available");
}

void ApplyColorProfileToRect(const qixColorProfile&, qixRawBufferImage&, const qixRect&)
{
  throw qixImageException(1044, "colour transforms are not available");
}
