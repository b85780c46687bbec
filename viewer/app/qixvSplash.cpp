#include "viewer/app/qixvSplash.h"

#include "foundation/qixLanguageManager.h"
#include "foundation/qixLogger.h"
#include "foundation/qixSystemFonts.h"
#include "rocket/gl/ImageFile.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

const char* const kqixvSplashNotice = "Not for use in diagnostic procedures.";

namespace {

constexpr std::uint8_t kGrey = 232;

class FontFace {
 public:
  FontFace(const qixString& file, int index)
  {
    if (FT_Init_FreeType(&m_library) != 0) {
      m_library = nullptr;
      return;
    }
    if (FT_New_Face(m_library, file.c_str(), index, &m_face) != 0) m_face = nullptr;
  }
  ~FontFace()
  {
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

std::u32string Decode(const qixString& utf8)
{
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    char32_t cp = extra <= 0 ? c : c & (0x3F >> extra);
    ++i;
    for (int k = 0; k < extra && i < utf8.size(); ++k, ++i) cp = (cp << 6) | (utf8[i] & 0x3F);
    out.push_back(extra < 0 ? U'?' : cp);
  }
  return out;
}

// The advance width of the text in pixels at the face's current size.
int TextWidth(FT_Face face, const std::u32string& text)
{
  long width = 0;
  for (char32_t c : text)
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0) width += face->glyph->advance.x;
  return static_cast<int>((width + 63) / 64);
}

// Blends light grey into the picture with the glyphs' coverage; (x, y) is
// the top-left corner of the line box.
void DrawLine(platform::PixelImage& p, FT_Face face, const std::u32string& text, int x, int y)
{
  const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
  long penX = static_cast<long>(x) * 64;
  for (char32_t c : text) {
    if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const int left = static_cast<int>(penX >> 6) + g->bitmap_left;
    const int top = y + ascender - g->bitmap_top;
    for (unsigned row = 0; row < g->bitmap.rows; ++row) {
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        const int px = left + static_cast<int>(col), py = top + static_cast<int>(row);
        if (px < 0 || py < 0 || px >= p.width || py >= p.height) continue;
        const unsigned a = g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col];
        if (a == 0) continue;
        std::uint8_t* d = &p.pixels[(static_cast<std::size_t>(py) * p.width + px) * 4];
        for (int k = 0; k < 3; ++k) d[k] = static_cast<std::uint8_t>((kGrey * a + d[k] * (255 - a) + 127) / 255);
        d[3] = static_cast<std::uint8_t>(a + d[3] * (255 - a) / 255);
      }
    }
    penX += g->advance.x;
  }
}

}  // namespace

platform::window::Rect qixvSplashRect(const platform::window::Display& primary, int width, int height)
{
  const platform::window::Rect& w = primary.usable;
  return {w.x + (w.w - width) / 2, w.y + (w.h - height) / 2, width, height};
}

void qixvDrawSplashText(platform::PixelImage& picture, const qixString& line1, const qixString& notice,
                        const qixString& fontFile, int faceIndex)
{
  if (picture.channels != 4 || picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height * 4)
    return;
  FontFace font(fontFile, faceIndex);
  FT_Face face = font.Get();
  if (face == nullptr) {
    LogFormat("Splash: no font face in \"%s\"", fontFile.c_str());
    return;
  }
  const std::u32string first = Decode(line1), second = Decode(notice);
  if (FT_Set_Pixel_Sizes(face, 0, 16) == 0)
    DrawLine(picture, face, first, picture.width - (TextWidth(face, first) + 4), 4);
  if (FT_Set_Pixel_Sizes(face, 0, 13) == 0) {
    const int height = static_cast<int>(face->size->metrics.height >> 6);
    const int width = TextWidth(face, second);
    DrawLine(picture, face, second, static_cast<int>((picture.width - width) * 0.5),
             picture.height - (height + 4));
  }
}

bool qixvReadSplashPicture(const qixString& path, platform::PixelImage& picture)
{
  std::ifstream in(path.c_str(), std::ios::binary);
  if (!in) return false;
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Rocket::GL::Image image;
  if (!Rocket::GL::DecodeImage(bytes, image) || image.width <= 0 || image.height <= 0) return false;
  picture.width = image.width;
  picture.height = image.height;
  picture.channels = 4;
  picture.pixels = std::move(image.rgba);
  return true;
}

bool qixvSplash::Start(const qixString& productLine, const qixString& picturePath)
{
  Close();
  const qixString path = picturePath.empty() ? qixString(GetResourceFolder("gui").Join("splash.png")) : picturePath;
  platform::PixelImage picture;
  if (!qixvReadSplashPicture(path, picture)) {
    LogFormat("Splash: no picture in \"%s\"", path.c_str());
    return false;
  }
  const qixSystemFont font = GetSystemFont(0);
  qixvDrawSplashText(picture, productLine, kqixvSplashNotice, font.file, font.faceIndex);

  const std::vector<platform::window::Display> displays = m_system.GetDisplays();
  platform::window::WindowOptions options;
  options.resizable = false;
  options.skipTaskbar = true;
  options.windowClass = "SplashWindow";
  options.rect = displays.empty() ? platform::window::Rect{0, 0, picture.width, picture.height}
                                  : qixvSplashRect(displays[0], picture.width, picture.height);
  m_window = m_system.CreatePictureWindow(options, picture);
  if (m_window != 0) m_system.Show(m_window);
  return m_window != 0;
}

void qixvSplash::Close()
{
  if (m_window == 0) return;
  m_system.Destroy(m_window);
  m_window = 0;
}
