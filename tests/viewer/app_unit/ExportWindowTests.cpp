// The export-image window over a real view and slide on the CPU device:
// Ctrl+E's path opens it over the pane; the lens list, the typed size, the
// padded size and print fields, the 65535 limit, the handle drags and the
// proposed file name; OK with a save answer queues the export, whose file
// is written in the frames that follow; the slide's tab closed with Ctrl+W
// under the export window or the report dialog (both modal) closes them,
// and they keep nothing of the slide that went.
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Input.h"
#include "rocket/Core/style/Property.h"
#include "tests/common/TestData.h"
#include "tests/viewer/app_unit/PlainViewTest.h"
#include "tests/viewer/support/CpuViewTestSupport.h"
#include "viewer/app/qixvCommandRunner.h"
#include "viewer/app/qixvView.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/export/qixvExport.h"
#include "viewer/export/qixvExportReport.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvTab.h"
#include "viewer/gui/qixvMenu.h"
#include "viewer/gui/qixvProgress.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 800, kHeight = 600;

TEST(ExportLensList, TheCurrentMagnificationTakesItsPlaceAmongTheSteps)
{
  const std::vector<qixvExportLens> lenses = ExportLensList(7.0f, 6.0f);
  ASSERT_EQ(lenses.size(), 9u);
  const float expected[] = {1.25f, 2.5f, 5, 7, 10, 20, 40, 80, 160};
  for (std::size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lenses[i].lens, expected[i]);
    EXPECT_EQ(lenses[i].current, expected[i] == 7.0f);
    EXPECT_EQ(lenses[i].shown, expected[i] <= 42.0f);
  }
  EXPECT_NEAR(lenses[5].factor, 20.0f / 7.0f, 1e-6);
  // Without a magnification between the steps they are the steps alone.
  std::vector<float> plain;
  for (const qixvExportLens& lens : ExportLensList(20.0f, 1.0f)) plain.push_back(lens.lens);
  EXPECT_EQ(plain, (std::vector<float>{1.25f, 2.5f, 5, 10, 20, 40, 80, 160, 320}));
}

TEST(ExportLensList, OutputSidesArePaddedAsTheJobPadsThem)
{
  EXPECT_EQ(PaddedExportSize(1000, 700), (qixSize{1000, 704}));
  EXPECT_EQ(PaddedExportSize(3000, 2500), (qixSize{3008, 2520}));
  // 35 tiles of 1872 fit 65535; one pixel more needs tiles of 1880.
  EXPECT_EQ(PaddedExportSize(65520, 8), (qixSize{65520, 8}));
  EXPECT_EQ(PaddedExportSize(65521, 8).width, 65800);
}

class ExportWindow : public qixvtest::PlainViewTest {
 protected:
  ExportWindow() : PlainViewTest({kWidth, kHeight}) {}
  void SetUp() override
  {
    qixvtest::SettingsTest::SetUp();
    const fs::path sample = qixtest::TestDataDir() / "tiff/pyramidal/pathml-small_HE_levels.tiff";
    if (qixtest::TestDataDir().empty() || !fs::exists(sample)) GTEST_SKIP() << "sample slide absent";
    folder = qixvtest::FreshTestFolder("export-window-");
    qixvtest::LinkResources(folder);
    slide = folder / "slide.tiff";
    fs::copy_file(sample, slide);
    ASSERT_NO_FATAL_FAILURE(qixvtest::StartApp(system, app));
    MakeView();
    runner.Queue("-open \"" + slide.string() + "\"");
    document = qixvtest::RunUntilImageOpen(runner, *view);
    ASSERT_NE(document, nullptr);
    for (int i = 0; i < 5; ++i) view->Render();
    exporter = dynamic_cast<qixvExport*>(view->GetWindowSet().Find("export"));
    ASSERT_NE(exporter, nullptr);
  }
  // Ctrl+E's command; the region animates to the whole pane.
  void Open()
  {
    document->Exports().ExportImage("", false);
    ASSERT_TRUE(exporter->IsVisible());
    for (int i = 0; i < 12; ++i) view->Render();
    ASSERT_FALSE(exporter->IsAnimating());
  }
  Rocket::Core::Element* Element(const qixString& id) const { return exporter->GetDocument()->GetElementById(id); }
  bool RowShown(const qixString& id) const
  {
    const Rocket::Core::Property* display = Element(id)->GetParentNode()->GetParentNode()->GetProperty("display");
    return display == nullptr || !display->IsKeyword("none");
  }
  qixString Inner(const char* id) const { return Element(id)->GetInnerRML(); }
  qixString Value(const char* id) const { return GetFormControlValue(Element(id)); }
  // Places the region's outer rectangle at the pane's corner plus the offset.
  void Region(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
  {
    const qixvRect& pane = document->GetNavigator().GetViewRect();
    exporter->SetRegionRect({pane.left + x, pane.top + y}, {w, h}, false, true);
  }

  // Ctrl+W (the keys the view takes even from a modal window) in the
  // slide's tab, with another tab beside it; the frames until it closed.
  void CloseTheSlidesTab()
  {
    auto* tab = dynamic_cast<qixvTab*>(document->GetOwner());
    ASSERT_NE(tab, nullptr);
    view->NewTab(nullptr);
    view->GetTabSet().SetCurrentTab(tab);
    view->OnKeyDown(Rocket::Core::Input::KI_W, 1);
    for (int i = 0; i < 10 && view->GetTabSet().GetTabs().size() > 1; ++i) view->Render();
    ASSERT_EQ(view->GetTabSet().GetTabs().size(), 1u) << "Ctrl+W did not close the tab";
    document = nullptr;
    view->Render();
  }

  fs::path folder, slide;
  qixvCommandRunner runner;
  qixvImageDocument* document = nullptr;
  qixvExport* exporter = nullptr;
};

TEST_F(ExportWindow, OpensOverThePaneWithTheLensesOfTheView)
{
  Open();
  const qixvRect& pane = document->GetNavigator().GetViewRect();
  EXPECT_TRUE(exporter->IsMaximized());
  EXPECT_EQ(exporter->GetExportRegion(), (qixRect{0, 0, pane.Width(), pane.Height()}));
  EXPECT_EQ(exporter->GetFactor(), 1.0f);
  // The window shows the list of its own rows for the document's view.
  const qixPosition& position = document->GetNavigator().GetPosition();
  const float magnification = document->GetNavigator().GetLensMagnification() / position.scale;
  const float largest = position.scale / document->GetNavigator().GetMinimumScale();
  const std::vector<qixvExportLens> lenses = ExportLensList(magnification, largest);
  for (std::size_t i = 0; i < lenses.size(); ++i) {
    const qixString id = "lens" + std::to_string(i);
    SCOPED_TRACE(id);
    EXPECT_EQ(RowShown(id), lenses[i].shown && magnification > 0);
    EXPECT_NEAR(std::stof(Element(id)->GetAttribute("value", "0")), lenses[i].factor, 1e-4);
  }
  EXPECT_TRUE(Element("scale100")->HasAttribute("checked"));
  EXPECT_FALSE(Element("scale200")->HasAttribute("checked"));
  // Other windows are hidden while it is open and come back after it.
  EXPECT_FALSE(view->GetWindowSet().IsVisible("slideimage"));
  Element("cancel")->Click();
  EXPECT_FALSE(exporter->IsVisible());
}

TEST_F(ExportWindow, SizeTextPrintFieldsAndTheLargestSide)
{
  Open();
  Region(0, 0, 1000, 700);
  // The pane is smaller than 1000 x 700: the region is cut to it.
  const qixvRect& pane = document->GetNavigator().GetViewRect();
  ASSERT_LT(pane.Width(), 1000);
  Region(0, 0, 500, 350);
  exporter->SetFactor(2.0f);
  EXPECT_NE(Inner("exportsize").find("1000 \xC3\x97 704"), qixString::npos) << Inner("exportsize");
  EXPECT_EQ(Value("printWidth"), "84.67");
  EXPECT_EQ(Value("printHeight"), "59.61");
  EXPECT_TRUE(Element("scale200")->HasAttribute("checked"));
  exporter->SetPrintUnit("in");
  EXPECT_EQ(Value("printWidth"), "3.33");
  EXPECT_EQ(exporter->GetPrintUnit(), "in");
  exporter->SetPrintUnit("mm");
  SetFormControlValue(Element("printWidth"), "25.40");
  exporter->SetPrintUnit("in");
  EXPECT_EQ(Value("printWidth"), "1.00");

  // A padded side of 65520 keeps OK; one above 65535 turns the size red
  // and disables OK.
  exporter->SetFactor(65520.0f / 500.0f);
  EXPECT_EQ(exporter->GetOutputSize().width, 65520);
  EXPECT_FALSE(Element("ok")->IsPseudoClassSet("disabled"));
  EXPECT_EQ(Inner("exportsize").find("redtext"), qixString::npos);
  exporter->SetFactor(65536.0f / 500.0f);
  EXPECT_GT(exporter->GetOutputSize().width, 65535);
  EXPECT_TRUE(Element("ok")->IsPseudoClassSet("disabled"));
  EXPECT_NE(Inner("exportsize").find("redtext"), qixString::npos);
  // A disabled OK queues nothing.
  int asked = 0;
  exporter->SetSaveDialog([&asked](qixString&, const qixString&, const qixString&) { return ++asked, false; });
  exporter->Accept();
  EXPECT_EQ(asked, 0);
}

TEST_F(ExportWindow, TypedSizesAndTheResolution)
{
  Open();
  exporter->SetFactor(2.0f);
  using namespace Rocket::Core::Input;
  for (int key : {KI_1, KI_9, KI_2, KI_0, KI_X, KI_X, KI_1, KI_0, KI_8, KI_0}) exporter->TypeKey(key);
  EXPECT_EQ(exporter->GetTypedSize(), "1920x1080");
  EXPECT_EQ(Inner("exportsize"), "1920x1080");
  exporter->TypeKey(KI_RETURN);
  EXPECT_TRUE(exporter->GetTypedSize().empty());
  for (int i = 0; i < 9; ++i) view->Render();
  const qixRect& r = exporter->GetExportRegion();
  const qixvRect& pane = document->GetNavigator().GetViewRect();
  // 956 x 536 inside the border, unless the pane is smaller.
  EXPECT_EQ(r.right - r.left - 2 * qixvExport::kBorder, std::min(956, pane.Width() - 2 * qixvExport::kBorder));
  EXPECT_EQ(r.bottom - r.top - 2 * qixvExport::kBorder, std::min(536, pane.Height() - 2 * qixvExport::kBorder));

  // A small typed size stays 60 inside; Backspace takes the last character.
  for (int key : {KI_1, KI_0, KI_X, KI_5, KI_BACK, KI_1, KI_0, KI_RETURN}) exporter->TypeKey(key);
  for (int i = 0; i < 9; ++i) view->Render();
  EXPECT_EQ(exporter->GetExportRegion().right - exporter->GetExportRegion().left, 60 + 2 * qixvExport::kBorder);

  // The resolution is clamped to 72..4800.
  exporter->SetDpi(10000);
  EXPECT_EQ(exporter->GetDpi(), 4800);
  exporter->SetDpi(5);
  EXPECT_EQ(exporter->GetDpi(), 72);
  // Escape with nothing typed closes.
  exporter->TypeKey(KI_ESCAPE);
  EXPECT_FALSE(exporter->IsVisible());
}

TEST_F(ExportWindow, HandleDragsClampAtSixtyAndAtThePane)
{
  Open();
  const qixvRect& pane = document->GetNavigator().GetViewRect();
  Region(100, 100, 204, 154);
  const qixRect start = exporter->GetExportRegion();
  // The bottom-right handle dragged far up-left stops at 60 inside.
  exporter->DragRegion("exportresizebottomrightbound", {0, 0}, {-500, -500});
  EXPECT_EQ(exporter->GetExportRegion(), (qixRect{100, 100, 164, 164}));
  EXPECT_FALSE(exporter->IsMaximized());
  // The left handle dragged right keeps the right edge.
  Region(100, 100, 204, 154);
  exporter->DragRegion("exportresizeleftbound", {0, 0}, {500, 0});
  EXPECT_EQ(exporter->GetExportRegion(), (qixRect{start.right - 64, 100, start.right, start.bottom}));
  // The bottom-right handle past the pane shrinks the region to the edge.
  Region(100, 100, 204, 154);
  exporter->DragRegion("exportresizebottomrightbound", {0, 0}, {5000, 5000});
  EXPECT_EQ(exporter->GetExportRegion(), (qixRect{100, 100, pane.Width(), pane.Height()}));
  // The region itself moved past the edge keeps its size and stops there.
  Region(100, 100, 204, 154);
  exporter->DragRegion("exportresize", {0, 0}, {5000, 5000});
  EXPECT_EQ(exporter->GetExportRegion(),
            (qixRect{pane.Width() - 204, pane.Height() - 154, pane.Width(), pane.Height()}));
  exporter->DragRegion("exportresize", {0, 0}, {-9000, -9000});
  EXPECT_EQ(exporter->GetExportRegion(), (qixRect{0, 0, 204, 154}));
  EXPECT_EQ(exporter->GetStoredRect().right - exporter->GetStoredRect().left, 204);
}

TEST_F(ExportWindow, TheDragEventsOfAHandleResizeAndOfTheRegionMove)
{
  Open();
  Region(100, 100, 204, 154);
  auto send = [](Rocket::Core::Element* at, const char* type, int x, int y) {
    Rocket::Core::Dictionary parameters;
    parameters.Set("mouse_x", x);
    parameters.Set("mouse_y", y);
    at->DispatchEvent(type, parameters, true);
  };
  Rocket::Core::Element* handle = Element("exportresizebottomrightbound");
  send(handle, "dragstart", 300, 250);
  send(handle, "drag", 250, 220);
  send(handle, "dragend", 250, 220);
  EXPECT_EQ(exporter->GetExportRegion(), (qixRect{100, 100, 254, 224}));
  // A drag started inside the region moves it; the handle's edges are gone.
  Rocket::Core::Element* inside = Element("exportresizelarge");
  send(inside, "dragstart", 150, 150);
  send(inside, "drag", 160, 170);
  send(inside, "dragend", 160, 170);
  EXPECT_EQ(exporter->GetExportRegion(), (qixRect{110, 120, 264, 244}));
}

TEST_F(ExportWindow, ProposedNameFollowsTheExportPath)
{
  Open();
  const qixString title = MakeExportFileComponent(document->GetTitle());
  EXPECT_EQ(exporter->ProposedFileName(), title);
  app->GetSettings().SetSettingByName("md", "exportpath", qixVariant(qixString("$(slidedir)")));
  EXPECT_EQ(exporter->ProposedFileName(), (folder / title.c_str()).string());
  app->GetSettings().SetSettingByName("md", "exportpath", qixVariant(qixString("/data/out")));
  EXPECT_EQ(exporter->ProposedFileName(), "/data/out/" + title);
}

TEST_F(ExportWindow, OkWithASavedNameQueuesTheExportAndTheFileIsWritten)
{
  Open();
  Region(10, 20, 204, 154);
  exporter->SetFactor(2.0f);
  const fs::path target = folder / "region.tif";
  qixString proposed;
  exporter->SetSaveDialog([&](qixString& file, const qixString& title, const qixString& name) {
    EXPECT_EQ(title, "[ExportImage]");
    proposed = name;
    file = target.string();
    return true;
  });
  Element("ok")->Click();
  EXPECT_FALSE(exporter->IsVisible());
  EXPECT_FALSE(proposed.empty());
  ASSERT_TRUE(document->Exports().IsExporting());
  EXPECT_EQ(document->Exports().GetExportScale(), 2.0f);
  EXPECT_EQ(document->Exports().GetExportRegion(), (qixRect{10, 20, 214, 174}));
  EXPECT_EQ(document->Exports().GetExportDpi(), 300);
  for (int i = 0; i < 3000 && document->Exports().IsExporting(); ++i) view->Render();
  EXPECT_FALSE(document->Exports().IsExporting());
  // The job ended after its frame was drawn, which still showed the
  // progress window: the view asks for the frame without it.
  auto* progress = dynamic_cast<qixvProgress*>(view->GetWindowSet().Find("progress"));
  ASSERT_NE(progress, nullptr);
  EXPECT_FALSE(progress->IsVisible());
  EXPECT_TRUE(view->IsBusy());
  view->Render();
  EXPECT_FALSE(view->IsBusy());
  ASSERT_TRUE(fs::exists(target));
  std::unique_ptr<qixFileImage> written = OpenImage(target.string(), 0, qixEmptyOptions);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->GetRawPixelDimensions(), (qixSize{408, 312}));
}

TEST_F(ExportWindow, TheSlidesTabClosedUnderItClosesItAndOkExportsNothing)
{
  Open();
  ASSERT_NO_FATAL_FAILURE(CloseTheSlidesTab());
  ASSERT_FALSE(exporter->IsVisible());
  EXPECT_EQ(exporter->GetExportDocument(), nullptr);
  int asked = 0;
  exporter->SetSaveDialog([&](qixString& file, const qixString&, const qixString&) {
    file = (folder / "gone.tif").string();
    return ++asked, true;
  });
  exporter->Accept();
  EXPECT_EQ(asked, 0);
}

TEST_F(ExportWindow, TheSlidesTabClosedUnderTheReportDialogClosesItAndItStartsNoReport)
{
  auto* report = dynamic_cast<qixvExportReport*>(view->GetWindowSet().Find("exportreport"));
  ASSERT_NE(report, nullptr);
  ASSERT_TRUE(report->Open(*document));
  int asked = 0;
  report->SetSaveDialog([&](qixString& file, const qixString&, const qixString&) {
    file = (folder / "gone.pdf").string();
    return ++asked, true;
  });
  // The focus on the dialog, not in a text field (which takes every key).
  report->GetDocument()->Focus();
  ASSERT_NO_FATAL_FAILURE(CloseTheSlidesTab());
  ASSERT_FALSE(report->IsVisible());
  EXPECT_EQ(report->GetReportDocument(), nullptr);
  EXPECT_FALSE(report->StartExport());
  EXPECT_EQ(asked, 0);
}

TEST_F(ExportWindow, ASlideThatDeniesExportsDoesNotOpenIt)
{
  document->GetImage(false)->SetMetadata(qixImageKeys::DenyCopyAndExport, qixVariant(true));
  document->Exports().ExportImage("", false);
  EXPECT_FALSE(exporter->IsVisible());
}

}  // namespace
