/*
 * Computes the three display tables from the settings and looks colours up in them. Changes of
 * depth go through SetBitDepths, which sizes the tables and ends in Compute; changes of settings
 * alone can call Compute directly. Compute maps each input index through window, gamma, contrast,
 * intensity, brightness and channel factor, in that order. Fields changed from outside have no
 * effect on the tables until an Update.
 */
#include "image/qixLut.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool qixLutSettings::IsSameAdjustment(const qixLutSettings& o) const
{
  return enabled == o.enabled && gamma == o.gamma && brightness == o.brightness && intensity == o.intensity &&
         contrast == o.contrast && wavelength == o.wavelength && red == o.red && green == o.green &&
         blue == o.blue && low == o.low && high == o.high && inputBits == o.inputBits;
}

qixLut::qixLut()
{
  SetBitDepths(8, 8);
}

qixLut::qixLut(const qixLutSettings& settings) : qixLutSettings(settings)
{
  SetBitDepths(settings.inputBits, settings.inputBits);
}

qixLut::qixLut(const qixLut& other) : qixLut(static_cast<const qixLutSettings&>(other)) {}

qixLut& qixLut::operator=(const qixLut& other)
{
  if (this != &other) {
    static_cast<qixLutSettings&>(*this) = other;
    SetBitDepths(other.inputBits, other.inputBits);
  }
  return *this;
}

void qixLut::SetBitDepths(int inBits, int outBits)
{
  inputBits = inBits;
  m_outputBits = outBits;
  m_inputBytes = (inBits + 7) / 8;
  m_outputBytes = (outBits + 7) / 8;
  m_inputMax = static_cast<float>(std::ldexp(1.0, inBits) - 1.0);
  m_outputMax = static_cast<float>(std::ldexp(1.0, outBits) - 1.0);
  // GetEntries depends on m_inputBytes, so the byte counts must be set before this line. A 12-bit
  // input takes two bytes and so gets 65536 entries, although m_inputMax is 4095.
  const std::uint64_t size = static_cast<std::uint64_t>(m_outputBytes) * GetEntries();
  m_red.Allocate(size, "qixLut red");
  m_green.Allocate(size, "qixLut green");
  m_blue.Allocate(size, "qixLut blue");
  std::memset(m_red.GetData(), 0, size);
  std::memset(m_green.GetData(), 0, size);
  std::memset(m_blue.GetData(), 0, size);
  Compute();
}

void qixLut::Update(const qixLutSettings& settings, int outputBits)
{
  // Compared before the settings are copied in, because the copy overwrites inputBits and would
  // hide a change of depth.
  const bool newDepths = settings.inputBits != inputBits || outputBits != m_outputBits;
  static_cast<qixLutSettings&>(*this) = settings;
  if (newDepths)
    SetBitDepths(settings.inputBits, outputBits);
  else
    Compute();
}

void qixLut::Update()
{
  Compute();
}

void qixLut::Compute()
{
  m_inputRange = static_cast<float>(high) - static_cast<float>(low);
  const float exponent = 1.0f / gamma;
  const float factors[3] = {red, green, blue};
  std::uint8_t* tables[3] = {m_red.GetData(), m_green.GetData(), m_blue.GetData()};
  const std::uint32_t entries = GetEntries();
  for (std::uint32_t i = 0; i < entries; ++i) {
    // A window with equal ends is a threshold: from low on, the top.
    float x = m_inputRange == 0.0f
                  ? (static_cast<std::int64_t>(i) >= low ? m_inputMax : 0.0f)
                  : static_cast<float>(static_cast<std::int64_t>(i) - low) / m_inputRange * m_inputMax;
    // Written as a negated test so that a NaN also goes to the top. With a window of 50 to 200 at
    // 8 bits, index 125 gives 75 / 150 x 255 = 127.5, and indices above 200 are held at 255. A
    // window with low above high gives a falling ramp.
    if (!(x <= m_inputMax))
      x = m_inputMax;
    x = std::max(x, 0.0f);
    const float t = x / m_inputMax;
    float v = std::pow(t, exponent);
    // Contrast turns about mid-grey: with contrast 2, 0.75 becomes 1.0 while 0.5 stays. Nothing is
    // clamped until the channel factor is applied, so a factor below 1 can bring an overshoot back
    // into range.
    v = ((v - 0.5f) * contrast + 0.5f) * intensity + brightness;
    for (int c = 0; c < 3; ++c) {
      float vc = v * factors[c];
      if (!(vc <= 1.0f))
        vc = 1.0f;
      vc = std::max(vc, 0.0f);
      const long entry = std::lround(vc * m_outputMax);
      if (m_outputBytes == 1) {
        tables[c][i] = static_cast<std::uint8_t>(entry);
      } else {
        const auto word = static_cast<std::uint16_t>(entry);
        std::memcpy(tables[c] + 2 * static_cast<std::size_t>(i), &word, sizeof word);
      }
    }
  }
}

// Channels other than 0 and 1 read the blue table, and the index is not checked here.
unsigned qixLut::GetEntry(int channel, std::uint32_t index) const
{
  const qixBuffer& table = channel == 0 ? m_red : channel == 1 ? m_green : m_blue;
  if (m_outputBytes == 1)
    return table.GetData()[index];
  std::uint16_t word = 0;
  std::memcpy(&word, table.GetData() + 2 * static_cast<std::size_t>(index), sizeof word);
  return word;
}

qixColor qixLut::Apply(const qixColor& colour) const
{
  std::uint32_t r = 0, g = 0, b = 0;
  if (m_inputBytes == 1) {
    r = colour.GetRed8();
    g = colour.GetGreen8();
    b = colour.GetBlue8();
  } else {
    r = colour.GetRed16(inputBits);
    g = colour.GetGreen16(inputBits);
    b = colour.GetBlue16(inputBits);
  }
  // Holds the indices inside the tables, as GetEntry needs.
  const std::uint32_t last = GetEntries() - 1;
  return qixColor(static_cast<int>(GetEntry(0, std::min(r, last))), static_cast<int>(GetEntry(1, std::min(g, last))),
                  static_cast<int>(GetEntry(2, std::min(b, last))), m_outputBits);
}
