#pragma once
// One tile of a slide's pyramid (a quadtree of 512 x 512-texel tiles whose
// root covers the whole slide), with the texture that shows it and the
// pixels a worker loaded for it. Nodes belong to their qixvTileLoader; they
// are made on the main thread when the view first reaches them and live
// until the loader stops.
//
// Who touches what (the loader's locks are described in qixvTileLoader.h):
//   - tree fields and textureEntry: the main thread only;
//   - loadedData and inLoadedList: under the loader's loaded and upload
//     locks (hasData mirrors loadedData for lock-free snapshots);
//   - the generations and the loading flag: atomics, written under the
//     loader's locks or by the main thread, read by anyone as snapshots;
//   - the failure record: under the loader's queue lock.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

struct qixvTextureCacheEntry;
struct qixvTextureData;

struct qixvTileNode {
  qixvTileNode* parent = nullptr;
  // Top-left, top-right, bottom-left, bottom-right; null for a child outside
  // the slide or not made yet (childMask tells which exist).
  qixvTileNode* children[4] = {};
  std::uint8_t childMask = 0;  // bit i: child i lies inside the slide
  bool childrenMade = false;
  // Centre in full-resolution pixels from the slide's centre.
  std::int32_t centreX = 0;
  std::int32_t centreY = 0;
  std::int32_t level = 0;      // 0 = the root
  std::int32_t rectIndex = 0;  // into the loader's rectangle tables
  bool tracked = false;

  qixvTextureCacheEntry* textureEntry = nullptr;
  std::atomic<std::int32_t> textureGeneration{-1};

  std::unique_ptr<qixvTextureData> loadedData;
  std::atomic<bool> hasData{false};
  std::atomic<std::int32_t> dataGeneration{-1};
  bool inLoadedList = false;

  std::atomic<bool> loading{false};

  // Failed loads of failedGeneration: how many, and when the next try is due.
  std::int32_t failures = 0;
  std::int32_t failedGeneration = -1;
  std::chrono::steady_clock::time_point retryAt{};

  bool HasChildren() const { return childMask != 0; }
  bool HasChild(int i) const { return (childMask >> i) & 1; }
};
