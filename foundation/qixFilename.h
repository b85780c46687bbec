#pragma once
// qixFilename: the library's one type for paths of local files and folders.
// It is the path text itself (UTF-8, a qixString) in one normal form:
//   - no white space and no double quotes at either end;
//   - "/" as the separator: every "\" becomes "/" (paths written on Windows,
//     in script, link and slide files, read the same as native ones);
//   - no separator at the end, except that the root "/" stays "/" ("C:\"
//     written on Windows is stored as "C:");
//   - "file:" URLs decoded: "file:///home/u/a%20b.svs" is "/home/u/a b.svs",
//     "file:///C:/x" is "C:/x", "file://server/share/x" is "//server/share/x";
//     escapes are percent-decoded as RFC 3986 has it ("+" stays "+", an
//     invalid escape stays as written);
//   - the Windows long-path prefixes "\\?\" and "\\?\UNC\" removed.
// Absolute paths stay absolute. With canonicalisation, "." and ".." parts are
// resolved as text (no symbolic link is followed).
//
// The part operations (folder, name, extension) split at the last "/" or
// "\"; extensions know the OME-TIFF compound extensions ("ome.tiff"...) and
// the temporary-file suffix ".ktsctmp". The operations on the file system
// (foundation/qixFilenameSystem.cpp):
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
// The constructor from a special-folder id is made with the special folders
// (files/qixSpecialFolders.cpp).
//
// A plain value: copies are independent; not synchronised. Nothing in the
// text operations throws except a failed allocation.
#include "foundation/qixDateTime.h"
#include "foundation/qixString.h"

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

class qixFilename : public qixString {
 public:
  qixFilename() = default;
  qixFilename(const qixString& text, bool canonicalise = false) { Set(text, canonicalise); }
  qixFilename(const char* text, bool canonicalise = false) { Set(text ? text : "", canonicalise); }
  // The special folder of the id (GetSpecialFolder, files/qixFileSystem.h),
  // with appendCompanyFolders followed by the company and product folders.
  // Nothing is created.
  qixFilename(int specialFolder, bool appendCompanyFolders);

  qixFilename& operator=(const qixString& text)
  {
    Set(text, false);
    return *this;
  }
  qixFilename& operator=(const char* text)
  {
    Set(text ? text : "", false);
    return *this;
  }

  // Stores the text in the normal form above; with canonicalise also resolves
  // "." and ".." (Canonicalize).
  void Set(const qixString& text, bool canonicalise);
  // Resolves "." and ".." parts as text and drops empty parts. A leading "/",
  // "//" (network path) or drive "X:" is kept and ".." never climbs above it;
  // a relative path keeps the ".." parts it cannot resolve ("../a").
  void Canonicalize();
  qixFilename GetCanonical() const { return qixFilename(*this, true); }

  // Index of the last "/" or "\", or -1.
  int FindLastSeparator() const;
  // The text before the last separator; "/" for a file in the root, empty
  // when there is no separator.
  qixFilename GetFolder() const;
  // The text after the last separator; the whole text when there is none.
  qixString GetName() const;
  // The extension of the name without its dot, in its own case. The
  // temporary-file suffix is left out, or with includeTemporary appended
  // ("tif.ktsctmp", or "ktsctmp" alone for "a.ktsctmp"). A compound OME-TIFF
  // extension is returned in lower case ("ome.tiff"). Empty when the name
  // holds no ".".
  qixString GetExtension(bool includeTemporary = false) const;
  // GetExtension(false) in lower case.
  qixString GetExtensionLower() const;
  // The text after the last "." of the name (".config" gives "config").
  qixString GetLastExtension() const;
  // The name without "." + GetExtension(true); the whole name when that is empty.
  qixString GetNameWithoutExtension() const;
  qixString GetBaseName() const { return GetNameWithoutExtension(); }
  qixString GetNameWithoutLastExtension() const;
  // GetExtension(true) equals the text without regard to case.
  bool HasExtension(const qixString& extension) const;
  // For display: leading parts (each up to and including its first
  // separator) are dropped while the text is longer than maxLength characters
  // and a separator is left; "..." and the last dropped separator then stand
  // in front. The result may still be longer than maxLength.
  qixString GetAbbreviated(int maxLength) const;
  qixString GetShortenedPath(int maxLength) const { return GetAbbreviated(maxLength); }
  qixString ShortenForDisplay(int maxLength) const { return GetAbbreviated(maxLength); }

  // Appends one relative part: trailing white space and separators of the
  // part are dropped (an empty remainder changes nothing); with makeLegal the
  // part goes through MakeLegalFileName. A "/" joins the two unless this path
  // is empty or already ends with one. No normalisation of the result.
  qixFilename& Append(const qixString& part, bool makeLegal = false);
  qixFilename& AppendAll(const std::vector<qixString>& parts, bool makeLegal = false);
  qixFilename Join(const qixString& part, bool makeLegal = false) const;
  qixFilename JoinParts(const std::vector<qixString>& parts, bool makeLegal = false) const;
  // GetFolder() joined with the name or the parts.
  qixFilename GetSibling(const qixString& name) const;
  qixFilename GetSiblingParts(const std::vector<qixString>& parts) const;
  // Replaces everything after the last separator; a path without separator
  // is left unchanged.
  void SetName(const qixString& name);
  // SetName(name + "." + GetExtension(true)), or SetName(name) without extension.
  void ReplaceBaseName(const qixString& name);
  // Removes "." + GetExtension(true) from the end.
  void RemoveExtension();
  // Every "/" becomes "\" (for texts handed to programs that expect them).
  void ToBackslashes();

  // The temporary-file suffix ".ktsctmp", compared without case.
  bool IsTemporary() const;
  qixFilename GetTemporaryName() const;
  void MakeTemporary();
  qixFilename GetFinalName() const;
  void MakeFinal();

  // The path as UTF-16, for interfaces that take wide paths. Linux file
  // functions take the UTF-8 path as it is, so no long-path prefix is added.
  qixWideString GetWidePath() const;
  // The path for libraries that open files by a narrow name themselves.
  qixString GetLongPathUtf8() const { return *this; }

  // File-system operations: see the top of this file.
  bool Exists() const;
  int GetPathKind() const;
  int GetKind() const { return GetPathKind(); }
  bool Delete() const;
  bool MoveTo(const qixFilename& target, qixString* errorText = nullptr) const;
  bool RetryMove(const qixFilename& target, int attempts, std::uint32_t delayMs,
                 qixString* errorText = nullptr) const;
  bool MakeFolder() const;
  bool CreateFolder() const;
  bool DeleteFolder() const;
  bool Run() const;
  std::vector<qixFilename> GetFolderContents(int flags = 0,
                                             std::vector<qixFolderEntryInfo>* details = nullptr) const;
};

// The file-name form of a text: "\" and "/" become " ", "<" "(", ">" ")",
// the double quote "'", "?" ".", ":" "-", "*" and "|" " ".
qixString MakeLegalFileName(const qixString& text);
inline qixString MakeSafeFileName(const qixString& text)
{
  return MakeLegalFileName(text);
}

// True for a non-empty text of decimal digits that does not begin with "0"
// and, when maxDigits is above 0, has at most maxDigits characters.
bool IsPlainNumber(const qixString& text, int maxDigits);

// The temporary-file suffix and the OME-TIFF compound extensions, in the
// order in which they are tested.
extern const char* const TemporaryFileSuffix;  // ".ktsctmp"
extern const char* const OmeTiffExtensions[5];

// The file's creation and last-write times combined by the selector. When
// the system refuses: with raiseErrors code 6 "Error reading date from file
// %s - %s" (not logged), else an invalid date. Creation is the birth time
// where the file system records one, else the last-write time.
qixDateTime GetFileDate(const qixFilename& name, int selector, bool raiseErrors);
