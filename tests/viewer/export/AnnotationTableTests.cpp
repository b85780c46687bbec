// The annotation export's texts: the CSV header and cells (units, origins,
// locale-independent numbers, quoting read back by Python's csv module in
// the three encodings), the annotation-file text read back by the reader,
// and the preview markup.
#include "annotations/qixAnnotationState.h"
#include "annotations/qixPointerAnnotation.h"
#include "annotations/qixRectangleAnnotation.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixXmlDocument.h"
#include "image/qixMandelbrotImage.h"
#include "image/qixMetadataKeys.h"
#include "tests/common/TestData.h"
#include "viewer/export/qixvAnnotationTable.h"
#include "viewer/export/qixvCsvExportMenu.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// 250 nm per pixel (0.25 µm), slide origin 0, objective 20x.
qixAnnotationTransform Transform()
{
  qixAnnotationTransform t;
  t.nmPerPixelX = 250.0f;
  t.nmPerPixelY = 250.0f;
  t.lens = 20.0f;
  return t;
}

// The state's position is the rectangle's centre, so the Roi columns and the annotation's own
// centre agree in these tests. Its scale is 2.0, which the locale test reads back.
std::unique_ptr<qixAnnotationState> Rectangle(float x1, float y1, float x2, float y2, const char* title = "")
{
  auto shape = std::make_unique<qixRectangleAnnotation>(x1, y1, x2, y2, 0, Transform(), 0.0f);
  // Only the first three values show in the Colour cell: 255, 0, 128 becomes #ff0080.
  shape->SetColour(qixColor(255, 0, 128, 8));
  auto state = std::make_unique<qixAnnotationState>(Transform(), qixPointF{(x1 + x2) / 2, (y1 + y2) / 2}, 2.0f,
                                                    std::move(shape));
  state->SetTitle(title);
  return state;
}

// A shape with neither length nor area and with no title set, for the rows whose measurement cells
// must stay empty.
std::unique_ptr<qixAnnotationState> Pointer()
{
  auto shape = std::make_unique<qixPointerAnnotation>(Transform());
  shape->SetEnds({100, 100}, {200, 150});
  return std::make_unique<qixAnnotationState>(Transform(), qixPointF{100, 100}, 1.0f, std::move(shape));
}

// Splits at CR LF only, so a lone LF inside a quoted cell does not start a new line. The text
// after the last break is kept even when empty: "\r\n\r\n" gives three empty lines.
std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, at - start));
    start = at + 2;
  }
  lines.push_back(text.substr(start));
  return lines;
}

// Splits at every comma without regard to quotes, so it suits only rows whose texts hold no comma.
// Empty cells are kept, the last one too, which lets a test count the separators.
std::vector<std::string> Cells(const std::string& line)
{
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (std::size_t at = line.find(','); at != std::string::npos; at = line.find(',', start)) {
    cells.push_back(line.substr(start, at - start));
    start = at + 1;
  }
  cells.push_back(line.substr(start));
  return cells;
}

class AnnotationTableTest : public ::testing::Test {
 protected:
  AnnotationTableTest() : languages("english", qixFilename(QIX_TEST_SOURCE_DIR)) {}

  // The pointers belong to owned and stay valid only while its states live. Their order is the
  // order of the rows, and the Index cell counts from 0 along it.
  std::vector<const qixAnnotationState*> States() const
  {
    std::vector<const qixAnnotationState*> list;
    for (const auto& s : owned) list.push_back(s.get());
    return list;
  }
  // Only the named columns on.
  static qixvAnnotationTableOptions Only(std::initializer_list<const char*> names)
  {
    // The options hold one flag per export field, in the order of AnnotationExportFields. The
    // order of the names given therefore has no effect on the order of the columns, and a name
    // that matches no field switches nothing on.
    qixvAnnotationTableOptions options;
    for (const qixvAnnotationField& field : AnnotationExportFields()) {
      bool on = false;
      for (const char* name : names) on = on || qixString(name) == field.name;
      options.columns.push_back(on);
    }
    return options;
  }

  qixLanguageManager languages;
  std::vector<std::unique_ptr<qixAnnotationState>> owned;
};

TEST_F(AnnotationTableTest, DefaultColumnsGiveNineHeaderCellsAndRowsFromZero)
{
  owned.push_back(Rectangle(0, 0, 4000, 4000, "first"));
  owned.push_back(Pointer());
  qixvAnnotationTableOptions options;
  options.columns = DefaultAnnotationColumns();
  const std::vector<std::string> lines = Lines(BuildAnnotationCsv(States(), nullptr, options, &languages));
  ASSERT_EQ(lines.size(), 3u);
  // The default units are micrometres for both positions and measurements. The header writes them
  // in UTF-8, with the superscript two on the area alone.
  EXPECT_EQ(lines[0],
            "Index,TypeName,AnnotationTitle,Details,Colour,AnnotationX (\xC2\xB5m),AnnotationY (\xC2\xB5m),"
            "Length (\xC2\xB5m),Area (\xC2\xB5m\xC2\xB2)");
  const std::vector<std::string> first = Cells(lines[1]);
  ASSERT_EQ(first.size(), 9u);
  EXPECT_EQ(first[0], "0");
  // The title is quoted although it holds nothing that needs it.
  EXPECT_EQ(first[2], "\"first\"");
  EXPECT_EQ(first[4], "#ff0080");
  // Centre x is 2000 px * 0.25 µm = 500 µm. Each side is 4000 px * 0.25 µm = 1000 µm, which makes
  // the area 1000000 µm².
  EXPECT_EQ(first[5], "500.000000");
  EXPECT_EQ(first[8], "1000000.000000");
  // A pointer measures nothing: empty cells, separators kept.
  const std::vector<std::string> second = Cells(lines[2]);
  ASSERT_EQ(second.size(), 9u);
  EXPECT_EQ(second[0], "1");
  EXPECT_EQ(second[7], "");
  EXPECT_EQ(second[8], "");

  // Every column off: one empty line per annotation.
  EXPECT_EQ(BuildAnnotationCsv(States(), nullptr, Only({}), &languages), "\r\n\r\n");
}

TEST_F(AnnotationTableTest, NumbersKeepTheirDotUnderACommaLocale)
{
  // Copied into a string because the next setlocale call may overwrite the text the returned
  // pointer refers to.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  // Centre x = 4938 px = 1234500 nm.
  owned.push_back(Rectangle(4838, 0, 5038, 4000));
  qixvAnnotationTableOptions options = Only({"AnnotationX", "RoiScale", "RoiLens"});
  const std::string csv = BuildAnnotationCsv(States(), nullptr, options, &languages);
  // The locale goes back before the checks, so a failing check or a throwing at() cannot leave the
  // comma locale on for later tests.
  std::setlocale(LC_NUMERIC, previous.c_str());
  // The 20x lens over the state's scale 2 gives 10, and the scale itself gives 2.
  EXPECT_EQ(Lines(csv).at(1), "1234.500000,10.000000,2.000000");
}

TEST_F(AnnotationTableTest, UnitsAndOriginsOfEachColumn)
{
  // 1 mm x 1 mm with its centre at pixel (2000, 2000) = 500 µm.
  owned.push_back(Rectangle(0, 0, 4000, 4000));
  qixMandelbrotImage image(2048, 1536);
  // The bounds are left, top, right and bottom in nm. From the top left, x is 500000 + 100000 =
  // 600000 nm; the centre's y is (-200000 + 183800) / 2 = -8100, so y from there is 508100 nm.
  // Pixel cells follow the image's pixel size instead: 2000 + 2048 / 2 = 3024 and 2000 + 1536 / 2
  // = 2768. Length is the perimeter, 4 * 1000 µm.
  image.SetPhysicalBounds({-100000, -200000, 411900, 183800});
  const struct {
    const char* name;
    const char* column;
    const char* coord;
    const char* measurement;
    const char* origin;
    const char* cell;
  } cases[] = {
      {"area-mm2", "Area", "um", "mm", "default", "1.000000"},
      {"area-nm2", "Area", "um", "nm", "default", "1000000000000"},
      {"length-um", "Length", "um", "um", "default", "4000.000000"},
      {"x-nm", "AnnotationX", "nm", "um", "default", "500000"},
      {"x-mm", "AnnotationX", "mm", "um", "default", "0.500000"},
      {"x-pixels", "AnnotationX", "pixels", "um", "default", "2000"},
      {"x-pixels-topleft", "AnnotationX", "pixels", "um", "imagetopleft", "3024"},
      {"y-pixels-topleft", "AnnotationY", "pixels", "um", "imagetopleft", "2768"},
      {"x-nm-topleft", "AnnotationX", "nm", "um", "imagetopleft", "600000"},
      {"y-nm-imagecentre", "AnnotationY", "nm", "um", "imagecentre", "508100"},
      {"x-slidecentre", "AnnotationX", "nm", "um", "slidecentre", "500000"},
      {"roi-x-um", "RoiX", "um", "um", "default", "500.000000"},
      {"roi-y-pixels", "RoiY", "pixels", "um", "default", "2000"},
  };
  for (const auto& c : cases) {
    qixvAnnotationTableOptions options = Only({c.column});
    options.coordUnit = c.coord;
    options.measurementUnit = c.measurement;
    options.origin = c.origin;
    EXPECT_EQ(Lines(BuildAnnotationCsv(States(), &image, options, &languages)).at(1), c.cell) << c.name;
  }
  // Area is named first but AnnotationX comes out first, as the field table orders them. Each
  // column's header takes its own unit: the coordinate unit for the position, the measurement unit
  // for the area.
  qixvAnnotationTableOptions options = Only({"Area", "AnnotationX"});
  options.coordUnit = "pixels";
  options.measurementUnit = "nm";
  EXPECT_EQ(Lines(BuildAnnotationCsv(States(), &image, options, &languages)).at(0),
            "AnnotationX (pixels),Area (nm\xC2\xB2)");
}

TEST_F(AnnotationTableTest, TextCellsReadBackUnchangedByPythonCsvInEachEncoding)
{
  if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
  // A Latin letter and Han characters: every encoding, the default "local"
  // too, gives them back.
  const std::string title = "Tumour, \"left\" margin\r\nsecond line caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87";
  owned.push_back(Rectangle(0, 0, 400, 400, title.c_str()));
  owned.back()->SetDetails("plain");
  qixMandelbrotImage image(64, 64);
  image.SetMetadata(qixImageKeys::Title, qixVariant("slide, one"));
  const std::string csv =
      BuildAnnotationCsv(States(), &image, Only({"Index", "ImageTitle", "AnnotationTitle", "Details"}), &languages);
  // The process id keeps test runs going on at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("qix-annotable-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const struct {
    const char* encoding;
    const char* python;
  } encodings[] = {{"utf8bom", "utf-8-sig"}, {"utf8", "utf-8"}, {"local", nullptr}};
  for (const auto& e : encodings) {
    const fs::path file = folder / (std::string(e.encoding) + ".csv");
    WriteCsvFile(csv, qixFilename(file.string()), e.encoding);
    // newline='' stops Python from translating line breaks, so the cell shows what the file holds.
    // The row goes out as UTF-8 bytes through the binary stream, which makes the comparison
    // independent of Python's output encoding.
    const std::string command = "/usr/bin/python3 -c \"import csv,sys; rows=list(csv.reader(open(sys.argv[1], "
                                "encoding=sys.argv[2], newline=''))); sys.stdout.buffer.write(repr(rows[1]).encode())\" " +
                                file.string() + " " + (e.python != nullptr ? e.python : LocalCsvEncodingName());
    const std::string out = qixtest::CommandOutput(command);
    // The title's CR LF comes back as a single LF; the comma, the quotes and the other characters
    // come back as they were.
    EXPECT_EQ(out, "['0', 'slide, one', 'Tumour, \"left\" margin\\nsecond line caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87', "
                   "'plain']")
        << e.encoding;
  }
  fs::remove_all(folder);
}

TEST_F(AnnotationTableTest, AnnotationFileReadsBackAsTheSameStates)
{
  // The title holds characters that XML must escape, and the pointer's details below hold a line
  // break.
  owned.push_back(Rectangle(10, 20, 300, 400, "a <title> & more"));
  owned.push_back(Pointer());
  owned.back()->SetDetails("two\nlines");
  const qixString text = BuildAnnotationFileText(States());
  qixXmlDocument document;
  ASSERT_TRUE(document.Parse(text, false)) << text;
  // Read with the same transform the states were built with, since the comparison below covers the
  // whole XML of each state.
  const qixAnnotationStateList read = ReadAnnotationStates(FindXmlElement(&document, "annotations"), Transform());
  // Fatal on a mismatch, because the loop indexes both lists by the same number.
  ASSERT_EQ(read.size(), owned.size());
  for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i]->ToXml(0.0f), owned[i]->ToXml(0.0f)) << i;
}

TEST(AnnotationPreview, EscapesBreaksAndCutsAtWholeCharacters)
{
  // A tab becomes four non-breaking spaces. CR LF counts as one break, while a lone CR or LF also
  // gives one each.
  EXPECT_EQ(AnnotationPreviewMarkup("a<b>&c\td\r\ne\rf\ng", 2000),
            "a&lt;b&gt;&amp;c&nbsp;&nbsp;&nbsp;&nbsp;d<br/>e<br/>f<br/>g");
  // "µ" is two bytes: a cut inside it drops it whole.
  EXPECT_EQ(AnnotationPreviewMarkup("ab\xC2\xB5", 3), "ab");
  // The limit counts bytes: the text is 2 + 2 = 4 bytes long, so a limit of 4 keeps it whole.
  EXPECT_EQ(AnnotationPreviewMarkup("ab\xC2\xB5", 4), "ab\xC2\xB5");
  EXPECT_EQ(AnnotationPreviewMarkup(std::string(5000, 'x'), 2000).size(), 2000u);
}

TEST(AnnotationCsvCell, QuotesOnlyWhenNeededAndDoublesQuotes)
{
  EXPECT_EQ(QuoteCsvCell("plain", false), "plain");
  // The second argument forces the quotes; without it a comma, a quote or a line break brings
  // them.
  EXPECT_EQ(QuoteCsvCell("plain", true), "\"plain\"");
  EXPECT_EQ(QuoteCsvCell("a,b", false), "\"a,b\"");
  // The 8 characters become 12: each of the two inner quotes is doubled, and one more is added at
  // each end.
  EXPECT_EQ(QuoteCsvCell("say \"hi\"", false), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(QuoteCsvCell("a\nb", false), "\"a\nb\"");
}

}  // namespace
