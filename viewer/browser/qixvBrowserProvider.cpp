/*
 * Tells folder paths from slide paths by their prefix and runs the providers' listing calls so
 * that no exception leaves them. RunSearch and RunBrowse both go through Run, which makes the
 * virtual call, keeps the title it returns and copies the provider's groups to the caller's list.
 * A provider must therefore have stored its groups with SetGroups before its Search or Browse
 * returns.
 */
#include "viewer/browser/qixvBrowserProvider.h"

#include "viewer/browser/qixvBrowserSearchQuery.h"
#include "viewer/server/qixServeConnection.h"

qixString MakeThumbnailReference(const qixString& source, const qixString& userName)
{
  return "thumbnail://0000000?" + source + "|" + userName;
}

bool IsFolderPath(const qixString& path)
{
  return StartsWith(path, "folder:", false);
}

bool IsFilePath(const qixString& path)
{
  return StartsWith(path, "file:", false);
}

qixString PathLocation(const qixString& path)
{
  if (IsFolderPath(path))
    return path.substr(7);
  if (IsFilePath(path))
    return path.substr(5);
  return path;
}

qixvBrowserProvider::qixvBrowserProvider(const qixString& userName) : m_userName(userName) {}

qixvBrowserProvider::~qixvBrowserProvider() = default;

qixString qixvBrowserProvider::Search(const qixvBrowserSearchQuery&, const qixString&, const std::vector<qixString>&,
                                      bool, const std::atomic<bool>*)
{
  return qixString();
}

template <class Call>
void qixvBrowserProvider::Run(qixvBrowserGroups& groupsOut, Call call)
{
  try {
    // When the call throws, neither the title is assigned nor the copying below reached, which is
    // what keeps groupsOut as it was.
    m_title = call();
    for (const qixvBrowserGroup& group : m_groups)
      groupsOut.push_back(group);
  } catch (const qixException& e) {
    SetLastError(e);
  } catch (...) {
    // Foreign exceptions end the run without a trace, as the job expects.
  }
}

void qixvBrowserProvider::RunSearch(qixvBrowserGroups& groupsOut, const qixvBrowserSearchQuery& query,
                                    const qixString& path, const std::vector<qixString>& fileTypes,
                                    bool includeFolders, const std::atomic<bool>* stop)
{
  Run(groupsOut, [&] { return Search(query, path, fileTypes, includeFolders, stop); });
}

void qixvBrowserProvider::RunBrowse(qixvBrowserGroups& groupsOut, const qixString& path,
                                    const std::vector<qixString>& fileTypes, bool includeFolders,
                                    const std::atomic<bool>* stop)
{
  Run(groupsOut, [&] { return Browse(path, fileTypes, includeFolders, stop); });
}

void AppendNamedGroup(qixvBrowserGroups& listing, qixvBrowserGroup group, const qixString& title,
                      const qixString& id)
{
  // The group is a copy of its own (passed by value), so setting Title and Id does not touch the
  // caller's, and it can be moved into the listing.
  if (group.Entries.empty())
    return;
  group.Title = title;
  group.Id = id;
  listing.push_back(std::move(group));
}
