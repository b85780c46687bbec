/*
 * Turns opening requests into documents in tabs. Open tells the observers, then takes one of three
 * paths: a conference link joins a tab, a queued way hands its texts one by one to the URL opener,
 * and the others are placed at once. ProcessQueue runs the opener, which calls back into the host
 * methods here; link slides and conference links it finds come through Open again as new requests,
 * so observers hear of those too. Both placing methods settle the position with ResolvePosition
 * before they touch a tab.
 */
#include "viewer/app/qixvOpeningService.h"

#include "foundation/qixLanguageManager.h"
#include "foundation/qixUrlScheme.h"
#include "files/qixUrl.h"
#include "viewer/app/qixvAppServices.h"
#include "viewer/app/qixvTabSet.h"
#include "viewer/app/qixvViewSurface.h"
#include "viewer/app/qixvViewWindowSet.h"
#include "viewer/browser/qixvBrowser.h"
#include "viewer/documents/qixvConferenceDocument.h"
#include "viewer/documents/qixvNullDocument.h"
#include "viewer/gui/qixvTab.h"

#include <algorithm>

// The opener receives this object while it is still being built: the pending folder, the observer
// lock and the observer list are declared after m_opener and do not exist yet, so the opener's
// constructor must not call back into its host.
qixvOpeningService::qixvOpeningService(qixvTabSet& tabs, qixvWindowSet& windows, qixvViewMessages& messages,
                                       qixvAppServices& services)
    : m_tabs(tabs),
      m_windows(windows),
      m_messages(messages),
      m_services(services),
      m_opener(std::make_unique<qixvUrlOpener>(*this))
{
}

qixvOpeningService::~qixvOpeningService() = default;

void qixvOpeningService::AddObserver(qixvOpeningObserver* observer)
{
  const std::lock_guard<std::mutex> lock(m_observersLock);
  // A null observer is ignored. One added twice is told twice of an opening, and a single
  // RemoveObserver takes out both entries. The pointers are borrowed, so an observer must be
  // removed before it is destroyed.
  if (observer != nullptr) m_observers.push_back(observer);
}

void qixvOpeningService::RemoveObserver(qixvOpeningObserver* observer)
{
  const std::lock_guard<std::mutex> lock(m_observersLock);
  m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void qixvOpeningService::ProcessQueue() { m_opener->ProcessQueue(); }

std::size_t qixvOpeningService::GetQueueLength() const { return m_opener->GetQueueLength(); }

bool qixvOpeningService::Open(const qixvOpenRequest& request)
{
  {
    // The lock is held while the observers run and is not recursive: OnOpen must not call Open,
    // AddObserver or RemoveObserver on this service. In return, RemoveObserver waits for a round
    // in progress on another thread.
    const std::lock_guard<std::mutex> lock(m_observersLock);
    for (qixvOpeningObserver* observer : m_observers) observer->OnOpen(request);
  }
  // Tested before the texts, because a conference request made by JoinConference carries none and
  // would be refused below.
  if (request.way == qixvOpenWay::ConferenceLink) {
    if (request.connection == nullptr) return false;
    Join(*request.connection, request.conferenceId, request.objectId);
    return true;
  }
  if (request.texts.empty()) return false;
  if (qixvOpening::IsQueued(request.way)) {
    // The queue looks at each text (slide, side-car, script, link, folder)
    // before it is placed.
    for (const qixString& text : request.texts) m_opener->Schedule(text, request.position, request.status);
    // True means queued here, not opened.
    return true;
  }
  if (request.sideBySide) return PlaceDocuments(request.texts, request.position, request.layout, request.status);
  return PlaceDocument(request.texts.front(), request.position, request.status);
}

void qixvOpeningService::OpenUrl(const qixString& url)
{
  Open({qixvOpenWay::GoToUrl, {url}, 0});
}

// ---------------------------------------------------------------------------
// Placing

std::int32_t qixvOpeningService::ResolvePosition(std::int32_t position) const
{
  qixvTab* tab = m_tabs.GetCurrentTab();
  // For example, 0 gives -2 when the active document is empty, and -1 when it is not or there is
  // no tab; -2 without a tab becomes -1; 3 passes unchanged. A result of -2 therefore guarantees a
  // current tab, which both placing methods use without a check.
  if (position == 0) {
    qixvDocument* active = tab != nullptr ? tab->GetActiveDocument() : nullptr;
    position = active != nullptr && active->IsEmpty() ? -2 : -1;
  }
  if (position == -2 && tab == nullptr) position = -1;
  return position;
}

bool qixvOpeningService::PlaceDocument(const qixString& text, std::int32_t position, std::int32_t* status)
{
  if (text.empty()) return false;
  position = ResolvePosition(position);
  if (position == -1) {
    m_tabs.NewTab(nullptr);
    m_tabs.GetCurrentTab()->OpenImageInPane(text, status, -1);
    m_tabs.MakeStripAppear();
    return true;
  }
  qixvTab* tab = m_tabs.GetCurrentTab();
  if (position == -2) {
    tab->OpenImageInPane(text, status, -1);
    return true;
  }
  // Position 3 opens in pane index 2. A pane number without a current tab, or a value below -2,
  // ends in the warning and status 2.
  if (position >= 1 && tab != nullptr) return tab->OpenImageInPane(text, status, position - 1);
  ShowMessage("warning", "[InvalidDocumentPositionSelected]");
  if (status != nullptr) *status = 2;
  return false;
}

bool qixvOpeningService::PlaceDocuments(const std::vector<qixString>& paths, std::int32_t position,
                                        std::int32_t layout, std::int32_t* status)
{
  if (paths.empty()) return false;
  position = ResolvePosition(position);
  if (position != -1 && position != -2) {
    ShowMessage("warning", "[InvalidDocumentPositionSelected]");
    return false;
  }
  if (position == -1) m_tabs.NewTab(nullptr);
  // Layout 0 stands for none given; another value is used as it is, whatever the number of paths.
  if (layout == 0) layout = qixvTab::LayoutForCount(paths.size());
  m_tabs.GetCurrentTab()->OpenFilesInLayout(paths, layout, status);
  if (position == -1) m_tabs.MakeStripAppear();
  return true;
}

bool qixvOpeningService::PlaceLinkSlides(const std::vector<qixString>& urls, std::int32_t position,
                                         std::int32_t* status, std::int32_t layout)
{
  return Open({qixvOpenWay::ServerLink, urls, position, true, layout, status});
}

void qixvOpeningService::JoinConference(qixServeStandardConnection& connection, const qixString& conferenceId,
                                        const qixString& objectId)
{
  qixvOpenRequest request{qixvOpenWay::ConferenceLink};
  request.connection = &connection;
  request.conferenceId = conferenceId;
  request.objectId = objectId;
  Open(request);
}

void qixvOpeningService::Join(qixServeStandardConnection& connection, const qixString& conferenceId,
                              const qixString& objectId)
{
  for (qixvTab* tab : m_tabs.GetTabs()) {
    // Only the active document of a tab is looked at, so a conference in another pane is not found
    // here; the first matching tab wins.
    qixvConferenceDocument* conference = qixvConferenceDocument::From(tab->GetActiveDocument());
    if (conference == nullptr || conference->GetConferenceId() != conferenceId) continue;
    m_tabs.SetCurrentTab(tab);
    if (!objectId.empty()) conference->SetImageObjectId(objectId);
    return;
  }
  qixvTab* tab = m_tabs.GetCurrentTab();
  // Layout 11 is the single pane. A tab with several panes is left alone even when its active one
  // is empty.
  if (tab == nullptr || tab->GetLayout() != 11 || tab->GetActiveDocument() == nullptr ||
      !tab->GetActiveDocument()->IsEmpty())
    m_tabs.NewTab();
  if (qixvTab* current = m_tabs.GetCurrentTab()) current->OpenConference(connection, conferenceId, objectId);
}

// ---------------------------------------------------------------------------
// What the URL opener asks besides

void qixvOpeningService::ShowMessage(const qixString& kind, const qixString& text)
{
  m_messages.ShowMessage(kind, text);
  // A failed open makes no tab: when the active pane still tells of an
  // earlier failure, it tells of this one instead.
  if (kind != "error") return;
  if (auto* empty = dynamic_cast<qixvNullDocument*>(qixvActiveDocument(m_tabs)))
    if (!empty->GetFailure().empty()) empty->SetFailure(text);
}

qixString qixvOpeningService::DescribeError(const qixException& error)
{
  return error.GetDescription(m_services.language ? m_services.language->GetLanguageName() : qixString("english"));
}

void qixvOpeningService::RunScript(const qixString& path)
{
  // The script's folder is the base of its relative paths.
  m_services.commandRunner.LoadScript(path);
}

qixServeConnectionManager* qixvOpeningService::GetServeConnections() { return m_services.GetServeConnectionManager(); }

qixvBrowser* qixvOpeningService::GetBrowser() const
{
  return m_windows.Get<qixvBrowser>();
}

qixvBrowser* qixvOpeningService::GetMadeBrowser() const
{
  // Null until the browser has been made; this lookup does not make it.
  return m_windows.GetMade<qixvBrowser>();
}

void qixvOpeningService::SetBrowserPendingFolder(const qixString& folder)
{
  // A browser still waiting to be made takes the folder when it is made:
  // making it here would hold up the slide's opening.
  m_browserPendingFolder = folder;
  if (qixvBrowser* browser = GetMadeBrowser()) browser->SetPendingPath(folder);
}

bool qixvOpeningService::ShowBrowserFolder(const qixString& folder)
{
  qixvBrowser* browser = GetBrowser();
  if (browser == nullptr) return false;
  browser->Show(qixvGuiDocument::kShow, true, false);
  if (IsSupportedUrl(folder))
    browser->BrowseUrl(qixUrl(folder), m_opener->GetNextSequence());
  else
    browser->BrowseTo(folder, true);
  return true;
}
