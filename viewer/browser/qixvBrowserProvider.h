#pragma once
// The records every listing of the slide browser is made of, and the base
// of the providers that make them.
//
// A provider is made for one location (a local folder, the home page, a
// slide-server collection, a search), run once on a browser job's thread
// (qixvBrowserJob), and leaves a list of titled groups of entries, a title,
// the location's own path and the path of its parent ("$null$": none).
//
// Entry paths carry a kind prefix: "folder:" for what is browsed, "file:"
// for a slide that the viewer opens. The Image of a slide entry is its
// thumbnail reference: "thumbnail://0000000?" + source + "|" + user name
// (the designs overwrite the seven placeholder characters).
//
// Failures: Browse and Search raise the qixException of what they call;
// RunBrowse and RunSearch keep it as LastError and leave the caller's list
// as it was. Any other exception is swallowed there.
//
// Thread-safety: a provider belongs to one thread at a time: the job's while
// it runs, the browser's before and after (the job's Done flag hands over).
#include "foundation/qixException.h"
#include "foundation/qixString.h"
#include "image/qixMetadataFormat.h"

#include <atomic>
#include <list>
#include <memory>
#include <vector>

class qixServeConnection;
struct qixvBrowserSearchQuery;

struct qixvBrowserEntry {
  qixString Name;
  qixString Path;   // "folder:" or "file:" followed by the location or slide
  qixString Image;  // a built-in icon name or a thumbnail reference
  bool IsFolder = false;
  std::vector<qixMetadataDisplayItem> Metadata;
};

struct qixvBrowserGroup {
  qixString Title;  // a translation key ("[BrowseRecent]") or empty
  qixString Id;     // "localdrives", "network", "favourites", "recent" or empty
  std::list<qixvBrowserEntry> Entries;
};

using qixvBrowserGroups = std::list<qixvBrowserGroup>;

// The parent path of a location without parent.
inline constexpr const char* kBrowserNoParent = "$null$";

// "thumbnail://0000000?" + source + "|" + userName.
qixString MakeThumbnailReference(const qixString& source, const qixString& userName);

// True when the path begins with "folder:" (respectively "file:"), without
// case; PathLocation gives the text after the prefix (the whole text when
// it has neither).
bool IsFolderPath(const qixString& path);
bool IsFilePath(const qixString& path);
qixString PathLocation(const qixString& path);

class qixvBrowserProvider {
 public:
  explicit qixvBrowserProvider(const qixString& userName);
  virtual ~qixvBrowserProvider();
  qixvBrowserProvider(const qixvBrowserProvider&) = delete;
  qixvBrowserProvider& operator=(const qixvBrowserProvider&) = delete;

  // Search below the location that the search path names; returns the
  // title. The base finds nothing and returns the empty text.
  // fileTypes: the lower-case extensions shown; includeFolders false keeps
  // sub-folders and collections out; stop: the job's stop flag (providers
  // that honour it end early with what they have).
  virtual qixString Search(const qixvBrowserSearchQuery& query, const qixString& path,
                           const std::vector<qixString>& fileTypes, bool includeFolders,
                           const std::atomic<bool>* stop);
  // Lists the location (without "folder:"); returns the title.
  virtual qixString Browse(const qixString& path, const std::vector<qixString>& fileTypes, bool includeFolders,
                           const std::atomic<bool>* stop) = 0;

  // Search or Browse, then Title := the result and a copy of every group is
  // appended to groupsOut. A qixException becomes LastError; groupsOut is
  // then unchanged. Never throws.
  void RunSearch(qixvBrowserGroups& groupsOut, const qixvBrowserSearchQuery& query, const qixString& path,
                 const std::vector<qixString>& fileTypes, bool includeFolders, const std::atomic<bool>* stop);
  void RunBrowse(qixvBrowserGroups& groupsOut, const qixString& path, const std::vector<qixString>& fileTypes,
                 bool includeFolders, const std::atomic<bool>* stop);

  qixString GetUserName() const { return m_userName; }
  qixString GetParentPath() const { return m_parentPath; }
  qixString GetPath() const { return m_path; }
  qixString GetTitle() const { return m_title; }
  const qixvBrowserGroups& GetGroups() const { return m_groups; }
  const qixException& GetLastError() const { return m_lastError; }
  bool GetSuppressWarning() const { return m_suppressWarning; }
  bool GetOpenWithViewer() const { return m_openWithViewer; }
  const std::shared_ptr<qixServeConnection>& GetConnection() const { return m_connection; }

  void SetParentPath(const qixString& path) { m_parentPath = path; }
  void SetPath(const qixString& path) { m_path = path; }
  void SetGroups(const qixvBrowserGroups& groups) { m_groups = groups; }
  // Keeps the server connection alive while the provider exists.
  void SetConnection(std::shared_ptr<qixServeConnection> connection) { m_connection = std::move(connection); }
  // Code and message of the error (for failures around the run, such as a
  // thread that could not start).
  void SetLastError(const qixException& error)
  {
    m_lastError = qixException(error.GetErrorCode(), error.GetMessage(), false);
  }

 protected:
  // Sign-in still outstanding: the browser hands the location to the
  // viewer's opener instead of reporting an empty listing.
  void SetOpenWithViewer()
  {
    m_suppressWarning = true;
    m_openWithViewer = true;
  }

 private:
  template <class Call>
  void Run(qixvBrowserGroups& groupsOut, Call call);

  qixvBrowserGroups m_groups;
  std::shared_ptr<qixServeConnection> m_connection;
  qixString m_userName;
  qixString m_parentPath;
  qixString m_path;
  qixString m_title;
  bool m_suppressWarning = false;
  bool m_openWithViewer = false;
  qixException m_lastError;
};

// For providers that make one named group: the group with its Title and Id
// appended to the listing, unless it has no entries.
void AppendNamedGroup(qixvBrowserGroups& listing, qixvBrowserGroup group, const qixString& title,
                      const qixString& id);

// True when the stop flag is given and set.
inline bool StopRequested(const std::atomic<bool>* stop)
{
  return stop && stop->load(std::memory_order_relaxed);
}
