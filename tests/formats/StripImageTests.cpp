// The strip images of the TIFF family: the LZW decoder against an encoder
// written here (code widths, Clear, the code that names itself, deep
// samples), deflate strips of exact, short and long data, and planar images
// drawn into every kind of destination.
#include "files/qixFileRegion.h"
#include "image/qixDeflateFileImage.h"
#include "image/qixLZWFileImage.h"
#include "image/qixPlanarImage.h"
#include "image/qixStripDecoding.h"
#include "tests/formats/TiffTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <thread>
#include <vector>
#include <zlib.h>

using namespace tifftest;

namespace {

// TIFF LZW: 9- to 12-bit codes MSB first, the width growing one code early,
// a Clear before the table would outgrow 12 bits.
Bytes EncodeLzw(const Bytes& input)
{
  Bytes out;
  std::uint32_t accumulator = 0;
  int held = 0;
  int width = 9;
  const auto emit = [&](std::uint32_t code) {
    accumulator = (accumulator << width) | code;
    held += width;
    while (held >= 8) {
      out.push_back(static_cast<std::uint8_t>(accumulator >> (held - 8)));
      held -= 8;
    }
  };
  std::map<Bytes, std::uint32_t> table;
  std::uint32_t next = 258;
  const auto reset = [&] {
    table.clear();
    for (std::uint32_t i = 0; i < 256; ++i)
      table[Bytes{static_cast<std::uint8_t>(i)}] = i;
    next = 258;
    width = 9;
  };
  reset();
  emit(256);
  Bytes current;
  for (const std::uint8_t byte : input) {
    Bytes extended = current;
    extended.push_back(byte);
    if (table.count(extended)) {
      current = extended;
      continue;
    }
    emit(table[current]);
    table[extended] = next++;
    // The decoder adds its entry one code later, so it changes width when it
    // holds one entry less: the "early change" of TIFF.
    if (next >= (1u << width) && width < 12)
      ++width;
    if (next >= 4094) {
      emit(256);
      reset();
    }
    current = Bytes{byte};
  }
  if (!current.empty())
    emit(table[current]);
  emit(257);
  if (held > 0)
    out.push_back(static_cast<std::uint8_t>(accumulator << (8 - held)));
  return out;
}

Bytes Decode(const Bytes& stream, std::size_t size)
{
  Bytes out(size, 0xEE);
  out.resize(DecodeTiffLzw(stream.data(), stream.size(), out.data(), out.size()));
  return out;
}

TEST(TiffLzw, RoundTripsAcrossWidthsAndClears)
{
  Bytes data;
  std::uint32_t x = 12345;
  for (int i = 0; i < 60000; ++i) {
    x = x * 1103515245u + 12345u;
    data.push_back(static_cast<std::uint8_t>(i % 7 == 0 ? (x >> 16) : (i / 50) % 13));
  }
  EXPECT_EQ(Decode(EncodeLzw(data), data.size()), data);
  // "aaaa...": every second code names the entry it creates.
  const Bytes same(1000, 'a');
  EXPECT_EQ(Decode(EncodeLzw(same), same.size()), same);
  // Output beyond the buffer is dropped; a stream without its end code ends
  // at its last whole code.
  EXPECT_EQ(Decode(EncodeLzw(same), 10), Bytes(10, 'a'));
  Bytes cut = EncodeLzw(same);
  cut.resize(cut.size() - 2);
  const Bytes partial = Decode(cut, same.size());
  EXPECT_GT(partial.size(), 900u);
  EXPECT_EQ(partial, Bytes(partial.size(), 'a'));
}

std::unique_ptr<qixFile> Strip(const Bytes& bytes, MemoryFile*& keep)
{
  auto file = std::make_unique<MemoryFile>(bytes, "strip.tif");
  keep = file.get();
  return file;
}

TEST(TiffLzw, DeepSamplesAreWidenedAfterTheDifferencing)
{
  // One row of four 12-bit samples 4095, 2048, 0, 1 stored as differences:
  // 4095, 2049 (mod 4096), 2048, 1.
  const std::uint32_t stored[4] = {4095, 2049, 2048, 1};
  Bytes packed(6, 0);
  for (int i = 0; i < 4; ++i)
    for (int b = 0; b < 12; ++b)
      if (stored[i] & (1u << (11 - b))) {
        const int at = i * 12 + b;
        packed[static_cast<std::size_t>(at / 8)] |= static_cast<std::uint8_t>(0x80 >> (at % 8));
      }
  MemoryFile* file = nullptr;
  qixLZWFileImage image(Strip(EncodeLzw(packed), file), {4, 1}, true, 12, 1, true);
  // The stored depth is reported; the pixels come as 16-bit samples.
  EXPECT_EQ(image.GetBitsPerChannel(), 12);
  EXPECT_EQ(image.GetPixelFormat().bits, 16);
  const Bytes pixels = Pixels(image, 16, 1);
  const std::uint16_t want[4] = {65535, 32776, 0, 16};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(pixels[2 * i] | (pixels[2 * i + 1] << 8), want[i]) << i;
}

TEST(TiffLzw, RefusalsAndShortData)
{
  MemoryFile* file = nullptr;
  EXPECT_EQ(Thrown([&] { qixLZWFileImage(Strip({}, file), {4, 4}, false, 7, 1, true); }),
            std::make_pair(1028, std::string("Invalid bits per channel (7): Only LZW files with 8-16 bits per channel "
                                             "are supported")));
  EXPECT_EQ(Thrown([&] { qixLZWFileImage(Strip({}, file), {4, 4}, false, 17, 1, true); }).first, 1028);
  EXPECT_EQ(Thrown([&] { qixLZWFileImage(Strip({}, file), {4, 4}, false, 8, 2, true); }).first, 1028);
  // Data one byte short of the image leave the rest of it black.
  qixLZWFileImage shortImage(Strip(EncodeLzw(Bytes(15, 1)), file), {4, 4}, false, 8, 1, true);
  Bytes want(16, 1);
  want[15] = 0;
  EXPECT_EQ(Pixels(shortImage, 8, 1), want);
}

Bytes Deflate(const Bytes& raw)
{
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(size);
  compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
  packed.resize(size);
  return packed;
}

TEST(TiffDeflate, ExactLongAndShortData)
{
  MemoryFile* file = nullptr;
  Bytes rows(5 * 3 * 4);
  for (std::size_t i = 0; i < rows.size(); ++i)
    rows[i] = static_cast<std::uint8_t>(i);
  qixDeflateFileImage exact(Strip(Deflate(rows), file), {5, 4}, 8, 3, true, false);
  EXPECT_EQ(Pixels(exact, 8, 3), rows);
  Bytes longer = rows;
  longer.resize(rows.size() + 100, 9);
  qixDeflateFileImage accepted(Strip(Deflate(longer), file), {5, 4}, 8, 3, true, false);
  EXPECT_EQ(Pixels(accepted, 8, 3), rows);
  // The image is filled before the stream ends, and the stream is still
  // read to its end: a wrong check value, or more than 1 MiB beyond the
  // image, is refused.
  Bytes wrongCheck = Deflate(rows);
  wrongCheck.back() ^= 1;
  qixDeflateFileImage checked(Strip(wrongCheck, file), {5, 4}, 8, 3, true, false);
  EXPECT_EQ(Thrown([&] { Pixels(checked, 8, 3); }),
            std::make_pair(1, std::string("Inflate failed - zlib returned error code -3")));
  Bytes far = rows;
  far.resize(rows.size() + (1 << 20) + 1, 9);
  qixDeflateFileImage beyond(Strip(Deflate(far), file), {5, 4}, 8, 3, true, false);
  EXPECT_EQ(Thrown([&] { Pixels(beyond, 8, 3); }),
            std::make_pair(1, std::string("Inflate failed - output exceeds 1048636 bytes")));
  const Bytes oneRowShort(rows.begin(), rows.end() - 15);
  qixDeflateFileImage refused(Strip(Deflate(oneRowShort), file), {5, 4}, 8, 3, true, false);
  EXPECT_EQ(Thrown([&] { Pixels(refused, 8, 3); }),
            std::make_pair(1037, std::string("decompressed deflate data smaller than compressed data")));
  EXPECT_EQ(Thrown([&] { qixDeflateFileImage(Strip({}, file), {5, 4}, 32, 1, true, false); }).first, 1028);
  EXPECT_EQ(Thrown([&] { qixDeflateFileImage(Strip({}, file), {5, 4}, 8, 2, true, false); }).first, 1028);
  EXPECT_EQ(exact.GetMetadata(qixMetadataKey("qixImage", "CompressionType")).GetString(), "DEFLATE");
}

Bytes DeflateWith(const Bytes& raw, int windowBits, const Bytes& dictionary = {})
{
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  if (!dictionary.empty())
    deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size()));
  Bytes packed(deflateBound(&z, static_cast<uLong>(raw.size())));
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = packed.data();
  z.avail_out = static_cast<uInt>(packed.size());
  deflate(&z, Z_FINISH);
  packed.resize(z.total_out);
  deflateEnd(&z);
  return packed;
}

// The check value is computed apart from zlib for the common headers, over
// every length (whole 32-byte steps, the folds every 5536 bytes and the
// tail); blue-first destinations get every pixel of every row swapped,
// also rows whose length is not a multiple of the vector step. Headers
// zlib must see (a preset dictionary) still go to it, and a cut trailer
// reads as a truncated stream.
TEST(TiffDeflate, CheckValuesAndBlueFirstRowsOfAnyLength)
{
  MemoryFile* file = nullptr;
  std::uint32_t seed = 7;
  for (const int width : {1, 5, 15, 16, 17, 31, 33, 100, 2000}) {
    SCOPED_TRACE(width);
    constexpr int kHeight = 3;
    Bytes rows(static_cast<std::size_t>(width) * kHeight * 3);
    for (std::uint8_t& b : rows)
      b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 23);
    for (const int windowBits : {15, 9}) {
      qixDeflateFileImage image(Strip(DeflateWith(rows, windowBits), file), {width, kHeight}, 8, 3, true, false);
      EXPECT_EQ(Pixels(image, 8, 3), rows);
      qixRawBufferImage bgr(width, kHeight, qixPixelFormat{8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelBGR});
      image.ConvertTo(bgr, qixEmptyOptions);
      Bytes swapped;
      for (int y = 0; y < kHeight; ++y) {
        const std::uint8_t* p = bgr.GetPixelAddress({0, y}, true);
        for (int x = 0; x < width; ++x, p += 3)
          swapped.insert(swapped.end(), {p[2], p[1], p[0]});
      }
      EXPECT_EQ(swapped, rows);
    }
  }
  const Bytes rows(5 * 4 * 3, 77);
  qixDeflateFileImage dictionary(Strip(DeflateWith(rows, 15, Bytes(40, 77)), file), {5, 4}, 8, 3, true, false);
  EXPECT_EQ(Thrown([&] { Pixels(dictionary, 8, 3); }),
            std::make_pair(1, std::string("Inflate failed - zlib returned error code 2")));
  Bytes cut = Deflate(rows);
  cut.resize(cut.size() - 2);
  qixDeflateFileImage truncated(Strip(cut, file), {5, 4}, 8, 3, true, false);
  EXPECT_EQ(Thrown([&] { Pixels(truncated, 8, 3); }),
            std::make_pair(1, std::string("Inflate failed - zlib returned error code -5")));
}

// A thread keeps the memory of its last tile for the next: tiles of other
// sizes, channels and depths drawn one after the other, whole or in part,
// scaled or not, and a damaged tile between them, each draw as the image
// base's fresh copy would, also from several threads at once.
TEST(TiffDeflate, TilesDrawnOneAfterAnotherKeepTheirOwnPixels)
{
  struct Tile {
    qixSize size;
    int channels;
    int bits;
  };
  const Tile tiles[] = {{{5, 4}, 3, 8}, {{17, 3}, 1, 8}, {{5, 4}, 3, 8}, {{9, 6}, 3, 16}, {{5, 4}, 1, 8}};
  MemoryFile* file = nullptr;
  std::vector<std::unique_ptr<qixDeflateFileImage>> images;
  std::uint32_t seed = 11;
  for (const Tile& t : tiles) {
    Bytes raw(static_cast<std::size_t>(t.size.width * t.size.height * t.channels * t.bits / 8));
    for (std::uint8_t& b : raw)
      b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 23);
    images.push_back(std::make_unique<qixDeflateFileImage>(Strip(Deflate(raw), file), t.size, t.bits, t.channels,
                                                           true, false));
  }
  Bytes damaged = Deflate(Bytes(5 * 4 * 3, 1));
  damaged.back() ^= 1;
  qixDeflateFileImage broken(Strip(damaged, file), {5, 4}, 8, 3, true, false);
  struct Draw {
    qixRect source;
    qixSize target;
    qixPixelFormat format;
  };
  const qixPixelFormat grey{8, 1, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelGrey};
  const Draw draws[] = {{{0, 0, 5, 3}, {5, 3}, qixPixelFormatDefault},
                        {{1, 1, 4, 3}, {7, 5}, qixPixelFormatDefault},
                        {{0, 0, 2, 2}, {2, 2}, grey}};
  const auto drawAll = [&] {
    int differing = 0;
    for (int round = 0; round < 3; ++round)
      for (std::size_t i = 0; i < images.size(); ++i)
        for (const Draw& d : draws) {
          qixRawBufferImage got(d.target, d.format);
          qixRawBufferImage want(d.target, d.format);
          got.Cls(qixColor(0.5f, 0.5f, 0.5f));
          want.Cls(qixColor(0.5f, 0.5f, 0.5f));
          images[i]->ScaleFromROIToROI(got, d.source, got.GetBounds(), qixEmptyOptions);
          // The image base's road: a fresh copy for every draw.
          images[i]->qixImage::ScaleFromROIToROI(want, d.source, want.GetBounds(), qixEmptyOptions);
          const bool same = std::memcmp(got.GetPixelAddress({0, 0}, true), want.GetPixelAddress({0, 0}, true),
                                        static_cast<std::size_t>(got.GetRowStep() * d.target.height)) == 0;
          EXPECT_TRUE(same) << "tile " << i << ", draw to " << d.target.width << " x " << d.target.height;
          differing += !same;
          if (i == 1) {
            qixRawBufferImage into(5, 4, qixPixelFormatDefault);
            const auto thrown =
                Thrown([&] { broken.ScaleFromROIToROI(into, {0, 0, 5, 4}, into.GetBounds(), qixEmptyOptions); });
            EXPECT_EQ(thrown, std::make_pair(1, std::string("Inflate failed - zlib returned error code -3")));
            differing += thrown.first != 1;
          }
        }
    return differing;
  };
  EXPECT_EQ(drawAll(), 0);
  std::vector<std::thread> threads;
  std::atomic<int> differing{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] { differing += drawAll(); });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(differing.load(), 0);
}

std::unique_ptr<qixPlanarImage> Planar(int bits, const std::function<unsigned(int plane, int x)>& value)
{
  qixPlanarImage::Planes planes;
  for (int p = 0; p < 3; ++p) {
    Bytes raw;
    for (int i = 0; i < 6; ++i) {
      const unsigned v = value(p, i % 3);
      raw.push_back(static_cast<std::uint8_t>(v));
      if (bits == 16)
        raw.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    MemoryFile* keep = nullptr;
    planes.push_back(
        std::make_unique<qixDeflateFileImage>(Strip(Deflate(raw), keep), qixSize{3, 2}, bits, 1, true, false));
  }
  auto planar = std::make_unique<qixPlanarImage>();
  planar->InitExisting(std::move(planes));
  return planar;
}

TEST(TiffPlanar, PlanesLandInTheDestinationsOrder)
{
  auto planar = Planar(8, [](int p, int x) { return p == 0 ? 200u : p == 1 ? 100u : 10u + static_cast<unsigned>(x); });
  EXPECT_EQ(planar->GetPixelFormat(), (qixPixelFormat{8, 3, 2, 0, 1}));
  qixRawBufferImage bgr(3, 2, qixPixelFormat{8, 3, 2, 4, 2});
  planar->ConvertTo(bgr, qixEmptyOptions);
  const std::uint8_t* p = bgr.GetPixelAddress({2, 1}, true);
  EXPECT_EQ(p[0], 12);  // blue first
  EXPECT_EQ(p[1], 100);
  EXPECT_EQ(p[2], 200);
  EXPECT_EQ(Pixels(*planar, 8, 3), (Bytes{200, 100, 10, 200, 100, 11, 200, 100, 12, 200, 100, 10, 200, 100, 11, 200, 100, 12}));

  auto deep = Planar(16, [](int p, int) { return p == 0 ? 65535u : p == 1 ? 256u : 1000u; });
  qixRawBufferImage grey(3, 2, qixPixelFormat{16, 1, 2, 0, 3});
  deep->ConvertTo(grey, qixEmptyOptions);
  std::uint16_t g = 0;
  std::memcpy(&g, grey.GetPixelAddress({0, 0}, true), 2);
  // One grey sample a pixel, from the library's weights.
  EXPECT_EQ(g, static_cast<std::uint16_t>(0.3f * 65535 + 0.6f * 256 + 0.1f * 1000));

  qixPlanarImage refused;
  qixPlanarImage::Planes two;
  MemoryFile* keep = nullptr;
  two.push_back(std::make_unique<qixDeflateFileImage>(Strip({}, keep), qixSize{3, 2}, 8, 1, true, false));
  two.push_back(std::make_unique<qixDeflateFileImage>(Strip({}, keep), qixSize{3, 2}, 8, 1, true, false));
  EXPECT_EQ(Thrown([&] { refused.InitExisting(std::move(two)); }),
            std::make_pair(8, std::string("qixPlanarImage::InitExisting")));
  EXPECT_FALSE(refused.IsInitialised());
}

}  // namespace

namespace {

TEST(TiffPlanar, TwelveBitLzwPlanesShowTheirWidenedSamples)
{
  // Three planes of one row of two 12-bit samples: 4095 and 2048 in the
  // first, 0 and 4095 in the others, packed most significant bit first.
  const auto packed = [](std::uint32_t a, std::uint32_t b) {
    return Bytes{static_cast<std::uint8_t>(a >> 4), static_cast<std::uint8_t>(((a & 15) << 4) | (b >> 8)),
                 static_cast<std::uint8_t>(b)};
  };
  qixPlanarImage::Planes planes;
  MemoryFile* keep = nullptr;
  planes.push_back(std::make_unique<qixLZWFileImage>(Strip(EncodeLzw(packed(4095, 2048)), keep), qixSize{2, 1}, false,
                                                     12, 1, true));
  for (int p = 0; p < 2; ++p)
    planes.push_back(std::make_unique<qixLZWFileImage>(Strip(EncodeLzw(packed(0, 4095)), keep), qixSize{2, 1}, false,
                                                       12, 1, true));
  qixPlanarImage planar;
  planar.InitExisting(std::move(planes));
  const Bytes deep = Pixels(planar, 16, 3);
  const auto word = [&](int i) { return deep[2 * i] | (deep[2 * i + 1] << 8); };
  EXPECT_EQ(word(0), 65535);
  EXPECT_EQ(word(1), 0);
  EXPECT_EQ(word(3), 32776);
  EXPECT_EQ(word(4), 65535);
  EXPECT_EQ(Pixels(planar, 8, 3), (Bytes{255, 0, 0, 127, 255, 255}));
}

}  // namespace
