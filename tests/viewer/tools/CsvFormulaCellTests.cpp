// Every CSV writer of the viewer (annotation export, count tracker, TMA
// table), given text cells that a spreadsheet would evaluate, read back by
// Python's csv module: each such cell comes back as text behind an
// apostrophe, and the numbers the program wrote (negative positions too)
// come back as those numbers.
#include "CountTestSupport.h"

#include "foundation/qixTextCodecs.h"
#include "image/qixMandelbrotImage.h"
#include "image/qixMetadataKeys.h"
#include "tests/common/TestData.h"
#include "viewer/export/qixvAnnotationTable.h"
#include "viewer/export/qixvCsvExportMenu.h"
#include "viewer/windows/qixvTmaFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Table = std::vector<std::vector<std::string>>;

// The texts a spreadsheet takes for formulas (or, with tab and CR in front,
// for something it trims into one).
const std::vector<std::string>& HostileTexts()
{
  static const std::vector<std::string> texts = {
      "=HYPERLINK(\"http://example.invalid\",\"x\")", "+1+1", "-2+3", "@SUM(1,2)", "\t=1+1", "\r=1+1"};
  return texts;
}

// The rows of a CSV file as Python's csv module reads them (UTF-8, a
// byte-order mark skipped); cells joined by US, rows by RS.
Table ReadWithPython(const fs::path& file)
{
  const std::string command =
      "/usr/bin/python3 -c \"import csv,sys; rows=list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', "
      "newline=''))); sys.stdout.buffer.write(chr(30).join(chr(31).join(r) for r in rows).encode())\" '" +
      file.string() + "'";
  const std::string out = qixtest::CommandOutput(command);
  Table rows;
  std::size_t start = 0;
  while (start <= out.size() && !out.empty()) {
    std::size_t end = out.find('\x1e', start);
    if (end == std::string::npos) end = out.size();
    std::vector<std::string> cells;
    const std::string row = out.substr(start, end - start);
    std::size_t at = 0;
    while (true) {
      const std::size_t next = row.find('\x1f', at);
      cells.push_back(row.substr(at, next == std::string::npos ? std::string::npos : next - at));
      if (next == std::string::npos) break;
      at = next + 1;
    }
    rows.push_back(cells);
    start = end + 1;
  }
  return rows;
}

// The text of a cell as the writer was given it, as it must read back.
std::string Neutralised(const std::string& text) { return "'" + text; }

TEST(CsvFormulaCells, EveryWriterNeutralisesFormulaTextAndKeepsItsNumbers)
{
  if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
  const fs::path folder = qixtest::TempDir("csvformula");
  const std::vector<std::string>& hostile = HostileTexts();

  // Annotation export: image title, annotation title and details.
  {
    std::vector<std::unique_ptr<qixvState>> owned;
    for (const std::string& text : hostile) {
      owned.push_back(counttest::Rectangle(0, 0, 100, 100, text));
      owned.back()->SetDetails(text);
    }
    std::vector<const qixAnnotationState*> states;
    for (const auto& state : owned) states.push_back(state.get());
    qixMandelbrotImage image(64, 64);
    image.SetMetadata(qixImageKeys::Title, qixVariant(qixString("=1+1")));
    qixvAnnotationTableOptions options;
    options.columns = DefaultAnnotationColumns();
    options.columns[2] = true;  // ImageTitle
    const qixString csv = BuildAnnotationCsv(states, &image, options, nullptr);
    const fs::path file = folder / "annotations.csv";
    WriteCsvFile(csv, qixFilename(file.string()), "utf8bom");
    const Table rows = ReadWithPython(file);
    ASSERT_EQ(rows.size(), hostile.size() + 1) << csv;
    for (std::size_t i = 0; i < hostile.size(); ++i) {
      SCOPED_TRACE(i);
      const std::vector<std::string>& row = rows[i + 1];
      ASSERT_EQ(row.size(), 10u);
      std::string lf = hostile[i];
      if (lf[0] == '\r') lf[0] = '\n';  // the title's line breaks are written as LF
      EXPECT_EQ(row[0], std::to_string(i)) << "the index stays a number";
      EXPECT_EQ(row[1], "'=1+1") << "image title";
      EXPECT_EQ(row[3], Neutralised(lf)) << "title";
      EXPECT_EQ(row[4], Neutralised(lf)) << "details";
    }
  }

  // Count tracker: the row names (container titles, grid cells).
  {
    std::vector<std::unique_ptr<qixvState>> marks;
    qixvCountRow row;
    row.AddMark(marks.emplace_back(counttest::Mark(0, 0, "redcount2")).get());
    qixString csv;
    for (const std::string& text : hostile) csv += row.FormatCsvLine(text, nullptr, true, 0.25, {9});
    csv += row.FormatCsvLine("-7", nullptr, true, 0.25, {9});
    const fs::path file = folder / "counts.csv";
    WriteCsvFile(csv, qixFilename(file.string()), "utf8");
    const Table rows = ReadWithPython(file);
    ASSERT_EQ(rows.size(), hostile.size() + 1) << csv;
    for (std::size_t i = 0; i < hostile.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(rows[i], (std::vector<std::string>{Neutralised(hostile[i]), "0.250000", "1"}));
    }
    EXPECT_EQ(rows.back()[0], "-7") << "a name that is a plain number stays one";
  }

  // TMA table: field names, grid id and scores; the positions stay numbers,
  // negative ones too.
  {
    tmatest::Slide slide;
    qixvTmaGrid* grid = slide.array->AddGrid(1, 1, tmatest::kRadiusNm);
    grid->MoveBy({-30000.0f, -30000.0f});
    grid->SetId(hostile[0]);
    std::vector<qixString> fields;
    for (std::size_t i = 1; i < hostile.size(); ++i) {
      fields.push_back(hostile[i]);
      slide.array->SetCoreScore(0, hostile[i], hostile[i]);
    }
    qixString csv = qixvTmaFiles::CsvHeader(fields);
    grid->WriteCsvRows(csv, fields);
    const fs::path file = folder / "tma.csv";
    WriteCsvFile(csv, qixFilename(file.string()), "utf8bom");
    const Table rows = ReadWithPython(file);
    ASSERT_EQ(rows.size(), 2u) << csv;
    ASSERT_EQ(rows[0].size(), 5 + fields.size() + 1);
    ASSERT_EQ(rows[1].size(), rows[0].size());
    const qixPoint physical = grid->GetCore(0, 0)->state->GetAnnotation()->GetPhysicalCentre();
    ASSERT_LT(physical.x, 0);
    ASSERT_LT(physical.y, 0);
    EXPECT_EQ(rows[1][0], Neutralised(hostile[0])) << "grid id";
    EXPECT_EQ(rows[1][3], std::to_string(physical.y)) << "PhysY";
    EXPECT_EQ(rows[1][4], std::to_string(physical.x)) << "PhysX";
    for (std::size_t i = 0; i < fields.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(rows[0][5 + i], Neutralised(fields[i])) << "field name";
      EXPECT_EQ(rows[1][5 + i], Neutralised(fields[i])) << "score";
    }
  }
  fs::remove_all(folder);
}

}  // namespace
