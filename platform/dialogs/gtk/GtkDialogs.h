#pragma once
// The file dialogs over GTK 3's GtkFileChooserNative: the desktop portal
// where the desktop offers one (GTK decides; GTK_USE_PORTAL=0 keeps GTK's
// own dialog), GTK's file chooser dialog otherwise.
//
// InstallGtkDialogs makes them the dialogs layer's backend. GTK is loaded
// (libgtk-3.so.0, at run time: the program does not link it) and started on
// the first dialog, on the calling thread, which from then on is the only
// one allowed to show dialogs; GTK is told not to change the process
// locale. Without a display, or without GTK 3 installed, the dialog
// reports itself unavailable and answers "cancelled" (and GTK is tried
// again on the next call).
//
// Each dialog runs modally in a nested main loop on the calling thread,
// transient for the request's X11 parent window when GTK's own dialog is
// used. Saves ask before overwriting when the request says so; a save
// name typed without an extension, or whose last dot starts no file type
// (none of the filters' and none the system's type database knows, as in
// "16.40.58"), gets the selected filter's first extension (else the
// default extension), and when that name exists the
// dialog opens again proposing it, so that the confirmation covers the
// name actually returned. Folder dialogs pick existing folders only.
// Paths come back as g_file_get_path gives them (the file system's bytes).
#include "platform/dialogs/Dialogs.h"

#include <functional>

namespace platform::dialogs {

void InstallGtkDialogs();

// For tests: called with the GtkFileChooser* of each dialog once it is
// shown, on the dialog's thread. An empty function removes the hook.
void SetGtkShownHook(std::function<void(void* chooser)> hook);

}  // namespace platform::dialogs
