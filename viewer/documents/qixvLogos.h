#pragma once
// qixvLogos: the pictures of panes that have nothing of their own to show,
// as textures of one view's render device: the logo ("logos.tga", 512 x 512:
// the centred logo in rows 0..355, a badge below it, the corner strip in the
// bottom 42 rows), the loading sprite sheet ("working.tga", 4 x 4 cells) and
// the background ("background.bmp", loaded on first use only; its pixels
// are kept too, for drawing it as vertex colours).
//
// The logo's opaque part (texels with alpha above 0 in the centred logo's
// rows) is measured once from the file's pixels while it loads: its bounds
// and its cover (qixvPictureCover), over which the logo's quad is drawn so
// that the transparent areas in and around it cost nothing.
//
// The view loads it once while its GUI starts and lends it to its tabs'
// containers, their loaders and empty documents. Owns the three textures;
// destroy it before the device. Main thread only.
#include "foundation/qixString.h"
#include "viewer/render/qixvRenderDevice.h"

#include <cstdint>
#include <memory>
#include <vector>

// A texture of a file of the "gui" resource folder: a name whose extension
// is "bmp" (any case) through the image library's format registry (code 6
// with the path when it gives no image), any other as an uncompressed TGA
// (null for a TGA the device refuses). File errors pass on. pixels, when
// given, receives the pixels of a "bmp" as the texture holds them.
std::unique_ptr<qixvTexture> LoadGuiTexture(qixvRenderDevice& device, const qixString& name,
                                            std::unique_ptr<qixvTextureData>* pixels = nullptr);

// The smallest rectangle of texels (right and bottom exclusive) inside
// region that holds every texel with alpha above 0 of an uncompressed
// true-colour TGA of 24 or 32 bits, as its rows are shown (top first
// whatever the file's order); 24-bit pixels are all opaque. Empty (all 0)
// when no such texel is there; region itself, clamped to the picture, for
// a file that is no such TGA or too short.
qixvRect TgaOpaqueBounds(const qixBuffer& file, const qixvRect& region);

// Where a picture has pixels, for drawing a quad that shows a region of it
// (one quad unit a texel, filtered bilinearly) over those places only. It
// holds, for each texel row of the region and the row and column beside it
// that filtering reads at the region's edges, which texels have alpha above
// 0, and the bands of rows to draw the region in: cut where the visible
// columns change, so that a band costs its few runs of visible columns and
// not its whole width.
//
// The quad is drawn whole once per part with the scissor over the part: the
// same triangles as one draw of it, so every pixel comes out exactly as
// that draw makes it (a quad of other corners interpolates its texture
// coordinates differently in the last bits, which moves some filtered
// pixels by a level), and the pixels whose texels are all transparent,
// which blending would leave as they were, are not visited. The parts are
// disjoint, so no pixel is blended twice.
//
// A cover made any other way than from a picture's pixels (the default, a
// 24-bit picture, a file that is no such TGA) knows nothing and draws the
// quad once, whole.
class qixvPictureCover final {
 public:
  // What a part costs llvmpipe beyond its pixels (setting up and binning
  // two triangles), in texels of fill: the bands are chosen to spend the
  // fewest texels with this much for each run of visible columns.
  static constexpr std::int32_t kPartCost = 600;
  // A band is at least this many pixels high (thinner ones join the next),
  // and runs of one band closer than this many pixels are one part.
  static constexpr std::int32_t kMinBandPixels = 16;
  static constexpr std::int32_t kJoinGapPixels = 16;
  // The parts' edges lie on this grid of the target's pixels, the
  // rasteriser's 4 x 4 blocks, so that no block is cut by two parts.
  static constexpr std::int32_t kGridPixels = 4;

  qixvPictureCover() = default;
  // The cover of region of an uncompressed true-colour TGA of 32 bits (rows
  // as shown, top first, whatever the file's order); one that knows nothing
  // for any other file, a truncated one or 24 bits. partCost: kPartCost.
  static qixvPictureCover FromTga(const qixBuffer& file, const qixvRect& region,
                                  std::int32_t partCost = kPartCost);

  // True when made from a picture's pixels.
  bool IsMeasured() const { return m_words > 0; }
  // Measured, and the quad shows no texel with alpha above 0.
  bool IsEmpty() const { return IsMeasured() && m_bands.empty(); }
  // The row bands: texel rows of the picture, each band from one entry to
  // the next, from the row above the first visible one to the row below the
  // last (filtering shows a row in the quad's pixels over its neighbours),
  // within the region.
  const std::vector<std::int32_t>& GetBands() const { return m_bands; }
  // Whether texel (x, y) of the picture has alpha above 0; false outside
  // what was measured.
  bool IsVisible(std::int32_t x, std::int32_t y) const;

  // The parts for the quad drawn with the region's top-left texel corner at
  // (left, top) and scale pixels a texel, in the pixels those are given in:
  // disjoint rectangles inside clip that hold every pixel of clip at which
  // the quad's filtering reads a texel with alpha above 0 (with a margin
  // for rounding). None for an empty cover or a scale that is not above 0;
  // clip itself when nothing is measured.
  std::vector<qixvRect> GetParts(float left, float top, float scale, const qixvRect& clip) const;

  // Draws the quad of the bound vertex buffer (4 vertices from first, a
  // strip) placed as GetParts has it, left and top in viewport pixels, once
  // per part of the viewport with the scissor over it, and turns the
  // scissor off after (documents draw with it off); once without the
  // scissor when nothing is measured, not at all when the cover is empty.
  void Draw(qixvRenderDevice& device, float left, float top, float scale, std::int32_t first) const;

 private:
  // The row's mask of measured columns (m_words words), row in picture
  // coordinates inside m_measured.
  const std::uint64_t* Row(std::int32_t y) const
  {
    return m_masks.data() + static_cast<std::size_t>(y - m_measured.top) * static_cast<std::size_t>(m_words);
  }

  qixvRect m_region;
  // The region with one texel more on each side, inside the picture.
  qixvRect m_measured;
  std::int32_t m_words = 0;
  std::vector<std::uint64_t> m_masks;
  std::vector<std::int32_t> m_bands;
};

class qixvLogos final {
 public:
  qixvLogos() = default;
  ~qixvLogos();
  qixvLogos(const qixvLogos&) = delete;
  qixvLogos& operator=(const qixvLogos&) = delete;

  // Stores the device and loads the logo and the sprite sheet; errors pass
  // on (what was loaded before stays).
  void Load(qixvRenderDevice& device);
  // "background.bmp", loaded with the device on the first call and kept;
  // a failure passes on and the next call tries again.
  qixvTexture* GetBackground(qixvRenderDevice& device);

  // The background's pixels (4 bytes each: blue, green, red, 255), loaded
  // with the texture; null while it is not loaded.
  const qixvTextureData* GetBackgroundPixels() const { return m_backgroundPixels.get(); }

  qixvTexture* GetLogo() const { return m_logo.get(); }
  // The centred logo: rows 0 to 354 of the 512 x 512 logo, and the part of
  // it that is not transparent (TgaOpaqueBounds); the whole region until
  // the logo is loaded.
  static constexpr qixvRect kLogoRegion{0, 0, 512, 355};
  const qixvRect& GetLogoOpaqueBounds() const { return m_logoOpaque; }
  // The cover of kLogoRegion, over which the logo's quad is drawn; one that
  // knows nothing (a whole draw) until the logo is loaded.
  const qixvPictureCover& GetLogoCover() const { return m_logoCover; }
  qixvTexture* GetWorking() const { return m_working.get(); }
  bool IsBackgroundLoaded() const { return m_background != nullptr; }
  // Deletes the three textures (before their device goes).
  void Release();

 private:
  qixvRenderDevice* m_device = nullptr;
  std::unique_ptr<qixvTexture> m_logo;
  qixvRect m_logoOpaque = kLogoRegion;
  qixvPictureCover m_logoCover;
  std::unique_ptr<qixvTexture> m_background;
  std::unique_ptr<qixvTextureData> m_backgroundPixels;
  std::unique_ptr<qixvTexture> m_working;
};
