// Cutting command texts into words and values, as a table of texts and the
// commands they give.
#include "viewer/app/qixvCommand.h"

#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// A command written as "word" or "word=value" (a null value has no "=").
std::string Show(const qixvCommand& command)
{
  if (command.value.IsNull())
    return command.word;
  return command.word + "=" + command.value.GetString();
}

std::vector<std::string> Parse(const qixString& text)
{
  std::vector<std::string> shown;
  for (const qixvCommand& command : ParseCommandText(text))
    shown.push_back(Show(command));
  return shown;
}

struct TokenCase {
  const char* name;
  const char* text;
  std::vector<std::string> commands;
};

class CommandToken : public testing::TestWithParam<TokenCase> {};

TEST_P(CommandToken, GivesTheCommandsInOrder)
{
  EXPECT_EQ(Parse(GetParam().text), GetParam().commands) << GetParam().text;
}

const TokenCase kTokenCases[] = {
    {"empty", "", {}},
    {"only_space", " \t\r\n ", {}},
    {"bare_path_opens_whole_text", "  D:\\a b\\slide.qixi ", {"open=D:\\a b\\slide.qixi"}},
    {"bare_text_keeps_quotes_and_words", "\"x y\" -exit", {"open=\"x y\" -exit"}},
    {"unquoted_path_splits_at_space", "-open D:\\a b\\slide.qixi", {"open=D:\\a", "open=b\\slide.qixi"}},
    {"quoted_path_is_one_value", "-open \"D:\\a b\\slide.qixi\" -exit", {"open=D:\\a b\\slide.qixi", "exit"}},
    {"doubled_quote_is_one_quote", "-open \"a \"\"b\"\" c\"", {"open=a \"b\" c"}},
    {"missing_closing_quote_keeps_the_quote", "-open \"a b -exit", {"open=\"a b -exit"}},
    {"window_name_keeps_its_case_here", "-showwindow Browser -close TAB", {"showwindow=Browser", "close=TAB"}},
    {"empty_quotes_are_empty_value", "-exportscreen \"\" -exit", {"exportscreen=", "exit"}},
    {"word_is_lower_cased", "-Open X.TIF", {"open=X.TIF"}},
    {"negative_number_is_a_value", "-movex -100", {"movex=-100"}},
    {"dash_word_is_no_value", "-movex -x", {"movex", "x"}},
    {"lone_dash_is_an_empty_word", "-wait - 3", {"wait", "=3"}},
    {"word_ends_at_dash", "-setx-5", {"setx=-5"}},
    {"tab_does_not_end_a_word", "-wait\t3 -exit", {"wait\t3", "exit"}},
    {"tab_ends_a_value", "-wait 3\t-exit", {"wait=3", "exit"}},
    {"line_breaks_separate_commands", "-setscale 1\r\n-go 0\n-exit\n", {"setscale=1", "go=0", "exit"}},
    {"value_then_bare_text", "-wait 3s more", {"wait=3s", "open=more"}},
    {"test_command_line",
     "-open one.tif -setscale 1 -go 0 -exportscreen out.png -exit",
     {"open=one.tif", "setscale=1", "go=0", "exportscreen=out.png", "exit"}},
};

INSTANTIATE_TEST_SUITE_P(Table, CommandToken, testing::ValuesIn(kTokenCases),
                         [](const testing::TestParamInfo<TokenCase>& info) { return info.param.name; });

TEST(CommandToken, LeavesTheRestTrimmed)
{
  qixString rest = "  -go   25   -exit  ";
  const std::optional<qixvCommand> command = ParseCommandToken(rest);
  ASSERT_TRUE(command);
  EXPECT_EQ(Show(*command), "go=25");
  EXPECT_EQ(rest, "-exit");
  ASSERT_TRUE(ParseCommandToken(rest));
  EXPECT_EQ(rest, "");
  EXPECT_FALSE(ParseCommandToken(rest));
}

// Program arguments come already split; joined again they must give the same
// words and values.
struct ArgumentsCase {
  const char* name;
  std::vector<qixString> arguments;
  std::vector<std::string> commands;
};

class ProgramArguments : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(ProgramArguments, ParseBackIntoTheirCommands)
{
  std::vector<std::string> shown;
  for (const qixString& text : SplitProgramArguments(GetParam().arguments))
    for (const std::string& command : Parse(text))
      shown.push_back(command);
  EXPECT_EQ(shown, GetParam().commands);
}

const ArgumentsCase kArgumentsCases[] = {
    {"none", {}, {}},
    {"bare_path_with_spaces", {"/a b/slide.svs"}, {"open=/a b/slide.svs"}},
    {"bare_path_then_words", {"/a b/slide.svs", "-wait", "2", "-exit"}, {"open=/a b/slide.svs", "wait=2", "exit"}},
    {"value_with_spaces", {"-open", "/a b/c.svs", "-exit"}, {"open=/a b/c.svs", "exit"}},
    {"value_with_quotes", {"-exportscreen", "say \"hi\".png"}, {"exportscreen=say \"hi\".png"}},
    {"empty_value", {"-exportscreen", ""}, {"exportscreen="}},
    {"negative_value", {"-movex", "-3"}, {"movex=-3"}},
    // A file manager's multi-selection: every bare path before the first
    // command word opens on its own, in order, blanks and all.
    {"two_bare_paths", {"/s/a.svs", "b c.czi"}, {"open=/s/a.svs", "open=b c.czi"}},
    {"three_bare_paths", {"/s/a.svs", "/s/b.vms", "/s/c d.czi"},
     {"open=/s/a.svs", "open=/s/b.vms", "open=/s/c d.czi"}},
    {"five_bare_paths", {"1.svs", "2 x.svs", "/3.svs", "4.svs", "5.svs"},
     {"open=1.svs", "open=2 x.svs", "open=/3.svs", "open=4.svs", "open=5.svs"}},
    {"three_bare_paths_then_words", {"/a b/1.svs", "2.svs", "3.svs", "-setscale", "1", "-exit"},
     {"open=/a b/1.svs", "open=2.svs", "open=3.svs", "setscale=1", "exit"}},
    // After the first command word a bare text is read as the commands say.
    {"bare_text_after_a_word", {"1.svs", "-wait", "3s", "2.svs", "3.svs"},
     {"open=1.svs", "wait=3s", "open=2.svs 3.svs"}},
};

INSTANTIATE_TEST_SUITE_P(Table, ProgramArguments, testing::ValuesIn(kArgumentsCases),
                         [](const testing::TestParamInfo<ArgumentsCase>& info) { return info.param.name; });

// The start's relative paths name files of its own working folder, also
// when the running instance (with another working folder) takes them over.
TEST(CommandLine, RelativePathsOfExistingFilesBecomeAbsolute)
{
  const std::filesystem::path folder = qixtest::TempDir("absolute-arguments");
  std::filesystem::create_directories(folder / "sub dir");
  std::ofstream(folder / "slide.svs") << "x";
  std::ofstream(folder / "slide.svs.qixa") << "x";
  std::ofstream(folder / "sub dir" / "s.qixvs") << "-exit";
  const std::string w = folder.string();
  const std::vector<std::pair<std::vector<qixString>, std::vector<qixString>>> cases = {
      {{"slide.svs.qixa", "-exit"}, {w + "/slide.svs.qixa", "-exit"}},
      {{"-open", "slide.svs", "-OPEN", "sub dir/s.qixvs"}, {"-open", w + "/slide.svs", "-OPEN", w + "/sub dir/s.qixvs"}},
      {{"-script", "sub dir/s.qixvs"}, {"-script", w + "/sub dir/s.qixvs"}},
      // Unchanged: missing names, URLs, the built-in slide, absolute paths
      // and the values of other words.
      {{"missing.svs", "-open", "Mandelbrot"}, {"missing.svs", "-open", "Mandelbrot"}},
      {{"-open", "https://host/slide.svs", "-open", "/abs/slide.svs"},
       {"-open", "https://host/slide.svs", "-open", "/abs/slide.svs"}},
      {{"-exportscreen", "slide.svs", "-wait", "slide.svs"}, {"-exportscreen", "slide.svs", "-wait", "slide.svs"}},
      {{"-open"}, {"-open"}},
  };
  for (const auto& [arguments, expected] : cases) EXPECT_EQ(AbsoluteProgramArguments(arguments, w), expected);
  // Every bare path before the first command word, as a file manager hands
  // over 1, 2, 3 or 5 files; after a word only the values of "-open" and
  // "-script".
  std::ofstream(folder / "sub dir" / "b c.czi") << "x";
  const qixString s = w + "/slide.svs", q = w + "/slide.svs.qixa", b = w + "/sub dir/b c.czi";
  const std::vector<std::pair<std::vector<qixString>, std::vector<qixString>>> several = {
      {{"slide.svs"}, {s}},
      {{"slide.svs", "sub dir/b c.czi"}, {s, b}},
      {{"slide.svs", "/abs/x.svs", "sub dir/b c.czi", "-exit"}, {s, "/abs/x.svs", b, "-exit"}},
      {{"sub dir/b c.czi", "slide.svs", "missing.svs", "slide.svs.qixa", "slide.svs"}, {b, s, "missing.svs", q, s}},
      {{"slide.svs", "-wait", "slide.svs", "slide.svs"}, {s, "-wait", "slide.svs", "slide.svs"}},
      // "." segments and doubled separators go; ".." stays as typed.
      {{"./slide.svs", "sub dir/./b c.czi", ".//sub dir//b c.czi"}, {s, b, b}},
      {{"sub dir/../slide.svs"}, {w + "/sub dir/../slide.svs"}},
  };
  for (const auto& [arguments, expected] : several) EXPECT_EQ(AbsoluteProgramArguments(arguments, w), expected);
  EXPECT_EQ(AbsoluteProgramArguments({"slide.svs"}, w + "/"), std::vector<qixString>{w + "/slide.svs"});
  EXPECT_EQ(AbsoluteProgramArguments({"slide.svs"}, ""), std::vector<qixString>{"slide.svs"});
}

TEST(CommandLine, KeepsItsTextsAndMasksCredentialsForTheLog)
{
  const std::vector<qixString> texts{"/a b/slide.svs", "-password \"p w\" -otp 123456 -exit"};
  const std::string line = JoinCommandLine(texts);
  EXPECT_EQ(SplitCommandLine(line), texts);
  EXPECT_EQ(MaskCommandLine(line), "-open \"/a b/slide.svs\" -password *** -otp *** -exit");
  const qixString url = MaskCommandText("-open https://bob:hunter2@example.com/s?id=4&sessionid=abc&password=xyz");
  EXPECT_EQ(url.find("hunter2"), qixString::npos) << url;
  EXPECT_EQ(url.find("abc"), qixString::npos) << url;
  EXPECT_EQ(url.find("xyz"), qixString::npos) << url;
  EXPECT_NE(url.find("example.com"), qixString::npos) << url;
}

}  // namespace
