/*
 * Takes the launcher's startup id out of the environment and tells the desktop, by X11 client
 * messages sent to the root window, that the start is complete.
 */
#include "platform/window/StartupNotification.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform::window {

std::string TakeStartupId()
{
  const char* value = std::getenv("DESKTOP_STARTUP_ID");
  // Copied first, since getenv points into the environment that the next line changes.
  std::string id = value != nullptr ? value : "";
  ::unsetenv("DESKTOP_STARTUP_ID");
  return id;
}

std::string StartupRemoveMessage(const std::string& startupId)
{
  // A plain id goes as it is; a"b becomes "a\"b" within quotes.
  if (startupId.find_first_of(" \"\\") == std::string::npos) return "remove: ID=" + startupId;
  std::string quoted = "\"";
  for (const char c : startupId) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return "remove: ID=" + quoted + "\"";
}

void EndStartupNotification(const std::string& startupId)
{
  if (startupId.empty()) return;
  ::Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  const ::Window root = DefaultRootWindow(display);
  // The messages name a window of the sender's.
  XSetWindowAttributes attributes{};
  // Keeps window managers away from this helper window.
  attributes.override_redirect = True;
  const ::Window sender = XCreateWindow(display, root, -100, -100, 1, 1, 0, CopyFromParent, InputOnly,
                                      CopyFromParent, CWOverrideRedirect, &attributes);
  const Atom begin = XInternAtom(display, "_NET_STARTUP_INFO_BEGIN", False);
  const Atom more = XInternAtom(display, "_NET_STARTUP_INFO", False);
  // The text with its terminating zero byte, in pieces of 20 bytes.
  const std::string text = StartupRemoveMessage(startupId);
  const std::size_t length = text.size() + 1;
  // A 12-character id makes 23 characters and the zero byte: one message of 20 bytes, then one of
  // 4. The zeroed event pads the rest.
  for (std::size_t at = 0; at < length; at += 20) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = sender;
    event.xclient.message_type = at == 0 ? begin : more;
    event.xclient.format = 8;
    std::memcpy(event.xclient.data.b, text.c_str() + at, std::min<std::size_t>(20, length - at));
    XSendEvent(display, root, False, PropertyChangeMask, &event);
  }
  XDestroyWindow(display, sender);
  // Waits until the server has handled the messages before the connection closes.
  XSync(display, False);
  XCloseDisplay(display);
}

}  // namespace platform::window
