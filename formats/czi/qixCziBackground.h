#pragma once
// The background colour every CZI image reports, as it is: computed once
// by the image's own CalculateBackground and kept in the image's cache
// fields. Tile loaders may ask at the same time: the cache is read and
// written under the image's lock and computed outside it.
#include "foundation/qixColor.h"
#include "foundation/qixCriticalSection.h"
#include "foundation/qixVariant.h"

template <typename Calculate>
qixVariant CachedCziBackground(qixCriticalSection& lock, bool& known, qixColor& colour, Calculate calculate)
{
  bool isKnown = false;
  qixColor value;
  {
    qixScopedLock scoped(lock);
    isKnown = known;
    value = colour;
  }
  if (!isKnown) {
    value = calculate();
    qixScopedLock scoped(lock);
    colour = value;
    known = true;
  }
  return qixVariant(value.GetPacked(false));
}
