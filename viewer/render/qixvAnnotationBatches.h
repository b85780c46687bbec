#pragma once
// qixvAnnotationBatches: the line shapes of a view's annotations gathered
// into a few vertex buffers, so that the scene renderer draws tens of
// thousands of outlines with a few draws instead of two each, and leaves
// out those off the view by their bounds alone.
//
// The items given (those with a batch version, in drawing order) are cut
// into chunks of kChunkItems. A chunk holds one buffer: the strips of its
// items, one after the other, joined into a single strip by degenerate
// triangles, so that any run of consecutive items is one draw; beside it
// each item's vertex range and world bounds. A chunk is built again only
// when its items or their versions differ from those it was built from: a
// shape added at the end, or one changed, rebuilds one chunk, and an
// unchanged frame builds nothing.
//
// Chunks are kept per level scale (the view's and the magnifier's may
// differ); beyond kLevels the one used longest ago is dropped.
//
// Main thread. The buffers are the device's that Update was given; Clear
// before that device goes.
#include "foundation/qixGeometry.h"
#include "viewer/render/qixvRenderDevice.h"
#include "viewer/render/qixvSceneItems.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class qixvAnnotationBatches final {
 public:
  static constexpr std::size_t kChunkItems = 4096;
  static constexpr std::size_t kLevels = 3;

  // Where an item lies: its chunk, its first vertex and vertex count there
  // (0: nothing to draw), and the world bounds of its vertices.
  struct Range {
    std::int32_t chunk = 0;
    std::int32_t first = 0;
    std::int32_t count = 0;
    qixRectF bounds;
  };

  // Brings the level's chunks in line with the items (versions[i] the batch
  // version of items[i]) and returns one range per item, valid until the
  // next call. Device failures pass on (the failed chunk is built again
  // next time).
  const std::vector<Range>& Update(float levelScale, const std::vector<qixvSceneAnnotation*>& items,
                                   const std::vector<std::uint64_t>& versions, qixvRenderDevice& device);
  // The buffer of a chunk of the last Update's level; null when it has no
  // vertices.
  qixvVertexBuffer* GetBuffer(std::int32_t chunk) const;
  // How many chunks were built in all (for tests: an unchanged frame
  // builds none).
  std::int64_t GetBuildCount() const { return m_builds; }
  void Clear();

 private:
  struct Chunk {
    std::vector<const qixvSceneAnnotation*> items;
    std::vector<std::uint64_t> versions;
    std::vector<Range> ranges;
    std::unique_ptr<qixvVertexBuffer> buffer;
  };
  struct Level {
    float levelScale = 1.0f;
    std::uint64_t lastUse = 0;
    std::vector<Chunk> chunks;
    std::vector<Range> ranges;
    bool rangesValid = false;  // ranges holds every chunk's
  };

  Level& FindLevel(float levelScale);
  void BuildChunk(Chunk& chunk, std::int32_t index, float levelScale, const qixvSceneAnnotation* const* items,
                  const std::uint64_t* versions, std::size_t count, qixvRenderDevice& device);

  std::vector<Level> m_levels;
  Level* m_current = nullptr;
  std::uint64_t m_uses = 0;
  std::int64_t m_builds = 0;
};
