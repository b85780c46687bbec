/*
 * Checks that the font lookup returns, for script kinds 0 to 3, a face that really contains glyphs
 * of that script. FaceCovers and FaceFamilyAndFormat ask fontconfig about the exact file and face
 * index that the lookup returned, so the answer is judged independently of the lookup. Results
 * depend on the fonts installed on the machine, so some checks skip where a font is absent.
 */
#include "foundation/qixSystemFonts.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// True when the face of the file, as fontconfig lists it, has a glyph for c.
bool FaceCovers(const qixSystemFont& font, FcChar32 c)
{
  // The argument list ends at a null pointer. The cast is needed because a bare 0 or NULL passed
  // through variadic arguments may not have pointer size.
  FcPattern* pattern = FcPatternBuild(
      nullptr, FC_FILE, FcTypeString, reinterpret_cast<const FcChar8*>(font.file.c_str()),
      FC_INDEX, FcTypeInteger, static_cast<int>(font.faceIndex), static_cast<char*>(nullptr));
  // The listed patterns carry only the properties named here, so without FC_CHARSET the lookup
  // below would find nothing.
  FcObjectSet* objects = FcObjectSetBuild(FC_CHARSET, static_cast<char*>(nullptr));
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  bool covers = false;
  FcCharSet* charset = nullptr;
  // A face that fontconfig does not list counts as not covered.
  if (fonts && fonts->nfont > 0 &&
      FcPatternGetCharSet(fonts->fonts[0], FC_CHARSET, 0, &charset) == FcResultMatch)
    covers = FcCharSetHasChar(charset, c);
  // `charset` points into the font set, so it must be used before this call frees the set.
  if (fonts)
    FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return covers;
}

TEST(SystemFonts, EachScriptFindsAFaceWithItsGlyphs)
{
  // One character per kind, indexed by kind: Latin A, a Chinese ideograph, a Japanese kana and a
  // Korean syllable.
  const FcChar32 probes[4] = {'A', 0x4E2D, 0x3042, 0xD55C};
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    const qixSystemFont font = GetSystemFont(kind);
    ASSERT_FALSE(font.file.empty()) << "no font installed for the script";
    EXPECT_TRUE(font.file.Exists());
    EXPECT_TRUE(FaceCovers(font, probes[kind])) << font.file << " #" << font.faceIndex;
    EXPECT_EQ(GetSystemFontFilename(kind), font.file);
  }
  // Kinds outside the range, above or below, give an empty path instead of a face for some other
  // script.
  EXPECT_TRUE(GetSystemFontFilename(7).empty());
  EXPECT_TRUE(GetSystemFontFilename(-1).empty());
}

// fontconfig's family name and format of the face.
std::pair<std::string, std::string> FaceFamilyAndFormat(const qixSystemFont& font)
{
  FcPattern* pattern = FcPatternBuild(
      nullptr, FC_FILE, FcTypeString, reinterpret_cast<const FcChar8*>(font.file.c_str()),
      FC_INDEX, FcTypeInteger, static_cast<int>(font.faceIndex), static_cast<char*>(nullptr));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, static_cast<char*>(nullptr));
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  std::pair<std::string, std::string> result;
  FcChar8* text = nullptr;
  if (fonts && fonts->nfont > 0) {
    // The strings belong to the pattern, so they are copied into `result` before the set is
    // destroyed. A property that is missing stays empty.
    if (FcPatternGetString(fonts->fonts[0], FC_FAMILY, 0, &text) == FcResultMatch)
      result.first = reinterpret_cast<const char*>(text);
    if (FcPatternGetString(fonts->fonts[0], FC_FONTFORMAT, 0, &text) == FcResultMatch)
      result.second = reinterpret_cast<const char*>(text);
  }
  if (fonts)
    FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return result;
}

// Installing TrueType CJK fonts beside Noto CJK must not move the GUI's
// Japanese and Korean text to them.
TEST(SystemFonts, CjkScriptsKeepNotoWhenOtherCjkFontsAreInstalled)
{
  // Slot 0 is never read, since the loop starts at kind 1.
  const char* families[4] = {nullptr, "Noto Sans CJK SC", "Noto Sans CJK JP", "Noto Sans CJK KR"};
  for (int kind = 1; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    const qixSystemFont font = GetSystemFont(kind);
    const auto [family, format] = FaceFamilyAndFormat(font);
    // Compares only the common start of the name, so a Noto face for the wrong script does not
    // skip but fails the exact comparison below. The skip leaves the whole test, not just this
    // kind.
    if (family.rfind("Noto Sans CJK", 0) != 0)
      GTEST_SKIP() << "Noto Sans CJK is not installed (" << family << ")";
    EXPECT_EQ(family, families[kind]);
  }
}

TEST(SystemFonts, TrueTypeFacesCoverEachScript)
{
  const FcChar32 probes[4] = {'A', 0x4E2D, 0x3042, 0xD55C};
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    const qixSystemFont font = GetSystemTrueTypeFont(kind);
    if (font.file.empty())
      continue;  // no TrueType face of the script on this machine
    EXPECT_TRUE(FaceCovers(font, probes[kind])) << font.file << " #" << font.faceIndex;
    // Coverage alone is not enough: a face in another outline format must not be returned by this
    // lookup.
    EXPECT_EQ(FaceFamilyAndFormat(font).second, "TrueType") << font.file;
  }
  EXPECT_TRUE(GetSystemTrueTypeFont(4).file.empty());
}

}  // namespace
