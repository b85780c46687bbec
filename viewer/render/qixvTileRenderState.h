#pragma once
// qixvTileRenderState: the display settings that shape a slide's tile
// pixels (the image adjustments, the focal plane and the diagnostic tile
// grid), with the display generation that the tile loader stamps on every
// tile. A generation is looked up from a text signature of the settings, so
// returning to earlier settings gives back the earlier number and the tiles
// still holding it are current again without a reload.
//
// Threads: the lock guards every field, the inherited adjustments included.
// The main thread changes the state under the lock (and adds 1 to
// `revision` for an adjustment that affects decoded tiles, or sets the
// focal plane through SetZIndex); the tile loader's workers read it under
// the lock. Generations start at 1 and only grow; -1 is never one.
#include "foundation/qixCriticalSection.h"
#include "foundation/qixMap.h"
#include "viewer/render/qixvImageControlsState.h"

#include <cstdint>

// Told after the focal plane was set (on the thread that set it).
class qixvTileRenderStateListener {
 public:
  virtual void OnTileRenderStateChanged(void* context) = 0;

 protected:
  ~qixvTileRenderStateListener() = default;
};

class qixvTileRenderState final : public qixvImageControlsState {
 public:
  qixvTileRenderState() = default;
  ~qixvTileRenderState() override = default;

  // Under the lock: stores the plane and marks the state changed; then
  // tells the listener, outside the lock.
  void SetZIndex(std::int32_t plane);
  std::int32_t GetZIndex() const;
  // Under the lock: shows or hides the diagnostic tile grid.
  void SetDebugTileGrid(bool on);
  bool GetDebugTileGrid() const;
  // Under the lock: the slide's bits per channel become the input depth of
  // the whole-image table, with the full input window (0 .. 2^bits - 1).
  // Call before the tile loader builds its tree: deeper slides are mapped
  // to 8 bits through this table while their tiles load.
  void SetBitDepth(std::int32_t bits);
  // For changes made to the fields directly under the lock that `revision`
  // does not show. The caller holds the lock.
  void SetDirtyLocked() { m_dirty = true; }

  // The generation of the current settings. Cheap while nothing changed
  // (one lock and a comparison of `revision`). Takes the lock unless the
  // caller says it holds it.
  std::int32_t GetGeneration(bool lockHeld = false);
  // The signature text of the current settings; the caller holds the lock.
  qixString BuildSignature() const;

  // The listener (borrowed) and its context; none to stop telling.
  void SetChangeListener(qixvTileRenderStateListener* listener, void* context);

  qixCriticalSection& GetLock() { return m_lock; }

 private:
  std::int32_t m_zIndex = 0;
  bool m_debugTileGrid = false;
  mutable qixCriticalSection m_lock;
  qixPodMap<std::int32_t> m_generations;
  std::int32_t m_currentGeneration = 0;
  std::int32_t m_nextGeneration = 1;
  bool m_dirty = true;
  std::int32_t m_lastRevision = 0;
  qixvTileRenderStateListener* m_listener = nullptr;
  void* m_listenerContext = nullptr;
};
