#include "formats/common/qixLengthUnits.h"

const qixPodMap<float>& LengthUnitFactors()
{
  // Built on first use, so that static initialisers of other files may read it.
  static const qixPodMap<float> factors = {
      {"p", 0.001f},
      {"n", 1.0f},
      {"\xC2\xB5", 1000.0f},
      {"u", 1000.0f},
      {"m", 1000000.0f},
      {"", 1000000000.0f},
      {"reference frame", 1.0f},
  };
  return factors;
}
