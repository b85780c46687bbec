// The decoder of the TIFF-family JPEG strips (image/qixJpegStripImage.h):
// the strip image, in the layer below, hands its stream here.
#include "codecs/jpeg/JpegLibrary.h"
#include "foundation/qixException.h"
#include "image/qixJpegStripImage.h"
#include "image/qixRawBufferImage.h"

namespace {

const char* const kJpegStripDecoderClassName = "qixJpegStripImage";

// The library's record, released however the decode ends.
struct Record {
  JPEG_PROPERTIES properties;
  // Members initialise in declaration order, so properties must stay above status. A failed
  // vjlInit is only recorded here, so the object still completes and its destructor still runs
  // vjlFree.
  int status = vjlInit(&properties);
  Record() = default;
  // A copy would hand the same library state to vjlFree twice.
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  ~Record() { vjlFree(&properties); }
};

void CheckStatus(int status, const char* step)
{
  if (status < 0)
    throw qixImageException(1025,
                            FormatString("%s::%s generated a '%s' error", kJpegStripDecoderClassName, step, vjlGetErrorString(status)));
}

// Factors other than 2, 4 and 8 select the full-size read.
int ReadType(int factor)
{
  switch (factor) {
    case 2: return vjl::kReadHalfMemory;
    case 4: return vjl::kReadQuarterMemory;
    case 8: return vjl::kReadEighthMemory;
    default: return vjl::kReadMemory;
  }
}

}  // namespace

void DecodeJpegStrip(qixJpegStripStream stream, qixRawBufferImage& image, const qixRect& at, int factor,
                     const qixRect& roi)
{
  Record record;
  CheckStatus(record.status, "DecodeJpeg(vjlInit)");
  JPEG_PROPERTIES& rec = record.properties;
  rec.jpegBytes = stream.bytes.data();
  rec.jpegSize = static_cast<int>(stream.bytes.size());
  rec.jpegColor = stream.colourCode;
  // The checks before the header read weigh the colour code against the
  // component count: a grey strip must say it has one.
  rec.jpegChannels = stream.channels;
  // This read fills jpegWidth and jpegHeight, which the size check and the reduced size below
  // depend on; the pixel read then continues with the same record.
  CheckStatus(vjlRead(&rec, vjl::kReadParamsMemory), "DecodeJpeg(vjlRead)");
  // A stream larger than the strip passes: 1000 x 16 coded pixels serve a 1000 x 10 strip, while
  // 1000 x 8 throws.
  if (rec.jpegWidth < stream.size.width || rec.jpegHeight < stream.size.height)
    throw qixImageException(1037, FormatString("%s: the stream holds %d x %d pixels, expected %d x %d", kJpegStripDecoderClassName,
                                               rec.jpegWidth, rec.jpegHeight, stream.size.width, stream.size.height));
  const qixPixelFormat& format = image.GetStoredPixelFormat();
  const int width = at.right - at.left;
  const int height = at.bottom - at.top;
  rec.imageBytes = image.GetPixelAddress({at.left, at.top}, true);
  rec.imageWidth = width;
  rec.imageHeight = height;
  // The padding also steps over pixels beside the target rectangle. With a row step of 600 bytes,
  // 3 channels and a width of 100, it is 600 - 300 = 300.
  rec.imagePadBytes = image.GetRowStep() - format.channels * width;
  rec.imageChannels = format.channels;
  rec.imageColor = format.channels == 1                             ? vjl::kColorGrey
                   : format.colourModel == qixPixelFormat::ModelRGB ? vjl::kColorRgb
                                                                    : vjl::kColorBgr;
  // The reduced size rounds up, so a partial last block still gives a pixel: 1001 at factor 8
  // becomes 1008 / 8 = 126. The roi is compared in these reduced pixels, and one covering the
  // whole reduced image is passed as a default Rect.
  const int reducedWidth = (rec.jpegWidth + factor - 1) / factor;
  const int reducedHeight = (rec.jpegHeight + factor - 1) / factor;
  if (roi == qixRect{0, 0, reducedWidth, reducedHeight})
    rec.work.roi = vjl::Rect{};
  else
    rec.work.roi = vjl::Rect{roi.left, roi.top, roi.right, roi.bottom};
  CheckStatus(vjlRead(&rec, ReadType(factor)), "DecodeJpeg(vjlRead)");
}
