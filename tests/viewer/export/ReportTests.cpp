// The PDF report: the layout (page counts worked out by hand, headings,
// contents lines, page numbers, paper sizes, slide-image rows, the counts
// line) read back with poppler's tools, and the report job over a document's
// states with a stand-in picture job: its sections, counts, pictures,
// opening and clean-up.
#include "annotations/qixAnnotationState.h"
#include "annotations/qixBitmapAnnotation.h"
#include "annotations/qixRectangleAnnotation.h"
#include "image/qixMandelbrotImage.h"
#include "image/qixRawBufferImage.h"
#include "foundation/qixLanguageManager.h"
#include "tests/viewer/gui/GuiTestSupport.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/export/qixvReportCounts.h"
#include "viewer/export/qixvReportExporter.h"
#include "viewer/export/qixvReportSections.h"
#include "viewer/tools/qixvCountModel.h"

#include "tests/viewer/export/ExportToolSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;


// The shell's exit status is 0 when both poppler commands are found. The tests that read a PDF
// skip without them instead of failing.
bool HaveReportTools()
{
  return std::system("command -v pdfinfo >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1") == 0;
}

// Reads the number after "Pages:" (six characters long); stoi passes over the blanks before it.
// Output without that line gives -1, which matches no expected count.
int PageCount(const fs::path& pdf)
{
  const std::string info = exporttest::RunCommand("pdfinfo '" + pdf.string() + "'");
  const std::size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// Gives -f and -l the same number to get one page, and "-" to get it on standard output. -layout
// keeps each contents line, with its title and page number, on one row.
std::string PageText(const fs::path& pdf, int page)
{
  return exporttest::RunCommand("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                    pdf.string() + "' -");
}

std::string Lines(int n)
{
  std::string text;
  for (int i = 1; i <= n; ++i) text += (i > 1 ? "\n" : "") + std::string("Line ") + std::to_string(i);
  return text;
}

// Gives each test an empty folder of its own and points QIX_RESOURCE_DIR at the source tree while
// it runs.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folder.
    folder = fs::temp_directory_path() / ("qix-report-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so what an aborted run left behind goes first.
    fs::remove_all(folder);
    fs::create_directories(folder);
    ::setenv("QIX_RESOURCE_DIR", QIX_TEST_SOURCE_DIR, 1);
  }
  void TearDown() override
  {
    ::unsetenv("QIX_RESOURCE_DIR");
    fs::remove_all(folder);
  }
  // Lays out the sections, saves the PDF in the test's folder and returns its path. Paper 3 is A4
  // and 0 is letter, as the first test reads back from pdfinfo.
  fs::path Build(const std::string& name, const qixString& title, bool contents,
                 const std::vector<std::unique_ptr<qixvReportSection>>& sections, int paper = 3)
  {
    const fs::path file = folder / name;
    std::unique_ptr<qixPdfDocument> pdf = BuildReportPdf(title, contents, sections, paper, nullptr);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this method
    // must return a path.
    EXPECT_TRUE(pdf->Save(qixFilename(file.string())));
    return file;
  }
  fs::path folder;
};

TEST_F(ReportTest, EmptyReportWithContentsIsOneNumberedPage)
{
  if (!HaveReportTools()) GTEST_SKIP() << "poppler-utils are not installed";
  std::vector<std::unique_ptr<qixvReportSection>> none;
  const fs::path a4 = Build("a4.pdf", "Empty report", true, none, 3);
  EXPECT_EQ(PageCount(a4), 1);
  const std::string text = PageText(a4, 1);
  EXPECT_NE(text.find("Empty report"), std::string::npos) << text;
  EXPECT_NE(text.find("ExportReportContents"), std::string::npos) << text;
  // Neither the title nor the contents key has a digit 1, so it can only come from the page
  // number.
  EXPECT_NE(text.find("1"), std::string::npos) << text;
  // pdfinfo gives sizes in points of 1/72 inch: 210 x 297 mm is 595.276 x 841.89, and 8.5 x 11
  // inches is 612 x 792.
  EXPECT_NE(exporttest::RunCommand("pdfinfo '" + a4.string() + "'").find("595.276 x 841.89 pts (A4)"), std::string::npos);
  const fs::path letter = Build("letter.pdf", "Empty report", false, none, 0);
  EXPECT_NE(exporttest::RunCommand("pdfinfo '" + letter.string() + "'").find("612 x 792 pts (letter)"), std::string::npos);
}

// A4, a one-line title, no contents: the first section starts at
// y = 709.89 with 637.89 points left. A text of n lines is 12 + 16 n high,
// 30.4 more with its heading: up to 37 lines fit there; 38 to 43 fit a page
// of their own (733.89 points), so the heading moves on; from 44 lines the
// text is split, 38 lines on the first page and 45 on each further one. 83
// lines end exactly at the foot of page 2, which must stay the last page.
TEST_F(ReportTest, LongTextFlowsOverHandCountedPagesAndAnExactFillOpensNoBlankPage)
{
  if (!HaveReportTools()) GTEST_SKIP() << "poppler-utils are not installed";
  // The cases stand on both sides of each limit. With its heading, a text of 37 lines is 12 + 592
  // + 30.4 = 634.4 points and fits in 637.89, while 38 lines need 650.4. 43 lines need 730.4 of a
  // whole page's 733.89, and 44 need 746.4 and are split. Then 38 + 45 = 83 fills two pages and 38
  // + 45 + 45 = 128 fills three.
  const struct {
    int lines;
    int pages;
    int headingPage;
  } cases[] = {{37, 1, 1}, {38, 2, 2}, {43, 2, 2}, {44, 2, 1}, {83, 2, 1}, {84, 3, 1}, {128, 3, 1}, {129, 4, 1}};
  for (const auto& c : cases) {
    std::vector<std::unique_ptr<qixvReportSection>> sections;
    sections.push_back(std::make_unique<qixvReportTextSection>("Findings", Lines(c.lines)));
    const fs::path file = Build("flow" + std::to_string(c.lines) + ".pdf", "Report", false, sections);
    EXPECT_EQ(PageCount(file), c.pages) << c.lines << " lines";
    // Finding the last line of text on the last page shows that nothing was cut off and that no
    // blank page follows.
    const std::string last = PageText(file, c.pages);
    EXPECT_NE(last.find("Line " + std::to_string(c.lines)), std::string::npos) << c.lines << " lines:\n" << last;
    // Every page is numbered, the heading is on the first.
    for (int page = 1; page <= c.pages; ++page) {
      const std::string text = PageText(file, page);
      // pdftotext ends a page with newlines and a form feed. These are trimmed, and the last word
      // left is the page number: for a page ending in " 2", end is at the 2 and start at the
      // blank, so one character is taken. If the page is a single word, start is npos and start +
      // 1 wraps to 0, which takes the whole word.
      const std::size_t end = text.find_last_not_of(" \n\f");
      const std::size_t start = text.find_last_of(" \n", end);
      EXPECT_EQ(text.substr(start + 1, end - start), std::to_string(page)) << c.lines << " lines, page " << page;
    }
    EXPECT_NE(PageText(file, c.headingPage).find("1. Findings"), std::string::npos) << c.lines << " lines";
  }
}

// libharu refuses a string over 65,535 bytes: a word longer than that (and
// a text section's heading of that length) is broken and fitted like any
// other, and the report is written whole.
TEST_F(ReportTest, AWordPastLibharusStringLimitIsBrokenAndTheReportIsWritten)
{
  if (!HaveReportTools()) GTEST_SKIP() << "poppler-utils are not installed";
  // 70,000 bytes is past the limit of 65,535, so the word cannot be handed to libharu in one
  // piece.
  const std::string word(70000, 'w');
  std::vector<std::unique_ptr<qixvReportSection>> sections;
  sections.push_back(std::make_unique<qixvReportTextSection>("Long word", "before " + word + " after"));
  sections.push_back(std::make_unique<qixvReportTextSection>(word, "second"));
  const fs::path file = Build("word.pdf", "Report", false, sections);
  ASSERT_TRUE(fs::exists(file));
  // qpdf is optional: where it is installed it must accept the file's structure, and elsewhere the
  // text checks stand alone.
  if (std::system("command -v qpdf >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("qpdf --check '" + file.string() + "' >/dev/null 2>&1").c_str()), 0);
  }
  // -raw keeps the order of the content stream, so the pieces of the broken word come out one
  // after the other between "before" and "after".
  const std::string text = exporttest::RunCommand("pdftotext -raw '" + file.string() + "' -");
  EXPECT_NE(text.find("before"), std::string::npos);
  EXPECT_NE(text.find("after"), std::string::npos);
  EXPECT_NE(text.find("second"), std::string::npos);
  // Each break puts a hyphen in the place of a letter.
  const std::size_t from = text.find("before"), to = text.find("after");
  // Stops the test if "before" was not found, as substr would throw on a start of npos.
  ASSERT_LT(from, to);
  std::size_t letters = 0, hyphens = 0;
  // Counts only the first section's word, since the second section's heading comes after "after".
  // Line ends and page numbers in between are neither a w nor a hyphen and do not matter.
  for (const char c : text.substr(from, to - from)) {
    letters += c == 'w';
    hyphens += c == '-';
  }
  EXPECT_GT(hyphens, 100u);
  // A break swaps one letter for one hyphen, so the sum stays 70,000 however many breaks there
  // are. A piece lost or written twice would change it.
  EXPECT_EQ(letters + hyphens, word.size());
}

TEST_F(ReportTest, ContentsListsEachSectionWithItsHeadingPage)
{
  if (!HaveReportTools()) GTEST_SKIP() << "poppler-utils are not installed";
  std::vector<std::unique_ptr<qixvReportSection>> sections;
  sections.push_back(std::make_unique<qixvReportTextSection>("Introduction", "Short."));
  // Sixty lines do not fit on what is left of page 1, so the conclusion's heading has to land on a
  // later page.
  sections.push_back(std::make_unique<qixvReportTextSection>("Long part", Lines(60)));
  sections.push_back(std::make_unique<qixvReportTextSection>("Conclusion", "Done."));
  const fs::path file = Build("contents.pdf", "Contents report", true, sections);
  const std::string first = PageText(file, 1);
  // Cuts out the whole line around the title, or gives an empty string if it is missing. The
  // titles are asked for with three blanks after the number, as in the contents list; the headings
  // have one, so they are not found by mistake.
  const auto line = [&](const std::string& title) {
    const std::size_t at = first.find(title);
    return at == std::string::npos ? std::string() : first.substr(first.rfind('\n', at) + 1,
                                                                  first.find('\n', at) - first.rfind('\n', at) - 1);
  };
  // Contents lines: number, title, dot leader, page of the heading.
  const std::string intro = line("1.   Introduction");
  EXPECT_NE(intro.find(". . ."), std::string::npos) << first;
  EXPECT_EQ(intro.back(), '1') << intro;
  const std::string conclusion = line("3.   Conclusion");
  ASSERT_FALSE(conclusion.empty()) << first;
  // Takes the last digit only, which is enough for a report of fewer than ten pages.
  const int conclusionPage = conclusion.back() - '0';
  // Opens the page that the contents line names, so a wrong page number fails even if it looks
  // plausible.
  EXPECT_NE(PageText(file, conclusionPage).find("3. Conclusion"), std::string::npos);
  EXPECT_GE(conclusionPage, 2);
}

// Checks the rows the section has planned, without writing a PDF, so no poppler tools are needed.
TEST(ReportSlideImages, RowsOfOneTwoOrThreeColumns)
{
  qixMandelbrotImage source(400, 200);
  // Four images go two and two, not three and one. With five, the row of two keeps the
  // three-column width of 707. Of the full 2181 pixels, two columns of 1075 leave 31 and three of
  // 707 leave 60.
  const struct {
    std::size_t images;
    std::vector<std::size_t> rows;
    std::int32_t width;
  } cases[] = {{1, {1}, 2181}, {2, {2}, 1075}, {3, {3}, 707}, {4, {2, 2}, 1075}, {5, {3, 2}, 707}};
  for (const auto& c : cases) {
    // The same source is listed several times, since only the number of images and their shape
    // matter here.
    std::vector<qixImage*> images(c.images, &source);
    qixvReportSlideImageSection section("Slides", 3, images);
    ASSERT_EQ(section.GetRows().size(), c.rows.size()) << c.images;
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
      EXPECT_EQ(section.GetRows()[r].size(), c.rows[r]) << c.images;
      EXPECT_EQ(section.GetRows()[r].front()->GetPixelWidth(), c.width) << c.images;
      // The source is 400 x 200, so each height is half the width, rounded down: 2181 gives 1090.
      EXPECT_EQ(section.GetRows()[r].front()->GetPixelHeight(), c.width / 2) << c.images;
    }
  }
}

TEST(ReportCounts, LineNamesClassesWithMarksAndMarksUnnamedOnes)
{
  qixvContainerCounts counts;
  counts.marks.push_back(nullptr);
  counts.counts = {{9, 2}, {10, 0}, {11, 1}};
  qixvReportImageSection section("Area", counts, {{9, "Tumour"}, {11, ""}}, "", nullptr);
  EXPECT_EQ(section.BuildCountsLine(), "Tumour (2), ?? (1)");
  qixvReportImageSection unnamed("Area", counts, {}, "", nullptr);
  EXPECT_EQ(unnamed.BuildCountsLine(), "");
}

// ---------------------------------------------------------------------------
// The job

qixAnnotationTransform JobTransform()
{
  // The states and their annotations are all built with this one scale, so their coordinates can
  // be compared directly.
  qixAnnotationTransform t;
  t.nmPerPixelX = 250.0f;
  t.nmPerPixelY = 250.0f;
  t.lens = 20.0f;
  return t;
}

// Writes a grey JPEG of the asked size at once.
class StandInPictureJob final : public qixvImageExporter {
 public:
  // The exporter owns and destroys the jobs it asks for, so what they did is kept in the test's
  // own vectors. These are held by reference and must outlive every job.
  StandInPictureJob(std::vector<std::pair<qixString, qixSize>>& log, std::vector<std::string>& drawn)
      : m_log(log), m_drawn(drawn)
  {
  }
  void Start(const qixString& file, const qixPosition&, const qixSize& outputSize, std::uint16_t, const qixRect&) override
  {
    m_file = file;
    m_size = outputSize;
  }
  // The exporter must hand over states through SetAnnotationStates; a call here fails the test.
  void SetAnnotations(const std::vector<std::unique_ptr<qixvState>>*) override { ADD_FAILURE() << "a borrowed list"; }
  // Notes the type names in one string, the first followed by a colon and the others by a blank:
  // an area with two marks gives "freehand:counter counter ".
  void SetAnnotationStates(const std::vector<const qixAnnotationState*>& states) override
  {
    std::string titles;
    for (const qixAnnotationState* state : states)
      titles += state->GetAnnotation()->GetTypeName().c_str() + std::string(state == states.front() ? ":" : " ");
    m_drawn.push_back(titles);
  }
  void SetScaleBar(const qixString&, std::int32_t, std::int32_t) override {}
  void SetGrid(const qixvExportGrid&) override {}
  void SetTrackMap(const qixvTrackMap*) override {}
  // Writes the file and reports the job finished on the first call. With no tile requests either,
  // the exporter has nothing to wait for.
  bool Update(qixvRenderDevice&) override
  {
    qixRawBufferImage picture(m_size.width, m_size.height, qixPixelFormatRGB8);
    // RGB8 with all bytes equal is a plain grey, so no channel order has to be minded.
    std::memset(picture.GetBuffer().GetData(), 160, picture.GetBuffer().GetSize());
    picture.SaveAs(m_file);
    m_log.emplace_back(m_file, m_size);
    return true;
  }
  std::vector<qixvTileNode*> GetCurrentTileRequests() const override { return {}; }
  std::vector<qixvTileNode*> GetLaterTileRequests() const override { return {}; }
  bool HasFailed() const override { return false; }
  qixString GetErrorText() const override { return {}; }

 private:
  std::vector<std::pair<qixString, qixSize>>& m_log;
  qixString m_file;
  qixSize m_size;
  std::vector<std::string>& m_drawn;
};

// Builds a state centred on the rectangle. The title has to be set before the model is moved into
// the state.
std::unique_ptr<qixvState> RectangleState(float x1, float y1, float x2, float y2, const char* title)
{
  auto shape = std::make_unique<qixRectangleAnnotation>(x1, y1, x2, y2, 0, JobTransform(), 0.0f);
  qixAnnotationState model(JobTransform(), qixPointF{(x1 + x2) / 2, (y1 + y2) / 2}, 2.0f, std::move(shape));
  model.SetTitle(title);
  return std::make_unique<qixvState>(std::move(model));
}

// The icon decides the class a mark is counted under: in the job test "redcount2" marks come out
// as Tumour and "bluecount2" ones as Stroma.
std::unique_ptr<qixvState> MarkState(float x, float y, const char* icon)
{
  auto mark = std::make_unique<qixCountAnnotation>(JobTransform());
  mark->SetIcon(icon);
  mark->SetPosition({x, y});
  return std::make_unique<qixvState>(qixAnnotationState(JobTransform(), qixPointF{x, y}, 1.0f, std::move(mark)));
}

TEST_F(ReportTest, JobWritesEverySectionOpensThePdfAndCleansUp)
{
  if (!HaveReportTools()) GTEST_SKIP() << "poppler-utils are not installed";
  qixMandelbrotImage image(2048, 1536);
  std::vector<std::unique_ptr<qixvState>> states;
  // This area spans 100 to 900 by 100 to 700 and holds the marks at 200, 300 and 400: two red and
  // one blue.
  states.push_back(RectangleState(100, 100, 900, 700, "First area"));
  states.push_back(RectangleState(1200, 100, 1800, 700, ""));
  states.push_back(MarkState(200, 200, "redcount2"));
  states.push_back(MarkState(300, 300, "redcount2"));
  states.push_back(MarkState(400, 400, "bluecount2"));
  states.push_back(MarkState(1500, 1200, "redcount2"));  // outside both

  qixvReportRequest request;
  // The folder "out" does not exist yet, so the job has to create it before it can save.
  request.outputFile = (folder / "out" / "report.pdf").string();
  request.title = "Case 12";
  request.includeOverview = true;
  request.includeSlideImage = true;  // the image has none: no section
  request.countNames = {{9, "Tumour"}, {10, "Stroma"}};
  request.introduction = "Why we looked.";
  request.conclusion = "What we found.";
  request.viewRect = {0, 0, 1000, 500};
  std::vector<std::pair<qixString, qixSize>> pictures;
  std::vector<std::string> drawn;
  std::vector<qixString> opened;
  qixvReportContext context;
  // Makes a new job per call, each writing to the same two logs.
  context.makePictureJob = [&pictures, &drawn] { return std::make_unique<StandInPictureJob>(pictures, drawn); };
  // Notes the file instead of starting a PDF viewer.
  context.openFile = [&opened](const qixFilename& file) { opened.push_back(file); };
  // The counts are the count tracker's rows of the containers.
  qixvguitest::MemorySettings settings;
  qixLanguageManager languages("english", qixFilename());
  qixvCountModel tracker(settings, languages);
  qixvCountModel::Scope scope;
  scope.annotations = &states;
  tracker.Bind(scope);
  // Keyed by annotation, so that the job can find the counts that belong to a state.
  for (const qixvCountRow& row : tracker.GetContainerRows()) context.counts[row.annotation] = CopyContainerCounts(row);

  qixvguitest::CountingDevice device;
  qixFilename temporary;
  {
    qixvReportExporter job(request, image, states, context);
    // The path is copied now because it is checked again once the job has finished.
    temporary = job.GetTemporaryFolder();
    EXPECT_TRUE(fs::is_directory(temporary.c_str()));
    EXPECT_EQ(job.GetPictureSize(), (qixSize{2181, 1212}));
    int steps = 0;
    // The limit of 100 steps keeps a job that never finishes from hanging the test; the checks
    // below then fail.
    while (!job.Update(device) && ++steps < 100) {
    }
    EXPECT_FALSE(job.HasFailed()) << job.GetErrorText();
    // Checked while the job object still exists: the folder must go when the work is done, not
    // only in the destructor.
    EXPECT_FALSE(fs::exists(temporary.c_str()));
  }
  // One picture per state (marks too), each 2181 x 1212.
  ASSERT_EQ(pictures.size(), states.size());
  for (const auto& [file, size] : pictures) EXPECT_EQ(size, (qixSize{2181, 1212}));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], request.outputFile);
  // Each picture draws copies of its state, a container's with the marks
  // counted inside it.
  EXPECT_EQ(drawn, (std::vector<std::string>{"freehand:counter counter counter ", "freehand:", "counter:",
                                             "counter:", "counter:", "counter:"}));
  const std::string text = exporttest::RunCommand("pdftotext '" + request.outputFile + "' -");
  // The missing slide image leaves no gap in the numbers, and the area without a title is headed
  // "[AnnotateRectangle]".
  for (const char* heading : {"1. ExportReportIntroduction", "2. ExportReportOverview", "3. First area",
                              "4. [AnnotateRectangle]", "5. ExportReportConclusion", "Why we looked.",
                              "What we found.", "Tumour (2), Stroma (1)"})
    EXPECT_NE(text.find(heading), std::string::npos) << heading << "\n" << text;
  EXPECT_EQ(text.find("6. "), std::string::npos) << "count marks give no section:\n" << text;
  const std::string list = exporttest::RunCommand("pdfimages -list '" + request.outputFile + "'");
  std::size_t pictureRows = 0;
  // The blanks around the pattern make it match whole columns of the table and not parts of longer
  // numbers.
  for (std::size_t at = list.find(" 2181  1212 "); at != std::string::npos; at = list.find(" 2181  1212 ", at + 1))
    ++pictureRows;
  // Six pictures were made, but only those of the two areas belong in the report.
  EXPECT_EQ(pictureRows, 2u) << list;
}

}  // namespace
