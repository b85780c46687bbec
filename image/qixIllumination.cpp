/*
 * Maps an illumination mode to a translation key through a fixed table, and a mode outside the
 * table to its number as text.
 */
#include "image/qixIllumination.h"

#include <iterator>

namespace {

// The position is the mode, so a new key may only go at the end; mode 19 now gives "19".
const char* const kKeys[] = {
    "[IlluminationBrightfield]",    "[IlluminationFluo]",         "[IlluminationFluoBright]",
    "[IlluminationPloidy]",         "[IlluminationFluo36]",       "[IlluminationFluoBright36]",
    "[IlluminationFluo12]",         "[IlluminationFluoBright12]", "[IlluminationDarkfield]",
    "[IlluminationFluoLaser]",      "[IlluminationFluoLaser36]",  "[IlluminationFluoLaser12]",
    "[IlluminationBrightLaser]",    "[IlluminationFluo14]",       "[IlluminationFluoBright14]",
    "[IlluminationFluoLaser14]",    "[IlluminationBrightfield14]", "[IlluminationFluo16]",
    "[IlluminationFluoBright16]",
};

}  // namespace

qixString GetIlluminationText(int mode)
{
  if (mode >= 0 && mode < static_cast<int>(std::size(kKeys)))
    return kKeys[mode];
  return FormatString("%d", mode);
}
