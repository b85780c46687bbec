#include "rocket/Core/Dictionary.h"

namespace Rocket::Core {

Variant* Dictionary::Get(const String& key)
{
  auto it = items.find(key);
  return it == items.end() ? nullptr : &it->second;
}

const Variant* Dictionary::Get(const String& key) const
{
  auto it = items.find(key);
  return it == items.end() ? nullptr : &it->second;
}

void Dictionary::Merge(const Dictionary& other)
{
  for (const auto& [key, value] : other.items) items[key] = value;
}

}  // namespace Rocket::Core
