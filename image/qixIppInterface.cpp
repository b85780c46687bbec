// The four pixel-operation interfaces over the platform's pixel-operations
// layer. The operation texts keep the primitive names that the library's
// messages have always carried; the work is done by platform::pixelops.
#include "image/qixIppInterface.h"

#include "foundation/qixException.h"
#include "platform/pixelops/PixelOps.h"

#include <cstdint>

namespace px = platform::pixelops;

void qixIppInterface::IppBlur(const void*, int, void*, int, qixIppSize) const {}

void qixIppInterface::IppSobel(const void*, int, void*, int, qixIppSize, int) const {}

namespace {

// Images are worked on by many threads at once (tile loaders, thumbnails),
// one pixel operation each, so the layer's own worker threads would only
// oversubscribe the cores: every call runs on its calling thread.
void KeepCallsOnTheirThread()
{
  // The initialiser of a function-local static runs once, even when several threads get here
  // together. The comma expression sets the worker count and then yields true, so the flag has a
  // value to hold.
  static const bool once = (px::SetWorkerThreads(1), true);
  (void)once;
}

// One implementation per layout; Depth is 8 or 16 bits, Channels 1 or 3.
template <int Depth, int Channels>
class IppInterfaceImpl : public qixIppInterface {
 public:
  // Setting the thread count here means that it is in force before this instance can run its first
  // operation.
  explicit IppInterfaceImpl(const char* className) : m_className(className) { KeepCallsOnTheirThread(); }

  const qixString& GetClassName() const override { return m_className; }

  void IppResize(const void* src, qixIppSize srcSize, int srcStep, qixIppRect srcRoi, void* dst, int dstStep,
                 qixIppRect dstRoi, double xFactor, double yFactor, double xShift, double yShift, int interpolation,
                 void*) const override
  {
    // Built ahead of the parsing because both the refusal below and the final Check need it.
    const char* text = Text("IppResize(ippiResizeSqrPixel_%s_C%dR)");
    px::Interpolation method{};
    if (!px::ParseInterpolation(interpolation, &method))
      Fail(text, px::Status::BadInterpolation);
    // No destination size is passed in, so the view is made just large enough to hold dstRoi: {10,
    // 20, 100, 50} gives a view of 110 x 70. dst must therefore address the pixel that dstRoi's x
    // and y are counted from.
    const px::ImageView out = View(dst, dstRoi.x + dstRoi.width, dstRoi.y + dstRoi.height, dstStep);
    const px::ConstImageView in = ConstView(src, srcSize.width, srcSize.height, srcStep);
    const px::ResizeMap map{xFactor, yFactor, xShift, yShift};
    // Only NotSupported with super-sampling gets a second attempt; any other status goes straight
    // to Check.
    px::Status status = px::Resize(in, ToRect(srcRoi), out, ToRect(dstRoi), map, method);
    // Super-sampling needs a source that maps onto whole destination pixels;
    // other shrinks are averaged by linear interpolation instead.
    if (status == px::Status::NotSupported && method == px::Interpolation::Super)
      status = px::Resize(in, ToRect(srcRoi), out, ToRect(dstRoi), map, px::Interpolation::Linear);
    Check(text, status);
  }

  void IppRotate(const void* src, qixIppSize srcSize, int srcStep, qixIppRect srcRoi, void* dst, int dstStep,
                 qixIppRect dstRoi, double angle, double xShift, double yShift, int interpolation) const override
  {
    const char* text = Text("IppRotate(ippiRotate_%s_C%dR)");
    px::Interpolation method{};
    if (!px::ParseInterpolation(interpolation, &method))
      Fail(text, px::Status::BadInterpolation);
    const px::ImageView out = View(dst, dstRoi.x + dstRoi.width, dstRoi.y + dstRoi.height, dstStep);
    // Unlike the resize, a refused method is not replaced by another one here; it ends in the
    // exception.
    Check(text, px::Rotate(ConstView(src, srcSize.width, srcSize.height, srcStep), ToRect(srcRoi), out,
                           ToRect(dstRoi), angle, xShift, yShift, method));
  }

  void IppCopy(const void* src, int srcStep, void* dst, int dstStep, qixIppSize roi) const override
  {
    // There are no rectangles in this call: both pointers already address the region's first
    // sample, so each view is exactly the region.
    Check(Text("IppCopy(ippiCopy_%s_C%dR)"), px::Copy(ConstView(src, roi.width, roi.height, srcStep),
                                                      View(dst, roi.width, roi.height, dstStep)));
  }

  void IppSharpen(const void* src, int srcStep, void* dst, int dstStep, qixIppSize roi) const override
  {
    // The filter reads one pixel around the region from the caller's memory.
    Check(Text("IppSharpen(ippiFilterSharpen_%s_C%dR)"),
          px::Sharpen(Around(src, srcStep, roi, 1), {1, 1, roi.width, roi.height},
                      View(dst, roi.width, roi.height, dstStep), px::Sample16::Unsigned));
  }

  void Flip(void* srcDst, int step, qixIppSize roi, int axis) const override
  {
    // The cast relies on px::Axis using the same numbers as the axis codes of the header (0, 1,
    // 2); renumbering either side would mirror the wrong way.
    Check(Text("Flip(ippiMirror_%s_C%dIR)"),
          px::Mirror(View(srcDst, roi.width, roi.height, step), static_cast<px::Axis>(axis)));
  }

 protected:
  // Bytes from one pixel to the next: 8 / 8 x 3 = 3 for 8-bit colour, 16 / 8 x 3 = 6 for 16-bit
  // colour.
  static constexpr int kPixelBytes = Depth / 8 * Channels;

  // The operation text with this layout's type code filled in.
  const char* Text(const char* pattern) const
  {
    // The returned pointer looks into this buffer, so it holds until the same thread calls Text
    // again on this layout. One buffer per thread keeps simultaneous operations from overwriting
    // each other's text.
    thread_local qixString text;
    text = FormatString(pattern, Depth == 8 ? "8u" : "16u", Channels);
    return text.c_str();
  }

  [[noreturn]] void Fail(const char* operation, px::Status status) const
  {
    // The operation text is copied into the message here, so the exception does not depend on the
    // buffer in Text.
    throw qixImageException(1030, FormatString("%s::%s generated an '%s' error", m_className.c_str(), operation,
                                               px::StatusText(status)));
  }

  void Check(const char* operation, px::Status status) const
  {
    if (status != px::Status::Ok)
      Fail(operation, status);
  }

  static px::ImageView View(void* data, int width, int height, int step)
  {
    // Wraps the caller's memory without copying; step stays in bytes while width and height are in
    // pixels.
    return {data, width, height, step, Channels, Depth};
  }

  static px::ConstImageView ConstView(const void* data, int width, int height, int step)
  {
    return {data, width, height, step, Channels, Depth};
  }

  // The region grown by margin pixels on every side, starting margin rows
  // and columns before src.
  static px::ConstImageView Around(const void* src, int step, qixIppSize roi, int margin)
  {
    // Goes back margin rows and then margin pixels: 8-bit colour with a step of 300 and a margin
    // of 1 starts 303 bytes before src. Widening before the multiplication keeps a large step from
    // overflowing int.
    const auto* start = static_cast<const std::uint8_t*>(src) - static_cast<std::ptrdiff_t>(margin) * step -
                        static_cast<std::ptrdiff_t>(margin) * kPixelBytes;
    // A region of 100 x 50 with margin 2 becomes a view of 104 x 54, in which the region itself
    // begins at (2, 2). Callers must pass that offset as the rectangle.
    return ConstView(start, roi.width + 2 * margin, roi.height + 2 * margin, step);
  }

  static px::Rect ToRect(const qixIppRect& r) { return {r.x, r.y, r.width, r.height}; }

 private:
  qixString m_className;
};

class qixIppInterfaceMono8 final : public IppInterfaceImpl<8, 1> {
 public:
  qixIppInterfaceMono8() : IppInterfaceImpl("qixIppInterfaceMono8") {}

  void IppBlur(const void* src, int srcStep, void* dst, int dstStep, qixIppSize roi) const override
  {
    // The view covers the region alone, so unlike sharpening and Sobel this needs no readable
    // pixels around src.
    Check("IppBlur(ippiFilterBoxBorder_8u_C1R)", px::BoxFilter(ConstView(src, roi.width, roi.height, srcStep),
                                                               View(dst, roi.width, roi.height, dstStep), {9, 9}));
  }

  void IppSobel(const void* src, int srcStep, void* dst, int dstStep, qixIppSize roi, int maskSize) const override
  {
    // Written out in full because the type code 8u16s names two depths, which Text cannot fill in.
    const char* text = "IppFilterSobel(ippiFilterSobel_8u16s_C1R)";
    // Checked first, since the margin and the cast to SobelMask below both take for granted that
    // the value is 33 or 55.
    if (maskSize != 33 && maskSize != 55)
      Fail(text, px::Status::BadMask);
    const int margin = maskSize == 55 ? 2 : 1;
    // Built by hand because View would describe 8-bit samples; the edges are 16 bits wide, so
    // dstStep must cover at least two bytes per pixel.
    const px::ImageView out{dst, roi.width, roi.height, dstStep, 1, 16};
    Check(text, px::Sobel(Around(src, srcStep, roi, margin), {margin, margin, roi.width, roi.height}, out,
                          static_cast<px::SobelMask>(maskSize)));
  }
};

class qixIppInterfaceColor8 final : public IppInterfaceImpl<8, 3> {
 public:
  qixIppInterfaceColor8() : IppInterfaceImpl("qixIppInterfaceColor8") {}

  void IppBlur(const void* src, int srcStep, void* dst, int dstStep, qixIppSize roi) const override
  {
    Check("IppBlur(ippiFilterBoxBorder_8u_C3R)", px::BoxFilter(ConstView(src, roi.width, roi.height, srcStep),
                                                               View(dst, roi.width, roi.height, dstStep), {3, 3}));
  }
};

// Adds no blur or Sobel, so both calls reach the empty base versions: they return without an error
// and leave dst as it was.
class qixIppInterfaceMono16 final : public IppInterfaceImpl<16, 1> {
 public:
  qixIppInterfaceMono16() : IppInterfaceImpl("qixIppInterfaceMono16") {}
};

class qixIppInterfaceColor16 final : public IppInterfaceImpl<16, 3> {
 public:
  qixIppInterfaceColor16() : IppInterfaceImpl("qixIppInterfaceColor16") {}
};

}  // namespace

const qixIppInterface& qixIppInterface::Mono8()
{
  // Constructed on the first call, with the language guarding against two threads building it at
  // once. Callers borrow the reference and must not delete it.
  static const qixIppInterfaceMono8 instance;
  return instance;
}

const qixIppInterface& qixIppInterface::Color8()
{
  static const qixIppInterfaceColor8 instance;
  return instance;
}

const qixIppInterface& qixIppInterface::Mono16()
{
  static const qixIppInterfaceMono16 instance;
  return instance;
}

const qixIppInterface& qixIppInterface::Color16()
{
  static const qixIppInterfaceColor16 instance;
  return instance;
}
