#pragma once
// The top-level window as the rest of the viewer sees it (qixvWindow), and
// the two neighbours a window talks to:
// - qixvWindowApp: what a window needs of the application object (its
//   window list, the current window, removal, synchronisation of all
//   windows, settings, the window system);
// - qixvWindowView: what a window calls on the view it shows and on that
//   view's GUI context (input, resizing, rendering, gestures, messages).
//   Every operation has a neutral default so that a view implements only
//   what it has.
// All three live on the main thread.
#include "files/qixFilename.h"
#include "foundation/qixGeometry.h"
#include "foundation/qixString.h"

#include <cstdint>
#include <vector>

class qixException;
class qixLanguageManager;
class qixSettingsManager;
class qixvWindow;
struct qixImageFormatListing;
namespace platform::window {
class WindowSystem;
}

class qixvWindowApp {
 public:
  virtual ~qixvWindowApp() = default;
  // The window most recently activated or created; null while the program
  // is not the active application.
  virtual qixvWindow* GetCurrentWindow() = 0;
  virtual void SetCurrentWindow(qixvWindow* window) = 0;
  // Saves the window's placement, takes it out of the list and deletes it
  // once its own call has returned; without keepRunning the last window
  // ends the program.
  virtual void RemoveWindow(qixvWindow* window, bool keepRunning) = 0;
  virtual void CloseAllWindows() = 0;
  // Shows or hides every window of the program.
  virtual void ShowAllWindows(bool show) = 0;
  // The windows in list order; a window's position numbers its placement keys.
  virtual std::vector<qixvWindow*> GetWindows() = 0;
  virtual bool IsSynchronisingAllWindows() = 0;
  virtual void SynchroniseAllWindows() = 0;
  virtual void StopSynchronisingWindows() = 0;
  virtual qixSettingsManager& GetSettings() = 0;
  // May be null (no terms then: texts use their keys).
  virtual qixLanguageManager* GetLanguage() = 0;
  virtual platform::window::WindowSystem& GetWindowSystem() = 0;
};

class qixvWindowView {
 public:
  virtual ~qixvWindowView() = default;

  // Life cycle: set up once the window exists, with its client size.
  virtual void Initialise(qixvWindow& /*window*/, int /*width*/, int /*height*/) {}
  // Draws one frame (also while the user moves or sizes the window).
  virtual void Render() {}
  virtual void OnResize(int /*width*/, int /*height*/) {}

  // Input. Points are client pixels; modifiers as qixvKeyTable.h.
  virtual void OnMouseMove(const qixPoint& /*point*/, int /*modifiers*/) {}
  // button 0 left, 1 right, 2 middle; passes the press on to the GUI.
  virtual void OnMouseButtonDown(int /*button*/, int /*modifiers*/) {}
  // key: the GUI's key identifier.
  virtual void OnKeyDown(int /*key*/, int /*modifiers*/) {}
  virtual void OnModifiersChanged(int /*modifiers*/) {}
  // Copies the next whole frame to the clipboard.
  virtual void RequestScreenshot() {}
  // code 0 to 11 (qixvKeyTable.h).
  virtual void OnAppCommand(int /*code*/) {}

  // Messages in the tab strip's message line; kind "error", "warning", "info".
  virtual void ShowError(const qixString& /*kind*/, const qixException& /*error*/) {}
  virtual void ShowMessage(const qixString& /*kind*/, const qixString& /*text*/) {}
  // Tells the tab strip whether the window is maximised.
  virtual void SetMaximized(bool /*maximized*/) {}

  // The GUI context; the Process* calls are made only when it exists.
  virtual bool HasContext() const { return false; }
  virtual void ProcessMouseButtonUp(int /*button*/, int /*modifiers*/) {}
  // delta: +120 per notch away from the user.
  virtual void ProcessMouseWheel(int /*delta*/, int /*modifiers*/) {}
  virtual void ProcessTextInput(char32_t /*character*/) {}
  virtual void ProcessKeyUp(int /*key*/, int /*modifiers*/) {}
  // The id of the GUI element at the client point, empty over none.
  virtual qixString GetElementIdAtPoint(float /*x*/, float /*y*/) { return {}; }

  // Gestures: the active document of the current tab shows an image.
  virtual bool HasImageDocument() { return false; }
  // To the current mouse tool; distance in pixels between the fingers.
  virtual void OnGestureZoom(const qixPoint& /*point*/, std::int32_t /*distance*/, bool /*begin*/) {}
  virtual void OnGestureRotate(const qixPoint& /*point*/, double /*degrees*/) {}
  // The file browser is visible and its document holds the point.
  virtual bool BrowserContainsPoint(const qixPoint& /*point*/) { return false; }
  // Scrolls the browser's "content" element by the pixels.
  virtual void ScrollBrowserContent(int /*dx*/, int /*dy*/) {}

  // Synchronisation: the current tab has a document.
  virtual bool HasDocuments() { return false; }

  // Files or server links dropped on the window at the client point.
  virtual void OnFilesDropped(const std::vector<qixString>& /*paths*/, const qixPoint& /*point*/) {}
  // The folder the file browser shows next after a drop.
  virtual void SetDropFolder(const qixString& /*folder*/) {}
};

// A top-level window of the viewer.
class qixvWindow {
 public:
  virtual ~qixvWindow() = default;
  virtual void Minimize() = 0;
  // all: close every window of the program; otherwise this one, through its
  // close request.
  virtual void Close(bool all) = 0;
  virtual qixvWindow* GetCurrentWindow() = 0;
  virtual qixvWindowApp& GetApp() = 0;
  // The stored rectangle, relative to the top-left corner of the window's
  // display (kept by SavePlacement).
  virtual qixRect GetRect() const = 0;
  // Moves and sizes the window (screen coordinates) and raises it; the
  // stored rectangle follows with the next placement save.
  virtual void SetRect(const qixRect& rect) = 0;
  // File dialogs modal to the window; each answers the empty path when
  // cancelled, as a window without dialogs always does. The title key may
  // hold translation terms. Save kinds: 0 image, 1 table, 2 annotation
  // file, 3 recording, 4 report (others: no filters). The open dialog lists
  // the given slide formats.
  virtual qixFilename SaveFileDialog(int /*kind*/, const qixString& /*titleKey*/, const qixString& /*defaultName*/,
                                     const qixString& /*defaultExtension*/)
  {
    return {};
  }
  virtual qixString OpenFileDialog(const qixString& /*titleKey*/,
                                   const std::vector<qixImageFormatListing>& /*formats*/)
  {
    return {};
  }
  virtual qixString FolderDialog(const qixString& /*titleKey*/, const qixString& /*initialFolder*/) { return {}; }
  virtual bool CanSyncAll() = 0;
  virtual bool IsSyncedAll() = 0;
  virtual void SyncAll() = 0;
  virtual void DesyncAll() = 0;
  virtual bool ToggleMaximize() = 0;
  virtual bool IsMaximized() const = 0;
  // Cursor types 0 to 7 (arrow, I-beam, size-all, cross, size W-E, N-S,
  // NW-SE, NE-SW); other values are only stored.
  virtual void SetCursor(int /*type*/) {}
  virtual void GrabFocus() {}
  virtual void ClearActive() {}
  // Writes the placement under "display" (0) or "display\config<n>".
  virtual void SavePlacement(int configuration) = 0;
  virtual bool IsUiEnabled() const { return true; }
  // The view the window shows.
  virtual qixvWindowView& GetView() = 0;
};
