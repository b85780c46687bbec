/*
 * Draws a scale bar into a pixel box of its own and blends that box into the picture's tiles.
 * Layout builds a coverage mask of caption and bar, colours it into straight-alpha pixels and
 * places the box in the area's lower-left corner. Paint then copies the overlap of box and tile,
 * and can be called for the tiles in any order because it changes nothing in the bar. m_width
 * links the two: it stays 0 until a layout succeeds, and Paint does nothing while it is 0.
 */
#include "viewer/export/qixvExportScaleBar.h"

#include "foundation/qixLogger.h"
#include "foundation/qixSystemFonts.h"
#include "foundation/qixUnits.h"
#include "image/qixRawBufferImage.h"
#include "viewer/render/qixvSceneRenderer.h"
#include "viewer/render/qixvTextLine.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

constexpr std::int32_t kCaptionPixels = 14;
constexpr std::int32_t kGap = 3;

// A coverage mask, 0 to 1 a pixel.
struct Mask {
  std::int32_t width = 0, height = 0;
  std::vector<float> values;
  Mask(std::int32_t w, std::int32_t h) : width(w), height(h), values(static_cast<std::size_t>(w) * h, 0.0f) {}
  float& At(std::int32_t x, std::int32_t y) { return values[static_cast<std::size_t>(y) * width + x]; }
  float Get(std::int32_t x, std::int32_t y) const
  {
    // Reads outside the mask give 0, so the outline search can step past the box's edge. At has no
    // such test and needs coordinates inside.
    return x < 0 || y < 0 || x >= width || y >= height ? 0.0f : values[static_cast<std::size_t>(y) * width + x];
  }
  void Fill(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
  {
    // Right and bottom are exclusive, and the rectangle is clipped to the mask.
    for (std::int32_t y = std::max(top, 0); y < std::min(bottom, height); ++y)
      for (std::int32_t x = std::max(left, 0); x < std::min(right, width); ++x) At(x, y) = 1.0f;
  }
};

// The caption's glyph coverage; an empty mask without a font.
class Caption {
 public:
  explicit Caption(const qixString& text)
  {
    const qixSystemFont font = GetSystemFont(0);
    if (font.file.empty()) {
      LogMessage("Export: no font for the scale bar's caption");
      return;
    }
    qixvTextLine line;
    // On failure the mask stays 0 by 0, which Layout takes as no caption: no text height and no
    // gap.
    if (!qixvRasteriseTextLine(font.file, font.faceIndex, kCaptionPixels, text, line)) return;
    m_mask = Mask(line.width, line.height);
    for (std::int32_t y = 0; y < line.height; ++y)
      for (std::int32_t x = 0; x < line.width; ++x) m_mask.At(x, y) = line.At(x, y) / 255.0f;
  }
  const Mask& Get() const { return m_mask; }

 private:
  Mask m_mask{0, 0};
};

bool StartsWithNoCase(const qixString& text, const char* prefix)
{
  // Only the text is lowered, so the prefix has to be given in lower case. A text shorter than the
  // prefix does not match.
  for (std::size_t i = 0; prefix[i] != 0; ++i)
    if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// Straight-alpha "over": the colour at coverage a laid over the pixel.
void Over(std::uint8_t* pixel, std::uint8_t colour, float a)
{
  // The old alpha is read before it is overwritten below. Dividing by the resulting alpha keeps
  // the colour straight: half coverage over an empty pixel gives the full colour at alpha 128, not
  // a darkened one.
  const float below = pixel[3] / 255.0f;
  const float out = a + below * (1.0f - a);
  // Nothing above and nothing below: the pixel stays as it is, and the division by zero is
  // avoided.
  if (out <= 0.0f) return;
  for (int k = 0; k < 3; ++k)
    pixel[k] = static_cast<std::uint8_t>(std::lround((colour * a + pixel[k] * below * (1.0f - a)) / out));
  pixel[3] = static_cast<std::uint8_t>(std::lround(out * 255.0f));
}

}  // namespace

bool qixvExportScaleBar::Layout(const qixString& style, float scale, const qixvPhysicalTransform& physical,
                                std::int32_t length, std::int32_t maxWidth, const qixRect& area)
{
  // Cleared first, so a layout that fails also takes away the bar of an earlier one.
  m_width = 0;
  m_rgba.clear();
  const double distance = std::abs(static_cast<double>(length) * scale * physical.sizeX);
  // Written as !(distance > 0.0) so that NaN is refused along with zero; an infinite distance is
  // caught separately.
  if (length < 1 || !(distance > 0.0) || !std::isfinite(distance)) return false;
  const std::int32_t chosen = qixvSceneRenderer::ChooseScaleBarLength(distance, length, maxWidth);
  // Scales the pixels by the chosen share of the distance: if 200 pixels span 1000 and 500 is
  // chosen, the bar is 100 pixels wide. The fraction is cut off.
  m_barWidth = static_cast<std::int32_t>(chosen / distance * length);
  if (m_barWidth < 2) return false;
  m_caption = FormatLength(chosen, "", true);

  const Caption caption(m_caption);
  const Mask& text = caption.Get();
  const bool ticked = StartsWithNoCase(style, "white") || StartsWithNoCase(style, "black");
  const bool white = StartsWithNoCase(style, "white");
  const std::int32_t pad = ticked ? 2 : 6;
  const std::int32_t barHeight = ticked ? 10 : 6;
  const std::int32_t textHeight = text.height > 0 ? text.height + kGap : 0;
  // The wider of bar and caption sets the width. A ticked bar of 100 pixels under a caption 40
  // wide and 14 high gives 104 by 2 + 17 + 10 + 2 = 31. The padding also leaves room for the
  // outline.
  const std::int32_t w = std::max(m_barWidth, text.width) + 2 * pad;
  const std::int32_t h = pad + textHeight + barHeight + pad;
  if (w > area.right - area.left - kMargin || h > area.bottom - area.top - kMargin) return false;

  Mask shape(w, h);
  for (std::int32_t y = 0; y < text.height; ++y)
    for (std::int32_t x = 0; x < text.width; ++x) shape.At(pad + x, pad + y) = text.Get(x, y);
  const std::int32_t barTop = pad + textHeight;
  if (ticked) {
    // The base line, then a tick rising from it at either end, each two pixels thick. The width
    // test above keeps the ticks inside the bar.
    shape.Fill(pad, barTop + barHeight - 2, pad + m_barWidth, barTop + barHeight);
    shape.Fill(pad, barTop, pad + 2, barTop + barHeight);
    shape.Fill(pad + m_barWidth - 2, barTop, pad + m_barWidth, barTop + barHeight);
  } else {
    shape.Fill(pad, barTop, pad + m_barWidth, barTop + barHeight);
  }

  // The box: a white ground (block) or an outline one pixel round the
  // shape in the other colour, then the shape.
  const std::uint8_t ink = ticked && white ? 255 : 0;
  m_rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &m_rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      if (!ticked) {
        p[0] = p[1] = p[2] = 255;
        p[3] = 220;
      } else {
        // The largest coverage among the pixel and its eight neighbours widens the shape by one
        // pixel, soft glyph edges included. The ink goes on top afterwards, so only the rim stays
        // visible.
        float outline = 0.0f;
        for (std::int32_t dy = -1; dy <= 1; ++dy)
          for (std::int32_t dx = -1; dx <= 1; ++dx) outline = std::max(outline, shape.Get(x + dx, y + dy));
        Over(p, static_cast<std::uint8_t>(255 - ink), outline * 0.8f);
      }
      Over(p, ink, shape.Get(x, y));
    }
  // Set once the pixels are complete, since it is both the sign of a finished layout and the row
  // stride Paint uses.
  m_width = w;
  // In an area 800 high, a box 31 high runs from 753 to 784, which leaves the margin below it.
  m_box = {area.left + kMargin, area.bottom - kMargin - h, area.left + kMargin + w, area.bottom - kMargin};
  return true;
}

void qixvExportScaleBar::Paint(qixRawBufferImage& tile, const qixRect& tileRect) const
{
  if (m_width <= 0) return;
  const qixSize size = tile.GetRawPixelDimensions();
  const std::int32_t left = std::max(m_box.left, tileRect.left);
  // Limited by the tile's real pixel width as well as by its rectangle, so a tile image smaller
  // than the rectangle is not written past its edge.
  const std::int32_t right = std::min({m_box.right, tileRect.right, tileRect.left + size.width});
  const std::int32_t top = std::max(m_box.top, tileRect.top);
  const std::int32_t bottom = std::min({m_box.bottom, tileRect.bottom, tileRect.top + size.height});
  for (std::int32_t y = top; y < bottom; ++y)
    for (std::int32_t x = left; x < right; ++x) {
      // The box is addressed relative to its own corner and the tile relative to its own, so a bar
      // across a seam continues in the next tile.
      const std::uint8_t* s =
          &m_rgba[(static_cast<std::size_t>(y - m_box.top) * m_width + static_cast<std::size_t>(x - m_box.left)) * 4];
      if (s[3] == 0) continue;
      std::uint8_t* d = tile.GetPixelAddress({x - tileRect.left, y - tileRect.top}, true);
      const float a = s[3] / 255.0f;
      for (int k = 0; k < 3; ++k) d[k] = static_cast<std::uint8_t>(std::lround(s[k] * a + d[k] * (1.0f - a)));
    }
}
