#pragma once
// qixvTextLine: one line of text rasterised with FreeType into a coverage
// mask, for the few places that draw text into pixels without the GUI (the
// splash picture, the scale bar of an exported image).
#include "foundation/qixString.h"

#include <cstdint>
#include <vector>

struct qixvTextLine {
  // The line's advance in whole pixels.
  std::int32_t advance = 0;
  // The face's line height and the baseline's row in the mask.
  std::int32_t lineHeight = 0;
  std::int32_t ascender = 0;
  // Glyph coverage, 0 to 255, in a box one pixel wider than the advance
  // and as tall as the ascender plus the descender; where glyphs overlap
  // the larger coverage stands.
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> coverage;

  std::uint8_t At(std::int32_t x, std::int32_t y) const
  {
    return coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// Rasterises UTF-8 text with the face at `faceIndex` of `fontFile` at a
// pixel height; false (and an empty line) when the face cannot be opened
// or sized.
bool qixvRasteriseTextLine(const qixString& fontFile, std::int32_t faceIndex, std::int32_t pixelHeight,
                           const qixString& text, qixvTextLine& line);
