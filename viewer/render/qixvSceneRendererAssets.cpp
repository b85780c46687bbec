#include "viewer/render/qixvSceneRendererAssets.h"

#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixLogger.h"
#include "viewer/render/qixvTileLoader.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

constexpr std::uint8_t kWhiteGrey = 255;
constexpr std::uint8_t kWhitePeak = 224;
constexpr std::uint8_t kBlackGrey = 0;
constexpr std::uint8_t kBlackPeak = 192;

}  // namespace

qixvSceneRendererAssets::~qixvSceneRendererAssets() = default;

qixvTextureData qixvSceneRendererAssets::MakeLineProfile(std::int32_t j, std::uint8_t grey, std::uint8_t peak)
{
  qixvTextureData data(kProfileWidth, kProfileHeight, 1);
  const double c = 32.0 - 2.0 * j;
  std::uint8_t row[kProfileWidth * 4];
  for (std::int32_t k = 0; k < kProfileWidth; ++k) {
    std::uint8_t alpha = 0;
    if (k >= j && k < kProfileWidth - j) {
      const double x = k < 16 ? 16.0 - k : k - 16.0;
      const double t = 2.0 * x / c;
      alpha = static_cast<std::uint8_t>((1.0 - t * t) * peak);
    }
    row[k * 4 + 0] = grey;
    row[k * 4 + 1] = grey;
    row[k * 4 + 2] = grey;
    row[k * 4 + 3] = alpha;
  }
  std::uint8_t* target = data.pixels.GetData();
  for (std::int32_t y = 0; y < kProfileHeight; ++y)
    std::copy(row, row + sizeof row, target + y * sizeof row);
  return data;
}

const char* qixvSceneRendererAssets::AtlasFileName(float uiScale)
{
  return uiScale < 1.48f ? "annotations-lo.tga" : "annotations-hi.tga";
}

qixvTexture* qixvSceneRendererAssets::GetWhiteLine(std::int32_t index) const
{
  return m_shared && index >= 0 && index < kProfileCount ? m_shared->whiteLines[static_cast<std::size_t>(index)].get()
                                                          : nullptr;
}

qixvTexture* qixvSceneRendererAssets::GetBlackLine(std::int32_t index) const
{
  return m_shared && index >= 0 && index < kProfileCount ? m_shared->blackLines[static_cast<std::size_t>(index)].get()
                                                          : nullptr;
}

std::shared_ptr<qixvSceneRendererAssets::SharedTextures> qixvSceneRendererAssets::AcquireShared(
    qixvRenderDevice& device, float uiScale)
{
  // Keyed by the device's serial number, never its address: a device made
  // after another was destroyed may take the same address.
  using Key = std::pair<std::int32_t, std::string>;
  static std::map<Key, std::weak_ptr<SharedTextures>> sets;
  static std::mutex setsMutex;
  const std::lock_guard<std::mutex> lock(setsMutex);
  for (auto it = sets.begin(); it != sets.end();)
    it = it->second.expired() ? sets.erase(it) : std::next(it);

  const char* atlasName = AtlasFileName(uiScale);
  std::weak_ptr<SharedTextures>& slot = sets[Key(device.GetDeviceNumber(), atlasName)];
  if (std::shared_ptr<SharedTextures> shared = slot.lock()) return shared;

  auto shared = std::make_shared<SharedTextures>();
  for (std::int32_t j = 0; j < kProfileCount; ++j) {
    shared->whiteLines[static_cast<std::size_t>(j)] =
        device.CreateTexture(MakeLineProfile(j, kWhiteGrey, kWhitePeak), 0, "qixvSceneRendererAssets");
    shared->blackLines[static_cast<std::size_t>(j)] =
        device.CreateTexture(MakeLineProfile(j, kBlackGrey, kBlackPeak), 0, "qixvSceneRendererAssets");
  }

  const qixFilename atlasFile = GetProgramResourceFolder("gui").Join(atlasName);
  try {
    shared->atlas = device.CreateTgaTexture(atlasFile);
    if (!shared->atlas) LogFormat("Annotation atlas %s is not an uncompressed true-colour TGA", atlasFile.c_str());
  } catch (const qixException& e) {
    shared->atlas.reset();
    LogFormat("Annotation atlas %s not loaded: %s", atlasFile.c_str(), e.what());
  }
  slot = shared;
  return shared;
}

void qixvSceneRendererAssets::Build(qixvRenderDevice& device, const qixvTileLoader& loader, float uiScale)
{
  m_shared.reset();
  m_annotationBatches.Clear();
  m_annotationLayer.Clear();
  m_tileQuads.reset();
  m_tileQuadCount = 0;

  const std::vector<qixvVertex> vertices =
      qixvRenderDevice::MakeQuadListVertices(loader.GetTileRects(), loader.GetTextureRects());
  if (!vertices.empty())
    m_tileQuads = device.CreateVertexBuffer(vertices);
  m_tileQuadCount = static_cast<std::int32_t>(loader.GetTileRects().size());

  m_shared = AcquireShared(device, uiScale);
}
