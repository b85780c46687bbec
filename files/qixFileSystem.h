#pragma once
// Operations on names rather than file contents. The queries and changes
// on a qixFilename (whether a path exists and what it is, deleting, moving,
// creating and listing folders, opening a file with its associated program,
// file dates) are the foundation's, foundation/qixFilename.h, as are the
// program's module and version block (foundation/qixProgramPaths.h) and the
// reserved device names (foundation/qixLegalFileName.h); all of them come
// with this header. Here: the well-known folders, the build date, where the
// process log lives, and the helpers that turn date texts of slide files
// into qixDateTime.
#include "foundation/qixDateTime.h"
#include "foundation/qixFilename.h"
#include "foundation/qixLegalFileName.h"
#include "foundation/qixProgramPaths.h"
#include "foundation/qixString.h"
#include "foundation/qixVersion.h"
#include "foundation/qixVersionBlock.h"

#include <cstdint>
#include <vector>

// Special-folder ids, mapped to the XDG folders of the user.
enum qixSpecialFolder : int {
  FolderDesktop = 0,         // XDG_DESKTOP_DIR, else ~/Desktop
  FolderTemporary = 1,       // GetTemporaryFolder (foundation/qixProgramPaths.h)
  FolderDocuments = 2,       // XDG_DOCUMENTS_DIR, else ~/Documents
  FolderFonts = 3,           // /usr/share/fonts
  FolderAppData = 6,         // $XDG_DATA_HOME, else ~/.local/share
  FolderCommonAppData = 7,   // the first of $XDG_DATA_DIRS, else /usr/local/share
  FolderProgramFiles = 8,    // /opt
  FolderProfile = 9,         // $HOME
};

// The folder of the id, without a trailing separator; empty for other ids.
qixFilename GetSpecialFolder(int id);

// folder joined with GetShortCompanyName() and GetProductName().
qixFilename AppendCompanyProductFolders(const qixFilename& folder);

// Where the process log goes: the module's name without extension + ".log"
// in the temporary folder; when the module's path contains "Orbisync" or
// "Brenwick IMS", in "Logs" under the common application data, company and
// product folders instead, provided that file can be created there. Never
// fails.
qixFilename GetLogFilename();
// GetLogFilename for the given module path (GetLogFilename passes
// GetModuleFilename()).
qixFilename GetLogFilenameFor(const qixFilename& module);

// The day the program was built, at midnight, as a local date.
qixDateTime GetBuildDate();
// A date in the compiler's form "Mmm dd yyyy" ("Jun  1 2026") as a local date
// at midnight; an invalid date when the month is not an English month name.
qixDateTime ParseBuildDate(const qixString& text);

// 100-nanosecond units since 1601 (a Windows FILETIME) to Unix seconds.
std::int64_t FileTimeToUnixSeconds(std::uint64_t fileTime);

// "YYYY:MM:DD hh:mm:ss" (TIFF; separators not checked) as a local date. Any
// length but 19 raises code 8 with the text as message (logged).
qixDateTime ParseTiffDateTime(const qixString& text);
// "DD?MM?YYYY hh:mm:ss", any characters at the separators, as a local date;
// code 8 like ParseTiffDateTime.
qixDateTime ParseDayFirstDateTime(const qixString& text);

// The target of a symbolic link, canonical; empty when the name is no link or
// the target cannot be resolved. (Linux has symbolic links where Windows has
// shell shortcut files.)
qixFilename ResolveShortcut(const qixFilename& link);

// Whether the path, symbolic links followed, lies inside the folder (its own
// links followed too), so that a file named by a slide cannot lead the
// reader elsewhere. A path that does not resolve (nothing there) counts as
// inside; a folder that does not resolve counts as outside.
bool LeadsIntoFolder(const qixFilename& path, const qixFilename& folder);

// Replaces every occurrence of from by to in text (nothing for an empty
// from); returns the number of replacements.
int ReplaceAllWide(qixWideString& text, const qixWideString& from, const qixWideString& to);
