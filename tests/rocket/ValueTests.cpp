// Values and texts: Variant conversions, UTF-8/UTF-16 and path joining.
#include "RocketTestSupport.h"

namespace {

using namespace Rocket::Core;

TEST(Variant, ConvertsBetweenNumbersAndText)
{
  // Text is read from the front as far as it forms a number, so the unit after "12" does not make
  // the conversion fail.
  EXPECT_EQ(Variant("12px").Get<int>(), 12);
  EXPECT_EQ(Variant(" -3.75").Get<float>(), -3.75f);
  // The fraction is cut off, not rounded, for text and float alike: "1.9" gives 1 where rounding
  // would give 2.
  EXPECT_EQ(Variant("1.9").Get<int>(), 1);
  EXPECT_EQ(Variant(2.5f).Get<int>(), 2);
  EXPECT_EQ(Variant(7).Get<String>(), "7");
  EXPECT_EQ(Variant(0.25f).Get<String>(), "0.25");
  // A UTF-16 unit turns into its character, here the two UTF-8 bytes of U+00E9, and not into the
  // decimal text "233".
  EXPECT_EQ(Variant(u'\u00E9').Get<String>(), "\xC3\xA9");
  EXPECT_EQ(Variant(65).Get<word>(), u'A');
  EXPECT_TRUE(Variant("true").Get<bool>());
  EXPECT_FALSE(Variant("0").Get<bool>());
  EXPECT_TRUE(Variant(3).Get<bool>());
  EXPECT_EQ(Variant(true).Get<int>(), 1);

  int untouched = 5;
  // GetInto reports failure through its result and must leave the target alone. One variable goes
  // through three failures, so a write by any of them shows when it is compared with 5 below.
  EXPECT_FALSE(Variant("abc").GetInto(untouched));
  EXPECT_FALSE(Variant("1e99").GetInto(untouched));  // out of range for int
  EXPECT_FALSE(Variant().GetInto(untouched));
  EXPECT_EQ(untouched, 5);
  void* pointer = nullptr;
  EXPECT_FALSE(Variant(1).GetInto(pointer));

  Dictionary d;
  d.Set("n", "x");
  EXPECT_EQ(d.Get<int>("n", -1), -1);  // present but not a number: the default
  EXPECT_EQ(d.Get<int>("absent", -2), -2);
}

TEST(Utf, ConvertsAndReplacesMalformedSequences)
{
  const String text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
  // The text holds one character of each UTF-8 length, one to four bytes. The last, U+1F600, is
  // above U+FFFF and takes a surrogate pair: 0xF600 remains after subtracting 0x10000, its top ten
  // bits give 0xD83D and its low ten 0xDE00.
  const WString wide = StringUtilities::ToUTF16(text);
  EXPECT_EQ(wide, (WString{u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(StringUtilities::ToUTF8(wide), text);

  // Truncated, overlong, stray continuation, encoded surrogate, beyond U+10FFFF.
  EXPECT_EQ(StringUtilities::ToUTF16("\xE2\x82"), (WString{0xFFFD, 0xFFFD}));
  // The number of replacements shows where decoding resumes: in these short cases each rejected
  // byte gives its own U+FFFD, and a valid byte after it, such as the x below, is kept.
  EXPECT_EQ(StringUtilities::ToUTF16("\xC0\xAF"), (WString{0xFFFD, 0xFFFD}));
  EXPECT_EQ(StringUtilities::ToUTF16("\x80x"), (WString{0xFFFD, u'x'}));
  EXPECT_EQ(StringUtilities::ToUTF16("\xED\xA0\x80"), (WString{0xFFFD, 0xFFFD, 0xFFFD}));
  EXPECT_EQ(StringUtilities::ToUTF16("\xF4\x90\x80\x80")[0], 0xFFFD);
  // A high surrogate without its partner becomes U+FFFD, which is EF BF BD in UTF-8, and the unit
  // after it still comes through.
  EXPECT_EQ(StringUtilities::ToUTF8(WString{0xD800, u'x'}), "\xEF\xBF\xBDx");
}

TEST(SystemInterfaceDefaults, JoinPathResolvesAgainstTheDocumentFolder)
{
  // Only the clock is overridden, so JoinPath and TranslateString below run with the base class's
  // behaviour.
  struct Clock final : SystemInterface {
    float GetElapsedTime() override { return 0; }
  } system;
  // The document's file name is dropped, the path is added and folders are folded: "gui/sub/a.rml"
  // with "../base.rcss" gives "gui/base.rcss". Backslashes become slashes, except in an absolute
  // path, which comes back untouched. A ".." with no folder left to remove stays in front.
  const struct {
    const char* document;
    const char* path;
    const char* expected;
  } cases[] = {
      {"gui/settings.rml", "style.rcss", "gui/style.rcss"},
      {"gui/sub/a.rml", "../base.rcss", "gui/base.rcss"},
      {"/opt/app/gui/a.rml", "./x/../y.rcss", "/opt/app/gui/y.rcss"},
      {"gui\\win.rml", "img\\i.tga", "gui/img/i.tga"},
      {"a.rml", "b.rcss", "b.rcss"},
      {"gui/a.rml", "/abs/b.rcss", "/abs/b.rcss"},
      {"gui/a.rml", "c:\\x\\b.rcss", "c:\\x\\b.rcss"},
      {"a.rml", "../../up.rcss", "../../up.rcss"},
  };
  for (const auto& c : cases) {
    String joined;
    system.JoinPath(joined, c.document, c.path);
    EXPECT_EQ(joined, c.expected) << c.document << " + " << c.path;
  }
  String translated;
  EXPECT_EQ(system.TranslateString(translated, "[Key]"), 0);
  EXPECT_EQ(translated, "[Key]");
}

TEST(KeyIdentifiers, KeepTheirStoredValues)
{
  // Key tables, settings and GUI code store and compare these numbers.
  const std::pair<Input::KeyIdentifier, int> pinned[] = {
      {Input::KI_UNKNOWN, 0},  {Input::KI_SPACE, 1},       {Input::KI_1, 3},
      {Input::KI_5, 7},        {Input::KI_A, 12},          {Input::KI_Z, 37},
      {Input::KI_OEM_PLUS, 39}, {Input::KI_NUMPAD0, 51},   {Input::KI_NUMPADENTER, 61},
      {Input::KI_BACK, 69},    {Input::KI_TAB, 70},        {Input::KI_RETURN, 72},
      {Input::KI_HANGUL, 76},  {Input::KI_KANJI, 80},      {Input::KI_ESCAPE, 81},
      {Input::KI_PRIOR, 86},   {Input::KI_LEFT, 90},       {Input::KI_UP, 91},
      {Input::KI_RIGHT, 92},   {Input::KI_DOWN, 93},       {Input::KI_SNAPSHOT, 97},
      {Input::KI_DELETE, 99},  {Input::KI_F1, 107},        {Input::KI_F5, 111},
      {Input::KI_F24, 130},    {Input::KI_OEM_FJ_JISHO, 133}, {Input::KI_LSHIFT, 138},
      {Input::KI_LCONTROL, 140}, {Input::KI_LMENU, 142},   {Input::KI_BROWSER_BACK, 144},
      {Input::KI_LAUNCH_APP2, 161}, {Input::KI_PROCESSKEY, 165}, {Input::KI_OEM_CLEAR, 174},
      {Input::KI_RMETA, 176},
  };
  // The pinned keys are spread from 0 to 176, so a shift in the numbering between two of them
  // shows at the next one.
  for (const auto& [key, value] : pinned) EXPECT_EQ(static_cast<int>(key), value);
  // Seven flags of one bit each reach 127 only if they fill bits 0 to 6 without sharing one.
  EXPECT_EQ(Input::KM_CTRL | Input::KM_SHIFT | Input::KM_ALT | Input::KM_META |
                Input::KM_CAPSLOCK | Input::KM_NUMLOCK | Input::KM_SCROLLLOCK,
            127);
}

}  // namespace
