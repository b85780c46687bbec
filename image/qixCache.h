#pragma once
// Keyed caches of the most recently used values, and the two process-wide
// caches built from them: the colour look-up buffers of pseudo-colour
// rendering and the display look-up tables of multi-channel images.
//
// qixCacheImplementationLRU is not synchronised; qixCache pairs a policy
// with the critical section that its users hold around each lookup and
// insertion. The get-or-create functions below hold it for the whole lookup,
// creation and insertion, so a value is never built twice, and return
// shared pointers: an evicted value stays alive while a caller holds it.
#include "foundation/qixBuffer.h"
#include "foundation/qixColor.h"
#include "foundation/qixCriticalSection.h"
#include "foundation/qixString.h"

#include <cstdint>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <utility>

class qixLut;
struct qixLutSettings;

template <class K, class V>
class qixCacheImplementation {
 public:
  virtual ~qixCacheImplementation() = default;
  // Stores a value under a key that Lookup has just missed.
  virtual void Put(const K& key, const V& value) = 0;
  // True and the stored value, which becomes the most recently used.
  virtual bool Lookup(const K& key, V* value) = 0;
};

// Keeps at most capacity entries; a Put into a full cache first drops the
// least recently used entry. Keys are compared byte for byte (case matters).
// Entries never expire otherwise.
template <class K, class V>
class qixCacheImplementationLRU : public qixCacheImplementation<K, V> {
 public:
  explicit qixCacheImplementationLRU(std::uint64_t capacity) : m_capacity(capacity) {}

  void Put(const K& key, const V& value) override
  {
    if (m_capacity == 0)
      return;
    if (m_entries.size() >= m_capacity) {
      m_index.erase(m_entries.back().first);
      m_entries.pop_back();
    }
    m_entries.emplace_front(key, value);
    m_index[key] = m_entries.begin();
  }

  bool Lookup(const K& key, V* value) override
  {
    auto it = m_index.find(key);
    if (it == m_index.end())
      return false;
    m_entries.splice(m_entries.begin(), m_entries, it->second);
    *value = it->second->second;
    return true;
  }

  std::size_t GetSize() const { return m_entries.size(); }

 private:
  using Entries = std::list<std::pair<K, V>>;
  std::uint64_t m_capacity;
  Entries m_entries;  // most recently used first
  std::map<K, typename Entries::iterator> m_index;
};

// A policy and the lock that guards it. Policy is a qixCacheImplementation.
template <class K, class V, class Policy>
class qixCache {
 public:
  explicit qixCache(std::uint64_t capacity) : m_policy(capacity) {}
  virtual ~qixCache() = default;
  qixCache(const qixCache&) = delete;
  qixCache& operator=(const qixCache&) = delete;

  // The key's value, made by factory on a miss and stored; all under the
  // lock. A factory that throws leaves the cache unchanged.
  template <class Factory>
  V GetOrCreate(const K& key, Factory&& factory)
  {
    qixScopedLock lock(m_lock);
    V value;
    if (m_policy.Lookup(key, &value))
      return value;
    value = factory();
    m_policy.Put(key, value);
    return value;
  }

  Policy& GetPolicyLocked() { return m_policy; }
  qixCriticalSection& GetLock() { return m_lock; }

 private:
  Policy m_policy;
  qixCriticalSection m_lock;
};

// The table of MakeColorLut (foundation/qixColor.h) for the colour, order
// and bytes per sample (1 or 2), shared through the process-wide cache of 32
// tables keyed "%d-%d-%d" (the packed 8-bit colour, the order flag, the
// bytes): colours with equal 8-bit channels share a table. Thread-safe;
// throws qixException 2.
std::shared_ptr<const qixBuffer> GetColorLutBuffer(const qixColor& colour, bool blueFirst, int bytesPerSample);

// A qixLut of the settings with tables at input and output depth both equal
// to the settings' input bits, shared through the process-wide cache of 32
// tables keyed by the ten table parameters ("%d-%d-%d-%f-%f-%f-%f-%f-%f-%f":
// input bits, low, high, red, green, blue, intensity, gamma, contrast,
// brightness): settings that differ only beyond six decimals share a table.
// Thread-safe; throws qixException 2.
std::shared_ptr<const qixLut> GetCachedLut(const qixLutSettings& settings);
