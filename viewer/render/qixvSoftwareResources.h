#pragma once
// The resources of the software device (qixvSoftwareRenderDevice.h): what
// the device and its rasteriser read of them. Each tells its device when it
// ends, so that nothing of it stays bound.
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <vector>

class qixvSoftwareTexture final : public qixvTexture {
 public:
  qixvSoftwareTexture(qixvSoftwareRenderDevice& device, const qixvTextureData& data, std::int32_t usage);
  // A view of a render target's surface (borrowed; it outlives the view).
  qixvSoftwareTexture(qixvSoftwareRenderDevice& device, const qixvSoftwareSurface& surface);
  ~qixvSoftwareTexture() override;

  // Data of another size throws code 8 "texture size does not match"; a
  // view of a surface refuses (code 8) and keeps showing the surface.
  void Update(const qixvTextureData& data) override;

  // Texel (x, y) as red, green, blue, alpha bytes; alpha 255 when opaque.
  const std::uint8_t* Texel(std::int32_t x, std::int32_t y) const
  {
    const std::uint8_t* base = m_surface != nullptr ? m_surface->rgba.data() : m_rgba.data();
    return base + (static_cast<std::size_t>(y) * static_cast<std::size_t>(GetWidth()) + x) * 4;
  }

 private:
  void Store(const qixvTextureData& data);

  qixvSoftwareRenderDevice& m_owner;
  bool m_opaque;
  std::vector<std::uint8_t> m_rgba;
  const qixvSoftwareSurface* m_surface = nullptr;
};

class qixvSoftwareRenderTarget final : public qixvRenderTarget {
 public:
  qixvSoftwareRenderTarget(qixvSoftwareRenderDevice& device, const qixvSize& size);
  ~qixvSoftwareRenderTarget() override;

  void Begin() override;
  void End() override;
  std::unique_ptr<qixRawBufferImage> ReadBack() override;
  qixvTexture* GetTexture() override;

  qixvSoftwareSurface& GetSurface() { return m_surface; }

 private:
  qixvSoftwareRenderDevice& m_owner;
  qixvSoftwareSurface m_surface;
  std::unique_ptr<qixvSoftwareTexture> m_view;
};

class qixvSoftwareVertexBuffer final : public qixvVertexBuffer {
 public:
  // owner may be null for the device's own unit quad.
  qixvSoftwareVertexBuffer(qixvSoftwareRenderDevice* owner, const qixvVertex* data, std::int32_t count)
      : vertices(data, data + count), m_owner(owner)
  {
  }
  ~qixvSoftwareVertexBuffer() override;

  const std::vector<qixvVertex> vertices;

 private:
  qixvSoftwareRenderDevice* m_owner;
};

class qixvSoftwareIndexBuffer final : public qixvIndexBuffer {
 public:
  qixvSoftwareIndexBuffer(qixvSoftwareRenderDevice& owner, const std::uint16_t* data, std::int32_t count)
      : indices(data, data + count), m_owner(&owner)
  {
  }
  ~qixvSoftwareIndexBuffer() override;

  const std::vector<std::uint16_t> indices;

 private:
  qixvSoftwareRenderDevice* m_owner;
};

// The rectangle of a surface (inside it) as 8-bit red, green, blue.
std::unique_ptr<qixRawBufferImage> CopySurface(const qixvSoftwareSurface& surface, const qixvRect& rect);
