#pragma once
// builtInColorProfiles: the read-only table of the ICC profiles built into
// the library, keyed by profile key:
//   "GAMMA_1_0", "GAMMA_1_8", "GAMMA_2_2"   gamma profiles ("Gamma 1.0", ...)
//   "K22317_MI_00", "K22418_MI_00", "K22216_MI_00", "K21714_MI_00",
//   "K22115_MI_00"                          factory profiles of five scanner
//                                           models (display name = key)
// "K21714_MI_00" holds the same bytes as "K22115_MI_00" in an object of its
// own. Keys are compared byte for byte, case included; a display name finds
// nothing unless it is also a key.
//
// Each entry is a profile of source kind 2 made for it alone; a lookup
// copies the shared pointer, so a profile outlives the table while anyone
// holds it. The table is filled by its static initialiser before main and
// destroyed at exit; in between it never changes, so any thread reads it
// without a lock. Look profiles up through FindBuiltInColorProfile
// (image/qixColorProfile.h), which never throws.
//
// The image layer, below this one, declares the table (and its type,
// qixBuiltInColorProfileMap) in image/qixColorProfile.h; it is defined here.
#include "image/qixColorProfile.h"
