#include "foundation/qixVersionBlock.h"

qixString GetModuleVersionString(const qixString& key, const qixString& defaultValue)
{
  for (const qixVersionBlockEntry* block = GetModuleVersionBlock(); block && block->key; ++block) {
    if (key == block->key)
      return block->value && *block->value ? qixString(block->value) : defaultValue;
  }
  return defaultValue;
}

qixString GetProductName()
{
  return GetModuleVersionString("ProductName", qixString());
}

qixString GetShortCompanyName()
{
  return GetModuleVersionString("ShortCompanyName", "Veltrane");
}
