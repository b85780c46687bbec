// The level images of an MRXS slide (qixMrxsIndex's level operations): the
// tile list of one zoom level turned into an image whose tiles sit at their
// measured camera positions (qixOffsetTileImage), or, for slides without
// camera positions, a regular grid (qixTiledImage seen through a region).
//
// For level L: R = 2^L; D = CameraImageDivisionsPerSide (tiles per camera
// field side at level 0); NX, NY = IMAGENUMBER_X / _Y (level-0 tiles per
// slide row and column). Image number i of a record lies at level-0 tile
// column i mod NX, row i / NX; at level L a stored tile covers R x R of
// them. F = ceil(R / D) camera fields per stored tile side; when R > D a
// stored tile is cut per camera field (s = 1, m = D), otherwise into s x s
// level-0 tiles (s = D / (D / R), m = 1). Every level counts its pixels
// from the same stage origin (the first level's smallest piece position);
// a piece lies at its stage position / R, rounded for its destination, the
// rest (-0.5 to below 0.5) being the fractional shift it is drawn with.
#include "files/qixFileRegion.h"
#include "files/qixFileSystem.h"
#include "formats/mrxs/qixMrxsIndex.h"
#include "foundation/qixDateTime.h"
#include "foundation/qixException.h"
#include "image/qixImageRegion.h"
#include "image/qixMetadataKeys.h"
#include "image/qixTiledImage.h"

#include <algorithm>
#include <cmath>

namespace {

namespace K = qixImageKeys;

// Halves round away from zero (2.5 gives 3, -2.5 gives -3). The narrowing to 32 bits is unchecked,
// so callers must pass values already known to be small enough.
std::int32_t LlroundToInt32(double v)
{
  return static_cast<std::int32_t>(std::llround(v));
}

// A level-pixel coordinate that must stay well inside 32 bits.
std::int32_t CheckedCoordinate(double v, std::int32_t level)
{
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // as well. The limit of 1e9 leaves room for later sums: two accepted coordinates differ by less
  // than 2e9, so a piece's far edge or a rectangle's width still fits 32 bits.
  if (!(v > -1e9 && v < 1e9))
    throw qixImageException(1037, FormatString("Mirax level %d: tile position out of range (%.0f)", level, v));
  return static_cast<std::int32_t>(v);
}

// Edges only move outward, so whatever bounds holds before the first call stays covered. Both
// level builders call this just for the first level made; later levels scale that result.
void Include(qixRect& bounds, const qixRect& r)
{
  bounds.left = std::min(bounds.left, r.left);
  bounds.top = std::min(bounds.top, r.top);
  bounds.right = std::max(bounds.right, r.right);
  bounds.bottom = std::max(bounds.bottom, r.bottom);
}

}  // namespace

// Throws unless m_level names an existing zoom level, which also bounds it for the shifts 1 <<
// m_level. PlaceTiles and CreateTiledLevel therefore call GetLevelParameters, which comes through
// here, before they compute R.
const qixMrxsSection& qixMrxsIndex::LevelSection() const
{
  const qixMrxsSection* zoom = m_slidedat->GetZoomLevels();
  if (zoom == nullptr)
    throw qixImageException(1037, "Section missing (Slide zoom level)");
  if (m_level >= kMaxMrxsZoomLevels)
    throw qixImageException(1037, FormatString("Mirax slide with more than %d zoom levels", kMaxMrxsZoomLevels));
  if (m_level < 0 || static_cast<std::size_t>(m_level) >= zoom->values.size())
    throw qixImageException(1037, FormatString("Mirax zoom level %d not present", m_level));
  return zoom->values[static_cast<std::size_t>(m_level)];
}

// Gathers what both kinds of level image need and refuses a level that neither could build. The
// slide type and version must match exactly, while the image format is compared without regard to
// case.
qixMrxsLevelParameters qixMrxsIndex::GetLevelParameters() const
{
  const qixMrxsSection& section = LevelSection();
  qixMrxsLevelParameters p;
  p.tileWidth = section.Int("DIGITIZER_WIDTH");
  p.tileHeight = section.Int("DIGITIZER_HEIGHT");
  p.fluorescence = m_slidedat->GetGeneralText("SLIDE_TYPE") == "SLIDE_TYPE_FLUORESCENCE";
  p.version22 = m_slidedat->GetGeneralText("CURRENT_SLIDE_VERSION") == "2.2";
  p.imageFormat = section.Text("IMAGE_FORMAT");
  if (CompareNoCase(p.imageFormat.c_str(), "JPEG") != 0)
    throw qixImageException(1028, FormatString("unsupported compression scheme (%s) found in Mirax file '%s'",
                                               p.imageFormat.c_str(), m_slidedat->GetIndexFilename().c_str()));
  // The upper limit is the largest unsigned short, the type in which PlaceTiles hands a piece's
  // edges to its region. The lower one keeps pieces from having no pixels.
  if (p.tileWidth < 1 || p.tileWidth > 65535 || p.tileHeight < 1 || p.tileHeight > 65535)
    throw qixImageException(1037, FormatString("Mirax level %d: tile size %d x %d out of range "
                                               "(DIGITIZER_WIDTH, DIGITIZER_HEIGHT)",
                                               m_level, p.tileWidth, p.tileHeight));
  return p;
}

// Collects the level's records in list order, which matters to the callers: the first one they use
// becomes the prototype that the other tiles refer to. Each record is checked before it is stored,
// so one bad record fails the level.
std::vector<qixMrxsRecord> qixMrxsIndex::LevelRecords() const
{
  std::vector<qixMrxsRecord> records;
  WalkList(true, LevelSection().index, FormatString("zoom level %d", m_level),
           [&](int, const qixMrxsRecord& record) {
             // A negative number would give negative rows and columns, since / and % keep the sign
             // in C++, and CreateTiledLevel would then index its grid below zero.
             if (record.image < 0)
               throw qixImageException(1037, FormatString("Mirax level %d: negative image number %d", m_level,
                                                          record.image));
             CheckItem(record, "tile");
             // Tested here because MakeRange builds the range later without a check of its own.
             if (!qixFileRange::IsValid(record.offset, record.length))
               throw qixImageException(1037, FormatString("Mirax level %d: tile length %d too large", m_level,
                                                          record.length));
             records.push_back(record);
           });
  return records;
}

// Builds the one full file image of a level; its other tiles are qixMrxsJpegTile objects made from
// this image and a byte range. The region is given the address of a file object that m_slidedat
// owns, so the slide description has to outlive the level.
std::unique_ptr<qixJpegFileImage> qixMrxsIndex::MakePrototype(const qixMrxsRecord& record,
                                                             const qixMrxsLevelParameters& p) const
{
  qixJpegParameters parameters;
  parameters.pixelSize = {p.tileWidth, p.tileHeight};
  parameters.colorCode = p.fluorescence ? (p.version22 ? 2 : 1) : 255;
  auto region = std::make_unique<qixFileRegion>(&m_slidedat->GetDataFile(record.file), record.offset, record.length);
  auto image = std::make_unique<qixJpegFileImage>(std::move(region), true, parameters);
  image->SetTileCache(m_tileCache);
  return image;
}

qixFileRange qixMrxsIndex::MakeRange(const qixMrxsRecord& record) const
{
  return qixFileRange(record.offset, record.length);
}

// Works in two passes: the first cuts every stored tile into pieces and notes their stage
// positions, the second turns these into destinations. They can't be merged, because the first
// level's origin is the minimum over all its pieces.
qixMrxsPlacement qixMrxsIndex::PlaceTiles()
{
  const qixMrxsLevelParameters p = GetLevelParameters();
  const std::int32_t D = m_cameraDivisions;
  if (D < 1)
    throw qixImageException(1037, FormatString("Mirax setting CameraImageDivisionsPerSide must be at least 1 (%d)", D));
  if (m_imagesY < 1)
    throw qixImageException(1037, FormatString("Mirax setting IMAGENUMBER_Y must be at least 1 (%d)", m_imagesY));
  const std::int32_t L = m_level;
  const std::int64_t R = std::int64_t{1} << L;
  const std::int64_t NX = m_imagesX;
  const std::int64_t NY = m_imagesY;
  // With D = 4: at R = 1 a tile stays whole (F = s = m = 1); at R = 2, F = 1 and s = 4 / (4 / 2) =
  // 2 give 2 x 2 pieces of half a tile's side; at R = 8, F = 2, s = 1 and m = 4 again give 2 x 2
  // pieces, now one for each camera field.
  const std::int64_t F = (R + D - 1) / D;
  const std::int64_t s = R > D ? 1 : D / (D / R);
  const std::int64_t m = R > D ? D : 1;
  const double tw = p.tileWidth;
  const double th = p.tileHeight;
  const double r = static_cast<double>(R);
  // Integer division drops an incomplete entry at the end of the table, so a field number below
  // this count can be read in full.
  const std::int64_t entries = m_cameraPositions.GetSize() / kMrxsCameraEntryBytes;

  const std::vector<qixMrxsRecord> records = LevelRecords();
  qixMrxsPlacement pl;
  // Where each placed piece truly lies, in level-0 pixels of the stage.
  std::vector<std::pair<double, double>> stage;
  // The regions made below hold pointers to elements of pl.tiles, so the vector must not
  // reallocate while it fills. One slot fewer than the records is enough, because the first record
  // becomes the prototype. An empty list is handled apart, as size() - 1 would wrap around.
  pl.tiles.reserve(records.empty() ? 0 : records.size() - 1);
  // Each record yields at most F * F * s * s pieces, so this bounds the work and memory before the
  // first tile is made. It also keeps the 32-bit piece number n in range.
  if (static_cast<std::int64_t>(records.size()) * F * F * s * s > kMaxMrxsGridCells * 4)
    throw qixImageException(1037, FormatString("Mirax level %d: too many tiles", L));
  for (const qixMrxsRecord& record : records) {
    // For example, image 305 with NX = 100 lies at level-0 row 3, column 5; at R = 2 its stored
    // tile is row 1, column 2.
    const std::int64_t row = (record.image / NX) / R;
    const std::int64_t col = (record.image % NX) / R;
    qixLightweightImage* tileImage = nullptr;
    if (!pl.prototype) {
      pl.prototype = MakePrototype(record, p);
      tileImage = pl.prototype.get();
    } else {
      // The last argument tells the tile whether it is drawn in several pieces, which decides if
      // drawing may go through the whole decoded tile.
      tileImage = &pl.tiles.emplace_back(pl.prototype.get(), MakeRange(record), F * F * s * s > 1);
    }
    for (std::int64_t cy = 0; cy < F; ++cy)
      for (std::int64_t cx = 0; cx < F; ++cx) {
        // The level-0 tile at the top left of this camera field's part of the stored tile. For D =
        // 4, R = 8 and col = 1, the two values of cx give X = 8 and X = 12.
        const std::int64_t Y = row * R + D * cy;
        const std::int64_t X = col * R + D * cx;
        // Stored tiles on the right and bottom edges can reach past the slide's last column or
        // row; those parts have no camera field.
        if (X >= NX || Y >= NY)
          continue;
        // Fields are numbered row by row, NX / D to a row. With D = 4, NX = 40, X = 9 and Y = 6
        // this is 1 * 10 + 2 = 12.
        const std::int64_t field = (Y / D) * (NX / D) + (X / D);
        if (field < 0 || field >= entries)
          throw qixException(8, FormatString("Mirax level %d: camera field %lld beyond the camera-position table "
                                             "(%lld entries)",
                                             L, static_cast<long long>(field), static_cast<long long>(entries)));
        const std::uint8_t* entry = m_cameraPositions.GetData() + field * kMrxsCameraEntryBytes;
        // A zero first byte marks a field that is not placed: it gets no piece and doesn't count
        // towards the origin or the bounds.
        if (entry[0] == 0)
          continue;
        // Bytes 1 to 4 and 5 to 8 are little-endian signed 32-bit x and y. The top byte is shifted
        // as unsigned, since moving it into the sign bit of an int could overflow; FF FF FF FF
        // still comes out as -1.
        const std::int32_t ex = static_cast<std::int32_t>(entry[1] | (entry[2] << 8) | (entry[3] << 16) |
                                                          (static_cast<std::uint32_t>(entry[4]) << 24));
        const std::int32_t ey = static_cast<std::int32_t>(entry[5] | (entry[6] << 8) | (entry[7] << 16) |
                                                          (static_cast<std::uint32_t>(entry[8]) << 24));
        // The entry places the field's corner, and a stored tile may begin further inside the
        // field. With D = 4, X = 6 and a tile width of 256, the piece starts 2 * 256 = 512 pixels
        // right of ex. The sum is 64-bit, so an ex near the 32-bit limit can't overflow.
        const double px = static_cast<double>(std::int64_t{ex} + (X % D) * p.tileWidth);
        const double py = static_cast<double>(std::int64_t{ey} + (Y % D) * p.tileHeight);
        for (std::int64_t u = 0; u < s; ++u)
          for (std::int64_t v = 0; v < s; ++v) {
            // Size is rounded up and start rounded down, so that no pixel between neighbouring
            // pieces is lost; they may share one instead. For tw = 250, R = 4 and m = 1, w is 63
            // and the pieces start at 0, 62, 125 and 187, the last ending exactly at 250.
            const std::int32_t w = static_cast<std::int32_t>(std::ceil(tw / r * static_cast<double>(m)));
            const std::int32_t h = static_cast<std::int32_t>(std::ceil(th / r * static_cast<double>(m)));
            const std::int32_t sx = static_cast<std::int32_t>(std::floor(static_cast<double>(D * cx + v) * (tw / r)));
            const std::int32_t sy = static_cast<std::int32_t>(std::floor(static_cast<double>(D * cy + u) * (th / r)));
            // Placed below, once the slide's origin is known.
            pl.placed.emplace_back(qixRect{0, 0, w, h},
                                   qixImageRegion16(tileImage, static_cast<unsigned short>(sx),
                                                    static_cast<unsigned short>(sy), static_cast<unsigned short>(sx + w),
                                                    static_cast<unsigned short>(sy + h)));
            // Must stay in step with pl.placed: the second pass pairs the two by index. Piece (u,
            // v) lies v level-0 tiles right of and u below the position found above; when R > D
            // both are 0.
            stage.emplace_back(px + static_cast<double>(v) * tw, py + static_cast<double>(u) * th);
            // Taken after the piece is added, so numbers start at 1, not 0. This number is what
            // the cells of the level's table hold.
            const std::int32_t n = static_cast<std::int32_t>(pl.placed.size());
            // Gives the piece's place in a grid of pieces, regardless of measured positions. With
            // D = 4, row = 3: at R = 2 (s = 2, m = 1), u = 1 gives 3 * 2 + 1 = 7; at R = 8 (m = 4,
            // F = 2), cy = 1 gives (4 + 24) / 4 = 7.
            const std::int32_t gy = LlroundToInt32(static_cast<double>(D * cy + row * m * s * F + u) / m);
            const std::int32_t gx = LlroundToInt32(static_cast<double>(D * cx + col * m * s * F + v) / m);
            // The minimum is inclusive and the maximum exclusive, so max - min is directly the
            // number of columns or rows of the table.
            pl.minGX = std::min(pl.minGX, gx);
            pl.minGY = std::min(pl.minGY, gy);
            pl.maxGX = std::max(pl.maxGX, gx + 1);
            pl.maxGY = std::max(pl.maxGY, gy + 1);
            pl.grid.push_back({gx, gy, n});
          }
      }
  }
  // Every level shares the first level's origin, the stage position of its
  // first pixel, so that level L's pixel i lies at origin + 2^L i on the
  // stage in every level. A piece lies at its stage position / 2^L: the
  // whole part is its destination, the rest its shift, so that reduced
  // levels keep the fields' true positions rather than each rounded to a
  // pixel (which would misplace them by up to a pixel of the level). The
  // destination holds the pixels whose centres the piece covers.
  if (m_boundsLevel == -1 && !stage.empty()) {
    // Starts from a real piece rather than from zero: were all positions positive, a start of zero
    // would win every comparison and the slide would begin with empty space.
    m_stageOriginX = stage.front().first;
    m_stageOriginY = stage.front().second;
    for (const auto& [x, y] : stage) {
      m_stageOriginX = std::min(m_stageOriginX, x);
      m_stageOriginY = std::min(m_stageOriginY, y);
    }
  }
  for (std::size_t i = 0; i < pl.placed.size(); ++i) {
    qixPlacedTile& piece = pl.placed[i];
    const double x = (stage[i].first - m_stageOriginX) / r;
    const double y = (stage[i].second - m_stageOriginY) / r;
    // floor(x + 0.5) sends halves upwards on both sides of zero, which keeps the shift within its
    // range: -2.5 gives -2 with shift -0.5, where llround would give -3 and +0.5. The range check
    // has to come before the cast to 32 bits.
    const std::int32_t dx = CheckedCoordinate(std::floor(x + 0.5), L);
    const std::int32_t dy = CheckedCoordinate(std::floor(y + 0.5), L);
    // The destination was created with its corner at 0, so its right and bottom still hold the
    // width and height here.
    piece.destination = {dx, dy, dx + piece.destination.right, dy + piece.destination.bottom};
    // A piece at x = 10.25 goes to pixel 10 with shift 0.25; one at 10.75 goes to 11 with shift
    // -0.25.
    piece.shiftX = x - dx;
    piece.shiftY = y - dy;
    if (m_boundsLevel == -1)
      Include(m_slideBounds, piece.destination);
  }
  // Set only after the loop, as the origin and bounds are gathered while this is still -1. It has
  // to precede ScaledBounds, which measures the level's distance from it.
  if (m_boundsLevel == -1)
    m_boundsLevel = L;
  pl.levelRect = ScaledBounds();
  return pl;
}

// Derives this level's rectangle from the bounds of the first level made, so one of the two
// builders must have run before. If that was level 0, an edge at 1001 becomes 1001 / 8 = 125 at
// level 3. ldexp also takes a negative difference, which enlarges the bounds for a level finer
// than the first.
qixRect qixMrxsIndex::ScaledBounds() const
{
  const double divisor = std::ldexp(1.0, m_level - m_boundsLevel);
  return {LlroundToInt32(m_slideBounds.left / divisor), LlroundToInt32(m_slideBounds.top / divisor),
          LlroundToInt32(m_slideBounds.right / divisor), LlroundToInt32(m_slideBounds.bottom / divisor)};
}

// Builds the regular grid, where a tile's place follows from its image number alone. A cell
// without a record stays empty.
std::unique_ptr<qixTiledImage> qixMrxsIndex::CreateTiledLevel()
{
  const qixMrxsLevelParameters p = GetLevelParameters();
  const std::int64_t R = std::int64_t{1} << m_level;
  // Rounded up, so a partly filled last column or row keeps its tile: 101 images at R = 4 need 26
  // columns. A negative image count in y is taken as 0, which gives no rows.
  const std::int64_t columns = (m_imagesX + R - 1) / R;
  const std::int64_t rows = (std::max(m_imagesY, 0) + R - 1) / R;
  if (columns * rows > kMaxMrxsGridCells)
    throw qixImageException(1037, FormatString("Mirax level %d: tile grid too large (%lld x %lld)", m_level,
                                               static_cast<long long>(columns), static_cast<long long>(rows)));
  // Keeps every tile edge, up to the far side of the last cell, within 32 bits; the casts for the
  // slide bounds below rely on it.
  if (columns * p.tileWidth > INT32_MAX / 2 || rows * p.tileHeight > INT32_MAX / 2)
    throw qixImageException(1037, FormatString("Mirax level %d: level too large (%lld x %lld tiles of %d x %d)", m_level,
                                               static_cast<long long>(columns), static_cast<long long>(rows),
                                               p.tileWidth, p.tileHeight));
  const std::vector<qixMrxsRecord> records = LevelRecords();
  qixTiledImage::TileRows grid(static_cast<std::size_t>(rows));
  for (auto& gridRow : grid)
    gridRow.resize(static_cast<std::size_t>(columns));
  qixJpegFileImage* prototype = nullptr;
  for (const qixMrxsRecord& record : records) {
    const std::int64_t row = (record.image / m_imagesX) / R;
    const std::int64_t col = (record.image % m_imagesX) / R;
    // A record beyond the slide's stated size is passed over, not treated as an error. As this
    // comes before the prototype is chosen, the prototype always has a cell to own it.
    if (row >= rows || col >= columns)
      continue;
    auto& cell = grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
    if (prototype == nullptr) {
      std::unique_ptr<qixJpegFileImage> first = MakePrototype(record, p);
      // The raw pointer stays good after the move into the cell, since the image itself remains
      // where it is on the heap. If two records fall on one cell the later one wins, except on the
      // prototype's cell.
      prototype = first.get();
      cell = std::move(first);
    } else if (cell.get() != prototype) {
      // The prototype keeps its cell: every later tile refers to it.
      cell = std::make_unique<qixMrxsJpegTile>(prototype, MakeRange(record));
    }
    // Only cells with a record count, so the bounds enclose the tiles present rather than the
    // whole grid.
    if (m_boundsLevel == -1)
      Include(m_slideBounds, {static_cast<std::int32_t>(col * p.tileWidth), static_cast<std::int32_t>(row * p.tileHeight),
                              static_cast<std::int32_t>((col + 1) * p.tileWidth),
                              static_cast<std::int32_t>((row + 1) * p.tileHeight)});
  }
  if (m_boundsLevel == -1)
    m_boundsLevel = m_level;
  auto image = std::make_unique<qixTiledImage>();
  image->SetSourceName(m_slidedat->GetSlideFilename());
  image->SetTiles(std::move(grid), qixSize{0, 0});
  return image;
}

// Makes the finished image of the current level along with the objects it draws from. The level
// returned must be kept whole, because the image refers to tiles and a prototype held in its other
// members.
qixMrxsLevel qixMrxsIndex::CreateLevelImage()
{
  const qixMrxsSection& section = LevelSection();
  const float mppY = qixVariant(section.Text("MICROMETER_PER_PIXEL_Y")).GetFloat();
  const float mppX = qixVariant(section.Text("MICROMETER_PER_PIXEL_X")).GetFloat();
  // A metre a pixel is far beyond any slide; beyond that the physical
  // bounds below would overflow.
  constexpr float kMaxMicrometresPerPixel = 1e6f;
  for (const float mpp : {mppX, mppY}) {
    // isfinite is needed because NaN would pass both comparisons. Zero is accepted and makes the
    // physical bounds zero.
    if (!std::isfinite(mpp) || mpp < 0 || mpp > kMaxMicrometresPerPixel)
      throw qixImageException(1037, FormatString("Mirax pixel size out of range (%g) in %s", static_cast<double>(mpp),
                                                 m_slidedat->GetSlideFilename().c_str()));
  }
  qixMrxsLevel level;
  qixRect rect;
  // A slide with a camera-position table is placed by measurement; without one it uses the regular
  // grid.
  if (m_cameraPositions.GetSize() != 0) {
    qixMrxsPlacement pl = PlaceTiles();
    if (pl.placed.empty())
      throw qixException(1037, "Image contains no tiles");
    // Widened before subtracting, so the difference can't overflow. At least one piece exists
    // here, so the grid limits come from real entries.
    const std::int64_t columns = std::int64_t{pl.maxGX} - pl.minGX;
    const std::int64_t rows = std::int64_t{pl.maxGY} - pl.minGY;
    if (columns * rows > kMaxMrxsGridCells)
      throw qixImageException(1037, FormatString("Mirax level %d: tile grid too large (%lld x %lld)", m_level,
                                                 static_cast<long long>(columns), static_cast<long long>(rows)));
    qixOffsetTileImage::Table table(static_cast<std::size_t>(rows),
                                    std::vector<qixOffsetTileImage::Cell>(static_cast<std::size_t>(columns)));
    // A cell is a list because several pieces can share a grid place, for example when two records
    // carry the same image number. Subtracting the minimum makes the first used row and column
    // index 0.
    for (const qixMrxsGridEntry& e : pl.grid)
      table[static_cast<std::size_t>(e.gy - pl.minGY)][static_cast<std::size_t>(e.gx - pl.minGX)].push_back(e.n);
    rect = pl.levelRect;
    auto image = std::make_unique<qixOffsetTileImage>();
    image->Init(std::move(pl.placed), table, {rect.right - rect.left, rect.bottom - rect.top},
                qixPoint{rect.left, rect.top});
    level.image = std::move(image);
    // Moving the vector passes on its storage, so the tiles keep their addresses and the pointers
    // in the placed regions stay valid; a copy would leave them pointing at the old tiles.
    level.tiles = std::move(pl.tiles);
    level.owned = std::move(pl.prototype);
  } else {
    std::unique_ptr<qixTiledImage> tiled = CreateTiledLevel();
    // Must follow CreateTiledLevel, which sets the slide bounds if this is the first level. The
    // region then cuts the grid down to those bounds.
    rect = ScaledBounds();
    level.image = std::make_unique<qixImageRegion32>(tiled.get(), rect.left, rect.top, rect.right, rect.bottom);
    level.owned = std::move(tiled);
  }
  // Whole nanometres per pixel: 0.2426 micrometres becomes 243.
  const std::int64_t nx = std::llround(static_cast<double>(mppX) * 1000.0);
  const std::int64_t ny = std::llround(static_cast<double>(mppY) * 1000.0);
  // The level's pixels count from the stage origin (level-0 pixels).
  const double r = std::ldexp(1.0, m_level);
  // Clamped while still a double, because converting an out-of-range double to an integer is
  // undefined. At the largest accepted pixel size, 1e9 nm, three pixels already exceed 32 bits and
  // give INT32_MAX.
  auto physical = [](double pixels, std::int64_t nm) {
    return static_cast<std::int32_t>(std::clamp<double>(std::round(pixels * static_cast<double>(nm)), INT32_MIN,
                                                        INT32_MAX));
  };
  // The origin is in level-0 pixels and rect in this level's, so the origin is divided first: an
  // origin of 1000 adds 250 at level 2.
  level.image->SetPhysicalBounds({physical(m_stageOriginX / r + rect.left, nx),
                                  physical(m_stageOriginY / r + rect.top, ny),
                                  physical(m_stageOriginX / r + rect.right, nx),
                                  physical(m_stageOriginY / r + rect.bottom, ny)});
  SetLevelMetadata(*level.image);
  return level;
}

// Copies the slide's descriptive values onto the level image. For a fluorescence slide the filter
// layer is required, and its absence throws out of CreateLevelImage.
void qixMrxsIndex::SetLevelMetadata(qixImage& image) const
{
  const qixMrxsSection& section = LevelSection();
  auto general = [&](const char* key) { return qixVariant(m_slidedat->GetGeneralText(key)); };
  image.SetMetadata(K::Lens, general("OBJECTIVE_MAGNIFICATION"));
  image.SetMetadata(K::Title, general("SLIDE_NAME"));
  const qixString created = m_slidedat->GetGeneralText("SLIDE_CREATIONDATETIME");
  try {
    const qixDateTime local = ParseDayFirstDateTime(created);
    // The time value is passed on unchanged and merely labelled as UTC; no zone offset is applied.
    if (local.IsValid())
      image.SetMetadata(K::CreationDateTime,
                        qixVariant(qixDateTime(local.GetTime(), qixDateTime::KindUtc).Format(0, 1)));
  } catch (const qixException&) {
    // An unreadable creation time leaves the key unset; the slide opens.
  }
  image.SetMetadata(K::HardwareModel, general("CAMERA_TYPE"));
  image.SetMetadata(K::CompressionType, qixVariant(section.Text("IMAGE_FORMAT")));
  image.SetMetadata(K::JpegQuality, qixVariant(section.Text("IMAGE_COMPRESSION_FACTOR")));
  // Read as 64-bit and then narrowed, so a colour written as an unsigned number above INT32_MAX
  // keeps its low 32 bits instead of being cut to the limit.
  image.SetMetadata(K::BackgroundColor,
                    qixVariant(static_cast<std::int32_t>(qixVariant(section.Text("IMAGE_FILL_COLOR_BGR")).GetInt64())));
  image.SetMetadata(K::DefaultViewingAngle, qixVariant(90));
  image.SetMetadata(K::Orientation, qixVariant(90));
  if (m_slidedat->GetGeneralText("SLIDE_TYPE") == "SLIDE_TYPE_FLUORESCENCE") {
    // Dereferenced without a test because FindFilterLayer throws when there is no such layer.
    const qixMrxsSection& filters = *m_slidedat->FindFilterLayer();
    qixString names;
    for (const qixMrxsSection& value : filters.values) {
      const std::int32_t gain = value.Int("DIGITALGAIN");
      // A channel gets the filter's gain only if the filter's colour has a share in it: with
      // DIGITALGAIN 3 and colour (0, 255, 0), red and blue get 0 and green gets 3.
      image.SetMetadata(K::GainRed, qixVariant(value.Int("COLOR_R") > 0 ? gain : 0));
      image.SetMetadata(K::GainGreen, qixVariant(value.Int("COLOR_G") > 0 ? gain : 0));
      image.SetMetadata(K::GainBlue, qixVariant(value.Int("COLOR_B") > 0 ? gain : 0));
      image.SetMetadata(K::IlluminationMode, qixVariant(1));
      if (!names.empty())
        names += ", ";
      names += value.Text("FILTER_NAME");
    }
    image.SetMetadata(K::FilterSetName, qixVariant(names));
    image.SetMetadata(K::DefaultGamma, qixVariant(1));
  } else {
    image.SetMetadata(K::IlluminationMode, qixVariant(0));
    image.SetMetadata(K::DefaultGamma, qixVariant(1.8f));
  }
}
