// Area and perimeter of random freehand outlines and polylines against
// python3-shapely, given the same pixel coordinates (exactly, as hexadecimal
// floats) and the same transform. Skips when shapely is not installed.
#include "annotations/qixFreehandAnnotation.h"
#include "tests/annotations/AnnotationTestSupport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The script rounds nanometres exactly as TransformPointRounded does: the
// product and sum in double precision, half away from zero.
const char* const kOracleScript = R"(
import sys
from shapely.geometry import LineString, Polygon
from shapely.validation import make_valid

def whole(v):
    return int(v + 0.5) if v > 0 else int(v - 0.5)

lines = open(sys.argv[1]).read().split('\n')
ox, oy, sx, sy = lines[0].split()
ox, oy, sx, sy = int(ox), int(oy), float.fromhex(sx), float.fromhex(sy)
for line in lines[1:]:
    if not line.strip():
        continue
    v = [float.fromhex(t) for t in line.split()]
    pts = [(whole(v[i] * sx + ox), whole(v[i + 1] * sy + oy)) for i in range(0, len(v), 2)]
    polygon = Polygon(pts)
    print(repr(make_valid(polygon).area), repr(polygon.length), repr(LineString(pts).length))
)";

std::string Hex(float value)
{
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::hex);
  return std::string(text, result.ptr);
}

// A polygon through points in angle order around a random centre: simple
// unless two neighbours lie more than half a turn apart, when its closing
// edge crosses others (the area is then the even-odd one, as make_valid's).
std::vector<qixPointF> RandomOutline(std::mt19937& random)
{
  std::uniform_int_distribution<int> count(3, 60);
  std::uniform_real_distribution<float> centre(-20000.0f, 20000.0f);
  std::uniform_real_distribution<float> radius(1.0f, 3000.0f);
  std::uniform_real_distribution<double> angle(0.0, 2.0 * std::numbers::pi);
  const int n = count(random);
  std::vector<double> angles(static_cast<std::size_t>(n));
  for (double& a : angles)
    a = angle(random);
  std::sort(angles.begin(), angles.end());
  const float cx = centre(random), cy = centre(random);
  std::vector<qixPointF> points;
  for (double a : angles) {
    const float r = radius(random);
    points.push_back({cx + r * static_cast<float>(std::cos(a)), cy + r * static_cast<float>(std::sin(a))});
  }
  return points;
}

void ExpectRelativelyNear(double ours, double theirs, const char* what, int index)
{
  EXPECT_NEAR(ours, theirs, std::max(1e-6 * std::fabs(theirs), 1e-9)) << what << " of polygon " << index;
}

TEST(FreehandMeasureOracle, AreaAndPerimeterMatchShapely)
{
  if (!qixtest::HaveShapely())
    GTEST_SKIP() << "python3-shapely is not installed";
  const qixAnnotationTransform transform{12345678, -7654321, 252.7f, 247.3f, 20.0f};
  std::mt19937 random(20240611);
  std::vector<std::vector<qixPointF>> outlines;
  std::ostringstream data;
  data << transform.originX << ' ' << transform.originY << ' ' << Hex(transform.nmPerPixelX) << ' '
       << Hex(transform.nmPerPixelY) << '\n';
  for (int i = 0; i < 60; ++i) {
    outlines.push_back(RandomOutline(random));
    for (const qixPointF& p : outlines.back())
      data << Hex(p.x) << ' ' << Hex(p.y) << ' ';
    data << '\n';
  }
  const fs::path folder = qixtest::TempDir("annotation-oracle");
  qixtest::WriteFileBytes(folder / "oracle.py", kOracleScript);
  qixtest::WriteFileBytes(folder / "outlines.txt", data.str());
  const qixtest::CommandResult run =
      qixtest::RunCommand("/usr/bin/python3 '" + (folder / "oracle.py").string() + "' '" +
                          (folder / "outlines.txt").string() + "'");
  ASSERT_EQ(run.status, 0) << run.output;

  std::istringstream results(run.output);
  for (std::size_t i = 0; i < outlines.size(); ++i) {
    double area = 0, perimeter = 0, length = 0;
    ASSERT_TRUE(results >> area >> perimeter >> length) << "no result for polygon " << i;
    qixFreehandAnnotation closed(transform, 3, true);
    closed.SetVertices(outlines[i]);
    qixFreehandAnnotation open(transform, 1, false);
    open.SetVertices(outlines[i]);
    const int index = static_cast<int>(i);
    ExpectRelativelyNear(closed.GetArea(), area, "area", index);
    ExpectRelativelyNear(closed.GetPerimeter(), perimeter, "perimeter", index);
    ExpectRelativelyNear(open.GetPerimeter(), length, "length", index);
  }
}

}  // namespace
