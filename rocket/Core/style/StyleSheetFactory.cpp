#include "rocket/Core/style/StyleSheetFactory.h"

#include "rocket/Core/Limits.h"
#include "rocket/Core/Log.h"
#include "rocket/Core/Stream.h"

#include <map>

namespace Rocket::Core::StyleSheetFactory {
namespace {

std::map<String, std::shared_ptr<StyleSheet>>& Cache()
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

void ClearCache()
{
  Cache().clear();
}

}  // namespace Rocket::Core::StyleSheetFactory
