#pragma once
// qixvWindowSet: the GUI windows and documents of one view, in the order
// they were added; the set owns them.
//
// The fixed windows are made by CreateAll from the rows of FixedWindowRows
// (sign-in, settings, browser, image controls, annotation list and details,
// information, slide image, help, about, go-to-URL, input box, export,
// progress, annotation export, conference, message box, count tracker,
// review settings, report export, TMA, in that order); a window whose class
// is not part of the program yet has no row, and its member stays none.
//
// A view's start makes only some of them (CreateAtStart): the sign-in, the
// image controls (they set the shown slide's colours from the store), the
// count tracker (the counter tool reports to it) and the conference window
// (it follows a conference that a link starts), and every window the store
// says was open. The others wait: each is made when it is first asked
// for (Find, Get, ShowByName, the host's FindWindow), all of them when the
// list is asked for (GetWindows) or by MakeDeferred, and one a frame by
// MakeNextDeferred, which the view calls in frames with nothing else to
// draw. A waiting window is not visible and
// has no document; made, it takes the current document and its place in
// the list, so the list's order is the rows' order whatever the order of
// making.
// Three more ("counttrackercolumneditor", "tip", "annosize") are made on
// first use through GetOnFirstUse (GetTipWindow, GetAnnotationSizeWindow).
//
// Finding a window by name (ShowByName): the first addressable window whose
// name equals the text (without case), else the first whose name begins the
// text, so "browser" finds "browse" while "counttrackercolumneditor" still
// finds the column editor. Documents that are not GUI windows are skipped.
//
// Main thread only; everything lives in the view's UI context.
#include "foundation/qixString.h"
#include "viewer/browser/qixvBrowser.h"
#include "viewer/gui/qixvDocumentWindow.h"
#include "viewer/gui/qixvUiView.h"

#include <functional>
#include <memory>
#include <vector>

namespace Rocket::Core {
class Context;
}
class qixLanguageManager;
class qixSettingsManager;
class qixvDocument;
class qixvGuiDocument;
class qixvGuiWindow;
class qixvRenderDevice;
class qixvUiView;
class qixvAnnotationSizeWindow;
class qixvTip;
class qixvWindowSet;
class qixvOpening;
class qixvUrlOpenTarget;
class qixvWindowSetHost;
class qixServeConnection;

class qixvSettings;
class qixvSignIn;
class qixvAnnotationList;
class qixvAnnotationDetails;
class qixvInfo;
class qixvSlideImage;
class qixvHelp;
class qixvAbout;
class qixvImageControls;
class qixvGoToUrl;
class qixvInputBox;
class qixvProgress;
class qixvExportAnnotations;
class qixvMessageBox;
class qixvCountTracker;
class qixvReviewSettings;
class qixvExportReport;
class qixvConferenceWindow;
class qixvTma;
class qixvExport;

// The name of each window of the set by its class: the rows' names, which
// the typed look-ups (qixvWindowSet::Get) go by.
template <class Window>
struct qixvWindowName;
template <>
struct qixvWindowName<qixvSettings> {
  static constexpr const char* kName = "settings";
};
template <>
struct qixvWindowName<qixvSignIn> {
  static constexpr const char* kName = "signin";
};
template <>
struct qixvWindowName<qixvBrowser> {
  static constexpr const char* kName = "browse";
};
template <>
struct qixvWindowName<qixvAnnotationList> {
  static constexpr const char* kName = "annotationlist";
};
template <>
struct qixvWindowName<qixvAnnotationDetails> {
  static constexpr const char* kName = "annotationdetails";
};
template <>
struct qixvWindowName<qixvInfo> {
  static constexpr const char* kName = "info";
};
template <>
struct qixvWindowName<qixvSlideImage> {
  static constexpr const char* kName = "slideimage";
};
template <>
struct qixvWindowName<qixvHelp> {
  static constexpr const char* kName = "help";
};
template <>
struct qixvWindowName<qixvAbout> {
  static constexpr const char* kName = "about";
};
template <>
struct qixvWindowName<qixvImageControls> {
  static constexpr const char* kName = "imagecontrols";
};
template <>
struct qixvWindowName<qixvGoToUrl> {
  static constexpr const char* kName = "gotourl";
};
template <>
struct qixvWindowName<qixvInputBox> {
  static constexpr const char* kName = "inputbox";
};
template <>
struct qixvWindowName<qixvProgress> {
  static constexpr const char* kName = "progress";
};
template <>
struct qixvWindowName<qixvExportAnnotations> {
  static constexpr const char* kName = "exportannotations";
};
template <>
struct qixvWindowName<qixvMessageBox> {
  static constexpr const char* kName = "messagebox";
};
template <>
struct qixvWindowName<qixvCountTracker> {
  static constexpr const char* kName = "counttracker";
};
template <>
struct qixvWindowName<qixvReviewSettings> {
  static constexpr const char* kName = "reviewsettings";
};
template <>
struct qixvWindowName<qixvExportReport> {
  static constexpr const char* kName = "exportreport";
};
template <>
struct qixvWindowName<qixvConferenceWindow> {
  static constexpr const char* kName = "conference";
};
template <>
struct qixvWindowName<qixvTma> {
  static constexpr const char* kName = "tma";
};
template <>
struct qixvWindowName<qixvExport> {
  static constexpr const char* kName = "export";
};
template <>
struct qixvWindowName<qixvTip> {
  static constexpr const char* kName = "tip";
};

// Makes one window of the set for the view (not yet loaded).
using qixvWindowFactory = std::function<std::unique_ptr<qixvGuiDocument>(
    qixvWindowSet& set, qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages)>;

struct qixvWindowRow {
  qixString name;
  qixvWindowFactory make;
};

// The fixed windows of every view, in creation order.
std::vector<qixvWindowRow> FixedWindowRows();

// With a host (SetHost) the windows are given the host as their view: it
// answers what they ask of their view (qixvWindowSetHost). Without one the
// windows are given the view the set was made with.
class qixvWindowSet final {
 public:
  // The managers are borrowed; without a language manager no window can be
  // made and the set stays empty.
  qixvWindowSet(qixSettingsManager& settings, qixLanguageManager* languages);
  ~qixvWindowSet();
  qixvWindowSet(const qixvWindowSet&) = delete;
  qixvWindowSet& operator=(const qixvWindowSet&) = delete;

  // Makes and adds each row's window in order. A window whose load throws
  // is destroyed and the exception passes on; the windows added before it
  // stay. Then the "signin" window comes to the front of the context.
  void CreateAll(qixvUiView* view, Rocket::Core::Context* context, const std::vector<qixvWindowRow>& rows);
  void CreateAll(qixvUiView* view, Rocket::Core::Context* context) { CreateAll(view, context, FixedWindowRows()); }
  // Makes the rows named in `now` and those whose window the store says
  // was visible; the others wait (see above). The sign-in window comes to
  // the front as in CreateAll when it is made here.
  void CreateAtStart(qixvUiView* view, Rocket::Core::Context* context, const std::vector<qixvWindowRow>& rows,
                     const std::vector<qixString>& now);
  void CreateAtStart(qixvUiView* view, Rocket::Core::Context* context);
  // Whether some rows wait; makes them all, in order (a window whose load
  // throws is logged and left out).
  bool HasDeferred() const { return !m_deferred.empty(); }
  void MakeDeferred() const;
  // Makes the first waiting row alone: the view makes one a frame, so that
  // no single frame holds them all up.
  void MakeNextDeferred() const;
  // Loads the window into the set's context and appends it; the set owns it
  // from then on. A load that throws destroys the window and passes on.
  qixvGuiDocument* Add(std::unique_ptr<qixvGuiDocument> window);
  // Mode 0 hides, 1 shows, 2 toggles, storing the state, not modal. The
  // window's visible state afterwards; false when nothing matched.
  bool ShowByName(const qixString& name, int mode);
  // The window or document of that exact name (without case), or none; a
  // waiting row of that name is made first.
  qixvGuiDocument* Find(const qixString& name) const;
  // The same among the windows made so far: a waiting row stays waiting.
  qixvGuiDocument* FindMade(const qixString& name) const;
  // The window of that class (by its name, qixvWindowName), as Find and
  // FindMade find it; none when it is missing or of another class.
  template <class Window>
  Window* Get() const
  {
    return dynamic_cast<Window*>(Find(qixvWindowName<Window>::kName));
  }
  template <class Window>
  Window* GetMade() const
  {
    return dynamic_cast<Window*>(FindMade(qixvWindowName<Window>::kName));
  }
  // Whether the named window exists and is visible.
  bool IsVisible(const qixString& name) const;
  // The named window, made with `make` and added at the first call.
  qixvGuiDocument* GetOnFirstUse(const qixString& name, const qixvWindowFactory& make);
  // The tips document, made at the first call; none without a language
  // manager or when its load failed (logged).
  qixvTip* GetTipWindow();
  // The annotation size window (automatic height), made at the first call
  // likewise.
  qixvAnnotationSizeWindow* GetAnnotationSizeWindow();
  // Where the tips document gives the focus back when it closes (set on
  // the tips document when it is made).
  void SetTipFocusReturn(std::function<void()> focusReturn) { m_tipFocusReturn = std::move(focusReturn); }
  // Where the browser and the go-to-URL window open slides (borrowed; set
  // before the windows are made; none: they open nothing).
  void SetOpening(qixvOpening* opening, qixvUrlOpenTarget* target)
  {
    m_opening = opening;
    m_openTarget = target;
  }
  qixvOpening* GetOpening() const { return m_opening; }
  qixvUrlOpenTarget* GetOpenTarget() const { return m_openTarget; }

  // The active document, handed to every member that shows a document's
  // data (qixvDocumentWindow), then kept.
  void SetCurrentDocument(qixvDocument* document);
  // The slide shown inside the current document (a conference's) is about
  // to go while the document stays: the windows that show the slide are
  // given none while it still exists; the conference window, which shows
  // the conference itself, keeps it. SetCurrentDocument hands the new one.
  void ReleaseShownSlide();
  qixvDocument* GetCurrentDocument() const { return m_currentDocument; }

  // Per frame, in list order.
  void Update(qixvRenderDevice& device);
  // Fits every window to a new view size.
  void Layout();
  // For a captured frame: every document hidden; afterwards each shown
  // (without focus) or hidden as its visible state says.
  void HideForCapture();
  void RestoreAfterCapture();

  // Destroys every window in list order; every member is none afterwards.
  void Clear();

  // Every window, the waiting ones made first.
  const std::vector<std::unique_ptr<qixvGuiDocument>>& GetWindows() const
  {
    MakeDeferred();
    return m_windows;
  }
  Rocket::Core::Context* GetContext() const { return m_context; }
  qixvUiView* GetView() const { return m_view; }

  // What the windows ask of their view (borrowed; set before the windows
  // are made). None: the windows are given the set's view.
  void SetHost(qixvWindowSetHost* host) { m_host = host; }
  qixvWindowSetHost* GetHost() const { return m_host; }
  // The browser window, made now if it still waits; none without one.
  qixvBrowser* GetBrowser() const;
  // The browser if it has been made (making it takes a while).
  qixvBrowser* GetMadeBrowser() const;
  // The render pass's sign-in prompt: the sign-in window for the first
  // connection that asks for a sign-in and was not cancelled, unless the
  // window is shown already.
  void PromptForSignIn();
  // The sign-in window for a connection (null: nothing).
  void ShowSignIn(const std::shared_ptr<qixServeConnection>& connection);

 private:
  struct Deferred {
    std::size_t rank;
    qixvWindowRow row;
  };
  // Loads a window into the list before the first of a later rank.
  qixvGuiDocument* Insert(std::unique_ptr<qixvGuiDocument> window, std::size_t rank) const;
  // Makes the waiting row at that index of m_deferred; none when its load
  // failed (logged).
  qixvGuiDocument* MakeDeferredAt(std::size_t index) const;
  // The windows made so far: what a pass over them visits, though a window
  // may make another on the way.
  std::vector<qixvGuiDocument*> Made() const;

  qixSettingsManager& m_settings;
  qixLanguageManager* m_languages;
  // The view the windows are given.
  qixvUiView* WindowView();

  qixvUiView* m_view = nullptr;
  qixvWindowSetHost* m_host = nullptr;
  Rocket::Core::Context* m_context = nullptr;
  // Making a waiting window on request changes the list but not what the
  // set answers: those members change under the const finders.
  mutable std::vector<std::unique_ptr<qixvGuiDocument>> m_windows;
  // Each window's row number; windows added by Add come after every row.
  mutable std::vector<std::size_t> m_ranks;
  mutable std::vector<Deferred> m_deferred;
  qixvDocument* m_currentDocument = nullptr;
  std::function<void()> m_tipFocusReturn;
  qixvOpening* m_opening = nullptr;
  qixvUrlOpenTarget* m_openTarget = nullptr;
};
