#include "image/qixColorConversion.h"

#include "image/qixColorProfile.h"
#include "image/qixRawBufferImage.h"

qixColorConversion::qixColorConversion(qixWritableImage& destination, qixRawBufferImage& target,
                                       std::unique_ptr<qixRawBufferImage> temporary, const qixRect& rect,
                                       qixColorProfilePtr profile)
    : m_destination(&destination),
      m_target(&target),
      m_temporary(std::move(temporary)),
      m_rect(rect),
      m_profile(std::move(profile))
{
}

qixColorConversion::~qixColorConversion()
{
  if (m_released)
    return;
  // An exception is already on its way to the writer's caller: deliver what
  // can be delivered, and let that first exception be the one reported.
  try {
    Release();
  } catch (...) {  // NOLINT(bugprone-empty-catch)
  }
}

void qixColorConversion::Release()
{
  if (m_released)
    return;
  m_released = true;
  struct Cleanup {
    qixColorConversion* self;
    ~Cleanup()
    {
      self->m_temporary.reset();
      self->m_profile.reset();
    }
  } cleanup{this};
  if (m_profile) {
    // A raw buffer destination takes only the rectangle of its same-sized
    // temporary, so only that rectangle needs the transform.
    const bool rectOnly = m_temporary && dynamic_cast<qixRawBufferImage*>(m_destination) != nullptr &&
                          m_temporary->GetRawPixelDimensions() == m_destination->GetRawPixelDimensions();
    if (rectOnly)
      m_target->ApplyColorProfile(*m_profile, m_rect);
    else
      m_target->ApplyColorProfile(*m_profile);
  }
  if (m_temporary)
    m_destination->CopyFromImage(*m_temporary, m_rect, qixEmptyOptions);
}
