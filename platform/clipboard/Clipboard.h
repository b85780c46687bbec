#pragma once
// The system clipboard: text (UTF-8) and images. Until a desktop session
// provides one, the clipboard is a store inside this process, which is also
// what headless tests use. A program with a window routes the text through
// its windowing layer (SetTextBackend; the viewer uses SDL2's clipboard) and
// the images, which SDL2 cannot carry, through the X server's CLIPBOARD
// selection (StartX11Images); without them both stay in the store.
#include "platform/base/PlatformTypes.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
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
// no text). Setting an image (without the X selection, which replaces the
// text by taking the selection) or clearing sets the text to empty. Both
// functions are called on the caller's thread, without the layer's lock
// (SDL2 wants the thread that owns its windows). Empty functions put the
// text back into the store.
struct TextBackend {
  std::function<bool(const std::string&)> set;
  std::function<std::optional<std::string>()> get;
};
void SetTextBackend(TextBackend backend);

// Images through the X server's CLIPBOARD selection, shared with the other
// programs of the desktop.
struct X11ImageOptions {
  // The display, as XOpenDisplay names it; empty for $DISPLAY (the one
  // SDL2 opens).
  std::string display;
  // Whether an image of width x height pixels, `channels` bytes each, read
  // from another program may be allocated; the library passes its image
  // limits. Without it every image from another program is refused.
  std::function<bool(std::int64_t width, std::int64_t height, int channels)> image_fits;
  // Largest encoded image taken from another program.
  std::size_t max_encoded_bytes = std::size_t{256} << 20;
  // How long a read waits for the owner's reply and for each of its pieces.
  std::chrono::milliseconds reply_timeout{2000};
  // How long a program reading our image in pieces may leave a piece
  // untaken before its transfer is dropped.
  std::chrono::milliseconds stall_timeout{5000};
  // Images encoded larger than this go out in pieces of this size (INCR);
  // kept within the server's largest request.
  std::size_t chunk_bytes = std::size_t{256} << 10;
};

// Serves and reads images through the selection from now on: SetImage
// takes the CLIPBOARD selection (offering "image/png" and "image/bmp",
// encoded when first asked for) and GetImage reads "image/png" from the
// program that holds it. Uses a connection of its own to the display, with
// a hidden window and one thread, so that no transfer waits for the
// caller's main loop. Returns false when the display cannot be opened (the
// store keeps the images then). Call from the thread that started SDL2's
// video, after it started and before other threads use the clipboard, and
// stop before SDL2's video quits: Xlib has one error handler per process,
// and this layer chains its own (which ignores errors on its connection,
// such as a reader's window vanishing) in front of SDL2's. The same goes
// for the handler of a broken connection (the X server went away): on this
// layer's connection the thread stops serving (offering an image fails,
// reading finds none) until the layer is stopped; other connections go to the handler installed before
// (so a program installs its own first). A second call replaces the first.
bool StartX11Images(const X11ImageOptions& options);
// Back to the store; gives up the selection if held.
void StopX11Images();
// How many programs are reading our image in pieces right now (0 without
// the selection).
int ImageTransfersInProgress();

}  // namespace platform::clipboard
