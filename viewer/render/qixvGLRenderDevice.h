#pragma once
// The render device over OpenGL 3.3 core on an SDL window.
//
// Callers see the interface's conventions (qixvRenderDevice.h); the device
// alone translates OpenGL's: depth is mapped from 0..1 to -1..1 in the
// vertex shader, and viewport, scissor and read-back rectangles (top-left
// origin) are flipped against the height of the current target.
//
// The eight GLSL programs are read at construction from the "shaders"
// resource folder ($QIX_RESOURCE_DIR/shaders, else beside the program):
// VertexShader.vert and the fragment shaders TextureShader,
// TextureDiffuseShader, TextureFactorShader, TextureLUTShader, ColorShader,
// ClearShader and GridShader (".frag"). Constant block 0 (the three matrices
// and the factor colour, 208 bytes) and block 1 (the grid parameters, 48
// bytes) are std140 uniform blocks at bindings 0 and 1, uploaded at the next
// draw after they changed. Textures are RGBA8 filled from blue-green-red-
// alpha data (opaque ones read alpha 1), sampled bilinearly with clamped
// edges on unit 0; the look-up texture is sampled by nearest texel on unit
// 1. Render targets are RGBA8 framebuffers.
//
// Errors: after each group of OpenGL calls a pending error, or a framebuffer
// that is not complete, throws qixViewException 2054 "label - text" (logged
// unless the context was lost). Construction throws 2054 without a window
// or with an undefined default framebuffer, 2051 without an OpenGL 3.3
// context, and the file layer's error for a missing shader file.
//
// Timing hook (off unless asked for): with QIXV_PRESENT_LOG naming a file,
// each Present first appends one line "<nanoseconds of the real-time clock>
// <FNV-1a hash of the 64 x 64 back-buffer pixels around the centre>" to it,
// so a script can tell when the first frame equal to the settled view was
// shown (bench/viewer/open_to_sharp.sh).
//
// Every operation makes the device's context current first. The context
// may be shared with other OpenGL code (the GUI library's own renderer):
// BeginFrame binds the device's state again, so such code runs before it,
// or BeginFrame is called again after it before the device draws on. Main thread only; resources must be deleted before
// the device.
#include "viewer/render/qixvRenderDevice.h"

#include <cstdio>
#include <vector>

class qixvGLTexture;
class qixvGLRenderTarget;
class qixvGLVertexBuffer;
class qixvGLIndexBuffer;

class qixvGLRenderDevice final : public qixvRenderDevice {
 public:
  explicit qixvGLRenderDevice(const qixvWindowHandle& window);
  ~qixvGLRenderDevice() override;

  using qixvRenderDevice::CreateIndexBuffer;
  using qixvRenderDevice::CreateTexture;
  using qixvRenderDevice::CreateVertexBuffer;

  void BeginFrame() override;
  void EndFrame() override {}
  // Swaps with interval 1; always 0.
  std::int32_t Present() override;
  bool IsDeviceReady() override { return true; }
  void SetLutTexture(qixvTexture* texture) override;
  bool SetGridParameters(bool apply, const qixvFloat4& a, const qixvFloat4& b, const qixvFloat4& c) override;
  // A texture of another class throws code 8 "not qixvGLTexture".
  void SetTexture(qixvTexture* texture) override;
  void SetNearestSampling(bool on) override;
  qixPixelFormat GetPixelFormat() override;
  std::unique_ptr<qixvVertexBuffer> CreateVertexBuffer(const qixvVertex* vertices, std::int32_t count) override;
  // Null throws code 8 "qixvGLRenderDevice::SetVertexBuffer".
  void SetVertexBuffer(qixvVertexBuffer* buffer) override;
  std::unique_ptr<qixvIndexBuffer> CreateIndexBuffer(const std::uint16_t* indices, std::int32_t count) override;
  // Null throws code 8 "qixvGLRenderDevice::SetIndexBuffer".
  void SetIndexBuffer(qixvIndexBuffer* buffer) override;
  void SetMatrix(std::int32_t index, const qixvMatrix& matrix) override;
  qixvRect GetViewport() override { return m_viewport; }
  void SetViewport(const qixvRect& rect) override;
  qixvSize GetSize() override { return m_size; }
  void ResizeBuffers(const qixvSize& size) override;
  void SetDrawMode(qixvDrawMode mode, std::uint32_t colour) override;
  void SetScissorRect(const qixvRect& rect) override;
  void EnableScissor(bool on) override;
  void Clear(const qixColor& colour) override;
  void Draw(qixvPrimitiveType type, std::int32_t first, std::int32_t count) override;
  void DrawIndexed(qixvPrimitiveType type, std::int32_t count) override;
  float GetTexelOffset() override { return 0.0f; }
  std::unique_ptr<qixvRenderTarget> CreateRenderTarget(const qixvSize& size) override;
  std::unique_ptr<qixRawBufferImage> ReadBack(const qixvRect& rect) override;
  float GetRefreshRate() override { return 60.0f; }
  // From GL_NVX_gpu_memory_info or GL_ATI_meminfo, else 0; asked once.
  std::uint32_t GetVideoMemory() override;
  std::unique_ptr<qixvTexture> CreateTexture(const qixvTextureData& data, std::int32_t usage,
                                             const qixString& name) override;

  // For the resources of this device.
  void MakeCurrent();
  // Resources report their end so that nothing of theirs stays recorded.
  void Forget(const void* resource);
  void ForgetTexture(const void* texture, unsigned name);
  // A render target becomes the target (null: the back buffer) with a
  // viewport over its whole size.
  void BindTarget(qixvGLRenderTarget* target);
  std::size_t GetRenderTargetCount() const { return m_targets.size(); }
  // Whether the driver offers the extension.
  bool HasExtension(const char* name) const;

  // Frame counting, for the frame benchmarks (off unless switched on): an
  // occlusion query runs from a frame's first BeginFrame to its Present
  // (render targets drawn in between included), and the device's draws are
  // counted; Present waits for the query's result. GetLastFrameCounts holds
  // the last presented frame's numbers.
  struct FrameCounts {
    std::uint64_t samples = 0;  // fragments that reached a target
    std::int64_t draws = 0;     // draw calls, viewport clears included
  };
  void SetFrameCounting(bool on);
  const FrameCounts& GetLastFrameCounts() const { return m_lastCounts; }

 private:
  enum Program { kTexture, kDiffuse, kFactor, kLut, kColour, kClear, kGrid, kProgramCount };

  void CreateContext(const qixvWindowHandle& window);
  void CreatePrograms();
  void CreatePipeline();
  void Release();
  void ApplyState();
  void RestoreState();
  void UseProgram(int program);
  void ApplyViewport();
  void ApplyScissor();
  std::int32_t TargetHeight() const;

  void LogPresentedFrame();

  SDL_Window* m_window = nullptr;
  std::FILE* m_presentLog = nullptr;
  void* m_context = nullptr;
  bool m_ownsContext = false;
  qixvSize m_size;
  std::vector<qixString> m_extensions;

  unsigned m_programs[kProgramCount] = {};
  int m_currentProgram = -1;
  // Bilinear for images on unit 0, nearest for the look-up texture on
  // unit 1, nearest for images drawn texel for pixel (SetNearestSampling).
  unsigned m_samplers[3] = {};
  bool m_nearest = false;
  unsigned m_constantBuffers[2] = {};
  unsigned m_vertexArray = 0;

  // The two constant blocks as the shaders read them, and the clear block.
  alignas(16) float m_block0[52] = {};
  alignas(16) float m_block1[12] = {};
  alignas(16) float m_clearBlock[52] = {};
  bool m_block0Changed = true;
  bool m_block1Changed = true;

  qixvDrawMode m_mode = qixvDrawOpaque;
  // The blend function set: written alpha the source's, gathered (in a
  // render target), or a premultiplied layer's.
  enum BlendFunction { kSourceAlpha, kLayerAlpha, kPremultiplied };
  BlendFunction m_blendFunction = kSourceAlpha;
  const qixvGLTexture* m_currentTexture = nullptr;
  bool m_lookUp = false;
  unsigned m_textureName = 0;  // bound to unit 0
  unsigned m_lutName = 0;      // bound to unit 1
  const void* m_vertexBuffer = nullptr;
  const void* m_indexBuffer = nullptr;
  std::vector<qixvGLRenderTarget*> m_targets;
  qixvGLRenderTarget* m_currentTarget = nullptr;
  qixvRect m_viewport;
  qixvRect m_scissor;
  bool m_scissorOn = false;
  std::unique_ptr<qixvVertexBuffer> m_unitQuad;

  bool m_counting = false;
  bool m_queryActive = false;
  unsigned m_sampleQuery = 0;
  FrameCounts m_counts;
  FrameCounts m_lastCounts;
};
