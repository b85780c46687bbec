// The image export job with the UI library started, on the CPU device: the
// scale bar is the view's own element drawn from the job's off-screen UI
// document in the region's lower-left corner, across two tiles; each
// running job has a UI context of its own; a slow writer never holds more
// than four tiles while the job waits; the file appears under its name only
// when complete, so a cancelled or failed export leaves an earlier file of
// that name as it was.
#include "../documents/ImageDocumentTestSupport.h"

#include "annotations/qixRectangleAnnotation.h"
#include "foundation/qixException.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixRawBufferImage.h"
#include "rocket/Controls/Controls.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "tests/viewer/gui/GuiTestSupport.h"
#include "viewer/export/qixTiledImageBuilder.h"
#include "viewer/export/qixvOffscreenImageExporter.h"
#include "tests/viewer/export/ExportToolSupport.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/documents/qixvVideoExporter.h"
#include "viewer/gui/qixvScaleBarElement.h"
#include "viewer/render/qixvSceneView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace imagedoctest {
namespace {

namespace fs = std::filesystem;

std::string ReadJobFile(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class JobProgress final : public qixvExportProgress {
 public:
  void Show(const qixString&) override {}
  void SetProgress(float, const qixString&) override {}
  bool IsCancelled() const override { return cancelled; }
  void Hide() override {}
  bool cancelled = false;
};

// A headerless writer of the tiles' raw rows whose first tile waits until
// the test releases it (or the builder stops); a row may be set to fail.
class HeldBuilder final : public qixTiledImageBuilder {
 public:
  HeldBuilder(std::atomic<bool>& release, std::size_t& mostQueued, std::int32_t failingRow)
      : qixTiledImageBuilder(nullptr), m_release(release), m_mostQueued(mostQueued), m_failingRow(failingRow)
  {
  }
  ~HeldBuilder() override
  {
    Stop();
    m_mostQueued = GetMostQueued();
  }

 protected:
  void WriteHeader(qixFileAccessor&, qixObjectMap<qixVariant>&) override {}
  std::unique_ptr<qixImage> PrepareTile(qixFileAccessor& file, std::unique_ptr<qixImage> tile,
                                        qixObjectMap<qixVariant>& options, std::int32_t column) override
  {
    while (!m_release && !IsStopping()) SleepMs(1);
    return qixTiledImageBuilder::PrepareTile(file, std::move(tile), options, column);
  }
  float WriteTileRow(qixFileAccessor& file, std::int32_t row, std::vector<std::unique_ptr<qixImage>>& tiles) override
  {
    if (row == m_failingRow) throw qixException(5, "the disk is full");
    return qixTiledImageBuilder::WriteTileRow(file, row, tiles);
  }

 private:
  std::atomic<bool>& m_release;
  std::size_t& m_mostQueued;
  std::int32_t m_failingRow;
};

class ExportJobTest : public ImageDocumentTest {
 protected:
  void SetUp() override
  {
    ImageDocumentTest::SetUp();
    AttachImageExporter(*parts);
    parts->exportProgress = progress;
    ::setenv("QIX_RESOURCE_DIR", QIX_TEST_SOURCE_DIR, 1);
    Rocket::Core::SetSystemInterface(&log);
    ASSERT_TRUE(Rocket::Core::Initialise());
    ASSERT_TRUE(Rocket::Controls::Initialise());
    folder = fs::temp_directory_path() / ("qix-export-job-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override
  {
    fs::remove_all(folder);
    ImageDocumentTest::TearDown();
    Rocket::Core::Shutdown();
    Rocket::Core::SetSystemInterface(nullptr);
    ::unsetenv("QIX_RESOURCE_DIR");
  }
  // The export contexts that exist now.
  static std::set<std::string> ExportContexts()
  {
    std::set<std::string> names;
    for (int i = 0; i < Rocket::Core::GetNumContexts(); ++i)
      if (Rocket::Core::Context* context = Rocket::Core::GetContext(i); context != nullptr)
        if (context->GetName().rfind("export", 0) == 0) names.insert(context->GetName());
    return names;
  }
  // Frames of every document until none exports (at most a minute); the
  // largest number of export contexts that lived at once.
  std::size_t RunExports(const std::vector<qixvImageDocument*>& documents)
  {
    std::size_t most = 0;
    for (int i = 0; i < 12000; ++i) {
      bool any = false;
      for (qixvImageDocument* document : documents) {
        Frames(*document);
        any = any || document->Exports().IsExporting();
      }
      most = std::max(most, ExportContexts().size());
      if (!any) break;
      SleepMs(5);
    }
    return most;
  }

  qixvguitest::LogKeeper log;
  std::shared_ptr<JobProgress> progress = std::make_shared<JobProgress>();
  fs::path folder;
};

// The view at five times exported into a tall region cut into two tiles
// (304 x 1312 from output (848, 94); the region's lower-left corner at file
// (2, 1306)): the bar of each style changes only a box whose top-left
// corner is 10 px right of the region's left edge and 42 px above its
// bottom, as the pane places it, measuring 250 µm over 170 px; two panes
// exporting at once each draw through a context of their own.
TEST_F(ExportJobTest, TheScaleBarIsTheViewsElementInTheRegionsCorner)
{
  struct Case {
    const char* style;
    int ink;  // -1: the block's dark plate, else white 255 or black 0
  };
  const Case cases[] = {{"block", -1}, {"whiteticked", 255}, {"blackticked", 0}};
  auto document = Make(SmallSlide());
  auto second = Make(SmallSlide());
  for (qixvImageDocument* d : {document.get(), second.get()}) {
    Frames(*d);
    d->MoveTo(qixPosition(0.0f, 0.0f, 5.0f), 0);
    ASSERT_TRUE(Settle(*d));
  }
  const qixRect region{170, 20, 230, 280};
  services.settings.SetSetting(0, qixVariant(false));
  ASSERT_TRUE(document->Exports().QueueExport((folder / "plain.png").string(), 5.0f, region, 96, false));
  RunExports({document.get()});
  const std::unique_ptr<qixRawBufferImage> plain = exporttest::ReadWrittenPicture(folder / "plain.png");
  ASSERT_EQ(plain->GetRawPixelDimensions(), (qixSize{304, 1312}));

  services.settings.SetSetting(0, qixVariant(true));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    services.settings.SetSetting(1, qixVariant(c.style));
    const fs::path files[2] = {folder / "first.png", folder / "second.png"};
    ASSERT_TRUE(document->Exports().QueueExport(files[0].string(), 5.0f, region, 96, false));
    ASSERT_TRUE(second->Exports().QueueExport(files[1].string(), 5.0f, region, 96, false));
    EXPECT_EQ(RunExports({document.get(), second.get()}), 2u) << "one UI context per running job";
    EXPECT_TRUE(ExportContexts().empty()) << "a finished job destroys its context";
    EXPECT_TRUE(container->messages.empty()) << container->messages.front();
    for (const fs::path& file : files) {
      SCOPED_TRACE(file.filename().string());
      const std::unique_ptr<qixRawBufferImage> picture = exporttest::ReadWrittenPicture(file);
      ASSERT_EQ(picture->GetRawPixelDimensions(), (qixSize{304, 1312}));
      qixRect changed{304, 1312, 0, 0};
      int inked = 0;
      for (int y = 0; y < 1312; ++y)
        for (int x = 0; x < 304; ++x) {
          const std::uint8_t* p = picture->GetPixelAddress({x, y}, true);
          const std::uint8_t* under = plain->GetPixelAddress({x, y}, true);
          if (std::memcmp(p, under, 3) == 0) continue;
          changed = {std::min(changed.left, x), std::min(changed.top, y), std::max(changed.right, x + 1),
                     std::max(changed.bottom, y + 1)};
          if (c.ink == 255) inked += p[0] > 230 && p[1] > 230 && p[2] > 230;
          if (c.ink == 0) inked += p[0] < 25 && p[1] < 25 && p[2] < 25;
          // The plate: rgba(20, 24, 30, 200) over the slide.
          if (c.ink == -1) inked += p[0] <= under[0] / 4 + 30 && p[1] <= under[1] / 4 + 30 && p[2] <= under[2] / 4 + 30;
        }
      EXPECT_NEAR(changed.left, 12, 1);
      EXPECT_NEAR(changed.top, 1264, 1);
      EXPECT_NEAR(changed.right, 12 + 170, 8);
      EXPECT_LT(changed.bottom, 1306) << "inside the region";
      // The ticked bar is 3 px thick plus its ticks, the block 18 px tall.
      EXPECT_GE(inked, c.ink == -1 ? 170 * 12 : 170 * 2);
    }
  }
}

// A titled green rectangle and an untitled magenta one over the view at
// scale 1, the green one selected (hovered in the list) so the pane fades
// the magenta one: the exported view (400 x 304, two rows above) shows the
// magenta outline at full strength, and the green one's title tag - white
// text on its dark plate - beside the tag's anchor.
TEST_F(ExportJobTest, TheTitleTagIsDrawnAndASelectionFadesNothing)
{
  auto document = Make(SmallSlide());
  Frames(*document);
  document->MoveTo(qixPosition(0.0f, 0.0f, 1.0f), 0);
  ASSERT_TRUE(Settle(*document));
  const qixAnnotationTransform t = document->Annotations().GetAnnotationTransform();
  const auto rectangle = [&](float x1, float y1, float x2, float y2, const qixColor& colour) {
    qixRectangleAnnotation shape(x1, y1, x2, y2, 0, t, 0.0f);
    shape.SetColour(colour);
    return std::make_unique<qixvState>(qixPointF{(x1 + x2) / 2, (y1 + y2) / 2}, 1.0f, t, WrapAnnotation(shape));
  };
  auto green = rectangle(-150.0f, -100.0f, -40.0f, -20.0f, qixColor(0.0f, 1.0f, 0.0f));
  green->SetTitle("Tumour");
  green->SetShowTitle(true);
  qixvState* selected = green.get();
  document->Annotations().AddStoredAnnotation(std::move(green));
  document->Annotations().AddStoredAnnotation(rectangle(20.0f, 20.0f, 150.0f, 110.0f, qixColor(1.0f, 0.0f, 1.0f)));
  const auto magenta = [](qixRawBufferImage& p, int dy) {
    long n = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) {
        const std::uint8_t* c = p.GetPixelAddress({x, y + dy}, true);
        n += c[0] > 200 && c[1] < 60 && c[2] > 200;
      }
    return n;
  };
  ASSERT_TRUE(Settle(*document));
  const long unfaded = magenta(*device.inner.ReadBack({}), 0);
  ASSERT_GT(unfaded, 300);
  parts->listHoveredState = [selected](const qixvImageDocument&) { return selected; };
  Frames(*document, 60);
  ASSERT_LT(magenta(*device.inner.ReadBack({}), 0), unfaded / 2) << "the pane fades the other rectangle";

  const fs::path file = folder / "tags.png";
  ASSERT_TRUE(document->Exports().QueueExport(file.string(), 1.0f, {0, 0, 400, 300}, 96, false));
  RunExports({document.get()});
  const std::unique_ptr<qixRawBufferImage> picture = exporttest::ReadWrittenPicture(file);
  ASSERT_EQ(picture->GetRawPixelDimensions(), (qixSize{400, 304}));
  EXPECT_GE(magenta(*picture, 2), unfaded * 9 / 10) << "the export fades nothing";

  // The title's tag: what an export of the rectangle without its title
  // lacks, a box beside the anchor the view places the tag by.
  selected->SetTitle("");
  const fs::path untitled = folder / "untitled.png";
  ASSERT_TRUE(document->Exports().QueueExport(untitled.string(), 1.0f, {0, 0, 400, 300}, 96, false));
  RunExports({document.get()});
  const std::unique_ptr<qixRawBufferImage> without = exporttest::ReadWrittenPicture(untitled);
  std::int32_t side = 0;
  const qixPoint anchor =
      selected->GetViewerAnnotation()->GetTagScreenPosition(qixvSceneView(document->GetViewPosition(), {400, 300}), side);
  qixRect box{400, 304, 0, 0};
  long tag = 0;
  for (int y = 0; y < 304; ++y)
    for (int x = 0; x < 400; ++x)
      if (std::memcmp(picture->GetPixelAddress({x, y}, true), without->GetPixelAddress({x, y}, true), 3) != 0) {
        ++tag;
        box = {std::min(box.left, x), std::min(box.top, y - 2), std::max(box.right, x + 1), std::max(box.bottom, y - 1)};
      }
  EXPECT_GT(tag, 100) << "no title tag";
  EXPECT_LT(box.right - box.left, 120);
  EXPECT_LT(box.bottom - box.top, 40);
  EXPECT_LE(std::abs(box.left - anchor.x) + std::abs(box.top - anchor.y), 40)
      << "tag at " << box.left << "," << box.top << ", anchor " << anchor.x << "," << anchor.y;
}

// Six tiles of 32 x 1048 through a writer whose first tile waits: the job
// renders the tiles that fit into the queue and then waits; the queue
// never held more than four. Released, the file is complete under its
// name, with no temporary file left.
TEST_F(ExportJobTest, ASlowWriterNeverHoldsMoreThanFourTiles)
{
  auto document = Make(SmallSlide());
  Frames(*document);
  ASSERT_TRUE(Settle(*document));
  std::atomic<bool> release{false};
  std::size_t mostQueued = 0;
  const fs::path file = folder / "slow.raw";
  auto job = std::make_unique<qixvOffscreenImageExporter>(*document, nullptr);
  job->SetBuilderMaker([&](const qixString&) { return std::make_unique<HeldBuilder>(release, mostQueued, -1); });
  qixPosition position = document->GetViewPosition();
  position.scale /= 25.0f;
  job->Start(file.string(), position, {10000, 7500}, 96, {5000, 0, 5025, 6250});
  ASSERT_EQ(job->GetTiles().size(), 6u);
  const qixvOffscreenImageExporter* running = job.get();
  bool done = false;
  document->Exports().StartExport(std::move(job), &done);
  // One tile with the writer, four waiting; then the job holds back.
  for (int i = 0; i < 12000 && running->GetQueuedCount() < 5; ++i) {
    Frames(*document);
    SleepMs(5);
  }
  ASSERT_EQ(running->GetQueuedCount(), 5);
  Frames(*document, 30);
  EXPECT_EQ(running->GetQueuedCount(), 5) << "nothing rendered while the queue is full";
  EXPECT_FALSE(fs::exists(file)) << "the file takes its name only when complete";
  release = true;
  RunExports({document.get()});
  EXPECT_TRUE(done);
  EXPECT_EQ(mostQueued, qixTiledImageBuilder::kMaxQueued);
  EXPECT_EQ(fs::file_size(file), 32u * 3 * 1048 * 6);
  EXPECT_FALSE(fs::exists(qixString(qixFilename(file.string()).GetTemporaryName())));
}

// An earlier file of the target's name: a cancelled export and one whose
// writer fails mid-way leave it byte for byte and no temporary file; a
// finished export replaces it.
TEST_F(ExportJobTest, OnlyAFinishedExportReplacesAnEarlierFile)
{
  struct Case {
    const char* name;
    bool cancel;
    std::int32_t failingRow;
    bool replaced;
  };
  const Case cases[] = {{"cancelled", true, -1, false}, {"failed", false, 2, false}, {"finished", false, -1, true}};
  auto document = Make(SmallSlide());
  Frames(*document);
  ASSERT_TRUE(Settle(*document));
  const fs::path file = folder / "earlier.raw";
  const std::string earlier = "an earlier picture of that name";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    { std::ofstream(file, std::ios::binary) << earlier; }
    container->messages.clear();
    progress->cancelled = false;
    std::atomic<bool> release{!c.cancel};
    std::size_t mostQueued = 0;
    auto job = std::make_unique<qixvOffscreenImageExporter>(*document, nullptr);
    job->SetBuilderMaker(
        [&](const qixString&) { return std::make_unique<HeldBuilder>(release, mostQueued, c.failingRow); });
    qixPosition position = document->GetViewPosition();
    position.scale /= 25.0f;
    job->Start(file.string(), position, {10000, 7500}, 96, {5000, 0, 5025, 6250});
    const qixvOffscreenImageExporter* running = job.get();
    bool done = true;
    document->Exports().StartExport(std::move(job), &done);
    const fs::path temporary = qixString(qixFilename(file.string()).GetTemporaryName());
    if (c.cancel) {
      // Cancelled while the writer has its first tiles and its file open.
      for (int i = 0; i < 12000 && !(running->GetQueuedCount() >= 2 && fs::exists(temporary)); ++i) {
        Frames(*document);
        SleepMs(5);
      }
      ASSERT_TRUE(fs::exists(temporary));
      progress->cancelled = true;
    }
    RunExports({document.get()});
    EXPECT_FALSE(document->Exports().IsExporting());
    EXPECT_EQ(done, c.replaced);
    EXPECT_FALSE(fs::exists(temporary));
    if (c.replaced) {
      EXPECT_EQ(fs::file_size(file), 32u * 3 * 1048 * 6);
    } else {
      EXPECT_EQ(ReadJobFile(file), earlier);
    }
    if (c.failingRow >= 0) {
      ASSERT_EQ(container->messages.size(), 1u);
      EXPECT_NE(container->messages[0].find("the disk is full"), std::string::npos) << container->messages[0];
    }
  }
}

// Three history positions as a frame sequence into the folder the save
// dialog names: Test00000.jpg to Test00002.jpg, each 1920 x 1080 at 96 dpi
// as PIL decodes them, and different pictures for different positions.
TEST_F(ExportJobTest, AFrameSequenceWritesOneJpegPerPosition)
{
  if (std::system("/usr/bin/python3 -c 'import PIL' > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3-pil missing";
  auto document = Make(SmallSlide());
  Frames(*document);
  ASSERT_TRUE(Settle(*document));
  const fs::path frames = folder / "frames";
  fs::create_directories(frames);
  qixvNavigator& navigator = document->GetNavigator();
  // The view's first position and two more.
  for (const float x : {-300.0f, 300.0f}) navigator.JumpTo(qixPosition(x, 0.0f, 1.0f, 0.0f), true);
  ASSERT_EQ(navigator.GetHistory().GetCount(), 3u);
  container->fileAnswer = (frames / "Test.jpg").string();
  ASSERT_TRUE(document->Exports().ExportHistoryVideo());
  RunExports({document.get()});
  ASSERT_TRUE(container->messages.empty()) << container->messages.front();
  std::set<std::string> pictures;
  for (const char* name : {"Test00000.jpg", "Test00001.jpg", "Test00002.jpg"}) {
    SCOPED_TRACE(name);
    const fs::path file = frames / name;
    ASSERT_TRUE(fs::exists(file));
    const std::string out = exporttest::RunCommand(
        "/usr/bin/python3 -c \"import sys, hashlib; from PIL import Image; im = Image.open(sys.argv[1]); "
        "im.load(); print(im.format, im.size[0], im.size[1], im.info.get('dpi'), "
        "hashlib.md5(im.tobytes()).hexdigest())\" '" + file.string() + "'");
    std::istringstream fields(out);
    std::string format, dpiX, dpiY, digest;
    int width = 0, height = 0;
    fields >> format >> width >> height >> dpiX >> dpiY >> digest;
    EXPECT_EQ(format, "JPEG") << out;
    EXPECT_EQ(width, 1920) << out;
    EXPECT_EQ(height, 1080) << out;
    EXPECT_EQ(dpiX + dpiY, "(96,96)") << out;
    pictures.insert(digest);
  }
  EXPECT_EQ(pictures.size(), 3u) << "each frame shows its own position";
  EXPECT_FALSE(fs::exists(frames / "Test00003.jpg"));
}

}  // namespace
}  // namespace imagedoctest
