// The browser's navigation: history, the provider of a location, the job
// that lists it, the page built from its results, and the sort order.
#include "files/qixUrl.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixLogger.h"
#include "foundation/qixTextCodecs.h"
#include "foundation/qixUrlScheme.h"
#include "foundation/qixWaitCursor.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "viewer/browser/qixvBrowser.h"
#include "viewer/browser/qixvLocalProviders.h"
#include "viewer/browser/qixvServeFolderProviders.h"
#include "viewer/gui/qixvDataGridRules.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/browser/qixvThumbnailLoader.h"
#include "viewer/documents/qixvLoaderDocument.h"
#include "viewer/server/qixServeConnection.h"
#include "viewer/server/qixServeConnectionManager.h"
#include "viewer/server/qixServeCoreConnection.h"

#include <iterator>

using Rocket::Core::Element;

namespace {

bool IsHomeLocation(const qixString& location) { return location.empty() || location == "/Volumes"; }

// Ascending or descending by the sort column; folders first either way.
bool CompareEntries(const qixvBrowserEntry& a, const qixvBrowserEntry& b, bool ascending)
{
  if (a.IsFolder != b.IsFolder) return a.IsFolder;
  const auto less = [ascending](const qixString& x, const qixString& y) {
    return ascending ? NaturalLess(x, y) : NaturalLess(y, x);
  };
  const auto byName = [&] { return a.Name == b.Name ? false : less(a.Name, b.Name); };
  const qixString& column = qixvBrowser::SortColumn;
  if (column == "default" || column == "name") return byName();
  const qixMetadataDisplayItem* fa = FindEntryMetadata(a, column);
  const qixMetadataDisplayItem* fb = FindEntryMetadata(b, column);
  if (fa == nullptr && fb == nullptr) return byName();
  if (fa == nullptr || fb == nullptr) return ascending ? fa != nullptr : fb != nullptr;
  const qixString ta = fa->FormatRaw();
  const qixString tb = fb->FormatRaw();
  if (ta != tb) return less(ta, tb);
  return less(a.Name, b.Name);
}

}  // namespace

qixString NothingToShowMessage(const qixString& location)
{
  // The message line escapes the markup itself; the arguments only must
  // not end their token.
  if (!IsSearchPath(location))
    return "[BrowseFailedToOpenPath|" + EscapeTranslationArgument(MaskLocation(location)) + "]";
  qixvBrowserSearchQuery query;
  const qixString in = ParseSearchPath(query, location);
  const qixString words = EscapeTranslationArgument(query.Text);
  if (in.empty()) return "[BrowseSearchFoundNothingHere|" + words + "]";
  return "[BrowseSearchFoundNothing|" + words + "|" + EscapeTranslationArgument(MaskLocation(in)) + "]";
}

qixString MaskLocation(const qixString& location)
{
  static const char* const kSecret[] = {"auth", "sessionid", "username", "password", "otp"};
  const std::size_t query = location.find('?');
  if (query == qixString::npos) return location;
  qixString out = location.substr(0, query + 1);
  std::size_t start = query + 1;
  while (start <= location.size()) {
    std::size_t end = location.find_first_of("&#", start);
    if (end == qixString::npos) end = location.size();
    const qixString part = location.substr(start, end - start);
    const std::size_t equals = part.find('=');
    const qixString name = equals == qixString::npos ? part : qixString(part.substr(0, equals));
    bool secret = false;
    for (const char* key : kSecret) secret = secret || EqualsNoCase(name, key);
    out += secret && equals != qixString::npos ? qixString(name + "=***") : part;
    if (end >= location.size()) break;
    out += location[end];
    if (location[end] == '#') {
      out += location.substr(end + 1);
      break;
    }
    start = end + 1;
  }
  return out;
}

// ---- History --------------------------------------------------------------------

qixvBrowserHistoryEntry* qixvBrowser::CurrentHistoryEntry()
{
  return m_historyCurrent == m_history.end() ? nullptr : &*m_historyCurrent;
}

std::int32_t qixvBrowser::GetHistoryIndex() const
{
  if (m_historyCurrent == m_history.end()) return -1;
  return static_cast<std::int32_t>(
      std::distance(m_history.begin(), std::list<qixvBrowserHistoryEntry>::const_iterator(m_historyCurrent)));
}

void qixvBrowser::NoteFocus()
{
  if (qixvBrowserHistoryEntry* entry = CurrentHistoryEntry()) {
    entry->EntryCount = static_cast<std::int32_t>(m_checkBoxes.size());
    entry->FocusIndex = m_focused;
  }
}

void qixvBrowser::BrowseTo(const qixString& location, bool push)
{
  {
    qixScopedLock lock(m_pendingLock);
    m_pendingPath.clear();
  }
  NoteFocus();
  SetCurrentPath({location, -1, -1}, push);
}

void qixvBrowser::SetCurrentPath(const qixvBrowserHistoryEntry& entry, bool push)
{
  m_previousPath = m_currentPath;
  if (!entry.Path.empty() && entry.Path == m_currentPath) return;
  m_currentPath = entry.Path;
  if (push) {
    auto after = m_historyCurrent == m_history.end() ? m_history.begin() : std::next(m_historyCurrent);
    m_history.erase(after, m_history.end());
    m_history.push_back({entry.Path, -1, -1});
    m_historyCurrent = std::prev(m_history.end());
  }
  LogMessage("Browsing '" + MaskLocation(entry.Path) + "'");
  try {
    StartJob(true, entry.EntryCount, entry.FocusIndex);
  } catch (const qixException&) {
    // No provider for the location (a server that refuses the connection):
    // the previous page stays current and is shown again, so the same
    // location can be tried once more.
    m_currentPath = m_previousPath;
    if (push) {
      m_history.pop_back();
      m_historyCurrent = m_history.empty() ? m_history.end() : std::prev(m_history.end());
    }
    StartJob(false, -1, -1);
    throw;
  }
}

bool qixvBrowser::CanGoBack() const { return !m_history.empty() && m_historyCurrent != m_history.begin(); }

bool qixvBrowser::CanGoForward() const
{
  return m_historyCurrent != m_history.end() && std::next(m_historyCurrent) != m_history.end();
}

void qixvBrowser::Back()
{
  if (CanGoBack() && m_historyCurrent != m_history.end()) {
    NoteFocus();
    --m_historyCurrent;
    SetCurrentPath(*m_historyCurrent, false);
  }
  FocusEntry(-1);
}

void qixvBrowser::Forward()
{
  if (CanGoForward()) {
    NoteFocus();
    ++m_historyCurrent;
    SetCurrentPath(*m_historyCurrent, false);
  }
  FocusEntry(-1);
}

void qixvBrowser::Up()
{
  if (!m_currentPath.empty()) BrowseTo(m_parentPath, true);
  FocusEntry(-1);
}

void qixvBrowser::GoHome() { BrowseTo("", true); }

void qixvBrowser::ClearHistory()
{
  m_history.clear();
  m_historyCurrent = m_history.end();
}

void qixvBrowser::StepBack()
{
  if (m_historyCurrent != m_history.end() && m_historyCurrent != m_history.begin()) --m_historyCurrent;
}

void qixvBrowser::Refresh(bool rebrowse)
{
  StartJob(rebrowse, static_cast<std::int32_t>(m_checkBoxes.size()), -1);
  FocusEntry(-1);
}

void qixvBrowser::Search(const qixvBrowserSearchQuery& query)
{
  if (m_history.empty() || m_historyCurrent == m_history.end()) return;
  const qixString& path = m_historyCurrent->Path;
  qixString location;
  if (IsSearchPath(path)) {
    const std::size_t in = path.find("&in=");
    location = in == qixString::npos ? qixString() : qixString(path.substr(in + 4));
  } else {
    location = UrlEncode(path);
  }
  BrowseTo(query.ToPath() + "&in=" + location, true);
}

void qixvBrowser::BrowseUrl(const qixUrl& url, std::int32_t sequence)
{
  if (sequence < m_urlSequence) return;
  m_urlSequence = sequence;
  BrowseTo(url.GetUrl(true, true), true);
}

// ---- Provider and job -------------------------------------------------------------

std::unique_ptr<qixvBrowserProvider> qixvBrowser::CreateProvider(const qixString& path,
                                                                 std::shared_ptr<qixServeConnection>& connection)
{
  qixString location = path;
  if (IsSearchPath(location)) {
    location = ParseSearchPath(m_searchQuery, location);
  } else {
    m_searchQuery.IsSearch = false;
  }
  const bool showNetwork = static_cast<bool>(Setting(44, qixVariant(false)));
  if (IsHomeLocation(location))
    return std::make_unique<qixvHomePageProvider>(m_favourites, &GetSettingsManager(), showNetwork, "");
  if (IsSupportedUrl(location)) {
    const qixUrl url(location);
    qixServeConnectionManager* connections = m_host != nullptr ? m_host->GetServeConnections() : nullptr;
    if (connections != nullptr) connection = connections->GetConnection(url);
    if (connection == nullptr) throw qixException(8, "No slide-server connection for " + MaskLocation(location));
    const bool first = m_firstBrowse || m_historyCurrent == m_history.begin();
    if (first && connection->IsSignInNeeded()) {
      m_firstBrowse = false;
      m_promptUrl = location;
      m_promptTitle = m_title;
      connection->SetSignInCancelled(true);
      return std::make_unique<qixvHomePageProvider>(m_favourites, &GetSettingsManager(), showNetwork,
                                                    connection->GetUserName());
    }
    m_promptUrl.clear();
    m_firstBrowse = false;
    if (dynamic_cast<qixServeCoreConnection*>(connection.get()) != nullptr)
      return std::make_unique<qixvServeStandardFolderProvider>(connection->GetUserName(), connection, url);
    return std::make_unique<qixvServeLegacyFolderProvider>(connection->GetUserName(), connection, url);
  }
  auto provider = std::make_unique<qixvLocalFolderProvider>("");
  provider->SetPath(location);
  return provider;
}

void qixvBrowser::ShowLoading()
{
  if (m_entryContainer != nullptr) m_loadingElement = CreateButtonElement(m_entryContainer, "browserLoading", "", "Loading", false);
}

bool qixvBrowser::StartJob(bool rebrowse, std::int32_t restoreCount, std::int32_t restoreIndex)
{
  if (!rebrowse && m_jobs.GetCurrentProvider() != nullptr) return true;
  HideSearchForm();
  RemoveAllEventBindings(m_entryBindings);
  m_promptElement = nullptr;
  ForgetSelection();
  m_restoreCount = restoreCount;
  m_restoreIndex = restoreIndex;
  if (rebrowse) {
    std::shared_ptr<qixServeConnection> connection;
    std::unique_ptr<qixvBrowserProvider> provider = CreateProvider(m_currentPath, connection);
    provider->SetConnection(connection);
    m_jobs.Start(std::move(provider), m_searchQuery, m_currentPath, m_fileTypes, true);
    if (m_design) {
      if ((m_design->GetKind() == 4) != m_currentPath.empty()) ReplaceDesign();
      // The frame's bindings of the old page's check boxes go before them.
      if (m_entryContainer != nullptr) RemoveBindingsWithin(m_entryContainer);
      m_design->Fill(m_entryContainer, {}, true);
      ShowLoading();
    }
  } else {
    ShowResults();
  }
  return true;
}

void qixvBrowser::ReleaseCurrentJob() { m_jobs.ReleaseCurrent(); }

// ---- Results ----------------------------------------------------------------------

void qixvBrowser::ShowResults()
{
  qixWaitCursor wait;
  m_thumbnailType = Setting(1000, qixVariant("default")).GetString();
  qixvBrowserJob* job = m_jobs.GetFinishedCurrentJob();
  if (job != nullptr) {
    qixvBrowserProvider* provider = job->GetProvider();
    m_entries = job->GetItems();
    if (provider->GetLastError().GetErrorCode() != 0 && !m_currentPath.empty()) {
      const qixException error = provider->GetLastError();
      LogMessage("Listing '" + MaskLocation(m_currentPath) + "' failed: " + error.what());
      if (m_host != nullptr) m_host->ShowError("error", error);
      ReleaseCurrentJob();
      if (m_historyCurrent == m_history.begin())
        GoHome();
      else
        Back();
      return;
    }
    // An empty home page stays shown: going "back" to it would list it again
    // and again.
    std::size_t count = 0;
    for (const qixvBrowserGroup& group : m_entries) count += group.Entries.size();
    if (count == 0 && !m_currentPath.empty()) {
      const bool openWithViewer = provider->GetOpenWithViewer();
      const bool quiet = provider->GetSuppressWarning();
      ReleaseCurrentJob();
      if (openWithViewer) {
        if (m_host != nullptr) m_host->ScheduleUrlAt(m_currentPath, -3);
      } else if (!quiet && m_host != nullptr) {
        m_host->ShowMessage("warning", NothingToShowMessage(m_currentPath));
      }
      if (m_historyCurrent == m_history.begin())
        ClearHistory();
      else
        StepBack();
      BrowseTo(m_previousPath, false);
      return;
    }
    m_currentPath = provider->GetPath();
    m_parentPath = m_currentPath.empty() ? qixString(kBrowserNoParent) : provider->GetParentPath();
    m_title = provider->GetTitle();
    // The user name stays with the page, so that a rebuild of the same page
    // never needs a provider (nor a connection) again.
    m_userName = provider->GetUserName();
    m_toolbar->SuppressRefresh = true;
    m_toolbar->UpdateState(provider->GetConnection());
    if (Element* title = GetDocument()->GetElementById("title"))
      title->SetInnerRML("<span tooltip='" + EscapeQuotes(MaskLocation(m_currentPath)) + "'>" +
                         EscapeXmlText(m_title) + "</span>");
  }
  qixvThumbnailLoader* loader = GetThumbnailLoader();
  if (loader != nullptr) loader->AttachMetadata(m_entries, m_userName);
  SortEntries();
  if (!m_design || (m_design->GetKind() == 4) != m_currentPath.empty()) ReplaceDesign();
  if (m_entryContainer != nullptr) RemoveBindingsWithin(m_entryContainer);
  ForgetSelection();
  m_design->Fill(m_entryContainer, m_entries, job == nullptr);
  RebuildCheckBoxes();
  m_loadingElement = nullptr;
  if (job != nullptr) ReleaseCurrentJob();
  if (!m_promptUrl.empty()) ShowPrompt();
  m_focused = -1;
  if (m_restoreCount != -1 && m_restoreCount == static_cast<std::int32_t>(m_checkBoxes.size()) && m_restoreIndex >= 0)
    FocusEntry(m_restoreIndex);
  if (Rocket::Core::Context* context = GetContext()) {
    const Rocket::Core::Vector2i mouse = context->GetMousePosition();
    context->ProcessMouseMove(0, 0, 0);
    context->ProcessMouseMove(mouse.x, mouse.y, 0);
  }
  BindFrameEvents();
  FitContent();
  if (loader != nullptr) loader->ClearFailed();
  if (static_cast<bool>(Setting(51, qixVariant(true)))) StoreLocation();
  if (Element* input = m_filterBox.GetInput()) input->SetAttribute("value", Rocket::Core::String(""));
  m_promptUrl.clear();
}

void qixvBrowser::StoreLocation()
{
  // Every page filled stores where it is: a page filled again at the same
  // place writes nothing.
  SetSettingIfChanged("path", qixVariant(MaskLocation(m_currentPath)));
  SetSettingIfChanged("title", qixVariant(m_title));
}

void qixvBrowser::ShowPrompt()
{
  if (m_entryContainer == nullptr) return;
  qixString title = m_promptTitle;
  if (!title.empty() && title[0] == '[') title = GetLanguageManager().TranslateText(title, "", "");
  Element* prompt = CreateChildElement(m_entryContainer, "openUrlPrompt", "browseLoadUrl", "div", "*",
                                       m_entryContainer->GetFirstChild());
  // The host and the title come from outside: escaped, and their "|" and
  // "]" cannot end the translation key early.
  const auto safe = [](const qixString& text) {
    qixString out = EscapeXmlText(text);
    for (char& c : out)
      if (c == '|' || c == ']' || c == '[') c = ' ';
    return out;
  };
  prompt->SetInnerRML("[BrowseLoadUrlFromRegistry|" + safe(qixUrl(m_promptUrl).GetHost()) + "|" + safe(title) + "]");
  prompt->SetAttribute("data-url", Rocket::Core::String(m_promptUrl));
  Element* close = CreateChildElement(prompt, "closeUrlPrompt", "closeLarge", "div");
  AddEntryBinding(close, "click");
  AddEntryBinding(prompt, "click");
  m_promptElement = prompt;
}

void qixvBrowser::RemovePrompt()
{
  if (m_promptElement == nullptr) return;
  RemoveEventBindings(m_entryBindings, m_promptElement);
  for (int i = 0; i < m_promptElement->GetNumChildren(); ++i)
    RemoveEventBindings(m_entryBindings, m_promptElement->GetChild(i));
  if (m_promptElement->GetParentNode() != nullptr) m_promptElement->GetParentNode()->RemoveChild(m_promptElement);
  m_promptElement = nullptr;
}

// ---- Sorting ------------------------------------------------------------------------

bool qixvBrowser::CompareEntriesAscending(const qixvBrowserEntry& a, const qixvBrowserEntry& b)
{
  return CompareEntries(a, b, true);
}

bool qixvBrowser::CompareEntriesDescending(const qixvBrowserEntry& a, const qixvBrowserEntry& b)
{
  return CompareEntries(a, b, false);
}

bool qixvBrowser::CompareDrives(const qixvBrowserEntry& a, const qixvBrowserEntry& b)
{
  if (a.IsFolder != b.IsFolder) return a.IsFolder;
  return NaturalLess(a.Path, b.Path);
}

void qixvBrowser::SortEntries()
{
  const bool ascending = static_cast<bool>(Setting(48, qixVariant(true)));
  for (qixvBrowserGroup& group : m_entries) {
    if (group.Id == "localdrives")
      group.Entries.sort(CompareDrives);
    else if (group.Id != "recent")
      group.Entries.sort(ascending ? CompareEntriesAscending : CompareEntriesDescending);
  }
}
