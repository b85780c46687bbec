#pragma once
// Chinese, Japanese and Korean text in documents drawn with a Latin font.
// qixTextWrapper encloses every character of those scripts in a markup pair
// that names its script, so that the renderer can draw it with a font of
// that script: the GUI uses the element pairs "<c>" "</c>", "<j>" "</j>" and
// "<k>" "</k>"; the PDF report writer uses markers made of fresh GUID texts,
// cuts the wrapped text into runs of one script and draws each run with the
// font that GetSystemFontFilename finds for it.
//
// Characters of other scripts (Cyrillic, most of Latin Extended, emoji...)
// are passed through unchanged: they are neither wrapped nor counted.
//
// Thread-safety: a wrapper is immutable after construction; its operations
// keep no other state and never throw except for lack of memory.
#include "foundation/qixString.h"

#include <cstdint>
#include <vector>

// Script classes of a UTF-16 code unit.
enum qixCjkClass : std::int32_t {
  qixCjkJapanese = 0,
  qixCjkChinese = 1,
  qixCjkKorean = 2,
  qixCjkOther = 4,
};

// Kinds of run in a wrapped text; the same numbers select the font in
// GetSystemFontFilename.
enum qixScriptRunKind : std::int32_t {
  qixScriptPlain = 0,
  qixScriptChinese = 1,
  qixScriptJapanese = 2,
  qixScriptKorean = 3,
};

struct qixScriptRun {
  std::int32_t kind = qixScriptPlain;
  qixString text;
};

// The script of a code unit. The ranges that Chinese and Japanese share
// (general punctuation and symbols U+2000..U+2BFF, CJK symbols, strokes,
// enclosed and compatibility forms, extension A and the unified ideographs)
// are Japanese when preferJapanese is set, else Chinese. Kana and the
// half- and full-width forms are Japanese, bopomofo and kanbun Chinese,
// Hangul Korean. Surrogate halves are qixCjkOther.
qixCjkClass ClassifyCjkCharacter(char16_t c, bool preferJapanese);

class qixTextWrapper final {
 public:
  // Each pair is (opening markup, closing markup) in UTF-8. An empty
  // opening markup disables its script's runs in SplitScriptRuns.
  struct MarkupPair {
    qixString open;
    qixString close;
  };
  qixTextWrapper(const MarkupPair& chinese, const MarkupPair& japanese, const MarkupPair& korean);

  // The character enclosed in its script's markup (UTF-16); the empty text
  // for a character of no supported script.
  qixWideString WrapCharacter(char16_t c, bool preferJapanese) const;

  // The text with every Chinese, Japanese and Korean character enclosed in
  // its markup; count receives the number of characters wrapped. Characters
  // in U+0000..U+017F, U+0370..U+03FF, U+200B, U+2022, U+2026 and U+221E and those of
  // no supported script stay as they are. A text that already holds one of
  // the opening markups is returned unchanged with count 0, so wrapping
  // twice is harmless.
  qixString WrapText(const qixString& text, int& count, bool preferJapanese) const;

  // Cuts a wrapped text into runs: unmarked stretches (kind 0, never empty)
  // and the text between each opening markup and the next closing markup of
  // the same script (kinds 1 Chinese, 2 Japanese, 3 Korean, possibly empty).
  // An opening markup without its closing markup runs to the end of the
  // text. With mergeKorean, consecutive Korean runs are joined; Chinese and
  // Japanese runs never are.
  std::vector<qixScriptRun> SplitScriptRuns(const qixString& text, bool mergeKorean) const;

 private:
  struct Entry {
    qixString open;
    qixString close;
    qixWideString wideOpen;
    qixWideString wideClose;
  };
  // In this order: Chinese, Japanese, Korean.
  Entry m_entries[3];
};
