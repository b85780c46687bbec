#pragma once
// qixvSceneRendererAssets: the device resources every scene renderer of
// one document needs on one render device - above all the vertex buffer
// with one quad per distinct tile rectangle of the document's tile loader
// (entry i of the loader's rectangle tables is vertices 4i to 4i + 3).
// The image document keeps one per device. Main thread.
#include "viewer/render/qixvRenderDevice.h"

#include <cstdint>
#include <memory>

class qixvTileLoader;

class qixvSceneRendererAssets final {
 public:
  qixvSceneRendererAssets() = default;
  ~qixvSceneRendererAssets();
  qixvSceneRendererAssets(const qixvSceneRendererAssets&) = delete;
  qixvSceneRendererAssets& operator=(const qixvSceneRendererAssets&) = delete;

  // Releases what the assets held and makes them anew for the device from
  // the loader's rectangle tables (call after BuildTree). Device failures
  // pass on.
  void Build(qixvRenderDevice& device, const qixvTileLoader& loader, float uiScale);

  qixvVertexBuffer* GetTileQuads() const { return m_tileQuads.get(); }
  // Quads in the tile buffer.
  std::int32_t GetTileQuadCount() const { return m_tileQuadCount; }

 private:
  std::unique_ptr<qixvVertexBuffer> m_tileQuads;
  std::int32_t m_tileQuadCount = 0;
};
