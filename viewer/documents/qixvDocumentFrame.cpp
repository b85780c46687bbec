// The image document's frame part: the tile loader and scene assets per
// render device, the first frame's set-up, the scene of each frame
// (position, overlays, the grid and the annotations drawn, the highlight)
// and the tab overview's thumbnail.
#include "viewer/documents/qixvDocumentFrame.h"

#include "viewer/documents/qixvImageDocument.h"

#include "annotations/qixBitmapAnnotation.h"
#include "foundation/qixException.h"
#include "viewer/annotations/qixvPolylineGeometry.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/render/qixvSceneRenderer.h"

#include <algorithm>
#include <cmath>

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

std::int32_t RoundHalfAway(double value) { return static_cast<std::int32_t>(std::lround(value)); }

}  // namespace

qixvDocumentFrame::qixvDocumentFrame(qixvImageDocument& document) : m_document(document) {}

std::unique_ptr<qixvTileLoader> qixvDocumentFrame::StartTileLoader()
{
  qixvDocumentServices* services = m_document.GetServices();
  const std::int32_t threads =
      qixvTileLoader::ThreadCountFromSettings(services != nullptr ? services->GetSettingsManager() : nullptr);
  auto loader = std::make_unique<qixvTileLoader>(m_document.m_textureCache, TileFormat(m_document.m_pixelFormat), threads,
                                                 services != nullptr ? services->GetLanguageManager() : nullptr);
  loader->SetImage(m_document.m_image.get());
  loader->SetRenderState(&m_document.m_renderSettings);
  loader->BuildTree();
  loader->Start();
  return loader;
}

qixvTileLoader& qixvDocumentFrame::GetTileLoader(qixvRenderDevice& device)
{
  std::unique_ptr<qixvTileLoader>& slot = m_document.m_tileLoaders[device.GetDeviceNumber()];
  if (!slot) slot = m_document.m_spareTileLoader ? std::move(m_document.m_spareTileLoader) : StartTileLoader();
  return *slot;
}

qixvSceneRendererAssets& qixvDocumentFrame::GetSceneAssets(qixvRenderDevice& device)
{
  std::unique_ptr<qixvSceneRendererAssets>& slot = m_document.m_sceneAssets[device.GetDeviceNumber()];
  if (!slot) {
    auto assets = std::make_unique<qixvSceneRendererAssets>();
    // The GUI's scale, which the icons' sizes follow too, picks the atlas.
    assets->Build(device, GetTileLoader(device), GetAnnotationInterfaceScale());
    slot = std::move(assets);
  }
  return *slot;
}

void qixvDocumentFrame::FirstFrameSetup(qixvRenderDevice& device)
{
  qixvTileLoader& loader = GetTileLoader(device);
  const qixSize size = m_document.m_image->GetRawPixelDimensions();
  const qixSize cells{2 * ((size.width + 1023) / 1024), 2 * ((size.height + 1023) / 1024)};
  m_document.m_trackMap.GetTrackMapData().Start(cells, size, loader.GetLevelCount(), m_document.m_navigator.GetLensMagnification());
  m_document.m_trackMap.SetTracking(m_document.Setting(qixvImageDocument::kAutoTrack, qixVariant(false)).GetBool());
  m_document.m_grid.SetImageGeometry(size.width, size.height, m_document.m_defaultView.nmPerPixelX, m_document.m_defaultView.nmPerPixelY);
  m_document.m_firstFrame = false;
}

void qixvDocumentFrame::PrepareSceneRenderer(qixvSceneRenderer& renderer, qixvRenderDevice& device)
{
  const qixvRect viewport = device.GetViewport();
  m_document.m_navigator.SetViewRect(viewport);
  // The frame step clamps the scale (the first frame's infinite fit scale
  // becomes the scale at which the whole slide fits).
  m_document.m_navigator.Tick(false);
  renderer.viewport = viewport;
  renderer.position = m_document.m_navigator.GetPosition();

  m_document.m_trackMap.SetScene(renderer, m_document.m_trackMap.IsTrackMapShown());

  qixvImageToolHost* host = m_document.m_input.GetToolHost();
  if (host != nullptr) {
    renderer.toolOutline = host->GetSceneToolOutline(m_document, renderer.toolOutlineOpacity);
    renderer.stripBuilder = &BuildPolylineVertices;
  }

  const std::vector<qixPointF>& syncPoints = m_document.m_navigator.GetSyncPoints();
  if (m_document.m_navigator.GetSynchroniser() != nullptr && !syncPoints.empty() &&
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

  m_document.m_widgets.UpdateScaleBar(m_document.m_element);
  m_document.m_widgets.UpdateTags(m_document.m_element);
  renderer.scaleBar = m_document.m_widgets.GetScaleBar();
  renderer.scaleBarLength = static_cast<std::int32_t>(m_document.Setting(qixvImageDocument::kScaleBarLength, qixVariant(200)).GetInt64());
  // The bar may take the pane's width but for a margin on either side.
  renderer.scaleBarMaxWidth = std::max(0, viewport.Width() - 20);

  if (qixvExportGrid grid; GetSceneGrid(grid)) SetSceneGrid(renderer, grid);

  UpdateHighlight();
  if (m_document.m_annotations.AreAnnotationsShown()) {
    auto add = [&renderer](qixvState* state) {
      if (state != nullptr &&
          std::find(renderer.annotations.begin(), renderer.annotations.end(), state) == renderer.annotations.end())
        renderer.annotations.push_back(state);
    };
    AddShownAnnotations(renderer.annotations, m_document.m_annotations.GetAnnotations(), edited);
    // The state a tool draws, places or edits in this document.
    if (qixvDocumentContainer* owner = m_document.GetOwner())
      if (qixvDocumentReferences* tools = owner->GetToolManager();
          host != nullptr && tools != nullptr && tools->stateDocument == &m_document)
        add(host->GetEditedState());
    add(edited);
  }
  // The TMA grids while their window shows them (the set leaves out the
  // core being scored).
  if (m_document.m_tmaSet && m_document.m_tmaSet->IsDrawn()) {
    std::vector<qixvState*> cores;
    m_document.m_tmaSet->CollectDrawStates(cores);
    for (qixvState* state : cores) renderer.annotations.push_back(state);
  }
  // The highlighted state is drawn selected when it is drawn at all (found
  // by address: the tools' record may be any state).
  for (qixvSceneAnnotation* item : renderer.annotations)
    if (static_cast<const qixAnnotationState*>(static_cast<qixvState*>(item)) == m_document.m_highlightedState)
      renderer.selectedAnnotation = item;
  renderer.fadeFrame = m_document.m_highlightFrame;
}

qixvPhysicalTransform qixvDocumentFrame::GetPhysicalTransform() const
{
  return {0, 0, m_document.m_defaultView.nmPerPixelX, m_document.m_defaultView.nmPerPixelY};
}

bool qixvDocumentFrame::GetSceneGrid(qixvExportGrid& grid) const
{
  if (!m_document.m_image || !m_document.m_grid.IsShown() || !HasPhysicalBounds(*m_document.m_image) || !(m_document.m_grid.GetGridWidth() > 0.0f) ||
      !(m_document.m_grid.GetGridHeight() > 0.0f))
    return false;
  grid.totalWidth = m_document.m_grid.GetGridWidth();
  grid.totalHeight = m_document.m_grid.GetGridHeight();
  grid.spacing = m_document.m_grid.GetSpacing();
  grid.colour = m_document.m_grid.GetColour();
  const qixvGridPoint offset = m_document.m_grid.GetCentre();
  grid.originX = offset.x + ((m_document.m_grid.GetColumns() % 2 != 0) ? m_document.m_grid.GetCellWidth() / 2 : 0.0f);
  grid.originY = offset.y + ((m_document.m_grid.GetRows() % 2 != 0) ? m_document.m_grid.GetCellHeight() / 2 : 0.0f);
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
  for (const std::unique_ptr<qixvState>& state : states)
    if (state && state.get() != skip && !m_document.m_annotations.IsAnnotationHidden(state.get()) &&
        std::find(out.begin(), out.end(), state.get()) == out.end())
      out.push_back(state.get());
}

void qixvDocumentFrame::UpdateHighlight()
{
  const qixAnnotationState* highlighted = nullptr;
  if (qixvDocumentContainer* owner = m_document.GetOwner())
    if (qixvDocumentReferences* tools = owner->GetToolManager(); tools != nullptr && tools->stateDocument == &m_document)
      highlighted = tools->currentState;
  // The annotation list's hovered row shows its annotation selected.
  if (highlighted == nullptr && m_document.m_parts && m_document.m_parts->listHoveredState) highlighted = m_document.m_parts->listHoveredState(m_document);
  if (highlighted == nullptr && m_document.m_parts && m_document.m_parts->countTrackerHovered) highlighted = m_document.m_parts->countTrackerHovered(m_document);
  if (highlighted != m_document.m_highlightedState) {
    m_document.m_highlightedState = highlighted;
    m_document.m_highlightFrame = 0;
  } else if (m_document.m_highlightFrame >= 0 && ++m_document.m_highlightFrame >= qixvImageDocument::kHighlightFrames) {
    m_document.m_highlightFrame = -1;
  }
}

void qixvDocumentFrame::DrawOverviewThumbnail(qixvRenderDevice& device)
{
  if (!m_document.m_image) return;
  qixvTileLoader& loader = GetTileLoader(device);
  const qixvRect viewport = device.GetViewport();
  const qixvSize size{viewport.Width(), viewport.Height()};
  if (size.width <= 0 || size.height <= 0) return;
  if (!m_document.m_overviewQuad || !(size == m_document.m_overviewSize)) {
    const qixSize image = m_document.m_image->GetRawPixelDimensions();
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
    const double left = RoundHalfAway((size.width - RoundHalfAway(w)) * 0.5);
    const double top = RoundHalfAway((size.height - RoundHalfAway(h)) * 0.5);
    const qixvRectF quad{static_cast<float>(left), static_cast<float>(top),
                         static_cast<float>(left + RoundHalfAway(w)), static_cast<float>(top + RoundHalfAway(h))};
    const auto vertices = qixvRenderDevice::MakeQuadVertices(quad, {0.0f, 0.0f, 1.0f, 1.0f});
    m_document.m_overviewQuad = device.CreateVertexBuffer(vertices.data(), 4);
    m_document.m_overviewSize = size;
  }
  device.SetMatrix(2, qixvMatrix::Identity());
  device.SetMatrix(1, qixvMatrix::Identity());
  device.SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(size.width), static_cast<float>(size.height)));
  device.Clear(loader.GetBackgroundColour());
  qixvTileNode* root = loader.GetRoot();
  if (root == nullptr || root->textureEntry == nullptr || !root->textureEntry->texture) return;
  device.SetDrawMode(qixvDrawOpaque, 0);
  device.SetTexture(root->textureEntry->texture.get());
  device.SetVertexBuffer(m_document.m_overviewQuad.get());
  device.Draw(qixvTriangleStrip, 0, 4);
}

std::size_t qixvDocumentFrame::GetTileLoaderCount() const { return m_document.m_tileLoaders.size(); }
std::int32_t qixvDocumentFrame::GetHighlightFrame() const { return m_document.m_highlightFrame; }
const qixAnnotationState* qixvDocumentFrame::GetHighlightedState() const { return m_document.m_highlightedState; }
std::int32_t qixvDocumentFrame::GetFrameCount() const { return m_document.m_frameCounter; }
std::int32_t qixvDocumentFrame::GetRequestFrameCount() const { return m_document.m_requestFrames; }
