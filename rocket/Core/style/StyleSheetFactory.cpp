/*
 * Turns style sheet files and inline blocks into shared, parsed sheets through three layers of
 * cache: single files, ordered lists of files, and whole documents. LoadDocumentSheet builds on
 * LoadFiles, which builds on LoadFile. The two outer layers store a result only when every file
 * beneath it loaded, so a missing file is tried again at the next call. The maps are static and
 * unlocked.
 */
#include "rocket/Core/style/StyleSheetFactory.h"

#include "rocket/Core/Limits.h"
#include "rocket/Core/Log.h"
#include "rocket/Core/Stream.h"

#include <map>
#include <string>

namespace Rocket::Core::StyleSheetFactory {
namespace {

// Filled only after a successful read, so LoadDocumentSheet can take a path's presence here as
// proof that its file loaded.
std::map<String, std::shared_ptr<StyleSheet>>& Cache()
{
  static std::map<String, std::shared_ptr<StyleSheet>> cache;
  return cache;
}

// Keyed by the paths joined with a character no path holds.
std::map<String, std::shared_ptr<StyleSheet>>& CombinedCache()
{
  static std::map<String, std::shared_ptr<StyleSheet>> cache;
  return cache;
}

// Keyed by the paths, the source and the blocks with their lines, each
// ended by a character no path or RCSS text holds.
std::map<String, std::shared_ptr<StyleSheet>>& DocumentCache()
{
  static std::map<String, std::shared_ptr<StyleSheet>> cache;
  return cache;
}

}  // namespace

std::shared_ptr<StyleSheet> LoadFile(const String& path, bool use_cache, bool report_missing)
{
  if (use_cache) {
    auto it = Cache().find(path);
    if (it != Cache().end()) return it->second;
  }
  auto* stream = new StreamFile();
  String text;
  const bool opened = stream->Open(path);
  const bool read = opened && stream->ReadAll(text, Limits::kMaxRmlBytes);
  // Released before the result is tested, so the failure paths give the stream up too.
  stream->RemoveReference();
  if (!read) {
    if (opened)
      Log::Message(Log::LT_ERROR, "Style sheet '%s' cannot be read or is longer than %zu bytes.",
                   path.c_str(), Limits::kMaxRmlBytes);
    else if (report_missing)
      Log::Message(Log::LT_ERROR, "Cannot open style sheet '%s'.", path.c_str());
    return nullptr;
  }
  auto sheet = std::make_shared<StyleSheet>();
  sheet->Parse(text, path);
  if (use_cache) Cache()[path] = sheet;
  return sheet;
}

std::shared_ptr<StyleSheet> LoadFiles(const std::vector<String>& paths)
{
  if (paths.size() == 1) return LoadFile(paths.front());
  String key;
  for (const String& path : paths) key += path + '\0';
  if (auto it = CombinedCache().find(key); it != CombinedCache().end()) return it->second;
  std::shared_ptr<StyleSheet> sheet;
  bool all = true;
  for (const String& path : paths) {
    std::shared_ptr<StyleSheet> next = LoadFile(path);
    if (next == nullptr) {
      all = false;
      continue;
    }
    // The first sheet may be the very object Cache() shares, so it must not be altered in place;
    // Combine's result only replaces the local pointer.
    sheet = sheet == nullptr ? next : sheet->Combine(*next);
  }
  if (all && sheet != nullptr) CombinedCache()[key] = sheet;
  return sheet;
}

std::shared_ptr<StyleSheet> LoadDocumentSheet(const std::vector<String>& paths, const String& source,
                                              const std::vector<std::pair<String, int>>& blocks)
{
  String key;
  for (const String& path : paths) key += path + '\0';
  // The extra '\0' closes the path list: paths {"a"} with source "b" give "a\0\0b\0", which no
  // longer list of paths can produce.
  key += '\0' + source + '\0';
  for (const auto& [text, line] : blocks) key += std::to_string(line) + '\0' + text + '\0';
  if (auto it = DocumentCache().find(key); it != DocumentCache().end()) return it->second;
  std::shared_ptr<StyleSheet> sheet;
  bool all = true;
  if (!paths.empty()) {
    sheet = LoadFiles(paths);
    for (const String& path : paths) all = all && Cache().count(path) != 0;
  }
  for (const auto& [text, line] : blocks) {
    auto next = std::make_shared<StyleSheet>();
    next->Parse(text, source, line);
    sheet = sheet == nullptr ? next : sheet->Combine(*next);
  }
  if (all && sheet != nullptr) DocumentCache()[key] = sheet;
  return sheet;
}

void ClearCache()
{
  // The outer maps hold sheets built from these, so clearing this one alone would leave old rules
  // being served.
  Cache().clear();
  CombinedCache().clear();
  DocumentCache().clear();
}

}  // namespace Rocket::Core::StyleSheetFactory
