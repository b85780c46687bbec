#pragma once
// An off-screen colour target (an OpenGL framebuffer with an RGBA8
// renderbuffer) to draw into and read back, for screenshots and tests.
// Needs the GL context current for every operation, destruction included.
#include "rocket/gl/ImageFile.h"

namespace Rocket::GL {

class OffscreenTarget final {
 public:
  OffscreenTarget() = default;
  ~OffscreenTarget();
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;

  // Makes the target; false with the reason when the driver refuses.
  bool Create(int width, int height, String* error = nullptr);
  // Draws go to the target until Unbind (back to the window).
  void Bind();
  void Unbind();
  // The target's pixels, rows top to bottom.
  Image ReadPixels();
  int GetWidth() const { return width; }
  int GetHeight() const { return height; }

 private:
  void Destroy();
  unsigned framebuffer = 0, colour = 0;
  int width = 0, height = 0;
};

}  // namespace Rocket::GL
