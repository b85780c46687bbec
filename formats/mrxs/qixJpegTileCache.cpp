#include "formats/mrxs/qixJpegTileCache.h"

#include "codecs/qixJpegBufferImage.h"

qixJpegTileCache::~qixJpegTileCache() = default;

void qixJpegTileCache::SetCapacity(std::int32_t capacity)
{
  std::lock_guard lock(m_mutex);
  m_capacity = capacity;
}

std::int32_t qixJpegTileCache::GetCapacity() const
{
  std::lock_guard lock(m_mutex);
  return m_capacity;
}

std::size_t qixJpegTileCache::GetSize() const
{
  std::lock_guard lock(m_mutex);
  return m_ready.size();
}

std::uint64_t qixJpegTileCache::GetLoadCount() const
{
  std::lock_guard lock(m_mutex);
  return m_loads;
}

bool qixJpegTileCache::Contains(std::uint64_t key) const
{
  std::lock_guard lock(m_mutex);
  return m_ready.count(key) != 0;
}

std::shared_ptr<qixJpegBufferImage> qixJpegTileCache::GetTile(qixFile& region, std::uint64_t key, int colorCode,
                                                              const std::function<void(qixJpegBufferImage&)>& prepare)
{
  {
    std::unique_lock lock(m_mutex);
    for (;;) {
      if (const auto it = m_ready.find(key); it != m_ready.end()) {
        m_recency.splice(m_recency.begin(), m_recency, m_places.at(key));
        return it->second;
      }
      if (m_loading.count(key) == 0)
        break;
      m_loaded.wait(lock);
    }
    m_loading.insert(key);
    ++m_loads;
  }

  std::shared_ptr<qixJpegBufferImage> image;
  try {
    qixFileAccessor accessor = region.OpenRead(0, 0);
    qixBuffer bytes = accessor.ReadBuffer("cached JPEG tile");
    accessor.Close();
    qixJpegParameters parameters;
    parameters.colorCode = colorCode;
    image = std::make_shared<qixJpegBufferImage>(std::move(bytes), parameters);
    if (prepare)
      prepare(*image);
  } catch (...) {
    {
      std::lock_guard lock(m_mutex);
      m_loading.erase(key);
    }
    m_loaded.notify_all();
    throw;
  }

  {
    std::lock_guard lock(m_mutex);
    if (static_cast<std::int64_t>(m_recency.size()) > m_capacity && !m_recency.empty()) {
      const std::uint64_t oldest = m_recency.back();
      m_recency.pop_back();
      m_places.erase(oldest);
      m_ready.erase(oldest);
    }
    if (const auto place = m_places.find(key); place != m_places.end()) {
      m_recency.erase(place->second);
      m_places.erase(place);
    }
    m_ready[key] = image;
    m_recency.push_front(key);
    m_places[key] = m_recency.begin();
    m_loading.erase(key);
  }
  m_loaded.notify_all();
  return image;
}
