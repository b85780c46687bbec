// The track map of an image document: recording the drawn tiles, drawing
// the record over the slide, and the reset.
#include "viewer/documents/qixvDocumentTrackMap.h"
#include "viewer/documents/qixvImageDocument.h"

#include "viewer/render/qixvSceneRenderer.h"
#include "viewer/render/qixvTileLoader.h"

#include <algorithm>
#include <cmath>

qixvDocumentTrackMap::qixvDocumentTrackMap(qixvImageDocument& document) : m_document(document) {}

void qixvDocumentTrackMap::ExportTrackMap() { m_document.Exports().AskExportTrackMap(); }

std::int32_t qixvDocumentTrackMap::TakeSmallMapSuppressed()
{
  const std::int32_t frames = m_smallMapSuppressed;
  m_smallMapSuppressed = 0;
  return frames;
}

void qixvDocumentTrackMap::SetScene(qixvSceneRenderer& renderer, bool show)
{
  renderer.trackMap = [this](qixvRenderDevice& target, bool completeOnly) { m_trackMap.Render(target, completeOnly); };
  renderer.showTrackMap = show;
}

void qixvDocumentTrackMap::ResetTrackMap()
{
  m_trackMap.Reset();
  // Tiles drawn from now on are recorded again.
  m_document.Frame().ForEachTileLoader([](qixvTileLoader& loader) { loader.ClearTracked(nullptr); });
}

void qixvDocumentTrackMap::Feed(const qixvSceneRenderer& renderer)
{
  if (!m_trackMap.IsRecording() || renderer.trackingPairs.empty()) return;
  const qixPolygon visible(qixRect{static_cast<std::int32_t>(std::floor(renderer.visibleMin.x)),
                                   static_cast<std::int32_t>(std::floor(renderer.visibleMin.y)),
                                   static_cast<std::int32_t>(std::ceil(renderer.visibleMax.x)),
                                   static_cast<std::int32_t>(std::ceil(renderer.visibleMax.y))});
  // A node is recorded once; ResetTrackMap clears the marks. Depths count
  // from 1 (the root), 0 being a cell never seen. A node stands for every
  // cell it covers: the cell under its centre alone would leave a slide
  // screened at a low magnification dotted with single cells.
  for (const auto& [node, level] : renderer.trackingPairs) {
    if (node->tracked) continue;
    const std::uint8_t depth = static_cast<std::uint8_t>(std::clamp(level + 1, 1, 255));
    const std::int32_t half =
        renderer.tileLoader != nullptr ? renderer.tileLoader->GetLevel(node->level).span / 2 : 0;
    const qixRect area{node->centreX - half, node->centreY - half, node->centreX + std::max(half, 1),
                       node->centreY + std::max(half, 1)};
    if (m_trackMap.RecordArea(area, depth, visible)) node->tracked = true;
  }
}

