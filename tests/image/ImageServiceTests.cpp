// Small shared services of the image model: scanner codes, illumination
// texts, byte order and rounding, the LRU caches and the background
// estimate.
#include "ImageTestSupport.h"
#include "image/qixBackgroundColor.h"
#include "image/qixByteOrder.h"
#include "image/qixCache.h"
#include "image/qixIllumination.h"
#include "image/qixLut.h"
#include "image/qixScannerModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

// Checks how a scanner code is split into a table row, a gamma and a profile key. A code of K and
// five digits counts as known even without a row, and then has gamma 2.2 and an empty name, so its
// display name falls back to the code. K1234X has the right length but not the digits and is
// unknown, with gamma 0. The display name keeps the caller's spelling of the code.
TEST(ScannerModelTable, CodesNamesGammasAndProfileKeys)
{
  struct Case {
    const char* code;
    bool known;
    float gamma;
    const char* modelName;
    const char* displayName;
    const char* profileKey;
  };
  const Case cases[] = {
      {"K22317", true, 1.8f, "Ostrel A4", "Ostrel A4 (K22317)", "K22317"},
      {"k22317", true, 1.8f, "Ostrel A4", "Ostrel A4 (k22317)", "k22317"},  // keys ignore case
      {"K22317-01MD", true, 2.2f, "Ostrel A4MD", "Ostrel A4MD (K22317)", "K22317MD"},
      {"K22317-01md", true, 1.8f, "Ostrel A4", "Ostrel A4 (K22317)", "K22317"},  // "MD" has case
      {"K22317-01MD-X", true, 2.2f, "Ostrel A4MD", "Ostrel A4MD (K22317)", "K22317MD"},
      {"K23519-01MD", true, 2.2f, "Ostrel A5MD", "Ostrel A5MD (K23519)", "K23519"},
      {"K24721-51MDEU", true, 2.2f, "Tessmark A7MD", "Tessmark A7MD (K24721)", "K24721"},
      {"K24721-51MD", true, 2.2f, "Ostrel A7MD", "Ostrel A7MD (K24721)", "K24721"},
      {"MockupScanner", true, 1.8f, "Emulator", "Emulator (MockupScanner)", "MockupScanner"},
      {"K12345", true, 2.2f, "", "K12345", "K12345"},  // six characters without a row
      {"K1234", false, 0.0f, "", "K1234", "K1234"},
      {"K1234X", false, 0.0f, "", "K1234X", "K1234X"},
      {"X12345", false, 0.0f, "", "X12345", "X12345"},
      {"GAMMA_2_2", false, 0.0f, "", "GAMMA_2_2", "GAMMA_2_2"},
      {"", false, 0.0f, "", "", ""},
  };
  for (const Case& c : cases) {
    const qixScannerModelCode code(c.code);
    EXPECT_EQ(code.IsKnown(), c.known) << c.code;
    EXPECT_FLOAT_EQ(code.GetDefaultGamma(), c.gamma) << c.code;
    EXPECT_EQ(code.GetModelName(), c.modelName) << c.code;
    EXPECT_EQ(code.GetDisplayName(), c.displayName) << c.code;
    EXPECT_EQ(code.GetProfileKey(), c.profileKey) << c.code;
  }
  EXPECT_EQ(GetScannerModelTable().size(), 15u);
  // A missing key gives a fallback row whose gamma flag is set, in line with the 2.2 of K12345.
  EXPECT_TRUE(GetScannerModelTable().Get("nothing").gamma22);
}

TEST(ImageServices, IlluminationTextsByteOrderAndRounding)
{
  EXPECT_EQ(GetIlluminationText(0), "[IlluminationBrightfield]");
  EXPECT_EQ(GetIlluminationText(8), "[IlluminationDarkfield]");
  EXPECT_EQ(GetIlluminationText(18), "[IlluminationFluoBright16]");
  // Numbers outside the table, above or below, come back as plain decimal text.
  EXPECT_EQ(GetIlluminationText(19), "19");
  EXPECT_EQ(GetIlluminationText(-1), "-1");
  EXPECT_TRUE(IsBrightfieldIllumination(16));
  EXPECT_FALSE(IsBrightfieldIllumination(1));

  EXPECT_EQ(ByteSwap16(0x1234), 0x3412);
  EXPECT_EQ(ByteSwap32(0x12345678u), 0x78563412u);
  EXPECT_EQ(ByteSwap64(0x0102030405060708ull), 0x0807060504030201ull);

  // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
  EXPECT_EQ(RoundToWholePoint(0.0, 2.5), (qixPoint{0, 3}));
  EXPECT_EQ(RoundToWholePoint(-2.5, 2.4), (qixPoint{-3, 2}));
  EXPECT_EQ(RoundToWholePoint(-0.4, 0.49), (qixPoint{0, 0}));
}

TEST(LruCache, EvictsTheLeastRecentlyUsed)
{
  qixCacheImplementationLRU<qixString, int> cache(32);
  for (int i = 0; i < 32; ++i)
    cache.Put(FormatString("key%d", i), i);
  int value = -1;
  // A lookup counts as use. Without it key0 would be the oldest of the 32 entries and key32 would
  // push it out instead of key1.
  ASSERT_TRUE(cache.Lookup("key0", &value));  // key0 is now the most recent
  EXPECT_EQ(value, 0);
  cache.Put("key32", 32);
  EXPECT_TRUE(cache.Lookup("key0", &value));
  EXPECT_FALSE(cache.Lookup("key1", &value));  // the oldest unused one went
  EXPECT_FALSE(cache.Lookup("KEY0", &value));  // keys have case
  EXPECT_EQ(cache.GetSize(), 32u);
}

TEST(LruCache, SharedTablesAndFailingFactories)
{
  // Equal 8-bit channels share one colour table.
  const auto a = GetColorLutBuffer(qixColor(0.5f, 0.25f, 1.0f), false, 1);
  // 0.5 * 255 = 127.5 and 0.5001 * 255 = 127.53 come to the same 8-bit value, so both calls get
  // the same table.
  const auto b = GetColorLutBuffer(qixColor(0.5001f, 0.25f, 1.0f), false, 1);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(GetColorLutBuffer(qixColor(0.5f, 0.25f, 1.0f), true, 1).get(), a.get());
  // Two bytes per entry mean 65536 entries for each of three channels: 3 * 65536 * 2 = 0x60000.
  // With one byte it is 3 * 256 = 768.
  EXPECT_EQ(GetColorLutBuffer(qixColor(0.5f, 0.25f, 1.0f), false, 2)->GetSize(), 0x60000u);
  EXPECT_EQ(a->GetSize(), 768u);

  qixLutSettings settings;
  settings.gamma = 1.5f;
  const auto lut = GetCachedLut(settings);
  // The float differs from 1.5f, but both read 1.500000 at six decimals, which is all that tells
  // cached tables apart.
  settings.gamma = 1.5000001f;  // beyond six decimals
  EXPECT_EQ(GetCachedLut(settings).get(), lut.get());
  settings.gamma = 1.6f;
  EXPECT_NE(GetCachedLut(settings).get(), lut.get());
  EXPECT_EQ(lut->GetOutputBits(), lut->GetInputBits());

  qixCache<qixString, int, qixCacheImplementationLRU<qixString, int>> cache(2);
  // The factory's exception reaches the caller and nothing is stored, so the next call runs its
  // own factory.
  EXPECT_THROW(cache.GetOrCreate("x", []() -> int { throw std::runtime_error("no"); }), std::runtime_error);
  int value = 0;
  EXPECT_FALSE(cache.GetPolicyLocked().Lookup("x", &value));
  EXPECT_EQ(cache.GetOrCreate("x", [] { return 5; }), 5);
  // The stored 5 is returned, and a factory for an existing key has no effect.
  EXPECT_EQ(cache.GetOrCreate("x", [] { return 6; }), 5);
}

TEST(BackgroundEstimate, SearchWindowAroundTheCentre)
{
  // Builds three consecutive tables of 2^bits counters, 3 * 256 * 4 = 3072 bytes for 8 bits. The
  // buffer is cleared first because only the listed bins are written.
  const auto histograms = [](int bits, std::initializer_list<std::tuple<int, int, std::uint32_t>> peaks) {
    const std::uint32_t n = 1u << bits;
    qixBuffer buffer(3 * n * 4, "test");
    std::memset(buffer.GetData(), 0, buffer.GetSize());
    auto* counts = reinterpret_cast<std::uint32_t*>(buffer.GetData());
    for (const auto& [channel, bin, count] : peaks)
      counts[channel * n + bin] = count;
    return buffer;
  };
  const qixPixelFormat rgb{8, 3, 2, 0, 1};
  // Peaks 10, 240, 245: centre 242, window 217..266 clipped to 255. The
  // first channel's strong bin 216 lies outside; its 217 inside.
  qixBuffer h = histograms(8, {{0, 10, 90}, {0, 216, 80}, {0, 217, 5}, {1, 240, 50}, {2, 245, 50}});
  // 242 is the whole part of the mean of 240 and 245; the far-off peak at 10 does not pull it
  // down. Channel 0 then takes bin 217 with a count of 5, although bins 10 and 216 hold 90 and 80.
  EXPECT_EQ(EstimateBackgroundColor(h, rgb, 0), qixColor(217, 240, 245, 8));
  // Equal counts: the last bin wins.
  h = histograms(8, {{0, 200, 7}, {0, 201, 7}, {1, 205, 7}, {2, 210, 7}});
  EXPECT_EQ(EstimateBackgroundColor(h, rgb, 0), qixColor(201, 205, 210, 8));
  // Blue-first data: the first histogram is blue.
  EXPECT_EQ(EstimateBackgroundColor(h, qixPixelFormat{8, 3, 2, 0, 2}, 0), qixColor(210, 205, 201, 8));
  // 16-bit histograms: tolerance 6553.
  h = histograms(16, {{0, 60000, 3}, {1, 61000, 3}, {2, 59000, 3}});
  // The estimate keeps the depth of the data: the colour is given in 16 bits and not reduced to 8.
  EXPECT_EQ(EstimateBackgroundColor(h, qixPixelFormat{16, 3, 2, 0, 1}, 0), qixColor(60000, 61000, 59000, 16));
}
