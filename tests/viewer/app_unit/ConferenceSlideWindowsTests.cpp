// A conference pane in a view on the CPU device, with the program's own
// windows: when the slide shown inside the conference changes (the next
// slide handed over, a failed load, the conference opening another image),
// the windows that show the slide let the old one go before it is deleted
// and show the new one in the same frame, as when the user switches tabs.
#include "image/qixImageFormatRegistry.h"
#include "rocket/Controls/ElementFormControl.h"
#include "rocket/Core/ElementDocument.h"
#include "tests/common/TestData.h"
#include "tests/viewer/app_unit/PlainViewTest.h"
#include "tests/viewer/support/CpuViewTestSupport.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/app/qixvView.h"
#include "viewer/documents/qixvConferenceDocument.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/gui/qixvTab.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"
#include "viewer/tools/qixvCountTracker.h"
#include "viewer/windows/qixvAnnotationList.h"
#include "viewer/windows/qixvImageControls.h"
#include "viewer/windows/qixvInfo.h"
#include "viewer/windows/qixvSlideImage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1000, kHeight = 800;

class ConferenceSlideWindows : public qixvtest::PlainViewTest {
 protected:
  ConferenceSlideWindows() : PlainViewTest({kWidth, kHeight}) {}
  void SetUp() override
  {
    qixvtest::SettingsTest::SetUp();
    sample = qixtest::TestDataDir() / "tiff/pyramidal/pathml-small_HE_levels.tiff";
    if (qixtest::TestDataDir().empty() || !fs::exists(sample)) GTEST_SKIP() << "sample slide absent";
    qixvtest::LinkResources(qixvtest::FreshTestFolder("conference-slide-windows-"));
    ASSERT_NO_FATAL_FAILURE(qixvtest::StartApp(system, app));
    MakeView();
    tab = view->GetTabSet().GetCurrentTab();
    ASSERT_NE(tab, nullptr);
    auto made = std::make_unique<qixvConferenceDocument>(tab, &app->GetServices(), nullptr, "c-1", "", nullptr);
    conference = made.get();
    tab->SetPaneDocument(0, false, false, std::move(made), false);
    for (const char* name : {"imagecontrols", "annotationlist", "info", "slideimage", "counttracker", "tma"})
      view->GetWindowSet().ShowByName(name, 1);
    controls = dynamic_cast<qixvImageControls*>(view->GetWindowSet().Find("imagecontrols"));
    list = dynamic_cast<qixvAnnotationList*>(view->GetWindowSet().Find("annotationlist"));
    info = dynamic_cast<qixvInfo*>(view->GetWindowSet().Find("info"));
    picture = dynamic_cast<qixvSlideImage*>(view->GetWindowSet().Find("slideimage"));
    ASSERT_TRUE(controls != nullptr && list != nullptr && info != nullptr && picture != nullptr);
  }
  // The conference opens its image: the loader of the slide becomes the
  // shown document, and the old slide goes.
  void OpenInConference() { conference->SetWrappedDocument(tab->OpenImage(qixString(sample.string()), nullptr)); }
  // A slide handed to the conference between frames, as the container
  // hands a loaded one over.
  qixvImageDocument* HandOver()
  {
    std::unique_ptr<qixFileImage> image = OpenImage(qixString(sample.string()));
    if (image == nullptr) return nullptr;
    auto made = std::make_unique<qixvImageDocument>(std::move(image), app->GetServices(), nullptr, *tab,
                                                    device.GetPixelFormat());
    qixvImageDocument* shown = made.get();
    tab->ReplaceDocument(0, std::move(made), false);
    return shown;
  }
  // Frames until the conference shows a slide set up for drawing and the
  // image controls have it (60 s at most): that slide, or null.
  qixvImageDocument* DrawUntilShown()
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      view->Render();
      auto* shown = dynamic_cast<qixvImageDocument*>(conference->GetWrappedDocument());
      if (shown != nullptr && shown->GetRenderState() != nullptr && controls->GetRenderState() == shown->GetRenderState())
        return shown;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return nullptr;
  }
  // What the rest of the frame does with the windows after the tab's
  // panes were drawn, and the user moving a slider.
  void UseTheWindows()
  {
    view->GetWindowSet().Update(device);
    Rocket::Core::Element* slider = controls->GetDocument()->GetElementById("brightnessslider");
    ASSERT_NE(slider, nullptr);
    if (auto* control = dynamic_cast<Rocket::Controls::ElementFormControl*>(slider)) control->SetValue("150");
    Rocket::Core::Dictionary parameters;
    parameters.Set("value", Rocket::Core::String("150"));
    slider->DispatchEvent("change", parameters);
  }
  void ExpectTheWindowsShow(qixvImageDocument* shown)
  {
    EXPECT_EQ(controls->GetRenderState(), shown != nullptr ? shown->GetRenderState() : nullptr);
    EXPECT_EQ(list->GetListedDocument(), shown);
    EXPECT_EQ(info->GetShownImage(), shown != nullptr ? shown->GetImage(true) : nullptr);
    EXPECT_EQ(picture->GetImage(), shown != nullptr ? shown->GetImage(true) : nullptr);
  }

  fs::path sample;
  qixvTab* tab = nullptr;
  qixvConferenceDocument* conference = nullptr;
  qixvImageControls* controls = nullptr;
  qixvAnnotationList* list = nullptr;
  qixvInfo* info = nullptr;
  qixvSlideImage* picture = nullptr;
};

TEST_F(ConferenceSlideWindows, TheWindowsLetTheOldSlideGoAndShowTheNextOne)
{
  OpenInConference();
  qixvImageDocument* first = DrawUntilShown();
  ASSERT_NE(first, nullptr);
  view->Render();
  ExpectTheWindowsShow(first);
  qixvToolManager* tools = view->GetToolSet().GetTools();
  ASSERT_NE(tools, nullptr);
  // Cores of the first slide chosen in the TMA mode.
  tools->subRegions.Replace(*tools, {{0, 0, 100, 100}, {100, 0, 200, 100}}, false);

  // The conference moves on to its next image: the first slide goes.
  OpenInConference();
  ASSERT_NO_FATAL_FAILURE(UseTheWindows());
  ExpectTheWindowsShow(nullptr);
  EXPECT_TRUE(tools->subRegions.GetRegions().empty()) << "the first slide's cores went with it";
  qixvImageDocument* second = DrawUntilShown();
  ASSERT_NE(second, nullptr);
  view->Render();
  ExpectTheWindowsShow(second);

  // A slide handed over between frames is shown before its first frame and
  // set up in it: the windows take it then.
  qixvImageDocument* third = HandOver();
  ASSERT_NE(third, nullptr);
  ASSERT_NO_FATAL_FAILURE(UseTheWindows());
  EXPECT_EQ(list->GetListedDocument(), third) << "shown in the frame it came";
  EXPECT_EQ(picture->GetImage(), third->GetImage(true));
  EXPECT_EQ(DrawUntilShown(), third);
  ExpectTheWindowsShow(third);

  // A load that fails leaves an empty document inside the conference.
  tab->ShowPaneError(0, {"[CantOpen|x]", true});
  ASSERT_NO_FATAL_FAILURE(UseTheWindows());
  ExpectTheWindowsShow(nullptr);
  view->Render();
  ExpectTheWindowsShow(nullptr);
  EXPECT_EQ(tab->GetDocument(0), conference);
  EXPECT_EQ(view->GetWindowSet().GetCurrentDocument(), conference);
}

}  // namespace
