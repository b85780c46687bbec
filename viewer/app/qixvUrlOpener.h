#pragma once
// qixvUrlOpener: the view's queue of paths and URLs to open. Anything the
// viewer is asked to open (the command runner's "open", the go-to-URL
// window, the browser, a loader thread reopening a server object) is
// scheduled here; the view works the queue off once per render pass on the
// main thread.
//
// A request names the built-in test image ("Mandelbrot", any case), a local
// file or folder, a server link file (".qixr"), a script (".qixvs"), an
// annotation side-car file (".qixa": its slide is opened) or a web link.
// Slides go to the host's PlaceDocument with the request's target:
//   0 automatic, -1 a new tab, -2 the active pane, n >= 1 pane n of the
//   current tab, -3 a browser job (treated as 0).
// The completion flag (owned by the caller, or null) becomes 1 when the
// request was handed on and 2 when it failed; a document placed for it
// writes it when its image has loaded. Requests still queued when the
// opener goes are dropped without touching their flags.
//
// A web link gets a slide-server connection from the host's connection
// registry (kept by the request across passes) and waits in the queue while
// that connection needs a sign-in ("[SignInCancelled]" once the sign-in was
// cancelled); then the current protocol's link (OpenServeLink) or the old
// protocol's (OpenLegacyServeLink, qixvServeLinks.cpp) asks the server what
// it names and places slides, joins a conference, or shows a folder or
// collection in the browser (through the host's browser hooks). A folder
// fails while the host has no file browser.
//
// Every URL that reaches the log or a message is masked (MaskCredentials).
//
// Threads: Schedule may be called from any thread (the loader threads do);
// everything else runs on the main thread. ProcessQueue takes the queued
// requests out under the lock and works them without it, so a Schedule
// never waits for a request being opened; a request scheduled during a
// pass is worked in the next pass.
#include "foundation/qixException.h"
#include "foundation/qixString.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class qixServeConnection;
class qixServeConnectionManager;
class qixServeStandardConnection;
class qixUrl;

// What the opener needs of its view.
class qixvUrlOpenerHost {
 public:
  virtual ~qixvUrlOpenerHost() = default;
  // Puts a slide (path, URL, "|" list or "Mandelbrot") at the position;
  // the flag goes with it. False when the position is not usable.
  virtual bool PlaceDocument(const qixString& text, std::int32_t position, std::int32_t* status) = 0;
  // The tab strip's message line; kind "error", "warning" or "info".
  virtual void ShowMessage(const qixString& kind, const qixString& text) = 0;
  // The exception's description in the user's language.
  virtual qixString DescribeError(const qixException& error) = 0;
  // Runs a script file through the application's command runner, its own
  // folder the base of its relative paths.
  virtual void RunScript(const qixString& path) = 0;
  // The file browser goes to the folder and is shown; false while there
  // is no browser.
  virtual bool ShowBrowserFolder(const qixString& /*folder*/) { return false; }
  // The folder the browser shows next (when its "loadparent" is on).
  virtual void SetBrowserPendingFolder(const qixString& /*folder*/) {}
  // The registry of slide-server connections; null: web links fail.
  virtual qixServeConnectionManager* GetServeConnections() { return nullptr; }
  // Several slides at once, with a pane layout code (0: the view's own
  // choice). False when the position is not usable.
  virtual bool PlaceLinkSlides(const std::vector<qixString>& urls, std::int32_t position, std::int32_t* status,
                               std::int32_t layout);
  // Joins the conference over its conference connection (a tab showing it
  // is reused); errors propagate.
  virtual void JoinConference(qixServeStandardConnection& connection, const qixString& conferenceId,
                              const qixString& objectId);
};

struct qixvUrlRequest {
  // Trimmed; a leading double quote is dropped together with its closing one.
  qixString url;
  std::int32_t target = 0;
  std::int32_t* doneFlag = nullptr;
  // The opener's running number when the request was scheduled.
  std::int32_t sequence = 0;
  // The slide-server connection of a web link, kept while it waits.
  std::shared_ptr<qixServeConnection> connection;
};

class qixvUrlOpener {
 public:
  // The host is borrowed and outlives the opener.
  explicit qixvUrlOpener(qixvUrlOpenerHost& host) : m_host(host) {}
  virtual ~qixvUrlOpener() = default;
  qixvUrlOpener(const qixvUrlOpener&) = delete;
  qixvUrlOpener& operator=(const qixvUrlOpener&) = delete;

  // Logs the (masked) request and appends it. Any thread.
  void Schedule(const qixString& url, std::int32_t target, std::int32_t* doneFlag = nullptr);
  // Works off the queue (main thread). Requests that must wait stay queued,
  // before anything scheduled meanwhile, in their order.
  void ProcessQueue();
  // Queued requests (any thread).
  std::size_t GetQueueLength() const;
  std::int32_t GetNextSequence() const;

  // The request's text as Schedule stores it.
  static qixString CleanUrl(const qixString& text);
  // "\\", "/", "smb://", "nfs://", "file:/" (any case), a drive "D:" or a
  // drive path "D:\...".
  static bool IsLocalPath(const qixString& text);
  // The text with the user information of a URL ("user:pass@") and the
  // values of the query parameters password, sessionid, otp, auth and
  // viewtoken (names in any case) replaced by "***".
  static qixString MaskCredentials(const qixString& text);
  // The slide-server address a ".qixr" file stands for: ServerAddress +
  // "?ViewItem?" + ImageID, then "&SessionID=", "&Username=" and (with a
  // user name) "&Password=" for the values that are not empty. Values are
  // URL-encoded, so a value cannot add parameters. Throws the file's open
  // and read errors.
  static qixString ReadServerLinkFile(const qixString& path);

 protected:
  // True when the request is finished (handed on, opened or refused),
  // false when it must be tried again in a later pass. Main thread.
  virtual bool ProcessRequest(qixvUrlRequest& request);
  bool OpenLocalPath(qixvUrlRequest& request);
  // What a link to a current-protocol server names (qixvServeLinks.cpp).
  bool OpenServeLink(qixvUrlRequest& request, const qixUrl& link);
  // What a link to an old-protocol server names.
  bool OpenLegacyServeLink(qixvUrlRequest& request, const qixUrl& link);

 private:
  bool Fail(qixvUrlRequest& request, const qixString& message);
  bool ProcessRequestUnguarded(qixvUrlRequest& request);

  bool Message(qixvUrlRequest& request, const qixString& text, std::int32_t flag);

  qixvUrlOpenerHost& m_host;
  mutable std::recursive_mutex m_lock;
  std::deque<qixvUrlRequest> m_requests;
  std::int32_t m_nextSequence = 0;
};
