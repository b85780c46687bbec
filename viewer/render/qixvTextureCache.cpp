/*
 * Keeps tile textures in a list ordered by last use, so that a full pool can pass its tail texture
 * on to a new tile. Get inserts at the front and Touch moves entries back there. The removing
 * methods destroy entries without clearing the nodes' pointers to them, which is left to the
 * caller.
 */
#include "viewer/render/qixvTextureCache.h"

#include "viewer/render/qixvTileNode.h"

qixvTextureCache::qixvTextureCache(std::int32_t limit) : m_limit(limit) {}

qixvTextureCache::~qixvTextureCache()
{
  Clear();
}

qixvTextureCacheEntry* qixvTextureCache::Get(qixvRenderDevice& device, const qixvTextureData& data,
                                             const qixvTileLoader* loader, qixvTileNode* node)
{
  auto entry = std::make_unique<qixvTextureCacheEntry>();
  // The test comes before the insertion: with a limit of 2 the third Get still creates a texture
  // and the fourth recycles one. A negative limit counts as 0.
  if (m_entries.size() > static_cast<std::uint64_t>(m_limit < 0 ? 0 : m_limit)) {
    std::unique_ptr<qixvTextureCacheEntry> oldest = std::move(m_entries.back());
    m_entries.pop_back();
    if (oldest->node) {
      oldest->node->textureEntry = nullptr;
      oldest->node->textureGeneration = -1;
    }
    entry->texture = std::move(oldest->texture);
    if (entry->texture && entry->texture->GetDevice() == &device)
      entry->texture->Update(data);
    else
      entry->texture.reset();
  }
  if (!entry->texture)
    entry->texture = device.CreateTexture(data, 0, "qixvTextureCache");
  entry->node = node;
  qixvTextureCacheEntry* raw = entry.get();
  m_entries.push_front(std::move(entry));
  // List iterators stay valid while other entries come, go or move, so Touch and Remove need no
  // search.
  raw->m_link = m_entries.begin();
  raw->owner = loader;
  return raw;
}

void qixvTextureCache::Touch(qixvTextureCacheEntry* entry, const qixvTileLoader* loader)
{
  entry->owner = loader;
  if (entry->m_link != m_entries.begin())
    m_entries.splice(m_entries.begin(), m_entries, entry->m_link);
}

void qixvTextureCache::Remove(qixvTextureCacheEntry* entry)
{
  m_entries.erase(entry->m_link);
}

void qixvTextureCache::RemoveOwner(const qixvTileLoader* loader)
{
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    if ((*it)->owner == loader)
      it = m_entries.erase(it);
    else
      ++it;
  }
}

void qixvTextureCache::Clear()
{
  while (!m_entries.empty())
    m_entries.pop_front();
}

std::vector<qixvTileNode*> qixvTextureCache::GetNodes() const
{
  std::vector<qixvTileNode*> nodes;
  nodes.reserve(m_entries.size());
  for (const auto& entry : m_entries)
    nodes.push_back(entry->node);
  return nodes;
}
