/*
 * Routes each render to one of several owned images by depth. The constructor reads each layer's
 * depth once and fills two parallel lists, the images and their depths, as well as the base's
 * sorted list of distinct depths. A render first resolves its options to a depth through that
 * sorted list, then searches the parallel lists for the nearest image. Format queries go to the
 * first layer, while data sizes are summed. Close empties all three lists, after which FirstLayer
 * and ChosenLayer throw.
 */
#include "image/qixZStackImageLayers.h"

#include "foundation/qixException.h"
#include "image/qixMetadataKeys.h"

#include <cstdlib>

namespace {

const qixString kZStackImageLayersClassName = "qixZStackImage";

}  // namespace

qixZStackImage::qixZStackImage(Layers layers)
{
  for (auto& layer : layers) {
    if (!layer)
      continue;
    // The depth is read before the move, since layer is null afterwards.
    const std::int32_t depth = layer->GetMetadata(qixImageKeys::PhysicalZ, qixEmptyOptions).GetInt();
    m_layerImages.push_back(std::move(layer));
    m_depths.push_back(depth);
    // The base's list can differ from the image list in order and length: depths 500, 0, 500 give
    // three images but the planes {0, 500}, so "zindex" 1 means depth 500 and not the second
    // image.
    AddLayer(depth);
  }
  if (m_layerImages.empty())
    throw qixImageException(8, "no images in Z-stack");
  qixImage& first = *m_layerImages.front();
  const qixSize size = first.GetRawPixelDimensions();
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;
  SetPhysicalBounds(first.GetPhysicalBounds());
  m_initialised = true;
}

qixZStackImage::~qixZStackImage()
{
  m_layerImages.clear();
}

const qixString& qixZStackImage::GetClassName() const
{
  return kZStackImageLayersClassName;
}

qixImage* qixZStackImage::FindLayer(std::int32_t z) const
{
  qixImage* choice = nullptr;
  std::int64_t nearest = 0;
  // 64-bit distances: special requests far below every depth must not
  // overflow.
  for (std::size_t i = 0; i < m_layerImages.size(); ++i) {
    // A focus code such as -2147483647 lies 2147483647 from depth 0 and 2147484647 from depth
    // 1000, so the lowest depth wins.
    const std::int64_t distance = std::llabs(static_cast<std::int64_t>(m_depths[i]) - z);
    if (choice == nullptr || distance <= nearest) {
      choice = m_layerImages[i].get();
      nearest = distance;
    }
  }
  return choice;
}

qixImage& qixZStackImage::FirstLayer(const char* operation) const
{
  if (m_layerImages.empty())
    throw qixImageException(1029, kZStackImageLayersClassName + "::" + operation);
  return *m_layerImages.front();
}

qixImage& qixZStackImage::ChosenLayer(const qixImageOptions& options) const
{
  // The resolved depth need not belong to a layer; FindLayer still yields the nearest one, so null
  // means that the stack is empty.
  qixImage* layer = FindLayer(GetPhysicalZ(options));
  if (layer == nullptr)
    throw qixImageException(1029, kZStackImageLayersClassName + "::FindLayer");
  return *layer;
}

std::int32_t qixZStackImage::GetNoChannels() const
{
  return FirstLayer("GetNoChannels").GetNoChannels();
}

qixPixelFormatRanges qixZStackImage::GetCompatiblePixelFormats() const
{
  return FirstLayer("GetCompatiblePixelFormats").GetCompatiblePixelFormats();
}

qixPixelFormat qixZStackImage::GetPixelFormat() const
{
  return FirstLayer("GetPixelFormat").GetPixelFormat();
}

std::int32_t qixZStackImage::GetBitsPerChannel() const
{
  return FirstLayer("GetBitsPerChannel").GetBitsPerChannel();
}

std::uint64_t qixZStackImage::GetDataSize() const
{
  std::uint64_t sum = 0;
  for (const auto& layer : m_layerImages)
    sum += layer->GetDataSize();
  return sum;
}

void qixZStackImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", true);
  ChosenLayer(options).ConvertTo(destination, options);
}

void qixZStackImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                       const qixRect& destinationRect, const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", true);
  ChosenLayer(options).ScaleFromROIToROI(destination, sourceRect, destinationRect, options);
}

qixVariant qixZStackImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  if (key == qixImageKeys::UncompressedDataSize) {
    // Summed ahead of the base lookup, so that no single value stands for the whole stack; an
    // empty stack gives 0.
    std::int64_t sum = 0;
    for (const auto& layer : m_layerImages)
      sum += layer->GetMetadata(key, qixEmptyOptions).GetInt64();
    return qixVariant(sum);
  }
  qixVariant own = qixImage::GetMetadata(key, options);
  if (own.IsSet() || m_layerImages.empty())
    return own;
  return m_layerImages.front()->GetMetadata(key, options);
}

void qixZStackImage::SetWavelength(float nanometres)
{
  qixImage::SetWavelength(nanometres);
  for (const auto& layer : m_layerImages)
    layer->SetWavelength(nanometres);
}

void qixZStackImage::Close()
{
  // Images and depths are emptied together because FindLayer reads m_depths at each image's
  // position.
  m_layerImages.clear();
  m_depths.clear();
  qixZStackImageBase::Close();
}
