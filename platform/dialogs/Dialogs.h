#pragma once
// The desktop's file dialogs: open one file, open several, choose a folder,
// save. One call per kind takes the whole request and returns the chosen
// paths, none when the user cancelled.
//
// The dialogs themselves come from a backend installed with SetBackend: the
// viewer installs the GTK one at start-up (platform/dialogs/gtk), tests the
// scripted one (ScriptedDialogs.h). Without a backend (the thumbnail
// extension, headless programs) every call answers "cancelled".
//
// Paths are the file system's bytes (UTF-8 on a sane system, but a name
// that is not valid UTF-8 passes unchanged). Texts shown to the user
// (title, filter names) are UTF-8. The layer creates, opens and overwrites
// nothing; confirming the overwrite of an existing file is the dialog's
// part.
//
// Threads: any thread may call, but a backend may refuse calls from another
// thread than the one its window system runs on (GTK: the first caller).
// Calls run outside the layer's lock and block until the dialog closes.
#include "platform/base/PlatformTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::dialogs {

enum class Kind { OpenFile, OpenFiles, Folder, Save };

// One file-type filter as the dialog lists it.
struct Filter {
  std::string name;                     // shown to the user
  std::vector<std::string> extensions;  // without dots
  std::string pattern;                  // "*.jpg;*.jpeg": ";" between shell patterns
};

struct Request {
  Kind kind = Kind::OpenFile;
  std::string title;             // empty: the backend's own title
  std::string initialFolder;     // empty: the backend's choice
  std::string defaultName;       // proposed file name of a save dialog
  std::string defaultExtension;  // without dot; a save appends it to a name without a file type's extension
  std::vector<Filter> filters;   // in the order shown
  int filterIndex = 1;           // 1-based; the filter selected when the dialog opens
  bool confirmOverwrite = false; // a save asks before an existing file is chosen
  std::uint64_t parent = 0;      // owner window: X11 window id, 0 none
  // Called on the dialog's thread when the user picks another file type,
  // with the dialog's own window when the backend has one (0 otherwise).
  std::function<void(std::uint64_t dialogWindow)> onTypeChange;
};

struct Answer {
  std::vector<std::string> paths;  // none: cancelled, or no dialog could be shown
  // Why no dialog could be shown. Given on the first such call after the
  // backend was installed only, so that a caller that logs it logs it once.
  std::string unavailable;
};

// A backend shows the dialog of the request and answers. It reports a
// dialog it cannot show through Answer::unavailable (every time; the layer
// keeps only the first).
using Backend = std::function<Answer(const Request& request)>;

// Replaces the backend; an empty function removes it. Resets the "first
// failure" of Answer::unavailable.
void SetBackend(Backend backend);
bool HasBackend();

// Shows the dialog of request.kind. Single picks (OpenFile, Folder, Save)
// answer at most one path.
Answer Show(const Request& request);

// Show with the kind set.
Answer OpenFile(Request request);
Answer OpenFiles(Request request);
Answer ChooseFolder(Request request);
Answer SaveFile(Request request);

}  // namespace platform::dialogs
