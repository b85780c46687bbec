/*
 * Keeps an ascending list of distinct plane positions, whose order gives a "zindex" its meaning,
 * and turns a request's options into one position.
 */
#include "image/qixZStackImageBase.h"

#include <algorithm>
#include <cstdlib>

qixZStackImageBase::~qixZStackImageBase()
{
  m_layers.clear();
}

void qixZStackImageBase::Close()
{
  m_layers.clear();
  qixImage::Close();
}

int qixZStackImageBase::GetLayerIndex(std::int32_t z) const
{
  const auto it = std::find(m_layers.begin(), m_layers.end(), z);
  return it == m_layers.end() ? -1 : static_cast<int>(it - m_layers.begin());
}

int qixZStackImageBase::GetDefaultLayerIndex() const
{
  int best = 0;
  for (std::size_t i = 1; i < m_layers.size(); ++i) {
    if (std::llabs(m_layers[i]) < std::llabs(m_layers[static_cast<std::size_t>(best)]))
      best = static_cast<int>(i);
  }
  return best;
}

void qixZStackImageBase::AddLayer(std::int32_t z)
{
  if (GetLayerIndex(z) >= 0)
    return;
  // Inserting at the lower bound keeps the order: 300 put into {0, 500} lands at index 1 and moves
  // 500 to index 2.
  m_layers.insert(std::lower_bound(m_layers.begin(), m_layers.end(), z), z);
}

std::int32_t qixZStackImageBase::GetPhysicalZ(const qixImageOptions& options) const
{
  const qixVariant zIndex = options.Get("zindex");
  const std::int32_t index = zIndex.IsSet() ? zIndex.GetInt() : GetDefaultLayerIndex();
  if (index < qixFocusCodeLimit)
    return index;
  // With planes {-500, 0, 700}, index 2 gives 700, while a "physicalz" of 300 is returned as 300
  // although no plane lies there.
  const std::int32_t fallback = index >= 0 && index < GetLayerCount() ? m_layers[static_cast<std::size_t>(index)] : 0;
  const qixVariant physical = options.Get("physicalz");
  return physical.IsSet() ? physical.GetInt() : fallback;
}
