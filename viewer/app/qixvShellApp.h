#pragma once
// The shell's application: the viewer's settings, the shared texture pool,
// the one slide view on one render device and the runner of command words,
// and the pass that the main loop runs whenever no input is waiting: one
// runner step, then one frame.
//
// The pool's limit is setting 39 ("texturecachesize"), capped at 16384,
// followed whenever the setting changes; each slide's tile loader runs
// setting 38 ("concurrentthreads") workers, read when the shell starts.
//
// Errors of a pass (a command word with a bad number, a device failure) are
// logged and printed; the loop goes on. Main thread only.
#include "viewer/app/qixvCommandRunner.h"
#include "viewer/app/qixvShellView.h"

#include "foundation/qixSettingsManager.h"

#include <memory>
#include <vector>

class qixvShellApp final {
 public:
  // The device and the settings are borrowed and must outlive the shell.
  qixvShellApp(qixvRenderDevice& device, qixSettingsManager& settings);
  ~qixvShellApp();
  qixvShellApp(const qixvShellApp&) = delete;
  qixvShellApp& operator=(const qixvShellApp&) = delete;

  // Queues the command texts (see SplitProgramArguments); when none of them
  // opens a slide or runs a script, the built-in slide "Mandelbrot" is opened
  // first.
  void Start(const std::vector<qixString>& commandTexts);

  // One idle pass of the main loop: a runner step, then a frame drawn,
  // exported when asked for, and presented.
  void Pass();

  // True once the command "exit" ran.
  bool ExitRequested() const { return m_view.ExitRequested(); }
  qixvShellView& GetView() { return m_view; }
  qixvTextureCache& GetSharedCache() { return m_sharedCache; }

 private:
  class CacheSizeListener;

  qixvRenderDevice& m_device;
  qixSettingsManager& m_settings;
  qixvTextureCache m_sharedCache;
  std::unique_ptr<CacheSizeListener> m_cacheSizeListener;
  qixvShellView m_view;
  qixvCommandRunner m_runner;
};

// The limit of the shared texture pool for a value of setting 39: at most
// 16384; other values are taken as they are.
std::int32_t TextureCacheLimit(const qixVariant& value);
