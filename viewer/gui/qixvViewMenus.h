#pragma once
// The small menus that switch parts of the image view on and off or act on
// synchronisation. Each makes its entries once (no listening on shortcut
// keys or icons) and shows or hides them by the state flags its owner set
// before showing it; the owner carries out the choice, mostly by writing a
// viewer setting:
//   qixvShowHideMenu   the show/hide sub-menu of the pointer tool's annotate
//                      menu: "show…"/"hide…" write settings 72 (annotation),
//                      70 (map), 0 (scalebar), 74 (magnifier), 53 (widgets),
//                      3 (grid), 73 (syncpoints) as true/false, and 60
//                      (imagetitle) and 8 (label) as 1/2;
//   qixvSyncMenu       the main toolbar's sync button: "sync" this tab,
//                      "syncall" every window;
//   qixvSyncPointMenu  a sync point: "hidesyncpoints" (setting 73 false),
//                      "resetsyncpoints";
//   qixvTitleTagMenu   an image title tag: "hidetitle", "showtitle",
//                      "nevershowtitle" (setting 60 = 2, 1, 0),
//                      "showcaselabels" (setting 89 negated, as 1 or 0),
//                      "showseparatecaseviewlabel" (90 true, 91 false).
// Main thread only.
#include "foundation/qixVariant.h"
#include "viewer/gui/qixvMenu.h"

class qixSettingsManager;
class qixvDocument;

// The viewer settings these menus read and their owners write.
namespace qixvViewSetting {
constexpr int kScaleBar = 0;       // "scalebar"/"show", bool
constexpr int kGrid = 3;           // "grid"/"show", bool
constexpr int kLabel = 8;          // "label"/"show", 0 never, 1 shown, 2 hidden
constexpr int kWidgets = 53;       // "widgets"/"show", bool
constexpr int kTitle = 60;         // "titetag"/"show", 0 never, 1 shown, 2 hidden
constexpr int kMap = 70;           // "map"/"show", bool
constexpr int kAnnotations = 72;   // "annotations"/"show", bool
constexpr int kSyncPoints = 73;    // "syncpoints"/"show", bool
constexpr int kMagnifier = 74;     // "magnifier"/"show", bool
constexpr int kCaseLabels = 89;    // "widgets"/"showcaselabels", bool
constexpr int kSeparateCaseLabel = 90;  // "widgets"/"showseparatecaseviewlabel", bool
constexpr int kSeparateCaseTitles = 91;  // "widgets"/"showseparatecaseviewtitle", bool
}  // namespace qixvViewSetting

// What a show/hide choice writes: the setting and its value, or id -1 for
// an entry that writes none. Shared by the owners of the menu.
struct qixvShowHideChoice {
  int setting = -1;
  qixVariant value;
};
qixvShowHideChoice ShowHideChoice(const qixString& id);

class qixvShowHideMenu final : public qixvMenu {
 public:
  explicit qixvShowHideMenu(qixvMenuListener* listener) : qixvMenu(listener) {}

  // The flags from the settings; syncPointsAvailable when the document's
  // view position takes part in a synchronisation. A null document has
  // none.
  void SetState(qixvDocument* document, qixSettingsManager& settings);
  void BuildItems() override;

  bool annotationsShown = false;
  bool mapShown = false;
  bool gridShown = false;
  bool scaleBarShown = false;
  bool magnifierShown = false;
  bool labelShown = false;
  bool titleShown = false;
  bool widgetsShown = false;
  bool syncPointsAvailable = false;
  bool syncPointsShown = false;

 private:
  bool m_built = false;
};

class qixvSyncMenu final : public qixvMenu {
 public:
  explicit qixvSyncMenu(qixvMenuListener* listener) : qixvMenu(listener) {}

  // Both entries offered, then Show at the point, modal.
  void ShowAt(std::int32_t x, std::int32_t y);
  void BuildItems() override;

  bool syncShown = false;
  bool syncAllShown = false;

 private:
  bool m_built = false;
};

class qixvSyncPointMenu final : public qixvMenu {
 public:
  explicit qixvSyncPointMenu(qixvMenuListener* listener) : qixvMenu(listener) {}
  void BuildItems() override;

 private:
  bool m_built = false;
};

class qixvTitleTagMenu final : public qixvMenu {
 public:
  explicit qixvTitleTagMenu(qixvMenuListener* listener) : qixvMenu(listener) {}

  // The title tag's refresh: case labels (setting 89, for a case view) and
  // separate titles (setting 91); the entries are made again at the next
  // showing.
  void RefreshFromSettings(qixSettingsManager& settings);
  // A right click on the tag: titleShown from setting 60, then Show at the
  // point, modal.
  void ShowAt(std::int32_t x, std::int32_t y, qixSettingsManager& settings);
  // Makes the entries when not built (by the flags at that moment), then
  // shows or hides the title entries.
  void BuildItems() override;
  // The entries are made again at the next showing.
  void Invalidate() { m_built = false; }

  bool titleShown = false;
  bool isCaseView = false;
  bool caseLabelsShown = false;
  bool separateCaseTitles = false;

 private:
  bool m_built = false;
};
