#pragma once
// The system clipboard: text (UTF-8) and images. Until a desktop session
// provides one, the clipboard is a store inside this process, which is also
// what headless tests use. A program with a window routes the text through
// its windowing layer (SetTextBackend; the viewer uses SDL2's clipboard);
// images, which SDL2 cannot carry, stay in the store.
#include "platform/base/PlatformTypes.h"

#include <functional>
#include <optional>
#include <string>

namespace platform::clipboard {

// Replaces the clipboard's content with the text. Returns false when the
// clipboard could not be opened. Thread-safe.
bool SetText(const std::string& utf8);

// The clipboard's text, or nothing when it holds no text. Thread-safe.
std::optional<std::string> GetText();

// Replaces the clipboard's content with the image. Thread-safe.
bool SetImage(const PixelImage& image);

// The clipboard's image, or nothing when it holds none. Thread-safe.
std::optional<PixelImage> GetImage();

// Empties the clipboard.
void Clear();

// Where the text goes instead of the store: `set` replaces the system's
// clipboard text (false on failure), `get` reads it (nothing when it holds
// no text). Setting an image or clearing sets the text to empty. Both
// functions are called on the caller's thread, without the layer's lock
// (SDL2 wants the thread that owns its windows). Empty functions put the
// text back into the store.
struct TextBackend {
  std::function<bool(const std::string&)> set;
  std::function<std::optional<std::string>()> get;
};
void SetTextBackend(TextBackend backend);

}  // namespace platform::clipboard
