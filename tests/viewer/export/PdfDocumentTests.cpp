// The PDF layer: a page of five scripts checked by the poppler and qpdf
// tools (structure, embedded fonts of the used slots only, the text, ink in
// each line's box), the layout rules (line feeds, word breaking, the East
// Asian carry-over, ellipses, line ranges), errors and saving.
#include "files/qixFilename.h"
#include "foundation/qixException.h"
#include "foundation/qixSystemFonts.h"
#include "image/qixRawBufferImage.h"
#include "viewer/export/qixPdfDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes small PDFs with qixPdfDocument and checks them from two sides: command-line tools read
// the saved file, and direct calls of the layout methods are compared with expected lines, widths
// and baselines. The tools run through RunPdfTool, and a check whose tool is not installed is left
// out or its test skipped, so a pass may cover less than the whole list. PdfTest gives a test its
// own folder; PdfLayoutTest adds an open document with one page. Coordinates are PDF points with y
// growing upwards, so text running down a page has falling baselines.
struct ToolResult {
  int status = -1;
  std::string out;
};

// Runs the command in a shell and collects its output with the error output mixed in, so a failed
// expectation can print the tool's own message. Callers put paths in single quotes because the
// shell splits the text at spaces. The status stays -1 when the pipe cannot be opened.
ToolResult RunPdfTool(const std::string& command)
{
  ToolResult result;
  if (std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    // pclose returns a wait status, not the exit code: on Linux exit code 3 arrives as 768 and
    // WEXITSTATUS turns it back into 3.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return result;
}

bool HavePdfTool(const char* tool) { return RunPdfTool(std::string("command -v ") + tool).status == 0; }

std::string ReadPdfBytes(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const qixColor kGrey(64, 64, 64, 8);

bool HaveCjkFonts()
{
  for (int slot = 0; slot < 4; ++slot)
    if (GetSystemTrueTypeFont(slot).file.empty()) return false;
  return true;
}

fs::path StoredRendering(const std::string& name)
{
  return fs::path(QIX_TEST_SOURCE_DIR) / "tests" / "viewer" / "export" / "pictures" / name;
}

// The top 320 rows of a grey page rendering against the stored picture, by
// the GUI tests' tolerance (at most one pixel in a thousand more than 32
// levels off, a mean difference within 0.5); QIX_WRITE_PICTURES=1 stores
// this run's rows instead. On a mismatch the rows drawn are left beside the
// system's temporary folder's other files as drawn-<name>.
testing::AssertionResult MatchesStoredRendering(const fs::path& page, const fs::path& stored)
{
  const char* write = std::getenv("QIX_WRITE_PICTURES");
  const bool writing = write != nullptr && *write != '\0';
  // This goes beside the test's folder and not into it, because TearDown deletes that folder and
  // the picture has to outlast a failure.
  const fs::path drawn = fs::temp_directory_path() / ("drawn-" + stored.filename().string());
  // The arguments are the page, the stored picture, the write flag and the path for the drawn
  // rows. Pixels are widened to int16 before subtracting, as bytes would wrap: 10 - 250 has to be
  // -240, not 16. The script prints the number of differing pixels, the pixel total and the mean,
  // or the word size when the shapes differ. When comparing, it saves the drawn rows whatever the
  // result.
  const ToolResult result = RunPdfTool(
      "/usr/bin/python3 -c \"import sys, numpy as np; from PIL import Image; "
      "im=Image.open(sys.argv[1]).convert('L'); im=im.crop((0,0,im.size[0],320)); a=np.asarray(im,dtype=np.int16); "
      "w=sys.argv[3]=='1'; im.save(sys.argv[2]) if w else None; sys.exit(0) if w else None; "
      "b=np.asarray(Image.open(sys.argv[2]).convert('L'),dtype=np.int16); "
      "print('size' if a.shape!=b.shape else '%d %d %f' % ((np.abs(a-b)>32).sum(), a.size, np.abs(a-b).mean())); "
      "im.save(sys.argv[4])\" '" +
      page.string() + "' '" + stored.string() + "' " + (writing ? "1" : "0") + " '" + drawn.string() + "'");
  if (result.status != 0) return testing::AssertionFailure() << "comparing with " << stored << ": " << result.out;
  if (writing) return testing::AssertionSuccess() << "wrote " << stored;
  long different = 0, pixels = 0;
  double mean = 0;
  // The word size holds no number, so sscanf converts nothing and the result is not 3.
  if (std::sscanf(result.out.c_str(), "%ld %ld %lf", &different, &pixels, &mean) != 3)
    return testing::AssertionFailure() << stored << " differs in size; drawn: " << drawn << " (" << result.out << ")";
  // The division drops the remainder: a picture of 827 by 320 has 264640 pixels and may have 264
  // that differ.
  if (different <= pixels / 1000 && mean <= 0.5) return testing::AssertionSuccess();
  return testing::AssertionFailure() << different << " of " << pixels << " pixels differ from " << stored
                                     << " (mean difference " << mean << "); drawn: " << drawn;
}

// The folder's name holds the process id and the test's name, so tests running at the same time in
// several processes do not delete each other's files.
class PdfTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    folder = fs::temp_directory_path() /
             ("qix-pdf-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  fs::path folder;
};

const char* const kLines[] = {
    "Latin text: Tissue sample 42",
    "\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0 \xD1\x82\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82",
    "\xE4\xB8\xAD\xE6\x96\x87\xE6\xA0\xB7\xE6\x9C\xAC",
    "\xE3\x81\xB2\xE3\x82\x89\xE3\x81\x8C\xE3\x81\xAA\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A",
    "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEB\xAC\xB8\xEC\x9E\xA5",
};

TEST_F(PdfTest, FiveScriptsPassTheToolsWithTheirFontsAndInk)
{
  if (!HaveCjkFonts()) GTEST_SKIP() << "the TrueType CJK fonts are not installed";
  const fs::path file = folder / "scripts.pdf";
  std::vector<float> baselines;
  {
    qixPdfDocument document;
    qixPdfPage page = document.AddPage(3, 0);
    float y = 800;
    // Each box starts at the y that the line before returned. With size 16 and spacing 8 a
    // one-line text moves y down by 16 + 24 = 40, so the baselines are 784, 744, 704, 664 and 624.
    for (const char* line : kLines) {
      baselines.push_back(y - 16);
      y = page.DrawText({50, 0, 545, y}, line, 16, kGrey, 0, 8);
    }
    ASSERT_TRUE(document.Save(qixFilename(file.string())));
  }
  if (HavePdfTool("qpdf")) {
    const ToolResult check = RunPdfTool("qpdf --check '" + file.string() + "'");
    EXPECT_EQ(check.status, 0) << check.out;
  }
  if (HavePdfTool("pdffonts")) {
    const ToolResult fonts = RunPdfTool("pdffonts '" + file.string() + "'");
    EXPECT_NE(fonts.out.find("DejaVuSans"), std::string::npos) << fonts.out;
    EXPECT_NE(fonts.out.find("WenQuanYi"), std::string::npos) << fonts.out;
    EXPECT_NE(fonts.out.find("IPAGothic"), std::string::npos) << fonts.out;
    EXPECT_NE(fonts.out.find("NanumGothic"), std::string::npos) << fonts.out;
    // pdffonts prints yes or no for embedded, subset and Unicode map, so a no in one of the three
    // columns fails this, not just a missing font file.
    EXPECT_EQ(fonts.out.find(" no "), std::string::npos) << "a font not embedded:\n" << fonts.out;
  }
  if (HavePdfTool("pdftotext")) {
    const ToolResult text = RunPdfTool("pdftotext -layout '" + file.string() + "' -");
    for (const char* line : kLines) EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  }
  if (HavePdfTool("pdftoppm") && ::access("/usr/bin/python3", X_OK) == 0) {
    // 100 dpi: a point is 100/72 pixels; each line's band must hold ink.
    ASSERT_EQ(RunPdfTool("pdftoppm -r 100 -gray -png '" + file.string() + "' '" + (folder / "page").string() + "'").status, 0);
    std::string bands;
    for (float baseline : baselines) {
      // Picture rows count down from the top while PDF y counts up, so the baseline is taken from
      // the A4 height of 841.89. The first baseline, 784, gives rows 60 to 83: from 14 points
      // above it to 2 points below. The last, 624, ends at row 305, inside the 320 rows compared
      // with the stored picture.
      const int top = static_cast<int>((841.89f - baseline - 14) * 100 / 72);
      const int bottom = static_cast<int>((841.89f - baseline + 2) * 100 / 72);
      bands += std::to_string(top) + ":" + std::to_string(bottom) + " ";
    }
    const ToolResult ink = RunPdfTool(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im=Image.open(sys.argv[1]).convert('L'); "
        "w,h=im.size; px=im.load(); "
        "print(' '.join(str(sum(1 for y in range(int(b.split(':')[0]),int(b.split(':')[1])) for x in range(60,700) "
        "if px[x,y]<128)) for b in sys.argv[2:]))\" '" +
        (folder / "page-1.png").string() + "' " + bands);
    ASSERT_EQ(ink.status, 0) << ink.out;
    int inked = 0;
    for (std::size_t at = 0; at < ink.out.size();) {
      const std::size_t end = ink.out.find_first_of(" \n", at);
      const std::string count = ink.out.substr(at, end - at);
      if (!count.empty()) {
        EXPECT_GT(std::stoi(count), 20) << "line " << inked << ": " << ink.out;
        ++inked;
      }
      if (end == std::string::npos) break;
      at = end + 1;
    }
    // Without this a script that printed fewer counts than bands would pass, since the loop checks
    // just the counts it finds.
    EXPECT_EQ(inked, 5) << ink.out;
    EXPECT_TRUE(MatchesStoredRendering(folder / "page-1.png", StoredRendering("pdf-five-scripts.png")));
  }
}

TEST_F(PdfTest, LatinTextEmbedsTheLatinFontOnly)
{
  if (!HavePdfTool("pdffonts")) GTEST_SKIP() << "pdffonts (poppler-utils) is not installed";
  const fs::path file = folder / "latin.pdf";
  {
    qixPdfDocument document;
    qixPdfPage page = document.AddPage(0, 0);
    page.DrawText({36, 0, 576, 700}, "Only Latin, \xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC too", 12,
                  kGrey, 0, 4);
    ASSERT_TRUE(document.Save(qixFilename(file.string())));
  }
  const ToolResult fonts = RunPdfTool("pdffonts '" + file.string() + "'");
  std::size_t rows = 0;
  // The type column names TrueType once per font row, so the occurrences give the number of fonts;
  // a slot embedded without being used would make it more than 1.
  for (std::size_t at = fonts.out.find("TrueType"); at != std::string::npos; at = fonts.out.find("TrueType", at + 1))
    ++rows;
  EXPECT_EQ(rows, 1u) << fonts.out;
  EXPECT_NE(fonts.out.find("DejaVuSans"), std::string::npos) << fonts.out;
  if (HavePdfTool("pdftotext")) {
    EXPECT_NE(RunPdfTool("pdftotext '" + file.string() + "' -").out.find("\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD"),
              std::string::npos);
  }
}

// A page to lay text out on (A4).
class PdfLayoutTest : public PdfTest {
 protected:
  void SetUp() override
  {
    PdfTest::SetUp();
    document = std::make_unique<qixPdfDocument>();
    page = document->AddPage(3, 0);
  }
  // Splits the text into font runs and measures them on one line, unbroken. The runs' fonts are
  // loaded before measuring, so a test can ask for a width before it has drawn anything.
  float Width(const qixString& text, float size = 12)
  {
    const std::vector<qixPdfTextRun> runs = document->SplitRuns(text);
    document->LoadFonts(runs);
    return page.MeasureRuns(runs, size);
  }
  std::unique_ptr<qixPdfDocument> document;
  qixPdfPage page;
};

TEST_F(PdfLayoutTest, LineFeedsAndWordsMakeTheLines)
{
  using Lines = std::vector<qixString>;
  EXPECT_EQ(page.LayoutLines("abc\ndef", 12, 500), (Lines{"abc", "def"}));
  EXPECT_EQ(page.LayoutLines("abc\r\ndef", 12, 500), (Lines{"abc", "def"}));
  EXPECT_EQ(page.LayoutLines("abc\n\ndef", 12, 500), (Lines{"abc", "", "def"}));
  // A word narrower than the box but wider than the space left moves whole.
  const float box = Width("bbbbbbbb") + 1;
  EXPECT_EQ(page.LayoutLines("aaaa bbbbbbbb", 12, box), (Lines{"aaaa", "bbbbbbbb"}));
  // A word wider than the box: hyphenated pieces, none wider than the box.
  const qixString word = "abcdefghijklmnopqrstuvwxyzabcdefghij";
  const float narrow = Width("abcdefghij");
  const Lines broken = page.LayoutLines(word, 12, narrow);
  ASSERT_GE(broken.size(), 3u);
  qixString joined;
  for (std::size_t i = 0; i < broken.size(); ++i) {
    EXPECT_LE(Width(broken[i]), narrow + 0.01f) << broken[i];
    if (i + 1 < broken.size()) {
      ASSERT_FALSE(broken[i].empty());
      EXPECT_EQ(broken[i].back(), '-') << broken[i];
    }
  }
  // Mixed text: the Latin piece after the line feed continues with the
  // Japanese characters on the same line.
  if (!document->GetFontFile(2).empty()) {
    EXPECT_EQ(page.LayoutLines("ab\ncd\xE3\x81\x82\xE3\x81\x84", 12, 500), (Lines{"ab", "cd\xE3\x81\x82\xE3\x81\x84"}));
  }
}

TEST_F(PdfLayoutTest, EastAsianNoBreakCharactersCarryOneItemOver)
{
  if (document->GetFontFile(2).empty()) GTEST_SKIP() << "no Japanese TrueType font";
  using Lines = std::vector<qixString>;
  const qixString a = "\xE3\x81\x82";     // あ
  const qixString stop = "\xE3\x80\x82";  // 。 U+3002
  const qixString open = "\xE3\x80\x8C";  // 「 U+300C
  // The box holds four characters, with a hundredth of a point against rounding, so the plain
  // break falls between the fourth and the fifth item in both cases below. In a wider box the rule
  // would not come into play.
  const float four = Width(a + a + a + a) + 0.01f;
  // The full stop would start a line: the character before it goes along.
  EXPECT_EQ(page.LayoutLines(a + a + a + a + stop, 12, four), (Lines{a + a + a, a + stop}));
  // The opening bracket would end a line: it moves to the next one.
  EXPECT_EQ(page.LayoutLines(a + a + a + open + a, 12, four), (Lines{a + a + a, open + a}));
  EXPECT_TRUE(IsPdfNoLineStartCharacter("\xE3\x87\xB5"));  // small katakana U+31F5
  EXPECT_FALSE(IsPdfNoLineEndCharacter(a));
}

TEST_F(PdfLayoutTest, FitTextShortensWithTheScriptsEllipsis)
{
  const qixString latin = "A rather long title for a heading";
  const float full = Width(latin);
  EXPECT_EQ(page.FitText(latin, 12, full + 1).text, latin);
  // The test is strict: a text exactly as wide as the room is shortened.
  const qixPdfFittedText exact = page.FitText(latin, 12, full);
  EXPECT_NE(exact.text, latin);
  EXPECT_EQ(exact.text.substr(exact.text.size() - 3), "...");
  EXPECT_LE(exact.width, full);
  if (document->GetFontFile(1).empty() || document->GetFontFile(2).empty()) return;
  const qixString kana = "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B";
  const qixPdfFittedText japanese = page.FitText(kana, 12, Width(kana) / 2);
  // The sign is three bytes long in UTF-8. Japanese text ends in one, which the next line confirms
  // by looking at the last six bytes; Chinese text ends in two, so its check compares six.
  EXPECT_EQ(japanese.text.substr(japanese.text.size() - 3), "\xE2\x80\xA6");
  EXPECT_NE(japanese.text.substr(japanese.text.size() - 6), "\xE2\x80\xA6\xE2\x80\xA6");
  const qixString han = "\xE4\xB8\xAD\xE6\x96\x87\xE6\xA0\xB7\xE6\x9C\xAC\xE4\xB8\xAD\xE6\x96\x87";
  const qixPdfFittedText chinese = page.FitText(han, 12, Width(han) / 2);
  EXPECT_EQ(chinese.text.substr(chinese.text.size() - 6), "\xE2\x80\xA6\xE2\x80\xA6");
  EXPECT_LE(chinese.width, Width(han) / 2);
}

TEST_F(PdfLayoutTest, LineRangesAndTheReturnedBaseline)
{
  const qixString six = "1\n2\n3\n4\n5\n6";
  const qixPdfRect box{36, 0, 500, 700};
  // The first baseline is 700 - 12 = 688 and each of the six lines moves 12 + 4 = 16 down, so the
  // call returns 592: the baseline a seventh line would have.
  EXPECT_FLOAT_EQ(page.DrawText(box, six, 12, kGrey, 0, 4), 700 - 12 - 6 * 16.0f);
  EXPECT_FLOAT_EQ(page.DrawText(box, six, 12, kGrey, 3, 4, 2, 3), 700 - 12 - 3 * 16.0f);
  // A first line past the end draws nothing, and the top comes back unchanged, without the 12
  // points for a first baseline.
  EXPECT_FLOAT_EQ(page.DrawText(box, six, 12, kGrey, 0, 4, 9, 3), 700);
  // All lines from a later first line: the count does not wrap around.
  EXPECT_FLOAT_EQ(page.DrawText(box, six, 12, kGrey, 0, 4, 4, qixPdfPage::kAllLines), 700 - 12 - 2 * 16.0f);
  EXPECT_FLOAT_EQ(page.DrawText({0, 0, 100, 0}, "", 12, kGrey, 3, 4), 0);
}

TEST_F(PdfLayoutTest, JustifiedSoftLinesReachTheRightEdge)
{
  if (!HavePdfTool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  const qixString text = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen";
  // Six words and 5 points: the seventh word does not fit, and left-aligned the first line would
  // end 5 points short of the edge. That is more than the 1.5 allowed below, so the check can tell
  // justified text from plain text.
  const float width = Width("one two three four five six") + 5;
  page.DrawText({100, 0, 100 + width, 700}, text, 12, kGrey, 3, 4);
  const fs::path file = folder / "justified.pdf";
  ASSERT_TRUE(document->Save(qixFilename(file.string())));
  // -bbox gives each word's box: the last word of the first (soft) line
  // ends at the box's right edge; the last line (hard) stays left-aligned.
  const ToolResult boxes = RunPdfTool("pdftotext -bbox '" + file.string() + "' -");
  std::vector<std::pair<float, float>> words;  // xMax, yMin
  for (std::size_t at = boxes.out.find("<word "); at != std::string::npos; at = boxes.out.find("<word ", at + 1)) {
    // Finds the attribute from this word's tag onwards and steps over its name, the equals sign
    // and the quote (hence + 2); stof stops at the closing quote.
    const auto value = [&](const char* name) {
      const std::size_t p = boxes.out.find(name, at);
      return std::stof(boxes.out.substr(p + std::string(name).size() + 2));
    };
    words.emplace_back(value("xMax"), value("yMin"));
  }
  ASSERT_GT(words.size(), 4u) << boxes.out;
  float firstLineRight = 0;
  for (const auto& [xMax, yMin] : words)
    if (std::fabs(yMin - words[0].second) < 1) firstLineRight = std::max(firstLineRight, xMax);
  EXPECT_NEAR(firstLineRight, 100 + width, 1.5f) << boxes.out;
  EXPECT_LT(words.back().first, 100 + width - 20) << boxes.out;
}

TEST_F(PdfTest, ErrorsBecomeExceptionsAfterTheCall)
{
  qixPdfDocument document;
  try {
    document.AddPage(99, 0);
    FAIL() << "no exception";
  } catch (const qixPdfException& e) {
    EXPECT_EQ(e.GetErrorCode(), 0x4C00);
    EXPECT_EQ(e.GetMessage(), "An invalid page-size was set.");
  }
  // The document stays usable.
  qixPdfPage page = document.AddPage(3, 0);
  EXPECT_NEAR(page.GetSize().width, 595.276f, 0.01f);
  qixRawBufferImage image(4, 4, qixPixelFormatRGB8);
  try {
    page.DrawImage({0, 0, 10, 10}, image, 2);
    FAIL() << "no exception";
  } catch (const qixPdfException& e) {
    EXPECT_EQ(e.GetErrorCode(), 0x4C02);
  }
  EXPECT_EQ(PdfErrorText(0x103F), "Invalid .TTC file format.");
  EXPECT_EQ(PdfErrorText(0x1044), "Internal error. Data consistency was lost.");
  EXPECT_EQ(PdfErrorText(0x9999), "Unknown error");
}

TEST_F(PdfTest, SaveReplacesTheFileAndRefusesAMissingFolder)
{
  qixPdfDocument document;
  qixPdfPage page = document.AddPage(0, 0);
  qixRawBufferImage image(8, 8, qixPixelFormatRGB8);
  page.DrawImage({10, 10, 50, 50}, image, 0);
  page.DrawImage({60, 10, 100, 50}, image, 1);
  page.FillRectangle({100, 100, 200, 150}, 0, qixColor(118, 134, 194, 8), 1);
  const fs::path file = folder / "out.pdf";
  {
    // The old file is meant to be far longer than the PDF, so writing over it without cutting it
    // would leave x bytes at the end and fail the byte comparison. The unnamed stream closes at
    // the end of this statement, before Save opens the path.
    std::ofstream(file, std::ios::binary) << std::string(2'000'000, 'x');
  }
  ASSERT_TRUE(document.Save(qixFilename(file.string())));
  // Asking for the bytes after the save has to give the same result as the saved file, so the
  // output has to be repeatable.
  EXPECT_EQ(ReadPdfBytes(file), std::string(document.ToBytes()));
  EXPECT_EQ(ReadPdfBytes(file).substr(0, 5), "%PDF-");
  try {
    // Save reports this by throwing, not by returning false, and does not create the folder.
    document.Save(qixFilename((folder / "missing" / "x.pdf").string()));
    FAIL() << "no exception";
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetErrorCode(), 3);
    EXPECT_NE(e.GetMessage().find("x.pdf"), std::string::npos);
  }
  if (HavePdfTool("qpdf")) {
    EXPECT_EQ(RunPdfTool("qpdf --check '" + file.string() + "'").status, 0);
  }
  if (HavePdfTool("pdfimages")) {
    const ToolResult images = RunPdfTool("pdfimages -list '" + file.string() + "'");
    EXPECT_NE(images.out.find("jpeg"), std::string::npos) << images.out;
  }
}

}  // namespace
