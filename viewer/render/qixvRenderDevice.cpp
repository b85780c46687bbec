/*
 * Supplies the parts of a render device that need no graphics system: matrix building, texture
 * pixel preparation, and vertex, clamping and colour helpers. Look-up tables, images and TGA bytes
 * take one path: the input is checked, turned into unpadded four-byte pixels in a qixvTextureData,
 * handed to the virtual CreateTexture of the concrete device, and the new texture is then told its
 * device. TGA input passes through an extra red-first stage, which CreateTextureFromRgba reorders
 * for the device. The only shared mutable state is the counter that numbers devices.
 */
#include "viewer/render/qixvRenderDevice.h"

#include "files/qixFile.h"
#include "foundation/qixException.h"
#include "image/qixImage.h"
#include "image/qixLut.h"
#include "image/qixRawBufferImage.h"

#include <cmath>
#include <cstring>

// Starts at 0 and is incremented before use, so the first device gets 1. Being atomic, it gives
// distinct numbers even to devices constructed at the same time.
std::atomic<std::int32_t> qixvRenderDevice::s_deviceCounter{0};

qixvSize ShrinkSize(const qixvSize& size, std::int32_t n)
{
  return {size.width - n, size.height - n};
}

// ---------------------------------------------------------------- matrices

qixvMatrix qixvMatrix::Translation(float x, float y, float z)
{
  qixvMatrix result;
  // Transform multiplies this row by p[3], so a point with w = 1 is moved and a vector with w = 0
  // is not.
  result.At(3, 0) = x;
  result.At(3, 1) = y;
  result.At(3, 2) = z;
  return result;
}

qixvMatrix qixvMatrix::Scaling(float x, float y, float z)
{
  qixvMatrix result;
  result.At(0, 0) = x;
  result.At(1, 1) = y;
  result.At(2, 2) = z;
  return result;
}

qixvMatrix qixvMatrix::RotationZ(float radians)
{
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  qixvMatrix result;
  result.At(0, 0) = c;
  // The sine sits in row 0 because points are row vectors: a quarter turn takes (1, 0) to (0, 1).
  // Swapping the two signs would turn the other way.
  result.At(0, 1) = s;
  result.At(1, 0) = -s;
  result.At(1, 1) = c;
  return result;
}

qixvMatrix qixvMatrix::UnitProjection()
{
  qixvMatrix result;
  // Gives x' = 2x - 1 and y' = 1 - 2y, so (0, 0) lands on (-1, 1), the top left, and (1, 1) on (1,
  // -1). The negative y scale is what turns y-down input into y-up projected space.
  result.At(0, 0) = 2.0f;
  result.At(1, 1) = -2.0f;
  result.At(2, 2) = 0.5f;
  result.At(3, 0) = -1.0f;
  result.At(3, 1) = 1.0f;
  result.At(3, 2) = 0.5f;
  return result;
}

qixvMatrix qixvMatrix::PixelProjection(float width, float height)
{
  qixvMatrix result;
  // For 800 x 600, the pixel position (400, 300) lands on (0, 0), the centre. Width and height are
  // divisors and must not be zero.
  result.At(0, 0) = 2.0f / width;
  result.At(1, 1) = -2.0f / height;
  result.At(2, 2) = 0.5f;
  result.At(3, 0) = -1.0f;
  result.At(3, 1) = 1.0f;
  result.At(3, 2) = 0.5f;
  return result;
}

qixvMatrix qixvMatrix::Transposed() const
{
  qixvMatrix result;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      result.At(column, row) = At(row, column);
  return result;
}

qixvFloat4 qixvMatrix::Transform(const qixvFloat4& p) const
{
  // The result keeps its w; there is no division by it.
  qixvFloat4 result{};
  for (int column = 0; column < 4; ++column)
    result[column] = p[0] * At(0, column) + p[1] * At(1, column) + p[2] * At(2, column) + p[3] * At(3, column);
  return result;
}

qixvMatrix operator*(const qixvMatrix& a, const qixvMatrix& b)
{
  qixvMatrix result;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) {
      float sum = 0.0f;
      // Order matters: Translation(10, 0) * Scaling(2, 1) takes x = 1 to 22, the reverse product
      // takes it to 12.
      for (int k = 0; k < 4; ++k)
        sum += a.At(row, k) * b.At(k, column);
      result.At(row, column) = sum;
    }
  return result;
}

// ---------------------------------------------------------------- texture data

qixvTextureData::qixvTextureData(std::int32_t width_, std::int32_t height_, std::int32_t alpha_)
    : width(width_), height(height_), alpha(alpha_)
{
  // Must come before the allocation, where a negative size cast to unsigned would become enormous.
  // Zero sizes pass.
  if (width < 0 || height < 0)
    throw qixViewException(8, FormatString("qixvTextureData - invalid size %dx%d", width, height));
  // Widened before multiplying: 40000 x 40000 x 4 is 6.4 billion bytes and would not fit in 32
  // bits.
  pixels.Allocate(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u, "texture data");
  pixels.SetName("texture data");
}

// ---------------------------------------------------------------- device base

qixvRenderDevice::qixvRenderDevice() : m_deviceNumber(++s_deviceCounter)
{
}

std::unique_ptr<qixvTexture> qixvRenderDevice::CreateLutTexture(const qixLut& lut)
{
  // The loop below reads exactly 256 single bytes from each channel, so this check is what bounds
  // it.
  if (lut.GetEntries() != 256 || lut.GetOutputBytes() != 1)
    throw qixViewException(8, "qixvRenderDevice::CreateLutTexture - the table must have 8-bit entries");
  qixvTextureData data(256, 1, 0);
  std::uint8_t* pixel = data.pixels.GetData();
  const std::uint8_t* red = lut.GetRed().GetData();
  const std::uint8_t* green = lut.GetGreen().GetData();
  const std::uint8_t* blue = lut.GetBlue().GetData();
  for (int i = 0; i < 256; ++i, pixel += 4) {
    pixel[0] = blue[i];
    pixel[1] = green[i];
    pixel[2] = red[i];
    pixel[3] = 255;
  }
  std::unique_ptr<qixvTexture> texture = CreateTexture(data, 0, "LUTTexture");
  texture->SetDevice(this);
  return texture;
}

bool qixvRenderDevice::SetGridParameters(bool, const qixvFloat4&, const qixvFloat4&, const qixvFloat4&)
{
  return false;
}

std::unique_ptr<qixvTexture> qixvRenderDevice::CreateTexture(qixImage& image)
{
  qixvTextureData data = MakeTextureData(image);
  std::unique_ptr<qixvTexture> texture = CreateTexture(data, 0, "CreateTexture(qixImage)");
  texture->SetDevice(this);
  return texture;
}

qixvTextureData qixvRenderDevice::MakeTextureData(qixImage& image)
{
  if (!image.IsInitialised())
    throw qixViewException(8, "qixvRenderDevice::CreateTexture - source image not initialised");
  const qixPixelFormat own = GetPixelFormat();
  // The two formats differ only in their fourth value, 0 and 4. Both carry the device's own colour
  // model, so the copy already has the device's channel order and the loop below moves bytes
  // without swapping.
  const qixPixelFormat lowest{8, 3, qixPixelFormat::PackingBytes, 0, own.colourModel};
  const qixPixelFormat highest{8, 3, qixPixelFormat::PackingBytes, 4, own.colourModel};
  const qixRawImageRef copy = image.CreateRawCopy({qixPixelFormatRange{lowest, highest}}, qixEmptyOptions);
  qixRawBufferImage& raw = copy.Get();
  std::int32_t width = 0, height = 0;
  raw.GetPixelDimensions(width, height);
  const std::int32_t rowStep = raw.GetRowStep();
  const std::uint8_t* source = raw.GetBuffer().GetData();
  qixvTextureData data(width, height, 0);
  std::uint8_t* target = data.pixels.GetData();
  // Rows of the copy are padded to its alignment; texture rows are not.
  for (std::int32_t y = 0; y < height; ++y) {
    // Each row is located afresh from the row step. With width 5 and a step of 16, row 2 is read
    // from byte 32 while the target has reached byte 40.
    const std::uint8_t* in = source + static_cast<std::int64_t>(y) * rowStep;
    for (std::int32_t x = 0; x < width; ++x, in += 3, target += 4) {
      target[0] = in[0];
      target[1] = in[1];
      target[2] = in[2];
      target[3] = 255;
    }
  }
  return data;
}

std::unique_ptr<qixvTexture> qixvRenderDevice::CreateTgaTexture(const qixString& filename)
{
  qixLocalFile file{qixFilename(filename)};
  const qixBuffer bytes = file.OpenRead().ReadBuffer("TGA buffer");
  return CreateTgaTexture(bytes);
}

namespace {

// Assembles the value byte by byte, so neither the host's byte order nor the pointer's alignment
// matters: 0x20, 0x03 gives 800.
std::uint16_t ReadLe16(const std::uint8_t* p)
{
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

std::unique_ptr<qixvTexture> qixvRenderDevice::CreateTgaTexture(const qixBuffer& file)
{
  constexpr std::uint32_t kHeaderSize = 18;
  const std::uint8_t* bytes = file.GetData();
  // Guards the header reads below, which reach up to byte 17.
  if (bytes == nullptr || file.GetSize() < kHeaderSize) return nullptr;
  // Uncompressed true colour of 24 or 32 bits only.
  const int bytesPerPixel = bytes[16] / 8;
  if (bytes[2] != 2 || (bytes[16] != 24 && bytes[16] != 32)) return nullptr;
  // Going through a signed 16-bit value turns sizes above 32767 negative, so a stored 40000
  // becomes -25536 and is refused below.
  const std::int32_t width = static_cast<std::int16_t>(ReadLe16(bytes + 12));
  const std::int32_t height = static_cast<std::int16_t>(ReadLe16(bytes + 14));
  if (width <= 0 || height <= 0) return nullptr;
  // This bit set means the top row is stored first; otherwise the rows run bottom to top.
  const bool topDown = (bytes[17] & 0x20) != 0;
  // Pixels follow the image identifier and any colour map the header
  // announces (true-colour files rarely carry one, but may).
  const std::uint64_t colourMapBytes =
      bytes[1] != 0 ? static_cast<std::uint64_t>(ReadLe16(bytes + 5)) * ((bytes[7] + 7u) / 8u) : 0;
  // Colour map entries are rounded up to whole bytes: a 10-byte identifier and 256 entries of 15
  // bits give 18 + 10 + 512 = 540.
  const std::uint64_t start = kHeaderSize + bytes[0] + colourMapBytes;
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * bytesPerPixel;
  // Every later pixel read relies on this check. Bytes after the last row are allowed and ignored.
  if (start + rowBytes * static_cast<std::uint64_t>(height) > file.GetSize()) return nullptr;

  qixBuffer rgba(static_cast<std::uint64_t>(width) * height * 4u, "Texture buffer");
  std::uint8_t* target = rgba.GetData();
  for (std::int32_t y = 0; y < height; ++y) {
    // In a bottom-up file of height 3, output row 0 comes from stored row 2.
    const std::int32_t storedRow = topDown ? y : height - 1 - y;
    const std::uint8_t* in = bytes + start + rowBytes * static_cast<std::uint64_t>(storedRow);
    for (std::int32_t x = 0; x < width; ++x, in += bytesPerPixel, target += 4) {
      // TGA pixels are stored blue first, while CreateTextureFromRgba expects red first.
      target[0] = in[2];
      target[1] = in[1];
      target[2] = in[0];
      target[3] = bytesPerPixel == 4 ? in[3] : 255;
    }
  }
  // Alpha is passed as 1 for 24-bit files too; they still draw opaque because their fourth byte
  // was filled with 255.
  return CreateTextureFromRgba(rgba.GetData(), width, height, 1, "TGATexture");
}

std::unique_ptr<qixvTexture> qixvRenderDevice::CreateTextureFromRgba(const std::uint8_t* rgba, std::int32_t width,
                                                                   std::int32_t height, std::int32_t alpha,
                                                                   const qixString& name)
{
  qixvTextureData data(width, height, alpha);
  // Any colour model other than ModelRGB is treated as blue first.
  const bool redFirst = GetPixelFormat().colourModel == qixPixelFormat::ModelRGB;
  std::uint8_t* target = data.pixels.GetData();
  const std::int64_t count = static_cast<std::int64_t>(width) * height;
  for (std::int64_t i = 0; i < count; ++i, rgba += 4, target += 4) {
    target[0] = redFirst ? rgba[0] : rgba[2];
    target[1] = rgba[1];
    target[2] = redFirst ? rgba[2] : rgba[0];
    target[3] = rgba[3];
  }
  std::unique_ptr<qixvTexture> texture = CreateTexture(data, 0, name);
  texture->SetDevice(this);
  return texture;
}

std::unique_ptr<qixvVertexBuffer> qixvRenderDevice::CreateVertexBuffer(const std::vector<qixvVertex>& vertices)
{
  return CreateVertexBuffer(vertices.data(), static_cast<std::int32_t>(vertices.size()));
}

std::unique_ptr<qixvIndexBuffer> qixvRenderDevice::CreateIndexBuffer(const std::vector<std::uint16_t>& indices)
{
  return CreateIndexBuffer(indices.data(), static_cast<std::int32_t>(indices.size()));
}

qixvRect qixvRenderDevice::ClampToSize(const qixvRect& rect, const qixvSize& size)
{
  // Edges are clamped separately, so a rectangle wholly outside collapses: left 120 and right 150
  // against a width of 100 both become 100, leaving width 0.
  auto clamp = [](std::int32_t value, std::int32_t limit) { return value < 0 ? 0 : (value > limit ? limit : value); };
  return {clamp(rect.left, size.width), clamp(rect.top, size.height), clamp(rect.right, size.width),
          clamp(rect.bottom, size.height)};
}

void qixvRenderDevice::CheckPrimitiveType(qixvPrimitiveType type)
{
  // The enum has a fixed integer type, so a cast can bring in values that name no enumerator.
  if (type != qixvTriangleList && type != qixvTriangleStrip && type != qixvLineList)
    throw qixViewException(8, "invalid primitive type");
}

qixvFloat4 qixvRenderDevice::UnpackColour(std::uint32_t colour)
{
  // For example, 0x80FF0000 gives red 1, green 0, blue 0 and alpha 128 / 255, about 0.502.
  return {static_cast<float>((colour >> 16) & 0xFFu) / 255.0f, static_cast<float>((colour >> 8) & 0xFFu) / 255.0f,
          static_cast<float>(colour & 0xFFu) / 255.0f, static_cast<float>((colour >> 24) & 0xFFu) / 255.0f};
}

// ---------------------------------------------------------------- quads

namespace {

bool IsPositive(const qixvRectF& rect)
{
  return rect.right - rect.left > 0.0f && rect.bottom - rect.top > 0.0f;
}

constexpr qixvRectF kWholeTexture{0.0f, 0.0f, 1.0f, 1.0f};

}  // namespace

std::array<qixvVertex, 4> qixvRenderDevice::MakeQuadVertices(const qixvRectF& rect, const qixvRectF& textureRect)
{
  // A mirrored rectangle such as {0, 1, 1, 0} has negative height, so it too is replaced by the
  // whole texture, unflipped.
  const qixvRectF& t = IsPositive(textureRect) ? textureRect : kWholeTexture;
  // White leaves the texture's colours unchanged in modes that multiply by the vertex colour.
  constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
  // As a strip this makes triangles 0-1-2 and 1-2-3, sharing the diagonal from left-bottom to
  // right-top. Reordering the corners would break the quad.
  return {{
      {rect.left, rect.top, 1.0f, kWhite, t.left, t.top},
      {rect.left, rect.bottom, 1.0f, kWhite, t.left, t.bottom},
      {rect.right, rect.top, 1.0f, kWhite, t.right, t.top},
      {rect.right, rect.bottom, 1.0f, kWhite, t.right, t.bottom},
  }};
}

std::vector<qixvVertex> qixvRenderDevice::MakeQuadListVertices(const std::vector<qixvRectF>& rects,
                                                               const std::vector<qixvRectF>& textureRects)
{
  std::vector<qixvVertex> vertices;
  vertices.reserve(rects.size() * 4);
  for (std::size_t i = 0; i < rects.size(); ++i) {
    // Surplus texture rectangles are ignored. Quad i fills vertices 4i to 4i + 3, so 16-bit
    // indices can reach the first 16384 quads.
    const qixvRectF textureRect = i < textureRects.size() ? textureRects[i] : kWholeTexture;
    const std::array<qixvVertex, 4> quad = MakeQuadVertices(rects[i], textureRect);
    vertices.insert(vertices.end(), quad.begin(), quad.end());
  }
  return vertices;
}
