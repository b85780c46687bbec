#include "viewer/render/qixvSceneRendererAssets.h"

#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixLogger.h"
#include "viewer/render/qixvTileLoader.h"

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
  return index >= 0 && index < kProfileCount ? m_whiteLines[static_cast<std::size_t>(index)].get() : nullptr;
}

qixvTexture* qixvSceneRendererAssets::GetBlackLine(std::int32_t index) const
{
  return index >= 0 && index < kProfileCount ? m_blackLines[static_cast<std::size_t>(index)].get() : nullptr;
}

void qixvSceneRendererAssets::Build(qixvRenderDevice& device, const qixvTileLoader& loader, float uiScale)
{
  for (auto& texture : m_whiteLines)
    texture.reset();
  for (auto& texture : m_blackLines)
    texture.reset();
  m_atlas.reset();
  m_annotationBatches.Clear();
  m_tileQuads.reset();
  m_tileQuadCount = 0;

  const std::vector<qixvVertex> vertices =
      qixvRenderDevice::MakeQuadListVertices(loader.GetTileRects(), loader.GetTextureRects());
  if (!vertices.empty())
    m_tileQuads = device.CreateVertexBuffer(vertices);
  m_tileQuadCount = static_cast<std::int32_t>(loader.GetTileRects().size());

  for (std::int32_t j = 0; j < kProfileCount; ++j) {
    m_whiteLines[static_cast<std::size_t>(j)] =
        device.CreateTexture(MakeLineProfile(j, kWhiteGrey, kWhitePeak), 0, "qixvSceneRendererAssets");
    m_blackLines[static_cast<std::size_t>(j)] =
        device.CreateTexture(MakeLineProfile(j, kBlackGrey, kBlackPeak), 0, "qixvSceneRendererAssets");
  }

  const qixFilename atlasFile = GetProgramResourceFolder("gui").Join(AtlasFileName(uiScale));
  try {
    m_atlas = device.CreateTgaTexture(atlasFile);
  } catch (const qixException& e) {
    m_atlas.reset();
    LogFormat("Annotation atlas %s not loaded: %s", atlasFile.c_str(), e.what());
    return;
  }
  if (!m_atlas)
    LogFormat("Annotation atlas %s is not an uncompressed true-colour TGA", atlasFile.c_str());
}
