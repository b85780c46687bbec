/*
 * Value type whose operators work component by component and can run at compile time; += and -=
 * change the object in place and return it, while the others leave their operands alone.
 */
#pragma once
// A two-component vector: positions and sizes in pixels.

namespace Rocket::Core {

template <typename T>
struct Vector2 {
  // Both components start at zero, so a default-made vector is (0, 0).
  T x{};
  T y{};

  constexpr Vector2() = default;
  constexpr Vector2(T x_, T y_) : x(x_), y(y_) {}

  constexpr Vector2 operator-() const { return {-x, -y}; }
  constexpr Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
  constexpr Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
  constexpr Vector2 operator*(T s) const { return {x * s, y * s}; }
  constexpr Vector2& operator+=(const Vector2& o) { x += o.x; y += o.y; return *this; }
  constexpr Vector2& operator-=(const Vector2& o) { x -= o.x; y -= o.y; return *this; }
  constexpr bool operator==(const Vector2& o) const = default;
};

using Vector2i = Vector2<int>;
using Vector2f = Vector2<float>;

}  // namespace Rocket::Core
