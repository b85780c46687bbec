#pragma once
// qixvTextureCache: a bounded pool of tile textures, each remembered with
// the tile node that shows it. When the pool is over its limit the least
// recently used texture is taken from its node and refilled with the new
// tile's pixels, so panning recycles device textures instead of creating
// and destroying them.
//
// Growth: a new texture is made while the pool holds no more than `limit`
// entries, so a full pool settles at limit + 1 entries; after that every
// Get recycles one. Lowering the limit frees nothing.
//
// The application keeps one shared pool for the fine levels of every slide
// (limit "texturecachesize"); each tile loader keeps a private one (limit
// 512) for its four coarsest levels.
//
// Main thread only: the tile loaders' workers never reach a cache.
#include "viewer/render/qixvRenderDevice.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class qixvTileLoader;
struct qixvTileNode;

struct qixvTextureCacheEntry {
  std::unique_ptr<qixvTexture> texture;
  qixvTileNode* node = nullptr;
  const qixvTileLoader* owner = nullptr;  // the loader that last drew or uploaded it

 private:
  friend class qixvTextureCache;
  std::list<std::unique_ptr<qixvTextureCacheEntry>>::iterator m_link;
};

class qixvTextureCache final {
 public:
  explicit qixvTextureCache(std::int32_t limit);
  // Clear.
  ~qixvTextureCache();
  qixvTextureCache(const qixvTextureCache&) = delete;
  qixvTextureCache& operator=(const qixvTextureCache&) = delete;

  // An entry (owned by the cache) whose texture holds the data (512 x 512
  // opaque pixels), linked to the node, owned by the loader, most recently
  // used. Over the limit, the least recently used entry's node loses its
  // texture (textureEntry null, textureGeneration -1) and the texture is
  // refilled, or replaced when another device made it. Device failures pass
  // on; an entry already taken from its node stays gone.
  qixvTextureCacheEntry* Get(qixvRenderDevice& device, const qixvTextureData& data, const qixvTileLoader* loader,
                             qixvTileNode* node);
  // Marks the entry most recently used and records the loader as its owner.
  void Touch(qixvTextureCacheEntry* entry, const qixvTileLoader* loader);
  // Destroys the entry and its texture; its node is not touched.
  void Remove(qixvTextureCacheEntry* entry);
  // Destroys every entry owned by the loader (which is shutting down; its
  // nodes are not touched). Others keep their order.
  void RemoveOwner(const qixvTileLoader* loader);
  // Destroys every entry.
  void Clear();

  std::int32_t GetLimit() const { return m_limit; }
  void SetLimit(std::int32_t limit) { m_limit = limit; }
  std::uint64_t GetCount() const { return m_entries.size(); }
  // The nodes of the entries, most recently used first.
  std::vector<qixvTileNode*> GetNodes() const;

 private:
  std::list<std::unique_ptr<qixvTextureCacheEntry>> m_entries;  // most recently used first
  std::int32_t m_limit;
};
