// The count tracker against an independent script: a generated annotation
// file over the real SVS slide (2,000 marks of six classes, 30 containers,
// nested and overlapping), then 100 marks added, 100 moved and 100 deleted
// one by one. After the start and after every event the tracker's CSV is
// read by count_oracle.py (numpy point-in-shape tests, the csv module),
// which checks counts per container and class, areas and densities.
#include "CountTestSupport.h"

#include "annotations/qixAnnotationXml.h"
#include "foundation/qixTextCodecs.h"
#include "foundation/qixXmlDocument.h"
#include "image/qixImageFormatRegistry.h"
#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace counttest;
namespace fs = std::filesystem;

namespace {

const std::string kScript = std::string(QIX_TEST_SOURCE_DIR) + "/tests/viewer/tools/count_oracle.py";

int RunScript(const std::string& arguments, std::string& output, const fs::path& folder)
{
  const fs::path log = folder / "script.log";
  const std::string command = "/usr/bin/python3 '" + kScript + "' " + arguments + " > '" + log.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  output = text.str();
  return status;
}

}  // namespace

TEST(CountScript, TrackerCsvEqualsTheScriptAfterEveryEvent)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  if (!fs::exists("/usr/bin/python3") || std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3 with numpy is needed";
  std::unique_ptr<qixFileImage> image = OpenImage(testdata_path.c_str());
  ASSERT_TRUE(image);
  const qixDefaultView view = image->GetDefaultView();
  const qixSize size = image->GetRawPixelDimensions();
  ASSERT_NEAR(view.nmPerPixelX, 499.0f, 0.5f);
  const qixAnnotationTransform transform{view.centreX, view.centreY, view.nmPerPixelX, view.nmPerPixelY,
                                         view.magnification};

  const fs::path folder = qixtest::TempDir("CountScript");
  std::string output;
  ASSERT_EQ(RunScript("generate '" + folder.string() + "' " + std::to_string(view.centreX) + " " +
                          std::to_string(view.centreY) + " " + std::to_string(view.nmPerPixelX) + " " +
                          std::to_string(size.width) + " " + std::to_string(size.height) + " 7",
                      output, folder),
            0)
      << output;

  // The file as the image document reads its side-car states.
  qixXmlDocument xml;
  ParseAnnotationXml(xml, qixString(ReadFile(folder / "annotations.qixa")));
  const qixXmlNode* root = FindXmlElement(&xml, "annotations");
  ASSERT_NE(root, nullptr);
  ModelFixture f;
  std::vector<qixvState*> marks;
  for (const qixXmlNode* e = FindXmlElement(root, "qixviewstate"); e != nullptr;
       e = FindXmlNextSibling(e, "qixviewstate")) {
    qixvState* state = f.Keep(std::make_unique<qixvState>(e, transform));
    if (IsCountMarkState(state)) marks.push_back(state);
  }
  ASSERT_EQ(marks.size(), 2000u);
  f.model.Bind({nullptr, &f.states, nullptr, 0});
  ASSERT_EQ(f.model.GetContainerRows().size(), 30u);
  f.model.OnColumnEdited("all", "density111111", 0);

  const auto step = [&](int n) {
    char name[32];
    std::snprintf(name, sizeof name, "step_%03d.csv", n);
    f.model.ExportCsv((folder / name).c_str());
  };
  step(0);
  std::ifstream events(folder / "events.txt");
  std::string verb;
  int n = 0;
  while (events >> verb) {
    ++n;
    if (verb == "add") {
      std::int32_t x = 0, y = 0;
      std::string icon;
      events >> x >> y >> icon;
      const qixPointF p = InverseTransformPoint(transform, {x, y});
      qixvState* mark = f.Keep(Mark(p.x, p.y, icon.c_str(), transform));
      marks.push_back(mark);
      f.model.AddCountMark(mark, false);
    } else if (verb == "move") {
      std::size_t i = 0;
      std::int32_t x = 0, y = 0;
      events >> i >> x >> y;
      qixvState* mark = marks.at(i);
      const qixPointF to = InverseTransformPoint(transform, {x, y});
      const qixPointF from = mark->GetAnnotation()->GetCentre();
      // Carried by the pointer tool (lifted, then stored again), or changed
      // in place.
      if (n % 2 == 0) f.model.RemoveCountMark(mark);
      mark->GetAnnotation()->MoveBy({to.x - from.x, to.y - from.y});
      f.model.AddCountMark(mark, false);
    } else {
      std::size_t i = 0;
      events >> i;
      qixvState* mark = marks.at(i);
      f.model.RemoveCountMark(mark);
      marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(i));
      // The document deletes the state: the model must not look at it again.
      const auto owned = std::find_if(f.states.begin(), f.states.end(), [&](auto& s) { return s.get() == mark; });
      f.states.erase(owned);
    }
    step(n);
  }
  ASSERT_EQ(n, 300);
  {
    std::ofstream densities(folder / "densities.csv", std::ios::binary);
    for (std::int32_t i = 0; i < f.model.GetRowCount(); ++i) {
      const qixvDataRow row = f.model.GetRow(i);
      densities << QuoteCsvField(f.model.GetVisibleRow(i)->name) << "," << row.cells[row.cells.size() - 2].text
                << "\n";
    }
  }
  EXPECT_EQ(RunScript("check '" + folder.string() + "'", output, folder), 0) << output;
  // The container named with a comma, a quote and a line break came back
  // whole through the file and the CSV.
  EXPECT_NE(ReadFile(folder / "step_300.csv").find("\"Tumour, \"\"core\"\"\nleft\""), std::string::npos);
}
