#include "image/qixTileCache.h"

#include "foundation/qixException.h"
#include "image/qixColorProfile.h"
#include "image/qixRawBufferImage.h"
#include "image/qixRegionRequest.h"
#include "image/qixWritableImage.h"

#include <atomic>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <deque>

namespace {

// Decoded images that no cache's parking has room for, shared by every
// cache of the process, oldest first: the next slide's decodes take the
// memory the last one's tiles held, rather than pages new to the process.
// Its lock is taken last (a deleter may run under a cache's lock), and
// nothing else is locked or freed while it is held.
struct SpareImages {
  std::mutex mutex;
  std::deque<std::unique_ptr<qixRawBufferImage>> images;
  std::uint64_t bytes = 0;

  std::unique_ptr<qixRawBufferImage> Take(std::uint64_t wanted)
  {
    std::lock_guard lock(mutex);
    for (auto it = images.begin(); it != images.end(); ++it) {
      if ((*it)->GetDataSize() == wanted) {
        bytes -= wanted;
        std::unique_ptr<qixRawBufferImage> image = std::move(*it);
        images.erase(it);
        return image;
      }
    }
    return nullptr;
  }

  void Give(std::unique_ptr<qixRawBufferImage> image)
  {
    const std::uint64_t size = image->GetDataSize();
    if (size == 0 || size > qixTileCache::kSpareDecodedBytes)
      return;
    std::vector<std::unique_ptr<qixRawBufferImage>> freed;  // freed after the lock
    std::lock_guard lock(mutex);
    while (bytes + size > qixTileCache::kSpareDecodedBytes || images.size() >= qixTileCache::kSpareDecoded) {
      bytes -= images.front()->GetDataSize();
      freed.push_back(std::move(images.front()));
      images.pop_front();
    }
    bytes += size;
    images.push_back(std::move(image));
  }
};

// Never destroyed: images dropped during the process's exit still find it.
SpareImages& Spares()
{
  static auto* spares = new SpareImages;
  return *spares;
}

}  // namespace

struct qixTileCache::Parking {
  std::mutex mutex;
  std::vector<std::unique_ptr<qixRawBufferImage>> images;
  std::uint64_t bytes = 0;

  Parking() = default;
  Parking(const Parking&) = delete;
  Parking& operator=(const Parking&) = delete;
  // Gone with its cache and the last image handed out: what it holds is
  // spare for the caches that follow.
  ~Parking()
  {
    for (auto& image : images)
      Spares().Give(std::move(image));
  }
};

qixTileCache::qixTileCache() : m_parking(std::make_shared<Parking>()) {}

qixTileCache::~qixTileCache() = default;

std::uint64_t qixTileCache::GetSpareDecodedBytes()
{
  SpareImages& spares = Spares();
  std::lock_guard lock(spares.mutex);
  return spares.bytes;
}

std::size_t qixTileCache::GetSpareDecodedSize()
{
  SpareImages& spares = Spares();
  std::lock_guard lock(spares.mutex);
  return spares.images.size();
}

std::shared_ptr<qixRawBufferImage> qixTileCache::NewDecodedImage(const qixSize& size, const qixPixelFormat& format)
{
  const std::uint64_t wanted =
      static_cast<std::uint64_t>(format.GetRowStep(size.width)) * static_cast<std::uint64_t>(size.height);
  std::unique_ptr<qixRawBufferImage> image;
  {
    std::lock_guard lock(m_parking->mutex);
    auto& images = m_parking->images;
    for (auto it = images.begin(); it != images.end(); ++it) {
      if ((*it)->GetDataSize() == wanted) {
        m_parking->bytes -= wanted;
        image = std::move(*it);
        images.erase(it);
        break;
      }
    }
  }
  if (!image)
    image = Spares().Take(wanted);
  if (!image)
    image = std::make_unique<qixRawBufferImage>();
  // The deleter runs in the thread that drops the last reference (after the
  // reference count's release), so a parked image is no longer read by
  // anyone; the parking's lock hands it to the next taker.
  const auto park = [parking = m_parking](qixRawBufferImage* dropped) {
    std::unique_ptr<qixRawBufferImage> owned(dropped);
    const std::uint64_t bytes = owned->GetDataSize();
    if (bytes == 0)
      return;
    {
      std::lock_guard lock(parking->mutex);
      if (parking->images.size() < kParkedDecoded && parking->bytes + bytes <= kParkedDecodedBytes) {
        parking->bytes += bytes;
        parking->images.push_back(std::move(owned));
        return;
      }
    }
    Spares().Give(std::move(owned));
  };
  // Init throws before the image is handed to the shared pointer's deleter:
  // a failed Init frees it with the unique pointer.
  image->Init(size, format);
  return std::shared_ptr<qixRawBufferImage>(image.release(), park);
}

std::size_t qixTileCache::GetParkedDecodedSize() const
{
  std::lock_guard lock(m_parking->mutex);
  return m_parking->images.size();
}

std::uint64_t qixTileCache::NewOwner()
{
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void qixTileCache::SetCapacity(std::int32_t capacity)
{
  std::lock_guard lock(m_mutex);
  m_capacity = capacity;
}

std::int32_t qixTileCache::GetCapacity() const
{
  std::lock_guard lock(m_mutex);
  return m_capacity;
}

void qixTileCache::SetDecodedCapacity(std::uint64_t bytes)
{
  std::lock_guard lock(m_mutex);
  m_decodedCapacity = bytes;
}

std::uint64_t qixTileCache::GetDecodedCapacity() const
{
  std::lock_guard lock(m_mutex);
  return m_decodedCapacity;
}

std::size_t qixTileCache::GetSize() const
{
  std::lock_guard lock(m_mutex);
  return m_streams.entries.size();
}

std::uint64_t qixTileCache::GetLoadCount() const
{
  std::lock_guard lock(m_mutex);
  return m_streams.loads;
}

bool qixTileCache::Contains(const qixTileKey& key) const
{
  std::lock_guard lock(m_mutex);
  return m_streams.entries.count(key) != 0;
}

std::size_t qixTileCache::GetDecodedSize() const
{
  std::lock_guard lock(m_mutex);
  return m_decoded.entries.size();
}

std::size_t qixTileCache::GetDecodedSize(std::uint64_t owner) const
{
  std::lock_guard lock(m_mutex);
  const auto first = m_decoded.entries.lower_bound(qixTileKey(owner, 0));
  const auto last = m_decoded.entries.lower_bound(qixTileKey(owner + 1, 0));
  return static_cast<std::size_t>(std::distance(first, last));
}

std::uint64_t qixTileCache::GetDecodedBytes() const
{
  std::lock_guard lock(m_mutex);
  return m_decoded.bytes;
}

std::uint64_t qixTileCache::GetDecodeCount() const
{
  std::lock_guard lock(m_mutex);
  return m_decoded.loads;
}

std::uint64_t qixTileCache::GetDecodedHits() const
{
  std::lock_guard lock(m_mutex);
  return m_decoded.hits;
}

bool qixTileCache::ContainsDecoded(const qixTileKey& key) const
{
  std::lock_guard lock(m_mutex);
  return m_decoded.entries.count(key) != 0;
}

template <class V>
std::shared_ptr<V> qixTileCache::Fetch(Store<V>& store, const qixTileKey& key,
                                       const std::function<std::shared_ptr<V>()>& load,
                                       const std::function<std::uint64_t(const V&)>& bytesOf,
                                       const std::function<bool(const Store<V>&, std::uint64_t)>& evict)
{
  {
    std::unique_lock lock(m_mutex);
    for (;;) {
      if (const auto it = store.entries.find(key); it != store.entries.end()) {
        store.recency.splice(store.recency.begin(), store.recency, it->second.place);
        ++store.hits;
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
      store.dropped.erase(key);
    }
    m_loaded.notify_all();
    throw;
  }

  {
    std::lock_guard lock(m_mutex);
    const std::uint64_t bytes = bytesOf(*value);
    const bool dropped = store.dropped.erase(key) != 0;
    while (!dropped && !store.recency.empty() && evict(store, bytes)) {
      const auto oldest = store.entries.find(store.recency.back());
      store.bytes -= oldest->second.bytes;
      store.entries.erase(oldest);
      store.recency.pop_back();
    }
    if (!dropped && !evict(store, bytes)) {
      store.recency.push_front(key);
      store.entries[key] = {value, bytes, store.recency.begin()};
      store.bytes += bytes;
    }
    store.loading.erase(key);
  }
  m_loaded.notify_all();
  return value;
}

template <class V>
void qixTileCache::ForgetIn(Store<V>& store, std::uint64_t owner)
{
  const qixTileKey first(owner, 0);
  const qixTileKey last(owner + 1, 0);
  for (auto it = store.entries.lower_bound(first); it != store.entries.end() && it->first < last;) {
    store.bytes -= it->second.bytes;
    store.recency.erase(it->second.place);
    it = store.entries.erase(it);
  }
  for (auto it = store.loading.lower_bound(first); it != store.loading.end() && *it < last; ++it)
    store.dropped.insert(*it);
}

void qixTileCache::Forget(std::uint64_t owner)
{
  std::lock_guard lock(m_mutex);
  ForgetIn(m_streams, owner);
  ForgetIn(m_decoded, owner);
}

std::shared_ptr<qixImage> qixTileCache::GetStream(const qixTileKey& key,
                                                  const std::function<std::shared_ptr<qixImage>()>& read)
{
  // Held streams are counted, not weighed.
  const auto evict = [this](const Store<qixImage>& store, std::uint64_t) {
    return static_cast<std::int64_t>(store.recency.size()) > m_capacity;
  };
  return Fetch<qixImage>(m_streams, key, read, [](const qixImage&) { return 0; }, evict);
}

std::shared_ptr<qixRawBufferImage> qixTileCache::GetDecoded(
    const qixTileKey& key, const std::function<std::shared_ptr<qixRawBufferImage>()>& decode)
{
  const auto evict = [this](const Store<qixRawBufferImage>& store, std::uint64_t bytes) {
    return store.bytes + bytes > m_decodedCapacity;
  };
  return Fetch<qixRawBufferImage>(
      m_decoded, key, decode, [](const qixRawBufferImage& image) { return image.GetDataSize(); }, evict);
}

// ---------------------------------------------------------------------------
// Prototypes and their tiles

std::shared_ptr<qixTileCache> MakeSlideTileCache()
{
  auto cache = std::make_shared<qixTileCache>();
  cache->SetDecodedCapacity(kSlideDecodedTileBytes);
  return cache;
}

qixTileCacheUser::~qixTileCacheUser()
{
  if (m_cache)
    m_cache->Forget(m_owner);
}

void qixTileCacheUser::SetTileCache(std::shared_ptr<qixTileCache> cache)
{
  if (m_cache)
    m_cache->Forget(m_owner);
  m_cache = std::move(cache);
  m_owner = m_cache ? qixTileCache::NewOwner() : 0;
}

std::uint64_t TileKeyOf(const qixFileRange& range)
{
  return static_cast<std::uint64_t>(range.GetOffset()) << 24 | static_cast<std::uint64_t>(range.GetSize());
}

std::string TileVariantText(const qixPixelFormat& format, float wavelength, const qixColorProfilePtr& profile,
                        const qixImageOptions& options)
{
  char head[160];
  std::snprintf(head, sizeof head, "%d/%d/%d/%d/%d|%08" PRIx32 "|%p|", format.bits, format.channels, format.packing,
                format.rowAlignment, format.colourModel, std::bit_cast<std::uint32_t>(wavelength),
                static_cast<const void*>(profile.get()));
  std::string text = head;
  for (const auto& [name, value] : options) {
    if (value.GetType() == qixVariant::TypeBinary)
      return {};
    text += name.c_str();
    text += '\x1f';
    text += std::to_string(static_cast<int>(value.GetType()));
    text += '\x1f';
    if (value.GetType() == qixVariant::TypeDouble) {
      char bits[24];
      std::snprintf(bits, sizeof bits, "%016" PRIx64, std::bit_cast<std::uint64_t>(value.GetDouble()));
      text += bits;
    } else {
      text += value.GetString(false).c_str();
    }
    text += '\x1e';
  }
  return text;
}

namespace {

// Samples of whole bytes laid out alike, row padding aside.
bool SameSampleLayout(const qixPixelFormat& a, const qixPixelFormat& b)
{
  return a.bits == b.bits && a.channels == b.channels && a.colourModel == b.colourModel &&
         a.packing == qixPixelFormat::PackingBytes && b.packing == qixPixelFormat::PackingBytes && a.bits % 8 == 0;
}

// A 1:1 part of a cached tile copied into a raw destination whose samples
// are laid out as the tile's (row padding aside), with no colour profile or
// pseudo-colour to apply: the pixels the tile's ScaleFromROIToROI gives,
// without its conversion context (a destination of another row alignment
// would get a temporary of its whole size, copied in and out). Answers
// false, touching nothing, when the part is not such a copy.
bool CopyTilePart(qixRawBufferImage& tile, qixWritableImage& destination, const qixRect& sourceRect,
                  const qixRect& destinationRect, const qixImageOptions& options)
{
  auto* out = dynamic_cast<qixRawBufferImage*>(&destination);
  if (out == nullptr)
    return false;
  const qixPixelFormat& from = tile.GetStoredPixelFormat();
  if (!SameSampleLayout(from, out->GetStoredPixelFormat()))
    return false;
  if (tile.GetColorProfile() && options.Get("usecolorprofile").GetBool())
    return false;
  qixColor colour;
  if (from.channels == 3 && GetPseudoColor(tile, options, colour))
    return false;
  qixRect s;
  qixRect d;
  if (!ClipRegionRequest(sourceRect, tile.GetBounds(), destinationRect, out->GetBounds(), s, d))
    return true;  // nothing of the tile reaches the destination
  if (s.right - s.left != d.right - d.left || s.bottom - s.top != d.bottom - d.top)
    return false;
  const std::size_t pixelBytes = static_cast<std::size_t>(from.channels) * static_cast<std::size_t>(from.bits / 8);
  const std::size_t rowBytes = static_cast<std::size_t>(s.right - s.left) * pixelBytes;
  const std::ptrdiff_t fromStep = tile.GetRowStep();
  const std::ptrdiff_t toStep = out->GetRowStep();
  const std::uint8_t* in = tile.GetPixelAddress({s.left, s.top}, true);
  std::uint8_t* at = out->GetPixelAddress({d.left, d.top}, true);
  const std::int32_t rows = s.bottom - s.top;
  if (fromStep == toStep && static_cast<std::size_t>(fromStep) == rowBytes) {
    std::memcpy(at, in, rowBytes * static_cast<std::size_t>(rows));
    return true;
  }
  for (std::int32_t y = 0; y < rows; ++y, in += fromStep, at += toStep)
    std::memcpy(at, in, rowBytes);
  return true;
}

// The raw destination that a whole tile can be decoded into straight, as
// the cache would hold it: the tile's size, drawn whole and 1:1, in the
// layout of the cached copies (format), with no pseudo-colour (which the
// copy out of the cache would paint once more); else null.
qixRawBufferImage* WholeTileDestination(qixWritableImage& destination, const qixSize& size,
                                        const qixPixelFormat& format, float wavelength, const qixRect& sourceRect,
                                        const qixRect& destinationRect, const qixImageOptions& options)
{
  auto* out = dynamic_cast<qixRawBufferImage*>(&destination);
  const qixRect whole{0, 0, size.width, size.height};
  if (out == nullptr || sourceRect != whole || destinationRect != whole || out->GetRawPixelDimensions() != size ||
      !SameSampleLayout(format, out->GetStoredPixelFormat()))
    return nullptr;
  if (format.channels == 3 && (wavelength != 0.0f || options.find("pseudocolor") != options.end()))
    return nullptr;
  return out;
}

}  // namespace

bool DrawTileFromCache(qixTileCache& cache, std::uint64_t owner, std::uint64_t tile, qixImage& description,
                       const std::function<std::shared_ptr<qixImage>()>& image, qixWritableImage& destination,
                       const qixRect& sourceRect, const qixRect& destinationRect, const qixImageOptions& options)
{
  if (!destination.IsInitialised() || cache.GetDecodedCapacity() == 0)
    return false;
  float wavelength = 0.0f;
  qixColorProfilePtr profile;
  try {
    wavelength = description.GetWavelength(qixEmptyOptions);
    profile = description.GetColorProfile(qixEmptyOptions);
  } catch (const qixException&) {
    return false;
  }
  return DrawTileFromCache(cache, owner, tile, description.GetRawPixelDimensions(), wavelength, profile, image,
                           destination, sourceRect, destinationRect, options);
}

bool DrawTileFromCache(qixTileCache& cache, std::uint64_t owner, std::uint64_t tile, const qixSize& size,
                       float wavelength, const qixColorProfilePtr& profile,
                       const std::function<std::shared_ptr<qixImage>()>& image, qixWritableImage& destination,
                       const qixRect& sourceRect, const qixRect& destinationRect, const qixImageOptions& options)
{
  if (!destination.IsInitialised() || cache.GetDecodedCapacity() == 0)
    return false;
  const qixPixelFormat format = WorkingFormatFor(destination.GetBitsPerChannel(), destination.GetNoChannels());
  std::string variant;
  try {
    variant = TileVariantText(format, wavelength, profile, options);
  } catch (const qixException&) {
    return false;  // an option without a text: drawn without the cache
  }
  if (variant.empty())
    return false;
  qixTileKey key(owner, tile, std::move(variant));
  // A whole tile that the cache could keep only by evicting another is
  // decoded straight into the destination, which holds it whole: the copy
  // out is saved and the tiles that regions straddling them still need
  // stay. A cache with room keeps it, so that a view panned back finds it.
  if (qixRawBufferImage* out =
          WholeTileDestination(destination, size, format, wavelength, sourceRect, destinationRect, options)) {
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(format.GetRowStep(size.width)) * static_cast<std::uint64_t>(size.height);
    if (cache.GetDecodedBytes() + bytes > cache.GetDecodedCapacity() && !cache.ContainsDecoded(key)) {
      // The decoder's conversion also gives its destination the tile's
      // physical bounds and wavelength; a region's destination keeps its own.
      const qixRect physical = out->GetPhysicalBounds();
      const float ownWavelength = out->GetWavelength(qixEmptyOptions);
      image()->ConvertTo(*out, options);
      out->SetPhysicalBounds(physical);
      out->SetWavelength(ownWavelength);
      return true;
    }
  }
  const std::shared_ptr<qixRawBufferImage> copy =
      cache.GetDecoded(key, [&] {
        const std::shared_ptr<qixImage> decoder = image();
        std::shared_ptr<qixRawBufferImage> raw = cache.NewDecodedImage(size, format);
        decoder->ConvertTo(*raw, options);
        return raw;
      });
  if (!CopyTilePart(*copy, destination, sourceRect, destinationRect, options))
    copy->ScaleFromROIToROI(destination, sourceRect, destinationRect, options);
  return true;
}

bool DrawPrototypeFromCache(const qixTileCacheUser& user, qixImage& prototype, qixWritableImage& destination,
                            const qixRect& sourceRect, const qixRect& destinationRect, const qixImageOptions& options)
{
  qixTileCache* cache = user.GetTileCache();
  if (cache == nullptr)
    return false;
  // The prototype outlives the draw: the decoder is borrowed.
  const auto self = [&prototype] { return std::shared_ptr<qixImage>(std::shared_ptr<qixImage>(), &prototype); };
  return DrawTileFromCache(*cache, user.GetTileCacheOwner(), kPrototypeTileKey, prototype, self, destination,
                           sourceRect, destinationRect, options);
}
