#pragma once
// A render device that hands every call to a CPU device of its own
// (`inner`), for tests that watch what reaches the device: a test's device
// derives from it and overrides the calls it records, calling on to this
// one. It is always ready, has no texel offset, no video memory and 60
// frames a second; grid parameters and table textures take the device's
// defaults unless a test forwards them too.
#include "image/qixRawBufferImage.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <cstdint>
#include <memory>

namespace qixvtest {

class ForwardingRenderDevice : public qixvRenderDevice {
 public:
  explicit ForwardingRenderDevice(const qixvSize& size) : inner(size) {}

  using qixvRenderDevice::CreateIndexBuffer;
  using qixvRenderDevice::CreateTexture;
  using qixvRenderDevice::CreateVertexBuffer;

  void BeginFrame() override { inner.BeginFrame(); }
  void EndFrame() override { inner.EndFrame(); }
  std::int32_t Present() override { return inner.Present(); }
  bool IsDeviceReady() override { return true; }
  void SetLutTexture(qixvTexture* texture) override { inner.SetLutTexture(texture); }
  void SetTexture(qixvTexture* texture) override { inner.SetTexture(texture); }
  qixPixelFormat GetPixelFormat() override { return inner.GetPixelFormat(); }
  std::unique_ptr<qixvVertexBuffer> CreateVertexBuffer(const qixvVertex* vertices, std::int32_t count) override
  {
    return inner.CreateVertexBuffer(vertices, count);
  }
  void SetVertexBuffer(qixvVertexBuffer* buffer) override { inner.SetVertexBuffer(buffer); }
  std::unique_ptr<qixvIndexBuffer> CreateIndexBuffer(const std::uint16_t* indices, std::int32_t count) override
  {
    return inner.CreateIndexBuffer(indices, count);
  }
  void SetIndexBuffer(qixvIndexBuffer* buffer) override { inner.SetIndexBuffer(buffer); }
  void SetMatrix(std::int32_t index, const qixvMatrix& matrix) override { inner.SetMatrix(index, matrix); }
  qixvRect GetViewport() override { return inner.GetViewport(); }
  void SetViewport(const qixvRect& rect) override { inner.SetViewport(rect); }
  qixvSize GetSize() override { return inner.GetSize(); }
  void ResizeBuffers(const qixvSize& size) override { inner.ResizeBuffers(size); }
  void SetDrawMode(qixvDrawMode mode, std::uint32_t colour) override { inner.SetDrawMode(mode, colour); }
  void SetScissorRect(const qixvRect& rect) override { inner.SetScissorRect(rect); }
  void EnableScissor(bool on) override { inner.EnableScissor(on); }
  void Clear(const qixColor& colour) override { inner.Clear(colour); }
  void Draw(qixvPrimitiveType type, std::int32_t first, std::int32_t count) override
  {
    inner.Draw(type, first, count);
  }
  void DrawIndexed(qixvPrimitiveType type, std::int32_t count) override { inner.DrawIndexed(type, count); }
  float GetTexelOffset() override { return 0.0f; }
  std::unique_ptr<qixvRenderTarget> CreateRenderTarget(const qixvSize& size) override
  {
    return inner.CreateRenderTarget(size);
  }
  std::unique_ptr<qixRawBufferImage> ReadBack(const qixvRect& rect) override { return inner.ReadBack(rect); }
  float GetRefreshRate() override { return 60.0f; }
  std::uint32_t GetVideoMemory() override { return 0; }
  std::unique_ptr<qixvTexture> CreateTexture(const qixvTextureData& data, std::int32_t usage,
                                             const qixString& name) override
  {
    return inner.CreateTexture(data, usage, name);
  }

  qixvSoftwareRenderDevice inner;
};

}  // namespace qixvtest
