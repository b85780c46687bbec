#pragma once
// The built-in profiles that the generator writes: the gamma profiles and
// the factory profiles with their calibration data.
#include "IccWriter.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace profilegen {

struct GammaSpec {
  std::array<int, 6> created;  // year, month, day, hours, minutes, seconds
  std::uint32_t exponent;      // s15Fixed16Number pattern
  std::string description;
};

std::vector<std::uint8_t> MakeGammaProfile(const GammaSpec& spec);

// Outputs X, Y, Z of one CLUT node (65535 stands for 1.0).
using Node = std::array<std::uint16_t, 3>;

inline constexpr int kGrid = 17;
inline constexpr int kNodes = kGrid * kGrid * kGrid;
inline constexpr int kCurveEntries = 1024;

inline int NodeIndex(int r, int g, int b)
{
  return (r * kGrid + g) * kGrid + b;
}

// The calibration data of one scanner model and what it must satisfy.
struct FactorySpec {
  std::array<int, 6> created;
  const char* deviceModel;  // four characters
  std::string description;
  std::array<double, 3> slopes;  // first piece of the R, G, B input curves
  // Reference nodes, in this order: (4,4,4), (8,8,8), (12,12,12), (16,0,0),
  // (0,16,0), (0,0,16).
  std::array<Node, 6> references;
  // Node counts the data must have.
  int zeroNodes;          // nodes holding 0, 0, 0
  int zeroRedEdgeStart;   // first r of (r, 0, 0) holding 0, 0, 0 (0: none)
  int fullNodes;          // nodes with 65535 in an output
  int outOfRangeNodes;    // nodes whose a* or b* lies outside -128..127
  std::uint16_t maxZ;     // the largest Z of any node
  // What the smooth response behind the data adds to the stored red, green
  // and blue corners where those are clamped to 0 or 65535 (negative below
  // 0, positive above 65535; 0 elsewhere).
  std::array<double, 3> redExcess;
  std::array<double, 3> greenExcess;
  std::array<double, 3> blueExcess;
};

struct FactoryData {
  std::array<std::vector<std::uint16_t>, 3> curves;  // R, G, B: 1024 entries
  std::vector<Node> clut;                            // kNodes nodes
};

// The curves and the CLUT of a member; throws std::runtime_error when the
// data cannot be given every required property.
FactoryData MakeFactoryData(const FactorySpec& spec, const std::vector<const std::vector<Node>*>& others);

// The whole profile around the data, with its ID.
std::vector<std::uint8_t> MakeFactoryProfile(const FactorySpec& spec, const FactoryData& data);

// L*, a*, b* of a node through the stored M curves and matrix, in real
// arithmetic (no stage clipped).
std::array<double, 3> NodeToLab(const Node& node);

}  // namespace profilegen
