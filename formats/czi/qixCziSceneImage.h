#pragma once
// qixCziSceneImage: one scene (a separately scanned region) of one focal
// plane of a CZI file: a multi-spectral image whose channels are the
// channels' pyramids, with the scene's coverage mask. Drawing copies only
// pixels that lie inside scanned tiles, so the gaps of the mosaic keep the
// destination's pixels; the background colour is estimated from covered
// pixels only.
//
// Sampling: output row i of a request shows scene row floor(top + (i + 0.5)
// x rows per output row), and column j scene column floor(left + (j + 0.5) x
// columns per output column), copied when the mask covers that pixel; so a
// full-resolution request reproduces every covered pixel one to one. The
// background estimate also drops pixels whose neighbours one output row
// above or below are uncovered (edges of the scan).
//
// Ownership: the scene owns its channel pyramids. Threads: every request
// works on its own images; the background cache is written whole under the
// image's lock.
#include "formats/czi/qixRowIntervalMask.h"
#include "image/qixMultiSpectralImage.h"

#include <memory>
#include <vector>

class qixCziSceneImage final : public qixMultiSpectralImage {
 public:
  // The channels in channel order (NoSubImages = their count); size and
  // physical bounds are the first channel's. maskOffset is the mask's
  // top-left corner relative to the scene's top-left, in full-resolution
  // pixels. Throws as SetSubImages.
  qixCziSceneImage(SubImages channels, const qixRowIntervalMask& mask, const qixPoint& maskOffset);
  ~qixCziSceneImage() override;

  const qixRowIntervalMask& GetMask() const { return m_mask; }

  const qixString& GetClassName() const override;
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // BackgroundColor: computed once; other keys the multi-spectral image's.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  // The background colour estimated from the covered pixels of a 256 x 256
  // rendering of the whole scene.
  qixColor CalculateBackground(const qixImageOptions& options) override;

  // The three channel histograms ("RGB histograms", 3 x 2^bits counters) of
  // the covered pixels of that rendering.
  qixBuffer ComputeRgbHistograms(const qixImageOptions& options);

 private:
  // Output columns [c0, c1) whose sample columns lie in the interval
  // (scene columns [x0, x1)) for a request starting at left with the step.
  static void CoveredColumns(std::int64_t x0, std::int64_t x1, double left, double step, std::int32_t width,
                             std::int32_t& c0, std::int32_t& c1);
  // The mask row of a scene row, or -1 outside the mask.
  std::int32_t MaskRow(std::int64_t sceneRow) const;
  qixRowIntervals SceneIntervals(std::int32_t maskRow) const;

  qixRowIntervalMask m_mask;
  qixPoint m_maskOffset;
};
