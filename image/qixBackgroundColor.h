#pragma once
// The background (glass) colour of an image from its three channel
// histograms: the dominant peak of each channel, searched again around a
// common centre when the peaks disagree. Pure; thread-safe.
#include "foundation/qixBuffer.h"
#include "foundation/qixColor.h"
#include "image/qixPixelFormat.h"

// histograms holds 3 arrays of 2^bits unsigned 32-bit counts (first,
// second, third channel in storage order); format gives bits and colour
// model (model 2 swaps the first and third channel into blue and red). A
// non-zero wavelength multiplies the colour by the wavelength's colour.
// A buffer smaller than the three arrays gives black.
qixColor EstimateBackgroundColor(const qixBuffer& histograms, const qixPixelFormat& format, float wavelength);
