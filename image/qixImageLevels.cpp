/*
 * Picks, for a requested scale, the coarsest resolution level that still has enough pixels, and
 * turns owned level lists into plain pointers. ListImageLevels finds levelled images by a runtime
 * cast, so no reader type needs to be known here.
 */
#include "image/qixImageLevels.h"

#include "image/qixImage.h"

#include <algorithm>

qixImage* FindLevel(const std::vector<std::unique_ptr<qixImage>>& levels, const qixSize& fullSize, float scale)
{
  const float target = std::min(1.0f, scale);
  const float fullSide = static_cast<float>(std::max(fullSize.width, fullSize.height));
  float best = 1.0f;
  qixImage* choice = nullptr;
  for (const auto& level : levels) {
    const qixSize size = level->GetRawPixelDimensions();
    const float f = static_cast<float>(std::max(size.width, size.height)) / fullSide;
    if (!(f * 1.05f >= target))
      continue;
    // While best is 1 a qualifying level is taken; after that only a smaller ratio wins. For scale
    // 0.5, ratio 0.48 qualifies, since 0.48 * 1.05 = 0.504.
    if (best > f || best == 1.0f) {
      choice = level.get();
      best = f;
    }
  }
  return choice;
}

std::vector<const qixImage*> LevelPointers(const std::vector<std::unique_ptr<qixImage>>& levels)
{
  std::vector<const qixImage*> out;
  out.reserve(levels.size());
  for (const auto& level : levels)
    out.push_back(level.get());
  return out;
}

std::vector<const qixImage*> ListImageLevels(const qixImage& image)
{
  if (const auto* levelled = dynamic_cast<const qixImageLevels*>(&image))
    return levelled->GetLevelImages();
  return {&image};
}
