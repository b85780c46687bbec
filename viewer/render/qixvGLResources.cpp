/*
 * Implements the OpenGL side of textures, render targets and vertex and index buffers, plus the
 * pixel read-back for a framebuffer. Each object makes its device's context current before it
 * touches OpenGL, and on destruction tells the device to forget it before its names are deleted.
 * Textures and render targets can lose their device and then make no more OpenGL calls, while
 * buffers need it to the end. A render target lends its colour texture to a view that draws like
 * an ordinary texture but does not own the name.
 */
#include "viewer/render/qixvGLResources.h"

#include "foundation/qixException.h"
#include "image/qixRawBufferImage.h"
#include "viewer/render/qixvGLRoot.h"

// Must precede both headers: the extension header declares its function prototypes only when this
// is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

namespace {

// Uploads go through a unit that draws never use, so that the device's
// bindings on units 0 and 1 stay as they are.
constexpr GLenum kUploadUnit = GL_TEXTURE2;

// Buffers are filled through the copy target, which leaves the vertex
// array's element buffer binding alone.
GLuint MakeBuffer(const void* data, std::size_t bytes, const char* label)
{
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
  glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  try {
    // The caller has not stored the name yet, and a constructor that throws gets no destructor
    // call, so the buffer has to be deleted here.
    CheckGLResult(label);
  } catch (...) {
    glDeleteBuffers(1, &buffer);
    throw;
  }
  return buffer;
}

}  // namespace

// ---------------------------------------------------------------- texture

qixvGLTexture::qixvGLTexture(qixvGLRenderDevice& device, const qixvTextureData& data, std::int32_t usage,
                             const qixString& name)
    : qixvTexture(data.width, data.height, usage), m_owner(&device), m_uploadFormat(GL_RGBA)
{
  m_owner->MakeCurrent();
  // With the workaround on, glTexImage2D only allocates the storage and Update fills it afterwards
  // through glTexSubImage2D.
  const bool workaround = IsIntelHd520WorkaroundEnabled();
  glGenTextures(1, &m_texture);
  glActiveTexture(kUploadUnit);
  glBindTexture(GL_TEXTURE_2D, m_texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // The bytes are stored as they lie (blue first): a copy, where taking
  // them as BGRA converts every pixel. The swizzle reads them back in
  // order; opaque data carries no alpha, so the fourth byte reads as 1.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_BLUE);
  // For example, the bytes 10, 20, 30 (blue, green, red) are stored as red 10, green 20, blue 30;
  // the shader then reads red 30, green 20, blue 10.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
  if (data.alpha == 0) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, data.width, data.height, 0, m_uploadFormat, GL_UNSIGNED_BYTE,
               workaround ? nullptr : data.pixels.GetData());
  if (m_owner->HasExtension("GL_KHR_debug"))
    glObjectLabel(GL_TEXTURE, m_texture, static_cast<GLsizei>(name.size()), name.c_str());
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  try {
    CheckGLResult("qixvGLTexture()");
    // Inside the try block so that a failed upload also deletes the texture name.
    if (workaround) Update(data);
  } catch (...) {
    glDeleteTextures(1, &m_texture);
    throw;
  }
}

// Wraps a render target's texture, which has no swizzle. Blue-first data therefore has to be
// converted at upload, hence GL_BGRA here and GL_RGBA for owned textures.
qixvGLTexture::qixvGLTexture(qixvGLRenderDevice& device, unsigned borrowedName, const qixvSize& size)
    : qixvTexture(size.width, size.height, 0), m_owner(&device), m_texture(borrowedName), m_borrowed(true),
      m_uploadFormat(GL_BGRA)
{
  SetDevice(&device);
}

qixvGLTexture::~qixvGLTexture()
{
  if (m_owner == nullptr) return;
  m_owner->MakeCurrent();
  // Also needed for a borrowed name, since the device may still record this object. It comes
  // before the deletion because OpenGL can hand a deleted name out again.
  m_owner->ForgetTexture(this, m_texture);
  if (!m_borrowed) glDeleteTextures(1, &m_texture);
}

// Replaces the whole image, so the size must match exactly. The swizzle is left alone: whether
// alpha reads as 1 stays as decided at construction.
void qixvGLTexture::Update(const qixvTextureData& data)
{
  if (data.width != GetWidth() || data.height != GetHeight())
    throw qixViewException(8, "texture size does not match");
  if (m_owner == nullptr) throw qixViewException(2054, "qixvGLTexture::Update - the device is gone");
  m_owner->MakeCurrent();
  glActiveTexture(kUploadUnit);
  glBindTexture(GL_TEXTURE_2D, m_texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, data.width, data.height, m_uploadFormat, GL_UNSIGNED_BYTE,
                  data.pixels.GetData());
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  CheckGLResult("qixvGLTexture::Update");
}

bool qixvGLTexture::UpdateRegion(const qixvTextureData& data, std::int32_t x, std::int32_t y)
{
  // Unsuitable regions return false instead of throwing; OpenGL errors still throw. Subtracting
  // the offset, already known not to be negative, avoids the overflow that x + width could cause:
  // in a texture 256 wide, x = 200 leaves room for at most 56.
  if (m_owner == nullptr || m_borrowed || x < 0 || y < 0 || data.width <= 0 || data.height <= 0 ||
      data.width > GetWidth() - x || data.height > GetHeight() - y)
    return false;
  m_owner->MakeCurrent();
  glActiveTexture(kUploadUnit);
  glBindTexture(GL_TEXTURE_2D, m_texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, data.width, data.height, m_uploadFormat, GL_UNSIGNED_BYTE,
                  data.pixels.GetData());
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  CheckGLResult("qixvGLTexture::UpdateRegion");
  return true;
}

// ---------------------------------------------------------------- render target

qixvGLRenderTarget::qixvGLRenderTarget(qixvGLRenderDevice& device, const qixvSize& size)
    : m_owner(&device), m_size(size)
{
  device.MakeCurrent();
  // A target can be created while another one is being drawn to, so the draw binding is put back
  // on success and on failure.
  GLint previous = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
  glGenTextures(1, &m_texture);
  glActiveTexture(kUploadUnit);
  glBindTexture(GL_TEXTURE_2D, m_texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // Null allocates storage only; the contents are undefined until something is cleared or drawn.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width, size.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glGenFramebuffers(1, &m_framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffer);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
  try {
    CheckGLResult("qixvGLRenderTarget()");
    CheckFramebufferStatus("qixvGLRenderTarget()");
  } catch (...) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &m_framebuffer);
    glDeleteTextures(1, &m_texture);
    throw;
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
}

qixvGLRenderTarget::~qixvGLRenderTarget()
{
  if (m_owner == nullptr) return;
  // The view goes first, while the texture name it reports to the device still exists. It does not
  // delete the name, which happens below.
  m_view.reset();
  m_owner->MakeCurrent();
  m_owner->Forget(this);
  glDeleteFramebuffers(1, &m_framebuffer);
  glDeleteTextures(1, &m_texture);
}

// Cuts the tie to the device without deleting anything in OpenGL. Afterwards GetTexture returns
// null, Begin and End do nothing, and ReadBack throws.
void qixvGLRenderTarget::Orphan()
{
  m_owner = nullptr;
  if (m_view) m_view->Orphan();
}

// The view is made on first request and kept; the caller must not delete it or use it after the
// target is gone.
qixvTexture* qixvGLRenderTarget::GetTexture()
{
  if (m_owner == nullptr) return nullptr;
  if (!m_view) m_view = std::make_unique<qixvGLTexture>(*m_owner, m_texture, m_size);
  return m_view.get();
}

void qixvGLRenderTarget::Begin()
{
  if (m_owner != nullptr) m_owner->BindTarget(this);
}

void qixvGLRenderTarget::End()
{
  // Goes back to the back buffer, not to whichever target was bound before Begin, so Begin and End
  // pairs do not nest.
  if (m_owner != nullptr) m_owner->BindTarget(nullptr);
}

std::unique_ptr<qixRawBufferImage> qixvGLRenderTarget::ReadBack()
{
  if (m_owner == nullptr) throw qixViewException(2054, "qixvGLRenderTarget::ReadBack - the device is gone");
  m_owner->MakeCurrent();
  GLint previous = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  std::unique_ptr<qixRawBufferImage> image;
  try {
    image = ReadFramebuffer({0, 0, m_size.width, m_size.height}, m_size.height, "qixvGLRenderTarget::ReadBack");
  } catch (...) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    throw;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
  return image;
}

// ---------------------------------------------------------------- buffers

qixvGLVertexBuffer::qixvGLVertexBuffer(qixvGLRenderDevice& device, const qixvVertex* vertices, std::int32_t count)
    : m_owner(device)
{
  m_owner.MakeCurrent();
  m_buffer = MakeBuffer(vertices, static_cast<std::size_t>(count) * sizeof(qixvVertex), "qixvGLVertexBuffer()");
}

qixvGLVertexBuffer::~qixvGLVertexBuffer()
{
  // The device is held by reference and there is no detached state, so it must still exist here.
  m_owner.MakeCurrent();
  m_owner.Forget(this);
  glDeleteBuffers(1, &m_buffer);
}

qixvGLIndexBuffer::qixvGLIndexBuffer(qixvGLRenderDevice& device, const std::uint16_t* indices, std::int32_t count)
    : m_owner(device)
{
  m_owner.MakeCurrent();
  m_buffer = MakeBuffer(indices, static_cast<std::size_t>(count) * sizeof(std::uint16_t), "qixvGLIndexBuffer");
}

qixvGLIndexBuffer::~qixvGLIndexBuffer()
{
  m_owner.MakeCurrent();
  m_owner.Forget(this);
  glDeleteBuffers(1, &m_buffer);
}

// ---------------------------------------------------------------- read-back

std::unique_ptr<qixRawBufferImage> ReadFramebuffer(const qixvRect& rect, std::int32_t targetHeight, const char* label)
{
  const std::int32_t width = rect.Width(), height = rect.Height();
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  // Four-byte pixels keep every row a multiple of 4, so the rows arrive without padding;
  // three-byte rows of width 5 would be padded from 15 to 16.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  // OpenGL's rows count from the bottom.
  glReadPixels(rect.left, targetHeight - rect.bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  CheckGLResult(label);
  auto image = std::make_unique<qixRawBufferImage>(width, height, qixPixelFormatRGB8);
  for (std::int32_t y = 0; y < height; ++y) {
    // Turns the rows top first. With a target height of 100 and a rectangle from 10 to 30, reading
    // starts at OpenGL row 70, and output row 0 comes from the last row read, index 19.
    const std::uint8_t* in = rgba.data() + static_cast<std::size_t>(height - 1 - y) * width * 4;
    std::uint8_t* out = image->GetPixelAddress({0, y}, false);
    // Copies red, green and blue and steps over the alpha byte.
    for (std::int32_t x = 0; x < width; ++x, in += 4, out += 3)
      std::memcpy(out, in, 3);
  }
  return image;
}
