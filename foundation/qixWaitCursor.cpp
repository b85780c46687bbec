#include "foundation/qixWaitCursor.h"

#include <atomic>

namespace {

std::atomic<qixCursorHandle (*)()> g_showWait{nullptr};
std::atomic<void (*)(qixCursorHandle)> g_restore{nullptr};
std::atomic<int> g_depth{0};

}  // namespace

void SetCursorHooks(const qixCursorHooks& hooks)
{
  g_showWait.store(hooks.showWait);
  g_restore.store(hooks.restore);
}

qixCursorHandle SetWaitCursor()
{
  ++g_depth;
  auto show = g_showWait.load();
  return show ? show() : nullptr;
}

void RestoreCursor(qixCursorHandle previous)
{
  if (g_depth.load() > 0)
    --g_depth;
  auto restore = g_restore.load();
  if (restore)
    restore(previous);
}

int GetWaitCursorDepth()
{
  return g_depth.load();
}
