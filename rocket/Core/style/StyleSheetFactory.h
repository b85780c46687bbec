#pragma once
// Loads style sheet files through the installed file interface and keeps
// each loaded file for the next document that links it.
//
// Main thread only.
#include "rocket/Core/style/StyleSheet.h"

namespace Rocket::Core::StyleSheetFactory {

// The sheet of a file, parsed once and then shared; null (logged) when the
// file cannot be opened or is larger than Limits::kMaxRmlBytes. Rules that
// do not parse are logged and left out. With `use_cache` false the file is
// read again and the cache is not touched. A file that does not open is
// only logged when `report_missing`.
std::shared_ptr<StyleSheet> LoadFile(const String& path, bool use_cache = true,
                                     bool report_missing = true);
// Forgets every cached sheet (documents keep the sheets they hold).
void ClearCache();

}  // namespace Rocket::Core::StyleSheetFactory
