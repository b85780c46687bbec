// The image-controls window in a view over a copy of a sample slide (CPU
// device, the program's own document, styles and texts): categories,
// sliders into the render state, the presenter's lock-out (in a conference
// pane too), the look-up table's limits, remembering by bit depth and
// resetting, and the rows of the multi-channel pages.
#include "formats/czi/qixCziImage.h"
#include "formats/czi/qixCziLayerImage.h"
#include "foundation/qixCriticalSection.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "image/qixMultiSpectralImage.h"
#include "image/qixRawBufferImage.h"
#include "rocket/Controls/ElementFormControl.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/style/Property.h"
#include "tests/common/TestData.h"
#include "tests/viewer/app_unit/PlainViewTest.h"
#include "tests/viewer/support/CpuViewTestSupport.h"
#include "tests/viewer/tools/GraphTestSupport.h"
#include "viewer/app/qixvCommandRunner.h"
#include "viewer/app/qixvView.h"
#include "viewer/documents/qixvConferenceDocument.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/render/qixvImageControlsState.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"
#include "viewer/render/qixvTileRenderState.h"
#include "viewer/tools/qixvGraph.h"
#include "viewer/tools/qixvGraphLoader.h"
#include "viewer/tools/qixvLutControlLine.h"
#include "viewer/tools/qixvViewGraphs.h"
#include "viewer/windows/qixvImageControls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kControlsWidth = 1000, kControlsHeight = 800;

class ImageControlsTest : public qixvtest::PlainViewTest {
 protected:
  ImageControlsTest() : PlainViewTest({kControlsWidth, kControlsHeight}) {}

  // A view over a copy of the sample; false (and skipped) when absent.
  bool Open(const char* relative, const char* resetOption = "noreset")
  {
    const fs::path sample = qixtest::TestDataDir() / relative;
    if (qixtest::TestDataDir().empty() || !fs::exists(sample)) return false;
    // A format this build does not read is skipped at once.
    try {
      if (!OpenImage(qixString(sample.string()))) return false;
    } catch (const std::exception&) {
      return false;
    }
    const fs::path folder = qixvtest::FreshTestFolder("image-controls-");
    qixvtest::LinkResources(folder);
    slide = folder / sample.filename();
    fs::copy_file(sample, slide);
    // A slide whose pixels lie in a folder beside it ("_name_") takes it.
    const fs::path pixels = sample.parent_path() / ("_" + sample.stem().string() + "_");
    if (fs::is_directory(pixels)) fs::copy(pixels, folder / pixels.filename(), fs::copy_options::recursive);
    qixvtest::StartApp(system, app);
    if (HasFatalFailure()) return false;
    app->GetSettings().SetSetting(40, qixVariant(qixString(resetOption)));
    qixvImageControls::StartNewRun();
    MakeView();
    controls = dynamic_cast<qixvImageControls*>(view->GetWindowSet().Find("imagecontrols"));
    EXPECT_NE(controls, nullptr);
    if (!OpenSlide(slide)) return false;
    controls->Show(1, false, false);
    Frames(2);
    return true;
  }
  // Opens the slide in a new tab and hands it to the window; false when
  // no new image document came (a format this build does not read).
  bool OpenSlide(const fs::path& path)
  {
    qixvImageDocument* before = document;
    runner.Queue("-open \"" + path.string() + "\"");
    // The frames until the new document shows, or 200 frames after the
    // command ran without one.
    for (int i = 0, idle = 0; i < 3000 && idle < 200 && (!runner.IsEmpty() || document == before || document == nullptr);
         ++i) {
      idle += runner.IsEmpty() ? 1 : 0;
      runner.Step(*view->GetCommandTarget());
      view->Render();
      document = dynamic_cast<qixvImageDocument*>(view->GetActiveDocument());
    }
    if (document == nullptr || document == before) return false;
    controls->SetDocument(document);
    return true;
  }
  void Frames(int n)
  {
    for (int i = 0; i < n; ++i) view->Render();
  }
  // Frames until the window has its histogram, for at most 60 s.
  bool WaitForHistogram(std::int32_t index = -1)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (controls->GetHistogram(index) == nullptr) {
      if (std::chrono::steady_clock::now() > end) return false;
      Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  Rocket::Core::Element* Find(const char* id) const { return controls->GetDocument()->GetElementById(id); }
  qixString Text(const char* id) const { return Find(id)->GetInnerRML(); }
  bool Shown(const char* id) const
  {
    const Rocket::Core::Property* display = Find(id)->GetProperty("display");
    return display == nullptr || !display->IsKeyword("none");
  }
  // The user moves a control to a value.
  void Change(const char* id, const qixString& value)
  {
    Rocket::Core::Element* element = Find(id);
    ASSERT_NE(element, nullptr) << id;
    if (auto* control = dynamic_cast<Rocket::Controls::ElementFormControl*>(element)) control->SetValue(value);
    Rocket::Core::Dictionary parameters;
    parameters.Set("value", Rocket::Core::String(value));
    element->DispatchEvent("change", parameters);
  }
  void Click(const char* id)
  {
    Rocket::Core::Dictionary parameters;
    parameters.Set("button", 0);
    Find(id)->DispatchEvent("click", parameters);
  }
  std::vector<qixString> Categories() const
  {
    std::vector<qixString> ids;
    for (Rocket::Core::Element* element : controls->GetCategoryElements()) ids.push_back(element->GetId());
    return ids;
  }
  qixvTileRenderState& State() { return *document->GetRenderState(); }
  qixVariant Setting(const qixString& key) const
  {
    return app->GetSettings().GetSettingByName("windows\\imagecontrols", key, qixVariant());
  }

  // Every control row of every page, the levels pane closed and (withPane)
  // open: the label, the slider and the value lie on their row's line,
  // apart from every other row's, inside the window and clear of the
  // category list (boxes from the engine's layout).
  void ExpectRowsApart(bool withPane = true)
  {
    Rocket::Core::ElementDocument* page = controls->GetDocument();
    using Box = Rocket::Core::Box;
    struct Rect {
      float left, top, right, bottom;
    };
    const auto rect = [](Rocket::Core::Element* e) {
      const Rocket::Core::Vector2f at = e->GetAbsoluteOffset(Box::BORDER), size = e->GetBox().GetSize(Box::BORDER);
      return Rect{at.x, at.y, at.x + size.x, at.y + size.y};
    };
    const auto apart = [](const Rect& a, const Rect& b) {
      return a.right <= b.left + 0.5f || b.right <= a.left + 0.5f || a.bottom <= b.top + 0.5f || b.bottom <= a.top + 0.5f;
    };
    const auto displayed = [](Rocket::Core::Element* e) {
      for (; e != nullptr; e = e->GetParentNode()) {
        const Rocket::Core::Property* display = e->GetProperty("display");
        if (display != nullptr && display->IsKeyword("none")) return false;
      }
      return true;
    };
    const std::vector<qixString> categories = Categories();
    for (const bool open : {false, true}) {
      if (open && !withPane) break;
      if (Shown("lutcontrols") != open) Click("imagecontrolsexpander");
      for (const qixString& category : categories) {
        SCOPED_TRACE(category + (open ? ", levels open" : ", levels closed"));
        controls->SelectCategory(category);
        Frames(1);
        page->UpdateLayout();
        const Rect window = rect(page);
        const Rect list = rect(Find("categoryListContainer"));
        std::vector<Rocket::Core::Element*> rows;
        page->GetElementsByClassName(rows, "icRow");
        // Every label, slider and value of the page's rows, each on its
        // row's line.
        std::vector<std::pair<Rocket::Core::Element*, Rect>> parts;
        int checked = 0;
        for (Rocket::Core::Element* row : rows) {
          if (!displayed(row)) continue;
          ASSERT_EQ(row->GetNumChildren(), 3) << row->GetId();
          const Rect line = rect(row);
          for (int i = 0; i < row->GetNumChildren(); ++i) {
            Rocket::Core::Element* part = row->GetChild(i);
            const Rect r = rect(part);
            EXPECT_GE(r.top, line.top - 0.5f) << part->GetId() << " off its row";
            EXPECT_LE(r.bottom, line.bottom + 0.5f) << part->GetId() << " off its row";
            EXPECT_LE(r.right, window.right + 0.5f) << part->GetId();
            EXPECT_GT(r.right - r.left, 1.0f) << part->GetId();
            EXPECT_TRUE(apart(r, list)) << part->GetId() << " under the list";
            parts.emplace_back(part, r);
          }
          ++checked;
        }
        for (std::size_t a = 0; a < parts.size(); ++a)
          for (std::size_t b = a + 1; b < parts.size(); ++b)
            EXPECT_TRUE(apart(parts[a].second, parts[b].second))
                << parts[a].first->GetId() << " over " << parts[b].first->GetId();
        EXPECT_GE(checked, 2);
        if (open) {
          EXPECT_TRUE(apart(rect(Find("luttools")), list));
        }
      }
    }
  }

  fs::path slide;
  qixvCommandRunner runner;
  qixvImageDocument* document = nullptr;
  qixvImageControls* controls = nullptr;
};

}  // namespace

TEST_F(ImageControlsTest, PlainSlideSlidersWriteTheRenderState)
{
  if (!Open("svs/CMU-1-Small-Region.svs")) GTEST_SKIP() << "sample slide absent";
  EXPECT_EQ(Categories(), std::vector<qixString>{"lutCommon"});
  EXPECT_FALSE(Shown("categoryListContainer"));
  EXPECT_TRUE(Shown("imagepresent"));
  EXPECT_TRUE(Shown("commoncontrolgroup"));
  EXPECT_TRUE(Shown("imagecontrolsexpander"));
  EXPECT_FALSE(Shown("noimage"));

  struct Case {
    const char* slider;
    const char* position;
    const char* value;
    float expected;
  };
  const Case cases[] = {{"brightnessslider", "100", "100%", 0.0f},
                        {"brightnessslider", "150", "150%", 0.5f},
                        {"gammaslider", "14", "1.4", 1.4f},
                        {"contrastslider", "80", "80%", 0.8f},
                        {"redslider", "120", "120%", 1.2f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slider + qixString(" ") + c.position);
    Change(c.slider, c.position);
    const qixString name = qixString(c.slider).substr(0, std::strlen(c.slider) - 6);
    EXPECT_EQ(Text((name + "value").c_str()), c.value);
    qixScopedLock lock(State().GetLock());
    EXPECT_FLOAT_EQ(State().GetValueByName(name), c.expected);
  }

  // A presenter drives the view: a moved slider snaps back.
  document->GetNavigator().SetLocked(true);
  Change("brightnessslider", "190");
  {
    qixScopedLock lock(State().GetLock());
    EXPECT_FLOAT_EQ(State().parameters.brightness, 0.5f);
  }
  EXPECT_EQ(GetFormControlValue(Find("brightnessslider")), "150");
  document->GetNavigator().SetLocked(false);

  // Someone else changes the state: the next frame shows it.
  {
    qixScopedLock lock(State().GetLock());
    State().parameters.contrast = 1.5f;
    State().MarkChanged();
  }
  Frames(1);
  EXPECT_EQ(GetFormControlValue(Find("contrastslider")), "150");
}

TEST_F(ImageControlsTest, ChannelsGetCategoriesSwitchesAndWavelength)
{
  // Two fluorescence channels of 8 bits.
  if (!Open("czi/aicspylibczi/tiles.czi")) GTEST_SKIP() << "sample slide absent";
  const std::vector<qixString> categories = Categories();
  ASSERT_EQ(categories.size(), 3u);
  EXPECT_EQ(categories[0], "lutCommon");
  EXPECT_TRUE(Shown("categoryListContainer"));
  for (std::size_t k = 1; k < categories.size(); ++k)
    EXPECT_NE(controls->GetSwitchUpdater().Find(categories[k] + "_checkbox"), nullptr) << categories[k];

  controls->SelectCategory(categories[2]);
  EXPECT_EQ(controls->GetCurrentIndex(), 1);
  EXPECT_TRUE(Shown("subimagecontrolgroup"));
  EXPECT_FALSE(Shown("commoncontrolgroup"));
  Change("wavelengthslider", "379");
  // The English text of "[ImageControlsWavelengthOff]".
  EXPECT_EQ(Text("wavelengthvalue"), "Off");
  {
    qixScopedLock lock(State().GetLock());
    EXPECT_EQ(State().subImages[1].wavelength, 0.0f);
  }
  Change("intensityslider", "50");
  {
    qixScopedLock lock(State().GetLock());
    EXPECT_FLOAT_EQ(State().subImages[1].intensity, 0.5f);
  }
  // A channel's switch turns it off.
  controls->OnSettingCheckboxChanged(categories[1] + "_checkbox", false);
  {
    qixScopedLock lock(State().GetLock());
    EXPECT_FALSE(State().subImages[0].enabled);
  }
  // Reset all switches every channel on and stores the defaults.
  Click("resetallbutton");
  {
    qixScopedLock lock(State().GetLock());
    EXPECT_TRUE(State().subImages[0].enabled);
    EXPECT_FLOAT_EQ(State().subImages[1].intensity, State().subImages[1].defaultIntensity);
  }
  EXPECT_FALSE(Setting("intensity-" + categories[2].substr(3)).IsNull());
}

TEST_F(ImageControlsTest, LongChannelTitlesAreCutAtCharacterBoundaries)
{
  EXPECT_EQ(qixvImageControls::CutUtf8("abcdefghijklmnop", 14), "abcdefghijklmn");
  // "é" is two bytes at 13 and 14: the cut leaves it out whole.
  EXPECT_EQ(qixvImageControls::CutUtf8("abcdefghijklm\xC3\xA9xyz", 14), "abcdefghijklm");
  EXPECT_EQ(qixvImageControls::CutUtf8("short", 14), "short");
}

TEST_F(ImageControlsTest, LookUpTableLimits)
{
  if (!Open("svs/CMU-1-Small-Region.svs")) GTEST_SKIP() << "sample slide absent";
  // Before the histogram arrives the reset changes nothing.
  if (controls->GetHistogram(-1) == nullptr) {
    controls->SetLut(20, 100, 8, true);
    Click("resetlutbutton");
    EXPECT_EQ(controls->GetLutLow(), 20);
    EXPECT_EQ(controls->GetLutHigh(), 100);
  }
  ASSERT_TRUE(WaitForHistogram());
  // Handle widths: 0, 1 and 254 for the full range at 8 and 16 bits.
  for (const int bits : {8, 16}) {
    SCOPED_TRACE(bits);
    controls->SetLut(0, (1 << bits) - 1, bits, true);
    EXPECT_FLOAT_EQ(qixvGui::PropertyNumber(Find("luttoolleftline"), "width"), 0.0f);
    EXPECT_FLOAT_EQ(qixvGui::PropertyNumber(Find("luttoolrightline"), "width"), 1.0f);
    EXPECT_FLOAT_EQ(qixvGui::PropertyNumber(Find("luttooloverlay"), "width"), 254.0f);
  }
  controls->SetLut(0, 255, 8, true);
  // Typed limits beyond the range.
  dynamic_cast<Rocket::Controls::ElementFormControl*>(Find("lutvallow"))->SetValue("300");
  Change("lutvalhigh", "200");
  EXPECT_EQ(controls->GetLutLow(), 254);
  EXPECT_EQ(controls->GetLutHigh(), 255);
  {
    qixScopedLock lock(State().GetLock());
    EXPECT_EQ(State().parameters.low, 254);
    EXPECT_EQ(State().parameters.high, 255);
  }
  // Stretch: the levels present in the histogram.
  qixvHistogram* histogram = controls->GetHistogram(-1);
  histogram->firstUsedColumn = 10 * histogram->GetScale();
  histogram->lastUsedColumn = 200 * histogram->GetScale();
  Click("stretchlutbutton");
  EXPECT_EQ(controls->GetLutLow(), 10);
  EXPECT_EQ(controls->GetLutHigh(), 200);
  Click("resetlutbutton");
  EXPECT_EQ(controls->GetLutLow(), 0);
  EXPECT_EQ(controls->GetLutHigh(), 255);
  // The control line arrives as "custom://lutcontrolline".
  for (int i = 0; i < 2000 && controls->GetControlLine() == nullptr; ++i) {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_NE(controls->GetControlLine(), nullptr);
  EXPECT_NE(Find("lutcontrollineoverlay")->GetInnerRML().find("custom://lutcontrolline"), qixString::npos);
  const qixString graph = Find("lutgraph")->GetInnerRML();
  EXPECT_NE(graph.find("256.000000"), qixString::npos) << graph;
  EXPECT_NE(graph.find("225.000000"), qixString::npos) << graph;
}

// The window's height follows what it shows: the levels toggle below the
// sliders, then the opened pane with the graph that arrives later, lie
// inside the window; the pane stands right of the sliders, and the right
// handle at the graph's right edge.
TEST_F(ImageControlsTest, TheWindowHoldsTheLevelsPaneAndItsGraph)
{
  if (!Open("svs/CMU-1-Small-Region.svs")) GTEST_SKIP() << "sample slide absent";
  Rocket::Core::ElementDocument* document = controls->GetDocument();
  const auto bottom = [](Rocket::Core::Element* element) {
    return element->GetAbsoluteOffset(Rocket::Core::Box::BORDER).y +
           element->GetBox().GetSize(Rocket::Core::Box::BORDER).y;
  };
  const auto inside = [&](const char* id) {
    document->UpdateLayout();
    Rocket::Core::Element* content = controls->GetContent();
    return bottom(Find(id)) <= bottom(content) + 0.5f && bottom(content) <= bottom(document) + 0.5f;
  };
  EXPECT_TRUE(inside("imagecontrolsexpander"));
  const float closedWidth = document->GetBox().GetSize(Rocket::Core::Box::BORDER).x;
  Click("imagecontrolsexpander");
  ASSERT_TRUE(WaitForHistogram());
  Frames(2);
  ASSERT_TRUE(Shown("lut"));
  EXPECT_TRUE(inside("luttools"));
  EXPECT_TRUE(inside("lutinputs"));
  Rocket::Core::Element* tools = Find("luttools");
  // The open pane stands right of the sliders, beside them, and the window
  // widens by it.
  Rocket::Core::Element* slider = Find("gammaslider");
  EXPECT_GE(tools->GetAbsoluteOffset(Rocket::Core::Box::BORDER).x,
            slider->GetAbsoluteOffset(Rocket::Core::Box::BORDER).x + slider->GetBox().GetSize(Rocket::Core::Box::BORDER).x);
  EXPECT_LT(tools->GetAbsoluteOffset(Rocket::Core::Box::BORDER).y, Find("imagecontrolsexpander")->GetAbsoluteOffset(Rocket::Core::Box::BORDER).y);
  EXPECT_NEAR(document->GetBox().GetSize(Rocket::Core::Box::BORDER).x - closedWidth, 297.0f, 1.0f);
  Rocket::Core::Element* right = Find("luttoolrightline");
  EXPECT_NEAR(right->GetAbsoluteOffset(Rocket::Core::Box::BORDER).y, tools->GetAbsoluteOffset(Rocket::Core::Box::BORDER).y, 0.5f);
  EXPECT_NEAR(right->GetAbsoluteOffset(Rocket::Core::Box::BORDER).x + right->GetBox().GetSize(Rocket::Core::Box::BORDER).x,
              tools->GetAbsoluteOffset(Rocket::Core::Box::BORDER).x + tools->GetBox().GetSize(Rocket::Core::Box::BORDER).x, 0.5f);
}

// The idle main loop draws only while the view is busy: the view stays
// busy until the histogram made on the graph thread is in the window and
// the grown window is laid out.
TEST_F(ImageControlsTest, TheViewDrawsUntilTheHistogramIsShown)
{
  if (!Open("svs/CMU-1-Small-Region.svs")) GTEST_SKIP() << "sample slide absent";
  Click("imagecontrolsexpander");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (view->IsBusy() && std::chrono::steady_clock::now() < end);
  EXPECT_FALSE(view->IsBusy());
  EXPECT_NE(controls->GetHistogram(-1), nullptr);
  EXPECT_TRUE(Shown("lut"));
}

// After Stretch the idle main loop draws until the pane shows it: the frame
// that refreshes the value labels is followed by the frames that lay them
// out and take the new control line. (The labels stayed blank and the old
// line stayed up until the pointer moved.)
TEST_F(ImageControlsTest, TheViewDrawsUntilAStretchIsShown)
{
  if (!Open("svs/CMU-1-Small-Region.svs")) GTEST_SKIP() << "sample slide absent";
  Click("imagecontrolsexpander");
  const auto settle = [&] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
      Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (view->IsBusy() && std::chrono::steady_clock::now() < end);
    return !view->IsBusy();
  };
  ASSERT_TRUE(settle());
  ASSERT_NE(controls->GetHistogram(-1), nullptr);
  const qixvLutControlLineTexture* before = controls->GetControlLine();
  Click("stretchlutbutton");
  ASSERT_NE(controls->GetLutLow(), 0) << "the sample's stretch changes nothing";
  Frames(1);  // the frame the click is drawn in: the sliders are refreshed
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (controls->IsDrawingControlLine() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(view->IsBusy()) << "the refreshed labels are not laid out and drawn";
  ASSERT_TRUE(settle());
  EXPECT_NE(controls->GetControlLine(), before) << "the stretched control line was not taken";
}

// A hidden window neither has histograms made nor asks for frames (after
// every open the graph thread read the slide for it, and the view drew
// until it was done); once shown it has them made and takes them in the
// frames after.
TEST_F(ImageControlsTest, AHiddenWindowHasItsHistogramMadeOnlyOnceShown)
{
  if (!Open("svs/CMU-1-Small-Region.svs")) GTEST_SKIP() << "sample slide absent";
  Click("imagecontrolsexpander");
  ASSERT_TRUE(WaitForHistogram());
  controls->Show(qixvGuiDocument::kHide, false, false);
  ASSERT_TRUE(OpenSlide(slide));
  qixvGraphLoader* loader = view->GetGraphLoader();
  ASSERT_NE(loader, nullptr);
  EXPECT_TRUE(loader->IsIdle());
  EXPECT_FALSE(controls->NeedsFrames());
  Frames(3);
  EXPECT_TRUE(loader->IsIdle());
  EXPECT_FALSE(controls->NeedsFrames());
  EXPECT_EQ(controls->GetHistogram(-1), nullptr);

  controls->Show(1, false, false);
  EXPECT_TRUE(controls->NeedsFrames());
  ASSERT_TRUE(WaitForHistogram());
  Frames(2);
  EXPECT_FALSE(controls->NeedsFrames());
  EXPECT_TRUE(Shown("lut"));
}

TEST_F(ImageControlsTest, RememberedGammaFollowsItsDefault)
{
  if (!Open("svs/CMU-1-Small-Region.svs")) GTEST_SKIP() << "sample slide absent";
  float defaultGamma = 0.0f;
  {
    qixScopedLock lock(State().GetLock());
    defaultGamma = State().useColorProfile && document->GetImage(false)->GetMetadata(qixImageKeys::ColorProfileSource).IsNull() == false
                       ? 1.0f
                       : State().parameters.defaultGamma;
  }
  Change("gammaslider", "14");
  const qixString key = FormatString("gamma(%f)", static_cast<double>(defaultGamma));
  EXPECT_FLOAT_EQ(Setting(key).GetFloat(), 1.4f);
  // Ratios beyond 0..1 are limited.
  app->GetSettings().SetSettingByName("windows\\imagecontrols", "lutmaxratio(8)", qixVariant(1.5f));
  app->GetSettings().SetSettingByName("windows\\imagecontrols", "lutminratio(8)", qixVariant(-0.2f));
  // The next image of that default starts at the remembered gamma.
  ASSERT_TRUE(OpenSlide(slide));
  {
    qixScopedLock lock(State().GetLock());
    EXPECT_FLOAT_EQ(State().parameters.gamma, 1.4f);
    EXPECT_EQ(State().parameters.low, 0);
    EXPECT_EQ(State().parameters.high, 255);
  }
}

TEST_F(ImageControlsTest, OnFileCloseRestoresNothing)
{
  if (!Open("svs/CMU-1-Small-Region.svs", "onfileclose")) GTEST_SKIP() << "sample slide absent";
  Change("gammaslider", "20");
  ASSERT_TRUE(OpenSlide(slide));
  qixScopedLock lock(State().GetLock());
  EXPECT_FLOAT_EQ(State().parameters.gamma, 1.0f);
}

// End to end on the sample: gamma, brightness and contrast set through the
// sliders change the pixels the view shows exactly as the render state's
// look-up table maps OpenSlide's level-0 pixels (numpy, graph_oracle.py),
// within one level over a 512 x 512 region at scale 1.
TEST_F(ImageControlsTest, SlidersMapTheShownPixelsThroughTheRenderStatesTable)
{
  if (!Open("svs/CMU-1-Small-Region.svs")) GTEST_SKIP() << "sample slide absent";
  if (std::system("/usr/bin/python3 -c 'import openslide, numpy' > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-openslide or numpy missing";
  Change("gammaslider", "14");
  Change("brightnessslider", "112");
  Change("contrastslider", "130");
  controls->Show(0, false, false);
  document->MoveTo(qixPosition(0.0f, 0.0f, 1.0f), 0);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  Frames(2);
  while (!document->IsSettled() && std::chrono::steady_clock::now() < end) {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(document->IsSettled());
  Frames(2);
  ASSERT_EQ(document->GetViewPosition().scale, 1.0f);

  // The table the renderer applies, as the oracle reads it: red, green and
  // blue lines of 256 levels.
  const fs::path folder = slide.parent_path();
  const fs::path table = folder / "table.txt";
  {
    qixScopedLock lock(State().GetLock());
    EXPECT_FLOAT_EQ(State().parameters.gamma, 1.4f);
    EXPECT_FLOAT_EQ(State().parameters.brightness, 0.12f);
    EXPECT_FLOAT_EQ(State().parameters.contrast, 1.3f);
    State().UpdateLut();
    const qixLut& lut = State().lut;
    ASSERT_EQ(lut.GetEntries(), 256u);
    ASSERT_EQ(lut.GetOutputBytes(), 1);
    // The settings move mid-grey far from where it was.
    EXPECT_GT(std::abs(lut.GetGreen().GetData()[128] - 128), 20);
    std::ofstream out(table);
    for (const qixBuffer* channel : {&lut.GetRed(), &lut.GetGreen(), &lut.GetBlue()}) {
      for (int i = 0; i < 256; ++i) out << static_cast<int>(channel->GetData()[i]) << (i < 255 ? " " : "\n");
    }
  }

  // A 512 x 512 square of the frame clear of the label picture (top left),
  // the magnifier (top right) and the map (bottom right); the slide's
  // reference square about the place expected there (the pane fills the
  // view under the toolbar and the tab strip, the slide's centre in its
  // middle), with a margin for the pane's exact place.
  constexpr int kSide = 512, kMargin = 48;
  const std::unique_ptr<qixRawBufferImage> frame = device.ReadBack({});
  const int frameLeft = 150, frameTop = 215;
  const qixSize size = document->GetImage(false)->GetRawPixelDimensions();
  const int paneX = kControlsWidth / 2, paneY = kControlsHeight / 2;
  const int expectedX = static_cast<int>(std::lround(size.width / 2.0)) - (paneX - frameLeft);
  const int expectedY = static_cast<int>(std::lround(size.height / 2.0)) - (paneY - frameTop);
  const int refLeft = expectedX - kMargin, refTop = expectedY - kMargin, refSide = kSide + 2 * kMargin;
  const fs::path raw = folder / "mapped.rgb";
  const std::string command = "/usr/bin/python3 '" + (fs::path(QIX_TEST_SOURCE_DIR) / "tests/viewer/tools/graph_oracle.py").string() +
                              "' '" + slide.string() + "' '" + raw.string() + "' lut " + std::to_string(refLeft) + " " +
                              std::to_string(refTop) + " " + std::to_string(refSide) + " " + std::to_string(refSide) +
                              " 0 0 0 '" + table.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::uint8_t> reference(static_cast<std::size_t>(refSide) * refSide * 3);
  {
    std::ifstream in(raw, std::ios::binary);
    in.read(reinterpret_cast<char*>(reference.data()), static_cast<std::streamsize>(reference.size()));
    ASSERT_EQ(in.gcount(), static_cast<std::streamsize>(reference.size()));
  }
  const auto worstAt = [&](int dx, int dy, int step) {
    int worst = 0;
    for (int y = 0; y < kSide; y += step)
      for (int x = 0; x < kSide; x += step) {
        const std::uint8_t* shown = frame->GetPixelAddress({frameLeft + x, frameTop + y}, true);
        const std::uint8_t* ref = &reference[(static_cast<std::size_t>(y + dy) * refSide + x + dx) * 3];
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(shown[c] - ref[c]));
      }
    return worst;
  };
  // Where the pane puts the slide: the offset that matches a sparse grid
  // best, then every pixel there.
  int bestX = 0, bestY = 0, best = 256;
  for (int dy = 0; dy <= 2 * kMargin; ++dy)
    for (int dx = 0; dx <= 2 * kMargin; ++dx) {
      const int worst = worstAt(dx, dy, 16);
      if (worst < best) best = worst, bestX = dx, bestY = dy;
    }
  const int worst = worstAt(bestX, bestY, 1);
  EXPECT_LE(worst, 1) << "at offset " << bestX - kMargin << ", " << bestY - kMargin;
  std::printf("shown against the mapped reference: offset %d, %d, largest difference %d\n", bestX - kMargin,
              bestY - kMargin, worst);
}

// The two-channel 16-bit VSI keeps its rows apart. Its limits, of the
// whole image and of a channel, are remembered per bit depth: a window
// stretched on it reaches the next 16-bit image, while an 8-bit one with a
// channel of the same name starts at its full range (the VSI is a
// fluorescence slide: its whole-image keys carry "(fluorescence)"); the
// unkeyed ratios an earlier version wrote are not read.
TEST_F(ImageControlsTest, TheVsiKeepsItsRowsApartAndItsStretchIsRememberedForItsDepthOnly)
{
  if (!Open("vsi/vsi-ets-test-jpg2k.vsi")) GTEST_SKIP() << "sample slide absent or not read";
  ASSERT_EQ(Categories(), (std::vector<qixString>{"lutCommon", "lutC405", "lutC488"}));
  ExpectRowsApart();
  {
    qixScopedLock lock(State().GetLock());
    ASSERT_EQ(State().parameters.inputBits, 16);
    ASSERT_EQ(State().GetSubImageName(0), "C405");
  }
  app->GetSettings().SetSettingByName("windows\\imagecontrols", "lutminratio", qixVariant(0.5f));
  app->GetSettings().SetSettingByName("windows\\imagecontrols", "lutmaxratio", qixVariant(0.03f));
  std::int32_t stretched[2][2] = {};  // whole image, channel C405: low, high
  const qixString categories[] = {"lutCommon", "lutC405"};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(categories[k]);
    controls->SelectCategory(categories[k]);
    ASSERT_TRUE(WaitForHistogram(controls->GetCurrentIndex()));
    Click("stretchlutbutton");
    stretched[k][0] = controls->GetLutLow();
    stretched[k][1] = controls->GetLutHigh();
    ASSERT_GT(stretched[k][1], stretched[k][0]);
    ASSERT_LT(stretched[k][1], 65535) << "the sample's levels end far below the top";
  }
  EXPECT_NEAR(Setting("lutmaxratio(16)(fluorescence)").GetFloat(), stretched[0][1] / 65535.0f, 1e-6f);
  EXPECT_NEAR(Setting("lutmaxratio(16)-C405").GetFloat(), stretched[1][1] / 65535.0f, 1e-6f);

  // The next images' render states as their documents set them up.
  for (const std::int32_t bits : {16, 8}) {
    SCOPED_TRACE(bits);
    qixvTileRenderState next;
    next.SetBitDepth(bits);
    next.AddSubImage("C405", 1.0f, 1.0f, 405.0f, bits, false);
    controls->LoadFromSettings(&next, nullptr);
    qixScopedLock lock(next.GetLock());
    const std::int32_t top = (1 << bits) - 1;
    EXPECT_EQ(next.parameters.low, bits == 16 ? stretched[0][0] : 0);
    EXPECT_EQ(next.parameters.high, bits == 16 ? stretched[0][1] : top);
    EXPECT_EQ(next.subImages[0].low, bits == 16 ? stretched[1][0] : 0);
    EXPECT_EQ(next.subImages[0].high, bits == 16 ? stretched[1][1] : top);
  }
}

// The two-channel Gray8 CZI lists both channels and keeps its rows apart;
// its whole image holds only level 0 and its first channel levels 0 to 2:
// the stretched window spans what the histogram holds and keeps at least
// one level.
TEST_F(ImageControlsTest, TheTwoChannelCziListsBothChannelsKeepsItsRowsApartAndStretchesToAWindow)
{
  if (!Open("czi/aicspylibczi/tiles.czi")) GTEST_SKIP() << "sample slide absent or not read";
  EXPECT_EQ(Categories(), (std::vector<qixString>{"lutCommon", "lutCh1", "lutT PMT"}));
  ExpectRowsApart();
  for (const qixString& category : {qixString("lutCommon"), qixString("lutCh1")}) {
    SCOPED_TRACE(category);
    controls->SelectCategory(category);
    ASSERT_TRUE(WaitForHistogram(controls->GetCurrentIndex()));
    Click("stretchlutbutton");
    const int lowest = std::atoi(Text("lutvalmin").c_str()), highest = std::atoi(Text("lutvalmax").c_str());
    EXPECT_EQ(controls->GetLutLow(), lowest);
    EXPECT_EQ(controls->GetLutHigh(), std::max(highest, lowest + 1));
    EXPECT_GT(controls->GetLutHigh(), 0);
  }
}

namespace {

struct Levels {
  std::int64_t lowest = 0, highest = 0;
  std::int32_t bits = 8;
};

// The lowest and highest level one channel of a CZI sample holds, read at
// full resolution in the channel's own format through the image library.
Levels ChannelLevels(const fs::path& path, std::size_t channel)
{
  Levels levels;
  std::unique_ptr<qixFileImage> opened = OpenImage(qixString(path.string()));
  auto* slide = dynamic_cast<qixCziImage*>(opened.get());
  if (slide == nullptr || slide->GetLayerImages().empty()) return levels;
  const qixCziLayerImage& layer = *slide->GetLayerImages().front();
  if (layer.GetPlacements().empty()) return levels;
  auto* scene = dynamic_cast<qixMultiSpectralImage*>(layer.GetPlacements().front().image.get());
  if (scene == nullptr || channel >= scene->GetSubImageCount()) return levels;
  qixImage& image = scene->GetSubImage(channel);
  const qixSize size = image.GetRawPixelDimensions();
  qixPixelFormat format = image.GetPixelFormat();
  levels.bits = format.bits > 8 ? 16 : 8;
  format.bits = levels.bits;
  format.rowAlignment = 0;
  qixRawBufferImage target(size, format);
  target.Cls(qixColor(0u));
  image.ScaleFromROIToROI(target, {0, 0, size.width, size.height}, {0, 0, size.width, size.height}, qixEmptyOptions);
  levels.lowest = std::numeric_limits<std::int64_t>::max();
  levels.highest = -1;
  for (std::int32_t y = 0; y < size.height; ++y) {
    const std::uint8_t* row = target.GetPixelAddress({0, y}, true);
    for (std::int32_t x = 0; x < size.width; ++x) {
      std::int64_t v = row[x];
      if (levels.bits == 16) {
        std::uint16_t sample = 0;
        std::memcpy(&sample, row + 2 * x, 2);
        v = sample;
      }
      levels.lowest = std::min(levels.lowest, v);
      levels.highest = std::max(levels.highest, v);
    }
  }
  return levels;
}

struct LevelsCase {
  const char* sample;
  const char* category;
  std::size_t channel;  // the channel whose levels the category shows
};

}  // namespace

// The levels pane of the fluorescence samples: the histogram of every
// category shows the levels the slide holds, the level texts bracket them
// (within one histogram bin at the top), and Stretch spans them. The Gray16
// one-channel CZI's whole image was once counted as if its channel had
// intensity -1: every pixel black, levels 0 and 0, and Stretch made a
// window of one level that flooded the picture.
TEST_F(ImageControlsTest, TheLevelsPaneShowsTheLevelsTheFluorescenceSamplesHold)
{
  const LevelsCase cases[] = {
      {"czi/aicspylibczi/mosaic_test.czi", "lutCommon", 0},
      {"czi/aicspylibczi/mosaic_test.czi", "lutEGFP", 0},
      {"czi/aicspylibczi/tiles.czi", "lutCh1", 0},
      {"czi/aicspylibczi/tiles.czi", "lutT PMT", 1},
  };
  const char* opened = nullptr;
  for (const LevelsCase& c : cases) {
    SCOPED_TRACE(qixString(c.sample) + " " + c.category);
    if (opened == nullptr || qixString(opened) != c.sample) {
      if (opened != nullptr) {
        TearDown();
        SetUp();
      }
      if (!Open(c.sample)) GTEST_SKIP() << "sample slide absent or not read";
      opened = c.sample;
      Click("imagecontrolsexpander");
    }
    const Levels slide = ChannelLevels(qixtest::TestDataDir() / c.sample, c.channel);
    ASSERT_GE(slide.highest, slide.lowest) << "the channel could not be read";
    controls->SelectCategory(c.category);
    ASSERT_EQ(controls->GetCurrentIndex(), qixString(c.category) == "lutCommon" ? -1 : static_cast<int>(c.channel));
    ASSERT_TRUE(WaitForHistogram(controls->GetCurrentIndex()));
    Frames(2);
    const std::int64_t top = (std::int64_t{1} << slide.bits) - 1;
    const std::int64_t bin = std::max<std::int64_t>((top + 1) / 256, 1);  // levels per histogram bin
    const std::int64_t lowest = std::atoll(Text("lutvalmin").c_str()), highest = std::atoll(Text("lutvalmax").c_str());
    std::printf("%s %s: the slide holds %lld..%lld, the pane shows %lld..%lld\n", c.sample, c.category,
                static_cast<long long>(slide.lowest), static_cast<long long>(slide.highest),
                static_cast<long long>(lowest), static_cast<long long>(highest));
    EXPECT_LE(lowest, slide.lowest);
    EXPECT_GE(highest, slide.highest - bin);
    EXPECT_LE(highest, slide.highest + bin);
    Click("stretchlutbutton");
    EXPECT_LT(controls->GetLutLow(), controls->GetLutHigh());
    EXPECT_LE(controls->GetLutLow(), slide.lowest);
    EXPECT_GE(controls->GetLutHigh(), slide.highest - bin) << "the stretched window cuts the slide's levels";
    Click("resetlutbutton");
  }
}

// An annotation's histogram on the one-channel Gray16 CZI counts the
// region as the view draws it: green levels above 0 (its graph job once
// drew the channel black, every pixel in bin 0).
TEST_F(ImageControlsTest, AnAnnotationsHistogramOnTheOneChannelCziCountsItsLevels)
{
  if (!Open("czi/aicspylibczi/mosaic_test.czi")) GTEST_SKIP() << "sample slide absent or not read";
  const auto state = qixgraphtest::Rectangle(-300, -150, 300, 150);
  const fs::path csv = slide.parent_path() / "histogram.csv";
  ASSERT_TRUE(qixvViewGraphs::WriteCsv(*document, *state, qixString(csv.string())));
  std::ifstream in(csv);
  std::string line;
  std::getline(in, line);  // header
  std::uint64_t above0 = 0, lines = 0;
  while (std::getline(in, line)) {
    int level = 0;
    unsigned long long red = 0, green = 0, blue = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d,%llu,%llu,%llu", &level, &red, &green, &blue), 4) << line;
    if (level > 0) above0 += green;
    ++lines;
  }
  EXPECT_EQ(lines, 256u);
  EXPECT_GT(above0, 0u) << "the region was counted black";
}

// A 16-bit histogram with one used bin stands for 256 levels: Stretch spans
// them instead of a one-level threshold that floods the picture.
TEST_F(ImageControlsTest, StretchingADeepImagesSingleBinSpansTheBinsLevels)
{
  if (!Open("czi/aicspylibczi/mosaic_test.czi")) GTEST_SKIP() << "sample slide absent or not read";
  Click("imagecontrolsexpander");
  ASSERT_TRUE(WaitForHistogram());
  ASSERT_EQ(State().parameters.inputBits, 16);
  qixvHistogram* histogram = controls->GetHistogram(-1);
  const struct {
    int bin;
    std::int32_t low, high;
  } cases[] = {{0, 0, 255}, {100, 25700, 25955}, {255, 65280, 65535}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bin);
    histogram->firstUsedColumn = histogram->lastUsedColumn = c.bin * histogram->GetScale();
    Click("stretchlutbutton");
    EXPECT_EQ(controls->GetLutLow(), c.low);
    EXPECT_EQ(controls->GetLutHigh(), c.high);
  }
}

// A conference pane that follows nobody takes the user's adjustments; while
// the host drives it, they snap back. It shows no levels pane, and its rows
// stay apart.
TEST_F(ImageControlsTest, AConferencePaneTakesInputUnlessAHostDrivesIt)
{
  if (!Open("svs/CMU-1-Small-Region.svs")) GTEST_SKIP() << "sample slide absent";
  std::unique_ptr<qixFileImage> image = OpenImage(qixString(slide.string()));
  ASSERT_NE(image, nullptr);
  auto shown = std::make_unique<qixvImageDocument>(std::move(image), app->GetServices(), nullptr, *document->GetOwner(),
                                                   device.GetPixelFormat());
  qixvImageDocument* wrapped = shown.get();
  auto conference =
      std::make_unique<qixvConferenceDocument>(document->GetOwner(), &app->GetServices(), nullptr, "c-1", "", nullptr);
  conference->SetWrappedDocument(std::move(shown));
  // The first frames complete the document's set-up.
  for (int i = 0; i < 200 && wrapped->GetRenderState() == nullptr; ++i) {
    wrapped->Render(device, nullptr);
    wrapped->RequestTiles(device);
  }
  ASSERT_NE(wrapped->GetRenderState(), nullptr);
  // The levels pane was left open: a conference pane has none.
  Click("imagecontrolsexpander");
  ASSERT_TRUE(Shown("lutcontrols"));
  controls->SetDocument(conference.get());
  ASSERT_EQ(controls->GetRenderState(), wrapped->GetRenderState());
  EXPECT_FALSE(Shown("lutcontrols"));
  EXPECT_FALSE(Shown("imagecontrolsexpander"));
  ExpectRowsApart(false);
  qixvTileRenderState& state = *wrapped->GetRenderState();

  Change("brightnessslider", "150");
  Change("contrastslider", "80");
  {
    qixScopedLock lock(state.GetLock());
    EXPECT_FLOAT_EQ(state.parameters.brightness, 0.5f);
    EXPECT_FLOAT_EQ(state.parameters.contrast, 0.8f);
  }
  wrapped->GetNavigator().SetLocked(true);
  Change("brightnessslider", "190");
  {
    qixScopedLock lock(state.GetLock());
    EXPECT_FLOAT_EQ(state.parameters.brightness, 0.5f);
  }
  EXPECT_EQ(GetFormControlValue(Find("brightnessslider")), "150");
  // The pane goes as a tab's does: its histograms go first.
  controls->SetDocument(document);
  view->GetTabSet().GetHost().DocumentRemoved(conference.get());
}

// What one kind of slide is adjusted to must not reach the other kind: a
// fluorescence slide stretched to levels 0..1 and brightened left every
// later H&E slide white. Each case adjusts the first slide through the
// window, then opens the second as the user would and reads what it starts
// with; the same kind takes the remembered values (unless nothing is
// restored), the other kind its own defaults.
namespace {

struct ImageControlsKind {
  bool firstFluorescence;
  bool secondFluorescence;
  const char* resetOption;
};

const char* KindSample(bool fluorescence)
{
  return fluorescence ? "czi/aicspylibczi/tiles.czi" : "svs/CMU-1-Small-Region.svs";
}

class ImageControlsKindTest : public ImageControlsTest, public ::testing::WithParamInterface<ImageControlsKind> {
 protected:
  // Opens another sample beside the first slide; false when absent or not
  // read.
  bool OpenBeside(const char* relative)
  {
    const fs::path sample = qixtest::TestDataDir() / relative;
    if (!fs::exists(sample)) return false;
    const fs::path copy = slide.parent_path() / ("next-" + sample.filename().string());
    if (!fs::exists(copy)) fs::copy_file(sample, copy);
    return OpenSlide(copy);
  }
};

}  // namespace

TEST_P(ImageControlsKindTest, AdjustmentsReachOnlyTheSameKindOfSlide)
{
  const ImageControlsKind c = GetParam();
  if (!Open(KindSample(c.firstFluorescence), c.resetOption)) GTEST_SKIP() << "sample slide absent or not read";
  {
    qixScopedLock lock(State().GetLock());
    ASSERT_EQ(State().GetSubImageCount() > 0, c.firstFluorescence) << "the sample is not of the kind the case needs";
    ASSERT_EQ(State().parameters.inputBits, 8);
  }
  Change("gammaslider", "25");
  Change("brightnessslider", "195");
  Change("contrastslider", "150");
  Change("redslider", "50");
  Change("lutvallow", "0");
  Change("lutvalhigh", "1");
  {
    qixScopedLock lock(State().GetLock());
    ASSERT_FLOAT_EQ(State().parameters.brightness, 0.95f);
    ASSERT_EQ(State().parameters.high, 1);
  }
  // A bright-field slide keeps the keys stored settings already hold.
  const qixString suffix = c.firstFluorescence ? "(fluorescence)" : "";
  EXPECT_FLOAT_EQ(Setting("brightness" + suffix).GetFloat(), 0.95f);
  EXPECT_NEAR(Setting("lutmaxratio(8)" + suffix).GetFloat(), 1.0f / 255.0f, 1e-6f);
  EXPECT_TRUE(Setting(c.firstFluorescence ? "brightness" : "brightness(fluorescence)").IsNull());

  if (!OpenBeside(KindSample(c.secondFluorescence))) GTEST_SKIP() << "second sample absent or not read";
  const bool restored = c.firstFluorescence == c.secondFluorescence && qixString(c.resetOption) != "onfileclose";
  qixScopedLock lock(State().GetLock());
  ASSERT_EQ(State().GetSubImageCount() > 0, c.secondFluorescence);
  const qixLutSettings& p = State().parameters;
  EXPECT_FLOAT_EQ(p.gamma, restored ? 2.5f : 1.0f);
  EXPECT_FLOAT_EQ(p.brightness, restored ? 0.95f : 0.0f);
  EXPECT_FLOAT_EQ(p.contrast, restored ? 1.5f : 1.0f);
  EXPECT_FLOAT_EQ(p.red, restored ? 0.5f : 1.0f);
  EXPECT_FLOAT_EQ(p.green, 1.0f);
  EXPECT_EQ(p.low, 0);
  EXPECT_EQ(p.high, restored ? 1 : 255);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ImageControlsKindTest,
    ::testing::Values(ImageControlsKind{true, false, "noreset"}, ImageControlsKind{false, true, "noreset"},
                      ImageControlsKind{false, false, "noreset"}, ImageControlsKind{true, true, "noreset"},
                      ImageControlsKind{true, false, "onrestart"}, ImageControlsKind{false, true, "onrestart"},
                      ImageControlsKind{false, false, "onrestart"}, ImageControlsKind{true, true, "onrestart"},
                      ImageControlsKind{true, false, "onfileclose"}, ImageControlsKind{false, true, "onfileclose"},
                      ImageControlsKind{false, false, "onfileclose"}, ImageControlsKind{true, true, "onfileclose"}),
    [](const ::testing::TestParamInfo<ImageControlsKind>& info) {
      const auto kind = [](bool fluorescence) { return fluorescence ? "Fluorescence" : "BrightField"; };
      std::string option = info.param.resetOption;
      option[0] = static_cast<char>(option[0] - 'a' + 'A');
      return std::string(kind(info.param.firstFluorescence)) + "Then" + kind(info.param.secondFluorescence) + option;
    });

// Which memory a slide's common values go to, by its channels and colour
// channels. A served RGB slide whose background is estimated dark gets one
// channel without a wavelength: it is still a bright-field slide, so that a
// fluorescence stretch to levels 0..1 does not turn it white.
TEST(ImageControlsKindChoice, OnlyChannelsOfAFluorescenceSlideTakeTheFluorescenceKeys)
{
  struct Case {
    const char* what;
    std::vector<float> wavelengths;  // per channel; -1: none described
    std::int32_t colourChannels;
    bool fluorescence;
  };
  const Case cases[] = {
      {"an RGB slide without channels", {}, 3, false},
      {"an RGB slide on a dark background", {-1.0f}, 3, false},
      {"a grey slide on a dark background", {-1.0f}, 1, true},
      {"one channel with a wavelength", {0.0f}, 3, true},
      {"one grey channel at 520 nm", {520.0f}, 1, true},
      {"two channels", {-1.0f, -1.0f}, 1, true},
      {"two RGB channels", {-1.0f, -1.0f}, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qixvImageControlsState state;
    for (float wavelength : c.wavelengths)
      state.AddSubImage("channel", 1.0f, -1.0f, wavelength, 8, c.wavelengths.size() == 1);
    EXPECT_EQ(qixvImageControls::RemembersAsFluorescence(state, c.colourChannels), c.fluorescence);
  }
}

// Reset all on one kind stores that kind's defaults and leaves what the
// other kind remembers.
TEST_F(ImageControlsKindTest, ResetAllLeavesTheOtherKindsMemory)
{
  if (!Open(KindSample(false))) GTEST_SKIP() << "sample slide absent";
  Change("brightnessslider", "150");
  if (!OpenBeside(KindSample(true))) GTEST_SKIP() << "fluorescence sample absent or not read";
  Change("brightnessslider", "195");
  Click("resetallbutton");
  EXPECT_FLOAT_EQ(Setting("brightness(fluorescence)").GetFloat(), 0.0f);
  EXPECT_FLOAT_EQ(Setting("brightness").GetFloat(), 0.5f);
  // The bright-field slide opened again starts where it was left.
  ASSERT_TRUE(OpenSlide(slide));
  qixScopedLock lock(State().GetLock());
  EXPECT_FLOAT_EQ(State().parameters.brightness, 0.5f);
}

// After each reset the labels beside the sliders read the values the
// sliders were reset to, laid out and visible.
TEST_F(ImageControlsTest, ValueLabelsShowTheValuesAfterAReset)
{
  if (!Open("svs/CMU-1-Small-Region.svs")) GTEST_SKIP() << "sample slide absent";
  const auto expectLabel = [&](const char* id, const qixString& text) {
    SCOPED_TRACE(id);
    Rocket::Core::Element* label = Find(id);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetInnerRML(), text);
    controls->GetDocument()->UpdateLayout();
    ASSERT_GE(label->GetNumChildren(), 1);
    EXPECT_GT(label->GetChild(0)->GetBox().GetSize().x, 1.0f) << "the label's text is not laid out";
  };
  for (const char* button : {"resetsliderscommonbutton", "setsliderslinearcommonbutton", "resetallbutton"}) {
    SCOPED_TRACE(button);
    Change("gammaslider", "25");
    Change("brightnessslider", "150");
    Change("contrastslider", "150");
    Change("redslider", "50");
    Frames(2);
    Click(button);
    Frames(2);
    qixString gamma;
    {
      qixScopedLock lock(State().GetLock());
      gamma = FormatString("%.1f", std::lround(State().parameters.gamma * 10.0f) / 10.0);
    }
    expectLabel("gammavalue", gamma);
    for (const char* id : {"brightnessvalue", "contrastvalue", "redvalue", "greenvalue", "bluevalue"})
      expectLabel(id, "100%");
  }
}
