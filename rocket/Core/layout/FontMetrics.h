#pragma once
// How the layout measures text. The font engine installs its own
// implementation; until one is installed a deterministic fixed-advance one
// serves (tests rely on its numbers).
//
// Lengths are pixels. Main thread only.
#include "rocket/Core/ComputedValues.h"

#include <string_view>
#include <vector>

namespace Rocket::Core {

struct FontDescription {
  String family;  // as the "font-family" property gives it
  float size = 12;
  int weight = 400;
  Style::FontStyle style = Style::FontStyle::Normal;

  static FontDescription Of(const ComputedValues& values)
  {
    return {values.font_family, values.font_size, values.font_weight, values.font_style};
  }
};

class FontMetrics {
 public:
  virtual ~FontMetrics() = default;
  // Advance width of a run of text (no line breaks in it).
  virtual float GetStringWidth(const FontDescription& font, std::u16string_view text) = 0;
  // The pen position at every boundary of the text: text.size() + 1 values,
  // the first 0 and the last the text's width. The boundary inside a
  // surrogate pair takes the pair's start. Carets and wrapping use it; it
  // costs one pass over the text.
  virtual void GetBoundaries(const FontDescription& font, std::u16string_view text,
                             std::vector<float>& xs);
  // Distance from the top of the font's content area to the baseline, and
  // from the baseline to the bottom; their sum is the content area.
  virtual float GetAscent(const FontDescription& font) = 0;
  virtual float GetDescent(const FontDescription& font) = 0;
  // The line height that "line-height: normal" means.
  virtual float GetLineHeight(const FontDescription& font) = 0;
  // Height of lower-case letters ("vertical-align: middle").
  virtual float GetXHeight(const FontDescription& font) = 0;
};

// Every UTF-16 unit advances half the font size; ascent 0.8, descent 0.2,
// normal line height 1 and x-height 0.5 times the size.
class FixedFontMetrics final : public FontMetrics {
 public:
  float GetStringWidth(const FontDescription& font, std::u16string_view text) override
  {
    return static_cast<float>(text.size()) * font.size * 0.5f;
  }
  float GetAscent(const FontDescription& font) override { return font.size * 0.8f; }
  float GetDescent(const FontDescription& font) override { return font.size * 0.2f; }
  float GetLineHeight(const FontDescription& font) override { return font.size; }
  float GetXHeight(const FontDescription& font) override { return font.size * 0.5f; }
};

// Installs the metrics the layout uses (borrowed; null restores the fixed
// ones). The caller keeps the object alive while it is installed.
void SetFontMetrics(FontMetrics* metrics);
FontMetrics& GetFontMetrics();

}  // namespace Rocket::Core
