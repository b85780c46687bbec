// The image document's settings and navigator listeners.
#include "viewer/documents/qixvImageDocument.h"

#include "viewer/documents/qixvDocumentServices.h"

float qixvImageDocument::InertiaDecay(std::int32_t value)
{
  switch (value) {
    case 0: return 1.0f;
    case 1: return -1.0f;
    case 2: return -0.5f;
    case 3: return -0.25f;
    case 4: return 0.0f;
    default: return -0.5f;
  }
}

void qixvImageDocument::OnSettingVariantChanged(int id, const qixVariant& value)
{
  switch (id) {
    case kInertia: m_navigator.SetInertiaDecay(InertiaDecay(static_cast<std::int32_t>(value.GetInt64()))); break;
    case kMinimumScale: m_navigator.SetMinimumScale(value.GetFloat()); break;
    case kAnnotationsShown:
      m_annotations.SetShown(value.GetBool());
      break;
    default: break;
  }
}

void qixvImageDocument::OnNavigate()
{
  // Any navigation by the user or a tool stops a running review.
  m_review.Stop();
}

