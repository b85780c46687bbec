/*
 * Keeps one framebuffer with a single colour renderbuffer, created on request, drawn into between
 * Bind and Unbind, and copied out by ReadPixels. A framebuffer name of 0 means there is no target,
 * and the size is set only once the driver has accepted it.
 */
#include "rocket/gl/OffscreenTarget.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

namespace Rocket::GL {

OffscreenTarget::~OffscreenTarget()
{
  Destroy();
}

// Zeroes the names after deleting them, so it can be called repeatedly or on a target that was
// never made.
void OffscreenTarget::Destroy()
{
  if (colour != 0) glDeleteRenderbuffers(1, &colour);
  if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
  colour = framebuffer = 0;
  width = height = 0;
}

bool OffscreenTarget::Create(int new_width, int new_height, String* error)
{
  // The old target goes first, so a failed call leaves none rather than the previous one.
  Destroy();
  if (new_width <= 0 || new_height <= 0 || new_width > kMaxImageSide || new_height > kMaxImageSide) {
    if (error != nullptr) *error = "bad target size";
    return false;
  }
  glGenFramebuffers(1, &framebuffer);
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, new_width, new_height);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // Puts the window's framebuffer back whether or not the check passed; drawing to the target
  // needs an explicit Bind.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    Destroy();
    if (error != nullptr) *error = "the framebuffer is incomplete (status " + std::to_string(status) + ")";
    return false;
  }
  width = new_width;
  height = new_height;
  return true;
}

void OffscreenTarget::Bind()
{
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void OffscreenTarget::Unbind()
{
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

Image OffscreenTarget::ReadPixels()
{
  Image image;
  if (framebuffer == 0) return image;
  image.width = width;
  image.height = height;
  image.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  // Pack alignment is context-wide state, so it is set here; 1 means rows without padding, as the
  // buffer was sized.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL's rows run bottom up.
  const size_t row = static_cast<size_t>(width) * 4;
  std::vector<std::uint8_t> swap(row);
  // Swaps rows from the outside in: with a height of 5, rows 0 and 4 then 1 and 3 trade places,
  // and row 2 stays.
  for (int y = 0; y < height / 2; ++y) {
    std::uint8_t* top = image.rgba.data() + static_cast<size_t>(y) * row;
    std::uint8_t* bottom = image.rgba.data() + static_cast<size_t>(height - 1 - y) * row;
    std::memcpy(swap.data(), top, row);
    std::memcpy(top, bottom, row);
    std::memcpy(bottom, swap.data(), row);
  }
  return image;
}

}  // namespace Rocket::GL
