#pragma once
// qixImageRegion<Base, Coord>: a rectangle of another image shown as an
// image of its own, without copying pixels. Its size is the rectangle's; its
// pixels are the source's, shifted by the rectangle's origin. Two forms:
//
//   qixImageRegion<qixLightweightImage, unsigned short>  16-bit rectangle, a
//       plain value kept in large arrays; no metadata of its own (reads are
//       null, writes ignored), no initialised state, no checks.
//   qixImageRegion<qixImage, int>  32-bit rectangle, a full qixImage with its
//       own metadata, meta images and colour profile; initialised from
//       construction; made on the heap.
//
// Both describe themselves (channels, formats, bits, data size, class name)
// and keep the wavelength through the source. A region of a region is in the
// coordinates of its direct source.
//
// Ownership: the source is borrowed and must outlive the region.
// Threads: a region holds no mutable pixel state; drawing is as thread-safe
// as the source's.
#include "image/qixImage.h"
#include "image/qixRawBufferImage.h"
#include "image/qixRegionRequest.h"

#include <cstdint>
#include <type_traits>

template <class Base, class Coord>
class qixImageRegion final : public Base {
  static constexpr bool kLightweight = std::is_same_v<Base, qixLightweightImage>;
  static_assert((kLightweight && std::is_same_v<Coord, unsigned short>) ||
                    (std::is_same_v<Base, qixImage> && std::is_same_v<Coord, int>),
                "the region forms are <qixLightweightImage, unsigned short> and <qixImage, int>");

 public:
  // The rectangle in source pixels: left and top inclusive, right and
  // bottom exclusive.
  qixImageRegion(Base* source, Coord left, Coord top, Coord right, Coord bottom)
      : m_source(source), m_left(left), m_top(top), m_right(right), m_bottom(bottom)
  {
    if constexpr (!kLightweight)
      this->m_initialised = true;
  }
  // The 16-bit form is a plain value.
  qixImageRegion(const qixImageRegion& other)
    requires kLightweight
      : Base(),
        m_source(other.m_source),
        m_left(other.m_left),
        m_top(other.m_top),
        m_right(other.m_right),
        m_bottom(other.m_bottom)
  {
  }
  qixImageRegion& operator=(const qixImageRegion& other)
    requires kLightweight
  {
    m_source = other.m_source;
    m_left = other.m_left;
    m_top = other.m_top;
    m_right = other.m_right;
    m_bottom = other.m_bottom;
    return *this;
  }
  ~qixImageRegion() override = default;

  Base* GetSource() const { return m_source; }
  qixRect GetRect() const { return {m_left, m_top, m_right, m_bottom}; }

  // (right - left, bottom - top); in the 16-bit form each difference is
  // taken in 16 bits (a rectangle with right before left wraps).
  qixSize GetRawPixelDimensions() const override
  {
    if constexpr (kLightweight)
      return {static_cast<std::uint16_t>(m_right - m_left), static_cast<std::uint16_t>(m_bottom - m_top)};
    else
      return {m_right - m_left, m_bottom - m_top};
  }
  std::int32_t GetNoChannels() const override { return m_source->GetNoChannels(); }
  std::uint64_t GetDataSize() const override { return m_source->GetDataSize(); }
  // The source's name, so that the 32-bit form's refusals name the source.
  const qixString& GetClassName() const override { return m_source->GetClassName(); }
  qixPixelFormatRanges GetCompatiblePixelFormats() const override { return m_source->GetCompatiblePixelFormats(); }
  qixPixelFormat GetPixelFormat() const override { return m_source->GetPixelFormat(); }
  std::int32_t GetBitsPerChannel() const override { return m_source->GetBitsPerChannel(); }
  float GetWavelength(const qixImageOptions& options = qixEmptyOptions) const override
  {
    return m_source->GetWavelength(options);
  }
  void SetWavelength(float nanometres) override { m_source->SetWavelength(nanometres); }

  // The source rectangle (region pixels) is clipped to the region and the
  // destination rectangle to the destination, each shrinking the other in
  // proportion; the source then draws the shifted rectangle. Nothing outside
  // the region is read. The 32-bit form first checks itself (1029) and that
  // the destination is initialised (8).
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override
  {
    if constexpr (!kLightweight)
      this->CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
    const qixSize size = GetRawPixelDimensions();
    qixRect source;
    qixRect target;
    if (!ClipRegionRequest(sourceRect, {0, 0, size.width, size.height}, destinationRect, destination.GetBounds(),
                           source, target))
      return;
    const std::int32_t left = m_left;
    const std::int32_t top = m_top;
    const qixRect shifted{source.left + left, source.top + top, source.right + left, source.bottom + top};
    m_source->ScaleFromROIToROI(destination, shifted, target, options);
  }
  // The region's pixels at 1:1: the source draws its rectangle into a
  // temporary raw image of the region's size (default format), which is
  // then copied into the destination. A region without pixels is refused
  // by the temporary (qixImageException 8 "qixRawBufferImage::Init").
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override
  {
    const qixSize size = GetRawPixelDimensions();
    qixRawBufferImage temporary(size, qixPixelFormatEmpty);
    m_source->ScaleFromROIToROI(temporary, {m_left, m_top, m_right, m_bottom}, {0, 0, size.width, size.height},
                                options);
    destination.CopyFromImage(temporary, temporary.GetBounds(), qixEmptyOptions);
  }

 private:

  Base* m_source;
  Coord m_left;
  Coord m_top;
  Coord m_right;
  Coord m_bottom;
};

using qixImageRegion16 = qixImageRegion<qixLightweightImage, unsigned short>;
using qixImageRegion32 = qixImageRegion<qixImage, int>;
