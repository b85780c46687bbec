#pragma once
// What the GUI tests share: a render device that draws on the CPU device
// and records what it was asked (vertex buffers, draws, scissor, bound
// textures, the object matrix) under a channel order of the test's
// choosing; a system interface that keeps the UI library's log; small file
// writers; and a texture's texels.
#include "image/qixRawBufferImage.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/SystemInterface.h"
#include "tests/viewer/support/ForwardingRenderDevice.h"
#include "viewer/gui/qixvRocketRenderInterface.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"
#include "viewer/render/qixvSoftwareResources.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qixvguitest {

class CountingDevice final : public qixvtest::ForwardingRenderDevice {
 public:
  explicit CountingDevice(const qixvSize& size = {64, 48},
                          std::int32_t colourModel = qixPixelFormat::ModelBGR)
      : ForwardingRenderDevice(size), model(colourModel)
  {
  }

  void SetTexture(qixvTexture* texture) override
  {
    boundTextures.push_back(texture);
    inner.SetTexture(texture);
  }
  qixPixelFormat GetPixelFormat() override
  {
    return {8, 3, qixPixelFormat::PackingBytes, 4, model};
  }
  using ForwardingRenderDevice::CreateTexture;
  using ForwardingRenderDevice::CreateVertexBuffer;
  std::unique_ptr<qixvVertexBuffer> CreateVertexBuffer(const qixvVertex* vertices, std::int32_t count) override
  {
    lastVertices.assign(vertices, vertices + count);
    ++vertexBuffers;
    return inner.CreateVertexBuffer(vertices, count);
  }
  void SetMatrix(std::int32_t index, const qixvMatrix& matrix) override
  {
    if (index == 1) objectMatrix = matrix;
    inner.SetMatrix(index, matrix);
  }
  void SetScissorRect(const qixvRect& rect) override
  {
    scissor = rect;
    inner.SetScissorRect(rect);
  }
  void EnableScissor(bool on) override
  {
    scissorOn = on;
    inner.EnableScissor(on);
  }
  void DrawIndexed(qixvPrimitiveType type, std::int32_t count) override
  {
    indexedDraws.push_back(count);
    inner.DrawIndexed(type, count);
  }
  std::unique_ptr<qixvTexture> CreateTexture(const qixvTextureData& data, std::int32_t usage,
                                             const qixString& name) override
  {
    textureNames.push_back(name);
    return inner.CreateTexture(data, usage, name);
  }

  std::int32_t model;
  std::vector<qixvVertex> lastVertices;
  int vertexBuffers = 0;
  std::vector<std::int32_t> indexedDraws;
  std::vector<qixvTexture*> boundTextures;
  std::vector<qixString> textureNames;
  qixvRect scissor;
  bool scissorOn = false;
  qixvMatrix objectMatrix;
};

// Keeps the UI library's log; time stands still.
class LogKeeper final : public Rocket::Core::SystemInterface {
 public:
  float GetElapsedTime() override { return 0; }
  bool LogMessage(Rocket::Core::Log::Type type, const Rocket::Core::String& message) override
  {
    if (type == Rocket::Core::Log::LT_ERROR) errors.push_back(message);
    return true;
  }
  bool Logged(const std::string& text) const
  {
    for (const auto& e : errors)
      if (e.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> errors;
};

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// An uncompressed TGA: 18-byte header, then rows of blue, green, red (and
// alpha) bytes. pixel(x, y) gives red, green, blue, alpha of the picture's
// row y from the top; rows are stored bottom-up unless topDown.
template <class PixelFn>
std::vector<std::uint8_t> MakeTga(int width, int height, int bitsPerPixel, bool topDown, PixelFn pixel,
                                  std::uint8_t imageType = 2)
{
  std::vector<std::uint8_t> bytes(18, 0);
  bytes[2] = imageType;
  bytes[12] = static_cast<std::uint8_t>(width);
  bytes[13] = static_cast<std::uint8_t>(width >> 8);
  bytes[14] = static_cast<std::uint8_t>(height);
  bytes[15] = static_cast<std::uint8_t>(height >> 8);
  bytes[16] = static_cast<std::uint8_t>(bitsPerPixel);
  bytes[17] = topDown ? 0x20 : 0x00;
  for (int stored = 0; stored < height; ++stored) {
    const int y = topDown ? stored : height - 1 - stored;
    for (int x = 0; x < width; ++x) {
      const std::array<std::uint8_t, 4> c = pixel(x, y);
      bytes.push_back(c[2]);
      bytes.push_back(c[1]);
      bytes.push_back(c[0]);
      if (bitsPerPixel == 32) bytes.push_back(c[3]);
    }
  }
  return bytes;
}

inline qixvRocketTextureHandle* Record(Rocket::Core::TextureHandle handle)
{
  return reinterpret_cast<qixvRocketTextureHandle*>(handle);
}

// Texel (x, y) of a texture of the CPU device as red, green, blue, alpha.
inline std::array<int, 4> Texel(const qixvTexture* texture, int x, int y)
{
  const auto* software = dynamic_cast<const qixvSoftwareTexture*>(texture);
  if (software == nullptr) return {-1, -1, -1, -1};
  const std::uint8_t* p = software->Texel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace qixvguitest
