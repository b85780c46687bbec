#pragma once
// Images on the X server's CLIPBOARD selection. Internal to the clipboard
// layer (Clipboard.h starts it and routes images through it).
//
// One connection of its own to the display and a hidden window, served by
// one thread, so that no transfer ever waits for the caller's main loop and
// a slow peer never blocks the caller. As the owner it answers TARGETS,
// "image/png" and "image/bmp" (encoded once per image, on the first
// request), incrementally (INCR) above the chunk size; every other target
// is refused. A requestor that stops taking chunks is dropped after the
// stall time-out. As a reader it asks the owner for "image/png", takes
// INCR transfers, and refuses replies larger than the encoded-size limit or
// images the caller's limits refuse.
#include "platform/base/PlatformTypes.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/clipboard/ImageCoding.h"

#include <memory>
#include <optional>

namespace platform::clipboard::detail {

class X11Selection {
 public:
  // Nothing when the display cannot be opened.
  static std::unique_ptr<X11Selection> Open(const X11ImageOptions& options);
  virtual ~X11Selection() = default;

  // Takes the selection for the image; false when the server refused it.
  // Another client taking the selection later ends the offer (Owns).
  virtual bool Offer(std::shared_ptr<const PixelImage> image) = 0;
  // Gives the selection up if this object holds it.
  virtual void Withdraw() = 0;
  // Whether this object holds the selection now.
  virtual bool Owns() const = 0;
  // The image another client offers as "image/png"; nothing when no one
  // offers one, on a refusal, a time-out or a reply past the limits.
  virtual std::optional<PixelImage> Read() = 0;
  // Incremental transfers to requestors still going on.
  virtual int ActiveTransfers() const = 0;
};

}  // namespace platform::clipboard::detail
