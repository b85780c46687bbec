// The image document's frame part: the tile loader and scene assets per
// render device, the first frame's set-up, the scene of each frame
// (position, overlays, the grid and the annotations drawn, the highlight)
// and the tab overview's thumbnail.
#include "viewer/documents/qixvDocumentFrame.h"

#include "viewer/documents/qixvImageDocument.h"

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

qixvDocumentFrame::qixvDocumentFrame(qixvImageDocument& document, qixvTextureCache* textureCache,
                                     const qixPixelFormat& pixelFormat)
    : m_document(document), m_textureCache(textureCache), m_pixelFormat(pixelFormat)
{
}

qixvDocumentFrame::qixvDocumentFrame(qixvImageDocument& document, const qixvDocumentFrame& source)
    : m_document(document), m_textureCache(source.m_textureCache), m_pixelFormat(source.m_pixelFormat)
{
}

// The members go in the order of release (loaders, then assets and quad).
qixvDocumentFrame::~qixvDocumentFrame() = default;

void qixvDocumentFrame::ShowMessage(const char* kind, const qixString& text)
{
  if (qixvDocumentContainer* owner = m_document.GetOwner()) owner->ShowMessage(kind, text);
}

// ---------------------------------------------------------------------------
// The frame

std::int32_t qixvDocumentFrame::Render(qixvRenderDevice& device, Rocket::Core::Element* element)
{
  if (m_document.GetImage(false) == nullptr) return 1;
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
    qixvDocumentReview& review = m_document.Review();
    review.BeginFrame(device, newDevice, firstFrame);

    qixvSceneRenderer renderer(m_currentTileLoader, m_currentSceneAssets, GetPhysicalTransform(), true);
    PrepareSceneRenderer(renderer, device);
    renderer.keepAnnotationLayer = true;
    renderer.annotationChangeCount = qixAnnotation::GetChangeCount();
    // The slide is not drawn where the overlay pass puts an opaque picture
    // over it; a captured frame (which leaves them out) and a pane without
    // its GUI element (no overlay pass) draw all of it.
    qixvDocumentWidgets& widgets = m_document.Widgets();
    if (element != nullptr && !m_document.IsCapturing()) widgets.CollectCoveredRects(device, renderer.coveredRects);
    renderer.Render(device, element, qixvSceneRenderer::kDraw);
    // Shapes shown up to half a pixel off while the view moved are drawn
    // exactly in a further frame.
    m_lastComplete = renderer.complete && renderer.annotationLayerExact;
    m_document.TrackMap().Feed(renderer);

    widgets.UpdateWidgetColumn(element);
    review.GetPlayback().Update();
    m_requestedAhead = false;
    if (!m_document.Exports().IsExporting()) {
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
      review.RequestLookAhead(device);
    }
    ++m_frameCounter;
    return m_closeRequested ? 1 : 0;
  } catch (const qixException& e) {
    if (qixvDocumentContainer* owner = m_document.GetOwner()) owner->ShowError("error", e);
    return 1;
  } catch (const std::exception& e) {
    LogFormat("Render failed unexpectedly: %s", e.what());
    ShowMessage("error", "Render failed unexpectedly");
    return 1;
  }
}

void qixvDocumentFrame::RequestTiles(qixvRenderDevice& device)
{
  if (m_currentTileLoader == nullptr) return;
  m_document.Exports().StepExport(device);
  const qixvNavigator& navigator = m_document.GetNavigator();
  const bool atRest = !navigator.IsMoving() && !m_document.Review().IsPlayerDriven();
  const qixPosition& p = m_requestedAhead ? m_aheadPosition : navigator.GetPosition();
  m_currentTileLoader->SetUploadBudget(m_uploadBudget);
  m_currentTileLoader->SetLoadBudget(m_loadBudget);
  m_currentTileLoader->ProcessRequests(device, p.x, p.y, atRest);
}

void qixvDocumentFrame::RequestTilesAt(const qixPosition& position, std::int32_t frames)
{
  m_aheadPosition = position;
  m_aheadFrames = frames;
}

// ---------------------------------------------------------------------------
// Loaders and assets

std::unique_ptr<qixvTileLoader> qixvDocumentFrame::StartTileLoader(bool loadRootHere)
{
  qixvDocumentServices* services = m_document.GetServices();
  const std::int32_t threads =
      qixvTileLoader::ThreadCountFromSettings(services != nullptr ? services->GetSettingsManager() : nullptr);
  auto loader = std::make_unique<qixvTileLoader>(m_textureCache, TileFormat(m_pixelFormat), threads,
                                                 services != nullptr ? services->GetLanguageManager() : nullptr);
  loader->SetImage(m_document.GetImage(false));
  loader->SetRenderState(&m_document.GetRenderSettings());
  loader->BuildTree(loadRootHere);
  loader->Start();
  return loader;
}

qixvTileLoader& qixvDocumentFrame::GetTileLoader(qixvRenderDevice& device)
{
  std::unique_ptr<qixvTileLoader>& slot = m_tileLoaders[device.GetDeviceNumber()];
  // A further device's loader is made in its first frame, on the main
  // thread: its root tile is left to the workers (a slow or stalled decode
  // must not hold the frame).
  if (!slot) slot = m_spareTileLoader ? std::move(m_spareTileLoader) : StartTileLoader(false);
  return *slot;
}

qixvSceneRendererAssets& qixvDocumentFrame::GetSceneAssets(qixvRenderDevice& device)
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

std::size_t qixvDocumentFrame::GetTileLoaderCount() const { return m_tileLoaders.size(); }

void qixvDocumentFrame::RequestStop()
{
  // Only flags are set; the loaders' Stop (which waits) runs at clean-up.
  for (auto& [number, loader] : m_tileLoaders) loader->RequestStop();
  if (m_spareTileLoader) m_spareTileLoader->RequestStop();
}

void qixvDocumentFrame::StopTileLoaders()
{
  for (auto& [number, loader] : m_tileLoaders) loader->Stop();
  m_tileLoaders.clear();
  m_currentTileLoader = nullptr;
  if (m_spareTileLoader) m_spareTileLoader->Stop();
  m_spareTileLoader.reset();
}

void qixvDocumentFrame::ReleaseLoadersAndAssets()
{
  // Workers read the image and the adjustments: they end first.
  StopTileLoaders();
  m_sceneAssets.clear();
  m_currentSceneAssets = nullptr;
}

void qixvDocumentFrame::ReleaseFrameState()
{
  m_highlightedState = nullptr;
  m_overviewQuad.reset();
}

// ---------------------------------------------------------------------------
// The first frame and the scene

void qixvDocumentFrame::FirstFrameSetup(qixvRenderDevice& device)
{
  qixvTileLoader& loader = GetTileLoader(device);
  const qixSize size = m_document.GetImage(false)->GetRawPixelDimensions();
  const qixSize cells{2 * ((size.width + 1023) / 1024), 2 * ((size.height + 1023) / 1024)};
  qixvDocumentTrackMap& trackMap = m_document.TrackMap();
  trackMap.GetTrackMapData().Start(cells, size, loader.GetLevelCount(),
                                   m_document.GetNavigator().GetLensMagnification());
  trackMap.SetTracking(m_document.Setting(qixvImageDocument::kAutoTrack, qixVariant(false)).GetBool());
  const qixDefaultView& view = m_document.GetDefaultView();
  m_document.GetGrid().SetImageGeometry(size.width, size.height, view.nmPerPixelX, view.nmPerPixelY);
  m_firstFrame = false;
}

void qixvDocumentFrame::PrepareSceneRenderer(qixvSceneRenderer& renderer, qixvRenderDevice& device)
{
  const qixvRect viewport = device.GetViewport();
  qixvNavigator& navigator = m_document.GetNavigator();
  navigator.SetViewRect(viewport);
  // The frame step clamps the scale (the first frame's infinite fit scale
  // becomes the scale at which the whole slide fits).
  navigator.Tick(false);
  renderer.viewport = viewport;
  renderer.position = navigator.GetPosition();

  qixvDocumentTrackMap& trackMap = m_document.TrackMap();
  trackMap.SetScene(renderer, trackMap.IsTrackMapShown());

  qixvImageToolHost* host = m_document.Input().GetToolHost();
  if (host != nullptr) {
    renderer.toolOutline = host->GetSceneToolOutline(m_document, renderer.toolOutlineOpacity);
    renderer.stripBuilder = &BuildPolylineVertices;
  }

  const std::vector<qixPointF>& syncPoints = navigator.GetSyncPoints();
  if (navigator.GetSynchroniser() != nullptr && !syncPoints.empty() &&
      m_document.Setting(qixvImageDocument::kSyncPointsShown, qixVariant(true)).GetBool())
    renderer.syncPoints = syncPoints;

  qixvState* edited = nullptr;
  if (host != nullptr) {
    qixvImageToolHost::SceneEdit edit = host->GetSceneEdit(m_document);
    edited = edit.state;
    renderer.editedAnnotation = edit.state;
    renderer.editHandles = std::move(edit.handles);
    renderer.highlightedHandle = edit.highlighted;
    renderer.editFrame = std::move(edit.frame);
  }

  qixvDocumentWidgets& widgets = m_document.Widgets();
  widgets.UpdateScaleBar(m_element);
  widgets.UpdateTags(m_element);
  renderer.scaleBar = widgets.GetScaleBar();
  renderer.scaleBarLength = static_cast<std::int32_t>(
      m_document.Setting(qixvImageDocument::kScaleBarLength, qixVariant(200)).GetInt64());
  // The bar may take the pane's width but for a margin on either side.
  renderer.scaleBarMaxWidth = std::max(0, viewport.Width() - 20);

  if (qixvExportGrid grid; GetSceneGrid(grid)) SetSceneGrid(renderer, grid);

  UpdateHighlight();
  // A case view's coloured frame around each slide, under the annotations
  // (the update built them for the view's scale); shown or hidden with the
  // slides, not with the annotations.
  for (const std::unique_ptr<qixvState>& frame : m_document.GetSubImageFrames())
    renderer.annotations.push_back(frame.get());
  qixvDocumentAnnotations& annotations = m_document.Annotations();
  if (annotations.AreAnnotationsShown()) {
    auto add = [&renderer](qixvState* state) {
      if (state != nullptr &&
          std::find(renderer.annotations.begin(), renderer.annotations.end(), state) == renderer.annotations.end())
        renderer.annotations.push_back(state);
    };
    AddShownAnnotations(renderer.annotations, annotations.GetAnnotations(), edited);
    // The state a tool draws, places or edits in this document.
    if (qixvDocumentContainer* owner = m_document.GetOwner())
      if (qixvDocumentReferences* tools = owner->GetToolManager();
          host != nullptr && tools != nullptr && tools->stateDocument == &m_document)
        add(host->GetEditedState());
    add(edited);
  }
  // The TMA grids while their window shows them (the set leaves out the
  // core being scored).
  if (qixvDocumentTmaSet* tmaSet = m_document.GetTmaSet(); tmaSet != nullptr && tmaSet->IsDrawn()) {
    std::vector<qixvState*> cores;
    tmaSet->CollectDrawStates(cores);
    for (qixvState* state : cores) renderer.annotations.push_back(state);
  }
  // The highlighted state is drawn selected when it is drawn at all (found
  // by address: the tools' record may be any state).
  for (qixvSceneAnnotation* item : renderer.annotations)
    if (static_cast<const qixAnnotationState*>(static_cast<qixvState*>(item)) == m_highlightedState)
      renderer.selectedAnnotation = item;
  renderer.fadeFrame = m_highlightFrame;
}

qixvPhysicalTransform qixvDocumentFrame::GetPhysicalTransform() const
{
  const qixDefaultView& view = m_document.GetDefaultView();
  return {0, 0, view.nmPerPixelX, view.nmPerPixelY};
}

bool qixvDocumentFrame::GetSceneGrid(qixvExportGrid& grid) const
{
  const qixImage* image = m_document.GetImage(false);
  const qixvImageGrid& shown = m_document.GetGrid();
  if (image == nullptr || !shown.IsShown() || !HasPhysicalBounds(*image) || !(shown.GetGridWidth() > 0.0f) ||
      !(shown.GetGridHeight() > 0.0f))
    return false;
  grid.totalWidth = shown.GetGridWidth();
  grid.totalHeight = shown.GetGridHeight();
  grid.spacing = shown.GetSpacing();
  grid.colour = shown.GetColour();
  const qixvGridPoint offset = shown.GetCentre();
  grid.originX = offset.x + ((shown.GetColumns() % 2 != 0) ? shown.GetCellWidth() / 2 : 0.0f);
  grid.originY = offset.y + ((shown.GetRows() % 2 != 0) ? shown.GetCellHeight() / 2 : 0.0f);
  return true;
}

void qixvDocumentFrame::SetSceneGrid(qixvSceneRenderer& renderer, const qixvExportGrid& grid)
{
  // The grid's spacing is in nanometres already, the physical unit.
  renderer.grid.width = grid.totalWidth;
  renderer.grid.height = grid.totalHeight;
  renderer.grid.spacing = grid.spacing;
  renderer.grid.originX = grid.originX;
  renderer.grid.originY = grid.originY;
  renderer.grid.colour = grid.colour;
}

void qixvDocumentFrame::AddShownAnnotations(std::vector<qixvSceneAnnotation*>& out,
                                            const std::vector<std::unique_ptr<qixvState>>& states,
                                            const qixvState* skip) const
{
  // The list holds each state once: only what the caller put there before
  // (a few edited states) can repeat, so only that is searched.
  const auto before = static_cast<std::ptrdiff_t>(out.size());
  const qixvDocumentAnnotations& annotations = m_document.Annotations();
  out.reserve(out.size() + states.size());
  for (const std::unique_ptr<qixvState>& state : states)
    if (state && state.get() != skip && !annotations.IsAnnotationHidden(state.get()) &&
        std::find(out.begin(), out.begin() + before, state.get()) == out.begin() + before)
      out.push_back(state.get());
}

void qixvDocumentFrame::UpdateHighlight()
{
  const qixAnnotationState* highlighted = nullptr;
  if (qixvDocumentContainer* owner = m_document.GetOwner())
    if (qixvDocumentReferences* tools = owner->GetToolManager(); tools != nullptr && tools->stateDocument == &m_document)
      highlighted = tools->currentState;
  // The annotation list's hovered row shows its annotation selected.
  const qixvImageDocumentParts* parts = m_document.GetParts();
  if (highlighted == nullptr && parts != nullptr && parts->listHoveredState)
    highlighted = parts->listHoveredState(m_document);
  if (highlighted == nullptr && parts != nullptr && parts->countTrackerHovered)
    highlighted = parts->countTrackerHovered(m_document);
  if (highlighted != m_highlightedState) {
    m_highlightedState = highlighted;
    m_highlightFrame = 0;
  } else if (m_highlightFrame >= 0 && ++m_highlightFrame >= qixvImageDocument::kHighlightFrames) {
    m_highlightFrame = -1;
  }
}

void qixvDocumentFrame::DrawOverviewThumbnail(qixvRenderDevice& device)
{
  qixImage* slide = m_document.GetImage(false);
  if (slide == nullptr) return;
  qixvTileLoader& loader = GetTileLoader(device);
  const qixvRect viewport = device.GetViewport();
  const qixvSize size{viewport.Width(), viewport.Height()};
  if (size.width <= 0 || size.height <= 0) return;
  if (!m_overviewQuad || !(size == m_overviewSize)) {
    const qixSize image = slide->GetRawPixelDimensions();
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
    const std::int32_t width = qixRounding::RoundToInt32(w), height = qixRounding::RoundToInt32(h);
    const double left = qixRounding::RoundToInt32((size.width - width) * 0.5);
    const double top = qixRounding::RoundToInt32((size.height - height) * 0.5);
    const qixvRectF quad{static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + width),
                         static_cast<float>(top + height)};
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
