#pragma once
// Pictures that the program computes itself (a slide's label, graphs,
// histograms, the look-up-table control line) shown in GUI documents as
// "custom://" followed by a name.
//
// Use: build the texture object (on any thread), then on the main thread
// RemoveCustomTexture(name), Generate, and when that made a device texture,
// SetCustomTexture(name, object) on the context's render interface, which
// then owns the object. An "img" element or a decorator whose source is
// "custom://" + name shows it.
#include "image/qixRawBufferImage.h"
#include "viewer/render/qixvRenderDevice.h"

#include <cstdint>
#include <memory>

class qixImage;
class qixvRocketRenderInterface;

// A picture in the form ComposeTexture takes: rows top to bottom, pixels
// blue, green, red (and alpha with 4 bytes per pixel).
struct qixvRocketPixels {
  qixvSize sourceSize;
  qixvSize targetSize;
  const std::uint8_t* pixels = nullptr;
  std::int32_t bytesPerPixel = 0;
  std::int32_t rowPadding = 0;
  bool frame = false;
};

class qixvCustomRocketTexture {
 public:
  virtual ~qixvCustomRocketTexture();
  qixvCustomRocketTexture(const qixvCustomRocketTexture&) = delete;
  qixvCustomRocketTexture& operator=(const qixvCustomRocketTexture&) = delete;

  // The picture's size in pixels.
  virtual qixvSize GetSize() const = 0;
  virtual qixvRocketPixels GetPixels() const = 0;

  // (Re)creates the device texture from GetPixels (top-aligned, black
  // background, no flip, the picture's frame flag). On failure (fewer than
  // 3 bytes per pixel) the texture stays as it was and false is returned;
  // device failures throw.
  bool Generate(qixvRocketRenderInterface& renderInterface);

  // The device texture; none until Generate succeeded. Owned.
  qixvTexture* GetTexture() const { return m_texture.get(); }

 protected:
  qixvCustomRocketTexture() = default;

 private:
  std::unique_ptr<qixvTexture> m_texture;
};

// A picture scaled from an image to a requested size, optionally turned.
class qixvRocketTextureFromImage final : public qixvCustomRocketTexture {
 public:
  // Scales the whole image to the size (8-bit blue-green-red rows aligned
  // to four bytes), applies the image's "DefaultGamma" when it has one, and
  // turns the result by the rotation in degrees when that is a non-zero
  // multiple of 90 (90 and 270 exchange width and height); other
  // rotations are ignored. The image's own errors pass on.
  qixvRocketTextureFromImage(qixImage& image, const qixvSize& size, std::int32_t rotation);

  qixvSize GetSize() const override;
  qixvRocketPixels GetPixels() const override;

 private:
  qixRawBufferImage m_picture;
  qixvSize m_size;
};
