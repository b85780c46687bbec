#pragma once
// qixvBrowser: the slide browser window (document "browse"), one per view,
// made by the view's window set. It lists the home page, local and network
// folders, slide-server collections and searches, each on a background job
// (qixvBrowserJob), and opens slides in the view through its host.
//
// Locations: the empty text (or exactly "/Volumes") is the home page;
// "search?..." a search of its "in" location; a supported URL a slide-server
// collection; anything else a folder. BrowseTo with push truncates the
// history after the current entry and appends; Back and Forward move in it
// and remember how many entries the page had and which was focused, so
// that returning to an unchanged page focuses the same entry again.
//
// Failures: a listing that fails shows its error in the view's message
// line and returns home (first history entry) or back; an empty listing
// warns "[BrowseFailedToOpenPath|...]" and returns to the previous location
// without a new history entry. Exceptions of choosing a provider (the
// connection manager, a URL that does not parse) pass to the caller of
// BrowseTo; the start-up browse ignores them.
//
// The location stored under "windows\browse"/"path" and the locations that
// reach the log lose their credentials (MaskLocation).
//
// Threads: main thread only, but for SetPendingPath (any thread; the path
// is kept under its own lock and browsed by the next Update of a visible
// browser).
#include "foundation/qixCriticalSection.h"
#include "foundation/qixException.h"
#include "foundation/qixSettingsManager.h"
#include "foundation/qixTimer.h"
#include "viewer/browser/qixvBrowserDesign.h"
#include "viewer/browser/qixvBrowserJob.h"
#include "viewer/browser/qixvBrowserSearchQuery.h"
#include "viewer/browser/qixvBrowserToolbar.h"
#include "viewer/browser/qixvDragSelection.h"
#include "viewer/browser/qixvHomePageProviders.h"
#include "viewer/gui/qixvFilterBox.h"
#include "viewer/gui/qixvGuiWindow.h"
#include "viewer/gui/qixvOpening.h"
#include "viewer/gui/qixvInputBox.h"

#include <functional>
#include <list>
#include <memory>
#include <vector>

class qixServeConnection;
class qixServeConnectionManager;
class qixUrl;
class qixvThumbnailLoader;

// What the browser needs of its view. The view's own operations of the
// same names serve it.
class qixvBrowserHost {
 public:
  virtual ~qixvBrowserHost() = default;
  // The tab strip's message line.
  virtual void ShowMessage(const qixString& kind, const qixString& text) = 0;
  virtual void ShowError(const qixString& kind, const qixException& error) = 0;
  // The view's URL queue with a target (-3: a browser job).
  virtual bool ScheduleUrlAt(const qixString& url, std::int32_t target) = 0;
  virtual qixServeConnectionManager* GetServeConnections() = 0;
  // The toolbar's go-to-location window with the text selected.
  virtual void ShowGoToUrl(const qixString& /*location*/) {}
  // The open-file dialog over the registered slide formats; empty when
  // cancelled.
  virtual qixString ChooseSlideFile(const qixString& /*titleKey*/) { return {}; }
  // Opens the file in the active pane of the current tab.
  virtual bool OpenInActivePane(const qixString& /*path*/) { return false; }
  // The folder of the slide last opened before the browser was made; the
  // browser, once made, goes there as it would have when told at once.
  virtual qixString GetBrowserPendingFolder() const { return {}; }
  // The account menu of the location's slide server at the point (pixels),
  // its choices told to the listener. The menu is made into the caller's
  // holder on first use (in the context) and kept there, so it lives no
  // longer than the listener that holds it.
  virtual void ShowAccountMenu(std::unique_ptr<qixvMenu>& /*menu*/, qixvMenuListener* /*listener*/,
                               Rocket::Core::Context* /*context*/, std::int32_t /*x*/, std::int32_t /*y*/,
                               const qixString& /*location*/)
  {
  }

 protected:
  qixvBrowserHost() = default;
  qixvBrowserHost(const qixvBrowserHost&) = default;
  qixvBrowserHost& operator=(const qixvBrowserHost&) = default;
};

struct qixvBrowserHistoryEntry {
  qixString Path;
  std::int32_t EntryCount = -1;
  std::int32_t FocusIndex = -1;
};

// The location with the values of "auth", "sessionid", "username",
// "password" and "otp" (names in any case) replaced by "***".
qixString MaskLocation(const qixString& location);
// The warning for a location that lists nothing, as a translation token: the
// folder ("[BrowseFailedToOpenPath|...]"), or for a search its words and
// the decoded location searched ("[BrowseSearchFoundNothing|words|in]").
qixString NothingToShowMessage(const qixString& location);

class qixvBrowser final : public qixvGuiWindow,
                          public qixvInputBoxListener,
                          public qixSettingsChangeListener,
                          public qixvCustomWindowFilter,
                          public qixvMenuListener {
 public:
  // The host may be null (no messages), and so may the opening (nothing
  // opens); both are borrowed.
  qixvBrowser(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages, qixvBrowserHost* host,
              qixvOpening* opening);
  ~qixvBrowser() override;

  qixString GetName() const override { return "browse"; }
  void BuildContent() override;
  void Update(qixvRenderDevice& device) override;
  void Show(int mode, bool store, bool modal) override;
  using qixvGuiWindow::Show;
  void ProcessEvent(Rocket::Core::Event& event) override;
  void OnSettingVariantChanged(int id, const qixVariant& value) override;
  bool ApplyFilter(const qixString& text) override;
  void OnInputBoxResult(const qixString& text, bool isOk, const qixString& action) override;
  // The entry menu's choices.
  void OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t button, Rocket::Core::Element* target,
                  Rocket::Core::Element* current) override;

  // What the window set wires: the input box for renaming favourites, and
  // the extensions of the file types named in "filetypes" (default: the
  // names themselves).
  void SetInputBoxSource(std::function<qixvInputBox*()> source) { m_inputBox = std::move(source); }
  void SetFileTypeExpander(std::function<std::vector<qixString>(const std::vector<qixString>&)> expand)
  {
    m_expandFileTypes = std::move(expand);
  }
  // The thumbnail loader (default: the one of the window's UI context).
  void SetThumbnailLoader(qixvThumbnailLoader* loader) { m_loaderOverride = loader; }
  qixvThumbnailLoader* GetThumbnailLoader() const;

  // ---- Navigation (qixvBrowserNavigation.cpp) ----------------------------
  void BrowseTo(const qixString& location, bool push);
  void SetCurrentPath(const qixvBrowserHistoryEntry& entry, bool push);
  void Back();
  void Forward();
  void Up();
  void GoHome();
  void Refresh(bool rebrowse);
  // The current listing made again (rebrowse true) or only shown again.
  void Reload(bool rebrowse) { Refresh(rebrowse); }
  void Search(const qixvBrowserSearchQuery& query);
  bool CanGoBack() const;
  bool CanGoForward() const;
  // Browses the URL unless a request with a higher number was handled.
  void BrowseUrl(const qixUrl& url, std::int32_t sequence);
  // Follows a slide opened elsewhere (setting "loadparent"); any thread.
  void SetPendingPath(const qixString& folder);
  std::unique_ptr<qixvBrowserProvider> CreateProvider(const qixString& location,
                                                       std::shared_ptr<qixServeConnection>& connection);
  bool StartJob(bool rebrowse, std::int32_t restoreCount, std::int32_t restoreIndex);
  void ShowResults();
  void SortEntries();
  void ClearHistory();
  void StepBack();
  static bool CompareEntriesAscending(const qixvBrowserEntry& a, const qixvBrowserEntry& b);
  static bool CompareEntriesDescending(const qixvBrowserEntry& a, const qixvBrowserEntry& b);
  static bool CompareDrives(const qixvBrowserEntry& a, const qixvBrowserEntry& b);
  // The metadata column the entries are sorted by ("default", "name" or a
  // column key); one for the program.
  static qixString SortColumn;

  // ---- Opening (qixvBrowserOpening.cpp) ----------------------------------
  void OpenPath(const qixString& path);
  // Several paths open as one case at once; a single folder is listed on a
  // job first and its slides of the listed types open as one case when it
  // is done (the next Update; FinishCaseView). A failed listing shows its
  // error; a folder without slides opens nothing.
  void OpenPaths(const std::vector<qixString>& paths);
  void FinishCaseView();
  bool IsCaseViewPending() const { return m_caseJob != nullptr; }
  qixString JoinOpenablePaths(const std::vector<qixString>& paths, bool keepAll) const;
  bool IsAdjacentSlide(const qixString& shown, const qixString& opened, bool& isNext) const;
  void OpenAdjacentSlide(const qixString& path, bool next);
  // Opens a slide entry by its click (hides the browser with "autoclose").
  void OpenEntry(const qixString& entryId);
  void RenameFavourite(const qixString& path);
  void DeleteFavourite(const qixString& path);

  // ---- Selection (qixvBrowserSelection.cpp) -------------------------------
  // Check boxes are the master record: Checked holds the checked boxes in
  // the order they were checked; the selected paths and entries are rebuilt
  // from it. Folder boxes are disabled and never checked.
  void OnEntryClick(Rocket::Core::Event& event);
  void ToggleEntry(Rocket::Core::Element* box, bool shift, bool fromBox);
  void SetEntryChecked(Rocket::Core::Element* element, bool check, bool onlyIfDifferent);
  void SetEntryRange(Rocket::Core::Element* a, Rocket::Core::Element* b, bool check);
  void UncheckAll();
  void CheckAll();
  void UpdateSelectedPaths();
  void ClearSelection();
  // Prepares the selection for the entry menu and the case view: a click
  // on an unchecked entry makes it the only one.
  void CollectSelection(Rocket::Core::Event* event);
  // The checked slides in checking order (what a drag of entries opens).
  std::vector<qixString> GetCheckedPaths() const;
  qixString GetEntryPath(Rocket::Core::Element* box, bool& isFolder) const;
  bool CanOpenSelection() const;
  std::int32_t EntriesPerRow();
  void MoveUp();
  void MoveDown();
  void MovePrevious();
  void MoveNext();
  // Unchecks a multiple selection and checks the entry `next` names (from
  // the focused entry and the count; -1 or the focused one: no move), or the
  // first entry when none is focused.
  void MoveFocusWith(const std::function<std::int32_t(std::int32_t, std::int32_t)>& next);
  void CreateDragArea(Rocket::Core::Element* content);
  // The entry element of a check box (its row in the details design).
  Rocket::Core::Element* EntryOfBox(Rocket::Core::Element* box) const;
  qixString EntryIdOfBox(Rocket::Core::Element* box) const;
  const std::vector<Rocket::Core::Element*>& GetChecked() const { return m_checked; }
  const std::vector<qixString>& GetSelectedPaths() const { return m_selectedPaths; }
  const std::vector<Rocket::Core::Element*>& GetSelectedEntries() const { return m_selectedEntries; }
  bool SelectionHasFolder() const { return m_hasFolder; }
  bool SelectionHasFile() const { return m_hasFile; }
  qixvDragSelection& GetDragSelection() { return m_dragSelection; }
  // The clock of the double-click filter (tests move it by hand).
  void SetClickClock(const qixTimer::Clock& clock) { m_clickTimer = qixTimer(clock); }
  // The entry menu at a context position for the current selection.
  void ShowEntryMenu(std::int32_t x, std::int32_t y);

  // ---- For the designs ---------------------------------------------------
  void AddEntryBinding(Rocket::Core::Element* element, const qixString& event);
  // The element leaves the page: its bindings go.
  void ReleaseEntryElement(Rocket::Core::Element* element);
  void RebuildCheckBoxes();
  char GetThumbnailKeyChar() const { return m_thumbnailKeyChar; }

  // ---- Toolbar and menus ---------------------------------------------------
  qixvBrowserToolbar& GetToolbar() { return *m_toolbar; }
  qixvFileMenu& GetFileMenu() { return *m_fileMenu; }
  qixvBrowserHost* GetHost() const { return m_host; }
  // The next listing counts as the first one (its sign-in is asked for).
  void SetFirstBrowse() { m_firstBrowse = true; }
  // Shows or hides the search form "searchPopup". Shown, it offers the
  // sort menu's metadata columns as scopes beside "everywhere", "name" and
  // "annotations", and its words box has the focus with its text
  // selected. Its button, Return or the keypad's Enter hide it and search
  // the current location (SearchFromForm); Escape only hides it; every
  // listing the browser starts hides it.
  void ToggleSearchForm();
  void ShowSearchForm();
  void HideSearchForm();
  bool IsSearchFormShown() const;
  // The form's query: the words, Like when "searchLike" (exact words) is
  // not ticked, And when "searchAnd" is, the chosen scope.
  qixvBrowserSearchQuery ReadSearchForm() const;
  void SearchFromForm();

  // ---- State ---------------------------------------------------------------
  const qixString& GetCurrentPath() const { return m_currentPath; }
  const qixString& GetParentPath() const { return m_parentPath; }
  const qixString& GetTitle() const { return m_title; }
  const std::list<qixvBrowserHistoryEntry>& GetHistory() const { return m_history; }
  // The index of the current history entry; -1 when the history is empty.
  std::int32_t GetHistoryIndex() const;
  const qixvBrowserGroups& GetEntries() const { return m_entries; }
  const std::vector<Rocket::Core::Element*>& GetCheckBoxes() const { return m_checkBoxes; }
  // The focused check box's index, -1 for none; focusing one checks it.
  std::int32_t GetFocusedIndex() const { return m_focused; }
  void FocusEntry(std::int32_t index);
  qixvBrowserDesign* GetDesign() const { return m_design.get(); }
  Rocket::Core::Element* GetEntryContainer() const { return m_entryContainer; }
  Rocket::Core::Element* GetPromptElement() const { return m_promptElement; }
  bool IsLoading() const { return m_jobs.GetCurrentProvider() != nullptr; }
  const std::vector<qixString>& GetFileTypes() const { return m_fileTypes; }
  qixvBrowserFavourites& GetFavourites() { return m_favourites; }
  std::int32_t GetUrlSequence() const { return m_urlSequence; }
  qixString GetPendingPath() const;
  // Shown and still working: a listing, entries to build, a case view, or
  // thumbnails and metadata on their way (the view draws frames meanwhile).
  bool IsBusy() const;

 private:
  Rocket::Core::Element* SearchFormElement(const char* id) const;
  // The entry bindings and the page's element pointers forget the element
  // too.
  void OnElementReleased(Rocket::Core::Element* element) override;
  qixVariant Setting(int id, const qixVariant& fallback);
  std::vector<qixString> ExpandFileTypes(const qixString& list) const;
  void ReplaceDesign();
  void StoreLocation();
  void RemovePrompt();
  void ShowPrompt();
  void ShowLoading();
  void ReleaseCurrentJob();
  qixvBrowserHistoryEntry* CurrentHistoryEntry();
  void NoteFocus();
  void OnKeyDown(int modifiers, int key);
  // The page's elements are about to go: no box is kept.
  void ForgetSelection();
  // Return: the selected slides, else the focused entry.
  void OpenSelection();
  // The drag clone of an entry becomes the counter of the checked entries.
  void MakeCounterClone();

  qixvBrowserHost* m_host;
  // Where the entries opened go (the view's one way of opening).
  qixvOpening* m_opening;
  std::unique_ptr<qixvBrowserToolbar> m_toolbar;
  std::unique_ptr<qixvFileMenu> m_fileMenu;
  qixvEventBindingList m_entryBindings;
  std::list<qixvBrowserHistoryEntry> m_history;
  std::list<qixvBrowserHistoryEntry>::iterator m_historyCurrent = m_history.end();
  bool m_startupPending = true;
  qixString m_promptUrl;
  qixString m_promptTitle;
  Rocket::Core::Element* m_promptElement = nullptr;
  Rocket::Core::Element* m_loadingElement = nullptr;
  qixvBrowserSearchQuery m_searchQuery;
  std::int32_t m_urlSequence = 0;
  qixString m_currentPath;
  qixString m_previousPath;
  qixString m_title;
  qixString m_parentPath;
  qixString m_userName;
  bool m_firstBrowse = true;
  qixvBrowserFavourites m_favourites;
  qixString m_renamePath;
  qixString m_thumbnailType;
  std::vector<Rocket::Core::Element*> m_checkBoxes;
  std::int32_t m_focused = -1;
  std::vector<qixString> m_fileTypes;
  qixvBrowserGroups m_entries;
  qixvBrowserJobList m_jobs;
  std::unique_ptr<qixvBrowserJob> m_caseJob;
  std::int32_t m_restoreCount = -1;
  std::int32_t m_restoreIndex = -1;
  std::unique_ptr<qixvBrowserDesign> m_design;
  qixvFilterBox m_filterBox;
  qixString m_pendingPath;
  mutable qixCriticalSection m_pendingLock;
  std::vector<Rocket::Core::Element*> m_checked;
  std::vector<qixString> m_selectedPaths;
  std::vector<Rocket::Core::Element*> m_selectedEntries;
  bool m_hasFolder = false;
  bool m_hasFile = false;
  Rocket::Core::Element* m_anchor = nullptr;
  Rocket::Core::Element* m_rangeEnd = nullptr;
  bool m_rangeActive = false;
  Rocket::Core::Element* m_dragArea = nullptr;
  qixvDragSelection m_dragSelection;
  qixTimer m_clickTimer;
  qixString m_lastClickId;
  std::int32_t m_lastClickButton = -5;
  bool m_neighbourGuard = false;
  Rocket::Core::Element* m_entryContainer = nullptr;
  char m_thumbnailKeyChar = '0';
  qixvThumbnailLoader* m_loaderOverride = nullptr;
  std::function<qixvInputBox*()> m_inputBox;
  std::function<std::vector<qixString>(const std::vector<qixString>&)> m_expandFileTypes;
};
