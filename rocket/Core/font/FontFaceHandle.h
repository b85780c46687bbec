#pragma once
// One font (family, style and weight) at one pixel size: measures text and
// turns it into textured quads.
//
// Text is UTF-16; surrogate pairs are read as one character. Characters
// below U+0020 have no glyph and no width. A character the face lacks is
// taken from the database's fallback families (FontDatabase.h); its
// advance and image come from that face, and no kerning applies between
// characters of different faces.
//
// Lengths are whole pixels: glyph advances are hinted and rounded, the
// vertical metrics are the face's at this size, rounded. A glyph whose
// image would not fit a page of the glyph atlas is rendered at the largest
// size that fits and drawn enlarged to its own size. Handles belong to
// the FontDatabase. Main thread only.
#include "rocket/Core/ComputedValues.h"
#include "rocket/Core/Vertex.h"

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Rocket::Core {

class Geometry;
class RenderInterface;

namespace FontDetail {
class SizedFace;
struct Glyph;
}  // namespace FontDetail

class FontFaceHandle final {
 public:
  // Made by the FontDatabase.
  FontFaceHandle(FontDetail::SizedFace* primary, Style::FontStyle style, int weight);
  ~FontFaceHandle();
  FontFaceHandle(const FontFaceHandle&) = delete;
  FontFaceHandle& operator=(const FontFaceHandle&) = delete;

  int GetSize() const;
  // From the top of the content area down to the baseline, and from the
  // baseline down to the bottom; their sum is the content area.
  float GetAscent() const;
  float GetDescent() const;
  // The face's own line spacing ("line-height: normal").
  float GetLineHeight() const;
  // Height of lower-case letters.
  float GetXHeight() const;
  // Where an underline lies below the baseline, and how thick it is.
  float GetUnderlinePosition() const;
  float GetUnderlineThickness() const;

  // The advance of a run of text, with kerning; `prior` is the character
  // before the run (0 for none), kerned against the run's first character.
  float GetStringWidth(std::u16string_view text, char32_t prior = 0);
  // The pen position at every boundary (FontMetrics::GetBoundaries).
  void GetBoundaries(std::u16string_view text, std::vector<float>& xs);

  // Appends one quad per visible glyph, with the page textures of the
  // render interface: the pen starts at `origin` (x, and y on the baseline)
  // in the geometry's coordinates; `word_spacing` is added after each
  // blank. Returns the advance of the text.
  float GenerateString(Geometry& geometry, RenderInterface* render_interface,
                       std::u16string_view text, const Vector2f& origin, const Colourb& colour,
                       float word_spacing = 0);

  // The family of the face that draws the character (its own family, a
  // fallback family, or its own again when no face has it).
  String GetFamilyFor(char32_t character);

 private:
  struct GlyphRef {
    FontDetail::SizedFace* face = nullptr;
    const FontDetail::Glyph* glyph = nullptr;
  };
  GlyphRef Lookup(char32_t character);
  // Kerning between two neighbouring characters drawn by the same face.
  float Kerning(const GlyphRef& left, const GlyphRef& right);

  FontDetail::SizedFace* primary;
  Style::FontStyle style;
  int weight;
  std::vector<FontDetail::SizedFace*> fallbacks;  // built on the first missing character
  bool fallbacks_built = false;
  std::unordered_map<char32_t, GlyphRef> glyphs;
};

}  // namespace Rocket::Core
