#pragma once
// The desktop's opener for a file or an address.
#include "foundation/qixString.h"

// Starts xdg-open with the text as its one argument (no shell, no command
// line); the opener is reaped on a thread of its own, as it may run as long
// as the program it opens. False when it could not be started.
bool StartDesktopOpener(const qixString& argument);
