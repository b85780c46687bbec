#pragma once
// Operations on names rather than file contents: whether a path exists and
// what it is, deleting, moving, creating and listing folders, opening a file
// with its associated program, the well-known folders, the program's own
// identity (its version block and build date), where the process log lives,
// and the helpers that turn date texts of slide files into qixDateTime.
//
// The qixFilename members below are declared in files/qixFilename.h:
//   Exists          true when a file or folder of that name exists.
//   GetPathKind     0 an existing file, 1 an existing folder, 2 nothing. A
//                   network name "//server" (one trailing separator allowed,
//                   no further one) is a folder without asking the system.
//   Delete          deletes the file; true on success.
//   MoveTo          renames; across file systems copies and removes the
//                   source, the copy written through to disk. On failure the
//                   error text receives the system's text. True on success.
//   RetryMove       up to attempts MoveTo calls, sleeping delayMs after each
//                   failed one (the last included); true once one succeeds.
//   MakeFolder      creates this one folder (the parent must exist; an
//                   existing folder is a failure).
//   CreateFolder    creates the folder with its missing parents; true also
//                   when it exists; false when an ancestor is a file.
//   DeleteFolder    deletes the folder with everything in it (symbolic links
//                   are removed, never followed); true on success.
//   Run             opens the file with the desktop's associated program
//                   (xdg-open, handed the path as one argument, no shell);
//                   true when the file exists and the opener started.
//   GetFolderContents (flags, details): the folder's entries as full names,
//                   sorted by byte order (upper case before lower case), with
//                   one qixFolderEntryInfo per entry in the same order when
//                   details are asked for. Flags: FolderNoError (a folder that
//                   cannot be opened gives an empty list instead of code 6
//                   "Error opening folder %s - %s"), FolderListFolders (folders
//                   instead of files), with FolderListBoth as well: both.
//                   "." and "..", hidden entries (names that start with ".")
//                   and files with the extension "lnk" are left out. A read
//                   error raises code 6 "Error reading folder %s - %s".
// None of them raises except GetFolderContents; all may be called from any
// thread.
#include "files/qixFilename.h"
#include "foundation/qixDateTime.h"
#include "foundation/qixString.h"
#include "foundation/qixVersion.h"
#include "foundation/qixVersionBlock.h"

#include <cstdint>
#include <vector>

// GetPathKind results.
enum qixPathKind : int { PathIsFile = 0, PathIsFolder = 1, PathIsMissing = 2 };

// GetFolderContents flags.
enum qixFolderListFlags : int { FolderNoError = 1, FolderListFolders = 2, FolderListBoth = 4 };

// File-time selectors.
enum qixFileTimeSelector : int {
  FileTimeCreation = 0,
  FileTimeLastWrite = 1,
  FileTimeEarlier = 2,
  FileTimeLater = 3,
};

struct qixFolderEntryInfo {
  std::int64_t size = 0;          // bytes
  std::int64_t creationTime = 0;  // seconds since 1970-01-01 UTC
  std::int64_t writeTime = 0;     // seconds since 1970-01-01 UTC
};

// Special-folder ids, mapped to the XDG folders of the user.
enum qixSpecialFolder : int {
  FolderDesktop = 0,         // XDG_DESKTOP_DIR, else ~/Desktop
  FolderTemporary = 1,       // $TMPDIR, else /tmp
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

// The canonical full path of the program or shared library that holds this
// code.
qixFilename GetModuleFilename();
// The module's folder joined with name.
qixFilename GetProgramFile(const qixString& name);

// Where the process log goes: the module's name without extension + ".log"
// in the temporary folder; when the module's path contains "Orbisync" or
// "Brenwick IMS", in "Logs" under the common application data, company and
// product folders instead, provided that file can be created there. Never
// fails.
qixFilename GetLogFilename();
// GetLogFilename for the given module path (GetLogFilename passes
// GetModuleFilename()).
qixFilename GetLogFilenameFor(const qixFilename& module);

// The string value of key in the version block of the module, or the
// default when the module has none or the value is missing or empty. Only
// the running program's module (GetModuleFilename(), or an empty name) has a
// version block: foundation/qixVersionBlock.h.
qixString GetVersionString(const qixFilename& module, const qixString& key,
                           const qixString& defaultValue);
// GetProductName and GetShortCompanyName: foundation/qixVersionBlock.h.
// "ProductVersion" of the module, default 0.0.0.1. Throws qixException code
// 9 or 17 when the value does not read as a version.
qixVersion GetProductVersion(const qixFilename& module);

// The day the program was built, at midnight, as a local date.
qixDateTime GetBuildDate();
// A date in the compiler's form "Mmm dd yyyy" ("Jun  1 2026") as a local date
// at midnight; an invalid date when the month is not an English month name.
qixDateTime ParseBuildDate(const qixString& text);

// The file's creation and last-write times combined by the selector. When
// the system refuses: with raiseErrors code 6 "Error reading date from file
// %s - %s" (not logged), else an invalid date. Creation is the birth time
// where the file system records one, else the last-write time.
qixDateTime GetFileDate(const qixFilename& name, int selector, bool raiseErrors);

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

// "CON", "PRN", "AUX", "NUL", "COM1".."COM9", "LPT1".."LPT9": names that a
// file made legal for Windows must not take. Compared without case.
bool IsReservedDeviceName(const qixString& name);

// Replaces every occurrence of from by to in text (nothing for an empty
// from); returns the number of replacements.
int ReplaceAllWide(qixWideString& text, const qixWideString& from, const qixWideString& to);
