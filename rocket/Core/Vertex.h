#pragma once
// One vertex of the geometry the engine hands to the render interface:
// position x, y (32-bit floats, pixels), colour (red, green, blue, alpha
// bytes) and texture coordinate u, v (32-bit floats). Indices that go with
// vertices are 16-bit unsigned integers (`Index`).
#include "rocket/Core/Colour.h"
#include "rocket/Core/Vector2.h"

#include <cstdint>

namespace Rocket::Core {

struct Vertex {
  Vector2f position;
  Colourb colour;
  Vector2f tex_coord;
};

using Index = std::uint16_t;

static_assert(sizeof(Vertex) == 20, "vertices are passed to the renderer as packed records");

}  // namespace Rocket::Core
