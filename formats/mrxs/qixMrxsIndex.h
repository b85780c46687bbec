#pragma once
// qixMrxsIndex: the index file of an MRXS slide (normally "Index.dat") and
// what it locates in the data files: the tile lists of the zoom levels, the
// camera-position table, the associated images and the fluorescence
// channels. One object serves one open of the reader; it also builds the
// level images (qixMrxsLevels.cpp).
//
// Index file (little-endian; offsets from the file's start): version text
// (5 bytes) at 0; slide identifier at 5 (32 one-byte characters when the
// byte at 6 is not 0, else 16 UTF-16LE units); the offsets of the
// hierarchical and non-hierarchical root tables at 37 and 41. A root table
// holds one 32-bit offset per layer value (value numbers: see
// qixMrxsSlidedat.h), each pointing at a list head: a word that must be 0,
// then the offset of the first page (0: no page). A page: record count,
// offset of the next page (0: last), then the records. Hierarchical
// records (16 bytes): image number, offset, length, data-file number;
// non-hierarchical records (20 bytes): 8 bytes unused, offset, length,
// data-file number. Data files begin with the index's 37-byte header.
// Camera positions: 9-byte entries (flag byte, 0 = no position; x and y of
// the camera field's top-left corner in level-0 pixels), plain in
// "VIMSLIDE_POSITION_BUFFER" or zlib data in "StitchingIntensityLayer".
//
// Hostile input: every offset, count and length is checked against the
// index or data file it points into; a page list that returns to a page
// already seen or leaves the index ends with 1037 naming the list. Errors
// name what failed: qixException 1 "Unexpected file structure" (list head),
// 6 "Unrecognised file structure" (camera-position list without a page), 8
// "Mirax slide ID does not match", 1037 for offsets, counts and absent
// settings, and the file layer's and InflateBuffer's own errors. A data
// file's version that differs from the index's is only logged.
//
// Associated images that are missing, not JPEG (compared without case) or
// without records are absent (CreateMetaImage gives null).
//
// Threads: the opening thread only. The images it creates refer to the
// data files (owned by the slide description) and the tile cache (owned by
// the reader), which outlive them.
#include "formats/mrxs/qixMrxsJpegTile.h"
#include "formats/mrxs/qixMrxsSlidedat.h"
#include "formats/mrxs/qixOffsetTileImage.h"
#include "image/qixInterleavedMultiSpectralImage.h"

#include <functional>
#include <memory>
#include <vector>

class qixJpegTileCache;
class qixTiledImage;

// The levels a slide may have: 2^L must stay within 32 bits.
inline constexpr int kMaxMrxsZoomLevels = 30;
// Bytes of one camera-position entry.
inline constexpr std::int64_t kMrxsCameraEntryBytes = 9;
// The largest cell grid of one level (tiled grid or offset-tile table).
inline constexpr std::int64_t kMaxMrxsGridCells = std::int64_t{1} << 22;

struct qixMrxsRecord {
  std::int32_t image = 0;  // hierarchical records only
  std::int32_t offset = 0;
  std::int32_t length = 0;
  std::int32_t file = 0;
};

struct qixMrxsLevelParameters {
  std::int32_t tileWidth = 0;
  std::int32_t tileHeight = 0;
  bool fluorescence = false;
  bool version22 = false;
  qixString imageFormat;
};

struct qixMrxsGridEntry {
  std::int32_t gx = 0;
  std::int32_t gy = 0;
  std::int32_t n = 0;  // placed-tile number, from 1
};

struct qixMrxsPlacement {
  std::vector<qixMrxsGridEntry> grid;
  std::vector<qixMrxsJpegTile> tiles;  // one per record after the first; never reallocated
  std::vector<qixPlacedTile> placed;
  std::unique_ptr<qixJpegFileImage> prototype;
  std::int32_t minGX = INT32_MAX;
  std::int32_t minGY = INT32_MAX;
  std::int32_t maxGX = INT32_MIN;
  std::int32_t maxGY = INT32_MIN;
  qixRect levelRect;
};

// One built level: the image (owned by the reader's pyramid), and what it
// depends on (kept by the reader for the slide's life).
struct qixMrxsLevel {
  std::unique_ptr<qixImage> image;
  std::vector<qixMrxsJpegTile> tiles;
  std::unique_ptr<qixImage> owned;
};

class qixMrxsIndex final {
 public:
  qixMrxsIndex() = default;
  ~qixMrxsIndex();
  qixMrxsIndex(const qixMrxsIndex&) = delete;
  qixMrxsIndex& operator=(const qixMrxsIndex&) = delete;

  void SetTileCache(qixJpegTileCache* cache) { m_tileCache = cache; }
  // Reads the index file whole and the camera positions.
  void Open(qixMrxsSlidedat& slidedat);

  // The 37-byte header at the accessor's position: stores the version and
  // identifier, or with compare checks a data file against them.
  void ReadHeader(qixFileAccessor& accessor, bool compare, const qixString& fileName);
  // The first page offset of the list whose head is at the offset.
  std::int32_t ReadListHead(std::int64_t offset) const;
  // Visits every record of the list of value number valueIndex of a kind,
  // page after page; the visitor gets the page's index (from 0) and the
  // record. what names the list in errors.
  void WalkList(bool hierarchical, std::int32_t valueIndex, const qixString& what,
                const std::function<void(int page, const qixMrxsRecord&)>& visit) const;
  qixBuffer ReadCameraPositions();
  // Kind 0 "BARCODE", 1 "THUMBNAIL", 2 "SCANMAP", 3 "STAGEPOSMAP"; null when
  // the slide has none usable. Other kinds: qixImageException 8.
  std::unique_ptr<qixImage> CreateMetaImage(int kind);
  // One channel per value of the filter layer, at its storing slot.
  std::vector<qixFilterSet> GetChannels() const;

  // Level operations on the current level.
  void SetLevel(std::int32_t level) { m_level = level; }
  std::int32_t GetLevel() const { return m_level; }
  qixMrxsLevelParameters GetLevelParameters() const;
  qixMrxsPlacement PlaceTiles();
  std::unique_ptr<qixTiledImage> CreateTiledLevel();
  qixMrxsLevel CreateLevelImage();
  void SetLevelMetadata(qixImage& image) const;

  const qixString& GetSlideVersion() const { return m_slideVersion; }
  const qixString& GetSlideId() const { return m_slideId; }
  const qixBuffer& GetCameraPositions() const { return m_cameraPositions; }
  const qixRect& GetSlideBounds() const { return m_slideBounds; }
  std::int32_t GetBoundsLevel() const { return m_boundsLevel; }

 private:
  std::int32_t Read32(std::int64_t offset, const char* what) const;
  const qixMrxsSection& LevelSection() const;
  // The level's records, checked against their data files.
  std::vector<qixMrxsRecord> LevelRecords() const;
  std::unique_ptr<qixJpegFileImage> MakePrototype(const qixMrxsRecord& record, const qixMrxsLevelParameters& p) const;
  qixFileRange MakeRange(const qixMrxsRecord& record) const;
  void CheckItem(const qixMrxsRecord& record, const char* what) const;
  qixRect ScaledBounds() const;

  qixBuffer m_cameraPositions;
  qixBuffer m_indexData;
  qixMrxsSlidedat* m_slidedat = nullptr;
  std::int32_t m_level = 0;
  std::int64_t m_hierarchicalRoot = 0;
  std::int64_t m_nonHierarchicalRoot = 0;
  qixRect m_slideBounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  std::int32_t m_boundsLevel = -1;
  // The stage position (level-0 pixels) of every level's first pixel: the
  // first placed level's smallest piece position; 0 without camera positions.
  double m_stageOriginX = 0.0;
  double m_stageOriginY = 0.0;
  qixString m_slideVersion;
  qixString m_slideId;
  bool m_slideIdWide = false;
  std::int32_t m_cameraDivisions = 0;
  std::int32_t m_imagesX = 0;
  std::int32_t m_imagesY = 0;
  qixJpegTileCache* m_tileCache = nullptr;
};
