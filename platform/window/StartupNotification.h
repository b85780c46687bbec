#pragma once
// The end of a launcher's startup notification (the freedesktop.org startup
// notification protocol over X11): a desktop that starts the program from
// an entry with StartupNotify=true passes DESKTOP_STARTUP_ID and shows a
// busy pointer or a task-bar placeholder until the program says that its
// start is complete.
//
// `TakeStartupId` reads DESKTOP_STARTUP_ID and removes it from the
// environment (programs that this one starts must not end the notification
// a second time); "" when it is not set. `EndStartupNotification` sends the
// "remove" message for the id to the X display named by DISPLAY, over a
// connection of its own (so it serves a second start that hands its command
// line over and opens no window too); it does nothing for an empty id or
// without a display. Main thread.
#include <string>

namespace platform::window {

std::string TakeStartupId();
void EndStartupNotification(const std::string& startupId);

// The protocol's message text for the id: `remove: ID=<id>`, the id quoted
// when it holds a blank, a quote or a backslash.
std::string StartupRemoveMessage(const std::string& startupId);

}  // namespace platform::window
