#include "viewer/render/qixvTileRenderState.h"

#include "foundation/qixVariant.h"

void qixvTileRenderState::SetZIndex(std::int32_t plane)
{
  qixvTileRenderStateListener* listener = nullptr;
  void* context = nullptr;
  {
    qixScopedLock lock(m_lock);
    m_zIndex = plane;
    m_dirty = true;
    listener = m_listener;
    context = m_listenerContext;
  }
  if (listener)
    listener->OnTileRenderStateChanged(context);
}

std::int32_t qixvTileRenderState::GetZIndex() const
{
  qixScopedLock lock(m_lock);
  return m_zIndex;
}

void qixvTileRenderState::SetBitDepth(std::int32_t bits)
{
  qixScopedLock lock(m_lock);
  parameters.inputBits = bits;
  parameters.low = 0;
  parameters.high = static_cast<std::int32_t>((std::int64_t{1} << bits) - 1);
  MarkChanged();
  ++revision;
}

void qixvTileRenderState::SetDebugTileGrid(bool on)
{
  qixScopedLock lock(m_lock);
  m_debugTileGrid = on;
  m_dirty = true;
}

bool qixvTileRenderState::GetDebugTileGrid() const
{
  qixScopedLock lock(m_lock);
  return m_debugTileGrid;
}

void qixvTileRenderState::SetChangeListener(qixvTileRenderStateListener* listener, void* context)
{
  qixScopedLock lock(m_lock);
  m_listener = listener;
  m_listenerContext = context;
}

std::int32_t qixvTileRenderState::GetGeneration(bool lockHeld)
{
  qixScopedLock lock(m_lock, !lockHeld);
  if (!m_dirty) {
    if (revision == m_lastRevision)
      return m_currentGeneration;
    m_lastRevision = revision;
  }
  const qixString signature = BuildSignature();
  auto it = m_generations.find(signature);
  if (it != m_generations.end()) {
    m_currentGeneration = it->second;
  } else {
    m_currentGeneration = m_nextGeneration++;
    m_generations[signature] = m_currentGeneration;
  }
  m_dirty = false;
  return m_currentGeneration;
}

qixString qixvTileRenderState::BuildSignature() const
{
  qixString signature = qixVariant(m_zIndex).GetString();
  signature += "#";
  signature += sharpen ? "1#" : "0#";
  signature += "#";
  signature += useColorProfile ? "1#" : "0#";
  signature += "#";
  signature += GetSubImageSignature(false, false);
  signature += "#";
  signature += qixVariant(m_debugTileGrid).GetString();
  signature += "#";
  return signature;
}
