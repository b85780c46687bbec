#pragma once
// qixTiledImage: one resolution level made of a grid of tile images laid
// edge to edge (JPEG, JPEG 2000, JPEG XR or deflate tiles of a file, frames
// of a DICOM series, ...). It presents the grid as one image of the level's
// size and renders a region by letting every tile that overlaps it draw its
// own part of the destination, in proportion. It never changes resolution;
// a pyramid of such levels does.
//
// Grid: rows from top to bottom, entries from left to right; a null entry is
// a missing tile. Tile (i, j) starts at x = the sum of the widths of columns
// 0 .. j - 1 and y = the sum of the heights of rows 0 .. i - 1; its extent
// is its own size (the image's bounds cut the last column and row). Column
// widths and row heights are those of the tiles; a column or row without
// any tile takes the first tile's size when the tiles seen are uniform.
// The first tile (the first non-null entry) answers for the whole grid:
// channels, pixel formats, bits and metadata.
//
// Ownership: the image owns every tile (handed over as unique pointers:
// once SetTiles is called, none is the caller's any more, whether it
// succeeds or throws) and deletes them in ClearTiles (its Close) and in its
// destructor.
//
// Tiles made on demand (SetTileMaker): a grid of tiles of one size (the
// last row may be lower) whose tiles are made by the reader's maker when a
// draw, a sum or a query first needs them, so a level of many thousand
// tiles costs nothing per tile until it is drawn (a row gets its slots when
// its first tile is made). The first tile (at the place the shape names,
// (0, 0) unless told) is made at once. The maker is
// called under the grid's lock, one call at a time. A tile made later gets
// the wavelength and shared profile the image was given before (a tile that
// cannot take the wavelength keeps its own: drawing it reports it). A
// maker that gives null leaves that tile missing for that draw and is asked
// again next time.
//
// Damaged tiles: a tile that cannot be decoded (its drawing throws a
// qixException) is drawn as the level's background (BackgroundColor), so
// that nothing of a half-decoded tile stays; every other tile is drawn, and
// the failure is logged once per tile with the source name (SetSourceName)
// and the tile's place. While that background is being estimated (a draw
// of this level), and when it cannot be, the part is left as it was.
//
// Threads: tiles are installed by the reader; afterwards regions may be
// rendered from several threads as far as the tiles allow (tiles keep no
// mutable state).
#include "foundation/qixException.h"
#include "image/qixImage.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class qixTileCache;

class qixTiledImage : public virtual qixImage {
 public:
  using TileRow = std::vector<std::unique_ptr<qixLightweightImage>>;
  using TileRows = std::vector<TileRow>;
  // The tile of a row and column of a grid made on demand (null: missing).
  using TileMaker = std::function<std::unique_ptr<qixLightweightImage>(std::size_t row, std::size_t column)>;
  // The data size the tile of a row and column of a grid made on demand
  // answers once made (0 for a missing tile), told without making it.
  using TileDataSize = std::function<std::uint64_t(std::size_t row, std::size_t column)>;

  // Empty, not initialised.
  qixTiledImage();
  ~qixTiledImage() override;

  // Installs a grid and initialises the image (after the virtual Close).
  // The size is the given one when its width or height is not 0, else the
  // sums of the column widths and row heights. Rows shorter than the first
  // are completed with missing tiles. Throws qixImageException 1037 "Tile
  // row longer than the first row" before anything changes; "No tiles
  // present", "Empty tile column", "Empty tile row", "Invalid tile size" and
  // "Tile grid too large" (sums beyond the image size limit) with the grid
  // installed (and owned) but the image not initialised. Exceptions of the
  // tiles' size queries pass on.
  void SetTiles(TileRows rows, const qixSize& size);
  // Installs a grid of columns x rows tiles of tileSize made on demand (see
  // the top) and initialises the image; the size as in SetTiles (0 x 0:
  // the grid's). Throws 1037 "No tiles present" (no column or row, or no
  // first tile), "Invalid tile size" (a side below 1) and "Tile grid too
  // large", with the image not initialised; the maker's exceptions pass on.
  void SetTileMaker(std::size_t columns, std::size_t rows, const qixSize& tileSize, const qixSize& size,
                    TileMaker maker);
  // The shape of a grid made on demand.
  struct TileGridShape {
    std::size_t columns = 0;
    std::size_t rows = 0;
    qixSize tileSize;
    // The height of the last row when it is lower than the others (0: the
    // tile height).
    std::int32_t lastRowHeight = 0;
    // The place of the first tile, which answers for the grid: made at once.
    std::size_t firstRow = 0;
    std::size_t firstColumn = 0;
    // The data sizes of tiles not made yet (called under the grid's lock,
    // like the maker); unset: GetDataSize makes every tile to ask it.
    TileDataSize dataSize;
  };
  // As above; also "Invalid tile size" for a last row higher than the
  // others, "No tiles present" for a first place outside the grid.
  void SetTileMaker(const TileGridShape& shape, const qixSize& size, TileMaker maker);
  // Deletes every tile and forgets the first tile (and the maker); the size lists, size,
  // initialised flag and metadata stay. Operations that need the first
  // tile then refuse with 1029.
  void ClearTiles();

  // The grid; entries of a grid made on demand stay null until made (its
  // rows get their slots with their first tile, or here: a grid of many
  // rows asked for whole costs a slot a tile).
  const TileRows& GetTiles() const;
  // The tile of a row and column, made first when the grid is made on
  // demand; null for a missing tile or a place outside the grid.
  qixLightweightImage* GetTile(std::size_t row, std::size_t column);
  // The file (or other source) the tiles are read from, for the log.
  void SetSourceName(const qixString& name) { m_sourceName = name; }
  // The failure of the last tile of any tiled level that this thread drew
  // as missing since it last asked, taken (empty when none): a caller that
  // shows what it drew can tell the user that part of it is missing.
  static std::optional<qixException> TakeMissingTileOfThisThread();
  const std::vector<std::int32_t>& GetColumnWidths() const { return m_columnWidths; }
  const std::vector<std::int32_t>& GetRowHeights() const { return m_rowHeights; }

  // Checked, then the first tile's answers.
  std::int32_t GetNoChannels() const override;
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override;
  // Checked; the sum over the tiles. A grid made on demand with the data
  // sizes of its tiles (TileGridShape::dataSize) asks the tiles made so far
  // and the shape's function for the others, and makes no tile.
  std::uint64_t GetDataSize() const override;
  const qixString& GetClassName() const override;
  // The whole grid through a colour conversion of the image's size that
  // applies the image's profile (when the options ask for it; the tiles are
  // then told not to apply theirs); the destination also takes the physical
  // bounds and wavelength.
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  // Every tile that overlaps the clipped source rectangle draws its part
  // into the matching part of the destination rectangle, row by row, left
  // to right. A scaled region over several tiles, none missing, is instead
  // gathered into one buffer - JPEG tiles decoded at the coarsest scale that
  // keeps the destination's resolution (and on whose grid the tiles lie; a
  // region off that grid is widened to it and resized from its exact place,
  // when it shrinks by less than twice the scale), other tiles at full
  // scale when the scale is above 1/2 - and resized once, so tile seams
  // look as they would in one picture; a damaged tile sends the region back
  // to the tile-by-tile road. The tiles receive the options without
  // "lutmin", "lutmax" and "lutgamma" when "lutmin" is present. 1029 when
  // the image or the destination is not initialised; tiles' errors pass on.
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // The image's own value, else the first tile's.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  // The image's and every tile's.
  void SetWavelength(float nanometres) override;
  // Every tile that is a full qixImage shares the profile too.
  void ShareColorProfile(const qixImage& other) override;
  // ClearTiles.
  void Close() override;
  // Checked (8 when the destination is not initialised).
  void Resize(qixWritableImage& destination, const qixImageOptions& options) override;
  // Estimated on a copy that fits 128 x 128 (one side exactly 128).
  qixColor CalculateBackground(const qixImageOptions& options) override;

 private:
  void ComputeTileSizes();
  // Where columns and rows start, from their sizes; "Tile grid too large".
  void ComputeTileStarts();
  // The tile of row i, column j: the grid's entry, made first when the grid
  // is made on demand.
  qixLightweightImage* TileAt(std::size_t i, std::size_t j);
  // The two roads of ScaleFromROIToROI into the working image (the clipped
  // pair); DrawScaledOnce answers false when the region is not for it.
  void DrawTileByTile(qixRawBufferImage& working, const qixRect& source, const qixRect& target,
                      const qixImageOptions& tileOptions);
  bool DrawScaledOnce(qixRawBufferImage& working, const qixRect& source, const qixRect& target,
                      const qixImageOptions& tileOptions);
  // The largest buffer of one gathered region (larger ones are drawn tile by
  // tile).
  static constexpr std::int64_t kMaxScaledOnceBytes = std::int64_t{64} << 20;
  // The level's JPEG tiles decoded whole at 1/4 and 1/8 that scaled regions
  // were gathered from, made when first needed: at most kReducedTileBytes
  // of pixels (a 256-pixel tile is 3 KiB at 1/8, 12 KiB at 1/4), dropped
  // with the tiles. The cache and its owner key, made when first asked for.
  static constexpr std::uint64_t kReducedTileBytes = std::uint64_t{4} << 20;
  std::shared_ptr<qixTileCache> ReducedTileCache(std::uint64_t& owner);
  qixLightweightImage& FirstTile(const char* operation) const;

  // Logs a tile that could not be drawn, the first time only, and notes it
  // for TakeMissingTileOfThisThread every time.
  void ReportDamagedTile(std::size_t row, std::size_t column, const qixException& failure);
  // Fills the part of the working image with the level's background.
  void PaintBackground(qixRawBufferImage& working, const qixRect& rect);

  // A grid made on demand: a row is empty until a tile of it is made.
  mutable TileRows m_rows;
  // A grid made on demand: its maker, and what tiles made later take.
  // m_rows is read and written under m_makeMutex then.
  TileMaker m_maker;
  TileDataSize m_tileDataSize;
  mutable std::mutex m_makeMutex;
  bool m_wavelengthGiven = false;
  bool m_profileShared = false;
  qixString m_sourceName;
  std::mutex m_damagedMutex;
  std::set<std::pair<std::size_t, std::size_t>> m_damaged;
  qixLightweightImage* m_firstTile = nullptr;
  std::vector<std::int32_t> m_columnWidths;
  std::vector<std::int32_t> m_rowHeights;
  // Where columns and rows start, and the largest tile extents: they let a
  // region skip the tiles that cannot reach it.
  std::vector<std::int64_t> m_columnStarts;
  std::vector<std::int64_t> m_rowStarts;
  std::int64_t m_widestTile = 0;
  std::int64_t m_tallestTile = 0;
  std::mutex m_reducedMutex;
  std::shared_ptr<qixTileCache> m_reducedTiles;
  std::uint64_t m_reducedOwner = 0;
};
