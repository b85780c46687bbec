#pragma once
// Fragments and draws of whole frames on the OpenGL device: a number of
// passes run with the device's frame counting on (an occlusion query over
// each frame), after the timed passes so that waiting for the query's result
// stays out of the times. "fragments_per_pixel" is the mean number of
// fragments a frame rasterised (into the window and any render target) over
// the window's pixels; "draws" the mean draw calls of the device.
#include "viewer/app/qixvApp.h"
#include "viewer/app/qixvTopLevelWindow.h"
#include "viewer/render/qixvGLRenderDevice.h"

#include <benchmark/benchmark.h>

namespace qixvbench {

template <class Pass>
void CountFrames(benchmark::State& state, qixvApp& app, int passes, Pass pass)
{
  qixvWin32Window* window = app.GetWindowAt(0);
  auto* device = window != nullptr ? dynamic_cast<qixvGLRenderDevice*>(window->GetRenderDevice()) : nullptr;
  if (device == nullptr || passes <= 0) return;
  device->SetFrameCounting(true);
  double samples = 0, draws = 0;
  for (int i = 0; i < passes; ++i) {
    pass();
    samples += static_cast<double>(device->GetLastFrameCounts().samples);
    draws += static_cast<double>(device->GetLastFrameCounts().draws);
  }
  device->SetFrameCounting(false);
  const qixvSize size = device->GetSize();
  const double pixels = static_cast<double>(size.width) * size.height;
  state.counters["fragments_per_pixel"] = pixels > 0 ? samples / passes / pixels : 0.0;
  state.counters["draws"] = draws / passes;
}

}  // namespace qixvbench
