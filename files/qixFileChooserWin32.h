#pragma once
// qixFileChooserWin32: the library's file chooser over the platform's file
// dialogs (platform/dialogs). The name stays that of the chooser interface
// the callers know; the dialogs are the desktop's (GTK's file chooser in
// the viewer), and a program without dialogs gets an empty answer.
//
// Filters are listed in the order of their names (compared as UTF-16 code
// units, as the platform's dialogs order them), each shown as its name
// followed by its patterns, 'Images (*.jpg,*.png)', and matching
// '*.jpg;*.png' (without regard to case). An open dialog without filters
// offers the one filter "All Files" ("*.*").
//
// Filter index (1-based, 1 at construction): after AddFilter or
// SetDefaultExtension, when the default extension is not empty, the
// filters are walked in name order and every one holding exactly the
// default extension sets the index to its number, so the last such filter
// wins; without a match the index stays.
//
// A save asks before an existing file is overwritten; a name typed without
// a file type's extension gets one (the selected filter's, else the default
// extension). A save dialog starts in the folder of the default file name
// when that name has one. Open and folder dialogs start in the initial
// folder. The first dialog that cannot be shown (no dialog backend, no
// display) logs why.
//
// The dialogs are modal and run on the calling thread (the main thread);
// a chooser is used by one thread. The dialog window field is guarded by
// the chooser's lock, since the dialog's listener may set it from another
// thread.
#include "files/qixFileChooserBase.h"
#include "foundation/qixCriticalSection.h"
#include "foundation/qixFilename.h"

#include <cstdint>
#include <map>

// A filter as the dialog shows it.
struct qixFileChooserFilter {
  qixString name;  // with its patterns: "Images (*.jpg,*.png)"
  std::vector<qixString> extensions;
  qixString pattern;  // "*.jpg;*.png"
};

class qixFileChooserWin32 final : public qixFileChooserBase {
 public:
  // For open and folder dialogs. owner: the owner window's X11 id, 0 none.
  qixFileChooserWin32(const qixString& title, const qixFilename& initialFolder, std::uint64_t owner = 0);
  // For save dialogs.
  qixFileChooserWin32(const qixString& title, const qixFilename& initialFolder, const qixString& defaultName,
                      const qixString& defaultExtension, std::uint64_t owner = 0);
  ~qixFileChooserWin32() override;

  void AddFilter(const qixString& name, const std::vector<qixString>& extensions) override;
  void SetDefaultExtension(const qixString& extension) override;
  std::vector<qixString> ShowOpenFiles() override { return OpenFiles(); }
  qixString ShowOpen() override { return OpenFile(); }
  std::vector<qixString> OpenFiles() override;
  qixString OpenFile() override;
  qixString ChooseFolder() override;
  qixString SaveFile() override;

  // Stores the window of the dialog on screen (0: none); any thread.
  void SetDialogWindow(std::uint64_t window);
  std::uint64_t GetDialogWindow();

  int GetFilterIndex() const { return m_filterIndex; }
  const qixString& GetDefaultExtension() const { return m_defaultExtension; }
  // The filters as a dialog of that kind lists them.
  std::vector<qixFileChooserFilter> GetFilters(bool forOpen) const;

 private:
  enum class Pick { Files, File, Folder };
  std::vector<qixString> ShowDialog(Pick pick);
  void UpdateFilterIndex();

  qixWideString m_title;
  qixString m_initialFolder;
  qixString m_defaultName;
  qixString m_defaultExtension;
  int m_filterIndex = 1;
  std::map<qixWideString, std::vector<qixString>> m_filters;  // name order
  std::map<qixWideString, qixString> m_patterns;
  std::uint64_t m_owner = 0;
  qixCriticalSection m_lock;
  std::uint64_t m_dialogWindow = 0;  // guarded by m_lock
};
