// The generic raw (NGR) reader on files written here: header fields, strip
// layout, pixels, and truncated or hostile headers.
#include "formats/ngr/qixNgrImage.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "tests/formats/TiffTestSupport.h"

#include <gtest/gtest.h>

using namespace tifftest;

namespace {

struct NgrFields {
  std::uint32_t width = 10;
  std::uint32_t height = 6;
  std::uint32_t stripWidth = 4;
  std::uint32_t firstStrip = 64;
  std::uint16_t colourType = 4;
  std::uint16_t bitsPerPixel = 24;
};

void PutLe(Bytes& bytes, std::size_t at, std::uint64_t value, int size)
{
  for (int i = 0; i < size; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

Bytes NgrHeader(const NgrFields& s)
{
  Bytes h(64, 0xEE);  // the unread fields hold junk
  PutLe(h, 4, s.width, 4);
  PutLe(h, 8, s.height, 4);
  PutLe(h, 12, s.stripWidth, 4);
  PutLe(h, 24, s.firstStrip, 4);
  PutLe(h, 36, s.colourType, 2);
  PutLe(h, 38, s.bitsPerPixel, 2);
  return h;
}

// The header, junk up to the first strip, then the strips of the test
// pattern: each strip all rows of its own columns.
Bytes NgrFile(const NgrFields& s)
{
  Bytes file = NgrHeader(s);
  file.resize(s.firstStrip, 0xAB);
  const int channels = s.colourType == 4 ? 3 : 1;
  const int bits = s.bitsPerPixel / channels;
  for (std::uint32_t strip = 0; strip < s.width / s.stripWidth; ++strip)
    for (std::uint32_t y = 0; y < s.height; ++y)
      for (std::uint32_t x = strip * s.stripWidth; x < (strip + 1) * s.stripWidth; ++x)
        for (int c = 0; c < channels; ++c) {
          const unsigned v = PatternSample(static_cast<int>(x), static_cast<int>(y), c, bits);
          file.push_back(static_cast<std::uint8_t>(v));
          if (bits > 8)
            file.push_back(static_cast<std::uint8_t>(v >> 8));
        }
  return file;
}

std::unique_ptr<qixNgrImage> OpenNgr(Bytes bytes)
{
  return std::make_unique<qixNgrImage>(std::make_unique<MemoryFile>(std::move(bytes), "scan.ngr"));
}

}  // namespace

TEST(NgrImage, StripsBecomeOneRowOfTilesAndPixelsMatch)
{
  struct Case {
    NgrFields fields;
    int channels;
    int bits;
    int shownWidth;
  };
  const Case cases[] = {
      {{10, 6, 4, 64, 4, 24}, 3, 8, 8},     // 2 strips, 2 columns hidden
      {{12, 5, 3, 100, 1, 16}, 1, 16, 12},  // one 16-bit channel, strips after a gap
      {{8, 4, 8, 64, 4, 48}, 3, 16, 8},     // three 16-bit channels, one strip
      {{9, 3, 3, 64, 7, 8}, 1, 8, 9},       // any colour type but 4 is grey
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shownWidth);
    auto image = OpenNgr(NgrFile(c.fields));
    EXPECT_EQ(image->GetRawPixelDimensions(), (qixSize{c.shownWidth, static_cast<int>(c.fields.height)}));
    EXPECT_EQ(image->GetNoChannels(), c.channels);
    EXPECT_EQ(image->GetBitsPerChannel(), c.bits);
    EXPECT_EQ(image->GetTiles().size(), 1u);
    EXPECT_EQ(image->GetTiles()[0].size(), c.fields.width / c.fields.stripWidth);
    EXPECT_EQ(image->GetClassName(), "qixNgrImage");
    EXPECT_EQ(image->GetFormatDescription().GetString(true), "Ostrel Generic Raw (ngr)");
    const Bytes got = Pixels(*image, c.bits, c.channels);
    const Bytes want = PatternPixels(c.shownWidth, static_cast<int>(c.fields.height), c.channels, c.bits);
    EXPECT_EQ(FirstDifference(got, want, c.shownWidth, c.channels * c.bits / 8), "");
  }
}

TEST(NgrImage, LargeStripOffsetsAreComputedIn64Bits)
{
  // 10000 x 3000, strips of 4096, 24 bits: two strips of 36,864,000 bytes at
  // 64 and 36,864,064; only the header exists, so nothing but geometry is read.
  auto image = OpenNgr(NgrHeader({10000, 3000, 4096, 64, 4, 24}));
  EXPECT_EQ(image->GetRawPixelDimensions(), (qixSize{8192, 3000}));
  ASSERT_EQ(image->GetTiles()[0].size(), 2u);
  EXPECT_EQ(image->GetTiles()[0][1]->GetRawPixelDimensions(), (qixSize{4096, 3000}));
  // The strip lies beyond the end of the file: reading it fails cleanly,
  // as a damaged tile (its part shows the level's background).
  qixRawBufferImage out({16, 16}, {8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB});
  out.Cls(qixColor(0x00123456u));
  EXPECT_EQ(Thrown([&] { image->ScaleFromROIToROI(out, {4096, 0, 4112, 16}, {0, 0, 16, 16}, qixEmptyOptions); })
                .first,
            -1);
  qixRawBufferImage paper({16, 16}, {8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB});
  paper.Cls(qixColor(image->GetMetadata(qixImageKeys::BackgroundColor).GetDWord()));
  EXPECT_EQ(Bytes(out.GetPixelAddress({0, 0}, true), out.GetPixelAddress({0, 0}, true) + out.GetDataSize()),
            Bytes(paper.GetPixelAddress({0, 0}, true), paper.GetPixelAddress({0, 0}, true) + paper.GetDataSize()));
}

TEST(NgrImage, BadHeadersGiveErrors)
{
  struct Case {
    const char* name;
    Bytes bytes;
    int code;
  };
  Bytes shortFile = NgrHeader({});
  shortFile.resize(40);
  const Case cases[] = {
      {"short header", shortFile, 4},
      {"strip wider than image", NgrFile({4, 4, 8, 64, 4, 24}), 1037},
      {"strip width 0", NgrHeader({10, 4, 0, 64, 4, 24}), 1037},
      {"huge width", NgrHeader({0xFFFFFFFFu, 4, 1, 64, 4, 24}), 1037},
      {"huge height", NgrHeader({8, 0xFFFFFFFFu, 8, 64, 4, 24}), 1037},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Thrown([&] { OpenNgr(c.bytes); }).first, c.code);
  }
  // Zero or absurd bit depths are refused.
  for (const std::uint16_t bpp : {0, 17, 64, 65535})
    EXPECT_EQ(Thrown([&] { OpenNgr(NgrFile({8, 4, 4, 64, 1, bpp})); }).first, 1037) << bpp;
  EXPECT_EQ(Thrown([&] { OpenNgr(NgrFile({8, 4, 4, 64, 4, 2})); }).first, 1037);
}

// A short header cannot make the reader set up millions of strips that the
// file does not hold.
TEST(NgrImage, StripsBeyondTheFileAreBounded)
{
  EXPECT_EQ(Thrown([&] { OpenNgr(NgrHeader({16000000, 1, 1, 64, 4, 24})); }).first, 1037);
  // Many strips that are all in the file are fine.
  auto many = OpenNgr(NgrFile({5000, 1, 1, 64, 1, 8}));
  EXPECT_EQ(many->GetTiles()[0].size(), 5000u);
}

TEST(NgrImage, RegisteredByExtension)
{
  bool found = false;
  for (const qixImageFormatEntry& entry : KnownImageFormats())
    if (qixString(entry.extensions) == "ngr") {
      found = entry.fromFile == &CreateNgrImage;
      EXPECT_EQ(entry.flags, 0);
    }
  EXPECT_TRUE(found);
}
