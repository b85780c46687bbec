#pragma once
// The render device: the one abstract drawing interface of a viewer window,
// its resources (textures, render targets, vertex and index buffers), the
// value types of all drawing, and the graphics root that makes one device
// per window.
//
// Conventions every implementation keeps, whatever the graphics system
// under it:
//   - Vertices are 2-D or 3-D points with one fixed format (qixvVertex);
//     there is no depth buffer. A point p is drawn at
//     p x matrix 1 (object) x matrix 2 (view) x matrix 0 (projection), with
//     row vectors (a translation stands in the fourth row). Depth after
//     projection runs from 0 (near) to 1 (far).
//   - Projected x = -1 is the viewport's left edge and y = +1 its top edge.
//     Viewport, scissor and read-back rectangles are pixels from the top
//     left of the target, x right and y down.
//   - Texture coordinate (0, 0) is the top-left corner of the first pixel
//     row of the data; pixel centres sit at half-integer coordinates
//     (GetTexelOffset answers 0).
//   - Colours in vertices are 0xAARRGGBB; texture pixels come in the
//     device's pixel format (GetPixelFormat: blue, green, red, alpha).
//
// Ownership: the caller of every creating operation owns what it gets and
// must delete resources before the device that made them.
//
// Threads: a device, its resources and every draw belong to the thread that
// made the device (the main thread). Workers prepare qixvTextureData or
// images only.
//
// Errors: graphics-system failures are qixViewException 2054 ("label - text");
// refused arguments are code 8 (texts at each operation).
#include "foundation/qixBuffer.h"
#include "foundation/qixString.h"
#include "image/qixPixelFormat.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class qixColor;
class qixImage;
class qixLut;
class qixRawBufferImage;
struct SDL_Window;

// The only vertex format: 24 bytes, no gaps.
struct qixvVertex {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;            // quads of the helpers use 1.0, the UI 0.0
  std::uint32_t colour = 0;  // 0xAARRGGBB (bytes in memory: blue, green, red, alpha)
  float u = 0.0f;            // 0 at the texture's left edge
  float v = 0.0f;            // 0 at the texture's top edge
};
static_assert(sizeof(qixvVertex) == 24, "qixvVertex must be 24 bytes");

// Values outside 0..2 are refused by Draw and DrawIndexed (code 8).
enum qixvPrimitiveType : std::int32_t {
  qixvTriangleList = 0,
  qixvTriangleStrip = 1,
  qixvLineList = 2,
};

// What a draw puts on the target. "Blended" means colour = source x source
// alpha + destination x (1 - source alpha), written alpha = source alpha on
// the window's back buffer and source alpha + destination alpha x (1 -
// source alpha) in a render target: a target cleared to transparent black
// and drawn on then holds what the draws would have put on any picture,
// premultiplied by its alpha (a layer for qixvDrawPremultiplied).
// Any other value draws like qixvDrawOpaque.
enum qixvDrawMode : std::int32_t {
  qixvDrawOpaque = 0,   // no blending: the texture, through the look-up texture when one is set
  qixvDrawTexture = 1,  // blended: the texture
  qixvDrawFactor = 2,   // blended: the texture x the factor colour
  qixvDrawDiffuse = 3,  // blended: vertex colour x texture, or the vertex colour when none is bound
  qixvDrawGrid = 4,     // blended: the grid pattern of SetGridParameters
  // A premultiplied layer over the target: colour = texture + destination
  // x (1 - texture alpha), alpha likewise.
  qixvDrawPremultiplied = 5,
};

// An integer rectangle; width right - left, height bottom - top.
struct qixvRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  std::int32_t Width() const { return right - left; }
  std::int32_t Height() const { return bottom - top; }
  bool operator==(const qixvRect&) const = default;
};

struct qixvSize {
  std::int32_t width = 0;
  std::int32_t height = 0;

  bool operator==(const qixvSize&) const = default;
};

// {width - n, height - n}, with no check against going below zero.
qixvSize ShrinkSize(const qixvSize& size, std::int32_t n);

// Four floats {left, top, right, bottom}: a quad or a texture rectangle.
struct qixvRectF {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;

  bool operator==(const qixvRectF&) const = default;
};

// Four floats: a grid parameter or a point (x, y, z, w).
using qixvFloat4 = std::array<float, 4>;

// 16 floats, row by row, in the row-vector convention: a point is a row
// vector multiplied on the left (p' = p x M), so a translation stands in the
// fourth row and A * B applies A first, then B.
struct qixvMatrix {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  float& At(int row, int column) { return m[row * 4 + column]; }
  float At(int row, int column) const { return m[row * 4 + column]; }

  static qixvMatrix Identity() { return qixvMatrix(); }
  static qixvMatrix Translation(float x, float y, float z = 0.0f);
  static qixvMatrix Scaling(float x, float y, float z = 1.0f);
  // A rotation about the z axis by the angle in radians (x towards y).
  static qixvMatrix RotationZ(float radians);
  // The unit square {0, 0, 1, 1} onto the whole viewport, z -> 0.5 z + 0.5.
  static qixvMatrix UnitProjection();
  // Pixels of a viewport of the size onto it, origin at its top left, y down,
  // z -> 0.5 z + 0.5.
  static qixvMatrix PixelProjection(float width, float height);

  qixvMatrix Transposed() const;
  // The row vector p x this matrix.
  qixvFloat4 Transform(const qixvFloat4& p) const;

  bool operator==(const qixvMatrix&) const = default;
};

// The product a x b: a point goes through a first, then b.
qixvMatrix operator*(const qixvMatrix& a, const qixvMatrix& b);

// The pixels of a texture to create or update: width x height x 4 bytes,
// rows top to bottom without padding, each pixel's bytes in the device's
// channel order. alpha 0: opaque, the fourth byte is ignored; 1: the fourth
// byte is alpha.
struct qixvTextureData {
  // Allocates the pixels (contents undefined). Throws code 2 when they
  // cannot be allocated, code 8 for a negative size.
  qixvTextureData(std::int32_t width, std::int32_t height, std::int32_t alpha);

  std::int32_t width = 0;
  std::int32_t height = 0;
  qixBuffer pixels;  // "texture data"
  std::int32_t alpha = 0;
};

class qixvRenderDevice;

// A texture of a device. Only a device makes textures.
class qixvTexture {
 public:
  virtual ~qixvTexture() = default;
  qixvTexture(const qixvTexture&) = delete;
  qixvTexture& operator=(const qixvTexture&) = delete;

  // Replaces every pixel. Data of another size throws qixViewException 8
  // "texture size does not match" and keeps the old pixels; graphics
  // failures are code 2054.
  virtual void Update(const qixvTextureData& data) = 0;
  // Replaces the pixels of the region at (x, y) the data's size; false,
  // changing nothing, when the device cannot or the region passes an edge.
  virtual bool UpdateRegion(const qixvTextureData& data, std::int32_t x, std::int32_t y)
  {
    static_cast<void>(data);
    static_cast<void>(x);
    static_cast<void>(y);
    return false;
  }

  // The caller's value given at creation; the device does not read it.
  std::int32_t GetUsage() const { return m_usage; }
  // The device that made the texture (set by the device's CreateTexture).
  qixvRenderDevice* GetDevice() const { return m_device; }
  void SetDevice(qixvRenderDevice* device) { m_device = device; }
  std::int32_t GetWidth() const { return m_width; }
  std::int32_t GetHeight() const { return m_height; }

 protected:
  qixvTexture(std::int32_t width, std::int32_t height, std::int32_t usage)
      : m_width(width), m_height(height), m_usage(usage)
  {
  }

 private:
  std::int32_t m_width = 0;
  std::int32_t m_height = 0;
  std::int32_t m_usage = 0;
  qixvRenderDevice* m_device = nullptr;
};

// An off-screen RGBA target of a device. Its pixels leave it through
// ReadBack, or are drawn with through GetTexture on devices that can sample
// their targets.
class qixvRenderTarget {
 public:
  virtual ~qixvRenderTarget() = default;
  qixvRenderTarget(const qixvRenderTarget&) = delete;
  qixvRenderTarget& operator=(const qixvRenderTarget&) = delete;

  // Draws of the device go into this target, viewport {0, 0, width, height}.
  virtual void Begin() = 0;
  // Back to the window's back buffer, viewport over the whole of it.
  virtual void End() = 0;
  // The whole target as 8-bit red, green, blue (colour model 1); the caller
  // owns it.
  virtual std::unique_ptr<qixRawBufferImage> ReadBack() = 0;
  // The target's pixels as a texture of its device (bound with SetTexture,
  // owned by the target and valid while it lives), or null when the device
  // cannot sample its targets. It must not be sampled while it is the
  // target being drawn into.
  virtual qixvTexture* GetTexture() { return nullptr; }
  // The texture coordinates of the target's top-left and bottom-right
  // pixels' outer corners in that texture ({0, 0, 1, 1}; a device that keeps
  // its rows bottom-up gives {0, 1, 1, 0}).
  virtual qixvRectF GetTextureRect() const { return {0.0f, 0.0f, 1.0f, 1.0f}; }

 protected:
  qixvRenderTarget() = default;
};

// Vertices and 16-bit indices fixed at creation.
class qixvVertexBuffer {
 public:
  virtual ~qixvVertexBuffer() = default;
  qixvVertexBuffer(const qixvVertexBuffer&) = delete;
  qixvVertexBuffer& operator=(const qixvVertexBuffer&) = delete;

 protected:
  qixvVertexBuffer() = default;
};

class qixvIndexBuffer {
 public:
  virtual ~qixvIndexBuffer() = default;
  qixvIndexBuffer(const qixvIndexBuffer&) = delete;
  qixvIndexBuffer& operator=(const qixvIndexBuffer&) = delete;

 protected:
  qixvIndexBuffer() = default;
};

// The device of one window. Draw state (textures, buffers, matrices, mode,
// factor colour, viewport, scissor) stays as last set; the matrices have no
// starting value, every user sets those it relies on.
//
// The frame: BeginFrame; drawing; EndFrame; optionally ReadBack; Present,
// again while it answers 2. After 1 draw nothing until IsDeviceReady.
class qixvRenderDevice {
 public:
  virtual ~qixvRenderDevice() = default;
  qixvRenderDevice(const qixvRenderDevice&) = delete;
  qixvRenderDevice& operator=(const qixvRenderDevice&) = delete;

  // Makes the window's back buffer the target.
  virtual void BeginFrame() = 0;
  virtual void EndFrame() = 0;
  // 0 shown, 1 device not ready, 2 busy (call again).
  virtual std::int32_t Present() = 0;
  virtual bool IsDeviceReady() = 0;
  // A 256 x 1 opaque texture of an 8-bit table ("LUTTexture"): pixel i holds
  // blue, green and red entry i. A table of other depths throws code 8.
  virtual std::unique_ptr<qixvTexture> CreateLutTexture(const qixLut& lut);
  // Sets or clears (null) the look-up texture of draw mode 0. Borrowed: it
  // must stay alive while set.
  virtual void SetLutTexture(qixvTexture* texture) = 0;
  // Stores the three grid parameters when apply is set and the device draws
  // grids; answers whether it does (the base: false). Mode 4 then draws,
  // at each pixel whose world position (vertex x matrix 1) lies within the
  // extent a.xy centred on the world origin, colour c where a line
  // b.xy + k b.zw (world units, either axis) passes within half a screen
  // pixel (a.z / a.w world units: bounding-box width over viewport width);
  // a line takes the pixel on the far side of its exact position.
  virtual bool SetGridParameters(bool apply, const qixvFloat4& a, const qixvFloat4& b, const qixvFloat4& c);
  // Binds the texture that following draws sample (borrowed); null records
  // that none is bound. A texture of another device class throws code 8.
  virtual void SetTexture(qixvTexture* texture) = 0;
  // Following draws take the image texture's nearest texel instead of
  // filtering between four. Only for pictures whose texels fall one to one
  // on pixel centres, where both give the same pixels and the nearest costs
  // a software rasteriser far less. The base ignores it (always filters).
  virtual void SetNearestSampling(bool on) { static_cast<void>(on); }
  // The channel order and layout of texture pixels.
  virtual qixPixelFormat GetPixelFormat() = 0;
  virtual std::unique_ptr<qixvVertexBuffer> CreateVertexBuffer(const qixvVertex* vertices, std::int32_t count) = 0;
  // Binds it for following draws (borrowed); null throws code 8.
  virtual void SetVertexBuffer(qixvVertexBuffer* buffer) = 0;
  virtual std::unique_ptr<qixvIndexBuffer> CreateIndexBuffer(const std::uint16_t* indices, std::int32_t count) = 0;
  // Binds it for DrawIndexed (borrowed); null throws code 8.
  virtual void SetIndexBuffer(qixvIndexBuffer* buffer) = 0;
  // 0 projection, 1 object, 2 view. Other indices throw code 8.
  virtual void SetMatrix(std::int32_t index, const qixvMatrix& matrix) = 0;
  virtual qixvRect GetViewport() = 0;
  virtual void SetViewport(const qixvRect& rect) = 0;
  // The back buffer's size in pixels.
  virtual qixvSize GetSize() = 0;
  // Follows a change of the window's size; the same size does nothing.
  virtual void ResizeBuffers(const qixvSize& size) = 0;
  // The mode and the factor colour 0xAARRGGBB.
  virtual void SetDrawMode(qixvDrawMode mode, std::uint32_t colour) = 0;
  // Clamped to the back buffer; used while the scissor test is on.
  virtual void SetScissorRect(const qixvRect& rect) = 0;
  virtual void EnableScissor(bool on) = 0;
  // Fills the current viewport with the opaque colour. A partial viewport
  // leaves the device's unit quad bound as vertex buffer.
  virtual void Clear(const qixColor& colour) = 0;
  // Draws count vertices from first of the bound vertex buffer.
  virtual void Draw(qixvPrimitiveType type, std::int32_t first, std::int32_t count) = 0;
  // Draws count indices from index 0 of the bound index buffer.
  virtual void DrawIndexed(qixvPrimitiveType type, std::int32_t count) = 0;
  virtual float GetTexelOffset() = 0;
  virtual std::unique_ptr<qixvRenderTarget> CreateRenderTarget(const qixvSize& size) = 0;
  // A rectangle of the back buffer as 8-bit red, green, blue (colour model
  // 1); an empty rectangle means the whole buffer. The rectangle is clamped
  // to the buffer; nothing left of it throws code 8.
  virtual std::unique_ptr<qixRawBufferImage> ReadBack(const qixvRect& rect) = 0;
  virtual float GetRefreshRate() = 0;
  // The adapter's memory in MiB, 0 when unknown. Never throws.
  virtual std::uint32_t GetVideoMemory() = 0;
  // A texture of the data; the name labels it for graphics debugging. The
  // device sets itself as the texture's device.
  virtual std::unique_ptr<qixvTexture> CreateTexture(const qixvTextureData& data, std::int32_t usage,
                                                     const qixString& name) = 0;

  // An opaque texture of the whole image ("CreateTexture(qixImage)"). An
  // image that is not initialised throws qixViewException 8
  // "qixvRenderDevice::CreateTexture - source image not initialised"; the
  // image's own errors pass on.
  std::unique_ptr<qixvTexture> CreateTexture(qixImage& image);
  // The pixels such a texture is made of (alpha 0, 4 bytes a pixel in the
  // device's order); the same errors.
  qixvTextureData MakeTextureData(qixImage& image);
  // A texture ("TGATexture", with alpha) of an uncompressed true-colour TGA
  // file of 24 or 32 bits; null for any other or truncated file. File errors
  // (a missing file) pass on.
  std::unique_ptr<qixvTexture> CreateTgaTexture(const qixString& filename);
  // The same from the file's bytes.
  std::unique_ptr<qixvTexture> CreateTgaTexture(const qixBuffer& file);
  // Convenience forms of the creating operations.
  std::unique_ptr<qixvVertexBuffer> CreateVertexBuffer(const std::vector<qixvVertex>& vertices);
  std::unique_ptr<qixvIndexBuffer> CreateIndexBuffer(const std::vector<std::uint16_t>& indices);

  // Four vertices of an axis-aligned quad in strip order left-top,
  // left-bottom, right-top, right-bottom; z 1, colour 0xFFFFFFFF. A texture
  // rectangle without positive width and height stands for {0, 0, 1, 1}.
  static std::array<qixvVertex, 4> MakeQuadVertices(const qixvRectF& rect, const qixvRectF& textureRect);
  // Four vertices per rectangle; rectangle i takes texture rectangle i when
  // there is one with positive width and height, else {0, 0, 1, 1}.
  static std::vector<qixvVertex> MakeQuadListVertices(const std::vector<qixvRectF>& rects,
                                                      const std::vector<qixvRectF>& textureRects);

  // The process-wide serial number of this device (the first device made
  // gets 1).
  std::int32_t GetDeviceNumber() const { return m_deviceNumber; }

 protected:
  // Takes the next device number.
  qixvRenderDevice();

  // Copies converted RGBA rows (top to bottom, red first) into texture data
  // of this device's channel order and creates the texture.
  std::unique_ptr<qixvTexture> CreateTextureFromRgba(const std::uint8_t* rgba, std::int32_t width,
                                                     std::int32_t height, std::int32_t alpha,
                                                     const qixString& name);

  // The scissor rectangle clamped to 0..width and 0..height of a buffer.
  static qixvRect ClampToSize(const qixvRect& rect, const qixvSize& size);
  // Throws qixViewException 8 "invalid primitive type" outside 0..2.
  static void CheckPrimitiveType(qixvPrimitiveType type);
  // Converts 0xAARRGGBB to red, green, blue, alpha in 0..1.
  static qixvFloat4 UnpackColour(std::uint32_t colour);

  // The adapter memory in MiB; -1 until the adapter was asked.
  std::int32_t m_videoMemory = -1;

 private:
  static std::atomic<std::int32_t> s_deviceCounter;
  std::int32_t m_deviceNumber = 0;
};

// What an SDL window gives a device: the window (made with
// SDL_WINDOW_OPENGL) and, optionally, its OpenGL context (borrowed). Without
// a context the device makes and owns its own one on the window.
struct qixvWindowHandle {
  SDL_Window* window = nullptr;
  void* glContext = nullptr;  // an SDL_GLContext
};

// An output's monitor: the display index; qixvNoMonitor for none.
using qixvMonitor = std::int32_t;
inline constexpr qixvMonitor qixvNoMonitor = -1;

// One display monitor of the desktop.
struct qixvMonitorInfo {
  qixvMonitor monitor = qixvNoMonitor;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t left = 0;
  std::int32_t top = 0;
};

// The graphics root: made once at start-up, asked for the outputs and for
// one render device per window.
class qixvD3DRoot {
 public:
  virtual ~qixvD3DRoot() = default;

  // Outputs over all adapters.
  virtual std::int32_t GetOutputCount() = 0;
  // The monitor of the output with the running index, qixvNoMonitor beyond
  // the last.
  virtual qixvMonitor GetOutputMonitor(std::int32_t index) = 0;
  // A new device for the window; construction errors pass on.
  virtual std::unique_ptr<qixvRenderDevice> CreateRenderDevice(const qixvWindowHandle& window) = 0;
};
