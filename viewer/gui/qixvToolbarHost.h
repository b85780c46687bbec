#pragma once
// What the main toolbar (qixvToolbar) needs of the rest of its view: the
// tool manager, the favourite annotations and their shortcut menu, the GUI
// windows, the tab's and the windows' synchronisation, and the image
// document of the active pane with its focus and lens. The view hands the
// toolbar one host; every operation has a harmless default (nothing done,
// none answered), so a view can supply the parts that exist and the rest
// joins later.
//
// Documents are passed as the image document of the active pane
// (qixvDocument::GetImageDocument); the host turns them into its image
// document class. Main thread only.
#include "foundation/qixString.h"

#include <cstdint>
#include <vector>

namespace Rocket::Core {
class Element;
}
class qixvDocument;

// The tools a toolbar button chooses.
enum qixvToolbarTool : std::int32_t {
  qixvToolbarToolPointer = 0,
  qixvToolbarToolAnnotation = 1,
  qixvToolbarToolFavourite = 3,
};

// A tool change asked of the tool manager.
struct qixvToolbarToolRequest {
  std::int32_t tool = qixvToolbarToolPointer;
  // Tool 1: the shape drawn ("pointer", "freehand", "freehandline",
  // "circle", "rectangle", "ruler", "pin").
  qixString kind;
  // Tool 3: the button that chose the favourite and the favourite's number.
  qixString buttonId;
  std::int32_t favourite = -1;
  // A locked tool stays after one use.
  bool locked = false;
  bool operator==(const qixvToolbarToolRequest&) const = default;
};

// One favourite annotation: its number (its identity in the favourites
// list) and the text of its "qixviewstate" element.
struct qixvToolbarFavourite {
  std::int32_t number = 0;
  qixString xml;
};

class qixvToolbarHost {
 public:
  virtual ~qixvToolbarHost() = default;

  // ---- Tools -------------------------------------------------------------
  virtual void SetTool(const qixvToolbarToolRequest& /*request*/) {}
  // True while the current tool stays after use.
  virtual bool IsCurrentToolLocked() { return false; }

  // ---- Favourites --------------------------------------------------------
  // The favourites in list order.
  virtual std::vector<qixvToolbarFavourite> GetFavourites() { return {}; }
  // The menu of the favourites' keyboard shortcuts at the point (context
  // pixels), modal; its choices come back to the toolbar's OnMenuItem.
  virtual void ShowFavouriteShortcutMenu(std::int32_t /*x*/, std::int32_t /*y*/) {}
  // A "setfaveshortcut…" entry of that menu was chosen.
  virtual void OnFavouriteShortcutItem(const qixString& /*itemId*/) {}

  // ---- GUI windows -------------------------------------------------------
  // Shows the window of the name when hidden, hides it when shown.
  virtual void ToggleWindow(const qixString& /*name*/) {}

  // ---- Tab and synchronisation --------------------------------------------
  virtual bool HasCurrentTab() { return false; }
  // The active document of the current tab, or null.
  virtual qixvDocument* GetActiveDocument() { return nullptr; }
  // The current tab's active pane takes the keyboard focus.
  virtual void FocusActivePane() {}
  virtual bool TabCanSynchronise() { return false; }
  virtual bool TabHasSynchroniser() { return false; }
  virtual void StartTabSynchronising() {}
  virtual void StopTabSynchronising() {}
  virtual bool AreWindowsSynchronised() { return false; }
  virtual bool CanSynchroniseWindows() { return false; }
  virtual void SynchroniseWindows() {}
  virtual void DesynchroniseWindows() {}
  virtual bool IsViewBeingDestroyed() { return false; }

  // ---- The image document of the active pane -------------------------------
  // The number of focal planes of the document's image (1 for a flat one)
  // and the plane shown now.
  virtual std::int32_t GetFocalPlaneCount(qixvDocument* /*imageDocument*/) { return 1; }
  virtual std::int32_t GetFocusPlane(qixvDocument* /*imageDocument*/) { return 0; }
  // Steps the focal plane by the delta (+1 or -1).
  virtual void StepFocus(qixvDocument* /*imageDocument*/, std::int32_t /*delta*/) {}
  // Picks the sharpest plane at the centre of the view.
  virtual void FocusAtPoint(qixvDocument* /*imageDocument*/) {}
  // The guided review: at once with the current settings, or its settings
  // window first.
  virtual void OpenReviewSettings(qixvDocument* /*imageDocument*/, bool /*startAtOnce*/) {}
  // Writes the view's magnification into the lens button's text element
  // when it changed.
  virtual void UpdateLensText(qixvDocument* /*imageDocument*/, Rocket::Core::Element* /*text*/,
                              Rocket::Core::Element* /*button*/)
  {
  }
  // Writes the plane's depth into the focus button's text element.
  virtual void UpdateFocusText(qixvDocument* /*imageDocument*/, std::int32_t /*plane*/,
                               Rocket::Core::Element* /*text*/)
  {
  }
  // The lens menu at the point with the document's lens checked; its
  // choices ("lens…") come back to the toolbar's OnMenuItem.
  virtual void ShowLensMenu(qixvDocument* /*imageDocument*/, std::int32_t /*x*/, std::int32_t /*y*/) {}
  virtual void ApplyLensItem(qixvDocument* /*imageDocument*/, const qixString& /*itemId*/) {}

 protected:
  qixvToolbarHost() = default;
  qixvToolbarHost(const qixvToolbarHost&) = default;
  qixvToolbarHost& operator=(const qixvToolbarHost&) = default;
};
