/*
 * Pins down how a colour converts to and from integer levels of 1 to 16 bits, packed values, names
 * and hex text, wavelengths and lookup tables. The tests share no state: each builds its own
 * colours and compares what comes back. One helper turns a thrown qixException into a value whose
 * code and message can be checked, the other compares three channels within a tolerance.
 * Conversions to integers are expected to truncate, and several of the expected numbers depend on
 * that.
 */
#include "foundation/qixColor.h"
#include "foundation/qixException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Returns a copy of the exception, so the caller can inspect it after the handler has ended. If
// nothing is thrown, the test is marked as failed but goes on with a default exception. Other
// exception types pass through.
template <class F>
qixException CaughtException(F&& action)
{
  try {
    action();
  } catch (const qixException& e) {
    return e;
  }
  ADD_FAILURE() << "no qixException was thrown";
  return qixException();
}

// The tolerance of 1e-3 lets the tables below give thirds and similar fractions to three decimals.
void ExpectChannels(const qixColor& c, float r, float g, float b, const char* what)
{
  EXPECT_NEAR(c.GetRed(), r, 1e-3) << what;
  EXPECT_NEAR(c.GetGreen(), g, 1e-3) << what;
  EXPECT_NEAR(c.GetBlue(), b, 1e-3) << what;
}

TEST(Color, IntegerChannels)
{
  EXPECT_EQ(qixColor(255, 128, 0, 8).GetHexString(), "#ff8000");
  // At a depth of one bit the highest level is 1, so level 1 is already full intensity.
  EXPECT_EQ(qixColor(1, 1, 1, 1), qixColor(1.0f, 1.0f, 1.0f));
  EXPECT_EQ(qixColor(256, 0, 0, 8).GetRed(), 1.0f);   // clamped
  EXPECT_EQ(qixColor(65536, 0, 0, 16).GetRed(), 0.0f);  // only the low 16 bits count
  // The low 16 bits of -1 are 65535, the highest level at this depth.
  EXPECT_EQ(qixColor(-1, 0, 0, 16).GetRed(), 1.0f);
  EXPECT_EQ(qixColor(1023, 10).GetGrey16(10), 1023u);

  // 0 and 17 lie just outside the accepted depths of 1 to 16.
  for (int bits : {0, 17, -1}) {
    qixColor c(0.5f, 0.5f, 0.5f);
    qixException e = CaughtException([&] { c.SetColor(0, 0, 0, bits); });
    EXPECT_EQ(e.GetErrorCode(), 8);
    EXPECT_EQ(e.GetMessage(), "qixColor::SetColor");
    EXPECT_EQ(c.GetRed(), 0.5f);  // unchanged
  }

  // Every level of every depth reads back as itself.
  for (int bits : {1, 5, 8, 12, 16}) {
    // The step is 1 below level 16 and then grows with v, which keeps the 16-bit run short: level
    // 4096 is followed by 4353.
    for (int v = 0; v < (1 << bits); v += 1 + (v >> 4)) {
      qixColor c(v, v, v, bits);
      // Because the getters truncate, a channel stored even slightly too low would read back as v
      // - 1.
      ASSERT_EQ(c.GetRed16(bits), static_cast<unsigned>(v)) << bits;
      ASSERT_EQ(c.GetGrey16(bits), static_cast<unsigned>(v)) << bits;
    }
  }
}

TEST(Color, GettersTruncateAndCheckBits)
{
  const qixColor c(0.999f, 0.5f, 0.0f);
  // 0.999 x 255 is 254.745 and 0.5 x 255 is 127.5; both lose their fraction instead of being
  // rounded.
  EXPECT_EQ(c.GetRed8(), 254u);
  EXPECT_EQ(c.GetGreen8(), 127u);
  EXPECT_EQ(c.GetBlue8(), 0u);
  EXPECT_EQ(c.GetGreen16(16), 32767u);
  std::uint8_t r, g, b;
  // At 4 bits the highest level is 15, so 0.999 gives 14.985, read as 14, and 0.5 gives 7.5, read
  // as 7.
  c.GetRGB8(r, g, b, 4);
  EXPECT_EQ(r, 14);
  EXPECT_EQ(g, 7);
  std::uint16_t r16, g16, b16;
  qixColor(1.0f, 0.0f, 1.0f).GetRGB16(r16, g16, b16, 12);
  EXPECT_EQ(r16, 4095);
  EXPECT_EQ(b16, 4095);
  EXPECT_EQ(qixColor(1.0f, 0.0f, 0.0f).GetGrey8(), 76u);  // 0.299 x 255

  // The lambdas capture nothing, so they convert to the plain function pointer held here.
  struct Case { const char* message; void (*call)(const qixColor&); };
  // The 8-bit getter is given 9, one above its limit; the 16-bit getters get 0 or 17. The message
  // must name the getter that was called.
  const Case cases[] = {
      {"qixColor::GetRGB8", [](const qixColor& x) { std::uint8_t a, b2, d; x.GetRGB8(a, b2, d, 9); }},
      {"qixColor::GetRGB16", [](const qixColor& x) { std::uint16_t a, b2, d; x.GetRGB16(a, b2, d, 0); }},
      {"qixColor::GetRed16", [](const qixColor& x) { (void)x.GetRed16(17); }},
      {"qixColor::GetGreen16", [](const qixColor& x) { (void)x.GetGreen16(0); }},
      {"qixColor::GetBlue16", [](const qixColor& x) { (void)x.GetBlue16(17); }},
      {"qixColor::GetGrey16", [](const qixColor& x) { (void)x.GetGrey16(0); }},
  };
  for (const Case& k : cases) {
    qixException e = CaughtException([&] { k.call(c); });
    EXPECT_EQ(e.GetErrorCode(), 8);
    EXPECT_EQ(e.GetMessage(), k.message);
  }
}

TEST(Color, PackedForm)
{
  const qixColor red(255, 0, 0, 8);
  // Red sits in the lowest byte and blue in the third. The flag only decides whether the top byte
  // is 0xFF or 0.
  EXPECT_EQ(red.GetPacked(true), 0xFF0000FFu);
  EXPECT_EQ(red.GetPacked(false), 0x000000FFu);
  EXPECT_EQ(qixColor(0xFF80C1).GetHexString(), "#c180ff");
  EXPECT_EQ(qixColor(0xFFFFFFFFu), qixColor(1.0f, 1.0f, 1.0f));  // top byte ignored
  EXPECT_EQ(qixColor(0), qixColor());
  EXPECT_EQ(qixColor(0x123456).GetPacked(false), 0x123456u);
}

// Names match by exact case. Other text of at least seven characters loses its first character,
// whatever it is, and is read as three pairs of hex digits, each pair ending at its first non-hex
// character. So "yellowish" gives "el", "lo", "wi", which is 0e, 00, 00. Shorter text such as
// "#12345" gives black.
TEST(Color, NamesAndHexText)
{
  struct Case { const char* text; const char* hex; };
  const Case cases[] = {
      {"black", "#000000"},   {"white", "#ffffff"},     {"red", "#ff0000"},     {"green", "#00ff00"},
      {"blue", "#0000ff"},    {"cyan", "#00ffff"},      {"magenta", "#ff00ff"}, {"yellow", "#ffff00"},
      {"Red", "#000000"},     {"#00ff00", "#00ff00"},   {"x0000ffzz", "#0000ff"}, {"yellowish", "#0e0000"},
      {"#44AAaa", "#44aaaa"}, {"#12345", "#000000"},    {"", "#000000"},        {"#1g2h3i", "#010203"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qixColor(c.text).GetHexString(), c.hex) << c.text;
    // Starting from grey shows that unreadable text really sets black and does not leave the old
    // colour.
    qixColor set(0.5f, 0.5f, 0.5f);
    set.SetColorByName(c.text);
    EXPECT_EQ(set.GetHexString(), c.hex) << c.text;
  }
}

TEST(Color, PredicatesAndArithmetic)
{
  EXPECT_FALSE(qixColor(0.6f, 0.6f, 0.1f).IsDark());
  EXPECT_TRUE(qixColor(0.6f, 0.1f, 0.1f).IsDark());
  EXPECT_TRUE(qixColor(0.5f, 0.5f, 0.5f).IsDark());  // "above" is strict
  EXPECT_TRUE(qixColor(0.3f, 0.3f, 0.3f).IsGrey());
  EXPECT_FALSE(qixColor(0.3f, 0.3f, 0.31f).IsGrey());
  EXPECT_EQ(qixColor(2.0f, -1.0f, std::nanf("")), qixColor(1.0f, 0.0f, 0.0f));  // clamped

  qixColor m(0.2f, 0.8f, 0.5f);
  m.Max(qixColor(0.4f, 0.1f, 0.5f));
  ExpectChannels(m, 0.4f, 0.8f, 0.5f, "Max");

  // The argument's channel picks the formula: 2 x 0.4 x 0.25 = 0.2 for red, where it is below one
  // half, and 1 - 2 x 0.6 x 0.25 = 0.7 for green, where it is above.
  qixColor blend(0.4f, 0.4f, 1.0f);
  blend.Blend(qixColor(0.25f, 0.75f, 0.75f));
  ExpectChannels(blend, 0.2f, 0.7f, 1.0f, "Blend");

  ExpectChannels(qixColor(0.2f, 0.4f, 0.8f).Scaled(2.0f), 0.4f, 0.8f, 1.0f, "Scaled");
  ExpectChannels(qixColor(0.5f, 1.0f, 0.2f).Multiplied(qixColor(0.5f, 0.5f, 1.0f)), 0.25f, 0.5f, 0.2f,
                 "Multiplied");
}

TEST(ColorWavelength, TableInterpolationAndClamping)
{
  // Values between table points are interpolated: 400 lies 40/60 of the way back from 440 (red 0)
  // to 380 (red 1), hence 0.667. Zero stands for white, while other values below 380 act as 380
  // and those above 850 as 850.
  struct Case { float nm; float r, g, b; };
  const Case cases[] = {
      {0, 1, 1, 1},       {380, 1, 0, 1},        {400, 0.667f, 0, 1}, {440, 0, 0, 1},
      {465, 0, 0.5f, 1},  {600, 1, 0.692f, 0},   {700, 1, 0.4f, 0.4f}, {850, 0.7065f, 0.7065f, 1},
      {1000, 0.7065f, 0.7065f, 1}, {100, 1, 0, 1}, {-5, 1, 0, 1},
  };
  for (const Case& c : cases)
    ExpectChannels(qixColor::FromWavelength(c.nm), c.r, c.g, c.b, std::to_string(c.nm).c_str());

  qixColor grey(0.5f, 0.5f, 0.5f);
  grey.MultiplyByWavelength(510);
  ExpectChannels(grey, 0, 0.5f, 0, "MultiplyByWavelength");
}

TEST(ColorWavelength, FromColour)
{
  // Orange with green at 0.5 lies halfway between 580 and 645, at 612.5. White, greys, black and
  // colours that match no table segment give 0.
  struct Case { float r, g, b; float nm; };
  const Case cases[] = {
      {0, 1, 0, 510},    {1, 1, 1, 0},     {0, 0.5f, 1, 465}, {1, 0, 1, 380},
      {1, 0.5f, 0, 612.5f}, {0.5f, 0.5f, 0.5f, 0}, {0, 0, 0, 0}, {0.3f, 0, 0.9f, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(WavelengthFromColour(c.r, c.g, c.b), c.nm, 1e-3) << c.r << "," << c.g << "," << c.b;

  // Between blue and red the two directions undo each other.
  for (float nm = 441; nm < 645; nm += 7) {
    const qixColor c = qixColor::FromWavelength(nm);
    EXPECT_NEAR(WavelengthFromColor(c.GetRed(), c.GetGreen(), c.GetBlue()), nm, 0.01) << nm;
  }
}

TEST(ColorLut, ScalesEveryLevelByTheColour)
{
  const qixBuffer white8 = MakeColorLut(qixColor(1.0f, 1.0f, 1.0f), false, 1);
  // 256 levels x 3 channels x 1 byte. The assertion stops the test before a short buffer could be
  // read past its end.
  ASSERT_EQ(white8.GetSize(), 768u);
  EXPECT_EQ(white8.GetData()[765], 255);
  EXPECT_EQ(white8.GetData()[767], 255);

  const qixBuffer white16 = MakeColorLut(qixColor(1.0f, 1.0f, 1.0f), false, 2);
  ASSERT_EQ(white16.GetSize(), 393216u);
  std::uint16_t last[3];
  // Entry 65535 starts at 6 bytes per entry; copying avoids reading 16-bit values through a byte
  // pointer.
  std::memcpy(last, white16.GetData() + 6 * 65535, sizeof last);
  EXPECT_EQ(last[0], 65535);
  EXPECT_EQ(last[2], 65535);

  const qixColor orange(1.0f, 0.5f, 0.0f);
  const qixBuffer rgb = MakeColorLut(orange, false, 1);
  const qixBuffer bgr = MakeColorLut(orange, true, 1);
  const std::uint8_t rgbEntry[3] = {255, 127, 0};
  const std::uint8_t bgrEntry[3] = {0, 127, 255};
  EXPECT_EQ(std::memcmp(rgb.GetData() + 765, rgbEntry, 3), 0);
  EXPECT_EQ(std::memcmp(bgr.GetData() + 765, bgrEntry, 3), 0);
  EXPECT_EQ(rgb.GetData()[3 * 3 + 1], 1);  // 3 x 0.5 truncated
}

}  // namespace
