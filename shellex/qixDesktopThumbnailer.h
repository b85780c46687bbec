#pragma once
// How file managers of the Linux desktop find the extension: a thumbnailer
// entry naming the thumbnailer program that sits beside the library, and a
// MIME package giving each slide extension a type, both in the user's data
// folder ($XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share):
//   thumbnailers/qixview2.thumbnailer
//   mime/packages/qixview2.xml
// After writing or removing the package the MIME database of that folder is
// rebuilt with update-mime-database when the program is installed.
#include "platform/com/Com.h"

#include <filesystem>
#include <string>
#include <vector>

// The thumbnailer program's file name.
inline constexpr const char* kThumbnailerProgram = "qixshellex-thumbnailer";

struct qixSlideMimeType {
  const char* extension;  // with its dot: ".svs"
  const char* mimeType;
  const char* comment;
  const char* parentType;  // null when it is no kind of another type
};

// The ten slide extensions whose thumbnails the extension draws, in the
// order of the registrar script.
const std::vector<qixSlideMimeType>& SlideMimeTypes();

// The user's data folder; empty when there is no home folder.
std::filesystem::path DesktopDataHome();

// The text of the thumbnailer entry for the program at the given full path.
std::string DesktopThumbnailerEntry(const std::filesystem::path& program);
// The text of the MIME package.
std::string DesktopMimePackage();

// Writes both files (each replaced whole, never half-written) for the
// library at libraryPath. Fails with E_INVALIDARG for a path that the entry
// cannot carry (control characters), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)
// or another system error when a file cannot be written.
HRESULT InstallDesktopThumbnailer(const std::string& libraryPath);
// Removes both files; files already gone are no error.
HRESULT RemoveDesktopThumbnailer();
