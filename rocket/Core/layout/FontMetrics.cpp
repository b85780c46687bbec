#include "rocket/Core/layout/FontMetrics.h"

namespace Rocket::Core {
namespace {

FontMetrics*& Installed()
{
  static FontMetrics* metrics = nullptr;
  return metrics;
}

}  // namespace

void FontMetrics::GetBoundaries(const FontDescription& font, std::u16string_view text,
                                std::vector<float>& xs)
{
  // Each character adds its advance and its kerning with the one before:
  // the width of both less the width of the first.
  xs.assign(text.size() + 1, 0.0f);
  size_t previous = 0, i = 0;
  float x = 0;
  while (i < text.size()) {
    const bool pair = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() &&
                      text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
    const size_t next = i + (pair ? 2 : 1);
    if (i == 0) x = GetStringWidth(font, text.substr(0, next));
    else x += GetStringWidth(font, text.substr(previous, next - previous)) -
              GetStringWidth(font, text.substr(previous, i - previous));
    if (pair) xs[i + 1] = xs[i];
    xs[next] = x;
    previous = i;
    i = next;
  }
}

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
