// Colour transforms: rows of 8, 12 and 16 bits against the transicc oracle,
// the transform cache, failures, the output profile, and eight threads on
// one shared profile.
#include "ColourTestSupport.h"
#include "ProfileBytes.h"
#include "foundation/qixException.h"
#include "image/qixRawBufferImage.h"

#include <algorithm>
#include <barrier>
#include <cmath>
#include <thread>

using namespace colourtest;

namespace {

// Checks colour conversion by sending fixed pixel sets through Convert, which packs them into a
// row, transforms the row in place and unpacks it. Results are held against transicc run on this
// profile file, against a conversion at another depth, or against a second profile object with the
// same bytes. The output side depends on the resource folder, so a ScopedProfileFolder has to be
// in place before the transforms that rely on it are made. The last test shares one profile among
// threads to exercise its lazily made transforms.
const std::filesystem::path kOracleProfile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

// Deterministic test pixels at a bit depth: the corners of the cube and a
// spread of others.
std::vector<std::array<unsigned, 3>> TestPixels(int bits)
{
  // For 12 bits this is 4095, and the sixth pixel below becomes 2047, 1023, 511.
  const unsigned max = (1u << bits) - 1;
  std::vector<std::array<unsigned, 3>> pixels = {{0, 0, 0}, {max, max, max}, {max, 0, 0}, {0, max, 0},
                                                 {0, 0, max}, {max / 2, max / 4, max / 8}};
  // The fixed start value gives the same 60 pixels on each run, so expected and actual rows can be
  // built by separate calls.
  std::uint32_t state = 12345;
  for (int i = 0; i < 60; ++i) {
    std::array<unsigned, 3> p{};
    for (unsigned& v : p) {
      state = state * 1664525u + 1013904223u;
      // The low bits of such a generator repeat quickly, hence the shift. As max + 1 is a power of
      // two, the remainder favours no value.
      v = (state >> 8) % (max + 1);
    }
    pixels.push_back(p);
  }
  return pixels;
}

// The pixels converted by our transform in a row of the format (RGB or BGR
// order, samples of ceil(bits / 8) bytes), read back in RGB order.
std::vector<std::array<unsigned, 3>> Convert(const qixColorProfile& profile, const qixPixelFormat& format,
                                             const std::vector<std::array<unsigned, 3>>& pixels)
{
  // A 12-bit sample takes a whole 16-bit word holding 0 to 4095; it is not packed.
  const int bytes = format.bits <= 8 ? 1 : 2;
  const bool bgr = format.colourModel == qixPixelFormat::ModelBGR;
  std::vector<std::uint8_t> row(pixels.size() * 3 * bytes);
  const auto put = [&](std::size_t i, int c, unsigned v) {
    // In a BGR row, red of pixel 1 is sample 3 + 2 = 5, which is byte 10 with two-byte samples.
    // The read loop below uses the same index, so callers see RGB order in both cases.
    std::uint8_t* p = &row[(3 * i + (bgr ? 2 - c : c)) * bytes];
    if (bytes == 1) {
      *p = static_cast<std::uint8_t>(v);
    } else {
      const auto w = static_cast<std::uint16_t>(v);
      // Copying the bytes keeps the machine's byte order and needs no aligned pointer.
      std::memcpy(p, &w, 2);
    }
  };
  for (std::size_t i = 0; i < pixels.size(); ++i)
    for (int c = 0; c < 3; ++c)
      put(i, c, pixels[i][c]);
  // Source and destination are the same row, which works because both sides use the same format
  // and so the same sample size.
  RunColorTransform(GetColorTransform(profile, format, format), row.data(), row.data(),
                    static_cast<std::uint32_t>(pixels.size()));
  std::vector<std::array<unsigned, 3>> out(pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      const std::uint8_t* p = &row[(3 * i + (bgr ? 2 - c : c)) * bytes];
      std::uint16_t w = *p;
      if (bytes == 2)
        std::memcpy(&w, p, 2);
      out[i][c] = w;
    }
  return out;
}

}  // namespace

TEST(ColourTransforms, RowsMatchTransiccAtEveryDepth)
{
  if (!HaveTransicc() || !std::filesystem::exists(kOracleProfile))
    GTEST_SKIP() << "transicc or the oracle profile is not installed";
  const ScopedProfileFolder folder("oracle");  // no output.icc: sRGB
  const qixColorProfilePtr profile = ProfileFromFile(kOracleProfile);
  for (int bits : {8, 12, 16}) {
    SCOPED_TRACE(bits);
    const unsigned max = (1u << bits) - 1;
    const std::vector<std::array<unsigned, 3>> pixels = TestPixels(bits);
    std::ostringstream input;
    // One 16-bit step is 255 / 65535, about 0.0039, on transicc's scale. Ten digits keep the
    // rounding of the text far below that.
    input.precision(10);
    for (const auto& p : pixels)
      input << p[0] * 255.0 / max << ' ' << p[1] * 255.0 / max << ' ' << p[2] * 255.0 / max << '\n';
    // 8 bits compare with transicc's floats, deeper rows with its 16-bit
    // output scaled to their depth.
    const std::vector<double> expected = RunTransicc(kOracleProfile, input.str(), bits != 8);
    // RunTransicc returns an empty list if it cannot start the tool, so the count is checked
    // before the results are indexed.
    ASSERT_EQ(expected.size(), 3 * pixels.size());
    const std::vector<std::array<unsigned, 3>> rgb = Convert(*profile, {bits, 3, 2, 0, 1}, pixels);
    const std::vector<std::array<unsigned, 3>> bgr = Convert(*profile, {bits, 3, 2, 0, 2}, pixels);
    for (std::size_t i = 0; i < pixels.size(); ++i)
      for (int c = 0; c < 3; ++c) {
        double want = expected[3 * i + c];
        // For 12 bits an output of 32768 becomes 32768 / 65535 * 4095, about 2047.5. The 8-bit
        // floats can fall outside 0 to 255, whereas a stored byte cannot, so they are clamped.
        want = bits == 8 ? std::clamp(want, 0.0, 255.0) : want / 65535.0 * max;
        EXPECT_NEAR(rgb[i][c], want, 1.0) << "pixel " << i << " channel " << c;
        // Channel order must not affect the arithmetic, so this comparison has no tolerance.
        EXPECT_EQ(bgr[i][c], rgb[i][c]) << "pixel " << i << " channel " << c;
      }
  }
}

TEST(ColourTransforms, TransformsAreCachedPerPairOfFormats)
{
  const qixColorProfilePtr profile = FindBuiltInColorProfile("K22317_MI_00");
  const qixPixelFormat rgb8{8, 3, 2, 4, 1};
  const qixColorTransform first = GetColorTransform(*profile, rgb8, rgb8);
  EXPECT_EQ(GetColorTransform(*profile, rgb8, rgb8), first);
  // Row alignment and packing are part of the key.
  EXPECT_NE(GetColorTransform(*profile, {8, 3, 2, 0, 1}, {8, 3, 2, 0, 1}), first);
  EXPECT_NE(GetColorTransform(*profile, {8, 3, 1, 4, 1}, {8, 3, 1, 4, 1}), first);
}

TEST(ColourTransforms, RefusalsAndRecovery)
{
  const qixColorProfilePtr rgb = FindBuiltInColorProfile("GAMMA_2_2");
  for (const qixPixelFormat& f : {qixPixelFormat{8, 1, 2, 0, 3},     // grey data, RGB profile
                                  qixPixelFormat{12, 1, 2, 0, 3},    // grey of another depth
                                  qixPixelFormat{4, 3, 1, 0, 1},     // bit-packed samples
                                  qixPixelFormat{8, 2, 2, 0, 1}}) {  // two channels
    try {
      GetColorTransform(*rgb, f, f);
      ADD_FAILURE() << f.bits << " bits, " << f.channels << " channels";
    } catch (const qixException& e) {
      EXPECT_EQ(e.GetErrorCode(), 1044);
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test; the rest of the message is left open.
      EXPECT_EQ(e.GetMessage().rfind("Failed to create colour transform", 0), 0u) << e.GetMessage();
    }
  }
  // Still usable for other formats.
  EXPECT_NO_THROW(GetColorTransform(*rgb, {8, 3, 2, 0, 2}, {8, 3, 2, 0, 2}));

  qixBuffer junk;
  junk.Assign("not a profile at all", 20, "junk");
  const qixColorProfile broken(junk);
  // Both attempts use the same object, so a failed load must not be remembered as a finished one.
  for (int attempt = 0; attempt < 2; ++attempt) {  // stays not ready, tries again
    try {
      GetColorTransform(broken, {8, 3, 2, 0, 1}, {8, 3, 2, 0, 1});
      ADD_FAILURE();
    } catch (const qixException& e) {
      EXPECT_EQ(e.GetErrorCode(), 1043);
      EXPECT_EQ(e.GetMessage().rfind("Failed to load colour profiles - ", 0), 0u) << e.GetMessage();
    }
  }
}

TEST(ColourTransforms, SingleColoursAndTheOutputProfile)
{
  const ScopedProfileFolder folder("output");
  // Linear BT.709 to sRGB: linear 0.5 is sRGB 0.7354.
  const qixColor linear = TransformColor(*FindBuiltInColorProfile("GAMMA_2_2"), qixColor(0.5f, 0.5f, 0.5f));
  // By the sRGB curve, 1.055 * 0.5^(1 / 2.4) - 0.055 = 0.7354.
  EXPECT_NEAR(linear.GetRed(), 0.7354, 0.003);
  EXPECT_NEAR(linear.GetBlue(), 0.7354, 0.003);
  // A curve of 2.2 is nearly sRGB's own.
  const qixColor gamma = TransformColor(*FindBuiltInColorProfile("GAMMA_1_0"), qixColor(0.5f, 0.5f, 0.5f));
  EXPECT_NEAR(gamma.GetGreen(), 0.5, 0.01);

  // With output.icc in the folder, a profile converts to it: linear to linear.
  WriteFile(folder.Icc() / "output.icc", BytesOf("GAMMA_2_2"));
  // A new object is needed: the shared built-in profile has already converted to sRGB above,
  // before output.icc existed.
  const qixColorProfile fresh("Gamma 2.2", BytesOf("GAMMA_2_2"));
  const qixColor same = TransformColor(fresh, qixColor(0.5f, 0.25f, 0.125f));
  EXPECT_NEAR(same.GetRed(), 0.5, 0.002);
  EXPECT_NEAR(same.GetGreen(), 0.25, 0.002);
  EXPECT_NEAR(same.GetBlue(), 0.125, 0.002);
}

TEST(ColourTransforms, RegionsOfImagesAtEveryDepth)
{
  const qixColorProfilePtr profile = FindBuiltInColorProfile("K22115_MI_00");
  const std::vector<std::array<unsigned, 3>> pixels = TestPixels(16);
  const std::vector<std::array<unsigned, 3>> sixteen = Convert(*profile, {16, 3, 2, 0, 1}, pixels);
  // 12-bit samples go through 16 bits: the same result at a coarser step.
  const auto Widen = [](unsigned v) { return static_cast<unsigned>(std::lround(v / 4095.0f * 65535.0f)); };
  std::vector<std::array<unsigned, 3>> coarse;
  for (const auto& p : pixels)
    coarse.push_back({p[0] >> 4, p[1] >> 4, p[2] >> 4});
  const std::vector<std::array<unsigned, 3>> twelve = Convert(*profile, {12, 3, 2, 0, 1}, coarse);
  // The reference widens the 12-bit samples itself and converts them at 16 bits. For example 40000
  // >> 4 = 2500, which widens to 40009, not back to 40000, so it must start from the coarse
  // values.
  const std::vector<std::array<unsigned, 3>> reference = Convert(*profile, {16, 3, 2, 0, 1}, [&] {
    std::vector<std::array<unsigned, 3>> scaled;
    for (const auto& p : coarse)
      scaled.push_back({Widen(p[0]), Widen(p[1]), Widen(p[2])});
    return scaled;
  }());
  for (std::size_t i = 0; i < pixels.size(); ++i)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(twelve[i][c], reference[i][c] * 4095.0 / 65535.0, 1.0) << i;

  // Only the rectangle of an image changes; a rectangle beyond the image is
  // clipped.
  qixRawBufferImage image(4, 3, qixPixelFormatDefault);
  image.Cls(qixColor(0.2f, 0.4f, 0.6f));
  // A copy of the whole buffer, padding included, taken before the conversion changes it in place.
  const std::vector<std::uint8_t> before(image.GetBuffer().GetData(),
                                         image.GetBuffer().GetData() + image.GetBuffer().GetSize());
  profile->ApplyToRegion(image, {2, 1, 9, 9});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const std::uint8_t* now = image.GetPixelAddress({x, y}, true);
      // The pixel's offset in the live buffer is applied to the copy, so the test needs no
      // knowledge of the row stride.
      const std::uint8_t* was = before.data() + (now - image.GetBuffer().GetData());
      // Exactly the four pixels with x of 2 or 3 and y of 1 or 2 must differ. The fill colour has
      // to be one that this profile visibly changes, or the check would fail inside the rectangle.
      EXPECT_EQ(std::memcmp(now, was, 3) != 0, x >= 2 && y >= 1) << x << "," << y;
    }
}

TEST(ColourTransforms, EightThreadsShareOneProfile)
{
  // The expected rows come from a second object, so the shared one has made no transform before
  // the threads start.
  const qixColorProfilePtr shared = std::make_shared<const qixColorProfile>("K22418_MI_00", BytesOf("K22418_MI_00"));
  const qixColorProfilePtr alone = std::make_shared<const qixColorProfile>("K22418_MI_00", BytesOf("K22418_MI_00"));
  // Values up to 255 fit each of the depths used below, so one pixel set serves all four formats.
  const std::vector<std::array<unsigned, 3>> pixels = TestPixels(8);
  const std::vector<qixPixelFormat> formats = {{8, 3, 2, 0, 1}, {8, 3, 2, 0, 2}, {16, 3, 2, 0, 1}, {12, 3, 2, 0, 2}};
  std::vector<std::vector<std::array<unsigned, 3>>> expected;
  for (const qixPixelFormat& f : formats)
    expected.push_back(Convert(*alone, f, pixels));

  constexpr int kThreads = 8;
  std::barrier start(kThreads);
  // Each thread writes just its own element, and the main thread reads them after joining, so no
  // lock is needed.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();  // every thread asks for its first transform at once
      for (int round = 0; round < 20; ++round) {
        // Neighbouring threads start on different formats, but with four formats and eight
        // threads, threads 0 and 4 ask for the same one at the start. Both competing and differing
        // requests therefore occur.
        const std::size_t which = (t + round) % formats.size();
        if (Convert(*shared, formats[which], pixels) != expected[which])
          ++mismatches[t];
        // The image is local to the thread, leaving the profile as the object under contention.
        qixRawBufferImage image(16, 4, qixPixelFormatDefault);
        image.Cls(qixColor(0.3f, 0.5f, 0.7f));
        shared->ApplyToRegion(image, {0, 0, 16, 4});
      }
    });
  }
  // Joining must come before the results are read and before the barrier and the vectors that the
  // threads refer to go out of scope.
  for (std::thread& thread : threads)
    thread.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}
