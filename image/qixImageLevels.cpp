#include "image/qixImageLevels.h"

#include "image/qixImage.h"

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
