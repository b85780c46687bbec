#pragma once
// Display look-up tables: qixLutSettings holds the user's image adjustments
// (gamma, brightness, intensity, contrast, red, green and blue factors and
// an input window from low to high at inputBits), and qixLut the three
// per-channel tables computed from them, from an input to an output depth.
//
// A qixLut is a plain value (copies are deep). Once computed it may be read
// from any number of threads; it must not be changed while shared.
// Allocation failures of the tables throw qixException 2 with the table's
// name. Nothing is validated: a gamma of 0 gives an exponent of infinity.
// A window whose low and high ends are equal is a threshold (inputs from
// low on map to the top, those below to the bottom); it never divides by 0.
#include "foundation/qixBuffer.h"
#include "foundation/qixColor.h"
#include "foundation/qixString.h"

#include <cstdint>

struct qixLutSettings {
  // Fields of the viewer's image-control state that the tables do not read.
  qixString name;
  bool enabled = true;
  float defaultGamma = 1.0f;
  float defaultIntensity = 1.0f;
  float defaultWavelength = 0.0f;
  // Table parameters.
  float gamma = 1.0f;
  float brightness = 0.0f;
  float intensity = 1.0f;
  float contrast = 1.0f;
  float wavelength = 0.0f;  // carried along; not read by the tables
  qixString label;
  float red = 1.0f;
  float green = 1.0f;
  float blue = 1.0f;
  std::int32_t low = 0;
  std::int32_t high = 255;
  std::int32_t inputBits = 8;

  // Equal in everything but the texts and the three default values.
  bool IsSameAdjustment(const qixLutSettings& other) const;
};

class qixLut final : public qixLutSettings {
 public:
  // Default settings at depths (8, 8): identity tables.
  qixLut();
  // Copies the settings, then SetBitDepths(inputBits, inputBits).
  explicit qixLut(const qixLutSettings& settings);
  // A copy of another LUT is built from its settings, so its output depth is
  // its input depth until the next Update or SetBitDepths.
  qixLut(const qixLut& other);
  qixLut& operator=(const qixLut& other);

  // Stores both depths, reallocates the tables and recomputes them.
  void SetBitDepths(int inputBits, int outputBits);
  // New depths when the settings' input bits or the output bits differ,
  // then the settings are copied in and the tables recomputed.
  void Update(const qixLutSettings& settings, int outputBits);
  // Recomputes from the held settings at the current depths.
  void Update();

  // The colour through the tables: 8-bit indices for one-byte inputs, else
  // indices at inputBits; the result at outputBits.
  qixColor Apply(const qixColor& colour) const;

  // The green table's size in bytes.
  std::uint32_t GetTableSize() const { return m_green.GetSize(); }
  int GetInputBits() const { return inputBits; }
  int GetOutputBits() const { return m_outputBits; }
  int GetInputBytes() const { return m_inputBytes; }
  int GetOutputBytes() const { return m_outputBytes; }
  // Entries per table: 2^(8 x input bytes).
  std::uint32_t GetEntries() const { return m_inputBytes == 1 ? 256u : 65536u; }

  // The tables: entries of GetOutputBytes() bytes (8-bit or 16-bit in the
  // machine's order), indexed by the full input sample.
  const qixBuffer& GetRed() const { return m_red; }
  const qixBuffer& GetGreen() const { return m_green; }
  const qixBuffer& GetBlue() const { return m_blue; }
  // Entry i of table c (0 red, 1 green, 2 blue); i below GetEntries().
  unsigned GetEntry(int channel, std::uint32_t index) const;

 private:
  void Compute();

  int m_outputBits = 8;
  float m_inputRange = 255.0f;
  int m_inputBytes = 1;
  int m_outputBytes = 1;
  float m_inputMax = 255.0f;
  float m_outputMax = 255.0f;
  qixBuffer m_red;
  qixBuffer m_green;
  qixBuffer m_blue;
};
