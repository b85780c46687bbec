#pragma once
// The string values of the running module's version resource (product name,
// company word, version...). Each deliverable, and each test program, is
// linked with its own generated definition of GetModuleVersionBlock
// (qix_version_block in CMake). The library carries a weak default naming
// itself ("qix", its version), so that a program declaring none still links;
// any definition of the program's own replaces it.
#include "foundation/qixString.h"

struct qixVersionBlockEntry {
  const char* key;    // "ProductName", "ShortCompanyName", "ProductVersion"...
  const char* value;  // UTF-8
};

// The entries of this module's version block, ended by an entry whose key is
// null. Returns null when the module has no version block.
const qixVersionBlockEntry* GetModuleVersionBlock();

// The value of key in this module's version block, or the default when the
// module has none or the value is missing or empty.
qixString GetModuleVersionString(const qixString& key, const qixString& defaultValue);
// "ProductName" of this module, default empty.
qixString GetProductName();
// "ShortCompanyName" of this module, default "Veltrane": the company part of
// the settings key and of the company folders.
qixString GetShortCompanyName();
