#pragma once
// qixFileChooserBase: the file-open, file-save and folder dialogs as the
// library's callers see them, with no window system behind the interface.
// A chooser is made for one dialog (title, folder, owner window), given
// its filters and default extension, then shown; it may be shown again
// with the same settings. qixFileChooserWin32 is the one implementation.
//
// Paths go in and come out as the file system's bytes in a qixString;
// names shown to the user are UTF-8. A cancelled dialog, or one that could
// not be shown, yields no path: the empty text where one path is asked for.
// Nothing throws but a failed allocation.
#include "foundation/qixString.h"

#include <vector>

class qixFileChooserBase {
 public:
  virtual ~qixFileChooserBase() = default;

  // Appends the extensions (without dots) to the filter of that name,
  // created when new.
  virtual void AddFilter(const qixString& name, const std::vector<qixString>& extensions) = 0;
  // The extension (without dot) a saved name gets when typed without one;
  // it also selects the filter that holds it.
  virtual void SetDefaultExtension(const qixString& extension) = 0;
  // OpenFiles and OpenFile under the names the viewer calls.
  virtual std::vector<qixString> ShowOpenFiles() = 0;
  virtual qixString ShowOpen() = 0;
  // One or several existing files; none when cancelled.
  virtual std::vector<qixString> OpenFiles() = 0;
  // One existing file, or the empty text.
  virtual qixString OpenFile() = 0;
  // One existing folder, or the empty text.
  virtual qixString ChooseFolder() = 0;
  // A name to save to (existing files only after the user confirmed), or
  // the empty text.
  virtual qixString SaveFile() = 0;

  qixString ShowFolder() { return ChooseFolder(); }
  qixString ShowSave() { return SaveFile(); }
};
