#pragma once
// What the annotation tests that lay out title tags share: a clock that
// stands still, a render interface that draws nothing and the font they
// load (the tests skip when it is absent).
#include "rocket/Core/RenderInterface.h"
#include "rocket/Core/SystemInterface.h"

namespace annottest {

inline constexpr const char* kTagFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class QuietSystem final : public Rocket::Core::SystemInterface {
 public:
  float GetElapsedTime() override { return 0.0f; }
};

class NullRender final : public Rocket::Core::RenderInterface {
 public:
  void RenderGeometry(const Rocket::Core::Vertex*, int, const Rocket::Core::Index*, int,
                      Rocket::Core::TextureHandle, const Rocket::Core::Vector2f&) override
  {
  }
  void EnableScissorRegion(bool) override {}
  void SetScissorRegion(int, int, int, int) override {}
};

}  // namespace annottest
