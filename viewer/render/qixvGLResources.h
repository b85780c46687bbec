#pragma once
// The resources of the OpenGL device (qixvGLRenderDevice.h). Each makes its
// device's context current for its own calls and tells the device when it
// ends. Creation failures throw qixViewException 2054 with the labels
// "qixvGLTexture()", "qixvGLRenderTarget()", "qixvGLVertexBuffer()" and
// "qixvGLIndexBuffer"; nothing is left behind then.
#include "viewer/render/qixvGLRenderDevice.h"

class qixvGLTexture final : public qixvTexture {
 public:
  // With the workaround switch on (qixvGLRoot.h) the texture is made empty
  // and filled by Update. The data's bytes (blue, green, red, alpha) go in
  // as they lie, in the order the rasteriser stores without converting
  // each pixel; the texture's swizzle gives them back as red, green, blue
  // and alpha when it is drawn.
  qixvGLTexture(qixvGLRenderDevice& device, const qixvTextureData& data, std::int32_t usage, const qixString& name);
  // A view of a texture that another resource owns (a render target's):
  // drawn with like any texture, never deleted by this object.
  qixvGLTexture(qixvGLRenderDevice& device, unsigned borrowedName, const qixvSize& size);
  ~qixvGLTexture() override;

  // Data of another size throws code 8 "texture size does not match" (logged).
  void Update(const qixvTextureData& data) override;
  bool UpdateRegion(const qixvTextureData& data, std::int32_t x, std::int32_t y) override;

  unsigned GetName() const { return m_texture; }
  // The device ended first (its owner broke the order): nothing to release.
  void Orphan() { m_owner = nullptr; }

 private:
  qixvGLRenderDevice* m_owner;
  unsigned m_texture = 0;
  bool m_borrowed = false;
  unsigned m_uploadFormat;  // GL_RGBA for a texture of its own (swizzled), GL_BGRA for a borrowed one
};

class qixvGLRenderTarget final : public qixvRenderTarget {
 public:
  qixvGLRenderTarget(qixvGLRenderDevice& device, const qixvSize& size);
  ~qixvGLRenderTarget() override;

  void Begin() override;
  void End() override;
  std::unique_ptr<qixRawBufferImage> ReadBack() override;
  qixvTexture* GetTexture() override;
  // OpenGL keeps the rows bottom-up.
  qixvRectF GetTextureRect() const override { return {0.0f, 1.0f, 1.0f, 0.0f}; }

  unsigned GetFramebuffer() const { return m_framebuffer; }
  const qixvSize& GetSize() const { return m_size; }
  // The device ends first when its owner broke the order: nothing is left
  // to release then.
  void Orphan();

 private:
  qixvGLRenderDevice* m_owner;
  qixvSize m_size;
  unsigned m_texture = 0;
  unsigned m_framebuffer = 0;
  std::unique_ptr<qixvGLTexture> m_view;
};

class qixvGLVertexBuffer final : public qixvVertexBuffer {
 public:
  qixvGLVertexBuffer(qixvGLRenderDevice& device, const qixvVertex* vertices, std::int32_t count);
  ~qixvGLVertexBuffer() override;
  unsigned GetName() const { return m_buffer; }

 private:
  qixvGLRenderDevice& m_owner;
  unsigned m_buffer = 0;
};

class qixvGLIndexBuffer final : public qixvIndexBuffer {
 public:
  qixvGLIndexBuffer(qixvGLRenderDevice& device, const std::uint16_t* indices, std::int32_t count);
  ~qixvGLIndexBuffer() override;
  unsigned GetName() const { return m_buffer; }

 private:
  qixvGLRenderDevice& m_owner;
  unsigned m_buffer = 0;
};

// Reads the rectangle (top-left origin) of the framebuffer bound for
// reading, whose height is targetHeight, as 8-bit red, green, blue rows top
// to bottom. Throws 2054 with the label.
std::unique_ptr<qixRawBufferImage> ReadFramebuffer(const qixvRect& rect, std::int32_t targetHeight, const char* label);
