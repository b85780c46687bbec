#include "image/qixZStackImageBase.h"

#include <algorithm>
#include <cstdlib>

void qixZStackImageBase::AddLayer(std::int32_t depth)
{
  const auto it = std::lower_bound(m_layers.begin(), m_layers.end(), depth);
  if (it == m_layers.end() || *it != depth)
    m_layers.insert(it, depth);
}

std::size_t qixZStackImageBase::GetDefaultLayerIndex() const
{
  std::size_t best = 0;
  for (std::size_t i = 1; i < m_layers.size(); ++i) {
    if (std::llabs(m_layers[i]) < std::llabs(m_layers[best]))
      best = i;
  }
  return best;
}

std::int32_t qixZStackImageBase::GetZIndex(const qixImageOptions& options) const
{
  const auto physical = options.find("physicalz");
  if (physical != options.end() && physical->second.IsSet())
    return physical->second.GetInt();
  const auto index = options.find("zindex");
  std::int64_t wanted = static_cast<std::int64_t>(GetDefaultLayerIndex());
  if (index != options.end() && index->second.IsSet()) {
    wanted = index->second.GetInt();
    if (wanted < kSpecialZIndexLimit)
      return static_cast<std::int32_t>(wanted);
  }
  if (wanted < 0 || wanted >= static_cast<std::int64_t>(m_layers.size()))
    return 0;
  return m_layers[static_cast<std::size_t>(wanted)];
}

void qixZStackImageBase::Close()
{
  m_layers.clear();
  qixImage::Close();
}
