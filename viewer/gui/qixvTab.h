#pragma once
// qixvTab: one page of a window: the document container of up to twelve
// panes with the tab's own rules: the active pane (whose document is the
// application's current document), layout changes, putting documents into
// panes and taking them out, swaps, pane highlighting, screenshot capture,
// the synchronisation of its panes, drag and drop onto panes and drop
// zones, and the forwarding of messages, file dialogs and screen exports
// to its view.
//
// The view reaches the tab through the container's frame (Render,
// RenderOverlays, RequestTiles) and the operations below; the tab reaches
// the view through qixvTabView.
//
// Map documents are recognised by their answer to GetImageDocument: a
// document that shows another document's image (neither itself nor none).
//
// Closing a tab: the view takes it out of its tab strip, calls CleanUp on
// the main thread (documents, pane elements, drop zones, quads and the
// synchroniser go there, and the view hears of it), and hands the emptied
// tab to its qixvTabDeletionThread, whose destructor call touches nothing
// of the GUI or the view. A tab destroyed without CleanUp runs it from its
// destructor, on the destroying thread, which must then be the main thread.
//
// Main thread only (but the destructor after CleanUp).
#include "foundation/qixThread.h"
#include "viewer/documents/qixvDocumentContainer.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class qixImage;
class qixServeStandardConnection;
class qixvOpening;
enum class qixvOpenWay;
class qixvNavigator;

// What a tab needs of its view. The defaults do nothing and answer none.
class qixvTabView {
 public:
  virtual ~qixvTabView() = default;

  // The tab strip's message line (kinds "error", "warning", "info").
  virtual void ShowMessage(const qixString& kind, const qixString& text) = 0;
  // The exception's text in the user's language in the message line.
  virtual void ShowError(const qixString& kind, const qixException& e) = 0;
  virtual qixvDocumentReferences* GetToolManager() { return nullptr; }
  // What the tab strip and the toolbar take of the view, and the insets
  // the documents are given.
  virtual qixvPaneBars GetBars() { return {}; }
  virtual qixvInsets GetInsets() { return {}; }
  // A picture of the view into the file (asking for a name when empty).
  virtual bool ExportScreen(const qixString& /*file*/, const qixvRect& /*rect*/) { return false; }
  // The window's file dialog (file kinds: qixvFileKind), false when
  // cancelled.
  virtual bool ShowFileDialog(qixString& /*result*/, std::int32_t /*kind*/, const qixString& /*titleKey*/,
                              const qixString& /*initialName*/, const qixString& /*defaultExtension*/)
  {
    return false;
  }
  // The view's URL queue (target 0) for a served slide's parent. Called
  // from loader threads too.
  virtual void ScheduleUrl(const qixString& url) = 0;
  // The view's one way of opening; none: the tab places dropped files and
  // browser entries into its panes itself.
  virtual qixvOpening* GetOpening() { return nullptr; }
  // A dragged element dropped on a pane at the pointer (view pixels).
  virtual void DropOnPane(Rocket::Core::Element* /*dragged*/, std::int32_t /*x*/, std::int32_t /*y*/,
                          std::int32_t /*pane*/)
  {
  }
  // A slide is opened over the old document of the active pane: the view
  // shows the tip about stepping between slides when the browser lists the
  // two side by side.
  virtual void OfferNeighbourTip(qixvDocument* /*old*/, const qixString& /*opened*/) {}
  // The paths ticked in the browser, for a "multipledrag" element.
  virtual std::vector<qixString> GetTickedPaths() { return {}; }

  // The application's current document, and making a document current.
  virtual qixvDocument* GetApplicationDocument() { return nullptr; }
  virtual void SetApplicationDocument(qixvDocument* /*document*/) {}
  // A document leaves its pane: it stops being current and the
  // application's listeners hear of it (event kind 1); the pointer tool is
  // selected; the image-controls and conference windows drop it; the graph
  // loader drops the graphs of its image.
  virtual void DocumentRemoved(qixvDocument* /*document*/) {}
  // The slide inside a pane's document (a conference's) goes while the
  // holder stays in its pane: the tools and the windows that show the
  // slide let it go now, while it still exists.
  virtual void InnerSlideGoing(qixvDocument* /*holder*/) {}
  // The application's listeners hear of a document event (kind 0 opened).
  virtual void NotifyDocument(std::int32_t /*kind*/, qixvDocument* /*document*/) {}
  // The windows that follow the active document (window set, image
  // controls, conference window, main toolbar) are given it; null: none.
  virtual void SetWindowsDocument(qixvDocument* /*document*/) {}
  virtual qixvDocument* GetWindowsDocument() { return nullptr; }
  // The slide-image window shows the image turned and mirrored as the view.
  virtual void UpdateSlideImage(qixImage* /*image*/, float /*angle*/, bool /*mirror*/) {}
  // The main toolbar's sync button follows the tab's synchroniser.
  virtual void UpdateSyncButton() {}
  // Ends the synchronisation across windows.
  virtual void DesynchroniseWindows() {}
  // True while the view itself is being destroyed.
  virtual bool IsBeingDestroyed() { return false; }
  // True for a conference document (a conference tab's first pane).
  virtual bool IsConferenceDocument(qixvDocument* document);
  // Offers the view's multi-open menu at the point (view pixels) for the
  // paths, to go to the position (-1 a new tab, -2 this tab) and pane.
  virtual void OfferMultiOpen(const std::vector<qixString>& /*paths*/, std::int32_t /*position*/,
                              std::int32_t /*pane*/, std::int32_t /*x*/, std::int32_t /*y*/)
  {
  }
  // The paths in a new tab, laid out by their number.
  virtual void PlaceInNewTab(const std::vector<qixString>& /*paths*/) {}
};

class qixvTab final : public qixvDocumentContainer {
 public:
  // The container (12 empty documents, layout 11), active pane 0, then
  // SetLayout(11). Everything borrowed.
  qixvTab(Rocket::Core::Context* context, qixvDocumentServices& services, qixvRenderingResources& resources,
          qixvLogos& logos, qixvTabView& view);
  // A tab like another: its layout and a clone of each of its pane
  // documents (the synchroniser is not shared; the new tab starts without).
  qixvTab(const qixvTab& other, Rocket::Core::Context* context, qixvTabView& view);
  // CleanUp unless it ran.
  ~qixvTab() override;

  // See the file comment. Runs once; later calls do nothing.
  void CleanUp();
  bool IsCleanedUp() const { return m_cleanedUp; }

  // ---- Container operations --------------------------------------------
  // Opens the text (path, URL or "|" list) into the pane (-1: the active
  // pane) as a loader; true when a loader was placed.
  bool OpenInPane(const qixString& text, std::int32_t* status, std::int32_t pane) override;
  // Closes the listed panes; a pane's document moved by an earlier close
  // of the list is followed to its new pane. True when a pane that asked
  // to close (flag true) was closed out of the single-pane layout.
  bool ClosePanes(const std::vector<qixvPaneCloseRequest>& requests) override;
  void UpdateActiveDocument(qixvRenderDevice& device) override;
  void AfterPane(qixvRenderDevice& device, std::int32_t pane) override;
  void LayoutPanes(const qixvSize& size) override;
  qixvDocument* GetCurrentDocument(bool applicationWide) override;
  void ShowError(const qixString& kind, const qixException& e) override;
  void ShowMessage(const qixString& kind, const qixString& text) override;
  qixvDocumentReferences* GetToolManager() override;
  qixServeConnectionManager* GetServeConnectionManager() override;
  // Refuses with "[CopyExportDisabled]" ("info") when CanCopyOrExport is
  // false.
  bool ExportScreen(const qixString& file, const qixvRect& rect) override;
  bool ShowFileDialog(qixString& result, std::int32_t kind, const qixString& titleKey,
                      const qixString& initialName, const qixString& defaultExtension) override;
  qixLanguageManager* GetLanguageManager() override;
  bool AcceptsDrops() override { return true; }
  void OnDragEvent(Rocket::Core::Event& event, std::int32_t pane) override;
  void ReplaceDocument(std::int32_t pane, std::unique_ptr<qixvDocument> document, bool resetElement) override;
  // The tab goes out of sight: whoever waits on a slide still loading in
  // one of its panes stops waiting (the hand-over runs only when drawn).
  void ReleaseLoadWaits();
  // The error in the message line, then an empty document in the pane.
  void ShowPaneError(std::int32_t pane, const qixvDocumentError& error) override;
  // The view hears it as a removed document (DocumentRemoved); before, a
  // slide lets go of the tools and windows (InnerSlideGoing).
  void InnerDocumentGoing(qixvDocument* document) override;
  // The windows that show the active pane's document take its new slide.
  void InnerDocumentShown(qixvDocument* holder) override;
  qixvInsets GetInsets() override;
  // Unless the pane holds a map document it becomes active; the active
  // document becomes the application's current document either way.
  void SetActivePane(std::int32_t pane) override;
  void ScheduleUrl(const qixString& url) override;
  std::unique_ptr<qixvMenuHandle> MakeEmptyPaneMenu(qixvMenuListener& listener) override;  // qixvOpenMenus.cpp

  // ---- The tab's own ---------------------------------------------------
  // Codes other than the fourteen valid ones change nothing.
  void SetLayout(std::int32_t layout);
  // Puts the document (none: an empty one, or nothing with leaveEmpty)
  // into the pane in place of the one there, which is destroyed; with
  // relayout the close rule moves the panes and sets the next layout. True
  // when the layout was 11 and relayout was asked.
  bool SetPaneDocument(std::int32_t pane, bool relayout, bool leaveEmpty, std::unique_ptr<qixvDocument> document,
                       bool resetElement);
  // Exchanges the documents and pane elements of two panes, binding again.
  void SwapPanes(std::int32_t a, std::int32_t b);
  // Sets "imageAreaHighlighted" and "imageAreaUnhighlighted" on the pane
  // elements for the document (null: none given).
  void HighlightPanes(qixvDocument* document, bool updateWindows);
  void SetCapturing(bool capturing);
  // A local synchroniser over the panes' navigators (more than one needed),
  // setting 73 ("syncpoints"/"show") on; ends the synchronisation before.
  void StartSynchronising();
  void StopSynchronising();
  bool CanSynchronise();
  // The navigators of the visible panes' documents that have one, map
  // documents excepted, in pane order.
  std::vector<qixvNavigator*> GetSynchronisablePositions();
  std::vector<qixvDocument*> GetDocuments();
  // False when a pane's image says "DenyCopyAndExport".
  bool CanCopyOrExport();
  void SetTabStripShown(bool shown);
  bool IsOverlayActive();

  std::int32_t GetActivePane() const { return m_activePane; }
  qixvDocument* GetActiveDocument() { return GetDocument(m_activePane); }
  bool HasNoImages() const { return m_noImages; }
  static bool IsMapDocument(qixvDocument* document);

  // ---- Opening (qixvTabOpening.cpp) -------------------------------------
  // Opens a path, URL or "|" list as a loader into the pane (negative: the
  // active pane), which becomes active. A pane beyond the layout shows
  // "[InvalidDocumentPositionSelected]", sets *outcome to 2 and answers
  // false; otherwise the loader reports into outcome (may be null).
  // A conference pane takes slide-server objects only: the path's query
  // parameter "objectid" (one id, no "|") becomes the conference's image
  // and *outcome 1; anything else shows the warning
  // "[CannotOpenThisImageInThisConference]" with *outcome 2.
  bool OpenImageInPane(const qixString& path, std::int32_t* outcome, std::int32_t pane);
  // The layout for a number of documents: 0-1 11, 2 21, 3 31, 4 41, 5-6 61,
  // 7-8 81, 9 91, more 121.
  static std::int32_t LayoutForCount(std::size_t count);
  void OpenFilesByCount(const std::vector<qixString>& paths, std::int32_t* outcome);
  // Sets the layout and opens path i into pane i; paths beyond the panes
  // are dropped with the warning "[CannotOpenAllSelectedFiles]".
  void OpenFilesInLayout(const std::vector<qixString>& paths, std::int32_t layout, std::int32_t* outcome);
  // Files dropped from the desktop at a view point below the tab strip:
  // onto the first pane whose rectangle holds the point (one path opens
  // there, several offer the multi-open menu), else into a new tab.
  void OnFilesDropped(const std::vector<qixString>& paths, std::int32_t x, std::int32_t y);
  // A browser entry dropped on one of the drop-zone overlays.
  void DropOnDropZone(Rocket::Core::Element* zone, Rocket::Core::Element* dragged);
  // The first pane from `from` up to the last slot whose document is empty,
  // or kPaneCount when there is none.
  std::int32_t FindFreePane(std::int32_t from);

  // Turns the tab into a conference tab. The server is asked first
  // ("validateconferenceuser" with "conferenceid" on the conference
  // connection): a reply without a top-level "yes" throws qixViewException
  // 2055; a failed exchange, an error reply or a reply that is no XML
  // throws its own error. Either way the tab is left as it was. Then the
  // layout becomes 11 and pane 0, made active, holds a conference document
  // (the connection borrowed, a non-empty object id its first image)
  // wrapping an empty document.
  void OpenConference(qixServeStandardConnection& connection, const qixString& conferenceId,
                      const qixString& objectId);

 private:
  void EndSynchronisation();
  void UnloadPaneElement(std::int32_t pane);
  void UpdateDropZones(bool dragging);
  std::int32_t FindZone(const Rocket::Core::Element* element) const;
  void DropOnZone(std::int32_t zone, Rocket::Core::Element* dragged);
  // Hands the text to the view's one way of opening, to go to the position
  // (n >= 1: pane n - 1 of the current tab, which is this one); false when
  // the view has none.
  bool OpenThroughView(qixvOpenWay way, const qixString& text, std::int32_t position);

  qixvTabView& m_view;
  std::int32_t m_activePane = 0;
  // The slide behind the active document when the windows were last told
  // (compared only, never used).
  qixvDocument* m_windowsImage = nullptr;
  qixvTileRenderState* m_windowsState = nullptr;  // that slide's, when told
  bool m_noImages = true;
  bool m_cleanedUp = false;
};

// The view's "Tab Deletion Thread": destroys the tabs handed to it (after
// their CleanUp on the main thread), one by one, at below-normal urgency.
// The destructor deletes what is left and joins the thread.
class qixvTabDeletionThread final {
 public:
  qixvTabDeletionThread();
  ~qixvTabDeletionThread();
  qixvTabDeletionThread(const qixvTabDeletionThread&) = delete;
  qixvTabDeletionThread& operator=(const qixvTabDeletionThread&) = delete;

  // Runs CleanUp when it did not run yet, then queues the tab.
  void Delete(std::unique_ptr<qixvTab> tab);
  // Waits until every queued tab is gone.
  void Flush();

  void ThreadMethod(const std::atomic<bool>& stop);

 private:
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_done;
  std::deque<std::unique_ptr<qixvTab>> m_queue;
  bool m_busy = false;
  qixThread<qixvTabDeletionThread> m_thread;
};
