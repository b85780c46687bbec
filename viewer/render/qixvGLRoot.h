#pragma once
// The OpenGL 3.3 core back end's graphics root and what every class of the
// back end shares: the outputs (SDL's displays), the monitor list of the
// window layouts, the process-wide texture workaround switch, and the one
// check through which OpenGL errors become exceptions.
//
// Making a device: create the root once (it starts SDL's video subsystem),
// open an SDL window with SDL_WINDOW_OPENGL (for example with
// Rocket::GL::SdlGlWindow, which also sets the 3.3 core attributes), and ask
// root.CreateRenderDevice({window, context}); with a null context the device
// makes and owns its own context on the window. A hidden window serves
// tests. Main thread only.
#include "viewer/render/qixvRenderDevice.h"

#include <vector>

class qixvGLRoot final : public qixvD3DRoot {
 public:
  // Starts SDL's video subsystem; without a display throws
  // qixViewException 2051 "SDL_InitSubSystem - <SDL's reason>" (logged).
  qixvGLRoot();
  ~qixvGLRoot() override;
  qixvGLRoot(const qixvGLRoot&) = delete;
  qixvGLRoot& operator=(const qixvGLRoot&) = delete;

  // SDL's displays.
  std::int32_t GetOutputCount() override;
  // The display index itself while it names a display, else qixvNoMonitor.
  qixvMonitor GetOutputMonitor(std::int32_t index) override;
  // A qixvGLRenderDevice on the window; its construction errors pass on
  // (2051 without an OpenGL 3.3 core context, 2054 for other failures).
  std::unique_ptr<qixvRenderDevice> CreateRenderDevice(const qixvWindowHandle& window) override;
};

// One record per display, in SDL's order, from the display bounds; empty
// when there is no display. Never throws.
std::vector<qixvMonitorInfo> EnumerateMonitors();

// Textures made while the switch is on are created empty and then filled
// with an update (a driver fault of some Intel adapters loses initial
// texture contents). Once on it stays on; the first call logs "Enabled
// workaround for Intel HD Graphics 520 bug".
void EnableIntelHd520Workaround();
bool IsIntelHd520WorkaroundEnabled();
// Whether the GL_RENDERER text names one of the adapters that need it.
bool NeedsIntelHd520Workaround(const qixString& renderer);

// The text of an OpenGL error or framebuffer status, "0x%08x" for codes
// without one.
qixString GLResultText(unsigned code);
// Throws qixViewException 2054 "label - text" for the first pending OpenGL
// error (all pending errors are cleared); logged unless the context was
// lost. Needs the context current.
void CheckGLResult(const char* label);
// The same for the status of the framebuffer bound for drawing when it is
// not complete.
void CheckFramebufferStatus(const char* label);
