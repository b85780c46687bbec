// The report dialog over its real document and the English texts, for an
// image document: the slide-image option's caption for one and several
// slide images (hidden without one), the count options shown only for the
// colour classes the count tracker's container rows hold, empty count names
// replaced by the translated defaults in the request and the settings, and
// a cancelled save dialog that starts nothing and keeps the dialog open.
#include "../documents/ImageDocumentTestSupport.h"

#include "annotations/qixBitmapAnnotation.h"
#include "annotations/qixRectangleAnnotation.h"
#include "foundation/qixLanguageManager.h"
#include "image/qixCaseViewImage.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "rocket/Controls/Controls.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/ElementDocument.h"
#include "tests/viewer/export/ReportDocumentSupport.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "viewer/annotations/qixvAnnotation.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/export/qixvExportReport.h"
#include "viewer/export/qixvOffscreenImageExporter.h"
#include "viewer/export/qixvReportExporter.h"
#include "viewer/gui/qixvRocketRenderInterface.h"
#include "viewer/tools/qixvCountModel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace imagedoctest {
namespace {

using Rocket::Core::Element;
using reporttest::AddMark;
using reporttest::AddRectangle;

// Loads the export dialog into a Rocket context on a test device and drives it as a user would: a
// test opens it for a document, reads or sets its elements and calls StartExport. The count names
// go through an in-memory settings store, and a replaced save dialog and report factory stand at
// the end of the path, so no PDF is made. Tests that count marks add them first, then call Track,
// then Open, which decides the rows shown.
std::unique_ptr<qixImage> WithSlideImage(std::unique_ptr<qixImage> image)
{
  image->SetMetaImage(qixImageKeys::SlideImage, std::make_unique<qixRawBufferImage>(64, 32, qixPixelFormatDefault));
  return image;
}

class ReportDialogTest : public ImageDocumentTest {
 protected:
  ReportDialogTest() : english("english", qixFilename(qixString(QIX_TEST_SOURCE_DIR))) {}
  void SetUp() override
  {
    ImageDocumentTest::SetUp();
    AttachImageExporter(*parts);
    ::setenv("QIX_RESOURCE_DIR", QIX_TEST_SOURCE_DIR, 1);
    Rocket::Core::SetSystemInterface(&log);
    ASSERT_TRUE(Rocket::Core::Initialise());
    ASSERT_TRUE(Rocket::Controls::Initialise());
    screen = std::make_unique<qixvguitest::CountingDevice>(qixvSize{1280, 800});
    renderInterface = std::make_unique<qixvRocketRenderInterface>(*screen, nullptr);
    context = Rocket::Core::CreateContext("windows", Rocket::Core::Vector2i(1280, 800), renderInterface.get());
    ASSERT_NE(context, nullptr);
    dialog = std::make_unique<qixvExportReport>(nullptr, settings, english);
    dialog->Load(context);
    ASSERT_NE(dialog->GetDocument(), nullptr);
    // The dialog gets a function, not a pointer, so Track may replace the tracker later; before
    // the first Track it returns null.
    dialog->SetCountTracker([this] { return tracker.get(); });
  }
  void TearDown() override
  {
    // The order matters: the dialog goes while its context still exists, and the render interface
    // and the log stay until Shutdown has finished, since Rocket may call them while it releases
    // its resources.
    dialog.reset();
    tracker.reset();
    context->RemoveReference();
    Rocket::Core::Shutdown();
    renderInterface.reset();
    Rocket::Core::SetSystemInterface(nullptr);
    ::unsetenv("QIX_RESOURCE_DIR");
    ImageDocumentTest::TearDown();
  }
  Element* Find(const char* id) { return dialog->GetDocument()->GetElementById(id); }
  std::vector<Element*> CountInputs()
  {
    Rocket::Core::ElementList inputs;
    dialog->GetDocument()->GetElementsByClassName(inputs, "exportReportCountText");
    return {inputs.begin(), inputs.end()};
  }
  // Returns a text in angle brackets when the element is missing or has no display value of its
  // own. That differs from the plain value none, so a check for a hidden option does not pass on a
  // mistyped id.
  static qixString Display(Element* element)
  {
    const auto* display = element != nullptr ? element->GetLocalProperty("display") : nullptr;
    return display != nullptr ? qixString(display->ToString()) : "<none>";
  }
  // The count-name rows shown, as the classes' inputs in order ("1" shown).
  std::string ShownCountRows()
  {
    std::string shown;
    // An input's parent is its row, which is what the dialog shows or hides. The digits follow the
    // order red, blue, green, yellow, white, black.
    for (Element* input : CountInputs()) shown += Display(input->GetParentNode()) == "block" ? "1" : "0";
    return shown;
  }
  // The view's count tracker, bound to the document.
  void Track(qixvImageDocument& document)
  {
    // A second call drops the earlier model and binds a new one, after the marks added since.
    tracker = std::make_unique<qixvCountModel>(settings, english);
    tracker->Bind({&document, &document.Annotations().GetAnnotations(), nullptr, 0});
  }

  qixLanguageManager english;
  qixvguitest::LogKeeper log;
  qixvguitest::MemorySettings settings;
  std::unique_ptr<qixvguitest::CountingDevice> screen;
  std::unique_ptr<qixvRocketRenderInterface> renderInterface;
  Rocket::Core::Context* context = nullptr;
  std::unique_ptr<qixvExportReport> dialog;
  std::unique_ptr<qixvCountModel> tracker;
};

TEST_F(ReportDialogTest, TheSlideImageOptionNamesOneOrSeveralImagesAndHidesWithoutOne)
{
  auto none = Make(SmallSlide());
  ASSERT_TRUE(dialog->Open(*none));
  EXPECT_EQ(Display(Find("includeSlideImageContainer")), "none");

  auto one = Make(WithSlideImage(SmallSlide()));
  ASSERT_TRUE(dialog->Open(*one));
  EXPECT_EQ(Display(Find("includeSlideImageContainer")), "inline");
  // The two captions differ by a final s in the text's key; the label holds the key in square
  // brackets, not the English words.
  EXPECT_EQ(qixString(Find("includeSlideImageLabel")->GetInnerRML()), "[ExportReportGuiIncludeSlideImage]");

  qixSparseImage::Images slides;
  slides.push_back(WithSlideImage(SmallSlide()));
  slides.push_back(WithSlideImage(SmallSlide()));
  // Two slides in one case view, each with its own slide image, make up the plural case.
  auto several = Make(std::make_unique<qixCaseViewImage>(std::move(slides)));
  ASSERT_TRUE(dialog->Open(*several));
  EXPECT_EQ(Display(Find("includeSlideImageContainer")), "inline");
  EXPECT_EQ(qixString(Find("includeSlideImageLabel")->GetInnerRML()), "[ExportReportGuiIncludeSlideImages]");
  EXPECT_TRUE(dialog->IsVisible());
}

TEST_F(ReportDialogTest, CountOptionsShowOnlyTheClassesCountedInContainers)
{
  auto document = Make(WithSlideImage(SmallSlide()));
  // The container spans x from -600 to -100 and y from -400 to 100. A mark at 500, 500 is outside,
  // one at -500, -300 is inside.
  AddRectangle(*document, -600, -400, -100, 100);
  AddMark(*document, 500, 500, "redcount2");  // in no container
  Track(*document);
  ASSERT_TRUE(dialog->Open(*document));
  EXPECT_EQ(Display(Find("exportReportCountContainer")), "none") << "no mark inside a container";

  AddMark(*document, -500, -300, "redcount2");
  AddMark(*document, -400, -200, "yellowcount2");
  AddMark(*document, 600, 600, "bluecount2");  // outside: blue stays hidden
  Track(*document);
  ASSERT_TRUE(dialog->Open(*document));
  EXPECT_EQ(Display(Find("exportReportCountContainer")), "block");
  // Red is the first digit and yellow the fourth; the blue mark at 600, 600 lies outside and
  // leaves the second at 0.
  EXPECT_EQ(ShownCountRows(), "100100");
  // The names are the translated defaults while none are stored.
  const std::vector<Element*> inputs = CountInputs();
  ASSERT_EQ(inputs.size(), 6u);
  EXPECT_EQ(qixString(inputs[0]->GetAttribute("value", "")), "Red");
  // A hidden row has its default name too, as black shows here.
  EXPECT_EQ(qixString(inputs[5]->GetAttribute("value", "")), "Black");

  // The tracker bound elsewhere: the dialog counts the document itself.
  tracker->Bind({});
  ASSERT_TRUE(dialog->Open(*document));
  EXPECT_EQ(ShownCountRows(), "100100");
}

TEST_F(ReportDialogTest, EmptyNamesAreReplacedAndStoredAndACancelledSaveKeepsTheDialogOpen)
{
  parts->makeReportExporter = [](qixvImageDocument&, const qixvReportRequest&) -> std::unique_ptr<qixvExporter> {
    ADD_FAILURE() << "a report was started";
    return nullptr;
  };
  auto document = Make(SmallSlide());
  AddRectangle(*document, -600, -400, -100, 100);
  AddMark(*document, -500, -300, "redcount2");
  Track(*document);
  ASSERT_TRUE(dialog->Open(*document));
  std::vector<Element*> inputs = CountInputs();
  inputs[0]->SetAttribute("value", "Tumour");
  inputs[2]->SetAttribute("value", "");
  qixString proposed;
  // Returning false stands for the user's cancel; the proposed name is kept for the check below.
  dialog->SetSaveDialog([&proposed](qixString&, const qixString&, const qixString& name) {
    proposed = name;
    return false;
  });
  EXPECT_FALSE(dialog->StartExport());
  EXPECT_TRUE(dialog->IsVisible()) << "cancelling the save keeps the dialog";
  EXPECT_FALSE(document->Exports().IsExporting());
  // An empty title proposes the document's title.
  EXPECT_EQ(proposed, english.TranslateText(document->GetTitle()) + " - Report");
  const qixString section = "windows\\exportreport";
  // The names are stored although the save was cancelled, so storing may not wait for a successful
  // export. Input 2 was emptied and comes back as its default, and input 5, not touched and
  // without a mark, is stored as well.
  EXPECT_EQ(settings.Get(section, "count\\count0").GetString(false), "Tumour");
  EXPECT_EQ(settings.Get(section, "count\\count2").GetString(false), "Green");
  EXPECT_EQ(settings.Get(section, "count\\count5").GetString(false), "Black");

  // Opened again, the stored names come back; the request carries them.
  ASSERT_TRUE(dialog->Open(*document));
  inputs = CountInputs();
  EXPECT_EQ(qixString(inputs[2]->GetAttribute("value", "")), "Green");
  qixvReportRequest started;
  // Records the request and returns no exporter, so the dialog closes as after a started export
  // while nothing is rendered.
  parts->makeReportExporter = [&started](qixvImageDocument&,
                                         const qixvReportRequest& request) -> std::unique_ptr<qixvExporter> {
    started = request;
    return nullptr;
  };
  dialog->SetSaveDialog([](qixString& file, const qixString&, const qixString&) {
    file = "/tmp/report-dialog-test.pdf";
    return true;
  });
  dialog->StartExport();
  EXPECT_FALSE(dialog->IsVisible()) << "a started export closes the dialog";
  EXPECT_EQ(started.outputFile, "/tmp/report-dialog-test.pdf");
  // The keys run from 9 in the order of the inputs, so input 2 is key 11. Classes without a
  // counted mark are sent too, though no row is needed for them.
  EXPECT_EQ(started.countNames,
            (std::map<std::int32_t, qixString>{
                {9, "Tumour"}, {10, "Blue"}, {11, "Green"}, {12, "Yellow"}, {13, "White"}, {14, "Black"}}));
}

}  // namespace
}  // namespace imagedoctest
