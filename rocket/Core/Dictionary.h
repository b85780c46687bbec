#pragma once
// A map from names to Variants: element attributes and event parameters.
// Keys are compared exactly (case matters) and iterate in sorted order.
#include "rocket/Core/Variant.h"

#include <map>

namespace Rocket::Core {

class Dictionary {
 public:
  using Map = std::map<String, Variant>;

  void Set(const String& key, const Variant& value) { items[key] = value; }

  // The stored value, or null when the key is absent.
  Variant* Get(const String& key);
  const Variant* Get(const String& key) const;

  // The value converted to T; the default when the key is absent or its
  // value does not convert.
  template <typename T>
  T Get(const String& key, const T& default_value) const
  {
    const Variant* value = Get(key);
    T result = default_value;
    if (value == nullptr || !value->GetInto(result)) return default_value;
    return result;
  }

  // Text with a literal default: Get("type", "").
  String Get(const String& key, const char* default_value) const
  {
    return Get<String>(key, String(default_value));
  }

  bool Contains(const String& key) const { return items.count(key) != 0; }
  bool Remove(const String& key) { return items.erase(key) != 0; }
  void Clear() { items.clear(); }
  int Size() const { return static_cast<int>(items.size()); }
  bool Empty() const { return items.empty(); }

  // Copies every entry of the other dictionary over this one.
  void Merge(const Dictionary& other);

  Map::const_iterator begin() const { return items.begin(); }
  Map::const_iterator end() const { return items.end(); }

  bool operator==(const Dictionary& other) const { return items == other.items; }

 private:
  Map items;
};

using XMLAttributes = Dictionary;
using ElementAttributes = Dictionary;

}  // namespace Rocket::Core
