// The image document: where a slide opens, the recent list, channels,
// Clone, the frame on the CPU device, input routing, focus planes and the
// review player.
#include "ImageDocumentTestSupport.h"

#include "foundation/qixException.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixRawBufferImage.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/documents/qixvLocalSynchroniser.h"
#include "viewer/documents/qixvMapDocument.h"
#include "viewer/documents/qixvNullDocument.h"
#include "tests/common/TestData.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace imagedoctest {
namespace {

// ---------------------------------------------------------------------------
// Construction

struct OpeningCase {
  const char* name;
  const char* orientation;   // setting 28
  float defaultOrientation;  // metadata "DefaultOrientation"
  float imageOrientation;    // metadata "Orientation"
  const char* initial;       // metadata "InitialPosition", "" for none
  float x, y, angle;         // expected
  float scale;               // expected; 0: the fitted scale
};

TEST_F(ImageDocumentTest, ASlideOpensWhereItsSettingsAndMetadataSay)
{
  const OpeningCase cases[] = {
      {"centred-fitted", "source", 90, 0, "", 0, 0, 270, 0},
      {"relative-angle", "top", 0, 0, "relativeangle=30", 0, 0, 240, 0},
      {"other-case-is-not-source", "Source", 90, 45, "", 0, 0, 315, 0},
      {"right-plus-orientation", "RIGHT", 0, 10, "", 0, 0, 170, 0},
      {"stored-position", "source", 0, 0, "x=100&y=-50&scale=2&angle=30", 100, -50, 330, 2},
  };
  for (const OpeningCase& c : cases) {
    SCOPED_TRACE(c.name);
    services.settings.SetSetting(qixvImageDocument::kOrientation, qixVariant(c.orientation));
    std::unique_ptr<qixImage> image = SmallSlide();
    SetMeta(*image, "DefaultOrientation", qixVariant(static_cast<double>(c.defaultOrientation)));
    SetMeta(*image, "Orientation", qixVariant(static_cast<double>(c.imageOrientation)));
    if (*c.initial != 0) SetMeta(*image, "InitialPosition", qixVariant(c.initial));
    auto document = Make(std::move(image));
    Frames(*document);
    const qixPosition& p = document->GetViewPosition();
    EXPECT_FLOAT_EQ(p.x, c.x);
    EXPECT_FLOAT_EQ(p.y, c.y);
    EXPECT_NEAR(p.angle, c.angle, 1e-3);
    const float expected = c.scale != 0 ? c.scale : document->GetNavigator().ImageFitScale();
    EXPECT_NEAR(p.scale, expected, expected * 1e-5);
    EXPECT_TRUE(std::isfinite(p.scale));
  }
}

// A slide of three fluorescence channels: its metadata answers per
// sub-image (the attribute "SubImage"); it has no pixels worth drawing.
class ChannelImage final : public qixImage {
 public:
  explicit ChannelImage(qixString file = {}) : m_file(std::move(file))
  {
    m_initialised = true;
    m_pixelWidth = 512;
    m_pixelHeight = 512;
  }
  std::int32_t GetNoChannels() const override { return 3; }
  std::uint64_t GetDataSize() const override { return 0; }
  const qixString& GetClassName() const override { return m_name; }
  qixString GetFilename() const override { return m_file; }
  qixPixelFormatRanges GetCompatiblePixelFormats() const override { return {}; }
  qixPixelFormat GetPixelFormat() const override { return {8, 3, qixPixelFormat::PackingBytes, 0, 1}; }
  std::int32_t GetBitsPerChannel() const override { return 8; }
  void ConvertTo(qixWritableImage&, const qixImageOptions&) override { throw qixException(8, "no pixels", false); }
  void ScaleFromROIToROI(qixWritableImage&, const qixRect&, const qixRect&, const qixImageOptions&) override
  {
    throw qixException(8, "no pixels", false);
  }
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options) override
  {
    const qixVariant v = key.GetAttribute("SubImage");
    if (v.IsNull()) return key.GetKey() == "NoSubImages" ? qixVariant(3) : qixImage::GetMetadata(key, options);
    const std::int64_t i = v.GetInt64();
    static const char* const kNames[] = {"DAPI", "", "Cy5"};
    if (key.GetKey() == "FilterSetName") return qixVariant(kNames[i]);
    if (key.GetKey() == "IlluminationMode") return qixVariant(i == 1 ? 12 : 5);
    if (key.GetKey() == "WaveLength") return qixVariant(400.0 + static_cast<double>(i) * 100);
    if (key.GetKey() == "BitsPerChannel") return qixVariant(i == 2 ? 16 : 0);
    return {};
  }

 private:
  qixString m_name = "ChannelImage";
  qixString m_file;
};

TEST_F(ImageDocumentTest, ChannelsComeFromTheSubImages)
{
  {
    auto document = Make(std::make_unique<ChannelImage>());
    const qixvImageControlsState& state = document->GetRenderSettings();
    ASSERT_EQ(state.GetSubImageCount(), 3);
    EXPECT_EQ(state.GetSubImageName(0), "DAPI");
    EXPECT_EQ(state.GetSubImageName(1), "[Brightfield]");
    EXPECT_EQ(state.GetSubImageName(2), "Cy5");
    EXPECT_FLOAT_EQ(state.subImages[0].wavelength, 400.0f);
    EXPECT_FALSE(state.SubImageHasWavelength(1)) << "brightfield has none";
    EXPECT_EQ(state.subImages[0].inputBits, 8);
    EXPECT_EQ(state.subImages[2].high, 65535);
    EXPECT_FALSE(state.singleChannel);
    Frames(*document, 2);
    EXPECT_EQ(container->messages.size(), 1u) << "the tile error shows once";
  }
  {
    std::unique_ptr<qixImage> image = SmallSlide();
    SetMeta(*image, "IlluminationMode", qixVariant(5));
    SetMeta(*image, "FilterSetName", qixVariant("FITC"));
    auto document = Make(std::move(image));
    const qixvImageControlsState& state = document->GetRenderSettings();
    ASSERT_EQ(state.GetSubImageCount(), 1);
    EXPECT_TRUE(state.singleChannel);
    EXPECT_FLOAT_EQ(state.subImages[0].intensity, -1.0f);
  }
  std::unique_ptr<qixImage> light = SmallSlide();
  SetMeta(*light, "BackgroundColor", qixVariant(0xF0F0F0));
  auto brightfield = Make(std::move(light));
  EXPECT_EQ(brightfield->GetRenderSettings().GetSubImageCount(), 0) << "light background, no mode";
  // The slide's gamma is kept for a reset; the view starts at the decoded
  // pixels.
  std::unique_ptr<qixImage> scanner = SmallSlide();
  SetMeta(*scanner, "DefaultGamma", qixVariant(2.2));
  auto adjusted = Make(std::move(scanner));
  EXPECT_FLOAT_EQ(adjusted->GetRenderSettings().parameters.defaultGamma, 2.2f);
  EXPECT_FLOAT_EQ(adjusted->GetRenderSettings().parameters.gamma, 1.0f);
}

TEST_F(ImageDocumentTest, CloneTakesTheSlideAndEmptiesItsSource)
{
  auto source = Make(SmallSlide());
  Frames(*source, 2);
  source->MoveTo(qixPosition(10.0f, 20.0f, 1.5f), 0);
  source->Input().SetFocusPlane(3);
  const qixImage* image = source->GetImage(false);
  std::unique_ptr<qixvDocument> copy = source->Clone(*container);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(source->GetImage(false), nullptr);
  EXPECT_TRUE(source->Annotations().GetAnnotations().empty());
  EXPECT_EQ(source->Frame().GetTileLoaderCount(), 0u);
  auto* clone = dynamic_cast<qixvImageDocument*>(copy.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetImage(false), image);
  EXPECT_EQ(clone->GetViewPosition().x, 10.0f);
  EXPECT_EQ(clone->GetRenderSettings().GetZIndex(), 3);
  source.reset();  // destroyed without an image
  EXPECT_EQ(Frames(*clone, 2), 0);
}

// A slide whose tile reads take a while and are counted; its destructor
// notes how many reads were still running.
struct ReadProbe {
  std::atomic<int> running{0};
  std::atomic<int> started{0};
  std::atomic<int> runningAtDestruction{-1};
};

class SlowImage final : public qixImage {
 public:
  explicit SlowImage(std::shared_ptr<ReadProbe> probe) : m_probe(std::move(probe))
  {
    m_initialised = true;
    m_pixelWidth = 8192;
    m_pixelHeight = 8192;
  }
  ~SlowImage() override { m_probe->runningAtDestruction = m_probe->running.load(); }
  std::int32_t GetNoChannels() const override { return 3; }
  std::uint64_t GetDataSize() const override { return 0; }
  const qixString& GetClassName() const override { return m_name; }
  qixPixelFormatRanges GetCompatiblePixelFormats() const override { return {}; }
  qixPixelFormat GetPixelFormat() const override { return {8, 3, qixPixelFormat::PackingBytes, 0, 1}; }
  std::int32_t GetBitsPerChannel() const override { return 8; }
  void ConvertTo(qixWritableImage&, const qixImageOptions&) override { throw qixException(8, "no pixels", false); }
  void ScaleFromROIToROI(qixWritableImage&, const qixRect&, const qixRect&, const qixImageOptions&) override
  {
    ++m_probe->running;
    ++m_probe->started;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    --m_probe->running;
  }

 private:
  std::shared_ptr<ReadProbe> m_probe;
  qixString m_name = "SlowImage";
};

TEST_F(ImageDocumentTest, ClosingWhileTilesLoadStopsTheWorkersBeforeTheSlideGoes)
{
  auto probe = std::make_shared<ReadProbe>();
  auto document = Make(std::make_unique<SlowImage>(probe));
  // Close up, where the view needs tiles of the finest level: frames until
  // the workers are inside reads of the slide.
  ASSERT_EQ(Frames(*document), 0);
  document->MoveTo(qixPosition(0.0f, 0.0f, 1.0f), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (probe->running == 0 && std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(Frames(*document), 0);
    std::this_thread::yield();
  }
  ASSERT_GT(probe->running, 0) << "no worker read the slide";
  document.reset();
  EXPECT_EQ(probe->runningAtDestruction, 0) << "the slide went while its tiles were read";
  EXPECT_EQ(probe->running, 0);
}

// Slides with file names, written as small PNG files.
class RecentListTest : public ImageDocumentTest {
 protected:
  void SetUp() override
  {
    ImageDocumentTest::SetUp();
    folder = fs::temp_directory_path() / ("qix-recent-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override
  {
    ImageDocumentTest::TearDown();
    fs::remove_all(folder);
  }
  qixString Slide(int n)
  {
    const fs::path path = folder / ("slide" + std::to_string(n) + ".png");
    if (!fs::exists(path)) {
      qixRawBufferImage pixels(8, 8, qixPixelFormat{8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB});
      pixels.SavePng(path.string(), qixEmptyOptions);
    }
    return path.string();
  }
  void OpenAndClose(int n) { Make(OpenImage(Slide(n))).reset(); }
  qixString Recent(int id) { return services.settings.GetSetting(id).GetString(false); }

  fs::path folder;
};

TEST_F(RecentListTest, ClosingASlidePutsItAtTheHeadOfTheRecentList)
{
  for (int n = 0; n < 10; ++n) OpenAndClose(n);
  const qixString head = Recent(78);
  EXPECT_EQ(head.rfind(Slide(9) + ".|.", 0), 0u) << head;
  EXPECT_EQ(head.substr(head.size() - Slide(9).size()), Slide(9));
  EXPECT_EQ(Recent(87).rfind(Slide(0), 0), 0u);

  OpenAndClose(9);
  EXPECT_EQ(Recent(78), head) << "the head again: unchanged";
  EXPECT_EQ(Recent(79).rfind(Slide(8), 0), 0u);

  OpenAndClose(10);
  EXPECT_EQ(Recent(78).rfind(Slide(10), 0), 0u);
  EXPECT_EQ(Recent(87).rfind(Slide(1), 0), 0u) << "slide 0 dropped";

  OpenAndClose(5);  // from the middle: moves up, the rest shift down to it
  EXPECT_EQ(Recent(78).rfind(Slide(5), 0), 0u);
  EXPECT_EQ(Recent(79).rfind(Slide(10), 0), 0u);
  EXPECT_EQ(Recent(87).rfind(Slide(1), 0), 0u);
}

TEST_F(ImageDocumentTest, AServerSlideIsRememberedWithoutItsCredentials)
{
  const qixString url = "https://reader:secret@slides.example/slide?id=7&sessionid=abc123&code=9876";
  Make(std::make_unique<ChannelImage>(url)).reset();
  const std::string entry = services.settings.GetSetting(78).GetString(false);
  EXPECT_NE(entry.find("slides.example"), std::string::npos) << entry;
  for (const char* secret : {"secret", "abc123", "9876", "reader"})
    EXPECT_EQ(entry.find(secret), std::string::npos) << secret << " in " << entry;
}

// What windows and tools reach through the access header: the image
// document only where there is one (a pane's document may stand for one
// without being it), and a life token that expires with the document.
TEST_F(ImageDocumentTest, TheAccessFunctionsFindOnlyAnImageDocumentAndItsTokenEndsWithIt)
{
  EXPECT_EQ(ImageDocumentOf(nullptr), nullptr);
  EXPECT_EQ(ToImageDocument(static_cast<qixvDocument*>(nullptr)), nullptr);
  qixvNullDocument empty(container.get(), &services, logos);
  EXPECT_EQ(ImageDocumentOf(&empty), nullptr);
  EXPECT_EQ(ToImageDocument(&empty), nullptr);

  auto document = Make(SmallSlide());
  qixvDocument& pane = AsDocument(*document);
  EXPECT_EQ(ImageDocumentOf(&pane), document.get());
  EXPECT_EQ(ToImageDocument(&pane), document.get());
  EXPECT_EQ(ToImageDocument(static_cast<const qixvDocument*>(&pane)), document.get());
  // The overview map stands for the slide it maps but is not one.
  qixvMapDocument map(*container, services, logos);
  map.SetMappedDocument(&pane);
  EXPECT_EQ(ImageDocumentOf(&map), document.get());
  EXPECT_EQ(ToImageDocument(&map), nullptr);
  map.SetMappedDocument(nullptr);
  EXPECT_EQ(&AnnotationsOf(*document), &document->Annotations());
  EXPECT_EQ(&NavigatorOf(*document), &document->GetNavigator());
  const std::weak_ptr<int> token = LifeTokenOf(*document);
  EXPECT_FALSE(token.expired());
  document.reset();
  EXPECT_TRUE(token.expired());
}

// ---------------------------------------------------------------------------
// The frame

class TestScaleBar final : public qixvScaleBar {
 public:
  explicit TestScaleBar(qixString style) : m_style(std::move(style)) {}
  qixString GetStyleName() const override { return m_style; }
  void SetDocument(qixvImageDocument*) override {}

 private:
  qixString m_style;
};

TEST_F(ImageDocumentTest, TheScaleBarFollowsSettingsZeroAndOne)
{
  int made = 0;
  parts->makeScaleBar = [&made](Rocket::Core::Element*, const qixString& style, bool& recognised) {
    ++made;
    recognised = style != "fancy";
    return std::make_unique<TestScaleBar>(recognised ? style : qixString("block"));
  };
  auto document = Make(SmallSlide());
  Frames(*document);
  EXPECT_EQ(document->Widgets().GetScaleBar(), nullptr) << "setting 0 is false";

  services.settings.SetSetting(qixvImageDocument::kScaleBarShow, qixVariant(true));
  services.settings.SetSetting(qixvImageDocument::kScaleBarStyle, qixVariant("whiteticked"));
  Frames(*document, 2);
  ASSERT_NE(document->Widgets().GetScaleBar(), nullptr);
  EXPECT_EQ(document->Widgets().GetScaleBar()->GetStyleName(), "white");
  EXPECT_EQ(made, 1) << "kept while the style stays";

  services.settings.SetSetting(qixvImageDocument::kScaleBarStyle, qixVariant("fancy"));
  Frames(*document);
  EXPECT_EQ(services.settings.GetSetting(qixvImageDocument::kScaleBarStyle).GetString(false), "block");

  services.settings.SetSetting(qixvImageDocument::kScaleBarShow, qixVariant(false));
  Frames(*document);
  EXPECT_EQ(document->Widgets().GetScaleBar(), nullptr);
}

TEST_F(ImageDocumentTest, AFailingFrameEndsTheDocumentAfterOneMessage)
{
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::string message;
  };
  const Case cases[] = {
      {"library error", [] { throw qixException(8, "broken bar", false); }, "error:broken bar"},
      {"other error", [] { throw std::runtime_error("boom"); }, "error:Render failed unexpectedly"},
  };
  services.settings.SetSetting(qixvImageDocument::kScaleBarShow, qixVariant(true));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    container->messages.clear();
    parts->makeScaleBar = [&c](Rocket::Core::Element*, const qixString&, bool&) -> std::unique_ptr<qixvScaleBar> {
      c.fail();
      return nullptr;
    };
    auto document = Make(SmallSlide());
    EXPECT_EQ(document->Render(device, nullptr), 1);
    ASSERT_EQ(container->messages.size(), 1u);
    EXPECT_EQ(container->messages[0].rfind(c.message, 0), 0u) << container->messages[0];
  }
}

class TestExport final : public qixvExporter {
 public:
  bool Update(qixvRenderDevice&) override { return ++steps >= finishAfter; }
  bool HasFailed() const override { return failed && steps >= finishAfter; }
  qixString GetErrorText() const override { return "export failed"; }
  std::vector<qixvTileNode*> GetCurrentTileRequests() const override { return now; }
  std::vector<qixvTileNode*> GetLaterTileRequests() const override { return later; }

  int steps = 0;
  int finishAfter = 3;
  bool failed = false;
  std::vector<qixvTileNode*> now, later;
};

TEST_F(ImageDocumentTest, WhileAnExportRunsOnlyItsRequestsReachTheLoader)
{
  for (const bool fails : {false, true}) {
    container->messages.clear();
    auto document = Make(SmallSlide());
    auto job = std::make_unique<TestExport>();
    job->failed = fails;
    TestExport* running = job.get();
    bool done = !fails;
    document->Exports().StartExport(std::move(job), &done);
    Frames(*document, 3);
    EXPECT_EQ(running->steps, 0) << "the first frames settle the view";
    EXPECT_EQ(document->Frame().GetRequestFrameCount(), 0);
    Frames(*document, 3);
    EXPECT_FALSE(document->Exports().IsExporting());
    EXPECT_EQ(done, !fails);
    EXPECT_EQ(container->messages.size(), fails ? 1u : 0u);
    Frames(*document);
    EXPECT_EQ(document->Frame().GetRequestFrameCount(), 1);
  }
}

TEST_F(ImageDocumentTest, AHighlightedStateAnimatesForThirtyFrames)
{
  auto document = Make(SmallSlide());
  int marker = 0;
  Frames(*document);
  EXPECT_EQ(document->Frame().GetHighlightFrame(), -1);
  container->tools.stateDocument = document.get();
  container->tools.currentState = reinterpret_cast<qixAnnotationState*>(&marker);
  for (int frame = 0; frame < qixvImageDocument::kHighlightFrames; ++frame) {
    Frames(*document);
    ASSERT_EQ(document->Frame().GetHighlightFrame(), frame);
  }
  Frames(*document, 3);
  EXPECT_EQ(document->Frame().GetHighlightFrame(), -1);
  container->tools.currentState = nullptr;
  Frames(*document);
  EXPECT_EQ(document->Frame().GetHighlightFrame(), 0) << "a change starts again";
  container->tools.stateDocument = nullptr;
}

TEST_F(ImageDocumentTest, TheSlideIsDrawnAndSettles)
{
  auto document = Make(SmallSlide());
  ASSERT_TRUE(Settle(*document));
  EXPECT_EQ(document->Frame().GetTileLoaderCount(), 1u);
  EXPECT_NE(document->GetRenderState(), nullptr);
  // The set lies at the centre of the fitted slide: black there.
  const auto frame = device.inner.ReadBack({});
  const std::uint8_t* centre = frame->GetPixelAddress({200, 150}, true);
  EXPECT_EQ(centre[0] + centre[1] + centre[2], 0);
}

TEST_F(ImageDocumentTest, TheTrackMapRecordsWhatWasShownUntilItIsReset)
{
  auto cellsSeen = [](qixvTrackMap& map) {
    int seen = 0;
    for (std::int32_t row = 0; row < map.GetGridSize().height; ++row)
      for (std::int32_t column = 0; column < map.GetGridSize().width; ++column) seen += map.GetCell(column, row) != 0;
    return seen;
  };
  auto quiet = Make(SmallSlide());
  ASSERT_TRUE(Settle(*quiet));
  EXPECT_EQ(cellsSeen(quiet->TrackMap().GetTrackMapData()), 0) << "setting 25 is off";
  // An overview map switches tracking on, and sees the track map only while
  // it is shown.
  qixvTrackMapControl* control = quiet->GetTrackMapControl();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->GetTrackMap(), nullptr);
  control->SetTracking(true);
  control->SetTrackMapShown(true);
  EXPECT_TRUE(control->IsTracking());
  EXPECT_EQ(control->GetTrackMap(), &quiet->TrackMap().GetTrackMapData());
  Frames(*quiet);
  EXPECT_GT(cellsSeen(quiet->TrackMap().GetTrackMapData()), 0) << "tracking turned on by the map";

  services.settings.SetSetting(qixvImageDocument::kAutoTrack, qixVariant(true));
  auto document = Make(SmallSlide());
  ASSERT_TRUE(Settle(*document));
  const int seen = cellsSeen(document->TrackMap().GetTrackMapData());
  // The fitted 2048 x 1536 slide is drawn in a few coarse tiles, and each
  // stands for every cell it covers whose centre the view shows (all but
  // the bottom row's, which lie on the view's edge).
  EXPECT_GE(seen, 12);
  document->TrackMap().ResetTrackMap();
  EXPECT_EQ(cellsSeen(document->TrackMap().GetTrackMapData()), 0);
  Frames(*document);
  EXPECT_EQ(cellsSeen(document->TrackMap().GetTrackMapData()), seen) << "the tiles shown are recorded again";
}

TEST_F(ImageDocumentTest, EachDeviceHasItsOwnLoaderAndTheOverviewShowsTheWholeSlide)
{
  panetest::RecordingDevice other{{200, 200}};  // outlives the document's textures
  auto document = Make(SmallSlide());
  ASSERT_TRUE(Settle(*document));
  qixvTileLoader* first = &document->Frame().GetTileLoader(device);
  ASSERT_EQ(document->Render(other, nullptr), 0);
  document->RequestTiles(other);
  EXPECT_EQ(document->Frame().GetTileLoaderCount(), 2u);
  EXPECT_NE(&document->Frame().GetTileLoader(other), first);
  EXPECT_EQ(&document->Frame().GetTileLoader(device), first) << "kept for its device";
  // A further device's root tile is read by its workers, not in its first
  // frame: frames until it has arrived.
  qixvTileLoader& second = document->Frame().GetTileLoader(other);
  for (int i = 0; i < 2000 && second.GetRoot()->textureEntry == nullptr; ++i) {
    SleepMs(5);
    ASSERT_EQ(document->Render(other, nullptr), 0);
    document->RequestTiles(other);
  }
  ASSERT_NE(second.GetRoot()->textureEntry, nullptr);

  // The 4:3 slide's square root tile fitted into 200 x 200, drawn over the
  // background.
  other.Forget();
  document->Frame().DrawOverviewThumbnail(other);
  ASSERT_EQ(other.draws.size(), 1u);
  EXPECT_EQ(other.clears, 1);
  const auto frame = other.inner.ReadBack({});
  const std::uint8_t* centre = frame->GetPixelAddress({100, 100}, true);
  EXPECT_EQ(centre[0] + centre[1] + centre[2], 0) << "the set at the centre";
  const int vertexBuffers = other.vertexBuffers;
  document->Frame().DrawOverviewThumbnail(other);
  EXPECT_EQ(other.vertexBuffers, vertexBuffers) << "the quad is kept for the same viewport";
  document->RequestStop();
}

// ---------------------------------------------------------------------------
// Input and queries

TEST_F(ImageDocumentTest, EachPaneKeepsItsOwnPointerPoints)
{
  auto a = Make(SmallSlide());
  auto b = Make(SmallSlide());
  EXPECT_EQ(a->GetImage(true), a->GetImage(false)) << "before the first frame: the whole image";
  Frames(*a);
  Frames(*b);
  qixvPointerRecords& records = a->Input().GetPointerRecords();
  a->OnMouseEvent(qixvMouseMove, 200, 150, -1, 0);
  a->OnMouseEvent(qixvMouseMove, 210, 150, -1, 0);
  const qixPointF aLast = records.last.at(a.get());
  const qixPointF aPrevious = records.previous.at(a.get());
  EXPECT_NEAR(aPrevious.x, 0.0f, a->GetViewPosition().scale);
  EXPECT_GT(aLast.x, aPrevious.x);
  b->OnMouseEvent(qixvMouseMove, 10, 10, -1, 0);
  b->OnMouseWheel(20, 20, 0, 0);
  EXPECT_EQ(records.underPointer, b.get());
  EXPECT_EQ(records.last.at(a.get()).x, aLast.x);
  EXPECT_EQ(records.previous.at(a.get()).x, aPrevious.x);
  EXPECT_LT(records.last.at(b.get()).x, 0.0f);
  b.reset();
  EXPECT_EQ(records.underPointer, nullptr);
  EXPECT_EQ(records.last.count(a.get()), 1u);
}

TEST_F(ImageDocumentTest, DraggingPansAndTheWheelZooms)
{
  auto document = Make(SmallSlide());
  Frames(*document);
  const qixPosition start = document->GetViewPosition();
  document->OnMouseEvent(qixvMouseDown, 100, 100, 0, 0);
  document->OnMouseEvent(qixvMouseDrag, 90, 100, 0, 0);
  document->OnMouseEvent(qixvMouseUp, 90, 100, 0, 0);
  EXPECT_NEAR(document->GetViewPosition().x, start.x + 10 * start.scale, 1e-3);
  document->OnMouseWheel(200, 150, 120, 0);  // a notch away from the user
  Frames(*document, 10);
  EXPECT_LT(document->GetViewPosition().scale, start.scale);
}

// ---------------------------------------------------------------------------
// Focus planes (the built-in slide has planes at 0, 1000, ... 5000 nm)

TEST_F(ImageDocumentTest, FocusCommandsStepSetAndRefuse)
{
  auto document = Make(SmallSlide());
  Frames(*document);
  auto& messages = container->messages;
  EXPECT_EQ(document->GetRenderSettings().GetZIndex(), 0);

  document->Input().StepFocus(-1);
  EXPECT_TRUE(messages.empty()) << "the bottom limit is silent";
  document->Input().StepFocus(2);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages.back().rfind("info:[FocusSetTo|", 0), 0u);
  EXPECT_EQ(document->GetPosition()->GetPosition().z, 2000);
  document->Input().StepFocus(100);
  EXPECT_EQ(document->GetRenderSettings().GetZIndex(), 5);
  messages.clear();
  document->Input().StepFocus(1);
  EXPECT_TRUE(messages.empty()) << "the top limit is silent";

  document->Input().SetFocusPlane(qixFocusMaxProjection);
  EXPECT_EQ(messages.back(), "info:[FocusFlattenMessage]");
  document->Input().StepFocus(1);
  EXPECT_EQ(document->GetRenderSettings().GetZIndex(), 0) << "from a flattened view up goes to plane 0";
  EXPECT_EQ(messages.back(), "info:[FocusSetTo|0]");

  document->Input().SetFocusPlane(9);
  EXPECT_EQ(document->GetPosition()->GetPosition().z, 0) << "outside the list";

  messages.clear();
  document->GetNavigator().SetLocked(true);
  document->Input().SetFocusPlane(1);
  document->Input().StepFocus(1);
  document->Input().FocusAtPoint({0, 0});
  EXPECT_EQ(document->GetRenderSettings().GetZIndex(), 9);
  EXPECT_TRUE(messages.empty());
  document->GetNavigator().SetLocked(false);

  auto flat = Make(std::make_unique<qixRawBufferImage>(
      64, 64, qixPixelFormat{8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB}));
  flat->Input().SetFocusPlane(2);
  flat->Input().StepFocus(1);
  flat->Input().FocusAtPoint({0, 0});
  EXPECT_EQ(flat->GetRenderSettings().GetZIndex(), 0);
  EXPECT_TRUE(messages.empty());
}

// ---------------------------------------------------------------------------
// Review and listeners

TEST_F(ImageDocumentTest, SettingsReachTheNavigator)
{
  auto document = Make(SmallSlide());
  const std::pair<int, float> inertia[] = {{0, 1.0f}, {1, -1.0f}, {2, -0.5f}, {3, -0.25f}, {4, 0.0f}, {7, -0.5f}};
  for (const auto& [value, decay] : inertia) {
    services.settings.SetSetting(qixvImageDocument::kInertia, qixVariant(value));
    EXPECT_FLOAT_EQ(document->GetNavigator().GetInertiaDecay(), decay) << value;
  }
  services.settings.SetSetting(qixvImageDocument::kMinimumScale, qixVariant(0.25));
  EXPECT_FLOAT_EQ(document->GetNavigator().GetMinimumScale(), 0.25f);
  services.settings.SetSetting(qixvImageDocument::kAnnotationsShown, qixVariant(false));
  EXPECT_FALSE(document->Annotations().AreAnnotationsShown());
}

// Slides are built on loader threads while the settings window may change
// the settings the document and its grid hear. A change made meanwhile
// must never reach members that do not exist yet (the sanitizer builds see
// such a call), and none may be lost: every document ends with the values
// last stored.
TEST_F(ImageDocumentTest, SettingsChangedWhileSlidesAreBuiltReachOnlyBuiltDocuments)
{
  constexpr int kDocuments = 24;
  std::vector<std::unique_ptr<qixvImageDocument>> built;
  std::atomic<bool> done{false};
  std::thread loader([&] {
    for (int i = 0; i < kDocuments; ++i) {
      built.push_back(Make(std::make_unique<qixMandelbrotImage>(512, 384)));
      // The tile loaders would only slow the next construction down.
      built.back()->RequestStop();
    }
    done.store(true);
  });
  // The settings window's thread, changing the heard settings throughout.
  int round = 0;
  while (!done.load()) {
    services.settings.SetSetting(qixvImageDocument::kAnnotationsShown, qixVariant(round % 2 == 0));
    services.settings.SetSetting(qixvImageDocument::kInertia, qixVariant(round % 5));
    services.settings.SetSetting(qixvImageDocument::kMinimumScale, qixVariant(round % 2 == 0 ? 0.25 : 0.125));
    services.settings.SetSetting(qixvImageGrid::kSpacingSetting, qixVariant(100 + round % 7));
    ++round;
  }
  loader.join();
  EXPECT_GT(round, 0);
  const bool shown = services.settings.GetSetting(qixvImageDocument::kAnnotationsShown).GetBool();
  const float decay = qixvImageDocument::InertiaDecay(
      static_cast<std::int32_t>(services.settings.GetSetting(qixvImageDocument::kInertia).GetInt64()));
  const float minimum = services.settings.GetSetting(qixvImageDocument::kMinimumScale).GetFloat();
  const std::int64_t spacing = services.settings.GetSetting(qixvImageGrid::kSpacingSetting).GetInt64();
  for (const auto& document : built) {
    EXPECT_EQ(document->Annotations().AreAnnotationsShown(), shown);
    EXPECT_FLOAT_EQ(document->GetNavigator().GetInertiaDecay(), decay);
    EXPECT_FLOAT_EQ(document->GetNavigator().GetMinimumScale(), minimum);
    EXPECT_EQ(document->GetGrid().GetSpacing(), spacing * 1000);
  }
  // Built documents hear the next change at once.
  services.settings.SetSetting(qixvImageDocument::kAnnotationsShown, qixVariant(!shown));
  for (const auto& document : built) EXPECT_EQ(document->Annotations().AreAnnotationsShown(), !shown);
}

// A review path over 1600 x 1200 image pixels around the centre, in
// fields of 400 x 300 at scale 1 and the default speed, built.
std::unique_ptr<qixvReviewPath> SquareReviewPath()
{
  auto path = std::make_unique<qixvReviewPath>();
  path->area = qixPolygon(std::vector<qixPointF>{{-800, -600}, {800, -600}, {800, 600}, {-800, 600}});
  path->fieldWidth = 400;
  path->fieldHeight = 300;
  path->scale = 1.0f;
  path->framesPerField = qixvDocumentReview::ReviewStep(qixvReviewPlayback::kDefaultSpeed);
  path->Build();
  return path;
}

TEST_F(ImageDocumentTest, AReviewPlaysOnTheSlideUntilAPan)
{
  auto document = Make(SmallSlide());
  Frames(*document);
  std::unique_ptr<qixvReviewPath> path = SquareReviewPath();
  ASSERT_GT(path->GetTotalFrames(), 10);
  document->SetReviewPath(std::move(path));
  EXPECT_EQ(document->Review().GetPlayback().GetPlayDirection(), 1);

  Frames(*document, 2);
  const qixPosition first = document->GetViewPosition();
  EXPECT_TRUE(document->Review().IsPlayerDriven());
  EXPECT_FLOAT_EQ(first.scale, 1.0f);
  Frames(*document, qixvReviewPath::kMaxFirstStop + 10);  // past the first stop
  EXPECT_GT(document->Review().GetPlayback().GetCurrentFrame(), qixvReviewPath::kMaxFirstStop);
  EXPECT_NE(document->GetViewPosition(), first) << "the tour moves the view";
  EXPECT_FALSE(document->IsSettled());

  document->OnMouseEvent(qixvMouseDown, 100, 100, 0, 0);
  document->OnMouseEvent(qixvMouseDrag, 120, 100, 0, 0);
  EXPECT_EQ(document->Review().GetPlayback().GetPlayDirection(), 0) << "a pan stops the review";
  const std::int32_t stopped = document->Review().GetPlayback().GetCurrentFrame();
  const float panned = document->GetViewPosition().x;
  Frames(*document, 3);
  EXPECT_EQ(document->GetViewPosition().x, panned) << "no frame of the tour pending after the pan";
  EXPECT_EQ(document->Review().GetPlayback().GetCurrentFrame(), stopped);
  EXPECT_FALSE(document->Review().IsPlayerDriven());

  document->SetReviewPath(nullptr);
  EXPECT_EQ(document->Review().GetReviewPath(), nullptr);
  EXPECT_TRUE(document->Review().GetPlayback().IsShown()) << "the bar stays as it was";
}

// Two synchronised views: a review started in one plays on, the other
// stopped; a pan in either stops the review. Each stop is told to the other
// view, which, stopped already, tells nobody again.
TEST_F(ImageDocumentTest, ASynchronisedViewsReviewPlaysUntilAPanAndTheirStopsEndAtOnce)
{
  auto a = Make(SmallSlide());
  auto b = Make(SmallSlide());
  Frames(*a);
  Frames(*b);
  qixvLocalSynchroniser synchroniser({&a->GetNavigator(), &b->GetNavigator()}, a->GetNavigator());
  ASSERT_EQ(a->GetNavigator().GetSynchroniser(), &synchroniser);
  std::unique_ptr<qixvReviewPath> path = SquareReviewPath();
  a->SetReviewPath(std::move(path));
  EXPECT_EQ(a->Review().GetPlayback().GetPlayDirection(), 1);
  EXPECT_EQ(b->Review().GetPlayback().GetPlayDirection(), 0);

  for (qixvImageDocument* panned : {b.get(), a.get()}) {
    SCOPED_TRACE(panned == a.get() ? "a pan of the playing view" : "a pan of the other view");
    a->Review().GetPlayback().SetPlayDirection(1);
    panned->OnMouseEvent(qixvMouseDown, 100, 100, 0, 0);
    panned->OnMouseEvent(qixvMouseDrag, 120, 100, 0, 0);
    panned->OnMouseEvent(qixvMouseUp, 120, 100, 0, 0);
    EXPECT_EQ(a->Review().GetPlayback().GetPlayDirection(), 0);
    EXPECT_EQ(b->Review().GetPlayback().GetPlayDirection(), 0);
  }
}

TEST_F(ImageDocumentTest, ReviewSettingsAreOpenedThroughTheView)
{
  qixvReviewHost* host = nullptr;
  bool atOnce = false;
  parts->openReviewSettings = [&](qixvReviewHost& document, const qixAnnotation*, bool start) {
    host = &document;
    atOnce = start;
  };
  auto document = Make(SmallSlide());
  document->Review().OpenReviewSettings(nullptr, true);
  EXPECT_EQ(host, document.get());
  EXPECT_TRUE(atOnce);
  EXPECT_EQ(host->GetReviewImageSize().width, 2048);
}

}  // namespace
}  // namespace imagedoctest

namespace imagedoctest {
namespace {

// The sample slide at scale 1 on the CPU device against the reference
// reader's level-0 pixels of the same rectangle (python3-openslide).
TEST_F(ImageDocumentTest, ASampleSlideAtScaleOneShowsTheReferencePixels)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  if (std::system("/usr/bin/python3 -c 'import openslide' > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-openslide missing";
  std::unique_ptr<qixImage> image = OpenImage(testdata_path.string());
  const qixSize size = image->GetRawPixelDimensions();
  auto document = Make(std::move(image));
  Frames(*document);
  document->MoveTo(qixPosition(0.0f, 0.0f, 1.0f), 0);
  ASSERT_TRUE(Settle(*document));
  ASSERT_EQ(document->GetViewPosition().scale, 1.0f);
  const std::unique_ptr<qixRawBufferImage> frame = device.inner.ReadBack({});
  const int w = 400, h = 300;
  const int left = size.width / 2 - w / 2 - 1, top = size.height / 2 - h / 2 - 1;

  const fs::path raw = fs::temp_directory_path() / ("qix-reference-" + std::to_string(::getpid()) + ".rgb");
  const std::string script = "import openslide,sys; s=openslide.OpenSlide(sys.argv[1]); "
                             "r=s.read_region((int(sys.argv[2]),int(sys.argv[3])),0,(" + std::to_string(w + 2) +
                             "," + std::to_string(h + 2) + ")).convert('RGB'); open(sys.argv[4],'wb').write(r.tobytes())";
  const std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + testdata_path.string() + "' " +
                              std::to_string(left) + " " + std::to_string(top) + " '" + raw.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::uint8_t> reference(static_cast<std::size_t>((w + 2) * (h + 2) * 3));
  {
    std::FILE* f = std::fopen(raw.string().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fread(reference.data(), 1, reference.size(), f), reference.size());
    std::fclose(f);
  }
  fs::remove(raw);
  // The slide's centre at the view's centre; half a pixel of rounding
  // either way for odd sizes.
  int best = 256;
  for (int dy = 0; dy <= 2; ++dy)
    for (int dx = 0; dx <= 2; ++dx) {
      int worst = 0;
      for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2) {
          const std::uint8_t* shown = frame->GetPixelAddress({x, y}, true);
          const std::uint8_t* ref = &reference[static_cast<std::size_t>(((y + dy) * (w + 2) + x + dx) * 3)];
          for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(shown[c] - ref[c]));
        }
      best = std::min(best, worst);
    }
  EXPECT_LE(best, 3);
}

}  // namespace
}  // namespace imagedoctest
