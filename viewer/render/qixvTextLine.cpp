/*
 * Turns one line of UTF-8 text into a coverage mask with FreeType. The text is decoded to code
 * points, a first pass over the glyphs adds up their advances to size the mask, and a second pass
 * renders the glyphs and merges them in at a running pen position. Library and face are opened for
 * one call and released when it returns.
 */
#include "viewer/render/qixvTextLine.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>

namespace {

class FontFace {
 public:
  // When either step fails, Get returns null, so the caller has a single check to make.
  FontFace(const qixString& file, std::int32_t index)
  {
    if (FT_Init_FreeType(&m_library) != 0) {
      m_library = nullptr;
      return;
    }
    if (FT_New_Face(m_library, file.c_str(), index, &m_face) != 0) m_face = nullptr;
  }
  ~FontFace()
  {
    // A face belongs to its library, so it is released first.
    if (m_face != nullptr) FT_Done_Face(m_face);
    if (m_library != nullptr) FT_Done_FreeType(m_library);
  }
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;
  FT_Face Get() const { return m_face; }

 private:
  FT_Library m_library = nullptr;
  FT_Face m_face = nullptr;
};

// Code points of UTF-8 text; a malformed lead byte becomes '?'.
std::u32string Decode(const qixString& utf8)
{
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The count of continuation bytes from the lead byte's top bits; -1 marks a byte that cannot
    // lead.
    const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // Keeps the payload bits of the lead byte: E2 82 AC starts as 2, becomes 0x82 and ends as
    // 0x20AC.
    char32_t cp = extra <= 0 ? c : c & (0x3F >> extra);
    ++i;
    for (int k = 0; k < extra && i < utf8.size(); ++k, ++i) cp = (cp << 6) | (utf8[i] & 0x3F);
    out.push_back(extra < 0 ? U'?' : cp);
  }
  return out;
}

}  // namespace

bool qixvRasteriseTextLine(const qixString& fontFile, std::int32_t faceIndex, std::int32_t pixelHeight,
                           const qixString& text, qixvTextLine& line)
{
  line = qixvTextLine{};
  FontFace font(fontFile, faceIndex);
  FT_Face face = font.Get();
  if (face == nullptr || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight)) != 0) return false;

  const std::u32string codes = Decode(text);
  // FreeType gives these metrics in 1/64 pixel, hence the shifts by 6.
  line.ascender = static_cast<std::int32_t>(face->size->metrics.ascender >> 6);
  line.lineHeight = static_cast<std::int32_t>(face->size->metrics.height >> 6);
  long advance = 0;
  for (const char32_t c : codes)
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0) advance += face->glyph->advance.x;
  // Rounds up to whole pixels: an advance of 650/64 becomes 11.
  line.advance = static_cast<std::int32_t>((advance + 63) / 64);
  line.width = line.advance + 1;
  // The descender is negative below the baseline. Shifting before negating rounds the depth up:
  // -200 >> 6 is -4, so 4 rows.
  line.height = line.ascender + static_cast<std::int32_t>(-(face->size->metrics.descender >> 6));
  line.coverage.assign(static_cast<std::size_t>(line.width) * static_cast<std::size_t>(std::max(line.height, 0)), 0);

  long pen = 0;
  for (const char32_t c : codes) {
    if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const std::int32_t left = static_cast<std::int32_t>(pen >> 6) + g->bitmap_left;
    const std::int32_t top = line.ascender - g->bitmap_top;
    for (unsigned row = 0; row < g->bitmap.rows; ++row)
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        const std::int32_t x = left + static_cast<std::int32_t>(col), y = top + static_cast<std::int32_t>(row);
        // Glyphs can reach left of the pen or out of the box; those pixels are cut off.
        if (x < 0 || y < 0 || x >= line.width || y >= line.height) continue;
        std::uint8_t& d = line.coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(line.width) +
                                        static_cast<std::size_t>(x)];
        d = std::max(d, g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col]);
      }
    pen += g->advance.x;
  }
  return true;
}
