#pragma once
// Ordered maps keyed by qixString and compared without ASCII case, each with
// one virtual operation that supplies the value returned for a missing key.
// Not synchronised: a map shared between threads is guarded by its owner.
#include "foundation/qixString.h"

#include <initializer_list>
#include <map>
#include <utility>

// Orders qixString keys with CompareNoCase: "Width" and "width" are one key.
struct SSLNCA {
  bool operator()(const qixString& a, const qixString& b) const
  {
    return CompareNoCase(a.c_str(), b.c_str()) < 0;
  }
};

template <class K, class T, class L>
class qixBasicMap : public std::map<K, T, L> {
 public:
  using Base = std::map<K, T, L>;
  using Base::Base;
  qixBasicMap() = default;
  // Inserts the pairs in order; of two keys equal without case the first stays.
  qixBasicMap(std::initializer_list<std::pair<const K, T>> pairs) : Base(pairs) {}

  // The value standing for "missing".
  virtual T DefaultValue() const = 0;

  // The key's value, or DefaultValue() when the key is missing. Does not
  // change the map.
  T Get(const K& key) const
  {
    auto it = this->find(key);
    return it == this->end() ? DefaultValue() : it->second;
  }

 protected:
  ~qixBasicMap() = default;  // never deleted through the base
  qixBasicMap(const qixBasicMap&) = default;
  qixBasicMap(qixBasicMap&&) = default;
  qixBasicMap& operator=(const qixBasicMap&) = default;
  qixBasicMap& operator=(qixBasicMap&&) = default;
};

template <class K, class T, class L = std::less<K>>
class qixBObjectMap : public qixBasicMap<K, T, L> {
 public:
  using qixBasicMap<K, T, L>::qixBasicMap;
  T DefaultValue() const override { return T(); }
};

template <class T>
class qixMap : public qixBasicMap<qixString, T, SSLNCA> {
 public:
  using qixBasicMap<qixString, T, SSLNCA>::qixBasicMap;
};

template <class T>
class qixObjectMap : public qixMap<T> {
 public:
  using qixMap<T>::qixMap;
  T DefaultValue() const override { return T(); }
};

template <class T>
class qixPodMap : public qixMap<T> {
 public:
  using qixMap<T>::qixMap;
  T DefaultValue() const override { return T{}; }
};

template <class T>
class qixPtrMap : public qixPodMap<T*> {
 public:
  using qixPodMap<T*>::qixPodMap;
};

// Owns the objects its values point to: clearing or destroying the map
// deletes every non-null value in key order. Copying would share ownership,
// so an owning map can only be moved.
template <class T>
class qixOwnedPtrMap : public qixPtrMap<T> {
 public:
  qixOwnedPtrMap() = default;
  qixOwnedPtrMap(const qixOwnedPtrMap&) = delete;
  qixOwnedPtrMap& operator=(const qixOwnedPtrMap&) = delete;
  qixOwnedPtrMap(qixOwnedPtrMap&& other) noexcept : qixPtrMap<T>(std::move(other)) { other.Base::clear(); }
  qixOwnedPtrMap& operator=(qixOwnedPtrMap&& other) noexcept
  {
    if (this != &other) {
      clear();
      qixPtrMap<T>::operator=(std::move(other));
      other.Base::clear();
    }
    return *this;
  }
  ~qixOwnedPtrMap() { clear(); }

  void clear()
  {
    for (auto& entry : *this) {
      delete entry.second;
      entry.second = nullptr;
    }
    Base::clear();
  }

  // Removes the key and deletes its value. Returns the number removed.
  size_t erase(const qixString& key)
  {
    auto it = this->find(key);
    if (it == this->end())
      return 0;
    delete it->second;
    Base::erase(it);
    return 1;
  }

 private:
  using Base = typename qixPtrMap<T>::Base;
};
