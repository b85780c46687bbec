// The report job over an image document with the real off-screen picture
// exporter on the CPU device: the document's StartReportExport replaces the
// export queue, the pictures are rendered and the PDF is written and handed
// to a recording stand-in for xdg-open found first on PATH.
#include "../documents/ImageDocumentTestSupport.h"

#include "annotations/qixBitmapAnnotation.h"
#include "annotations/qixRectangleAnnotation.h"
#include "foundation/qixLanguageManager.h"
#include "viewer/annotations/qixvAnnotation.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/export/qixvOffscreenImageExporter.h"
#include "viewer/export/qixvReportCounts.h"
#include "viewer/export/qixvReportExporter.h"
#include "viewer/tools/qixvCountModel.h"

#include "tests/viewer/export/ExportToolSupport.h"
#include "tests/viewer/export/ReportDocumentSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace imagedoctest {
namespace {

using reporttest::AddMark;
using reporttest::AddRectangle;
namespace fs = std::filesystem;


// Runs a report from request to finished PDF over a small slide, and checks the container counts
// such a report prints. The test keeps drawing frames until IsExporting turns false, as the
// pictures are rendered along the way. Counts are read from the view's tracker while it is bound
// to the document, otherwise from another model over the same document. The fixture changes PATH
// and a resource variable for the whole process, so TearDown has to put them back.
class ReportJobTest : public ImageDocumentTest {
 protected:
  void SetUp() override
  {
    ImageDocumentTest::SetUp();
    AttachImageExporter(*parts);
    AttachReportExporter(*parts);
    folder = fs::temp_directory_path() / ("qix-report-job-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "bin");
    opened = folder / "opened.txt";
    // The script appends its first argument as one line, so the test can read which file was to be
    // opened. Its folder goes first on PATH, ahead of a real xdg-open, and the old PATH stays
    // behind it for the PDF tools.
    std::ofstream(folder / "bin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    fs::permissions(folder / "bin" / "xdg-open", fs::perms::owner_all);
    path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", ((folder / "bin").string() + ":" + path).c_str(), 1);
    ::setenv("QIX_RESOURCE_DIR", QIX_TEST_SOURCE_DIR, 1);
  }
  void TearDown() override
  {
    ::setenv("PATH", path.c_str(), 1);
    ::unsetenv("QIX_RESOURCE_DIR");
    fs::remove_all(folder);
    ImageDocumentTest::TearDown();
  }
  fs::path folder, opened;
  std::string path;
};

TEST_F(ReportJobTest, TheDocumentsReportRendersEachPictureAndOpensThePdf)
{
  auto document = Make(SmallSlide());
  Frames(*document);
  AddRectangle(*document, -600, -400, -100, 100, "First area");
  // The empty title makes the report fall back to a text for the type, seen below as 4.
  // [AnnotateRectangle]. The three marks lie in the first area.
  AddRectangle(*document, 100, 100, 600, 500, "");
  AddMark(*document, -500, -300, "redcount2");
  AddMark(*document, -400, -200, "redcount2");
  AddMark(*document, -200, 0, "bluecount2");
  ASSERT_TRUE(Settle(*document));

  qixvReportRequest request;
  request.outputFile = (folder / "report.pdf").string();
  request.title = "Document report";
  request.includeOverview = true;
  request.countNames = {{9, "Red"}, {10, "Blue"}};
  request.introduction = "Intro";
  request.conclusion = "End";
  request.viewRect = {0, 0, 400, 300};
  ASSERT_TRUE(document->Exports().StartReportExport(request));
  // At most 20000 rounds with a pause of 1 ms, so a stuck export fails after some 20 seconds or
  // more and does not hang.
  for (int i = 0; i < 20000 && document->Exports().IsExporting(); ++i) {
    Frames(*document);
    SleepMs(1);
  }
  ASSERT_FALSE(document->Exports().IsExporting());
  ASSERT_TRUE(fs::exists(request.outputFile.c_str())) << "no report written";
  // The stand-in hears the file at once or soon after.
  std::string heard;
  // The opener may write after the export has ended. The file is opened afresh in each round
  // because it may not exist yet; 300 rounds of 100 ms give it about 30 seconds.
  for (int i = 0; i < 300 && heard.empty(); ++i) {
    std::ifstream in(opened);
    std::getline(in, heard);
    if (heard.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(heard, request.outputFile);
  if (std::system("command -v pdftotext >/dev/null 2>&1") == 0) {
    const std::string text = exporttest::RunCommand("pdftotext '" + request.outputFile + "' -");
    // Both areas get a numbered section between the overview and the conclusion. Two red marks and
    // one blue make Red (2), Blue (1).
    for (const char* part : {"1. ExportReportIntroduction", "2. ExportReportOverview", "3. First area",
                             "4. [AnnotateRectangle]", "5. ExportReportConclusion", "Red (2), Blue (1)"})
      EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
  if (std::system("command -v pdfimages >/dev/null 2>&1") == 0) {
    const std::string list = exporttest::RunCommand("pdfimages -list '" + request.outputFile + "'");
    EXPECT_NE(list.find(" 2181  1212 "), std::string::npos) << list;
  }
}

TEST_F(ReportJobTest, CountsAreTheTrackersRowsWhileItIsBoundToTheDocument)
{
  auto document = Make(SmallSlide());
  AddRectangle(*document, -600, -400, -100, 100, "First area");
  AddMark(*document, -500, -300, "redcount2");
  AddMark(*document, -400, -200, "redcount2");
  AddMark(*document, -200, 0, "bluecount2");
  AddMark(*document, 300, 300, "bluecount2");  // in no container
  qixLanguageManager languages("english", qixFilename());
  qixvCountModel tracker(services.settings, languages);
  tracker.Bind({document.get(), &document->Annotations().GetAnnotations(), nullptr, 0});
  const auto rows = [](const qixvCountModel& model) {
    std::vector<std::string> out;
    for (const qixvCountRow& row : model.GetContainerRows())
      out.push_back(std::string(row.name.c_str()) + ":" + std::to_string(row.GetCount(9)) + "," +
                    std::to_string(row.GetCount(10)));
    return out;
  };
  const qixvCountModel* read = nullptr;
  std::vector<std::string> seen;
  const auto use = [&](const qixvCountModel& model) {
    read = &model;
    seen = rows(model);
  };
  ReadTrackerCounts(&tracker, *document, services.settings, &languages, use);
  // The same address proves that the bound tracker itself was read, not a second model with equal
  // rows.
  EXPECT_EQ(read, &tracker);
  // Bound to another document (here none), or no tracker at all: a model
  // of the same kind over the document gives the same rows.
  tracker.Bind({});
  for (const qixvCountModel* other : std::vector<const qixvCountModel*>{&tracker, nullptr}) {
    // Cleared so that rows from the round before cannot pass for new ones. In the first round read
    // still holds the tracker's address, so a callback that is not called fails too.
    seen.clear();
    ReadTrackerCounts(other, *document, services.settings, nullptr, use);
    EXPECT_NE(read, &tracker);
    // Two red and one blue; the fourth mark, at 300, 300, lies outside the area and is left out.
    EXPECT_EQ(seen, std::vector<std::string>{"First area:2,1"});
  }
  const auto copies = CopyTrackerCounts(nullptr, *document, services.settings, nullptr);
  ASSERT_EQ(copies.size(), 1u);
  const qixvContainerCounts& counts = copies.begin()->second;
  // The map's key is the address of the container annotation, here the rectangle added first, so
  // it is useful just as long as the document keeps that annotation.
  EXPECT_EQ(copies.begin()->first, document->Annotations().GetAnnotations()[0].get());
  EXPECT_EQ(counts.marks.size(), 3u);
  EXPECT_EQ(counts.counts, (std::map<std::int32_t, std::int32_t>{{9, 2}, {10, 1}}));
}

TEST_F(ReportJobTest, ASlideThatForbidsExportingStartsNoReport)
{
  auto image = SmallSlide();
  // The entry goes into the image before the document is made from it.
  SetMeta(*image, "DenyCopyAndExport", qixVariant(true));
  auto document = Make(std::move(image));
  qixvReportRequest request;
  request.outputFile = (folder / "denied.pdf").string();
  EXPECT_FALSE(document->Exports().StartReportExport(request));
  EXPECT_FALSE(document->Exports().IsExporting());
}

}  // namespace
}  // namespace imagedoctest
