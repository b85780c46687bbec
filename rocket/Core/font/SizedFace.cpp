/*
 * Measures and renders the glyphs of one face at one pixel size through FreeType, and caches
 * glyphs and kerning. All sizes of a face share one FT_Face with a single active size and glyph
 * slot, so Activate has to come before each load, size change or kerning query. GetGlyph puts
 * images in the shared atlas, or hands an oversized glyph to TakeReducedImage, which asks a
 * smaller SizedFace of the same face. If construction fails, `size_object` is null, and glyphs
 * come back blank and kerning zero.
 */
#include "rocket/Core/Log.h"
#include "rocket/Core/font/FontDetail.h"

#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>

namespace Rocket::Core::FontDetail {
namespace {

// FreeType gives 26.6 fixed-point values, 64 to a pixel: 100 is 1.5625 pixels and rounds to 2.
float Pixels26(FT_Pos value)
{
  return std::round(static_cast<float>(value) / 64.0f);
}

}  // namespace

SizedFace::SizedFace(Face* source, int pixel_size) : face(source), size(pixel_size)
{
  if (FT_New_Size(face->face, &size_object) != 0) {
    size_object = nullptr;
    return;
  }
  // FT_Set_Pixel_Sizes changes the face's active size, and a new size isn't active by itself;
  // without this call another SizedFace's size would be altered.
  Activate();
  if (FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(size)) != 0) {
    FT_Done_Size(size_object);
    size_object = nullptr;
    return;
  }
  const FT_Size_Metrics& m = size_object->metrics;
  ascent = Pixels26(m.ascender);
  // FreeType's descender is negative below the baseline; the sign is turned so that descent counts
  // downwards, as the underline position does below.
  descent = Pixels26(-m.descender);
  line_height = Pixels26(m.height);
  // `y_scale` is 16.16 fixed point and leads to 26.6 units, hence both divisions. At 16 pixels
  // with 2048 units per em it is 32768, which gives 1/128 pixel per unit.
  const float y_scale = static_cast<float>(m.y_scale) / 65536.0f / 64.0f;  // font units to pixels
  underline_position = std::round(-static_cast<float>(face->face->underline_position) * y_scale);
  underline_thickness =
      std::max(1.0f, std::round(static_cast<float>(face->face->underline_thickness) * y_scale));
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face->face, FT_SFNT_OS2));
  // The x-height field exists only from version 2 of the OS/2 table.
  if (os2 != nullptr && os2->version >= 2 && os2->sxHeight > 0) {
    x_height = std::round(static_cast<float>(os2->sxHeight) * y_scale);
  } else {
    // Measures the letter itself, which already needs the activated size and leaves the glyph in
    // the cache; half the size serves when it has no image.
    const Glyph& x = GetGlyph(GetIndex(U'x'));
    x_height = x.height > 0 ? std::round(static_cast<float>(x.top) * x.scale)
                            : std::round(static_cast<float>(size) * 0.5f);
  }
}

SizedFace::~SizedFace()
{
  // The FT_Face must still be open here, since FT_Done_Face frees the sizes of its face.
  if (size_object != nullptr) FT_Done_Size(size_object);
}

void SizedFace::Activate()
{
  FT_Activate_Size(size_object);
}

FT_UInt SizedFace::GetIndex(char32_t character) const
{
  return FT_Get_Char_Index(face->face, static_cast<FT_ULong>(character));
}

const Glyph& SizedFace::GetGlyph(FT_UInt index)
{
  auto it = glyphs.find(index);
  if (it != glyphs.end()) return it->second;
  // The entry is stored before loading, so a glyph that fails is kept as a blank and not tried
  // again.
  Glyph& glyph = glyphs[index];
  glyph.index = index;
  if (size_object == nullptr) return glyph;
  Activate();
  // Light hinting keeps the shapes and rounds advances to whole pixels.
  if (FT_Load_Glyph(face->face, index, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) return glyph;
  FT_GlyphSlot slot = face->face->glyph;
  // Set before the image steps, so a glyph that ends up without an image still moves the pen.
  glyph.advance = static_cast<int>(Pixels26(slot->advance.x));
  // The outline's extent says, before any rendering, whether the image can
  // fit a page; a larger one is never rendered at this size.
  const float extent = static_cast<float>(std::max(slot->metrics.width, slot->metrics.height)) / 64.0f;
  // The 2 allows for partly covered edge pixels: an extent of 508 is rendered here, anything above
  // it is reduced.
  if (extent + 2 > static_cast<float>(Atlas::kMaxImage)) {
    TakeReducedImage(glyph, extent);
    return glyph;
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0) return glyph;
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  glyph.width = static_cast<int>(bitmap.width);
  glyph.height = static_cast<int>(bitmap.rows);
  if (!TheAtlas().Add(glyph.width, glyph.height, bitmap.buffer, bitmap.pitch, glyph.page, glyph.x,
                      glyph.y))
    glyph.page = -1;
  return glyph;
}

void SizedFace::TakeReducedImage(Glyph& glyph, float extent)
{
  if (size <= 1) return;
  // A margin below the page size leaves room for hinting and rounding.
  const float ratio = static_cast<float>(Atlas::kMaxImage - 16) / extent;
  // Size 1000 with an extent of 800 gives 1000 * 494 / 800 = 617. The upper bound of size - 1
  // makes every further reduction smaller, so the recursion ends.
  const int reduced_size =
      std::clamp(static_cast<int>(std::floor(static_cast<float>(size) * ratio)), 1, size - 1);
  std::unique_ptr<SizedFace>& smaller = reduced[reduced_size];
  if (smaller == nullptr) smaller = std::make_unique<SizedFace>(face, reduced_size);
  if (!smaller->IsValid()) return;
  // This makes the smaller size active and reuses the face's glyph slot, so the caller must not
  // read the slot afterwards.
  const Glyph& image = smaller->GetGlyph(glyph.index);
  glyph.left = image.left;
  glyph.top = image.top;
  glyph.width = image.width;
  glyph.height = image.height;
  glyph.page = image.page;
  glyph.x = image.x;
  glyph.y = image.y;
  // The image's own scale is multiplied in, in case it was reduced again. The advance isn't
  // copied: it stays the one measured at full size.
  glyph.scale = image.scale * static_cast<float>(size) / static_cast<float>(reduced_size);
}

int SizedFace::GetKerning(FT_UInt left, FT_UInt right)
{
  if (size_object == nullptr || left == 0 || right == 0 || !FT_HAS_KERNING(face->face)) return 0;
  // The left index fills the high half, so (3, 5) and (5, 3) are separate entries.
  const std::uint64_t pair = (static_cast<std::uint64_t>(left) << 32) | right;
  const auto known = kerning.find(pair);
  if (known != kerning.end()) return known->second;
  Activate();
  FT_Vector delta{0, 0};
  int pixels = 0;
  if (FT_Get_Kerning(face->face, left, right, FT_KERNING_DEFAULT, &delta) == 0)
    pixels = static_cast<int>(Pixels26(delta.x));
  // A failed query is stored as 0 as well.
  kerning.emplace(pair, pixels);
  return pixels;
}

}  // namespace Rocket::Core::FontDetail
