#pragma once
// The end of a program whose X server went away (the server ended, or the
// session's display was taken away): no window can be shown any more, and
// Xlib's own answer, exit() on whichever thread noticed first, tears the
// program's statics down under the threads still using them.
//
// Once installed, the first thread that finds a connection to the display
// broken calls `report` with the display's name (to write it where the
// program logs) and ends the process at once with `status`, running no
// destructors and no exit handlers; another thread finding it broken at the
// same time waits for that end. Connections that handle their own breaking
// (the clipboard's, which installs its handler after this one) are left to
// them. Install on the main thread, after the windowing system opened the
// display and before the clipboard starts.
#include <functional>
#include <string>

namespace platform::window {

void EndProcessOnDisplayLoss(std::function<void(const std::string& display)> report, int status);

}  // namespace platform::window
