#pragma once
// qixTileCache: the most recently drawn tiles of a slide, in two stores.
// Tiles that cost much to decode (JPEG 2000, deflate and LZW tiles of a
// TIFF-family file, the JPEG tiles of an MRXS slide) are drawn again and
// again by several tile-loader threads: by the views' tiles that straddle
// one stored tile, by a region read twice, by the pieces one stored tile is
// cut into.
//
//   streams  images that read a tile's compressed bytes (an MRXS slide's
//            JPEG streams); the least recently used goes when more than
//            Capacity are held (eviction is tested before a new tile is
//            added, so up to Capacity + 1 stay).
//   decoded  decoded tiles, as shared qixRawBufferImage objects; the least
//            recently used go while the pixel bytes held would pass the
//            byte cap (0, the default, keeps none).
//
// Both load a tile once even when several threads ask for it at the same
// moment. A tile is known by a key: the owner (a number from NewOwner that
// is never given out twice, or 0), the tile within the owner, and a text
// naming the variant of its pixels (the working format and options it was
// decoded with; empty when there is one). Values handed out are shared and
// never changed once stored: an evicted one stays valid for whoever still
// holds it. Forget drops every entry of an owner, so that an image that goes
// frees its tiles at once and a later owner never meets them.
//
// Failures: the file layer's read errors and the decoder's errors reach
// the caller unchanged; the tile is then not cached, and a thread that was
// waiting for it loads it afresh.
//
// Threads: any number of threads call GetStream, GetDecoded and Forget at
// once. The lock is held only while the containers are looked at or
// changed, never while a tile is read or decoded, so different tiles load
// in parallel. A thread that asks for a tile another thread is loading
// waits on a condition variable until that load has ended.
#include "files/qixFileRegion.h"
#include "image/qixImage.h"

#include <compare>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class qixRawBufferImage;
class qixWritableImage;

struct qixTileKey {
  std::uint64_t owner = 0;
  std::uint64_t tile = 0;
  std::string variant;

  qixTileKey() = default;
  // A tile of no owner (a cache of one image's tiles).
  qixTileKey(std::uint64_t tileKey) : tile(tileKey) {}  // NOLINT(google-explicit-constructor)
  qixTileKey(std::uint64_t ownerKey, std::uint64_t tileKey, std::string variantText = {})
      : owner(ownerKey), tile(tileKey), variant(std::move(variantText))
  {
  }
  auto operator<=>(const qixTileKey&) const = default;
};

class qixTileCache {
 public:
  qixTileCache();
  virtual ~qixTileCache();
  qixTileCache(const qixTileCache&) = delete;
  qixTileCache& operator=(const qixTileCache&) = delete;

  // A number for an owner of tiles, different from every one given before
  // in this process (never 0).
  static std::uint64_t NewOwner();

  // Number of streams kept before eviction starts (100 unless set).
  void SetCapacity(std::int32_t capacity);
  std::int32_t GetCapacity() const;
  // Bytes of decoded pixels kept at most (0: no decoded tiles are kept).
  // Lowering it evicts at the next store.
  void SetDecodedCapacity(std::uint64_t bytes);
  std::uint64_t GetDecodedCapacity() const;

  // The tile's stream image: the cached one, else read's result, stored
  // under the key. read runs without the lock and returns an image that
  // nobody changes afterwards; its errors pass on.
  std::shared_ptr<qixImage> GetStream(const qixTileKey& key, const std::function<std::shared_ptr<qixImage>()>& read);

  // The tile's decoded pixels: the cached image, else decode's result,
  // stored under the key when the byte cap allows (a tile larger than the
  // cap is handed out and not kept). decode runs without the lock and
  // returns a complete image that nobody changes afterwards; its errors
  // pass on.
  std::shared_ptr<qixRawBufferImage> GetDecoded(const qixTileKey& key,
                                                const std::function<std::shared_ptr<qixRawBufferImage>()>& decode);

  // An initialised image of the size and format for a decode that
  // GetDecoded stores: the memory of a decoded tile that nobody holds any
  // more (evicted, forgotten, or a failed decode's) when one of the same
  // size is parked, else a spare one (below), else a fresh one. Whenever
  // the last holder of the image drops it, it is parked for the next
  // decode - at most kParkedDecoded images of at most kParkedDecodedBytes
  // in all, beside the byte cap of the held tiles (the images of decodes in
  // flight are not held either) - or made spare. Metadata and meta images
  // are wiped; the pixels are not cleared. Throws as qixRawBufferImage::Init.
  std::shared_ptr<qixRawBufferImage> NewDecodedImage(const qixSize& size, const qixPixelFormat& format);
  static constexpr std::size_t kParkedDecoded = 4;
  static constexpr std::uint64_t kParkedDecodedBytes = std::uint64_t{4} << 20;
  // Images parked now (for tests).
  std::size_t GetParkedDecodedSize() const;
  // Beyond that, images that would be freed - dropped when the parking is
  // full, or held by it when the cache and the last image it handed out
  // have gone - are kept for every cache of the process, at most
  // kSpareDecoded images of kSpareDecodedBytes in all (the oldest freed
  // first; a decode looks through them for its size), and taken by the
  // decodes of any cache when none of the size is parked: a slide opened
  // after another decodes into memory the process has used before. The
  // images and bytes held so (for tests).
  static constexpr std::size_t kSpareDecoded = 1024;
  static constexpr std::uint64_t kSpareDecodedBytes = std::uint64_t{32} << 20;
  static std::size_t GetSpareDecodedSize();
  static std::uint64_t GetSpareDecodedBytes();

  // Drops every stream and decoded tile of the owner (loads under way are
  // not stored).
  void Forget(std::uint64_t owner);

  // Streams held now, and stream reads done so far (for tests and
  // statistics); the same for decoded tiles, with their pixel bytes, and
  // the requests for decoded tiles that found them held.
  std::size_t GetSize() const;
  std::uint64_t GetLoadCount() const;
  bool Contains(const qixTileKey& key) const;
  std::size_t GetDecodedSize() const;
  std::uint64_t GetDecodedBytes() const;
  std::uint64_t GetDecodeCount() const;
  std::uint64_t GetDecodedHits() const;
  bool ContainsDecoded(const qixTileKey& key) const;
  // Decoded tiles held of one owner.
  std::size_t GetDecodedSize(std::uint64_t owner) const;

 private:
  // One store: values under their keys, most recently used first.
  template <class V>
  struct Store {
    struct Entry {
      std::shared_ptr<V> value;
      std::uint64_t bytes = 0;
      std::list<qixTileKey>::iterator place;
    };
    std::map<qixTileKey, Entry> entries;
    std::list<qixTileKey> recency;
    std::set<qixTileKey> loading;
    // Loads whose owner was forgotten while they ran: not stored.
    std::set<qixTileKey> dropped;
    std::uint64_t loads = 0;
    std::uint64_t hits = 0;
    std::uint64_t bytes = 0;
  };

  // The store's value for the key, loaded by load when absent; evict tells,
  // under the lock, whether one more of the least recently used must go
  // before a value of so many bytes is added (and, once none is left,
  // whether the value is left out).
  template <class V>
  std::shared_ptr<V> Fetch(Store<V>& store, const qixTileKey& key, const std::function<std::shared_ptr<V>()>& load,
                           const std::function<std::uint64_t(const V&)>& bytesOf,
                           const std::function<bool(const Store<V>&, std::uint64_t)>& evict);
  template <class V>
  static void ForgetIn(Store<V>& store, std::uint64_t owner);

  // Parked decoded images; shared with the deleters of the images handed
  // out, so that it outlives the cache while one is held. Its own lock is
  // taken after the cache's, never before; the lock of the process's spare
  // images is taken last of all (nothing is locked while it is held).
  struct Parking;
  std::shared_ptr<Parking> m_parking;

  mutable std::mutex m_mutex;
  std::condition_variable m_loaded;
  std::int32_t m_capacity = 100;
  std::uint64_t m_decodedCapacity = 0;
  Store<qixImage> m_streams;
  Store<qixRawBufferImage> m_decoded;
};

// The part of a tile prototype (the full decoder image of the first tile of
// one size in a TIFF-family directory) that lends its light tiles the
// reader's cache of decoded tiles. The prototype and its tiles are entries
// of one owner; the prototype's destruction forgets them all.
// The bytes of decoded tiles one open slide keeps (32 MiB: about 170 tiles
// of 256 x 256 colour pixels, a full view of a large display with a ring
// around it), and a cache of decoded tiles with that cap for the levels of
// one open slide.
inline constexpr std::uint64_t kSlideDecodedTileBytes = std::uint64_t{32} << 20;
std::shared_ptr<qixTileCache> MakeSlideTileCache();

class qixTileCacheUser {
 public:
  qixTileCacheUser() = default;
  virtual ~qixTileCacheUser();
  qixTileCacheUser(const qixTileCacheUser&) = delete;
  qixTileCacheUser& operator=(const qixTileCacheUser&) = delete;

  // Set once, before the image is drawn from several threads; null: none.
  void SetTileCache(std::shared_ptr<qixTileCache> cache);
  qixTileCache* GetTileCache() const { return m_cache.get(); }
  std::uint64_t GetTileCacheOwner() const { return m_owner; }

 private:
  std::shared_ptr<qixTileCache> m_cache;
  std::uint64_t m_owner = 0;
};

// The tile key of the prototype's own stream, beside its light tiles' keys
// (their packed byte ranges).
constexpr std::uint64_t kPrototypeTileKey = ~std::uint64_t{0};
std::uint64_t TileKeyOf(const qixFileRange& range);

// The text of what, beside a tile's bytes, decides the pixels of a copy of
// it: the working format, the image's wavelength and colour profile, and
// every option (by name, type and value). Empty when an option has no text
// (such a draw is not cached).
std::string TileVariantText(const qixPixelFormat& format, float wavelength, const qixColorProfilePtr& profile,
                            const qixImageOptions& options);

// Draws sourceRect of a tile into destinationRect of the destination as the
// image base's ScaleFromROIToROI does - a raw copy of the whole tile in the
// destination's working format (ConvertTo with the options), then scaled
// from it - but takes that copy from the cache, keyed by the tile, the
// working format, the image's wavelength and colour profile and the
// options; image makes the decoder image on a miss (a light tile's fresh
// one, with its prototype's wavelength and profile, or the prototype
// itself). description answers the tile's size, wavelength and profile.
// A 1:1 part for a raw destination of the copy's sample layout (row padding
// aside), with no colour profile or pseudo-colour to apply, is copied
// straight from the cached rows. A whole tile drawn 1:1 into such a
// destination of its size is decoded straight into it, and not kept, when
// keeping it would evict another tile. Returns false, drawing nothing, when
// the destination has no pixels yet (the base then decides the copy's
// format).
bool DrawTileFromCache(qixTileCache& cache, std::uint64_t owner, std::uint64_t tile, qixImage& description,
                       const std::function<std::shared_ptr<qixImage>()>& image, qixWritableImage& destination,
                       const qixRect& sourceRect, const qixRect& destinationRect, const qixImageOptions& options);

// The same for a tile whose description is not at hand without reading it
// (a frame fetched afresh for every draw): its size, wavelength and colour
// profile are given - those of every decoder image image makes.
bool DrawTileFromCache(qixTileCache& cache, std::uint64_t owner, std::uint64_t tile, const qixSize& size,
                       float wavelength, const qixColorProfilePtr& profile,
                       const std::function<std::shared_ptr<qixImage>()>& image, qixWritableImage& destination,
                       const qixRect& sourceRect, const qixRect& destinationRect, const qixImageOptions& options);

// A prototype's own region through its cache (the prototype is its own
// decoder image): false, drawing nothing, when it has no cache or the draw
// is not cached.
bool DrawPrototypeFromCache(const qixTileCacheUser& user, qixImage& prototype, qixWritableImage& destination,
                            const qixRect& sourceRect, const qixRect& destinationRect, const qixImageOptions& options);
