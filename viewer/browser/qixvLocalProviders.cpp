#include "viewer/browser/qixvLocalProviders.h"

#include "formats/dicom/qixDicomFileSet.h"
#include "foundation/qixFilename.h"
#include "foundation/qixTextCodecs.h"
#include "image/qixImageFormatRegistry.h"
#include "platform/volumes/Volumes.h"
#include "viewer/browser/qixvBrowserSearchQuery.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

namespace volumes = platform::volumes;

bool IsShown(const qixString& extension, const std::vector<qixString>& fileTypes)
{
  return std::find(fileTypes.begin(), fileTypes.end(), extension) != fileTypes.end();
}

qixMetadataDisplayItem FullPathItem(const qixString& path)
{
  return qixMetadataDisplayItem(qixVariant(path), qixMetadataKey(), -5003, qixMetadataFormatString,
                                "[MetadataFullPath]", 0);
}

qixString SlideSource(const qixFolderSlide& slide)
{
  if (!slide.file.empty() || slide.files.empty())
    return slide.file;
  qixString source = slide.files.begin()->GetExtension();
  for (const qixFilename& file : slide.files)
    source += "\r\n" + file;
  return source;
}

qixExtensionSet RegisteredExtensions()
{
  qixExtensionSet extensions;
  for (const qixImageFormatListing& format : ListImageFormats(0, 8))
    for (const qixString& extension : format.extensions)
      extensions.insert(extension);
  return extensions;
}

// "//computer" alone (one trailing "/" allowed) names a computer.
bool IsComputerPath(const qixString& location, qixString& computer)
{
  if (location.size() < 3 || location[0] != '/' || location[1] != '/')
    return false;
  computer = location.substr(2);
  if (!computer.empty() && computer.back() == '/')
    computer.pop_back();
  return !computer.empty() && computer.find('/') == qixString::npos;
}

qixString CanonicalFolder(const qixFilename& folder)
{
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::canonical(folder.c_str(), error);
  return error ? qixString(folder) : qixString(canonical.string());
}

void SearchFolder(const qixFilename& folder, const qixString& text, const std::vector<qixString>& fileTypes,
                  bool includeFolders, const std::atomic<bool>* stop, std::set<qixString>& visited,
                  qixvBrowserGroup& group)
{
  if (StopRequested(stop) || !visited.insert(CanonicalFolder(folder)).second)
    return;
  for (const qixFilename& sub : folder.GetFolderContents(FolderListFolders)) {
    const qixString name = sub.GetName();
    if (includeFolders && ContainsText(name, text.c_str(), false))
      group.Entries.push_back({name, "folder:" + sub, "folder", true, {FullPathItem(sub)}});
    SearchFolder(sub, text, fileTypes, includeFolders, stop, visited, group);
    if (StopRequested(stop))
      return;
  }
  for (const qixFilename& file : folder.GetFolderContents()) {
    if (!IsShown(file.GetExtensionLower(), fileTypes))
      continue;
    const qixString name = file.GetNameWithoutExtension();
    if (ContainsText(name, text.c_str(), false))
      group.Entries.push_back(
          {name, "file:" + file, MakeThumbnailReference(file, qixString()), false, {FullPathItem(file)}});
  }
}

}  // namespace

qixString DescribeDrive(const qixString& root, qixString& icon)
{
  icon = "drive";
  volumes::Mount mount;
  if (!volumes::FindMount(root, mount))
    return qixFilename(root).Exists() ? root : qixString("[BrowseDriveNoRootDir] (" + root + ")");
  if (!mount.label.empty() && mount.kind != volumes::Kind::Network)
    return mount.label + " (" + root + ")";
  const char* key = nullptr;
  switch (mount.kind) {
    case volumes::Kind::Removable: key = "[BrowseDriveRemovable]"; break;
    case volumes::Kind::Fixed: key = "[BrowseDriveFixed]"; break;
    case volumes::Kind::Network: key = "[BrowseDriveRemote]"; icon = "network"; break;
    case volumes::Kind::Optical: key = "[BrowseDriveCDROM]"; icon = "cd"; break;
    case volumes::Kind::RamDisk: key = "[BrowseDriveRAMDisk]"; break;
    case volumes::Kind::Unknown: break;
  }
  return key ? qixString(qixString(key) + " (" + root + ")") : root;
}

qixString qixvLocalDrivesProvider::Browse(const qixString&, const std::vector<qixString>&, bool,
                                          const std::atomic<bool>*)
{
  qixvBrowserGroups listing;
  qixvBrowserGroup group;
  for (const volumes::Mount& mount : volumes::ListMounts()) {
    qixString icon;
    const qixString name = DescribeDrive(mount.root, icon);
    group.Entries.push_back({name, "folder:" + qixString(mount.root), icon, true, {}});
  }
  AppendNamedGroup(listing, std::move(group), "[BrowseLocalDrives]", "localdrives");
  SetGroups(listing);
  return "[BrowseLocalDrives]";
}

qixString qixvNetworkProvider::Browse(const qixString&, const std::vector<qixString>&, bool,
                                      const std::atomic<bool>*)
{
  qixvBrowserGroups listing;
  qixvBrowserGroup group;
  for (const std::string& remote : volumes::ListComputers()) {
    if (remote.size() > 2)
      group.Entries.push_back({remote.substr(2), "folder:" + qixString(remote), "computer", true, {}});
  }
  AppendNamedGroup(listing, std::move(group), "[BrowseNetwork]", "network");
  SetGroups(listing);
  return "[BrowseNetwork]";
}

qixString qixvLocalFolderProvider::Browse(const qixString&, const std::vector<qixString>& fileTypes,
                                          bool includeFolders, const std::atomic<bool>* stop)
{
  const qixFilename folder(GetPath());
  qixvBrowserGroups listing(1);
  qixvBrowserGroup& group = listing.back();

  qixString computer;
  if (IsComputerPath(folder, computer)) {
    std::vector<std::string> shares;
    volumes::ListShares(computer, shares);
    for (const std::string& share : shares)
      if (!share.empty() && share.back() != '$')
        group.Entries.push_back({share, "folder:" + folder.Join(share), "folder", true, {}});
    SetGroups(listing);
    return computer;
  }

  const std::vector<qixFolderSlide> slides = FindFolderSlides(folder, RegisteredExtensions());
  if (includeFolders) {
    for (const qixFilename& sub : folder.GetFolderContents(FolderListFolders)) {
      if (StopRequested(stop))
        break;
      group.Entries.push_back({sub.GetName(), "folder:" + sub, "folder", true, {}});
    }
  }
  for (const qixFolderSlide& slide : slides) {
    const qixString source = SlideSource(slide);
    qixString extension = qixFilename(slide.file.empty() && !slide.files.empty() ? *slide.files.begin()
                                                                                  : slide.file)
                              .GetExtension();
    MakeLower(extension);
    if (source.empty() || !IsShown(extension, fileTypes))
      continue;
    group.Entries.push_back({slide.name, "file:" + source, MakeThumbnailReference(source, GetUserName()), false, {}});
  }
  SetPath(folder);
  const qixString parent = folder.FindLastSeparator() > 0 ? qixString(folder.GetFolder()) :
                           (folder.size() > 1 && folder[0] == '/' ? qixString("/") : qixString());
  SetParentPath(parent);
  SetGroups(listing);

  volumes::Mount mount;
  if (folder == "/" || volumes::FindMount(folder, mount)) {
    qixString icon;
    return DescribeDrive(folder, icon);
  }
  return folder.GetName();
}

qixString qixvLocalFolderProvider::Search(const qixvBrowserSearchQuery& query, const qixString& path,
                                          const std::vector<qixString>& fileTypes, bool includeFolders,
                                          const std::atomic<bool>* stop)
{
  qixString location = GetSearchLocation(path);
  if (location.size() > 1 && (location.back() == '/' || location.back() == '\\'))
    location.pop_back();
  const qixFilename folder(location);
  qixvBrowserGroups listing(1);
  std::set<qixString> visited;
  SearchFolder(folder, query.Text, fileTypes, includeFolders, stop, visited, listing.back());
  SetPath(path);
  SetParentPath(location);
  SetGroups(listing);
  return "[SearchResults] - " + EscapeXmlText(query.Text);
}
