#include "platform/clipboard/Clipboard.h"

#include <mutex>
#include <variant>

namespace platform::clipboard {
namespace {

struct Store {
  std::mutex mutex;
  std::variant<std::monostate, std::string, PixelImage> content;
  TextBackend backend;
};

Store& TheStore()
{
  static Store store;
  return store;
}

// The installed backend, copied under the lock and called outside it.
TextBackend Backend()
{
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  return s.backend;
}

}  // namespace

bool SetText(const std::string& utf8)
{
  if (TextBackend backend = Backend(); backend.set) {
    {
      Store& s = TheStore();
      std::lock_guard lock(s.mutex);
      s.content = std::monostate{};
    }
    return backend.set(utf8);
  }
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  s.content = utf8;
  return true;
}

std::optional<std::string> GetText()
{
  if (TextBackend backend = Backend(); backend.get) return backend.get();
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  if (auto* text = std::get_if<std::string>(&s.content))
    return *text;
  return std::nullopt;
}

bool SetImage(const PixelImage& image)
{
  if (TextBackend backend = Backend(); backend.set) backend.set(std::string());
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
  if (TextBackend backend = Backend(); backend.set) backend.set(std::string());
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  s.content = std::monostate{};
}

void SetTextBackend(TextBackend backend)
{
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  s.backend = std::move(backend);
}

}  // namespace platform::clipboard
