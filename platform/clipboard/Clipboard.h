#pragma once
// The system clipboard: text (UTF-8) and images. Until a desktop session
// provides one, the clipboard is a store inside this process, which is also
// what headless tests use.
#include "platform/base/PlatformTypes.h"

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

}  // namespace platform::clipboard
