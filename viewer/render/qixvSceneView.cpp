/*
 * Builds the matrices that draw a view of the slide and converts points between screen and slide,
 * all from one position, view size and rectangle. Drawing takes a view matrix and a projection,
 * flat or in perspective; GetProjectionMatrix stores the whole view in an empty rectangle, so it
 * is not const and belongs before GetViewMatrix. ScreenToImage and ImageToScreen instead go
 * through the perspective camera over the whole view, so they use neither the rectangle nor the
 * flat picture's snapping. The arithmetic runs on double matrices, narrowed to float only in
 * ToMatrix.
 */
#include "viewer/render/qixvSceneView.h"
#include "foundation/qixRounding.h"

#include <cmath>

namespace {

// Being a float, it makes the tan, sin and cos calls below pick their single-precision overloads,
// even where the result is stored in a double.
constexpr float kPi = 3.1415927f;

// A 4 x 4 matrix in double precision, rows of the row-vector convention.
struct Mat4 {
  // The zero start matters: Multiply adds into it, and the matrix builders set only the entries
  // that differ from zero.
  double m[4][4] = {};
};

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

Vec3 Sub(const Vec3& a, const Vec3& b)
{
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 Cross(const Vec3& a, const Vec3& b)
{
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Dot(const Vec3& a, const Vec3& b)
{
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Normalise(const Vec3& v)
{
  const double length = std::sqrt(Dot(v, v));
  // A zero vector comes back as it is, which avoids a division by zero.
  return length > 0.0 ? Vec3{v.x / length, v.y / length, v.z / length} : v;
}

// With row vectors the left matrix acts first, so view times projection is Multiply(view,
// projection).
Mat4 Multiply(const Mat4& a, const Mat4& b)
{
  Mat4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k)
        r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

// The inverse by cofactors; a singular matrix gives the zero matrix.
Mat4 Inverse(const Mat4& a)
{
  const double* m = &a.m[0][0];
  double inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  Mat4 r;
  // The first row of the matrix times the first column of its adjugate; inv is not yet divided
  // here.
  const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0.0)
    return r;
  for (int i = 0; i < 16; ++i)
    (&r.m[0][0])[i] = inv[i] / det;
  return r;
}

// The row vector (x, y, z, 1) through the matrix, divided by its w.
Vec3 TransformCoord(const Vec3& p, const Mat4& a)
{
  double out[4];
  for (int j = 0; j < 4; ++j)
    out[j] = p.x * a.m[0][j] + p.y * a.m[1][j] + p.z * a.m[2][j] + a.m[3][j];
  return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

qixvMatrix ToMatrix(const Mat4& a)
{
  qixvMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.At(i, j) = static_cast<float>(a.m[i][j]);
  return r;
}

struct Camera {
  Vec3 eye;
  Vec3 target;
  Vec3 up;
};

// Sines and cosines in single precision, as the camera has always used.
Camera MakeCamera(const qixPosition& p, std::int32_t height)
{
  const float e = p.elevation * kPi / 180.0f;
  const float a = p.angle * kPi / 180.0f;
  // The distance at which one screen pixel spans p.scale slide pixels at the target. A height of
  // 1000 and a scale of 2 give 1000 / (2 x 0.41421) x 2, about 2414. The field of view here must
  // stay equal to the one in the perspectives, or zoom and drawn size drift apart.
  const float d = (static_cast<float>(height) / (2.0f * std::tan(kPi / 8.0f))) * p.scale;
  const float se = std::sin(e);
  const float ce = std::cos(e);
  const float sa = std::sin(a);
  const float ca = std::cos(a);
  Camera c;
  c.target = {p.x, p.y, 0.0};
  c.eye = {p.x + static_cast<double>(d) * se * sa, p.y - static_cast<double>(d) * se * ca,
           static_cast<double>(d) * ce};
  // A unit vector at right angles to the line of sight at every elevation, so the cross product in
  // LookTo does not vanish when looking straight down. At angle and elevation 0 it is (0, -1, 0):
  // smaller y is up on the screen.
  c.up = {static_cast<double>(ce) * sa, -static_cast<double>(ce) * ca, -static_cast<double>(se)};
  return c;
}

// Direct3D's left-handed look-to matrix.
Mat4 LookTo(const Vec3& eye, const Vec3& direction, const Vec3& up)
{
  const Vec3 z = Normalise(direction);
  const Vec3 x = Normalise(Cross(up, z));
  const Vec3 y = Cross(z, x);
  Mat4 r;
  r.m[0][0] = x.x;
  r.m[1][0] = x.y;
  r.m[2][0] = x.z;
  r.m[0][1] = y.x;
  r.m[1][1] = y.y;
  r.m[2][1] = y.z;
  r.m[0][2] = z.x;
  r.m[1][2] = z.y;
  r.m[2][2] = z.z;
  // The translation moves the eye to the origin after the rotation, hence the dot products with
  // the rotated axes.
  r.m[3][0] = -Dot(x, eye);
  r.m[3][1] = -Dot(y, eye);
  r.m[3][2] = -Dot(z, eye);
  r.m[3][3] = 1.0;
  return r;
}

Mat4 CameraMatrix(const Camera& c)
{
  return LookTo(c.eye, Sub(c.target, c.eye), c.up);
}

// The perspective over the whole view: 45 degree vertical field of view,
// far plane 2,000,000, x negated when mirrored.
Mat4 WholeViewPerspective(const qixPosition& p, const qixvSize& size, double nearPlane)
{
  const double farPlane = 2000000.0;
  const double f = std::cos(kPi / 8.0f) / std::sin(kPi / 8.0f);
  const double aspect = static_cast<double>(size.width) / size.height;
  Mat4 r;
  r.m[0][0] = f / (aspect * (p.mirror ? -1.0 : 1.0));
  r.m[1][1] = f;
  // With the entry at [3][2], depth after the divide by w is 0 at the near plane and 1 at the far
  // plane.
  r.m[2][2] = farPlane / (farPlane - nearPlane);
  r.m[2][3] = 1.0;
  r.m[3][2] = -nearPlane * farPlane / (farPlane - nearPlane);
  return r;
}

qixvFloat4 Point4(const Vec3& v)
{
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), 1.0f};
}

bool IsEmpty(const qixvRect& r)
{
  return r.Width() < 1 || r.Height() < 1;
}

}  // namespace

float qixvSceneView::GetFocalLength() const
{
  return static_cast<float>(size.height) / (2.0f * std::tan(kPi / 8.0f));
}

qixvMatrix qixvSceneView::GetViewMatrix(bool threeD, qixvFloat4* eye, qixvFloat4* target) const
{
  const Camera camera = MakeCamera(position, size.height);
  if (eye)
    *eye = Point4(camera.eye);
  if (target)
    *target = Point4(camera.target);
  if (position.elevation != 0.0f || threeD)
    return ToMatrix(CameraMatrix(camera));

  double tx = -static_cast<double>(position.x);
  double ty = -static_cast<double>(position.y);
  const float scale = position.scale;
  // The range test comes before the cast so that the integer holds the scale exactly. Fractional
  // scales such as 0.5 are not snapped.
  if (scale == std::trunc(scale) && scale >= 1.0f && scale < 2147483648.0f) {
    const auto n = static_cast<std::int64_t>(scale);
    if ((n & (n - 1)) == 0 && std::fmod(position.angle, 90.0f) == 0.0f) {
      // Rounds the translation to a multiple of n, which becomes whole screen pixels once scaled
      // by 1 / n. For x = 1001.3 and n = 4: -1001.3 to -1001, / 4 to -250.25, to -250, so tx is
      // -1000 and moves the picture by exactly 250 pixels.
      const double ix = qixRounding::RoundHalfAway(qixRounding::RoundHalfAway(tx) / static_cast<double>(n));
      const double iy = qixRounding::RoundHalfAway(qixRounding::RoundHalfAway(ty) / static_cast<double>(n));
      tx = qixRounding::RoundHalfAway(ix * static_cast<double>(n));
      ty = qixRounding::RoundHalfAway(iy * static_cast<double>(n));
    }
  }
  // This method is const, so the whole view stands in for an empty rectangle only locally.
  const qixvRect r = IsEmpty(rectangle) ? qixvRect{0, 0, size.width, size.height} : rectangle;
  const double hx = qixRounding::RoundHalfAway(r.Width() * 0.5);
  const double hy = qixRounding::RoundHalfAway(r.Height() * 0.5);
  const float a = -position.angle * kPi / 180.0f;
  const double c = std::cos(a);
  const double s = std::sin(a);
  const double k = 1.0 / scale;
  Mat4 m;
  m.m[0][0] = c * k;
  m.m[0][1] = s * k;
  m.m[1][0] = -s * k;
  m.m[1][1] = c * k;
  m.m[2][2] = 1.0;
  // Puts the view position at the rectangle's rounded half size; the flat projection's offsets
  // count on that.
  m.m[3][0] = hx + (tx * c - ty * s) * k;
  m.m[3][1] = hy + (tx * s + ty * c) * k;
  m.m[3][3] = 1.0;
  return ToMatrix(m);
}

qixvMatrix qixvSceneView::GetProjectionMatrix()
{
  if (IsEmpty(rectangle))
    rectangle = {0, 0, size.width, size.height};
  const double rw = rectangle.Width();
  const double rh = rectangle.Height();
  const double w = size.width;
  const double h = size.height;
  Mat4 m;
  if (position.elevation == 0.0f) {
    // How far the rectangle's centre lies from the view's. For a view 1000 wide and a rectangle
    // from 500 to 1000, cx is 750 - 500 = 250 and the range is 250 to 750. The view matrix puts
    // the position at 250, so it lands on the rectangle's left edge, the middle of the whole view.
    const double cx = qixRounding::RoundHalfAway((rectangle.left + rectangle.right) * 0.5) - qixRounding::RoundHalfAway(w * 0.5);
    const double cy = qixRounding::RoundHalfAway((rectangle.top + rectangle.bottom) * 0.5) - qixRounding::RoundHalfAway(h * 0.5);
    // Mirroring makes left greater than right, which turns the sign of the x scale while the
    // position stays at the same screen point.
    const double left = position.mirror ? rw - cx : cx;
    const double right = position.mirror ? -cx : cx + rw;
    const double top = cy;
    const double bottom = cy + rh;
    m.m[0][0] = 2.0 / (right - left);
    m.m[1][1] = 2.0 / (top - bottom);
    // Depth becomes 0.5 z + 0.5, so the slide plane lies in the middle of the range at 0.5.
    m.m[2][2] = 0.5;
    m.m[3][0] = -(left + right) / (right - left);
    m.m[3][1] = -(top + bottom) / (top - bottom);
    m.m[3][2] = 0.5;
    m.m[3][3] = 1.0;
    return ToMatrix(m);
  }
  const double sx = w / rw;
  const double sy = h / rh;
  // Enlarges the whole view's perspective so that the rectangle fills the target, then shifts it.
  // For the rectangle from 500 to 1000 of 1000, sx is 2 and ox is -(750 / 500 - 1) x 2 = -1, so
  // the view's centre falls on the left edge. The shift sits in the z row because w equals z, and
  // the divide leaves it constant.
  const double ox = -(((rw * 0.5 + rectangle.left) / qixRounding::RoundHalfAway(w * 0.5)) - 1.0) * sx;
  const double oy = (((rh * 0.5 + rectangle.top) / qixRounding::RoundHalfAway(h * 0.5)) - 1.0) * sy;
  const double f = std::cos(kPi / 8.0f) / std::sin(kPi / 8.0f);
  const double mirror = position.mirror ? -1.0 : 1.0;
  m.m[0][0] = f / ((w / h) * mirror) * sx;
  m.m[1][1] = f * sy;
  m.m[2][0] = ox;
  m.m[2][1] = oy;
  // To seven decimals, the depth terms WholeViewPerspective gives for a near plane of 1.
  m.m[2][2] = 1.0000005;
  m.m[2][3] = 1.0;
  m.m[3][2] = -1.0000005;
  return ToMatrix(m);
}

qixPointF qixvSceneView::ScreenToImage(const qixPoint& screen) const
{
  const Mat4 viewProjection =
      Multiply(CameraMatrix(MakeCamera(position, size.height)), WholeViewPerspective(position, size, 1000.0));
  const Mat4 inverse = Inverse(viewProjection);
  const double nx = screen.x / (size.width * 0.5) - 1.0;
  const double ny = 1.0 - screen.y / (size.height * 0.5);
  // Two points of the same line of sight, on the near and the far plane. Their ray does not depend
  // on the near distance, so 1000 here and 1 in ImageToScreen agree.
  const Vec3 a = TransformCoord({nx, ny, 0.0}, inverse);
  const Vec3 b = TransformCoord({nx, ny, 1.0}, inverse);
  // Solves for z = 0 on the line through a and b. It also holds when the eye is closer to the
  // slide than the near plane: a.z is then negative and the step goes back towards the eye.
  const double t = a.z / (b.z - a.z);
  return {static_cast<float>(a.x - (b.x - a.x) * t), static_cast<float>(a.y - (b.y - a.y) * t)};
}

qixPoint qixvSceneView::ImageToScreen(const qixPointF& world) const
{
  const Mat4 viewProjection =
      Multiply(CameraMatrix(MakeCamera(position, size.height)), WholeViewPerspective(position, size, 1.0));
  const Vec3 ndc = TransformCoord({world.x, world.y, 0.0}, viewProjection);
  // Normalised y points up and screen y down, so y is turned over, the reverse of the step in
  // ScreenToImage.
  return {qixRounding::RoundToInt32((ndc.x + 1.0) * size.width * 0.5), qixRounding::RoundToInt32((1.0 - ndc.y) * size.height * 0.5)};
}
