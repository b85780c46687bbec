#pragma once
// qixPlanarImage: the three colour planes of a TIFF directory stored
// separately (PlanarConfiguration 2) shown as one interleaved three-channel
// image. Each plane is a one-channel image of the same size (a strip, a
// tile or a tiled image of them), in the order of the file's samples (red,
// green, blue for RGB data). A region is drawn by letting every plane render
// it at the destination's scale and interleaving the three results, so only
// output pixels are interleaved.
//
// Samples: the planes' pixel samples are 8 or 16 bits; planes of 9 to 15
// bits (deep LZW strips, which hand out 16-bit samples) are drawn as 16-bit.
//
// Destinations: red-first ones receive the planes in order, blue-first ones
// reversed; a grey destination receives one sample per pixel, 0.3 red +
// 0.6 green + 0.1 blue (the library's weights), never three. 16-bit planes
// drawn into 8-bit destinations are divided by 257, 8-bit planes drawn into
// 16-bit ones multiplied by it.
//
// Failures: InitExisting refuses a plane count other than three, a missing
// plane or planes of different sizes with qixImageException 8
// "qixPlanarImage::InitExisting" (the image stays unopened; the planes
// given are deleted); operations on an image that is not open refuse
// through CheckOperation; the planes' errors pass on after the temporaries
// are released.
//
// Ownership and threads: the image owns its planes from InitExisting on and
// deletes them in Close and its destructor. Drawing may run from several
// threads as far as the planes allow; each call uses its own temporaries.
#include "image/qixImage.h"

#include <memory>
#include <vector>

class qixPlanarImage final : public virtual qixImage {
 public:
  using Planes = std::vector<std::unique_ptr<qixImage>>;

  // Not open until InitExisting.
  qixPlanarImage() = default;
  ~qixPlanarImage() override;

  // Installs the planes and opens: the size and physical bounds are the
  // first plane's. See the top for refusals.
  void InitExisting(Planes planes);
  const Planes& GetPlanes() const { return m_planes; }

  std::int32_t GetNoChannels() const override { return 3; }
  // Three times the first plane's.
  std::uint64_t GetDataSize() const override;
  const qixString& GetClassName() const override;
  // Red-first colour of the planes' sample depth first (what a destination
  // without a format takes), then grey, blue-first and red-first of 8 to 16
  // bits; any row alignment.
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  // Checked: the planes' sample depth (8 or 16), three channels, red first,
  // bytes, no row alignment.
  qixPixelFormat GetPixelFormat() const override;
  // The first plane's (its stored depth, which may be 9 to 15).
  std::int32_t GetBitsPerChannel() const override;
  // The whole image; the destination takes the physical bounds and
  // wavelength.
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // Draws nothing for an empty clipped rectangle.
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // The image's own value, else the first plane's.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  // Deletes the planes, then closes the image.
  void Close() override;

 private:
  qixImage& FirstPlane(const char* operation) const;

  Planes m_planes;
};
