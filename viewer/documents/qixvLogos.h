#pragma once
// qixvLogos: the pictures of panes that have nothing of their own to show,
// as textures of one view's render device: the logo ("logos.tga", 512 x 512:
// the centred logo in rows 0..355, a badge below it, the corner strip in the
// bottom 42 rows), the loading sprite sheet ("working.tga", 4 x 4 cells) and
// the background ("background.bmp", loaded on first use only; its pixels
// are kept too, for drawing it as vertex colours).
//
// The logo's opaque part (texels with alpha above 0 in the centred logo's
// rows) is measured once from the file's pixels while it loads, so that a
// quad drawing the logo can leave out the transparent margins around it.
//
// The view loads it once while its GUI starts and lends it to its tabs'
// containers, their loaders and empty documents. Owns the three textures;
// destroy it before the device. Main thread only.
#include "foundation/qixString.h"
#include "viewer/render/qixvRenderDevice.h"

#include <memory>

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
  qixvTexture* GetWorking() const { return m_working.get(); }
  bool IsBackgroundLoaded() const { return m_background != nullptr; }
  // Deletes the three textures (before their device goes).
  void Release();

 private:
  qixvRenderDevice* m_device = nullptr;
  std::unique_ptr<qixvTexture> m_logo;
  qixvRect m_logoOpaque = kLogoRegion;
  std::unique_ptr<qixvTexture> m_background;
  std::unique_ptr<qixvTextureData> m_backgroundPixels;
  std::unique_ptr<qixvTexture> m_working;
};
