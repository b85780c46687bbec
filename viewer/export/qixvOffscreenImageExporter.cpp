#include "viewer/export/qixvOffscreenImageExporter.h"

#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixLogger.h"
#include "foundation/qixXmlDocument.h"
#include "image/qixRawBufferImage.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/documents/qixvLoaderDocument.h"
#include "viewer/render/qixvSceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

std::int64_t RoundHalfAway(double value) { return static_cast<std::int64_t>(value > 0 ? value + 0.5 : value - 0.5); }

// ceil(n / parts) rounded up to a multiple of 8.
std::int32_t TileSide(std::int64_t n, std::int64_t parts)
{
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
  m_target.reset();
}

void qixvOffscreenImageExporter::SetAnnotationStates(const std::vector<const qixAnnotationState*>& states)
{
  qixXmlDocument xml("annotations");
  qixXmlNode* root = FindXmlElement(&xml, "annotations");
  for (const qixAnnotationState* state : states)
    if (state != nullptr) state->WriteXml(root, &xml, false, 0.0f);
  m_ownAnnotations.clear();
  const qixAnnotationTransform transform = m_document.GetAnnotationTransform();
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
  if (region.right - region.left < 1 || region.bottom - region.top < 1)
    m_region = {0, 0, outputSize.width, outputSize.height};
  m_tiles.clear();
  m_next = 0;
  m_queued = 0;
  m_error.clear();
  m_builder.reset();
  m_scaleBar = qixvExportScaleBar();

  const std::int64_t w = static_cast<std::int64_t>(m_region.right) - m_region.left;
  const std::int64_t h = static_cast<std::int64_t>(m_region.bottom) - m_region.top;
  if (w < 1 || h < 1) {
    m_error = "[ExportProgressTooLarge]";
    return;
  }
  const std::int64_t across = (w + kTileWidth - 1) / kTileWidth;
  const std::int64_t down = (h + kTileHeight - 1) / kTileHeight;
  const std::int32_t tileWidth = TileSide(w, across);
  const std::int32_t tileHeight = TileSide(h, down);
  if (across * down > 1000000) {
    m_error = "[ExportProgressTooLarge]";
    return;
  }
  const std::int64_t left = RoundHalfAway((static_cast<double>(m_region.left) + m_region.right) / 2.0) -
                            RoundHalfAway(static_cast<double>(across * tileWidth) / 2.0);
  const std::int64_t top = RoundHalfAway((static_cast<double>(m_region.top) + m_region.bottom) / 2.0) -
                           RoundHalfAway(static_cast<double>(down * tileHeight) / 2.0);
  for (std::int64_t r = 0; r < down; ++r)
    for (std::int64_t c = 0; c < across; ++c) {
      const auto x = static_cast<std::int32_t>(left + c * tileWidth);
      const auto y = static_cast<std::int32_t>(top + r * tileHeight);
      m_tiles.push_back({x, y, x + tileWidth, y + tileHeight});
    }

  m_builder = MakeTiledImageBuilder(file, m_languages);
  if (!m_builder) {
    m_error = "[ExportUnknownFileType|" + EscapeTranslationArgument(file) + "]";
    return;
  }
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
  // Laid out once for the whole picture, in the lower-left corner of the
  // part written; the bar may take that part's width but for the margins.
  const std::int32_t room = std::min(availableWidth, m_region.right - m_region.left) - 2 * qixvExportScaleBar::kMargin;
  if (!m_scaleBar.Layout(style, m_position.scale, m_document.GetPhysicalTransform(), length, room, m_region))
    LogMessage("Export: the scale bar does not fit or the image has no physical size");
}

bool qixvOffscreenImageExporter::Update(qixvRenderDevice& device)
{
  if (!m_builder) return true;
  if (!m_error.empty() || m_next >= m_tiles.size()) return !m_builder->IsWriterRunning();
  try {
    const qixRect& tile = m_tiles[m_next];
    const qixvSize size{tile.right - tile.left, tile.bottom - tile.top};
    if (!m_target) m_target = device.CreateRenderTarget(size);
    qixvSceneRenderer renderer(&m_document.GetTileLoader(device), &m_document.GetSceneAssets(device),
                               m_document.GetPhysicalTransform());
    renderer.position = m_position;
    renderer.viewport = {0, 0, size.width, size.height};
    renderer.viewSize = {m_outputSize.width, m_outputSize.height};
    renderer.viewOffsetX = tile.left;
    renderer.viewOffsetY = tile.top;
    // The overlays lie in the slide's world (annotations, grid, track
    // map), so they continue across the tiles' seams.
    if (m_annotations != nullptr) m_document.AddShownAnnotations(renderer.annotations, *m_annotations);
    if (m_hasGrid) qixvImageDocument::SetSceneGrid(renderer, m_grid);
    // The track map handed over is the document's own.
    if (m_trackMap != nullptr) m_document.SetSceneTrackMap(renderer, true);
    m_target->Begin();
    bool complete = false;
    try {
      complete = renderer.Render(device, nullptr, qixvSceneRenderer::kDrawComplete) && renderer.complete;
    } catch (...) {
      m_target->End();
      throw;
    }
    m_target->End();
    m_nowRequests = renderer.nowRequests;
    m_laterRequests = renderer.laterRequests;
    if (complete) {
      std::unique_ptr<qixRawBufferImage> picture = m_target->ReadBack();
      m_scaleBar.Paint(*picture, tile);
      m_builder->Queue(std::move(picture));
      ++m_queued;
      ++m_next;
    }
  } catch (const qixException& e) {
    m_error = e.GetDescription(m_languages != nullptr ? m_languages->GetLanguageName() : qixString("english"));
  } catch (const std::exception&) {
    m_error = qixException(1, "exception caught while rendering tile")
                  .GetDescription(m_languages != nullptr ? m_languages->GetLanguageName() : qixString("english"));
  }
  return false;
}

qixString qixvOffscreenImageExporter::GetProgressText() const
{
  if (m_next < m_tiles.size())
    return "[ExportProgressRenderingTile|" + std::to_string(m_queued + 1) + "|" + std::to_string(m_tiles.size()) + "]";
  return "[ExportProgressSavingImage]";
}

float qixvOffscreenImageExporter::GetProgress() const
{
  return m_tiles.empty() ? 1.0f : static_cast<float>(m_queued) / static_cast<float>(m_tiles.size());
}

bool qixvOffscreenImageExporter::HasFailed() const
{
  return !m_error.empty() || (m_builder && m_builder->HasFailed());
}

qixString qixvOffscreenImageExporter::GetErrorText() const
{
  if (!m_error.empty() || !m_builder) return m_error;
  return m_builder->GetErrorText();
}

void AttachImageExporter(qixvImageDocumentParts& parts)
{
  parts.makeImageExporter = [](qixvImageDocument& document) -> std::unique_ptr<qixvImageExporter> {
    qixvDocumentServices* services = document.GetServices();
    return std::make_unique<qixvOffscreenImageExporter>(
        document, services != nullptr ? services->GetLanguageManager() : nullptr);
  };
}
