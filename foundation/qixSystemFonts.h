#pragma once
// The font files for the script runs of qixTextWrapper (foundation/
// qixTextWrapper.h): kind 0 plain (Latin) text, 1 Chinese, 2 Japanese,
// 3 Korean. The fonts that documents name are Windows fonts (kind 0 Tahoma;
// 1 SimHei, SimSun; 2 Meiryo, Yu Gothic, MS Gothic; 3 Gulim, Malgun Gothic):
// fontconfig maps them to installed font files. Each family, in that order,
// is taken when it is installed itself; otherwise the system's sans-serif
// font for the script's language (DejaVu Sans, Noto Sans CJK SC, JP, KR on
// a standard installation) stands in. A font is only taken when it has a
// glyph of its script. Before that generic choice the Noto Sans CJK face of
// the script (SC, JP, KR) is named, so that other CJK fonts installed
// beside it do not change the GUI's fonts.
//
// Thread-safety: any thread (fontconfig's default configuration is loaded on
// first use). Never throws except for lack of memory.
#include "foundation/qixFilename.h"

#include <cstdint>

struct qixSystemFont {
  qixFilename file;        // empty when no font was found
  std::int32_t faceIndex = 0;  // the face within a collection (".ttc")
};

// The font of the run kind, or an empty file name for a kind outside 0..3 or
// when no installed font covers the script.
qixSystemFont GetSystemFont(std::int32_t kind);

// A TrueType-outline font of the run kind (never CFF), for writers that
// embed TrueType only: kind 0 DejaVu Sans, 1 WenQuanYi Zen Hei, 2 IPAGothic,
// 3 NanumGothic when installed, else fontconfig's TrueType sans-serif face
// for the script's language with a glyph of it; an empty file name when
// there is none (or for a kind outside 0..3).
qixSystemFont GetSystemTrueTypeFont(std::int32_t kind);
// GetSystemFont(kind).file.
qixFilename GetSystemFontFilename(std::int32_t kind);
