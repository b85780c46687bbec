// The image document's frame: Render in its steps, the tile request pass
// and the view operations of the command runner (the frame part:
// qixvDocumentFrame.cpp; export stepping: qixvDocumentExports.cpp).
#include "viewer/documents/qixvImageDocument.h"

#include "rocket/Core/Element.h"

#include "annotations/qixBitmapAnnotation.h"
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "foundation/qixRounding.h"
#include "viewer/annotations/qixvPolylineGeometry.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/render/qixvSceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <exception>

void qixvImageDocument::ShowMessage(const qixString& kind, const qixString& text)
{
  if (qixvDocumentContainer* owner = GetOwner()) owner->ShowMessage(kind, text);
}

// ---------------------------------------------------------------------------
// Loaders and assets

// ---------------------------------------------------------------------------
// The frame

std::int32_t qixvImageDocument::Render(qixvRenderDevice& device, Rocket::Core::Element* element)
{
  if (!m_image) return 1;
  try {
    m_element = element;
    if (m_currentTileLoader != nullptr) {
      const qixString error = m_currentTileLoader->TakeLastError();
      if (!error.empty()) ShowMessage("error", error);
    }
    const bool newDevice = &device != m_currentDevice;
    if (newDevice) {
      m_currentDevice = &device;
      m_currentTileLoader = &m_frame.GetTileLoader(device);
      m_currentSceneAssets = &m_frame.GetSceneAssets(device);
    }
    const bool firstFrame = m_firstFrame;
    if (firstFrame) m_frame.FirstFrameSetup(device);
    m_review.BeginFrame(device, newDevice, firstFrame);

    qixvSceneRenderer renderer(m_currentTileLoader, m_currentSceneAssets, m_frame.GetPhysicalTransform(), true);
    m_frame.PrepareSceneRenderer(renderer, device);
    // The slide is not drawn where the overlay pass puts an opaque picture
    // over it; a captured frame (which leaves them out) and a pane without
    // its GUI element (no overlay pass) draw all of it.
    if (element != nullptr && !IsCapturing()) m_widgets.CollectCoveredRects(device, renderer.coveredRects);
    renderer.Render(device, element, qixvSceneRenderer::kDraw);
    m_lastComplete = renderer.complete;
    m_trackMap.Feed(renderer);

    m_widgets.UpdateWidgetColumn(element);
    m_review.m_player.Update();
    m_requestedAhead = false;
    if (!m_exports.IsExporting()) {
      if (m_aheadFrames > 0) {
        // The tiles of the position that comes, not those of the shown one.
        --m_aheadFrames;
        m_requestedAhead = true;
        qixvSceneRenderer ahead(m_currentTileLoader, m_currentSceneAssets);
        ahead.viewport = device.GetViewport();
        ahead.viewSize = renderer.viewSize;
        ahead.position = m_aheadPosition;
        ahead.Render(device, nullptr, qixvSceneRenderer::kRequestsOnly);
        m_currentTileLoader->SetRequests(ahead.nowRequests, ahead.laterRequests);
      } else {
        m_currentTileLoader->SetRequests(renderer.nowRequests, renderer.laterRequests);
      }
      ++m_requestFrames;
      m_review.RequestLookAhead(device);
    }
    ++m_frameCounter;
    return m_closeRequested ? 1 : 0;
  } catch (const qixException& e) {
    if (qixvDocumentContainer* owner = GetOwner()) owner->ShowError("error", e);
    return 1;
  } catch (const std::exception& e) {
    LogFormat("Render failed unexpectedly: %s", e.what());
    ShowMessage("error", "Render failed unexpectedly");
    return 1;
  }
}

// ---------------------------------------------------------------------------
// Overlays the frame and the image exports draw alike

// The magnifier, then the overview map over the frame; neither goes into a
// copy or export of the view, but the copy of the magnifier's own picture.
std::int32_t qixvImageDocument::RenderOverlays(qixvRenderDevice& device, Rocket::Core::Element* element)
{
  if (IsCapturing()) {
    if (m_widgets.m_magnifier && m_widgets.m_magnifier->IsCopyPending()) m_widgets.RenderMagnifier(device, element);
    return 0;
  }
  m_widgets.RenderMagnifier(device, element);
  m_widgets.RenderMapOverlay(device, element);
  return 0;
}

void qixvImageDocument::RequestTiles(qixvRenderDevice& device)
{
  if (m_currentTileLoader == nullptr) return;
  m_exports.StepExport(device);
  const bool atRest = !m_navigator.IsMoving() && !m_review.IsPlayerDriven();
  const qixPosition& p = m_requestedAhead ? m_aheadPosition : m_navigator.GetPosition();
  m_currentTileLoader->ProcessRequests(device, p.x, p.y, atRest);
}

// ---------------------------------------------------------------------------
// The command runner's moves

void qixvImageDocument::RequestTilesAt(const qixPosition& position)
{
  m_aheadPosition = position;
  m_aheadFrames = kAheadFrames;
}

void qixvImageDocument::MoveTo(const qixPosition& position, std::int32_t frames)
{
  m_aheadFrames = 0;
  if (frames < 1)
    m_navigator.JumpTo(position, true);
  else
    m_navigator.AnimateTo(position, frames);
}

void qixvImageDocument::SetCapturing(bool capturing)
{
  qixvDocument::SetCapturing(capturing);
  // The pane's furniture (widgets, magnifier frame, label and title tags,
  // player bar) stays out of the captured frame: the picture holds the
  // slide with its annotations and scale bar, as an export does.
  if (m_element != nullptr) m_element->SetClass("imageAreaCapturing", capturing);
}

bool qixvImageDocument::IsSettled() const
{
  return !m_firstFrame && m_lastComplete && !m_navigator.IsMoving() && m_review.m_player.GetPlayDirection() == 0 &&
         m_navigator.GetBackStep() == -2 && m_navigator.GetForwardStep() == -2 && !m_widgets.AreMoving();
}

// ---------------------------------------------------------------------------
// The tab overview's thumbnail

