#pragma once
// qixvSettingsBatch: the settings calls of this thread, from construction to
// destruction, as one transaction of the user's settings store.
//
// A burst of settings calls (the start-up's defaults and every window's place
// and state, or each window taking a new document) then costs one opening of
// the store and one flush to disk instead of one each. The batch holds the
// store's write lock while it lives: keep it around work that waits for no
// other thread or process that writes settings. Without the lock (another
// process holds it for long) each call goes alone, as without the batch. A
// commit that fails is logged; the calls' own results stand as they were.
//
// Main thread only in this program; not copyable.
#include "platform/registry/Registry.h"

class qixvSettingsBatch final {
 public:
  qixvSettingsBatch();
  ~qixvSettingsBatch();
  qixvSettingsBatch(const qixvSettingsBatch&) = delete;
  qixvSettingsBatch& operator=(const qixvSettingsBatch&) = delete;

 private:
  platform::registry::Batch m_batch;
};
