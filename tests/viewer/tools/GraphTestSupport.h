#pragma once
// Shared pieces of the graph tests: viewer states of the shapes the graphs
// describe, reading pictures, and the OpenSlide/numpy reference
// (graph_oracle.py beside this file).
#include "annotations/qixAnnotationTransform.h"
#include "annotations/qixFreehandAnnotation.h"
#include "annotations/qixRectangleAnnotation.h"
#include "annotations/qixRulerAnnotation.h"
#include "foundation/qixBuffer.h"
#include "foundation/qixString.h"
#include "viewer/annotations/qixvAnnotation.h"
#include "viewer/annotations/qixvState.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qixgraphtest {

// A transform without resolution, or one of nmPerPixel with a lens (so
// lengths are in nanometres).
inline qixAnnotationTransform Transform(float nmPerPixel = 0.0f)
{
  qixAnnotationTransform transform;
  transform.nmPerPixelX = transform.nmPerPixelY = nmPerPixel;
  transform.lens = nmPerPixel > 0.0f ? 20.0f : 0.0f;
  return transform;
}

inline std::unique_ptr<qixvState> StateOf(std::unique_ptr<qixAnnotation> annotation,
                                          const qixAnnotationTransform& transform)
{
  return std::make_unique<qixvState>(qixPointF{0, 0}, 1.0f, transform, std::move(annotation));
}

// Corners in annotation coordinates (pixels from the image centre).
inline std::unique_ptr<qixvState> Rectangle(float x1, float y1, float x2, float y2,
                                            const qixAnnotationTransform& transform = Transform())
{
  const qixRectangleAnnotation model(x1, y1, x2, y2, 0, transform, 0.0f);
  return StateOf(std::make_unique<qixvRectangleAnnotation>(model), transform);
}

inline std::unique_ptr<qixvState> Freehand(const std::vector<qixPointF>& points, bool closed,
                                           const qixAnnotationTransform& transform = Transform())
{
  qixFreehandAnnotation model(transform, 0, closed);
  model.SetVertices(points);
  return StateOf(std::make_unique<qixvFreehandAnnotation>(model), transform);
}

inline std::unique_ptr<qixvState> Ruler(const qixPointF& a, const qixPointF& b,
                                        const qixAnnotationTransform& transform = Transform())
{
  qixRulerAnnotation model(transform, 0);
  model.SetEnds(a, b);
  return StateOf(std::make_unique<qixvRulerAnnotation>(model), transform);
}

// BGRA pixel of a picture buffer.
inline std::array<int, 4> Pixel(const qixBuffer& pixels, int width, int x, int y)
{
  const std::uint8_t* p = pixels.GetData() + (static_cast<std::size_t>(y) * width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Histogram data of three tables (blue, green, red) from red, green and
// blue counts.
inline qixBuffer HistogramData(const std::array<std::array<std::uint32_t, 256>, 3>& rgb)
{
  qixBuffer data(3 * 256 * 4, "test histogram");
  for (int c = 0; c < 3; ++c)
    std::memcpy(data.GetData() + c * 1024, rgb[static_cast<std::size_t>(2 - c)].data(), 1024);
  return data;
}

// Lines of integers written by the oracle; empty when it cannot run.
inline std::vector<std::vector<long>> Oracle(const std::filesystem::path& slide, const std::filesystem::path& output,
                                             const std::string& arguments)
{
  const std::filesystem::path script =
      std::filesystem::path(QIX_TEST_SOURCE_DIR) / "tests/viewer/tools/graph_oracle.py";
  const std::string command =
      "/usr/bin/python3 '" + script.string() + "' '" + slide.string() + "' '" + output.string() + "' " + arguments;
  if (std::system(command.c_str()) != 0) return {};
  std::vector<std::vector<long>> lines;
  std::ifstream in(output);
  for (std::string line; std::getline(in, line);) {
    std::istringstream values(line);
    std::vector<long> row;
    for (long v = 0; values >> v;) row.push_back(v);
    lines.push_back(std::move(row));
  }
  return lines;
}

}  // namespace qixgraphtest
