/*
 * Turns UTF-16 text into glyph references and sums these into widths, boundary positions or
 * textured quads. Text is split by NextCharacter, and Lookup finds the face and glyph for each
 * character, once per handle, then answers from its cache. Measuring, boundaries and drawing
 * follow one rule, kerning first and then the advance, so a run is drawn as wide as it was
 * measured, apart from word spacing. The handle keeps plain pointers to faces and their glyphs, so
 * the faces must outlive it.
 */
#include "rocket/Core/font/FontFaceHandle.h"

#include "rocket/Core/font/FontDatabaseDetail.h"
#include "rocket/Core/font/FontDetail.h"
#include "rocket/Core/layout/Geometry.h"

#include <cmath>

namespace Rocket::Core {

using FontDetail::Glyph;
using FontDetail::SizedFace;

namespace {

// The character at `i`, a surrogate pair read as one; `i` moves past it.
char32_t NextCharacter(std::u16string_view text, size_t& i)
{
  // Needs `i` below the text size. The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 =
  // U+1F600; a surrogate without its partner is returned as it stands and looked up like other
  // characters.
  const char16_t unit = text[i++];
  if (unit >= 0xD800 && unit < 0xDC00 && i < text.size() && text[i] >= 0xDC00 && text[i] < 0xE000) {
    const char16_t low = text[i++];
    return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
  }
  return unit;
}

}  // namespace

FontFaceHandle::FontFaceHandle(SizedFace* primary_face, Style::FontStyle font_style, int font_weight)
    : primary(primary_face), style(font_style), weight(font_weight)
{
}

FontFaceHandle::~FontFaceHandle() = default;

int FontFaceHandle::GetSize() const
{
  return primary->GetSize();
}

float FontFaceHandle::GetAscent() const
{
  return primary->ascent;
}

float FontFaceHandle::GetDescent() const
{
  return primary->descent;
}

float FontFaceHandle::GetLineHeight() const
{
  return primary->line_height;
}

float FontFaceHandle::GetXHeight() const
{
  return primary->x_height;
}

float FontFaceHandle::GetUnderlinePosition() const
{
  return primary->underline_position;
}

float FontFaceHandle::GetUnderlineThickness() const
{
  return primary->underline_thickness;
}

FontFaceHandle::GlyphRef FontFaceHandle::Lookup(char32_t character)
{
  // Characters without a glyph are cached too, as an empty reference, so callers test for a null
  // glyph.
  auto it = glyphs.find(character);
  if (it != glyphs.end()) return it->second;
  GlyphRef ref;
  if (character >= 0x20) {
    FT_UInt index = primary->GetIndex(character);
    SizedFace* face = primary;
    if (index == 0) {
      // The fallback list is fetched once, at the first character the primary face lacks, and not
      // refreshed afterwards.
      if (!fallbacks_built) {
        fallbacks = FontDatabaseDetail::FallbackFaces(primary, style, weight);
        fallbacks_built = true;
      }
      // The first face in fallback order that has the character wins; if none does, `face` is
      // still the primary one and the index stays 0.
      for (SizedFace* fallback : fallbacks) {
        const FT_UInt found = fallback->GetIndex(character);
        if (found != 0) {
          index = found;
          face = fallback;
          break;
        }
      }
    }
    ref.face = face;
    // The pointer can be kept because the face stores its glyphs in an unordered_map, whose
    // elements stay in place when it grows.
    ref.glyph = &face->GetGlyph(index);  // index 0: the missing-glyph box
  }
  glyphs.emplace(character, ref);
  return ref;
}

float FontFaceHandle::Kerning(const GlyphRef& left, const GlyphRef& right)
{
  // Glyph indices mean something only within their own face, so a pair from two faces can't be
  // looked up. An empty reference on either side also ends here.
  if (left.face == nullptr || left.face != right.face) return 0;
  return static_cast<float>(left.face->GetKerning(left.glyph->index, right.glyph->index));
}

float FontFaceHandle::GetStringWidth(std::u16string_view text, char32_t prior)
{
  float width = 0;
  // The prior character adds its kerning against the first glyph, but not its own advance.
  GlyphRef previous = prior != 0 ? Lookup(prior) : GlyphRef();
  for (size_t i = 0; i < text.size();) {
    const GlyphRef ref = Lookup(NextCharacter(text, i));
    // A control character adds no width and breaks the kerning chain: in "A", tab, "V" the letters
    // aren't kerned together.
    if (ref.glyph == nullptr) {
      previous = GlyphRef();
      continue;
    }
    if (previous.glyph != nullptr) width += Kerning(previous, ref);
    width += static_cast<float>(ref.glyph->advance);
    previous = ref;
  }
  return width;
}

void FontFaceHandle::GetBoundaries(std::u16string_view text, std::vector<float>& xs)
{
  // One entry more than there are code units: xs[0] is 0 and the last entry is the whole width.
  xs.assign(text.size() + 1, 0.0f);
  float width = 0;
  GlyphRef previous;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const GlyphRef ref = Lookup(NextCharacter(text, i));
    if (ref.glyph == nullptr) {
      previous = GlyphRef();
    } else {
      if (previous.glyph != nullptr) width += Kerning(previous, ref);
      width += static_cast<float>(ref.glyph->advance);
      previous = ref;
    }
    // The boundary inside a surrogate pair takes the position before it: a lone pair with advance
    // 20 gives 0, 0, 20.
    for (size_t k = start + 1; k < i; ++k) xs[k] = xs[start];
    xs[i] = width;
  }
}

float FontFaceHandle::GenerateString(Geometry& geometry, RenderInterface* render_interface,
                                     std::u16string_view text, const Vector2f& origin,
                                     const Colourb& colour, float word_spacing)
{
  // Render every glyph first: adding glyphs changes the pages whose
  // textures the quads below take.
  std::vector<GlyphRef> refs;
  // Runs parallel to `refs`. Only U+0020 counts as a blank for word spacing; a no-break space
  // doesn't.
  std::vector<bool> blanks;
  refs.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t character = NextCharacter(text, i);
    refs.push_back(Lookup(character));
    blanks.push_back(character == U' ');
  }
  FontDetail::Atlas& atlas = FontDetail::TheAtlas();
  const float page = static_cast<float>(FontDetail::Atlas::kPageSize);
  const float x0 = std::round(origin.x), baseline = std::round(origin.y);
  float pen = 0;
  GlyphRef previous;
  for (size_t k = 0; k < refs.size(); ++k) {
    const GlyphRef& ref = refs[k];
    if (ref.glyph == nullptr) {
      previous = GlyphRef();
      continue;
    }
    if (previous.glyph != nullptr) pen += Kerning(previous, ref);
    const Glyph& g = *ref.glyph;
    // Without an image or a texture the quad is left out, but the pen still moves, so the returned
    // advance doesn't depend on what could be drawn.
    if (g.page >= 0) {
      const TextureHandle texture = atlas.GetTexture(g.page, render_interface);
      if (texture != 0) {
        // Whole pixels keep the images sharp (justified lines add fractions).
        const Vector2f position(std::round(x0 + pen) + static_cast<float>(g.left) * g.scale,
                                baseline - static_cast<float>(g.top) * g.scale);
        const Vector2f size(static_cast<float>(g.width) * g.scale,
                            static_cast<float>(g.height) * g.scale);
        // Texture coordinates use the image's unscaled size in the page: x 128 and width 32 give
        // 128/512 = 0.25 to 160/512 = 0.3125, even if the quad is drawn enlarged.
        geometry.AddQuad(position, size, colour, texture,
                         Vector2f(static_cast<float>(g.x) / page, static_cast<float>(g.y) / page),
                         Vector2f(static_cast<float>(g.x + g.width) / page,
                                  static_cast<float>(g.y + g.height) / page));
      }
    }
    pen += static_cast<float>(g.advance);
    if (blanks[k]) pen += word_spacing;
    previous = ref;
  }
  return pen;
}

String FontFaceHandle::GetFamilyFor(char32_t character)
{
  const GlyphRef ref = Lookup(character);
  // Control characters have no face, so they report the primary family.
  return ref.face != nullptr ? ref.face->GetFace()->family : primary->GetFace()->family;
}

}  // namespace Rocket::Core
