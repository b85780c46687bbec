#pragma once
// The fixed identifiers of the thumbnail extension: its one class, its type
// library and the type library's interface. Each value is the same wherever
// it is used (class entry, registrar script, type library).
#include "platform/com/Com.h"

// {70358EC1-7808-4942-BFF2-BF41156EDEC7}
inline constexpr CLSID CLSID_qixExtractor = {0x70358EC1, 0x7808, 0x4942,
                                             {0xBF, 0xF2, 0xBF, 0x41, 0x15, 0x6E, 0xDE, 0xC7}};
// {7A2D09FE-CA90-4184-94C1-4866BCFECBF5}
inline constexpr GUID LIBID_QIXSHELLEXLib = {0x7A2D09FE, 0xCA90, 0x4184,
                                             {0x94, 0xC1, 0x48, 0x66, 0xBC, 0xFE, 0xCB, 0xF5}};
// {4BFA656B-5AF0-4DD3-95D1-B1798ABE91DF}
inline constexpr IID IID_IqixExtractor = {0x4BFA656B, 0x5AF0, 0x4DD3,
                                          {0x95, 0xD1, 0xB1, 0x79, 0x8A, 0xBE, 0x91, 0xDF}};
