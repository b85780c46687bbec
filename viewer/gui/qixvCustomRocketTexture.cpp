/*
 * Turns computed pixels into a device texture for GUI documents. The image-based class does its
 * work in the constructor, scaling, applying gamma and then turning, and leaves the result in
 * m_picture. GetPixels only describes that buffer, and Generate passes the description to
 * ComposeTexture and keeps the texture it gets back.
 */
#include "viewer/gui/qixvCustomRocketTexture.h"

#include "image/qixImage.h"
#include "image/qixLut.h"
#include "image/qixMetadataKeys.h"
#include "viewer/gui/qixvRocketRenderInterface.h"

qixvCustomRocketTexture::~qixvCustomRocketTexture() = default;

bool qixvCustomRocketTexture::Generate(qixvRocketRenderInterface& renderInterface)
{
  const qixvRocketPixels picture = GetPixels();
  Rocket::Core::TextureHandle handle = 0;
  if (!renderInterface.ComposeTexture(handle, picture.sourceSize, picture.targetSize, picture.pixels,
                                      picture.bytesPerPixel, picture.rowPadding, false, picture.frame, qixvAlignTop,
                                      0))
    return false;
  // Only the texture is kept; the handle record made on the way goes.
  auto* record = reinterpret_cast<qixvRocketTextureHandle*>(handle);
  m_texture.reset(record->texture);
  // The texture now belongs to m_texture, so the record must let go of it before it is deleted.
  record->texture = nullptr;
  delete record;
  return true;
}

qixvRocketTextureFromImage::qixvRocketTextureFromImage(qixImage& image, const qixvSize& size, std::int32_t rotation)
    : m_size(size)
{
  const bool turn = rotation != 0 && rotation % 90 == 0;
  qixRawBufferImage working;
  // Without a turn the scaling writes straight into m_picture and needs no second buffer.
  qixRawBufferImage& scaled = turn ? working : m_picture;
  scaled.Init({size.width, size.height}, qixPixelFormatDefault);
  std::int32_t width = 0, height = 0;
  image.GetPixelDimensions(width, height);
  image.ScaleFromROIToROI(scaled, {0, 0, width, height}, {0, 0, size.width, size.height}, qixEmptyOptions);
  const qixVariant gamma = image.GetMetadata(qixImageKeys::DefaultGamma);
  if (gamma.IsSet()) {
    qixLut lut;
    lut.gamma = gamma.GetFloat();
    lut.Update();
    scaled.ApplyLuts(lut);
  }
  if (turn) {
    // 90 and 270 leave a remainder here and 180 does not: 200 x 100 turned by 90 becomes 100 x
    // 200.
    const bool exchange = rotation % 180 != 0;
    m_picture.Init(exchange ? qixSize{size.height, size.width} : qixSize{size.width, size.height},
                   qixPixelFormatDefault);
    working.Rotate(m_picture, rotation, qixEmptyOptions);
  }
}

qixvSize qixvRocketTextureFromImage::GetSize() const
{
  const qixSize size = m_picture.GetRawPixelDimensions();
  return {size.width, size.height};
}

qixvRocketPixels qixvRocketTextureFromImage::GetPixels() const
{
  const qixvSize size = GetSize();
  qixvRocketPixels pixels;
  pixels.sourceSize = size;
  pixels.targetSize = size;
  // Points into m_picture, so the description is valid only while this object lives.
  pixels.pixels = m_picture.GetBuffer().GetData();
  pixels.bytesPerPixel = m_picture.GetNoChannels();
  // A row of 101 pixels with 3 bytes each takes 303 bytes; with a row step of 304 the padding is
  // 1.
  pixels.rowPadding = m_picture.GetRowStep() - size.width * pixels.bytesPerPixel;
  pixels.frame = false;
  return pixels;
}
