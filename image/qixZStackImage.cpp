// Z-stack images: focal planes, the plane a request means, extended focus
// (sharpest plane per pixel or maximum projection) and the sharpest plane at
// a point.
#include "image/qixZStackImage.h"

#include "foundation/qixException.h"
#include "foundation/qixRounding.h"
#include "image/qixColorConversion.h"
#include "image/qixRawBufferImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// One 8-bit grey channel, rows padded to 8 bytes: the image the Sobel
// filter reads and the index map.
constexpr qixPixelFormat kGreyFormat{8, 1, 2, 8, 3};
// One 16-bit channel of signed gradient magnitudes.
constexpr qixPixelFormat kSharpnessFormat{16, 1, 2, 8, 3};
// Pixels added around the region in the Sobel modes (half on each side), so
// that the filter sees real neighbours at the region's edges.
constexpr int kSobelMargin = 32;
// Side in pixels of the square that FindBestFocusLayer compares. Window and test image share it,
// so layers are sampled at a scale of one to one.
constexpr int kFocusWindow = 32;

// Address of a pixel, computed in 64 bits so that large images do not overflow the product.
// Nothing is checked against the bounds; callers keep x and y inside the image.
std::uint8_t* PixelAt(qixRawBufferImage& image, std::int32_t x, std::int32_t y, int pixelBytes)
{
  return image.GetBuffer().GetData() + static_cast<std::int64_t>(y) * image.GetRowStep() +
         static_cast<std::int64_t>(x) * pixelBytes;
}

// Bytes per channel of a format when its samples are whole 8- or 16-bit
// words; 0 for any other depth or packing.
int WholeSampleBytes(const qixPixelFormat& format)
{
  if (format.packing == qixPixelFormat::PackingBits && format.bits % 8 != 0)
    return 0;
  // 12-bit samples in whole bytes round up to 2, while bit-packed 12-bit samples were turned away
  // above. Anything wider than 16 bits ends as 0, which callers take as a sign to leave the pixels
  // alone.
  const int bytes = (format.bits + 7) / 8;
  return bytes == 1 || bytes == 2 ? bytes : 0;
}

// Copies the working image into the region of the image handed out by the
// conversion context, leaving out what lies outside it.
void Deliver(qixRawBufferImage& work, const qixRect& region, qixRawBufferImage& out)
{
  const int sampleBytes = WholeSampleBytes(out.GetStoredPixelFormat());
  if (sampleBytes == 0)
    return;
  const int pixelBytes = sampleBytes * out.GetNoChannels();
  const qixSize outSize = out.GetRawPixelDimensions();
  const std::int32_t left = std::max(region.left, 0);
  const std::int32_t top = std::max(region.top, 0);
  const std::int32_t right = std::min(region.right, outSize.width);
  const std::int32_t bottom = std::min(region.bottom, outSize.height);
  if (left >= right || top >= bottom)
    return;
  // Work column 0 lies at region.left. A region from -10 to 90 is cut to 0 to 90, so copying
  // starts at work column 10 and moves 90 pixels per row. Both images must have the same pixel
  // format, because bytes are copied as they are.
  for (std::int32_t y = top; y < bottom; ++y)
    std::memcpy(PixelAt(out, left, y, pixelBytes), PixelAt(work, left - region.left, y - region.top, pixelBytes),
                static_cast<std::size_t>(right - left) * pixelBytes);
}

}  // namespace

// What a prepare step hands to its combine step. Entry i of both lists belongs to layer i. The
// images hold the pixels to show, with a margin in the Sobel modes; the measures hold the values
// to compare, without a margin.
struct qixZStackImageBase::Planes {
  std::vector<std::shared_ptr<qixRawBufferImage>> images;
  std::vector<std::shared_ptr<qixRawBufferImage>> measures;
};

qixZStackImageBase::qixZStackImageBase()
{
  // Each mode pairs a prepare step with the combine step that understands its planes and margin,
  // so the two have to be changed together. The number goes to prepare: PrepareSharpness compares
  // it with 4 to choose the Sobel variant, and PreparePlain ignores it.
  m_focusModes[qixFocusSobel3x3] = {2, &qixZStackImageBase::PrepareSharpness, &qixZStackImageBase::CombineSharpest};
  m_focusModes[qixFocusSobel5x5] = {4, &qixZStackImageBase::PrepareSharpness, &qixZStackImageBase::CombineSharpest};
  m_focusModes[qixFocusMaxProjection] = {0, &qixZStackImageBase::PreparePlain, &qixZStackImageBase::CombineMaximum};
}

qixZStackImageBase::~qixZStackImageBase()
{
  m_layers.clear();
  qixImage::Close();
}

void qixZStackImageBase::Close()
{
  m_layers.clear();
  qixImage::Close();
}

int qixZStackImageBase::GetLayerIndex(std::int32_t z) const
{
  const auto it = std::find(m_layers.begin(), m_layers.end(), z);
  return it == m_layers.end() ? -1 : static_cast<int>(it - m_layers.begin());
}

int qixZStackImageBase::GetDefaultLayerIndex() const
{
  // The layer nearest to z = 0. The strict comparison keeps the earlier layer on a tie, so -100
  // and 100 give index 0. Without layers the result is 0 as well, which is then not a valid index.
  int best = 0;
  for (std::size_t i = 1; i < m_layers.size(); ++i) {
    if (std::llabs(m_layers[i]) < std::llabs(m_layers[static_cast<std::size_t>(best)]))
      best = static_cast<int>(i);
  }
  return best;
}

// Keeps the positions sorted and free of duplicates. Adding a layer can shift later indices: with
// -200, 0 and 200 present, adding -100 moves z = 0 from index 1 to 2, so an index should not be
// kept across this call.
void qixZStackImageBase::AddLayer(std::int32_t z)
{
  if (GetLayerIndex(z) >= 0)
    return;
  m_layers.push_back(z);
  std::sort(m_layers.begin(), m_layers.end());
}

std::int32_t qixZStackImageBase::GetPhysicalZ(const qixImageOptions& options) const
{
  const qixVariant zIndex = options.Get("zindex");
  const std::int32_t index = zIndex.IsSet() ? zIndex.GetInt() : GetDefaultLayerIndex();
  // Values below the limit are focus codes, not layers. They are returned unchanged and take
  // precedence over "physicalz".
  if (index < qixFocusCodeLimit)
    return index;
  // With layers -200, 0 and 200, index 2 gives 200, and index 7 gives 0 instead of an error. An
  // explicit "physicalz" replaces either result.
  const std::int32_t fallback = index >= 0 && index < GetLayerCount() ? m_layers[static_cast<std::size_t>(index)] : 0;
  const qixVariant physical = options.Get("physicalz");
  return physical.IsSet() ? physical.GetInt() : fallback;
}

// Draws the same small window from each layer and returns the index of the one with the greatest
// variance, as sharp detail spreads pixel values more than blur does.
int qixZStackImageBase::FindBestFocusLayer(const qixPoint& point)
{
  const qixSize size = GetRawPixelDimensions();
  qixRect window = CentredRect(point, {kFocusWindow, kFocusWindow});
  // The window is shifted, not cut, to keep its size: edges at -11 and 21 become 0 and 32.
  if (window.left < 0) {
    window.right -= window.left;
    window.left = 0;
  }
  if (window.top < 0) {
    window.bottom -= window.top;
    window.top = 0;
  }
  // The same shift at the far side: in an image 100 wide, edges at 80 and 112 become 67 and 99. In
  // an image narrower than the window this pushes the left edge below 0 again.
  if (window.right >= size.width) {
    window.left -= window.right - (size.width - 1);
    window.right = size.width - 1;
  }
  if (window.bottom >= size.height) {
    window.top -= window.bottom - (size.height - 1);
    window.bottom = size.height - 1;
  }
  qixRawBufferImage test(kFocusWindow, kFocusWindow, qixPixelFormatDefault);
  qixImageOptions options;
  double best = 0.0;
  int bestIndex = 0;
  for (int i = 0; i < GetLayerCount(); ++i) {
    options["zindex"] = i;
    // Cleared each time: a window partly outside a small image leaves part
    // of the test image unwritten.
    test.Cls(qixColor());
    ScaleFromROIToROI(test, window, test.GetBounds(), options);
    const double variance = test.Variance();
    // Only a greater variance replaces the choice, so equal layers give the lowest index and a
    // completely flat window gives layer 0.
    if (variance > best) {
      best = variance;
      bestIndex = i;
    }
  }
  return bestIndex;
}

void qixZStackImageBase::ConvertExtendedFocus(qixWritableImage& destination, const qixImageOptions& options)
{
  ScaleExtendedFocus(destination, GetBounds(), destination.GetBounds(), options);
}

// Draws all layers for the region, lets the mode combine them into one working image, and delivers
// that through the destination's conversion context. The working image has the full size of the
// requested region; Deliver later drops what falls outside the destination.
void qixZStackImageBase::ScaleExtendedFocus(qixWritableImage& destination, const qixRect& sourceRect,
                                            const qixRect& destinationRect, const qixImageOptions& options)
{
  const qixSize size{destinationRect.right - destinationRect.left, destinationRect.bottom - destinationRect.top};
  if (size.width <= 0 || size.height <= 0)
    return;
  const qixPixelFormatRanges formats = GetCompatiblePixelFormats();
  const qixColorProfilePtr profile = destination.GetColorProfile(qixEmptyOptions);
  auto context = destination.CreateColorConversion(formats, destinationRect, profile, {}, options);
  qixRawBufferImage& out = context->GetImage();

  const qixVariant zIndex = options.Get("zindex");
  // An unset or too low "zindex" means the 3 x 3 Sobel mode, and one above the range means maximum
  // projection.
  const std::int32_t code =
      zIndex.IsSet() ? std::clamp(zIndex.GetInt(), qixFocusSobel3x3, qixFocusMaxProjection) : qixFocusSobel3x3;
  const qixFocusMode& mode = m_focusModes.at(code);

  qixRawBufferImage work(size, out.GetStoredPixelFormat());
  // The combine steps return early when there are no layers or the format does not suit them; the
  // region is then delivered in this cleared state.
  work.Cls(qixColor());
  {
    // The block frees the images of all layers before delivery and conversion begin.
    Planes planes;
    const int margin =
        (this->*mode.prepare)(planes, mode.parameter, work.GetStoredPixelFormat(), sourceRect, size, options);
    (this->*mode.combine)(planes, margin, work);
  }
  Deliver(work, destinationRect, out);
  // The pixels reach the destination on release, so Deliver has to come first.
  context->Release();
}

int qixZStackImageBase::PrepareSharpness(Planes& planes, int parameter, const qixPixelFormat& format,
                                         const qixRect& s, const qixSize& size, const qixImageOptions& options)
{
  // The source region grows about its centre so that, scaled, it covers the
  // margin too.
  const float ratioX = static_cast<float>(size.width + kSobelMargin) / static_cast<float>(size.width);
  const float ratioY = static_cast<float>(size.height + kSobelMargin) / static_cast<float>(size.height);
  // Growing the source by the same ratio as the target keeps the scale. For a target 64 wide the
  // ratio is 96 / 64 = 1.5, so 128 source columns become 192, still two per target pixel.
  const qixSize enlargedSize{static_cast<std::int32_t>(std::ceil(static_cast<float>(s.right - s.left) * ratioX)),
                             static_cast<std::int32_t>(std::ceil(static_cast<float>(s.bottom - s.top) * ratioY))};
  // Summed as double, so that large coordinates cannot overflow.
  const qixPoint centre{qixRounding::RoundToInt((static_cast<double>(s.left) + s.right) * 0.5),
                        qixRounding::RoundToInt((static_cast<double>(s.top) + s.bottom) * 0.5)};
  const qixRect enlarged = CentredRect(centre, enlargedSize);
  const qixSize planeSize{size.width + kSobelMargin, size.height + kSobelMargin};

  qixImageOptions planeOptions = options;
  for (int i = 0; i < GetLayerCount(); ++i) {
    // Replaces the focus code in the copied options, so that the drawing call below gets a single
    // layer and does not start extended focus again.
    planeOptions["zindex"] = i;
    auto plane = std::make_shared<qixRawBufferImage>(planeSize, format);
    // The enlarged region can reach past the image's edge, where nothing is drawn; clearing gives
    // those pixels a defined value.
    plane->Cls(qixColor());
    ScaleFromROIToROI(*plane, enlarged, {0, 0, planeSize.width, planeSize.height}, planeOptions);
    qixRawBufferImage grey(planeSize, kGreyFormat);
    plane->ConvertTo(grey, qixEmptyOptions);
    // The measure lacks the margin that the grey image has. Its pixel (0, 0) stands for plane
    // pixel (16, 16), the offset that CombineSharpest adds when it copies.
    auto measure = std::make_shared<qixRawBufferImage>(size, kSharpnessFormat);
    grey.Sobel(*measure, parameter == 4);
    planes.images.push_back(std::move(plane));
    planes.measures.push_back(std::move(measure));
  }
  return kSobelMargin;
}

int qixZStackImageBase::PreparePlain(Planes& planes, int, const qixPixelFormat& format, const qixRect& s,
                                     const qixSize& size, const qixImageOptions& options)
{
  qixImageOptions planeOptions = options;
  for (int i = 0; i < GetLayerCount(); ++i) {
    planeOptions["zindex"] = i;
    auto plane = std::make_shared<qixRawBufferImage>(size, format);
    plane->Cls(qixColor());
    ScaleFromROIToROI(*plane, s, {0, 0, size.width, size.height}, planeOptions);
    // Both lists share one image. The copy of the pointer has to come before the move below, which
    // leaves plane empty.
    planes.measures.push_back(plane);
    planes.images.push_back(std::move(plane));
  }
  return 0;
}

// Works in two passes: the first notes the sharpest layer for each pixel in an index map, the
// second copies each pixel from the layer that the smoothed map names.
void qixZStackImageBase::CombineSharpest(const Planes& planes, int margin, qixRawBufferImage& target)
{
  if (planes.images.empty())
    return;
  const qixSize size = target.GetRawPixelDimensions();
  qixRawBufferImage indexMap(size, kGreyFormat);
  for (std::int32_t y = 0; y < size.height; ++y) {
    std::uint8_t* indices = PixelAt(indexMap, 0, y, 1);
    for (std::int32_t x = 0; x < size.width; ++x) {
      // Starting at 0 with a strict comparison means that pixels without a positive gradient take
      // layer 0, and that ties go to the lower layer.
      std::int16_t best = 0;
      std::size_t bestIndex = 0;
      for (std::size_t i = 0; i < planes.measures.size(); ++i) {
        std::int16_t value = 0;
        std::memcpy(&value, PixelAt(*planes.measures[i], x, y, 2), sizeof value);
        if (value > best) {
          best = value;
          bestIndex = i;
        }
      }
      indices[x] = static_cast<std::uint8_t>(bestIndex);
    }
  }
  // Neighbouring pixels take averaged plane indices, so that the choice does
  // not flicker from pixel to pixel.
  indexMap.Blur();

  const int sampleBytes = WholeSampleBytes(target.GetStoredPixelFormat());
  if (sampleBytes == 0)
    return;
  const int pixelBytes = sampleBytes * (target.GetNoChannels() == 3 ? 3 : 1);
  const int half = margin / 2;
  const std::size_t last = planes.images.size() - 1;
  for (std::int32_t y = 0; y < size.height; ++y) {
    const std::uint8_t* indices = PixelAt(indexMap, 0, y, 1);
    for (std::int32_t x = 0; x < size.width; ++x) {
      // After blurring, an index can name a layer that no neighbour chose: between areas of layers
      // 2 and 6 it may be 4. As layers are sorted by z, that one lies between them in depth. The
      // limit keeps the index inside the list.
      const std::size_t n = std::min<std::size_t>(indices[x], last);
      std::memcpy(PixelAt(target, x, y, pixelBytes), PixelAt(*planes.images[n], x + half, y + half, pixelBytes),
                  static_cast<std::size_t>(pixelBytes));
    }
  }
}

// Takes the maximum of each channel separately, so a result pixel can mix layers: (10, 200, 30)
// and (50, 20, 40) give (50, 200, 40). It applies no margin and relies on planes exactly as large
// as the target.
void qixZStackImageBase::CombineMaximum(const Planes& planes, int, qixRawBufferImage& target)
{
  if (planes.images.empty())
    return;
  const qixPixelFormat& format = target.GetStoredPixelFormat();
  const int sampleBytes = WholeSampleBytes(format);
  if (sampleBytes == 0 || (format.channels != 1 && format.channels != 3))
    return;
  const qixSize size = target.GetRawPixelDimensions();
  const std::int64_t samples = static_cast<std::int64_t>(size.width) * format.channels;
  for (std::int32_t y = 0; y < size.height; ++y) {
    std::uint8_t* out = PixelAt(target, 0, y, 1);
    // The first layer is copied and later ones are compared with what is already there, so the
    // target's earlier content has no influence.
    for (std::size_t i = 0; i < planes.images.size(); ++i) {
      const std::uint8_t* in = PixelAt(*planes.images[i], 0, y, 1);
      if (sampleBytes == 1) {
        for (std::int64_t k = 0; k < samples; ++k)
          out[k] = i == 0 ? in[k] : std::max(out[k], in[k]);
      } else {
        // 16-bit samples are compared as whole unsigned words; comparing their bytes separately
        // could build a value that no layer contains.
        for (std::int64_t k = 0; k < samples; ++k) {
          std::uint16_t a = 0, b = 0;
          std::memcpy(&a, out + 2 * k, 2);
          std::memcpy(&b, in + 2 * k, 2);
          const std::uint16_t m = i == 0 ? b : std::max(a, b);
          std::memcpy(out + 2 * k, &m, 2);
        }
      }
    }
  }
}
