#pragma once
// The illumination modes that slides store in their metadata, and the
// translation keys under which the viewer shows them. Pure; thread-safe.
#include "foundation/qixString.h"

// Modes 0 to 18 give their key ("[IlluminationBrightfield]" for 0,
// "[IlluminationDarkfield]" for 8, ...); any other mode its decimal text.
qixString GetIlluminationText(int mode);

// Modes 0, 12 and 16 are bright-field, for which default colour profiles
// exist; every other mode is fluorescence.
constexpr bool IsBrightfieldIllumination(int mode)
{
  return mode == 0 || mode == 12 || mode == 16;
}
