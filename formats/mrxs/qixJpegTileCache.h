#pragma once
// qixJpegTileCache: the JPEG streams of the most recently drawn tiles of a
// slide, kept as shared qixJpegBufferImage objects. An MRXS level holds
// thousands of small JPEG tiles that are drawn again and again by several
// tile-loader threads; the cache reads each tile's bytes once even when
// several threads ask for it at the same moment, and drops the least
// recently used tile when it holds more than Capacity tiles (eviction is
// tested before a new tile is added, so up to Capacity + 1 stay).
//
// A tile is known by a key, the identity (address) of the tile object that
// asks for it. Images handed out are shared: an evicted image stays valid
// for whoever still holds it.
//
// Failures: the file layer's read errors and the decoder's header errors
// reach the caller of GetTile unchanged; the tile is then not cached, and a
// thread that was waiting for it loads it afresh.
//
// Threads: any number of threads call GetTile at once. The lock is held
// only while the containers are looked at or changed, never while a tile is
// read, so different tiles load in parallel. A thread that asks for a tile
// another thread is loading waits on a condition variable until that load
// has ended.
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

class qixJpegTileCache final {
 public:
  qixJpegTileCache() = default;
  ~qixJpegTileCache();
  qixJpegTileCache(const qixJpegTileCache&) = delete;
  qixJpegTileCache& operator=(const qixJpegTileCache&) = delete;

  // Number of tiles kept before eviction starts (100 for MRXS slides).
  void SetCapacity(std::int32_t capacity);
  std::int32_t GetCapacity() const;

  // The tile's image: the cached one, else one read from the region (a
  // file spanning exactly the tile's JPEG bytes, read whole into a buffer
  // "cached JPEG tile") and stored under the key. The image reads its size
  // from the stream; colorCode is the library colour code it decodes with
  // (255: from the stream). prepare, when given, is called on a newly read
  // image before any other thread can see it (images handed out are shared
  // and must not be changed afterwards).
  std::shared_ptr<qixJpegBufferImage> GetTile(qixFile& region, std::uint64_t key, int colorCode = 255,
                                              const std::function<void(qixJpegBufferImage&)>& prepare = {});

  // Tiles held now, and tile reads done so far (for tests and statistics).
  std::size_t GetSize() const;
  std::uint64_t GetLoadCount() const;
  bool Contains(std::uint64_t key) const;

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_loaded;
  std::int32_t m_capacity = 100;
  std::map<std::uint64_t, std::shared_ptr<qixJpegBufferImage>> m_ready;
  std::list<std::uint64_t> m_recency;  // most recently used first
  std::map<std::uint64_t, std::list<std::uint64_t>::iterator> m_places;
  std::set<std::uint64_t> m_loading;
  std::uint64_t m_loads = 0;
};
