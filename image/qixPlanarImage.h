#pragma once
// qixPlanarImage: the three colour planes of a TIFF directory stored
// separately (PlanarConfiguration 2), presented as one interleaved
// three-channel image. Each plane is a one-channel image of the same size
// (a strip, a tile or a tiled image of them); a region is drawn by letting
// every plane render the region at the destination's scale and interleaving
// the three results, so only output pixels are interleaved.
//
// Destinations: colour destinations receive the planes in their order (red,
// green, blue), blue-first ones reversed; a grey destination receives the
// mean of the three samples. 16-bit planes drawn into 8-bit destinations are
// divided by 257, 8-bit planes drawn into 16-bit ones multiplied by it.
//
// Failures: InitExisting refuses a plane count other than three or planes of
// different sizes with qixImageException 8 "qixPlanarImage::InitExisting";
// operations on an image that is not open refuse through CheckOperation;
// the planes' errors pass on.
//
// Ownership and threads: the image owns its planes from InitExisting on and
// deletes them in Close and its destructor. Drawing may run from several
// threads as far as the planes allow; each call uses its own temporaries.
#include "image/qixImage.h"

#include <memory>
#include <vector>

class qixPlanarImage : public virtual qixImage {
 public:
  using Planes = std::vector<std::unique_ptr<qixImage>>;

  // Not open until InitExisting.
  qixPlanarImage();
  ~qixPlanarImage() override;

  // Installs the planes (see above) and opens: the size and physical bounds
  // are the first plane's. A refused call leaves the image unopened and
  // deletes the planes given.
  void InitExisting(Planes planes);
  const Planes& GetPlanes() const { return m_planes; }

  std::int32_t GetNoChannels() const override { return 3; }
  // Three times the first plane's.
  std::uint64_t GetDataSize() const override;
  const qixString& GetClassName() const override;
  // Red-first and blue-first colour and grey of the planes' depth, any row
  // alignment.
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  // The planes' depth, three channels, red first, byte-aligned, no padding.
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override;
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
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
