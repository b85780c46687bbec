#pragma once
// qixvRenderPass: the frame of a view, once per main-loop pass. Render is
// the frame within its error boundary (a failure becomes a message; the
// start-up time is logged after the first frame that completes); then the
// windows still waiting are made in passes with nothing else to draw.
//
// The frame (RenderFrame): a queued tab close, the URL opener's queue and
// the sign-in prompt; then the current tab's panes, the GUI in two layers
// with the tab's overlays between them (RenderGui), the tooltip, a pending
// capture, the tiles asked for, and the present. An image copy or export is
// drawn without the GUI windows and never presented.
//
// The tooltip: the text under the pointer (GetTooltip) is shown after
// kTooltipFrames unchanged frames (kSlowTooltipFrames for a slow one), and
// stays where it appeared until its text changes.
//
// Built by the view root with what a frame draws and reads: the tabs, the
// GUI windows, the tools, the opening queue, the graphs, the capture and the
// view's surface (device, window, context, size, pointer). Main thread only.
#include "foundation/qixString.h"
#include "foundation/qixTimer.h"
#include "viewer/app/qixvCaptureController.h"

#include <cstdint>
#include <memory>

namespace Rocket::Core {
class Context;
}
class qixvAppBase;
class qixvAppServices;
class qixvOpeningService;
class qixvTabSet;
class qixvToolSet;
class qixvTooltip;
class qixvViewGraphs;
class qixvViewMessages;
class qixvWindowSet;
struct qixvViewSurface;

// What the view's tooltip shows: markup, minimum width, long delay.
struct qixvTooltipInfo {
  qixString text;
  std::int32_t minimumWidth = 0;
  bool slow = false;
};

class qixvRenderPass final {
 public:
  static constexpr std::int32_t kTooltipFrames = 40;
  static constexpr std::int32_t kSlowTooltipFrames = 80;

  // What a frame draws: all borrowed from the view root, which owns the
  // pass and them.
  struct Sources {
    const qixvViewSurface& surface;
    qixvViewMessages& messages;
    qixvTabSet& tabs;
    qixvWindowSet& windows;
    qixvToolSet& tools;
    qixvOpeningService& opening;
    qixvCaptureController& capture;
    qixvViewGraphs& graphs;
    qixvAppServices& services;
    // The texture pool's capacity.
    qixvAppBase& app;
  };

  explicit qixvRenderPass(const Sources& sources) : m_in(sources) {}
  ~qixvRenderPass();
  qixvRenderPass(const qixvRenderPass&) = delete;
  qixvRenderPass& operator=(const qixvRenderPass&) = delete;

  // The tooltip document in the context ("tooltip.rml"); without it there
  // are no tooltips, and the log says why.
  void BuildTooltip(Rocket::Core::Context* context);
  void ReleaseTooltip();

  void Render();
  // The frame itself, without Render's error boundary.
  void RenderFrame();
  // The GUI over the documents, with the tooltip.
  void RenderGui();
  qixvTooltipInfo GetTooltip();
  // Whether the next frames must be drawn (anything moving or loading).
  bool NeedsFrames();
  // The pointer moved: a tooltip not yet shown starts its count again.
  void OnPointerMoved();

  // The copy, export or screenshot the next frame takes.
  qixvCaptureController& GetCapture() { return m_in.capture; }
  bool IsTooltipShown() const { return m_tooltipShown; }
  // The tooltip document; none without a UI context or "tooltip.rml".
  qixvTooltip* GetTooltipWindow() const { return m_tooltip.get(); }
  const qixvTooltipInfo& GetShownTooltip() const { return m_shownTooltip; }
  bool IsStartupLogged() const { return m_startupLogged; }
  std::int32_t GetPresentedFrames() const { return m_presentedFrames; }

 private:
  Sources m_in;
  qixString m_lastTooltip;
  std::int32_t m_tooltipFrames = 0;
  bool m_tooltipShown = false;
  qixvTooltipInfo m_shownTooltip;
  std::unique_ptr<qixvTooltip> m_tooltip;
  bool m_startupLogged = false;
  qixTimer m_startupTimer;
  std::int32_t m_presentedFrames = 0;
};
