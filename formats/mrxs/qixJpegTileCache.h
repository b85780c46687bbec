#pragma once
// qixJpegTileCache: the most recently drawn tiles of a slide, in two
// stores. An MRXS level holds thousands of small JPEG tiles that are drawn
// again and again by several tile-loader threads, and at the coarser
// levels every stored tile is cut into many placed pieces that one region
// draws one after another.
//
//   streams  the JPEG streams, as shared qixJpegBufferImage objects; the
//            least recently used goes when more than Capacity are held
//            (eviction is tested before a new tile is added, so up to
//            Capacity + 1 stay).
//   decoded  whole decoded tiles, as shared qixRawBufferImage objects, so
//            that the pieces of one stored tile decode it once; the least
//            recently used go while the pixel bytes held would pass the
//            byte cap (0, the default, keeps none).
//
// Both load a tile once even when several threads ask for it at the same
// moment. A tile is known by a key, the identity (address) of the tile
// object that asks for it. Values handed out are shared and never changed
// once stored: an evicted one stays valid for whoever still holds it.
//
// Failures: the file layer's read errors and the decoder's errors reach
// the caller unchanged; the tile is then not cached, and a thread that was
// waiting for it loads it afresh.
//
// Threads: any number of threads call GetTile and GetDecoded at once. The
// lock is held only while the containers are looked at or changed, never
// while a tile is read or decoded, so different tiles load in parallel. A
// thread that asks for a tile another thread is loading waits on a
// condition variable until that load has ended.
#include "files/qixFile.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>

class qixJpegBufferImage;
class qixRawBufferImage;

class qixJpegTileCache final {
 public:
  qixJpegTileCache() = default;
  ~qixJpegTileCache();
  qixJpegTileCache(const qixJpegTileCache&) = delete;
  qixJpegTileCache& operator=(const qixJpegTileCache&) = delete;

  // Number of streams kept before eviction starts (100 for MRXS slides).
  void SetCapacity(std::int32_t capacity);
  std::int32_t GetCapacity() const;
  // Bytes of decoded pixels kept at most (0: no decoded tiles are kept).
  // Lowering it evicts at the next store.
  void SetDecodedCapacity(std::uint64_t bytes);
  std::uint64_t GetDecodedCapacity() const;

  // The tile's stream: the cached one, else one read from the region (a
  // file spanning exactly the tile's JPEG bytes, read whole into a buffer
  // "cached JPEG tile") and stored under the key. The image reads its size
  // from the stream; colorCode is the library colour code it decodes with
  // (255: from the stream). prepare, when given, is called on a newly read
  // image before any other thread can see it (images handed out are shared
  // and must not be changed afterwards).
  std::shared_ptr<qixJpegBufferImage> GetTile(qixFile& region, std::uint64_t key, int colorCode = 255,
                                              const std::function<void(qixJpegBufferImage&)>& prepare = {});

  // The tile's decoded pixels: the cached image, else decode's result,
  // stored under the key when the byte cap allows (a tile larger than the
  // cap is handed out and not kept). decode runs without the lock and
  // returns a complete image that nobody changes afterwards; its errors
  // pass on.
  std::shared_ptr<qixRawBufferImage> GetDecoded(std::uint64_t key,
                                                const std::function<std::shared_ptr<qixRawBufferImage>()>& decode);

  // Streams held now, and stream reads done so far (for tests and
  // statistics); the same for decoded tiles, with their pixel bytes.
  std::size_t GetSize() const;
  std::uint64_t GetLoadCount() const;
  bool Contains(std::uint64_t key) const;
  std::size_t GetDecodedSize() const;
  std::uint64_t GetDecodedBytes() const;
  std::uint64_t GetDecodeCount() const;
  bool ContainsDecoded(std::uint64_t key) const;

 private:
  // One store: values under their keys, most recently used first.
  template <class V>
  struct Store {
    struct Entry {
      std::shared_ptr<V> value;
      std::uint64_t bytes = 0;
      std::list<std::uint64_t>::iterator place;
    };
    std::map<std::uint64_t, Entry> entries;
    std::list<std::uint64_t> recency;
    std::set<std::uint64_t> loading;
    std::uint64_t loads = 0;
    std::uint64_t bytes = 0;
  };

  // The store's value for the key, loaded by load when absent; fits tells,
  // under the lock, whether a value of so many bytes may be added once
  // the least recently used have gone (evict: whether to drop one more).
  template <class V>
  std::shared_ptr<V> Fetch(Store<V>& store, std::uint64_t key, const std::function<std::shared_ptr<V>()>& load,
                           const std::function<std::uint64_t(const V&)>& bytesOf,
                           const std::function<bool(const Store<V>&, std::uint64_t)>& evict);

  mutable std::mutex m_mutex;
  std::condition_variable m_loaded;
  std::int32_t m_capacity = 100;
  std::uint64_t m_decodedCapacity = 0;
  Store<qixJpegBufferImage> m_streams;
  Store<qixRawBufferImage> m_decoded;
};
