/*
 * Builds the start-up picture in memory and hands it to the window system: Start reads the image
 * file, blends two text lines into its RGBA pixels, works out a rectangle, then creates and shows
 * the window. The free functions work on plain pixels and rectangles and need no window. The only
 * state that changes is m_window, where zero means no splash; Start, Close and the destructor all
 * go by it.
 */
#include "viewer/app/qixvSplash.h"

#include "foundation/qixLanguageManager.h"
#include "foundation/qixLogger.h"
#include "foundation/qixSystemFonts.h"
#include "rocket/gl/ImageFile.h"
#include "viewer/render/qixvTextLine.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

const char* const kqixvSplashNotice = "Not for use in diagnostic procedures.";

namespace {

constexpr std::uint8_t kGrey = 232;

// Blends light grey into the picture with the line's coverage; (x, y) is
// the top-left corner of the line box.
void DrawLine(platform::PixelImage& p, const qixvTextLine& line, int x, int y)
{
  for (int row = 0; row < line.height; ++row)
    for (int col = 0; col < line.width; ++col) {
      const int px = x + col, py = y + row;
      // A line wider than the picture starts at a negative x, so pixels outside are skipped one by
      // one.
      if (px < 0 || py < 0 || px >= p.width || py >= p.height) continue;
      const unsigned a = line.At(col, row);
      if (a == 0) continue;
      std::uint8_t* d = &p.pixels[(static_cast<std::size_t>(py) * p.width + px) * 4];
      // Adding 127 before the division rounds to the nearest value: a = 128 over black gives (232
      // * 128 + 127) / 255 = 116.
      for (int k = 0; k < 3; ++k) d[k] = static_cast<std::uint8_t>((kGrey * a + d[k] * (255 - a) + 127) / 255);
      // Coverage also raises the alpha, so the text shows over see-through parts: a = 128 gives
      // 128 over alpha 0 and 255 over alpha 255.
      d[3] = static_cast<std::uint8_t>(a + d[3] * (255 - a) / 255);
    }
}

}  // namespace

platform::window::Rect qixvSplashRect(const platform::window::Display& primary, int width, int height)
{
  const platform::window::Rect& w = primary.usable;
  // A 420 x 240 picture on a usable area of 1920 x 1040 at (0, 0) stands at (750, 400).
  return {w.x + (w.w - width) / 2, w.y + (w.h - height) / 2, width, height};
}

void qixvDrawSplashText(platform::PixelImage& picture, const qixString& line1, const qixString& notice,
                        const qixString& fontFile, int faceIndex)
{
  // DrawLine checks coordinates only against width and height, so the buffer must really hold four
  // bytes for each pixel.
  if (picture.channels != 4 || picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height * 4)
    return;
  qixvTextLine first, second;
  // Both lines are rasterised before either is drawn; a failure in the second leaves no
  // half-finished picture.
  if (!qixvRasteriseTextLine(fontFile, faceIndex, 16, line1, first) ||
      !qixvRasteriseTextLine(fontFile, faceIndex, 13, notice, second)) {
    LogFormat("Splash: no font face in \"%s\"", fontFile.c_str());
    return;
  }
  DrawLine(picture, first, picture.width - (first.advance + 4), 4);
  DrawLine(picture, second, static_cast<int>((picture.width - second.advance) * 0.5),
           picture.height - (second.lineHeight + 4));
}

bool qixvReadSplashPicture(const qixString& path, platform::PixelImage& picture)
{
  std::ifstream in(path.c_str(), std::ios::binary);
  if (!in) return false;
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Rocket::GL::Image image;
  // Decoding goes into a local image, so `picture` is untouched on failure.
  if (!Rocket::GL::DecodeImage(bytes, image) || image.width <= 0 || image.height <= 0) return false;
  picture.width = image.width;
  picture.height = image.height;
  picture.channels = 4;
  picture.pixels = std::move(image.rgba);
  return true;
}

bool qixvSplash::Start(const qixString& productLine, const qixString& picturePath)
{
  // A second Start replaces the first window; without this its id would be overwritten and the
  // window never destroyed.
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
