/*
 * Checks the wrapper that puts markers around Chinese, Japanese and Korean characters so that
 * later code can choose a font for each. WrapText marks the characters one by one,
 * ClassifyCjkCharacter decides the script, and SplitScriptRuns reads marked text back into runs of
 * one script. The markers are plain text given to the constructor, and the same wrapper must be
 * used for both directions.
 */
#include "foundation/qixTextWrapper.h"

#include <gtest/gtest.h>

namespace {

// The marker pairs are given in the order Chinese, Japanese, Korean.
qixTextWrapper GuiWrapper()
{
  return qixTextWrapper({"<c>", "</c>"}, {"<j>", "</j>"}, {"<k>", "</k>"});
}

struct WrapCase {
  const char* text;
  bool preferJapanese;
  const char* wrapped;
  int count;
};

TEST(TextWrapper, WrapTextTable)
{
  // preferJapanese settles only characters that the scripts share, such as 日 or the arrow; kana,
  // Hangul and Bopomofo keep their own script whatever the flag says. The count is the number of
  // characters wrapped.
  const WrapCase cases[] = {
      {"Ab 12", true, "Ab 12", 0},
      {"日本", true, "<j>日</j><j>本</j>", 2},
      {"日本", false, "<c>日</c><c>本</c>", 2},
      {"かな", false, "<j>か</j><j>な</j>", 2},
      {"한", true, "<k>한</k>", 1},
      {"ㄅ", true, "<c>ㄅ</c>", 1},
      {"x→y", false, "x<c>→</c>y", 1},
      {"αβ • … ∞ é", false, "αβ • … ∞ é", 0},
      // The zero-width space of a path's break opportunities.
      {"/a/\u200Bb", false, "/a/\u200Bb", 0},
      // Scripts without a font of their own pass through and are not counted.
      {"Привет", false, "Привет", 0},
      {"Ārvo ő ș", false, "Ārvo ő ș", 0},
      {"a😀b", true, "a😀b", 0},
      {"Привет 日", true, "Привет <j>日</j>", 1},
      // Already wrapped: unchanged, count 0.
      {"<j>日</j>本", true, "<j>日</j>本", 0},
      {"", true, "", 0},
  };
  const qixTextWrapper wrapper = GuiWrapper();
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts at -1 so that a row expecting 0 fails if WrapText leaves the count unset.
    int count = -1;
    EXPECT_EQ(wrapper.WrapText(c.text, count, c.preferJapanese), c.wrapped);
    EXPECT_EQ(count, c.count);
  }
}

TEST(TextWrapper, ClassifiesTheRangeEdges)
{
  // U+1FFF lies just below the shared symbol range and U+2000 opens it. At the upper end U+D7FF is
  // still Korean, while the next value, 0xD800, is a surrogate and belongs to no script.
  EXPECT_EQ(ClassifyCjkCharacter(u'\u1FFF', true), qixCjkOther);
  EXPECT_EQ(ClassifyCjkCharacter(u'\u2000', true), qixCjkJapanese);
  EXPECT_EQ(ClassifyCjkCharacter(u'\u2BFF', false), qixCjkChinese);
  EXPECT_EQ(ClassifyCjkCharacter(u'\u1100', false), qixCjkKorean);
  EXPECT_EQ(ClassifyCjkCharacter(u'\uA97F', true), qixCjkKorean);
  EXPECT_EQ(ClassifyCjkCharacter(u'\u31F0', false), qixCjkJapanese);
  EXPECT_EQ(ClassifyCjkCharacter(u'\uFFEF', false), qixCjkJapanese);
  EXPECT_EQ(ClassifyCjkCharacter(u'\u3190', true), qixCjkChinese);
  EXPECT_EQ(ClassifyCjkCharacter(u'\uD7FF', true), qixCjkKorean);
  EXPECT_EQ(ClassifyCjkCharacter(char16_t{0xD800}, true), qixCjkOther);
  // An empty result means that the character needs no markers, so a caller has to keep the
  // character itself.
  EXPECT_EQ(GuiWrapper().WrapCharacter(u'\u0416', true), u"");
  EXPECT_EQ(GuiWrapper().WrapCharacter(u'\u3042', false), u"<j>\u3042</j>");
}

TEST(TextWrapper, SplitScriptRuns)
{
  const qixTextWrapper wrapper = GuiWrapper();
  // With true, neighbouring Korean runs are joined so that a word stays in one piece: 한 and 국
  // become one run, giving four runs instead of five.
  auto runs = wrapper.SplitScriptRuns("a<k>한</k><k>국</k> b<c>中</c>", true);
  // The indexing below would read past the end if there were fewer runs, so the test stops here.
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].kind, qixScriptPlain);
  EXPECT_EQ(runs[0].text, "a");
  EXPECT_EQ(runs[1].kind, qixScriptKorean);
  EXPECT_EQ(runs[1].text, "한국");
  EXPECT_EQ(runs[2].kind, qixScriptPlain);
  EXPECT_EQ(runs[2].text, " b");
  EXPECT_EQ(runs[3].kind, qixScriptChinese);
  EXPECT_EQ(runs[3].text, "中");

  runs = wrapper.SplitScriptRuns("a<k>한</k><k>국</k> b<c>中</c>", false);
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[1].text, "한");
  EXPECT_EQ(runs[2].text, "국");

  // Chinese and Japanese runs stay one character each; an empty pair gives
  // an empty run; an unclosed markup runs to the end.
  runs = wrapper.SplitScriptRuns("<j>日</j><j>本</j><c></c><j>open", true);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].kind, qixScriptJapanese);
  EXPECT_EQ(runs[1].text, "本");
  EXPECT_EQ(runs[2].kind, qixScriptChinese);
  EXPECT_EQ(runs[2].text, "");
  EXPECT_EQ(runs[3].text, "open");
  EXPECT_TRUE(wrapper.SplitScriptRuns("", true).empty());
}

TEST(TextWrapper, GuidMarkersRoundTrip)
{
  const qixTextWrapper wrapper({"{c-1}", "{/c-1}"}, {"{j-2}", "{/j-2}"}, {"{k-3}", "{/k-3}"});
  int count = 0;
  qixString wrapped = wrapper.WrapText("Слайд 日本 한국", count, false);
  // The two ideographs and the two Hangul syllables are counted; the Cyrillic word and the blanks
  // are not.
  EXPECT_EQ(count, 4);
  auto runs = wrapper.SplitScriptRuns(wrapped, true);
  // The five runs are the Cyrillic word with its blank, 日, 本, the blank, and the joined Korean
  // word.
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[0].text, "Слайд ");
  EXPECT_EQ(runs[1].text, "日");
  EXPECT_EQ(runs[2].text, "本");
  EXPECT_EQ(runs[3].text, " ");
  EXPECT_EQ(runs[4].kind, qixScriptKorean);
  EXPECT_EQ(runs[4].text, "한국");

  // Markers with an empty opening text never match.
  const qixTextWrapper partial({"", ""}, {"<j>", "</j>"}, {"", ""});
  EXPECT_EQ(partial.WrapText("中", count, false), "中");
  EXPECT_EQ(partial.SplitScriptRuns("a<j>b</j>", true).size(), 2u);
}

}  // namespace
