#pragma once
// A render device that draws on the CPU into memory: the reference against
// which the OpenGL device is checked, and the device of headless tests of
// everything drawn through the interface (scenes, overlays, UI geometry).
//
// It keeps the interface's conventions exactly (see qixvRenderDevice.h):
// triangle lists and strips and line lists through the three matrices,
// depth clipping to 0..1, the viewport and the scissor rectangle, draw modes
// 0 to 4 with the look-up texture and blending, opaque and alpha textures,
// render targets and read-back. Pixel centres are sampled (edges follow the
// top-left rule); textures are filtered bilinearly with clamped edges
// (SetNearestFiltering switches to the nearest texel), the look-up texture
// by its nearest texel, as the OpenGL device does, so that both agree
// within one step per channel.
//
// The back buffer starts transparent black; Present only counts frames.
// Single-threaded like every device.
#include "viewer/render/qixvRenderDevice.h"

#include <vector>

class qixvSoftwareTexture;
class qixvSoftwareRenderTarget;
class qixvSoftwareVertexBuffer;
class qixvSoftwareIndexBuffer;

// Pixels of one target: RGBA bytes, rows top to bottom.
struct qixvSoftwareSurface {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> rgba;

  void Resize(std::int32_t w, std::int32_t h);
  std::uint8_t* At(std::int32_t x, std::int32_t y) { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
  const std::uint8_t* At(std::int32_t x, std::int32_t y) const
  {
    return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  }
};

class qixvSoftwareRenderDevice final : public qixvRenderDevice {
 public:
  // A back buffer of the size (code 8 below 1 x 1).
  explicit qixvSoftwareRenderDevice(const qixvSize& size);
  ~qixvSoftwareRenderDevice() override;

  using qixvRenderDevice::CreateIndexBuffer;
  using qixvRenderDevice::CreateTexture;
  using qixvRenderDevice::CreateVertexBuffer;

  void BeginFrame() override;
  void EndFrame() override {}
  std::int32_t Present() override;
  bool IsDeviceReady() override { return true; }
  void SetLutTexture(qixvTexture* texture) override;
  bool SetGridParameters(bool apply, const qixvFloat4& a, const qixvFloat4& b, const qixvFloat4& c) override;
  // A texture of another device class throws code 8 "not qixvSoftwareTexture".
  void SetTexture(qixvTexture* texture) override;
  qixPixelFormat GetPixelFormat() override;
  std::unique_ptr<qixvVertexBuffer> CreateVertexBuffer(const qixvVertex* vertices, std::int32_t count) override;
  // Null throws code 8 "qixvSoftwareRenderDevice::SetVertexBuffer".
  void SetVertexBuffer(qixvVertexBuffer* buffer) override;
  std::unique_ptr<qixvIndexBuffer> CreateIndexBuffer(const std::uint16_t* indices, std::int32_t count) override;
  // Null throws code 8 "qixvSoftwareRenderDevice::SetIndexBuffer".
  void SetIndexBuffer(qixvIndexBuffer* buffer) override;
  void SetMatrix(std::int32_t index, const qixvMatrix& matrix) override;
  qixvRect GetViewport() override { return m_viewport; }
  void SetViewport(const qixvRect& rect) override { m_viewport = rect; }
  qixvSize GetSize() override { return {m_backBuffer.width, m_backBuffer.height}; }
  void ResizeBuffers(const qixvSize& size) override;
  void SetDrawMode(qixvDrawMode mode, std::uint32_t colour) override;
  void SetScissorRect(const qixvRect& rect) override;
  void EnableScissor(bool on) override { m_scissorOn = on; }
  void Clear(const qixColor& colour) override;
  // Vertices beyond the bound buffer are not drawn; without a bound buffer
  // nothing is drawn.
  void Draw(qixvPrimitiveType type, std::int32_t first, std::int32_t count) override;
  void DrawIndexed(qixvPrimitiveType type, std::int32_t count) override;
  float GetTexelOffset() override { return 0.0f; }
  std::unique_ptr<qixvRenderTarget> CreateRenderTarget(const qixvSize& size) override;
  std::unique_ptr<qixRawBufferImage> ReadBack(const qixvRect& rect) override;
  float GetRefreshRate() override { return 60.0f; }
  std::uint32_t GetVideoMemory() override { return 0; }
  std::unique_ptr<qixvTexture> CreateTexture(const qixvTextureData& data, std::int32_t usage,
                                             const qixString& name) override;

  // Tests and diagnostics.
  // The back buffer's pixel as 0xAARRGGBB (x, y inside the buffer).
  std::uint32_t GetPixel(std::int32_t x, std::int32_t y) const;
  const qixvSoftwareSurface& GetBackBuffer() const { return m_backBuffer; }
  std::int32_t GetPresentCount() const { return m_presents; }
  std::int32_t GetDrawCount() const { return m_draws; }
  std::size_t GetRenderTargetCount() const { return m_targets.size(); }
  // Nearest-texel sampling of textures instead of bilinear filtering.
  void SetNearestFiltering(bool on) { m_nearest = on; }

  // Resources report their end so that nothing of theirs stays bound.
  void Forget(const void* resource);
  // Render targets make themselves current and give the back buffer back.
  void BindTarget(qixvSoftwareRenderTarget* target);

 private:
  // Draws the vertices of the bound buffer in the order given (indices
  // beyond the buffer drop their primitive).
  void DrawVertices(qixvPrimitiveType type, const std::vector<std::uint32_t>& order);
  // The pixels that draws may touch: viewport, target and scissor.
  qixvRect GetDrawArea() const;
  void Write(std::int32_t x, std::int32_t y, const qixvFloat4& colour, bool blend);

  qixvSoftwareSurface m_backBuffer;
  qixvSoftwareSurface* m_surface = nullptr;  // the current target's pixels
  std::vector<qixvSoftwareRenderTarget*> m_targets;
  qixvSoftwareRenderTarget* m_currentTarget = nullptr;

  qixvMatrix m_matrices[3];
  qixvFloat4 m_factor{1.0f, 1.0f, 1.0f, 1.0f};
  qixvFloat4 m_grid[3]{};
  qixvDrawMode m_mode = qixvDrawOpaque;
  qixvRect m_viewport;
  qixvRect m_scissor;
  bool m_scissorOn = false;
  bool m_nearest = false;
  // The texture that draws sample stays bound after SetTexture(null); the
  // current texture decides between vertex colour and texture in mode 3.
  qixvSoftwareTexture* m_boundTexture = nullptr;
  qixvSoftwareTexture* m_currentTexture = nullptr;
  qixvSoftwareTexture* m_lutTexture = nullptr;
  const qixvSoftwareVertexBuffer* m_vertexBuffer = nullptr;
  const qixvSoftwareIndexBuffer* m_indexBuffer = nullptr;
  std::unique_ptr<qixvSoftwareVertexBuffer> m_unitQuad;
  bool m_clearing = false;
  qixvFloat4 m_clearColour{};
  std::int32_t m_presents = 0;
  std::int32_t m_draws = 0;
};

// A graphics root for tests of code that makes its devices through a root:
// outputs from a fixed monitor list, and software devices of a fixed size
// whatever the window (which may be empty).
class qixvSoftwareRoot final : public qixvD3DRoot {
 public:
  explicit qixvSoftwareRoot(std::vector<qixvMonitorInfo> monitors = {{0, 1920, 1080, 0, 0}},
                            const qixvSize& deviceSize = {800, 600})
      : m_monitors(std::move(monitors)), m_deviceSize(deviceSize)
  {
  }

  std::int32_t GetOutputCount() override { return static_cast<std::int32_t>(m_monitors.size()); }
  qixvMonitor GetOutputMonitor(std::int32_t index) override
  {
    return index >= 0 && index < GetOutputCount() ? m_monitors[static_cast<std::size_t>(index)].monitor
                                                  : qixvNoMonitor;
  }
  std::unique_ptr<qixvRenderDevice> CreateRenderDevice(const qixvWindowHandle&) override
  {
    return std::make_unique<qixvSoftwareRenderDevice>(m_deviceSize);
  }
  const std::vector<qixvMonitorInfo>& GetMonitors() const { return m_monitors; }

 private:
  std::vector<qixvMonitorInfo> m_monitors;
  qixvSize m_deviceSize;
};
