#pragma once
// qixZStackImage: focal planes of one scene, each layer image at its own
// depth (its qixImage.PhysicalZ metadata, nanometres). Every render or
// conversion goes to the one layer nearest to the depth that the options
// ask for ("zindex" or "physicalz", see qixZStackImageBase::GetPhysicalZ;
// special requests below qixFocusCodeLimit go to the nearest layer too).
//
// Ownership: the stack owns its layers (handed over as unique pointers:
// after the constructor is called none is the caller's, whether it
// succeeds or throws) and deletes them in Close and in its destructor.
//
// Threads: built by one thread, then rendered and read from several as far
// as the layers allow; no state changes while rendering.
#include "image/qixZStackImageBase.h"

#include <memory>
#include <vector>

class qixZStackImage : public virtual qixZStackImageBase {
 public:
  using Layers = std::vector<std::unique_ptr<qixImage>>;

  // Keeps the non-null images in order, each at the depth its PhysicalZ
  // gives (read once, here); the size and physical bounds are the first
  // layer's. Throws qixImageException 8 "no images in Z-stack" when no
  // image is left, and whatever the first layer's GetPhysicalBounds or a
  // layer's metadata throws.
  explicit qixZStackImage(Layers layers);
  ~qixZStackImage() override;

  // The layer whose depth lies nearest to z; of equally near layers the last
  // in list order. Null only after Close.
  qixImage* FindLayer(std::int32_t z) const;
  const Layers& GetLayerImages() const { return m_layerImages; }

  // The first layer's answers; 1029 after Close.
  std::int32_t GetNoChannels() const override;
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override;
  // The sum over the layers.
  std::uint64_t GetDataSize() const override;
  const qixString& GetClassName() const override;
  // Checked; the chosen layer's.
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // UncompressedDataSize: the sum of the layers'; otherwise the stack's
  // own value, else the first layer's.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  // The stack's and every layer's.
  void SetWavelength(float nanometres) override;
  // Deletes the layers, empties the depth list, then qixImage::Close.
  void Close() override;

 private:
  qixImage& FirstLayer(const char* operation) const;
  qixImage& ChosenLayer(const qixImageOptions& options) const;

  Layers m_layerImages;
  std::vector<std::int32_t> m_depths;  // one per layer image
};
