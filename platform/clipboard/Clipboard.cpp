#include "platform/clipboard/Clipboard.h"

#include <mutex>
#include <variant>

namespace platform::clipboard {
namespace {

struct Store {
  std::mutex mutex;
  std::variant<std::monostate, std::string, PixelImage> content;
};

Store& TheStore()
{
  static Store store;
  return store;
}

}  // namespace

bool SetText(const std::string& utf8)
{
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  s.content = utf8;
  return true;
}

std::optional<std::string> GetText()
{
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  if (auto* text = std::get_if<std::string>(&s.content))
    return *text;
  return std::nullopt;
}

bool SetImage(const PixelImage& image)
{
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  s.content = image;
  return true;
}

std::optional<PixelImage> GetImage()
{
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  if (auto* image = std::get_if<PixelImage>(&s.content))
    return *image;
  return std::nullopt;
}

void Clear()
{
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  s.content = std::monostate{};
}

}  // namespace platform::clipboard
