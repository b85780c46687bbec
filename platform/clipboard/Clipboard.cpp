#include "platform/clipboard/Clipboard.h"

#include "platform/clipboard/X11Selection.h"

#include <memory>
#include <mutex>
#include <variant>

namespace platform::clipboard {
namespace {

struct Store {
  std::mutex mutex;
  std::variant<std::monostate, std::string, PixelImage> content;
  TextBackend backend;
  // Shared so that a call in progress keeps it while StopX11Images runs.
  std::shared_ptr<detail::X11Selection> x11;
};

Store& TheStore()
{
  static Store store;
  return store;
}

// The installed backends, copied under the lock and called outside it.
TextBackend Backend()
{
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  return s.backend;
}

std::shared_ptr<detail::X11Selection> X11()
{
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  return s.x11;
}

void SetContent(std::variant<std::monostate, std::string, PixelImage> content)
{
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  s.content = std::move(content);
}

}  // namespace

bool SetText(const std::string& utf8)
{
  // Our image leaves the selection first, so that the text's owner keeps it.
  if (auto x11 = X11()) x11->Withdraw();
  if (TextBackend backend = Backend(); backend.set) {
    SetContent(std::monostate{});
    return backend.set(utf8);
  }
  SetContent(utf8);
  return true;
}

std::optional<std::string> GetText()
{
  // While the selection holds our image there is no text, and asking SDL2
  // would only come back to our own selection's thread.
  if (auto x11 = X11(); x11 && x11->Owns()) return std::nullopt;
  if (TextBackend backend = Backend(); backend.get) return backend.get();
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  if (auto* text = std::get_if<std::string>(&s.content))
    return *text;
  return std::nullopt;
}

bool SetImage(const PixelImage& image)
{
  if (auto x11 = X11()) {
    // Taking the selection replaces the text of whoever held it.
    SetContent(image);
    return x11->Offer(std::make_shared<const PixelImage>(image));
  }
  if (TextBackend backend = Backend(); backend.set) backend.set(std::string());
  SetContent(image);
  return true;
}

std::optional<PixelImage> GetImage()
{
  if (auto x11 = X11()) {
    if (!x11->Owns()) {
      // Another program holds the selection (or no one does): our image is gone.
      Store& s = TheStore();
      {
        std::lock_guard lock(s.mutex);
        if (std::holds_alternative<PixelImage>(s.content)) s.content = std::monostate{};
      }
      return x11->Read();
    }
  }
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  if (auto* image = std::get_if<PixelImage>(&s.content))
    return *image;
  return std::nullopt;
}

void Clear()
{
  if (auto x11 = X11()) x11->Withdraw();
  if (TextBackend backend = Backend(); backend.set) backend.set(std::string());
  SetContent(std::monostate{});
}

void SetTextBackend(TextBackend backend)
{
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  s.backend = std::move(backend);
}

bool StartX11Images(const X11ImageOptions& options)
{
  StopX11Images();
  std::shared_ptr<detail::X11Selection> x11 = detail::X11Selection::Open(options);
  if (!x11) return false;
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  s.x11 = std::move(x11);
  return true;
}

void StopX11Images()
{
  std::shared_ptr<detail::X11Selection> x11;
  {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    x11.swap(s.x11);
  }
  if (x11) x11->Withdraw();
}

int ImageTransfersInProgress()
{
  auto x11 = X11();
  return x11 ? x11->ActiveTransfers() : 0;
}

}  // namespace platform::clipboard
