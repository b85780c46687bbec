#pragma once
// qixZStackImageBase: the capability of images captured at several focal
// planes. It keeps the planes' physical z positions, resolves which plane a
// request means from its options, renders extended-focus regions (one
// picture combined from all planes) and finds the sharpest plane at a point.
//
// Options read: "zindex" - the plane's index in the list, or one of the
// extended-focus mode codes below; "physicalz" - the plane's physical z,
// which wins over an index.
//
// How readers use it: ConvertTo and ScaleFromROIToROI first call
// GetPhysicalZ. A result below -2147483644 (the codes 0x80000000 to
// 0x80000003) means extended focus: the reader hands the request to
// ConvertExtendedFocus or ScaleExtendedFocus and returns. Any other result
// is the physical z of the one plane to render. Extended focus calls the
// reader's own ScaleFromROIToROI once per plane, with "zindex" set to the
// plane's index.
//
// Threads: no locks. The planes are set while the image is opened and only
// read afterwards; every working image of a request belongs to it alone.
#include "image/qixWritableImage.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class qixRawBufferImage;

// Extended-focus mode codes, as "zindex" values.
inline constexpr std::int32_t qixFocusSobel3x3 = static_cast<std::int32_t>(0x80000001u);
inline constexpr std::int32_t qixFocusSobel5x5 = static_cast<std::int32_t>(0x80000002u);
inline constexpr std::int32_t qixFocusMaxProjection = static_cast<std::int32_t>(0x80000003u);
// GetPhysicalZ results below this are extended-focus codes.
inline constexpr std::int32_t qixFocusCodeLimit = -2147483644;

class qixZStackImageBase : public virtual qixImage {
 public:
  // No planes; the three focus modes.
  qixZStackImageBase();
  ~qixZStackImageBase() override;

  // Empties the planes, then qixImage::Close. A reader that is also a file
  // image (or another capability with its own Close) overrides Close and
  // releases its own resources, then calls the Close of each base.
  void Close() override;

  int GetLayerCount() const { return static_cast<int>(m_layers.size()); }
  const std::vector<std::int32_t>& GetLayers() const { return m_layers; }
  // The index of the plane at z, or -1.
  int GetLayerIndex(std::int32_t z) const;
  // The plane nearest z = 0 (the lower index on a tie); 0 without planes.
  int GetDefaultLayerIndex() const;
  // Adds a plane unless it is listed; the list stays ascending.
  void AddLayer(std::int32_t z);

  // "zindex" (else the default plane's index): an extended-focus code is
  // returned as it is; otherwise "physicalz" when given, else the z of the
  // plane at that index (0 for an index outside the list). An option that
  // is not a 32-bit integer throws qixException 9 (or 10).
  std::int32_t GetPhysicalZ(const qixImageOptions& options) const;

  // The index of the plane whose 32 x 32 window around the point (moved
  // inside the image) has the largest variance of green samples; 0 without
  // planes or when every plane is flat; the lower index on a tie.
  int FindBestFocusLayer(const qixPoint& point);

  // The whole image, in the requested extended-focus mode, into the whole
  // destination.
  void ConvertExtendedFocus(qixWritableImage& destination, const qixImageOptions& options);
  // The source region, in the extended-focus mode of "zindex" (clamped to
  // the three codes; Sobel 3x3 without the option), scaled into the
  // destination region: per pixel the sharpest plane (Sobel modes, the
  // choice smoothed over 9 x 9 pixels) or the largest sample of every
  // channel (maximum projection). The parts of the region outside the
  // destination are not drawn; an empty region draws nothing. Exceptions of
  // the per-plane rendering pass on, and the working images are released.
  void ScaleExtendedFocus(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                          const qixImageOptions& options);

 protected:
  std::vector<std::int32_t> m_layers;

 private:
  struct Planes;
  using PrepareStep = int (qixZStackImageBase::*)(Planes& planes, int parameter, const qixPixelFormat& format,
                                                  const qixRect& source, const qixSize& size,
                                                  const qixImageOptions& options);
  using CombineStep = void (qixZStackImageBase::*)(const Planes& planes, int margin, qixRawBufferImage& target);
  struct qixFocusMode {
    std::int32_t parameter;
    PrepareStep prepare;
    CombineStep combine;
  };

  int PrepareSharpness(Planes& planes, int parameter, const qixPixelFormat& format, const qixRect& source,
                       const qixSize& size, const qixImageOptions& options);
  int PreparePlain(Planes& planes, int parameter, const qixPixelFormat& format, const qixRect& source,
                   const qixSize& size, const qixImageOptions& options);
  void CombineSharpest(const Planes& planes, int margin, qixRawBufferImage& target);
  void CombineMaximum(const Planes& planes, int margin, qixRawBufferImage& target);

  std::map<std::int32_t, qixFocusMode> m_focusModes;
};
