#pragma once
// An 8-bit RGBA colour, the colour of vertices handed to the render interface.
#include <cstdint>

namespace Rocket::Core {

struct Colourb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;

  constexpr Colourb() = default;
  constexpr Colourb(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255)
      : red(r), green(g), blue(b), alpha(a) {}
  constexpr bool operator==(const Colourb& o) const = default;
};

}  // namespace Rocket::Core
