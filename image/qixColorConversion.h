#pragma once
// qixColorConversion: the context through which an operation writes pixels
// into a writable image (see qixWritableImage::CreateColorConversion). It
// hands out a raw image of the destination's size and coordinates: the
// destination itself when that is a raw buffer image in an accepted format,
// else an owned temporary.
//
// Release(), called by the writer when it has finished, applies the kept
// colour profile to the handed-out image and copies the rectangle of a
// temporary back into the destination; its failures are thrown to the
// writer. A context destroyed without Release() (an exception is already on
// its way) still tries to deliver the pixels, but keeps its own failure to
// itself so that the first exception reaches the caller.
#include "foundation/qixGeometry.h"
#include "image/qixImage.h"

#include <memory>

class qixColorConversion final {
 public:
  // target is the image handed out: the destination's raw buffer or the
  // temporary (which the context then owns).
  qixColorConversion(qixWritableImage& destination, qixRawBufferImage& target,
                     std::unique_ptr<qixRawBufferImage> temporary, const qixRect& rect,
                     qixColorProfilePtr profile);
  qixColorConversion(const qixColorConversion&) = delete;
  qixColorConversion& operator=(const qixColorConversion&) = delete;
  ~qixColorConversion();

  // The image to write into.
  qixRawBufferImage& GetImage() const { return *m_target; }
  const qixRect& GetRect() const { return m_rect; }
  bool HasTemporary() const { return static_cast<bool>(m_temporary); }
  const qixColorProfilePtr& GetProfile() const { return m_profile; }

  // Delivers the pixels (once; later calls do nothing). Throws what the
  // colour transform or the destination's CopyFromImage throws; the context
  // is released all the same.
  void Release();

 private:
  qixWritableImage* m_destination;
  qixRawBufferImage* m_target;
  std::unique_ptr<qixRawBufferImage> m_temporary;
  qixRect m_rect;
  qixColorProfilePtr m_profile;
  bool m_released = false;
};
