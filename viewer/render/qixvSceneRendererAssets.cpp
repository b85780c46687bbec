#include "viewer/render/qixvSceneRendererAssets.h"

#include "viewer/render/qixvTileLoader.h"

qixvSceneRendererAssets::~qixvSceneRendererAssets() = default;

void qixvSceneRendererAssets::Build(qixvRenderDevice& device, const qixvTileLoader& loader, float /*uiScale*/)
{
  m_tileQuads.reset();
  m_tileQuadCount = 0;
  const std::vector<qixvVertex> vertices =
      qixvRenderDevice::MakeQuadListVertices(loader.GetTileRects(), loader.GetTextureRects());
  if (!vertices.empty())
    m_tileQuads = device.CreateVertexBuffer(vertices);
  m_tileQuadCount = static_cast<std::int32_t>(loader.GetTileRects().size());
}
