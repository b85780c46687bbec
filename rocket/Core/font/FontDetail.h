#pragma once
// Internals of the font engine shared by its source files: FreeType faces,
// a face at one size with its glyph cache, and the atlas of glyph images.
// Not part of the engine's interface.
#include "rocket/Core/ComputedValues.h"
#include "rocket/Core/Types.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

namespace Rocket::Core {
class RenderInterface;
}

namespace Rocket::Core::FontDetail {

// One loaded face of a font file.
struct Face {
  FT_Face face = nullptr;
  String family;      // as given when loaded
  String family_key;  // lower case
  Style::FontStyle style = Style::FontStyle::Normal;
  int weight = 400;
  String file;
  int index = 0;
};

// A glyph at one size; its image, when it has one, lies in the atlas.
// An image too large for an atlas page is rendered at a smaller size and
// drawn enlarged by `scale`; offsets and sizes below are the image's own,
// in atlas pixels.
struct Glyph {
  FT_UInt index = 0;
  int advance = 0;          // pixels
  int left = 0, top = 0;    // image offset from the pen: right, and up from the baseline
  int width = 0, height = 0;  // image size; 0 for blanks
  int page = -1;            // atlas page; -1 when the image has none
  int x = 0, y = 0;         // image position in the page
  float scale = 1;          // drawn size over image size
};

// A face at one pixel size. Glyphs are rendered on first use and kept.
class SizedFace final {
 public:
  SizedFace(Face* face, int size);
  ~SizedFace();
  SizedFace(const SizedFace&) = delete;
  SizedFace& operator=(const SizedFace&) = delete;

  bool IsValid() const { return size_object != nullptr; }
  Face* GetFace() const { return face; }
  int GetSize() const { return size; }
  // The face's glyph index for a character; 0 when it has none.
  FT_UInt GetIndex(char32_t character) const;
  const Glyph& GetGlyph(FT_UInt index);
  int GetKerning(FT_UInt left, FT_UInt right);

  float ascent = 0, descent = 0, line_height = 0, x_height = 0;
  float underline_position = 0, underline_thickness = 1;

 private:
  void Activate();
  // Takes the image of a glyph whose outline at this size spans `extent`
  // pixels from the same face at a size whose image fits an atlas page.
  void TakeReducedImage(Glyph& glyph, float extent);

  Face* face;
  int size;
  FT_Size size_object = nullptr;
  std::unordered_map<FT_UInt, Glyph> glyphs;
  std::unordered_map<std::uint64_t, int> kerning;  // by left and right glyph index
  std::map<int, std::unique_ptr<SizedFace>> reduced;  // by pixel size
};

// Pages of glyph images (one byte of coverage per pixel), packed in
// shelves with a blank pixel around each image, and their textures per
// render interface (white, the coverage in alpha).
class Atlas final {
 public:
  static constexpr int kPageSize = 512;
  // Largest glyph image a page takes (a blank pixel on each side).
  static constexpr int kMaxImage = kPageSize - 2;
  static constexpr int kMaxPages = 64;

  // Copies an image into a page; false when it does not fit a page or the
  // page limit is reached.
  bool Add(int width, int height, const unsigned char* rows, int pitch, int& page, int& x,
           int& y);
  // The page's texture for the render interface; when the page changed
  // since, only the changed region is sent (UpdateTexture), or the texture
  // is made again where the render interface cannot; 0 when it cannot make
  // textures.
  TextureHandle GetTexture(int page, RenderInterface* render_interface);
  unsigned GetVersion() const { return version; }
  void ReleaseTextures(RenderInterface* render_interface);
  void ForgetRenderInterface(RenderInterface* render_interface);
  void Clear();

 private:
  struct PageTexture {
    TextureHandle handle = 0;
    unsigned version = 0;
    // Pixels added since the texture was last brought up to date: [x0, x1)
    // x [y0, y1); empty when x0 >= x1.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  struct Page {
    std::vector<byte> coverage;
    int shelf_top = 0, shelf_height = 0, cursor_x = 0;
    unsigned version = 1;
    std::map<RenderInterface*, PageTexture> textures;
  };
  std::vector<Page> pages;
  unsigned version = 1;
  bool full_logged = false;
};

Atlas& TheAtlas();

}  // namespace Rocket::Core::FontDetail
