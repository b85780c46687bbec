#include "viewer/app/qixvRenderPass.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Element.h"
#include "viewer/app/qixvToolSet.h"
#include "viewer/app/qixvAppServices.h"
#include "viewer/app/qixvOpeningService.h"
#include "viewer/app/qixvTabSet.h"
#include "viewer/app/qixvViewSurface.h"
#include "viewer/app/qixvViewWindowSet.h"
#include "viewer/gui/qixvTab.h"
#include "viewer/gui/qixvWindow.h"
#include "viewer/render/qixvTextureCache.h"
#include "viewer/documents/qixvConferenceDocument.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/documents/qixvLoaderDocument.h"
#include "viewer/export/qixvExport.h"
#include "viewer/gui/ShellSystemInterface.h"
#include "viewer/gui/qixvRocketRenderInterface.h"
#include "viewer/gui/qixvTabOverview.h"
#include "viewer/gui/qixvTabStrip.h"
#include "viewer/gui/qixvToolbar.h"
#include "viewer/gui/qixvTooltip.h"
#include "viewer/tools/qixvViewGraphs.h"
#include "viewer/windows/qixvHelp.h"
#include "viewer/windows/qixvImageControls.h"
#include "viewer/windows/qixvSettings.h"
#include "viewer/windows/qixvTma.h"

#include <exception>

namespace {

// toolbar/autohidetoolbar: the toolbar hides for an image copy too.
constexpr int kPassAutoHideToolbar = 62;

// The element, or one inside it, is what the context finds at its mouse
// position (which a modal document that holds the focus limits to itself).
bool IsUnderPointer(Rocket::Core::Context& context, const Rocket::Core::Element* element)
{
  const Rocket::Core::Vector2i& mouse = context.GetMousePosition();
  for (const Rocket::Core::Element* at = context.GetElementAtPoint(
           Rocket::Core::Vector2f(static_cast<float>(mouse.x), static_cast<float>(mouse.y)));
       at != nullptr; at = at->GetParentNode())
    if (at == element) return true;
  return false;
}

}  // namespace

qixvRenderPass::~qixvRenderPass() = default;

void qixvRenderPass::BuildTooltip(Rocket::Core::Context* context)
{
  try {
    m_tooltip = std::make_unique<qixvTooltip>(context);
  } catch (const qixException& error) {
    LogMessage(qixString("No tooltips: ") + error.what());
  }
}

void qixvRenderPass::ReleaseTooltip() { m_tooltip.reset(); }

void qixvRenderPass::OnPointerMoved()
{
  if (!m_tooltipShown) m_tooltipFrames = 0;
}

void qixvRenderPass::Render()
{
  try {
    RenderFrame();
    if (m_in.windows.HasDeferred() && !NeedsFrames()) m_in.windows.MakeNextDeferred();
    if (!m_startupLogged) {
      LogMessage(FormatString("Startup took: %d ms", static_cast<int>(m_startupTimer.Restart())));
      m_startupLogged = true;
    }
  } catch (const qixException& e) {
    m_in.messages.ShowError("error", e);
  } catch (const std::exception& e) {
    m_in.messages.ShowMessage("error", e.what());
  } catch (...) {
    m_in.messages.ShowMessage("error", "An unexpected error occurred in qixvView::Render");
  }
}

void qixvRenderPass::RenderFrame()
{
  qixvTabSet& tabs = m_in.tabs;
  qixvWindowSet& windows = m_in.windows;
  qixvCaptureController& capture = m_in.capture;
  qixvToolbar* toolbar = m_in.tools.GetToolbar();
  if (m_in.surface.device == nullptr) return;
  qixvRenderDevice& device = *m_in.surface.device;
  if (m_in.surface.window != nullptr) m_in.surface.window->ClearActive();
  tabs.ProcessCloseRequest();
  m_in.opening.ProcessQueue();
  windows.PromptForSignIn();
  if (tabs.GetCurrentTab() == nullptr) return;
  if (m_in.surface.cache) m_in.surface.cache->SetLimit(m_in.app.GetTextureCacheCapacity());

  const qixvSize size = device.GetSize();
  device.BeginFrame();
  device.SetViewport({0, 0, size.width, size.height});
  const bool imageCapture = capture.IsImageCapture();
  tabs.UpdateStrip(m_in.surface.mouse);
  if (tabs.GetTabStrip()) tabs.GetTabStrip()->BeginFrame();
  if (imageCapture) {
    tabs.GetCurrentTab()->SetCapturing(true);
    windows.HideForCapture();
    if (m_tooltip) m_tooltip->SetCapturing(true);
    if (tabs.GetTabStrip()) tabs.GetTabStrip()->SetCapturing(true);
    if (toolbar != nullptr && m_in.services.settings != nullptr &&
        m_in.services.settings->GetSetting(kPassAutoHideToolbar).GetBool())
      toolbar->HideForCapture();
  }
  try {
    qixvTab* tab = tabs.GetCurrentTab();
    if (tab->Render(device) != 0 && tabs.GetTabStrip() && tabs.GetCurrentTab() == tab)
      tabs.GetTabStrip()->UpdateTabText(tab);
  } catch (const qixException& e) {
    m_in.messages.ShowError("error", e);
  } catch (const std::exception&) {
    m_in.messages.ShowMessage("error", "An error occurred during rendering");
  }
  device.SetViewport({0, 0, size.width, size.height});
  RenderGui();
  if (tabs.GetTabOverview()) tabs.GetTabOverview()->DrawPreviews(device);
  if (tabs.GetTabStrip()) tabs.GetTabStrip()->Update();
  device.EndFrame();

  if (capture.IsDue()) {
    if (capture.GetRequest() == 1) {
      if (qixvTab* tab = tabs.GetCurrentTab()) tab->SetCapturing(false);
      windows.RestoreAfterCapture();
      if (m_tooltip) m_tooltip->SetCapturing(false);
      if (tabs.GetTabStrip()) tabs.GetTabStrip()->SetCapturing(false);
      if (toolbar != nullptr) toolbar->RestoreAfterCapture();
    }
    capture.Take(device);
  }
  // What the frame ran (the GUI's events, a document's close request) may
  // have closed the last tab of this window.
  if (qixvTab* tab = tabs.GetCurrentTab()) tab->RequestTiles(device);

  if (imageCapture) {
    // The frame without its GUI is never shown.
    capture.FrameSkipped();
    return;
  }
  for (;;) {
    const std::int32_t result = device.Present();
    if (result == 0 || result == 1) break;
  }
  ++m_presentedFrames;
  capture.FramePresented();
}

void qixvRenderPass::RenderGui()
{
  qixvTabSet& tabs = m_in.tabs;
  qixvWindowSet& windows = m_in.windows;
  qixvRenderDevice& device = *m_in.surface.device;
  const qixvTooltipInfo tip = GetTooltip();
  const std::int32_t threshold = tip.slow ? kSlowTooltipFrames : kTooltipFrames;
  if (tip.text == m_lastTooltip) {
    ++m_tooltipFrames;
  } else {
    m_lastTooltip = tip.text;
    m_tooltipFrames = 0;
  }
  // The count includes the first frame the text was seen: shown from the
  // 41st (81st) unchanged frame on.
  if (!tip.text.empty() && m_tooltipFrames >= threshold) {
    // A shown tooltip stays where it appeared until its text changes.
    if (!m_tooltipShown) {
      m_shownTooltip = tip;
      if (m_tooltip) {
        m_tooltip->SetMinimumWidth(tip.minimumWidth);
        m_tooltip->SetMarkup(tip.text);
        m_tooltip->Place(m_in.surface.mouse.x + 6, m_in.surface.mouse.y + 6, m_in.surface.size.width, m_in.surface.size.height);
        m_tooltip->Show(true);
      }
    }
    m_tooltipShown = true;
  } else {
    m_tooltipShown = false;
    if (m_tooltip) m_tooltip->Show(false);
  }

  if (m_in.surface.context == nullptr) {
    if (tabs.GetCurrentTab() != nullptr) tabs.GetCurrentTab()->RenderOverlays(device);
    return;
  }
  const qixvRect viewport = device.GetViewport();
  const auto setUp = [&] {
    device.SetDrawMode(qixvDrawDiffuse, 0);
    device.SetMatrix(2, qixvMatrix());
    device.SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(viewport.Width()),
                                                       static_cast<float>(viewport.Height())));
  };
  setUp();
  m_in.tools.Update(tabs.GetCurrentTab() != nullptr ? tabs.GetCurrentTab()->GetActiveDocument() : nullptr, m_in.surface.window);
  // Thumbnails finished since the last frame become textures before the
  // documents are laid out and drawn.
  if (qixvRocketRenderInterface* renderInterface = m_in.services.uiSystem->GetRenderInterface(m_in.surface.context))
    if (qixvRocketThumbnailSource* thumbnails = renderInterface->GetThumbnailSource()) thumbnails->UploadFinished();
  m_in.graphs.GenerateTextures();
  m_in.surface.context->Update();
  m_in.surface.context->Render(1);
  device.EnableScissor(false);
  if (tabs.GetCurrentTab() != nullptr) tabs.GetCurrentTab()->RenderOverlays(device);
  windows.Update(device);
  setUp();
  m_in.surface.context->Render(2);
  device.EnableScissor(false);
  device.SetDrawMode(qixvDrawTexture, 0);
}

qixvTooltipInfo qixvRenderPass::GetTooltip()
{
  qixvTabSet& tabs = m_in.tabs;
  if (m_in.surface.context != nullptr) {
    Rocket::Core::Element* hover = m_in.surface.context->GetHoverElement();
    // The hover stays with the element below a menu or window that opened
    // modally over it until the pointer moves: only an element still under
    // the pointer there has its tooltip shown.
    if (hover != nullptr && !IsUnderPointer(*m_in.surface.context, hover)) return {};
    if (hover != nullptr) {
      Rocket::Core::Element* holder = nullptr;
      const qixString text = hover->GetTooltip(&holder);
      if (!text.empty() && holder != nullptr) {
        qixvTooltipInfo info;
        // The tooltip is markup: translation keys carry markup of their own.
        if (holder->IsClassSet("bigtooltip"))
          info.text = text;
        else if (holder->IsClassSet("ttpreview"))
          info.text = "<span id='tooltipPreview'>" + text + "</span>";
        else
          info.text = "<span id='tagtext'>" + text + "</span>";
        info.minimumWidth = holder->GetTooltipMinWidth();
        info.slow = holder->IsTooltipDelayed();
        return info;
      }
    }
  }
  // No element has one: the annotation under the pointer in the pane
  // below it.
  if (tabs.GetCurrentTab() != nullptr) {
    const qixvDocumentTooltip pane = tabs.GetCurrentTab()->GetTooltipAt(m_in.surface.mouse.x, m_in.surface.mouse.y);
    if (!pane.markup.empty()) return {pane.markup, pane.minimumWidth, pane.longDelay};
  }
  return {};
}

bool qixvRenderPass::NeedsFrames()
{
  qixvTabSet& tabs = m_in.tabs;
  qixvWindowSet& windows = m_in.windows;
  qixvCaptureController& capture = m_in.capture;
  qixvToolbar* toolbar = m_in.tools.GetToolbar();
  if (capture.GetRequest() != 0 || tabs.HasCloseRequest() || !m_startupLogged) return true;
  // A tooltip waiting for its frames needs them drawn.
  if (!m_lastTooltip.empty() && !m_tooltipShown) return true;
  // The settings window's knobs slide over the next frames.
  if (auto* settings = windows.GetMade<qixvSettings>(); settings != nullptr && settings->IsAnimating())
    return true;
  // The export window's region glides over its next frames.
  if (auto* exporter = windows.GetMade<qixvExport>(); exporter != nullptr && exporter->IsAnimating())
    return true;
  // The image controls take their histograms and control line, made on
  // threads, in the frames.
  if (auto* controls = windows.GetMade<qixvImageControls>();
      controls != nullptr && controls->NeedsFrames())
    return true;
  // The help window appends its page one item per frame.
  if (auto* help = windows.GetMade<qixvHelp>(); help != nullptr && help->NeedsFrames())
    return true;
  // The TMA window's panels and buttons change in its per-frame update.
  if (auto* tma = windows.GetMade<qixvTma>(); tma != nullptr && tma->NeedsFrames()) return true;
  // The browser builds its page and shows thumbnails over the frames.
  if (qixvBrowser* browser = windows.GetMadeBrowser(); browser != nullptr && browser->IsBusy()) return true;
  // The strip and the bar move one step per frame: without further frames
  // they would stop half way.
  if (tabs.IsStripMoving(m_in.surface.mouse) || (toolbar != nullptr && toolbar->IsSliding())) return true;
  if (tabs.GetCurrentTab() == nullptr) return false;
  // Graphs are made on the graph loader's thread and taken in the frames:
  // with nothing else asking for frames a finished one would wait for the
  // next input. (Without a current tab no frame takes them.)
  if (m_in.graphs.GetLoader().NeedsFrames()) return true;
  for (qixvDocument* d : tabs.GetCurrentTab()->GetDocuments()) {
    if (dynamic_cast<qixvLoaderDocument*>(d) != nullptr) return true;
    // A conference applies what it received in the frames it draws.
    if (const qixvConferenceDocument* conference = qixvConferenceDocument::From(d);
        conference != nullptr && conference->NeedsFrames())
      return true;
    // An export job is stepped once per frame, and the shapes' fade to a
    // newly highlighted one moves once a frame: they need them drawn.
    if (auto* slide = dynamic_cast<qixvImageDocument*>(d);
        slide != nullptr &&
        (!slide->IsSettled() || slide->Exports().NeedsFrames() || slide->Frame().GetHighlightFrame() >= 0))
      return true;
  }
  return false;
}
