/*
 * Renders a picture larger than one render target tile by tile and feeds the tiles to a file
 * builder. Start divides the region into equal tiles and starts the builder; each call of Update
 * then tries to render one tile and queues it once it is complete. Update answers true when
 * nothing is left to do, and false asks for another call. A UI context of the exporter's own
 * carries the scale bar and is made on the first tile that needs it. Errors are kept as text in
 * m_error, which stops the rendering.
 */
#include "viewer/export/qixvOffscreenImageExporter.h"

#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixLogger.h"
#include "foundation/qixRounding.h"
#include "foundation/qixXmlDocument.h"
#include "image/qixRawBufferImage.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/documents/qixvDocumentAnnotations.h"
#include "viewer/documents/qixvDocumentFrame.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvDocumentTrackMap.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/documents/qixvLoaderDocument.h"
#include "viewer/documents/qixvPaneLayouts.h"
#include "viewer/gui/ShellSystemInterface.h"
#include "viewer/gui/qixvRocketRenderInterface.h"
#include "viewer/gui/qixvScaleBarElement.h"
#include "viewer/render/qixvSceneRenderer.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/ElementDocument.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

namespace {

// Numbers the jobs' UI contexts, so each running job has its own.
std::atomic<std::uint32_t> g_contextSerial{0};

// ceil(n / parts) rounded up to a multiple of 8.
std::int32_t TileSide(std::int64_t n, std::int64_t parts)
{
  // For 5000 pixels in 3 parts: 1667 rounded up, then 1672 as the next multiple of 8. The tiles
  // together may thus cover more than n, never less.
  const std::int64_t side = (n + parts - 1) / parts;
  return static_cast<std::int32_t>((side + 7) / 8 * 8);
}

}  // namespace

qixvOffscreenImageExporter::qixvOffscreenImageExporter(qixvImageDocument& document, qixLanguageManager* languages)
    : m_document(document), m_languages(languages)
{
}

qixvOffscreenImageExporter::~qixvOffscreenImageExporter()
{
  m_builder.reset();
  ReleaseOverlay();
  m_target.reset();
}

void qixvOffscreenImageExporter::ReleaseOverlay()
{
  // The bar's element and the copies' tags leave the document before it
  // goes, the document before its context.
  m_scaleBar.reset();
  m_ownAnnotations.clear();
  m_annotations = nullptr;
  if (m_overlay != nullptr) {
    if (m_context != nullptr) m_context->UnloadDocument(m_overlay);
    m_overlay->RemoveReference();
    m_overlay = nullptr;
  }
  if (m_context == nullptr) return;
  // The context has to go back the way it came: the shell destroys those it created, otherwise
  // this class drops its own reference and then deals with its render interface.
  if (m_contextOfShell) {
    if (auto* shell = dynamic_cast<ShellSystemInterface*>(Rocket::Core::GetSystemInterface()))
      shell->DestroyContext(m_context);
  } else {
    m_context->RemoveReference();
    // The library may still hold textures of the interface; it keeps them
    // until it releases them, so the interface stays with them.
    Rocket::Core::ReleaseTextures(m_renderInterface.get());
    if (m_renderInterface && m_renderInterface->GetReferenceCount() > 0) (void)m_renderInterface.release();
  }
  m_context = nullptr;
  m_renderInterface.reset();
}

void qixvOffscreenImageExporter::SetAnnotations(const std::vector<std::unique_ptr<qixvState>>* annotations)
{
  if (annotations == nullptr) {
    m_ownAnnotations.clear();
    m_annotations = nullptr;
    return;
  }
  // Takes the annotations the document's frame adds as shown, not the whole list. The cast keeps
  // those that are qixvState, the kind that can be written to XML below.
  std::vector<qixvSceneAnnotation*> shown;
  FrameOf(m_document).AddShownAnnotations(shown, *annotations);
  std::vector<const qixAnnotationState*> states;
  for (qixvSceneAnnotation* item : shown)
    if (const auto* state = dynamic_cast<const qixvState*>(item)) states.push_back(state);
  SetAnnotationStates(states);
}

void qixvOffscreenImageExporter::SetAnnotationStates(const std::vector<const qixAnnotationState*>& states)
{
  // Copies the states by writing them to XML and building new ones from the nodes, so the job
  // draws its own objects and later edits to the originals do not reach the picture.
  qixXmlDocument xml("annotations");
  qixXmlNode* root = FindXmlElement(&xml, "annotations");
  for (const qixAnnotationState* state : states)
    if (state != nullptr) state->WriteXml(root, &xml, false, 0.0f);
  // The old copies go only after the XML is written, so the states passed in may be among them.
  m_ownAnnotations.clear();
  const qixAnnotationTransform transform = AnnotationsOf(m_document).GetAnnotationTransform();
  for (qixXmlNode* node = root->first_node("qixviewstate"); node != nullptr; node = node->next_sibling("qixviewstate"))
    m_ownAnnotations.push_back(std::make_unique<qixvState>(node, transform));
  m_annotations = &m_ownAnnotations;
}

void qixvOffscreenImageExporter::Start(const qixString& file, const qixPosition& position, const qixSize& outputSize,
                                       std::uint16_t dpi, const qixRect& region)
{
  m_position = position;
  m_outputSize = outputSize;
  m_dpi = dpi;
  m_region = region;
  // An empty or inverted region stands for the whole picture.
  if (region.right - region.left < 1 || region.bottom - region.top < 1)
    m_region = {0, 0, outputSize.width, outputSize.height};
  // The results of an earlier run are cleared before any of the early returns below, so a failed
  // Start leaves no old tiles or builder behind.
  m_tiles.clear();
  m_next = 0;
  m_queued = 0;
  m_error.clear();
  m_builder.reset();

  const std::int64_t w = static_cast<std::int64_t>(m_region.right) - m_region.left;
  const std::int64_t h = static_cast<std::int64_t>(m_region.bottom) - m_region.top;
  // Reached only when the output size itself is empty, because a bad region has been replaced
  // above.
  if (w < 1 || h < 1) {
    m_error = "[ExportProgressTooLarge]";
    return;
  }
  // Rounded up, so the last partial column or row still gets a tile. The 64-bit values keep the
  // sums and the product below from overflowing.
  const std::int64_t across = (w + kTileWidth - 1) / kTileWidth;
  const std::int64_t down = (h + kTileHeight - 1) / kTileHeight;
  const std::int32_t tileWidth = TileSide(w, across);
  const std::int32_t tileHeight = TileSide(h, down);
  // Tested before the list is filled, which bounds the memory it can take.
  if (across * down > 1000000) {
    m_error = "[ExportProgressTooLarge]";
    return;
  }
  // Centres the grid on the region. Three tiles of 1672 make 5016 for a region from 0 to 5000, so
  // the grid starts at 2500 - 2508 = -8 and reaches over by 8 pixels on each side.
  const std::int64_t left = qixRounding::RoundToInt64((static_cast<double>(m_region.left) + m_region.right) / 2.0) -
                            qixRounding::RoundToInt64(static_cast<double>(across * tileWidth) / 2.0);
  const std::int64_t top = qixRounding::RoundToInt64((static_cast<double>(m_region.top) + m_region.bottom) / 2.0) -
                           qixRounding::RoundToInt64(static_cast<double>(down * tileHeight) / 2.0);
  // Row by row from the top, left to right; Update renders and queues the tiles in this order.
  for (std::int64_t r = 0; r < down; ++r)
    for (std::int64_t c = 0; c < across; ++c) {
      const auto x = static_cast<std::int32_t>(left + c * tileWidth);
      const auto y = static_cast<std::int32_t>(top + r * tileHeight);
      m_tiles.push_back({x, y, x + tileWidth, y + tileHeight});
    }

  m_builder = m_makeBuilder ? m_makeBuilder(file) : MakeTiledImageBuilder(file, m_languages);
  if (!m_builder) {
    // The file name becomes an argument inside a bracketed translation text, where "|" separates
    // the parts, so it is escaped first.
    m_error = "[ExportUnknownFileType|" + EscapeTranslationArgument(file) + "]";
    return;
  }
  // The layout is handed over before Start, which takes no arguments of its own.
  m_builder->filename = qixFilename(file);
  m_builder->tilesAcross = static_cast<std::int32_t>(across);
  m_builder->tilesDown = static_cast<std::int32_t>(down);
  m_builder->tileWidth = tileWidth;
  m_builder->tileHeight = tileHeight;
  m_builder->dpi = dpi;
  m_builder->Start();
}

void qixvOffscreenImageExporter::SetScaleBar(const qixString& style, std::int32_t length, std::int32_t availableWidth)
{
  m_scaleBarStyle = style;
  m_scaleBarLength = length;
  m_scaleBarWidth = availableWidth;
  // Dropped so that the next Update builds an element for the new style; an empty style leaves the
  // picture without a bar.
  m_scaleBar.reset();
}

bool qixvOffscreenImageExporter::EnsureOverlay(qixvRenderDevice& device)
{
  if (m_overlay != nullptr) return true;
  // One attempt for each exporter: after a failure the remaining tiles go on without an overlay
  // and the log gets one message, not one a tile. While the UI library is not initialised the
  // attempt is not used up.
  if (m_overlayTried || !Rocket::Core::IsInitialised()) return false;
  m_overlayTried = true;
  const qixString name = "export" + std::to_string(++g_contextSerial);
  qixvDocumentServices* services = AsDocument(m_document).GetServices();
  qixSettingsManager* settings = services != nullptr ? services->GetSettingsManager() : nullptr;
  // When the shell is the library's system interface it makes the context; otherwise the exporter
  // builds a render interface that has to outlive the context using it. m_contextOfShell remembers
  // which, for ReleaseOverlay.
  if (auto* shell = dynamic_cast<ShellSystemInterface*>(Rocket::Core::GetSystemInterface())) {
    m_context = shell->CreateContext(device, nullptr, settings, name);
    m_contextOfShell = true;
  } else {
    m_renderInterface = std::make_unique<qixvRocketRenderInterface>(device, nullptr, nullptr, settings);
    m_context = Rocket::Core::CreateContext(name, Rocket::Core::Vector2i(std::max(m_outputSize.width, 1),
                                                                         std::max(m_outputSize.height, 1)),
                                            m_renderInterface.get());
    m_contextOfShell = false;
  }
  if (m_context == nullptr) {
    LogMessage("Export: no UI context " + name + ": the picture is written without its GUI overlay");
    m_renderInterface.reset();
    return false;
  }
  m_context->SetDimensions(Rocket::Core::Vector2i(m_outputSize.width, m_outputSize.height));
  m_overlay = LoadPaneDocument(*m_context, "imagearea.rml");
  if (m_overlay == nullptr) {
    LogMessage("Export: gui/imagearea.rml did not load: the picture is written without its GUI overlay");
    ReleaseOverlay();
    return false;
  }
  m_overlay->SetProperty("z-index", "bottom");
  m_overlay->SetProperty("left", "0px");
  m_overlay->SetProperty("top", "0px");
  // The document takes the region's size, while the context has that of the whole output.
  m_overlay->SetProperty("width", std::to_string(m_region.right - m_region.left) + "px");
  m_overlay->SetProperty("height", std::to_string(m_region.bottom - m_region.top) + "px");
  m_overlay->Show(Rocket::Core::ElementDocument::NONE);
  // Laid out once, so the bar finds the document's height on the first tile.
  m_context->Update();
  return true;
}

void qixvOffscreenImageExporter::RenderOverlay(qixvRenderDevice& device, const qixRect& tile)
{
  if (m_context == nullptr) return;
  // Set again for each tile: the layout always covers the whole output, and only the translation
  // below picks out the tile.
  m_context->SetDimensions(Rocket::Core::Vector2i(m_outputSize.width, m_outputSize.height));
  m_context->Update();
  if (m_scaleBar && m_scaleBar->GetElement() != nullptr) {
    // The ticked bar places its unit by its values' laid-out size: once
    // more after this layout, then home and the region's corner again.
    m_scaleBar->Update(m_scaleBar->GetWidth(), m_scaleBar->GetText());
    m_scaleBar->Offset({m_region.left, m_region.top});
    m_context->Update();
  }
  const std::int32_t width = tile.right - tile.left;
  const std::int32_t height = tile.bottom - tile.top;
  device.SetDrawMode(qixvDrawDiffuse, 0);
  device.SetMatrix(1, qixvMatrix::Identity());
  // For a tile whose left edge is 1672, everything moves 1672 pixels to the left, so output column
  // 1672 lands in the tile's column 0.
  device.SetMatrix(2, qixvMatrix::Translation(static_cast<float>(-tile.left), static_cast<float>(-tile.top)));
  device.SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(width), static_cast<float>(height)));
  m_context->Render();
  // Drawing the UI may leave a clipping rectangle on, which would cut into whatever the device
  // draws next.
  device.EnableScissor(false);
}

bool qixvOffscreenImageExporter::Update(qixvRenderDevice& device)
{
  // Without a builder there is nothing to write or wait for, so the job counts as finished;
  // GetErrorText tells why.
  if (!m_builder) return true;
  // After an error or the last tile no more is rendered, but the job is not over until the writer
  // has stopped.
  if (!m_error.empty() || m_next >= m_tiles.size()) return !m_builder->IsWriterRunning();
  try {
    const qixRect& tile = m_tiles[m_next];
    const qixvSize size{tile.right - tile.left, tile.bottom - tile.top};
    // A slow writer holds the rendering back.
    if (m_builder->IsQueueFull()) return false;
    // Made once with the size of the first tile and used for all of them, which works because
    // Start gives every tile the same size.
    if (!m_target) m_target = device.CreateRenderTarget(size);
    const bool overlay = EnsureOverlay(device);
    // Waits for the overlay because the bar is an element of its document.
    if (overlay && !m_scaleBar && !m_scaleBarStyle.empty()) {
      bool known = true;
      m_scaleBar = CreateScaleBar(m_scaleBarStyle, m_overlay, nullptr, nullptr, known);
    }
    qixvSceneRenderer renderer(&FrameOf(m_document).GetTileLoader(device), &FrameOf(m_document).GetSceneAssets(device),
                               FrameOf(m_document).GetPhysicalTransform());
    renderer.position = m_position;
    renderer.viewport = {0, 0, size.width, size.height};
    // The view is the whole picture and the offset moves the tile's window over it, so
    // neighbouring tiles share one projection and meet at their seams.
    renderer.viewSize = {m_outputSize.width, m_outputSize.height};
    renderer.viewOffsetX = tile.left;
    renderer.viewOffsetY = tile.top;
    // The overlays lie in the slide's world (annotations, grid, track
    // map), so they continue across the tiles' seams.
    if (m_annotations != nullptr)
      for (const std::unique_ptr<qixvState>& state : *m_annotations) renderer.annotations.push_back(state.get());
    renderer.overlayRect = {m_region.left, m_region.top, m_region.right, m_region.bottom};
    if (m_scaleBar) {
      renderer.scaleBar = m_scaleBar.get();
      // With 300 available in a region 5000 wide the limit is 280; in a region 15 wide the
      // difference is negative and becomes 0.
      renderer.scaleBarLength = m_scaleBarLength;
      // The bar may take the region's width but for a margin on either side.
      renderer.scaleBarMaxWidth =
          std::max(0, std::min(m_scaleBarWidth, m_region.right - m_region.left) - 20);
    }
    if (m_hasGrid) qixvDocumentFrame::SetSceneGrid(renderer, m_grid);
    // The track map handed over is the document's own.
    if (m_trackMap != nullptr) TrackMapOf(m_document).SetScene(renderer, true);
    m_target->Begin();
    bool complete = false;
    // The inner try makes sure End follows Begin when drawing throws; the exception then goes on
    // to the outer handlers, which turn it into m_error.
    try {
      // A tile with image data still outstanding is not complete: it is not read back, m_next
      // stays, and the next Update renders the same tile again.
      complete = renderer.Render(device, overlay ? m_overlay : nullptr, qixvSceneRenderer::kDrawComplete) &&
                 renderer.complete;
      if (complete && overlay) RenderOverlay(device, tile);
    } catch (...) {
      m_target->End();
      throw;
    }
    m_target->End();
    // Taken over for incomplete tiles too, so a caller can see what the tile is waiting for.
    m_nowRequests = renderer.nowRequests;
    m_laterRequests = renderer.laterRequests;
    if (complete) {
      // Read after End, when the drawing into the target is closed. The picture then belongs to
      // the builder, and both counters move on together.
      std::unique_ptr<qixRawBufferImage> picture = m_target->ReadBack();
      m_builder->Queue(std::move(picture));
      ++m_queued;
      ++m_next;
    }
  } catch (const qixException& e) {
    // Without a language manager the text is in English. The stored error makes the next Update
    // skip rendering and only wait for the writer.
    m_error = e.GetDescription(m_languages != nullptr ? m_languages->GetLanguageName() : qixString("english"));
  } catch (const std::exception&) {
    m_error = qixException(1, "exception caught while rendering tile")
                  .GetDescription(m_languages != nullptr ? m_languages->GetLanguageName() : qixString("english"));
  }
  // Also false after the last tile; the end is reported by a later call, once the writer has
  // stopped.
  return false;
}

qixString qixvOffscreenImageExporter::GetProgressText() const
{
  // Counts from one: with 2 of 6 tiles queued it shows tile 3 of 6. Once all are rendered the text
  // changes to saving, as the writer may still be busy.
  if (m_next < m_tiles.size())
    return "[ExportProgressRenderingTile|" + std::to_string(m_queued + 1) + "|" + std::to_string(m_tiles.size()) + "]";
  return "[ExportProgressSavingImage]";
}

float qixvOffscreenImageExporter::GetProgress() const
{
  // Measures tiles queued, not tiles written, so it can reach 1 before the file is finished. An
  // empty list gives 1 instead of dividing by zero.
  return m_tiles.empty() ? 1.0f : static_cast<float>(m_queued) / static_cast<float>(m_tiles.size());
}

bool qixvOffscreenImageExporter::HasFailed() const
{
  return !m_error.empty() || (m_builder && m_builder->HasFailed());
}

qixString qixvOffscreenImageExporter::GetErrorText() const
{
  // The exporter's own error comes before the builder's; without a builder there is only the
  // former, which may be empty.
  if (!m_error.empty() || !m_builder) return m_error;
  return m_builder->GetErrorText();
}

void AttachImageExporter(qixvImageDocumentParts& parts)
{
  // The lambda captures nothing and looks the services up for each document when called. A
  // document without services gives an exporter without a language manager, which the error texts
  // allow for.
  parts.makeImageExporter = [](qixvImageDocument& document) -> std::unique_ptr<qixvImageExporter> {
    qixvDocumentServices* services = AsDocument(document).GetServices();
    return std::make_unique<qixvOffscreenImageExporter>(
        document, services != nullptr ? services->GetLanguageManager() : nullptr);
  };
}
