// The strip images of TIFF-family files against libtiff: tiffcp writes LZW,
// deflate and JPEG files of a raw picture; libtiff only locates their strips
// and tiles (and reads an uncompressed copy as the reference); the images
// are then built from those byte ranges as a TIFF reader builds them -
// prototypes per size, tiles for the rest, a tiled image per plane, a planar
// image over separate planes - and must decode to the uncompressed copy
// (JPEG within 2 levels of libjpeg's decode).
#include "files/qixFileRegion.h"
#include "foundation/qixException.h"
#include "image/qixDeflateTile.h"
#include "image/qixJpegTile.h"
#include "image/qixLZWTile.h"
#include "image/qixPlanarImage.h"
#include "image/qixRawBufferImage.h"
#include "image/qixTiledJpegImage.h"
#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#if QIX_HAVE_LIBTIFF
#include <tiffio.h>
#endif

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

// Turns a generated picture into a compressed TIFF and its uncompressed copy by running
// command-line tools, then compares two independent decodes. ReadLayout extracts the geometry and
// byte ranges of the compressed file, DirectoryBuilder makes images from them, and MaxDifference
// measures these against the rows ReadRows took from the copy. The parameterised test at the end
// drives these steps in that order, once for each entry of kVariants. Without libtiff or the tools
// it skips, but once they are present a failing command is a test failure.
constexpr int kWidth = 45;
// Neither side is a multiple of 16, so edge pieces are partial: 16 x 16 tiles make a 3 x 3 grid
// whose last column holds 13 pixels and last row 5, and 16-row strips come out as 16, 16 and 5
// rows.
constexpr int kHeight = 37;

// Goes through the shell and discards all output; only exit status 0 counts as success, so a tool
// that cannot be found gives false just like one that fails.
bool RunTool(const std::string& command)
{
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool HaveTools()
{
  return RunTool("command -v tiffcp") && RunTool("command -v raw2tiff");
}

// Keeps a path with blanks as one argument of the shell command.
std::string Quote(const std::filesystem::path& path)
{
  return "'" + path.string() + "'";
}

// An uncompressed TIFF of a picture with a smooth half and a half of busy
// texture, bits filled most significant first (FillOrder 1, as slides are
// written). The texture is the same in every channel, so the colour stays
// smooth: decoders that upsample subsampled colour differently (libjpeg
// interpolates, ours repeats) then agree within a level or two.
std::filesystem::path MakeSource(const std::filesystem::path& dir, int bits, int channels)
{
  const std::string name = FormatString("source-%d-%d", bits, channels);
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < channels; ++c) {
        // The largest value is 10 + 44 + 36 + 60 = 150, and busy adds at most 96, so v never
        // exceeds 246 and 8-bit samples do not wrap.
        const unsigned smooth = static_cast<unsigned>(10 + x + y + c * 30);
        const unsigned busy = static_cast<unsigned>((x * y * 7) % 97);
        const unsigned v = y < kHeight / 2 ? smooth : smooth + busy;
        if (bits == 8) {
          raw.push_back(static_cast<std::uint8_t>(v));
        } else {
          // Multiplying by 257 puts v in both bytes; the added term makes the low byte differ in
          // nearly every sample, so that swapped bytes show up as differences. The maximum, 246 *
          // 257 + 134 = 63356, still fits 16 bits.
          const auto word = static_cast<std::uint16_t>(v * 257 + static_cast<unsigned>(x * 3 + c));
          raw.push_back(static_cast<std::uint8_t>(word));
          raw.push_back(static_cast<std::uint8_t>(word >> 8));
        }
      }
    }
  }
  const auto rawPath = dir / (name + ".raw");
  // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
  // before raw2tiff opens it.
  std::ofstream(rawPath, std::ios::binary)
      .write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
  const auto tif = dir / (name + ".tif");
  // Here -b is the number of channels, not of bits; the sample size goes in with -d. The samples
  // were pushed pixel by pixel, which is the interleaving raw2tiff assumes by default.
  const std::string command = FormatString("raw2tiff -M -w %d -l %d -b %d -d %s -p %s ", kWidth, kHeight, channels,
                                           bits == 8 ? "byte" : "short", channels == 3 ? "rgb" : "minisblack") +
                              Quote(rawPath) + " " + Quote(tif);
  // An empty path reports failure; the test asserts on it before using the file.
  return RunTool(command) ? tif : std::filesystem::path();
}

#if QIX_HAVE_LIBTIFF

// What DirectoryBuilder needs to know of one directory. Entry i of offsets and counts describes
// the same strip or tile, with separate planes stored one after another. The tile sizes are set
// only when tiled is true, rowsPerStrip only when it is false. A width of 0 means the file could
// not be opened.
struct Layout {
  int width = 0;
  int height = 0;
  int bits = 0;
  int samples = 0;
  int planar = 1;
  int compression = 1;
  int predictor = 1;
  int photometric = 0;
  bool bigEndian = false;
  bool tiled = false;
  int tileWidth = 0;
  int tileHeight = 0;
  int rowsPerStrip = 0;
  std::vector<std::int64_t> offsets;
  std::vector<std::int64_t> counts;
  std::vector<std::uint8_t> tables;
};

// unique_ptr skips its deleter for a null pointer, so a failed TIFFOpen never reaches TIFFClose.
struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

Layout ReadLayout(const std::filesystem::path& path)
{
  TiffHandle tif(TIFFOpen(path.string().c_str(), "r"));
  Layout layout;
  if (!tif)
    return layout;
  // TIFFGetField takes untyped variable arguments, so each tag must be given a pointer of its
  // exact width: 32 bits for the dimensions, 16 bits for the others read here. The two variables
  // are reused, so each value is copied out before the next call.
  std::uint32_t u32 = 0;
  std::uint16_t u16 = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &u32);
  layout.width = static_cast<int>(u32);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &u32);
  layout.height = static_cast<int>(u32);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &u16);
  layout.bits = u16;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &u16);
  layout.samples = u16;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &u16);
  layout.planar = u16;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &u16);
  layout.compression = u16;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PREDICTOR, &u16);
  layout.predictor = u16;
  TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &u16);
  layout.photometric = u16;
  layout.bigEndian = TIFFIsBigEndian(tif.get()) != 0;
  layout.tiled = TIFFIsTiled(tif.get()) != 0;
  if (layout.tiled) {
    TIFFGetField(tif.get(), TIFFTAG_TILEWIDTH, &u32);
    layout.tileWidth = static_cast<int>(u32);
    TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &u32);
    layout.tileHeight = static_cast<int>(u32);
  } else {
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &u32);
    // Without the tag, libtiff's default is 4294967295 rows, which does not fit an int. Clamping
    // to the height turns it into 37, that is, one strip for the whole image.
    layout.rowsPerStrip = static_cast<int>(std::min<std::uint32_t>(u32, static_cast<std::uint32_t>(layout.height)));
  }
  const std::uint32_t pieces = layout.tiled ? TIFFNumberOfTiles(tif.get()) : TIFFNumberOfStrips(tif.get());
  for (std::uint32_t i = 0; i < pieces; ++i) {
    layout.offsets.push_back(static_cast<std::int64_t>(TIFFGetStrileOffset(tif.get(), i)));
    layout.counts.push_back(static_cast<std::int64_t>(TIFFGetStrileByteCount(tif.get(), i)));
  }
  std::uint32_t tableBytes = 0;
  void* tableData = nullptr;
  // The returned pointer refers to memory owned by the TIFF handle, so the tables are copied
  // before the handle closes on return.
  if (layout.compression == COMPRESSION_JPEG && TIFFGetField(tif.get(), TIFFTAG_JPEGTABLES, &tableBytes, &tableData))
    layout.tables.assign(static_cast<std::uint8_t*>(tableData), static_cast<std::uint8_t*>(tableData) + tableBytes);
  return layout;
}

// Every row of a contiguous uncompressed file, samples in the machine's
// order.
std::vector<std::uint8_t> ReadRows(const std::filesystem::path& path)
{
  // An open or read failure returns an empty vector, which the caller's size check catches.
  // Scanline reading does not work on tiled files, so the input has to be in strips.
  TiffHandle tif(TIFFOpen(path.string().c_str(), "r"));
  std::vector<std::uint8_t> pixels;
  if (!tif)
    return pixels;
  const auto rowBytes = static_cast<std::size_t>(TIFFScanlineSize64(tif.get()));
  std::vector<std::uint8_t> row(rowBytes);
  for (int y = 0; y < kHeight; ++y) {
    if (TIFFReadScanline(tif.get(), row.data(), static_cast<std::uint32_t>(y), 0) < 0)
      return {};
    pixels.insert(pixels.end(), row.begin(), row.end());
  }
  return pixels;
}

// The images a TIFF reader makes of one directory's strips or tiles.
class DirectoryBuilder {
 public:
  // Keeps references only, so layout and file must outlive the builder. The regions made later
  // also take the address of file, so it has to outlive the images as well.
  DirectoryBuilder(const Layout& layout, qixFile& file) : m_layout(layout), m_file(file)
  {
    if (layout.compression == COMPRESSION_JPEG && !layout.tables.empty())
      m_tables = std::make_shared<qixJpegTables>(layout.tables);
  }

  std::unique_ptr<qixImage> Build()
  {
    // With separate planes each piece holds one channel: an RGB file gives three one-channel
    // images, joined in sample order. Otherwise a single image carries all the samples.
    const int planes = m_layout.planar == PLANARCONFIG_SEPARATE ? m_layout.samples : 1;
    if (planes == 1)
      return BuildPlane(0, m_layout.samples);
    qixPlanarImage::Planes list;
    for (int p = 0; p < planes; ++p)
      list.push_back(BuildPlane(p, 1));
    auto planar = std::make_unique<qixPlanarImage>();
    planar->InitExisting(std::move(list));
    return planar;
  }

 private:
  std::unique_ptr<qixImage> BuildPlane(int plane, int channels)
  {
    // Both counts round up: (45 + 15) / 16 = 3 tiles across. Strips span the full width, so there
    // is one across, and with 8 rows each (37 + 7) / 8 = 5 down.
    const int across = m_layout.tiled ? (m_layout.width + m_layout.tileWidth - 1) / m_layout.tileWidth : 1;
    const int down = m_layout.tiled ? (m_layout.height + m_layout.tileHeight - 1) / m_layout.tileHeight
                                    : (m_layout.height + m_layout.rowsPerStrip - 1) / m_layout.rowsPerStrip;
    // The pieces of a plane follow those of the plane before: with 3 strips per plane, plane 2
    // starts at index 6.
    const std::size_t first = static_cast<std::size_t>(plane) * static_cast<std::size_t>(across * down);
    // Each plane becomes an image that owns its own pieces. Starting afresh keeps its tiles from
    // pointing at a prototype owned by another plane's image.
    m_prototypes.clear();
    qixTiledImage::TileRows rows(static_cast<std::size_t>(down));
    for (int r = 0; r < down; ++r) {
      for (int c = 0; c < across; ++c) {
        const std::size_t index = first + static_cast<std::size_t>(r * across + c);
        // Strips get their own height (the last one may be shorter).
        const int stripRows = std::min(m_layout.rowsPerStrip, m_layout.height - r * m_layout.rowsPerStrip);
        // Edge tiles are stored at full size, so every tile gets the same one; SetTiles receives
        // the true image size, which is smaller than the 48 x 48 pixels of a 3 x 3 grid.
        const qixSize size = m_layout.tiled ? qixSize{m_layout.tileWidth, m_layout.tileHeight}
                                            : qixSize{m_layout.width, stripRows};
        rows[static_cast<std::size_t>(r)].push_back(
            Piece(qixFileRange(m_layout.offsets[index], m_layout.counts[index]), size, channels));
      }
    }
    // A single piece that already has the image's size needs no tiled wrapper. It was made with an
    // empty prototype map, so it is a full file image and not a tile. A lone tile larger than the
    // picture still goes through the wrapper below.
    if (across * down == 1 && rows[0][0]->GetRawPixelDimensions() == qixSize{m_layout.width, m_layout.height})
      return std::unique_ptr<qixImage>(dynamic_cast<qixImage*>(rows[0][0].release()));
    std::unique_ptr<qixTiledImage> tiled;
    if (m_tables) {
      auto jpeg = std::make_unique<qixTiledJpegImage>();
      jpeg->SetTables(m_tables);
      tiled = std::move(jpeg);
    } else {
      tiled = std::make_unique<qixTiledImage>();
    }
    tiled->SetTiles(std::move(rows), {m_layout.width, m_layout.height});
    return tiled;
  }

  // The first piece of each size becomes a full file image and is remembered as the prototype;
  // later ones of that size are light tiles made of the prototype and a byte range. Strips of 16,
  // 16 and 5 rows thus give a prototype, a tile and a second prototype.
  std::unique_ptr<qixLightweightImage> Piece(const qixFileRange& range, const qixSize& size, int channels)
  {
    const auto key = std::make_pair(size.width, size.height);
    qixFileImage* prototype = m_prototypes.count(key) != 0 ? m_prototypes[key] : nullptr;
    auto region = std::make_unique<qixFileRegion>(&m_file, range);
    const bool predictor = m_layout.predictor == PREDICTOR_HORIZONTAL;
    std::unique_ptr<qixFileImage> image;
    switch (m_layout.compression) {
      case COMPRESSION_LZW:
        if (prototype != nullptr)
          return std::make_unique<qixLZWTile>(dynamic_cast<qixLZWFileImage*>(prototype), range);
        image = std::make_unique<qixLZWFileImage>(std::move(region), size, predictor, m_layout.bits, channels,
                                                  !m_layout.bigEndian);
        break;
      case COMPRESSION_ADOBE_DEFLATE:
      case COMPRESSION_DEFLATE:
        if (prototype != nullptr)
          return std::make_unique<qixDeflateTile>(dynamic_cast<qixDeflateFileImage*>(prototype), range);
        // The predictor comes last here but third for LZW. Bools and ints convert silently, so a
        // mixed-up order would still compile.
        image = std::make_unique<qixDeflateFileImage>(std::move(region), size, m_layout.bits, channels,
                                                      !m_layout.bigEndian, predictor);
        break;
      case COMPRESSION_JPEG: {
        if (prototype != nullptr)
          return std::make_unique<qixJpegTile>(dynamic_cast<qixJpegStripImage*>(prototype), range);
        // The channel count is tested first: a separate plane of an RGB file holds one channel and
        // gets 4, whatever the photometric tag says.
        const int code = channels == 1 ? 4 : m_layout.photometric == PHOTOMETRIC_YCBCR ? 3 : 1;
        image = std::make_unique<qixJpegStripImage>(std::move(region), size, channels, code, m_tables);
        break;
      }
      default:
        throw qixException(8, FormatString("compression %d", m_layout.compression));
    }
    // A borrowed pointer: ownership passes to the caller's rows, but the object itself does not
    // move, so the address stays valid for the tiles that follow.
    m_prototypes[key] = image.get();
    return image;
  }

  const Layout& m_layout;
  qixFile& m_file;
  qixJpegTablesPtr m_tables;
  std::map<std::pair<int, int>, qixFileImage*> m_prototypes;
};

// The largest difference between the decoded rectangle (at its place in
// the image) and the reference.
int MaxDifference(qixRawBufferImage& decoded, const qixRect& at, const qixPoint& from,
                  const std::vector<std::uint8_t>& reference, int bits, int channels)
{
  // The right and bottom of at are exclusive, and from is the reference pixel that matches its top
  // left corner. With at {2, 3, 37, 26} and from {5, 7}, decoded pixel (2, 3) is compared with
  // reference pixel (5, 7) and (36, 25) with (39, 29).
  const int bytes = bits / 8;
  const std::size_t rowBytes = static_cast<std::size_t>(kWidth) * channels * bytes;
  int worst = 0;
  for (int y = at.top; y < at.bottom; ++y) {
    const std::uint8_t* got = decoded.GetPixelAddress({at.left, y}, true);
    const std::uint8_t* want = reference.data() + rowBytes * static_cast<std::size_t>(from.y + y - at.top) +
                               static_cast<std::size_t>(from.x) * channels * bytes;
    for (int i = 0; i < (at.right - at.left) * channels; ++i) {
      int a = got[i * bytes];
      int b = want[i * bytes];
      // Both bytes are joined, low byte first, before subtracting: 0x0100 and 0x00FF differ by 1
      // as samples, but by 255 in their low bytes.
      if (bytes == 2) {
        a |= got[i * bytes + 1] << 8;
        b |= want[i * bytes + 1] << 8;
      }
      worst = std::max(worst, std::abs(a - b));
    }
  }
  return worst;
}

#endif  // QIX_HAVE_LIBTIFF

// The name serves as temporary directory and test name, and the arguments go into the tiffcp
// command as they are. A tolerance above 0 also switches on the half-scale check for 8-bit files.
struct Variant {
  const char* name;
  int bits;
  int channels;
  const char* arguments;
  int tolerance;
};

// In the tiffcp arguments, :2 selects horizontal differencing, -r the rows per strip, -t with -w
// and -l tiles, -B big-endian output, and jpeg:r keeps RGB instead of converting to YCbCr.
const Variant kVariants[] = {
    {"lzw-grey8-strips", 8, 1, "-c lzw:2 -r 16", 0},
    {"lzw-grey8-one-strip", 8, 1, "-c lzw", 0},
    {"lzw-rgb8-tiles", 8, 3, "-c lzw:2 -t -w 16 -l 16", 0},
    {"lzw-grey16-strips", 16, 1, "-c lzw -r 8", 0},
    {"lzw-rgb16-big-endian", 16, 3, "-c lzw:2 -r 16 -B", 0},
    {"lzw-rgb8-separate", 8, 3, "-c lzw:2 -p separate -r 16", 0},
    {"zip-rgb8-strips", 8, 3, "-c zip:2 -r 16", 0},
    {"zip-rgb16-strips", 16, 3, "-c zip -r 16", 0},
    {"zip-grey16-big-endian-tiles", 16, 1, "-c zip:2 -B -t -w 16 -l 16", 0},
    {"zip-rgb8-separate-big-endian", 8, 3, "-c zip:2 -p separate -B -r 16", 0},
    {"jpeg-ycbcr-strips", 8, 3, "-c jpeg -r 16", 2},
    {"jpeg-ycbcr-tiles", 8, 3, "-c jpeg -t -w 16 -l 16", 2},
    {"jpeg-rgb-tiles", 8, 3, "-c jpeg:r -t -w 16 -l 16", 2},
    {"jpeg-grey-strips", 8, 1, "-c jpeg -r 16", 2},
    {"jpeg-rgb-separate", 8, 3, "-c jpeg:r -p separate -r 16", 2},
};

class TiffStripOracle : public testing::TestWithParam<Variant> {};

}  // namespace

TEST_P(TiffStripOracle, DecodesLikeTheUncompressedCopy)
{
#if !QIX_HAVE_LIBTIFF
  GTEST_SKIP() << "libtiff is not installed";
#else
  if (!HaveTools())
    GTEST_SKIP() << "tiffcp or raw2tiff is not installed";
  const Variant& v = GetParam();
  const auto dir = qixtest::TempDir(v.name);
  const auto source = MakeSource(dir, v.bits, v.channels);
  ASSERT_FALSE(source.empty());
  const auto compressed = dir / "compressed.tif";
  const auto plain = dir / "plain.tif";
  ASSERT_TRUE(RunTool(std::string("tiffcp ") + v.arguments + " " + Quote(source) + " " + Quote(compressed)));
  // Separate planes are joined only once uncompressed (tiffcp reads them by
  // scanlines).
  const auto unpacked = dir / "unpacked.tif";
  ASSERT_TRUE(RunTool("tiffcp -c none " + Quote(compressed) + " " + Quote(unpacked)));
  // The -s forces strips, which the scanline reads of ReadRows depend on even when the compressed
  // file was tiled.
  ASSERT_TRUE(RunTool("tiffcp -c none -p contig -s " + Quote(unpacked) + " " + Quote(plain)));
  const std::vector<std::uint8_t> reference = ReadRows(plain);
  // For 16-bit RGB this is 45 * 37 * 3 * 2 = 9990 bytes. MaxDifference indexes the reference
  // without checking bounds, so the size must be right first.
  ASSERT_EQ(reference.size(), static_cast<std::size_t>(kWidth) * kHeight * v.channels * (v.bits / 8));
  const Layout layout = ReadLayout(compressed);
  ASSERT_EQ(layout.width, kWidth);
  ASSERT_FALSE(layout.offsets.empty());

  // Declared before the images so that it is destroyed after them; their regions point to it.
  qixLocalFile file(qixFilename(qixString(compressed.string())));
  try {
    std::unique_ptr<qixImage> image = DirectoryBuilder(layout, file).Build();
    const std::int32_t model = v.channels == 3 ? qixPixelFormat::ModelRGB : qixPixelFormat::ModelGrey;
    // Created without a size; the assertion after ConvertTo checks that the conversion gave it the
    // picture's.
    qixRawBufferImage whole(qixPixelFormat{v.bits, v.channels, 2, 0, model});
    image->ConvertTo(whole, qixEmptyOptions);
    ASSERT_EQ(whole.GetRawPixelDimensions(), (qixSize{kWidth, kHeight}));
    EXPECT_LE(MaxDifference(whole, whole.GetBounds(), {0, 0}, reference, v.bits, v.channels), v.tolerance);

    // A rectangle across strip and tile edges, drawn 1:1 into another place.
    qixRawBufferImage part({40, 30}, qixPixelFormat{v.bits, v.channels, 2, 4, model});
    // Both rectangles are 35 x 23, so nothing is scaled. The source crosses x = 16 and 32 and y =
    // 16, and the destination's rows are padded to 4 bytes, unlike those of the whole image.
    image->ScaleFromROIToROI(part, {5, 7, 40, 30}, {2, 3, 37, 26}, qixEmptyOptions);
    EXPECT_LE(MaxDifference(part, {2, 3, 37, 26}, {5, 7}, reference, v.bits, v.channels), v.tolerance);

    // JPEG at half scale (decoded at 1/2 by the library): the smooth half
    // is the mean of each 2 x 2 block of the reference, within 3 levels.
    if (v.bits == 8 && v.tolerance > 0) {
      // Half of 45 x 37, rounded up.
      qixRawBufferImage half({23, 19}, qixPixelFormat{8, v.channels, 2, 4, model});
      image->ScaleFromROIToROI(half, image->GetBounds(), half.GetBounds(), qixEmptyOptions);
      int worst = 0;
      // Rows 0 to 7 cover reference rows 0 to 15, inside the smooth half that ends at row 17. The
      // 22 columns cover 0 to 43 and leave out column 44, which has no partner.
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 22; ++x) {
          for (int c = 0; c < v.channels; ++c) {
            int sum = 0;
            for (int k = 0; k < 4; ++k)
              sum += reference[static_cast<std::size_t>(((2 * y + k / 2) * kWidth + 2 * x + k % 2) * v.channels + c)];
            const int got = half.GetPixelAddress({x, y}, true)[c];
            // Adding 2 rounds the mean to nearest: the first grey block 10, 11, 11, 12 sums to 44,
            // and 46 / 4 gives 11.
            worst = std::max(worst, std::abs(got - (sum + 2) / 4));
          }
        }
      }
      EXPECT_LE(worst, 3);
    }
  } catch (const qixException& e) {
    FAIL() << "qixException " << e.GetErrorCode() << ": " << e.GetMessage();
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(Files, TiffStripOracle, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<Variant>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "lzw-grey8-strips" becomes "lzw_grey8_strips".
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });
