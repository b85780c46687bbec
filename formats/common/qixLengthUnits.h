#pragma once
// Length units of the vendors' metadata documents (CZI, OME-XML): the factor
// that turns a length in a unit into nanometres. Keys are the prefixes of
// the metre ("p", "n", "u" or the micro sign "µ" in UTF-8, "m"), the empty
// key for the metre itself, and "reference frame" (taken as nanometres);
// keys compare without ASCII case, so "P" finds "p". A missing key reads 0.
//
// Built before the program starts; read-only, so any thread may read it.
#include "foundation/qixMap.h"

const qixPodMap<float>& LengthUnitFactors();
