#pragma once
// The shell's one slide view: a slide opened on a thread of its own, its
// tile loader, scene assets and display state, the view position with its
// animation, the user's panning and zooming, and the screen export of the
// next frame. It draws into the whole back buffer of one render device.
//
// A frame, on the main thread:
//   device.BeginFrame(); view.Render(); device.EndFrame();
//   view.FinishFrame();   // the screen export, if one was asked for
//   device.Present() ...
//
// Opening: Open starts a thread ("Image document loader thread") that opens
// the file (or builds the Mandelbrot slide for the name "Mandelbrot") and
// builds its tile loader, loading the root tile there. The next frame after
// it ended takes the slide over, starts the loader's workers and fits the
// slide into the view; the opening counts as ended (load flag 1) once a
// frame has drawn the root tile. A failure sets the flag to 2 and keeps the
// slide shown before; its text goes to the log and to standard error.
//
// Main thread only, except the opening thread, which shares nothing with
// the main thread until it has ended.
#include "viewer/app/qixvCommandRunner.h"
#include "viewer/render/qixvRenderDevice.h"
#include "viewer/render/qixvSceneRendererAssets.h"
#include "viewer/render/qixvTextureCache.h"
#include "viewer/render/qixvTileLoader.h"
#include "viewer/render/qixvTileRenderState.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class qixvShellView final : public qixvCommandView {
 public:
  // The device and the shared texture pool are borrowed; the thread count
  // goes to each slide's tile loader.
  qixvShellView(qixvRenderDevice& device, qixvTextureCache& sharedCache, std::int32_t threadCount);
  // Waits for an opening still running, then stops the loader.
  ~qixvShellView() override;
  qixvShellView(const qixvShellView&) = delete;
  qixvShellView& operator=(const qixvShellView&) = delete;

  // The command runner's view: one slide, no tabs or GUI windows; an
  // opening always replaces the slide, and an empty export target writes
  // nothing.
  void Schedule(const qixString& path, std::int32_t /*position*/, std::int32_t* loadDone) override
  {
    Open(path, loadDone);
  }
  bool HasImageDocument() override { return HasSlide(); }
  qixPosition GetPosition() override { return m_position; }
  void MoveTo(const qixPosition& position, std::int32_t frames) override
  {
    if (frames < 1)
      JumpTo(position);
    else
      AnimateTo(position, frames);
  }
  void CloseAllWindows() override { m_exitRequested = true; }
  void ExportScreen(const qixString& file) override { m_exportFile = file; }

  void Open(const qixString& path, std::int32_t* loadDone);
  bool HasSlide() const { return m_slide != nullptr; }
  void JumpTo(const qixPosition& position);
  void AnimateTo(const qixPosition& position, int frames);
  void Exit() { m_exitRequested = true; }

  bool ExitRequested() const { return m_exitRequested; }

  // Draws the frame (between the device's BeginFrame and EndFrame) and
  // hands the tile requests to the loader. Device failures pass on.
  void Render();
  // After EndFrame: writes the frame to the export file when one is asked
  // for. Errors are logged and printed, the request is dropped either way.
  void FinishFrame();

  // The user's input, in window pixels. A drag moves the slide with the
  // pointer; the wheel zooms about the pointer (factor > 1 zooms in); the
  // keys pan by a tenth of the view and zoom about its centre.
  void DragBy(int dx, int dy);
  void ZoomAbout(int x, int y, float factor);
  void PanByViewFraction(float fx, float fy);

  // For benchmarks and tests: whether the last frame showed every visible
  // tile current, and the slide's loader (null without a slide).
  bool IsComplete() const { return m_complete; }
  // True when the next frame would show the same: no opening, animation,
  // move, pending export or missing visible tile.
  bool IsSettled() const
  {
    return !m_opening && m_animationFrames == 0 && !m_moved && m_exportFile.empty() && (!m_slide || m_complete);
  }
  qixvTileLoader* GetLoader() const { return m_slide ? m_slide->loader.get() : nullptr; }

 private:
  // What the opening thread makes and the main thread takes over.
  struct Slide {
    std::unique_ptr<qixImage> image;
    qixvTileRenderState state;
    std::unique_ptr<qixvTileLoader> loader;
    qixvSceneRendererAssets assets;
    qixSize size;
  };
  struct Opening {
    std::thread thread;
    std::atomic<bool> done{false};
    std::unique_ptr<Slide> slide;
    qixString error;
    std::int32_t* loadDone = nullptr;
  };

  void TakeOverOpening();
  void AdvanceAnimation();
  qixPosition Fitted() const;
  qixvSize ViewSize() const;

  qixvRenderDevice& m_device;
  qixvTextureCache& m_sharedCache;
  std::int32_t m_threadCount;
  qixPixelFormat m_tileFormat;

  std::unique_ptr<Opening> m_opening;
  std::unique_ptr<Slide> m_slide;
  std::int32_t* m_loadDone = nullptr;  // set to 1 once the new slide's root was drawn

  qixPosition m_position;
  qixPosition m_animationStart;
  qixPosition m_animationEnd;
  int m_animationFrames = 0;
  int m_animationFrame = 0;
  bool m_moved = false;  // the view moved since the last frame

  qixString m_exportFile;
  bool m_exitRequested = false;
  bool m_complete = false;
};
