#pragma once
// qixColor: the colour value of the library and the viewer (annotation
// colours, channel colours of fluorescence images, background fills, look-up
// tables). Three channels, red, green and blue, held as 32-bit floats in 0..1;
// every operation that stores a channel clamps it to 0..1 (a NaN becomes 0).
//
// Integer channels of b bits (1..16): from an integer v the channel is
// (v mod 2^16) / (2^b - 1); to b bits it is (2^b - 1) x channel in single
// precision, truncated (so 0.5 gives 127 in 8 bits). A bit count out of range
// throws qixException code 8 "qixColor::<operation>" (logged).
//
// Colours are plain values; the wavelength table is constant. Thread-safe as
// values are.
#include "foundation/qixBuffer.h"
#include "foundation/qixString.h"

#include <cstdint>
#include <type_traits>

class qixColor final {
 public:
  // Black.
  qixColor() noexcept = default;
  qixColor(float red, float green, float blue) noexcept;
  // Integer channels of the given bits (1..16). Throws code 8.
  qixColor(int red, int green, int blue, int bits);
  // Grey in all three channels. Throws code 8.
  qixColor(int grey, int bits);
  // Packed 0x00BBGGRR with 8-bit channels (red in the lowest byte); the top
  // byte is ignored, so 0 is black and 0xFFFFFFFF white.
  explicit qixColor(std::uint32_t packed) noexcept;
  explicit qixColor(int packed) noexcept : qixColor(static_cast<std::uint32_t>(packed)) {}
  // SetColorByName.
  explicit qixColor(const qixString& text) noexcept;
  explicit qixColor(const char* text) noexcept;
  // Three integers without a bit count would silently be read as fractions.
  template <class T>
    requires std::is_integral_v<T>
  qixColor(T, T, T) = delete;

  // Integer channels of the given bits; bits outside 1..16 throw code 8
  // "qixColor::SetColor" and leave the colour unchanged.
  void SetColor(int red, int green, int blue, int bits);

  // The names "black", "white", "red", "green", "blue", "cyan", "magenta",
  // "yellow" (case matters); otherwise a text of 7 or more characters is
  // read as "#rrggbb": any first character, then three 2-character
  // hexadecimal fields (a field stops at its first non-hexadecimal character,
  // no digit gives 0), later characters ignored; every other text is black.
  // Never fails.
  void SetColorByName(const qixString& text) noexcept;

  float GetRed() const noexcept { return m_red; }
  float GetGreen() const noexcept { return m_green; }
  float GetBlue() const noexcept { return m_blue; }

  // Channels as integers of bits (1..16); throw code 8 otherwise.
  unsigned GetRed16(int bits = 16) const;
  unsigned GetGreen16(int bits = 16) const;
  unsigned GetBlue16(int bits = 16) const;
  // Luminance 0.299 r + 0.587 g + 0.114 b as an integer of bits; a grey
  // colour gives exactly its channel.
  unsigned GetGrey16(int bits = 16) const;
  void GetRGB16(std::uint16_t& red, std::uint16_t& green, std::uint16_t& blue, int bits = 16) const;

  // 8-bit forms; never fail.
  unsigned GetRed8() const noexcept;
  unsigned GetGreen8() const noexcept;
  unsigned GetBlue8() const noexcept;
  unsigned GetGrey8() const noexcept;
  // Channels as integers of bits (1..8); throws code 8 "qixColor::GetRGB8"
  // otherwise.
  void GetRGB8(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue, int bits = 8) const;

  // red + green x 2^8 + blue x 2^16 + alpha x 2^24 with 8-bit channels;
  // alpha 255 with the flag, 0 without.
  std::uint32_t GetPacked(bool withAlpha) const noexcept;
  // "#rrggbb", lower-case, of the 8-bit channels.
  qixString GetHexString() const;

  // Fewer than two channels above 0.5.
  bool IsDark() const noexcept;
  // The three channels exactly equal.
  bool IsGrey() const noexcept;
  bool operator==(const qixColor& other) const noexcept;
  bool operator!=(const qixColor& other) const noexcept { return !(*this == other); }

  // Each channel becomes the larger of the two (in place).
  void Max(const qixColor& other) noexcept;
  // Overlay blend in place: with o the other's channel, c becomes
  // min(1, 2 c o) when o < 0.5, else clamp(2 (c + o - c o) - 1).
  void Blend(const qixColor& other) noexcept;
  // Each channel times the factor, clamped.
  qixColor Scaled(float factor) const noexcept;
  // The channel-wise product.
  qixColor Multiplied(const qixColor& other) const noexcept;

  // The display colour of a light wavelength in nanometres: 0 gives white;
  // otherwise the wavelength is clamped to 380..850 and interpolated linearly
  // between the rows of the constant table (380 magenta, 440 blue, 490 cyan,
  // 510 green, 580 yellow, 645 red, 700, 760, 810 white, 850).
  static qixColor FromWavelength(float nanometres) noexcept;
  // Multiplies each channel in place by the wavelength's colour.
  void MultiplyByWavelength(float nanometres) noexcept;

 private:
  float m_red = 0.0f;
  float m_green = 0.0f;
  float m_blue = 0.0f;
};

// The wavelength in nanometres whose table colour matches, or 0. A colour
// with no channel at 0 has none. A row matching all three channels exactly
// gives its wavelength; between two consecutive rows that each match at least
// two channels, the first channel strictly between 0 and 1 is interpolated.
// Callers pass 8-bit channels divided by 255 and round the result.
float WavelengthFromColour(float red, float green, float blue) noexcept;
inline float WavelengthFromColor(float red, float green, float blue) noexcept
{
  return WavelengthFromColour(red, green, blue);
}

// A look-up table that scales every input level by the colour, channels in
// (blue, green, red) order with blueFirst, else (red, green, blue). One byte
// per channel: 256 entries of 3 bytes (i x channel, truncated); any other
// value: 65536 entries of three 16-bit values in the machine's byte order.
// Throws code 2 when the buffer cannot be allocated.
qixBuffer MakeColorLut(const qixColor& colour, bool blueFirst, int bytesPerChannel);
