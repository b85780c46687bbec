#pragma once
// Constant tables of the view position.
#include <array>
#include <cstdint>

// The query parameters by which a slide link states the view to show, in
// this order: centre in physical or pixel units, objective power, scale,
// angle, relative angle, mirror, elevation.
inline constexpr std::array<const char*, 10> PositionFieldNames = {
    "physicalx", "physicaly", "pixelx", "pixely", "lens", "scale", "angle", "relativeangle", "mirror", "elevation"};

// The round lengths of the scale bar in nanometres, a 1-2.5-5 series from
// 10 nm to 1 m, ascending.
inline constexpr std::array<std::int64_t, 25> LengthSteps = {
    10,        25,        50,        100,        250,        500,        1000,      2500,      5000,
    10000,     25000,     50000,     100000,     250000,     500000,     1000000,   2500000,   5000000,
    10000000,  25000000,  50000000,  100000000,  250000000,  500000000,  1000000000};
