// The image document's exports on the CPU device: a grid cell written or
// copied within the size settings, the export queue (one job per
// sub-image, names made safe, flags given back), the track map's size and
// turn, and the refusal of every entry point on a slide that denies copy and
// export. The jobs go to a recording exporter; the real one is tested with
// the export layer.
#include "ImageDocumentTestSupport.h"

#include "annotations/qixCircleAnnotation.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixRawBufferImage.h"
#include "annotations/qixPointerAnnotation.h"
#include "viewer/documents/qixvVideoExporter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <unistd.h>

namespace imagedoctest {
namespace {

namespace fs = std::filesystem;

struct StartRecord {
  qixString file;
  qixPosition position;
  qixSize size;
  std::int32_t dpi = 0;
  qixRect region;
  std::vector<bool> enabled;  // the sub-images' flags while the job starts
  bool trackMap = false;
  std::optional<qixvExportGrid> grid;
};

class RecordingExporter final : public qixvImageExporter {
 public:
  RecordingExporter(std::vector<StartRecord>& starts, qixvImageDocument& document)
      : m_starts(starts), m_document(document)
  {
  }
  void Start(const qixString& file, const qixPosition& position, const qixSize& size, std::uint16_t dpi,
             const qixRect& region) override
  {
    StartRecord record{file, position, size, dpi, region, {}, false, {}};
    for (const qixLutSettings& s : m_document.GetRenderSettings().subImages) record.enabled.push_back(s.enabled);
    m_starts.push_back(record);
  }
  void SetAnnotations(const std::vector<std::unique_ptr<qixvState>>*) override {}
  void SetAnnotationStates(const std::vector<const qixAnnotationState*>&) override {}
  void SetScaleBar(const qixString&, std::int32_t, std::int32_t) override {}
  void SetGrid(const qixvExportGrid& grid) override { m_starts.back().grid = grid; }
  void SetTrackMap(const qixvTrackMap* map) override { m_starts.back().trackMap = map != nullptr; }
  bool Update(qixvRenderDevice&) override { return true; }
  std::vector<qixvTileNode*> GetCurrentTileRequests() const override { return {}; }
  std::vector<qixvTileNode*> GetLaterTileRequests() const override { return {}; }
  bool HasFailed() const override { return false; }
  qixString GetErrorText() const override { return {}; }

 private:
  std::vector<StartRecord>& m_starts;
  qixvImageDocument& m_document;
};

class ImageDocumentExportTest : public ImageDocumentTest {
 protected:
  void SetUp() override
  {
    ImageDocumentTest::SetUp();
    parts->makeImageExporter = [this](qixvImageDocument& document) -> std::unique_ptr<qixvImageExporter> {
      return std::make_unique<RecordingExporter>(starts, document);
    };
    folder = fs::temp_directory_path() / ("qix-export-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override
  {
    fs::remove_all(folder);
    ImageDocumentTest::TearDown();
  }
  void RunQueue(qixvImageDocument& document)
  {
    for (int i = 0; i < 100 && document.Exports().IsExporting(); ++i) Frames(document);
  }

  std::vector<StartRecord> starts;
  fs::path folder;
};

// Width and height of a BMP (the height's sign gives the row order).
qixSize BmpSize(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  char header[26] = {};
  in.read(header, sizeof header);
  std::int32_t w = 0, h = 0;
  std::memcpy(&w, header + 18, 4);
  std::memcpy(&h, header + 22, 4);
  return {w, std::abs(h)};
}

// The format word "identify" gives, or "" without the tool.
std::string Identify(const fs::path& path)
{
  if (std::system("command -v identify > /dev/null 2>&1") != 0) return "";
  const std::string command = "identify -format '%m' '" + path.string() + "' 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  char text[64] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, pipe);
  ::pclose(pipe);
  return std::string(text, n);
}

TEST_F(ImageDocumentExportTest, AGridCellIsWrittenOrCopiedWithinItsSizeSetting)
{
  struct Case {
    const char* target;  // in the folder, or the clipboard
    std::int32_t exportLimit, clipboardLimit;
    qixSize written;       // {0, 0}: nothing written
    const char* message;   // with FILE for the target's path
    const char* format;    // what identify reports
  };
  const Case cases[] = {
      {"cell.bmp", 2000, -1, {2000, 667}, "info:[GridCellExportedScaled|A0|FILE|2000|667]", "BMP"},
      {"cell.bmp", -1, 100, {3000, 1000}, "info:[GridCellExported|A0|FILE]", "BMP"},
      {"|clipboard|", 100, 1500, {}, "info:[GridCellCopiedScaled|A0|1500|500]", ""},
      {"|clipboard|", 100, -1, {}, "info:[GridCellCopied|A0]", ""},
      {"cell.PNG", 300, -1, {}, "info:[GridCellExportedScaled|A0|FILE|300|100]", "PNG"},
      {"cell.Tiff", 300, -1, {}, "info:[GridCellExportedScaled|A0|FILE|300|100]", "TIFF"},
      {"cell.jpeg", 300, -1, {}, "info:[GridCellExportedScaled|A0|FILE|300|100]", "JPEG"},
      {"cell.xyz", 300, -1, {}, "error:[ExportUnknownFileType|FILE]", ""},
  };
  services.settings.SetSetting(3, qixVariant(true));
  auto document = Make(std::make_unique<qixMandelbrotImage>(6000, 2000));
  Frames(*document);
  // Cells of 3 mm: 3000 x 1000 pixels at 1 x 3 micrometres a pixel.
  document->GetGrid().SetImageGeometry(6000, 2000, 1000.0f, 3000.0f);
  document->GetGrid().SetSpacing(3000);
  document->Input().GetPointerRecords().last[document.get()] = {-1500.0, -500.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    services.settings.SetSetting(qixvDocumentExports::kExportScale, qixVariant(c.exportLimit));
    services.settings.SetSetting(qixvDocumentExports::kClipboardScale, qixVariant(c.clipboardLimit));
    container->messages.clear();
    const bool clipboard = std::string(c.target) == "|clipboard|";
    const fs::path file = folder / c.target;
    document->Exports().ExportImage(clipboard ? qixString(c.target) : qixString(file.string()), true);
    std::string expected = c.message;
    if (const std::size_t at = expected.find("FILE"); at != std::string::npos) expected.replace(at, 4, file.string());
    ASSERT_EQ(container->messages.size(), 1u);
    EXPECT_EQ(container->messages[0], expected);
    if (clipboard) continue;
    EXPECT_EQ(fs::exists(file), *c.format != '\0');
    if (c.written.width > 0) {
      const qixSize size = BmpSize(file);
      EXPECT_EQ(size.width, c.written.width);
      EXPECT_EQ(size.height, c.written.height);
    }
    const std::string format = Identify(file);
    if (*c.format != '\0' && !format.empty()) {
      EXPECT_EQ(format.rfind(c.format, 0), 0u) << format;  // "BMP3" for a BMP
    }
  }
}

TEST_F(ImageDocumentExportTest, OneJobPerSubImageWithSafeNamesAndTheFlagsGivenBack)
{
  auto document = Make(SmallSlide());
  Frames(*document);
  qixvTileRenderState& state = document->GetRenderSettings();
  state.subImages.clear();
  for (const char* name : {"DAPI", "../FITC", "Cy5/Cy7"}) state.AddSubImage(name, 1.0f, 1.0f, 0.0f, 8, false);
  state.subImages[1].enabled = false;
  const std::int32_t revision = state.revision;
  const qixPosition view = document->GetViewPosition();

  ASSERT_TRUE(document->Exports().QueueExport((folder / "S.png").string(), 2.0f, {}, 300, true));
  RunQueue(*document);
  ASSERT_EQ(starts.size(), 3u);
  const char* names[] = {"S - DAPI.png", "S - FITC.png", "S - Cy5 Cy7.png"};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(starts[i].file, (folder / names[i]).string());
    EXPECT_EQ(starts[i].enabled, (std::vector<bool>{i == 0, i == 1, i == 2}));
    EXPECT_EQ(starts[i].dpi, 300);
    EXPECT_FLOAT_EQ(starts[i].position.scale, view.scale / 2);
    EXPECT_EQ(starts[i].size, (qixSize{800, 600}));
  }
  EXPECT_EQ(state.subImages[0].enabled, true);
  EXPECT_EQ(state.subImages[1].enabled, false);
  EXPECT_EQ(state.subImages[2].enabled, true);
  EXPECT_GT(state.revision, revision);

  // A new export while one runs gives the flags back before saving them.
  ASSERT_TRUE(document->Exports().QueueExport((folder / "T.png").string(), 1.0f, {}, 96, true));
  ASSERT_TRUE(document->Exports().QueueExport((folder / "U.png").string(), 1.0f, {}, 96, true));
  RunQueue(*document);
  EXPECT_EQ(state.subImages[1].enabled, false);
  EXPECT_EQ(state.subImages[2].enabled, true);
}

TEST_F(ImageDocumentExportTest, TheScriptsImageExportIsOneJobOfTheViewAtScaleOne)
{
  auto document = Make(SmallSlide());
  Frames(*document);
  ASSERT_TRUE(document->Exports().QueueExport("view.png", 1.0f, {0, 0, 400, 300}, 96, false));
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_TRUE(document->Exports().GetExportQueue().empty());
  EXPECT_EQ(starts[0].file, "view.png");
  EXPECT_EQ(starts[0].size, (qixSize{400, 300}));
  EXPECT_EQ(starts[0].region, (qixRect{0, 0, 400, 300}));
  EXPECT_EQ(starts[0].dpi, 96);
  EXPECT_EQ(starts[0].position, document->GetViewPosition());
}

TEST_F(ImageDocumentExportTest, TheGridGoesWithTheExportFromItsOwnOrigin)
{
  struct Case {
    std::int32_t spacing;  // micrometres, 1 um a pixel: cells of that many pixels
    qixvGridPoint centre;  // the grid's offset from the image centre
    std::int32_t columns, rows;
    qixvGridPoint origin;  // the offset, plus half a cell on an odd axis
  };
  const Case cases[] = {
      {1000, {0, 0}, 6, 2, {0, 0}},
      {1000, {120, -40}, 6, 2, {120, -40}},
      {2000, {0, 0}, 3, 1, {1000, 1000}},
      {2000, {120, -40}, 3, 1, {1120, 960}},
      {1500, {-300, 25}, 4, 1, {-300, 775}},
  };
  services.settings.SetSetting(3, qixVariant(true));
  auto document = Make(std::make_unique<qixMandelbrotImage>(6000, 2000));
  Frames(*document);
  qixvImageGrid& grid = document->GetGrid();
  grid.SetImageGeometry(6000, 2000, 1000.0f, 1000.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spacing);
    grid.SetSpacing(c.spacing);
    grid.SetCentre(c.centre.x, c.centre.y);
    ASSERT_EQ(grid.GetColumns(), c.columns);
    ASSERT_EQ(grid.GetRows(), c.rows);
    starts.clear();
    ASSERT_TRUE(document->Exports().QueueExport("view.png", 1.0f, {}, 96, false));
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_TRUE(starts[0].grid.has_value());
    EXPECT_FLOAT_EQ(starts[0].grid->originX, c.origin.x);
    EXPECT_FLOAT_EQ(starts[0].grid->originY, c.origin.y);
    EXPECT_FLOAT_EQ(starts[0].grid->totalWidth, static_cast<float>(c.columns * c.spacing));
    EXPECT_FLOAT_EQ(starts[0].grid->totalHeight, static_cast<float>(c.rows * c.spacing));
    EXPECT_EQ(starts[0].grid->spacing, c.spacing * 1000) << "nanometres";
  }
  // A hidden grid is not drawn into the export.
  services.settings.SetSetting(3, qixVariant(false));
  starts.clear();
  ASSERT_TRUE(document->Exports().QueueExport("view.png", 1.0f, {}, 96, false));
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_FALSE(starts[0].grid.has_value());
}

TEST_F(ImageDocumentExportTest, TheTrackMapIsFittedAndTurnedToAQuarter)
{
  auto document = Make(std::make_unique<qixMandelbrotImage>(100000, 50000));
  Frames(*document);
  document->MoveTo(qixPosition(0.0f, 0.0f, 50.0f, 80.0f), 0);
  ASSERT_TRUE(document->Exports().ExportTrackMap("map.png"));
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].size, (qixSize{512, 1024}));
  EXPECT_FLOAT_EQ(starts[0].position.scale, 100000.0f / 1024.0f);
  EXPECT_FLOAT_EQ(starts[0].position.angle, 90.0f);
  EXPECT_EQ(starts[0].position.x, 0.0f);
  EXPECT_EQ(starts[0].dpi, 96);
  EXPECT_EQ(starts[0].region, qixRect{});
  EXPECT_TRUE(starts[0].trackMap);
}

TEST_F(ImageDocumentExportTest, EveryEntryPointRefusesASlideThatDeniesExport)
{
  struct Entry {
    const char* name;
    std::function<void(qixvImageDocument&)> call;
    bool message;  // the annotation export refuses silently
  };
  const Entry entries[] = {
      {"pane to file", [](qixvImageDocument& d) { d.Exports().ExportImage("pane.png", false); }, true},
      {"copy", [](qixvImageDocument& d) { d.Exports().ExportImage("|clipboard|", false); }, true},
      {"queue", [](qixvImageDocument& d) { d.Exports().QueueExport("q.png", 1.0f, {}, 96, false); }, true},
      {"track map", [](qixvImageDocument& d) { d.Exports().ExportTrackMap("t.png"); }, true},
      {"ask track map", [](qixvImageDocument& d) { d.Exports().AskExportTrackMap(); }, true},
      {"label", [](qixvImageDocument& d) { d.Exports().ExportLabel(nullptr); }, true},
      {"slide image", [](qixvImageDocument& d) { d.Exports().ExportSlideImage(nullptr); }, true},
      {"annotations", [](qixvImageDocument& d) { d.Exports().ExportAnnotations(); }, false},
      {"history", [](qixvImageDocument& d) { d.Exports().ExportHistory(); }, true},
  };
  container->fileAnswer = (folder / "answer.png").string();
  for (const bool deny : {false, true}) {
    auto image = SmallSlide();
    SetMeta(*image, "DenyCopyAndExport", qixVariant(deny));
    auto document = Make(std::move(image));
    Frames(*document);
    for (const Entry& e : entries) {
      SCOPED_TRACE(std::string(e.name) + (deny ? " denied" : " allowed"));
      starts.clear();
      container->dialogs.clear();
      container->screenExports.clear();
      container->messages.clear();
      e.call(*document);
      const std::size_t acted = starts.size() + container->dialogs.size() + container->screenExports.size();
      if (deny) {
        EXPECT_EQ(acted, 0u);
        EXPECT_EQ(container->messages,
                  e.message ? std::vector<qixString>{"info:[CopyExportDisabled]"} : std::vector<qixString>{});
      } else if (std::string(e.name) != "annotations") {
        EXPECT_GT(acted, 0u);
      } else {
        EXPECT_EQ(container->messages, std::vector<qixString>{"warning:[NoAnnotationsToExport]"});
      }
    }
  }
}

TEST_F(ImageDocumentExportTest, TheHistoryIsWrittenAsOnePicturePerPosition)
{
  auto document = Make(SmallSlide());
  Frames(*document);
  qixvNavigator& navigator = document->GetNavigator();
  for (int i = 1; i <= 3; ++i) {
    qixPosition position = navigator.GetPosition();
    position.x += 40.0f * static_cast<float>(i);
    navigator.JumpTo(position, true);
  }
  const std::vector<qixPosition> entries = navigator.GetHistory().GetEntries();
  ASSERT_GE(entries.size(), 3u);

  // The folder and base name are the save dialog's: cancelled, nothing
  // starts; a name of an unknown type is refused; a name without an
  // extension gives JPEG frames.
  container->dialogs.clear();
  container->messages.clear();
  container->fileAnswer.clear();
  EXPECT_FALSE(document->Exports().ExportHistoryVideo());
  EXPECT_FALSE(document->Exports().IsExporting());
  ASSERT_EQ(container->dialogs.size(), 1u);
  EXPECT_EQ(container->dialogs[0].rfind("[ExportHistoryVideo] ", 0), 0u) << container->dialogs[0];
  container->fileAnswer = (folder / "frames" / "clip.xyz").string();
  EXPECT_FALSE(document->Exports().ExportHistoryVideo());
  EXPECT_FALSE(document->Exports().IsExporting());
  ASSERT_EQ(container->messages.size(), 1u);
  EXPECT_EQ(container->messages[0].rfind("error:[ExportUnknownFileType|", 0), 0u) << container->messages[0];
  EXPECT_EQ(qixvDocumentExports::VideoExportPattern("/a/b/Clip"), qixFilename("/a/b/Clip.jpg"));
  container->fileAnswer = (folder / "frames" / "Clip.jpg").string();
  ASSERT_TRUE(document->Exports().ExportHistoryVideo());
  RunQueue(*document);
  EXPECT_FALSE(document->Exports().IsExporting());
  ASSERT_EQ(starts.size(), entries.size()) << "one frame per position, each after the last was written";
  for (std::size_t i = 0; i < starts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(starts[i].file, qixFilename((folder / "frames").string()).Append(FormatString("Clip%05d.jpg", static_cast<int>(i))));
    EXPECT_EQ(starts[i].size, (qixSize{1920, 1080}));
    EXPECT_EQ(starts[i].dpi, 96);
    EXPECT_EQ(starts[i].region, (qixRect{0, 0, 1920, 1080}));
    EXPECT_FLOAT_EQ(starts[i].position.x, entries[i].x);
  }

  // The job alone: its progress counts finished frames; an empty history
  // has nothing to render and ends at once.
  starts.clear();
  qixvVideoExporter job(std::make_unique<RecordingExporter>(starts, *document), "/tmp/v/Test.jpg",
                        {entries[0], entries[1], entries[2]}, {1920, 1080});
  EXPECT_EQ(job.GetProgressText(), "Exporting frame 0 of 3...");
  EXPECT_FALSE(job.Update(device));
  EXPECT_EQ(job.GetProgressText(), "Exporting frame 1 of 3...");
  EXPECT_FALSE(job.Update(device));
  EXPECT_TRUE(job.Update(device));
  EXPECT_EQ(job.GetProgressText(), "Exporting frame 3 of 3...");
  EXPECT_EQ(starts.back().file, "/tmp/v/Test00002.jpg");
  qixvVideoExporter empty(std::make_unique<RecordingExporter>(starts, *document), "/tmp/v/Test.jpg", {},
                          {1920, 1080});
  EXPECT_TRUE(empty.Update(device));
  EXPECT_EQ(starts.size(), 3u);

  // A slide that denies export writes nothing.
  auto denied = SmallSlide();
  SetMeta(*denied, "DenyCopyAndExport", qixVariant(true));
  auto refused = Make(std::move(denied));
  Frames(*refused);
  container->messages.clear();
  EXPECT_FALSE(refused->Exports().ExportHistoryVideo());
  EXPECT_FALSE(refused->Exports().IsExporting());
  EXPECT_EQ(container->messages, std::vector<qixString>{"info:[CopyExportDisabled]"});
}

TEST_F(ImageDocumentExportTest, TheHistoryIsWrittenWithTheSlidesNameWhereTheDialogSays)
{
  const fs::path slide = folder / "slides" / "case 7.tif";
  fs::create_directories(slide.parent_path());
  SmallSlide()->SaveAs(slide.string(), qixEmptyOptions);
  auto document = Make(OpenImage(slide.string()));
  Frames(*document);
  document->MoveTo(qixPosition(100.0f, -50.0f, 2.0f), 0);
  Frames(*document);
  const std::vector<qixPosition> history = document->GetNavigator().GetHistory().GetEntries();
  ASSERT_FALSE(history.empty());

  container->fileAnswer.clear();  // cancelled: nothing written, no message
  document->Exports().ExportHistory();
  EXPECT_EQ(container->dialogs, std::vector<qixString>{"[ExportHistory] "});
  EXPECT_TRUE(container->messages.empty());

  const fs::path file = folder / "trail.qixvr";
  container->fileAnswer = file.string();
  document->Exports().ExportHistory();
  ASSERT_TRUE(fs::exists(file));
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  qixBuffer buffer;
  buffer.Assign(bytes.data(), bytes.size(), "recording");
  const qixvPositionRecording recording = ParsePositionRecording(buffer);
  EXPECT_EQ(recording.slideName, "case 7.tif");
  ASSERT_EQ(recording.entries.size(), history.size());
  EXPECT_FLOAT_EQ(recording.entries.back().x, history.back().x);
  EXPECT_FLOAT_EQ(recording.entries.back().scale, history.back().scale);

  // A folder that cannot be written shows the error, not a crash.
  container->fileAnswer = (folder / "missing" / "trail.qixvr").string();
  container->messages.clear();
  document->Exports().ExportHistory();
  EXPECT_FALSE(fs::exists(folder / "missing"));
  EXPECT_EQ(container->messages.size(), 1u);
}

// A slide of a server: a link for a file name, no pixels.
class LinkedSlide final : public qixImage {
 public:
  explicit LinkedSlide(qixString link) : m_link(std::move(link))
  {
    m_initialised = true;
    m_pixelWidth = 512;
    m_pixelHeight = 512;
  }
  std::int32_t GetNoChannels() const override { return 3; }
  std::uint64_t GetDataSize() const override { return 0; }
  const qixString& GetClassName() const override { return m_name; }
  qixString GetFilename() const override { return m_link; }
  qixPixelFormatRanges GetCompatiblePixelFormats() const override { return {}; }
  qixPixelFormat GetPixelFormat() const override { return {8, 3, qixPixelFormat::PackingBytes, 0, 1}; }
  std::int32_t GetBitsPerChannel() const override { return 8; }
  void ConvertTo(qixWritableImage&, const qixImageOptions&) override { throw qixException(8, "no pixels", false); }
  void ScaleFromROIToROI(qixWritableImage&, const qixRect&, const qixRect&, const qixImageOptions&) override
  {
    throw qixException(8, "no pixels", false);
  }
  qixVariant GetMetadata(const qixMetadataKey&, const qixImageOptions&) override { return {}; }

 private:
  qixString m_name = "LinkedSlide";
  qixString m_link;
};

TEST_F(ImageDocumentExportTest, AServerSlidesHistoryCarriesNoCredentials)
{
  auto document =
      Make(std::make_unique<LinkedSlide>("https://reader:secret@slides.example/slide?id=7&sessionid=abc123&code=9876"));
  const fs::path file = folder / "server.qixvr";
  container->fileAnswer = file.string();
  document->Exports().ExportHistory();
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 20u);
  for (const char* secret : {"secret", "abc123", "9876", "reader"})
    EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
  qixBuffer buffer;
  buffer.Assign(bytes.data(), bytes.size(), "recording");
  EXPECT_FALSE(document->GetTitle().empty());
  EXPECT_EQ(ParsePositionRecording(buffer).slideName, document->GetTitle());
}

TEST_F(ImageDocumentExportTest, NamesFromTheSlideStayOneFileNameComponent)
{
  auto document = Make(SmallSlide());
  Frames(*document);
  auto label = std::make_unique<qixMandelbrotImage>(64, 64);
  SetMeta(*label, "BaseFilename", qixVariant("../x/ev..il.svs"));
  document->Exports().ExportLabel(label.get());
  ASSERT_EQ(container->dialogs.size(), 1u);
  EXPECT_EQ(container->dialogs[0], "[ExportLabel] ev.il - DefaultExportLabelName");

  for (const char* text : {"../../etc/passwd", "..\\..\\boot", "a/../b", "..", "", "C:\\x|y"}) {
    SCOPED_TRACE(text);
    const qixString safe = MakeExportFileComponent(text);
    EXPECT_FALSE(safe.empty());
    EXPECT_EQ(safe.find('/'), qixString::npos);
    EXPECT_EQ(safe.find('\\'), qixString::npos);
    EXPECT_EQ(safe.find(".."), qixString::npos);
  }
}

TEST_F(ImageDocumentExportTest, LabelAndSlideImagesAreWrittenByTheirFileType)
{
  struct Case {
    bool label;
    const char* name;
    const char* format;  // "" for nothing written
  };
  const Case cases[] = {{true, "label.BMP", "BMP"}, {true, "label.tiff", "TIFF"}, {false, "slide.Png", "PNG"},
                        {false, "slide.jpg", "JPEG"}, {true, "label.xyz", ""}};
  auto image = SmallSlide();
  auto label = std::make_unique<qixRawBufferImage>(48, 16, qixPixelFormatRGB8);
  image->SetMetaImage(qixMetadataKey("qixImage", "LabelImage"), std::move(label));
  image->SetMetaImage(qixMetadataKey("qixImage", "SlideImage"), std::make_unique<qixMandelbrotImage>(64, 32));
  auto document = Make(std::move(image));
  Frames(*document);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    container->messages.clear();
    container->fileAnswer = (folder / c.name).string();
    if (c.label)
      document->Exports().ExportLabel(nullptr);
    else
      document->Exports().ExportSlideImage(nullptr);
    EXPECT_EQ(fs::exists(folder / c.name), *c.format != '\0');
    if (*c.format == '\0') {
      ASSERT_EQ(container->messages.size(), 1u);
      EXPECT_EQ(container->messages[0].rfind("error:[ExportUnknownFileType|", 0), 0u);
      continue;
    }
    const std::string format = Identify(folder / c.name);
    if (!format.empty()) {
      EXPECT_EQ(format.rfind(c.format, 0), 0u) << format;
    }
  }
  // A slide without the picture writes nothing and says nothing.
  auto plain = Make(SmallSlide());
  Frames(*plain);
  container->messages.clear();
  container->fileAnswer = (folder / "none.png").string();
  plain->Exports().ExportLabel(nullptr);
  EXPECT_FALSE(fs::exists(folder / "none.png"));
  EXPECT_TRUE(container->messages.empty());
}

TEST_F(ImageDocumentExportTest, ThePaneWithoutATargetOpensTheExportWindow)
{
  std::vector<std::string> opened;
  parts->openExportWindow = [&opened](qixvImageDocument&, const qixRect& region, float magnification, float zoom) {
    opened.push_back(std::to_string(region.right) + "x" + std::to_string(region.bottom) + " " +
                     std::to_string(magnification > 0) + " " + std::to_string(zoom >= 1.0f));
  };
  auto document = Make(SmallSlide());
  Frames(*document);
  document->Exports().ExportImage("", false);
  EXPECT_EQ(opened, std::vector<std::string>{"400x300 1 1"});
  EXPECT_TRUE(container->screenExports.empty());
  EXPECT_TRUE(starts.empty());
}

TEST_F(ImageDocumentExportTest, GraphDataIsOfferedForMeasurableAnnotationsOnly)
{
  std::vector<std::string> written;
  parts->writeGraphCsv = [&written](qixvImageDocument&, qixvState&, const qixString& file, bool histogram) {
    written.push_back(file + (histogram ? " histogram" : " profile"));
    return true;
  };
  auto document = Make(SmallSlide());
  Frames(*document);
  const qixAnnotationTransform transform = document->Annotations().GetAnnotationTransform();
  qixCircleAnnotation circle(transform, 0);
  circle.SetCircle({10, 10}, 5);
  qixvState measurable({0, 0}, 1.0f, transform, std::make_unique<qixCircleAnnotation>(circle));
  qixvState pointer({0, 0}, 1.0f, transform, std::make_unique<qixPointerAnnotation>(transform));
  container->fileAnswer = "graph.csv";
  const qixString title = MakeExportFileComponent(document->GetTitle());
  for (const bool histogram : {true, false}) {
    SCOPED_TRACE(histogram);
    container->dialogs.clear();
    container->messages.clear();
    written.clear();
    measurable.SetShowHistogram(histogram);
    document->Exports().ExportGraphCsv(&measurable);
    ASSERT_EQ(container->dialogs.size(), 1u);
    const qixString prefix =
        "[ExportCSV] " + title + " - DefaultFilename" + (histogram ? "Histogram" : "LineProfile") + " - ";
    EXPECT_EQ(container->dialogs[0].rfind(prefix, 0), 0u) << container->dialogs[0];
    EXPECT_EQ(written, std::vector<std::string>{histogram ? "graph.csv histogram" : "graph.csv profile"});
    EXPECT_EQ(container->messages, std::vector<qixString>{"info:[GraphExported|graph.csv]"});
  }
  container->dialogs.clear();
  document->Exports().ExportGraphCsv(&pointer);
  document->Exports().ExportGraphCsv(nullptr);
  EXPECT_TRUE(container->dialogs.empty());
}

TEST(ImageExportHelpers, ScaleRectRoundsEachEdgeHalfAwayFromZero)
{
  EXPECT_EQ(ScaleRect({1, -1, 3, 5}, 1.5), (qixRect{2, -2, 5, 8}));
  EXPECT_EQ(ScaleRect({0, 0, 400, 300}, 1.0), (qixRect{0, 0, 400, 300}));
  EXPECT_EQ(ScaleRect({-3, 3, 7, 9}, 0.5), (qixRect{-2, 2, 4, 5}));
}

TEST(ImageExportHelpers, FileTypesFollowTheWriterTableWithoutRegardToCase)
{
  const std::pair<const char*, const char*> cases[] = {
      {"a.PNG", "PNG"}, {"a.Bmp", "BMP"}, {"a.dib", "BMP"}, {"a.JPG", "JPEG"}, {"a.tiff", "TIFF"},
      {"dir.png/a.xyz", ""}, {"noextension", ""}};
  for (const auto& [path, type] : cases) EXPECT_EQ(ExportFileType(path), type) << path;
}

}  // namespace
}  // namespace imagedoctest
