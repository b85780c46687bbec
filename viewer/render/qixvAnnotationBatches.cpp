#include "viewer/render/qixvAnnotationBatches.h"

#include <algorithm>
#include <tuple>

namespace {

// The viewer's line shapes are drawn 4 x the level scale wide
// (qixvAnnotation::BuildLevelVertices).
constexpr float kLineWidthPerLevel = 4.0f;

}  // namespace

qixvAnnotationBatches::Level& qixvAnnotationBatches::FindLevel(float levelScale)
{
  ++m_uses;
  for (Level& level : m_levels)
    if (level.levelScale == levelScale) {
      level.lastUse = m_uses;
      return level;
    }
  if (m_levels.size() >= kLevels) {
    const auto oldest = std::min_element(m_levels.begin(), m_levels.end(),
                                         [](const Level& a, const Level& b) { return a.lastUse < b.lastUse; });
    m_levels.erase(oldest);
  }
  Level& level = m_levels.emplace_back();
  level.levelScale = levelScale;
  level.lastUse = m_uses;
  return level;
}

void qixvAnnotationBatches::BuildChunk(Chunk& chunk, std::int32_t index, float levelScale,
                                       const qixvSceneAnnotation* const* items, const std::uint64_t* versions,
                                       std::size_t count, qixvRenderDevice& device)
{
  chunk.items.assign(items, items + count);
  chunk.versions.assign(versions, versions + count);
  chunk.ranges.assign(count, Range{});
  chunk.buffer.reset();
  ++m_builds;
  std::vector<qixvVertex> vertices;
  std::vector<qixvVertex> shape;
  std::vector<std::int32_t> strips;
  for (std::size_t i = 0; i < count; ++i) {
    Range& range = chunk.ranges[i];
    range.chunk = index;
    shape.clear();
    strips.clear();
    if (items[i] == nullptr || !items[i]->AppendSceneVertices(levelScale, shape, strips) || shape.empty()) continue;
    qixRectF bounds{shape[0].x, shape[0].y, shape[0].x, shape[0].y};
    for (const qixvVertex& v : shape) {
      bounds.left = std::min(bounds.left, v.x);
      bounds.top = std::min(bounds.top, v.y);
      bounds.right = std::max(bounds.right, v.x);
      bounds.bottom = std::max(bounds.bottom, v.y);
    }
    range.bounds = bounds;
    // A shape no larger than its line is wide (a cell at a low zoom) is
    // covered wholly by its line: one soft square over its bounds shows it
    // as its strips would, with a fraction of their triangles.
    const float line = kLineWidthPerLevel * levelScale;
    if (bounds.right - bounds.left <= 2.0f * line && bounds.bottom - bounds.top <= 2.0f * line) {
      qixvVertex corner = shape[0];
      shape.clear();
      for (const auto& [x, y, u] : {std::tuple{bounds.left, bounds.top, 0.0f}, std::tuple{bounds.right, bounds.top, 1.0f},
                                     std::tuple{bounds.left, bounds.bottom, 0.0f},
                                     std::tuple{bounds.right, bounds.bottom, 1.0f}}) {
        corner.x = x;
        corner.y = y;
        corner.u = u;
        shape.push_back(corner);
      }
      strips.assign(1, 4);
    }
    // Each strip joins the one before through its first vertex repeated and
    // the last vertex of the one before repeated: the triangles between
    // have no area. The strips of one shape join alike.
    std::size_t at = 0;
    bool started = false;
    for (const std::int32_t n : strips) {
      if (n <= 0 || at + static_cast<std::size_t>(n) > shape.size()) break;
      if (!vertices.empty()) {
        const qixvVertex last = vertices.back();
        vertices.push_back(last);
        vertices.push_back(shape[at]);
      }
      if (!started) range.first = static_cast<std::int32_t>(vertices.size());
      started = true;
      vertices.insert(vertices.end(), shape.begin() + static_cast<std::ptrdiff_t>(at),
                      shape.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(n)));
      at += static_cast<std::size_t>(n);
    }
    range.count = started ? static_cast<std::int32_t>(vertices.size()) - range.first : 0;
  }
  if (!vertices.empty()) {
    try {
      chunk.buffer = device.CreateVertexBuffer(vertices);
    } catch (...) {
      // Built again next time.
      chunk.items.clear();
      chunk.versions.clear();
      throw;
    }
  }
}

const std::vector<qixvAnnotationBatches::Range>& qixvAnnotationBatches::Update(
    float levelScale, const std::vector<qixvSceneAnnotation*>& items, const std::vector<std::uint64_t>& versions,
    qixvRenderDevice& device)
{
  Level& level = FindLevel(levelScale);
  m_current = &level;
  const std::size_t n = std::min(items.size(), versions.size());
  const std::size_t chunks = (n + kChunkItems - 1) / kChunkItems;
  level.chunks.resize(chunks);
  if (level.ranges.size() != n) level.rangesValid = false;
  level.ranges.resize(n);
  for (std::size_t c = 0; c < chunks; ++c) {
    const std::size_t from = c * kChunkItems;
    const std::size_t count = std::min(kChunkItems, n - from);
    Chunk& chunk = level.chunks[c];
    const bool current = chunk.items.size() == count &&
                         std::equal(chunk.items.begin(), chunk.items.end(), items.begin() + static_cast<std::ptrdiff_t>(from)) &&
                         std::equal(chunk.versions.begin(), chunk.versions.end(),
                                    versions.begin() + static_cast<std::ptrdiff_t>(from));
    // The level's ranges of an unchanged chunk are those copied when it
    // was built (a frame of tens of thousands of shapes copies nothing).
    if (current && level.rangesValid) continue;
    if (!current)
      BuildChunk(chunk, static_cast<std::int32_t>(c), levelScale, items.data() + from, versions.data() + from, count,
                 device);
    std::copy(chunk.ranges.begin(), chunk.ranges.end(), level.ranges.begin() + static_cast<std::ptrdiff_t>(from));
  }
  level.rangesValid = true;
  return level.ranges;
}

qixvVertexBuffer* qixvAnnotationBatches::GetBuffer(std::int32_t chunk) const
{
  if (m_current == nullptr || chunk < 0 || static_cast<std::size_t>(chunk) >= m_current->chunks.size()) return nullptr;
  return m_current->chunks[static_cast<std::size_t>(chunk)].buffer.get();
}

void qixvAnnotationBatches::Clear()
{
  m_levels.clear();
  m_current = nullptr;
}
