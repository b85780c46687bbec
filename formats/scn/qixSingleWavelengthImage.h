#pragma once
// qixSingleWavelengthImage: one fluorescence channel of a slide (one level,
// a pyramid or a z-stack of grey images) drawn in the pseudo-colour of its
// emission wavelength, so that a multi-spectral image holding the channels
// as sub-images can show and combine them. Everything but the colour is
// the wrapped (inner) image's.
//
// Drawing: the inner image draws into a working image of 8-bit colour
// (blue-first or red-first, any row alignment) over the destination, and
// the pixels of the destination rectangle are recoloured with the
// pseudo-colour chosen by the options ("pseudocolor", else "wavelength")
// or the stored wavelength: each pixel becomes the colour at the
// intensity of its sample that the colour favours (PaintPseudoColor). With
// no colour to give (wavelength 0 and no option), the inner image's
// rendering is kept as it is rather than painted black.
//
// Failures: ScaleFromROIToROI and Resize into a destination that is not
// open throw qixImageException 8 "qixSingleWavelengthImage::<operation>";
// checked operations after Close 1029; the inner image's and the colour
// operations' errors pass on.
//
// Ownership and threads: the wrapper owns the inner image and deletes it in
// Close and its destructor. Drawing may run on several threads as far as
// the inner image allows; each call has its own working image.
#include "image/qixImage.h"

#include <memory>

class qixSingleWavelengthImage final : public virtual qixImage {
 public:
  // Takes the inner image (which must be open) and opens with its stored
  // size and physical bounds and the given wavelength (nanometres).
  qixSingleWavelengthImage(std::unique_ptr<qixImage> inner, float wavelength);
  ~qixSingleWavelengthImage() override;

  // The inner image, or null after Close.
  qixImage* GetInnerImage() const { return m_inner.get(); }

  std::int32_t GetNoChannels() const override;
  std::uint64_t GetDataSize() const override;
  const qixString& GetClassName() const override;
  // 8-bit three-channel colour, blue-first then red-first, any row
  // alignment.
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override;
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // WaveLength: the wrapper's wavelength; any other key the inner image's.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  // Deletes the inner image and closes the wrapper (checked operations then
  // refuse with 1029).
  void Close() override;
  // The whole image scaled into the whole destination.
  void Resize(qixWritableImage& destination, const qixImageOptions& options) override;

 private:
  qixImage& Inner(const char* operation) const;
  // The inner image draws the source rectangle into the destination
  // rectangle of a colour working image, which is recoloured there.
  void Draw(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
            const qixImageOptions& options, bool whole);

  std::unique_ptr<qixImage> m_inner;
};
