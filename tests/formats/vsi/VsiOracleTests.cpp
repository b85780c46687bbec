// VSI pixels against independent decoders: the real slide's JPEG 2000
// chunks as opj_decompress decodes them (the chunk table walked by the
// oracle script), and self-made slides of JPEG, PNG and bitmap chunks as
// PIL decodes them. Skips without the tools.
#include "formats/vsi/qixVsiDocument.h"
#include "formats/vsi/qixVsiImage.h"
#include "formats/vsi/qixVsiImages.h"
#include "formats/vsi/qixVsiSparseImage.h"
#include "tests/common/TestData.h"
#include "tests/formats/vsi/VsiTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

using namespace vsitest;
using tifftest::FirstDifference;
using tifftest::Pixels;
using tifftest::Quote;
using tifftest::RunCommand;

namespace {

std::string Oracle(const std::string& arguments)
{
  // The arguments go into the command line as they are, so callers have to quote paths themselves.
  return std::string("/usr/bin/python3 ") + QIX_FORMATS_TEST_DIR + "/vsi/vsi_oracle.py " + arguments;
}

bool HavePil()
{
  // One import statement covers both modules, so the exit code is 0 only if both are installed.
  return RunCommand("/usr/bin/python3 -c 'import PIL, numpy'") == 0;
}

// One line of the oracle's chunk listing. The first two indices are the tile column and row; the
// number of indices behind them is left open.
struct OracleChunk {
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t level = 0;
  std::vector<std::uint32_t> indices;
};

std::vector<OracleChunk> OracleChunks(const std::filesystem::path& ets)
{
  Bytes out;
  // A fatal assertion cannot be used in a function that returns a value. A failed command is
  // recorded here, and the caller's check of the chunk count stops the test.
  EXPECT_EQ(RunCommand(Oracle("chunks " + Quote(ets)), &out), 0);
  std::istringstream lines(std::string(out.begin(), out.end()));
  std::vector<OracleChunk> chunks;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    OracleChunk c;
    fields >> c.offset >> c.size >> c.level;
    // Reads until the line is used up, so chunks with any number of dimensions can be listed.
    for (std::uint32_t v; fields >> v;)
      c.indices.push_back(v);
    chunks.push_back(c);
  }
  return chunks;
}

// A 16-bit PGM (big-endian samples, "#" comment lines in the header) as
// little-endian samples.
Bytes ReadPgm16(const std::filesystem::path& path, qixSize& size)
{
  const Bytes file = tifftest::ReadFile(path);
  std::size_t at = 0;
  // Collects four header entries: a placeholder for the magic number, then width, height and
  // maximum value.
  std::vector<long> numbers;
  while (numbers.size() < 4 && at < file.size()) {
    if (file[at] == '#') {
      while (at < file.size() && file[at] != '\n')
        ++at;
    } else if (std::isspace(file[at])) {
      ++at;
    } else if (file[at] == 'P') {
      at += 2;
      // The placeholder keeps the width at index 1 and the height at index 2.
      numbers.push_back(5);
    } else {
      long v = 0;
      while (at < file.size() && std::isdigit(file[at]))
        v = v * 10 + (file[at++] - '0');
      numbers.push_back(v);
    }
  }
  ++at;  // the single white-space byte behind the maximum value
  // A header cut short gives no samples and leaves size as it was.
  if (numbers.size() < 4)
    return {};
  size = {static_cast<std::int32_t>(numbers[1]), static_cast<std::int32_t>(numbers[2])};
  Bytes samples;
  // Each pair of bytes is swapped, so 12 34 becomes 34 12, the order in which the slide's pixels
  // are compared. An odd byte at the end is dropped.
  for (std::size_t i = at; i + 1 < file.size(); i += 2) {
    samples.push_back(file[i + 1]);
    samples.push_back(file[i]);
  }
  return samples;
}

}  // namespace

TEST(VsiOracle, RealSlidePlanesEqualOpenJpegDecodes)
{
  QIX_REQUIRE_TESTDATA("vsi/vsi-ets-test-jpg2k.vsi");
  if (!tifftest::HaveTool("opj_decompress"))
    GTEST_SKIP() << "opj_decompress absent";
  // The pixel data lies in a folder beside the .vsi file, so the path is built from the test
  // file's parent.
  const std::filesystem::path ets = testdata_path.parent_path() / "_vsi-ets-test-jpg2k_/stack1/frame_t_0.ets";
  const std::vector<OracleChunk> chunks = OracleChunks(ets);
  // Also guards against an oracle that printed nothing, in which case the loop below would pass
  // without comparing a pixel.
  ASSERT_EQ(chunks.size(), 22u);

  qixLocalFile file{qixFilename(testdata_path.string())};
  qixFileAccessor accessor = file.OpenRead(0, 0);
  const qixVsiVolume root(accessor, 8);
  qixVsiDocument document;
  ReadVsiImageCollection(document, accessor, root.Find(2000)->dataPosition);
  ASSERT_EQ(document.stacks.size(), 1u);
  const qixVsiStack& stack = *document.stacks[0];
  const qixVsiFrameFile& frames = stack.frames->frameFile;
  // One image per channel; the channel of a chunk's key is used as index into this list further
  // down.
  std::vector<std::unique_ptr<qixImage>> channels = CreateVsiStackImages(stack);
  ASSERT_EQ(channels.size(), 2u);

  // Read once as a whole; each chunk is then cut out by the offset and size that the oracle
  // reports.
  const Bytes etsBytes = tifftest::ReadFile(ets);
  const std::filesystem::path work = qixtest::TempDir("VsiOracleReal");
  for (const OracleChunk& c : chunks) {
    // The chunk of our map at the same offset, at the same tile place.
    const qixVsiChunk* ours = nullptr;
    for (const auto& [key, chunk] : frames.GetChunks())
      if (chunk.offset == c.offset)
        ours = &chunk;
    // Has to be fatal, since the pointer is dereferenced in the lines that follow.
    ASSERT_NE(ours, nullptr) << c.offset;
    EXPECT_EQ(ours->size, c.size);
    EXPECT_EQ(static_cast<std::uint32_t>(ours->key.column), c.indices[0]);
    EXPECT_EQ(static_cast<std::uint32_t>(ours->key.row), c.indices[1]);
    EXPECT_EQ(static_cast<std::uint32_t>(ours->key.level), c.level);

    // The same two file names are reused for each chunk, so a failed decode must stop the test
    // before an older picture is read.
    const std::filesystem::path j2k = work / "chunk.j2k";
    tifftest::WriteFile(j2k, Bytes(etsBytes.begin() + static_cast<std::ptrdiff_t>(c.offset),
                                   etsBytes.begin() + static_cast<std::ptrdiff_t>(c.offset + c.size)));
    const std::filesystem::path pgm = work / "chunk.pgm";
    ASSERT_EQ(RunCommand("opj_decompress -i " + Quote(j2k) + " -o " + Quote(pgm)), 0);
    qixSize size;
    const Bytes want = ReadPgm16(pgm, size);

    // The key's channel and z select the plane whose pixels this chunk should hold.
    auto& channel = dynamic_cast<qixVsiZStackImage&>(*channels[static_cast<std::size_t>(ours->key.channel)]);
    qixImage& level = *channel.GetLayerImages()[static_cast<std::size_t>(ours->key.z)]->GetLevels()[0];
    // One chunk is compared with an entire level, which works only if a single tile fills the
    // plane; equal dimensions make sure of that.
    ASSERT_EQ(level.GetRawPixelDimensions(), size);
    // The result is an empty string when the pixels agree, otherwise a text that shows up in the
    // failure. The last argument is the two bytes per pixel.
    EXPECT_EQ(FirstDifference(Pixels(level, 16, 1), want, size.width, 2), "")
        << "channel " << ours->key.channel << " plane " << ours->key.z;
  }
}

TEST(VsiOracle, JpegPngAndBitmapChunksEqualPil)
{
  if (!HavePil())
    GTEST_SKIP() << "PIL or numpy absent";
  struct Case {
    const char* format;
    std::uint32_t compression;
    int channels;
    int tolerance;
  };
  // (The bitmap reader reads 24-bit bitmaps only, so grey BMP chunks are
  // refused by it.)
  // JPEG chunks are written without chroma subsampling, so that only the
  // decoders' inverse transforms may differ.
  const Case cases[] = {{"JPEG", 2, 3, 2}, {"JPEG", 2, 1, 2}, {"PNG", 8, 3, 0}, {"PNG", 8, 1, 0}, {"BMP", 9, 3, 0}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string label = std::string(c.format) + "/" + std::to_string(c.channels);
    // The running number gives each case a folder of its own, since several cases share a format.
    const std::filesystem::path dir = qixtest::TempDir(("VsiOraclePil" + std::to_string(n++)).c_str());
    constexpr int kTile = 16;
    EtsSpec ets;
    ets.compression = c.compression;
    ets.channels = static_cast<std::uint32_t>(c.channels);
    ets.tileWidth = ets.tileHeight = kTile;
    std::vector<Bytes> decoded;
    // Two tiles side by side, encoded with a different last argument (0 and 60), bring tile
    // placement into the comparison as well as decoding.
    for (std::uint32_t column = 0; column < 2; ++column) {
      const std::filesystem::path tile = dir / ("tile" + std::to_string(column));
      ASSERT_EQ(RunCommand(Oracle(std::string("encode ") + c.format + " 16 16 " + std::to_string(c.channels) + " " +
                                  Quote(tile) + " " + std::to_string(60 * column))),
                0);
      Bytes pixels;
      // The expected pixels are taken from the encoded tile and not from the picture before
      // encoding, because JPEG does not give back its input exactly.
      ASSERT_EQ(RunCommand(Oracle("decode " + Quote(tile)), &pixels), 0);
      decoded.push_back(pixels);
      // The encoded file is stored unchanged as the chunk, so both decoders start from the same
      // bytes.
      ets.chunks.push_back({{column, 0, 0}, 0, tifftest::ReadFile(tile)});
    }
    const SlideFolder folder(dir);
    SlideSpec spec;
    StackSpec stack;
    stack.dimensions = {{1, {DimensionProperties(1, 1.0)}}};
    // The frame is 32 by 16 pixels, exactly the two tiles, so no padding enters the comparison.
    stack.frame = {0, 0, 2 * kTile, kTile};
    spec.stacks = {stack};
    folder.WriteVsi(spec);
    folder.WriteEts(1, ets);

    Bytes want;
    // Bytes in one row of one tile: 16 for grey, 48 for three channels.
    const std::size_t row = static_cast<std::size_t>(kTile * c.channels);
    // Joins the tiles row by row: row y of the left tile, then row y of the right one, as the
    // level delivers them. Appending whole tiles would stack them vertically.
    for (int y = 0; y < kTile; ++y)
      for (const Bytes& tile : decoded)
        want.insert(want.end(), tile.begin() + static_cast<std::ptrdiff_t>(y * row),
                    tile.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
    qixVsiImage slide(std::make_unique<qixLocalFile>(qixFilename(folder.Vsi().string())));
    auto& mosaic = dynamic_cast<qixVsiSparseImage&>(slide.GetSubImage(0));
    auto& channel = dynamic_cast<qixVsiZStackImage&>(*mosaic.GetPlacements()[0].image);
    qixImage& level = *channel.GetLayerImages()[0]->GetLevels()[0];
    // JPEG samples may differ by up to 2; PNG and bitmap samples must be equal.
    EXPECT_EQ(FirstDifference(Pixels(level, 8, c.channels), want, 2 * kTile, c.channels, c.tolerance), "")
        << label;
  }
}
