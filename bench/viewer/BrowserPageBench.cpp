// Building a page of the slide browser on the CPU device: 1,000 recent
// slides, each with five metadata fields (their tooltips), in the home
// design of the browser's own document (gui/browse.rml with its style
// sheets), as frames until the page is complete: the design's fill, then
// once a frame its pending entries, the context's layout and the drawing,
// until nothing is pending. "draw:0" leaves the drawing out (the design's
// and the layout's share). A second case delivers the thumbnail loader's
// metadata for every entry of the built page, as the browser does when
// the loader reports it; a third lists the same entries as a folder in
// large icons, which pages them, and a fourth as the same folder in the
// details table (a data grid row per entry, a column per metadata field).
// The UI reads the documents from the source tree
// (QIX_RESOURCE_DIR).
#include "foundation/qixColor.h"
#include "foundation/qixLanguageManager.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/ElementDocument.h"
#include "viewer/browser/qixvBrowserDesign.h"
#include "viewer/browser/qixvBrowserDesignDetails.h"
#include "viewer/gui/ShellSystemInterface.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int kEntries = 1000;
constexpr int kWidth = 1280, kHeight = 800;

// Five fields as the metadata cache gives them for a slide (with their
// formats and column keys).
std::vector<qixMetadataDisplayItem> Fields(int i)
{
  const struct {
    int id;
    const char* label;
    qixMetadataFormat format;
    qixVariant value;
  } rows[] = {{-1, "[MetadataName]", qixMetadataFormatString, qixVariant(qixString("Slide " + std::to_string(i)))},
              {-2, "[MetadataLens]", qixMetadataFormatLens, qixVariant(20.0)},
              {-3, "[MetadataCreator]", qixMetadataFormatString, qixVariant(qixString("Scanner " + std::to_string(i % 7)))},
              {-4, "[MetadataDimensions]", qixMetadataFormatString, qixVariant("46000 x 32914")},
              {-5, "[MetadataFileSize]", qixMetadataFormatDataSize, qixVariant(static_cast<std::int64_t>(180000000 + i))}};
  std::vector<qixMetadataDisplayItem> fields;
  for (const auto& row : rows)
    fields.emplace_back(row.value, qixMetadataKey(), row.id, row.format, row.label, 0);
  return fields;
}

std::string SlidePath(int i) { return "/data/slides/case-" + std::to_string(i / 10) + "/slide-" + std::to_string(i) + ".svs"; }

qixvBrowserGroups RecentPage()
{
  qixvBrowserGroup drives;
  drives.Title = "[BrowseLocalDrives]";
  drives.Id = "localdrives";
  for (const char* root : {"/", "/home/user"}) {
    qixvBrowserEntry drive;
    drive.Name = root;
    drive.Path = std::string("folder:") + root;
    drive.Image = "drive";
    drive.IsFolder = true;
    drives.Entries.push_back(drive);
  }
  qixvBrowserGroup recent;
  recent.Title = "[BrowseRecent]";
  recent.Id = "recent";
  for (int i = 0; i < kEntries; ++i) {
    qixvBrowserEntry entry;
    entry.Name = "Slide " + std::to_string(i);
    entry.Path = "file:" + SlidePath(i);
    entry.Image = MakeThumbnailReference(SlidePath(i), "");
    entry.Metadata = Fields(i);
    recent.Entries.push_back(entry);
  }
  return {drives, recent};
}

// The UI started as the viewer starts it, with one context on the CPU
// device holding the browser's document.
class Ui {
 public:
  Ui() : languages("english", qixFilename()), system(languages, nullptr), device({kWidth, kHeight})
  {
    ::setenv("QIX_RESOURCE_DIR", QIX_BENCH_SOURCE_DIR, 0);
    SetUiScripts(&system, 1.0f);
    device.SetViewport({0, 0, kWidth, kHeight});
    context = system.CreateContext(device, nullptr, nullptr, "bench");
    document = context->LoadDocument(QIX_BENCH_SOURCE_DIR "/gui/browse.rml");
    if (document != nullptr) {
      document->SetProperty("width", "1200dp");
      document->SetProperty("height", "760dp");
      document->Show(0);
    }
  }
  ~Ui()
  {
    if (document != nullptr) document->RemoveReference();
    system.DestroyContext(context);
    ShutdownUiScripts();
  }
  void Frame(bool draw)
  {
    context->Update();
    if (!draw) return;
    device.BeginFrame();
    device.SetViewport({0, 0, kWidth, kHeight});
    device.Clear(qixColor(1.0f, 1.0f, 1.0f));
    device.SetDrawMode(qixvDrawDiffuse, 0xFFFFFFFFu);
    device.SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(kWidth), static_cast<float>(kHeight)));
    device.SetMatrix(1, qixvMatrix());
    device.SetMatrix(2, qixvMatrix());
    context->Render();
    device.EndFrame();
  }
  Rocket::Core::Element* List() const { return document != nullptr ? document->GetElementById("browserlist") : nullptr; }

  qixLanguageManager languages;
  ShellSystemInterface system;
  qixvSoftwareRenderDevice device;
  Rocket::Core::Context* context = nullptr;
  Rocket::Core::ElementDocument* document = nullptr;
};

// Fills the page and runs frames until nothing is pending; the frame count.
int BuildPage(Ui& ui, qixvBrowserDesign& design, const qixvBrowserGroups& groups, bool draw)
{
  design.Fill(ui.List(), groups, true);
  int frames = 0;
  do {
    design.AddPendingEntries();
    ui.Frame(draw);
    ++frames;
  } while (!design.GetPending().empty());
  return frames;
}

void BM_BrowserHomePageOf1000Entries(benchmark::State& state)
{
  const bool draw = state.range(0) != 0;
  Ui ui;
  if (ui.List() == nullptr) {
    state.SkipWithError("gui/browse.rml did not load");
    return;
  }
  const qixvBrowserGroups groups = RecentPage();
  qixvBrowserDesignFavourites design(nullptr, "default", nullptr);
  int frames = 0;
  for (auto _ : state)
    frames = BuildPage(ui, design, groups, draw);
  state.counters["frames"] = frames;
  Rocket::Core::ElementList entries;
  ui.List()->GetElementsByClassName(entries, "bdentry");
  state.counters["entries"] = static_cast<double>(entries.size());
}
BENCHMARK(BM_BrowserHomePageOf1000Entries)->ArgName("draw")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The 1,000 entries as a folder (not the home page) built in the given
// design, the "draw" argument choosing whether frames are drawn; false when
// the GUI did not load.
bool BuildFolderPage(benchmark::State& state, Ui& ui, qixvBrowserDesign& design)
{
  if (ui.List() == nullptr) {
    state.SkipWithError("gui/browse.rml did not load");
    return false;
  }
  qixvBrowserGroups groups = RecentPage();
  groups.back().Id.clear();
  int frames = 0;
  for (auto _ : state)
    frames = BuildPage(ui, design, groups, state.range(0) != 0);
  state.counters["frames"] = frames;
  return true;
}

// The same entries as a folder in large icons, for comparison: the first
// page of 60 at once, the other 940 ten a frame (hidden on later pages).
void BM_BrowserIconListOf1000Entries(benchmark::State& state)
{
  Ui ui;
  qixvBrowserDesignIcons128 design(nullptr, "default", nullptr);
  BuildFolderPage(state, ui, design);
}
BENCHMARK(BM_BrowserIconListOf1000Entries)->ArgName("draw")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same folder in the details table: every entry a row of the grid with
// its five metadata cells, built as frames until nothing is pending.
void BM_BrowserDetailsListOf1000Entries(benchmark::State& state)
{
  Ui ui;
  qixvBrowserDesignDetails design(nullptr, "default", nullptr);
  if (!BuildFolderPage(state, ui, design))
    return;
  state.counters["rows"] = design.GetRowCount();
  state.counters["columns"] = static_cast<double>(design.GetColumns().size());
  Rocket::Core::ElementList shown;
  ui.List()->GetElementsByClassName(shown, "dataRow");
  state.counters["shownRows"] = static_cast<double>(shown.size());
}
BENCHMARK(BM_BrowserDetailsListOf1000Entries)->ArgName("draw")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The loader's metadata for all 1,000 entries arriving on the built page,
// and the frame that lays the new tooltips out.
void BM_BrowserHomePageMetadataArrives(benchmark::State& state)
{
  Ui ui;
  if (ui.List() == nullptr) {
    state.SkipWithError("gui/browse.rml did not load");
    return;
  }
  qixvBrowserGroups groups = RecentPage();
  qixvMetadataResults results;
  for (qixvBrowserEntry& entry : groups.back().Entries) entry.Metadata.clear();
  for (int i = 0; i < kEntries; ++i) results[SlidePath(i) + "|"] = Fields(i);
  qixvBrowserDesignFavourites design(nullptr, "default", nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    BuildPage(ui, design, groups, false);
    state.ResumeTiming();
    design.OnMetadata(results);
    ui.Frame(false);
  }
}
BENCHMARK(BM_BrowserHomePageMetadataArrives)->Unit(benchmark::kMillisecond);

}  // namespace
