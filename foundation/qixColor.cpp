#include "foundation/qixColor.h"

#include "foundation/qixException.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct WavelengthRow {
  float nm;
  float red;
  float green;
  float blue;
};

// Ascending wavelengths and their display colours.
constexpr WavelengthRow kWavelengthTable[] = {
    {380.0f, 1.0f, 0.0f, 1.0f},    {440.0f, 0.0f, 0.0f, 1.0f},       {490.0f, 0.0f, 1.0f, 1.0f},
    {510.0f, 0.0f, 1.0f, 0.0f},    {580.0f, 1.0f, 1.0f, 0.0f},       {645.0f, 1.0f, 0.0f, 0.0f},
    {700.0f, 1.0f, 0.4f, 0.4f},    {760.0f, 1.0f, 0.0f, 1.0f},       {810.0f, 1.0f, 1.0f, 1.0f},
    {850.0f, 0.7065f, 0.7065f, 1.0f},
};
constexpr int kWavelengthRows = sizeof(kWavelengthTable) / sizeof(kWavelengthTable[0]);

float Clamp01(float value)
{
  if (!(value > 0.0f))  // also NaN
    return 0.0f;
  return value > 1.0f ? 1.0f : value;
}

void CheckBits(int bits, int maximum, const char* operation)
{
  if (bits < 1 || bits > maximum)
    throw qixException(8, qixString("qixColor::") + operation, true);
}

// Channel from an integer: only its low 16 bits count.
float FromInteger(int value, int bits)
{
  const float top = static_cast<float>((1 << bits) - 1);
  return Clamp01(static_cast<float>(static_cast<std::uint16_t>(value)) / top);
}

unsigned ToInteger(float channel, int bits)
{
  const float top = static_cast<float>((1 << bits) - 1);
  return static_cast<unsigned>(top * Clamp01(channel));
}

float Luminance(float red, float green, float blue)
{
  // A grey colour is its own luminance; the weighted sum in single precision
  // would lose one level for some greys (45 of 255 would read back as 44).
  if (red == green && green == blue)
    return red;
  return Clamp01(0.299f * red + 0.587f * green + 0.114f * blue);
}

// Up to two hexadecimal digits from text[start]; stops at the first other
// character. No digit gives 0.
int HexField(const qixString& text, std::size_t start)
{
  int value = 0;
  for (std::size_t i = start; i < start + 2 && i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      break;
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

qixColor::qixColor(float red, float green, float blue) noexcept
    : m_red(Clamp01(red)), m_green(Clamp01(green)), m_blue(Clamp01(blue))
{
}

qixColor::qixColor(int red, int green, int blue, int bits)
{
  SetColor(red, green, blue, bits);
}

qixColor::qixColor(int grey, int bits)
{
  SetColor(grey, grey, grey, bits);
}

qixColor::qixColor(std::uint32_t packed) noexcept
    : m_red(FromInteger(packed & 0xFF, 8)),
      m_green(FromInteger((packed >> 8) & 0xFF, 8)),
      m_blue(FromInteger((packed >> 16) & 0xFF, 8))
{
}

qixColor::qixColor(const qixString& text) noexcept
{
  SetColorByName(text);
}

qixColor::qixColor(const char* text) noexcept
{
  SetColorByName(text ? qixString(text) : qixString());
}

void qixColor::SetColor(int red, int green, int blue, int bits)
{
  CheckBits(bits, 16, "SetColor");
  m_red = FromInteger(red, bits);
  m_green = FromInteger(green, bits);
  m_blue = FromInteger(blue, bits);
}

void qixColor::SetColorByName(const qixString& text) noexcept
{
  struct Named {
    const char* name;
    std::uint32_t packed;
  };
  static constexpr Named kNames[] = {
      {"black", 0x000000},  {"white", 0xFFFFFF}, {"red", 0x0000FF},     {"green", 0x00FF00},
      {"blue", 0xFF0000},   {"cyan", 0xFFFF00},  {"magenta", 0xFF00FF}, {"yellow", 0x00FFFF},
  };
  for (const Named& named : kNames) {
    if (text == named.name) {
      *this = qixColor(named.packed);
      return;
    }
  }
  if (text.size() >= 7) {
    const std::uint32_t red = static_cast<std::uint32_t>(HexField(text, 1));
    const std::uint32_t green = static_cast<std::uint32_t>(HexField(text, 3));
    const std::uint32_t blue = static_cast<std::uint32_t>(HexField(text, 5));
    *this = qixColor(red | (green << 8) | (blue << 16));
    return;
  }
  *this = qixColor();
}

unsigned qixColor::GetRed16(int bits) const
{
  CheckBits(bits, 16, "GetRed16");
  return ToInteger(m_red, bits);
}

unsigned qixColor::GetGreen16(int bits) const
{
  CheckBits(bits, 16, "GetGreen16");
  return ToInteger(m_green, bits);
}

unsigned qixColor::GetBlue16(int bits) const
{
  CheckBits(bits, 16, "GetBlue16");
  return ToInteger(m_blue, bits);
}

unsigned qixColor::GetGrey16(int bits) const
{
  CheckBits(bits, 16, "GetGrey16");
  return ToInteger(Luminance(m_red, m_green, m_blue), bits);
}

void qixColor::GetRGB16(std::uint16_t& red, std::uint16_t& green, std::uint16_t& blue, int bits) const
{
  CheckBits(bits, 16, "GetRGB16");
  red = static_cast<std::uint16_t>(ToInteger(m_red, bits));
  green = static_cast<std::uint16_t>(ToInteger(m_green, bits));
  blue = static_cast<std::uint16_t>(ToInteger(m_blue, bits));
}

unsigned qixColor::GetRed8() const noexcept { return ToInteger(m_red, 8); }
unsigned qixColor::GetGreen8() const noexcept { return ToInteger(m_green, 8); }
unsigned qixColor::GetBlue8() const noexcept { return ToInteger(m_blue, 8); }
unsigned qixColor::GetGrey8() const noexcept { return ToInteger(Luminance(m_red, m_green, m_blue), 8); }

void qixColor::GetRGB8(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue, int bits) const
{
  CheckBits(bits, 8, "GetRGB8");
  red = static_cast<std::uint8_t>(ToInteger(m_red, bits));
  green = static_cast<std::uint8_t>(ToInteger(m_green, bits));
  blue = static_cast<std::uint8_t>(ToInteger(m_blue, bits));
}

std::uint32_t qixColor::GetPacked(bool withAlpha) const noexcept
{
  return GetRed8() | (GetGreen8() << 8) | (GetBlue8() << 16) | (withAlpha ? 0xFF000000u : 0u);
}

qixString qixColor::GetHexString() const
{
  return FormatString("#%02x%02x%02x", GetRed8(), GetGreen8(), GetBlue8());
}

bool qixColor::IsDark() const noexcept
{
  const int bright = (m_red > 0.5f) + (m_green > 0.5f) + (m_blue > 0.5f);
  return bright < 2;
}

bool qixColor::IsGrey() const noexcept
{
  return m_red == m_green && m_green == m_blue;
}

bool qixColor::operator==(const qixColor& other) const noexcept
{
  return m_red == other.m_red && m_green == other.m_green && m_blue == other.m_blue;
}

void qixColor::Max(const qixColor& other) noexcept
{
  m_red = std::max(m_red, other.m_red);
  m_green = std::max(m_green, other.m_green);
  m_blue = std::max(m_blue, other.m_blue);
}

void qixColor::Blend(const qixColor& other) noexcept
{
  auto blend = [](float c, float o) {
    if (o < 0.5f)
      return std::min(1.0f, 2.0f * c * o);
    return Clamp01(2.0f * (c + o - c * o) - 1.0f);
  };
  m_red = blend(m_red, other.m_red);
  m_green = blend(m_green, other.m_green);
  m_blue = blend(m_blue, other.m_blue);
}

qixColor qixColor::Scaled(float factor) const noexcept
{
  return qixColor(m_red * factor, m_green * factor, m_blue * factor);
}

qixColor qixColor::Multiplied(const qixColor& other) const noexcept
{
  return qixColor(m_red * other.m_red, m_green * other.m_green, m_blue * other.m_blue);
}

qixColor qixColor::FromWavelength(float nanometres) noexcept
{
  if (nanometres == 0.0f)
    return qixColor(1.0f, 1.0f, 1.0f);
  const float nm = std::clamp(std::isnan(nanometres) ? kWavelengthTable[0].nm : nanometres,
                              kWavelengthTable[0].nm, kWavelengthTable[kWavelengthRows - 1].nm);
  int row = 0;
  while (row < kWavelengthRows - 1 && kWavelengthTable[row].nm < nm)
    ++row;
  const WavelengthRow& hi = kWavelengthTable[row];
  const WavelengthRow& lo = kWavelengthTable[row == 0 ? 0 : row - 1];
  if (hi.nm == lo.nm)
    return qixColor(lo.red, lo.green, lo.blue);
  const float f = (hi.nm - nm) / (hi.nm - lo.nm);
  return qixColor((1.0f - f) * hi.red + f * lo.red, (1.0f - f) * hi.green + f * lo.green,
                  (1.0f - f) * hi.blue + f * lo.blue);
}

void qixColor::MultiplyByWavelength(float nanometres) noexcept
{
  *this = Multiplied(FromWavelength(nanometres));
}

float WavelengthFromColour(float red, float green, float blue) noexcept
{
  if (red != 0.0f && green != 0.0f && blue != 0.0f)
    return 0.0f;
  const float channel[3] = {red, green, blue};
  bool previousMatchedTwo = false;
  for (int row = 0; row < kWavelengthRows; ++row) {
    const WavelengthRow& r = kWavelengthTable[row];
    const float rowChannel[3] = {r.red, r.green, r.blue};
    int matches = 0;
    for (int c = 0; c < 3; ++c)
      matches += channel[c] == rowChannel[c];
    if (matches == 3)
      return r.nm;
    if (previousMatchedTwo && matches >= 2) {
      const WavelengthRow& p = kWavelengthTable[row - 1];
      const float previousChannel[3] = {p.red, p.green, p.blue};
      int c = 0;
      while (c < 3 && !(channel[c] > 0.0f && channel[c] < 1.0f))
        ++c;
      // A channel equal in both rows cannot place the colour between them.
      if (c < 3 && rowChannel[c] != previousChannel[c])
        return p.nm + (channel[c] - previousChannel[c]) / (rowChannel[c] - previousChannel[c]) * (r.nm - p.nm);
    }
    previousMatchedTwo = matches >= 2;
  }
  return 0.0f;
}

qixBuffer MakeColorLut(const qixColor& colour, bool blueFirst, int bytesPerChannel)
{
  const float c0 = blueFirst ? colour.GetBlue() : colour.GetRed();
  const float c1 = colour.GetGreen();
  const float c2 = blueFirst ? colour.GetRed() : colour.GetBlue();
  if (bytesPerChannel == 1) {
    qixBuffer lut(256 * 3, "ColorLut");
    std::uint8_t* out = lut.GetData();
    for (int i = 0; i < 256; ++i) {
      const float level = static_cast<float>(i);
      out[3 * i] = static_cast<std::uint8_t>(level * c0);
      out[3 * i + 1] = static_cast<std::uint8_t>(level * c1);
      out[3 * i + 2] = static_cast<std::uint8_t>(level * c2);
    }
    return lut;
  }
  qixBuffer lut(65536 * 3 * sizeof(std::uint16_t), "ColorLut");
  std::uint8_t* out = lut.GetData();
  for (int i = 0; i < 65536; ++i) {
    const float level = static_cast<float>(i);
    const std::uint16_t entry[3] = {static_cast<std::uint16_t>(level * c0),
                                    static_cast<std::uint16_t>(level * c1),
                                    static_cast<std::uint16_t>(level * c2)};
    std::memcpy(out + 6 * static_cast<std::size_t>(i), entry, sizeof entry);
  }
  return lut;
}
