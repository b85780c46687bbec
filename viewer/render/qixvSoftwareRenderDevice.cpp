// The software device: resources, state and the frame. The rasteriser and
// the per-pixel shading are in qixvSoftwareRaster.cpp.
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include "foundation/qixColor.h"
#include "foundation/qixException.h"
#include "image/qixRawBufferImage.h"
#include "viewer/render/qixvSoftwareResources.h"

#include <algorithm>
#include <cstring>

// Every byte is set to zero, so no old pixels survive, even at an unchanged size. Rows are packed
// with four bytes a pixel: 3x2 takes 24 bytes. The widening to size_t comes before the
// multiplication so that a large surface does not overflow 32 bits.
void qixvSoftwareSurface::Resize(std::int32_t w, std::int32_t h)
{
  width = w;
  height = h;
  rgba.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
}

// ---------------------------------------------------------------- resources

qixvSoftwareTexture::qixvSoftwareTexture(qixvSoftwareRenderDevice& device, const qixvTextureData& data,
                                         std::int32_t usage)
    : qixvTexture(data.width, data.height, usage), m_owner(device), m_opaque(data.alpha == 0)
{
  // Store reads m_opaque, which the initialiser list has already set by now.
  Store(data);
}

// A view on a render target: it keeps a pointer to the target's surface and copies nothing, so
// m_rgba stays empty and the surface has to outlive the texture.
qixvSoftwareTexture::qixvSoftwareTexture(qixvSoftwareRenderDevice& device, const qixvSoftwareSurface& surface)
    : qixvTexture(surface.width, surface.height, 0), m_owner(device), m_opaque(false), m_surface(&surface)
{
  SetDevice(&device);
}

// The device keeps bare pointers to bound textures. Forget clears them, which means the device
// must outlive its textures.
qixvSoftwareTexture::~qixvSoftwareTexture()
{
  m_owner.Forget(this);
}

void qixvSoftwareTexture::Update(const qixvTextureData& data)
{
  // Both checks come before Store, so a refused update leaves the old pixels untouched.
  if (data.width != GetWidth() || data.height != GetHeight())
    throw qixViewException(8, "texture size does not match");
  if (m_surface != nullptr) throw qixViewException(8, "a render target's texture is drawn into, not updated");
  Store(data);
}

void qixvSoftwareTexture::Store(const qixvTextureData& data)
{
  // Texture data is blue, green, red, alpha; kept as red, green, blue, alpha.
  const std::size_t count = static_cast<std::size_t>(data.width) * static_cast<std::size_t>(data.height);
  m_rgba.resize(count * 4);
  const std::uint8_t* in = data.pixels.GetData();
  for (std::size_t i = 0; i < count; ++i, in += 4) {
    // Input bytes 10, 20, 30, 40 are stored as 30, 20, 10, 40, or as 30, 20, 10, 255 when the
    // texture is opaque.
    m_rgba[i * 4 + 0] = in[2];
    m_rgba[i * 4 + 1] = in[1];
    m_rgba[i * 4 + 2] = in[0];
    m_rgba[i * 4 + 3] = m_opaque ? 255 : in[3];
  }
}

qixvSoftwareRenderTarget::qixvSoftwareRenderTarget(qixvSoftwareRenderDevice& device, const qixvSize& size)
    : m_owner(device)
{
  m_surface.Resize(size.width, size.height);
}

qixvSoftwareRenderTarget::~qixvSoftwareRenderTarget()
{
  // The view goes first, while the surface it points to still exists; its own destructor takes it
  // out of the device's texture slots. Only then is the target itself forgotten.
  m_view.reset();
  m_owner.Forget(this);
}

// The view is made on the first call and the same one is returned afterwards. The target owns it,
// so the pointer is good only as long as the target lives.
qixvTexture* qixvSoftwareRenderTarget::GetTexture()
{
  if (!m_view) m_view = std::make_unique<qixvSoftwareTexture>(m_owner, m_surface);
  return m_view.get();
}

void qixvSoftwareRenderTarget::Begin()
{
  m_owner.BindTarget(this);
}

// Drawing returns to the back buffer, whichever target was bound before Begin; nested pairs do not
// restore the outer target.
void qixvSoftwareRenderTarget::End()
{
  m_owner.BindTarget(nullptr);
}

std::unique_ptr<qixRawBufferImage> qixvSoftwareRenderTarget::ReadBack()
{
  return CopySurface(m_surface, {0, 0, m_surface.width, m_surface.height});
}

// The owner is null for the device's own unit quad, which is destroyed along with the device and
// must not call back into it.
qixvSoftwareVertexBuffer::~qixvSoftwareVertexBuffer()
{
  if (m_owner != nullptr) m_owner->Forget(this);
}

qixvSoftwareIndexBuffer::~qixvSoftwareIndexBuffer()
{
  m_owner->Forget(this);
}

// Copies red, green and blue and drops alpha. The rectangle has to lie within the surface, so
// callers pass the full surface or a clamped area.
std::unique_ptr<qixRawBufferImage> CopySurface(const qixvSoftwareSurface& surface, const qixvRect& rect)
{
  auto image = std::make_unique<qixRawBufferImage>(rect.Width(), rect.Height(), qixPixelFormatRGB8);
  for (std::int32_t y = 0; y < rect.Height(); ++y) {
    // The address is asked for again on each row, so the copy does not depend on how the image
    // spaces its rows.
    std::uint8_t* out = image->GetPixelAddress({0, y}, false);
    for (std::int32_t x = 0; x < rect.Width(); ++x, out += 3)
      std::memcpy(out, surface.At(rect.left + x, rect.top + y), 3);
  }
  return image;
}

// ---------------------------------------------------------------- device

qixvSoftwareRenderDevice::qixvSoftwareRenderDevice(const qixvSize& size)
{
  if (size.width < 1 || size.height < 1)
    throw qixViewException(8, FormatString("qixvSoftwareRenderDevice - invalid size %dx%d", size.width, size.height));
  m_backBuffer.Resize(size.width, size.height);
  m_surface = &m_backBuffer;
  m_viewport = {0, 0, size.width, size.height};
  // Corners from 0 to 1, kept for the Clear that covers only a viewport. The null owner keeps this
  // buffer out of Forget.
  const std::array<qixvVertex, 4> quad = MakeQuadVertices({0.0f, 0.0f, 1.0f, 1.0f}, {});
  m_unitQuad = std::make_unique<qixvSoftwareVertexBuffer>(nullptr, quad.data(), 4);
}

qixvSoftwareRenderDevice::~qixvSoftwareRenderDevice() = default;

void qixvSoftwareRenderDevice::BeginFrame()
{
  // The back buffer becomes the target; the viewport stays as it is.
  m_currentTarget = nullptr;
  m_surface = &m_backBuffer;
}

// Nothing is copied or swapped: the finished picture stays in the back buffer, where ReadBack and
// GetPixel find it.
std::int32_t qixvSoftwareRenderDevice::Present()
{
  ++m_presents;
  return 0;
}

namespace {

// Null passes through and means no texture. A texture of another implementation makes the cast
// give null, which is turned into an exception here.
qixvSoftwareTexture* CheckTexture(qixvTexture* texture)
{
  if (texture == nullptr) return nullptr;
  auto* own = dynamic_cast<qixvSoftwareTexture*>(texture);
  if (own == nullptr) throw qixViewException(8, "not qixvSoftwareTexture");
  return own;
}

}  // namespace

void qixvSoftwareRenderDevice::SetLutTexture(qixvTexture* texture)
{
  m_lutTexture = CheckTexture(texture);
}

bool qixvSoftwareRenderDevice::SetGridParameters(bool apply, const qixvFloat4& a, const qixvFloat4& b,
                                                 const qixvFloat4& c)
{
  if (apply) {
    m_grid[0] = a;
    m_grid[1] = b;
    m_grid[2] = c;
  }
  return true;
}

void qixvSoftwareRenderDevice::SetTexture(qixvTexture* texture)
{
  qixvSoftwareTexture* own = CheckTexture(texture);
  // A null texture clears only m_currentTexture. After setting A and then null, m_boundTexture is
  // still A.
  if (own != nullptr) m_boundTexture = own;
  m_currentTexture = own;
}

qixPixelFormat qixvSoftwareRenderDevice::GetPixelFormat()
{
  return {8, 3, qixPixelFormat::PackingBytes, 4, qixPixelFormat::ModelBGR};
}

std::unique_ptr<qixvVertexBuffer> qixvSoftwareRenderDevice::CreateVertexBuffer(const qixvVertex* vertices,
                                                                               std::int32_t count)
{
  // A negative count becomes zero and gives an empty buffer.
  return std::make_unique<qixvSoftwareVertexBuffer>(this, vertices, std::max(count, 0));
}

void qixvSoftwareRenderDevice::SetVertexBuffer(qixvVertexBuffer* buffer)
{
  if (buffer == nullptr) throw qixViewException(8, "qixvSoftwareRenderDevice::SetVertexBuffer");
  // The cast is to a reference, so a buffer of another implementation throws std::bad_cast rather
  // than giving null.
  m_vertexBuffer = &dynamic_cast<qixvSoftwareVertexBuffer&>(*buffer);
}

std::unique_ptr<qixvIndexBuffer> qixvSoftwareRenderDevice::CreateIndexBuffer(const std::uint16_t* indices,
                                                                             std::int32_t count)
{
  return std::make_unique<qixvSoftwareIndexBuffer>(*this, indices, std::max(count, 0));
}

void qixvSoftwareRenderDevice::SetIndexBuffer(qixvIndexBuffer* buffer)
{
  if (buffer == nullptr) throw qixViewException(8, "qixvSoftwareRenderDevice::SetIndexBuffer");
  m_indexBuffer = &dynamic_cast<qixvSoftwareIndexBuffer&>(*buffer);
}

void qixvSoftwareRenderDevice::SetMatrix(std::int32_t index, const qixvMatrix& matrix)
{
  if (index < 0 || index > 2) throw qixViewException(8, FormatString("invalid matrix index %d", index));
  m_matrices[index] = matrix;
}

void qixvSoftwareRenderDevice::ResizeBuffers(const qixvSize& size)
{
  if (size == GetSize()) return;
  if (size.width < 1 || size.height < 1)
    throw qixViewException(8, FormatString("qixvSoftwareRenderDevice::ResizeBuffers - invalid size %dx%d",
                                           size.width, size.height));
  // The surface object stays the same and only its storage changes, so an m_surface pointing at it
  // remains valid. The old picture is lost.
  m_backBuffer.Resize(size.width, size.height);
  m_viewport = {0, 0, size.width, size.height};
}

void qixvSoftwareRenderDevice::SetDrawMode(qixvDrawMode mode, std::uint32_t colour)
{
  m_mode = mode;
  m_factor = UnpackColour(colour);
}

void qixvSoftwareRenderDevice::SetScissorRect(const qixvRect& rect)
{
  m_scissor = ClampToSize(rect, GetSize());
}

void qixvSoftwareRenderDevice::Clear(const qixColor& colour)
{
  const qixvFloat4 rgba{colour.GetRed(), colour.GetGreen(), colour.GetBlue(), 1.0f};
  // With an 800x600 back buffer, a viewport of {0, 0, 800, 600} is filled directly, while {0, 0,
  // 400, 600} goes through the quad below.
  if (m_viewport == qixvRect{0, 0, m_backBuffer.width, m_backBuffer.height}) {
    // The whole target, whatever the scissor says: the first pixel written
    // as a draw would write it, then copied over the rest.
    if (m_surface->width <= 0 || m_surface->height <= 0) return;
    Write(0, 0, rgba, false);
    std::uint8_t pixel[4];
    // Copied to a local first, since the loop starts at pixel 0 and would otherwise copy that
    // pixel onto itself.
    std::copy_n(m_surface->At(0, 0), 4, pixel);
    std::uint8_t* at = m_surface->rgba.data();
    std::uint8_t* const end = at + static_cast<std::size_t>(m_surface->width) * m_surface->height * 4;
    for (; at != end; at += 4) std::copy_n(pixel, 4, at);
    return;
  }
  // Only the viewport: the unit quad drawn in the clear colour, which stays
  // bound afterwards.
  m_clearing = true;
  m_clearColour = rgba;
  // This replaces the caller's vertex buffer, which has to be set again before the next draw that
  // needs it.
  m_vertexBuffer = m_unitQuad.get();
  try {
    // The four corners as a strip make two triangles. Calling DrawVertices directly leaves m_draws
    // unchanged.
    std::vector<std::uint32_t> order{0, 1, 2, 3};
    DrawVertices(qixvTriangleStrip, order);
  } catch (...) {
    // Without this reset, a failed clear would leave the flag set for later draws.
    m_clearing = false;
    throw;
  }
  m_clearing = false;
}

void qixvSoftwareRenderDevice::Draw(qixvPrimitiveType type, std::int32_t first, std::int32_t count)
{
  CheckPrimitiveType(type);
  // Counts calls with a valid type, including those that return below without drawing.
  ++m_draws;
  if (m_vertexBuffer == nullptr || first < 0 || count <= 0) return;
  std::vector<std::uint32_t> order;
  // Summed in 64 bits because first + count can overflow 32. With 10 vertices, first 8 and count
  // 6, the end is min(14, 10) = 10 and vertices 8 and 9 are drawn. A first past the end gives an
  // empty order.
  const std::int64_t end = std::min<std::int64_t>(static_cast<std::int64_t>(first) + count,
                                                  static_cast<std::int64_t>(m_vertexBuffer->vertices.size()));
  for (std::int64_t i = first; i < end; ++i)
    order.push_back(static_cast<std::uint32_t>(i));
  DrawVertices(type, order);
}

void qixvSoftwareRenderDevice::DrawIndexed(qixvPrimitiveType type, std::int32_t count)
{
  CheckPrimitiveType(type);
  ++m_draws;
  if (m_vertexBuffer == nullptr || m_indexBuffer == nullptr || count <= 0) return;
  // A count beyond the buffer is cut to the indices it holds. The 16-bit indices are widened so
  // that both kinds of draw share DrawVertices.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), m_indexBuffer->indices.size());
  std::vector<std::uint32_t> order(m_indexBuffer->indices.begin(),
                                   m_indexBuffer->indices.begin() + static_cast<std::ptrdiff_t>(n));
  DrawVertices(type, order);
}

std::unique_ptr<qixvRenderTarget> qixvSoftwareRenderDevice::CreateRenderTarget(const qixvSize& size)
{
  if (size.width < 1 || size.height < 1)
    throw qixViewException(8, FormatString("qixvSoftwareRenderDevice::CreateRenderTarget - invalid size %dx%d",
                                           size.width, size.height));
  auto target = std::make_unique<qixvSoftwareRenderTarget>(*this, size);
  // The caller owns the target; this list holds a bare pointer that Forget removes when the target
  // is destroyed.
  m_targets.push_back(target.get());
  return target;
}

std::unique_ptr<qixRawBufferImage> qixvSoftwareRenderDevice::ReadBack(const qixvRect& rect)
{
  const qixvSize size = GetSize();
  // A rectangle with zero width or height asks for the whole buffer. Any other is clamped, and it
  // is an error if nothing remains.
  qixvRect area = rect.Width() == 0 || rect.Height() == 0 ? qixvRect{0, 0, size.width, size.height}
                                                            : ClampToSize(rect, size);
  if (area.Width() <= 0 || area.Height() <= 0)
    throw qixViewException(8, FormatString("qixvSoftwareRenderDevice::ReadBack - rectangle {%d, %d, %d, %d} outside "
                                           "the %dx%d buffer",
                                           rect.left, rect.top, rect.right, rect.bottom, size.width, size.height));
  // Reads the back buffer even while a render target is bound; a target has its own ReadBack.
  return CopySurface(m_backBuffer, area);
}

std::unique_ptr<qixvTexture> qixvSoftwareRenderDevice::CreateTexture(const qixvTextureData& data, std::int32_t usage,
                                                                     const qixString&)
{
  if (data.width < 1 || data.height < 1)
    throw qixViewException(8, FormatString("qixvSoftwareRenderDevice::CreateTexture - invalid size %dx%d", data.width,
                                           data.height));
  auto texture = std::make_unique<qixvSoftwareTexture>(*this, data, usage);
  texture->SetDevice(this);
  return texture;
}

std::uint32_t qixvSoftwareRenderDevice::GetPixel(std::int32_t x, std::int32_t y) const
{
  const std::uint8_t* p = m_backBuffer.At(x, y);
  // Packed with alpha in the top byte: red 0x11, green 0x22, blue 0x33 and alpha 0xFF give
  // 0xFF112233. The casts keep the shift by 24 out of the sign bit of an int.
  return (static_cast<std::uint32_t>(p[3]) << 24) | (static_cast<std::uint32_t>(p[0]) << 16) |
         (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
}

// Called from resource destructors, so the pointer is only compared, never followed. Every slot is
// checked because one texture can sit in several at once.
void qixvSoftwareRenderDevice::Forget(const void* resource)
{
  if (m_boundTexture == resource) m_boundTexture = nullptr;
  if (m_currentTexture == resource) m_currentTexture = nullptr;
  if (m_lutTexture == resource) m_lutTexture = nullptr;
  if (m_vertexBuffer == resource) m_vertexBuffer = nullptr;
  if (m_indexBuffer == resource) m_indexBuffer = nullptr;
  std::erase(m_targets, resource);
  // A target destroyed while bound would leave m_surface pointing into freed memory, so drawing
  // goes back to the back buffer.
  if (m_currentTarget == resource) BindTarget(nullptr);
}

// Keeps m_currentTarget and m_surface in step. The viewport is reset to the full surface, so one
// set earlier does not survive Begin or End.
void qixvSoftwareRenderDevice::BindTarget(qixvSoftwareRenderTarget* target)
{
  m_currentTarget = target;
  m_surface = target != nullptr ? &target->GetSurface() : &m_backBuffer;
  m_viewport = {0, 0, m_surface->width, m_surface->height};
}
