#pragma once
// The display colour of each optical path of a DICOM series shown as
// channels, as the wavelength its channel image takes (the multi-spectral
// image and the viewer colour a channel by its wavelength). In this order:
//   1. the Illumination Wave Length (0022,0055) when above 0;
//   2. the colour of the path's palette (the last entry of its Palette
//      Color Lookup Table, where the brightest samples go), as
//      WavelengthFromColour gives it;
//   3. a dye or colour word in the Optical Path Description, else in the
//      Optical Path Identifier (DicomChannelNameWavelength);
//   4. a channel of grey samples that none of these colours gets the first
//      colour of blue, green, red, yellow, cyan, magenta that no other
//      channel shows, nor one near it (no display channel half or more
//      apart), so that every channel shows in a colour of its own (after
//      six they repeat in that order); a channel of colour samples keeps
//      its own colours (0).
// Plain functions without state; thread-safe.
#include "foundation/qixString.h"

#include <string>
#include <vector>

// What a series tells of one optical path.
struct qixDicomChannelHints {
  float wavelength = 0.0f;         // Illumination Wave Length, 0 for none
  float paletteWavelength = 0.0f;  // the palette's colour as a wavelength, 0 for none
  qixString description;           // Optical Path Description
  qixString identifier;            // Optical Path Identifier
  bool colourSamples = false;      // its frames hold colour, not grey
};

// The wavelength (nm) that a channel's name stands for: the emission of a
// dye (DAPI and Hoechst 461, FITC 519, GFP 509, Cy3 570, TRITC and
// Rhodamine 576, Texas Red 615, Cy5 670) or a colour word (blue 440, cyan
// 490, green 510, yellow 580, red 645, magenta 380), found as a whole word
// of the text without regard to case, dyes before colour words; 0 when the
// text names none.
float DicomChannelNameWavelength(const qixString& name);

// The wavelength of each channel, in order, as the steps above choose it.
std::vector<float> DicomChannelWavelengths(const std::vector<qixDicomChannelHints>& channels);
