#pragma once
// The providers of what the machine itself offers: its drives (the
// browsable mounts of platform/volumes), the computers of the network
// neighbourhood, and the local folder provider, which lists a folder (its
// sub-folders, then one entry per slide as the folder slide discovery finds
// them, a DICOM series as one entry), the shares of a network computer
// ("//name"), and searches a folder tree by name.
//
// Paths keep "/" as the separator. A DICOM series travels as one slide
// source: the extension of its first file, then CR LF and each file's path.
// Slides are shown when their lower-cased extension is one of fileTypes.
//
// The search follows every sub-folder once: the canonical folders it
// visited are remembered, so that links cannot make it loop. It polls the
// stop flag between folders, as the listing does between entries, and ends
// early with what it found so far.
//
// Failures: a folder that cannot be listed raises the qixException of the
// folder listing (code 6), which ends the run; the discovery's errors too.
// Missing computers and shares give empty listings.
#include "viewer/browser/qixvBrowserProvider.h"

// The description of a drive root and, through icon, its icon name
// ("drive", "cd", "network"): the label and the root in brackets; without
// a label the kind's translation key and the root in brackets; a root that
// is not mounted "[BrowseDriveNoRootDir] (root)" when it does not exist,
// else the root alone.
qixString DescribeDrive(const qixString& root, qixString& icon);

class qixvLocalDrivesProvider final : public qixvBrowserProvider {
 public:
  using qixvBrowserProvider::qixvBrowserProvider;
  // One group "localdrives"; returns "[BrowseLocalDrives]".
  qixString Browse(const qixString& path, const std::vector<qixString>& fileTypes, bool includeFolders,
                   const std::atomic<bool>* stop) override;
};

class qixvNetworkProvider final : public qixvBrowserProvider {
 public:
  using qixvBrowserProvider::qixvBrowserProvider;
  // One group "network"; returns "[BrowseNetwork]".
  qixString Browse(const qixString& path, const std::vector<qixString>& fileTypes, bool includeFolders,
                   const std::atomic<bool>* stop) override;
};

class qixvLocalFolderProvider final : public qixvBrowserProvider {
 public:
  using qixvBrowserProvider::qixvBrowserProvider;
  // Lists the provider's Path (set before the run); returns the folder's
  // name, a drive description for a mount root, or the computer's name.
  qixString Browse(const qixString& path, const std::vector<qixString>& fileTypes, bool includeFolders,
                   const std::atomic<bool>* stop) override;
  // Name search below the search path's location; returns
  // "[SearchResults] - " and the escaped words.
  qixString Search(const qixvBrowserSearchQuery& query, const qixString& path,
                   const std::vector<qixString>& fileTypes, bool includeFolders,
                   const std::atomic<bool>* stop) override;
};
