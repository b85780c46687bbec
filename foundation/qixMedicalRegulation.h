#pragma once
// The medical-device regulation a build is released under, named by a short
// code: "RUO" (research use only), "IVD" (CE-IVD), "IVR" (IVDR) or a
// national code ("JPN", "KOR", "CMD", "IDN", "IND"). It suffixes the
// regulation-specific translation keys and decides which slide servers a
// clinical build may work with.
//
// The program's code is set once during start-up, before any worker thread
// runs, and only read afterwards; the tables are constant.
#include "foundation/qixString.h"

// The program's code; empty until the application sets it.
const qixString& GetMedicalRegulation();
void SetMedicalRegulation(const qixString& code);

// True for any code but the empty one and "RUO" (without case).
bool IsClinicalRegulation(const qixString& code);

// True when other equals the program's code byte for byte, or is one of the
// codes that the program's code (matched without case) accepts: "IVR"
// accepts "CMD", "IDN", "IND", "JPN" and "KOR". Any other code accepts only
// itself.
bool IsRegulationCompatible(const qixString& programCode, const qixString& otherCode);

// prefix + the code's display name ("IVD" -> "CE-IVD", matched without case)
// + suffix, or the empty text for a code without a display name.
qixString GetRegulationName(const qixString& code, const qixString& prefix, const qixString& suffix);
