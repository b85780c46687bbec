// The main thread's share of an image document's frame while the view pans
// a slide: Render (everything the document gathers, the scene renderer's
// selection and draw) and RequestTiles (the request pass and the uploads).
// Tile decoding is left out: the loader's workers decode, and the pan's
// route is panned once before the measured frames, so its tiles are in the
// cache. The time is that of the two calls (manual time); "cpuMs" is the
// main thread's processor time in them.
//
// Three devices:
//   - Counting: draws nothing and counts draws and uploads; its time is the
//     document's and the scene renderer's own cost.
//   - GL: the OpenGL device on a hidden SDL window (run under xvfb-run;
//     without a display or OpenGL 3.3 it skips). The driver's share of the
//     draw calls is in the time, the rasterising happens in the driver's
//     threads or the GPU.
//   - CPU: the reference device rasterises in software on the main thread,
//     so its time grows with the viewport.
//
// Slides: the sample SVS (CMU-1-Small-Region, from QIX_TESTDATA or
// ../shared/testdata; skipped when absent) and the built-in slide. Each
// iteration is one frame, panning 8 pixels; 600 frames are measured after
// one warm-up pass (a fixed count, so the set-up runs once). Goal: under
// 2 ms a frame.
#include "foundation/qixSettingsManager.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMandelbrotImage.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/documents/qixvLogos.h"
#include "viewer/documents/qixvRenderingResources.h"
#include "bench/viewer/BenchDocument.h"
#include "bench/viewer/CountingRenderDevice.h"
#include "rocket/gl/SdlGlWindow.h"
#include "viewer/render/qixvGLRoot.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"
#include "viewer/render/qixvTextureCache.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

namespace {

std::filesystem::path SampleSlide()
{
  const char* env = std::getenv("QIX_TESTDATA");
  const std::filesystem::path folder = env != nullptr ? std::filesystem::path(env) : "../shared/testdata";
  return folder / "svs" / "CMU-1-Small-Region.svs";
}

double ThreadCpuMs()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Frames of a pan at scale 1 from left to right across the slide's middle
// (at most 2400 pixels) and back; the viewport's width is the argument, its
// height 5/8 of it. The route is panned once before the measured frames
// (each step waiting until its tiles showed), so they are in the cache and
// nothing is decoded while measured. The time of a frame is
// that of Render and RequestTiles (manual time); "cpuMs" is the main
// thread's processor time in them. `present` shows each frame outside the
// measured time.
void PanFrames(benchmark::State& state, std::unique_ptr<qixImage> image, qixvRenderDevice& device,
               qixvbench::RenderCounts* counts, bool present)
{
  using Clock = std::chrono::steady_clock;
  qixvbench::BenchDocumentHost host;
  const qixSize size = image->GetRawPixelDimensions();
  qixvImageDocument document(std::move(image), host.services, &host.cache, host.container, device.GetPixelFormat());
  const float right = std::min(0.4f * static_cast<float>(size.width), 1200.0f), left = -right;
  float x = left, step = 8.0f;
  double cpuMs = 0.0;
  const auto frame = [&] {
    x += step;
    if (x > right || x < left) step = -step;
    document.MoveTo(qixPosition(x, 0.0f, 1.0f), 0);
    device.BeginFrame();
    const double cpu = ThreadCpuMs();
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(document.Render(device, nullptr));
    document.RequestTiles(device);
    const Clock::duration spent = Clock::now() - start;
    cpuMs += ThreadCpuMs() - cpu;
    device.EndFrame();
    if (present) device.Present();
    return std::chrono::duration<double>(spent).count();
  };
  document.MoveTo(qixPosition(x, 0.0f, 1.0f), 0);
  // Each step of the route waits (up to a second) for its tiles.
  const std::int64_t route = 2 * static_cast<std::int64_t>((right - left) / 8.0f) + 2;
  for (std::int64_t i = 0; i < route; ++i) {
    frame();
    for (int wait = 0; wait < 200 && !document.IsSettled(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      x -= step;  // the same place again
      frame();
    }
  }
  const qixvbench::RenderCounts before = counts != nullptr ? *counts : qixvbench::RenderCounts{};
  cpuMs = 0.0;
  for (auto _ : state) state.SetIterationTime(frame());
  const double frames = static_cast<double>(state.iterations());
  if (frames > 0) state.counters["cpuMs"] = cpuMs / frames;
  if (counts != nullptr && frames > 0) {
    state.counters["draws"] = static_cast<double>(counts->draws - before.draws) / frames;
    state.counters["uploads"] = static_cast<double>(counts->textureUploads - before.textureUploads) / frames;
    state.counters["uploadKB"] = static_cast<double>(counts->uploadedBytes - before.uploadedBytes) / frames / 1024.0;
  }
}

std::unique_ptr<qixImage> OpenSampleSlide(benchmark::State& state)
{
  const std::filesystem::path path = SampleSlide();
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("sample slide svs/CMU-1-Small-Region.svs not found (set QIX_TESTDATA)");
    return nullptr;
  }
  return OpenImage(path.string());
}

std::unique_ptr<qixImage> BuiltInSlide(benchmark::State&) { return std::make_unique<qixMandelbrotImage>(65536, 49152); }

qixvSize ViewportOf(const benchmark::State& state)
{
  const std::int32_t width = static_cast<std::int32_t>(state.range(0));
  return {width, width * 5 / 8};
}

template <std::unique_ptr<qixImage> (*Slide)(benchmark::State&)>
void BM_Counting(benchmark::State& state)
{
  std::unique_ptr<qixImage> image = Slide(state);
  if (!image) return;
  qixvbench::CountingRenderDevice device(ViewportOf(state));
  PanFrames(state, std::move(image), device, &device.GetCounts(), false);
}

template <std::unique_ptr<qixImage> (*Slide)(benchmark::State&)>
void BM_Software(benchmark::State& state)
{
  std::unique_ptr<qixImage> image = Slide(state);
  if (!image) return;
  qixvSoftwareRenderDevice device(ViewportOf(state));
  PanFrames(state, std::move(image), device, nullptr, false);
}

template <std::unique_ptr<qixImage> (*Slide)(benchmark::State&)>
void BM_OpenGL(benchmark::State& state)
{
  std::unique_ptr<qixImage> image = Slide(state);
  if (!image) return;
  const qixvSize size = ViewportOf(state);
  Rocket::GL::SdlGlWindow window;
  Rocket::Core::String error;
  if (!window.Open("frame bench", size.width, size.height, true, &error)) {
    state.SkipWithError(("no OpenGL window (run under xvfb-run): " + std::string(error)).c_str());
    return;
  }
  std::unique_ptr<qixvGLRoot> root;
  std::unique_ptr<qixvRenderDevice> device;
  try {
    root = std::make_unique<qixvGLRoot>();
    device = root->CreateRenderDevice({window.GetWindow(), SDL_GL_GetCurrentContext()});
  } catch (const std::exception& e) {
    state.SkipWithError((std::string("no OpenGL device: ") + e.what()).c_str());
    return;
  }
  SDL_GL_SetSwapInterval(0);
  PanFrames(state, std::move(image), *device, nullptr, true);
  device.reset();
  root.reset();
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Counting, OpenSampleSlide)->Name("PanSampleSlide/Counting")->Arg(1280)->Arg(1920)->Iterations(600)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_OpenGL, OpenSampleSlide)->Name("PanSampleSlide/OpenGL")->Arg(1280)->Arg(1920)->Iterations(600)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Software, OpenSampleSlide)->Name("PanSampleSlide/CPU")->Arg(320)->Arg(1280)->Iterations(600)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Counting, BuiltInSlide)->Name("PanBuiltInSlide/Counting")->Arg(1280)->Iterations(600)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Software, BuiltInSlide)->Name("PanBuiltInSlide/CPU")->Arg(320)->Arg(1280)->Iterations(600)->UseManualTime()->Unit(benchmark::kMillisecond);
