// The image document's frame: Render in its steps, the tile request pass,
// the first frame's set-up, tile loaders and scene assets per device and the
// tab overview's thumbnail (export stepping: qixvDocumentExports.cpp).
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

namespace {

// Tiles are kept in 8-bit, three-channel form in the display's channel
// order.
qixPixelFormat TileFormat(const qixPixelFormat& display)
{
  const std::int32_t model =
      display.colourModel == qixPixelFormat::ModelRGB ? qixPixelFormat::ModelRGB : qixPixelFormat::ModelBGR;
  return {8, 3, qixPixelFormat::PackingBytes, 0, model};
}

bool HasPhysicalBounds(const qixImage& image)
{
  try {
    const qixRect bounds = image.GetPhysicalBounds();
    return bounds.right > bounds.left && bounds.bottom > bounds.top;
  } catch (const qixException&) {
    return false;
  }
}

}  // namespace

void qixvImageDocument::ShowMessage(const qixString& kind, const qixString& text)
{
  if (qixvDocumentContainer* owner = GetOwner()) owner->ShowMessage(kind, text);
}

// ---------------------------------------------------------------------------
// Loaders and assets

std::unique_ptr<qixvTileLoader> qixvImageDocument::StartTileLoader()
{
  qixvDocumentServices* services = GetServices();
  const std::int32_t threads =
      qixvTileLoader::ThreadCountFromSettings(services != nullptr ? services->GetSettingsManager() : nullptr);
  auto loader = std::make_unique<qixvTileLoader>(m_textureCache, TileFormat(m_pixelFormat), threads,
                                                 services != nullptr ? services->GetLanguageManager() : nullptr);
  loader->SetImage(m_image.get());
  loader->SetRenderState(&m_renderSettings);
  loader->BuildTree();
  loader->Start();
  return loader;
}

qixvTileLoader& qixvImageDocument::GetTileLoader(qixvRenderDevice& device)
{
  std::unique_ptr<qixvTileLoader>& slot = m_tileLoaders[device.GetDeviceNumber()];
  if (!slot) slot = m_spareTileLoader ? std::move(m_spareTileLoader) : StartTileLoader();
  return *slot;
}

qixvSceneRendererAssets& qixvImageDocument::GetSceneAssets(qixvRenderDevice& device)
{
  std::unique_ptr<qixvSceneRendererAssets>& slot = m_sceneAssets[device.GetDeviceNumber()];
  if (!slot) {
    auto assets = std::make_unique<qixvSceneRendererAssets>();
    // The GUI's scale, which the icons' sizes follow too, picks the atlas.
    assets->Build(device, GetTileLoader(device), GetAnnotationInterfaceScale());
    slot = std::move(assets);
  }
  return *slot;
}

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
      m_currentTileLoader = &GetTileLoader(device);
      m_currentSceneAssets = &GetSceneAssets(device);
    }
    const bool firstFrame = m_firstFrame;
    if (firstFrame) FirstFrameSetup(device);
    m_review.BeginFrame(device, newDevice, firstFrame);

    qixvSceneRenderer renderer(m_currentTileLoader, m_currentSceneAssets, GetPhysicalTransform(), true);
    PrepareSceneRenderer(renderer, device);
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

void qixvImageDocument::FirstFrameSetup(qixvRenderDevice& device)
{
  qixvTileLoader& loader = GetTileLoader(device);
  const qixSize size = m_image->GetRawPixelDimensions();
  const qixSize cells{2 * ((size.width + 1023) / 1024), 2 * ((size.height + 1023) / 1024)};
  m_trackMap.GetTrackMapData().Start(cells, size, loader.GetLevelCount(), m_navigator.GetLensMagnification());
  m_trackMap.SetTracking(Setting(kAutoTrack, qixVariant(false)).GetBool());
  m_grid.SetImageGeometry(size.width, size.height, m_defaultView.nmPerPixelX, m_defaultView.nmPerPixelY);
  m_firstFrame = false;
}

void qixvImageDocument::PrepareSceneRenderer(qixvSceneRenderer& renderer, qixvRenderDevice& device)
{
  const qixvRect viewport = device.GetViewport();
  m_navigator.SetViewRect(viewport);
  // The frame step clamps the scale (the first frame's infinite fit scale
  // becomes the scale at which the whole slide fits).
  m_navigator.Tick(false);
  renderer.viewport = viewport;
  renderer.position = m_navigator.GetPosition();

  m_trackMap.SetScene(renderer, m_trackMap.IsTrackMapShown());

  qixvImageToolHost* host = m_input.GetToolHost();
  if (host != nullptr) {
    renderer.toolOutline = host->GetSceneToolOutline(*this, renderer.toolOutlineOpacity);
    renderer.stripBuilder = &BuildPolylineVertices;
  }

  const std::vector<qixPointF>& syncPoints = m_navigator.GetSyncPoints();
  if (m_navigator.GetSynchroniser() != nullptr && !syncPoints.empty() &&
      Setting(kSyncPointsShown, qixVariant(true)).GetBool())
    renderer.syncPoints = syncPoints;

  qixvState* edited = nullptr;
  if (host != nullptr) {
    qixvImageToolHost::SceneEdit edit = host->GetSceneEdit(*this);
    edited = edit.state;
    renderer.editedAnnotation = edit.state;
    renderer.editHandles = std::move(edit.handles);
    renderer.highlightedHandle = edit.highlighted;
    renderer.editFrame = std::move(edit.frame);
  }

  m_widgets.UpdateScaleBar(m_element);
  m_widgets.UpdateTags(m_element);
  renderer.scaleBar = m_widgets.GetScaleBar();
  renderer.scaleBarLength = static_cast<std::int32_t>(Setting(kScaleBarLength, qixVariant(200)).GetInt64());
  // The bar may take the pane's width but for a margin on either side.
  renderer.scaleBarMaxWidth = std::max(0, viewport.Width() - 20);

  if (qixvExportGrid grid; GetSceneGrid(grid)) SetSceneGrid(renderer, grid);

  UpdateHighlight();
  if (m_annotations.AreAnnotationsShown()) {
    auto add = [&renderer](qixvState* state) {
      if (state != nullptr &&
          std::find(renderer.annotations.begin(), renderer.annotations.end(), state) == renderer.annotations.end())
        renderer.annotations.push_back(state);
    };
    AddShownAnnotations(renderer.annotations, m_annotations.GetAnnotations(), edited);
    // The state a tool draws, places or edits in this document.
    if (qixvDocumentContainer* owner = GetOwner())
      if (qixvDocumentReferences* tools = owner->GetToolManager();
          host != nullptr && tools != nullptr && tools->stateDocument == this)
        add(host->GetEditedState());
    add(edited);
  }
  // The TMA grids while their window shows them (the set leaves out the
  // core being scored).
  if (m_tmaSet && m_tmaSet->IsDrawn()) {
    std::vector<qixvState*> cores;
    m_tmaSet->CollectDrawStates(cores);
    for (qixvState* state : cores) renderer.annotations.push_back(state);
  }
  // The highlighted state is drawn selected when it is drawn at all (found
  // by address: the tools' record may be any state).
  for (qixvSceneAnnotation* item : renderer.annotations)
    if (static_cast<const qixAnnotationState*>(static_cast<qixvState*>(item)) == m_highlightedState)
      renderer.selectedAnnotation = item;
  renderer.fadeFrame = m_highlightFrame;
}

// ---------------------------------------------------------------------------
// Overlays the frame and the image exports draw alike

qixvPhysicalTransform qixvImageDocument::GetPhysicalTransform() const
{
  return {0, 0, m_defaultView.nmPerPixelX, m_defaultView.nmPerPixelY};
}

bool qixvImageDocument::GetSceneGrid(qixvExportGrid& grid) const
{
  if (!m_image || !m_grid.IsShown() || !HasPhysicalBounds(*m_image) || !(m_grid.GetGridWidth() > 0.0f) ||
      !(m_grid.GetGridHeight() > 0.0f))
    return false;
  grid.totalWidth = m_grid.GetGridWidth();
  grid.totalHeight = m_grid.GetGridHeight();
  grid.spacing = m_grid.GetSpacing();
  grid.colour = m_grid.GetColour();
  const qixvGridPoint offset = m_grid.GetCentre();
  grid.originX = offset.x + ((m_grid.GetColumns() % 2 != 0) ? m_grid.GetCellWidth() / 2 : 0.0f);
  grid.originY = offset.y + ((m_grid.GetRows() % 2 != 0) ? m_grid.GetCellHeight() / 2 : 0.0f);
  return true;
}

void qixvImageDocument::SetSceneGrid(qixvSceneRenderer& renderer, const qixvExportGrid& grid)
{
  // The grid's spacing is in nanometres already, the physical unit.
  renderer.grid.width = grid.totalWidth;
  renderer.grid.height = grid.totalHeight;
  renderer.grid.spacing = grid.spacing;
  renderer.grid.originX = grid.originX;
  renderer.grid.originY = grid.originY;
  renderer.grid.colour = grid.colour;
}

void qixvImageDocument::AddShownAnnotations(std::vector<qixvSceneAnnotation*>& out,
                                            const std::vector<std::unique_ptr<qixvState>>& states,
                                            const qixvState* skip) const
{
  for (const std::unique_ptr<qixvState>& state : states)
    if (state && state.get() != skip && !m_annotations.IsAnnotationHidden(state.get()) &&
        std::find(out.begin(), out.end(), state.get()) == out.end())
      out.push_back(state.get());
}

void qixvImageDocument::UpdateHighlight()
{
  const qixAnnotationState* highlighted = nullptr;
  if (qixvDocumentContainer* owner = GetOwner())
    if (qixvDocumentReferences* tools = owner->GetToolManager(); tools != nullptr && tools->stateDocument == this)
      highlighted = tools->currentState;
  // The annotation list's hovered row shows its annotation selected.
  if (highlighted == nullptr && m_parts && m_parts->listHoveredState) highlighted = m_parts->listHoveredState(*this);
  if (highlighted == nullptr && m_parts && m_parts->countTrackerHovered) highlighted = m_parts->countTrackerHovered(*this);
  if (highlighted != m_highlightedState) {
    m_highlightedState = highlighted;
    m_highlightFrame = 0;
  } else if (m_highlightFrame >= 0 && ++m_highlightFrame >= kHighlightFrames) {
    m_highlightFrame = -1;
  }
}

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

void qixvImageDocument::DrawOverviewThumbnail(qixvRenderDevice& device)
{
  if (!m_image) return;
  qixvTileLoader& loader = GetTileLoader(device);
  const qixvRect viewport = device.GetViewport();
  const qixvSize size{viewport.Width(), viewport.Height()};
  if (size.width <= 0 || size.height <= 0) return;
  if (!m_overviewQuad || !(size == m_overviewSize)) {
    const qixSize image = m_image->GetRawPixelDimensions();
    const double divisor = loader.GetLevelCount() > 0 ? loader.GetLevel(0).downsample : 1.0;
    const double side = std::max(image.width, image.height) / divisor;
    double w = side, h = side;
    if (side > 0) {
      // Fit keeping the aspect: the width fits when the viewport is
      // relatively wider (for a square: wider than high).
      if (size.width * side > size.height * side) {
        h = size.height;
        w = size.height;
      } else {
        w = size.width;
        h = size.width;
      }
    }
    const double left = qixRounding::RoundToInt32((size.width - qixRounding::RoundToInt32(w)) * 0.5);
    const double top = qixRounding::RoundToInt32((size.height - qixRounding::RoundToInt32(h)) * 0.5);
    const qixvRectF quad{static_cast<float>(left), static_cast<float>(top),
                         static_cast<float>(left + qixRounding::RoundToInt32(w)), static_cast<float>(top + qixRounding::RoundToInt32(h))};
    const auto vertices = qixvRenderDevice::MakeQuadVertices(quad, {0.0f, 0.0f, 1.0f, 1.0f});
    m_overviewQuad = device.CreateVertexBuffer(vertices.data(), 4);
    m_overviewSize = size;
  }
  device.SetMatrix(2, qixvMatrix::Identity());
  device.SetMatrix(1, qixvMatrix::Identity());
  device.SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(size.width), static_cast<float>(size.height)));
  device.Clear(loader.GetBackgroundColour());
  qixvTileNode* root = loader.GetRoot();
  if (root == nullptr || root->textureEntry == nullptr || !root->textureEntry->texture) return;
  device.SetDrawMode(qixvDrawOpaque, 0);
  device.SetTexture(root->textureEntry->texture.get());
  device.SetVertexBuffer(m_overviewQuad.get());
  device.Draw(qixvTriangleStrip, 0, 4);
}
