#include "foundation/qixSystemFonts.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace {

struct ScriptFonts {
  const char* language;     // fontconfig language tag
  FcChar32 probe;           // a character every font of the script has
  const char* families[4];  // the families, in order of preference
};

// The Windows families first, then the Noto CJK face of the script: with
// TrueType CJK fonts installed as well (WenQuanYi, IPA, Nanum, which the
// PDF reports need), fontconfig's sans-serif choice for Japanese and Korean
// would change, and with it every CJK text of the GUI.
constexpr ScriptFonts kScriptFonts[4] = {
    {"en", 'A', {"Tahoma", nullptr, nullptr, nullptr}},
    {"zh-cn", 0x4E2D, {"SimHei", "SimSun", "Noto Sans CJK SC", nullptr}},
    {"ja", 0x3042, {"Meiryo", "Yu Gothic", "MS Gothic", "Noto Sans CJK JP"}},
    {"ko", 0xD55C, {"Gulim", "Malgun Gothic", "Noto Sans CJK KR", nullptr}},
};

// The TrueType faces for the PDF writer, whose font loader reads TrueType
// outlines only (the Noto CJK faces are CFF).
constexpr ScriptFonts kTrueTypeFonts[4] = {
    {"en", 'A', {"DejaVu Sans", nullptr, nullptr, nullptr}},
    {"zh-cn", 0x4E2D, {"WenQuanYi Zen Hei", nullptr, nullptr, nullptr}},
    {"ja", 0x3042, {"IPAGothic", nullptr, nullptr, nullptr}},
    {"ko", 0xD55C, {"NanumGothic", nullptr, nullptr, nullptr}},
};

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// fontconfig's best match for the family and language (and the font
// format, when one is given).
Pattern MatchFont(const char* family, const char* language, const char* format = nullptr)
{
  Pattern pattern(FcPatternCreate());
  if (!pattern)
    return nullptr;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(language));
  if (format != nullptr)
    FcPatternAddString(pattern.get(), FC_FONTFORMAT, reinterpret_cast<const FcChar8*>(format));
  if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern))
    return nullptr;
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  return Pattern(FcFontMatch(nullptr, pattern.get(), &result));
}

bool HasFamily(FcPattern* font, const char* family)
{
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0)
      return true;
  return false;
}

bool HasFormat(FcPattern* font, const char* format)
{
  FcChar8* name = nullptr;
  return FcPatternGetString(font, FC_FONTFORMAT, 0, &name) == FcResultMatch && name != nullptr &&
         FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(format)) == 0;
}

bool Covers(FcPattern* font, FcChar32 c)
{
  FcCharSet* charset = nullptr;
  return FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch &&
         FcCharSetHasChar(charset, c);
}

qixSystemFont ToSystemFont(FcPattern* font)
{
  qixSystemFont result;
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file)
    return result;
  int index = 0;
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch)
    index = 0;
  result.file = qixFilename(reinterpret_cast<const char*>(file));
  result.faceIndex = index;
  return result;
}

}  // namespace

qixSystemFont GetSystemFont(std::int32_t kind)
{
  if (kind < 0 || kind > 3)
    return {};
  const ScriptFonts& script = kScriptFonts[kind];
  for (const char* family : script.families) {
    if (!family)
      break;
    Pattern font = MatchFont(family, script.language);
    if (font && HasFamily(font.get(), family) && Covers(font.get(), script.probe))
      return ToSystemFont(font.get());
  }
  Pattern font = MatchFont("sans-serif", script.language);
  if (font && Covers(font.get(), script.probe))
    return ToSystemFont(font.get());
  return {};
}

qixSystemFont GetSystemTrueTypeFont(std::int32_t kind)
{
  if (kind < 0 || kind > 3)
    return {};
  const ScriptFonts& script = kTrueTypeFonts[kind];
  for (const char* family : script.families) {
    if (!family)
      break;
    Pattern font = MatchFont(family, script.language, "TrueType");
    if (font && HasFamily(font.get(), family) && HasFormat(font.get(), "TrueType") &&
        Covers(font.get(), script.probe))
      return ToSystemFont(font.get());
  }
  Pattern font = MatchFont("sans-serif", script.language, "TrueType");
  if (font && HasFormat(font.get(), "TrueType") && Covers(font.get(), script.probe))
    return ToSystemFont(font.get());
  return {};
}

qixFilename GetSystemFontFilename(std::int32_t kind)
{
  return GetSystemFont(kind).file;
}
