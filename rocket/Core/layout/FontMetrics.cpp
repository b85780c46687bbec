#include "rocket/Core/layout/FontMetrics.h"

namespace Rocket::Core {
namespace {

FontMetrics*& Installed()
{
  static FontMetrics* metrics = nullptr;
  return metrics;
}

}  // namespace

void SetFontMetrics(FontMetrics* metrics)
{
  Installed() = metrics;
}

FontMetrics& GetFontMetrics()
{
  static FixedFontMetrics fixed;
  FontMetrics* metrics = Installed();
  return metrics != nullptr ? *metrics : fixed;
}

}  // namespace Rocket::Core
