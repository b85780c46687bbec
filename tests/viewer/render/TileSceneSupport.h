#pragma once
// One slide shown on one device, frame by frame, as an image document
// drives it: render, hand the requests over, process them.
#include "foundation/qixThread.h"
#include "viewer/render/qixvSceneRenderer.h"
#include "viewer/render/qixvSceneRendererAssets.h"
#include "viewer/render/qixvTextureCache.h"
#include "viewer/render/qixvTileLoader.h"
#include "viewer/render/qixvTileRenderState.h"

#include <memory>

namespace tiletest {

class TileScene {
  // Declared first: the loader's textures go back to the pool, on the
  // device, when the loader goes.
  qixvRenderDevice& m_device;
  qixvTextureCache m_shared;

 public:
  // The loader is built (root loaded) but its workers wait for Start.
  TileScene(qixvRenderDevice& device, qixImage& image, std::int32_t threads, std::int32_t sharedLimit = 512)
      : m_device(device), m_shared(sharedLimit)
  {
    loader = std::make_unique<qixvTileLoader>(&m_shared, qixvTileLoader::TilePixelFormatFor(device), threads,
                                              nullptr);
    loader->SetImage(&image);
    loader->SetRenderState(&state);
    loader->BuildTree();
    assets.Build(device, *loader, 1.0f);
    const qixvSize size = device.GetSize();
    viewport = {0, 0, size.width, size.height};
  }
  ~TileScene() = default;

  // One frame at the position; returns Render's answer. `complete` and the
  // renderer's lists stay readable afterwards.
  bool Frame(const qixPosition& position, bool uploadAll, std::int32_t mode = qixvSceneRenderer::kDraw)
  {
    renderer = std::make_unique<qixvSceneRenderer>(loader.get(), &assets);
    renderer->position = position;
    renderer->viewport = viewport;
    m_device.BeginFrame();
    const bool result = renderer->Render(m_device, nullptr, mode);
    complete = renderer->complete;
    nowCount = renderer->nowRequests.size();
    laterCount = renderer->laterRequests.size();
    loader->SetRequests(renderer->nowRequests, renderer->laterRequests);
    loader->ProcessRequests(m_device, position.x, position.y, uploadAll);
    m_device.EndFrame();
    return result;
  }

  // Frames at rest until a frame finds the scene complete; false when it
  // is still not after maxFrames (each followed by a short pause for the
  // workers).
  bool RunUntilComplete(const qixPosition& position, int maxFrames = 4000)
  {
    for (int i = 0; i < maxFrames; ++i) {
      Frame(position, true);
      if (complete)
        return true;
      SleepMs(1);
    }
    return false;
  }

  qixvTextureCache& SharedCache() { return m_shared; }

  qixvTileRenderState state;
  std::unique_ptr<qixvTileLoader> loader;
  qixvSceneRendererAssets assets;
  std::unique_ptr<qixvSceneRenderer> renderer;
  qixvRect viewport;
  bool complete = false;
  std::size_t nowCount = 0;  // the last frame's requests
  std::size_t laterCount = 0;
};

}  // namespace tiletest
