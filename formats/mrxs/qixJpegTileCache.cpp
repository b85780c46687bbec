#include "formats/mrxs/qixJpegTileCache.h"

#include "codecs/qixJpegBufferImage.h"
#include "image/qixRawBufferImage.h"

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

void qixJpegTileCache::SetDecodedCapacity(std::uint64_t bytes)
{
  std::lock_guard lock(m_mutex);
  m_decodedCapacity = bytes;
}

std::uint64_t qixJpegTileCache::GetDecodedCapacity() const
{
  std::lock_guard lock(m_mutex);
  return m_decodedCapacity;
}

std::size_t qixJpegTileCache::GetSize() const
{
  std::lock_guard lock(m_mutex);
  return m_streams.entries.size();
}

std::uint64_t qixJpegTileCache::GetLoadCount() const
{
  std::lock_guard lock(m_mutex);
  return m_streams.loads;
}

bool qixJpegTileCache::Contains(std::uint64_t key) const
{
  std::lock_guard lock(m_mutex);
  return m_streams.entries.count(key) != 0;
}

std::size_t qixJpegTileCache::GetDecodedSize() const
{
  std::lock_guard lock(m_mutex);
  return m_decoded.entries.size();
}

std::uint64_t qixJpegTileCache::GetDecodedBytes() const
{
  std::lock_guard lock(m_mutex);
  return m_decoded.bytes;
}

std::uint64_t qixJpegTileCache::GetDecodeCount() const
{
  std::lock_guard lock(m_mutex);
  return m_decoded.loads;
}

bool qixJpegTileCache::ContainsDecoded(std::uint64_t key) const
{
  std::lock_guard lock(m_mutex);
  return m_decoded.entries.count(key) != 0;
}

template <class V>
std::shared_ptr<V> qixJpegTileCache::Fetch(Store<V>& store, std::uint64_t key,
                                           const std::function<std::shared_ptr<V>()>& load,
                                           const std::function<std::uint64_t(const V&)>& bytesOf,
                                           const std::function<bool(const Store<V>&, std::uint64_t)>& evict)
{
  {
    std::unique_lock lock(m_mutex);
    for (;;) {
      if (const auto it = store.entries.find(key); it != store.entries.end()) {
        store.recency.splice(store.recency.begin(), store.recency, it->second.place);
        return it->second.value;
      }
      if (store.loading.count(key) == 0)
        break;
      m_loaded.wait(lock);
    }
    store.loading.insert(key);
    ++store.loads;
  }

  std::shared_ptr<V> value;
  try {
    value = load();
  } catch (...) {
    {
      std::lock_guard lock(m_mutex);
      store.loading.erase(key);
    }
    m_loaded.notify_all();
    throw;
  }

  {
    std::lock_guard lock(m_mutex);
    const std::uint64_t bytes = bytesOf(*value);
    while (!store.recency.empty() && evict(store, bytes)) {
      const auto oldest = store.entries.find(store.recency.back());
      store.bytes -= oldest->second.bytes;
      store.entries.erase(oldest);
      store.recency.pop_back();
    }
    if (!evict(store, bytes)) {
      store.recency.push_front(key);
      store.entries[key] = {value, bytes, store.recency.begin()};
      store.bytes += bytes;
    }
    store.loading.erase(key);
  }
  m_loaded.notify_all();
  return value;
}

std::shared_ptr<qixJpegBufferImage> qixJpegTileCache::GetTile(qixFile& region, std::uint64_t key, int colorCode,
                                                              const std::function<void(qixJpegBufferImage&)>& prepare)
{
  const auto load = [&]() {
    qixFileAccessor accessor = region.OpenRead(0, 0);
    qixBuffer bytes = accessor.ReadBuffer("cached JPEG tile");
    accessor.Close();
    qixJpegParameters parameters;
    parameters.colorCode = colorCode;
    auto image = std::make_shared<qixJpegBufferImage>(std::move(bytes), parameters);
    if (prepare)
      prepare(*image);
    return image;
  };
  // Held streams are counted, not weighed.
  const auto evict = [this](const Store<qixJpegBufferImage>& store, std::uint64_t) {
    return static_cast<std::int64_t>(store.recency.size()) > m_capacity;
  };
  return Fetch<qixJpegBufferImage>(m_streams, key, load, [](const qixJpegBufferImage&) { return 0; }, evict);
}

std::shared_ptr<qixRawBufferImage> qixJpegTileCache::GetDecoded(
    std::uint64_t key, const std::function<std::shared_ptr<qixRawBufferImage>()>& decode)
{
  const auto evict = [this](const Store<qixRawBufferImage>& store, std::uint64_t bytes) {
    return store.bytes + bytes > m_decodedCapacity;
  };
  return Fetch<qixRawBufferImage>(
      m_decoded, key, decode, [](const qixRawBufferImage& image) { return image.GetDataSize(); }, evict);
}
