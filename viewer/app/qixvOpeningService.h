#pragma once
// qixvOpeningService: the one way slides reach a view (qixvOpening). The
// command runner, drops of one file and of several, the browser (its
// entries opened or dropped on a pane or a drop zone, and the pages it
// hands on), the go-to-URL window, server links, a served slide's parent
// and conference links all call Open; the service queues the openings that
// must be looked at first in the view's URL opener and places the others
// into the view's tabs at once (qixvOpening::IsQueued).
//
// Placing (the service's own steps): position 0 is the active pane when its
// document is empty, else a new tab; -1 a new tab; -2 the current tab's
// active pane; n >= 1 pane n - 1 of the current tab. "|" joins documents
// opened together. A new tab keeps the tab strip shown for at least 180
// frames. Several documents go side by side, pane by pane, in the current
// tab (-2) or a new tab (-1), the layout by their number (or the given
// one); other positions show "[InvalidDocumentPositionSelected]".
//
// The URL opener is the service's own: nothing else schedules into it. It
// asks its host (the service) to place what it found, to describe errors,
// run scripts and show folders in the browser. Observers hear of every Open
// before it is carried out (a way to see which way an opening came). Main
// thread only, except Open of a queued way (and adding or removing an
// observer).
#include "viewer/app/qixvUrlOpener.h"
#include "viewer/gui/qixvGoToUrl.h"
#include "viewer/gui/qixvOpening.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

class qixvAppServices;
class qixvBrowser;
class qixvTabSet;
class qixvViewMessages;
class qixvWindowSet;

class qixvOpeningObserver {
 public:
  virtual ~qixvOpeningObserver() = default;
  virtual void OnOpen(const qixvOpenRequest& request) = 0;
};

class qixvOpeningService final : public qixvOpening, public qixvUrlOpenerHost, public qixvUrlOpenTarget {
 public:
  // All borrowed from the view root, which outlives the service: the tabs
  // it places into, the windows (the browser), the message line and the
  // application's services.
  qixvOpeningService(qixvTabSet& tabs, qixvWindowSet& windows, qixvViewMessages& messages,
                     qixvAppServices& services);
  ~qixvOpeningService() override;
  qixvOpeningService(const qixvOpeningService&) = delete;
  qixvOpeningService& operator=(const qixvOpeningService&) = delete;

  // qixvOpening: the one way in.
  bool Open(const qixvOpenRequest& request) override;
  // qixvUrlOpenTarget (the go-to-URL window): the automatic pane.
  void OpenUrl(const qixString& url) override;

  // Works off the URL queue; the render pass calls it once a frame.
  void ProcessQueue();
  // The openings waiting in the URL queue.
  std::size_t GetQueueLength() const;

  // The folder the browser goes to once it is made.
  const qixString& GetBrowserPendingFolder() const { return m_browserPendingFolder; }
  // qixvUrlOpenerHost, besides the placing
  void SetBrowserPendingFolder(const qixString& folder) override;
  void ShowMessage(const qixString& kind, const qixString& text) override;
  qixString DescribeError(const qixException& error) override;
  void RunScript(const qixString& path) override;
  bool ShowBrowserFolder(const qixString& folder) override;
  qixServeConnectionManager* GetServeConnections() override;

  void AddObserver(qixvOpeningObserver* observer);
  void RemoveObserver(qixvOpeningObserver* observer);

 private:
  // qixvUrlOpenerHost: what the queue found is placed, or comes in as a
  // server link's slides or a conference link.
  bool PlaceDocument(const qixString& text, std::int32_t position, std::int32_t* status) override;
  bool PlaceLinkSlides(const std::vector<qixString>& urls, std::int32_t position, std::int32_t* status,
                       std::int32_t layout) override;
  void JoinConference(qixServeStandardConnection& connection, const qixString& conferenceId,
                      const qixString& objectId) override;

  qixvUrlOpener& GetUrlOpener() { return *m_opener; }

  // The placing steps.
  bool PlaceDocuments(const std::vector<qixString>& paths, std::int32_t position, std::int32_t layout,
                      std::int32_t* status);
  std::int32_t ResolvePosition(std::int32_t position) const;
  // Joins a conference: a tab whose active document is that conference
  // becomes current (a non-empty object id its image); otherwise the
  // current tab joins when it is one empty pane, else a new tab does
  // (qixvTab::OpenConference; its errors reach the caller).
  void Join(qixServeStandardConnection& connection, const qixString& conferenceId, const qixString& objectId);
  qixvBrowser* GetBrowser() const;
  qixvBrowser* GetMadeBrowser() const;

  qixvTabSet& m_tabs;
  qixvWindowSet& m_windows;
  qixvViewMessages& m_messages;
  qixvAppServices& m_services;
  std::unique_ptr<qixvUrlOpener> m_opener;
  qixString m_browserPendingFolder;
  // Open of a queued way tells them from a loader thread too.
  std::mutex m_observersLock;
  std::vector<qixvOpeningObserver*> m_observers;
};
