/*
 * Stands in for a real renderer by accepting its calls and turning them into tallies. Creation
 * calls hand back objects that keep no vertex, index or pixel data, and draw calls add to one set
 * of counters owned by the device. Textures write to those same counters through a reference, so
 * later updates are tallied beside the uploads made at creation. Nothing here resets the counters:
 * they add up over frames until a caller clears them.
 */
#pragma once
// A render device that draws nothing: it keeps the state a caller sets,
// counts draw calls, the vertices and indices they use and the texture
// uploads, and owns no pixels. With it a frame benchmark measures what the
// caller does on the main thread, without the cost of rasterising.
#include "foundation/qixException.h"
#include "image/qixRawBufferImage.h"
#include "viewer/render/qixvRenderDevice.h"

#include <cstdint>
#include <memory>

namespace qixvbench {

struct RenderCounts {
  std::int64_t draws = 0;
  // Grows by the count passed to each draw: one indexed draw with a count of 6 adds 6 here and 1
  // to draws.
  std::int64_t primitives = 0;  // vertices or indices drawn
  std::int64_t clears = 0;
  std::int64_t textureUploads = 0;  // created or updated textures
  std::int64_t uploadedBytes = 0;
  std::int64_t buffers = 0;  // vertex and index buffers made
};

class CountingRenderDevice final : public qixvRenderDevice {
 public:
  explicit CountingRenderDevice(const qixvSize& size) : m_size(size), m_viewport{0, 0, size.width, size.height} {}

  using qixvRenderDevice::CreateIndexBuffer;
  using qixvRenderDevice::CreateTexture;
  using qixvRenderDevice::CreateVertexBuffer;

  const RenderCounts& GetCounts() const { return m_counts; }
  // The writable form lets a caller assign a fresh RenderCounts between measurements.
  RenderCounts& GetCounts() { return m_counts; }

  // Drops any viewport set earlier, so a caller that wants its own must set it after this call.
  void BeginFrame() override { m_viewport = {0, 0, m_size.width, m_size.height}; }
  void EndFrame() override {}
  std::int32_t Present() override { return 0; }
  bool IsDeviceReady() override { return true; }
  void SetLutTexture(qixvTexture*) override {}
  void SetTexture(qixvTexture*) override {}
  qixPixelFormat GetPixelFormat() override { return {8, 3, qixPixelFormat::PackingBytes, 4, qixPixelFormat::ModelBGR}; }
  std::unique_ptr<qixvVertexBuffer> CreateVertexBuffer(const qixvVertex*, std::int32_t) override
  {
    ++m_counts.buffers;
    return std::make_unique<Buffer>();
  }
  void SetVertexBuffer(qixvVertexBuffer*) override {}
  std::unique_ptr<qixvIndexBuffer> CreateIndexBuffer(const std::uint16_t*, std::int32_t) override
  {
    ++m_counts.buffers;
    return std::make_unique<Indices>();
  }
  void SetIndexBuffer(qixvIndexBuffer*) override {}
  void SetMatrix(std::int32_t, const qixvMatrix&) override {}
  qixvRect GetViewport() override { return m_viewport; }
  void SetViewport(const qixvRect& rect) override { m_viewport = rect; }
  qixvSize GetSize() override { return m_size; }
  // The viewport keeps its old extent until the next BeginFrame takes up the new size.
  void ResizeBuffers(const qixvSize& size) override { m_size = size; }
  void SetDrawMode(qixvDrawMode, std::uint32_t) override {}
  void SetScissorRect(const qixvRect&) override {}
  void EnableScissor(bool) override {}
  void Clear(const qixColor&) override { ++m_counts.clears; }
  void Draw(qixvPrimitiveType type, std::int32_t, std::int32_t count) override
  {
    // Checked before counting, so a type rejected by an exception leaves both counters unchanged.
    CheckPrimitiveType(type);
    ++m_counts.draws;
    m_counts.primitives += count;
  }
  void DrawIndexed(qixvPrimitiveType type, std::int32_t count) override
  {
    CheckPrimitiveType(type);
    ++m_counts.draws;
    m_counts.primitives += count;
  }
  float GetTexelOffset() override { return 0.0f; }
  std::unique_ptr<qixvRenderTarget> CreateRenderTarget(const qixvSize& size) override
  {
    return std::make_unique<Target>(size);
  }
  std::unique_ptr<qixRawBufferImage> ReadBack(const qixvRect&) override
  {
    return std::make_unique<qixRawBufferImage>(
        qixSize{m_size.width, m_size.height}, qixPixelFormat{8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB});
  }
  float GetRefreshRate() override { return 60.0f; }
  std::uint32_t GetVideoMemory() override { return 0; }
  std::unique_ptr<qixvTexture> CreateTexture(const qixvTextureData& data, std::int32_t usage,
                                             const qixString&) override
  {
    auto texture = std::make_unique<Texture>(data.width, data.height, usage, m_counts);
    texture->SetDevice(this);
    // Counted here because the Texture constructor counts nothing; if creating the texture throws,
    // no upload is recorded.
    Count(data);
    return texture;
  }

 private:
  void Count(const qixvTextureData& data)
  {
    ++m_counts.textureUploads;
    // Charges four bytes a pixel whatever the data's format: 256 x 256 adds 262,144. The cast
    // comes first so that the whole product is computed in 64 bits; 32768 x 32768 x 4 would not
    // fit in 32.
    m_counts.uploadedBytes += static_cast<std::int64_t>(data.width) * data.height * 4;
  }

  class Texture final : public qixvTexture {
   public:
    Texture(std::int32_t width, std::int32_t height, std::int32_t usage, RenderCounts& counts)
        : qixvTexture(width, height, usage), m_counts(counts)
    {
    }
    void Update(const qixvTextureData& data) override
    {
      // Only a replacement of exactly the same size is accepted; a mismatch throws before either
      // counter changes.
      if (data.width != GetWidth() || data.height != GetHeight())
        throw qixViewException(8, "texture size does not match");
      ++m_counts.textureUploads;
      m_counts.uploadedBytes += static_cast<std::int64_t>(data.width) * data.height * 4;
    }

   private:
    // Refers to the device's own counters, so the device must outlive every texture that may still
    // be updated.
    RenderCounts& m_counts;
  };
  class Buffer final : public qixvVertexBuffer {};
  class Indices final : public qixvIndexBuffer {};
  // Remembers only its size, which ReadBack uses for the image; Begin and End redirect nothing, so
  // draws between them land in the device's ordinary totals.
  class Target final : public qixvRenderTarget {
   public:
    explicit Target(const qixvSize& size) : m_size(size) {}
    void Begin() override {}
    void End() override {}
    std::unique_ptr<qixRawBufferImage> ReadBack() override
    {
      return std::make_unique<qixRawBufferImage>(
          qixSize{m_size.width, m_size.height},
          qixPixelFormat{8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB});
    }

   private:
    qixvSize m_size;
  };

  qixvSize m_size;
  qixvRect m_viewport;
  RenderCounts m_counts;
};

}  // namespace qixvbench
