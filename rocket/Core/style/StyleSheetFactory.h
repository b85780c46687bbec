#pragma once
// Loads style sheet files through the installed file interface and keeps
// each loaded file, and each list of files combined in order, for the next
// document that links them.
//
// Main thread only.
#include "rocket/Core/style/StyleSheet.h"

#include <memory>
#include <utility>
#include <vector>

namespace Rocket::Core::StyleSheetFactory {

// The sheet of a file, parsed once and then shared; null (logged) when the
// file cannot be opened or is larger than Limits::kMaxRmlBytes. Rules that
// do not parse are logged and left out. With `use_cache` false the file is
// read again and the cache is not touched. A file that does not open is
// only logged when `report_missing`.
std::shared_ptr<StyleSheet> LoadFile(const String& path, bool use_cache = true,
                                     bool report_missing = true);
// The sheets of the files combined in their order (a later file's rules
// outrank an earlier one's), made once for a list and then shared; null
// when none loads. A list with a file that does not load is combined
// again next time. Sheets are never changed once made.
std::shared_ptr<StyleSheet> LoadFiles(const std::vector<String>& paths);
// A document's sheet: the files' (as LoadFiles) followed by each inline
// block parsed in order (`source` and the block's line name its rules),
// made once for the same files, source and blocks and then shared; null
// when there is nothing. Not kept while a file does not load. A block's
// rules that do not parse are logged when the sheet is made.
std::shared_ptr<StyleSheet> LoadDocumentSheet(const std::vector<String>& paths, const String& source,
                                              const std::vector<std::pair<String, int>>& blocks);
// Forgets every cached sheet (documents keep the sheets they hold).
void ClearCache();

}  // namespace Rocket::Core::StyleSheetFactory
